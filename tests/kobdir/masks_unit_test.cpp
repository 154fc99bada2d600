// The wildcard comparison, the splitting of masks into their parts, the
// letter bounds, and the test of one file record with its search texts.
#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "kobdir/recordtest.h"
#include "kobdir/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/masks.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MatchCase {
    std::string text;
    std::string mask;
    bool result;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << "text " << ::testing::PrintToString(c.text) << " mask "
        << ::testing::PrintToString(c.mask);
}

// Text and mask are compared character by character. For "ABX" and "A*C" the "A" fits and the "*"
// ends the comparison with true, so the "C" is not looked at. An empty text fails on "A*" because
// the "A" before the "*" still needs its character.
const std::vector<MatchCase> MATCH_CASES = {
    {"", "*", true},
    {"", "", true},
    {"A", "", false},
    {"AB", "A?", true},
    {"A", "A?", false},
    {"ABC", "A*C", true},
    {"ABX", "A*C", true}, // everything from the "*" on is ignored
    {"A", "A*C", true},
    {"", "A*", false},
    {"B", "A*", false},
    {"README", "README", true},
    {"README", "READ?E", true},
    {"READE", "READ?E", false}, // a "?" never stands for a missing character
    {"READMEX", "READ?E", false},
    {"READ?E", "READ?E", true},
    {"A?", "AB", false},         // a "?" in the text is no wildcard
    {"readme", "README", false}, // no case folding
    {"TXT", "*", true},
    {"TXT", "", false},
    {"", "?", false},
    {"X", "?", true},
    {"SPIELE 10", "SPIELE 1?", true},
    {"SPIELE 1", "SPIELE 1?", false},
    {"SPIELE 100", "SPIELE 1?", false},
    {"MODS    ", "MODS", false}, // trailing blanks count
    {"\x84", "\x84", true},
    {"\x84", "\x8E", false},
    {"ABC", "?*", true},
    {"", "?*", false},
    {"AB", "**", true},
};

class MatchMask : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchMask, TextAgainstMask) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(masks::MATCHMASK(c.text, c.mask), c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, MatchMask, ::testing::ValuesIn(MATCH_CASES),
                         [](const ::testing::TestParamInfo<MatchCase>& info) {
                             // Text and mask both go into the name, since the same text stands in
                             // the table with several masks.
                             return e2e::spelled(info.param.text) + "_mask_" +
                                    e2e::spelled(info.param.mask);
                         });

// Sets the masks of a run and the configured characters, then prepares them.
void prepare(const std::vector<std::string>& list, char trenn = '\\', char space = '_') {
    // Both characters have to be set before PREPAREMASKS, which splits the masks at the one and
    // turns the other into a blank.
    kobd_cfg::TRENNCHAR = trenn;
    kobd_cfg::SPACECHAR = space;
    // Masks of an earlier, longer list stay behind in MASKS; this count tells how many belong to
    // the present set.
    lister::MASKCOUNT = static_cast<std::int16_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // MASKS is filled from index 1 on, while the list begins at 0.
        lister::MASKS[i + 1] = list[i];
    }
    recordtest::PREPAREMASKS();
}

struct SplitCase {
    std::string mask;
    char trenn;
    char space;
    // The expected parts after splitting. "*" stands for a part the mask does not limit, while an
    // empty part fits only an empty value.
    std::string group, disk, name, ext;
    // 0 for a mask without a path, 1 for a disk before a single separator, 2 for a group before a
    // double one.
    int kind;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.mask) << " separator " << c.trenn << " blank " << c.space;
}

// In the source "\\\\" is two backslashes, the double separator. The blank character is replaced
// in group and disk only: "MY_GRP\\A_B.C_D" gives the group "MY GRP" but keeps "A_B" and "C_D".
// "README" takes any extension, "README." only an empty one. With "#" configured, a backslash is
// an ordinary character of the name.
const std::vector<SplitCase> SPLIT_CASES = {
    {"MODS\\\\POP*.*", '\\', '_', "MODS", "*", "POP*", "*", 2},
    {"BIL*\\*.GIF", '\\', '_', "*", "BIL*", "*", "GIF", 1},
    {"README", '\\', '_', "*", "*", "README", "*", 0},
    {"README.", '\\', '_', "*", "*", "README", "", 0},
    {"\\\\*.TXT", '\\', '_', "", "*", "*", "TXT", 2},
    {"*.*", '\\', '_', "*", "*", "*", "*", 0},
    {".TXT", '\\', '_', "*", "*", "*", "TXT", 0}, // an empty name becomes "*"
    {"", '\\', '_', "*", "*", "*", "*", 0},
    {"A.B.C", '\\', '_', "*", "*", "A", "B.C", 0}, // the first dot splits
    {"SPIELE_1?\\*.LZH", '\\', '_', "*", "SPIELE 1?", "*", "LZH", 1},
    {"MY_GRP\\\\A_B.C_D", '\\', '_', "MY GRP", "*", "A_B", "C_D", 2},
    {"MODS##POP*", '#', '_', "MODS", "*", "POP*", "*", 2},
    {"MODS\\POP*", '#', '_', "*", "*", "MODS\\POP*", "*", 0},
    {"DISK#X.Y", '#', '_', "*", "DISK", "X", "Y", 1},
    {"SP+1\\*.*", '\\', '+', "*", "SP 1", "*", "*", 1},
    {"SP_1\\*.*", '\\', '+', "*", "SP_1", "*", "*", 1},
    // The group part ends at the first separator even when the pair
    // comes later; the separator and the character after it are dropped.
    {"A\\B\\\\C", '\\', '_', "A", "*", "\\\\C", "*", 2},
    {"G\\\\D\\N.E", '\\', '_', "G", "*", "D\\N", "E", 2},
    {"D\\N\\E.X", '\\', '_', "*", "D", "N\\E", "X", 1},
    {"GRP\\\\", '\\', '_', "GRP", "*", "*", "*", 2},
    {"DSK\\", '\\', '_', "*", "DSK", "*", "*", 1},
};

class SplitMask : public ::testing::TestWithParam<SplitCase> {};

// Each case prepares a single mask, so its parts are at index 1 and PATHMASKS depends on this mask
// alone.
TEST_P(SplitMask, IntoItsParts) {
    const SplitCase& c = GetParam();
    prepare({c.mask}, c.trenn, c.space);
    EXPECT_EQ(masks::GROUPMASK[1], c.group);
    EXPECT_EQ(masks::DISKMASK[1], c.disk);
    EXPECT_EQ(masks::NAMEMASK[1], c.name);
    EXPECT_EQ(masks::EXTMASK[1], c.ext);
    EXPECT_EQ(masks::MASKKIND[1], c.kind);
    EXPECT_EQ(masks::PATHMASKS, c.kind != 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitMask, ::testing::ValuesIn(SPLIT_CASES),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             const SplitCase& c = info.param;
                             std::string name = e2e::spelled(c.mask);
                             // Separator and blank are named only where they differ from the usual
                             // ones, which keeps the other test names short.
                             if (c.trenn != '\\') {
                                 name += "_separator_" + e2e::spelled(std::string(1, c.trenn));
                             }
                             if (c.space != '_') {
                                 name += "_blank_" + e2e::spelled(std::string(1, c.space));
                             }
                             return name;
                         });

// The lowest and highest first letter a matching file name can have. Both are empty when the masks
// set no bounds.
struct BoundsCase {
    std::vector<std::string> masks;
    std::string first, last;
    bool pathmasks;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.masks);
}

// One mask that begins with a wildcard takes the bounds away for the whole set, since a match
// could then begin with any letter. Otherwise the order of the masks does not matter: P, Z, C and
// M give C to Z. The letter comes from the name part, not from the path: "MODS\\POP*.*" gives P.
// With signed characters "\x84" would come before "A" and turn the bounds round.
const std::vector<BoundsCase> BOUNDS_CASES = {
    {{"*.*"}, "", "", false},
    {{"M*.*"}, "M", "M", false},
    {{"A*.TXT", "B*.DOC"}, "A", "B", false},
    {{"B*.DOC", "A*.TXT"}, "A", "B", false},
    {{"B*.*", "*.TXT"}, "", "", false},
    {{"?X.*", "A*"}, "", "", false},
    {{"1*.*"}, "1", "1", false},
    {{"P*", "Z*", "C*", "M*"}, "C", "Z", false},
    {{"\x84*"}, "\x84", "\x84", false}, // above "Z" as an unsigned code
    {{"A*", "\x84*"}, "A", "\x84", false},
    {{"MODS\\\\POP*.*"}, "P", "P", true},
    {{"POP*", "MODS\\\\*.*"}, "", "", true},
    {{"X.Y", "D\\Y.Z"}, "X", "Y", true},
    {{"\xFF"}, "\xFF", "\xFF", false},
};

class LetterBounds : public ::testing::TestWithParam<BoundsCase> {};

// PATHMASKS is true as soon as one mask of the set has a path, as with "X.Y" and "D\Y.Z".
TEST_P(LetterBounds, AndPathMasks) {
    const BoundsCase& c = GetParam();
    prepare(c.masks);
    EXPECT_EQ(masks::FIRSTLETTER, c.first);
    EXPECT_EQ(masks::LASTLETTER, c.last);
    EXPECT_EQ(masks::PATHMASKS, c.pathmasks);
}

INSTANTIATE_TEST_SUITE_P(Table, LetterBounds, ::testing::ValuesIn(BOUNDS_CASES),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) {
                             std::string name;
                             for (const std::string& m : info.param.masks) {
                                 name += (name.empty() ? "" : "_and_") + e2e::spelled(m);
                             }
                             return name;
                         });

// Both sets are prepared in one test, so a flag that was only ever set and not cleared would still
// be true after the second.
TEST(PrepareMasks, PathMasksIsClearedForANewSet) {
    prepare({"MODS\\\\*.*"});
    EXPECT_TRUE(masks::PATHMASKS);
    prepare({"*.*"});
    EXPECT_FALSE(masks::PATHMASKS);
}

// One file record as the walk prepares it.
struct FileCase {
    const char* what;
    std::vector<std::string> masks;
    // The table gives these in upper case; the comment they are looked up in may be in either
    // case.
    std::vector<std::string> search;
    std::string name, kurzname, diskid, kommentar;
    bool matched;
};

// Fills the state that TESTRECORD reads, since it takes no arguments. Group and disk are not part
// of the file record and are set beside it.
void set_file(const FileCase& c) {
    // Starts from an empty record so that no field of the case before remains.
    walk::FILESREC = KOBFILES_TYP{};
    walk::FILESREC.NAME = c.name;
    walk::FILESREC.KOMMENTAR = c.kommentar;
    // The masks are compared with name and extension separately, so both parts have to belong to
    // the present name.
    walk::SPLITFILENAME(c.name, walk::NAMEPART, walk::EXTPART);
    walk::CURKURZNAME = c.kurzname;
    walk::CURDISKID = c.diskid;
}

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.what;
}

// One fitting mask is enough, but all search texts have to be found. Name and extension must fit
// the same mask: A1.DOC fits the name of "A*.TXT" and the extension of "B*.DOC" and is still
// turned away. Group and disk are compared without regard to case or trailing blanks, the file
// name is not. An empty search text is found in any comment except an empty one.
const std::vector<FileCase> FILE_CASES = {
    {"any file", {"*.*"}, {}, "README.TXT", "TEXTE", "DOKU", "", true},
    {"group with trailing blanks",
     {"MODS\\\\POP*.*"},
     {},
     "POPCORN.MOD",
     "MODS    ",
     "D1",
     "",
     true},
    {"group in lower case", {"MODS\\\\POP*.*"}, {}, "POPCORN.MOD", "mods", "D1", "", true},
    {"other group", {"MODS\\\\POP*.*"}, {}, "POPCORN.MOD", "MODEM", "D1", "", false},
    {"group fits, name not", {"MODS\\\\POP*.*"}, {}, "AXEL.MOD", "MODS", "D1", "", false},
    {"empty group mask, empty short name", {"\\\\*.TXT"}, {}, "A.TXT", "   ", "D", "", true},
    {"empty group mask, a short name", {"\\\\*.TXT"}, {}, "A.TXT", "T", "D", "", false},
    {"disk with blank", {"SPIELE_1?\\*.LZH"}, {}, "DOOM.LZH", "S", "SPIELE 10", "", true},
    {"disk too short", {"SPIELE_1?\\*.LZH"}, {}, "DOOM.LZH", "S", "SPIELE 1", "", false},
    {"disk too long", {"SPIELE_1?\\*.LZH"}, {}, "DOOM.LZH", "S", "SPIELE 100", "", false},
    {"disk in lower case", {"DOKU\\*.*"}, {}, "A", "S", "doku  ", "", true},
    {"file name is not upper-cased", {"README"}, {}, "readme.txt", "S", "D", "", false},
    {"no dot means any extension", {"README"}, {}, "README.TXT", "S", "D", "", true},
    {"no dot, file without extension", {"README"}, {}, "README", "S", "D", "", true},
    {"final dot: only no extension", {"README."}, {}, "README.TXT", "S", "D", "", false},
    {"final dot, file without extension", {"README."}, {}, "README", "S", "D", "", true},
    {"second mask matches", {"A*.TXT", "B*.DOC"}, {}, "B1.DOC", "S", "D", "", true},
    {"no mask matches", {"A*.TXT", "B*.DOC"}, {}, "A1.DOC", "S", "D", "", false},
    {"both search texts", {"*.*"}, {"DOS", "SPIEL"}, "X", "S", "D", "Ein Spiel für dos", true},
    {"one search text missing", {"*.*"}, {"DOS", "SPIEL"}, "X", "S", "D", "Tool für DOS", false},
    {"search texts may overlap", {"*.*"}, {"SPIEL", "PIELE"}, "X", "S", "D", "Spiele", true},
    {"search text with blank", {"*.*"}, {"EIN DOS"}, "X", "S", "D", "ein dos-Spiel", true},
    {"umlaut folded",
     {"*.*"},
     {"M\x9A"
      "LL"},
     "X",
     "S",
     "D",
     "M\x81ll",
     true},
    {"empty text, comment", {"*.*"}, {""}, "X", "S", "D", "x", true},
    {"empty text, empty comment", {"*.*"}, {""}, "X", "S", "D", "", false},
    {"search text but no mask match", {"Z*"}, {"DOS"}, "X", "S", "D", "DOS", false},
};

// The masks, search texts and file record of a case, as the walk leaves them:
// the option reader has taken the search texts before the masks are prepared.
void prepare_case(const FileCase& c) {
    // Clears the options of the case before; without this a case could be tested under settings it
    // does not name.
    options::OPTIONS = options::DEFAULTOPTIONS;
    options::OPTIONS.SEARCHCOUNT = static_cast<std::int16_t>(c.search.size());
    for (std::size_t j = 0; j < c.search.size(); ++j) {
        // SEARCHTEXT counts from 1 like MASKS, and SEARCHCOUNT says how many entries belong to the
        // case.
        options::SEARCHTEXT[j + 1] = c.search[j];
    }
    prepare(c.masks);
    set_file(c);
}

class TestRecord : public ::testing::TestWithParam<FileCase> {
  protected:
    // Sets SEARCHCOUNT back as well, so that tests outside this suite do not run with search texts
    // left over.
    void TearDown() override { options::OPTIONS = options::DEFAULTOPTIONS; }
};

// Runs on every row of FILE_CASES, as the name test below does, so a new row is checked by both.
TEST_P(TestRecord, MasksAndSearchTexts) {
    const FileCase& c = GetParam();
    prepare_case(c);
    recordtest::MATCHED = !c.matched; // the test sets it either way
    recordtest::TESTRECORD();
    EXPECT_EQ(recordtest::MATCHED, c.matched);
}

// The name test that lets the threads pass a record by unread must never
// turn away a record the whole test takes.
TEST_P(TestRecord, NameTestPassesEveryMatch) {
    const FileCase& c = GetParam();
    prepare_case(c);
    recordtest::TESTRECORD();
    // Only this direction has to hold. The name test may pass a record that the whole test turns
    // away: POPCORN.MOD in the group MODEM fits "POP*.*" but not the group MODS.
    if (recordtest::MATCHED) {
        EXPECT_TRUE(masks::NAMEMATCHES(c.name));
    }
    // With file masks only and no search text the threads take the name
    // test for the whole test.
    if (recordtest::NAMEDECIDES()) {
        EXPECT_EQ(masks::NAMEMATCHES(c.name), recordtest::MATCHED);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TestRecord, ::testing::ValuesIn(FILE_CASES),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

struct NameCase {
    const char* what;
    std::vector<std::string> masks;
    std::string name;
    // Says whether the name test lets the record through, which is not yet a match: a group or
    // disk part of the mask is left open.
    bool passes;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

// Only the name and extension parts of the masks count; disk, group and
// search texts are left to the whole test.
const std::vector<NameCase> NAME_CASES = {
    {"any name", {"*.*"}, "README.TXT", true},
    {"mask without dot", {"*"}, "README.TXT", true},
    {"one name", {"SUNSET.GIF"}, "SUNSET.GIF", true},
    {"one name, other extension", {"SUNSET.GIF"}, "SUNSET.JPG", false},
    {"one name, longer name", {"SUNSET.GIF"}, "SUNSETS.GIF", false},
    {"any name, other extension", {"*.TXT"}, "A.DOC", false},
    {"group part not judged", {"MODS\\\\POP*.*"}, "POPCORN.MOD", true},
    {"group part, name fails", {"MODS\\\\POP*.*"}, "AXEL.MOD", false},
    {"disk part not judged", {"D1\\*.LZH"}, "DOOM.LZH", true},
    {"second mask", {"A*.TXT", "B*.DOC"}, "B1.DOC", true},
    {"parts of two masks", {"A*.TXT", "B*.DOC"}, "A1.DOC", false},
    {"final dot, extension", {"README."}, "README.TXT", false},
    {"final dot, no extension", {"README."}, "README", true},
    {"question marks", {"S?????.GIF"}, "SUNSET.GIF", true},
    {"question marks, shorter name", {"S?????.GIF"}, "SUN.GIF", false},
};

class NameMatches : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameMatches, NameAndExtensionParts) {
    const NameCase& c = GetParam();
    prepare(c.masks);
    EXPECT_EQ(masks::NAMEMATCHES(c.name), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Table, NameMatches, ::testing::ValuesIn(NAME_CASES),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

} // namespace
