#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Process, TempDirFromTempElseTmpdirElseTmp) {
    struct Case {
        const char* temp;   // nullptr: unset
        const char* tmpdir; // nullptr: unset
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\TEMP", "/var/tmp", "C:\\TEMP"},
        {nullptr, "/var/tmp", "/var/tmp"},
        {"", "/var/tmp", "/var/tmp"},
        {nullptr, nullptr, "/tmp"},
        {"", "", "/tmp"},
        {"/scratch/", nullptr, "/scratch/"},
    };
    for (const Case& c : cases) {
        c.temp ? ::setenv("TEMP", c.temp, 1) : ::unsetenv("TEMP");
        c.tmpdir ? ::setenv("TMPDIR", c.tmpdir, 1) : ::unsetenv("TMPDIR");
        EXPECT_EQ(process::temp_dir(), c.expected)
            << (c.temp ? c.temp : "(unset)") << " " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    ::unsetenv("TEMP");
    ::unsetenv("TMPDIR");
}

volatile sig_atomic_t caught_signal = 0;
void note_signal(int sig, siginfo_t*, void*) {
    caught_signal = sig;
}

// A handler put in place for a while and taken away again; a signal the
// program was started to ignore stays ignored.
TEST(Process, CatchSignalAndReleaseIt) {
    struct Case {
        void (*before)(int);
        bool caught;
    };
    const std::vector<Case> cases = {{SIG_DFL, true}, {SIG_IGN, false}};
    for (const Case& c : cases) {
        auto old = std::signal(SIGUSR1, c.before);
        caught_signal = 0;
        struct sigaction previous {};
        EXPECT_EQ(process::catch_signal(SIGUSR1, note_signal, 0, previous), c.caught);
        if (c.caught) {
            ::raise(SIGUSR1);
            EXPECT_EQ(caught_signal, SIGUSR1);
        }
        process::release_signal(SIGUSR1, previous);
        struct sigaction now {};
        ::sigaction(SIGUSR1, nullptr, &now);
        EXPECT_FALSE(now.sa_flags & SA_SIGINFO);
        EXPECT_EQ(now.sa_handler, c.before);
        std::signal(SIGUSR1, old);
    }
}

} // namespace
