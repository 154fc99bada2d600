// The chain walker: one loop, one guard.
#include "lib/chain.h"

#include "lib/kobformat.h"

#include <string>

namespace chain {

namespace {

// Starts the cache lines of a record on their way.
void fetch(const WALK& w, std::int32_t rec) {
    const unsigned char* p = w.file->map.data + static_cast<std::size_t>(rec) * w.file->recsize;
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + w.file->recsize - 1);
}

// STEP's work; a damaged chain ends the program, or with soft only the walk.
// A walk on a thread of its own leaves the file's read position alone.
const unsigned char* step(WALK& w, bool soft, bool moves_pos = true) {
    if (w.done) {
        return nullptr;
    }
    // The record is read first, so a link out of the file (also into an
    // empty file) is reported as what it is before any loop is suspected.
    kobunit::RECORDFILE& f = *w.file;
    if (w.next < 0 || w.next >= w.count || !f.map.open || ++w.visited >= w.count) {
        if (!soft) {
            kobunit::READERROR(f);
        }
        w.failed = true;
        w.done = true;
        return nullptr;
    }
    const unsigned char* rec = f.map.data + static_cast<std::size_t>(w.next) * f.recsize;
    if (moves_pos) {
        f.pos = w.next + 1;
    }
    w.record = w.next;
    w.next = kobformat::get_i32(rec + w.link_at);
    w.done = ENDS(w.next, w.end);
    if (!w.done && w.next > 0 && w.next < w.count) {
        // The chain jumps across the file: the next record's cache lines are
        // on their way while the caller works on this one.
        fetch(w, w.next);
    }
    return rec;
}

} // namespace

WALK START(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, END end) {
    WALK w;
    w.file = &f;
    w.link_at = link_at;
    w.end = end;
    w.next = first;
    w.done = ENDS(first, end);
    w.count = kobunit::RECORDCOUNT(f);
    return w;
}

const unsigned char* STEP(WALK& w) {
    return step(w, false);
}

const unsigned char* TRYSTEP(WALK& w) {
    return step(w, true);
}

const unsigned char* SIDESTEP(WALK& w) {
    return step(w, true, false);
}

void RAISE(const WALK& w) {
    kobunit::READERROR(*w.file);
}

std::vector<std::int32_t> LINKS(const kobunit::RECORDFILE& f, std::size_t link_at) {
    const std::int32_t count = kobunit::RECORDCOUNT(f);
    std::vector<std::int32_t> links(static_cast<std::size_t>(count < 0 ? 0 : count));
    if (link_at + 4 > f.recsize) {
        return std::vector<std::int32_t>();
    }
    const unsigned char* p = f.map.data + link_at;
    for (std::size_t k = 0; k < links.size(); ++k, p += f.recsize) {
        links[k] = kobformat::get_i32(p);
    }
    return links;
}

} // namespace chain
