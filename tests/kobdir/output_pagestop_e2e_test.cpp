// Page stops inside the header and data lines, answered on a pseudo-terminal:
// a wrapped header line is counted before it is ended, so Ctrl+C at that
// stop leaves the line unended; other keys let the listing go on unchanged.
#include "tests/kobdir/walk_e2e_support.h"

#include <ostream>

namespace {

struct StopCase {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
    int rows;
    const char* expected; // after the banner and its empty line
    int code;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// With three rows (MAXLINES 2) the banner and its empty line fill the count
// and the next counted line stops; with four rows the one after.
const std::vector<StopCase> STOP_CASES = {
    {"Ctrl+C at the stop of a wrapped header line",
     {"POP*", "/b20", "/p"},
     "\x03",
     3,
     "Abfragemaske:",
     99},
    {"a mask line is ended before it is counted",
     {"POP*", "/p"},
     "\x03",
     3,
     "Abfragemaske:  POP*.*\n",
     99},
    {"two keys, two stops, the listing unchanged",
     {"POP*", "/b20", "/p"},
     "  ",
     3,
     "Abfragemaske:\n"
     "POP*.*\n"
     "\n"
     "POPCORN.MOD     1234\n"
     "POPEYE.MOD       400\n"
     "POPMAIL.ZIP       77\n"
     "Gesamtgröße:    17122 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"Ctrl+C at the stop of the first data line",
     {"POP*", "/b20", "/p"},
     " \x03",
     3,
     "Abfragemaske:\n"
     "POP*.*\n"
     "\n"
     "POPCORN.MOD     1234",
     99},
    {"search text line counted before it is ended",
     {"POP*", "/fREMIX", "/p"},
     "\x03",
     4,
     "Abfragemaske:  POP*.*\n"
     "Suchstring:  REMIX",
     99},
};
class HeaderAndDataLines : public ::testing::TestWithParam<StopCase> {};

TEST_P(HeaderAndDataLines, StopWhereCounted) {
    const StopCase& c = GetParam();
    const listing_test::Catalogue cat;
    const e2e::PtyResult r = e2e::run_pty(
        e2e::kobdir_bin(), c.args,
        {{"KOB", cat.made.cfgdir}, {"KOBTEXT", "dos"}, {"KOB_ROWS", std::to_string(c.rows)}},
        cat.made.root.path, c.keys, c.rows);
    EXPECT_EQ(listing_test::after_banner(r.out), e2e::dos(c.expected));
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.terminal_restored);
}

INSTANTIATE_TEST_SUITE_P(OutputPageStopE2E, HeaderAndDataLines, ::testing::ValuesIn(STOP_CASES),
                         e2e::ByWords());

} // namespace
