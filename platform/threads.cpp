#include "platform/threads.h"

#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/process.h"

namespace threads {
namespace {

// One stack: a guard page below it, so that running off its end faults
// instead of writing into the next stack.
struct LAYOUT {
    std::size_t guard = 0;
    std::size_t stack = 0;
};

const LAYOUT& layout() {
    static const LAYOUT sizes = [] {
        LAYOUT l;
        l.guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pthread_attr_t attr;
        std::size_t size = 0;
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        // The C library's default follows the stack limit (8 MiB as a
        // rule). A worker walks chains and makes rows, nothing deep: 2 MiB
        // hold it many times over, and sixteen stacks of 8 MiB would take
        // 128 MiB of the address space that a limit (ulimit -v) leaves for
        // the data.
        if (size < (1u << 20) || size > (2u << 20)) {
            size = 2u << 20;
        }
        l.stack = (size + l.guard - 1) / l.guard * l.guard;
        return l;
    }();
    return sizes;
}

// The stacks of a crew that ended, for the next one.
std::mutex kept_lock;
char* kept = nullptr;
std::size_t kept_room = 0;

std::size_t mapping_size(std::size_t room) {
    return room * (layout().guard + layout().stack);
}

// A mapping of room stacks with their guards, or nullptr.
char* map_stacks(std::size_t room) {
    const LAYOUT& l = layout();
    // Only the pages a thread touches take memory.
    void* at = mmap(nullptr, mapping_size(room), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    char* base = static_cast<char*>(at);
    for (std::size_t i = 0; i < room; ++i) {
        if (mprotect(base + i * (l.guard + l.stack), l.guard, PROT_NONE) != 0) {
            munmap(base, mapping_size(room));
            return nullptr;
        }
    }
    return base;
}

// Stacks for count threads: the kept ones when they are enough.
void take_stacks(Crew& crew, std::size_t count) {
    {
        const std::lock_guard<std::mutex> hold(kept_lock);
        if (kept && kept_room >= count) {
            crew.stacks = kept;
            crew.room = kept_room;
            kept = nullptr;
            kept_room = 0;
            return;
        }
    }
    crew.stacks = map_stacks(count);
    crew.room = crew.stacks ? count : 0;
}

void give_stacks(Crew& crew) {
    if (!crew.stacks) {
        return;
    }
    char* unused = crew.stacks;
    std::size_t unused_room = crew.room;
    {
        const std::lock_guard<std::mutex> hold(kept_lock);
        if (!kept || kept_room < crew.room) {
            std::swap(unused, kept);
            std::swap(unused_room, kept_room);
        }
    }
    if (unused) {
        munmap(unused, mapping_size(unused_room));
    }
    crew.stacks = nullptr;
    crew.room = 0;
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
    process::share_heaps();
    take_stacks(crew, count);
    crew.body = body;
    crew.arg = arg;
    const LAYOUT& l = layout();
    crew.running.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) {
            break;
        }
        // Without a mapping the C library makes each stack itself.
        if (crew.stacks) {
            pthread_attr_setstack(&attr, crew.stacks + i * (l.guard + l.stack) + l.guard, l.stack);
        }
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
    give_stacks(crew);
}

} // namespace threads
