// The line rendering of kobstat: colour codes, ASCII conversion, bars, sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kobstat/params.h"
#include "kobstat/render.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

namespace {

// Runs tables of inputs through STRIPCOLOR, CHANGETOASCII, BALKEN and GROESSETOSTR and compares
// the resulting bytes exactly. The first two rewrite a string in place, the other two return a new
// one. Colour, bar style and size unit are read from globals in params, so each test sets its
// global before the call and the default is put back afterwards. Texts are CP437, one byte per
// character, which lets a string's size stand for its width.
const std::string ESC = "\x1b";
// White, bold, black background: 5 + 4 + 5 = 14 bytes, a length the test of the cut at 255 depends
// on.
const std::string HI = ESC + "[37m" + ESC + "[1m" + ESC + "[40m";
// Closes every coloured line, even an empty one. A line that ends in a reset code of its own
// therefore carries it twice.
const std::string OFF = ESC + "[0m";

std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// A colour code is three bytes: the marker 255, the foreground and the background. Both numbers
// are stored as bytes, not as digits.
std::string code(int fg, int bg) {
    return std::string(1, '\xff') + static_cast<char>(fg) + static_cast<char>(bg);
}

struct StripCase {
    const char* what;
    bool coloron;
    std::string in;
    std::string out;
};

void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.what;
}

// Statics inside the function are built on the first call, so the C_ strings of render need not be
// ready while this file's own globals are initialised.
const std::vector<StripCase>& strip_cases() {
    static const std::string line = render::C_HILITE + "Partition 3: Texte" + render::C_RESET;
    // A foreground of 8 or more adds the bold sequence and uses its remainder: 14 gives 14 % 8 =
    // 6, so 36 and bold. The pair 0, 0 becomes the reset, which is why a lone marker with both
    // bytes missing yields one reset plus the closing one. The digit of the background is made by
    // adding it to '0', so 207 gives 48 + 207 = 255.
    static const std::vector<StripCase> cases = {
        {"plain partition line", false, line, "Partition 3: Texte"},
        {"coloured partition line", true, line, HI + "Partition 3: Texte" + OFF + OFF},
        {"title", true, render::C_TITLE + "x", HI + "x" + OFF},
        {"disks colour, bright", true, render::C_DISKS + "d",
         ESC + "[33m" + ESC + "[1m" + ESC + "[40m" + "d" + OFF},
        {"groups colour", true, render::C_GROUPS + "g", ESC + "[32m" + ESC + "[40m" + "g" + OFF},
        {"files colour: PC blue stays ANSI 31", true, render::C_FILES + "f",
         ESC + "[31m" + ESC + "[40m" + "f" + OFF},
        {"background digit", true, code(4, 6) + "b", ESC + "[34m" + ESC + "[46m" + "b" + OFF},
        {"bright foreground modulo 8", true, code(14, 1) + "y",
         ESC + "[36m" + ESC + "[1m" + ESC + "[41m" + "y" + OFF},
        {"line without codes still closes", true, "abc", "abc" + OFF},
        {"empty line", true, "", OFF},
        {"empty line, no colour", false, "", ""},
        {"several codes", false, code(2, 0) + "a" + code(0, 0) + "b" + code(15, 0), "ab"},
        {"code cut off after its first byte", false, "abc\xff", "abc"},
        {"code cut off, coloured: missing bytes are 0", true, "abc\xff", "abc" + OFF + OFF},
        {"code cut off after the foreground", true, "abc\xff\x02",
         "abc" + ESC + "[32m" + ESC + "[40m" + OFF},
        // Background 207 makes the character 255 inside the sequence; it must
        // not start another code (that would never end).
        {"sequence holding character 255", true, code(1, 207) + "x",
         ESC + "[31m" + ESC + "[4\xffm" + "x" + OFF},
    };
    return cases;
}

class StripColorCase : public ::testing::TestWithParam<StripCase> {
  protected:
    // COLORON is shared by the whole process. TearDown also runs after a failed check, so no later
    // test inherits colour.
    void TearDown() override { params::COLORON = false; }
};

TEST_P(StripColorCase, CodesVanishOrBecomeAnsiSequences) {
    const StripCase& c = GetParam();
    params::COLORON = c.coloron;
    std::string txt = c.in;
    render::STRIPCOLOR(txt);
    EXPECT_EQ(txt, c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, StripColorCase, ::testing::ValuesIn(strip_cases()),
                         [](const ::testing::TestParamInfo<StripCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

// In the first text 255 - 250 leaves room for 5 bytes, just the white sequence, and the b and the
// reset are lost. In the second, 2 of the 4 reset bytes fit. The cut may thus fall inside a
// sequence.
TEST(StripColor, ResultIsCutAt255) {
    params::COLORON = true;
    std::string txt = std::string(250, 'a') + render::C_HILITE + "b";
    render::STRIPCOLOR(txt);
    EXPECT_EQ(txt, std::string(250, 'a') + HI.substr(0, 5));
    txt = std::string(253, 'a');
    render::STRIPCOLOR(txt);
    EXPECT_EQ(txt, std::string(253, 'a') + OFF.substr(0, 2));
    // A plain TEST has no TearDown. The EXPECT checks above do not return early, so this line is
    // reached even when they fail.
    params::COLORON = false;
}

struct AsciiCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const AsciiCase& c, std::ostream* os) {
    *os << c.name;
}

// An umlaut or sharp s grows from one byte to two letters, other bytes above 127 become a blank,
// and bytes up to 127 stay, control characters included. Growth can pass the limit: 200 umlauts
// would give 400 letters, and 255 of them are 127 pairs and a single a. A sharp s as character 255
// keeps its first s.
std::vector<AsciiCase> ascii_cases() {
    return {
        {"umlaut and blanks", cp437::from_utf8("Größe  "), "Groesse  "},
        {"small umlaut", cp437::from_utf8("für"), "fuer"},
        {"every umlaut and sharp s", cp437::from_utf8("ÄÖÜäöüß"), "AeOeUeaeoeuess"},
        {"block characters", "\xdb\xdf\xdd\xfa", "    "},
        {"other letters", cp437::from_utf8("café"), "caf "},
        {"plain ASCII", "plain ASCII 0..127 \x01\x7f", "plain ASCII 0..127 \x01\x7f"},
        {"empty", "", ""},
        {"growing cut at 255", std::string(200, '\x84'), rep("ae", 127) + "a"},
        {"sharp s at 255", std::string(254, 'x') + "\xe1", std::string(254, 'x') + "s"},
    };
}

class ChangeToAscii : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(ChangeToAscii, SevenLettersAndBlanks) {
    const AsciiCase& c = GetParam();
    std::string txt = c.in;
    render::CHANGETOASCII(txt);
    EXPECT_EQ(txt, c.out) << cp437::to_utf8(c.in);
}

INSTANTIATE_TEST_SUITE_P(Table, ChangeToAscii, ::testing::ValuesIn(ascii_cases()), e2e::ByWords());

const std::string UPPER = "\xdf"; // upper half block
const std::string FULL = "\xdb";  // full block
const std::string HALF = "\xdd";  // left half block
const std::string DOT = "\xfa";   // middle dot

// balkenmode chooses between the /g and /g1 styles, modus 1 the ASCII characters of /a. The bar
// shows wert as a share of teiler over laenge cells.
struct BarCase {
    const char* what;
    std::uint8_t balkenmode;
    std::int64_t wert, teiler;
    std::uint8_t laenge, modus;
    std::string bar;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.what;
}

// The filled part is wert * laenge / teiler, rounded half up and held between 0 and laenge; a
// divisor of 0 gives an empty bar. Only /g1 without /a counts half cells: 5 of 8 over 60 cells is
// 37.5 cells, so 75 halves make 37 full blocks and one half block, while /a rounds to 38 whole
// cells. The last 64-bit row gives 57.87, so 58, and its product of 240000000000 does not fit in
// 32 bits.
const std::vector<BarCase>& bar_cases() {
    static const std::vector<BarCase> cases = {
        {"/g third", 0, 1, 3, 60, 0, rep(UPPER, 20) + rep(" ", 40)},
        {"/g1 one half cell", 1, 1, 120, 60, 0, HALF + rep(DOT, 59)},
        {"/g1 75 half cells", 1, 5, 8, 60, 0, rep(FULL, 37) + HALF + rep(DOT, 22)},
        {"/g divisor 0", 0, 5, 0, 60, 0, rep(" ", 60)},
        {"/g1 divisor 0", 1, 5, 0, 60, 0, rep(DOT, 60)},
        {"/a /g divisor 0", 0, 5, 0, 60, 1, rep(".", 60)},
        {"/a /g1 divisor 0", 1, 5, 0, 60, 1, rep(" ", 60)},
        {"/g full", 0, 7, 7, 60, 0, rep(UPPER, 60)},
        {"/g1 full", 1, 7, 7, 60, 0, rep(FULL, 60)},
        {"/a /g full", 0, 7, 7, 60, 1, rep("#", 60)},
        {"/a /g1 full", 1, 7, 7, 60, 1, rep("#", 60)},
        {"/g half rounds up: 7.5", 0, 1, 8, 60, 0, rep(UPPER, 8) + rep(" ", 52)},
        {"/g1 half rounds up: 7.5 half cells", 1, 1, 16, 60, 0, rep(FULL, 4) + rep(DOT, 56)},
        {"/a /g1 is not doubled: 37.5", 1, 5, 8, 60, 1, rep("#", 38) + rep(" ", 22)},
        {"/a /g partial", 0, 1, 4, 60, 1, rep("#", 15) + rep(".", 45)},
        {"/g below a half", 0, 1, 1000, 60, 0, rep(" ", 60)},
        {"/g value above divisor is capped", 0, 9, 3, 60, 0, rep(UPPER, 60)},
        {"/g1 value above divisor is capped", 1, 9, 3, 60, 0, rep(FULL, 60)},
        {"/a value above divisor is capped", 0, 9, 3, 60, 1, rep("#", 60)},
        {"negative value gives an empty bar", 0, -5, 3, 60, 0, rep(" ", 60)},
        {"zero value", 1, 0, 3, 60, 0, rep(DOT, 60)},
        {"64-bit half", 0, 3000000000LL, 6000000000LL, 60, 0, rep(UPPER, 30) + rep(" ", 30)},
        {"64-bit beyond 4 GiB", 0, 4000000000LL, 4147483647LL, 60, 0, rep(UPPER, 58) + rep(" ", 2)},
        {"other length", 0, 1, 2, 10, 1, "#####....."},
        {"length 0", 0, 1, 1, 0, 0, ""},
    };
    return cases;
}

class Balken : public ::testing::TestWithParam<BarCase> {
  protected:
    void TearDown() override { params::BALKENMODE = 0; }
};

TEST_P(Balken, FourStylesAndRounding) {
    const BarCase& c = GetParam();
    params::BALKENMODE = c.balkenmode;
    const std::string bar = render::BALKEN(c.wert, c.teiler, c.laenge, c.modus);
    EXPECT_EQ(bar, c.bar);
    // The track fills what the value leaves free, so the width does not depend on the value.
    EXPECT_EQ(bar.size(), c.laenge);
}

INSTANTIATE_TEST_SUITE_P(Table, Balken, ::testing::ValuesIn(bar_cases()),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

// The number is right-aligned in 10 characters and the unit takes 7, with a blank after "Bytes" to
// match the longer units. An 11-digit number widens the text instead of being cut.
struct SizeCase {
    std::uint8_t bytesmode;
    std::int64_t groesse;
    std::string text;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "mode " << int(c.bytesmode) << ", " << c.groesse;
}

// Kilobytes are rounded to whole numbers with halves away from zero: 512 gives 1, and -1536 is
// -1.5 and gives -2. Megabytes are rounded to tenths: 52429 bytes are just over 0.05 and give 0.1,
// 52428 are just under and give 0.0.
const std::vector<SizeCase> SIZE_CASES = {
    {params::NORMAL, 0, "         0 Bytes "},
    {params::NORMAL, 1536, "      1536 Bytes "},
    {params::NORMAL, 2147483647, "2147483647 Bytes "},
    {params::NORMAL, 5000000000LL, "5000000000 Bytes "},
    {params::NORMAL, 12345678901LL, "12345678901 Bytes "},
    {params::KILOBYTES, 1536, "         2 KBytes"},
    {params::KILOBYTES, 511, "         0 KBytes"},
    {params::KILOBYTES, 512, "         1 KBytes"},
    {params::KILOBYTES, 0, "         0 KBytes"},
    {params::KILOBYTES, 1048576, "      1024 KBytes"},
    {params::KILOBYTES, 5000000000LL, "   4882813 KBytes"},
    {params::KILOBYTES, -1536, "        -2 KBytes"},
    {params::MEGABYTES, 1048576, "       1.0 MBytes"},
    {params::MEGABYTES, 0, "       0.0 MBytes"},
    {params::MEGABYTES, 1572864, "       1.5 MBytes"},
    {params::MEGABYTES, 314573, "       0.3 MBytes"},
    {params::MEGABYTES, 52429, "       0.1 MBytes"},
    {params::MEGABYTES, 52428, "       0.0 MBytes"},
    {params::MEGABYTES, 5000000000LL, "    4768.4 MBytes"},
    {params::MEGABYTES, 2147483647, "    2048.0 MBytes"},
    {params::MEGABYTES, 10485760000LL, "   10000.0 MBytes"},
};

class GroesseToStr : public ::testing::TestWithParam<SizeCase> {
  protected:
    void TearDown() override { params::BYTESMODE = params::NORMAL; }
};

TEST_P(GroesseToStr, BytesKilobytesTenthsOfMegabytes) {
    const SizeCase& c = GetParam();
    params::BYTESMODE = c.bytesmode;
    EXPECT_EQ(render::GROESSETOSTR(c.groesse), c.text);
}

// Named by unit and size: KBytes_1536, MBytes_minus_1536.
INSTANTIATE_TEST_SUITE_P(Table, GroesseToStr, ::testing::ValuesIn(SIZE_CASES),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite. So a minus sign is spelled out, and the
                             // unit is included because sizes such as 1048576 occur in more than
                             // one mode.
                             const SizeCase& c = info.param;
                             const char* unit = c.bytesmode == params::KILOBYTES   ? "KBytes"
                                                : c.bytesmode == params::MEGABYTES ? "MBytes"
                                                                                   : "Bytes";
                             const std::string size = c.groesse < 0
                                                          ? "minus_" + std::to_string(-c.groesse)
                                                          : std::to_string(c.groesse);
                             return std::string(unit) + "_" + size;
                         });

} // namespace
