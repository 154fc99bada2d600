// The pieces of an exported row: ISO dates, CSV fields, JSON strings, UTF-8.
#include "kobexport/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// The parts of a date in the order day, month, year. They are signed, so that negative values can
// be passed in as well.
struct DateCase {
    const char* name;
    std::int16_t tag, monat, jahr;
    const char* iso; // empty: no date
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class IsoDate : public ::testing::TestWithParam<DateCase> {};

// Checks both ways to the same text: ISODATE returns it, APPENDDATE adds it to an existing string
// and reports whether there was a date.
TEST_P(IsoDate, Text) {
    const DateCase& c = GetParam();
    EXPECT_EQ(rows::ISODATE(c.tag, c.monat, c.jahr), c.iso);
    // The leading x shows that APPENDDATE keeps what is already there. For a rejected date the
    // string must still be exactly "x", with no half-written year behind it.
    std::string out = "x";
    // An empty iso text means no date, so the return value must be false for exactly those cases.
    EXPECT_EQ(rows::APPENDDATE(out, c.tag, c.monat, c.jahr), *c.iso != '\0');
    EXPECT_EQ(out, std::string("x") + c.iso);
}

// The leap years follow the Gregorian rule: 1900 is divisible by 100 but not by 400 and has no 29
// February, while 2000 has one. Years are taken as they stand, so 94 becomes 0094 and not 1994,
// and 10000 is refused because it does not fit four digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsoDate,
    ::testing::Values(DateCase{"Plain", 10, 12, 1993, "1993-12-10"},
                      DateCase{"PaddedDayAndMonth", 1, 2, 1980, "1980-02-01"},
                      DateCase{"LeapDay", 29, 2, 1992, "1992-02-29"},
                      DateCase{"LeapDayOf2000", 29, 2, 2000, "2000-02-29"},
                      DateCase{"NoLeapDayIn1900", 29, 2, 1900, ""},
                      DateCase{"NoLeapDayIn1993", 29, 2, 1993, ""},
                      DateCase{"ThirtyFirstOfApril", 31, 4, 1991, ""},
                      DateCase{"ThirtyFirstOfDecember", 31, 12, 2107, "2107-12-31"},
                      DateCase{"AllZero", 0, 0, 0, ""}, DateCase{"MonthThirteen", 1, 13, 1990, ""},
                      DateCase{"DayZero", 0, 5, 1990, ""}, DateCase{"NegativeDay", -1, 5, 1990, ""},
                      DateCase{"YearOne", 1, 1, 1, "0001-01-01"},
                      DateCase{"TwoDigitYear", 5, 6, 94, "0094-06-05"},
                      DateCase{"YearTenThousand", 1, 1, 10000, ""},
                      DateCase{"NegativeYear", 1, 1, -5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One text in DOS bytes with its two exported forms in UTF-8.
struct TextCase {
    const char* name;
    // A std::string and not a char pointer, because one case holds a NUL byte and gives its length
    // explicitly.
    std::string dos;
    std::string csv;
    std::string json;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class RowText : public ::testing::TestWithParam<TextCase> {};

// The text in front ends in a comma, which must neither change nor cause the new field to be
// quoted.
TEST_P(RowText, CsvField) {
    std::string out = "a,";
    rows::APPENDCSV(out, GetParam().dos);
    EXPECT_EQ(out, "a," + GetParam().csv);
}

// The expected text includes the surrounding quotes, so an empty input still adds two characters.
TEST_P(RowText, JsonString) {
    std::string out = "{";
    rows::APPENDJSON(out, GetParam().dos);
    EXPECT_EQ(out, "{" + GetParam().json);
}

// A CSV field is quoted for a comma, a quote, CR, LF or a blank at either edge, and quotes inside
// are doubled. Other control characters pass unquoted in CSV but are escaped in JSON, 0x7F
// included. Some literals are split in two because a hex escape takes in all hex digits that
// follow: "\x81ber" would read b and e as part of the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowText,
    ::testing::Values(
        TextCase{"Empty", "", "", "\"\""},
        TextCase{"Plain", "DOOM.EXE", "DOOM.EXE", "\"DOOM.EXE\""},
        TextCase{"Comma", "a, b", "\"a, b\"", "\"a, b\""},
        TextCase{"Quotes", "Shareware \"Doom\"", "\"Shareware \"\"Doom\"\"\"",
                 "\"Shareware \\\"Doom\\\"\""},
        TextCase{"LineBreaks", "a\r\nb", "\"a\r\nb\"", "\"a\\r\\nb\""},
        TextCase{"BlankAtTheEdges", " x ", "\" x \"", "\" x \""},
        TextCase{"Backslash", "C:\\DOS\\", "C:\\DOS\\", "\"C:\\\\DOS\\\\\""},
        TextCase{"ControlCharacters", std::string("a\x01\tb\x1f\x7f", 6),
                 std::string("a\x01\tb\x1f\x7f", 6), "\"a\\u0001\\tb\\u001f\\u007f\""},
        TextCase{"NulByte", std::string("a\0b", 3), std::string("a\0b", 3), "\"a\\u0000b\""},
        TextCase{"Umlauts",
                 "\x84rger \x81"
                 "ber \x99l \xE1",
                 "\xC3\xA4rger \xC3\xBC"
                 "ber \xC3\x96l \xC3\x9F",
                 "\"\xC3\xA4rger \xC3\xBC"
                 "ber \xC3\x96l \xC3\x9F\""},
        TextCase{"BoxDrawingIsThreeBytes", "\xC9\xCD", "\xE2\x95\x94\xE2\x95\x90",
                 "\"\xE2\x95\x94\xE2\x95\x90\""},
        TextCase{"UmlautBesideQuote", "\x8E\"", "\"\xC3\x84\"\"\"", "\"\xC3\x84\\\"\""},
        // Texts longer than eight bytes, with the character that matters
        // inside the first eight, the next eight, or behind them.
        TextCase{"LongCommaFirst", "ab,cdefghijklmnop", "\"ab,cdefghijklmnop\"",
                 "\"ab,cdefghijklmnop\""},
        TextCase{"LongQuoteSecond", "abcdefghij\"klmnop", "\"abcdefghij\"\"klmnop\"",
                 "\"abcdefghij\\\"klmnop\""},
        TextCase{"LongLineFeedSecond", "abcdefgh\nijklmnop", "\"abcdefgh\nijklmnop\"",
                 "\"abcdefgh\\nijklmnop\""},
        TextCase{"LongCarriageReturnLast", "abcdefghijklmnopq\r", "\"abcdefghijklmnopq\r\"",
                 "\"abcdefghijklmnopq\\r\""},
        TextCase{"LongUmlautSecond", "abcdefghij\x81klmnop", "abcdefghij\xC3\xBCklmnop",
                 "\"abcdefghij\xC3\xBCklmnop\""},
        TextCase{"LongPlain", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz",
                 "\"abcdefghijklmnopqrstuvwxyz\""},
        TextCase{"LongBlankAtTheEnd", "abcdefghijklmnop ", "\"abcdefghijklmnop \"",
                 "\"abcdefghijklmnop \""}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers zero and both ends of the 32-bit signed range. All three calls write into one string,
// which also shows that each number is added behind the earlier text.
TEST(RowNumber, Decimal) {
    std::string out;
    rows::APPENDNUMBER(out, 0);
    out += ' ';
    // The LL suffix gives the literal a 64-bit type before the minus is applied.
    rows::APPENDNUMBER(out, -2147483648LL);
    out += ' ';
    rows::APPENDNUMBER(out, 2147483647);
    EXPECT_EQ(out, "0 -2147483648 2147483647");
}

} // namespace
