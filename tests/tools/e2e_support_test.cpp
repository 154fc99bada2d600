// The helpers every end-to-end test stands on: running a program with a clean
// environment and captured output, and running it on a pseudo-terminal with
// queued keys.
#include "tests/support/e2e.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string SH = "/bin/sh";

TEST(E2eDos, ConvertsToCp437WithCrLf) {
    EXPECT_EQ(e2e::dos("Größe\n"), std::string("Gr\x94\xe1") + "e\r\n");
    EXPECT_EQ(e2e::dos("a\n\nb"), "a\r\n\r\nb");
    EXPECT_EQ(e2e::dos(""), "");
}

TEST(E2eTempDir, CreatedAndRemovedWithContents) {
    std::string path;
    {
        e2e::TempDir t;
        path = t.path;
        ASSERT_FALSE(path.empty());
        EXPECT_NE(path.back(), '/');
        EXPECT_TRUE(std::filesystem::is_directory(path));
        e2e::write_file(t.file("a/b/c.txt"), std::string("x\0y", 3));
        EXPECT_EQ(e2e::read_file(t.file("a/b/c.txt")), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(E2eRun, CapturesOutputCodeAndGivesOnlyTheEnvironmentAsked) {
    e2e::TempDir t;
    e2e::Result r =
        e2e::run(SH, {"-c", "cat; printf 'E' >&2; echo \"$KOBTEXT:${HOME-unset}\"; pwd; exit 3"},
                 {{"KOBTEXT", "dos"}}, t.path, "in\x01put\n");
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "E");
    EXPECT_EQ(r.out, "in\x01put\ndos:unset\n" + std::filesystem::canonical(t.path).string() + "\n");
}

TEST(E2eRun, LargeInputAndOutputDoNotBlock) {
    e2e::TempDir t;
    const std::string big(1 << 20, 'k');
    e2e::Result r = e2e::run(SH, {"-c", "cat; cat /dev/null"}, {}, t.path, big);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.size(), big.size());
}

TEST(E2eRun, ProgramThatIgnoresItsInputAndASignalledEnd) {
    e2e::TempDir t;
    e2e::Result r = e2e::run(SH, {"-c", "exit 0"}, {}, t.path, std::string(1 << 20, 'x'));
    EXPECT_EQ(r.code, 0);
    r = e2e::run(SH, {"-c", "kill -9 $$"}, {}, t.path);
    EXPECT_EQ(r.code, 128 + 9);
}

// A program that never ends is stopped after 20 s with everything under it,
// and the test fails instead of hanging.
TEST(E2eRun, HungProgramIsKilled) {
    static e2e::Result r;
    static e2e::TempDir t;
    EXPECT_NONFATAL_FAILURE(
        r = e2e::run(SH, {"-c", "echo start; sleep 100 & sleep 100"}, {}, t.path),
        "did not end within 20 s");
    EXPECT_EQ(r.code, 128 + 9);
    EXPECT_EQ(r.out, "start\n");
}

TEST(E2eRun, NoControllingTerminal) {
    e2e::TempDir t;
    e2e::Result r =
        e2e::run(SH, {"-c", "(: </dev/tty) 2>/dev/null && echo tty || echo none"}, {}, t.path);
    EXPECT_EQ(r.out, "none\n");
}

// The keys wait on the terminal before the program runs; a program that goes
// raw reads them unchanged: Ctrl+C raises no signal, CR stays CR, DEL and
// Ctrl+D are no editing characters.
TEST(E2ePty, QueuedKeysArriveRawAndTheModeIsCompared) {
    e2e::TempDir t;
    const std::string keys("\x03\r\x7f\x04\x1b[A", 7);
    const std::string read_raw =
        "stty raw -echo; dd bs=1 count=7 2>/dev/null </dev/tty | od -An -tx1 | tr -d ' \\n'";
    e2e::PtyResult r = e2e::run_pty(
        SH, {"-c", "s=$(stty -g); " + read_raw + "; stty \"$s\"; printf 'T\\n' >/dev/tty"}, {},
        t.path, keys, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "030d7f041b5b41");
    EXPECT_TRUE(r.terminal_restored);
    EXPECT_EQ(r.tty_out, "T\r\n");

    r = e2e::run_pty(SH, {"-c", read_raw}, {}, t.path, keys);
    EXPECT_EQ(r.out, "030d7f041b5b41");
    EXPECT_FALSE(r.terminal_restored);
}

TEST(E2ePty, RowsOfTheTerminal) {
    e2e::TempDir t;
    e2e::PtyResult r = e2e::run_pty(SH, {"-c", "stty size </dev/tty"}, {}, t.path, "", 43);
    EXPECT_EQ(r.out, "43 80\n");
    EXPECT_TRUE(r.terminal_restored);
}

} // namespace
