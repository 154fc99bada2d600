#pragma once
// kobexport's main flow: command line, configuration, partitions, export.
#include <string>
#include <vector>

namespace exporter {

inline const std::string VERSION = "1.0";

[[noreturn]] void MAIN(const std::vector<std::string>& args);

} // namespace exporter
