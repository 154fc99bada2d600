// End-to-end runs of kobdir over its line formats: standard, /k, /i, /d and
// /g, the split name of /j, kilobytes of /gk, the width of /b, and the header
// lines with several masks and search texts.
#include "tests/kobdir/walk_e2e_support.h"

namespace {

using listing_test::Case;
using listing_test::Catalogue;

// The flag before the text is false in the three /d rows, which have no header or totals. Widths
// count characters: the LANG.TXT line is 35 columns plus 44 of the comment, cut at 79. A /i line
// needs 81, so at 79 the drive falls off; /gk narrows the size by 2 and it fits again. Kilobytes
// round up: 12345, 4000 and 777 bytes give 13k, 4k and 1k. The total is rounded from the byte sum,
// 17122 to 17k, and is not the 18 that the rounded lines would add up to.
const std::vector<Case> FORMAT_CASES = {
    {"standard format cuts the comment at width 79",
     "",
     {"LANG*"},
     true,
     "Abfragemaske:  LANG*.*\n"
     "\n"
     "LANG.TXT         4096  31.12.1999  Ein sehr langer Kommentar, der weit über die\n"
     "Gesamtgröße:     4096 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"format /k",
     "",
     {"POP*", "/k"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD   Popcorn-Remix\n"
     "POPEYE.MOD    Popeye-Thema\n"
     "POPMAIL.ZIP   Mailprogramm\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /i at width 79 shows the drive piece's blanks only",
     "",
     {"POP*", "/i"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  MODS      MOD 1                 Kiste 1     \n"
     "POPEYE.MOD       4000  15.06.1994  MODS      MOD 2                 Kiste 2     \n"
     "POPMAIL.ZIP       777   9.09.1994  MODEM     TERM                  Regal       \n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /i at width 81 shows the drive",
     "",
     {"POP*", "/i", "/b81"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  MODS      MOD 1                 Kiste 1     A:\n"
     "POPEYE.MOD       4000  15.06.1994  MODS      MOD 2                 Kiste 2     B:\n"
     "POPMAIL.ZIP       777   9.09.1994  MODEM     TERM                  Regal       A:\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /i with /gk shows the drive at width 79",
     "",
     {"POP*", "/i", "/gk"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD     13k   7.03.1993  MODS      MOD 1                 Kiste 1     A:\n"
     "POPEYE.MOD       4k  15.06.1994  MODS      MOD 2                 Kiste 2     B:\n"
     "POPMAIL.ZIP      1k   9.09.1994  MODEM     TERM                  Regal       A:\n"
     "Gesamtgröße:    17k\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /g",
     "",
     {"POP*", "/g"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD     12345  MODS        Popcorn-Remix\n"
     "POPEYE.MOD       4000  MODS        Popeye-Thema\n"
     "POPMAIL.ZIP       777  MODEM       Mailprogramm\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /g with /gk and /j",
     "",
     {"POP*", "/g", "/gk", "/j"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN  MOD    13k  MODS        Popcorn-Remix\n"
     "POPEYE   MOD     4k  MODS        Popeye-Thema\n"
     "POPMAIL  ZIP     1k  MODEM       Mailprogramm\n"
     "Gesamtgröße:    17k\n"
     "Anzahl Dateien:     3\n",
     0},
    {"format /d: description lines only",
     "",
     {"POP*", "/d"},
     false,
     "POPCORN.MOD Popcorn-Remix\n"
     "POPEYE.MOD Popeye-Thema\n"
     "POPMAIL.ZIP Mailprogramm\n",
     0},
    {"format /d keeps the whole comment",
     "",
     {"LANG*", "/d"},
     false,
     "LANG.TXT Ein sehr langer Kommentar, der weit über die Breite der Zeile hinausgeht\n",
     0},
    {"format /d with /b20", "", {"LANG*", "/d", "/b20"}, false, "LANG.TXT Ein sehr la\n", 0},
    {"/j splits name and extension",
     "",
     {"README*", "A.TXT", "/j"},
     true,
     "Abfragemasken:  README*.*  A.TXT\n"
     "\n"
     "A        TXT       10   1.01.1995  Kurz\n"
     "README            500   1.04.1991  Liesmich ohne Endung\n"
     "README   TXT     1200   1.04.1991  Liesmich\n"
     "Gesamtgröße:     1710 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"/k with /j",
     "",
     {"README*", "/k", "/j"},
     true,
     "Abfragemaske:  README*.*\n"
     "\n"
     "README        Liesmich ohne Endung\n"
     "README   TXT  Liesmich\n"
     "Gesamtgröße:     1700 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"/gk sizes in kilobytes",
     "",
     {"POP*", "/gk"},
     true,
     "Abfragemaske:  POP*.*\n"
     "\n"
     "POPCORN.MOD     13k   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4k  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP      1k   9.09.1994  Mailprogramm\n"
     "Gesamtgröße:    17k\n"
     "Anzahl Dateien:     3\n",
     0},
    {"/b20 cuts data lines and wraps the header",
     "",
     {"POP*", "/b20"},
     true,
     "Abfragemaske:\n"
     "POP*.*\n"
     "\n"
     "POPCORN.MOD     1234\n"
     "POPEYE.MOD       400\n"
     "POPMAIL.ZIP       77\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"/b-5 writes empty data lines",
     "",
     {"POP*", "/b-5"},
     true,
     "Abfragemaske:\n"
     "POP*.*\n"
     "\n"
     "\n"
     "\n"
     "\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"many masks wrap the header at width 79",
     "",
     {"POPCORN.MOD", "POPEYE.MOD", "POPMAIL.ZIP", "TELIX.ZIP", "TETRIS.LZH", "ZOOM.MOD",
      "README.TXT", "DOOM.LZH"},
     true,
     "Abfragemasken:  POPCORN.MOD  POPEYE.MOD  POPMAIL.ZIP  TELIX.ZIP  TETRIS.LZH\n"
     "ZOOM.MOD  README.TXT  DOOM.LZH\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
     "TETRIS.LZH       3000   5.05.1989  Tetris-Spiel\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:  2321422 Bytes\n"
     "Anzahl Dateien:     8\n",
     0},
    {"a header item that just fits stays on the line",
     "",
     {"POPCORN.MOD", "POPEYE.MOD", "POPMAIL.ZIP", "TELIX.ZIP", "TETRIS.LZH", "ZOOM.MOD",
      "README.TXT", "DOOM.LZH", "/b75"},
     true,
     "Abfragemasken:  POPCORN.MOD  POPEYE.MOD  POPMAIL.ZIP  TELIX.ZIP  TETRIS.LZH\n"
     "ZOOM.MOD  README.TXT  DOOM.LZH\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
     "TETRIS.LZH       3000   5.05.1989  Tetris-Spiel\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:  2321422 Bytes\n"
     "Anzahl Dateien:     8\n",
     0},
    {"a header item one past the width starts a new line",
     "",
     {"POPCORN.MOD", "POPEYE.MOD", "POPMAIL.ZIP", "TELIX.ZIP", "TETRIS.LZH", "ZOOM.MOD",
      "README.TXT", "DOOM.LZH", "/b74"},
     true,
     "Abfragemasken:  POPCORN.MOD  POPEYE.MOD  POPMAIL.ZIP  TELIX.ZIP\n"
     "TETRIS.LZH  ZOOM.MOD  README.TXT  DOOM.LZH\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
     "TETRIS.LZH       3000   5.05.1989  Tetris-Spiel\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:  2321422 Bytes\n"
     "Anzahl Dateien:     8\n",
     0},
    {"search texts wrap by the width",
     "",
     {"POP*", "/fPOP", "/fREMIX", "/fCORN-REM", "/b30"},
     true,
     "Abfragemaske:  POP*.*\n"
     "Suchstrings:  POP  REMIX\n"
     "CORN-REM\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1\n"
     "Gesamtgröße:    12345 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"group and disk masks in one header",
     "",
     {"MODS\\\\POPC*", "MOD_2\\POPE*", "TERM\\POPM*.ZIP"},
     true,
     "Abfragemasken:  MODS\\\\POPC*.*  MOD 2\\POPE*.*  TERM\\POPM*.ZIP\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
};

// The eight header masks show the wrapping rule. Up to TETRIS.LZH the line is 14 + 13 + 12 + 13 +
// 11 + 12 = 75 characters, counting two blanks before each mask. It fits at /b75, while at /b74
// TETRIS.LZH moves to the next line. At 79 ZOOM.MOD would need 85 and wraps. Items are moved whole
// and not cut, unlike data lines, where /b20 cuts through the size: 12345 appears as 1234. The
// totals ignore the width and stay complete even at /b-5.
class OutputE2E : public ::testing::TestWithParam<Case> {};

// Search texts have to match together: with POP, REMIX and CORN-REM only "Popcorn-Remix" remains,
// although "Popeye-Thema" contains POP too. The header shows masks in their completed form: POP*
// becomes POP*.*, MOD_2 becomes MOD 2, and a mask with an extension, such as A.TXT, stays as it
// is. The label also changes from Abfragemaske to Abfragemasken when there are several. Under /j
// the extension gets a column of its own, left blank for a README without one.
TEST_P(OutputE2E, FormatsWidthsAndHeaders) {
    const Case& c = GetParam();
    // Set up anew for each row and kept until the check is done, so rows cannot affect one
    // another. The expected names, sizes and comments come from this shared catalogue; a change to
    // its files has to be followed in the table above.
    const Catalogue cat;
    // Only the arguments go to the program. The whole row goes to the check, because the flag and
    // the exit code belong to the expectation as much as the text does.
    listing_test::check(c, cat.kobdir(c.args));
}

// ValuesIn makes one test per row, so a failing format does not hide the others. gtest refuses
// duplicate test names within an instantiation, so a new row needs a name that stays distinct
// after ByName has turned it into a test name.
INSTANTIATE_TEST_SUITE_P(Table, OutputE2E, ::testing::ValuesIn(FORMAT_CASES), e2e::ByName());

} // namespace
