#pragma once
// Worker threads, started and waited for as one crew; the only place where
// the suite starts a thread. The ordered pipeline (lib/pipeline.h) starts
// every worker of the parallel walks here; kobfs's catalogue watcher is the
// one other thread. Each stack holds 2 MiB: a worker walks chains and makes rows,
// nothing deep, and sixteen stacks of the C library's 8 MiB would take
// 128 MiB of the address space that a limit (ulimit -v) leaves for the data.
#include <cstddef>
#include <pthread.h>
#include <vector>

namespace threads {

struct Crew {
    std::vector<pthread_t> running;
    void (*body)(void*) = nullptr; // what each thread runs
    void* arg = nullptr;
    char* stacks = nullptr; // their mapping, while the crew runs
    std::size_t room = 0;   // stacks it holds
};

// Starts up to count threads, each running body(arg); the crew must have
// none running, and stay where it is until join(). Sets up the heap for
// threads first (process::share_heaps). Returns how many started: a thread
// that cannot be started leaves fewer (none, when the list of threads
// cannot get memory: std::bad_alloc is not thrown here). A body must not
// throw.
std::size_t start(Crew& crew, std::size_t count, void (*body)(void*), void* arg);

// Waits for every thread of the crew to end; the crew is empty afterwards,
// and its stacks are given back to the system.
void join(Crew& crew);

} // namespace threads
