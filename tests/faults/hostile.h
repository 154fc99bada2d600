#pragma once
// What the tests of programs under hostile conditions share: programs started
// in the background (from tests/support/child.h) so that a test can act on
// them while they run, a catalogue with its configuration, and looks into
// folders and processes.
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hostile {

// Programs started in the background (tests/support/child.h).
using e2e::Child;
using e2e::finish;
using e2e::Limits;
using e2e::spawn;
using e2e::Start;
using e2e::Std;

// Waits until the condition holds; false after 20 s (the test then fails,
// and the child is stopped).
inline bool wait_until(const std::function<bool()>& ready) {
    for (int i = 0; i < 2000; ++i) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Names in a folder that begin with the prefix.
inline std::vector<std::string> names_with(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::string(e->d_name).rfind(prefix, 0) == 0) {
                names.push_back(e->d_name);
            }
        }
        ::closedir(d);
    }
    return names;
}

// Whether the process holds a file open in the folder that has no name there
// (made with O_TMPFILE, or removed since).
inline bool holds_unnamed_file(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    bool found = false;
    if (DIR* d = ::opendir(fds.c_str())) {
        while (dirent* e = ::readdir(d)) {
            char target[4096];
            const ssize_t n =
                ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) {
                continue;
            }
            const std::string t(target, static_cast<std::size_t>(n));
            const std::string deleted = " (deleted)";
            found = found || (t.rfind(dir + "/", 0) == 0 && t.size() > deleted.size() &&
                              t.compare(t.size() - deleted.size(), deleted.size(), deleted) == 0);
        }
        ::closedir(d);
    }
    return found;
}

// A catalogue and its configuration in one folder; programs run in work/.
struct Sandbox {
    e2e::Catalogue catalogue;
    const e2e::TempDir& dir = catalogue.root;
    std::string kat = catalogue.dir;
    std::string work = dir.file("work");
    std::string tmp = dir.file("tmp");
    explicit Sandbox(std::string_view description) : catalogue(description) { setup(); }
    // A random catalogue of this many files, over this many partitions.
    explicit Sandbox(int random_files, int partitions = 1) : catalogue("") {
        const e2e::Result made = e2e::run(e2e::mkkob_bin(),
                                          {"--random", std::to_string(random_files), "--partitions",
                                           std::to_string(partitions), kat},
                                          {}, dir.path);
        EXPECT_EQ(made.code, 0) << made.err;
        setup();
    }
    void setup() {
        e2e::write_file(work + "/.keep", "");
        e2e::write_file(tmp + "/.keep", "");
    }
    e2e::Env env() const {
        return {{"KOB", dir.path}, {"KOBTEXT", "dos"}, {"TEMP", tmp}, {"KOB_ROWS", "25"}};
    }
};

inline const char* const SMALL = R"(
group TOOLS | Werkzeuge
disk T1 | A | Schrank
file A.EXE | 100 | 01.01.1995 | Werkzeug
file PKZIP.EXE | 42166 | 01.02.1993 | Packer
group MY DISK | Spiele
disk S1 | B | Keller
file B.EXE | 10 | 02.02.1995 | Spiel
)";

} // namespace hostile
