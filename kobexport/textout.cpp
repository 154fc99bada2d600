// CSV and JSON Lines.
//
// The main thread walks the groups and disks and hands the disks out in
// batches, in walk order, as the items of an ordered pipeline; its workers
// walk each batch's file chains and make its rows; the main thread writes
// the batches' rows in walk order. What reaches the output, also when a
// damaged chain ends the run, is what one walk that made and wrote every
// row itself would write: rows go out in pieces that end at the first row
// end at or past PIECE bytes, and a damaged chain ends the run after the
// rows before it, once every row before it has been through that count.
#include "kobexport/textout.h"

#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "lib/chain.h"
#include "lib/doserror.h"
#include "lib/lanes.h"
#include "lib/pipeline.h"
#include "platform/console.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/process.h"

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
// of any size (a chain that loops) costs no more memory. Measured side by
// side on 1,000,000 files (CSV, median of 31, a loaded machine): 8 disks
// take 66 % longer (50 -> 83 ms); 32 take 13 % less (50 -> 44 ms), and the
// peak of memory is 15 to 30 % higher.
constexpr std::size_t BATCHDISKS = 16;
constexpr std::size_t BATCHBYTES = 1024 * 1024;
// Rows after the last piece that are held in the batch's own buffer rather
// than copied: at most PIECE / SMALLTAIL buffers wait at once.
constexpr std::size_t SMALLTAIL = 16 * 1024;
// Batches handed out and not yet written, per thread at work. Measured as
// BATCHDISKS: 1 takes 30 % longer (50 -> 65 ms); 4 take 14 % less (50 ->
// 43 ms), and the peak of memory is 6 to 11 % higher.
constexpr std::size_t AHEADPERTHREAD = 2;
// disk_part is made for no disk.
constexpr std::size_t NOPART = SIZE_MAX;

// A disk of a batch, with its group's columns in the batch's groups.
struct DISKITEM {
    const unsigned char* disk = nullptr;
    std::uint32_t group_at = 0;
    std::uint32_t group_size = 0;
};

struct BATCH {
    std::vector<DISKITEM> disks;
    std::string groups;
    // A group or disk chain the walk found damaged after these disks.
    bool chain_damaged = false;
    chain::WALK chain_damage;
    // How far the rows have come: the next disk, the walk of its files, the
    // disk whose columns disk_part holds.
    std::size_t at = 0;
    bool in_disk = false;
    walk::CURSOR walk;
    std::string disk_part;
    std::size_t part_at = NOPART;
    // Where the rows not yet written begin: a batch given back unmade goes
    // back there.
    std::size_t from_at = 0;
    bool from_in_disk = false;
    walk::CURSOR from_walk;
    // Rows made and not yet taken by the writer, with the end of each.
    std::string bytes;
    std::vector<std::uint32_t> ends;
    bool more = false;    // stopped at BATCHBYTES; the rest is still to make
    bool damaged = false; // ends with a damaged chain: damage, after the rows
    chain::WALK damage;
    // A mapped file shrank under the rows: its name; the rows before stay.
    const char* fault = nullptr;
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
        const DISKITEM& item = b.disks[b.at];
        if (!b.in_disk) {
            b.walk = walk::DISKFILES(item.disk);
            b.in_disk = true;
        }
        if (b.part_at != b.at) {
            // Unmade until whole: a read that faults leaves it half made.
            b.part_at = NOPART;
            b.disk_part.assign(b.groups, item.group_at, item.group_size);
            DISKPART(json, b.disk_part, DISKVIEW{item.disk});
            b.part_at = b.at;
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

// The export in progress: module state, as every module keeps its own.
struct EXPORTING {
    bool json = false;
    bool to_file = false;
    files::TextOut file;
    // The batches handed out and not yet written, batch i in ring[i %
    // ring.size()], and the one being filled after them.
    std::vector<BATCH> ring;
    std::size_t handed = 0;  // batches handed out
    std::size_t written = 0; // the first batch not yet written
    bool filling = false;    // the next batch has disks (or a damaged chain)
    std::size_t window = 1;
    // Row buffers to use again.
    pipeline::BUFFERS pool;
    // The writer's own: rows taken but not yet written (they follow the
    // last piece), the bytes since the last piece, the files taken.
    std::vector<std::pair<std::string, std::size_t>> held;
    std::size_t since = 0;
    std::int64_t done_files = 0;
    bool alone = false; // the workers were stopped for want of memory
    std::string group_part;
};

EXPORTING the;

BATCH& BATCHOF(std::size_t item) {
    return the.ring[item % the.ring.size()];
}

// A batch's work, on any thread. Its rows begin in a buffer of the pool.
bool BEGIN(void*, void*, std::size_t item) {
    BATCH& b = BATCHOF(item);
    // A string without storage still has room for a few bytes.
    if (b.bytes.capacity() < BATCHBYTES / 16) {
        b.bytes = pipeline::TAKE(the.pool);
        if (b.bytes.capacity() < BATCHBYTES / 16) {
            b.bytes.reserve(BATCHBYTES / 16); // none was kept
        }
    }
    return true;
}

bool MAKE(void*, void*, std::size_t item) {
    MAKEROWS(the.json, BATCHOF(item));
    return true;
}

// A mapped file shrank under a row: the rows before it stay.
void FAULTED(void*, std::size_t item, const char* file) {
    BATCH& b = BATCHOF(item);
    b.bytes.resize(b.ends.empty() ? 0 : b.ends.back());
    b.more = false;
    b.fault = file;
}

// Given back unmade (its thread short of memory, or the writer going on
// alone): the batch goes back to where its rows not yet written begin, and
// lets its memory go (its buffer back to the pool).
void RESET(void*, std::size_t item) {
    BATCH& b = BATCHOF(item);
    b.at = b.from_at;
    b.in_disk = b.from_in_disk;
    b.walk = b.from_walk;
    // Swapped out, not assigned: an empty string assigned keeps the storage.
    std::string().swap(b.disk_part);
    b.part_at = NOPART;
    pipeline::GIVE(the.pool, b.bytes);
    b.ends = std::vector<std::uint32_t>();
    b.more = false;
    b.damaged = false;
    b.fault = nullptr;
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
        pipeline::GIVE(the.pool, bytes);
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
            pipeline::GIVE(the.pool, b.bytes);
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

// The writer's turn at a batch; it makes the rows itself when no worker
// has it. Short of memory while it does, the workers stop, the rows made
// ahead are let go (made again in their turn), and the writer goes on
// alone, as one thread would; alone, a want of memory ends the program.
void TAKEMADE(pipeline::RUN& run, std::size_t item) {
    for (;;) {
        try {
            std::optional<process::MEMORYMAYFAIL> soft;
            if (!the.alone) {
                soft.emplace();
            }
            pipeline::take(run, item);
            return;
        } catch (const std::bad_alloc&) {
            pipeline::alone(run);
            pipeline::DROP(the.pool);
            process::trim_heaps();
            the.alone = true;
        }
    }
}

// The first batch handed out, made and written, then let go.
void TAKEFIRST(pipeline::RUN& run) {
    const std::size_t item = the.written;
    BATCH& b = BATCHOF(item);
    for (;;) {
        TAKEMADE(run, item);
        TAKEROWS(b);
        if (!b.more) {
            break;
        }
        // The rest from where the rows stopped.
        b.more = false;
        b.from_at = b.at;
        b.from_in_disk = b.in_disk;
        b.from_walk = b.walk;
        pipeline::again(run, item);
    }
    pipeline::release(run, item);
    ++the.written;
}

void HANDOUT(pipeline::RUN& run) {
    if (!the.filling) {
        return;
    }
    the.filling = false;
    pipeline::offer(run, ++the.handed);
    while (the.handed - the.written > the.window) {
        TAKEFIRST(run);
    }
}

void TAKEALL(pipeline::RUN& run) {
    while (the.written < the.handed) {
        TAKEFIRST(run);
    }
}

// The pipeline, with as many workers as the first partition's files ask
// for.
void START(std::optional<pipeline::RUN>& run) {
    const int threads = chain::LANETHREADS(kobunit::KOBFILES);
    const std::size_t workers = static_cast<std::size_t>(threads > 0 ? threads : 0);
    the.window = AHEADPERTHREAD * (workers + 1);
    the.ring.resize(the.window + 1);
    the.pool.most = the.window + workers + 2;
    the.pool.smallest = BATCHBYTES / 16;
    the.pool.largest = 2 * BATCHBYTES;
    pipeline::WORK work;
    work.begin = BEGIN;
    work.step = MAKE;
    work.faulted = FAULTED;
    work.reset = RESET;
    // Workers may make every batch handed out: up to window + 1 past the
    // one taken last, which is the one before the first not yet written. A
    // window one short left each new batch out of reach when it was handed
    // out, so that the worker woken for it slept again and the next take
    // woke them all: to a file, 2,500 -> 6,400 thread switches and 23 %
    // more time (1,000,000 files, JSON Lines).
    run.emplace(work, threads, pipeline::BOUNDS{the.window + 1, the.window + 2, SIZE_MAX});
}

// The batch being filled, begun afresh in its slot.
BATCH& FILLING() {
    BATCH& b = BATCHOF(the.handed);
    if (!the.filling) {
        the.filling = true;
        b.disks.clear();
        b.groups.clear();
        b.chain_damaged = false;
        b.at = b.from_at = 0;
        b.in_disk = b.from_in_disk = false;
        b.walk = b.from_walk = walk::CURSOR{};
        b.part_at = NOPART;
        b.more = false;
        b.damaged = false;
        b.fault = nullptr;
    }
    return b;
}

// A disk the walk met, into the batch being filled.
void BATCHDISK(pipeline::RUN& run, const unsigned char* disk) {
    BATCH& b = FILLING();
    // A group's columns are in the batch once, for all its disks there.
    if (b.disks.empty() ||
        std::string_view(b.groups).substr(b.disks.back().group_at) != the.group_part) {
        b.groups += the.group_part;
    }
    const auto size = static_cast<std::uint32_t>(the.group_part.size());
    b.disks.push_back(DISKITEM{disk, static_cast<std::uint32_t>(b.groups.size()) - size, size});
    if (b.disks.size() >= BATCHDISKS) {
        HANDOUT(run);
    }
}

// The walk of groups and disks, into batches. The partition's rows are all
// written before its files are closed; a damaged chain ends the run after
// the rows before it, or before. The workers are joined on the way out.
void WALKDISKS(unsigned chosen) {
    std::optional<pipeline::RUN> run;
    walk::CURSOR c = walk::CATALOGUE(chosen, walk::LEVEL::DISKS);
    for (;;) {
        switch (walk::STEP(c)) {
        case walk::MET::PARTITION:
            if (!run) {
                START(run);
            }
            break;
        case walk::MET::GROUP:
            the.group_part.clear();
            GROUPPART(the.json, the.group_part, c.partition, GROUPVIEW{c.rec});
            break;
        case walk::MET::DISK:
            BATCHDISK(*run, c.rec);
            break;
        case walk::MET::PARTITIONEND:
            HANDOUT(*run);
            TAKEALL(*run);
            break;
        case walk::MET::DAMAGED:
            FILLING().chain_damaged = true;
            BATCHOF(the.handed).chain_damage = c.damage;
            HANDOUT(*run);
            TAKEALL(*run);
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
