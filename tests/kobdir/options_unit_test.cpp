// The option reader on its own: default options and command-line words in,
// settings, masks, search texts, partition and warnings out. Options that end
// the program (/v, /?, /h, /x) are run end to end elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

namespace {

// Feeds words straight to the option reader inside the test process and then inspects the global
// settings it leaves behind. A row holds the default options, the command-line words, the expected
// warnings and a function with the checks. The test resets the shared state, sets the row's
// configuration values, captures standard output during the read and compares it before the checks
// run. Because the state is global, that reset has to come before the read. A second, smaller
// table tests the rule that tells a file name from a directory or pattern.
struct Case {
    const char* name;
    std::string defaults;           // KD_VORGABEOPTIONEN as CFGREAD stores it
    std::vector<std::string> words; // the command line
    std::function<void()> check;
    std::string out = {}; // expected warnings (UTF-8, "\n" line ends)
    char spacechar = '_';
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A reference, not a copy: the checks run after the read and see the values as they are then.
// Being const, it keeps a check from changing the settings by mistake.
const options::OPTIONS_TYP& O = options::OPTIONS;

// Expects the word in capitals with its trailing blanks kept: /q followed by a blank is reported
// as /Q and that blank.
std::string warn_unknown(const std::string& word) {
    return "Achtung: Unbekannte Option: " + word + "\a\n\n";
}
// Ends with one line end and has no bell, unlike the unknown-option warning, and it does not add
// to lister::LINES.
const std::string WARN_PART = "Achtung: Ungültiges Format für Partitionsnr.!\n";
// An invalid /C value gives this text first and the unknown-option warning after it, so the rows
// join the two in that order.
const std::string WARN_C = "Achtung: Falscher Wert für Parameter /C !\n";
const std::string WARN_F = "Achtung: Bei /F wurde kein Suchtext angegeben!\n";

// Numbers start at 1 to match the slots of lister::MASKS: mask m20.* is expected in slot 20.
std::vector<std::string> numbered_masks(int n) {
    std::vector<std::string> words;
    for (int i = 1; i <= n; ++i) {
        words.push_back("m" + std::to_string(i) + ".*");
    }
    return words;
}

// The rows hold their checks as lambdas without captures, which work on globals alone. A row that
// leaves out the warnings therefore also asserts that nothing was printed.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"NoWordsKeepsTheStartValues",
         "",
         {},
         [] {
             EXPECT_EQ(O.FORMATMODE, 0);
             EXPECT_TRUE(O.HEADERON);
             EXPECT_TRUE(O.FOOTERON);
             EXPECT_TRUE(O.DATAON);
             EXPECT_EQ(O.MAXWIDTH, 79);
             EXPECT_EQ(O.SEARCHCOUNT, 0);
             EXPECT_EQ(lister::MASKCOUNT, 0);
             // Slot 1 holds the catch-all mask although the count is 0. A count of 0 thus means
             // that no mask was given, not that nothing matches.
             EXPECT_EQ(lister::MASKS[1], "*.*");
             EXPECT_EQ(options::MODFREQ, 8000);
             EXPECT_EQ(kobunit::KOBPARTITION, 0);
         }},
        {"FormatsInEitherCase", "", {"/k"}, [] { EXPECT_EQ(O.FORMATMODE, 1); }},
        {"FormatI", "", {"/I"}, [] { EXPECT_EQ(O.FORMATMODE, 2); }},
        {"FormatG", "", {"/g"}, [] { EXPECT_EQ(O.FORMATMODE, 4); }},
        {"LaterFormatWins", "", {"/k", "/g", "/i"}, [] { EXPECT_EQ(O.FORMATMODE, 2); }},
        {"DSetsWidth255",
         "",
         {"/d"},
         [] {
             EXPECT_EQ(O.FORMATMODE, 3);
             // /d sets format and width together, so order matters: /d /b40 ends with 40, but /b40
             // /d ends with 255.
             EXPECT_EQ(O.MAXWIDTH, 255);
             // The main flow switches header and totals off, not the reader.
             EXPECT_TRUE(O.HEADERON);
         }},
        {"DThenBSetsTheWidth", "", {"/d", "/b40"}, [] { EXPECT_EQ(O.MAXWIDTH, 40); }},
        {"BThenDSets255", "", {"/b40", "/d"}, [] { EXPECT_EQ(O.MAXWIDTH, 255); }},
        {"BAloneGives79", "", {"/b120", "/b"}, [] { EXPECT_EQ(O.MAXWIDTH, 79); }},
        {"B0Gives79", "", {"/b0"}, [] { EXPECT_EQ(O.MAXWIDTH, 79); }},
        {"BNotANumberGives79", "", {"/b40x"}, [] { EXPECT_EQ(O.MAXWIDTH, 79); }},
        {"BNegativeIsNotChecked", "", {"/b-5"}, [] { EXPECT_EQ(O.MAXWIDTH, -5); }},
        {"AtSetsTheNameColumn", "", {"/@12"}, [] { EXPECT_EQ(O.NAMECOLUMN, 12); }},
        {"AtNotANumberGives0", "", {"/@5", "/@x"}, [] { EXPECT_EQ(O.NAMECOLUMN, 0); }},
        {"NSwitchesHeaderAndFooterOff",
         "",
         {"/n"},
         [] {
             // /n, /nk and /nf share a beginning but switch different parts: both header and
             // footer, the footer, or the header.
             EXPECT_FALSE(O.HEADERON);
             EXPECT_FALSE(O.FOOTERON);
             EXPECT_TRUE(O.DATAON);
         }},
        {"NkSwitchesTheFooterOff",
         "",
         {"/nk"},
         [] {
             EXPECT_TRUE(O.HEADERON);
             EXPECT_FALSE(O.FOOTERON);
         }},
        {"NfSwitchesTheHeaderOff",
         "",
         {"/nf"},
         [] {
             EXPECT_FALSE(O.HEADERON);
             EXPECT_TRUE(O.FOOTERON);
             EXPECT_TRUE(O.DATAON);
         }},
        {"NffLeavesOnlyTheTotals",
         "",
         {"/nff"},
         [] {
             EXPECT_FALSE(O.HEADERON);
             EXPECT_TRUE(O.FOOTERON);
             // /nff goes one step further than /nf: the data lines are off too, and the footer
             // stays on.
             EXPECT_FALSE(O.DATAON);
         }},
        {"FlagOptions",
         "",
         {"/j", "/p", "/s", "/gk"},
         [] {
             EXPECT_TRUE(O.SPLITNAME);
             EXPECT_TRUE(O.PAGEWAIT);
             EXPECT_TRUE(O.SIGNALON);
             EXPECT_TRUE(O.KBYTESON);
             EXPECT_EQ(O.FORMATMODE, 0); // /gk is no /g
         }},
        {"ExactOptionsWithMoreTextAreUnknown",
         "",
         {"/p2", "/kx", "/gkx"},
         [] {
             // These words begin with valid options, yet the extra character makes them unknown
             // and no setting may change.
             EXPECT_FALSE(O.PAGEWAIT);
             EXPECT_EQ(O.FORMATMODE, 0);
             EXPECT_FALSE(O.KBYTESON);
             // An unknown-option warning counts as two lines, its text and the empty line after
             // it: 3 words x 2 = 6.
             EXPECT_EQ(lister::LINES, 6);
         },
         warn_unknown("/P2") + warn_unknown("/KX") + warn_unknown("/GKX")},
        {"SlashAloneIsUnknown",
         "",
         {"/"},
         [] { EXPECT_EQ(lister::MASKCOUNT, 0); },
         warn_unknown("/")},
        {"TrailingBlanksOfAnOptionAreDropped", "", {"/p  "}, [] { EXPECT_TRUE(O.PAGEWAIT); }},
        {"UnknownWarningShowsTheWholeWord", "", {"/q "}, [] {}, warn_unknown("/Q ")},
        {"PartitionNine", "", {"/9"}, [] { EXPECT_EQ(kobunit::KOBPARTITION, 9); }},
        {"PartitionTenWarnsAndStays",
         "",
         {"/3", "/10"},
         [] {
             // The partition from /3 survives the rejected /10. A bad value does not fall back to
             // 0.
             EXPECT_EQ(kobunit::KOBPARTITION, 3);
             EXPECT_EQ(lister::LINES, 0); // recognised: no unknown-option warning
         },
         WARN_PART},
        {"CompareLevel2",
         "",
         {"/c2"},
         [] {
             // The digit after /c is the level. Further text is ignored, so /c2x in the next row
             // also gives 2, whereas /p2 is refused.
             EXPECT_EQ(O.COMPARELEVEL, 2);
             EXPECT_FALSE(O.IGNOREDASH);
         }},
        {"CompareLevelIgnoresTheRest", "", {"/c2x"}, [] { EXPECT_EQ(O.COMPARELEVEL, 2); }},
        {"CompareDash",
         "",
         {"/c-"},
         [] {
             // The dash sets a flag of its own and leaves the level at its start value.
             EXPECT_TRUE(O.IGNOREDASH);
             EXPECT_EQ(O.COMPARELEVEL, 0);
         }},
        {"CompareLevel7WarnsTwice",
         "",
         {"/c1", "/c7"},
         [] {
             // Level 1 was set by the valid /c1 and must outlive the rejected /c7.
             EXPECT_EQ(O.COMPARELEVEL, 1);
             EXPECT_FALSE(O.IGNOREDASH);
             // Two lines come from the unknown-option warning. The /C warning printed before it is
             // not counted, or this would be 3.
             EXPECT_EQ(lister::LINES, 2);
         },
         WARN_C + warn_unknown("/C7")},
        {"CompareAloneWarnsTwice",
         "",
         {"/c"},
         [] { EXPECT_EQ(O.COMPARELEVEL, 0); },
         WARN_C + warn_unknown("/C")},
        {"ModFreq", "", {"/xx12000"}, [] { EXPECT_EQ(options::MODFREQ, 12000); }},
        {"ModFreqAbove30000Gives8000",
         "",
         {"/xx12000", "/xx40000"},
         [] { EXPECT_EQ(options::MODFREQ, 8000); }},
        {"ModFreqNegativeGives8000", "", {"/xx-1"}, [] { EXPECT_EQ(options::MODFREQ, 8000); }},
        {"ModFreqZeroIsKept", "", {"/xx0"}, [] { EXPECT_EQ(options::MODFREQ, 0); }},
        {"ModFreq30000IsKept", "", {"/xx30000"}, [] { EXPECT_EQ(options::MODFREQ, 30000); }},
        {"SearchTextWithSpaceChar",
         "",
         {"/fspace_invaders"},
         [] {
             EXPECT_EQ(O.SEARCHCOUNT, 1);
             // The configured space character, here the underscore, becomes a blank and the text
             // is put in capitals.
             EXPECT_EQ(options::SEARCHTEXT[1], "SPACE INVADERS");
         }},
        {"SearchTextIsTakenWhole",
         "",
         {"/f640", "/FDOS"},
         [] {
             // Everything after /f is text, so digits are not taken as a number, and /F works like
             // /f.
             EXPECT_EQ(O.SEARCHCOUNT, 2);
             EXPECT_EQ(options::SEARCHTEXT[1], "640");
             EXPECT_EQ(options::SEARCHTEXT[2], "DOS");
         }},
        {"SearchTextWithUmlautIsUpperCased",
         "",
         {cp437::from_utf8("/fmärchen")},
         [] { EXPECT_EQ(options::SEARCHTEXT[1], cp437::from_utf8("MÄRCHEN")); }},
        {"EmptySearchTextWarnsAndCounts",
         "",
         {"/f", "/fx"},
         [] {
             // An empty text still takes slot 1, which pushes X to slot 2. Skipping it would shift
             // later texts and change the count.
             EXPECT_EQ(O.SEARCHCOUNT, 2);
             EXPECT_EQ(options::SEARCHTEXT[1], "");
             EXPECT_EQ(options::SEARCHTEXT[2], "X");
         },
         WARN_F},
        {"SearchTextCutTo80",
         "",
         {"/f" + std::string(100, 'a')},
         [] { EXPECT_EQ(options::SEARCHTEXT[1], std::string(80, 'A')); }},
        {"ConfiguredSpaceChar",
         "",
         {"/fa#b_c"},
         [] { EXPECT_EQ(options::SEARCHTEXT[1], "A B_C"); },
         "",
         '#'},
        {"TwentyFirstSearchTextIsUnknown", "",
         [] {
             // This lambda is called on the spot to build the words /f1 to /f21, so the number in
             // a text is also its expected slot.
             std::vector<std::string> w;
             for (int i = 1; i <= 21; ++i) {
                 w.push_back("/f" + std::to_string(i));
             }
             return w;
         }(),
         [] {
             // Twenty texts fit. The 21st is reported as unknown and must not overwrite slot 20.
             EXPECT_EQ(O.SEARCHCOUNT, 20);
             EXPECT_EQ(options::SEARCHTEXT[20], "20");
         },
         warn_unknown("/F21")},
        {"MasksAreUpperCased",
         "",
         {"mods\\\\pop*.*", cp437::from_utf8("bäume")},
         [] {
             EXPECT_EQ(lister::MASKCOUNT, 2);
             // The C++ literal stands for two backslashes in a row. Both must survive, as capitals
             // are the one change made to a mask.
             EXPECT_EQ(lister::MASKS[1], "MODS\\\\POP*.*");
             EXPECT_EQ(lister::MASKS[2], cp437::from_utf8("BÄUME"));
         }},
        {"TwentyFiveMasksKeepTwenty", "", numbered_masks(25),
         [] {
             // Masks beyond the 20th are dropped silently: the row expects no warning, in contrast
             // to a 21st search text.
             EXPECT_EQ(lister::MASKCOUNT, 20);
             EXPECT_EQ(lister::MASKS[1], "M1.*");
             EXPECT_EQ(lister::MASKS[20], "M20.*");
         }},
        {"EmptyWordIsSkipped",
         "",
         {"", "/k"},
         [] {
             // An empty word is neither counted as a mask nor taken as the end of the list: /k
             // behind it is still read.
             EXPECT_EQ(lister::MASKCOUNT, 0);
             EXPECT_EQ(O.FORMATMODE, 1);
         }},
        {"CheckTextFile",
         "",
         {"/!d:\\neueprgs.txt"},
         [] {
             // /! switches on both reports, found and missing, where /+ and /- switch on one.
             EXPECT_TRUE(O.SHOWFOUND);
             EXPECT_TRUE(O.SHOWMISSING);
             EXPECT_EQ(lister::CHECKNAME, "D:\\NEUEPRGS.TXT");
             EXPECT_TRUE(lister::CHECKISFILE);
         }},
        {"PlusThenMinusSetsBoth",
         "",
         {"/+a.txt", "/-b.txt"},
         [] {
             // The flags add up, but there is room for one name, so the later B.TXT replaces
             // A.TXT.
             EXPECT_TRUE(O.SHOWFOUND);
             EXPECT_TRUE(O.SHOWMISSING);
             EXPECT_EQ(lister::CHECKNAME, "B.TXT");
             EXPECT_TRUE(lister::CHECKISFILE);
         }},
        {"PlusAlone",
         "",
         {"/+a.txt"},
         [] {
             EXPECT_TRUE(O.SHOWFOUND);
             EXPECT_FALSE(O.SHOWMISSING);
         }},
        {"MinusDirectory",
         "",
         {"/-e:\\p\\"},
         [] {
             EXPECT_FALSE(O.SHOWFOUND);
             EXPECT_TRUE(O.SHOWMISSING);
             EXPECT_EQ(lister::CHECKNAME, "E:\\P\\");
             // The backslash at the end marks a directory. The same name without it would count as
             // a file.
             EXPECT_FALSE(lister::CHECKISFILE);
         }},
        {"CheckPattern", "", {"/-e:\\p\\*.gif"}, [] { EXPECT_FALSE(lister::CHECKISFILE); }},
        {"ResetForgetsEverythingBefore",
         "",
         {"/5", "/k", "/fx", "/+a.txt", "x*.*", "/z"},
         [] {
             // /z returns the settings, partition and masks to their start values, as if the words
             // before it had not been given.
             EXPECT_EQ(O.FORMATMODE, 0);
             EXPECT_EQ(O.SEARCHCOUNT, 0);
             EXPECT_FALSE(O.SHOWFOUND);
             EXPECT_EQ(kobunit::KOBPARTITION, 0);
             EXPECT_EQ(lister::MASKCOUNT, 0);
             // The mask x*.* had replaced slot 1, so the reset has to put the catch-all mask back
             // as well as clear the count.
             EXPECT_EQ(lister::MASKS[1], "*.*");
             // The checked name stays, as does its kind.
             EXPECT_EQ(lister::CHECKNAME, "A.TXT");
             EXPECT_TRUE(lister::CHECKISFILE);
         }},
        {"ResetKeepsTheModFreq", "", {"/xx100", "/z"}, [] { EXPECT_EQ(options::MODFREQ, 100); }},
        {"ResetThenMoreWords",
         "",
         {"a*.*", "/z", "b*.*", "/j"},
         [] {
             // Masks after /z start again in slot 1: a*.* is gone and b*.* takes its place.
             EXPECT_EQ(lister::MASKCOUNT, 1);
             EXPECT_EQ(lister::MASKS[1], "B*.*");
             EXPECT_TRUE(O.SPLITNAME);
         }},
        {"DefaultOptions",
         "/P /K ",
         {},
         [] {
             EXPECT_TRUE(O.PAGEWAIT);
             EXPECT_EQ(O.FORMATMODE, 1);
             // The reader uses the default options up and leaves the string empty.
             EXPECT_EQ(kobd_cfg::VORGABEOPTIONEN, "");
         }},
        {"DefaultOptionsComeFirst", "/I ", {"/k"}, [] { EXPECT_EQ(O.FORMATMODE, 1); }},
        {"CommandLineOverridesDefaults", "/K ", {"/i"}, [] { EXPECT_EQ(O.FORMATMODE, 2); }},
        {"DefaultOptionsWithManyBlanks",
         "/J    /NFF  A*.* ",
         {},
         [] {
             EXPECT_TRUE(O.SPLITNAME);
             EXPECT_FALSE(O.DATAON);
             // Runs of blanks separate words without making empty ones, so A*.* is the single
             // mask.
             EXPECT_EQ(lister::MASKCOUNT, 1);
             EXPECT_EQ(lister::MASKS[1], "A*.*");
         }},
        {"DefaultOptionsWithoutFinalBlank", "/K", {}, [] { EXPECT_EQ(O.FORMATMODE, 1); }},
        {"DefaultOptionsOnlyBlanks",
         "    ",
         {"/g"},
         [] {
             // A string of blanks gives no words at all, and reading goes on with the command
             // line.
             EXPECT_EQ(O.FORMATMODE, 4);
             EXPECT_EQ(kobd_cfg::VORGABEOPTIONEN, "");
         }},
        {"UnknownDefaultWarnsBeforeTheCommandLine",
         "/Q ",
         {"/r"},
         [] {},
         warn_unknown("/Q") + warn_unknown("/R")},
        {"ResetOnTheCommandLineUndoesDefaults",
         "/NFF /5 B*.* ",
         {"/z"},
         [] {
             // /z also cancels what came from the configuration, because the defaults are read
             // first and are part of what stands before it.
             EXPECT_TRUE(O.DATAON);
             EXPECT_TRUE(O.HEADERON);
             EXPECT_EQ(kobunit::KOBPARTITION, 0);
             EXPECT_EQ(lister::MASKCOUNT, 0);
         }},
    };
    return table;
}

class ReadParams : public ::testing::TestWithParam<Case> {
  protected:
    // Runs once before the first row, so the warnings come out in the form that e2e::dos produces
    // for the comparison.
    static void SetUpTestSuite() { ::setenv("KOBTEXT", "dos", 1); }
};

TEST_P(ReadParams, Case) {
    const Case& c = GetParam();
    // The rows share one process and its globals. These three calls clear what an earlier row
    // left, and the two assignments follow them so that no start value can replace the row's own.
    kobunit::START();
    kobd_cfg::START();
    lister::STARTSTATE();
    kobd_cfg::SPACECHAR = c.spacechar;
    kobd_cfg::VORGABEOPTIONEN = c.defaults;
    // Empties the console buffer before capturing, so leftover text is not taken for a warning of
    // this row.
    console::flush();
    ::testing::internal::CaptureStdout();
    options::READPARAMS(c.words);
    // Pushes buffered warnings to standard output while it is still captured. Without this they
    // would be missing from the text fetched next.
    console::flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, e2e::dos(c.out));
    // Runs after the capture has ended, so messages of failed checks reach the test log. The
    // comparison above is an EXPECT, so the checks run even if the warnings differ.
    c.check();
}

INSTANTIATE_TEST_SUITE_P(Table, ReadParams, ::testing::ValuesIn(cases()), e2e::ByName());

struct CheckCase {
    const char* name;
    bool isfile;
};

// Prints the name quoted and escaped, so the empty name stays visible as a pair of quotes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.name));
}

class CheckIsFileRule : public ::testing::TestWithParam<CheckCase> {};

// By the table, a slash or backslash at the end, or a * or ? in the name, means no file. Other
// names count as files, including the empty one and E:\P without a final backslash.
TEST_P(CheckIsFileRule, Table) {
    EXPECT_EQ(options::CHECKISFILE_RULE(GetParam().name), GetParam().isfile) << GetParam().name;
}

// Named by the name spelled out: E_Colon_Bs_P_Bs.
INSTANTIATE_TEST_SUITE_P(Names, CheckIsFileRule,
                         ::testing::Values(CheckCase{"NEUEPRGS.TXT", true},
                                           CheckCase{"D:\\LISTE.TXT", true}, CheckCase{"", true},
                                           CheckCase{"E:\\P\\", false},
                                           CheckCase{"/HOME/ANN/", false},
                                           CheckCase{"*.GIF", false}, CheckCase{"A?.TXT", false},
                                           CheckCase{"E:\\P\\*", false}, CheckCase{"E:\\P", true}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in test names,
                             // so backslashes, dots and wildcards have to be spelled out.
                             return e2e::spelled(info.param.name);
                         });

} // namespace
