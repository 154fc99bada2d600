#pragma once
// The state the lister's modules share: the version, the masks of the
// command line, the page counter, the totals of the listing and the names of
// the comparison mode. It lives in namespace lister, which starts and runs
// the program; the modules read and set it here, so that none of them needs
// the lister itself.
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

} // namespace lister
