// The lanes of a chain: landmarks, the lanes as items of an ordered
// pipeline, and the caller taking them in chain order.
#include "lib/lanes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/doserror.h"

#include "lib/kobformat.h"
#include "lib/pipeline.h"
#include "platform/process.h"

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

// Lanes of different workers lie side by side; each has cache lines of its
// own, or every write to one would stall the others.
struct alignas(128) LANE {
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
    // The lane from each landmark, the pipeline's item of that place.
    std::vector<LANE> lanes;
    // Output buffers of lanes taken, for the next lanes; an outsized one is
    // let go.
    alignas(128) pipeline::BUFFERS pool;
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

// The lane's output goes, its buffer to the next lanes.
void drop_lane(ENGINE& e, LANE& lane) {
    pipeline::GIVE(e.pool, lane.out.bytes);
    lane.out = LANEOUT{};
}

// Starts a lane at its first record.
void begin_lane(ENGINE& e, LANE& lane, std::int32_t first) {
    lane.next = first;
    lane.records = 0;
    drop_lane(e, lane);
    // A kept buffer, or none: a lane that gives no output (a walk that only
    // looks for a few names) then costs no allocation at all, and one that
    // does gets its buffer with its first record of output.
    lane.out.bytes = pipeline::TAKE(e.pool);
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

// A lane from a record that is no landmark, walked by the caller.
void run_lane(ENGINE& e, std::int32_t first, LANE& lane, void* own) {
    begin_lane(e, lane, first);
    auto walk = [&] {
        while (!step_lane(e, lane, own)) {
        }
    };
    if (const char* file = process::guarded(walk)) {
        fault_lane(lane, file);
    }
}

// The lanes from the landmarks as the pipeline's items: item k is the lane
// from the k-th landmark.
pipeline::WORK lane_work(ENGINE& e) {
    pipeline::WORK w;
    w.context = &e;
    w.side = INTERLEAVE;
    if (e.work->make_own) {
        w.make_own = [](void* c) {
            const LANEWORK& work = *static_cast<ENGINE*>(c)->work;
            return work.make_own(work.context);
        };
    }
    if (e.work->drop_own) {
        w.drop_own = [](void* c, void* own) { static_cast<ENGINE*>(c)->work->drop_own(own); };
    }
    w.begin = [](void* c, void*, std::size_t item) {
        ENGINE& e = *static_cast<ENGINE*>(c);
        begin_lane(e, e.lanes[item], e.marks[item]);
        return true;
    };
    w.step = [](void* c, void* own, std::size_t item) {
        ENGINE& e = *static_cast<ENGINE*>(c);
        return step_lane(e, e.lanes[item], own);
    };
    w.faulted = [](void* c, std::size_t item, const char* file) {
        fault_lane(static_cast<ENGINE*>(c)->lanes[item], file);
    };
    w.reset = [](void* c, std::size_t item) {
        ENGINE& e = *static_cast<ENGINE*>(c);
        drop_lane(e, e.lanes[item]);
    };
    w.weight = [](void* c, std::size_t item) {
        return static_cast<ENGINE*>(c)->lanes[item].out.bytes.size();
    };
    return w;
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
    const std::size_t workers = static_cast<std::size_t>(threads < 0 ? 0 : threads);
    const std::size_t window = AHEADPERTHREAD * std::max<std::size_t>(workers, 1);
    // As many as can be in use at once.
    e.pool.most = window + workers * INTERLEAVE;
    e.pool.smallest = BUFFERSIZE;
    e.pool.largest = 16 * BUFFERSIZE;
    // Declared after e: its workers are stopped and joined before the lanes
    // they walk go.
    std::unique_ptr<pipeline::RUN> run;
    try {
        // Without the memory for the landmarks the caller walks alone.
        const process::MEMORYMAYFAIL soft;
        // The workers start while the landmarks are chosen, a slot for
        // each landmark there may be (started after them, kobdir
        // SUNSET.GIF /n took 5.1 ms instead of 4.3 on 1,000,000 files).
        const std::size_t most =
            static_cast<std::size_t>(std::min<std::int64_t>(e.count - 1, RUNLENGTH * LANDMARKRUNS));
        run = std::make_unique<pipeline::RUN>(lane_work(e), threads,
                                              pipeline::BOUNDS{most, window, HELDMAX});
        pipeline::offer(*run, 0);
        choose_landmarks(e);
        e.lanes.resize(e.marks.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    pipeline::offer(*run, e.marks.size(), true, true);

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
                pipeline::take(*run, static_cast<std::size_t>(place));
                taken = &e.lanes[static_cast<std::size_t>(place)];
            } else {
                run_lane(e, at_rec, own, pipeline::own(*run));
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
        drop_lane(e, lane);
        if (place >= 0) {
            pipeline::release(*run, static_cast<std::size_t>(place));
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
