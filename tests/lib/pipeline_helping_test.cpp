// A caller that helps: at its turn at an item that a worker holds, it works
// the free items after it instead of waiting. The worker's item here is over
// only once all the others are, so that only the caller can work them.
#include "lib/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using CLOCK = std::chrono::steady_clock;
constexpr auto PATIENCE = std::chrono::seconds(10);

struct HELD {
    std::size_t items = 0;
    std::unique_ptr<std::atomic<bool>[]> over;
    std::vector<std::thread::id> by;
    std::atomic<bool> first_begun{false};
    std::atomic<bool> gave_up{false};
};

bool begin(void* context, void*, std::size_t item) {
    HELD& h = *static_cast<HELD*>(context);
    h.by[item] = std::this_thread::get_id();
    if (item == 0) {
        h.first_begun = true;
    }
    return true;
}

bool others_over(const HELD& h) {
    for (std::size_t i = 1; i < h.items; ++i) {
        if (!h.over[i]) {
            return false;
        }
    }
    return true;
}

bool step(void* context, void*, std::size_t item) {
    HELD& h = *static_cast<HELD*>(context);
    if (item == 0) {
        const auto until = CLOCK::now() + PATIENCE;
        while (!others_over(h)) {
            if (CLOCK::now() > until) {
                h.gave_up = true;
                break;
            }
            std::this_thread::yield();
        }
    }
    h.over[item] = true;
    return true;
}

TEST(PipelineHelping, TheCallerWorksTheFreeItemsWhileAWorkerHoldsItsTurn) {
    constexpr std::size_t ITEMS = 6;
    HELD h;
    h.items = ITEMS;
    h.over.reset(new std::atomic<bool>[ITEMS]);
    for (std::size_t i = 0; i < ITEMS; ++i) {
        h.over[i] = false;
    }
    h.by.assign(ITEMS, std::thread::id());
    pipeline::WORK work;
    work.context = &h;
    work.helping = true;
    work.begin = begin;
    work.step = step;
    {
        pipeline::RUN run(work, 1, pipeline::BOUNDS{ITEMS, ITEMS});
        pipeline::offer(run, ITEMS);
        if (pipeline::workers(run) == 0) {
            GTEST_SKIP() << "no worker thread could start";
        }
        // The worker takes up the first item, the only one it may have.
        const auto until = CLOCK::now() + PATIENCE;
        while (!h.first_begun && CLOCK::now() < until) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(h.first_begun);
        for (std::size_t i = 0; i < ITEMS; ++i) {
            pipeline::take(run, i);
            pipeline::release(run, i);
        }
    }
    EXPECT_FALSE(h.gave_up) << "the worker's item waited for the others in vain";
    EXPECT_NE(h.by[0], std::this_thread::get_id());
    for (std::size_t i = 1; i < ITEMS; ++i) {
        EXPECT_EQ(h.by[i], std::this_thread::get_id()) << "item " << i;
        EXPECT_TRUE(h.over[i]) << "item " << i;
    }
}

} // namespace
