#pragma once
// Shared by the end-to-end tests of the lister: its banner, the test
// catalogue and its full listing, a KOB.CFG beside it, running kobdir on it,
// damaging records.
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace listing_test {

// The lister's first line and the empty line after it (UTF-8, "\n").
inline const std::string BANNER =
    "KOBDIR v1.7 (c) 2026 Linux-Portierung \"KOBDIR /?\" für Hilfe!\n\n";

// Record numbers follow the order of the lines (1 is the first of a kind):
// groups MODS 1, MODEM 2, SPIELE 3, TEXTE 4, LEER 5; disks MOD 1 = 1,
// MOD 2 = 2, TERM 3, SPIELE 10 = 4, SPIELE 1 = 5, SPIELE 100 = 6,
// SPIELE 19 = 7, DOKU 8, LEER1 9; files as numbered below.
inline const char* const CATALOGUE = R"(
group MODS | Musikmodule
disk MOD 1 | A | Kiste 1
file POPCORN.MOD | 12345 | 07.03.1993 | Popcorn-Remix
file AXELF.MOD | 2048 | 01.12.1992 | Axel F
disk MOD 2 | B | Kiste 2
file POPEYE.MOD | 4000 | 15.06.1994 | Popeye-Thema
file ZOOM.MOD | 100 | 02.02.1995 | Zoom
group MODEM | Modemprogramme
disk TERM | A | Regal
file TELIX.ZIP | 300000 | 10.10.1993 | Telix-Terminal für DOS
file POPMAIL.ZIP | 777 | 09.09.1994 | Mailprogramm
group SPIELE | Spiele
disk SPIELE 10 | A | Schrank
file DOOM.LZH | 2000000 | 11.12.1993 | Doom, ein DOS-Spiel
disk SPIELE 1 | B | Schrank
file TETRIS.LZH | 3000 | 05.05.1989 | Tetris-Spiel
disk SPIELE 100 | A | Schrank
file PONG.LZH | 1000 | 03.03.1980 | Pong
disk SPIELE 19 | A | Schrank
file MONKEY.LZH | 123456 | 24.12.1990 | Monkey Island, Spiel für DOS
group TEXTE | Texte
disk DOKU | A | Ordner
file README | 500 | 01.04.1991 | Liesmich ohne Endung
file README.TXT | 1200 | 01.04.1991 | Liesmich
file A.TXT | 10 | 01.01.1995 | Kurz
file 1ST.TXT | 20 | 01.01.1996 | Zuerst lesen
file LANG.TXT | 4096 | 31.12.1999 | Ein sehr langer Kommentar, der weit über die Breite der Zeile hinausgeht
group LEER | Leere Gruppe
disk LEER1 | A | Nirgends
)";

// Every file of CATALOGUE in the standard line format, in name order: the
// listing of "*.*" without its header and total lines.
inline const std::string ALL_FILES = "1ST.TXT            20   1.01.1996  Zuerst lesen\n"
                                     "A.TXT              10   1.01.1995  Kurz\n"
                                     "AXELF.MOD        2048   1.12.1992  Axel F\n"
                                     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
                                     "LANG.TXT         4096  31.12.1999  Ein sehr langer "
                                     "Kommentar, der weit über die\n"
                                     "MONKEY.LZH     123456  24.12.1990  Monkey Island, Spiel für "
                                     "DOS\n"
                                     "PONG.LZH         1000   3.03.1980  Pong\n"
                                     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
                                     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
                                     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
                                     "README            500   1.04.1991  Liesmich ohne Endung\n"
                                     "README.TXT       1200   1.04.1991  Liesmich\n"
                                     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
                                     "TETRIS.LZH       3000   5.05.1989  Tetris-Spiel\n"
                                     "ZOOM.MOD          100   2.02.1995  Zoom\n";

enum FileRecord {
    POPCORN = 1,
    AXELF,
    POPEYE,
    ZOOM,
    TELIX,
    POPMAIL,
    DOOM,
    TETRIS,
    PONG,
    MONKEY,
    README,
    README_TXT,
    A_TXT,
    FIRST_TXT,
    LANG_TXT
};
enum GroupRecord { G_MODS = 1, G_MODEM, G_SPIELE, G_TEXTE, G_LEER };
enum DiskRecord {
    D_MOD1 = 1,
    D_MOD2,
    D_TERM,
    D_SPIELE10,
    D_SPIELE1,
    D_SPIELE100,
    D_SPIELE19,
    D_DOKU,
    D_LEER1
};

// Link field offsets in the records.
constexpr std::size_t FILES_SIZE = 141, FILES_NEXT = 109, FILES_DISKNEXT = 117,
                      FILES_GROUPNEXT = 133;
constexpr std::size_t GROUPS_SIZE = 76, GROUPS_NEXT = 64;
constexpr std::size_t DISKS_SIZE = 72, DISKS_NEXT = 35;

// The test catalogue, with KOB.CFG in a folder of its own (cfg/) that KOB
// names; extra configuration lines go into its [KOBDIR] section.
struct Catalogue {
    e2e::Catalogue made;
    std::string dir;

    explicit Catalogue(const std::string& config = "", const char* description = CATALOGUE)
        : made(description, {.catalogue = "kat", .config = "cfg"}, config), dir(made.dir) {}

    e2e::Result kobdir(const std::vector<std::string>& args) const {
        return e2e::run(e2e::kobdir_bin(), args, made.env(), made.root.path);
    }

    // Overwrites one int32 field of a record, as a damaged catalogue holds it.
    void patch(const std::string& file, std::size_t recsize, int record, std::size_t offset,
               std::int32_t value) const {
        const std::string path = dir + "/" + file;
        std::string bytes = e2e::read_file(path);
        const std::size_t at = static_cast<std::size_t>(record) * recsize + offset;
        ASSERT_LE(at + 4, bytes.size()) << path;
        const auto v = static_cast<std::uint32_t>(value);
        for (int k = 0; k < 4; ++k) {
            bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
        }
        e2e::write_file(path, bytes);
    }
};

// A link far past the end of every file of the test catalogue.
constexpr std::int32_t PAST_END = 99999;

// Checks the banner line and the empty line after it, and returns the rest.
inline std::string after_banner(const std::string& out) {
    const std::string banner = e2e::dos(BANNER);
    EXPECT_EQ(out.substr(0, banner.size()), banner) << "no banner and empty line first";
    return out.size() >= banner.size() ? out.substr(banner.size()) : std::string();
}

// One run of kobdir: configuration lines, arguments, whether the banner
// comes first, the expected rest of the output (UTF-8, "\n") and exit code.
struct Case {
    const char* name;
    const char* config;
    std::vector<std::string> args;
    bool banner;
    std::string expected;
    int code;
};

inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline void check(const Case& c, const e2e::Result& r) {
    const std::string body = c.banner ? after_banner(r.out) : r.out;
    EXPECT_EQ(body, e2e::dos(c.expected)) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
}

} // namespace listing_test
