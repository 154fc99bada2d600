#pragma once
// A long chain walked by several threads at once. Following links one at a
// time waits on memory at every record; the chain is cut instead at
// landmarks, records taken from evenly spaced places of the file, and each
// piece (a lane: from one landmark up to the next one the links meet) is
// walked into a buffer of its own, as an item of an ordered pipeline
// (lib/pipeline.h) on the workers or on the caller. The calling thread
// takes the lanes in the order the links give, so the records, their order
// and the output are those of the walk with STEP, and a damaged chain is met
// where STEP meets it:
// - a lane is a pure function of its first record, so where the links lead
//   does not matter, only which landmark they meet next;
// - a link out of the file, a record the visitor cannot handle off the
//   calling thread, or a lane that would pass the loop guard ends the lanes:
//   the caller walks on from there with STEP, which reports what it finds;
// - a mapped file that shrinks under a lane's record ends that lane there
//   (process::guarded): the caller delivers the records before it and then
//   reports the read error of that file, in the lane's turn;
// - a worker never writes output, prints a message or ends the program; one
//   that cannot get memory gives its lanes back to the others and leaves,
//   and a caller short of memory stops the workers and walks on with STEP,
//   as one thread would.
//
// Memory is bounded whatever the size of the file: a fixed number of
// landmarks (4096), lanes of at most LANEMAX records and 256 KiB of output,
// and at most 64 MiB of output in lanes walked ahead and not yet taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/chain.h"
#include "lib/kobunit.h"

namespace chain {

// What a visitor made of one record.
enum class VISITED {
    GO_ON,  // taken; the walk goes on along the link
    LAST,   // taken, and the walk ends after it
    REFUSED // not taken: the caller's own walk must handle this record
};

// What the records of one lane gave, in their order.
struct LANEOUT {
    std::string bytes;      // output, in its final form
    std::int64_t lines = 0; // lines among the bytes
    std::int64_t count = 0; // records the visitor counted
    std::int64_t sum = 0;   // and the sum of their values
};

struct LANEWORK {
    const void* context = nullptr;
    // Each thread that walks lanes (every worker, and the caller) has a
    // state of its own for the visitor: made by make_own on that thread
    // before its first lane (nullptr when none is given; a failed
    // allocation there throws std::bad_alloc, and the thread walks no lane),
    // and given to drop_own when the walk is over.
    void* (*make_own)(const void* context) = nullptr;
    void (*drop_own)(void* own) = nullptr;
    // Called on any thread, for each record in turn, with that thread's own
    // state; it reads the catalogue and the settings only, and writes into
    // own, and into out only when it takes the record.
    VISITED(*visit)
    (const void* context, void* own, const unsigned char* rec, LANEOUT& out) = nullptr;
    // Where a landmark falls in the chain's order: its sort key (none:
    // the record number), and whether this walk can reach it at all (none:
    // every record). Only the speed depends on them, never the result.
    std::string_view (*key)(const unsigned char* rec) = nullptr;
    bool (*reachable)(const void* context, const unsigned char* rec) = nullptr;
    // Called on the calling thread with each lane's output in chain order.
    void (*deliver)(void* context, LANEOUT& out) = nullptr;
    void* deliver_context = nullptr;
};

// How many threads walk a chain of the file beside the caller: KOB_THREADS
// when set to a number from 1 to LANETHREADSMAX (the threads in all, the
// caller's included: 1 walks alone; for a file of any size), else one per
// processor (at most 16) for a file of at least LANEFILEMIN files (records
// past record 0), else none. Any other KOB_THREADS is warned of on standard
// error, once, and the default holds.
inline constexpr int LANETHREADSMAX = 64;
int LANETHREADS(const kobunit::RECORDFILE& f);
inline constexpr std::int32_t LANEFILEMIN = 65536;
inline constexpr std::int64_t LANEMAX = 8192;

// Walks w (as START left it, nothing stepped yet) with threads workers and
// the caller. Returns true when the chain ended (by the END rule or a LAST
// record); false when the caller must go on with STEP on w, which then
// stands at the record where the lanes stopped, with the records visited so
// far counted for the loop guard. Records taken are counted in w.visited.
bool LANES(WALK& w, int threads, const LANEWORK& work);

} // namespace chain
