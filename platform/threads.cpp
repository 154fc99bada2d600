#include "platform/threads.h"

#include <new>

#include "platform/process.h"

namespace threads {
namespace {

constexpr std::size_t STACK = 2u << 20;

void* run(void* crew) noexcept {
    const Crew& c = *static_cast<const Crew*>(crew);
    c.body(c.arg);
    return nullptr;
}

} // namespace

std::size_t start(Crew& crew, std::size_t count, void (*body)(void*), void* arg) {
    if (count == 0) {
        return 0;
    }
    try {
        const process::MEMORYMAYFAIL soft;
        crew.running.reserve(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    process::share_heaps();
    crew.body = body;
    crew.arg = arg;
    for (std::size_t i = 0; i < count; ++i) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) {
            break;
        }
        pthread_attr_setstacksize(&attr, STACK);
        pthread_t thread;
        const int failed = pthread_create(&thread, &attr, run, &crew);
        pthread_attr_destroy(&attr);
        if (failed) {
            break;
        }
        crew.running.push_back(thread);
    }
    return crew.running.size();
}

void join(Crew& crew) {
    for (pthread_t thread : crew.running) {
        pthread_join(thread, nullptr);
    }
    crew.running.clear();
}

} // namespace threads
