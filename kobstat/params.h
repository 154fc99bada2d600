#pragma once
// The settings of the statistics program, all set from the command line
// before anything is printed, and the scan of the command line.
#include <cstdint>
#include <string>
#include <vector>

namespace params {

// Units of size texts.
constexpr std::uint8_t NORMAL = 0;
constexpr std::uint8_t KILOBYTES = 1;
constexpr std::uint8_t MEGABYTES = 2;

inline std::uint8_t BYTESMODE = NORMAL;
inline bool GRUPPENAN = false;      // one line per group
inline bool PAGEWAIT = false;       // stop after each full page
inline bool NOHEADER = false;       // leave out the banner
inline bool SUMONLY = false;        // only the sums of all selected partitions
inline bool GRAPHIKAN = false;      // bar graphics per group
inline bool NOOUTPUT = false;       // the line writer prints nothing while set
inline bool ONLYASCII = false;      // only characters 0..127
inline std::uint8_t BALKENMODE = 0; // bar style: 0 for /g, 1 for /g1
inline bool HELPON = false;
inline bool GNUHELP = false;       // --help: the page at once, without a configuration
inline bool COLORON = false;       // colour codes become ANSI sequences
inline bool DISKAUS = false;       // leave out the disks bar
inline bool OVERRIDE = false;      // also count partitions marked as taken
inline std::uint8_t MAXLINES = 24; // lines per page
inline std::int16_t LINES = 0;     // lines printed since the last page stop
inline std::uint8_t PFROM = 0, PTO = 9;
inline std::string GROESSETEXT; // label of size values, 7 characters

// Command-line scan state.
inline bool PARERROR = false;
inline std::string PARERRORTEXT;

// Start values of every setting; MAXLINES from the screen's rows.
void START();

// Scans the arguments (CP437) in order and stops at the first invalid one
// or at a help request; then derives GRUPPENAN and GROESSETEXT.
void READPARAMS(const std::vector<std::string>& args);

} // namespace params
