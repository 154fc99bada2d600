// The command-line scan of kobstat: the order of its tests, the stop at the
// first invalid argument, the graphics options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kobstat/params.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

namespace {

// Expected contents of the params variables after one scan. The initializers are the state with no
// arguments at all, so a table row spells out only what its arguments change, and the test still
// checks the other fields against these defaults.
struct Settings {
    int pfrom = 0, pto = 9, bytesmode = 0;
    bool gruppenan = false, noheader = false, sumonly = false, override_ = false;
    bool graphikan = false;
    int balkenmode = 0;
    bool diskaus = false, pagewait = false, onlyascii = false, coloron = false;
    bool helpon = false, parerror = false;
    std::string errortext; // UTF-8
    std::string groessetext = "Größe  ";
};

// One row of the table: the arguments in command-line order and the complete state they must lead
// to.
struct ScanCase {
    std::vector<std::string> args;
    Settings want;
};

// Builds an expectation by letting set edit a fresh default Settings. The parameter is a plain
// function pointer, so the lambdas in the table must not capture anything.
Settings with(void (*set)(Settings&)) {
    Settings s;
    set(s);
    return s;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as ScanCase. A failing case then shows its arguments rather than a dump of the struct's bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.args);
}

// The table is built once, on the first call, and later calls return the same object.
const std::vector<ScanCase>& scan_cases() {
    static const std::vector<ScanCase> cases = {
        {{}, Settings{}},
        {{"/3"}, with([](Settings& s) { s.pfrom = s.pto = 3; })},
        {{"-0"}, with([](Settings& s) { s.pfrom = s.pto = 0; })},
        {{"/3", "/7"}, with([](Settings& s) { s.pfrom = s.pto = 7; })},
        {{"/gk"}, with([](Settings& s) { s.bytesmode = 1; })},
        {{"-GM"}, with([](Settings& s) { s.bytesmode = 2; })},
        {{"/d"}, with([](Settings& s) { s.gruppenan = true; })},
        {{"/n"}, with([](Settings& s) { s.noheader = true; })},
        {{"/s"}, with([](Settings& s) { s.sumonly = true; })},
        {{"/x"}, with([](Settings& s) { s.override_ = true; })},
        {{"/p"}, with([](Settings& s) { s.pagewait = true; })},
        {{"/f"}, with([](Settings& s) { s.coloron = true; })},
        {{"/a"}, with([](Settings& s) {
             s.onlyascii = true;
             // The replacement is as long as the default text: seven letters against five letters
             // and two spaces.
             s.groessetext = "Groesse";
         })},
        {{"/g"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/g1"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/g+"}, with([](Settings& s) { s.graphikan = s.gruppenan = true; })},
        {{"/G1+"}, with([](Settings& s) {
             s.graphikan = s.gruppenan = true;
             s.balkenmode = 1;
         })},
        {{"/g+1"}, with([](Settings& s) {
             // The 1 and the + may come in either order: /g+1 gives the same state as /G1+ above.
             s.graphikan = s.gruppenan = true;
             s.balkenmode = 1;
         })},
        {{"/gk1"}, with([](Settings& s) {
             // Only the exact /gk selects bytesmode 1. With the 1 appended it counts as a graphics
             // option, and bytesmode stays 0.
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/gx"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/g1+", "/g"}, with([](Settings& s) { s.graphikan = s.gruppenan = s.diskaus = true; })},
        {{"/gk", "/g1"}, with([](Settings& s) {
             // Two separate arguments, so both take effect, unlike the single /gk1.
             s.bytesmode = 1;
             s.graphikan = s.gruppenan = s.diskaus = true;
             s.balkenmode = 1;
         })},
        {{"/?"}, with([](Settings& s) {
             s.helpon = s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /?";
         })},
        {{"-h", "/s"}, with([](Settings& s) {
             // Help also ends the scan as an error: the /s behind it leaves sumonly false.
             s.helpon = s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter -h";
         })},
        {{"/q"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /q";
         })},
        {{"wort"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter wort";
         })},
        {{"/10"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /10";
         })},
        {{"/"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /";
         })},
        {{""}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter ";
         })},
        {{"/d", "/q", "/s", "/?"}, with([](Settings& s) {
             // What came before the bad argument stays in force, so /d still counts, while /s and
             // /? are never reached and helpon stays false.
             s.gruppenan = true;
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /q";
         })},
        {{"/dd"}, with([](Settings& s) {
             s.parerror = true;
             s.errortext = "Warnung: Ungültiges Parameter /dd";
         })},
    };
    return cases;
}

class ReadParams : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ReadParams, TableOfArguments) {
    const ScanCase& c = GetParam();
    // The params variables are shared by all cases in the process, so the defaults must be
    // restored before each scan. Otherwise a /d from one case would still be set in the next.
    params::START();
    params::READPARAMS(c.args);
    const Settings& w = c.want;
    EXPECT_EQ(params::PFROM, w.pfrom);
    EXPECT_EQ(params::PTO, w.pto);
    EXPECT_EQ(params::BYTESMODE, w.bytesmode);
    EXPECT_EQ(params::GRUPPENAN, w.gruppenan);
    EXPECT_EQ(params::NOHEADER, w.noheader);
    EXPECT_EQ(params::SUMONLY, w.sumonly);
    EXPECT_EQ(params::OVERRIDE, w.override_);
    EXPECT_EQ(params::GRAPHIKAN, w.graphikan);
    EXPECT_EQ(params::BALKENMODE, w.balkenmode);
    EXPECT_EQ(params::DISKAUS, w.diskaus);
    EXPECT_EQ(params::PAGEWAIT, w.pagewait);
    EXPECT_EQ(params::ONLYASCII, w.onlyascii);
    EXPECT_EQ(params::COLORON, w.coloron);
    EXPECT_EQ(params::HELPON, w.helpon);
    EXPECT_EQ(params::PARERROR, w.parerror);
    // The expectations are written in UTF-8 but the program holds CP437, where ü is one byte
    // instead of two, so both texts are converted before comparing.
    EXPECT_EQ(params::PARERRORTEXT, cp437::from_utf8(w.errortext));
    EXPECT_EQ(params::GROESSETEXT, cp437::from_utf8(w.groessetext));
    // Counted in CP437 bytes: "Größe" is 5 plus two spaces, 7 in all, where the UTF-8 form would
    // take 9.
    EXPECT_EQ(params::GROESSETEXT.size(), 7u);
}

// Named by the arguments: Slash3_Slash7 for "/3 /7".
INSTANTIATE_TEST_SUITE_P(Table, ReadParams, ::testing::ValuesIn(scan_cases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             // GoogleTest requires unique names made of letters, digits and
                             // underscores, so each argument is spelled out. The row with one
                             // empty argument needs a non-empty spelling, or it would collide with
                             // no_arguments.
                             std::string name;
                             for (const std::string& a : info.param.args) {
                                 name += (name.empty() ? "" : "_") + e2e::spelled(a);
                             }
                             return name.empty() ? std::string("no_arguments") : name;
                         });

} // namespace
