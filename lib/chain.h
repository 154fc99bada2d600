#pragma once
// The one walker over the catalogue's chains: files along the name, group and
// disk chains, disks along theirs, groups along the group chain. Every walk of
// the programs goes through it, so every walk meets a damaged chain the same
// way:
// - a link to a record the file does not hold whole is the read error of that
//   file ("Laufzeitfehler 100: Lesefehler (FILES.KOB)");
// - no link leads to record 0, so a chain holds at most one record fewer than
//   its file; a walk that would visit more has met a record twice and would go
//   round for ever: the same read error, at the record where that shows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/kobformat.h"
#include "lib/kobunit.h"

namespace chain {

// How a chain ends: at a link 0 (a negative link is a record the file does
// not hold), or at any link not above 0.
enum class END { AT_ZERO, AT_NOT_POSITIVE };

// Whether a link ends a chain by the END rule.
inline bool ENDS(std::int32_t link, END end) {
    return end == END::AT_ZERO ? link == 0 : link <= 0;
}

struct WALK {
    kobunit::RECORDFILE* file = nullptr;
    std::size_t link_at = 0; // byte offset of the int32 link in the record
    END end = END::AT_ZERO;
    std::int32_t next = 0; // record the next STEP visits
    bool done = true;
    std::int32_t record = 0; // record number of the record STEP returned last
    std::int64_t visited = 0;
    std::int64_t count = 0; // whole records of the file when the walk started
    // TRYSTEP only: the walk met a damaged chain; RAISE reports it.
    bool failed = false;
};

// A walk from record first along the link at link_at. A first record that
// ends the chain by the END rule gives an empty walk.
WALK START(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, END end = END::AT_ZERO);

// The bytes of the walk's next record (valid while the file stays open), or
// nullptr when the chain has ended. A damaged chain ends the program as
// described above. The record after it is already being fetched from memory
// while the caller works on this one.
const unsigned char* STEP(WALK& w);

// STEP for walks that run side by side: a damaged chain sets failed and ends
// the walk (nullptr) instead of ending the program, so that the caller can
// report it where the walks one after the other would have met it.
const unsigned char* TRYSTEP(WALK& w);
// TRYSTEP for a walk on a thread other than the caller's: it only reads the
// file (several such walks may share it), and the file's read position stays.
const unsigned char* SIDESTEP(WALK& w);
// Ends the program with the read error of a walk that failed.
[[noreturn]] void RAISE(const WALK& w);

// The links at link_at of every record of the file, read in one pass in
// record order (entry k is record k's link): the file is read front to back
// at the speed of memory instead of one jump per record.
std::vector<std::int32_t> LINKS(const kobunit::RECORDFILE& f, std::size_t link_at);

// A whole chain in its order, memory-parallel: its links are taken by LINKS
// and followed in memory, and visit(record, bytes) is called for each
// record in turn while the next ones are already being found. The same
// records in the same order as STEP; true when the chain ends by the END
// rule, with the link at back_at of each record naming the record before it
// (0 for the first). False, after the records visited so far, when a link
// leaves the file, the chain comes round to a record again (it holds as
// many records as the file), or a back link does not mirror: nothing ends
// the program here, the caller decides.
template <class VISIT>
bool ORDERED(const kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at,
             std::size_t back_at, END end, VISIT visit) {
    const std::vector<std::int32_t> links = LINKS(f, link_at);
    const auto count = static_cast<std::int64_t>(links.size());
    // The records AHEAD places on are found in memory and their bytes
    // fetched, then kept in a ring until the walk comes to them.
    constexpr std::size_t AHEAD = 16;
    std::int32_t ring[AHEAD];
    std::size_t have = 0, at = 0;
    std::int32_t ahead = first;
    const auto refill = [&]() {
        while (have < AHEAD && !ENDS(ahead, end) && ahead > 0 && ahead < count) {
            const unsigned char* later = f.map.data + static_cast<std::size_t>(ahead) * f.recsize;
            __builtin_prefetch(later);
            __builtin_prefetch(later + back_at);
            ring[(at + have++) % AHEAD] = ahead;
            ahead = links[static_cast<std::size_t>(ahead)];
        }
    };
    std::int64_t visited = 0;
    std::int32_t prev = 0;
    for (std::int32_t rec = first; !ENDS(rec, end);) {
        if (rec < 0 || rec >= count || ++visited >= count) {
            return false;
        }
        refill();
        // The ring holds rec's successors in order from rec itself on.
        const unsigned char* bytes = f.map.data + static_cast<std::size_t>(rec) * f.recsize;
        if (kobformat::get_i32(bytes + back_at) != prev) {
            return false;
        }
        visit(rec, bytes);
        prev = rec;
        if (have > 0) {
            at = (at + 1) % AHEAD;
            --have;
        }
        rec = have > 0 ? ring[at] : links[static_cast<std::size_t>(rec)];
    }
    return true;
}

} // namespace chain
