#pragma once
// The batch generator: a header template copied once, a main-block template
// copied once per group of the partition, a footer template copied once, all
// into one batch file, with the placeholders filled in on the way.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/kobformat.h"
#include "platform/files.h"

namespace koblist {

inline const std::string VERSION = "0.5";
inline std::string KOBDIRVERSION = "X.Y";
inline files::TextIn KOPFDATEI, HAUPTDATEI, FUSSDATEI;
inline files::TextOut BATCHDATEI;
inline KOBGROUPS_TYP GROUPREC;
inline std::int16_t GROUPCOUNT = 0;
inline std::string VERNAME;

// The whole run over the command-line words after the program name; ends the
// program through process::halt or process::fatal_io.
[[noreturn]] void RUN(const std::vector<std::string>& params);

void BANNER();
void HELP();
// Parameters 5 onwards: partition, version file, or a warning.
void READOPTIONS(const std::vector<std::string>& params);

} // namespace koblist
