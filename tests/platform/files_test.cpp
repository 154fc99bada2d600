/*
 * Checks the files:: layer on real files in temporary folders: reading DOS text, mapping byte
 * files, replacing files on write, deleting, listing folders in 8.3 form and writing descriptors.
 * A typical test plants bytes with e2e::write_file, calls one function, then compares the DOS
 * error code, the bytes on disk and, through names_in, what the folder holds. Output follows one
 * order: create_text, then write or write_line, then close_text to put the file in place or
 * abandon_text to drop it. Umask, signal actions, size limit and drive variable belong to the
 * whole process, so tests that change them put them back.
 */
#include "platform/cp437.h"
#include "platform/files.h"
#include "tests/support/e2e.h"

#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Returns every entry of the folder, names with a leading dot included, so a temporary file left
// behind shows up in a comparison. The iterator gives no fixed order, hence the sort.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- text files in ----

struct TextCase {
    const char* what;
    // Holds raw bytes, so a case with a zero byte gives its length: K, 84, s, e, 00, ff, CR, LF
    // make 8. Literals are split after \x1a where a hex digit follows, because the escape would
    // otherwise swallow the "e" of "ei".
    std::string bytes;
    std::vector<std::string> lines;
};

// googletest finds this overload by argument type and prints the short label in messages instead
// of dumping the bytes of the case.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

// The strings and the table are function-local statics, built in this order at the first call, so
// the returned reference stays valid for the rest of the run.
const std::vector<TextCase>& text_cases() {
    // Lines are capped at 255 bytes. Of 300 x the first 255 are kept and the other 45 are dropped
    // up to the line end; they must not turn up as a line of their own before "next".
    static const std::string x300(300, 'x');
    static const std::string x255(255, 'x');
    static const std::vector<TextCase> cases = {
        {"CR LF", "eins\r\nzwei\r\n", {"eins", "zwei"}},
        {"LF", "eins\nzwei\n", {"eins", "zwei"}},
        {"lone CR", "eins\rzwei\r", {"eins", "zwei"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"last line without end", "eins\r\nzwei", {"eins", "zwei"}},
        {"empty lines", "a\r\n\r\n\nb\r\r\n", {"a", "", "", "b", ""}},
        {"only a line end", "\r\n", {""}},
        {"empty file", "", {}},
        {"Ctrl+Z ends the file",
         "eins\r\nzw\x1a"
         "ei\r\ndrei\r\n",
         {"eins", "zw"}},
        {"Ctrl+Z after the last line end", "eins\r\n\x1a", {"eins"}},
        {"Ctrl+Z first",
         "\x1a"
         "eins\r\n",
         {}},
        {"CR before Ctrl+Z", "eins\r\x1a\n", {"eins"}},
        {"long line cut to 255", x300 + "\r\nnext\r\n", {x255, "next"}},
        {"long last line cut", x300, {x255}},
        {"line of exactly 255", x255 + "\n", {x255}},
        {"bytes pass raw",
         std::string("K\x84se\x00\xff\r\n", 8),
         {std::string("K\x84se\x00\xff", 6)}},
    };
    return cases;
}

// ---- the code of a name list or template ----

struct CodeCase {
    // Used unchanged as the googletest name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* what;
    std::string bytes;
    files::TextCode code;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.what;
}

class TextCodeOfFile : public ::testing::TestWithParam<CodeCase> {};

// The code is decided from the whole file, not from its first umlaut: one invalid sequence turns
// an otherwise valid UTF-8 file into CP437. Pure ASCII reads the same either way and is reported
// as cp437.
TEST_P(TextCodeOfFile, Decided) {
    const CodeCase& c = GetParam();
    e2e::TempDir tmp;
    e2e::write_file(tmp.file("LISTE.TXT"), c.bytes);
    EXPECT_EQ(files::text_code(tmp.file("LISTE.TXT")), c.code);
}

std::string big_ascii_then(const std::string& tail) {
    // Past the piece size of the scan, so that the end is in a later piece.
    return std::string(200000, 'a') + tail;
}

// In the case across the scan pieces the lead byte c3 stands at offset 65535 and its continuation
// bc at 65536, on the two sides of a 64 KiB boundary. A scan that forgot its state there would
// take both for faults and answer cp437.
INSTANTIATE_TEST_SUITE_P(
    Files, TextCodeOfFile,
    ::testing::Values(
        CodeCase{"ascii_only", "README.TXT\r\nA.B\n", files::TextCode::cp437},
        CodeCase{"empty", "", files::TextCode::cp437},
        CodeCase{"utf8_umlaut", "gr\xc3\xbcn.txt\n", files::TextCode::utf8},
        CodeCase{"utf8_four_bytes", "a\xf0\x9f\x98\x80.txt\n", files::TextCode::utf8},
        CodeCase{"cp437_umlaut", "gr\x81n.txt\r\n", files::TextCode::cp437},
        CodeCase{"utf8_then_cp437", "gr\xc3\xbcn\r\ngr\x81n\r\n", files::TextCode::cp437},
        CodeCase{"sequence_cut_at_the_end", "gr\xc3", files::TextCode::cp437},
        CodeCase{"overlong_form", "\xc0\xaf.txt", files::TextCode::cp437},
        CodeCase{"overlong_three_bytes", "\xe0\x80\xaf.txt", files::TextCode::cp437},
        CodeCase{"surrogate", "\xed\xa0\x80.txt", files::TextCode::cp437},
        CodeCase{"past_u10ffff", "\xf4\x90\x80\x80.txt", files::TextCode::cp437},
        CodeCase{"only_what_stands_before_ctrl_z_counts",
                 "gr\xc3\xbcn\r\n\x1a"
                 "gr\x81n",
                 files::TextCode::utf8},
        CodeCase{"ctrl_z_hides_the_only_umlaut",
                 "abc\x1a"
                 "\xc3\xbc",
                 files::TextCode::cp437},
        CodeCase{"sequence_across_the_scan_pieces", std::string(65535, 'a') + "\xc3\xbc",
                 files::TextCode::utf8},
        CodeCase{"fault_far_behind_the_start", big_ascii_then("\xc3\xbc\x81"),
                 files::TextCode::cp437},
        CodeCase{"umlaut_far_behind_the_start", big_ascii_then("\xc3\xbc"), files::TextCode::utf8}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.what); });

// A missing file is no error here: it gets the cp437 answer, and reporting it is left to the open.
// The pipe has no writer, so an answer that needed to open and read it could hang the test.
TEST(TextCode, MissingFileAndPipe) {
    e2e::TempDir tmp;
    EXPECT_EQ(files::text_code(tmp.file("FEHLT.TXT")), files::TextCode::cp437);
    const std::string fifo = tmp.file("ROHR");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe cannot be looked at before it is read: each line decides.
    EXPECT_EQ(files::text_code(fifo), files::TextCode::by_line);
}

struct DecodeCase {
    const char* what;
    files::TextCode code;
    // The line as read_line would hand it over, at most 255 bytes and without its line end, and
    // the CP437 bytes wanted from it.
    std::string line, expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.what;
}

// The limit cases are all 255 bytes long. 254 a plus c3 ends in half a character, which is dropped
// without a "?", leaving 254 bytes. 253 a plus c3 bc ends in a whole one, which becomes 81. With
// by_line, 252 a plus c3 bc e2 still counts as UTF-8, since its only fault is the character cut at
// the end.
const std::vector<DecodeCase>& decode_cases() {
    const std::string a254(254, 'a');
    static const std::vector<DecodeCase> cases = {
        {"cp437 stays bytes", files::TextCode::cp437, "gr\xc3\xbcn", "gr\xc3\xbcn"},
        {"utf8 to cp437", files::TextCode::utf8, "gr\xc3\xbc\xc3\x9f", "gr\x81\xe1"},
        {"no cp437 form", files::TextCode::utf8, "5\xe2\x82\xac", "5?"},
        {"a character cut by the line limit goes", files::TextCode::utf8, a254 + "\xc3", a254},
        {"a whole character at the limit stays", files::TextCode::utf8,
         std::string(253, 'a') + "\xc3\xbc", std::string(253, 'a') + "\x81"},
        {"by line: a utf8 line", files::TextCode::by_line, "gr\xc3\xbcn", "gr\x81n"},
        {"by line: a cp437 line", files::TextCode::by_line, "gr\x81n", "gr\x81n"},
        {"by line: ascii", files::TextCode::by_line, "abc", "abc"},
        {"by line: a utf8 line cut by the limit", files::TextCode::by_line,
         std::string(252, 'a') + "\xc3\xbc\xe2", std::string(252, 'a') + "\x81"},
    };
    return cases;
}

class TextDecode : public ::testing::TestWithParam<DecodeCase> {};

// Decoding is a separate step after reading, so the cases need no file. With cp437 the bytes pass
// untouched even when they would be valid UTF-8: c3 bc stays two characters.
TEST_P(TextDecode, LinesDecoded) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(files::decode_line(c.code, c.line), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(TextCode, TextDecode, ::testing::ValuesIn(decode_cases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
                             // The labels hold spaces and signs that googletest does not accept in
                             // a test name, so they are converted first.
                             return e2e::case_name(info.param.what);
                         });

class TextLines : public ::testing::TestWithParam<TextCase> {};

// Reads to the end through a single TextIn and compares the whole list, so a surplus empty line
// after the last line end fails as surely as a lost one.
TEST_P(TextLines, AsDosReadsThem) {
    const TextCase& c = GetParam();
    e2e::TempDir dir;
    const std::string path = dir.file("t.txt");
    e2e::write_file(path, c.bytes);
    files::TextIn in;
    ASSERT_EQ(files::open_text(in, path), 0);
    std::vector<std::string> lines;
    std::string line;
    // The same string is reused for each call, so it has to be copied into the list before the
    // next read overwrites it.
    while (files::read_line(in, line)) {
        lines.push_back(line);
    }
    files::close_text(in);
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(TextIn, TextLines, ::testing::ValuesIn(text_cases()),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

struct OpenCase {
    const char* file; // in a folder holding sub/a.txt
    // The DOS code expected: 0 for success, 2 for file not found, 3 for path not found, 5 for
    // access denied.
    int error;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.file;
}

class OpenFailure : public ::testing::TestWithParam<OpenCase> {};

// A missing last part and a missing folder are told apart (2 against 3), and SUB/A.TXT must reach
// sub/a.txt although Linux itself compares case. open_text, the open flag and can_open have to
// agree in each case.
TEST_P(OpenFailure, GivesTheDosCode) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("sub/a.txt"), "a");
    // Joins the relative name of the parameter with this run's temporary folder, which is not
    // known when the case table is written.
    const struct {
        std::string path;
        int error;
    } c = {dir.file(GetParam().file), GetParam().error};
    files::TextIn in;
    EXPECT_EQ(files::open_text(in, c.path), c.error) << c.path;
    EXPECT_EQ(in.open, c.error == 0) << c.path;
    EXPECT_EQ(files::can_open(c.path), c.error == 0) << c.path;
}

INSTANTIATE_TEST_SUITE_P(TextIn, OpenFailure,
                         ::testing::Values(OpenCase{"missing.txt", 2}, OpenCase{"nodir/a.txt", 3},
                                           OpenCase{"sub", 5}, // a directory
                                           OpenCase{"SUB/A.TXT", 0}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                             return e2e::spelled(info.param.file);
                         });

TEST(TextIn, UnreadableFileIsAccessDenied) {
    // Permission bits do not stop root from reading, so as root the open would succeed and the
    // expected code 5 could not appear.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    e2e::TempDir dir;
    e2e::write_file(dir.file("secret.txt"), "x");
    ::chmod(dir.file("secret.txt").c_str(), 0);
    files::TextIn in;
    EXPECT_EQ(files::open_text(in, dir.file("secret.txt")), 5);
    EXPECT_FALSE(files::can_open(dir.file("secret.txt")));
}

// ---- mapped byte files ----

TEST(Mapped, WholeFileOrEmpty) {
    e2e::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        // The value wraps modulo 256, and since 7 is odd every byte value, zero included, occurs
        // in each run of 256. That shows the mapping is treated as bytes with a length and not as
        // text.
        bytes.push_back(static_cast<char>(i * 7));
    }
    e2e::write_file(dir.file("DATA.KOB"), bytes);
    e2e::write_file(dir.file("EMPTY.KOB"), "");

    files::MappedFile m;
    // Opened under a name in another case than the one on disk, so the mapping goes through the
    // same name lookup as the text files.
    ASSERT_EQ(files::open_mapped(m, dir.file("data.kob")), 0);
    ASSERT_TRUE(m.open);
    ASSERT_EQ(m.size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), m.size), bytes);
    files::close_mapped(m);
    EXPECT_FALSE(m.open);

    // mmap refuses a length of 0, so an empty file cannot be an ordinary mapping. It still has to
    // count as open with size 0, which callers can tell from a failed open by the flag.
    ASSERT_EQ(files::open_mapped(m, dir.file("EMPTY.KOB")), 0);
    EXPECT_TRUE(m.open);
    EXPECT_EQ(m.size, 0u);
    files::close_mapped(m);

    // The same MappedFile is used again after a close. A failed open must leave it marked closed;
    // a folder given as the file answers 5.
    EXPECT_EQ(files::open_mapped(m, dir.file("NONE.KOB")), 2);
    EXPECT_FALSE(m.open);
    EXPECT_EQ(files::open_mapped(m, dir.file("NODIR/DATA.KOB")), 3);
    EXPECT_EQ(files::open_mapped(m, dir.path), 5);
}

// How many mappings of a file the process holds, from /proc/self/maps.
static int mappings_of(const std::string& path) {
    // Each mapped region is one line of this file, with the path at its end, so a file mapped in
    // one piece counts 1. The path must be absolute to match.
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
        // The size test comes first because the subtraction is unsigned: for a line shorter than
        // the path it would wrap round, and compare throws for a position past the end.
        if (line.size() >= path.size() &&
            line.compare(line.size() - path.size(), path.size(), path) == 0) {
            ++n;
        }
    }
    return n;
}

// Closing clears the MappedFile at once, but the mapping itself may live on until the next
// open_mapped, even when that open uses another MappedFile. The pending list is therefore shared
// between the objects.
TEST(Mapped, ClosedMappingsGoAtTheNextOpenAndNeverPileUp) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.KOB"), std::string(10000, 'a'));
    e2e::write_file(dir.file("B.KOB"), std::string(10000, 'b'));
    files::MappedFile a, b;
    ASSERT_EQ(files::open_mapped(a, dir.file("A.KOB")), 0);
    EXPECT_EQ(mappings_of(dir.file("A.KOB")), 1);
    files::close_mapped(a);
    EXPECT_FALSE(a.open);
    EXPECT_EQ(a.data, nullptr);
    // Kept until the next open, which takes it down first.
    ASSERT_EQ(files::open_mapped(b, dir.file("B.KOB")), 0);
    EXPECT_EQ(mappings_of(dir.file("A.KOB")), 0);
    EXPECT_EQ(b.data[9999], 'b');
    files::close_mapped(b);
    // A program run many times in one process (a harness) holds no more
    // than the files it closed since its last open.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(files::open_mapped(a, dir.file("A.KOB")), 0);
        ASSERT_EQ(files::open_mapped(b, dir.file("B.KOB")), 0);
        files::close_mapped(a);
        files::close_mapped(b);
    }
    // The last round closed both files with no open after it, so up to two mappings may still be
    // pending. If each round left its own behind, the sum would approach 100.
    EXPECT_LE(mappings_of(dir.file("A.KOB")) + mappings_of(dir.file("B.KOB")), 2);
    // Opening A takes down everything pending, the mapping of B as well as the older one of A.
    ASSERT_EQ(files::open_mapped(a, dir.file("A.KOB")), 0);
    EXPECT_EQ(mappings_of(dir.file("B.KOB")), 0);
    files::close_mapped(a);
}

// ---- text files out ----

TEST(TextOut, LinesEndCrLf) {
    // write adds no line end, so the next write_line with an empty text finishes that line; the
    // second one then makes an empty line. Bytes above 127 go out as they are, without conversion.
    e2e::TempDir dir;
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("OUT.BAT")), 0);
    files::write_line(out, "@echo off");
    files::write(out, "K\x84se");
    files::write_line(out, "");
    files::write_line(out, "");
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_EQ(e2e::read_file(dir.file("OUT.BAT")), "@echo off\r\nK\x84se\r\n\r\n");
}

// The existing entry keeps its spelling: creating OUT.BAT fills out.bat and adds no second file.
// The new text is shorter than the old, so any part of the old contents left behind would show.
TEST(TextOut, CreateOverwritesAndReplacesOtherCase) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("out.bat"), "old contents that are longer\r\n");
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("OUT.BAT")), 0);
    files::write_line(out, "new");
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"out.bat"});
    EXPECT_EQ(e2e::read_file(dir.file("out.bat")), "new\r\n");
}

TEST(TextOut, CreateFailures) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("sub/x"), "");
    files::TextOut out;
    // A missing folder gives 3, and a folder standing under exactly the wanted name gives 5.
    EXPECT_EQ(files::create_text(out, dir.file("nodir/OUT.BAT")), 3);
    EXPECT_EQ(files::create_text(out, dir.file("sub")), 5);
    // A directory in another case is no file of the user's to replace: the
    // name is created as given.
    ASSERT_EQ(files::create_text(out, dir.file("SUB")), 0);
    // Abandoning leaves no trace of SUB, so the folder holds just what it held before.
    files::abandon_text(out);
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"sub"});
}

// Writes to /dev/full fail with "no space left", though opening it works. The short line fits in
// the buffer, so the failure first meets the disk when close_text flushes, and the close has to
// return it as 101.
TEST(TextOut, WriteFailureIsReported) {
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, "/dev/full"), 0);
    files::write_line(out, "this cannot be written");
    EXPECT_EQ(files::close_text(out), 101);
}

// A failure shows as soon as the bytes go out, before the close.
TEST(TextOut, WriteFailureShowsBeforeTheClose) {
    files::TextOut good, full;
    e2e::TempDir dir;
    ASSERT_EQ(files::create_text(good, dir.file("OUT.TXT")), 0);
    ASSERT_EQ(files::create_text(full, "/dev/full"), 0);
    const std::string piece(64 * 1024, 'x'); // a buffer's worth goes out at once
    files::write(good, piece);
    files::write(full, piece);
    // write_failed lets a caller stop early during long output. It does not replace the result of
    // the close, which must still report 101 for the same file.
    EXPECT_FALSE(files::write_failed(good));
    EXPECT_TRUE(files::write_failed(full));
    EXPECT_EQ(files::close_text(good), 0);
    EXPECT_EQ(files::close_text(full), 101);
}

TEST(TextOut, ReplaceRenamesOnlyOnSuccess) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("Target.Txt"), "old\r\n");
    ::chmod(dir.file("Target.Txt").c_str(), 0640);

    // Abandoned: the target stays, nothing else is left.
    files::TextOut out;
    // The target is looked up without regard to case, but its contents stay readable under the old
    // name while the new text is being written.
    ASSERT_EQ(files::create_text(out, dir.file("TARGET.TXT")), 0);
    files::write_line(out, "half");
    EXPECT_EQ(e2e::read_file(dir.file("Target.Txt")), "old\r\n");
    files::abandon_text(out);
    EXPECT_EQ(e2e::read_file(dir.file("Target.Txt")), "old\r\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"Target.Txt"});

    // Closed: the new text replaces the target under its own name and mode.
    ASSERT_EQ(files::create_text(out, dir.file("TARGET.TXT")), 0);
    files::write_line(out, "new");
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_EQ(e2e::read_file(dir.file("Target.Txt")), "new\r\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"Target.Txt"});
    struct stat st;
    ASSERT_EQ(::stat(dir.file("Target.Txt").c_str(), &st), 0);
    // The mode 0640 set at the top must survive, although the file now in place is a new one that
    // replaced the old.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new target is created.
    ASSERT_EQ(files::create_text(out, dir.file("Fresh.txt")), 0);
    files::write_line(out, "fresh");
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_EQ(e2e::read_file(dir.file("Fresh.txt")), "fresh\r\n");
}

// While it is being written, the text can be read by its owner alone (0600), even though the
// target is open to the group (0664). The target's mode is given to it on the close, not before.
TEST(TextOut, TemporaryFileIsPrivateUntilItTakesThePlace) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("shared.txt"), "old\r\n");
    ::chmod(dir.file("shared.txt").c_str(), 0664);
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("shared.txt")), 0);
    files::write_line(out, "new");
    struct stat st;
    // Asks the descriptor, because the file being written has no name in the folder that stat
    // could use.
    ASSERT_EQ(::fstat(out.fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Until then the target is what it was, and nothing new is listed.
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"shared.txt"});
    EXPECT_EQ(e2e::read_file(dir.file("shared.txt")), "old\r\n");
    ASSERT_EQ(files::close_text(out), 0);
    ASSERT_EQ(::stat(dir.file("shared.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(e2e::read_file(dir.file("shared.txt")), "new\r\n");
}

TEST(TextOut, LargePiecesKeepTheirOrder) {
    // Pieces as large as the buffer go out at once, small ones are gathered;
    // the file holds everything in the order written.
    e2e::TempDir dir;
    const std::string big_a(100000, 'a');
    const std::string big_b(70000, 'b');
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("big.txt")), 0);
    // The small "<" is still in the buffer when the 100000 bytes arrive. It has to be flushed
    // before the large piece goes out directly, or it would land behind it; the same holds for ">"
    // before the last piece.
    files::write(out, "<");
    files::write(out, big_a);
    files::write(out, big_b);
    files::write(out, ">");
    files::write(out, big_a);
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_EQ(e2e::read_file(dir.file("big.txt")), "<" + big_a + big_b + ">" + big_a);

    ASSERT_EQ(files::create_text(out, "/dev/full"), 0);
    files::write(out, big_a);
    EXPECT_EQ(files::close_text(out), 101);
}

// 2000 lines of 70 characters plus CR LF are 144000 bytes, far past the limit of 4096, so some
// writes succeed before one fails. That is the case where a half-written file must not take the
// target's place.
TEST(TextOut, ReplaceKeepsTargetWhenWritingFails) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("target.txt"), "old\r\n");
    // A file size limit makes the writes fail part way, as a full disk would.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going past the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
    // write fails with an error instead, which is what is to be tested.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Lowers the soft limit alone; the hard one stays, so the old value can be set again
    // afterwards without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    files::TextOut out;
    // Both results are stored and checked after the limit and the handler are restored. An ASSERT
    // in between would return from the test and leave the small limit in force for the tests that
    // follow.
    int created = files::create_text(out, dir.file("TARGET.TXT"));
    for (int i = 0; i < 2000; ++i) {
        files::write_line(out, std::string(70, 'n'));
    }
    int closed = files::close_text(out);

    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(created, 0);
    EXPECT_EQ(closed, 101);
    EXPECT_EQ(e2e::read_file(dir.file("target.txt")), "old\r\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"target.txt"});
}

// The name is matched without regard to case, and a second delete of the same file finds nothing
// and gives 2. A folder is refused with 5, and its contents stay.
TEST(DeleteFile, RemovesThroughTheResolver) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("kobdir$$.tmp"), "x");
    e2e::write_file(dir.file("sub/y"), "y");
    EXPECT_EQ(files::delete_file(dir.file("KOBDIR$$.TMP")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("kobdir$$.tmp")));
    EXPECT_EQ(files::delete_file(dir.file("KOBDIR$$.TMP")), 2);
    EXPECT_EQ(files::delete_file(dir.file("nodir/x")), 3);
    EXPECT_EQ(files::delete_file(dir.file("sub")), 5);
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/y")));
}

// ---- directory search ----

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so May 2023 goes in as 123 and 4.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Minus one lets mktime work out whether summer time applies on that date. A fixed 0 would
    // shift summer dates by an hour in zones that have it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Returns void because ASSERT_EQ needs that. A failure ends this helper, not the calling test,
// which goes on with the wrong time.
void set_mtime(const std::string& path, std::time_t when) {
    timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

// A number is given where a name had to be changed, and it counts up when the short name is taken:
// "Long file name.txt" gets LONGFI~1.TXT, so longfilename.txt gets LONGFI~2.TXT. longfi~1.tx keeps
// its name, as its extension differs. A change of case alone adds no number.
TEST(ListDirectory, NamesAsDosSeesThem) {
    e2e::TempDir dir;
    struct File {
        std::string linux_name;
        std::string dos_name;
    };
    // In byte order of the Linux names, which is the order of the listing.
    const std::vector<File> listed = {
        {"B.TXT", "B.TXT"},
        {"Grüße.txt", cp437::from_utf8("GRÜßE.TXT")},
        {"Long file name.txt", "LONGFI~1.TXT"},
        {"README", "README"},
        {"a.b.c", "AB~1.C"},
        {"index.html", "INDEX~1.HTM"},
        {"link.dat", "LINK.DAT"},
        {"longfile.txt", "LONGFILE.TXT"},
        {"longfilename.txt", "LONGFI~2.TXT"},
        {"longfi~1.tx", "LONGFI~1.TX"},
        {"my file.doc", "MYFILE~1.DOC"},
        {"name.", "NAME~1"},
        {"x+y.txt", "X_Y~1.TXT"},
        {"\x84rger.txt", "\x8eRGER.TXT"}, // a name in CP437 bytes
        {"€uro.txt", "_URO~1.TXT"},       // a character without CP437 form
    };
    for (const File& f : listed) {
        // link.dat is made below as a link to B.TXT. It is listed because what it leads to is a
        // regular file, while the links to a folder and to nothing are left out.
        if (f.linux_name != "link.dat") {
            e2e::write_file(dir.file(f.linux_name), "x");
        }
    }
    ASSERT_EQ(::symlink("B.TXT", dir.file("link.dat").c_str()), 0);
    // Not listed: hidden names, directories, special files, broken links.
    e2e::write_file(dir.file(".hidden"), "h");
    e2e::write_file(dir.file("subdir/inner.txt"), "i");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", dir.file("broken.lnk").c_str()), 0);
    ASSERT_EQ(::symlink("subdir", dir.file("dirlink").c_str()), 0);

    std::vector<files::DirEntry> entries;
    ASSERT_EQ(files::list_directory(dir.path, entries), 0);
    std::vector<std::string> got;
    for (const auto& e : entries) {
        got.push_back(e.name);
    }
    std::vector<std::string> expected;
    for (const File& f : listed) {
        expected.push_back(f.dos_name);
    }
    EXPECT_EQ(got, expected);
}

// Base and number share eight characters: up to ~9 six letters of the name remain, from ~10 on
// five. The extension .text is cut to three letters.
TEST(ListDirectory, ManyLongNamesAllListed) {
    e2e::TempDir dir;
    for (int i = 0; i < 12; ++i) {
        e2e::write_file(dir.file("Document number " + std::to_string(100 + i) + ".text"), "x");
    }
    std::vector<files::DirEntry> entries;
    ASSERT_EQ(files::list_directory(dir.path, entries), 0);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].name, "DOCUME~1.TEX");
    EXPECT_EQ(entries[8].name, "DOCUME~9.TEX");
    EXPECT_EQ(entries[9].name, "DOCUM~10.TEX");
    EXPECT_EQ(entries[11].name, "DOCUM~12.TEX");
}

// Sizes are signed 32-bit, so the 3 GiB file is reported as 2147483647 instead of wrapping to a
// negative number. It is sparse and takes no such space on the disk.
TEST(ListDirectory, SizeAndTime) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.DAT"), std::string(1234, 'a'));
    e2e::write_file(dir.file("EMPTY.DAT"), "");
    e2e::write_file(dir.file("HUGE.DAT"), "");
    e2e::write_file(dir.file("OLD.DAT"), "o");
    std::filesystem::resize_file(dir.file("HUGE.DAT"), 3ull * 1024 * 1024 * 1024); // sparse
    set_mtime(dir.file("A.DAT"), local_time(2023, 5, 17, 13, 45, 38));
    set_mtime(dir.file("EMPTY.DAT"), local_time(1980, 1, 1, 0, 0, 0));
    set_mtime(dir.file("HUGE.DAT"), local_time(2099, 12, 31, 23, 59, 59));
    set_mtime(dir.file("OLD.DAT"), local_time(1975, 6, 1, 12, 0, 0));

    std::vector<files::DirEntry> entries;
    // The trailing slash is deliberate: a folder name is accepted with or without one.
    ASSERT_EQ(files::list_directory(dir.path + "/", entries), 0);
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
        const char* name;
        std::int32_t size;
        std::uint32_t date, time;
    };
    // The date packs years since 1980, month and day; the time packs hour, minute and seconds
    // halved. 17 May 2023 13:45:38 gives 43, 5, 17 and 13, 45, 19. The odd second 59 becomes 29,
    // so a second is lost.
    const std::vector<Expected> expected = {
        {"A.DAT", 1234, (43u << 9) | (5u << 5) | 17u, (13u << 11) | (45u << 5) | 19u},
        {"EMPTY.DAT", 0, (0u << 9) | (1u << 5) | 1u, 0u},
        {"HUGE.DAT", 2147483647, (119u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},
        // Before 1980 DOS has no date: the earliest one stands in.
        {"OLD.DAT", 1, (0u << 9) | (1u << 5) | 1u, 0u},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(entries[i].time >> 16, expected[i].date) << expected[i].name;
        EXPECT_EQ(entries[i].time & 0xFFFF, expected[i].time) << expected[i].name;
    }
}

// The date in the high word of a packed time, as list_directory packs it.
TEST(DosDate, UnpacksTheHighWord) {
    // The low word, where the time stands, is filled with ones to show that it does not leak into
    // the day.
    const files::DosDate d = files::dos_date(((43u << 9) | (5u << 5) | 17u) << 16 | 0xFFFFu);
    EXPECT_EQ(d.day, 17);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.year, 2023);
    // With all bits set the fields give their largest values: 5 bits of day are 31, 4 bits of
    // month 15, 7 bits of year 127. The month 15 shows that fields are unpacked as stored and not
    // checked against a calendar.
    const files::DosDate last = files::dos_date(0xFFFFFFFFu);
    EXPECT_EQ(last.day, 31);
    EXPECT_EQ(last.month, 15);
    EXPECT_EQ(last.year, 1980 + 127);
}

TEST(ListDirectory, DirectoryThroughResolverAndErrors) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("Sammlung/Disk1/file.txt"), "x");
    // The one file here is hidden, so the folder exists but lists as empty; that has to be told
    // apart from a missing folder by the return code 0.
    e2e::write_file(dir.file("Empty/.keep"), "");
    ::setenv("KOB_DRIVE_E", dir.path.c_str(), 1);
    std::vector<files::DirEntry> entries;
    EXPECT_EQ(files::list_directory("E:\\SAMMLUNG\\DISK1\\", entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "FILE.TXT");
    // Slashes work like backslashes and the last separator may be missing. The list still holds
    // one entry after this second call, so a call replaces the old contents instead of adding to
    // them.
    EXPECT_EQ(files::list_directory("E:/SAMMLUNG/DISK1", entries), 0);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(files::list_directory("E:\\EMPTY", entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(files::list_directory("E:\\NONE", entries), 3);
    // A file named where a folder is wanted gives 3, the same code as a missing folder.
    EXPECT_EQ(files::list_directory("E:\\SAMMLUNG\\DISK1\\FILE.TXT", entries), 3);
    EXPECT_EQ(files::list_directory("Z:\\", entries), 3);
    ::unsetenv("KOB_DRIVE_E");
}

} // namespace

// A device or a pipe named as the target is written where it is: replacing it
// would put a regular file in its place, abandoning it must not remove it.
TEST(TextOut, SpecialFilesAreWrittenInPlaceAndNeverRemoved) {
    e2e::TempDir dir;
    const std::string fifo = dir.file("PIPE");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        files::TextOut out;
        // No reader: the open fails at once instead of hanging.
        EXPECT_NE(files::create_text(out, fifo), 0);
        // Abandoning after a failed create must do no harm: the lstat below still has to find the
        // pipe.
        files::abandon_text(out);
        struct stat st;
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    // The pipe part above has already run for every user; the skip drops just the device part.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    const std::string null_dev = dir.file("NULLDEV");
    ASSERT_EQ(::mknod(null_dev.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    // The user's own link to a device leads to it.
    ASSERT_EQ(::symlink(null_dev.c_str(), dir.file("TODEV").c_str()), 0);
    // Each name goes through both endings, since abandoning and closing are the two places where a
    // regular file would be removed or renamed. lstat looks at the device node itself, and the
    // link has to remain a link.
    for (const std::string& name : {null_dev, dir.file("TODEV")}) {
        files::TextOut out;
        ASSERT_EQ(files::create_text(out, name), 0) << name;
        files::write_line(out, "gone");
        files::abandon_text(out);
        ASSERT_EQ(files::create_text(out, name), 0);
        files::write_line(out, "gone");
        EXPECT_EQ(files::close_text(out), 0);
        struct stat st;
        ASSERT_EQ(::lstat(null_dev.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("TODEV")));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"NULLDEV", "PIPE", "TODEV"}));
}

// Probing a pipe that nobody writes to answers at once instead of waiting.
TEST(Probe, PipeWithoutWriterDoesNotHang) {
    e2e::TempDir dir;
    const std::string fifo = dir.file("PIPE");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // can_open answers whether the open would be allowed and does not wait for data, unlike
    // open_text on a pipe, which waits for a writer.
    EXPECT_TRUE(files::can_open(fifo));
}

// A fatal error while a replacing file is half written: the old target stays
// whole and no temporary file is left beside it.
TEST(TextOut, FatalErrorLeavesTheTargetAndNoTemporaryFile) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("LISTE.BAT"), "alt\r\n");
    // Run as a separate process because a fatal error ends the program. The probe gets the
    // target's path and the exit code must be the number that stands in the message.
    e2e::Result r = e2e::run(PLATFORM_PROBE, {"replacefatal", dir.file("LISTE.BAT")},
                             {{"KOBTEXT", "dos"}}, dir.path);
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.out, "Laufzeitfehler 100: Lesefehler (TEST.KOB)\r\n");
    EXPECT_EQ(e2e::read_file(dir.file("LISTE.BAT")), "alt\r\n");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"LISTE.BAT"});
}

// A symbolic link under the name is an entry like any other: the new file
// takes its place, and the file it pointed to is never touched.
TEST(TextOut, ALinkUnderTheNameIsReplacedNotFollowed) {
    e2e::TempDir dir;
    // The link's target lies in a folder of its own, so a temporary file made beside the wrong
    // file would show in that folder's listing.
    e2e::TempDir elsewhere;
    e2e::write_file(elsewhere.file("REAL.BAT"), "alt\r\n");
    ASSERT_EQ(::symlink(elsewhere.file("REAL.BAT").c_str(), dir.file("LISTE.BAT").c_str()), 0);
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("LISTE.BAT")), 0);
    files::write_line(out, "neu");
    ASSERT_EQ(files::close_text(out), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("LISTE.BAT")));
    EXPECT_EQ(e2e::read_file(dir.file("LISTE.BAT")), "neu\r\n");
    EXPECT_EQ(e2e::read_file(elsewhere.file("REAL.BAT")), "alt\r\n");
    EXPECT_EQ(names_in(elsewhere.path), std::vector<std::string>{"REAL.BAT"});
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"LISTE.BAT"});
}

// The one way the platform writes a descriptor: a pipe that is full and does
// not block is waited for, a pipe without reader is a failure that says so.
TEST(WriteAll, NonBlockingPipeIsWaitedFor) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    // More than a pipe holds, so the writer has to wait for the reader.
    const std::string data(1024 * 1024, 'x');
    std::string read_back;
    std::thread reader([&] {
        char piece[4096];
        ssize_t n;
        while ((n = ::read(fds[0], piece, sizeof piece)) > 0) {
            read_back.append(piece, static_cast<std::size_t>(n));
        }
    });
    // The write end has to be closed before the join: the reader stops when read returns 0, which
    // happens once no writer is left. read_back is looked at after the join, so it needs no lock.
    EXPECT_TRUE(files::write_all(fds[1], data.data(), data.size()));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(read_back, data);
}

// Writing to a pipe without reader raises SIGPIPE, which by default ends the process before write
// can return. With the signal ignored the call fails with EPIPE, and write_all has to leave that
// errno for its caller.
TEST(WriteAll, PipeWithoutReaderFails) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    errno = 0;
    EXPECT_FALSE(files::write_all(fds[1], "x", 1));
    EXPECT_EQ(errno, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::close(fds[1]);
}

namespace {

// ---- the name and mode a created file takes ----

mode_t current_umask() {
    // The umask can be read only by setting it, so it is 0 for a moment and then put back. It
    // holds for the whole process: call this while no other thread is creating files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct VariantCase {
    const char* name;
    mode_t dir_mode;     // of the folder the file is created in
    mode_t planted_mode; // of the entry of the name in another case
    bool replaced;       // that entry is the one the new file replaces
    mode_t result_mode;  // of the file made; 0: as the umask gives
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

// Files of the user's own; those of other users need a second uid (the
// end-to-end table).
std::vector<VariantCase> variant_cases() {
    // Whether an entry in another case may be taken over depends on the folder too. Writable by
    // all together with the sticky bit (01777) means a shared folder, and there even the user's
    // own OUT.CSV is left alone and out.csv is made beside it.
    return {
        {"own file in an ordinary folder is replaced, with its mode", 0755, 0640, true, 0640},
        {"own file loses its set-user and set-group bits", 0755, 06755, true, 0755},
        {"own file in a sticky folder writable by all is not taken", 01777, 0640, false, 0},
        {"own file in a folder writable by all without the sticky bit is replaced", 0777, 0600,
         true, 0600},
    };
}

class CreatedName : public ::testing::TestWithParam<VariantCase> {};

TEST_P(CreatedName, OtherCaseOnlyWhenOwnAndNotShared) {
    const VariantCase& c = GetParam();
    e2e::TempDir top;
    const std::string dir = top.file("d");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    e2e::write_file(dir + "/OUT.CSV", "alt\n");
    // chmod sets the bits exactly, while a mode given at creation is cut by the umask. The
    // folder's own mode comes after the file is planted, for the same reason.
    ASSERT_EQ(::chmod((dir + "/OUT.CSV").c_str(), c.planted_mode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);

    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir + "/out.csv"), 0);
    files::write(out, "neu\n");
    ASSERT_EQ(files::close_text(out), 0);

    const std::string made = dir + (c.replaced ? "/OUT.CSV" : "/out.csv");
    EXPECT_EQ(e2e::read_file(made), "neu\n");
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    // Without a mode to take over, the file gets 0666 less the umask: with 022 that is 0644. The
    // comparison below uses 07777, so a leftover set-user or set-group bit would fail it.
    const mode_t expected = c.result_mode != 0 ? c.result_mode : 0666 & ~current_umask();
    EXPECT_EQ(st.st_mode & 07777, expected);
    if (c.replaced) {
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"OUT.CSV"});
    } else {
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"OUT.CSV", "out.csv"}));
        EXPECT_EQ(e2e::read_file(dir + "/OUT.CSV"), "alt\n");
        ASSERT_EQ(::lstat((dir + "/OUT.CSV").c_str(), &st), 0);
        // The entry that was not taken must be untouched in its mode as well as in its contents.
        EXPECT_EQ(st.st_mode & 07777, c.planted_mode);
    }
    ::chmod(dir.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(TextOut, CreatedName, ::testing::ValuesIn(variant_cases()),
                         e2e::ByWords{});

// The mode of a file replaced under its own name: the user's own file gives
// its permission bits, never a set-user, set-group or sticky bit; a new name
// takes the umask's.
TEST(TextOut, ModeFromTheUmaskOrTheOwnFileWithoutSpecialBits) {
    e2e::TempDir dir;
    // With 027 a new file gets 0666 less 027, which is 0640. The replaced file goes from 07775 to
    // 0775; had the umask been applied to it as well, it would be 0750.
    const mode_t old_mask = ::umask(027);
    files::TextOut out;
    ASSERT_EQ(files::create_text(out, dir.file("new.txt")), 0);
    ASSERT_EQ(files::close_text(out), 0);
    e2e::write_file(dir.file("old.txt"), "alt\n");
    ASSERT_EQ(::chmod(dir.file("old.txt").c_str(), 07775), 0);
    ASSERT_EQ(files::create_text(out, dir.file("old.txt")), 0);
    ASSERT_EQ(files::close_text(out), 0);
    ::umask(old_mask);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(dir.file("old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0775u);
}

// A read-only file is not overwritten, as on DOS; neither is one reached
// through a link. Root may write every file: it runs as the second user.
TEST(TextOut, ReadOnlyTargetIsRefused) {
    const passwd* other = ::getpwnam("nobody");
    if (::geteuid() == 0 && other == nullptr) {
        GTEST_SKIP() << "root may write every file, and there is no second user";
    }
    e2e::TempDir dir;
    e2e::write_file(dir.file("ro.txt"), "alt\n");
    ASSERT_EQ(::chmod(dir.file("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(::symlink(dir.file("ro.txt").c_str(), dir.file("link.txt").c_str()), 0);
    // The change of user cannot be undone within a process, so a child makes the attempts and
    // hands the outcome back in its exit status.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0) {
            // Folder and file are given to the second user, so that the refusal comes from the
            // mode 0444 and not from a foreign owner. The group is changed before the user,
            // because after setuid the right to change it is gone. Status 99 marks a failure of
            // this preparation.
            if (::chown(dir.path.c_str(), other->pw_uid, other->pw_gid) != 0 ||
                ::chown(dir.file("ro.txt").c_str(), other->pw_uid, other->pw_gid) != 0 ||
                ::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0) {
                ::_exit(99);
            }
        }
        files::TextOut out;
        // Both attempts must give 5. Otherwise the status tells which one did not: plain 0 and
        // linked 5 make 15, plain 5 and linked 0 make 50. The child leaves with _exit, so it runs
        // no destructors or exit handlers that are the parent's business.
        const int plain = files::create_text(out, dir.file("ro.txt"));
        const int linked = files::create_text(out, dir.file("link.txt"));
        ::_exit(plain == 5 && linked == 5 ? 0 : 10 + plain * 8 + linked);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Rules out a child ended by a signal, for which the exit status below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(e2e::read_file(dir.file("ro.txt")), "alt\n");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"link.txt", "ro.txt"}));
}

// A named pipe as text to read is read as cat reads it: the open waits for
// the writer, however late it comes, and the text is what it wrote.
TEST(TextIn, NamedPipeWaitsForItsWriter) {
    e2e::TempDir dir;
    const std::string fifo = dir.file("NAMEN.TXT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // The delay lets the reader arrive first, so the open really has to wait for a writer that
        // does not exist yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Each of the two lines is eight characters plus CR LF, 20 bytes in all.
        ASSERT_TRUE(files::write_all(fd, "EINS.TXT\r\nZWEI.TXT\r\n", 20));
        ::close(fd);
    });
    // Asked before the open, as a caller would do: it must answer without waiting and without
    // taking bytes out of the pipe, since what is read from a pipe cannot be read again.
    EXPECT_EQ(files::text_code(fifo), files::TextCode::by_line);
    files::TextIn in;
    ASSERT_EQ(files::open_text(in, fifo), 0);
    std::vector<std::string> lines;
    std::string line;
    while (files::read_line(in, line)) {
        lines.push_back(line);
    }
    files::close_text(in);
    // A std::thread that is still joinable when it is destroyed ends the program, so the writer is
    // joined before the test leaves.
    writer.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"EINS.TXT", "ZWEI.TXT"}));
}

} // namespace
