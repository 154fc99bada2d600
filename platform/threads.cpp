#include "platform/threads.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/process.h"

namespace threads {
namespace {

constexpr std::size_t STACK = 2u << 20;

std::size_t page() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// One mapping for the crew's stacks, each with a guard page below it, so
// that running off a stack faults instead of writing into the next one.
// It goes at join: a stack the C library made stays mapped in its cache
// after its thread ends, and under a limit of address space (ulimit -v) a
// program that goes on alone needs that room back.
char* map_stacks(std::size_t count) {
    const std::size_t each = page() + STACK;
    void* at = ::mmap(nullptr, count * each, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    char* base = static_cast<char*>(at);
    for (std::size_t i = 0; i < count; ++i) {
        if (::mprotect(base + i * each, page(), PROT_NONE) != 0) {
            ::munmap(base, count * each);
            return nullptr;
        }
    }
    return base;
}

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
    // Without room for the stacks no thread starts.
    crew.stacks = map_stacks(count);
    if (!crew.stacks) {
        return 0;
    }
    crew.room = count;
    process::share_heaps();
    crew.body = body;
    crew.arg = arg;
    const std::size_t each = page() + STACK;
    for (std::size_t i = 0; i < count; ++i) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) {
            break;
        }
        pthread_attr_setstack(&attr, crew.stacks + i * each + page(), STACK);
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
    if (crew.stacks) {
        ::munmap(crew.stacks, crew.room * (page() + STACK));
        crew.stacks = nullptr;
        crew.room = 0;
    }
}

} // namespace threads
