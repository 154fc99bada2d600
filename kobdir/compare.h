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
// For tests: the records that walks along the links of FILES read before
// the lookups make the name index and go over it. The program leaves it at
// -1, as many as making the index costs (none when threads make it); 0
// makes it at the first lookup, LINKSONLY never. A chain whose links do not
// agree is always walked along its links.
inline std::int64_t INDEXAFTER = -1;
inline constexpr std::int64_t LINKSONLY = INT64_MAX;

// The comparison-mode steps of the main flow: title lines, the passes, the
// temporary file for /!, exit code 0. Never returns.
[[noreturn]] void COMPARISONMODE();
void CHECKPASS(bool listmissing, bool collectmissing);
bool FINDENTRY(const output::ENTRYREC_TYP& entry);
std::string STRIPDASHES(const std::string& text);
std::string NAMESTEM(const std::string& text);
// Forgets the name index; for a new catalogue (tests).
void START();

// The name index, made now if it has not been tried since START: for tests.
// Whether the lookups go over it, whether the chain's names stand in byte
// order, its files in chain order (name and record), and the place of each
// start of a lookup (KOBFILESANFANG, then the letter entries), or -1.
struct INDEXSTATE_TYP {
    bool usable = false;
    bool sorted = false;
    std::vector<std::pair<std::string, std::int32_t>> entries;
    std::vector<std::int64_t> start_places;
};
INDEXSTATE_TYP INDEXSTATE();

} // namespace compare
