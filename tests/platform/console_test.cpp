// The console and the ends of a program, seen from outside: the probe program
// runs as a child with a controlled environment, on pipes or on a
// pseudo-terminal.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string PROBE = PLATFORM_PROBE;

e2e::Result probe(const std::vector<std::string>& args, const e2e::Env& env) {
    return e2e::run(PROBE, args, env, "/");
}

// ---- output in the two modes ----

struct ModeCase {
    const char* what;
    e2e::Env env;
    std::string expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.what;
}

// One line of CP437 text as each mode writes it.
const std::string MODE_DOS = "K\x84se \x99l \x9a"
                             "bel\r\n\xe1\r\n";
const std::string MODE_UNIX = "Käse Öl Übel\nß\n";

const std::vector<ModeCase>& mode_cases() {
    const std::string& dos = MODE_DOS;
    const std::string& unix = MODE_UNIX;
    static const std::vector<ModeCase> cases = {
        {"KOBTEXT=dos", {{"KOBTEXT", "dos"}}, dos},
        {"KOBTEXT=unix", {{"KOBTEXT", "unix"}}, unix},
        {"KOBTEXT=DOS", {{"KOBTEXT", "DOS"}}, dos},
        {"unset, UTF-8 locale", {{"LC_ALL", "C.UTF-8"}}, unix},
        {"unset, LANG UTF-8", {{"LANG", "C.UTF-8"}}, unix},
        // Without a UTF-8 locale (cron, env -i) still unix: only KOBTEXT=dos
        // gives the DOS form.
        {"unset, C locale", {{"LC_ALL", "C"}}, unix},
        {"unset, POSIX locale in LANG", {{"LANG", "POSIX"}}, unix},
        {"unset, no locale", {}, unix},
        {"empty KOBTEXT", {{"KOBTEXT", ""}, {"LC_ALL", "C"}}, unix},
        {"KOBTEXT beats the locale", {{"KOBTEXT", "dos"}, {"LC_ALL", "C.UTF-8"}}, dos},
        {"unknown KOBTEXT is unix", {{"KOBTEXT", "mac"}, {"LC_ALL", "C"}}, unix},
        {"KOBTEXT=dosx is no dos", {{"KOBTEXT", "dosx"}}, unix},
    };
    return cases;
}

class ConsoleMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ConsoleMode, SameLineInBothModes) {
    const ModeCase& c = GetParam();
    e2e::Result r = probe({"line"}, c.env);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.out, c.expected == MODE_DOS ? e2e::dos(MODE_UNIX) : MODE_UNIX);
}

INSTANTIATE_TEST_SUITE_P(ConsoleOutput, ConsoleMode, ::testing::ValuesIn(mode_cases()),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

TEST(ConsoleOutput, EndOfFileMarkInDosModeOnly) {
    EXPECT_EQ(probe({"eof"}, {{"KOBTEXT", "dos"}}).out, "x\r\n\x1a");
    EXPECT_EQ(probe({"eof"}, {{"KOBTEXT", "unix"}}).out, "x\n");
}

TEST(ConsoleOutput, LargeOutputArrivesWhole) {
    e2e::Result r = probe({"flood"}, {{"KOBTEXT", "dos"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.size(), 100000u * 81);
    EXPECT_EQ(r.out.substr(0, 81), std::string(79, 'x') + "\r\n");
}

// ---- failure messages ----

struct StreamCase {
    const char* what;
    const char* mode;
    bool joined; // standard error sent into standard output, to see the order
    std::string out, err;
};

TEST(ConsoleFailure, StandardErrorInUnixModeOnly) {
    const std::vector<StreamCase> cases = {
        {"unix: failure lines on standard error", "unix", false, "vorher\nnachher\n",
         "Fehler: Grüße\nAchtung: zweite\n"},
        {"dos: everything on standard output", "dos", false,
         e2e::dos("vorher\nFehler: Grüße\nAchtung: zweite\nnachher\n"), ""},
        {"unix: output before the failure comes first", "unix", true,
         "vorher\nFehler: Grüße\nAchtung: zweite\nnachher\n", ""},
    };
    for (const StreamCase& c : cases) {
        e2e::Result r = c.joined ? e2e::run("/bin/sh", {"-c", "exec \"$0\" failure 2>&1", PROBE},
                                            {{"KOBTEXT", c.mode}}, "/")
                                 : probe({"failure"}, {{"KOBTEXT", c.mode}});
        EXPECT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// ---- arguments ----

struct ArgCase {
    const char* mode;
    std::string arg;
    std::string expected; // hex of the CP437 argument / of its SUPCASE form
};

TEST(ConsoleArguments, DecodedToCp437AndUpperCased) {
    const std::vector<ArgCase> cases = {
        {"unix", "käse", "6b 84 73 65 / 4b 8e 53 45"},
        {"unix", "Öl/ü", "99 6c 2f 81 / 99 4c 2f 9a"},
        {"unix", "grüße", "67 72 81 e1 65 / 47 52 9a e1 45"},
        {"unix", "€5", "3f 35 / 3f 35"}, // no CP437 form
        {"unix", "\xff", "3f / 3f"},     // no UTF-8
        {"dos", "k\x84se", "6b 84 73 65 / 4b 8e 53 45"},
        {"dos", "käse", "6b c3 a4 73 65 / 4b c3 a4 53 45"}, // raw bytes in dos mode
    };
    for (const ArgCase& c : cases) {
        e2e::Result r = probe({"args", c.arg}, {{"KOBTEXT", c.mode}});
        EXPECT_EQ(r.code, 0) << c.arg;
        std::string line_end = std::string(c.mode) == "dos" ? "\r\n" : "\n";
        EXPECT_EQ(r.out, c.expected + line_end) << c.mode << " " << c.arg;
    }
}

TEST(ConsoleArguments, LongArgumentIsCut) {
    e2e::Result r = probe({"args", std::string(300, 'a')}, {{"KOBTEXT", "dos"}});
    std::string hex;
    for (int i = 0; i < 255; ++i) {
        hex += i ? " 61" : "61";
    }
    std::string upper;
    for (int i = 0; i < 255; ++i) {
        upper += i ? " 41" : "41";
    }
    EXPECT_EQ(r.out, hex + " / " + upper + "\r\n");
}

// ---- fatal I/O errors ----

struct FatalCase {
    const char* error;
    std::string what;
    const char* mode;
    std::string expected;          // standard output
    std::string expected_err = ""; // standard error
};

TEST(FatalIo, OneLineAndTheErrorAsExitCode) {
    const std::vector<FatalCase> cases = {
        {"100", "FILES.KOB", "dos", "vorher\r\nLaufzeitfehler 100: Lesefehler (FILES.KOB)\r\n"},
        // In unix mode the report is a failure message, on standard error.
        {"100", "FILES.KOB", "unix", "vorher\n", "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n"},
        {"2", "C:\\KOB\\SYS.KOB", "dos",
         "vorher\r\nLaufzeitfehler 2: Datei nicht gefunden (C:\\KOB\\SYS.KOB)\r\n"},
        {"3", "X.BAT", "dos", "vorher\r\nLaufzeitfehler 3: Pfad nicht gefunden (X.BAT)\r\n"},
        {"5", "X.BAT", "dos", "vorher\r\nLaufzeitfehler 5: Zugriff verweigert (X.BAT)\r\n"},
        {"101", "X.BAT", "dos", "vorher\r\nLaufzeitfehler 101: Schreibfehler (X.BAT)\r\n"},
        {"2", "GRÜßE.TXT", "unix", "vorher\n",
         "Laufzeitfehler 2: Datei nicht gefunden (GRÜßE.TXT)\n"},
        {"2",
         "GR\x9a\xe1"
         "E.TXT",
         "dos",
         "vorher\r\nLaufzeitfehler 2: Datei nicht gefunden (GR\x9a\xe1"
         "E.TXT)\r\n"},
    };
    for (const FatalCase& c : cases) {
        e2e::Result r = probe({"fatal", c.error, c.what}, {{"KOBTEXT", c.mode}});
        EXPECT_EQ(r.code, std::stoi(c.error)) << c.error << " " << c.mode;
        EXPECT_EQ(r.out, c.expected) << c.error << " " << c.mode;
        EXPECT_EQ(r.err, c.expected_err) << c.error << " " << c.mode;
    }
}

// Runs the probe with its standard output on the given descriptor; returns
// the exit status as e2e does (128 + signal when killed) and standard error.
int run_with_stdout(int out_fd, const std::vector<std::string>& args, std::string& err,
                    const std::string& mode = "dos") {
    int err_pipe[2];
    if (::pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    std::vector<std::string> strings = {PROBE};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::string kobtext = "KOBTEXT=" + mode;
    char* envp[] = {kobtext.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL); // as a shell would start it
        ::dup2(out_fd, 1);
        ::dup2(err_pipe[1], 2);
        ::close(err_pipe[0]);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err_pipe[0], buf, sizeof buf)) > 0) {
        err.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

TEST(FatalIo, FullDiskIsWriteError101) {
    struct Case {
        const char* action;
        const char* mode;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"flood", "dos", "Laufzeitfehler 101: Schreibfehler (Standardausgabe)\r\n"},
        {"one", "dos", "Laufzeitfehler 101: Schreibfehler (Standardausgabe)\r\n"},
        {"flood", "unix", "Laufzeitfehler 101: Schreibfehler (Standardausgabe)\n"},
        {"one", "unix", "Laufzeitfehler 101: Schreibfehler (Standardausgabe)\n"},
    };
    for (const Case& c : cases) {
        int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        std::string err;
        int code = run_with_stdout(full, {c.action}, err, c.mode);
        ::close(full);
        EXPECT_EQ(code, 101) << c.action << " " << c.mode;
        EXPECT_EQ(err, c.report) << c.action << " " << c.mode;
    }
}

// A reader that went away ends the program as SIGPIPE would (the shell sees
// 141), without a word, in both modes, and takes the file that must not
// outlive the program with it.
TEST(FatalIo, ClosedPipeEndsSilentlyAsBySigpipe) {
    struct Case {
        const char* action;
        const char* mode;
        bool end_file; // a file is registered to be removed at the end
    };
    const std::vector<Case> cases = {
        {"flood", "dos", false}, {"one", "dos", false},  {"flood", "unix", false},
        {"one", "unix", false},  {"flood", "dos", true}, {"flood", "unix", true},
        {"one", "unix", true},
    };
    auto old = std::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        e2e::TempDir tmp;
        const std::string file = tmp.file("KOBDIR$$.TMP");
        e2e::write_file(file, "privat");
        std::vector<std::string> args = {c.action};
        if (c.end_file) {
            args = {"endfile", file, c.action};
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]); // nobody reads
        std::string err;
        int code = run_with_stdout(fds[1], args, err, c.mode);
        ::close(fds[1]);
        EXPECT_EQ(code, 128 + SIGPIPE) << c.action << " " << c.mode;
        EXPECT_EQ(err, "") << c.action << " " << c.mode;
        EXPECT_EQ(std::filesystem::exists(file), !c.end_file) << c.action << " " << c.mode;
    }
    std::signal(SIGPIPE, old);
}

// A long output into a pipe widens the pipe, so that writer and reader wait
// for each other less often; a short one leaves it as it was. Every byte
// arrives either way.
TEST(PipeOutput, ALongOutputWidensThePipe) {
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    long max_size = 0;
    if (!(limit >> max_size) || max_size < (1 << 20)) {
        GTEST_SKIP() << "pipes may not grow to 1 MiB here";
    }
    struct Case {
        const char* action;
        std::size_t bytes; // what the probe writes, with CR LF
        bool widened;
    };
    const std::vector<Case> cases = {
        {"flood", 100000 * 81, true},
        {"one", 12, false},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int before = ::fcntl(fds[0], F_GETPIPE_SZ);
        ASSERT_LT(before, 1 << 20);
        std::size_t got = 0;
        std::thread reader([&] {
            char buf[65536];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
                got += static_cast<std::size_t>(n);
            }
        });
        std::string err;
        const int code = run_with_stdout(fds[1], {c.action}, err);
        const int after = ::fcntl(fds[0], F_GETPIPE_SZ);
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);
        EXPECT_EQ(code, 0) << c.action;
        EXPECT_EQ(err, "") << c.action;
        EXPECT_EQ(got, c.bytes) << c.action;
        if (c.widened) {
            EXPECT_EQ(after, 1 << 20) << c.action;
        } else {
            EXPECT_EQ(after, before) << c.action;
        }
    }
}

// ---- screen rows ----

TEST(ScreenRows, HookTerminalLinesDefault) {
    struct Case {
        const char* what;
        e2e::Env env;
        bool terminal;
        std::string rows;
    };
    const std::vector<Case> cases = {
        {"no terminal", {}, false, "25"},
        {"LINES", {{"LINES", "33"}}, false, "33"},
        {"KOB_ROWS", {{"KOB_ROWS", "40"}, {"LINES", "33"}}, false, "40"},
        {"bad LINES", {{"LINES", "viele"}}, false, "25"},
        {"terminal", {}, true, "30"},
        {"terminal before LINES", {{"LINES", "33"}}, true, "30"},
        {"KOB_ROWS before terminal", {{"KOB_ROWS", "50"}}, true, "50"},
    };
    for (const Case& c : cases) {
        e2e::Env env = c.env;
        env.push_back({"KOBTEXT", "unix"});
        std::string out = c.terminal ? e2e::run_pty(PROBE, {"rows"}, env, "/", "", 30).out
                                     : probe({"rows"}, env).out;
        EXPECT_EQ(out, c.rows + "\n") << c.what;
    }
}

// ---- key wait ----

struct KeyCase {
    const char* what;
    const char* mode;
    std::string keys;
    int count;
    std::vector<int> codes;
};

TEST(WaitKey, OneKeyPerWaitFromTheTerminal) {
    const std::vector<KeyCase> cases = {
        {"letter", "dos", "x", 1, {120}},
        {"Enter", "dos", "\r", 1, {13}},
        {"Ctrl+C is a key", "dos", "\x03", 1, {3}},
        {"space then q", "dos", " q", 2, {32, 113}},
        {"cursor up is one key", "dos", "\x1b[Ay", 2, {0, 121}},
        {"F5 is one key", "dos", "\x1b[15~z", 2, {0, 122}},
        {"F1 (SS3) is one key", "dos", "\x1bOPz", 2, {0, 122}},
        {"lone ESC", "dos", "\x1b", 1, {27}},
        {"ESC twice", "dos", "\x1b\x1b", 2, {27, 27}},
        {"ESC, then cursor down", "dos", "\x1b\x1b[Bq", 3, {27, 0, 113}},
        {"umlaut in unix mode", "unix", "ä", 1, {0x84}},
        {"umlaut in dos mode", "dos", "\x84", 1, {0x84}},
    };
    for (const KeyCase& c : cases) {
        e2e::PtyResult r = e2e::run_pty(PROBE, {"keys", std::to_string(c.count)},
                                        {{"KOBTEXT", c.mode}}, "/", c.keys);
        std::string expected;
        std::string line_end = std::string(c.mode) == "dos" ? "\r\n" : "\n";
        for (int code : c.codes) {
            expected += "warte" + line_end + "key=" + std::to_string(code) + line_end;
        }
        EXPECT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.out, expected) << c.what;
        EXPECT_TRUE(r.terminal_restored) << c.what;
        EXPECT_EQ(r.tty_out, "") << c.what << ": raw mode must not echo";
    }
}

TEST(WaitKey, WithoutTerminalReturnsEnterAtOnce) {
    // Standard input has data but is no terminal: nothing is read from it.
    e2e::Result r = e2e::run(PROBE, {"keys", "2"}, {{"KOBTEXT", "dos"}}, "/", "x");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "warte\r\nkey=13\r\nwarte\r\nkey=13\r\n");
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The probe waiting for one key on a fresh pseudo-terminal that is its
// controlling terminal, with a file registered that must not outlive it.
// The child starts with the given disposition for one signal. True once the
// probe has switched the terminal to raw mode; pid stays -1 when none started.
struct WaitingProbe {
    int master = -1, slave = -1;
    pid_t pid = -1;
    termios before{};
};

bool start_waiting_probe(WaitingProbe& w, const std::string& temp, int sig, sighandler_t how) {
    if (::openpty(&w.master, &w.slave, nullptr, nullptr, nullptr) != 0 ||
        ::tcgetattr(w.slave, &w.before) != 0) {
        return false;
    }
    std::string probe_path = PROBE, action = "keys", count = "1", file = temp;
    char* argv[] = {probe_path.data(), action.data(), count.data(), file.data(), nullptr};
    std::string kobtext = "KOBTEXT=dos";
    char* envp[] = {kobtext.data(), nullptr};
    w.pid = ::fork();
    if (w.pid == 0) {
        ::setsid();
        ::ioctl(w.slave, TIOCSCTTY, 0);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(w.master);
        ::close(w.slave);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(sig, how);
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    // Wait until the probe has switched the terminal to raw mode.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        termios now{};
        ::tcgetattr(w.slave, &now);
        if ((now.c_lflag & ICANON) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A signal that ends the program while it waits for a key still gives the
// terminal back as it was, and still removes the file that must not outlive
// the program.
TEST(WaitKey, TerminalRestoredWhenKilledWhileWaiting) {
    for (int sig : {SIGTERM, SIGHUP}) {
        e2e::TempDir dir;
        std::string temp = dir.file("KOBDIR$$.TMP");
        e2e::write_file(temp, "x");
        WaitingProbe w;
        const bool raw = start_waiting_probe(w, temp, sig, SIG_DFL);
        ASSERT_GT(w.pid, 0) << "no probe started";
        EXPECT_TRUE(raw) << "the probe never entered raw mode";
        ::kill(w.pid, sig);
        int status = 0;
        ::waitpid(w.pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        termios after{};
        ASSERT_EQ(::tcgetattr(w.slave, &after), 0);
        EXPECT_TRUE(same_modes(w.before, after)) << "signal " << sig;
        EXPECT_FALSE(std::filesystem::exists(temp)) << "signal " << sig;
        ::close(w.master);
        ::close(w.slave);
    }
}

// A signal the program was started to ignore (nohup) stays ignored, also
// while a file that must not outlive the program is registered: the wait
// goes on, the next key ends it, and the file goes at the planned end.
TEST(WaitKey, IgnoredSignalStaysIgnoredWithRegisteredFile) {
    for (int sig : {SIGHUP, SIGINT}) {
        e2e::TempDir dir;
        std::string temp = dir.file("KOBDIR$$.TMP");
        e2e::write_file(temp, "x");
        WaitingProbe w;
        const bool raw = start_waiting_probe(w, temp, sig, SIG_IGN);
        ASSERT_GT(w.pid, 0) << "no probe started";
        EXPECT_TRUE(raw) << "the probe never entered raw mode";
        // The signal is pending before the key arrives, so it is seen first.
        ::kill(w.pid, sig);
        ASSERT_EQ(::write(w.master, "x", 1), 1);
        int status = 0;
        ::waitpid(w.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig;
        EXPECT_FALSE(std::filesystem::exists(temp)) << "signal " << sig;
        ::close(w.master);
        ::close(w.slave);
    }
}

// ---- the program's own path ----

TEST(LoadPath, DirectoryOfTheProgramWithFinalSlash) {
    std::string dir = PROBE.substr(0, PROBE.rfind('/') + 1);
    char resolved[4096];
    ASSERT_NE(::realpath(dir.c_str(), resolved), nullptr);
    e2e::Result r = e2e::run(PROBE, {"loadpath"}, {{"KOBTEXT", "unix"}}, "/tmp");
    EXPECT_EQ(r.out, std::string(resolved) + "/\n");
}

// ---- signal cell ----

TEST(SignalCell, DrawnOnTheTerminalOnly) {
    e2e::PtyResult r = e2e::run_pty(PROBE, {"cell"}, {{"KOBTEXT", "dos"}}, "/", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "fertig\r\n");
    EXPECT_EQ(r.tty_out, "\x1b"
                         "7\x1b[1;80H/\x1b"
                         "8\x1b"
                         "7\x1b[1;80H \x1b"
                         "8");

    e2e::Result plain = probe({"cell"}, {{"KOBTEXT", "dos"}});
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.out, "fertig\r\n");
}

// The cell is the top-right one of the terminal as wide as it is now.
TEST(SignalCell, FollowsTheTerminalWidth) {
    e2e::PtyResult r = e2e::run_pty(PROBE, {"cellwide"}, {{"KOBTEXT", "dos"}}, "/", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.tty_out, "\x1b"
                         "7\x1b[1;132H-\x1b"
                         "8");
}

// A full-screen program that kept its terminal's modes gets them back, and
// the normal screen, when a mapped file cut short ends it; one that did not
// leaves the terminal raw.
TEST(MappedFault, PutsBackTheKeptTerminalModes) {
    for (const bool keep : {true, false}) {
        e2e::TempDir tmp;
        e2e::write_file(tmp.file("FILES.KOB"), std::string(20000, 'x'));
        e2e::PtyResult r =
            e2e::run_pty(PROBE, {"fault", tmp.file("FILES.KOB"), keep ? "keep" : "forget"},
                         {{"KOBTEXT", "unix"}}, "/", "");
        EXPECT_EQ(r.code, 100) << keep;
        EXPECT_EQ(r.terminal_restored, keep);
        EXPECT_EQ(r.out.find("\x1b[?1049l") != std::string::npos, keep) << r.out;
        EXPECT_NE((r.out + r.err).find("Laufzeitfehler 100: Lesefehler (FILES.KOB)"),
                  std::string::npos)
            << r.out << r.err;
    }
}

} // namespace
