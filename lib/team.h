#pragma once
// The end of threads that wait on a condition for a flag: the one way every
// program's worker threads are told to finish and waited for.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace team {

// Sets flag (a bool, or an atomic one that the threads also read without
// the lock) under lock, wakes every thread waiting on wake and joins each;
// a thread that never started is passed by. The list is empty afterwards.
template <class FLAG>
void END(std::mutex& lock, FLAG& flag, std::condition_variable& wake,
         std::vector<std::thread>& threads) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        flag = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) {
        if (t.joinable()) {
            t.join();
        }
    }
    threads.clear();
}

// The same for one thread.
template <class FLAG>
void END(std::mutex& lock, FLAG& flag, std::condition_variable& wake, std::thread& thread) {
    {
        const std::lock_guard<std::mutex> hold(lock);
        flag = true;
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace team
