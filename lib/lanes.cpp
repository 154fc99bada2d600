// The lanes of a chain: landmarks, the workers, and the caller taking the
// lanes in chain order.
#include "lib/lanes.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/doserror.h"

#include "lib/kobformat.h"
#include "lib/team.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace chain {

namespace {

// Landmarks are taken in runs of this many neighbouring records, so that
// sampling touches few pages (the first touch of each costs a fault); up to
// LANDMARKRUNS runs spread over the file. Where a record lies in the file
// says little of where its name falls in the chain, so the landmarks still
// cut the chain into lanes of about equal length.
constexpr std::int32_t RUNLENGTH = 256;
constexpr std::int32_t LANDMARKRUNS = 16;
// Lanes a worker may walk ahead of the one the caller takes, per thread.
constexpr std::size_t AHEADPERTHREAD = 16;
// Output that lanes walked ahead may hold at most, and one lane at most: a
// lane that reaches it ends there, and the next lane goes on from there.
constexpr std::size_t HELDMAX = 64 * 1024 * 1024;
constexpr std::size_t LANEBYTES = 256 * 1024;
// A worker walks several lanes at once, a record of each in turn: while
// one record's visit runs, the next records of the other lanes are on
// their way from memory.
constexpr std::size_t INTERLEAVE = 2;
// The first size of a lane's output buffer.
constexpr std::size_t BUFFERSIZE = 32 * 1024;

// FAULTED: a mapped file shrank under the lane's record (its name in fault).
enum class HOW { LANDMARK, LIMIT, ENDED, DAMAGED, REFUSED, FAULTED };
enum class STATE { FREE, BUSY, DONE };

// Lanes of different workers lie side by side; each has cache lines of its
// own, or every write to one would stall the others.
struct alignas(128) LANE {
    std::int32_t first = 0;
    std::int32_t next = 0; // where the lane stopped, for LANDMARK, LIMIT, DAMAGED, REFUSED
    std::int64_t records = 0;
    HOW how = HOW::ENDED;
    const char* fault = nullptr;
    LANEOUT out;
    // What the lane held before the record being visited: a fault inside
    // the visit drops that record's part, whatever it had written.
    std::size_t had_bytes = 0;
    std::int64_t had_lines = 0, had_count = 0, had_sum = 0, had_records = 0;
};

struct ENGINE {
    const WALK* walk = nullptr;
    const LANEWORK* work = nullptr;
    const unsigned char* data = nullptr;
    std::size_t recsize = 0;
    std::int32_t count = 0;
    // The landmarks in key order, and a table from record to that place.
    std::vector<std::int32_t> marks;
    std::vector<std::int32_t> table_rec, table_at;
    std::size_t table_mask = 0;
    // Shared with the workers, under lock, on cache lines apart from what
    // every step reads: a write to them would stall every worker.
    alignas(128) std::mutex lock;
    std::condition_variable wake_workers, lane_done;
    std::vector<STATE> states;
    std::vector<LANE> lanes;
    std::size_t next_claim = 0;
    std::size_t taken = 0; // landmark place of the lane the caller took last
    std::size_t window = 0;
    std::size_t swept = 0; // lanes below this place have been let go
    bool stop = false;
    std::size_t workers_waiting = 0;
    std::size_t held = 0; // output bytes of lanes walked and not yet taken
    // Waking a thread costs a system call: waiting workers are woken once
    // the caller has taken lanes up to wake_at, a batch for each of them.
    std::size_t wake_at = SIZE_MAX;
    void* caller_own = nullptr;         // the caller's state for the visitor
    bool ready = false;                 // the landmarks are chosen
    std::int64_t caller_waits_for = -1; // the lane the caller waits for
    threads::Crew workers;
    // Output buffers of lanes taken, for the next lanes; an outsized one is
    // let go.
    alignas(128) team::BUFFERS pool;
};

std::size_t slot_of(std::int32_t rec, std::size_t mask) {
    return (static_cast<std::uint32_t>(rec) * 2654435761u) & mask;
}

// The landmark place of a record, or -1.
std::int64_t landmark_of(const ENGINE& e, std::int32_t rec) {
    for (std::size_t s = slot_of(rec, e.table_mask); e.table_rec[s] != 0;
         s = (s + 1) & e.table_mask) {
        if (e.table_rec[s] == rec) {
            return e.table_at[s];
        }
    }
    return -1;
}

void choose_landmarks(ENGINE& e) {
    const LANEWORK& work = *e.work;
    const auto bytes_of = [&e](std::int32_t rec) {
        return e.data + static_cast<std::size_t>(rec) * e.recsize;
    };
    std::vector<std::int32_t> marks;
    // No link leads to record 0, so it is no landmark.
    const std::int32_t records = e.count - 1;
    const auto take = [&](std::int32_t rec) {
        if (!work.reachable || work.reachable(work.context, bytes_of(rec))) {
            marks.push_back(rec);
        }
    };
    if (records <= RUNLENGTH * LANDMARKRUNS) {
        for (std::int32_t rec = 1; rec < e.count; ++rec) {
            take(rec);
        }
    } else {
        for (std::int32_t run = 0; run < LANDMARKRUNS; ++run) {
            const std::int64_t begin =
                1 + static_cast<std::int64_t>(records - RUNLENGTH) * run / LANDMARKRUNS;
            for (std::int32_t k = 0; k < RUNLENGTH; ++k) {
                take(static_cast<std::int32_t>(begin + k));
            }
        }
    }
    // Sorted by the first eight bytes of the key, big-endian in one number,
    // then by the whole key and the record.
    struct MARK {
        std::uint64_t prefix;
        std::int32_t rec;
    };
    std::vector<MARK> keyed(marks.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const std::string_view key = work.key ? work.key(bytes_of(marks[k])) : std::string_view();
        std::uint64_t prefix = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        }
        keyed[k] = MARK{prefix, marks[k]};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const MARK& a, const MARK& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        if (!work.key) {
            return a.rec < b.rec;
        }
        const std::string_view ka = work.key(bytes_of(a.rec)), kb = work.key(bytes_of(b.rec));
        return ka != kb ? ka < kb : a.rec < b.rec;
    });
    for (std::size_t k = 0; k < marks.size(); ++k) {
        marks[k] = keyed[k].rec;
    }
    e.marks = std::move(marks);
    std::size_t size = 16;
    while (size < 2 * e.marks.size()) {
        size *= 2;
    }
    e.table_mask = size - 1;
    e.table_rec.assign(size, 0);
    e.table_at.assign(size, 0);
    for (std::size_t at = 0; at < e.marks.size(); ++at) {
        std::size_t s = slot_of(e.marks[at], e.table_mask);
        while (e.table_rec[s] != 0) {
            s = (s + 1) & e.table_mask;
        }
        e.table_rec[s] = e.marks[at];
        e.table_at[s] = static_cast<std::int32_t>(at);
    }
}

// Starts a lane at its first record.
void begin_lane(ENGINE& e, LANE& lane, std::int32_t first) {
    lane.first = first;
    lane.next = first;
    lane.records = 0;
    team::GIVE(e.pool, lane.out.bytes);
    lane.out = LANEOUT{};
    // A kept buffer, or none: a lane that gives no output (a walk that only
    // looks for a few names) then costs no allocation at all, and one that
    // does gets its buffer with its first record of output.
    lane.out.bytes = team::TAKE(e.pool);
}

// One record of a lane, as STEP would take it, but a lane stops where STEP
// would fail. True when the lane is over.
bool step_lane(const ENGINE& e, LANE& lane, void* own) {
    const LANEWORK& work = *e.work;
    const std::int32_t rec = lane.next;
    if (rec < 0 || rec >= e.count) {
        lane.how = HOW::DAMAGED;
        return true;
    }
    if (lane.records > 0 && landmark_of(e, rec) >= 0) {
        lane.how = HOW::LANDMARK;
        return true;
    }
    if (lane.records >= LANEMAX || lane.out.bytes.size() >= LANEBYTES) {
        lane.how = HOW::LIMIT;
        return true;
    }
    const unsigned char* bytes = e.data + static_cast<std::size_t>(rec) * e.recsize;
    lane.had_bytes = lane.out.bytes.size();
    lane.had_lines = lane.out.lines;
    lane.had_count = lane.out.count;
    lane.had_sum = lane.out.sum;
    lane.had_records = lane.records;
    const VISITED v = work.visit(work.context, own, bytes, lane.out);
    if (lane.out.bytes.capacity() < BUFFERSIZE && !lane.out.bytes.empty()) {
        lane.out.bytes.reserve(BUFFERSIZE);
    }
    if (v == VISITED::REFUSED) {
        lane.how = HOW::REFUSED;
        return true;
    }
    ++lane.records;
    const std::int32_t link = kobformat::get_i32(bytes + e.walk->link_at);
    if (v == VISITED::LAST || ENDS(link, e.walk->end)) {
        lane.how = HOW::ENDED;
        return true;
    }
    if (link > 0 && link < e.count) {
        const unsigned char* later = e.data + static_cast<std::size_t>(link) * e.recsize;
        __builtin_prefetch(later);
        __builtin_prefetch(later + 64);
        __builtin_prefetch(later + e.recsize - 1);
    }
    lane.next = link;
    return false;
}

// The lane stops at the record under which a mapped file faulted, as it
// was before that record.
void fault_lane(LANE& lane, const char* file) {
    lane.out.bytes.resize(lane.had_bytes);
    lane.out.lines = lane.had_lines;
    lane.out.count = lane.had_count;
    lane.out.sum = lane.had_sum;
    lane.records = lane.had_records;
    lane.how = HOW::FAULTED;
    lane.fault = file;
}

void run_lane(ENGINE& e, std::int32_t first, LANE& lane) {
    begin_lane(e, lane, first);
    auto walk = [&] {
        while (!step_lane(e, lane, e.caller_own)) {
        }
    };
    if (const char* file = process::guarded(walk)) {
        fault_lane(lane, file);
    }
}

// The lanes a worker walks at the moment.
struct ACTIVE {
    std::size_t at[INTERLEAVE];
    bool fresh[INTERLEAVE] = {};
    std::size_t n = 0;
};

void walk_lanes(ENGINE& e, ACTIVE& a, void* own) {
    std::size_t(&active)[INTERLEAVE] = a.at;
    bool(&fresh)[INTERLEAVE] = a.fresh;
    std::size_t& n = a.n;
    std::unique_lock<std::mutex> hold(e.lock);
    e.wake_workers.wait(hold, [&] { return e.ready || e.stop; });
    for (;;) {
        if (e.stop) {
            return; // the caller has what it needs; lanes left are dropped
        }
        while (n < INTERLEAVE) {
            while (e.next_claim < e.marks.size() && e.states[e.next_claim] != STATE::FREE) {
                ++e.next_claim;
            }
            if (e.next_claim >= e.marks.size() || e.next_claim >= e.taken + e.window ||
                e.held >= HELDMAX) {
                break;
            }
            const std::size_t at = e.next_claim++;
            e.states[at] = STATE::BUSY;
            active[n++] = at;
            fresh[n - 1] = true;
        }
        if (n == 0) {
            if (e.next_claim >= e.marks.size()) {
                return;
            }
            const std::size_t until = e.next_claim + e.window / 4;
            e.wake_at = std::min(e.wake_at, until > e.window ? until - e.window : 0);
            ++e.workers_waiting;
            e.wake_workers.wait(hold);
            --e.workers_waiting;
            continue;
        }
        hold.unlock();
        // Buffers are taken outside the lock: a thread's first allocation
        // sets up its heap, which would hold up every other worker.
        for (std::size_t i = 0; i < n; ++i) {
            if (fresh[i]) {
                begin_lane(e, e.lanes[active[i]], e.marks[active[i]]);
                fresh[i] = false;
            }
        }
        bool over[INTERLEAVE] = {};
        volatile std::size_t stepping = 0;
        auto steps = [&] {
            team::SIDEBYSIDE(n, over, 256, [&](std::size_t i) {
                stepping = i;
                return step_lane(e, e.lanes[active[i]], own);
            });
        };
        if (const char* file = process::guarded(steps)) {
            fault_lane(e.lanes[active[stepping]], file);
            over[stepping] = true;
        }
        hold.lock();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (over[i]) {
                e.states[active[i]] = STATE::DONE;
                e.held += e.lanes[active[i]].out.bytes.size();
                if (e.caller_waits_for == static_cast<std::int64_t>(active[i])) {
                    e.lane_done.notify_one();
                }
            } else {
                fresh[kept] = false;
                active[kept++] = active[i];
            }
        }
        n = kept;
    }
}

// A worker that cannot get memory gives its lanes back, unwalked, and
// leaves: the other workers, or the caller in its turn, walk them.
// The visitor's state of one thread, made and dropped by the work's hooks.
struct OWN {
    const LANEWORK& work;
    void* own;
    explicit OWN(const LANEWORK& w) : work(w), own(w.make_own ? w.make_own(w.context) : nullptr) {}
    ~OWN() {
        if (work.drop_own && own) {
            work.drop_own(own);
        }
    }
    OWN(const OWN&) = delete;
    OWN& operator=(const OWN&) = delete;
};

void work_lanes(ENGINE& e) {
    ACTIVE a;
    try {
        const OWN own(*e.work);
        walk_lanes(e, a, own.own);
    } catch (const std::bad_alloc&) {
        const std::lock_guard<std::mutex> hold(e.lock);
        for (std::size_t i = 0; i < a.n; ++i) {
            LANE& lane = e.lanes[a.at[i]];
            lane.out = LANEOUT{};
            e.states[a.at[i]] = STATE::FREE;
        }
        e.lane_done.notify_all();
    }
}

void stop_workers(ENGINE& e) {
    team::END(e.lock, e.stop, e.wake_workers, e.workers);
}

// The program ends (a write failed, a key ended it): the workers stop
// first, so that none reads what the end takes down.
void stop_engine(void* engine) {
    stop_workers(*static_cast<ENGINE*>(engine));
}

// The lane from a landmark, walked by a worker or now by the caller.
LANE& lane_at(ENGINE& e, std::size_t at) {
    std::unique_lock<std::mutex> hold(e.lock);
    e.taken = at;
    // Lanes the walk passed by are let go; should the links lead back to
    // one, the caller walks it again.
    for (; e.swept + e.window < at; ++e.swept) {
        if (e.states[e.swept] == STATE::DONE) {
            e.held -= e.lanes[e.swept].out.bytes.size();
            team::GIVE(e.pool, e.lanes[e.swept].out.bytes);
            e.lanes[e.swept].out = LANEOUT{};
            e.states[e.swept] = STATE::FREE;
        }
    }
    if (e.workers_waiting > 0 && e.taken >= e.wake_at) {
        e.wake_at = SIZE_MAX;
        e.wake_workers.notify_all();
    }
    // A lane no worker has claimed, or one a worker gave back, the caller
    // walks itself.
    while (e.states[at] != STATE::DONE) {
        if (e.states[at] == STATE::FREE) {
            e.states[at] = STATE::BUSY;
            hold.unlock();
            try {
                run_lane(e, e.marks[at], e.lanes[at]);
            } catch (...) {
                hold.lock();
                e.lanes[at].out = LANEOUT{};
                e.states[at] = STATE::FREE;
                throw;
            }
            hold.lock();
            e.states[at] = STATE::DONE;
            e.held += e.lanes[at].out.bytes.size();
            break;
        }
        e.caller_waits_for = static_cast<std::int64_t>(at);
        e.lane_done.wait(hold, [&] { return e.states[at] != STATE::BUSY; });
        e.caller_waits_for = -1;
    }
    return e.lanes[at];
}

void release(ENGINE& e, std::size_t at) {
    std::lock_guard<std::mutex> hold(e.lock);
    const bool over_budget = e.held >= HELDMAX;
    e.held -= e.lanes[at].out.bytes.size();
    if (over_budget && e.held < HELDMAX && e.workers_waiting > 0) {
        e.wake_at = SIZE_MAX;
        e.wake_workers.notify_all();
    }
    team::GIVE(e.pool, e.lanes[at].out.bytes);
    e.lanes[at].out = LANEOUT{};
    e.states[at] = STATE::FREE;
}

} // namespace

int LANETHREADS(const kobunit::RECORDFILE& f) {
    const std::string told = process::env("KOB_THREADS");
    if (!told.empty()) {
        const bool number = told.size() <= 2 && std::all_of(told.begin(), told.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            });
        const int n = number ? std::stoi(told) : 0;
        if (n >= 1 && n <= LANETHREADSMAX) {
            return n - 1;
        }
        // Told once, however many walks ask.
        static bool warned = false;
        if (!warned) {
            warned = true;
            console::write_error("Warnung: KOB_THREADS=" + told +
                                 " ist keine Zahl von 1 bis 64; es gilt die Vorgabe.");
            console::write_error(console::mode() == console::Mode::unix ? "\n" : "\r\n");
        }
    }
    // Record 0 holds no file.
    if (kobunit::RECORDCOUNT(f) - 1 < LANEFILEMIN) {
        return 0;
    }
    const unsigned cpus = std::thread::hardware_concurrency();
    return cpus > 1 ? static_cast<int>(std::min(cpus, 16u)) - 1 : 0;
}

namespace {

// The caller's state for the visitor goes once the workers have stopped.
struct CALLEROWN {
    ENGINE& e;
    ~CALLEROWN() {
        if (e.caller_own && e.work->drop_own) {
            e.work->drop_own(e.caller_own);
        }
    }
};

// Starts the workers and chooses the landmarks; false when there is not the
// memory for it (the caller then walks alone).
bool prepare(ENGINE& e, int threads) {
    try {
        const process::MEMORYMAYFAIL soft;
        if (e.work->make_own) {
            e.caller_own = e.work->make_own(e.work->context);
        }
        // The threads start while the landmarks are chosen; fewer may start.
        threads::start(
            e.workers, static_cast<std::size_t>(threads < 0 ? 0 : threads),
            [](void* engine) { work_lanes(*static_cast<ENGINE*>(engine)); }, &e);
        choose_landmarks(e);
        std::lock_guard<std::mutex> hold(e.lock);
        e.states.assign(e.marks.size(), STATE::FREE);
        e.lanes.resize(e.marks.size());
        e.ready = true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    e.wake_workers.notify_all();
    return true;
}

} // namespace

bool LANES(WALK& w, int threads, const LANEWORK& work) {
    if (w.done) {
        return true;
    }
    ENGINE e;
    e.walk = &w;
    e.work = &work;
    e.data = w.file->map.data;
    e.recsize = w.file->recsize;
    e.count = static_cast<std::int32_t>(w.count);
    if (!w.file->map.open || e.recsize < w.link_at + 4 || e.count < 2) {
        return false; // STEP reports the file as it is
    }
    e.window = AHEADPERTHREAD * static_cast<std::size_t>(threads < 1 ? 1 : threads);
    // As many as can be in use at once.
    e.pool.most = e.window + static_cast<std::size_t>(threads) * INTERLEAVE;
    e.pool.smallest = BUFFERSIZE;
    e.pool.largest = 16 * BUFFERSIZE;
    const CALLEROWN caller_own{e};
    // The workers are stopped and joined on every way out of LANES, and by
    // the end of the program while they run.
    const team::STOPPING running(stop_engine, &e);
    if (!prepare(e, threads)) {
        return false;
    }

    bool ended = false;
    std::int32_t at_rec = w.next;
    LANE own;
    for (;;) {
        const std::int64_t place = landmark_of(e, at_rec);
        LANE* taken = nullptr;
        try {
            // Short of memory, the caller walks on alone, from this record.
            const process::MEMORYMAYFAIL soft;
            if (place >= 0) {
                taken = &lane_at(e, static_cast<std::size_t>(place));
            } else {
                run_lane(e, at_rec, own);
                taken = &own;
            }
        } catch (const std::bad_alloc&) {
            break;
        }
        LANE& lane = *taken;
        // The loop guard counts every record as STEP does; a lane it would
        // stop inside is walked again by STEP.
        if (w.visited + lane.records >= w.count) {
            break;
        }
        work.deliver(work.deliver_context, lane.out);
        w.visited += lane.records;
        if (lane.how == HOW::FAULTED) {
            // Reported here, in the lane's turn, after every record before.
            process::fatal_io(doserror::DISK_READ, lane.fault);
        }
        const HOW how = lane.how;
        const std::int32_t next = lane.next;
        if (place >= 0) {
            release(e, static_cast<std::size_t>(place));
        } else {
            team::GIVE(e.pool, own.out.bytes);
        }
        if (how == HOW::ENDED) {
            ended = true;
            break;
        }
        at_rec = next;
        if (how == HOW::DAMAGED || how == HOW::REFUSED) {
            break;
        }
    }
    if (ended) {
        w.done = true;
        return true;
    }
    w.next = at_rec;
    return false;
}

} // namespace chain
