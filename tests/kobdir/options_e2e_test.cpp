// The options end to end: /v, the demo option, the option warnings in the
// output, and the default options of the configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/demo/novga.h"
#include "tests/kobdir/walk_e2e_support.h"
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

using listing_test::BANNER;

// Runs the built program once per table row and compares its complete output and exit code with
// the row. A row's default options become a line of the configuration file and its words the
// command line, so both sources are tested through the real start-up. The expected texts are
// assembled from the few constants below, which must agree with this catalogue. A last test,
// outside the table, repeats the idea in unix mode with a catalogue of its own.
const char* const SMALL = R"(
group MODS | Musikmodule
disk MOD1 | A | Kiste 1
file POPCORN.MOD | 1025 | 07.03.1993 | Popcorn-Remix
file ACID.MOD | 200 | 12.11.1994 | Acid-Track
group TOOLS | Werkzeuge
disk TL 01 | B | Regal
file PKZIP.EXE | 42166 | 01.02.1993 | Packer
)";

// The pieces follow the columns: name in 12, size in 9, date in 12 with its two leading blanks,
// then two blanks and the comment.
const std::string ACID = "ACID.MOD    "
                         "      200"
                         "  12.11.1994"
                         "  Acid-Track\n";
// The day 01 of the catalogue is printed as a blank and 1, while the month keeps its zero.
const std::string PKZIP = "PKZIP.EXE   "
                          "    42166"
                          "   1.02.1993"
                          "  Packer\n";
const std::string POPCORN = "POPCORN.MOD "
                            "     1025"
                            "   7.03.1993"
                            "  Popcorn-Remix\n";
// The listing is sorted by name across groups: PKZIP from TOOLS stands between the two files of
// MODS, unlike the order in SMALL.
const std::string ALL = ACID + PKZIP + POPCORN;
// 1025 + 200 + 42166 = 43391. Changing a size in SMALL means changing this sum and the partial
// sums in the table.
const std::string TOTALS = "Gesamtgröße:    43391 Bytes\nAnzahl Dateien:     3\n";

// The word must be given in capitals, as the program reports it. The bell and the empty line
// belong to the expected output.
std::string unknown(const std::string& word) {
    return "Achtung: Unbekannte Option: " + word + "\a\n\n";
}

const std::string NOVGA = demo_text::NOVGA;

struct Case {
    const char* name;
    std::string defaults; // KD_VORGABEOPTIONEN, or no key when empty
    std::vector<std::string> args;
    std::string expected;
    int code;
    // False for rows where the program ends before it lists anything, so an empty catalogue will
    // do.
    bool catalogue = true;
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the type.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Rows with /nff print just the totals, which keeps the expected text short where the warning
// matters. In the row with 21 times /fa, twenty are accepted and one is reported. Acid-Track and
// Packer contain an A and Popcorn-Remix does not, hence 200 + 42166 = 42366 bytes in two files.
// The long word is a slash and 254 letters, 255 characters in total.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"/v prints the version alone", "", {"/v"}, "1.7\n", 0, false},
        {"/V in capitals", "", {"/V"}, "1.7\n", 0, false},
        {"/v before /? wins", "", {"/v", "/?"}, "1.7\n", 0, false},
        {"/v after other options", "", {"/k", "x*", "/v", "/q"}, "1.7\n", 0, false},
        {"a warning before /v stays", "", {"/q", "/v"}, unknown("/Q") + "1.7\n", 0, false},
        {"/v from the default options", "/V", {"/?"}, "1.7\n", 0, false},
        {"/vx is unknown", "", {"/vx", "/nff"}, unknown("/VX") + TOTALS, 0},
        {"/x without a display", "", {"/x"}, NOVGA, 1, false},
        {"/x with a music file and /xx before", "", {"/xx12000", "/xsong.mod"}, NOVGA, 1, false},
        {"/x ends before /v is read", "", {"/x", "/v"}, NOVGA, 1, false},
        {"/xx alone does not start the demo", "", {"/xx12000", "/nff"}, TOTALS, 0},
        {"/10: partition warning, partition 0 stays",
         "",
         {"/10", "/nf"},
         "Achtung: Ungültiges Format für Partitionsnr.!\n" + ALL + TOTALS,
         0},
        {"/c7 warns twice",
         "",
         {"/c7", "/nff"},
         "Achtung: Falscher Wert für Parameter /C !\n" + unknown("/C7") + TOTALS,
         0},
        {"/c alone warns twice",
         "",
         {"/nff", "/c"},
         "Achtung: Falscher Wert für Parameter /C !\n" + unknown("/C") + TOTALS,
         0},
        {"/c- and /c3 are silent", "", {"/c-", "/c3", "/nff"}, TOTALS, 0},
        {"/p2 is unknown", "", {"/p2", "/nff"}, unknown("/P2") + TOTALS, 0},
        {"slash alone is unknown", "", {"/", "/nff"}, unknown("/") + TOTALS, 0},
        {"a long unknown word is written whole, bell included",
         "",
         {"/" + std::string(254, 'Q'), "/nff"},
         unknown("/" + std::string(254, 'Q')) + TOTALS,
         0},
        {"warnings come before the banner",
         "",
         {"/q", "pop*"},
         unknown("/Q") + BANNER + "Abfragemaske:  POP*.*\n\n" + POPCORN +
             "Gesamtgröße:     1025 Bytes\nAnzahl Dateien:     1\n",
         0},
        {"/f without text: warned, counted, matches every comment",
         "",
         {"/f", "/nf"},
         "Achtung: Bei /F wurde kein Suchtext angegeben!\n" + ALL + TOTALS,
         0},
        {"the 21st /f is unknown",
         "",
         {"/nf", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa",
          "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa", "/fa"},
         unknown("/FA") + ACID + PKZIP + "Gesamtgröße:    42366 Bytes\nAnzahl Dateien:     2\n",
         0},
        {"default options are read", "/nff", {}, TOTALS, 0},
        {"an unknown default option warns first",
         "/q /nf",
         {"/r"},
         unknown("/Q") + unknown("/R") + ALL + TOTALS,
         0},
        {"/z cancels the default options and masks",
         "/nff pop* /3",
         {"/z"},
         BANNER + "Abfragemaske:  *.*\n\n" + ALL + TOTALS,
         0},
        {"a default mask",
         "acid*",
         {"/nf"},
         ACID + "Gesamtgröße:      200 Bytes\nAnzahl Dateien:     1\n",
         0},
        {"blank default options", "   ", {"/nff"}, TOTALS, 0},
        {"the command line overrides the defaults",
         "/d",
         {"/k", "/nf"},
         "ACID.MOD      Acid-Track\nPKZIP.EXE     Packer\nPOPCORN.MOD   Popcorn-Remix\n" + TOTALS,
         0},
    };
    return table;
}

class OptionRun : public ::testing::TestWithParam<Case> {};

TEST_P(OptionRun, Case) {
    const Case& c = GetParam();
    // An empty string leaves the key out altogether, which differs from the row with three blanks,
    // where the key is present with a blank value.
    const std::string defaults =
        c.defaults.empty() ? "" : "KD_VORGABEOPTIONEN=" + c.defaults + "\r\n";
    const e2e::Catalogue dir(c.catalogue ? SMALL : "", {.catalogue = "", .kobverz = false},
                             defaults);
    // The dos setting goes with e2e::dos below: the expected UTF-8 text has to be converted before
    // it can equal the program's bytes.
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", dir.dir}, {"KOB_ROWS", "25"}};
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), c.args, env, dir.dir);
    EXPECT_EQ(r.out, e2e::dos(c.expected));
    EXPECT_EQ(r.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionRun, ::testing::ValuesIn(cases()), e2e::ByName());

TEST(Options, ArgumentsInUnixModeAreDecoded) {
    // In unix mode a UTF-8 argument arrives as CP437 and is upper-cased there:
    // the search text "ä" finds the comment "Bär" (comment bytes are CP437).
    const e2e::Catalogue dir("group G | G\ndisk D | A | X\nfile BAER.TXT | 1 | "
                             "01.01.1990 | Bär\nfile HUND.TXT | 1 | 01.01.1990 | Hund\n",
                             {.catalogue = "", .kobverz = false});
    // /n drops header and totals and /k leaves name and comment, so one matching file gives
    // exactly one line.
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"/fä", "/n", "/k"}, dir.env("unix"), dir.dir);
    // Compared without e2e::dos, because unix mode writes UTF-8 and plain line ends.
    EXPECT_EQ(r.out, "BAER.TXT      Bär\n");
    EXPECT_EQ(r.code, 0);
}

} // namespace
