#pragma once
// What the programs' worker threads share: walking several chains side by
// side, buffers used again, and the end of threads that wait on a condition
// for a flag, the one way every worker thread is told to finish and waited
// for.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/threads.h"

namespace team {

// Walks n walks side by side, a step of each in turn, so that the records of
// different chains are fetched from memory together: step(i) takes a step
// of walk i and is true when that walk is over. It stops after the round in
// which a walk is over, or after rounds rounds; over[i] is set for each walk
// that is over. True when one is.
template <class STEP> bool SIDEBYSIDE(std::size_t n, bool* over, int rounds, STEP step) {
    for (int round = 0; round < rounds; ++round) {
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!over[i] && step(i)) {
                over[i] = true;
                any = true;
            }
        }
        if (any) {
            return true;
        }
    }
    return false;
}

// Output buffers used again, by any thread: a buffer that is new for every
// piece of work costs fresh pages each time. As many are kept as can be in
// use at once, and only those whose capacity lies within the bounds.
struct BUFFERS {
    std::mutex lock;
    std::vector<std::string> kept;
    std::size_t most = 0;
    std::size_t smallest = 0, largest = SIZE_MAX;
};

// A kept buffer, empty; an empty string without storage when none is kept.
inline std::string TAKE(BUFFERS& p) {
    const std::lock_guard<std::mutex> hold(p.lock);
    // Moving a kept buffer out takes no memory.
    if (p.kept.empty()) {
        return std::string();
    }
    std::string b = std::move(p.kept.back());
    p.kept.pop_back();
    return b;
}

// Gives b back, emptied, to be kept or let go; b is left without storage.
inline void GIVE(BUFFERS& p, std::string& b) {
    b.clear();
    const std::lock_guard<std::mutex> hold(p.lock);
    if (p.kept.size() < p.most && b.capacity() >= p.smallest && b.capacity() <= p.largest) {
        // Keeping it is only worth a try: short of memory it goes.
        try {
            const process::MEMORYMAYFAIL soft;
            p.kept.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
        }
    }
    b = std::string();
}

// Sets flag (a bool, or an atomic one that the threads also read without
// the lock) under lock and wakes every thread waiting on wake.
template <class FLAG> void TELL(std::mutex& lock, FLAG& flag, std::condition_variable& wake) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        flag = true;
    }
    wake.notify_all();
}

// Tells the crew's threads (TELL) and joins each; the crew is empty
// afterwards.
template <class FLAG>
void END(std::mutex& lock, FLAG& flag, std::condition_variable& wake, threads::Crew& crew) {
    TELL(lock, flag, wake);
    threads::join(crew);
}

// The same for one thread, which may never have started.
template <class FLAG>
void END(std::mutex& lock, FLAG& flag, std::condition_variable& wake, std::thread& thread) {
    TELL(lock, flag, wake);
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace team
