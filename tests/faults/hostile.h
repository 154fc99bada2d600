#pragma once
// What the tests of programs under hostile conditions share: programs started
// in the background so that a test can act on them while they run, a
// catalogue with its configuration, and looks into folders and processes.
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

// A program started in the background, so that the test can act on it while
// it runs.
struct Child {
    pid_t pid = -1;
    int out = -1; // read end of its standard output, when piped
};

enum class Std { pipe, closed, null };

struct Start {
    std::string binary;
    std::vector<std::string> args;
    e2e::Env env;
    std::string cwd;
    Std in = Std::null;
    Std out = Std::pipe;
    Std err = Std::null;
};

// What else a child may be started with.
struct Limits {
    std::string out_file;                 // when set, standard output goes into this file
    std::string err_file;                 // when set, standard error goes into this file
    rlim_t address_space = RLIM_INFINITY; // RLIMIT_AS of the child
    rlim_t processes = RLIM_INFINITY;     // RLIMIT_NPROC of the child
    uid_t user = 0;                       // the child runs as this user when not 0
};

inline Child spawn(const Start& s, const Limits& x = Limits()) {
    int pipefd[2] = {-1, -1};
    if (s.out == Std::pipe && ::pipe(pipefd) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no controlling terminal: nothing waits for a key
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            ::signal(sig, SIG_DFL);
        }
        const int null = ::open("/dev/null", O_RDWR);
        const Std modes[3] = {s.in, s.out, s.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (modes[fd] == Std::pipe) {
                ::dup2(pipefd[1], fd);
            } else {
                ::dup2(null, fd);
            }
        }
        if (pipefd[0] >= 0) {
            ::close(pipefd[0]);
            ::close(pipefd[1]);
        }
        ::close(null);
        if (!x.out_file.empty()) {
            const int out = ::open(x.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(out, 1);
            ::close(out);
        }
        if (!x.err_file.empty()) {
            const int err = ::open(x.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(err, 2);
            ::close(err);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (modes[fd] == Std::closed) {
                ::close(fd);
            }
        }
        if (x.user != 0 && (::setgid(x.user) != 0 || ::setuid(x.user) != 0)) {
            ::_exit(125);
        }
        const rlimit as{x.address_space, x.address_space};
        const rlimit nproc{x.processes, x.processes};
        if ((x.address_space != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &as) != 0) ||
            (x.processes != RLIM_INFINITY && ::setrlimit(RLIMIT_NPROC, &nproc) != 0)) {
            ::_exit(124);
        }
        if (::chdir(s.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<std::string> envs;
        for (const auto& [k, v] : s.env) {
            envs.push_back(k + "=" + v);
        }
        envs.push_back("PATH=/usr/bin:/bin");
        // A sanitizer's settings reach the programs under test.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                envs.push_back(std::string(name) + "=" + value);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : envs) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> words = {s.binary};
        words.insert(words.end(), s.args.begin(), s.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        ::execve(s.binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Child c;
    c.pid = pid;
    if (pipefd[0] >= 0) {
        ::close(pipefd[1]);
        c.out = pipefd[0];
    }
    return c;
}

// Everything the child still writes, then its wait status.
inline int finish(Child& c, std::string* out = nullptr) {
    if (c.out >= 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(c.out, buf, sizeof buf);
            if (n > 0) {
                if (out) {
                    out->append(buf, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        ::close(c.out);
        c.out = -1;
    }
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    c.pid = -1;
    return status;
}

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
    e2e::TempDir dir;
    std::string kat = dir.file("kat");
    std::string work = dir.file("work");
    std::string tmp = dir.file("tmp");
    explicit Sandbox(std::string_view description) {
        e2e::make_catalogue(kat, description);
        setup();
    }
    // A random catalogue of this many files.
    explicit Sandbox(int random_files) {
        const e2e::Result made = e2e::run(
            e2e::mkkob_bin(), {"--random", std::to_string(random_files), kat}, {}, dir.path);
        EXPECT_EQ(made.code, 0) << made.err;
        setup();
    }
    void setup() {
        e2e::write_file(dir.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + kat + "/\r\n");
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
