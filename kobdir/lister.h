#pragma once
// The lister's spine: program state shared by its modules, the page counter
// and the size text.
#include <cstdint>
#include <string>

namespace lister {

inline std::string MASKS[21];         // 1..20; MASKS[0] unused
inline std::int16_t MASKCOUNT = 0;
inline std::int16_t USERMASKCOUNT = 0;
inline std::uint8_t MAXLINES = 24;    // rows - 1
inline std::int16_t LINES = 0;
// 64-bit, so that a listing beyond 2 GB shows its true total.
inline std::int64_t FILECOUNT = 0;
inline std::int64_t TOTALSIZE = 0;
inline std::string CHECKNAME;
inline bool CHECKISFILE = false;

// Adds n to LINES; with PAGEWAIT, stops for a key once LINES exceeds MAXLINES.
void ADDLINES(int n);
// One key; Ctrl+C ends the program with exit code 99.
void WAITFORKEY();
std::string SIZESTR(std::int64_t size);

// The whole run of kobdir on the decoded arguments; never returns.
[[noreturn]] void RUN(int argc, char** argv);

} // namespace lister
