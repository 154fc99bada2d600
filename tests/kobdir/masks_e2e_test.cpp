// End-to-end runs of kobdir over its masks: the group, disk and name forms,
// wildcards, the blank substitute, a configured separator, several masks and
// their letter bounds, and the search texts in the comments.
#include "tests/kobdir/walk_e2e_support.h"

namespace {

using listing_test::Case;
using listing_test::Catalogue;

// Drives whole kobdir runs from a table: each row holds a configuration text, the arguments and
// the exact listing expected for them. The test builds a catalogue with the row's configuration,
// runs kobdir on it and hands the row and the result to a common check. The expected text starts
// with the masks as the program understood them: upper-cased, with a blank for the substitute in a
// disk name and backslashes for a configured separator. The last value is 1 in exactly the rows
// whose listing has no file, otherwise 0.
const std::vector<Case> MASK_CASES = {
    {"no mask lists every file",
     "",
     {},
     true,
     "Abfragemaske:  *.*\n"
     "\n" +
         listing_test::ALL_FILES +
         "Gesamtgröße:  2452552 Bytes\n"
         "Anzahl Dateien:    15\n",
     0},
    {"group mask with wildcard name",
     "",
     {"MODS\\\\POP*.*"},
     true,
     "Abfragemaske:  MODS\\\\POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:    16345 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"mask typed in lower case",
     "",
     {"mods\\\\pop*.*"},
     true,
     "Abfragemaske:  MODS\\\\POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:    16345 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"disk mask with blank substitute",
     "",
     {"SPIELE_1?\\*.LZH"},
     true,
     "Abfragemaske:  SPIELE 1?\\*.LZH\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "MONKEY.LZH     123456  24.12.1990  Monkey Island, Spiel für DOS\n"
     "Gesamtgröße:  2123456 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"two masks, letters A to P",
     "",
     {"A*.TXT", "P*.ZIP"},
     true,
     "Abfragemasken:  A*.TXT  P*.ZIP\n"
     "\n"
     "A.TXT              10   1.01.1995  Kurz\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "Gesamtgröße:      787 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"a wildcard name mask lifts the letter bounds",
     "",
     {"P*.*", "*.TXT"},
     true,
     "Abfragemasken:  P*.*  *.TXT\n"
     "\n"
     "1ST.TXT            20   1.01.1996  Zuerst lesen\n"
     "A.TXT              10   1.01.1995  Kurz\n"
     "LANG.TXT         4096  31.12.1999  Ein sehr langer Kommentar, der weit über die\n"
     "PONG.LZH         1000   3.03.1980  Pong\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "Gesamtgröße:    23448 Bytes\n"
     "Anzahl Dateien:     8\n",
     0},
    {"name without dot means any extension",
     "",
     {"README"},
     true,
     "Abfragemaske:  README.*\n"
     "\n"
     "README            500   1.04.1991  Liesmich ohne Endung\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "Gesamtgröße:     1700 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"name with final dot means no extension",
     "",
     {"README."},
     true,
     "Abfragemaske:  README.\n"
     "\n"
     "README            500   1.04.1991  Liesmich ohne Endung\n"
     "Gesamtgröße:      500 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"question mark needs a character",
     "",
     {"README?.TXT"},
     true,
     "Abfragemaske:  README?.TXT\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"question mark stands for one character",
     "",
     {"READM?.TXT"},
     true,
     "Abfragemaske:  READM?.TXT\n"
     "\n"
     "README.TXT       1200   1.04.1991  Liesmich\n"
     "Gesamtgröße:     1200 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"digit as first letter",
     "",
     {"1*.*"},
     true,
     "Abfragemaske:  1*.*\n"
     "\n"
     "1ST.TXT            20   1.01.1996  Zuerst lesen\n"
     "Gesamtgröße:       20 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"two search texts",
     "",
     {"/fDOS", "/fSPIEL"},
     true,
     "Abfragemaske:  *.*\n"
     "Suchstrings:  DOS  SPIEL\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "MONKEY.LZH     123456  24.12.1990  Monkey Island, Spiel für DOS\n"
     "Gesamtgröße:  2123456 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"search text with blank substitute",
     "",
     {"/fein_dos"},
     true,
     "Abfragemaske:  *.*\n"
     "Suchstring:  EIN DOS\n"
     "\n"
     "DOOM.LZH      2000000  11.12.1993  Doom, ein DOS-Spiel\n"
     "Gesamtgröße:  2000000 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"search text and mask",
     "",
     {"/fDOS", "T*"},
     true,
     "Abfragemaske:  T*.*\n"
     "Suchstring:  DOS\n"
     "\n"
     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
     "Gesamtgröße:   300000 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"separator # makes a group mask",
     "KD_TRENNZEICHEN=#\r\n",
     {"MODS##POP*"},
     true,
     "Abfragemaske:  MODS\\\\POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:    16345 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"separator # leaves a backslash in the name",
     "KD_TRENNZEICHEN=#\r\n",
     {"MODS\\POP*"},
     true,
     "Abfragemaske:  MODS\\POP*.*\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"disk mask with separator #",
     "KD_TRENNZEICHEN=#\r\n",
     {"MOD_1#*.*"},
     true,
     "Abfragemaske:  MOD 1\\*.*   (FASTDISK)\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "Gesamtgröße:    14393 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"blank substitute configured as +",
     "KD_ERSATZZEICHEN=+\r\n",
     {"SPIELE+1\\*.*"},
     true,
     "Abfragemaske:  SPIELE 1\\*.*   (FASTDISK)\n"
     "\n"
     "TETRIS.LZH       3000   5.05.1989  Tetris-Spiel\n"
     "Gesamtgröße:     3000 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"empty group mask matches no group",
     "",
     {"\\\\*.TXT"},
     true,
     "Abfragemaske:  \\\\*.TXT\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"group mask matching two groups",
     "",
     {"MOD*\\\\*.*"},
     true,
     "Abfragemaske:  MOD*\\\\*.*\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
     "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:   319270 Bytes\n"
     "Anzahl Dateien:     6\n",
     0},
    {"file in two masks is counted once",
     "",
     {"MODS\\\\*.*", "ZOOM.*"},
     true,
     "Abfragemasken:  MODS\\\\*.*  ZOOM.*\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
};

// Carries only the row as its parameter. It needs no set-up or tear-down, because the catalogue is
// a local object of the test body.
class MasksE2E : public ::testing::TestWithParam<Case> {};

TEST_P(MasksE2E, MasksAndSearchTexts) {
    const Case& c = GetParam();
    // The configuration goes in when the catalogue is built, before the run, because separator and
    // blank substitute decide how the arguments are split. With KD_TRENNZEICHEN=# the argument
    // MODS##POP* is a group mask and finds two files, while MODS\POP* is a plain name with a
    // backslash in it and finds none. Rows with an empty text rely on the backslash and the
    // underscore instead.
    const Catalogue cat(c.config);
    // The header belongs to the expected text, so a row also pins down how a mask was taken. A
    // disk name without wildcards, such as MOD 1 or SPIELE 1, is marked (FASTDISK), while SPIELE
    // 1? is not. README is shown as README.* but README. stays as typed, which is why the first
    // finds two files and the second only the one without extension.
    listing_test::check(c, cat.kobdir(c.args));
}

// gtest wants test names that are unique and made of letters, digits and underscores, while the
// row descriptions hold blanks, commas, "#" and "+". Give a new row a description that differs
// from the others in more than such signs.
INSTANTIATE_TEST_SUITE_P(Table, MasksE2E, ::testing::ValuesIn(MASK_CASES), e2e::ByName());

} // namespace
