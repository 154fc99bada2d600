// Placeholder replacement in header, footer and main-block lines.
#include "koblist/change.h"
#include "koblist/koblist.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/cp437.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A negative n would turn into a huge size in the cast and make the string constructor throw, so
// the callers pass the exact number of missing blanks, such as 60 - 6 = 54 for "Spiele" in a field
// of 60.
std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

struct KopfCase {
    const char* name;
    std::string version; // KOBDIRVERSION
    // Used directly as an index into PARTINFO and narrowed to one byte for SETKOBPARTITION; the
    // table stays within 0 to 9, one digit for $P$.
    int partition;
    std::string bezeichnung; // description of that partition
    std::string line;
    std::string expected;
};

class KopfFuss : public testing::Test {
  protected:
    // Version, partition and descriptions are globals that outlive a test, so both START calls run
    // before each case and the case then sets what it needs.
    void SetUp() override {
        kobunit::START();
        kobd_cfg::START();
    }
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the same namespace
// as the struct. Without it a failure would print the case as raw bytes.
void PrintTo(const KopfCase& c, std::ostream* os) {
    *os << c.name;
}

// The results fix the order of the passes. Quoted forms go first, so text they insert is not
// searched again. Then each raw placeholder gets one pass from left to right, continuing behind
// the inserted value: "$P$P$" gives "7P$". A later pass does see earlier insertions: $pb$ inserts
// "x$PB$", whose $PB$ becomes the same five characters plus 55 blanks. Raw results are cut at 255,
// so 250 characters plus a padded description keep only "Besch"; a line with a quoted word grows
// to 312 uncut, as a cut would lose the closing quote.
const std::vector<KopfCase> KOPF_CASES = {
    {"example line", "X.Y", 0, "", "Stand: $ADV$ / $alv$, Partition $p$",
     "Stand: X.Y / 0.5, Partition 0"},
    {"version from a file, partition 3", "1.7", 3, "", "Stand: $ADV$ / $alv$, Partition $p$",
     "Stand: 1.7 / 0.5, Partition 3"},
    {"any mix of case", "2.0", 9, "", "$adv$ $AdV$ $aLv$ $ALV$ $p$ $P$", "2.0 2.0 0.5 0.5 9 9"},
    {"every occurrence", "1", 7, "", "$P$$P$$p$x$P$", "777x7"},
    {"search goes on behind the inserted value", "1", 7, "", "$P$P$", "7P$"},
    {"$P$ inside the version becomes the digit", "v$P$", 4, "", "[$ADV$]", "[v4]"},
    {"the version is not searched for $ADV$ again", "a$ADV$b", 0, "", "$ADV$|$ADV$",
     "a$ADV$b|a$ADV$b"},
    {"an empty version removes the placeholder", "", 0, "", "<$ADV$>", "<>"},
    {"a placeholder formed by a removal stays", "", 0, "", "$A$ADV$DV$", "$ADV$"},
    {"$pb$ as stored", "", 2, "Spiele", "[$pb$]", "[Spiele]"},
    {"$PB$ padded to 60", "", 2, "Spiele", "[$PB$]", "[Spiele" + blanks(54) + "]"},
    {"$PB$ of an empty description", "", 0, "", "[$PB$]", "[" + blanks(60) + "]"},
    {"$PB$ of a full description", "", 1, std::string(60, 'd'), "[$PB$]",
     "[" + std::string(60, 'd') + "]"},
    {"mixed-case description placeholders stay", "", 2, "Spiele", "$Pb$ $pB$", "$Pb$ $pB$"},
    {"$PB$ found in the inserted $pb$ text", "", 5, "x$PB$", "$pb$", "xx$PB$" + blanks(55)},
    {"main-block placeholders stay", "", 0, "", "$g$ $G$ $k$ $K$", "$g$ $G$ $k$ $K$"},
    {"no placeholder", "1.7", 0, "D", "ECHO OFF", "ECHO OFF"},
    {"line cut at 255 after growing", "", 0, "Beschreibung", std::string(250, 'a') + "$PB$",
     std::string(250, 'a') + "Besch"},
    {"line of 255 with a placeholder at its end", "1.7", 0, "", std::string(250, 'a') + "$ADV$",
     std::string(250, 'a') + "1.7"},
    {"umlauts are not upper-cased to plain letters", "1", 0, "", cp437::from_utf8("$ädv$ $P$"),
     cp437::from_utf8("$ädv$ 0")},
    // The shell-quoted forms: "$q" in front, the value as one sh word.
    {"quoted version", "1.7", 0, "", "v=$qADV$", "v='1.7'"},
    {"quoted forms of any-case placeholders in any case", "2.0", 9, "", "$qadv$ $QALV$ $qp$ $QP$",
     "'2.0' '0.5' '9' '9'"},
    {"quoted descriptions, exact case", "", 2, "Spiele", "$qpb$|$qPB$",
     "'Spiele'|'Spiele" + blanks(54) + "'"},
    {"quoted description forms in another case stay", "", 2, "Spiele", "$qPb$ $QPB$ $Qpb$",
     "$qPb$ $QPB$ $Qpb$"},
    {"an empty value is an empty word", "", 0, "", "[$qpb$]", "['']"},
    {"a quote in the description cannot end the word", "", 3, "x'; touch PWNED; echo '",
     "echo $qpb$", R"(echo 'x'\''; touch PWNED; echo '\''')"},
    {"quoted words are not searched again, raw text is", "$P$ $qP$", 4, "", "$qADV$ $ADV$",
     "'$P$ $qP$' 4 $qP$"},
    {"a quoted form is found before a raw one ending in its $", "", 0, "", "$P$qP$", "$P'0'"},
    {"a line with a quoted word is not cut at 255", "", 0, "Beschreibung",
     std::string(250, 'a') + "$qPB$", std::string(250, 'a') + "'Beschreibung" + blanks(48) + "'"},
};
// KopfFuss derives from plain testing::Test, so the parameter access comes from WithParamInterface
// as a second base.
class KopfFussLine : public KopfFuss, public ::testing::WithParamInterface<KopfCase> {};

TEST_P(KopfFussLine, PlaceholdersInTableOrder) {
    const KopfCase& c = GetParam();
    koblist::KOBDIRVERSION = c.version;
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(c.partition));
    // Each partition first gets a wrong description, so that reading any entry but the chosen one
    // shows up in the result. The right one must be stored after this loop.
    for (auto& entry : kobunit::PARTINFO) {
        entry.D.BEZEICHNUNG = "falsch";
    }
    kobunit::PARTINFO[c.partition].D.BEZEICHNUNG = c.bezeichnung;
    EXPECT_EQ(change::CHANGEKOPFFUSS(c.line), c.expected);
}

// GoogleTest accepts only letters, digits and underscores in parameter names, and the case names
// hold blanks and "$", so a name generator is passed.
INSTANTIATE_TEST_SUITE_P(KopfFuss, KopfFussLine, ::testing::ValuesIn(KOPF_CASES), e2e::ByWords());

struct HauptCase {
    const char* name;
    std::string group_name;
    std::string kurzname;
    // Replaces each blank of the short name before it is inserted: "A B C" with '#' becomes
    // "A#B#C".
    char spacechar;
    int partition;
    std::string line;
    std::string expected;
};

void PrintTo(const HauptCase& c, std::ostream* os) {
    *os << c.name;
}

// Here the passes run over the group's values. $G$ is padded to 40 and $K$ to 8, the latter after
// the blanks were substituted: "MY DISK" gives "MY_DISK" and one blank. $P$ comes after the names,
// so a short name "$P$" ends up as the digit. Header placeholders are left alone. In the kobdir
// case the quoted word stands directly beside the template's own quoted text, which a shell joins
// to one argument.
const std::vector<HauptCase> HAUPT_CASES = {
    {"short name with a blank", "Meine Disketten", "MY DISK", '_', 0, "ECHO $k$ > $k$.TXT",
     "ECHO MY_DISK > MY_DISK.TXT"},
    {"other blank substitute", "x", "A B C", '#', 0, "$k$|$K$", "A#B#C|A#B#C   "},
    {"$G$ padded to 40", "Spiele", "S", '_', 0, "[$G$]", "[Spiele" + blanks(34) + "]"},
    {"$G$ of a 40-character name", std::string(40, 'n'), "S", '_', 0, "[$G$]",
     "[" + std::string(40, 'n') + "]"},
    {"$K$ padded to 8", "Werkzeuge", "TOOLS", '_', 0, "[$K$]", "[TOOLS   ]"},
    {"$K$ uses the substituted short name", "x", "MY DISK", '_', 0, "[$K$]", "[MY_DISK ]"},
    {"$K$ of an 8-character short name", "x", "ABCDEFGH", '_', 0, "[$K$]", "[ABCDEFGH]"},
    {"$g$ as stored, blanks kept", "  Alte Spiele ", "S", '_', 0, "[$g$]", "[  Alte Spiele ]"},
    {"exact case: $g$ and $G$ differ", "Spiele", "S", '_', 0, "$g$|$G$",
     "Spiele|Spiele" + blanks(34)},
    {"$P$ in any case", "x", "S", '_', 2, "$p$ $P$", "2 2"},
    {"a name holding $g$ is inserted once", "Archiv $g$", "ARC", '_', 0, "$g$ $g$",
     "Archiv $g$ Archiv $g$"},
    {"$G$ found in the inserted $g$ text", "x$G$", "S", '_', 0, "$g$", "xx$G$" + blanks(36)},
    {"$P$ found in an inserted short name", "x", "$P$", '_', 6, "$k$", "6"},
    {"header placeholders stay", "x", "S", '_', 0, "$ADV$ $ALV$ $pb$ $PB$",
     "$ADV$ $ALV$ $pb$ $PB$"},
    {"mixed-case group placeholders stay", "x", "S", '_', 0, "$gG$ $kK$", "$gG$ $kK$"},
    {"line cut at 255 after growing", "Spiele", "S", '_', 0, std::string(240, 'a') + "$G$",
     std::string(240, 'a') + "Spiele" + blanks(9)},
    // The shell-quoted forms.
    {"quoted short names", "x", "MY DISK", '_', 0, "$qk$|$qK$", "'MY_DISK'|'MY_DISK '"},
    {"quoted names", "Spiele", "S", '_', 0, "$qg$|$qG$", "'Spiele'|'Spiele" + blanks(34) + "'"},
    {"quoted partition in any case", "x", "S", '_', 2, "$qp$$QP$", "'2''2'"},
    {"a group name cannot end the word", "x'; touch PWNED; echo '", "S", '_', 0, "echo $qg$",
     R"(echo 'x'\''; touch PWNED; echo '\''')"},
    {"a name holding a placeholder is inserted as stored", "$k$", "';id;'", '_', 0,
     "echo $qg$ $qk$", R"(echo '$k$' ''\'';id;'\''')"},
    {"a raw placeholder in the template beside a quoted one", "Spiele", "MODS", '_', 1,
     R"(kobdir $qk$'\\*.*' /$P$ > $k$.lst)", R"(kobdir 'MODS''\\*.*' /1 > MODS.lst)"},
    {"quoted group forms in another case stay", "x", "S", '_', 0, "$Qg$ $QK$ $qgG$",
     "$Qg$ $QK$ $qgG$"},
    {"quoted header forms stay", "x", "S", '_', 0, "$qADV$ $qpb$", "$qADV$ $qpb$"},
};
class HauptLine : public ::testing::TestWithParam<HauptCase> {};

TEST_P(HauptLine, PlaceholdersInTableOrder) {
    const HauptCase& c = GetParam();
    kobunit::START();
    kobd_cfg::START();
    // Has to follow START and precede MAKEHAUPTWERTE, since the substituted short name is part of
    // the values built there. The same holds for the partition below.
    kobd_cfg::SPACECHAR = c.spacechar;
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(c.partition));
    KOBGROUPS_TYP group;
    group.NAME = c.group_name;
    group.KURZNAME = c.kurzname;
    EXPECT_EQ(change::CHANGEHAUPT(c.line, change::MAKEHAUPTWERTE(group)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Haupt, HauptLine, ::testing::ValuesIn(HAUPT_CASES), e2e::ByWords());

// Checks the values themselves, without a template line. SPACECHAR is not set here, so the
// underscore in the short name rests on the state after START.
TEST(Haupt, ValuesBuiltOncePerGroup) {
    kobunit::START();
    kobd_cfg::START();
    kobunit::SETKOBPARTITION(4);
    KOBGROUPS_TYP group;
    group.NAME = "Spiele";
    group.KURZNAME = "MY DISK";
    const change::HAUPTWERTE w = change::MAKEHAUPTWERTE(group);
    EXPECT_EQ(w.NAME, "Spiele");
    EXPECT_EQ(w.NAME40, "Spiele" + blanks(34));
    EXPECT_EQ(w.KURZNAME, "MY_DISK");
    EXPECT_EQ(w.KURZNAME8, "MY_DISK ");
    EXPECT_EQ(w.PARTITION, "4");
}

struct ChangeCase {
    const char* name;
    std::string line, platzhalter, wert;
    // True compares without regard to case, as for $P$ and $ADV$; false demands the exact
    // spelling, which keeps $g$ and $G$ apart.
    bool anycase;
    std::string expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class Replacing : public ::testing::TestWithParam<ChangeCase> {};

// CHANGE is called directly with a single placeholder, so no other pass can hide where the search
// resumes or where the line is cut.
TEST_P(Replacing, LeftToRightAndStops) {
    const ChangeCase& c = GetParam();
    EXPECT_EQ(change::CHANGE(c.line, c.platzhalter, c.wert, c.anycase), c.expected);
}

// A value that contains its own placeholder would never come to an end if it were searched again;
// two occurrences of "$g$" each become "$g$$g$", four in all. For the cut, 252 + 3 characters fill
// the 255 exactly and a value of four makes 256, so the last character goes, whether it belongs to
// the value or to the text behind it.
INSTANTIATE_TEST_SUITE_P(
    Change, Replacing,
    ::testing::Values(ChangeCase{"in the middle", "x$g$y", "$g$", "NAME", false, "xNAMEy"},
                      ChangeCase{"the value is not searched again", "$g$$g$", "$g$", "$g$$g$",
                                 false, "$g$$g$$g$$g$"},
                      ChangeCase{"exact case misses", "$G$", "$g$", "v", false, "$G$"},
                      ChangeCase{"any case finds", "$g$", "$G$", "v", true, "v"},
                      ChangeCase{"empty line", "", "$P$", "1", true, ""},
                      ChangeCase{"cut at 255 at the end", std::string(252, 'a') + "$g$", "$g$",
                                 "xyzw", false, std::string(252, 'a') + "xyz"},
                      ChangeCase{"cut at 255 behind the value", "$g$" + std::string(252, 'a'),
                                 "$g$", "XYZW", false, "XYZW" + std::string(251, 'a')}),
    e2e::ByWords());

struct ShellWordCase {
    const char* name;
    std::string text, expected;
};

void PrintTo(const ShellWordCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellWord : public ::testing::TestWithParam<ShellWordCase> {};

// SHWORD wraps the text in single quotes, inside which a shell takes every character literally
// except the single quote itself. That one is written as close, escaped quote, reopen, so a lone
// quote becomes two empty quoted pieces around \'. Empty text must still give '' or the argument
// would vanish.
TEST_P(ShellWord, QuotesEverything) {
    EXPECT_EQ(change::SHWORD(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Change, ShellWord,
                         ::testing::Values(ShellWordCase{"empty", "", "''"},
                                           ShellWordCase{"word", "MODS", "'MODS'"},
                                           ShellWordCase{"blank", "a b", "'a b'"},
                                           ShellWordCase{"quote", "'", R"(''\''')"},
                                           ShellWordCase{"shell syntax", R"($(id) `id` \ "x" *)",
                                                         R"('$(id) `id` \ "x" *')"},
                                           ShellWordCase{"line break", "a\nb", "'a\nb'"}),
                         e2e::ByWords());

// The last check is the boundary: a text already at full width gets no blank added.
TEST(Change, PadFillsWithBlanks) {
    EXPECT_EQ(change::PAD("TOOLS", 8), "TOOLS   ");
    EXPECT_EQ(change::PAD("", 3), "   ");
    EXPECT_EQ(change::PAD("ABCDEFGH", 8), "ABCDEFGH");
}

} // namespace
