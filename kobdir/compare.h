#pragma once
// The comparison mode: are the names of a text file, or the files of a
// directory, in the catalogue? The entry lines are written by output::.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kobdir/output.h"

namespace compare {

inline std::string TEMPDIR;
inline std::uint8_t SIGNALINDEX = 1;
// How lookups walk the file chain: 0 along the links of FILES only; 1 along
// the links until making a compact copy of the chain's names (the same
// records in the same order) pays, then over the copy, which threads make
// at the first lookup; 2 over the copy from the first lookup. A chain whose
// links do not agree is always walked along its links.
inline int CHAINCOPYMODE = 1;

// The comparison-mode steps of the main flow: title lines, the passes, the
// temporary file for /!, exit code 0. Never returns.
[[noreturn]] void COMPARISONMODE();
void CHECKPASS(bool listmissing, bool collectmissing);
bool FINDENTRY(const output::ENTRYREC_TYP& entry);
std::string STRIPDASHES(const std::string& text);
std::string NAMESTEM(const std::string& text);
// Forgets the chain copy; for a new catalogue (tests).
void START();

// The chain copy in chain order, made now if it has not been tried since
// START: for tests. Whether it is used, whether its names stand in byte
// order, its names with their records, and the place of each start of a
// lookup (KOBFILESANFANG, then the letter entries), or -1.
struct CHAINCOPYSTATE_TYP {
    bool usable = false;
    bool sorted = false;
    std::vector<std::pair<std::string, std::int32_t>> entries;
    std::vector<std::int64_t> start_places;
};
CHAINCOPYSTATE_TYP CHAINCOPYSTATE();

} // namespace compare
