// The text helpers, case by case: cutting, replacing, runs of a character,
// number conversion both ways, trimming and the upper-casing with umlauts.
#include "lib/t_string.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using t_string::CAP;
using t_string::FSTR;
using t_string::FVAL;
using t_string::LEFT;
using t_string::LTRIM;
using t_string::REPLICATE;
using t_string::RIGHT;
using t_string::RTRIM;
using t_string::SPACE;
using t_string::STUFF;
using t_string::SUPCASE;

// One text and one count serve both functions: left is what LEFT must give and right what RIGHT
// must give for the same arguments.
struct CutCase {
    std::string source;
    int anzahl;
    std::string left;
    std::string right;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct; otherwise a failure would show the case as raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << "'" << c.source << "' " << c.anzahl;
}

// Test names may hold only letters, digits and underscores, so a minus sign is written out: -3
// becomes minus3. The negation happens in 64 bits, so even the -2147483648 of the FSTR table does
// not overflow.
std::string number_name(std::int64_t n) {
    return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
}

// A count beyond the length gives the whole text without padding; zero or a negative count gives
// an empty one.
const std::vector<CutCase> CUT_CASES = {
    {"GROUPS", 3, "GRO", "UPS"}, {"ABCDEF", 2, "AB", "EF"}, {"AB", 5, "AB", "AB"},
    {"AB", 2, "AB", "AB"},       {"AB", 0, "", ""},         {"AB", -1, "", ""},
    {"AB", -32768, "", ""},      {"", 3, "", ""},
};

class LeftAndRight : public ::testing::TestWithParam<CutCase> {};

TEST_P(LeftAndRight, CutTheText) {
    const CutCase& c = GetParam();
    EXPECT_EQ(LEFT(c.source, c.anzahl), c.left) << c.source << " " << c.anzahl;
    EXPECT_EQ(RIGHT(c.source, c.anzahl), c.right) << c.source << " " << c.anzahl;
}

// Named by the arguments: GROUPS_3.
INSTANTIATE_TEST_SUITE_P(LibTString, LeftAndRight, ::testing::ValuesIn(CUT_CASES),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             // Names must be unique within the suite. AB comes with several
                             // counts, so the count has to be part of the name.
                             return e2e::spelled(info.param.source) + "_" +
                                    number_name(info.param.anzahl);
                         });

TEST(LibTString, LeftAndRightCutTo255) {
    const std::string long_text(300, 'a');
    EXPECT_EQ(LEFT(long_text, 1000).size(), 255u);
    EXPECT_EQ(RIGHT(long_text, 1000).size(), 255u);
}

// The position counts from 1, so position 1 inserts before the first character.
struct StuffCase {
    std::string source;
    std::string text;
    int position;
    int loeschen;
    std::string expected;
};

void PrintTo(const StuffCase& c, std::ostream* os) {
    *os << "'" << c.source << "' '" << c.text << "' " << c.position << " " << c.loeschen;
}

const std::vector<StuffCase> STUFF_CASES = {
    {"x$g$y", "NAME", 2, 3, "xNAMEy"},
    {"abc", "XY", 4, 2, "abcXY"},
    {"abcdef", "XY", 0, 3, "XYcdef"},
    // Deleting nothing only inserts, before the character at POSITION.
    {"abcdef", "XY", 3, 0, "abXYcdef"},
    {"abcdef", "XY", 3, -5, "abXYcdef"},
    {"abcdef", "XY", 1, 0, "XYabcdef"},
    // Removal stops at the end of SOURCE.
    {"abcdef", "XY", 5, 10, "abcdXY"},
    {"abcdef", "", 2, 2, "adef"},
    // A position before the text removes only what lies at 1 or later.
    {"abcdef", "XY", -2, 3, "XYabcdef"},
    {"abcdef", "XY", -2, 4, "XYbcdef"},
    // A position beyond the end removes nothing and appends.
    {"abc", "XY", 9, 2, "abcXY"},
    {"", "XY", 1, 1, "XY"},
    {"", "XY", 0, 0, "XY"},
    // Insertion counts in what remains after the removal.
    {"abcdef", "XY", 6, 1, "abcdeXY"},
    {"abcdef", "XY", 7, 1, "abcdefXY"},
};

class Stuff : public ::testing::TestWithParam<StuffCase> {};

// For x$g$y with position 2 and count 3, the removal takes $g$ and leaves xy; NAME then goes in
// before position 2, giving xNAMEy. With position -2 and count 4 the range covers -2 to 1, so only
// the a of abcdef is lost.
TEST_P(Stuff, RemovesThenInserts) {
    const StuffCase& c = GetParam();
    EXPECT_EQ(STUFF(c.source, c.text, c.position, c.loeschen), c.expected);
}

// Named by the arguments: abc_XY_at_4_remove_2.
INSTANTIATE_TEST_SUITE_P(LibTString, Stuff, ::testing::ValuesIn(STUFF_CASES),
                         [](const ::testing::TestParamInfo<StuffCase>& info) {
                             const StuffCase& c = info.param;
                             // All four arguments go into the name, as some cases differ in a
                             // single one, such as removing 0 or -5 at position 3.
                             return e2e::spelled(c.source) + "_" + e2e::spelled(c.text) + "_at_" +
                                    number_name(c.position) + "_remove_" + number_name(c.loeschen);
                         });

// The insertion makes 300 characters; the cut takes the excess off the end, so all 100 b stay and
// 155 of the 200 a.
TEST(LibTString, StuffCutsTo255) {
    const std::string source(200, 'a');
    const std::string text(100, 'b');
    const std::string r = STUFF(source, text, 1, 0);
    ASSERT_EQ(r.size(), 255u);
    EXPECT_EQ(r, std::string(100, 'b') + std::string(155, 'a'));
}

// Counts below zero act like zero, and 255 is the longest result: 255 itself passes whole, 300 and
// 1000 are cut to it.
TEST(LibTString, ReplicateAndSpace) {
    EXPECT_EQ(SPACE(0), "");
    EXPECT_EQ(SPACE(-1), "");
    EXPECT_EQ(SPACE(3), "   ");
    EXPECT_EQ(REPLICATE('#', -3), "");
    EXPECT_EQ(REPLICATE('#', 0), "");
    EXPECT_EQ(REPLICATE('#', 4), "####");
    EXPECT_EQ(REPLICATE('#', 300), std::string(255, '#'));
    EXPECT_EQ(REPLICATE('#', 255), std::string(255, '#'));
    EXPECT_EQ(SPACE(1000).size(), 255u);
}

// The width x is a minimum: a longer number is never shortened to it, and the minus sign counts
// towards it.
struct FstrCase {
    std::int64_t li;
    int x;
    std::string expected;
};

void PrintTo(const FstrCase& c, std::ostream* os) {
    *os << c.li << " " << c.x;
}

// The lowest 32-bit value is written as a difference because 2147483648 alone does not fit a
// 32-bit int.
const std::vector<FstrCase> FSTR_CASES = {
    {42, 5, "   42"},
    {123456, 3, "123456"},
    {-7, 3, " -7"},
    {0, 0, "0"},
    {0, 1, "0"},
    {5, -4, "5"},
    {-2147483647 - 1, 0, "-2147483648"},
    {2147483647, 12, "  2147483647"},
    // Totals beyond 32 bits are printed whole.
    {5000000000LL, 0, "5000000000"},
};

class Fstr : public ::testing::TestWithParam<FstrCase> {};

TEST_P(Fstr, PadsToTheWidth) {
    const FstrCase& c = GetParam();
    EXPECT_EQ(FSTR(c.li, c.x), c.expected) << c.li << " " << c.x;
}

// Named by number and width: minus7_width_3.
INSTANTIATE_TEST_SUITE_P(LibTString, Fstr, ::testing::ValuesIn(FSTR_CASES),
                         [](const ::testing::TestParamInfo<FstrCase>& info) {
                             return number_name(info.param.li) + "_width_" +
                                    number_name(info.param.x);
                         });

// The digit stands behind 299 blanks, so the cut drops it and only blanks remain.
TEST(LibTString, FstrCutsTo255) {
    // Padded to 300, then cut to the first 255 characters.
    EXPECT_EQ(FSTR(1, 300), std::string(255, ' '));
}

struct FvalCase {
    std::string text;
    std::int16_t expected;
};

// PrintToString quotes and escapes the text, so blanks and the tab stay visible in a failure
// message.
void PrintTo(const FvalCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

// Text that is not a number to its very end gives 0, even with just a trailing blank. Of a larger
// number the low 16 bits remain, read as signed: 65537 is $10001 and gives 1, 32768 is $8000 and
// gives -32768.
const std::vector<FvalCase> FVAL_CASES = {
    {"  12", 12},
    {"12 ", 0},
    {"-2", -2},
    {"+7", 7},
    {"$1F", 31},
    {"$1f", 31},
    {"-$1F", -31},
    {"", 0},
    {"x", 0},
    {"-", 0},
    {"$", 0},
    {"12x", 0},
    {"1 2", 0},
    {"- 2", 0},
    {"\t12", 0}, // only blanks are skipped
    {"65537", 1},
    {"40000", static_cast<std::int16_t>(40000 - 65536)},
    {"32767", 32767},
    {"32768", -32768},
    {"-32768", -32768},
    {"2147483647", -1},
    {"2147483648", 0},
    {"-2147483648", 0},
    {"0000000000012", 12},
    {"$FFFF", -1},
    {"$10000", 0},
    {"$FFFFFFFF", -1},
    {"$000000001F", 31}, // leading zeros are no significant digits
    {"$100000000", 0},   // nine significant digits
    {"$12345", 0x2345},
    {"2", 2},
    {"0", 0},
};

class Fval : public ::testing::TestWithParam<FvalCase> {};

TEST_P(Fval, ReadsTheNumber) {
    EXPECT_EQ(FVAL(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(LibTString, Fval, ::testing::ValuesIn(FVAL_CASES),
                         [](const ::testing::TestParamInfo<FvalCase>& info) {
                             // The fixed prefix keeps the name from being empty, also for the
                             // empty text.
                             return "text_" + e2e::spelled(info.param.text);
                         });

// Only blanks are trimmed, and a tab stops the trimming: of blank, tab, blank, a, LTRIM removes
// just the first blank.
TEST(LibTString, Trim) {
    EXPECT_EQ(LTRIM("  a b "), "a b ");
    EXPECT_EQ(RTRIM("  a b "), "  a b");
    EXPECT_EQ(LTRIM("    "), "");
    EXPECT_EQ(RTRIM("    "), "");
    EXPECT_EQ(LTRIM(""), "");
    EXPECT_EQ(RTRIM(""), "");
    EXPECT_EQ(LTRIM("\ta"), "\ta");
    EXPECT_EQ(RTRIM("a\t"), "a\t");
    EXPECT_EQ(LTRIM(" \t a"), "\t a");
}

// The three umlauts map to their capitals, 84 to 8E, 94 to 99 and 81 to 9A, while é (82) and ß
// (E1) stay as they are.
TEST(LibTString, Supcase) {
    // 'abc-ä ö ü é ß' in code page 437.
    const std::string in = "abc-\x84 \x94 \x81 \x82 \xE1";
    const std::string out = "ABC-\x8E \x99 \x9A \x82 \xE1";
    EXPECT_EQ(SUPCASE(in), out);
    EXPECT_EQ(SUPCASE("kd_fastmodus=2"), "KD_FASTMODUS=2");
    // These characters border the letter ranges or differ from one another by 32, as { and [ do,
    // so a range one too wide or a blindly cleared case bit would show here.
    EXPECT_EQ(SUPCASE("ABC{}`@[]"), "ABC{}`@[]");
    EXPECT_EQ(SUPCASE(std::string(300, 'a')), std::string(255, 'A'));
}

// 256 is the first length that must lose a character.
TEST(LibTString, Cap) {
    EXPECT_EQ(CAP(std::string(256, 'x')).size(), 255u);
    EXPECT_EQ(CAP("abc"), "abc");
}

} // namespace
