// The programs under hostile conditions: a catalogue file that shrinks while
// it is read, standard descriptors closed, every signal that ends a program,
// a link planted as the batch file in a shared folder, endless text input,
// and many long names in a compared folder.
#include "tests/faults/hostile.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/kobformat.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using hostile::Child;
using hostile::finish;
using hostile::holds_unnamed_file;
using hostile::Limits;
using hostile::names_with;
using hostile::Sandbox;
using hostile::SMALL;
using hostile::spawn;
using hostile::Start;
using hostile::Std;
using hostile::wait_until;

// A value of /proc/<pid>/<file> such as "VmHWM:" (in kB) or "rchar:".
long long proc_value(pid_t pid, const char* file, const std::string& key) {
    const std::string text = e2e::read_file("/proc/" + std::to_string(pid) + "/" + file);
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

// A catalogue whose listing fills a pipe many times over, also one the
// programs widen to 1 MiB.
constexpr int MANY = 40000;
std::string many_files() {
    std::string d = "group BIG | Viele Dateien\ndisk D1 | A | Regal\n";
    for (int i = 0; i < MANY; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.DAT", i);
        d += std::string("file ") + name + " | " + std::to_string(i) +
             " | 01.01.1995 | eine Datei mit einem recht langen Kommentar\n";
    }
    return d;
}

// The read end holds 64 KiB: the writer has far more to write than a pipe
// can take, widened or not, so it has not read all the catalogue yet.
bool pipe_full(int fd) {
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued >= 65536;
}

// A catalogue file cut short while the program reads it: the program ends as
// on a read error of that file, with everything written so far before the
// report, and leaves nothing behind.
struct CutCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// The catalogue of many files and NAMEN.TXT, made once for the suite; each
// case puts FILES.KOB back whole before it cuts it.
class CutWhileRead : public ::testing::TestWithParam<CutCase> {
  protected:
    static void SetUpTestSuite() {
        box = std::make_unique<Sandbox>(many_files());
        std::string names;
        for (int i = 0; i < MANY; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "F%07d.DAT\r\nN%07d.NEU\r\n", i, i);
            names += line;
        }
        e2e::write_file(box->work + "/NAMEN.TXT", names);
        whole_file = e2e::read_file(box->kat + "/FILES.KOB");
    }
    static void TearDownTestSuite() { box.reset(); }
    static inline std::unique_ptr<Sandbox> box;
    static inline std::string whole_file;
};

TEST_P(CutWhileRead, EndsWithTheReadErrorOfThatFile) {
    const CutCase& c = GetParam();
    const Sandbox& box = *CutWhileRead::box;
    const std::string files_kob = box.kat + "/FILES.KOB";
    e2e::write_file(files_kob, whole_file);
    Child child = spawn({e2e::kobdir_bin(), c.args, box.env(), box.work});
    ASSERT_TRUE(wait_until([&] { return pipe_full(child.out); })) << c.name;
    ASSERT_EQ(::truncate(files_kob.c_str(), 0), 0);
    std::string out;
    const int status = finish(child, &out);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 100) << c.name;
    const std::string report = "\r\nLaufzeitfehler 100: Lesefehler (FILES.KOB)\r\n";
    ASSERT_GE(out.size(), report.size()) << c.name;
    EXPECT_EQ(out.substr(out.size() - report.size()), report) << c.name;
    EXPECT_TRUE(names_with(box.tmp, "KOBDIR").empty()) << c.name;
    EXPECT_TRUE(names_with(box.tmp, ".kobdir").empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ShrinkingCatalogue, CutWhileRead,
                         ::testing::Values(CutCase{"a listing", {"*.*"}},
                                           CutCase{"a listing in another line form", {"*.*", "/i"}},
                                           CutCase{"a comparison that collects the missing names",
                                                   {"/!NAMEN.TXT"}}),
                         e2e::ByName{});

// A program started with a standard descriptor closed opens nothing of its
// own on it: the batch file never receives the messages.
struct ClosedCase {
    const char* name;
    Std in, out, err;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptor, NoFileOfTheProgramBecomesStandardOutput) {
    const ClosedCase& c = GetParam();
    Sandbox box(SMALL);
    e2e::write_file(box.work + "/KOPF.TXT", "@ECHO OFF\r\n");
    e2e::write_file(box.work + "/HAUPT.TXT", "KOBDIR $k$\\\\*.* > $k$.TXT\r\n");
    e2e::write_file(box.work + "/FUSS.TXT", "ECHO Fertig\r\n");
    const std::string batch = "@ECHO OFF\r\nKOBDIR MY_DISK\\\\*.* > MY_DISK.TXT\r\n"
                              "KOBDIR TOOLS\\\\*.* > TOOLS.TXT\r\nECHO Fertig\r\n";
    ::unlink((box.work + "/KOBGEN.BAT").c_str());
    Start s{e2e::koblist_bin(),
            {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "KOBGEN.BAT"},
            box.env(),
            box.work,
            c.in,
            c.out,
            c.err};
    Child child = spawn(s);
    std::string out;
    const int status = finish(child, &out);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    EXPECT_EQ(e2e::read_file(box.work + "/KOBGEN.BAT"), batch) << c.name;
    if (c.out == Std::pipe) {
        EXPECT_NE(out.find("Fertig!\r\n"), std::string::npos) << c.name;
    }

    // The lister with its output closed writes into nothing, successfully.
    Start l{e2e::kobdir_bin(), {"*.EXE"}, box.env(), box.work, c.in, c.out, c.err};
    Child lister = spawn(l);
    const int lstatus = finish(lister);
    ASSERT_TRUE(WIFEXITED(lstatus)) << c.name;
    EXPECT_EQ(WEXITSTATUS(lstatus), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    ClosedDescriptors, ClosedDescriptor,
    ::testing::Values(ClosedCase{"standard output closed", Std::null, Std::closed, Std::null},
                      ClosedCase{"standard input closed", Std::closed, Std::pipe, Std::null},
                      ClosedCase{"standard error closed", Std::null, Std::pipe, Std::closed},
                      ClosedCase{"all three closed", Std::closed, Std::closed, Std::closed}),
    e2e::ByName{});

// Under AddressSanitizer the programs hand these signals on to its handler,
// which reports and exits instead of dying by the signal.
bool sanitizer_reports(int sig) {
#if defined(__SANITIZE_ADDRESS__)
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE;
#else
    (void)sig;
    return false;
#endif
}

// Every signal whose default ends a program: the temporary files go first,
// then the signal ends the program as it would have. SIGXFSZ is ignored by
// the programs (a file too large is a write error), so it ends nothing.
struct SignalCase {
    const char* name;
    int sig;
    bool ends = true;
};

// The programs that wait on the endless input, by their place in programs().
struct SignalRow {
    int program; // 0: kobdir /!, 1: koblist
    SignalCase signal;
};

void PrintTo(const SignalRow& r, std::ostream* os) {
    *os << (r.program == 0 ? "kobdir /!" : "koblist") << ", " << r.signal.name;
}

std::vector<SignalRow> signal_rows() {
    const std::vector<SignalCase> table = {
        {"SIGHUP", SIGHUP},           {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
        {"SIGILL", SIGILL},           {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},           {"SIGFPE", SIGFPE},       {"SIGUSR1", SIGUSR1},
        {"SIGSEGV", SIGSEGV},         {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},
        {"SIGTERM", SIGTERM},         {"SIGSTKFLT", SIGSTKFLT}, {"SIGXCPU", SIGXCPU},
        {"SIGVTALRM", SIGVTALRM},     {"SIGPROF", SIGPROF},     {"SIGIO", SIGIO},
        {"SIGPWR", SIGPWR},           {"SIGSYS", SIGSYS},       {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMIN+5", SIGRTMIN + 5}, {"SIGRTMAX", SIGRTMAX},   {"SIGXFSZ", SIGXFSZ, false},
    };
    std::vector<SignalRow> rows;
    for (int program : {0, 1}) {
        for (const SignalCase& c : table) {
            rows.push_back({program, c});
        }
    }
    return rows;
}

// One sandbox for the suite: a name list, and a header, that never end
// until the test says so.
class EndingSignal : public ::testing::TestWithParam<SignalRow> {
  protected:
    struct Program {
        const char* name;
        std::string binary;
        std::vector<std::string> args;
        std::string temp_dir;
        std::string temp_prefix;
        bool unnamed; // the new file has no name until it takes its place
    };
    static void SetUpTestSuite() {
        box = std::make_unique<Sandbox>(SMALL);
        fifo = box->work + "/WARTE.TXT";
        made_fifo = ::mkfifo(fifo.c_str(), 0600) == 0;
        e2e::write_file(box->work + "/HAUPT.TXT", "KOBDIR $k$\\\\*.*\r\n");
        e2e::write_file(box->work + "/FUSS.TXT", "ECHO Ende\r\n");
    }
    static void TearDownTestSuite() { box.reset(); }
    static std::vector<Program> programs() {
        return {
            {"kobdir /!", e2e::kobdir_bin(), {"/!WARTE.TXT"}, box->tmp, "KOBDIR$$.TMP", false},
            {"koblist",
             e2e::koblist_bin(),
             {"WARTE.TXT", "HAUPT.TXT", "FUSS.TXT", "KOBGEN.BAT"},
             box->work,
             ".kobtmp.",
             true},
        };
    }
    static inline std::unique_ptr<Sandbox> box;
    static inline std::string fifo;
    static inline bool made_fifo = false;
};

TEST_P(EndingSignal, RemovesTheTemporaryFiles) {
    const Sandbox& box = *EndingSignal::box;
    ASSERT_TRUE(made_fifo);
    const SignalCase& c = GetParam().signal;
    const Program p = programs()[static_cast<std::size_t>(GetParam().program)];
    const std::string old_batch = "REM die alte Batchdatei\r\n";
    const std::vector<std::string> work_names = {".keep", "FUSS.TXT", "HAUPT.TXT", "KOBGEN.BAT",
                                                 "WARTE.TXT"};
    const auto names_of_work = [&] {
        std::vector<std::string> names = names_with(box.work, "");
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& n) { return n == "." || n == ".."; }),
                    names.end());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::string what = std::string(p.name) + ", " + c.name;
    e2e::write_file(box.work + "/KOBGEN.BAT", old_batch);
    // Held open for writing, so that the reader waits for lines.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Child child = spawn({p.binary, p.args, box.env(), box.work});
    const bool made = wait_until([&] {
        return p.unnamed ? holds_unnamed_file(child.pid, p.temp_dir)
                         : !names_with(p.temp_dir, p.temp_prefix).empty();
    });
    EXPECT_TRUE(made) << what;
    // The program is in its read of the endless input now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child.pid, c.sig);
    if (!c.ends) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(p.unnamed ? holds_unnamed_file(child.pid, p.temp_dir)
                              : !names_with(p.temp_dir, p.temp_prefix).empty())
            << what;
    }
    ::close(writer); // the input ends: a program still running finishes
    std::string out;
    const int status = finish(child, &out);
    if (c.ends && sanitizer_reports(c.sig)) {
        // The sanitizer's own handler has the last word on these.
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << what;
    } else if (c.ends) {
        ASSERT_TRUE(WIFSIGNALED(status)) << what << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.sig) << what;
        EXPECT_EQ(e2e::read_file(box.work + "/KOBGEN.BAT"), old_batch) << what;
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << what;
    }
    EXPECT_TRUE(names_with(p.temp_dir, p.temp_prefix).empty()) << what;
    EXPECT_EQ(names_of_work(), work_names) << what;
}

// Every signal whose default ends a program, for each program that waits.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(signal_rows()),
                         [](const ::testing::TestParamInfo<SignalRow>& info) {
                             return std::string(info.param.program == 0 ? "kobdir_" : "koblist_") +
                                    e2e::case_name(info.param.signal.name);
                         });

// A link planted as the batch file in a folder everyone may write to, with
// the sticky bit: never followed. Another user's link there is refused, as the
// kernel would refuse to follow it; any other is an entry the new batch file
// replaces. The file it points to is never touched.
struct LinkCase {
    const char* name;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t link_owner;
    bool refused;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uid_t OTHER_USER = 4711;

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, BatchFileLinkInAStickyFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: a link of another user can only be made by root";
    }
    const LinkCase& c = GetParam();
    Sandbox box(SMALL);
    e2e::write_file(box.work + "/KOPF.TXT", "@ECHO OFF\r\n");
    e2e::write_file(box.work + "/HAUPT.TXT", "");
    e2e::write_file(box.work + "/FUSS.TXT", "");
    const std::string victim = box.dir.file("victim.txt");
    e2e::write_file(victim, "wichtig\n");
    const std::string shared = box.dir.file("shared");
    std::filesystem::remove_all(shared);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const std::string link = shared + "/KOBGEN.BAT";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.dir_mode), 0);

    Child child = spawn(
        {e2e::koblist_bin(), {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", link}, box.env(), box.work});
    std::string out;
    const int status = finish(child, &out);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(e2e::read_file(victim), "wichtig\n") << c.name;
    EXPECT_TRUE(names_with(shared, ".kobtmp.").empty()) << c.name;
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0) << c.name;
    if (c.refused) {
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 5) << c.name;
        const std::string report = "Laufzeitfehler 5: Zugriff verweigert (" + link + ")\r\n";
        ASSERT_GE(out.size(), report.size()) << c.name;
        EXPECT_EQ(out.substr(out.size() - report.size()), report) << c.name;
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        EXPECT_EQ(e2e::read_file(link), "@ECHO OFF\r\n") << c.name;
    }
    ::chmod(shared.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, PlantedLink,
    ::testing::Values(
        LinkCase{"another user's link in a sticky shared folder", 01777, 0, OTHER_USER, true},
        LinkCase{"the user's own link there", 01777, 0, 0, false},
        LinkCase{"the folder owner's link there", 01777, OTHER_USER, OTHER_USER, false},
        LinkCase{"another user's link in a shared folder without the sticky bit", 0777, 0,
                 OTHER_USER, false},
        LinkCase{"another user's link in a sticky folder others cannot write", 01755, 0, OTHER_USER,
                 false}),
    e2e::ByName{});

// Endless text without a line end: the programs keep reading it, and their
// memory stays what a short line needs. Checked once they have read far
// more than the old reader would have kept.
struct EndlessCase {
    const char* name;
    std::string binary;
    std::vector<std::string> args;
};

void PrintTo(const EndlessCase& c, std::ostream* os) {
    *os << c.name;
}

class EndlessText : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessText, MemoryStaysConstantOnDevZero) {
    const EndlessCase& c = GetParam();
    Sandbox box(SMALL);
    e2e::write_file(box.work + "/HAUPT.TXT", "KOBDIR $k$\r\n");
    e2e::write_file(box.work + "/FUSS.TXT", "\r\n");
    const long long read_enough = 512LL << 20;  // bytes read
    const long long kept_at_most = 160LL << 10; // kB resident at the peak, sanitizers included
    Child child = spawn({c.binary, c.args, box.env(), box.work, Std::null, Std::null});
    const bool far =
        wait_until([&] { return proc_value(child.pid, "io", "rchar:") >= read_enough; });
    const long long peak = proc_value(child.pid, "status", "VmHWM:");
    ::kill(child.pid, SIGTERM);
    finish(child);
    EXPECT_TRUE(far) << c.name << ": read only " << proc_value(child.pid, "io", "rchar:");
    EXPECT_GT(peak, 0) << c.name;
    EXPECT_LT(peak, kept_at_most) << c.name << ": peak " << peak << " kB";
    EXPECT_TRUE(names_with(box.tmp, "KOBDIR").empty()) << c.name;
    EXPECT_TRUE(names_with(box.work, ".kobtmp.").empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Input, EndlessText,
    ::testing::Values(EndlessCase{"a name list", e2e::kobdir_bin(), {"/+/dev/zero"}},
                      EndlessCase{"a name list under /!", e2e::kobdir_bin(), {"/!/dev/zero"}},
                      EndlessCase{"a header template",
                                  e2e::koblist_bin(),
                                  {"/dev/zero", "HAUPT.TXT", "FUSS.TXT", "X.BAT"}},
                      EndlessCase{"a main-block template",
                                  e2e::koblist_bin(),
                                  {"FUSS.TXT", "/dev/zero", "FUSS.TXT", "X.BAT"}}),
    e2e::ByName{});

// Long names of a compared folder get the short names a DOS program sees:
// six characters of the name, "~n" with the first free n, three of the last
// extension; with two digits five characters are left for the name.
TEST(LongNames, TailNumbersAreTheFirstFreeOnes) {
    e2e::TempDir dir;
    for (int i = 1; i <= 12; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "holiday_photo_%05d.jpeg", i);
        e2e::write_file(dir.file(name), "x");
    }
    // A short name that is valid as it stands keeps it and is skipped.
    e2e::write_file(dir.file("HOLIDA~2.JPE"), "x");
    e2e::write_file(dir.file("other long name.text"), "x");
    std::vector<files::DirEntry> entries;
    ASSERT_EQ(files::list_directory(dir.path + "/", entries), 0);
    std::vector<std::string> names;
    for (const files::DirEntry& e : entries) {
        names.push_back(e.name);
    }
    const std::vector<std::string> expected = {
        "HOLIDA~2.JPE", "HOLIDA~1.JPE", "HOLIDA~3.JPE", "HOLIDA~4.JPE", "HOLIDA~5.JPE",
        "HOLIDA~6.JPE", "HOLIDA~7.JPE", "HOLIDA~8.JPE", "HOLIDA~9.JPE", "HOLID~10.JPE",
        "HOLID~11.JPE", "HOLID~12.JPE", "HOLID~13.JPE", "OTHERL~1.TEX",
    };
    EXPECT_EQ(names, expected);
}

} // namespace

namespace {

volatile sig_atomic_t alarms = 0;

void count_alarm(int) {
    alarms = alarms + 1;
}

// A signal that a handler installed before takes (a timer's SIGALRM) does not
// end the program, so the file stays; a signal that ends it still removes it.
TEST(Signals, AHandlerThatWasThereBeforeKeepsTheFile) {
    e2e::TempDir dir;
    const std::string target = dir.file("KOBDIR$$.TMP");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGALRM, count_alarm);
        files::TextOut out;
        files::PrivateId id;
        if (files::create_private_text(out, target, id) != 0) {
            ::_exit(70);
        }
        files::close_text(out);
        process::remove_at_end(target, id.dev, id.ino);
        ::raise(SIGALRM);
        ::raise(SIGALRM);
        struct stat st;
        if (alarms != 2 || ::lstat(target.c_str(), &st) != 0) {
            ::_exit(71);
        }
        ::raise(SIGUSR1);
        ::_exit(72);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGUSR1);
    EXPECT_TRUE(names_with(dir.path, "KOBDIR").empty());
}

} // namespace

#ifdef KOB_BIN_KOBEXPORT

// A catalogue large enough that every walk runs on threads by default, the
// name walk in lanes cut at landmarks sampled from the file.
constexpr int LARGE = 200000;

const std::string READ_ERROR = "Laufzeitfehler 100: Lesefehler (FILES.KOB)";

// A run that ended while its catalogue shrank: its output up to the error is
// what one thread writes for the whole catalogue, up to some line end, and
// the read error comes once, at the end of standard output in dos mode, as
// all of standard error in unix mode. A run that had read everything before
// the cut gives the whole output instead, when that is allowed.
void expect_clean_end(const std::string& what, int status, const std::string& out,
                      const std::string& err, const std::string& whole, bool unix,
                      bool may_finish) {
    ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    if (may_finish && code == 0) {
        EXPECT_EQ(out, whole) << what;
        EXPECT_EQ(err, "") << what;
        return;
    }
    ASSERT_EQ(code, 100) << what;
    std::string before = out;
    if (unix) {
        EXPECT_EQ(err, READ_ERROR + "\n") << what;
    } else {
        const std::string report = READ_ERROR + "\r\n";
        ASSERT_GE(out.size(), report.size()) << what;
        ASSERT_EQ(out.substr(out.size() - report.size()), report) << what;
        before = out.substr(0, out.size() - report.size());
        EXPECT_EQ(err, "") << what;
    }
    ASSERT_LE(before.size(), whole.size()) << what;
    EXPECT_TRUE(whole.compare(0, before.size(), before) == 0)
        << what << ": the output is no prefix of the output of one thread";
    const std::string line_end = unix ? "\n" : "\r\n";
    EXPECT_TRUE(before.empty() || (before.size() >= line_end.size() &&
                                   before.substr(before.size() - line_end.size()) == line_end))
        << what << ": the output ends inside a line";
}

struct ShrinkCase {
    const char* name;
    std::string binary;
    std::vector<std::string> args;
    bool unix;
    // The listing holds far more than a pipe and the threads' window: it
    // always reads on after the cut. The others may be through before it.
    bool fills_pipe;
};

// The whole output of one thread on the whole catalogue.
std::string one_thread_output(const Sandbox& box, const ShrinkCase& c) {
    e2e::Env env = box.env();
    env.push_back({"KOB_THREADS", "1"});
    if (c.unix) {
        env.push_back({"KOBTEXT", "unix"});
        env.erase(std::find(env.begin(), env.end(),
                            std::make_pair(std::string("KOBTEXT"), std::string("dos"))));
    }
    const e2e::Result r = e2e::run(c.binary, c.args, env, box.work);
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    return r.out;
}

e2e::Env mode_env(const Sandbox& box, bool unix) {
    e2e::Env env = box.env();
    if (unix) {
        for (auto& [k, v] : env) {
            if (k == "KOBTEXT") {
                v = "unix";
            }
        }
    }
    return env;
}

// NAMEN.TXT in the work folder: names the catalogue does not hold, enough
// for a comparison whose output fills a pipe many times over.
void write_new_names(const Sandbox& box) {
    std::string names;
    for (int i = 0; i < LARGE / 2; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "N%07d.NEU\r\n", i);
        names += line;
    }
    e2e::write_file(box.work + "/NAMEN.TXT", names);
}

// A large catalogue and NAMEN.TXT, made once for a suite: the cases that cut
// FILES.KOB put it back whole first.
template <class Row> class OnLargeCatalogue : public ::testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() {
        box = std::make_unique<Sandbox>(LARGE);
        write_new_names(*box);
        files_kob = box->kat + "/FILES.KOB";
        whole_file = e2e::read_file(files_kob);
    }
    static void TearDownTestSuite() { box.reset(); }
    static inline std::unique_ptr<Sandbox> box;
    static inline std::string files_kob;
    static inline std::string whole_file;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ThreadedCut : public OnLargeCatalogue<ShrinkCase> {};

// FILES.KOB cut short at several places while the programs walk it with
// their default threads: never more than the one read error, never a line of
// another thread's work out of its place, nothing left behind.
TEST_P(ThreadedCut, OutputIsAPrefixOfOneThreadsAndOneReadError) {
    const ShrinkCase& c = GetParam();
    const Sandbox& box = *ThreadedCut::box;
    const off_t cuts[] = {0, 20 * 1000 * 1000, static_cast<off_t>(whole_file.size() / 2)};
    e2e::write_file(files_kob, whole_file);
    const std::string whole = one_thread_output(box, c);
    for (const off_t cut : cuts) {
        for (int run = 0; run < 3; ++run) {
            const std::string what = std::string(c.name) + ", cut at " + std::to_string(cut) +
                                     ", run " + std::to_string(run);
            e2e::write_file(files_kob, whole_file);
            const Start s{c.binary, c.args, mode_env(box, c.unix), box.work};
            Limits x;
            x.err_file = box.dir.file("err.txt");
            Child child = spawn(s, x);
            if (c.fills_pipe) {
                ASSERT_TRUE(wait_until([&] { return pipe_full(child.out); })) << what;
            } else {
                // Some time into the run, different for each run.
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + 4 * run));
            }
            ASSERT_EQ(::truncate(files_kob.c_str(), cut), 0);
            std::string out;
            const int status = finish(child, &out);
            expect_clean_end(what, status, out, e2e::read_file(x.err_file), whole, c.unix,
                             !c.fills_pipe);
            EXPECT_TRUE(names_with(box.tmp, "KOBDIR").empty()) << what;
            EXPECT_TRUE(names_with(box.tmp, ".kobdir").empty()) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShrinkingCatalogue, ThreadedCut,
    ::testing::Values(
        ShrinkCase{"listing, dos", e2e::kobdir_bin(), {"*.*"}, false, true},
        ShrinkCase{"listing, unix", e2e::kobdir_bin(), {"*.*"}, true, true},
        ShrinkCase{
            "listing with disks and groups, dos", e2e::kobdir_bin(), {"*.*", "/i"}, false, true},
        ShrinkCase{
            "listing of a few letters, unix", e2e::kobdir_bin(), {"A*.*", "M*.*"}, true, false},
        ShrinkCase{"comparison, dos", e2e::kobdir_bin(), {"/!NAMEN.TXT"}, false, false},
        ShrinkCase{"statistics, dos", e2e::kobstat_bin(), {"/s"}, false, false},
        ShrinkCase{"statistics, unix", e2e::kobstat_bin(), {"/s"}, true, false},
        ShrinkCase{"CSV export, unix", KOB_BIN_KOBEXPORT, {"-f", "csv"}, true, false},
        ShrinkCase{"JSON Lines export, unix", KOB_BIN_KOBEXPORT, {"-f", "jsonl"}, true, false}),
    e2e::ByName{});

struct ExportCut {
    const char* name; // the output file
    bool existing;    // an older file of that name is there
};

void PrintTo(const ExportCut& c, std::ostream* os) {
    *os << c.name << (c.existing ? ", over a file" : "");
}

class ExportCutShort : public OnLargeCatalogue<ExportCut> {};

// An export into a file while FILES.KOB shrinks: it is made whole or not at
// all, and an existing file stays as it was.
TEST_P(ExportCutShort, AnExportFileIsWholeOrUntouched) {
    const char* const name = GetParam().name;
    const bool existing = GetParam().existing;
    const Sandbox& box = *ExportCutShort::box;
    for (int run = 0; run < 4; ++run) {
        const std::string what =
            std::string(name) + (existing ? ", over a file" : "") + ", run " + std::to_string(run);
        e2e::write_file(files_kob, whole_file);
        const std::string target = box.work + "/" + name;
        ::unlink(target.c_str());
        if (existing) {
            e2e::write_file(target, "vorher");
        }
        const Start s{KOB_BIN_KOBEXPORT, {"-o", name}, box.env(), box.work};
        Limits x;
        x.err_file = box.dir.file("err.txt");
        Child child = spawn(s, x);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 10 * run));
        ASSERT_EQ(::truncate(files_kob.c_str(), 20 * 1000 * 1000), 0);
        std::string out;
        const int status = finish(child, &out);
        ASSERT_TRUE(WIFEXITED(status)) << what;
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == 100) << what << ": exit " << code;
        if (code == 100) {
            EXPECT_EQ(out, READ_ERROR + "\r\n") << what;
            if (existing) {
                EXPECT_EQ(e2e::read_file(target), "vorher") << what;
            } else {
                EXPECT_FALSE(std::filesystem::exists(target)) << what;
            }
        } else {
            EXPECT_NE(e2e::read_file(target), "vorher") << what;
        }
        EXPECT_TRUE(names_with(box.work, ".kobtmp").empty()) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(ShrinkingCatalogue, ExportCutShort,
                         ::testing::Values(ExportCut{"out.db", false}, ExportCut{"out.db", true},
                                           ExportCut{"out.csv", false}, ExportCut{"out.csv", true},
                                           ExportCut{"out.jsonl", false},
                                           ExportCut{"out.jsonl", true}),
                         [](const ::testing::TestParamInfo<ExportCut>& info) {
                             return e2e::case_name(info.param.name) +
                                    (info.param.existing ? "_over_a_file" : "");
                         });

// ---- short of memory or of threads ----

struct ShortRun {
    const char* name;
    std::string binary;
    std::vector<std::string> args;
    std::string file; // the output file, else standard output
};

struct Limit {
    const char* name;
    rlim_t address_space, processes;
};

struct ShortCase {
    ShortRun run;
    Limit limit;
};

void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.run.name << ", " << c.limit.name;
}

std::vector<ShortCase> short_cases() {
    const std::vector<ShortRun> table = {
        {"listing", e2e::kobdir_bin(), {"*.*", "/i"}, ""},
        {"statistics", e2e::kobstat_bin(), {"/s"}, ""},
        {"comparison", e2e::kobdir_bin(), {"/+KAT.TXT"}, ""},
        {"SQLite export", KOB_BIN_KOBEXPORT, {"-o", "x.db"}, "x.db"},
        {"CSV export", KOB_BIN_KOBEXPORT, {"-o", "x.csv"}, "x.csv"},
        {"JSON Lines export", KOB_BIN_KOBEXPORT, {"-o", "x.jsonl"}, "x.jsonl"},
    };
    const std::vector<Limit> limits = {
        {"one process", RLIM_INFINITY, 1},
        {"address space of 150 MB", 150u << 20, RLIM_INFINITY},
        {"address space of 100 MB", 100u << 20, RLIM_INFINITY},
        // Enough for one thread, and for the workers to start and then
        // run short, so that the main thread goes on alone.
        {"address space of 60 MB", 60u << 20, RLIM_INFINITY},
        {"address space of 50 MB", 50u << 20, RLIM_INFINITY},
    };
    std::vector<ShortCase> cases;
    for (const ShortRun& r : table) {
        for (const Limit& l : limits) {
            // SQLite's page cache alone needs more than 100 MB here, on one
            // thread as on many: it reports that as its own failure.
            if (r.file == "x.db" && l.address_space < (150u << 20)) {
                continue;
            }
            cases.push_back({r, l});
        }
    }
    return cases;
}

// The large catalogue open to another user, and names of the catalogue and
// names not in it for the comparison; what one thread gives for each run,
// found once per run for the suite.
class RunningShort : public ::testing::TestWithParam<ShortCase> {
  protected:
    static void SetUpTestSuite() {
        if (e2e::SANITIZED) {
            return;
        }
        box = std::make_unique<Sandbox>(LARGE);
        // The child, run as another user, must reach the catalogue.
        ::chmod(box->dir.path.c_str(), 0755);
        for (const char* sub : {"kat", "work", "tmp"}) {
            ::chmod(box->dir.file(sub).c_str(), 0777);
        }
        std::string names;
        for (int i = 0; i < 2000; ++i) {
            names += "X" + std::to_string(i) + ".NEU\r\n";
        }
        e2e::write_file(box->work + "/KAT.TXT", names);
    }
    static void TearDownTestSuite() {
        alone_runs.clear();
        box.reset();
    }
    struct Alone {
        e2e::Result result;
        std::string file;
    };
    // The run on one thread, its standard output and its output file.
    static const Alone& alone(const ShortRun& c) {
        auto found = alone_runs.find(c.name);
        if (found == alone_runs.end()) {
            e2e::Env one = box->env();
            one.push_back({"KOB_THREADS", "1"});
            Alone a{e2e::run(c.binary, c.args, one, box->work), ""};
            a.file = c.file.empty() ? "" : e2e::read_file(box->work + "/" + c.file);
            found = alone_runs.emplace(c.name, std::move(a)).first;
        }
        return found->second;
    }
    static inline std::unique_ptr<Sandbox> box;
    static inline std::map<std::string, Alone> alone_runs;
};

// Short of memory or of threads, the programs do what one thread does: the
// same output, exit 0, never an abort.
TEST_P(RunningShort, TheOutputOfOneThread) {
    if (e2e::SANITIZED) {
        GTEST_SKIP() << "a sanitizer needs the address space and the threads that the limits "
                        "take away";
    }
    const Sandbox& box = *RunningShort::box;
    const uid_t nobody = 65534;
    const ShortRun& c = GetParam().run;
    const Limit& l = GetParam().limit;
    const e2e::Result& alone = RunningShort::alone(c).result;
    ASSERT_EQ(alone.code, 0) << c.name << ": " << alone.err;
    const std::string& alone_file = RunningShort::alone(c).file;
    const bool root = ::geteuid() == 0;
    const std::string what = std::string(c.name) + ", " + l.name;
    if (!c.file.empty()) {
        ::unlink((box.work + "/" + c.file).c_str());
    }
    const Start s{c.binary, c.args, box.env(), box.work};
    Limits x;
    x.err_file = box.dir.file("err.txt");
    x.address_space = l.address_space;
    x.processes = l.processes;
    // A limit of processes holds for a user that is not root.
    x.user = l.processes != RLIM_INFINITY && root ? nobody : 0;
    Child child = spawn(s, x);
    std::string out;
    const int status = finish(child, &out);
    ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << what << ": " << e2e::read_file(x.err_file);
    EXPECT_EQ(out, alone.out) << what;
    if (!c.file.empty() && c.file != "x.db") {
        EXPECT_EQ(e2e::read_file(box.work + "/" + c.file), alone_file) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, RunningShort, ::testing::ValuesIn(short_cases()),
                         [](const ::testing::TestParamInfo<ShortCase>& info) {
                             return e2e::case_name(std::string(info.param.run.name) + " " +
                                                   info.param.limit.name);
                         });

// Disks whose rows fill a batch of the export many times over: a batch goes
// on where its rows stopped, and one given back for want of memory goes
// back there, with its disk's columns made anew. At these limits (on 15
// processors) the workers, then the main thread, run short in the middle of
// such a disk.
struct LargeDisksCase {
    const char* name;
    const char* format;
    rlim_t address_space;
};

void PrintTo(const LargeDisksCase& c, std::ostream* os) {
    *os << c.name;
}

class RunningShortOnLargeDisks : public ::testing::TestWithParam<LargeDisksCase> {
  protected:
    static void SetUpTestSuite() {
        if (e2e::SANITIZED) {
            return;
        }
        std::string d;
        for (int g = 0; g < 2; ++g) {
            d += "group G" + std::to_string(g) + " | Gruppe " + std::to_string(g) + "\n";
            for (int k = 0; k < 3; ++k) {
                d += "disk D" + std::to_string(g) + std::to_string(k) + " | A | Schrank\n";
                const int files = k == 1 ? 3 : 30000;
                for (int i = 0; i < files; ++i) {
                    const std::string n = std::to_string(i);
                    d += "file F" + n + ".TXT | " + std::to_string(i * 7) +
                         " | 01.02.1995 | Kommentar " + n + "\n";
                }
            }
        }
        box = std::make_unique<Sandbox>(d);
    }
    static void TearDownTestSuite() { box.reset(); }
    static inline std::unique_ptr<Sandbox> box;
};

TEST_P(RunningShortOnLargeDisks, TheOutputOfOneThread) {
    if (e2e::SANITIZED) {
        GTEST_SKIP() << "a sanitizer needs the address space that the limit takes away";
    }
    const LargeDisksCase& c = GetParam();
    const Sandbox& box = *RunningShortOnLargeDisks::box;
    const std::vector<std::string> args = {"-f", c.format};
    e2e::Env one = box.env();
    one.push_back({"KOB_THREADS", "1"});
    const e2e::Result alone = e2e::run(KOB_BIN_KOBEXPORT, args, one, box.work);
    ASSERT_EQ(alone.code, 0) << alone.err;
    Limits x;
    x.err_file = box.dir.file("err.txt");
    x.address_space = c.address_space;
    Child child = spawn(Start{KOB_BIN_KOBEXPORT, args, box.env(), box.work}, x);
    std::string out;
    const int status = finish(child, &out);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": " << e2e::read_file(x.err_file);
    EXPECT_EQ(out.size(), alone.out.size()) << c.name;
    EXPECT_TRUE(out == alone.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RunningShortOnLargeDisks,
    ::testing::Values(LargeDisksCase{"CSV at 60 MB", "csv", 60u << 20},
                      LargeDisksCase{"JSON Lines at 40 MB", "jsonl", 40u << 20},
                      LargeDisksCase{"JSON Lines at 80 MB", "jsonl", 80u << 20},
                      LargeDisksCase{"JSON Lines at 60 MB", "jsonl", 60u << 20}),
    e2e::ByName{});

// Where no thread starts, the full-text index of each partition is built
// on the main thread before the next partition is opened: over several
// partitions the database is the same, byte for byte, as the one written
// with its builder beside the inserts.
TEST(RunningShortOfThreads, AnIndexOverSeveralPartitionsIsTheSame) {
    if (e2e::SANITIZED) {
        GTEST_SKIP() << "a sanitizer needs the threads that the limit takes away";
    }
    Sandbox box(20000, 3);
    ::chmod(box.dir.path.c_str(), 0755);
    for (const char* sub : {"kat", "work", "tmp"}) {
        ::chmod(box.dir.file(sub).c_str(), 0777);
    }
    const e2e::Result beside =
        e2e::run(KOB_BIN_KOBEXPORT, {"-o", "beside.db"}, box.env(), box.work);
    ASSERT_EQ(beside.code, 0) << beside.err;
    Limits x;
    x.err_file = box.dir.file("err.txt");
    x.processes = 1;
    // A limit of processes holds for a user that is not root.
    x.user = ::geteuid() == 0 ? 65534 : 0;
    Child child = spawn({KOB_BIN_KOBEXPORT, {"-o", "alone.db"}, box.env(), box.work}, x);
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << e2e::read_file(x.err_file);
    const std::string one = e2e::read_file(box.work + "/beside.db");
    const std::string other = e2e::read_file(box.work + "/alone.db");
    EXPECT_EQ(other.size(), one.size());
    EXPECT_TRUE(other == one);
}

// ---- the ends a program can meet while its threads walk ----

// A signal, a reader that goes away, a full disk, a damaged chain met while
// the full-text index is being built. Each ends as it would with one thread,
// nothing left behind.
struct EndCase {
    const char* name;
    std::string binary;
    std::vector<std::string> args;
    int signal; // sent once the pipe is full; 0: none
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class SignalWhileThreadsRun : public OnLargeCatalogue<EndCase> {};

TEST_P(SignalWhileThreadsRun, EndsAsWithOneThread) {
    const EndCase& c = GetParam();
    const Sandbox& box = *SignalWhileThreadsRun::box;
    Child child = spawn({c.binary, c.args, box.env(), box.work});
    ASSERT_TRUE(wait_until([&] { return pipe_full(child.out); })) << c.name;
    ::kill(child.pid, c.signal);
    const int status = finish(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    EXPECT_TRUE(names_with(box.tmp, "KOBDIR").empty()) << c.name;
    EXPECT_TRUE(names_with(box.tmp, ".kobdir").empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EndsWhileThreadsRun, SignalWhileThreadsRun,
    ::testing::Values(
        EndCase{"SIGINT during a listing", e2e::kobdir_bin(), {"*.*", "/i"}, SIGINT},
        EndCase{"SIGTERM during a listing", e2e::kobdir_bin(), {"*.*"}, SIGTERM},
        EndCase{"SIGTERM during a comparison", e2e::kobdir_bin(), {"/!NAMEN.TXT"}, SIGTERM},
        EndCase{"SIGINT during a CSV export", KOB_BIN_KOBEXPORT, {"-f", "csv"}, SIGINT}),
    e2e::ByName{});

class ReaderGoneWhileThreadsRun : public OnLargeCatalogue<EndCase> {};

// A reader that goes away: the end by SIGPIPE, without a word.
TEST_P(ReaderGoneWhileThreadsRun, EndsAsWithOneThread) {
    const EndCase& c = GetParam();
    const Sandbox& box = *ReaderGoneWhileThreadsRun::box;
    Limits x;
    x.err_file = box.dir.file("err.txt");
    Child child = spawn({c.binary, c.args, box.env(), box.work}, x);
    ASSERT_TRUE(wait_until([&] { return pipe_full(child.out); })) << c.name;
    ::close(child.out);
    child.out = -1;
    const int status = finish(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE) << c.name;
    EXPECT_EQ(e2e::read_file(x.err_file), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EndsWhileThreadsRun, ReaderGoneWhileThreadsRun,
    ::testing::Values(EndCase{"a listing", e2e::kobdir_bin(), {"*.*", "/i"}, 0},
                      EndCase{"a JSON Lines export", KOB_BIN_KOBEXPORT, {"-f", "jsonl"}, 0}),
    e2e::ByName{});

class FullDiskWhileThreadsRun : public OnLargeCatalogue<EndCase> {};

// A full disk: the write error, once, on standard error.
TEST_P(FullDiskWhileThreadsRun, EndsAsWithOneThread) {
    const EndCase& c = GetParam();
    const Sandbox& box = *FullDiskWhileThreadsRun::box;
    Limits x;
    x.out_file = "/dev/full";
    x.err_file = box.dir.file("err.txt");
    Child child = spawn({c.binary, c.args, box.env(), box.work, Std::null, Std::null}, x);
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 101) << c.name;
    const std::string err = e2e::read_file(x.err_file);
    EXPECT_EQ(err.rfind("Laufzeitfehler 101: Schreibfehler", 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": " << err;
}

INSTANTIATE_TEST_SUITE_P(
    EndsWhileThreadsRun, FullDiskWhileThreadsRun,
    ::testing::Values(EndCase{"a listing", e2e::kobdir_bin(), {"*.*", "/i"}, 0},
                      EndCase{"statistics", e2e::kobstat_bin(), {"/s"}, 0},
                      EndCase{"a CSV export", KOB_BIN_KOBEXPORT, {"-f", "csv"}, 0}),
    e2e::ByName{});

// A file chain that leaves the file late in the walk: the full-text index
// meets it while it is built beside the inserts. The case is whether an
// older x.db is there.
class DamagedChainWhileIndexing : public OnLargeCatalogue<bool> {
  protected:
    static void SetUpTestSuite() {
        OnLargeCatalogue<bool>::SetUpTestSuite();
        std::string files = whole_file;
        const std::size_t records = files.size() / KOBFILES_SIZE;
        for (std::size_t rec = records - 50; rec < records; rec += 7) {
            kobformat::put_i32(reinterpret_cast<unsigned char*>(
                                   &files[rec * KOBFILES_SIZE + KOBFILES_DISKNEXT_AT]),
                               static_cast<std::int32_t>(records + 5));
        }
        e2e::write_file(files_kob, files);
    }
};

TEST_P(DamagedChainWhileIndexing, EndsAsWithOneThread) {
    const bool existing = GetParam();
    const Sandbox& box = *DamagedChainWhileIndexing::box;
    const std::string target = box.work + "/x.db";
    ::unlink(target.c_str());
    if (existing) {
        e2e::write_file(target, "vorher");
    }
    const e2e::Result r = e2e::run(KOB_BIN_KOBEXPORT, {"-o", "x.db"}, box.env(), box.work);
    EXPECT_EQ(r.code, 100) << r.err;
    EXPECT_EQ(r.out, READ_ERROR + "\r\n");
    if (existing) {
        EXPECT_EQ(e2e::read_file(target), "vorher");
    } else {
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    EXPECT_TRUE(names_with(box.work, ".kobtmp").empty());
}

INSTANTIATE_TEST_SUITE_P(EndsWhileThreadsRun, DamagedChainWhileIndexing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OverAFile" : "NoFileBefore");
                         });

#endif
