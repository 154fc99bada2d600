#pragma once
// The lister's settings and the reader of its options and help pages.
#include <cstdint>
#include <string>
#include <vector>

namespace options {

// The data-line formats of OPTIONS.FORMATMODE.
inline constexpr std::uint8_t FORMAT_STANDARD = 0;    // name, size, date, comment
inline constexpr std::uint8_t FORMAT_COMMENT = 1;     // /K: name and comment
inline constexpr std::uint8_t FORMAT_WHERE = 2;       // /I: name, size, date, where the disk is
inline constexpr std::uint8_t FORMAT_DESCRIPTION = 3; // /D: a 4DOS description file
inline constexpr std::uint8_t FORMAT_GROUP = 4;       // /G: name, size, group, comment

// The most search texts /F takes.
inline constexpr int MAXSEARCH = 20;

struct OPTIONS_TYP {
    std::uint8_t FORMATMODE = FORMAT_STANDARD;
    bool SPLITNAME = false;
    bool PAGEWAIT = false;
    bool HEADERON = true;
    bool FOOTERON = true;
    bool DATAON = true;
    bool SIGNALON = false;
    bool KBYTESON = false;
    std::int16_t MAXWIDTH = 79;
    std::int16_t NAMECOLUMN = 0;
    bool SHOWFOUND = false;
    bool SHOWMISSING = false;
    std::uint8_t COMPARELEVEL = 0;
    std::int16_t SEARCHCOUNT = 0;
    bool IGNOREDASH = false;
};

inline const OPTIONS_TYP DEFAULTOPTIONS{};
inline OPTIONS_TYP OPTIONS{};
inline std::string SEARCHTEXT[MAXSEARCH + 1]; // 1..MAXSEARCH, at most 80 characters each
inline std::int16_t MODFREQ = 8000;

// Before the configuration is read: the GNU words --help (the whole help at
// once, without page stops, exit code 0) and --version (one line with the
// program's version and the suite's, exit code 0), whole words only. The first of them on the
// command line counts, unless a /?, /h or /v stands before it, which the
// option reader then handles as always.
void GNUWORDS(const std::vector<std::string>& params);
// Reads VORGABEOPTIONEN, then the command-line words (CP437, as decoded).
void READPARAMS(const std::vector<std::string>& params);
void HELPWRITELN(const std::string& line);
// Whether a /!, /+ or /- name names a text file of names.
bool CHECKISFILE_RULE(const std::string& name);

// The 86 lines of the help pages, in CP437.
std::vector<std::string> HELPLINES();
// Writes the help pages through HELPWRITELN and ends with exit code 1.
[[noreturn]] void SHOWHELP();
// The same lines at once, without page stops, and exit code 0 (--help).
[[noreturn]] void SHOWWHOLEHELP();

} // namespace options
