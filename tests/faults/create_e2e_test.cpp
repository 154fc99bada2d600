// The files the programs create, under another user's hand: what lies under
// the name changes at each step of the create, a name in another case is
// planted beforehand, the program is killed before its file takes its place,
// and a name list is a pipe whose writer comes late.
#include "tests/faults/hostile.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hostile::Child;
using hostile::finish;
using hostile::holds_unnamed_file;
using hostile::names_with;
using hostile::Sandbox;
using hostile::SMALL;
using hostile::spawn;

// The second user of the machine; -1 when there is none.
uid_t nobody() {
    const passwd* pw = ::getpwnam("nobody");
    return pw != nullptr ? pw->pw_uid : static_cast<uid_t>(-1);
}

// The names in a folder, in byte order, without "." and "..".
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names = names_with(dir, "");
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n == "." || n == ".."; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat lstat_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

mode_t umask_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A program that creates a file, and what that file holds when it is made.
struct Creator {
    const char* name;
    std::function<std::vector<std::string>(const std::string& target)> args;
    std::string binary;
};

std::vector<Creator> creators() {
    return {
        {"koblist",
         [](const std::string& t) {
             return std::vector<std::string>{"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", t};
         },
         e2e::koblist_bin()},
        {"kobexport",
         [](const std::string& t) {
             return std::vector<std::string>{"-f", "csv", "-o", t};
         },
         KOB_BIN_KOBEXPORT},
    };
}

// The catalogue, the templates, and what each program writes: the batch file
// of these templates, and the export as written to a fresh name elsewhere.
struct Setting {
    Sandbox box{SMALL};
    std::string batch = "@ECHO OFF\r\n";
    std::string exported;
    std::string victim = box.dir.file("victim.txt");
    Setting() {
        e2e::write_file(box.work + "/KOPF.TXT", batch);
        e2e::write_file(box.work + "/HAUPT.TXT", "");
        e2e::write_file(box.work + "/FUSS.TXT", "");
        const e2e::Result r =
            e2e::run(KOB_BIN_KOBEXPORT, {"-f", "csv", "-o", "ref.csv"}, box.env(), box.work);
        EXPECT_EQ(r.code, 0);
        exported = e2e::read_file(box.work + "/ref.csv");
        ::unlink((box.work + "/ref.csv").c_str());
        EXPECT_NE(exported.find("PKZIP.EXE"), std::string::npos);
    }
    std::string made_by(const Creator& c) const {
        return std::string(c.name) == "koblist" ? batch : exported;
    }
    // A root-only file outside the folder, the one a link leads to.
    void plant_victim() const {
        e2e::write_file(victim, "geheim\n");
        ::chmod(victim.c_str(), 0600);
    }
    void victim_untouched(const std::string& what) const {
        EXPECT_EQ(e2e::read_file(victim), "geheim\n") << what;
        EXPECT_EQ(lstat_of(victim).st_mode & 07777, 0600u) << what;
    }
};

// Runs the program until it stops at the step, lets act change the folder,
// lets it go on and returns its wait status.
int run_stopped_at(const Setting& s, const Creator& c, const std::string& target,
                   const std::string& step, const std::function<void()>& act,
                   std::string* out = nullptr) {
    e2e::Env env = s.box.env();
    env.emplace_back("KOB_CREATE_STOP", step);
    Child child = spawn({c.binary, c.args(target), env, s.box.work});
    int status = 0;
    if (::waitpid(child.pid, &status, WUNTRACED) != child.pid || !WIFSTOPPED(status)) {
        // It ended without coming to the step; status is its end.
        ADD_FAILURE() << c.name << " did not stop at " << step;
        ::close(child.out);
        return status;
    }
    act();
    ::kill(child.pid, SIGCONT);
    return finish(child, out);
}

// ---- what lies under the name changes while the file is made ----

struct SwapCase {
    const char* name;
    const char* step; // where the program stops: "temp" or "rename"
    const char* swap; // "link", "directory" or "foreign file"
    mode_t dir_mode;  // 01777: shared with the sticky bit; 0755: ordinary
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SwapCase> swap_cases() {
    std::vector<SwapCase> cases;
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const char* step : {"temp", "rename"}) {
            for (const char* swap : {"link", "directory", "foreign file"}) {
                for (const char* dir : {"sticky", "ordinary"}) {
                    n.push_back(std::string(swap) + " before " + step + " in " + dir + " folder");
                }
            }
        }
        return n;
    }();
    std::size_t i = 0;
    for (const char* step : {"temp", "rename"}) {
        for (const char* swap : {"link", "directory", "foreign file"}) {
            for (mode_t dir : {mode_t{01777}, mode_t{0755}}) {
                cases.push_back({names[i++].c_str(), step, swap, dir});
            }
        }
    }
    return cases;
}

class SwappedTarget : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwappedTarget, TheLinkedFileIsNeverTouchedAndTheResultIsTheNewFileOrAnError) {
    const SwapCase& c = GetParam();
    const std::string swap = c.swap;
    const uid_t other = nobody();
    if (swap == "foreign file" && (::geteuid() != 0 || other == static_cast<uid_t>(-1))) {
        GTEST_SKIP() << "a file of another user needs root and a second user";
    }
    Setting s;
    for (const Creator& p : creators()) {
        const std::string what = std::string(p.name) + ", " + c.name;
        const std::string dir = s.box.dir.file("out");
        std::filesystem::remove_all(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);
        const std::string target = dir + "/OUT.TXT";
        e2e::write_file(target, "alt\n"); // the user's own old file
        s.plant_victim();
        const uid_t owner =
            ::geteuid() == 0 && other != static_cast<uid_t>(-1) ? other : ::geteuid();
        const auto act = [&] {
            std::filesystem::remove_all(target);
            if (swap == "link") {
                ASSERT_EQ(::symlink(s.victim.c_str(), target.c_str()), 0);
                if (owner != ::geteuid()) {
                    ASSERT_EQ(::lchown(target.c_str(), owner, owner), 0);
                }
            } else if (swap == "directory") {
                ASSERT_EQ(::mkdir(target.c_str(), 0777), 0);
            } else {
                e2e::write_file(target, "fremd\n");
                ASSERT_EQ(::chown(target.c_str(), owner, owner), 0);
                ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
            }
        };
        std::string out;
        const int status = run_stopped_at(s, p, target, c.step, act, &out);
        ASSERT_TRUE(WIFEXITED(status)) << what;
        s.victim_untouched(what);
        EXPECT_TRUE(names_with(dir, ".kobtmp.").empty()) << what;
        const struct stat st = lstat_of(target);
        if (WEXITSTATUS(status) == 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
            EXPECT_EQ(st.st_uid, ::geteuid()) << what;
            EXPECT_EQ(st.st_mode & 07000, 0u) << what;
            EXPECT_EQ(e2e::read_file(target), s.made_by(p)) << what;
        } else {
            // The create error, and what was put there stays as it was.
            if (swap == "link") {
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
            } else if (swap == "directory") {
                EXPECT_TRUE(S_ISDIR(st.st_mode)) << what;
            } else {
                EXPECT_EQ(e2e::read_file(target), "fremd\n") << what;
                EXPECT_EQ(st.st_uid, owner) << what;
            }
            EXPECT_NE(out.find("Laufzeitfehler"), std::string::npos) << what << ": " << out;
        }
        // A directory cannot be replaced by a file: that one always fails.
        if (swap == "directory") {
            EXPECT_NE(WEXITSTATUS(status), 0) << what;
        }
        // A link is an entry like any other: the rename replaces it.
        if (swap == "link") {
            EXPECT_EQ(WEXITSTATUS(status), 0) << what << ": " << out;
        }
        ::chmod(dir.c_str(), 0700);
    }
}

INSTANTIATE_TEST_SUITE_P(Create, SwappedTarget, ::testing::ValuesIn(swap_cases()), e2e::ByWords{});

// ---- a name in another case, planted beforehand ----

struct VariantCase {
    std::string name;
    bool own;      // the planted file is the user's (else another user's)
    mode_t mode;   // of the planted file
    bool sticky;   // the folder is shared with the sticky bit (else ordinary)
    bool replaced; // the planted file is the one the new file replaces
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<VariantCase> variant_cases() {
    std::vector<VariantCase> cases;
    for (bool own : {false, true}) {
        for (mode_t mode : {mode_t{0777}, mode_t{04755}, mode_t{06777}}) {
            for (bool sticky : {true, false}) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
                cases.push_back({std::string(own ? "own" : "other") + " file " + octal + " in " +
                                     (sticky ? "sticky" : "ordinary") + " folder",
                                 own, mode, sticky, own && !sticky});
            }
        }
    }
    return cases;
}

class PlantedVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(PlantedVariant, TakenOnlyWhenTheUsersOwnAndNeverWithItsSpecialBits) {
    const VariantCase& c = GetParam();
    const uid_t other = nobody();
    if (::geteuid() != 0 || other == static_cast<uid_t>(-1)) {
        GTEST_SKIP() << "a file of another user needs root and a second user";
    }
    Setting s;
    for (const Creator& p : creators()) {
        const std::string what = std::string(p.name) + ", " + c.name;
        const std::string dir = s.box.dir.file("st");
        std::filesystem::remove_all(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string planted = dir + "/Out.Txt";
        const std::string given = dir + "/OUT.TXT";
        e2e::write_file(planted, "gepflanzt\n");
        if (!c.own) {
            ASSERT_EQ(::chown(planted.c_str(), other, other), 0);
        }
        ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0); // after chown, which drops them
        ASSERT_EQ(::chmod(dir.c_str(), c.sticky ? 01777 : 0755), 0);

        const e2e::Result r = e2e::run(p.binary, p.args("../st/OUT.TXT"), s.box.env(), s.box.work);
        ASSERT_EQ(r.code, 0) << what << ": " << r.out;
        const std::string made = c.replaced ? planted : given;
        EXPECT_EQ(e2e::read_file(made), s.made_by(p)) << what;
        const struct stat st = lstat_of(made);
        EXPECT_EQ(st.st_uid, 0u) << what;
        EXPECT_EQ(st.st_mode & 07777, c.replaced ? c.mode & 0777 : umask_mode()) << what;
        if (c.replaced) {
            EXPECT_EQ(listing(dir), std::vector<std::string>{"Out.Txt"}) << what;
        } else {
            EXPECT_EQ(listing(dir), (std::vector<std::string>{"OUT.TXT", "Out.Txt"})) << what;
            const struct stat old = lstat_of(planted);
            EXPECT_EQ(e2e::read_file(planted), "gepflanzt\n") << what;
            EXPECT_EQ(old.st_mode & 07777, c.mode) << what;
            EXPECT_EQ(old.st_uid, c.own ? 0u : other) << what;
        }
        ::chmod(dir.c_str(), 0700);
    }
}

INSTANTIATE_TEST_SUITE_P(Create, PlantedVariant, ::testing::ValuesIn(variant_cases()),
                         e2e::ByWords{});

// ---- killed before the database takes its place ----

struct KillCase {
    const char* name;
    const char* step;
    bool old_target; // a database of an earlier run is there
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledExport : public ::testing::TestWithParam<KillCase> {};

// SIGKILL cannot be caught: the file being written must have no name to leave.
TEST_P(KilledExport, NothingIsLeftBesideTheTarget) {
    const KillCase& c = GetParam();
    Setting s;
    const std::string target = s.box.work + "/kob.db";
    if (c.old_target) {
        e2e::write_file(target, "die alte Datenbank\n");
    }
    const std::vector<std::string> before = listing(s.box.work);
    e2e::Env env = s.box.env();
    env.emplace_back("KOB_CREATE_STOP", c.step);
    Child child = spawn({KOB_BIN_KOBEXPORT, {"-o", "kob.db"}, env, s.box.work});
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, WUNTRACED), child.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << c.name;
    if (std::string(c.step) == "rename") {
        // The whole database is written by now, without a name.
        EXPECT_TRUE(holds_unnamed_file(child.pid, s.box.work)) << c.name;
    }
    ::kill(child.pid, SIGKILL);
    status = finish(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << c.name;
    EXPECT_EQ(listing(s.box.work), before) << c.name;
    if (c.old_target) {
        EXPECT_EQ(e2e::read_file(target), "die alte Datenbank\n") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Create, KilledExport,
    ::testing::Values(KillCase{"before the file is made", "temp", false},
                      KillCase{"written, before it takes its place", "rename", false},
                      KillCase{"written, before it replaces the old one", "rename", true}),
    e2e::ByWords{});

// ---- a name list from a pipe whose writer comes late ----

TEST(NameListPipe, TheListerWaitsForALateWriter) {
    Setting s;
    const std::string names = "A.EXE\r\nFEHLT.TXT\r\nPKZIP.EXE\r\n";
    e2e::write_file(s.box.work + "/LISTE.TXT", names);
    const std::string fifo = s.box.work + "/PIPE.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string option : {"/+", "/-", "/!"}) {
        const e2e::Result from_file =
            e2e::run(e2e::kobdir_bin(), {option + "LISTE.TXT"}, s.box.env(), s.box.work);
        Child child = spawn({e2e::kobdir_bin(), {option + "PIPE.TXT"}, s.box.env(), s.box.work});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // A writer that does not wait: it finds its reader only while the
        // lister is still there, waiting in its open.
        int writer = -1;
        EXPECT_TRUE(hostile::wait_until([&] {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        })) << option;
        if (writer >= 0) {
            EXPECT_EQ(::write(writer, names.data(), names.size()),
                      static_cast<ssize_t>(names.size()));
            ::close(writer);
        }
        std::string out;
        const int status = finish(child, &out);
        ASSERT_TRUE(WIFEXITED(status)) << option;
        EXPECT_EQ(WEXITSTATUS(status), from_file.code) << option;
        // The list read from the pipe gives what the same list in a file gives
        // (the listing names the list, so that name is the one to differ).
        std::string expected = from_file.out;
        for (std::size_t at = expected.find("LISTE.TXT"); at != std::string::npos;
             at = expected.find("LISTE.TXT", at)) {
            expected.replace(at, 9, "PIPE.TXT");
        }
        EXPECT_EQ(out, expected) << option;
    }
}

} // namespace
