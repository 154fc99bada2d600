// The line of a comparison entry, built in process: a name from a text file
// shows its text, a directory entry its size and date, in every format.
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// DOS packed date and time: year - 1980 in bits 25..31, month 21..24, day 16..20.
std::uint32_t dos_time(int year, int month, int day) {
    return (static_cast<std::uint32_t>(year - 1980) << 25) |
           (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
           0x5A5Au; // a time of day, which the line does not show
}

struct EntryCase {
    const char* name;
    std::uint8_t format;
    bool split;
    bool kbytes;
    std::int16_t width;
    std::string entry_name;
    std::int32_t size;
    std::uint32_t time;
    std::string text;
    std::string expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

const std::uint32_t t = dos_time(1993, 3, 7);

const std::vector<EntryCase> ENTRY_CASES = {
    {"text file entry, standard", 0, false, false, 79, "README.TXT", -1, 0xFFFFFFFFu,
     " der Rest der Zeile", "README.TXT   " /* padded to 13 */ " der Rest der Zeile"},
    {"directory entry, standard", 0, false, false, 79, "README.TXT", 12345, t, "",
     "README.TXT       12345     7.03.1993  "},
    {"directory entry, kilobytes", 0, false, true, 79, "A.B", 1025, t, "",
     "A.B               2k     7.03.1993  "},
    {"directory entry, /i shows the same", 2, false, false, 79, "A.B", 1, t, "",
     "A.B                  1     7.03.1993  "},
    {"directory entry, /g shows the same", 4, false, false, 79, "A.B", 1, t, "",
     "A.B                  1     7.03.1993  "},
    {"/k shows the text only", 1, false, false, 79, "A.B", 1, t, "Text", "A.B          Text"},
    {"/d: the name alone", 3, false, false, 255, "README.TXT", 5, t, "Text", "README.TXT"},
    {"/j splits at the first dot", 0, true, false, 79, "README.TXT", -1, 0xFFFFFFFFu, "+",
     "README   TXT+"},
    {"/j, no dot", 1, true, false, 79, "README", -1, 0xFFFFFFFFu, "x", "README      x"},
    {"width cuts inside the size piece", 0, false, false, 16, "A.B", 12345, t, "",
     "A.B             "},
    {"width 0 writes nothing", 0, false, false, 0, "A.B", 1, t, "", ""},
};
class EntryLineOf : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryLineOf, FormatsAndSources) {
    const EntryCase& c = GetParam();
    options::OPTIONS = options::DEFAULTOPTIONS;
    options::OPTIONS.FORMATMODE = c.format;
    options::OPTIONS.SPLITNAME = c.split;
    options::OPTIONS.KBYTESON = c.kbytes;
    options::OPTIONS.MAXWIDTH = c.width;
    output::ENTRYREC = output::ENTRYREC_TYP{c.entry_name, c.size, c.time};
    output::ENTRYTEXT = c.text;
    EXPECT_EQ(output::ENTRYLINE(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(EntryLine, EntryLineOf, ::testing::ValuesIn(ENTRY_CASES), e2e::ByWords());

// The file form writes the same bytes, without a line end.
TEST(EntryLine, WrittenToAFile) {
    e2e::TempDir dir;
    options::OPTIONS = options::DEFAULTOPTIONS;
    output::ENTRYREC = output::ENTRYREC_TYP{"X.Y", -1, 0xFFFFFFFFu};
    output::ENTRYTEXT = "abc";
    files::TextOut f;
    ASSERT_EQ(files::create_text(f, dir.file("OUT.TXT")), 0);
    output::WRITEENTRYLINE(f);
    ASSERT_EQ(files::close_text(f), 0);
    EXPECT_EQ(e2e::read_file(dir.file("OUT.TXT")), "X.Y          abc");
}

} // namespace
