// The data line of one catalogue file built in process, for the values an
// end-to-end catalogue does not easily hold, and the header lines written
// into a text file with their page counting.
#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/recordtest.h"
#include "kobdir/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/masks.h"
#include "platform/files.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests two output routines in the test process by filling the globals they read. For data lines,
// a row is copied into the current file record and the options, and the returned string is
// compared. For header lines, masks, search texts and options are set, the header is written to a
// temporary text file, and both its bytes and the line count are compared. Both parts start from
// the default options and put them back afterwards, because other tests share these globals.
struct LineCase {
    const char* what;
    std::uint8_t format;
    bool split;
    std::int16_t width;
    std::string name;
    std::int32_t size;
    std::int16_t tag, monat, jahr;
    std::int16_t laufwerk;
    std::string expected;
};

// Puts the program in the state it would have while listing this file. The group, disk and
// location names are fixed, so expected lines can rely on GRUPPE, DISK and ORT.
void set_record(const LineCase& c) {
    // Starts from an empty record, so fields not set here cannot carry over from the previous row.
    walk::FILESREC = KOBFILES_TYP{};
    walk::FILESREC.NAME = c.name;
    walk::FILESREC.KOMMENTAR = "Kommentar";
    walk::FILESREC.GROESSE = c.size;
    walk::FILESREC.TAG = c.tag;
    walk::FILESREC.MONAT = c.monat;
    walk::FILESREC.JAHR = c.jahr;
    walk::SPLITFILENAME(c.name, walk::NAMEPART, walk::EXTPART);
    walk::CURKURZNAME = "GRUPPE";
    walk::CURDISKID = "DISK";
    walk::CURABLAGE = "ORT";
    // A drive number counted from A = 1. Number 26 prints Z, and 33 gives character 64 + 33 = 97,
    // a small a, which is printed as A.
    walk::CURLAUFWERK = c.laufwerk;
}

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

// The plain line has 12 columns for the name and 9 for the size. 2147483647 has ten digits, so it
// pushes the rest one column to the right instead of being cut. With /j the fields are 9 and 3 and
// longer parts are cut. The full /i line is 81 columns wide, so width 80 loses just the colon
// after the drive letter. Widths of 0 or less give an empty line.
const std::vector<LineCase> LINE_CASES = {
    {"two-digit year", 0, false, 79, "A.B", 1, 1, 12, 93, 1,
     "A.B                 1   1.12.93  Kommentar"},
    {"one-digit year gets a blank", 0, false, 79, "A.B", 1, 1, 1, 5, 1,
     "A.B                 1   1.01. 5  Kommentar"},
    {"month 0", 0, false, 79, "A.B", 1, 31, 0, 2000, 1,
     "A.B                 1  31.00.2000  Kommentar"},
    {"negative size", 0, false, 79, "A.B", -1, 1, 1, 1990, 1,
     "A.B                -1   1.01.1990  Kommentar"},
    {"size wider than its field", 0, false, 79, "A.B", 2147483647, 1, 1, 1990, 1,
     "A.B         2147483647   1.01.1990  Kommentar"},
    {"/j, name without dot, longer than 9", 1, true, 79, "ABCDEFGHIJ", 0, 1, 1, 1990, 1,
     "ABCDEFGHI     Kommentar"},
    {"/j, name and extension", 1, true, 79, "A.B", 0, 1, 1, 1990, 1, "A        B    Kommentar"},
    {"/j, extension longer than 3", 1, true, 79, "A.BCDE", 0, 1, 1, 1990, 1,
     "A        BCD  Kommentar"},
    {"/j, name with two dots", 1, true, 79, "A.B.C", 0, 1, 1, 1990, 1, "A        B.C  Kommentar"},
    {"/k without /j", 1, false, 79, "README", 0, 1, 1, 1990, 1, "README        Kommentar"},
    {"width ends with the name field", 1, false, 12, "README", 0, 1, 1, 1990, 1, "README      "},
    {"width inside the name field", 1, false, 3, "README", 0, 1, 1, 1990, 1, "REA"},
    {"width 0", 0, false, 0, "README", 0, 1, 1, 1990, 1, ""},
    {"negative width", 3, false, -1, "README", 0, 1, 1, 1990, 1, ""},
    {"/d", 3, false, 255, "README", 0, 1, 1, 1990, 1, "README Kommentar"},
    {"/i drive 26", 2, false, 81, "X", 5, 1, 1, 1990, 26,
     "X                   5   1.01.1990  GRUPPE    DISK                  ORT         Z:"},
    {"/i drive code of a small letter is upper-cased", 2, false, 81, "X", 5, 1, 1, 1990, 33,
     "X                   5   1.01.1990  GRUPPE    DISK                  ORT         A:"},
    {"/i cut inside the drive piece", 2, false, 80, "X", 5, 1, 1, 1990, 2,
     "X                   5   1.01.1990  GRUPPE    DISK                  ORT         B"},
    {"/g", 4, false, 79, "X", 5, 1, 1, 1990, 1, "X                   5  GRUPPE      Kommentar"},
};

class FileLine : public ::testing::TestWithParam<LineCase> {
  protected:
    // Runs after a failed row too, so a width or format cannot leak into later tests.
    void TearDown() override { options::OPTIONS = options::DEFAULTOPTIONS; }
};

TEST_P(FileLine, FieldsAndWidths) {
    const LineCase& c = GetParam();
    masks::PATHMASKS = true; // disk and group are at hand; nothing is read
    // The defaults come first and the row's three values after them. The other way round the row
    // would have no effect.
    options::OPTIONS = options::DEFAULTOPTIONS;
    options::OPTIONS.FORMATMODE = c.format;
    options::OPTIONS.SPLITNAME = c.split;
    options::OPTIONS.MAXWIDTH = c.width;
    set_record(c);
    EXPECT_EQ(output::FILELINE(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FileLine, ::testing::ValuesIn(LINE_CASES),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             // Turns the description into a valid test name, since blanks and
                             // slashes are not allowed there.
                             return e2e::case_name(info.param.what);
                         });

struct HeaderCase {
    const char* what;
    std::vector<std::string> masks;
    std::vector<std::string> search;
    std::int16_t width;
    bool headeron;
    bool fastgroup;
    std::string expected; // UTF-8 with "\n"
    int lines;            // what ADDLINES counted
};

TEST(WriteHeaderLines, IntoATextFile) {
    // The first five names bring the mask line to 75 columns. ZOOM.MOD with its two blanks would
    // make 85, more than 79, so it starts the second line.
    const std::vector<std::string> many = {"POPCORN.MOD", "POPEYE.MOD", "POPMAIL.ZIP", "TELIX.ZIP",
                                           "TETRIS.LZH",  "ZOOM.MOD",   "README.TXT",  "DOOM.LZH"};
    // The counts cover lines with text, not the empty ones: the first row writes three line ends
    // and counts 1. With width 20, "Suchstrings:  POP" takes 17 columns and REMIX would bring it
    // to 24, so the search texts need two lines, which with two mask lines makes 4. The title is
    // plural from two entries on.
    const std::vector<HeaderCase> cases = {
        {"one mask, no search text", {"*.*"}, {}, 79, true, false, "Abfragemaske:  *.*\n\n\n", 1},
        {"header off", {"*.*"}, {"X"}, 79, false, false, "", 0},
        {"the mask line wraps at 79 whatever the width",
         many,
         {},
         20,
         true,
         false,
         "Abfragemasken:  POPCORN.MOD  POPEYE.MOD  POPMAIL.ZIP  TELIX.ZIP  TETRIS.LZH\n"
         "ZOOM.MOD  README.TXT  DOOM.LZH\n\n\n",
         2},
        {"the search line wraps by the width",
         many,
         {"POP", "REMIX", "CORN-REM"},
         20,
         true,
         false,
         "Abfragemasken:  POPCORN.MOD  POPEYE.MOD  POPMAIL.ZIP  TELIX.ZIP  TETRIS.LZH\n"
         "ZOOM.MOD  README.TXT  DOOM.LZH\n"
         "\n"
         "Suchstrings:  POP\n"
         "REMIX  CORN-REM\n"
         "\n",
         4},
        {"one search text",
         {"MODS\\\\*.*", "D_1\\X."},
         {"EIN DOS"},
         79,
         true,
         false,
         "Abfragemasken:  MODS\\\\*.*  D 1\\X.\n\nSuchstring:  EIN DOS\n\n",
         2},
        {"fast group mark",
         {"MODS\\\\*.*"},
         {},
         79,
         true,
         true,
         "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n\n\n",
         1},
    };
    for (const HeaderCase& c : cases) {
        // Adds the row's description to failure messages, as the rows share one test.
        SCOPED_TRACE(c.what);
        kobd_cfg::TRENNCHAR = '\\';
        // Makes the underscore stand for a blank: the mask D_1\X. is expected as D 1\X. in the
        // header.
        kobd_cfg::SPACECHAR = '_';
        lister::MASKCOUNT = static_cast<std::int16_t>(c.masks.size());
        for (std::size_t i = 0; i < c.masks.size(); ++i) {
            // Masks and search texts are stored from slot 1, the vectors from 0, hence the + 1
            // here and below.
            lister::MASKS[i + 1] = c.masks[i];
        }
        // Takes no arguments and works on globals, so the masks, their count and both characters
        // have to be set before it.
        recordtest::PREPAREMASKS();
        options::OPTIONS = options::DEFAULTOPTIONS;
        options::OPTIONS.MAXWIDTH = c.width;
        options::OPTIONS.HEADERON = c.headeron;
        options::OPTIONS.SEARCHCOUNT = static_cast<std::int16_t>(c.search.size());
        for (std::size_t j = 0; j < c.search.size(); ++j) {
            options::SEARCHTEXT[j + 1] = c.search[j];
        }
        walk::START();
        // Set after walk::START, so that the start values cannot undo the row's choice.
        walk::FASTGROUP = c.fastgroup;
        // The counter runs on across calls. Without this a row would include the lines of those
        // before it.
        lister::LINES = 0;

        const e2e::TempDir tmp;
        files::TextOut f;
        ASSERT_EQ(files::create_text(f, tmp.file("HEAD.TXT")), 0);
        output::WRITEHEADERLINES(f);
        // The file must be closed before it is read back, or text still in the buffer could be
        // missing.
        ASSERT_EQ(files::close_text(f), 0);
        EXPECT_EQ(e2e::read_file(tmp.file("HEAD.TXT")), e2e::dos(c.expected));
        EXPECT_EQ(lister::LINES, c.lines);
    }
    // Leaves start values behind for tests that run later in the same process.
    walk::START();
    options::OPTIONS = options::DEFAULTOPTIONS;
    lister::LINES = 0;
}

} // namespace
