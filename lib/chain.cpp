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
    return w;
}

const unsigned char* STEP(WALK& w) {
    if (w.done) {
        return nullptr;
    }
    // The record is read first, so a link out of the file (also into an
    // empty file) is reported as what it is before any loop is suspected.
    kobunit::SEEK(*w.file, w.next);
    const unsigned char* rec = kobunit::READRECORD(*w.file);
    if (++w.visited >= kobunit::RECORDCOUNT(*w.file)) {
        read_error(*w.file);
    }
    w.record = w.next;
    w.next = kobformat::get_i32(rec + w.link_at);
    w.done = ends(w.next, w.end);
    return rec;
}

} // namespace chain
