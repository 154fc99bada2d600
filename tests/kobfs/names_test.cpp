// Names of entries: what cannot stand in a file name is escaped, equal names
// are told apart, and every name of a directory stays unique.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kobfs/names.h"
#include "tests/support/e2e.h"

namespace {

// Runs names::SHOWN and names::UNIQUE over tables of inputs and exact results. SHOWN turns one
// text into one file name; UNIQUE works on a whole list in place, so its rows give the list before
// and after. A row's label is what PrintTo writes and what the suite's name generator,
// e2e::ByName(), has to work with.
struct ShownCase {
    const char* name;
    // A std::string built with a length can carry a NUL byte; from a plain literal "A\0B" would
    // end after the A.
    std::string text;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, EscapesWhatNoFileNameHolds) {
    EXPECT_EQ(names::SHOWN(GetParam().text), GetParam().shown);
}

// A backslash is escaped too, so an escape cannot be mistaken for text: "A/B" becomes A\x2fB,
// while the text A\x2fB would become A\x5cx2fB. Literals are split after \x01 and \x9a because a
// hex escape swallows the hex digits behind it.
INSTANTIATE_TEST_SUITE_P(
    Names, Shown,
    ::testing::Values(ShownCase{"plain DOS name", "README.TXT", "README.TXT"},
                      ShownCase{"trailing blanks dropped", "SPIELE  ", "SPIELE"},
                      ShownCase{"inner blank kept", "SPIELE 012", "SPIELE 012"},
                      ShownCase{"slash", "A/B", "A\\x2fB"},
                      ShownCase{"backslash", "C:\\DOS", "C:\\x5cDOS"},
                      ShownCase{"control byte",
                                std::string("A\x01"
                                            "B"),
                                "A\\x01B"},
                      ShownCase{"NUL byte", std::string("A\0B", 3), "A\\x00B"},
                      ShownCase{"DEL byte", "A\x7f", "A\\x7f"}, ShownCase{"dot", ".", "\\x2e"},
                      ShownCase{"dot dot", "..", "\\x2e\\x2e"},
                      ShownCase{"three dots stay", "...", "..."}, ShownCase{"empty", "", "_"},
                      ShownCase{"only blanks", "   ", "_"},
                      ShownCase{"CP437 umlaut kept as its byte",
                                "\x9a"
                                "BEL",
                                "\x9a"
                                "BEL"}),
    e2e::ByName());

struct UniqueCase {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> reserved;
    std::vector<std::string> out;
};

void PrintTo(const UniqueCase& c, std::ostream* os) {
    *os << c.name;
}

class Unique : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(Unique, FirstKeepsItsNameLaterOnesGetASuffix) {
    std::vector<std::string> names = GetParam().in;
    names::UNIQUE(names, GetParam().reserved);
    EXPECT_EQ(names, GetParam().out);
    // Holds whatever the row expects, so a wrongly written row cannot let duplicates through.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// The number goes before the extension and starts at 2. With A.TXT, A.TXT, A~2.TXT the second
// skips to A~3.TXT, since the third owns ~2.
INSTANTIATE_TEST_SUITE_P(
    Names, Unique,
    ::testing::Values(
        UniqueCase{"all different", {"A.TXT", "B.TXT"}, {}, {"A.TXT", "B.TXT"}},
        UniqueCase{"twice", {"A.TXT", "A.TXT"}, {}, {"A.TXT", "A~2.TXT"}},
        UniqueCase{"three times", {"A.TXT", "A.TXT", "A.TXT"}, {}, {"A.TXT", "A~2.TXT", "A~3.TXT"}},
        UniqueCase{"no extension", {"README", "README"}, {}, {"README", "README~2"}},
        UniqueCase{"leading dot only", {".X", ".X"}, {}, {".X", ".X~2"}},
        UniqueCase{"suffixed name already there later",
                   {"A.TXT", "A.TXT", "A~2.TXT"},
                   {},
                   {"A.TXT", "A~3.TXT", "A~2.TXT"}},
        UniqueCase{
            "reserved name", {"DESCRIPT.ION", "X"}, {"DESCRIPT.ION"}, {"DESCRIPT~2.ION", "X"}}),
    e2e::ByName());

} // namespace
