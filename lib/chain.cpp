// The chain walker: one loop, one guard.
#include "lib/chain.h"

#include "lib/kobformat.h"
#include "platform/process.h"

#include <string>

namespace chain {

namespace {

bool ends(std::int32_t link, END end) {
    return end == END::AT_ZERO ? link == 0 : link <= 0;
}

[[noreturn]] void read_error(const kobunit::RECORDFILE& f) {
    const std::size_t cut = f.name.find_last_of("\\/:");
    process::fatal_io(100, cut == std::string::npos ? f.name : f.name.substr(cut + 1));
}

} // namespace

WALK START(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, END end) {
    WALK w;
    w.file = &f;
    w.link_at = link_at;
    w.end = end;
    w.next = first;
    w.done = ends(first, end);
    w.count = kobunit::RECORDCOUNT(f);
    return w;
}

const unsigned char* STEP(WALK& w) {
    if (w.done) {
        return nullptr;
    }
    // The record is read first, so a link out of the file (also into an
    // empty file) is reported as what it is before any loop is suspected.
    kobunit::RECORDFILE& f = *w.file;
    if (w.next < 0 || w.next >= w.count || !f.map.open) {
        read_error(f);
    }
    const unsigned char* rec = f.map.data + static_cast<std::size_t>(w.next) * f.recsize;
    if (++w.visited >= w.count) {
        read_error(f);
    }
    f.pos = w.next + 1;
    w.record = w.next;
    w.next = kobformat::get_i32(rec + w.link_at);
    w.done = ends(w.next, w.end);
    if (!w.done && w.next > 0 && w.next < w.count) {
        // The chain jumps across the file: start the next record's cache
        // lines on their way now, so that its latency overlaps this one's work.
        const unsigned char* ahead = f.map.data + static_cast<std::size_t>(w.next) * f.recsize;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + f.recsize - 1);
    }
    return rec;
}

} // namespace chain
