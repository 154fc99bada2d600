#pragma once
// The comparison mode: are the names of a text file, or the files of a
// directory, in the catalogue? The entry lines are written by output::.
#include <cstdint>
#include <string>

#include "kobdir/output.h"

namespace compare {

inline std::string TEMPDIR;
inline std::uint8_t SIGNALINDEX = 1;

// The comparison-mode steps of the main flow: title lines, the passes, the
// temporary file for /!, exit code 0. Never returns.
[[noreturn]] void COMPARISONMODE();
void CHECKPASS(bool listmissing, bool collectmissing);
bool FINDENTRY(const output::ENTRYREC_TYP& entry);
std::string STRIPDASHES(const std::string& text);
std::string NAMESTEM(const std::string& text);

} // namespace compare
