#pragma once
// The lister's spine: program state shared by its modules, the page counter
// and the size text.
#include <cstdint>
#include <string>

namespace lister {

// The version that the banner, the help pages and /v show.
inline constexpr char VERSION[] = "1.7";

// The most masks a command line gives.
inline constexpr int MAXMASKS = 20;

inline std::string MASKS[MAXMASKS + 1]; // 1..MAXMASKS; MASKS[0] unused
inline std::int16_t MASKCOUNT = 0;
inline std::int16_t USERMASKCOUNT = 0;
inline std::uint8_t MAXLINES = 24; // rows - 1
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

// The start values of a run, before the configuration is read: the default
// options, the screen rows, the page counter, the mask list, the names of the
// comparison mode.
void STARTSTATE();
// The banner line (CP437, without its line end).
std::string BANNER();

// The whole run of kobdir on the decoded arguments; never returns.
[[noreturn]] void RUN(int argc, char** argv);

} // namespace lister
