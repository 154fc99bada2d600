#pragma once
// The one way the suite works in parallel: an ordered pipeline. Items are
// numbered from 0 in their order; the calling thread offers them, worker
// threads work them (each a few side by side), and the caller takes each
// one's result in its turn, on its own thread.
//
// The thread model of the suite:
// - The main thread reads the options, opens the catalogue, writes every
//   byte of output and every message, and is the only one that ends the
//   program (process::halt, process::fatal_io; a debug build asserts it).
// - Worker threads are started, stopped and joined here only (through
//   platform/threads). A RUN registers with process::on_end while it lives
//   and stops and joins its workers on every way out of its scope,
//   exceptions included, and before every end of the program while it runs
//   (a fatal error, a closed pipe, a normal end). The programs describe work
//   (WORK); they never start threads or take locks.
// - A worker reads the mapped catalogue, the settings (options, masks,
//   configuration) and the items handed to it; it writes only into the
//   items it works on and into its own state (WORK::make_own). It never
//   writes output, prints a message, exits, or calls a routine that may
//   (kobunit::READAT, chain::STEP).
// - Damage a worker meets (a link out of the file, a loop, a record it may
//   not handle) the work marks in its item. A read under which a mapped
//   file shrank ends the item's step here (process::guarded) and is marked
//   through WORK::faulted. The caller reports either when the item's turn
//   comes, where one thread would have met it.
// - A worker that cannot get memory gives its items back and leaves; a
//   thread that cannot start leaves the work to the others and to the
//   caller, who works any item that no one has begun when its turn comes.
// - While a RUN lives nothing changes the catalogue's mappings, the options
//   or the masks: the main thread opens and closes files only between runs,
//   or between items that no worker can have (the caller offers no item
//   that needs what is not open yet).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pipeline {

// Items a thread works side by side at most.
inline constexpr std::size_t SIDEMAX = 8;

// What the work of one item is, told as functions of the item's number;
// each item's data lives with the program (in a slot of its own, such as
// ring[item % slots]). Every function may run on any thread, for one item
// on one thread at a time; none may throw but std::bad_alloc.
struct WORK {
    void* context = nullptr;
    // Items one thread works side by side, a step of each in turn, so that
    // their records are fetched from memory together (1 to SIDEMAX).
    std::size_t side = 1;
    // One item at a time, in their order: an item begins where the one
    // before it left off (a walk cut into pieces).
    bool serial = false;
    // The caller, at its turn at an item busy on a worker, works the free
    // items after it meanwhile instead of waiting: for work in parts that
    // must all be over before the caller goes on.
    bool helping = false;
    // Each thread that works items (every worker, and the caller) has a
    // state of its own: made on that thread before its first item (none
    // when make_own is not given), and given to drop_own when it is done.
    void* (*make_own)(void* context) = nullptr;
    void (*drop_own)(void* context, void* own) = nullptr;
    // Begins the item on the thread that takes it up; false when there is
    // nothing to do, and the item is over. An item given back (again) is
    // begun once more where it stands.
    bool (*begin)(void* context, void* own, std::size_t item) = nullptr;
    // A step of the item begun; true when the item is over. Short steps let
    // a worker interleave its items and see in time that the run stops.
    bool (*step)(void* context, void* own, std::size_t item) = nullptr;
    // A mapped file shrank under the item's step (process::guarded): the
    // item is over, and file names it for the caller to report.
    void (*faulted)(void* context, std::size_t item, const char* file) = nullptr;
    // The item is given back unfinished (its thread ran short of memory, or
    // the caller goes on alone): it is to be begun again from where it was
    // before it was last begun. Nothing to do when not given.
    void (*reset)(void* context, std::size_t item) = nullptr;
    // The output an item that is over holds, in bytes, for held_max.
    std::size_t (*weight)(void* context, std::size_t item) = nullptr;
};

// How far a run works ahead of the caller.
struct BOUNDS {
    // Items in flight at most: the caller offers no item this many or more
    // past the first one not yet released.
    std::size_t slots = 1;
    // Workers take up items below the one taken last plus window only.
    std::size_t window = 1;
    // Nor while the items over and not taken hold this many bytes.
    std::size_t held_max = SIZE_MAX;
};

struct ENGINE;

// A pipeline for as long as it lives: up to threads workers beside the
// caller (0: the caller alone), started at the first offer that asks for
// them. Its end stops and joins them. Constructing it may throw
// std::bad_alloc (under process::MEMORYMAYFAIL).
struct RUN {
    RUN(const WORK& work, int threads, const BOUNDS& bounds);
    ~RUN();
    RUN(const RUN&) = delete;
    RUN& operator=(const RUN&) = delete;
    std::unique_ptr<ENGINE> engine;
};

// Items below upto may now be worked. The workers start at the first offer
// with start set; fewer may start, or none. With all set no later item
// will come: a worker that finds none left to take up then leaves, and
// an item given back after that is the caller's in its turn.
void offer(RUN& run, std::size_t upto, bool start = true, bool all = false);

// Threads started beside the caller (some may have left since).
std::size_t workers(const RUN& run);

// The caller's turn at item: returns once it is over. When no thread has
// begun it, the caller works it (and the free items next to it, up to side
// and within the window); with WORK::helping, while a worker has it, the
// free items after it.
// Items the caller passed by, more than window below this one, and over,
// are let go (reset) to be worked again should their turn come. A bad_alloc
// on the caller goes on to it, the items it worked given back.
void take(RUN& run, std::size_t item);

// The caller is done with item: its slot may hold a later item, and should
// it be taken again, it is worked again.
void release(RUN& run, std::size_t item);

// The item taken has more to do: it goes back to be worked on from where it
// stands, and is taken again.
void again(RUN& run, std::size_t item);

// The workers stop and are joined; the items they left over and not taken
// are reset. The caller goes on alone.
void alone(RUN& run);

// The caller's own state (WORK::make_own), made by the first take or
// own that needs it; nullptr without make_own. May throw std::bad_alloc.
void* own(RUN& run);

// Output buffers used again, by any thread: a buffer that is new for every
// item costs fresh pages each time. As many are kept as can be in use at
// once, and only those whose capacity lies within the bounds.
// Measured side by side on 1,000,000 files: without it kobdir /n takes 71 %
// longer (45 -> 77 ms), kobdir "*.*" /i 77 % (50 -> 88 ms).
struct BUFFERS {
    std::mutex lock;
    std::vector<std::string> kept;
    std::size_t most = 0;
    std::size_t smallest = 0, largest = SIZE_MAX;
};

// A kept buffer, empty; an empty string without storage when none is kept.
std::string TAKE(BUFFERS& p);
// Gives b back, emptied, to be kept or let go; b is left without storage.
void GIVE(BUFFERS& p, std::string& b);
// Lets every kept buffer go, and keeps none from now on.
void DROP(BUFFERS& p);

} // namespace pipeline
