#include "platform/process.h"

#include "platform/files.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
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

// A handler may interrupt any instruction, so it writes only this type, which the language allows
// there.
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
        // Runs after a refused catch too, and must then leave SIG_IGN in place.
        process::release_signal(SIGUSR1, previous);
        struct sigaction now {};
        ::sigaction(SIGUSR1, nullptr, &now);
        // sa_handler may share storage with sa_sigaction, so it is meaningful only while
        // SA_SIGINFO is clear.
        EXPECT_FALSE(now.sa_flags & SA_SIGINFO);
        EXPECT_EQ(now.sa_handler, c.before);
        std::signal(SIGUSR1, old);
    }
}

// Guarded work: a read under which a mapped file shrank ends only that
// work, on the main thread or any other, and names the file; anything else
// passes through as it would.
TEST(Guarded, AFaultUnderAShrunkMappingEndsOnlyTheWork) {
    e2e::TempDir dir;
    const std::string path = dir.file("FILES.KOB");
    const std::size_t size = 1 << 20;
    e2e::write_file(path, std::string(size, 'f'));
    files::MappedFile f;
    ASSERT_EQ(files::open_mapped(f, path), 0);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    volatile unsigned sum = 0;
    int reached = 0;
    auto read_past = [&] {
        ++reached;
        sum = sum + f.data[size - 1]; // beyond the end of the file now
        ++reached;                    // never comes
    };
    for (const bool on_a_worker : {false, true}) {
        reached = 0;
        const char* fault = nullptr;
        if (on_a_worker) {
            std::thread worker([&] { fault = process::guarded(read_past); });
            worker.join();
        } else {
            fault = process::guarded(read_past);
        }
        ASSERT_NE(fault, nullptr) << (on_a_worker ? "worker" : "main thread");
        EXPECT_STREQ(fault, "FILES.KOB");
        EXPECT_EQ(reached, 1);
    }
    // A whole work gives nullptr; one inside another ends at its own level.
    auto whole = [&] { ++reached; };
    EXPECT_EQ(process::guarded(whole), nullptr);
    const char* inner = nullptr;
    auto outer = [&] {
        inner = process::guarded(read_past);
        ++reached;
    };
    reached = 0;
    EXPECT_EQ(process::guarded(outer), nullptr);
    EXPECT_STREQ(inner, "FILES.KOB");
    EXPECT_EQ(reached, 2);
    // An exception leaves the guard as it found it.
    auto throws = [] { throw std::runtime_error("nein"); };
    EXPECT_THROW(process::guarded(throws), std::runtime_error);
    EXPECT_STREQ(process::guarded(read_past), "FILES.KOB");
    files::close_mapped(f);
}

// Inside MEMORYMAYFAIL a failed allocation on the main thread throws, as it
// does on every other thread.
TEST(MemoryMayFail, AFailedAllocationThrowsInside) {
    if (e2e::SANITIZED) {
        GTEST_SKIP() << "the sanitizer's allocator ends the program itself";
    }
    bool thrown = false;
    try {
        const process::MEMORYMAYFAIL soft;
        std::vector<char> huge;
        huge.reserve(static_cast<std::size_t>(1) << 62);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    bool worker_thrown = false;
    std::thread worker([&] {
        try {
            std::vector<char> huge;
            huge.reserve(static_cast<std::size_t>(1) << 62);
        } catch (const std::bad_alloc&) {
            worker_thrown = true;
        }
    });
    worker.join();
    EXPECT_TRUE(worker_thrown);
}

// Elsewhere on the main thread the program ends with the message and 203.
TEST(MemoryMayFail, OutsideItTheProgramEndsWith203) {
    if (e2e::SANITIZED) {
        GTEST_SKIP() << "the sanitizer's allocator ends the program itself";
    }
    EXPECT_EXIT(
        {
            std::vector<char> huge;
            huge.reserve(static_cast<std::size_t>(1) << 62);
        },
        ::testing::ExitedWithCode(203), "Laufzeitfehler 203: Zu wenig Arbeitsspeicher");
}

} // namespace
