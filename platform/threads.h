#pragma once
// Worker threads, started and waited for as one crew. Their stacks lie in
// one mapping that the process keeps for the next crew: a thread whose stack
// the C library made gives it back page by page when it ends, and on a
// machine of many processors each of those calls interrupts every other
// processor that ran the program; making the stacks costs two more
// memory-map calls per thread. The stacks hold 2 MiB (see threads.cpp).
#include <cstddef>
#include <pthread.h>
#include <vector>

namespace threads {

struct Crew {
    std::vector<pthread_t> running;
    void (*body)(void*) = nullptr; // what each thread runs
    void* arg = nullptr;
    char* stacks = nullptr; // the mapping, while the crew runs
    std::size_t room = 0;   // stacks it holds
};

// Starts up to count threads, each running body(arg); the crew must have
// none running, and stay where it is until join(). Sets up the heap for
// threads first (process::share_heaps). Returns how many started: a thread
// that cannot be started leaves fewer. A body must not throw.
std::size_t start(Crew& crew, std::size_t count, void (*body)(void*), void* arg);

// Waits for every thread of the crew to end; the crew is empty afterwards
// and its stacks are kept for the next one.
void join(Crew& crew);

} // namespace threads
