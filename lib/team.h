#pragma once
// What the programs' worker threads share: walking several chains side by
// side, buffers used again, and the end of threads that wait on a condition
// for a flag, the one way every worker thread is told to finish and waited
// for.
//
// The thread model of the suite:
// - The main thread reads the options, opens the catalogue, writes every
//   byte of output and every message, and is the only one that ends the
//   program (process::halt, process::fatal_io; a debug build asserts it).
// - Worker threads are started only through platform/threads (threads::
//   start), by the parallel walks: the lanes of a chain (lib/lanes.h, the
//   lister's name walk), kobstat's group walk, the comparison mode's name
//   index, kobexport's row batches, its row preparer and its full-text index.
//   Each registers with process::on_end while it runs and stops and joins
//   its workers on every way out (a scope guard), so that no worker runs
//   when the program ends, by a fatal error, a closed pipe or a normal end.
// - A worker reads the mapped catalogue, the settings (options, masks,
//   configuration) and the work handed to it; it writes only into its own
//   results and the state of its own that the work gives it (lanes:
//   LANEWORK::make_own). It never writes output, prints a message, exits,
//   or calls a routine that may (kobunit::READAT, chain::STEP).
// - Damage a worker meets (a link out of the file, a loop, a record it may
//   not handle, a read under which a mapped file shrank: process::guarded)
//   marks its piece of work; the main thread reports it when that piece's
//   turn comes, where one thread would have met it. A worker that cannot get
//   memory gives its work back and leaves; a thread that cannot start
//   leaves the work to the others and to the main thread.
// - While a walk runs nothing changes the catalogue's mappings, the options
//   or the masks: the main thread opens and closes files only between walks.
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
// Measured side by side on 1,000,000 files: without it kobdir /n takes 71 %
// longer (45 -> 77 ms), kobdir "*.*" /i 77 % (50 -> 88 ms).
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

// For as long as it lives, stop(context) is registered with process::on_end,
// and it runs stop once more on the way out of its scope: the workers of a
// parallel walk are stopped and joined on every way out, exceptions
// included, and before every end of the program while the walk runs.
struct STOPPING {
    void (*stop)(void*);
    void* context;
    STOPPING(void (*s)(void*), void* c) : stop(s), context(c) { process::on_end(s, c); }
    ~STOPPING() {
        process::off_end(stop, context);
        stop(context);
    }
    STOPPING(const STOPPING&) = delete;
    STOPPING& operator=(const STOPPING&) = delete;
};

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

} // namespace team
