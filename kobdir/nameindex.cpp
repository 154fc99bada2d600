// The name index: the chain read into memory in chain order (by threads side
// by side, or by one walk along the links), then sorted by key and place.
#include "kobdir/nameindex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "lib/chain.h"
#include "lib/kobunit.h"
#include "lib/pipeline.h"
#include "platform/process.h"

namespace nameindex {

namespace {

using kobformat::first_code;

constexpr std::size_t KEY_CAP = KOBFILES_NAME_CAP;
static_assert(sizeof(ENTRY) == KEY_CAP + 8 && KEY_CAP == 12);

std::string_view key_of(const ENTRY& e) {
    return std::string_view(e.key, ::strnlen(e.key, KEY_CAP));
}

// Index order: by key, then by place in the chain. The keys hold no byte 0
// and are filled with bytes 0: as whole fields they compare as the names do,
// here as two numbers of their bytes in order (a call of memcmp for each
// comparison made the sort for /c- half as slow again).
std::uint64_t high_of(const ENTRY& e) {
    std::uint64_t v;
    std::memcpy(&v, e.key, sizeof v);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

std::uint32_t low_of(const ENTRY& e) {
    std::uint32_t v;
    std::memcpy(&v, e.key + 8, sizeof v);
    return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}

bool before(const ENTRY& a, const ENTRY& b) {
    const std::uint64_t ha = high_of(a), hb = high_of(b);
    if (ha != hb) {
        return ha < hb;
    }
    const std::uint32_t la = low_of(a), lb = low_of(b);
    return la != lb ? la < lb : a.pos < b.pos;
}

// The chain in chain order made by threads side by side, without following
// a link through FILES itself: a jump across the file waits on memory at
// every record.
// - The links are read in one pass in record order, in parts of FILES side
//   by side, into an array a fraction of the size of the file.
// - The chain is cut there at landmarks, the records whose number is a
//   multiple of PIECE: a piece runs from a landmark along the links up to
//   the next landmark, the end of the chain or a link out of the file. The
//   threads walk the pieces, several each side by side.
// - The pieces are put in chain order from the first record on, and the
//   threads walk them once more to give each record its place in the chain.
// - A second pass over FILES in record order fills the places with the
//   names and checks what the walk in memory checks: each PREV names the
//   record before, no name holds a byte 0; then the order of the names.
// A link out of the file, a loop, or a check that fails leaves the index
// unusable, as the walk in memory does; so do a FILES that shrinks under a
// pass (the pipeline guards the reads: the lookups meet the read error
// then) and a want of memory.
constexpr std::int32_t PIECE = 64;

// Parts of each phase for each thread: a thread that is held up (the
// machine busy with other work) holds up the phase less. Measured side by
// side on 1,000,000 files, kobdir /+names.txt /n with KOB_THREADS=4: one
// part a thread 31.7 and 30.9 ms, four 29.5 and 29.2 ms; with the default
// threads no difference (24.5 against 24.6 ms).
constexpr std::size_t PARTSPERTHREAD = 4;

struct PIECEWALK {
    std::int32_t end = 0; // where the piece stopped: 0, a landmark, or out of the file
    std::int64_t records = 0;
};

// Records begin to end of part k of parts.
std::pair<std::int64_t, std::int64_t> part_of(std::int64_t count, std::size_t k,
                                              std::size_t parts) {
    const auto n = static_cast<std::int64_t>(parts);
    const auto i = static_cast<std::int64_t>(k);
    return {count * i / n, count * (i + 1) / n};
}

// Pieces walked by one thread side by side, so that the links of several
// are on their way from memory at once.
constexpr std::size_t SIDE = 8;

enum class STEPPED { ON, OVER, GIVE_UP };

// Up to SIDE walks side by side, a step of each in turn: start(k) begins
// walk k (false when none is left), step(k) takes its next step. A walk that
// is over makes room for the next; false when a step gives the whole up.
template <class START, class STEP> bool side_by_side(START start, STEP step) {
    bool live[SIDE] = {};
    std::size_t active = 0;
    for (std::size_t k = 0; k < SIDE; ++k) {
        live[k] = start(k);
        active += live[k];
    }
    while (active > 0) {
        for (std::size_t k = 0; k < SIDE; ++k) {
            if (!live[k]) {
                continue;
            }
            const STEPPED stepped = step(k);
            if (stepped == STEPPED::GIVE_UP) {
                return false;
            }
            if (stepped == STEPPED::OVER) {
                live[k] = start(k);
                active -= !live[k];
            }
        }
    }
    return true;
}

// Walks the pieces of the landmarks m, m + stride, ... up to landmarks. Each
// step is taken from a budget of the file's records: the pieces of a chain
// share no record, so it is enough for all of them; where links run
// together or round (a damaged file) it may not be, and false gives the
// index up.
bool walk_pieces(const std::int32_t* links, std::int32_t count, std::size_t m, std::size_t stride,
                 std::size_t landmarks, std::vector<PIECEWALK>& pieces) {
    std::int64_t budget = count;
    std::size_t mark[SIDE] = {};
    std::int32_t rec[SIDE] = {};
    const auto start = [&](std::size_t k) {
        if (m > landmarks) {
            return false;
        }
        mark[k] = m;
        m += stride;
        rec[k] = static_cast<std::int32_t>(mark[k]) * PIECE;
        pieces[mark[k]] = PIECEWALK{};
        return true;
    };
    return side_by_side(start, [&](std::size_t k) {
        if (--budget < 0) {
            return STEPPED::GIVE_UP;
        }
        PIECEWALK& piece = pieces[mark[k]];
        ++piece.records;
        const std::int32_t next = links[rec[k]];
        if (next <= 0 || next >= count || next % PIECE == 0) {
            piece.end = next;
            return STEPPED::OVER;
        }
        rec[k] = next;
        return STEPPED::ON;
    });
}

// A piece in chain order: its first record, its length, its first place.
struct PLACED {
    std::int32_t first;
    std::int64_t records;
    std::int64_t at;
};

// Gives the records of order[from] to order[to - 1] their places.
void place_pieces(const std::int32_t* links, std::int32_t* place, const std::vector<PLACED>& order,
                  std::size_t from, std::size_t to) {
    std::int32_t rec[SIDE] = {};
    std::int64_t at[SIDE] = {}, left[SIDE] = {};
    const auto start = [&](std::size_t k) {
        if (from >= to) {
            return false;
        }
        rec[k] = order[from].first;
        at[k] = order[from].at;
        left[k] = order[from].records;
        ++from;
        return true;
    };
    side_by_side(start, [&](std::size_t k) {
        place[rec[k]] = static_cast<std::int32_t>(at[k]++);
        // Within a piece every link but the last one leads into the file.
        if (--left[k] == 0) {
            return STEPPED::OVER;
        }
        rec[k] = links[rec[k]];
        return STEPPED::ON;
    });
}

// What the parts of the making share. Each part sets its own flags; the
// calling thread reads them between the phases.
struct MAKING {
    const kobunit::RECORDFILE* file = nullptr;
    std::int32_t count = 0, head = 0;
    std::size_t landmarks = 0, parts = 1;
    std::unique_ptr<std::int32_t[]> links, place;
    std::vector<PIECEWALK> pieces;
    std::vector<PLACED> order;
    std::vector<std::size_t> from;
    std::int64_t total = 0;
    std::vector<char> given_up, damaged, unsorted, falling;
    ENTRY* entries = nullptr;

    const unsigned char* bytes_of(std::int64_t rec) const {
        return file->map.data + static_cast<std::size_t>(rec) * file->recsize;
    }
};

bool any(const std::vector<char>& flags) {
    return std::find(flags.begin(), flags.end(), 1) != flags.end();
}

void read_links(MAKING& m, std::size_t part, std::size_t parts) {
    const auto [begin, end] = part_of(m.count, part, parts);
    for (std::int64_t rec = begin; rec < end; ++rec) {
        m.links[rec] = kobformat::get_i32(m.bytes_of(rec) + KOBFILES_NEXT_AT);
        m.place[rec] = -1;
    }
}

// The piece from the chain's first record, which need not be a landmark.
bool first_piece(const MAKING& m, PIECEWALK& first) {
    for (std::int32_t rec = m.head;;) {
        ++first.records;
        const std::int32_t next = m.links[rec];
        if (next <= 0 || next >= m.count || next % PIECE == 0) {
            first.end = next;
            return true;
        }
        if (first.records >= m.count) {
            return false;
        }
        rec = next;
    }
}

// The calling thread puts the pieces in chain order and splits them into
// runs of about the same number of records, one for each part to place.
bool put_in_order(MAKING& m, std::size_t parts) {
    PIECEWALK first;
    if (!first_piece(m, first)) {
        return false;
    }
    for (std::pair<std::int32_t, const PIECEWALK*> at{m.head, &first};;) {
        m.order.push_back(PLACED{at.first, at.second->records, m.total});
        m.total += at.second->records;
        // The chain holds at most one record fewer than the file.
        if (m.total >= m.count) {
            return false;
        }
        const std::int32_t end = at.second->end;
        if (end == 0) {
            break;
        }
        if (end < 0 || end >= m.count) {
            return false;
        }
        at = {end, &m.pieces[static_cast<std::size_t>(end / PIECE)]};
    }
    m.from.assign(parts + 1, m.order.size());
    for (std::size_t part = 0; part < parts; ++part) {
        const std::int64_t at = part_of(m.total, part, parts).first;
        m.from[part] = static_cast<std::size_t>(
            std::partition_point(m.order.begin(), m.order.end(),
                                 [at](const PLACED& p) { return p.at < at; }) -
            m.order.begin());
    }
    return true;
}

void fill_names(MAKING& m, std::size_t part, std::size_t parts) {
    const auto [begin, end] = part_of(m.count, part, parts);
    for (std::int64_t rec = begin; rec < end; ++rec) {
        const std::int32_t at = m.place[rec];
        if (at < 0) {
            continue;
        }
        const unsigned char* bytes = m.bytes_of(rec);
        const std::string_view name = FILEVIEW{bytes}.NAME();
        const std::int32_t prev = FILEVIEW{bytes}.PREV();
        const bool mirrored =
            prev == 0 ? at == 0 : prev > 0 && prev < m.count && m.place[prev] == at - 1;
        if (!mirrored || name.find('\0') != std::string_view::npos) {
            m.damaged[part] = 1;
            return;
        }
        ENTRY& entry = m.entries[static_cast<std::size_t>(at)];
        std::memset(entry.key, 0, KEY_CAP);
        name.copy(entry.key, name.size());
        entry.pos = at;
        entry.rec = static_cast<std::int32_t>(rec);
    }
}

// Whether the part's names stand in byte order, and their first characters
// in order, each after the one before (the first also after the last of the
// part before).
void check_order(MAKING& m, std::size_t part, std::size_t parts) {
    const auto [begin, end] = part_of(m.total, part, parts);
    for (std::int64_t i = begin > 0 ? begin : 1; i < end; ++i) {
        const ENTRY& a = m.entries[static_cast<std::size_t>(i - 1)];
        const ENTRY& b = m.entries[static_cast<std::size_t>(i)];
        if (std::memcmp(b.key, a.key, KEY_CAP) < 0) {
            m.unsorted[part] = 1;
            if (static_cast<unsigned char>(b.key[0]) < static_cast<unsigned char>(a.key[0])) {
                m.falling[part] = 1;
                return;
            }
        }
    }
}

// The making goes through these phases, each cut into parts that threads
// work side by side, the calling thread too: it has every part of a phase
// over (and puts the pieces in order after WALK_PIECES) before it offers
// the next. Item phase * parts + part is one part of one phase.
enum PHASE : std::size_t { READ_LINKS, WALK_PIECES, PLACE_PIECES, FILL_NAMES, CHECK_ORDER };

// A part's flags, cleared as it begins (those of a phase are read before
// the next one is offered): a part given back (its thread short of memory)
// and begun again starts as it did.
bool begin_part(void* context, void*, std::size_t item) {
    MAKING& m = *static_cast<MAKING*>(context);
    const std::size_t part = item % m.parts;
    m.given_up[part] = m.damaged[part] = m.unsorted[part] = m.falling[part] = 0;
    return true;
}

bool step_part(void* context, void*, std::size_t item) {
    MAKING& m = *static_cast<MAKING*>(context);
    const std::size_t part = item % m.parts;
    switch (static_cast<PHASE>(item / m.parts)) {
    case READ_LINKS:
        read_links(m, part, m.parts);
        break;
    case WALK_PIECES:
        // The piece of each landmark; the one from the first record follows
        // on the calling thread.
        m.given_up[part] =
            !walk_pieces(m.links.get(), m.count, 1 + part, m.parts, m.landmarks, m.pieces);
        break;
    case PLACE_PIECES:
        place_pieces(m.links.get(), m.place.get(), m.order, m.from[part], m.from[part + 1]);
        break;
    case FILL_NAMES:
        fill_names(m, part, m.parts);
        break;
    case CHECK_ORDER:
        check_order(m, part, m.parts);
        break;
    }
    return true;
}

// FILES shrank under a part's reads.
void part_faulted(void* context, std::size_t item, const char*) {
    MAKING& m = *static_cast<MAKING*>(context);
    m.damaged[item % m.parts] = 1;
}

bool side_by_side_in(INDEX& index, int threads) {
    MAKING m;
    m.file = &kobunit::KOBFILES;
    m.count = kobunit::RECORDCOUNT(kobunit::KOBFILES);
    m.head = kobunit::KOBFILESANFANG;
    if (m.head == 0) {
        return true;
    }
    if (m.head < 0 || m.head >= m.count) {
        return false;
    }
    const auto n = static_cast<std::size_t>(m.count);
    m.parts = PARTSPERTHREAD * (static_cast<std::size_t>(threads) + 1);
    m.links.reset(new std::int32_t[n]);
    m.place.reset(new std::int32_t[n]);
    m.landmarks = static_cast<std::size_t>((m.count - 1) / PIECE);
    m.pieces.resize(m.landmarks + 1);
    m.given_up.assign(m.parts, 0);
    m.damaged.assign(m.parts, 0);
    m.unsorted.assign(m.parts, 0);
    m.falling.assign(m.parts, 0);
    m.entries = index.entries.get();
    pipeline::WORK work;
    work.context = &m;
    work.begin = begin_part;
    work.step = step_part;
    work.faulted = part_faulted;
    work.helping = true;
    pipeline::RUN run(work, threads, pipeline::BOUNDS{m.parts, 2 * m.parts});
    const auto all_of = [&](PHASE phase) {
        const std::size_t first = phase * m.parts;
        pipeline::offer(run, first + m.parts);
        for (std::size_t item = first; item < first + m.parts; ++item) {
            pipeline::take(run, item);
            pipeline::release(run, item);
        }
    };
    all_of(READ_LINKS);
    if (any(m.damaged)) {
        return false;
    }
    all_of(WALK_PIECES);
    if (any(m.given_up) || !put_in_order(m, m.parts)) {
        return false;
    }
    all_of(PLACE_PIECES);
    // No part needs the links any more: their memory goes before the pages
    // of the index are touched.
    m.links.reset();
    all_of(FILL_NAMES);
    if (any(m.damaged)) {
        return false;
    }
    all_of(CHECK_ORDER);
    index.size = static_cast<std::size_t>(m.total);
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        const std::int32_t start = index.starts[i];
        if (start > 0 && start < m.count && m.place[start] >= 0) {
            index.start_place[i] = m.place[start];
        }
    }
    index.sorted = !any(m.unsorted);
    index.monotone = !any(m.falling);
    return true;
}

// The chain side by side; false where it cannot be had (also short of
// memory), and the lookups keep to the links.
bool side_by_side_chain(INDEX& index, int threads) {
    try {
        const process::MEMORYMAYFAIL soft;
        return side_by_side_in(index, threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The chain by one walk over the links in memory; false on a link out of
// the file, a loop, a PREV that does not lead back or a name with a byte 0,
// where the lookups keep to the links, which meet the damage as they must.
bool walked_chain(INDEX& index) {
    bool clean = true;
    const bool whole = chain::ORDERED(
        kobunit::KOBFILES, kobunit::KOBFILESANFANG, KOBFILES_NEXT_AT, KOBFILES_PREV_AT,
        chain::END::AT_ZERO, [&](std::int32_t rec, const unsigned char* bytes) {
            ENTRY entry{};
            const std::string_view name = FILEVIEW{bytes}.NAME();
            if (name.find('\0') != std::string_view::npos) {
                clean = false;
            }
            name.copy(entry.key, name.size());
            entry.pos = static_cast<std::int32_t>(index.size);
            entry.rec = rec;
            for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
                if (index.starts[i] == rec) {
                    index.start_place[i] = static_cast<std::int64_t>(index.size);
                }
            }
            index.entries[index.size++] = entry;
        });
    if (!whole || !clean) {
        return false;
    }
    index.sorted = index.monotone = true;
    for (std::size_t i = 1; i < index.size; ++i) {
        const std::string_view a = key_of(index.entries[i - 1]), b = key_of(index.entries[i]);
        index.sorted = index.sorted && a <= b;
        index.monotone = index.monotone && first_code(a) <= first_code(b);
    }
    return true;
}

// Where walks along the links stop, from the names in chain order.
void mark_stops(INDEX& index) {
    const ENTRY* begin = index.entries.get();
    const ENTRY* end = begin + index.size;
    if (index.monotone) {
        for (unsigned c = 0; c <= 256; ++c) {
            index.firstpos[c] =
                std::partition_point(begin, end,
                                     [c](const ENTRY& e) { return first_code(key_of(e)) < c; }) -
                begin;
        }
        return;
    }
    index.codes.reset(new unsigned char[index.size]);
    std::transform(begin, end, index.codes.get(), [](const ENTRY& e) {
        return static_cast<unsigned char>(first_code(key_of(e)));
    });
}

// The keys without "-" and "_".
void strip_keys(INDEX& index) {
    for (std::size_t i = 0; i < index.size; ++i) {
        char* key = index.entries[i].key;
        char* kept =
            std::remove_if(key, key + KEY_CAP, [](char c) { return c == '-' || c == '_'; });
        std::fill(kept, key + KEY_CAP, '\0');
    }
}

// The first place at or after place whose walk would stop there (forward),
// or the last one at or before it (backward); size or -1 when there is none.
std::int64_t stop_of(const INDEX& index, std::int64_t place, bool forward, unsigned f) {
    const auto n = static_cast<std::int64_t>(index.size);
    if (index.monotone) {
        return forward ? std::max(place, index.firstpos[f + 1])
                       : std::min(place, index.firstpos[f] - 1);
    }
    const unsigned char* codes = index.codes.get();
    if (forward) {
        return std::find_if(codes + place, codes + n, [f](unsigned char c) { return c > f; }) -
               codes;
    }
    const auto before = std::make_reverse_iterator(codes + place + 1);
    const auto end = std::make_reverse_iterator(codes);
    return (end - std::find_if(before, end, [f](unsigned char c) { return c < f; })) - 1;
}

// Compares an entry's key with a text, both ways, for std::equal_range.
struct BY_KEY {
    bool operator()(const ENTRY& e, std::string_view k) const { return key_of(e) < k; }
    bool operator()(std::string_view k, const ENTRY& e) const { return k < key_of(e); }
};

using RANGE = std::pair<const ENTRY*, const ENTRY*>;

// The entries of within whose key is the text, or begins with it.
RANGE keys(RANGE within, std::string_view text, bool prefix) {
    const auto [begin, end] = within;
    // No key is longer than its field or holds a byte 0.
    if (text.size() > KEY_CAP || text.find('\0') != std::string_view::npos) {
        return {end, end};
    }
    if (!prefix) {
        return std::equal_range(begin, end, text, BY_KEY{});
    }
    const ENTRY* first = std::lower_bound(begin, end, text, BY_KEY{});
    return {first, std::partition_point(first, end, [text](const ENTRY& e) {
                return key_of(e).substr(0, text.size()) == text;
            })};
}

using ACCEPT = bool (*)(std::int32_t, const void*);
using PLACES = std::pair<std::int64_t, std::int64_t>;

// Whether a key of the block of a stem (the keys that begin with it) is the
// stem itself or has its first "." right after it.
bool stem_matches(const ENTRY& e, std::string_view stem) {
    const std::string_view k = key_of(e);
    return k.size() == stem.size() || k[stem.size()] == '.';
}

// Compares the first n characters of an entry's key with a text, both ways:
// the block of the keys that begin with the text is one equal range.
struct BY_PREFIX {
    std::size_t n;
    bool operator()(const ENTRY& e, std::string_view k) const { return key_of(e).substr(0, n) < k; }
    bool operator()(std::string_view k, const ENTRY& e) const { return k < key_of(e).substr(0, n); }
};

// An index in chain order: the walk's places are its entries from lo to
// hi, and the files that match stand in them in the order the walk meets
// them.
bool find_in_order(const INDEX& index, const QUERY& query, PLACES places, ACCEPT accept,
                   const void* context) {
    const ENTRY* begin = index.entries.get();
    const RANGE within{begin + places.first, begin + places.second};
    const std::string_view text = query.key;
    if (text.size() > KEY_CAP || text.find('\0') != std::string_view::npos) {
        return false;
    }
    const RANGE block =
        query.stem ? std::equal_range(within.first, within.second, text, BY_PREFIX{text.size()})
                   : std::equal_range(within.first, within.second, text, BY_KEY{});
    const auto offered = [&](const ENTRY& e) {
        return (!query.stem || stem_matches(e, text)) && accept(e.rec, context);
    };
    if (query.forward) {
        return std::find_if(block.first, block.second, offered) != block.second;
    }
    const auto rbegin = std::make_reverse_iterator(block.second);
    const auto rend = std::make_reverse_iterator(block.first);
    return std::find_if(rbegin, rend, offered) != rend;
}

// An index by key: of each key that matches, the entries within the walk's
// places, a run in chain order; the runs merged by place.
bool find_by_runs(const INDEX& index, const QUERY& query, PLACES places, ACCEPT accept,
                  const void* context) {
    const ENTRY* begin = index.entries.get();
    const RANGE all{begin, begin + index.size};
    std::vector<RANGE> runs;
    const auto add_within = [&runs, places](RANGE run) {
        const auto before = [](std::int64_t p) {
            return [p](const ENTRY& e) { return e.pos < p; };
        };
        run.first = std::partition_point(run.first, run.second, before(places.first));
        run.second = std::partition_point(run.first, run.second, before(places.second));
        if (run.first != run.second) {
            runs.push_back(run);
        }
    };
    add_within(keys(all, query.key, false));
    // A stem also matches the keys that begin with it and a ".".
    if (query.stem) {
        const RANGE dotted = keys(all, std::string(query.key) + ".", true);
        for (const ENTRY* e = dotted.first; e != dotted.second;) {
            const ENTRY* next = std::upper_bound(e, dotted.second, key_of(*e), BY_KEY{});
            add_within({e, next});
            e = next;
        }
    }
    const auto head = [&query](const RANGE& r) {
        return query.forward ? r.first->pos : -(r.second - 1)->pos;
    };
    while (!runs.empty()) {
        const auto next =
            std::min_element(runs.begin(), runs.end(),
                             [&](const RANGE& a, const RANGE& b) { return head(a) < head(b); });
        const ENTRY& e = query.forward ? *next->first++ : *--next->second;
        if (accept(e.rec, context)) {
            return true;
        }
        if (next->first == next->second) {
            runs.erase(next);
        }
    }
    return false;
}

} // namespace

void MAKE(INDEX& index, bool dashless, int threads) {
    index = INDEX{};
    index.dashless = dashless;
    const std::int32_t count = kobunit::RECORDCOUNT(kobunit::KOBFILES);
    if (count <= 0) {
        return;
    }
    index.starts[0] = kobunit::KOBFILESANFANG;
    for (std::size_t i = 1; i < KOBSYS_ABC_LENGTH; ++i) {
        index.starts[i] = kobunit::KOBFILESABC[i];
    }
    std::fill(std::begin(index.start_place), std::end(index.start_place), -1);
    // The index only saves time: short of memory the lookups keep to the
    // links. Its memory is not cleared: the pages are first touched by
    // whoever fills them.
    try {
        const process::MEMORYMAYFAIL soft;
        index.entries.reset(new ENTRY[static_cast<std::size_t>(count)]);
    } catch (const std::bad_alloc&) {
        return;
    }
    const kobunit::RECORDFILE& f = kobunit::KOBFILES;
    const bool side_by_side =
        threads > 0 && f.map.open && f.recsize >= KOBFILES_NEXT_AT + 4 && count >= 2;
    if (!(side_by_side ? side_by_side_chain(index, threads) : walked_chain(index))) {
        index.entries.reset();
        index.size = 0;
        return;
    }
    try {
        const process::MEMORYMAYFAIL soft;
        mark_stops(index);
    } catch (const std::bad_alloc&) {
        index.entries.reset();
        index.size = 0;
        return;
    }
    if (dashless) {
        strip_keys(index);
    }
    // A chain in byte order is in index order already.
    ENTRY* begin = index.entries.get();
    if (dashless || !index.sorted) {
        std::sort(begin, begin + index.size, before);
    }
    index.usable = true;
}

std::int64_t PLACE(const INDEX& index, std::int32_t rec) {
    if (!index.usable) {
        return -1;
    }
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        if (index.starts[i] == rec) {
            return index.start_place[i];
        }
    }
    return -1;
}

bool FIND(const INDEX& index, const QUERY& query, bool (*accept)(std::int32_t, const void*),
          const void* context) {
    const std::int64_t stop = stop_of(index, query.place, query.forward, query.first);
    // The places the walk passes: from the start place on up to the stop, or
    // back from it down to the stop.
    const std::int64_t lo = query.forward ? query.place : stop + 1;
    const std::int64_t hi = std::max(lo, query.forward ? stop : query.place + 1);
    return index.sorted && !index.dashless ? find_in_order(index, query, {lo, hi}, accept, context)
                                           : find_by_runs(index, query, {lo, hi}, accept, context);
}

std::vector<std::pair<std::string, std::int32_t>> CHAINORDER(const INDEX& index) {
    std::vector<ENTRY> entries(index.entries.get(), index.entries.get() + index.size);
    std::sort(entries.begin(), entries.end(),
              [](const ENTRY& a, const ENTRY& b) { return a.pos < b.pos; });
    std::vector<std::pair<std::string, std::int32_t>> out;
    for (const ENTRY& e : entries) {
        kobunit::SEEK(kobunit::KOBFILES, e.rec);
        out.emplace_back(std::string(FILEVIEW{kobunit::READRECORD(kobunit::KOBFILES)}.NAME()),
                         e.rec);
    }
    return out;
}

} // namespace nameindex
