// The group walk: the caller walks the group chain and hands the groups'
// own chains out to the walkers; the counts come back in chain order.
#include "kobstat/groupwalk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/team.h"
#include "platform/doserror.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace groupwalk {

namespace {

// Groups handed out ahead of the one the caller takes: a ring of fixed
// size, so that memory does not grow with the catalogue. It is filled again
// once half of it has been taken, so that the walkers are woken in batches.
constexpr std::size_t RING = 4096;
// Chains one thread walks side by side, a record of each in turn: the
// records of different chains are fetched from memory together.
constexpr std::size_t SIDE = 8;
// Rounds of steps between two looks at whether the program ends.
constexpr int ROUNDS = 1024;

// FAULT: a mapped file shrank under the group's walk (the file in fault).
enum class FAILED : std::uint8_t { NONE, FILES, DISKS, FAULT };

// One group of the walk. The caller fills it in before it hands it out;
// from then on the walker that claimed it writes its results, under the
// lock, and the caller reads them once it is done.
struct JOB {
    const unsigned char* grouprec = nullptr;
    std::int32_t erstedatei = 0, erstedisk = 0;
    bool walk = false; // false: the counts were known, nothing to walk
    COUNTS counts;
    FAILED failed = FAILED::NONE;
    const char* fault = nullptr;
    bool done = false;
};

struct SHARED {
    std::unique_ptr<JOB[]> ring{new JOB[RING]};
    std::mutex lock;
    std::condition_variable work, finished;
    std::uint64_t published = 0; // jobs handed out; written by the caller only
    std::uint64_t claimed = 0;   // jobs taken by a walker, in order
    bool closed = false;         // the group chain is over: no further jobs
    std::int64_t caller_waits_for = -1;
    std::size_t walkers = 1; // the workers and the caller
    std::atomic<bool> stop{false};
    threads::Crew workers;
};

// A group being walked: its files, then its disks.
struct ACTIVE {
    std::uint64_t id = 0;
    chain::WALK files, disks;
    COUNTS counts;
    FAILED failed = FAILED::NONE;
    const char* fault = nullptr;
};

void begin(ACTIVE& a, std::uint64_t id, const JOB& j) {
    a.id = id;
    a.files = chain::START(kobunit::KOBFILES, j.erstedatei, KOBFILES_GROUPNEXT_AT,
                           chain::END::AT_NOT_POSITIVE);
    a.disks = chain::START(kobunit::KOBDISKS, j.erstedisk, KOBDISKS_GRUPPENDISKNEXT_AT,
                           chain::END::AT_NOT_POSITIVE);
    a.counts = COUNTS{};
    a.failed = FAILED::NONE;
    a.fault = nullptr;
}

bool advance(ACTIVE& a);

// Steps the n groups side by side, for up to rounds rounds (SIDEBYSIDE),
// guarded: a mapped file that shrinks under a group's step ends that group
// as FAULT. True when a group is over.
bool steps(ACTIVE* active, std::size_t n, bool* over, int rounds) {
    bool any = false;
    volatile std::size_t stepping = 0;
    auto body = [&] {
        any = team::SIDEBYSIDE(n, over, rounds, [&](std::size_t i) {
            stepping = i;
            return !advance(active[i]);
        });
    };
    if (const char* file = process::guarded(body)) {
        ACTIVE& a = active[stepping];
        a.failed = FAILED::FAULT;
        a.fault = file;
        over[stepping] = true;
        return true;
    }
    return any;
}

// One record further on the group's files, or when they are over, on its
// disks; false when the group is over. A damaged chain of files ends the
// group: the program ends with it before the disks would be counted.
bool advance(ACTIVE& a) {
    if (!a.files.done) {
        if (const unsigned char* rec = chain::SIDESTEP(a.files)) {
            a.counts.anzahl += 1;
            a.counts.groesse += kobformat::get_i32(rec + KOBFILES_GROESSE_AT);
            return true;
        }
        if (a.files.failed) {
            a.failed = FAILED::FILES;
            return false;
        }
    }
    if (!a.disks.done) {
        if (chain::SIDESTEP(a.disks)) {
            a.counts.diskzahl += 1;
            return true;
        }
        if (a.disks.failed) {
            a.failed = FAILED::DISKS;
            return false;
        }
    }
    return false;
}

// Under the lock: the next job for a walker that walks `have` groups
// already. A walker takes more than one only while enough are left for the
// others to have as many.
bool claim(SHARED& s, std::size_t have, std::uint64_t& id) {
    for (;;) {
        const std::uint64_t spare = s.published - s.claimed;
        if (spare == 0 || (have > 0 && spare <= have * s.walkers)) {
            return false;
        }
        id = s.claimed++;
        if (s.ring[id % RING].walk) {
            return true;
        }
        // Known counts: the job was done when it was handed out.
    }
}

// Under the lock: the results of a group that is over.
void finish(SHARED& s, const ACTIVE& a) {
    JOB& j = s.ring[a.id % RING];
    j.counts = a.counts;
    j.failed = a.failed;
    j.fault = a.fault;
    j.done = true;
    if (s.caller_waits_for == static_cast<std::int64_t>(a.id)) {
        s.finished.notify_one();
    }
}

void work(SHARED& s) {
    ACTIVE active[SIDE];
    std::size_t n = 0;
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        if (s.stop.load(std::memory_order_relaxed)) {
            return;
        }
        std::uint64_t id = 0;
        while (n < SIDE && claim(s, n, id)) {
            begin(active[n++], id, s.ring[id % RING]);
        }
        if (n == 0) {
            if (s.closed && s.claimed == s.published) {
                return;
            }
            s.work.wait(hold);
            continue;
        }
        hold.unlock();
        bool over[SIDE] = {};
        while (!s.stop.load(std::memory_order_relaxed) && !steps(active, n, over, ROUNDS)) {
        }
        hold.lock();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (over[i]) {
                finish(s, active[i]);
            } else {
                active[kept++] = active[i];
            }
        }
        n = kept;
    }
}

void stop_workers(SHARED& s) {
    team::END(s.lock, s.stop, s.work, s.workers);
}

// The program ends (a read error, a failed write, a key): the workers stop
// before anything they read goes away.
void stop_shared(void* shared) {
    stop_workers(*static_cast<SHARED*>(shared));
}

void start_workers(SHARED& s, int threads) {
    {
        // The first workers leave groups for the ones still starting.
        std::lock_guard<std::mutex> hold(s.lock);
        s.walkers = static_cast<std::size_t>(threads) + 1;
    }
    // Fewer workers may start, or none for want of memory.
    std::size_t started = 0;
    try {
        const process::MEMORYMAYFAIL soft;
        started = threads::start(
            s.workers, static_cast<std::size_t>(threads),
            [](void* shared) { work(*static_cast<SHARED*>(shared)); }, &s);
    } catch (const std::bad_alloc&) {
        started = s.workers.running.size();
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.walkers = started + 1;
}

// Fills the ring from the group chain as far as it goes, and hands the new
// jobs out. True when a job to be walked was among them.
bool publish(SHARED& s, chain::WALK& groups, std::uint64_t taken, const VISITOR& visitor) {
    std::uint64_t upto = s.published;
    bool to_walk = false;
    while (upto - taken < RING && !groups.done) {
        const unsigned char* rec = chain::TRYSTEP(groups);
        if (rec == nullptr) {
            break;
        }
        // Not handed out yet: no walker reads this place.
        JOB& j = s.ring[upto % RING];
        j.grouprec = rec;
        j.erstedatei = kobformat::get_i32(rec + KOBGROUPS_ERSTEDATEI_AT);
        j.erstedisk = kobformat::get_i32(rec + KOBGROUPS_ERSTEDISK_AT);
        j.counts = COUNTS{};
        j.failed = FAILED::NONE;
        j.walk = !visitor.known(j.counts);
        j.done = !j.walk;
        to_walk = to_walk || j.walk;
        ++upto;
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.published = upto;
        s.closed = groups.done;
    }
    s.work.notify_all();
    return to_walk;
}

// The caller's turn at job id: it waits for the walker that has it, or, when
// no walker has claimed it yet, walks it itself with the next ones beside it.
void await(SHARED& s, std::uint64_t id) {
    JOB& j = s.ring[id % RING];
    std::unique_lock<std::mutex> hold(s.lock);
    if (!j.done && s.claimed == id) {
        ACTIVE active[SIDE];
        std::size_t n = 0;
        std::uint64_t next = 0;
        while (n < SIDE && claim(s, n, next)) {
            begin(active[n++], next, s.ring[next % RING]);
        }
        hold.unlock();
        bool over[SIDE] = {};
        while (!std::all_of(over, over + n, [](bool o) { return o; })) {
            steps(active, n, over, ROUNDS);
        }
        hold.lock();
        for (std::size_t i = 0; i < n; ++i) {
            finish(s, active[i]);
        }
    }
    s.caller_waits_for = static_cast<std::int64_t>(id);
    s.finished.wait(hold, [&j] { return j.done; });
    s.caller_waits_for = -1;
}

} // namespace

void WALK(int threads, const VISITOR& visitor) {
    chain::WALK groups = chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG,
                                      KOBGROUPS_NEXT_AT, chain::END::AT_NOT_POSITIVE);
    SHARED s;
    // On every way out of the walk, and at the end of the program while it
    // runs, the workers stop before the ring they write goes away.
    const team::STOPPING stopping(stop_shared, &s);
    bool started = false;
    for (std::uint64_t taken = 0;; ++taken) {
        if (!groups.done && s.published - taken < RING / 2) {
            // The workers start with the first group that needs walking.
            if (publish(s, groups, taken, visitor) && threads > 0 && !started) {
                started = true;
                start_workers(s, threads);
            }
        }
        if (taken == s.published) {
            break;
        }
        await(s, taken);
        const JOB& j = s.ring[taken % RING];
        // Reported in the group's turn, its files before its disks.
        if (j.failed == FAILED::FILES) {
            kobunit::READERROR(kobunit::KOBFILES);
        }
        if (j.failed == FAILED::DISKS) {
            kobunit::READERROR(kobunit::KOBDISKS);
        }
        if (j.failed == FAILED::FAULT) {
            process::fatal_io(doserror::DISK_READ, j.fault);
        }
        visitor.take(j.grouprec, j.counts);
    }
    stop_workers(s);
    if (groups.failed) {
        chain::RAISE(groups);
    }
}

} // namespace groupwalk
