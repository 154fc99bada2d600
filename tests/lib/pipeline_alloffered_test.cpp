// A run told that every item is offered: its workers leave once nothing is
// left for them, long before the run ends, and an item given back after
// that is still worked, by the caller in its turn.
#include "lib/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// Item i takes target[i] steps; done[i] counts the steps taken.
struct COUNTING {
    std::vector<std::size_t> target, done;
    std::atomic<int> made{0}, dropped{0};
};

void* make_own(void* context) {
    static_cast<COUNTING*>(context)->made += 1;
    return new int(0);
}

void drop_own(void* context, void* own) {
    delete static_cast<int*>(own);
    static_cast<COUNTING*>(context)->dropped += 1;
}

bool begin(void* context, void*, std::size_t item) {
    const COUNTING& c = *static_cast<COUNTING*>(context);
    return c.done[item] < c.target[item];
}

bool step(void* context, void*, std::size_t item) {
    COUNTING& c = *static_cast<COUNTING*>(context);
    return ++c.done[item] >= c.target[item];
}

pipeline::WORK counting_work(COUNTING& c) {
    pipeline::WORK w;
    w.context = &c;
    w.side = 4;
    w.make_own = make_own;
    w.drop_own = drop_own;
    w.begin = begin;
    w.step = step;
    return w;
}

// Waits, within a bound that only keeps a fault from hanging the test, until
// every worker that made its state has dropped it again.
bool workers_left(const COUNTING& c, int caller_states) {
    for (int i = 0; i < 2000; ++i) {
        if (c.dropped.load() >= c.made.load() - caller_states && c.made.load() > caller_states) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(PipelineAllOffered, WorkersLeaveOnceNothingIsLeftAndTheCallerWorksWhatComesBack) {
    constexpr std::size_t ITEMS = 64;
    COUNTING c;
    c.target.assign(ITEMS, 0);
    for (std::size_t i = 0; i < ITEMS; ++i) {
        c.target[i] = 1000 + 37 * i;
    }
    c.done.assign(ITEMS, 0);
    pipeline::RUN run(counting_work(c), 3, pipeline::BOUNDS{ITEMS, ITEMS});
    pipeline::offer(run, ITEMS, true, true);
    for (std::size_t i = 0; i + 1 < ITEMS; ++i) {
        pipeline::take(run, i);
        EXPECT_EQ(c.done[i], c.target[i]) << "item " << i;
        pipeline::release(run, i);
    }
    // The last item stays taken; the caller's own state lives until the
    // run ends.
    const std::size_t last = ITEMS - 1;
    pipeline::take(run, last);
    ASSERT_NE(pipeline::own(run), nullptr);
    ASSERT_GT(pipeline::workers(run), 0U) << "no worker started";
    EXPECT_TRUE(workers_left(c, 1))
        << c.made.load() << " states made, " << c.dropped.load() << " dropped";
    // More to do for it: given back, and worked again with no worker left.
    c.target[last] += 500;
    pipeline::again(run, last);
    pipeline::take(run, last);
    EXPECT_EQ(c.done[last], c.target[last]);
    pipeline::release(run, last);
}

} // namespace
