// The lister's run end to end: banner, header, data lines and totals as the
// options switch them, the exit codes, the catalogue checks, and the page
// stops answered through a pseudo-terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/kobdir/walk_e2e_support.h"
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

using listing_test::BANNER;
// Closes the error output in the tests that expect exit code 2, after the tip about the partition
// where there is one.
const std::string HINT =
    "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n";

// Three files in name order ACID.MOD, PKZIP.EXE, POPCORN.MOD on two disks of
// two groups.
const char* const SMALL = R"(
group MODS | Musikmodule
disk MOD1 | A | Kiste 1
file POPCORN.MOD | 1025 | 07.03.1993 | Popcorn-Remix
file ACID.MOD | 200 | 12.11.1994 | Acid-Track
group TOOLS | Werkzeuge
disk TL 01 | B | Regal
file PKZIP.EXE | 42166 | 01.02.1993 | Packer
)";

// A group without disks or files: the file chain is empty.
const char* const EMPTY = "group LEER | Noch nichts\n";

// Two files whose sizes add up beyond 2147483647 bytes.
const char* const BIG = R"(
group ARCH | Archiv
disk BAND1 | A | Keller
file BIG1.DAT | 2000000000 | 01.01.2000 | Gross
file BIG2.DAT | 2000000000 | 02.01.2000 | Noch groesser
)";

// Partition 1 holds its own file; partition 0 the small catalogue.
const std::string PARTS = std::string(SMALL) + R"(
partition 1 | Zweite Sammlung
group SPIEL | Spiele
disk SP1 | A | Kiste 2
file TETRIS.EXE | 300 | 05.06.1991 | Kloetzchen
)";

// The data lines of SMALL in the standard format, one per file.
const std::string ACID = "ACID.MOD    "
                         "      200"
                         "  12.11.1994"
                         "  Acid-Track\n";
// The name fills 12 columns and the size is set right in 9. A day below ten loses its zero while
// the month keeps it: 01.02.1993 in the catalogue is listed as " 1.02.1993".
const std::string PKZIP = "PKZIP.EXE   "
                          "    42166"
                          "   1.02.1993"
                          "  Packer\n";
const std::string POPCORN = "POPCORN.MOD "
                            "     1025"
                            "   7.03.1993"
                            "  Popcorn-Remix\n";
// The sum is 200 + 42166 + 1025 = 43391. The size is set right in 9 columns as in the data lines,
// the number of files in 6.
const std::string SMALL_TOTALS = "Gesamtgröße:    43391 Bytes\n"
                                 "Anzahl Dateien:     3\n";
// A run that finds no file still writes its totals, unless an option turns them off, and ends with
// code 1.
const std::string NONE_TOTALS = "Gesamtgröße:        0 Bytes\n"
                                "Anzahl Dateien:     0\n";
// Without a mask argument the header shows "*.*". The mask line and the blank line after it both
// count towards a page stop.
const std::string ALL_HEADER = "Abfragemaske:  *.*\n\n";

// A catalogue folder with its KOB.CFG in it; more goes into the [KOBDIR]
// section.
struct Catalogue {
    // Must stay above dir, which refers into it. A copied Catalogue would have a dir that still
    // refers to the folder of the one it was copied from.
    e2e::Catalogue made;
    const e2e::TempDir& dir = made.root;
    explicit Catalogue(const std::string& description, const std::string& more = "")
        : made(description, {.catalogue = "", .kobverz = false}, more) {}
    // The rows are text because they go into the environment as they stand. Only the page stop
    // tests pass their own; the other runs keep 25.
    e2e::Env env(const std::string& rows = "25") const {
        return {{"KOBTEXT", "dos"}, {"KOB", dir.path}, {"KOB_ROWS", rows}};
    }
    // There is no pseudo-terminal in this run, so a case with /p has to come to its end without a
    // key.
    e2e::Result run(const std::vector<std::string>& args) const {
        return e2e::run(e2e::kobdir_bin(), args, env(), dir.path);
    }
};

// One run without a terminal. In the table the code is 0 when at least one file was found and 1
// when none was, whatever the options leave of the output.
struct ListCase {
    const char* name;
    std::string catalogue;
    std::vector<std::string> args;
    std::string expected; // UTF-8, "\n" line ends
    int code;
};

// googletest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Failure messages then show the case's name instead of raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The table is built at the first call and handed out by reference. The rounding case shows why
// the order of adding and rounding matters: 43391 bytes are 42.4 kilobytes, so 43k, while rounding
// each file first would give 1 + 42 + 2 = 45k.
const std::vector<ListCase>& list_cases() {
    // A mask is shown in upper case and gets ".*" when it has no dot: "zzz" becomes "ZZZ.*". The
    // total of BIG, 4000000000, needs ten digits in a field of nine, so it stands directly after
    // the colon and is not cut.
    static const std::vector<ListCase> table = {
        {"no mask lists every file",
         SMALL,
         {},
         BANNER + ALL_HEADER + ACID + PKZIP + POPCORN + SMALL_TOTALS,
         0},
        {"empty file chain", EMPTY, {}, BANNER + ALL_HEADER + NONE_TOTALS, 1},
        {"mask that matches nothing",
         SMALL,
         {"zzz"},
         BANNER + "Abfragemaske:  ZZZ.*\n\n" + NONE_TOTALS,
         1},
        {"one mask",
         SMALL,
         {"pop*"},
         BANNER + "Abfragemaske:  POP*.*\n\n" + POPCORN +
             "Gesamtgröße:     1025 Bytes\nAnzahl Dateien:     1\n",
         0},
        {"/nff: only the totals", SMALL, {"/nff"}, SMALL_TOTALS, 0},
        {"/nff still tells nothing was found", SMALL, {"/nff", "x*.*"}, NONE_TOTALS, 1},
        {"/n: only data lines", SMALL, {"/n"}, ACID + PKZIP + POPCORN, 0},
        {"/nk: no totals", SMALL, {"/nk"}, BANNER + ALL_HEADER + ACID + PKZIP + POPCORN, 0},
        {"/nf: no banner, no header", SMALL, {"/nf"}, ACID + PKZIP + POPCORN + SMALL_TOTALS, 0},
        {"/d writes description lines only",
         SMALL,
         {"/d"},
         "ACID.MOD Acid-Track\nPKZIP.EXE Packer\nPOPCORN.MOD Popcorn-Remix\n",
         0},
        {"/d with /nk",
         SMALL,
         {"/nk", "/d"},
         "ACID.MOD Acid-Track\nPKZIP.EXE Packer\nPOPCORN.MOD Popcorn-Remix\n",
         0},
        {"/d before /nf keeps the totals off",
         SMALL,
         {"/d", "/nf"},
         "ACID.MOD Acid-Track\nPKZIP.EXE Packer\nPOPCORN.MOD Popcorn-Remix\n",
         0},
        {"/d finding nothing writes nothing", SMALL, {"/d", "q*"}, "", 1},
        {"/gk: total 1025 bytes is 2k",
         SMALL,
         {"/gk", "pop*"},
         BANNER + "Abfragemaske:  POP*.*\n\n" +
             "POPCORN.MOD "
             "     2k"
             "   7.03.1993"
             "  Popcorn-Remix\n" +
             "Gesamtgröße:     2k\nAnzahl Dateien:     1\n",
         0},
        {"/gk: the total is rounded up once, not per file",
         SMALL,
         {"/gk", "/nff"},
         "Gesamtgröße:    43k\nAnzahl Dateien:     3\n",
         0},
        {"empty catalogue with /gk",
         EMPTY,
         {"/gk", "/nf"},
         "Gesamtgröße:     0k\nAnzahl Dateien:     0\n",
         1},
        {"total beyond 2 GB",
         BIG,
         {"/nf"},
         "BIG1.DAT    2000000000   1.01.2000  Gross\n"
         "BIG2.DAT    2000000000   2.01.2000  Noch groesser\n"
         "Gesamtgröße:4000000000 Bytes\nAnzahl Dateien:     2\n",
         0},
        {"partition 1 by option",
         PARTS,
         {"/1", "/nf"},
         "TETRIS.EXE  "
         "      300"
         "   5.06.1991"
         "  Kloetzchen\n"
         "Gesamtgröße:      300 Bytes\nAnzahl Dateien:     1\n",
         0},
        {"a later partition option wins", PARTS, {"/1", "/0", "/nff"}, SMALL_TOTALS, 0},
        {"unknown option: warning, then the listing",
         SMALL,
         {"/q", "pop*", "/nf"},
         "Achtung: Unbekannte Option: /Q\a\n\n" + POPCORN +
             "Gesamtgröße:     1025 Bytes\nAnzahl Dateien:     1\n",
         0},
        {"/p without a terminal does not wait",
         SMALL,
         {"/p"},
         BANNER + ALL_HEADER + ACID + PKZIP + POPCORN + SMALL_TOTALS,
         0},
    };
    return table;
}

class ListingRun : public ::testing::TestWithParam<ListCase> {};

// Output and exit code are checked with EXPECT, so a wrong listing does not hide a wrong code. The
// expected text goes through e2e::dos because the table is kept in UTF-8 with plain line ends.
TEST_P(ListingRun, Case) {
    const ListCase& c = GetParam();
    Catalogue cat(c.catalogue);
    const e2e::Result r = cat.run(c.args);
    EXPECT_EQ(r.out, e2e::dos(c.expected));
    EXPECT_EQ(r.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Table, ListingRun, ::testing::ValuesIn(list_cases()), e2e::ByName());

struct MissingCase {
    const char* name;
    std::vector<std::string> args;
    std::string catalogue;
    // Needs a dot, since the test takes the extension in the error message from it.
    std::string missing; // the first file that is not there
    std::string before;  // what comes before the error lines
    // Written between the error line and HINT; empty when the standard partition is read.
    std::string tip;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

// Option /n takes the banner away but not the error lines. For partition 3 the extension changes
// from .KOB to .KO3, and the tip asks whether that partition exists.
std::vector<MissingCase> missing_cases() {
    return {
        {"no catalogue at all", {}, "", "SYS.KOB", BANNER, ""},
        {"no banner with /n", {"/n"}, "", "SYS.KOB", "", ""},
        {"partition that is not there",
         {"/3"},
         SMALL,
         "SYS.KO3",
         BANNER,
         "Eine kleiner Tip: Gibt es Partition 3?\n"},
    };
}

class MissingCatalogueFiles : public ::testing::TestWithParam<MissingCase> {};

// The whole output is put together in the order the lister writes it: banner or nothing, error
// line with the full path, tip or nothing, then HINT.
TEST_P(MissingCatalogueFiles, AreNamed) {
    const MissingCase& c = GetParam();
    Catalogue cat(c.catalogue);
    const e2e::Result r = cat.run(c.args);
    // SYS.KO3 gives ".KO3", which the message shows as "*.KO3-Datei". Without a dot find would
    // return npos and substr would throw.
    const std::string ext = c.missing.substr(c.missing.find('.'));
    EXPECT_EQ(r.out, e2e::dos(c.before + "Fehler: Konnte die *" + ext + "-Datei " + cat.dir.path +
                              "/" + c.missing + " nicht öffnen!\n" + c.tip + HINT))
        << c.name;
    EXPECT_EQ(r.code, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Listing, MissingCatalogueFiles, ::testing::ValuesIn(missing_cases()),
                         e2e::ByWords());

TEST(Listing, FilesAreTestedInOrder) {
    // SYS is there, FILES is not: the second test fails, naming FILES.
    Catalogue cat(SMALL);
    // The files come from a complete catalogue, so SYS.KOB has real contents and the run can get
    // past it.
    const std::string sys = e2e::read_file(cat.dir.file("SYS.KOB"));
    // Only SYS.KOB and GROUPS.KOB are copied here. An error that names FILES.KOB therefore shows
    // that the test of SYS.KOB was passed first.
    e2e::TempDir other;
    e2e::write_file(other.file("SYS.KOB"), sys);
    e2e::write_file(other.file("GROUPS.KOB"), e2e::read_file(cat.dir.file("GROUPS.KOB")));
    e2e::write_file(other.file("KOB.CFG"), "[KOBDIR]\r\n");
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", other.path}};
    // With /n there is no banner, so the expected output begins with the error line.
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {"/n"}, env, other.path);
    EXPECT_EQ(r.out, e2e::dos("Fehler: Konnte die *.KOB-Datei " + other.path +
                              "/FILES.KOB nicht öffnen!\n" + HINT));
    EXPECT_EQ(r.code, 2);
}

// Fifty files F01.TXT .. F50.TXT of one byte each.
std::string fifty_files() {
    std::string d = "group VIEL | Viele\ndisk V1 | A | Kiste\n";
    for (int i = 1; i <= 50; ++i) {
        // The leading zero keeps name order and number order the same; without it F10 would be
        // sorted before F2.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        d += "file F" + n + ".TXT | 1 | 01.01.1990 | Datei " + n + "\n";
    }
    return d;
}

// Gives the line without its line end, so that fifty_until can leave the last one open.
std::string fifty_line(int i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    return "F" + n + ".TXT     " + "        1" + "   1.01.1990" + "  Datei " + n;
}

// The listing of the fifty files up to data line `last`, which is left open
// when `open` is set (the page stop comes before its line end).
std::string fifty_until(int last, bool open) {
    std::string out = BANNER + ALL_HEADER;
    for (int i = 1; i <= last; ++i) {
        out += fifty_line(i);
        if (i < last || !open) {
            out += "\n";
        }
    }
    return out;
}

// One run on a pseudo-terminal. Code 99 stands for a run broken off with Ctrl+C at a page stop.
struct PageCase {
    const char* name;
    std::vector<std::string> args;
    std::string rows;
    // One key answers one stop. Keys beyond the last stop change nothing: the case without /p is
    // given Ctrl+C and still ends with 0.
    std::string keys;
    std::string expected;
    int code;
    // Has a default so that the cases which need no configured options can leave it out.
    std::string config = ""; // KOB.CFG's lines after [KOBDIR]
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<PageCase>& page_cases() {
    // Must be built before the table, whose rows copy it. Fifty files of one byte each give the
    // total of 50.
    static const std::string all =
        fifty_until(50, false) + "Gesamtgröße:       50 Bytes\nAnzahl Dateien:    50\n";
    // The extended key "\x1b[B" has to be taken as one key. If its characters were read singly,
    // "[" would answer the second stop and the listing would run to its end. In the case of the
    // totals, nine data lines stay below ten rows, and the two lines of totals would pass the
    // limit if they counted.
    static const std::vector<PageCase> table = {
        // Banner and header count four lines; the 25th counted line is data line 21.
        {"Ctrl+C at the first stop", {"/p"}, "25", "\x03", fifty_until(21, true), 99},
        {"Ctrl+C at the second stop", {"/p"}, "25", "x\x03", fifty_until(46, true), 99},
        {"any keys go on to the end", {"/p"}, "25", " \r", all, 0},
        {"an extended key goes on too", {"/p"}, "25", "\x1b[B\x03", fifty_until(46, true), 99},
        {"50 rows: first stop at data line 46", {"/p"}, "50", "\x03", fifty_until(46, true), 99},
        {"without /p no stop", {}, "25", "\x03", all, 0},
        {"one row: a stop after the banner", {"/p"}, "1", "\x03", BANNER, 99},
        {"one row: then after the mask line",
         {"/p"},
         "1",
         "a\x03",
         BANNER + "Abfragemaske:  *.*\n",
         99},
        {"one row, /n: a stop after every data line",
         {"/p", "/n"},
         "1",
         "ab\x03",
         fifty_line(1) + "\n" + fifty_line(2) + "\n" + fifty_line(3),
         99},
        {"totals are not counted",
         {"/p", "/nf", "f0*"},
         "10",
         "\x03",
         fifty_line(1) + "\n" + fifty_line(2) + "\n" + fifty_line(3) + "\n" + fifty_line(4) + "\n" +
             fifty_line(5) + "\n" + fifty_line(6) + "\n" + fifty_line(7) + "\n" + fifty_line(8) +
             "\n" + fifty_line(9) + "\n" + "Gesamtgröße:        9 Bytes\nAnzahl Dateien:     9\n",
         0},
        {"/p from the default options",
         {},
         "25",
         "\x03",
         fifty_until(21, true),
         99,
         "KD_VORGABEOPTIONEN=/p\r\n"},
    };
    return table;
}

class PageStops : public ::testing::TestWithParam<PageCase> {};

// Every case lists the same fifty files, so only options, rows, keys and configuration decide
// where the output ends.
TEST_P(PageStops, OnTheTerminal) {
    const PageCase& c = GetParam();
    Catalogue cat(fifty_files(), c.config);
    const e2e::PtyResult r =
        e2e::run_pty(e2e::kobdir_bin(), c.args, cat.env(c.rows), cat.dir.path, c.keys, 25);
    EXPECT_EQ(r.out, e2e::dos(c.expected));
    EXPECT_EQ(r.code, c.code);
    // This also holds for the runs ended by Ctrl+C: leaving with code 99 must put the terminal
    // back as it was.
    EXPECT_TRUE(r.terminal_restored);
}

INSTANTIATE_TEST_SUITE_P(Table, PageStops, ::testing::ValuesIn(page_cases()), e2e::ByName());

} // namespace
