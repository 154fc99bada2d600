// The group walk: the caller walks the group chain and offers the groups'
// own chains to the pipeline; the counts come back in chain order.
#include "kobstat/groupwalk.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/pipeline.h"
#include "platform/doserror.h"
#include "platform/process.h"

namespace groupwalk {

namespace {

// Groups offered ahead of the one the caller takes: a ring of at most this
// size, so that memory does not grow with the catalogue. It is filled again
// once half of it has been taken, so that the workers are woken in batches.
// It is no larger than the group file needs: the whole ring for the 54
// groups of 1,000,000 files made kobstat /s 2 to 13 % slower (fresh pages).
constexpr std::size_t RING = 4096;
// Chains one thread walks side by side, a record of each in turn: the
// records of different chains are fetched from memory together. One at a
// time, kobstat /s on 1,000,000 files takes 29 to 39 % longer (13.6 -> 18.9
// ms).
constexpr std::size_t SIDE = 8;

// FAULT: a mapped file shrank under the group's walk (the file in fault).
enum class FAILED : std::uint8_t { NONE, FILES, DISKS, FAULT };

// One group of the walk. The caller fills in the group's record, where its
// chains begin, whether they are walked and the counts when they are known,
// before it offers the group; the thread that works it writes the rest,
// which the caller reads once it has taken it. Each on cache lines of its
// own, since neighbours are walked on other threads: sharing lines made
// kobstat /s on 1,000,000 files 4 % slower (11.0 -> 11.5 ms; 6 % more time
// on the processors).
struct alignas(64) GROUP {
    const unsigned char* grouprec = nullptr;
    std::int32_t erstedatei = 0, erstedisk = 0;
    bool walk = false; // false: the counts were known, nothing to walk
    chain::WALK files, disks;
    COUNTS counts;
    FAILED failed = FAILED::NONE;
    const char* fault = nullptr;
};

// The ring: group item is at item % size.
struct SLOTS {
    std::size_t size; // a power of two
    std::unique_ptr<GROUP[]> groups;
    GROUP& operator[](std::size_t item) { return groups[item & (size - 1)]; }
};

GROUP& group(void* slots, std::size_t item) {
    return (*static_cast<SLOTS*>(slots))[item];
}

// From the group's first file and disk on, whenever it is begun.
bool begin(void* slots, void*, std::size_t item) {
    GROUP& g = group(slots, item);
    if (!g.walk) {
        return false;
    }
    g.files = chain::START(kobunit::KOBFILES, g.erstedatei, KOBFILES_GROUPNEXT_AT,
                           chain::END::AT_NOT_POSITIVE);
    g.disks = chain::START(kobunit::KOBDISKS, g.erstedisk, KOBDISKS_GRUPPENDISKNEXT_AT,
                           chain::END::AT_NOT_POSITIVE);
    g.counts = COUNTS{};
    g.failed = FAILED::NONE;
    g.fault = nullptr;
    return true;
}

// One record further on the group's files, or when they are over, on its
// disks; true when the group is over. A damaged chain of files ends the
// group: the program ends with it before the disks would be counted.
bool step(void* slots, void*, std::size_t item) {
    GROUP& g = group(slots, item);
    if (!g.files.done) {
        if (const unsigned char* rec = chain::SIDESTEP(g.files)) {
            g.counts.anzahl += 1;
            g.counts.groesse += kobformat::get_i32(rec + KOBFILES_GROESSE_AT);
            return false;
        }
        if (g.files.failed) {
            g.failed = FAILED::FILES;
            return true;
        }
    }
    if (!g.disks.done) {
        if (chain::SIDESTEP(g.disks)) {
            g.counts.diskzahl += 1;
            return false;
        }
        if (g.disks.failed) {
            g.failed = FAILED::DISKS;
            return true;
        }
    }
    return true;
}

void faulted(void* slots, std::size_t item, const char* file) {
    GROUP& g = group(slots, item);
    g.failed = FAILED::FAULT;
    g.fault = file;
}

} // namespace

void WALK(int threads, const VISITOR& visitor) {
    chain::WALK groups = chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG,
                                      KOBGROUPS_NEXT_AT, chain::END::AT_NOT_POSITIVE);
    // The walk meets no more groups than the file has records: a chain that
    // loops is damage before that.
    const auto records =
        static_cast<std::size_t>(std::max(kobunit::RECORDCOUNT(kobunit::KOBGROUPS), 1));
    SLOTS ring{std::bit_ceil(std::min(records, RING)), nullptr};
    ring.groups.reset(new GROUP[ring.size]);
    pipeline::WORK work;
    work.context = &ring;
    work.side = SIDE;
    work.begin = begin;
    work.step = step;
    work.faulted = faulted;
    pipeline::RUN run(work, threads, pipeline::BOUNDS{ring.size, ring.size});
    std::size_t offered = 0;
    bool to_walk = false;
    for (std::size_t taken = 0;; ++taken) {
        if (!groups.done && 2 * (offered - taken) < ring.size) {
            while (offered - taken < ring.size && !groups.done) {
                const unsigned char* rec = chain::TRYSTEP(groups);
                if (rec == nullptr) {
                    break;
                }
                // Not offered yet: no worker reads this place.
                GROUP& g = ring[offered];
                g.grouprec = rec;
                g.erstedatei = kobformat::get_i32(rec + KOBGROUPS_ERSTEDATEI_AT);
                g.erstedisk = kobformat::get_i32(rec + KOBGROUPS_ERSTEDISK_AT);
                g.counts = COUNTS{};
                g.failed = FAILED::NONE;
                g.walk = !visitor.known(g.counts);
                to_walk = to_walk || g.walk;
                ++offered;
            }
            // The workers start with the first group that needs walking,
            // and leave once the chain is over and nothing is left to walk:
            // waiting to be woken and joined at the end cost kobstat /s and
            // /g on 1,000,000 files 5 to 10 % on a busy machine.
            pipeline::offer(run, offered, to_walk, groups.done);
        }
        if (taken == offered) {
            break;
        }
        pipeline::take(run, taken);
        const GROUP& g = ring[taken];
        // Reported in the group's turn, its files before its disks.
        if (g.failed == FAILED::FILES) {
            kobunit::READERROR(kobunit::KOBFILES);
        }
        if (g.failed == FAILED::DISKS) {
            kobunit::READERROR(kobunit::KOBDISKS);
        }
        if (g.failed == FAILED::FAULT) {
            process::fatal_io(doserror::DISK_READ, g.fault);
        }
        visitor.take(g.grouprec, g.counts);
        pipeline::release(run, taken);
    }
    if (groups.failed) {
        chain::RAISE(groups);
    }
}

} // namespace groupwalk
