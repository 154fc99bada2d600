// The lister's services on their own: the size text, the page counter
// without stops, the start values and the help lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "platform/cp437.h"
#include "tests/kobdir/walk_e2e_support.h"
#include "tests/support/e2e.h"

namespace {

// One size and its expected text. The size has 64 bits because totals can pass 2147483647.
struct SizeCase {
    std::int64_t size;
    bool kbytes;
    const char* text;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.size << (c.kbytes ? " /gk" : "");
}

// Bytes are set right in 9 columns, kilobytes in 6 with the "k" after them; wider numbers push the
// field out. Kilobytes are rounded up: 3000000000 / 1024 = 2929687.5 becomes 2929688k, and 1024
// stays 1k while 1025 is 2k.
const std::vector<SizeCase> SIZE_CASES = {
    {0, false, "        0"},
    {12345, false, "    12345"},
    {999999999, false, "999999999"},
    {1234567890, false, "1234567890"},   // wider than 9: not cut
    {3000000000LL, false, "3000000000"}, // a total beyond 2 GB stays true
    {0, true, "     0k"},
    {1, true, "     1k"},
    {1023, true, "     1k"},
    {1024, true, "     1k"},
    {1025, true, "     2k"},
    {2048, true, "     2k"},
    {1024LL * 999999, true, "999999k"},
    {1024LL * 999999 + 1, true, "1000000k"},
    {3000000000LL, true, "2929688k"},
};

class SizeStr : public ::testing::TestWithParam<SizeCase> {
  protected:
    // OPTIONS is shared by the whole test program, so a KBYTESON left on would change the sizes in
    // later tests.
    void TearDown() override { options::OPTIONS = options::DEFAULTOPTIONS; }
};

TEST_P(SizeStr, InBytesOrKilobytes) {
    const SizeCase& c = GetParam();
    options::OPTIONS = options::DEFAULTOPTIONS;
    options::OPTIONS.KBYTESON = c.kbytes;
    EXPECT_EQ(lister::SIZESTR(c.size), c.text);
}

// Named by size and unit: bytes_12345, gk_1025.
INSTANTIATE_TEST_SUITE_P(Table, SizeStr, ::testing::ValuesIn(SIZE_CASES),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // The unit has to be part of the name: 0 and 3000000000 occur with
                             // both units, and googletest refuses duplicate test names.
                             return std::string(info.param.kbytes ? "gk_" : "bytes_") +
                                    std::to_string(info.param.size);
                         });

// The count runs past MAXLINES = 2 and is not set back, since the default options ask for no page
// stop. Five single lines give 5, a block of three more gives 8.
TEST(AddLines, WithoutPageWaitOnlyCounts) {
    options::OPTIONS = options::DEFAULTOPTIONS;
    lister::MAXLINES = 2;
    lister::LINES = 0;
    for (int i = 0; i < 5; ++i) {
        lister::ADDLINES(1);
    }
    EXPECT_EQ(lister::LINES, 5);
    lister::ADDLINES(3);
    EXPECT_EQ(lister::LINES, 8);
}

struct RowsCase {
    const char* rows;
    int maxlines;
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.rows << " rows";
}

class MaxLines : public ::testing::TestWithParam<RowsCase> {
  protected:
    // The environment belongs to the whole process; later tests would otherwise start with the
    // rows of the last case.
    void TearDown() override { ::unsetenv("KOB_ROWS"); }
};

TEST_P(MaxLines, FromTheScreenRows) {
    const RowsCase& c = GetParam();
    ::setenv("KOB_ROWS", c.rows, 1);
    // Must come after setenv, because the limit is worked out here from KOB_ROWS. It is one less
    // than the rows and at most 255: 50 gives 49, 400 gives 255.
    lister::STARTSTATE();
    EXPECT_EQ(lister::MAXLINES, c.maxlines) << c.rows;
}

// Named by the rows: Rows25.
INSTANTIATE_TEST_SUITE_P(StartState, MaxLines,
                         ::testing::Values(RowsCase{"25", 24}, RowsCase{"50", 49}, RowsCase{"1", 0},
                                           RowsCase{"256", 255}, RowsCase{"400", 255}),
                         [](const ::testing::TestParamInfo<RowsCase>& info) {
                             return std::string("Rows") + info.param.rows;
                         });

TEST(StartState, ResetsOptionsMasksAndNames) {
    // Each value is first set to something other than its start value, so that a reset which
    // leaves one out is noticed.
    options::OPTIONS.FORMATMODE = 3;
    lister::MASKS[1] = "X";
    lister::MASKCOUNT = 4;
    lister::LINES = 9;
    lister::CHECKNAME = "A.TXT";
    lister::STARTSTATE();
    EXPECT_EQ(options::OPTIONS.FORMATMODE, 0);
    EXPECT_EQ(lister::MASKS[1], "*.*");
    // The count is 0 although MASKS[1] holds "*.*": the start mask does not count as a mask given
    // by the user.
    EXPECT_EQ(lister::MASKCOUNT, 0);
    EXPECT_EQ(lister::LINES, 0);
    EXPECT_EQ(lister::CHECKNAME, "");
}

TEST(Banner, VersionAndHelpHint) {
    const std::string& line = listing_test::BANNER;
    // The shared constant holds the banner's line ends as well and is UTF-8. Only its text up to
    // the first line end is compared, in code page 437.
    EXPECT_EQ(lister::BANNER(), cp437::from_utf8(line.substr(0, line.find('\n'))));
    // In code page 437 one byte is one column, so the size is the width on the screen.
    EXPECT_LE(lister::BANNER().size(), 79u);
}

TEST(HelpLines, LayoutOfTheFreeLines) {
    const std::vector<std::string> lines = options::HELPLINES();
    // ASSERT, not EXPECT: the checks below reach up to lines[85] and would read past the end of a
    // shorter list.
    ASSERT_EQ(lines.size(), 86u);
    EXPECT_EQ(lines[0].rfind("KOBDIR v1.7 ", 0), 0u);
    EXPECT_GT(lines[0].size(), 12u);
    EXPECT_EQ(lines[1].substr(0, 40), std::string(40, ' '));
    EXPECT_GT(lines[1].size(), 40u);
    EXPECT_NE(lines[1][40], ' ');
    for (int n : {81, 82, 83, 85, 86}) {
        EXPECT_FALSE(lines[static_cast<std::size_t>(n - 1)].empty()) << "line " << n;
    }
    EXPECT_EQ(lines[83], "");
}

// Looks for the text anywhere in a line, so a longer word that begins with "/x" would fail too.
TEST(HelpLines, NoLineNamesTheDemoOptions) {
    for (const std::string& line : options::HELPLINES()) {
        EXPECT_EQ(line.find("/x"), std::string::npos) << line;
        EXPECT_EQ(line.find("/X"), std::string::npos) << line;
    }
}

} // namespace
