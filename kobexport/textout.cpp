// CSV and JSON Lines.
//
// The main thread walks the groups and disks and hands the disks out in
// batches, in walk order; worker threads walk each batch's file chains and
// make its rows; the main thread writes the batches' rows in walk order.
// What reaches the output, also when a damaged chain ends the run, is what
// one walk that made and wrote every row itself would write: rows go out
// in pieces that end at the first row end at or past PIECE bytes, and a
// damaged chain ends the run after the rows before it, once every row
// before it has been through that count.
#include "kobexport/textout.h"

#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "lib/chain.h"
#include "lib/doserror.h"
#include "lib/lanes.h"
#include "lib/team.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/threads.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace textout {

namespace {

// Output goes out in pieces of this size.
constexpr std::size_t PIECE = 256 * 1024;
// A batch holds up to this many disks; its rows stop at this many bytes,
// and the batch goes on from there once they are written, so that a disk
// of any size (a chain that loops) costs no more memory.
constexpr std::size_t BATCHDISKS = 16;
constexpr std::size_t BATCHBYTES = 1024 * 1024;
// Rows after the last piece that are held in the batch's own buffer rather
// than copied: at most PIECE / SMALLTAIL buffers wait at once.
constexpr std::size_t SMALLTAIL = 16 * 1024;
// Batches handed out and not yet written, per thread at work.
constexpr std::size_t AHEADPERTHREAD = 2;

// A disk of a batch, with its group's columns in the batch's groups.
struct DISKITEM {
    const unsigned char* disk = nullptr;
    std::uint32_t group_at = 0;
    std::uint32_t group_size = 0;
};

enum class STATE { FREE, BUSY, DONE };

struct BATCH {
    std::vector<DISKITEM> disks;
    std::string groups;
    // A group or disk chain the walk found damaged after these disks.
    bool chain_damaged = false;
    chain::WALK chain_damage;
    // How far the rows have come: the next disk, the walk of its files.
    std::size_t at = 0;
    bool in_disk = false;
    walk::CURSOR walk;
    std::string disk_part;
    // Rows made and not yet taken by the writer, with the end of each.
    std::string bytes;
    std::vector<std::uint32_t> ends;
    bool more = false;    // stopped at BATCHBYTES; the rest is still to make
    bool damaged = false; // ends with a damaged chain: damage, after the rows
    chain::WALK damage;
    // A mapped file shrank under the rows: its name; the rows before stay.
    const char* fault = nullptr;
    STATE state = STATE::FREE;
};

// Columns of a group, of a disk and of a file row, in either format.
void GROUPPART(bool json, std::string& out, int p, const GROUPVIEW& g) {
    if (json) {
        out += "{\"partition\":" + std::to_string(p) + ",\"group_short\":";
        rows::APPENDJSON(out, g.KURZNAME());
        out += ",\"group_name\":";
        rows::APPENDJSON(out, g.NAME());
    } else {
        out += std::to_string(p) + ",";
        rows::APPENDCSV(out, g.KURZNAME());
        out += ",";
        rows::APPENDCSV(out, g.NAME());
    }
}

void DATE(bool json, std::string& out, std::int16_t tag, std::int16_t monat, std::int16_t jahr) {
    if (!json) {
        rows::APPENDDATE(out, tag, monat, jahr);
        return;
    }
    out.push_back('"');
    if (!rows::APPENDDATE(out, tag, monat, jahr)) {
        out.back() = 'n';
        out += "ull";
        return;
    }
    out.push_back('"');
}

void DISKPART(bool json, std::string& out, const DISKVIEW& d) {
    if (json) {
        out += ",\"disk_id\":";
        rows::APPENDJSON(out, d.ID());
        out += ",\"place\":";
        rows::APPENDJSON(out, d.ABLAGE());
        out += ",\"disk_date\":";
    } else {
        out += ",";
        rows::APPENDCSV(out, d.ID());
        out += ",";
        rows::APPENDCSV(out, d.ABLAGE());
        out += ",";
    }
    DATE(json, out, d.TAG(), d.MONAT(), d.JAHR());
}

void FILEROW(bool json, std::string& out, const std::string& disk_part, const FILEVIEW& f) {
    out += disk_part;
    if (json) {
        out += ",\"name\":";
        rows::APPENDJSON(out, f.NAME());
        out += ",\"size\":";
        rows::APPENDNUMBER(out, f.GROESSE());
        out += ",\"date\":";
        DATE(json, out, f.TAG(), f.MONAT(), f.JAHR());
        out += ",\"comment\":";
        rows::APPENDJSON(out, f.KOMMENTAR());
        out += "}\n";
    } else {
        out.push_back(',');
        rows::APPENDCSV(out, f.NAME());
        out.push_back(',');
        rows::APPENDNUMBER(out, f.GROESSE());
        out.push_back(',');
        DATE(json, out, f.TAG(), f.MONAT(), f.JAHR());
        out.push_back(',');
        rows::APPENDCSV(out, f.KOMMENTAR());
        out += "\r\n";
    }
}

// The rows of a batch from where it stands, on any thread: it reads the
// mapped catalogue and writes the batch only, and a damaged chain ends the
// batch, not the run.
void MAKEROWS(bool json, BATCH& b) {
    while (b.at < b.disks.size()) {
        if (!b.in_disk) {
            const DISKITEM& item = b.disks[b.at];
            b.disk_part.assign(b.groups, item.group_at, item.group_size);
            DISKPART(json, b.disk_part, DISKVIEW{item.disk});
            b.walk = walk::DISKFILES(item.disk);
            b.in_disk = true;
        }
        walk::MET met;
        while ((met = walk::STEP(b.walk)) == walk::MET::FILE) {
            FILEROW(json, b.bytes, b.disk_part, FILEVIEW{b.walk.rec});
            b.ends.push_back(static_cast<std::uint32_t>(b.bytes.size()));
            if (b.bytes.size() >= BATCHBYTES) {
                b.more = true;
                return;
            }
        }
        if (met == walk::MET::DAMAGED) {
            b.damaged = true;
            b.damage = b.walk.damage;
            return;
        }
        b.in_disk = false;
        ++b.at;
    }
    if (b.chain_damaged) {
        b.damaged = true;
        b.damage = b.chain_damage;
    }
}

// MAKEROWS guarded, on any thread: a mapped file that shrinks under a row
// ends the batch after the rows before it. A thread short of memory leaves
// the batch as it found it (bad_alloc goes on to the caller).
void MAKEGUARDED(bool json, BATCH& b) {
    const std::size_t at = b.at;
    const bool in_disk = b.in_disk;
    const walk::CURSOR walk = b.walk;
    const std::string disk_part = b.disk_part;
    auto make = [&] { MAKEROWS(json, b); };
    try {
        if (const char* file = process::guarded(make)) {
            b.bytes.resize(b.ends.empty() ? 0 : b.ends.back());
            b.more = false;
            b.fault = file;
        }
    } catch (const std::bad_alloc&) {
        b.at = at;
        b.in_disk = in_disk;
        b.walk = walk;
        b.disk_part = disk_part;
        b.bytes.clear();
        b.ends.clear();
        b.more = false;
        b.damaged = false;
        throw;
    }
}

// The export in progress: module state, as every module keeps its own.
struct EXPORTING {
    bool json = false;
    bool to_file = false;
    files::TextOut file;
    // Shared with the workers, under lock.
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::unique_ptr<BATCH>> queue; // handed out, not yet written, in walk order
    bool stop = false;
    threads::Crew workers;
    std::size_t window = 1;
    // Row buffers to use again.
    team::BUFFERS pool;
    // The writer's own: rows taken but not yet written (they follow the
    // last piece), the bytes since the last piece, the files taken.
    std::vector<std::pair<std::string, std::size_t>> held;
    std::size_t since = 0;
    std::int64_t done_files = 0;
    // The walk's batch being filled.
    std::unique_ptr<BATCH> filling;
    bool started = false;
    bool alone = false; // the workers were stopped for want of memory
    std::string group_part;
};

EXPORTING the;

std::string TAKEBUFFER() {
    std::string b = team::TAKE(the.pool);
    if (b.capacity() < BATCHBYTES / 16) {
        b.reserve(BATCHBYTES / 16); // none was kept
    }
    return b;
}

// The first batch handed out that no one works on; under lock.
BATCH* FIRSTFREE() {
    for (const auto& b : the.queue) {
        if (b->state == STATE::FREE) {
            return b.get();
        }
    }
    return nullptr;
}

void CLAIM(BATCH& b) {
    b.state = STATE::BUSY;
    if (b.bytes.capacity() == 0) {
        b.bytes = TAKEBUFFER();
    }
}

// A worker: batches in turn until told to stop. One that cannot get memory
// gives its batch back, unmade, and leaves; the writer makes it in its turn.
void WORK() {
    std::unique_lock<std::mutex> hold(the.lock);
    for (;;) {
        BATCH* b = nullptr;
        the.wake.wait(hold, [&b] { return the.stop || (b = FIRSTFREE()) != nullptr; });
        if (the.stop) {
            return;
        }
        try {
            CLAIM(*b);
            hold.unlock();
            MAKEGUARDED(the.json, *b);
            hold.lock();
        } catch (const std::bad_alloc&) {
            if (!hold.owns_lock()) {
                hold.lock();
            }
            b->state = STATE::FREE;
            the.done.notify_all();
            return;
        }
        b->state = STATE::DONE;
        the.done.notify_all();
    }
}

// The workers end before the program does: nothing reads the catalogue
// while the end takes it down.
void STOPWORKERS() {
    team::END(the.lock, the.stop, the.wake, the.workers);
}

void STOPWORKERS(void*) {
    STOPWORKERS();
}

void OUT(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (the.to_file) {
        files::write(the.file, bytes);
    } else {
        console::write_bytes(bytes);
    }
}

// A piece: everything held, then now, the rows up to the row end at which
// the piece is full.
void PIECEOUT(std::string_view now) {
    for (auto& [bytes, from] : the.held) {
        OUT(std::string_view(bytes).substr(from));
        team::GIVE(the.pool, bytes);
    }
    the.held.clear();
    OUT(now);
    if (!the.to_file) {
        console::flush();
    }
}

// The rows a batch made, in their place in the output; a damaged chain
// after them ends the run.
void TAKEROWS(BATCH& b) {
    std::size_t from = 0, last = 0;
    for (const std::uint32_t end : b.ends) {
        the.since += end - last;
        last = end;
        if (the.since >= PIECE) {
            PIECEOUT(std::string_view(b.bytes).substr(from, end - from));
            from = end;
            the.since = 0;
        }
        if ((++the.done_files & 0xFFFF) == 0) {
            walk::PROGRESS(the.done_files);
        }
    }
    const std::size_t tail = b.bytes.size() - from;
    if (tail >= SMALLTAIL || (tail > 0 && the.held.empty())) {
        the.held.emplace_back(std::move(b.bytes), from);
        b.bytes = std::string();
    } else {
        // A few bytes do not keep a whole buffer: batches of a row or two
        // (disks with few files) would hold one each until the piece is full.
        if (tail > 0) {
            the.held.back().first.append(b.bytes, from, tail);
        }
        if (b.bytes.capacity() > 0) {
            team::GIVE(the.pool, b.bytes);
        }
    }
    b.ends.clear();
    if (b.fault) {
        process::fatal_io(doserror::DISK_READ, b.fault);
    }
    if (b.damaged) {
        chain::RAISE(b.damage);
    }
}

// The first batch handed out, made and written, then let go. Called with lock held; writes without
// it.
// The writer short of memory while it makes a batch: the workers stop, and
// the rows made ahead of the first batch are let go, their batches to be
// made again in their turn; the writer goes on alone, as one thread would.
void GOALONE(std::unique_lock<std::mutex>& hold) {
    hold.unlock();
    STOPWORKERS();
    hold.lock();
    the.alone = true;
    for (std::size_t i = 1; i < the.queue.size(); ++i) {
        BATCH& later = *the.queue[i];
        later.at = 0;
        later.in_disk = false;
        later.walk = walk::CURSOR{};
        later.disk_part = std::string();
        later.bytes = std::string();
        later.ends = std::vector<std::uint32_t>();
        later.more = false;
        later.damaged = false;
        later.fault = nullptr;
        later.state = STATE::FREE;
    }
    {
        const std::lock_guard<std::mutex> keep(the.pool.lock);
        the.pool.kept = std::vector<std::string>();
        the.pool.most = 0;
    }
    process::trim_heaps();
}

void TAKEFIRST(std::unique_lock<std::mutex>& hold) {
    BATCH& b = *the.queue.front();
    for (;;) {
        // The writer makes the rows itself when no worker has the batch
        // (without workers, or given back by one short of memory); else it
        // only writes, which is what keeps the workers busy.
        while (b.state != STATE::DONE) {
            if (b.state == STATE::FREE) {
                b.state = STATE::BUSY;
                hold.unlock();
                try {
                    // Only once: alone, a want of memory ends the program.
                    std::optional<process::MEMORYMAYFAIL> soft;
                    if (!the.alone) {
                        soft.emplace();
                    }
                    if (b.bytes.capacity() == 0) {
                        b.bytes = TAKEBUFFER();
                    }
                    MAKEGUARDED(the.json, b);
                } catch (const std::bad_alloc&) {
                    hold.lock();
                    b.state = STATE::FREE;
                    GOALONE(hold);
                    continue;
                }
                hold.lock();
                b.state = STATE::DONE;
                break;
            }
            the.done.wait(hold, [&b] { return b.state != STATE::BUSY; });
        }
        hold.unlock();
        TAKEROWS(b);
        hold.lock();
        if (!b.more) {
            break;
        }
        b.more = false;
        b.state = STATE::FREE;
        the.wake.notify_one();
    }
    the.queue.pop_front();
}

void HANDOUT() {
    if (!the.filling) {
        return;
    }
    std::unique_lock<std::mutex> hold(the.lock);
    the.queue.push_back(std::move(the.filling));
    the.wake.notify_one();
    while (the.queue.size() > the.window) {
        TAKEFIRST(hold);
    }
}

void TAKEALL() {
    std::unique_lock<std::mutex> hold(the.lock);
    while (!the.queue.empty()) {
        TAKEFIRST(hold);
    }
}

// The workers, as many as the first partition's files ask for.
void STARTWORKERS() {
    the.started = true;
    const int threads = chain::LANETHREADS(kobunit::KOBFILES);
    the.window = AHEADPERTHREAD * static_cast<std::size_t>(threads + 1);
    the.pool.most = the.window + static_cast<std::size_t>(threads) + 2;
    the.pool.smallest = BATCHBYTES / 16;
    the.pool.largest = 2 * BATCHBYTES;
    process::on_end(STOPWORKERS, nullptr);
    // Fewer threads may start, or none for want of memory.
    try {
        const process::MEMORYMAYFAIL soft;
        threads::start(
            the.workers, static_cast<std::size_t>(threads > 0 ? threads : 0), [](void*) { WORK(); },
            nullptr);
    } catch (const std::bad_alloc&) {
    }
}

BATCH& FILLING() {
    if (!the.filling) {
        the.filling = std::make_unique<BATCH>();
    }
    return *the.filling;
}

// A disk the walk met, into the batch being filled.
void BATCHDISK(const unsigned char* disk) {
    BATCH& b = FILLING();
    // A group's columns are in the batch once, for all its disks there.
    if (b.disks.empty() ||
        std::string_view(b.groups).substr(b.disks.back().group_at) != the.group_part) {
        b.groups += the.group_part;
    }
    const auto size = static_cast<std::uint32_t>(the.group_part.size());
    b.disks.push_back(DISKITEM{disk, static_cast<std::uint32_t>(b.groups.size()) - size, size});
    if (b.disks.size() >= BATCHDISKS) {
        HANDOUT();
    }
}

// The walk of groups and disks, into batches. The partition's rows are all
// written before its files are closed; a damaged chain ends the run after
// the rows before it, or before.
void WALKDISKS(unsigned chosen) {
    walk::CURSOR c = walk::CATALOGUE(chosen, walk::LEVEL::DISKS);
    for (;;) {
        switch (walk::STEP(c)) {
        case walk::MET::PARTITION:
            if (!the.started) {
                STARTWORKERS();
            }
            break;
        case walk::MET::GROUP:
            the.group_part.clear();
            GROUPPART(the.json, the.group_part, c.partition, GROUPVIEW{c.rec});
            break;
        case walk::MET::DISK:
            BATCHDISK(c.rec);
            break;
        case walk::MET::PARTITIONEND:
            HANDOUT();
            TAKEALL();
            break;
        case walk::MET::DAMAGED:
            FILLING().chain_damaged = true;
            the.filling->chain_damage = c.damage;
            HANDOUT();
            TAKEALL();
            return;
        case walk::MET::END:
            return;
        case walk::MET::OPENING:
        case walk::MET::FILE:
            break;
        }
    }
}

} // namespace

void EXPORT(options::FORMAT format, const std::string& output, unsigned chosen) {
    the.json = format == options::FORMAT::JSONL;
    the.to_file = !output.empty();
    if (the.to_file && files::create_text(the.file, output) != 0) {
        process::fatal_io(doserror::DISK_WRITE, output);
    }
    const std::string header =
        the.json ? std::string()
                 : "partition,group_short,group_name,disk_id,place,disk_date,name,size,date,"
                   "comment\r\n";
    // The header opens the first piece.
    the.held.emplace_back(header, 0);
    the.since = header.size();

    walk::PROGRESSSTART(walk::FILERECORDS(chosen));
    rows::PREPARE();
    WALKDISKS(chosen);
    STOPWORKERS();
    process::off_end(STOPWORKERS, nullptr);
    walk::CLOSEFILES();
    walk::PROGRESSEND();
    PIECEOUT(std::string_view());
    if (the.to_file) {
        if (files::close_text(the.file) != 0) {
            process::fatal_io(doserror::DISK_WRITE, output);
        }
    } else {
        console::flush();
    }
}

} // namespace textout
