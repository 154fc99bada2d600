// The comparison mode: the names of a text file, or the files a directory
// search finds, looked up one by one in the name-ordered file chain. /+ lists
// those found, /- those missing, /! both; for /! the missing ones wait in a
// temporary file until the found list is complete.
#include "kobdir/compare.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/recordtest.h"
#include "kobdir/state.h"
#include "kobdir/walk.h"
#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/masks.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/threads.h"

namespace compare {

namespace {

using t_string::LTRIM;
using t_string::RTRIM;

// One form of the name throughout: created, read back and skipped as this.
constexpr char TEMPNAME[] = "KOBDIR$$.TMP";
constexpr char SIGNALCHARS[] = "|/-\\";

// The temporary file of a collecting pass, from its creation until the main
// flow has printed and deleted it.
files::TextOut tempfile;
files::PrivateId tempid;
std::string temppath; // its Linux path; empty when there is none

// Where the entries of a pass come from.
struct SOURCE {
    bool isfile = false;
    files::TextIn text;
    files::TextCode code = files::TextCode::cp437;
    std::vector<files::DirEntry> dir;
    std::size_t next = 0;
};

// A name split as DOS splits it: directory part up to the last separator,
// name before the first dot (8 characters at most), extension from that dot
// on (4 at most, the dot included).
struct NAMESPLIT {
    std::string dir, name, ext;
};

NAMESPLIT split_name(const std::string& text) {
    NAMESPLIT s;
    const std::size_t cut = text.find_last_of("\\/:");
    std::string rest = text;
    if (cut != std::string::npos) {
        s.dir = text.substr(0, cut + 1);
        rest = text.substr(cut + 1);
    }
    const std::size_t dot = rest.find('.');
    s.name = LTRIM(RTRIM(t_string::LEFT(rest.substr(0, dot), 8)));
    s.ext = dot == std::string::npos ? std::string()
                                     : LTRIM(RTRIM(t_string::LEFT(rest.substr(dot), 4)));
    return s;
}

// One part of an 8.3 name against its pattern, both filled with blanks to
// the part's width: "*" takes the rest of the part, "?" any one character.
bool part_matches(const std::string& part, const std::string& pattern, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
        const char p = k < pattern.size() ? pattern[k] : ' ';
        const char c = k < part.size() ? part[k] : ' ';
        if (p == '*') {
            return true;
        }
        if (p != '?' && p != c) {
            return false;
        }
    }
    return true;
}

// Whether a directory-search result fits the name and extension patterns of
// the checked name; an empty extension pattern lets every extension pass.
bool name_matches(const std::string& name, const NAMESPLIT& pattern) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!part_matches(base, pattern.name, 8)) {
        return false;
    }
    return pattern.ext.empty() || part_matches(ext, pattern.ext.substr(1), 3);
}

// Turns one line of the name list into ENTRYREC and ENTRYTEXT; false when
// the line holds no name.
bool line_entry(const std::string& line) {
    const int column = options::OPTIONS.NAMECOLUMN;
    std::string l = line;
    if (column > 0) {
        l = static_cast<int>(l.size()) > column ? l.substr(static_cast<std::size_t>(column))
                                                : std::string();
    }
    l = LTRIM(RTRIM(l));
    output::ENTRYTEXT.clear();
    if (!l.empty()) {
        // The name stands in the first 12 columns; the rest travels along.
        if (l.size() > 12) {
            output::ENTRYTEXT = l.substr(12);
        }
        l = t_string::LEFT(l, 12);
    }
    if (l.find('.') == std::string::npos) {
        return false;
    }
    const NAMESPLIT s = split_name(l);
    output::ENTRYREC.NAME = s.name + s.ext;
    output::ENTRYREC.SIZE = -1;
    output::ENTRYREC.TIME = 0xFFFFFFFFu;
    return true;
}

void drop_tempfile() {
    if (temppath.empty()) {
        return;
    }
    files::close_text(tempfile);
    files::delete_private(temppath, tempid);
    process::remove_at_end(std::string(), 0, 0);
    temppath.clear();
}

void create_tempfile() {
    const std::string dir = process::temp_dir();
    TEMPDIR = paths::dir_prefix(LTRIM(RTRIM(dir)));
    const std::string path = TEMPDIR + TEMPNAME;
    // A path beyond the text limit would be cut into the name of another file.
    if (dir.size() > t_string::MAXLEN || path.size() > t_string::MAXLEN ||
        files::create_private_text(tempfile, path, tempid, true) != 0) {
        console::write_line(
            cp437::from_utf8("Fehler: Konnte temporäre Datei KOBDIR$$.TMP nicht anlegen!"),
            console::Stream::failure);
        process::halt(2);
    }
    temppath = tempfile.path;
    // Whatever ends the program from now on takes the file with it.
    process::remove_at_end(temppath, tempid.dev, tempid.ino);
}

void open_source(SOURCE& src) {
    src.isfile = lister::CHECKISFILE;
    if (src.isfile) {
        // A list made on Linux is often UTF-8; the catalogue's names are
        // CP437. In dos mode the list is CP437, as on DOS.
        if (console::mode() == console::Mode::unix) {
            src.code = files::text_code(lister::CHECKNAME);
        }
        if (files::open_text(src.text, lister::CHECKNAME) != 0) {
            console::write_line(t_string::CAP("Fehler: Konnte " + lister::CHECKNAME +
                                              cp437::from_utf8(" nicht öffnen!")),
                                console::Stream::failure);
            drop_tempfile();
            process::halt(2);
        }
        // A name list has no sizes or dates to compare.
        if (options::OPTIONS.COMPARELEVEL > 1) {
            options::OPTIONS.COMPARELEVEL = 1;
        }
        return;
    }
    const NAMESPLIT pattern = split_name(lister::CHECKNAME);
    std::vector<files::DirEntry> all;
    // A directory that cannot be searched leaves no entries, as an empty one.
    if (files::list_directory(pattern.dir, all) != 0) {
        return;
    }
    NAMESPLIT wanted = pattern;
    if (wanted.name.empty()) {
        wanted.name.assign(1, '*'); // not from a literal: GCC 12 misreads that (-Wrestrict)
    }
    for (files::DirEntry& e : all) {
        if (name_matches(e.name, wanted)) {
            src.dir.push_back(std::move(e));
        }
    }
}

// The next entry into ENTRYREC; false when the source is exhausted. skip
// tells that this step yields no entry to look up.
bool next_entry(SOURCE& src, bool& skip) {
    if (src.isfile) {
        std::string line;
        if (!files::read_line(src.text, line)) {
            return false;
        }
        skip = !line_entry(files::decode_line(src.code, line));
        return true;
    }
    if (src.next >= src.dir.size()) {
        return false;
    }
    const files::DirEntry& e = src.dir[src.next++];
    output::ENTRYREC.NAME = e.name;
    output::ENTRYREC.SIZE = e.size;
    output::ENTRYREC.TIME = e.time;
    output::ENTRYTEXT.clear();
    // The pass's own temporary file is no entry.
    skip = e.name == TEMPNAME;
    return true;
}

void show_signal(bool listmissing) {
    console::show_signal_cell(SIGNALCHARS[SIGNALINDEX - 1]);
    if (listmissing) {
        SIGNALINDEX = SIGNALINDEX <= 1 ? 4 : static_cast<std::uint8_t>(SIGNALINDEX - 1);
    } else {
        SIGNALINDEX = SIGNALINDEX >= 4 ? 1 : static_cast<std::uint8_t>(SIGNALINDEX + 1);
    }
}

void title_lines(bool listmissing, bool collectmissing) {
    if (!options::OPTIONS.HEADERON) {
        return;
    }
    const bool masked = lister::USERMASKCOUNT > 0;
    if (!listmissing) {
        console::write_line("Folgende Dateien sind in KOB:");
        lister::ADDLINES(1);
        if (masked) {
            console::write("Bezogen auf folgende ");
            output::SHOWHEADERLINES();
        }
        if (collectmissing) {
            files::write_line(tempfile, "Folgende Dateien sind nicht in KOB:");
            if (masked) {
                files::write(tempfile, "Bezogen auf folgende ");
                output::WRITEHEADERLINES(tempfile);
            }
        }
        return;
    }
    console::write_line("Folgende Dateien sind nicht in KOB:");
    lister::ADDLINES(1);
    if (masked) {
        console::write("Bezogen auf folgende ");
        output::SHOWHEADERLINES();
    }
    lister::ADDLINES(1);
}

using kobformat::first_code;

std::string_view stem_of(std::string_view text) {
    return text.substr(0, text.find('.'));
}

// The text without its "-" and "_" into out, which keeps its capacity
// from one name to the next.
void strip_dashes(std::string_view text, std::string& out) {
    out.clear();
    for (char c : text) {
        if (c != '-' && c != '_') {
            out.push_back(c);
        }
    }
}

// The name of the entry in the form the level compares, made once per
// lookup.
struct KEY {
    std::string name; // STRIPDASHES of the upper-cased name
    std::string stem; // NAMESTEM of that
    std::int32_t size = 0;
    int day = 0, month = 0, year = 0;
};

// The lookup reads of each record it passes only the name and the link it
// follows, in place; the whole record is decoded only when the name matches.
constexpr std::size_t NAME_CAP = KOBFILES_NAME_CAP;

// Whether the stored name C equals the entry's by the level's rule; sizes
// and dates are compared afterwards on the decoded record.
bool name_matches_key(std::string_view c, const KEY& key, int level, std::string& buffer) {
    if (options::OPTIONS.IGNOREDASH) {
        strip_dashes(c, buffer);
        c = buffer;
    }
    if (level == 0) {
        // C's stem equals the key's when C begins with it and ends or has
        // its first dot right there (the key's stem holds no dot).
        const std::size_t n = key.stem.size();
        return c.size() >= n && c.compare(0, n, key.stem) == 0 && (c.size() == n || c[n] == '.');
    }
    return c == key.name;
}

bool size_and_date_match(const KOBFILES_TYP& r, const KEY& key, int level) {
    if (level >= 2 && r.GROESSE != key.size) {
        return false;
    }
    if (level >= 3 && (r.JAHR != key.year || r.MONAT != key.month || r.TAG != key.day)) {
        return false;
    }
    return true;
}

// With masks given, the record counts only within them.
bool masks_accept() {
    if (lister::USERMASKCOUNT <= 0) {
        return true;
    }
    if (masks::PATHMASKS) {
        walk::GETDISKINFO(walk::FILESREC.DISK, walk::CURDISKID, walk::CURKURZNAME, walk::CURABLAGE,
                          walk::CURLAUFWERK);
    }
    for (int i = 1; i <= lister::USERMASKCOUNT && i <= lister::MAXMASKS; ++i) {
        if (recordtest::MASKMATCHES(i)) {
            return true;
        }
    }
    return false;
}

// A compact copy of the file chain: its names in chain order with their
// record numbers, 16 bytes a file. Walking it visits the same records in the
// same order as walking the links, without touching the records scattered
// over FILES; it is made only from a chain whose PREV links mirror its NEXT
// links, so that both walks agree in either direction, and whose names hold
// no byte 0 (the end of a shorter name in the copy).
//
// Under /c- on a chain in name order the same 16 bytes hold another entry:
// the hash of the key the level compares (the name without "-" and "_", or
// its stem) in name[0..7], the entry's position in the chain in name[8..11],
// and the record; the entries are sorted by hash, then position. A lookup
// takes the entries of its key's hash in chain order and checks each
// record's own name, so a hash shared by two keys costs a read, never an
// answer.
struct CHAINNAME {
    char name[NAME_CAP];
    std::int32_t rec;
};
static_assert(sizeof(CHAINNAME) == 16);

// The entries of the copy, room for one per record of FILES; the first size
// are filled. Its memory is not cleared when it is taken: the pages are
// first touched by whoever fills them.
struct NAMETABLE {
    std::unique_ptr<CHAINNAME[]> entries;
    std::size_t room = 0, filled = 0;
    void make(std::size_t n) {
        entries.reset(new CHAINNAME[n]);
        room = n;
        filled = 0;
    }
    std::size_t size() const { return filled; }
    bool empty() const { return filled == 0; }
    CHAINNAME* begin() { return entries.get(); }
    CHAINNAME* end() { return entries.get() + filled; }
    const CHAINNAME* begin() const { return entries.get(); }
    const CHAINNAME* end() const { return entries.get() + filled; }
    const CHAINNAME* cbegin() const { return begin(); }
    const CHAINNAME* cend() const { return end(); }
    CHAINNAME& operator[](std::size_t i) { return entries[i]; }
    const CHAINNAME& operator[](std::size_t i) const { return entries[i]; }
    const CHAINNAME& back() const { return entries[filled - 1]; }
    void push_back(const CHAINNAME& e) { entries[filled++] = e; }
};

std::uint64_t keyed_hash(const CHAINNAME& e) {
    std::uint64_t h;
    std::memcpy(&h, e.name, sizeof h);
    return h;
}

std::int32_t keyed_pos(const CHAINNAME& e) {
    std::int32_t pos;
    std::memcpy(&pos, e.name + 8, sizeof pos);
    return pos;
}

std::uint64_t key_hash(std::string_view key) {
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char c : key) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

struct CHAINCOPY_TYP {
    bool tried = false;
    bool usable = false;
    NAMETABLE names;
    // The records a lookup can start at (KOBFILESANFANG and the letter
    // entries) with their positions in names, or -1 off the chain.
    std::int32_t starts[KOBSYS_ABC_LENGTH] = {};
    std::int64_t start_place[KOBSYS_ABC_LENGTH] = {};
    std::int64_t walked = 0; // records read by link walks so far
    int threads = -1;        // beside this one for making the copy; -1 not asked yet
    bool sorted = false;     // names never fall in byte order along the chain
    // The entries are keyed for /c- at this level (-1: names in chain order),
    // and the first position whose name begins with a character of at least
    // c, for c from 0 to 256.
    int keyed_level = -1;
    std::int64_t firstpos[257] = {};
};
CHAINCOPY_TYP chaincopy;
constexpr std::int64_t COPYCOST = 8;

// Threads beside this one that make the copy: as many as walk a chain of
// FILES in lanes.
int copy_threads() {
    if (chaincopy.threads < 0) {
        chaincopy.threads = chain::LANETHREADS(kobunit::KOBFILES);
    }
    return chaincopy.threads;
}

std::string_view name_of(const CHAINNAME& e) {
    return std::string_view(e.name, ::strnlen(e.name, NAME_CAP));
}

std::string_view copy_name(std::int64_t i) {
    return name_of(chaincopy.names[static_cast<std::size_t>(i)]);
}

// The copy made by threads side by side, without following a link through
// FILES itself: a jump across the file waits on memory at every record.
// - The links are read in one pass in record order, each thread a part of
//   FILES, into an array a fraction of the size of the file.
// - The chain is cut there at landmarks, the records whose number is a
//   multiple of PIECE: a piece runs from a landmark along the links up to
//   the next landmark, the end of the chain or a link out of the file. The
//   threads walk the pieces, several each side by side.
// - The pieces are put in chain order from the first record on, and the
//   threads walk them once more to give each record its place in the copy.
// - A second pass over FILES in record order fills the places with the
//   names and checks what the walk in memory checks: each PREV names the
//   record before, no name holds a byte 0; then the order of the names.
// A link out of the file, a loop, or a check that fails ends the copy as
// unusable, as the walk in memory does; so do a FILES that shrinks under a
// pass (the reads are guarded: the lookups meet the read error then) and
// a want of memory.
constexpr std::int32_t PIECE = 64;

struct PIECEWALK {
    std::int32_t end = 0; // where the piece stopped: 0, a landmark, or out of the file
    std::int64_t records = 0;
};

// Threads that go through the steps of one task side by side: each step is
// cut into parts, one a thread, and each thread waits at sync until all have
// done theirs. They touch only memory of the caller, who waits for them all,
// and every step that reads the catalogue is guarded: nothing can end the
// program while they run.
struct TEAM {
    std::size_t parts = 1;
    std::mutex lock;
    std::condition_variable turn;
    std::size_t arrived = 0;
    std::uint64_t round = 0;
    bool ready = false;

    void sync() {
        std::unique_lock<std::mutex> hold(lock);
        const std::uint64_t now = round;
        if (++arrived == parts) {
            arrived = 0;
            ++round;
            turn.notify_all();
        } else {
            turn.wait(hold, [&] { return round != now; });
        }
    }
};

// Runs body(team, part) on this thread, the first of the parts, and on up
// to threads others, as many as can be had.
template <class BODY> void as_team(int threads, const BODY& body) {
    struct HELPING {
        TEAM team;
        const BODY* body;
        std::atomic<std::size_t> parts_taken{0};
    } h{{}, &body};
    threads::Crew helpers;
    // Each helper takes the next part as it starts. Fewer may start, or none
    // for want of memory.
    std::size_t started = 0;
    try {
        const process::MEMORYMAYFAIL soft;
        started = threads::start(
            helpers, static_cast<std::size_t>(threads < 0 ? 0 : threads),
            [](void* helping) {
                HELPING& h = *static_cast<HELPING*>(helping);
                const std::size_t part = ++h.parts_taken;
                {
                    std::unique_lock<std::mutex> hold(h.team.lock);
                    h.team.turn.wait(hold, [&] { return h.team.ready; });
                }
                (*h.body)(h.team, part);
            },
            &h);
    } catch (const std::bad_alloc&) {
        started = helpers.running.size();
    }
    {
        std::lock_guard<std::mutex> hold(h.team.lock);
        h.team.parts = started + 1;
        h.team.ready = true;
    }
    h.team.turn.notify_all();
    body(h.team, 0);
    threads::join(helpers);
}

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
// copy up.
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

bool parallel_copy_in(NAMETABLE& names, int threads) {
    const kobunit::RECORDFILE& f = kobunit::KOBFILES;
    const std::int32_t count = kobunit::RECORDCOUNT(f);
    const std::int32_t head = kobunit::KOBFILESANFANG;
    if (head == 0) {
        return true;
    }
    if (head < 0 || head >= count) {
        return false;
    }
    const auto bytes_of = [&f](std::int64_t rec) {
        return f.map.data + static_cast<std::size_t>(rec) * f.recsize;
    };
    const std::size_t most = static_cast<std::size_t>(threads) + 1;
    std::unique_ptr<std::int32_t[]> links(new std::int32_t[static_cast<std::size_t>(count)]);
    const std::unique_ptr<std::int32_t[]> place(new std::int32_t[static_cast<std::size_t>(count)]);
    const std::size_t landmarks = static_cast<std::size_t>((count - 1) / PIECE);
    std::vector<PIECEWALK> pieces(landmarks + 1);
    std::vector<PLACED> order;
    std::vector<std::size_t> from;
    std::int64_t total = 0;
    // Set by each part for itself; read after a sync.
    std::vector<char> given_up(most, 0), damaged(most, 0), unsorted(most, 0);
    bool usable = true; // set by the calling thread alone, read after a sync
    const auto any = [](const std::vector<char>& flags) {
        return std::find(flags.begin(), flags.end(), 1) != flags.end();
    };

    // The calling thread puts the pieces in chain order and splits them into
    // runs of about the same number of records, one for each part to place.
    const auto put_in_order = [&](std::size_t parts) {
        PIECEWALK first;
        for (std::int32_t rec = head;;) {
            ++first.records;
            const std::int32_t next = links[rec];
            if (next <= 0 || next >= count || next % PIECE == 0) {
                first.end = next;
                break;
            }
            if (first.records >= count) {
                return false;
            }
            rec = next;
        }
        for (std::pair<std::int32_t, const PIECEWALK*> at{head, &first};;) {
            order.push_back(PLACED{at.first, at.second->records, total});
            total += at.second->records;
            // The chain holds at most one record fewer than the file.
            if (total >= count) {
                return false;
            }
            const std::int32_t end = at.second->end;
            if (end == 0) {
                break;
            }
            if (end < 0 || end >= count) {
                return false;
            }
            at = {end, &pieces[static_cast<std::size_t>(end / PIECE)]};
        }
        from.assign(parts + 1, order.size());
        for (std::size_t part = 0; part < parts; ++part) {
            const std::int64_t at = part_of(total, part, parts).first;
            from[part] = static_cast<std::size_t>(
                std::partition_point(order.begin(), order.end(),
                                     [at](const PLACED& p) { return p.at < at; }) -
                order.begin());
        }
        return true;
    };

    as_team(threads, [&](TEAM& team, std::size_t part) {
        const std::size_t parts = team.parts;
        auto read_links = [&] {
            const auto [begin, end] = part_of(count, part, parts);
            for (std::int64_t rec = begin; rec < end; ++rec) {
                links[rec] = kobformat::get_i32(bytes_of(rec) + KOBFILES_NEXT_AT);
                place[rec] = -1;
            }
        };
        if (process::guarded(read_links)) {
            damaged[part] = 1;
        }
        team.sync();
        // The piece of each landmark, then the one from the first record.
        if (!walk_pieces(links.get(), count, 1 + part, parts, landmarks, pieces)) {
            given_up[part] = 1;
        }
        team.sync();
        if (part == 0) {
            // The caller's own part: short of memory, the copy is not made.
            try {
                const process::MEMORYMAYFAIL soft;
                usable = !any(given_up) && !any(damaged) && put_in_order(parts);
            } catch (const std::bad_alloc&) {
                usable = false;
            }
        }
        team.sync();
        if (!usable) {
            return;
        }
        place_pieces(links.get(), place.get(), order, from[part], from[part + 1]);
        team.sync();
        // No part needs the links any more: their memory goes before the
        // pages of the copy are touched.
        if (part == 0) {
            links.reset();
        }
        auto fill_names = [&] {
            const auto [begin, end] = part_of(count, part, parts);
            for (std::int64_t rec = begin; rec < end; ++rec) {
                const std::int32_t at = place[rec];
                if (at < 0) {
                    continue;
                }
                const unsigned char* bytes = bytes_of(rec);
                const std::string_view name = FILEVIEW{bytes}.NAME();
                const std::int32_t prev = FILEVIEW{bytes}.PREV();
                const bool mirrored =
                    prev == 0 ? at == 0 : prev > 0 && prev < count && place[prev] == at - 1;
                if (!mirrored || name.find('\0') != std::string_view::npos) {
                    damaged[part] = 1;
                    break;
                }
                CHAINNAME& entry = names[static_cast<std::size_t>(at)];
                std::memset(entry.name, 0, NAME_CAP);
                name.copy(entry.name, name.size());
                entry.rec = static_cast<std::int32_t>(rec);
            }
        };
        if (process::guarded(fill_names)) {
            damaged[part] = 1;
        }
        team.sync();
        if (any(damaged)) {
            return;
        }
        // The names are filled with bytes 0 and hold none themselves: as
        // whole fields they compare as the names do.
        const auto [begin, end] = part_of(total, part, parts);
        for (std::int64_t i = begin > 0 ? begin : 1; i < end; ++i) {
            if (std::memcmp(names[static_cast<std::size_t>(i)].name,
                            names[static_cast<std::size_t>(i - 1)].name, NAME_CAP) < 0) {
                unsorted[part] = 1;
                break;
            }
        }
    });
    if (!usable || any(damaged)) {
        return false;
    }
    names.filled = static_cast<std::size_t>(total);
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        const std::int32_t start = chaincopy.starts[i];
        if (start > 0 && start < count && place[start] >= 0) {
            chaincopy.start_place[i] = place[start];
        }
    }
    chaincopy.sorted = !any(unsorted);
    return true;
}

// The copy made side by side; false where it cannot be had (also short of
// memory), and the lookups keep to the links.
bool parallel_copy(NAMETABLE& names, int threads) {
    try {
        const process::MEMORYMAYFAIL soft;
        return parallel_copy_in(names, threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The copy made by one walk over the links in memory; false on a link out
// of the file, a loop, a PREV that does not lead back or a name with a byte
// 0, where the lookups keep to the links, which meet the damage as they must.
bool ordered_copy(NAMETABLE& names) {
    bool clean = true;
    const bool whole = chain::ORDERED(
        kobunit::KOBFILES, kobunit::KOBFILESANFANG, KOBFILES_NEXT_AT, KOBFILES_PREV_AT,
        chain::END::AT_ZERO, [&](std::int32_t rec, const unsigned char* bytes) {
            CHAINNAME entry{};
            const std::string_view name = FILEVIEW{bytes}.NAME();
            if (name.find('\0') != std::string_view::npos) {
                clean = false;
            }
            name.copy(entry.name, name.size());
            entry.rec = rec;
            for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
                if (chaincopy.starts[i] == rec) {
                    chaincopy.start_place[i] = static_cast<std::int64_t>(names.size());
                }
            }
            names.push_back(entry);
        });
    if (!whole || !clean) {
        return false;
    }
    chaincopy.sorted = true;
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (name_of(names[i]) < name_of(names[i - 1])) {
            chaincopy.sorted = false;
            break;
        }
    }
    return true;
}

void build_chain_copy() {
    chaincopy.tried = true;
    const std::int32_t count = kobunit::RECORDCOUNT(kobunit::KOBFILES);
    if (count <= 0) {
        return;
    }
    chaincopy.starts[0] = kobunit::KOBFILESANFANG;
    for (std::size_t i = 1; i < KOBSYS_ABC_LENGTH; ++i) {
        chaincopy.starts[i] = kobunit::KOBFILESABC[i];
    }
    for (std::int64_t& p : chaincopy.start_place) {
        p = -1;
    }
    NAMETABLE names;
    // The copy only saves time: short of memory the lookups keep to the links.
    try {
        const process::MEMORYMAYFAIL soft;
        names.make(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return;
    }
    const kobunit::RECORDFILE& f = kobunit::KOBFILES;
    const int threads = copy_threads();
    const bool side_by_side =
        threads > 0 && f.map.open && f.recsize >= KOBFILES_NEXT_AT + 4 && count >= 2;
    if (!(side_by_side ? parallel_copy(names, threads) : ordered_copy(names))) {
        return;
    }
    chaincopy.names = std::move(names);
    chaincopy.usable = true;
}

// The position of a lookup's start record in the chain copy, or -1.
std::int64_t copy_place(std::int32_t rec) {
    if (!chaincopy.usable) {
        return -1;
    }
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        if (chaincopy.starts[i] == rec) {
            return chaincopy.start_place[i];
        }
    }
    return -1;
}

// A name that matched: the whole record decides by size, date and masks.
bool record_accepted(const unsigned char* rec, const KEY& key, int level) {
    walk::SETFILESREC(rec);
    if (!size_and_date_match(walk::FILESREC, key, level)) {
        return false;
    }
    walk::SPLITFILENAME(walk::FILESREC.NAME, walk::NAMEPART, walk::EXTPART);
    return masks_accept();
}

enum class WALKED { FOUND, NOT_FOUND, GAVE_UP };

// The walk along the links from record start, by the chain walker, which
// ends a damaged chain with the read error of FILES. With a limit of
// records (not -1) the walk gives up before it reads more.
WALKED link_walk(std::int32_t start, bool forward, unsigned f, const KEY& key, int level,
                 std::int64_t limit) {
    std::string buffer;
    buffer.reserve(NAME_CAP);
    chain::WALK w =
        chain::START(kobunit::KOBFILES, start, forward ? KOBFILES_NEXT_AT : KOBFILES_PREV_AT);
    WALKED found = WALKED::NOT_FOUND;
    for (;;) {
        if (limit >= 0 && w.visited >= limit) {
            found = WALKED::GAVE_UP;
            break;
        }
        const unsigned char* rec = chain::STEP(w);
        if (!rec) {
            break;
        }
        const std::string_view c = FILEVIEW{rec}.NAME();
        // The chain is in name order: past the first letter nothing can match.
        const unsigned first = first_code(c);
        if (forward ? first > f : first < f) {
            break;
        }
        if (name_matches_key(c, key, level, buffer) && record_accepted(rec, key, level)) {
            found = WALKED::FOUND;
            break;
        }
    }
    chaincopy.walked += w.visited;
    return found;
}

bool copy_record_accepted(std::int64_t i, const KEY& key, int level) {
    kobunit::SEEK(kobunit::KOBFILES, chaincopy.names[static_cast<std::size_t>(i)].rec);
    return record_accepted(kobunit::READRECORD(kobunit::KOBFILES), key, level);
}

// The same walk over the chain copy, from the record at position i.
bool copy_walk(std::int64_t i, bool forward, unsigned f, const KEY& key, int level) {
    std::string buffer;
    buffer.reserve(NAME_CAP);
    const std::int64_t size = static_cast<std::int64_t>(chaincopy.names.size());
    for (;;) {
        const std::string_view c = copy_name(i);
        const unsigned first = first_code(c);
        if (forward ? first > f : first < f) {
            return false;
        }
        if (name_matches_key(c, key, level, buffer) && copy_record_accepted(i, key, level)) {
            return true;
        }
        // The ends of the copy are the links 0 at the ends of the chain.
        i += forward ? 1 : -1;
        if (i < 0 || i >= size) {
            return false;
        }
    }
}

// The first position in [lo, hi) where pred turns false, pred being true on
// a front part of the copy, as std::partition_point finds it. The copy is
// large and its entries are far apart in memory: both places the next step
// may look at are fetched while this one compares.
template <class PRED>
std::int64_t partition_at(std::int64_t lo, std::int64_t hi, const PRED& pred) {
    const CHAINNAME* names = chaincopy.names.begin();
    std::int64_t len = hi - lo;
    while (len > 0) {
        const std::int64_t half = len / 2;
        __builtin_prefetch(names + lo + half / 2);
        __builtin_prefetch(names + lo + half + 1 + (len - half - 1) / 2);
        if (pred(names[lo + half])) {
            lo += half + 1;
            len -= half + 1;
        } else {
            len = half;
        }
    }
    return lo;
}

// The same from lo on, in steps that double: quick where pred turns false
// soon after lo.
template <class PRED> std::int64_t gallop_at(std::int64_t lo, std::int64_t hi, const PRED& pred) {
    const CHAINNAME* names = chaincopy.names.begin();
    std::int64_t step = 1;
    while (lo < hi && pred(names[lo])) {
        const std::int64_t next = lo + step;
        if (next >= hi || !pred(names[next])) {
            return partition_at(lo + 1, next < hi ? next : hi, pred);
        }
        lo = next + 1;
        step *= 2;
    }
    return lo;
}

// The walk over a chain in name order without /c-: every name the level can
// match begins with the key's stem (level 0) or name, and all of those stand
// together in one block of the chain. Past the block in the walk's direction
// no name matches. The names between the start and the block are below the
// key in a forward walk and above it in a backward one, so their first
// character is at most, or at least, the key's first letter, and the walk
// would not have stopped on them. Searching the block alone thus meets the
// same record first as the whole walk, and says no where it says no.
// This holds only for a prefix that begins with the key's first letter: an
// empty one (an empty name, or one that begins with its dot at level 0)
// takes every name into its block, and the walk's stop at the first letter
// decides; that walk goes over the copy name by name.
bool block_walk(std::int64_t i, bool forward, unsigned f, const KEY& key, int level) {
    const std::string_view prefix = level == 0 ? std::string_view(key.stem) : key.name;
    if (prefix.empty()) {
        return copy_walk(i, forward, f, key, level);
    }
    const auto before = [prefix](const CHAINNAME& e) { return name_of(e) < prefix; };
    const auto in_or_before = [prefix](const CHAINNAME& e) {
        const std::string_view c = name_of(e);
        return c < prefix || c.substr(0, prefix.size()) == prefix;
    };
    // The first position whose name is not below the prefix, and the first
    // past the names that begin with it (a block is mostly short).
    const auto size = static_cast<std::int64_t>(chaincopy.names.size());
    const std::int64_t first = partition_at(0, size, before);
    const std::int64_t last = gallop_at(first, size, in_or_before);
    std::string buffer;
    if (forward) {
        for (std::int64_t k = i > first ? i : first; k < last; ++k) {
            if (name_matches_key(copy_name(k), key, level, buffer) &&
                copy_record_accepted(k, key, level)) {
                return true;
            }
        }
        return false;
    }
    for (std::int64_t k = i < last - 1 ? i : last - 1; k >= first; --k) {
        if (name_matches_key(copy_name(k), key, level, buffer) &&
            copy_record_accepted(k, key, level)) {
            return true;
        }
    }
    return false;
}

// Turns the names of a sorted chain into keyed entries for /c- at the level.
void build_keyed(int level) {
    NAMETABLE& names = chaincopy.names;
    const auto n = static_cast<std::int64_t>(names.size());
    std::int64_t p = 0;
    for (unsigned c = 0; c <= 256; ++c) {
        while (p < n && first_code(copy_name(p)) < c) {
            ++p;
        }
        chaincopy.firstpos[c] = p;
    }
    std::string buffer;
    for (std::int64_t i = 0; i < n; ++i) {
        strip_dashes(copy_name(i), buffer);
        const std::uint64_t h = key_hash(level == 0 ? stem_of(buffer) : std::string_view(buffer));
        const auto pos = static_cast<std::int32_t>(i);
        CHAINNAME& e = names[static_cast<std::size_t>(i)];
        std::memcpy(e.name, &h, sizeof h);
        std::memcpy(e.name + 8, &pos, sizeof pos);
    }
    std::sort(names.begin(), names.end(), [](const CHAINNAME& a, const CHAINNAME& b) {
        const std::uint64_t ha = keyed_hash(a), hb = keyed_hash(b);
        return ha != hb ? ha < hb : keyed_pos(a) < keyed_pos(b);
    });
    chaincopy.keyed_level = level;
}

// The walk over a chain in name order under /c-: of the names that match,
// the walk meets, in its direction, the first that lies between the start
// and the place where it would stop (the first name past the key's first
// letter forward, or before it backward, found in firstpos).
bool keyed_walk(std::int64_t i, bool forward, unsigned f, const KEY& key, int level) {
    const NAMETABLE& keyed = chaincopy.names;
    const std::uint64_t h = key_hash(level == 0 ? std::string_view(key.stem) : key.name);
    const auto by_hash_pos = [](const CHAINNAME& e, std::pair<std::uint64_t, std::int64_t> v) {
        const std::uint64_t he = keyed_hash(e);
        return he != v.first ? he < v.first : keyed_pos(e) < v.second;
    };
    std::string buffer;
    const auto accepted = [&](const CHAINNAME& e) {
        kobunit::SEEK(kobunit::KOBFILES, e.rec);
        const unsigned char* rec = kobunit::READRECORD(kobunit::KOBFILES);
        return name_matches_key(FILEVIEW{rec}.NAME(), key, level, buffer) &&
               record_accepted(rec, key, level);
    };
    if (forward) {
        const std::int64_t stop = std::max(i, chaincopy.firstpos[f + 1]);
        for (auto it =
                 std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(h, i), by_hash_pos);
             it != keyed.end() && keyed_hash(*it) == h && keyed_pos(*it) < stop; ++it) {
            if (accepted(*it)) {
                return true;
            }
        }
        return false;
    }
    const std::int64_t stop = std::min(i, chaincopy.firstpos[f] - 1);
    auto it = std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(h, i + 1), by_hash_pos);
    while (it != keyed.begin()) {
        --it;
        if (keyed_hash(*it) != h || keyed_pos(*it) <= stop) {
            break;
        }
        if (accepted(*it)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string STRIPDASHES(const std::string& text) {
    if (!options::OPTIONS.IGNOREDASH) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    strip_dashes(text, out);
    return out;
}

std::string NAMESTEM(const std::string& text) {
    return std::string(stem_of(text));
}

bool FINDENTRY(const output::ENTRYREC_TYP& entry) {
    // An empty file chain holds nothing to find.
    if (kobunit::KOBFILESANFANG == 0) {
        return false;
    }
    const std::string n = t_string::SUPCASE(entry.NAME);
    const unsigned f = first_code(n);
    const unsigned s = n.size() > 1 ? static_cast<unsigned char>(n[1]) : 0u;
    const auto letter_start = [](unsigned c) {
        return kobunit::KOBFILESABC[kobformat::abc_index(c)];
    };

    // A name from the first half of the alphabet is reached from the front of
    // its letter's run, one from the second half from its back.
    std::int32_t start = 0;
    bool forward = true;
    if (f >= 'A' && f <= 'Z' && (s < 'N' || f == 'Z')) {
        if (letter_start(f) != 0) {
            start = letter_start(f);
        } else if (f != 'Z' && letter_start(f + 1) != 0) {
            start = letter_start(f + 1);
            forward = false;
        }
    } else if (f >= 'A' && f <= 'Y') {
        if (letter_start(f + 1) != 0) {
            start = letter_start(f + 1);
            forward = false;
        } else if (letter_start(f) != 0) {
            start = letter_start(f);
        }
    }
    if (start == 0) {
        start = kobunit::KOBFILESANFANG;
        forward = true;
    }

    const int level = options::OPTIONS.COMPARELEVEL;
    KEY key;
    key.name = STRIPDASHES(n);
    key.stem = NAMESTEM(key.name);
    key.size = entry.SIZE;
    const files::DosDate date = files::dos_date(entry.TIME);
    key.day = date.day;
    key.month = date.month;
    key.year = date.year;

    // The copy pays once the link walks have read as many records as making
    // it costs: made by one thread it takes about as long as a link walk
    // over 1 / COPYCOST of the records. Made by threads side by side it
    // costs about as much as one lookup that walks through a letter's run
    // (most of whose records are read for the first time, each a page
    // fault): it pays from the first lookup on.
    const std::int64_t pays_at =
        copy_threads() > 0 ? 0
                           : (kobunit::RECORDCOUNT(kobunit::KOBFILES) + COPYCOST - 1) / COPYCOST;
    if (!chaincopy.tried &&
        (CHAINCOPYMODE == 2 || (CHAINCOPYMODE == 1 && chaincopy.walked >= pays_at))) {
        build_chain_copy();
    }
    const std::int64_t place = copy_place(start);
    if (place >= 0) {
        if (chaincopy.sorted) {
            const int keyed = options::OPTIONS.IGNOREDASH ? level : -1;
            if (chaincopy.keyed_level != keyed) {
                if (chaincopy.keyed_level >= 0) {
                    // Keyed for another level or without /c- (tests change
                    // them): the names in chain order are made anew.
                    chaincopy = CHAINCOPY_TYP{};
                    build_chain_copy();
                }
                if (keyed >= 0) {
                    build_keyed(level);
                }
            }
            return keyed >= 0 ? keyed_walk(place, forward, f, key, level)
                              : block_walk(place, forward, f, key, level);
        }
        return copy_walk(place, forward, f, key, level);
    }
    // A long walk stops where the copy begins to pay, and the lookup starts
    // again over the copy; on a chain the copy cannot be made from, again
    // along the links, which reach whatever is wrong with them as before.
    const bool adaptive = !chaincopy.tried && CHAINCOPYMODE == 1;
    const WALKED walked =
        link_walk(start, forward, f, key, level, adaptive ? pays_at - chaincopy.walked : -1);
    if (walked == WALKED::GAVE_UP) {
        build_chain_copy();
        return FINDENTRY(entry);
    }
    return walked == WALKED::FOUND;
}

void START() {
    chaincopy = CHAINCOPY_TYP{};
}

CHAINCOPYSTATE_TYP CHAINCOPYSTATE() {
    if (!chaincopy.tried) {
        build_chain_copy();
    }
    CHAINCOPYSTATE_TYP state;
    state.usable = chaincopy.usable;
    if (!state.usable) {
        return state;
    }
    state.sorted = chaincopy.sorted;
    for (const CHAINNAME& e : chaincopy.names) {
        state.entries.emplace_back(std::string(name_of(e)), e.rec);
    }
    state.start_places.assign(std::begin(chaincopy.start_place), std::end(chaincopy.start_place));
    return state;
}

void CHECKPASS(bool listmissing, bool collectmissing) {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (collectmissing) {
        create_tempfile();
    }
    // The terminal's cell cannot be read back; it is cleared at the end.
    SOURCE src;
    open_source(src);
    title_lines(listmissing, collectmissing);

    bool skip = false;
    while (next_entry(src, skip)) {
        if (!skip) {
            // Hand-over: a found entry's record is left in walk::FILESREC,
            // its name split into walk::NAMEPART and walk::EXTPART; the line
            // below is printed from there.
            const bool found = FINDENTRY(output::ENTRYREC);
            if (!listmissing) {
                if (found) {
                    walk::GETDISKINFO(walk::FILESREC.DISK, walk::CURDISKID, walk::CURKURZNAME,
                                      walk::CURABLAGE, walk::CURLAUFWERK);
                    if (o.DATAON) {
                        output::SHOWFILELINE();
                        lister::ADDLINES(1);
                        console::end_line();
                    }
                } else if (collectmissing && o.DATAON) {
                    output::WRITEENTRYLINE(tempfile);
                    files::write_line(tempfile, "");
                }
            } else if (!found && o.DATAON) {
                output::SHOWENTRYLINE();
                lister::ADDLINES(1);
                console::end_line();
            }
        }
        if (o.SIGNALON) {
            show_signal(listmissing);
        }
    }

    files::close_text(src.text);
    if (o.SIGNALON) {
        console::clear_signal_cell();
    }
    if (collectmissing) {
        // Closed here, so that a failed write shows now; the file stays for
        // the main flow to print.
        const int error = files::close_text(tempfile);
        if (error != 0) {
            process::fatal_io(error, TEMPNAME);
        }
    }
}

void COMPARISONMODE() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (o.HEADERON) {
        const std::string lead = lister::CHECKISFILE
                                     ? "Kontrolliere, ob die Dateien in der Textdatei "
                                     : "Kontrolliere, ob die Dateien mit Pfad/Suchmaske ";
        // Two writes, as two texts: a long name is shown whole.
        console::write(lead);
        console::write(lister::CHECKNAME);
        console::end_line();
        console::write("in KOB archiviert sind:");
        lister::ADDLINES(3);
        console::end_line();
        console::end_line();
    }
    if (o.SHOWFOUND && !o.SHOWMISSING) {
        CHECKPASS(false, false);
    } else if (o.SHOWFOUND && o.SHOWMISSING) {
        CHECKPASS(false, true);
        console::end_line();
        lister::ADDLINES(1);
        files::TextIn in;
        const int error = files::open_private_text(in, temppath, tempid);
        if (error != 0) {
            process::fatal_io(error, TEMPNAME);
        }
        std::string line;
        while (files::read_line(in, line)) {
            console::write_shown(line);
            lister::ADDLINES(1);
            console::end_line();
        }
        files::close_text(in);
        drop_tempfile();
    } else if (o.SHOWMISSING) {
        CHECKPASS(true, false);
    }
    process::halt(0);
}

} // namespace compare
