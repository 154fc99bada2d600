// A crew of worker threads: every thread runs its body, join waits for all
// of them, and the stacks hold 2 MiB and lie apart.
#include "platform/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// What the threads of a crew saw of themselves.
struct SEEN {
    std::atomic<int> ran{0};
    std::atomic<int> sum{0};
    std::mutex lock;
    std::vector<std::pair<std::uintptr_t, std::size_t>> stacks; // lowest address, size
};

void note_stack(SEEN& seen) {
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    const std::lock_guard<std::mutex> hold(seen.lock);
    seen.stacks.emplace_back(reinterpret_cast<std::uintptr_t>(low), size);
}

void body(void* arg) {
    SEEN& seen = *static_cast<SEEN*>(arg);
    note_stack(seen);
    seen.sum += 7;
    ++seen.ran;
}

// A worker's stack: 2 MiB, so that a crew leaves the address space under a
// limit to the data.
std::size_t default_stack_size() {
    return 2u << 20;
}

// Recursion that needs about depth KiB of stack; depth + 1.
int deep(int depth) {
    volatile char frame[1024];
    frame[0] = 1;
    return depth == 0 ? frame[0] : deep(depth - 1) + frame[0];
}

// A crew of count threads running body, started and waited for; false when
// fewer started.
bool run_crew(threads::Crew& crew, std::size_t count, SEEN& seen) {
    const std::size_t started = threads::start(crew, count, body, &seen);
    threads::join(crew);
    return started == count;
}

} // namespace

TEST(Crew, EveryThreadRunsItsBodyAndJoinWaitsForAll) {
    for (const std::size_t count : {1u, 3u, 16u}) {
        SCOPED_TRACE(count);
        SEEN seen;
        threads::Crew crew;
        ASSERT_EQ(threads::start(crew, count, body, &seen), count);
        EXPECT_EQ(crew.running.size(), count);
        threads::join(crew);
        EXPECT_TRUE(crew.running.empty());
        EXPECT_EQ(seen.ran.load(), static_cast<int>(count));
        EXPECT_EQ(seen.sum.load(), static_cast<int>(7 * count));
    }
}

TEST(Crew, NoThreadsAskedForStartsNone) {
    SEEN seen;
    threads::Crew crew;
    EXPECT_TRUE(run_crew(crew, 0, seen));
    EXPECT_EQ(seen.ran.load(), 0);
}

TEST(Crew, StacksHoldTwoMebibytesAndLieApart) {
    SEEN seen;
    threads::Crew crew;
    ASSERT_TRUE(run_crew(crew, 8, seen));
    ASSERT_EQ(seen.stacks.size(), 8u);
    std::sort(seen.stacks.begin(), seen.stacks.end());
    for (std::size_t i = 0; i < seen.stacks.size(); ++i) {
        EXPECT_GE(seen.stacks[i].second, default_stack_size());
        if (i > 0) {
            // A guard page at least lies between two stacks.
            EXPECT_GT(seen.stacks[i].first, seen.stacks[i - 1].first + seen.stacks[i - 1].second);
        }
    }
}

TEST(Crew, AThreadHasRoomForDeepCalls) {
    struct DEPTH {
        std::atomic<int> result{-1};
    } d;
    threads::Crew crew;
    ASSERT_EQ(threads::start(
                  crew, 2,
                  [](void* arg) {
                      // A quarter of the default: far beyond a small stack.
                      const int kib = static_cast<int>(default_stack_size() / 4096);
                      static_cast<DEPTH*>(arg)->result = deep(kib) == kib + 1 ? 1 : 0;
                  },
                  &d),
              2u);
    threads::join(crew);
    EXPECT_EQ(d.result.load(), 1);
}
