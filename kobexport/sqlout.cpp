// The SQLite form of an export. Everything is written in one transaction
// through prepared statements; no catalogue text ever becomes part of SQL.
// The inserts run on the main thread in walk order; the walk of the chains
// and the reading of the file records run ahead of them through one
// pipeline, the full-text index through another, each with a worker of its
// own where one starts.
#include "kobexport/sqlout.h"

#include "kobexport/columns.h"
#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "lib/doserror.h"
#include "lib/lanes.h"
#include "lib/pipeline.h"
#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/process.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace sqlout {

namespace {

// Settings for a database that is built once and thrown away on failure:
// no journal, no syncs, a small cache of fixed size (the rows are appended;
// an index is sorted in pieces of the cache's size). The index sorts run on
// the writing thread itself: workers of their own gave no time back, but
// held more pieces in memory at once.
const char* const SETTINGS = R"(
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE;
PRAGMA cache_size = -8192;
PRAGMA threads = 0;
)";

// The columns of the records' fields come from their field tables; the
// others say where a row lies and which chain holds it.
std::string SCHEMA() {
    return R"(
CREATE TABLE partitions (
    partition INTEGER PRIMARY KEY,
    bezeichnung TEXT NOT NULL
);
CREATE TABLE groups (
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
)" + columns::DECLARE(kobformat::GROUPS_TABLE) +
           R"(    PRIMARY KEY (partition, record),
    FOREIGN KEY (partition) REFERENCES partitions (partition)
);
CREATE TABLE disks (
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
)" + columns::DECLARE(kobformat::DISKS_TABLE) +
           R"(    in_group INTEGER NOT NULL,
    PRIMARY KEY (partition, record),
    FOREIGN KEY (partition, in_group) REFERENCES groups (partition, record)
);
CREATE TABLE files (
    seq INTEGER PRIMARY KEY,
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
)" + columns::DECLARE(kobformat::FILES_TABLE) +
           R"(    on_disk INTEGER NOT NULL,
    FOREIGN KEY (partition, on_disk) REFERENCES disks (partition, record)
);
CREATE VIEW catalogue AS
SELECT f.partition AS partition, g.kurzname AS group_short, g.name AS group_name,
       d.id AS disk_id, d.ablage AS place, d.date AS disk_date,
       f.name AS name, f.groesse AS size, f.date AS date, f.kommentar AS comment,
       g.record AS group_record, d.record AS disk_record, f.record AS file_record, f.seq AS seq
FROM files f
JOIN disks d ON d.partition = f.partition AND d.record = f.on_disk
JOIN groups g ON g.partition = d.partition AND g.record = d.in_group;
)";
}

// Every table and index takes at least a page, and the full-text index a
// few: a small catalogue in large pages is mostly empty space (the sample's
// 111 KB at 4 KiB, 852 KB at 64 KiB; 16384 files take 3.1 MB against 4.0 MB
// in the same time). From there on large pages are written faster (50000
// files: a tenth) and their empty ends count less.
constexpr std::int64_t LARGE_PAGES_FROM = 16384; // file records
const char* const SMALL_PAGES = "PRAGMA page_size = 4096;";
const char* const LARGE_PAGES = "PRAGMA page_size = 65536;";

// Built after the rows are in: an index made in one sort is far cheaper
// than one kept up to date row by row. A record found on two chains shows
// here as a second row with the same key.
const char* const FILES_KEY = "CREATE UNIQUE INDEX files_key ON files (partition, record);";
const char* const INDEXES = R"(
CREATE INDEX files_name ON files (name);
CREATE INDEX files_disk ON files (partition, on_disk);
)";

// The full-text index over the files' names and comments, kept by SQLite
// from the rows of files (content = 'files'), so that the texts are stored
// once. It is built on a thread of its own while the rows and indexes of
// the database are written, in a private scratch database of the same
// SQLite: there it gathers terms in FTS5's usual 1 MiB per segment (more
// would cost memory that grows with the catalogue up to that size) and
// leaves the segments unmerged (a search reads the few there are; later
// writes merge as usual). Its tables are then copied into the database as
// they are.
const char* const FTS_TABLE =
    "CREATE VIRTUAL TABLE files_fts USING fts5(name, kommentar, content = 'files', "
    "content_rowid = 'seq', columnsize = 0);";
const char* const FTS_BUILD = "INSERT INTO files_fts (files_fts, rank) VALUES ('automerge', 0);";
const char* const FTS_BUILT = "INSERT INTO files_fts (files_fts, rank) VALUES ('automerge', 4);";
// The tables in which FTS5 keeps the index, with their columns.
const char* const FTS_SHADOWS[][2] = {
    {"files_fts_data", "?1, ?2"},
    {"files_fts_idx", "?1, ?2, ?3"},
    {"files_fts_config", "?1, ?2"},
};

// File rows are inserted this many at a time: one statement's run carries
// the cost of many rows.
constexpr int FILEBATCH = 64;
// The columns of a row: partition and record, the fields' columns, and
// for a disk in_group; for a file seq first and on_disk last.
constexpr columns::PLAN GROUPPLAN = columns::PLANOF(kobformat::GROUPS_TABLE);
constexpr columns::PLAN DISKPLAN = columns::PLANOF(kobformat::DISKS_TABLE);
constexpr int GROUPCOLUMNS = 2 + columns::COUNT(kobformat::GROUPS_TABLE);
constexpr int DISKCOLUMNS = 2 + columns::COUNT(kobformat::DISKS_TABLE) + 1;
constexpr int FILECOLUMNS = 3 + columns::COUNT(kobformat::FILES_TABLE) + 1;
static_assert(GROUPCOLUMNS == 11 && DISKCOLUMNS == 19 && FILECOLUMNS == 21);

// The texts of a file row in UTF-8, bound without a copy.
struct TEXTROW {
    std::uint16_t name_size = 0;
    std::uint16_t comment_size = 0;
    char name[3 * KOBFILES_NAME_CAP];
    char comment[3 * KOBFILES_KOMMENTAR_CAP];
};

// The full-text builder walks each partition itself, with a cursor of
// its own, so that it numbers the files as the rows are numbered; it reads
// the records the export has mapped and needs nothing handed over. Its
// items are the partitions in the order they are handed on (one at a time:
// each goes on numbering from the one before), worked on its worker beside
// the inserts, or by the export at the partition's turn when none started.
// The export takes a partition's item before its files are closed.
struct BUILDER {
    // The partition to walk, as the export opened it.
    walk::CURSOR cursor;
    std::size_t given = 0; // partitions handed to the builder
    std::size_t done = 0;  // the export has taken them back
    // A damaged chain met by the builder's walk: the export's own walk
    // meets it too and ends the program there.
    bool damaged = false;
    chain::WALK damage;
    // A mapped file that shrank under the builder's walk: its name. The
    // builder stops there; the export reports it.
    const char* fault = nullptr;
    std::int64_t seq = 0;
    sqlite3* db = nullptr; // the scratch database, private to this process
    sqlite3_stmt* insert = nullptr;
    TEXTROW text;         // bound to insert
    int rc = SQLITE_OK;   // the builder's first failure
    int work = SQLITE_OK; // the same, while it builds
};

// A file row as the walk leaves it for the insert: every value read from
// the record, field by field in the order of its table, the texts in UTF-8
// (each at its place in text), the date in ISO form where it is one.
constexpr std::size_t FILEFIELDS = std::size(kobformat::FILES_TABLE);
constexpr columns::PLAN FILEPLAN = columns::PLANOF(kobformat::FILES_TABLE);
static_assert(FILEPLAN.jahr > 0, "a file row has its date");

// Where the UTF-8 form of each text field lies in a row's text, which holds
// three bytes for each character of every text.
struct TEXTPLACES {
    std::size_t at[FILEFIELDS] = {};
    std::size_t bytes = 0;
};
constexpr TEXTPLACES FILETEXTS = [] {
    TEXTPLACES t;
    for (std::size_t i = 0; i < FILEFIELDS; ++i) {
        t.at[i] = t.bytes;
        if (kobformat::FILES_TABLE[i].kind == kobformat::KIND::TEXT) {
            t.bytes += 3 * kobformat::FILES_TABLE[i].cap;
        }
    }
    return t;
}();

struct FILEROW {
    std::int32_t record, disk_record;
    std::int32_t value[FILEFIELDS]; // of a number field
    std::uint16_t size[FILEFIELDS]; // of a text field, in UTF-8
    std::uint8_t date_size;         // 0: no date
    char date[10];
    char text[FILETEXTS.bytes];
};

// What the walk met, in its order: a group or a disk (its record in the
// mapped catalogue), a file (its row at the same place in the chunk), a
// damaged chain, the end of the partition.
// FAULT: a mapped file shrank under the walk (the file in the chunk's fault).
enum class MET : std::uint8_t { GROUP, DISK, FILE, DAMAGE, FAULT, END };

struct ITEM {
    MET kind = MET::END;
    std::int32_t record = 0;
    std::int32_t group_record = 0; // of a disk
    const unsigned char* rec = nullptr;
};

// The walk goes ahead of the inserts by up to RING chunks of CHUNKITEMS.
constexpr int CHUNKITEMS = 256;
constexpr std::uint64_t RING = 16;

struct CHUNK {
    int n = 0;
    ITEM items[CHUNKITEMS];
    FILEROW rows[CHUNKITEMS];
    chain::WALK damage;
    const char* fault = nullptr;
    walk::CURSOR from; // where the walk stood when the chunk was begun
};

// The walk of the chains and the reading of the file records, on a worker
// of its own (the preparer) while the inserts run, or between them on the
// inserting thread. Either way it fills the ring in walk order: chunk i of
// a partition in ring[i % RING], each beginning where the one before left
// off; a chunk after the partition's end is empty.
struct WALKER {
    walk::CURSOR cursor; // where the walk of the partition stands between chunks
    CHUNK ring[RING];
};

struct DB {
    std::string output;
    files::TextOut file;
    sqlite3* db = nullptr;
    sqlite3_stmt* partition = nullptr;
    sqlite3_stmt* group = nullptr;
    sqlite3_stmt* disk = nullptr;
    sqlite3_stmt* file_rows = nullptr; // FILEBATCH rows at once
    std::int64_t seq = 0;
    int partition_number = 0;
    const FILEROW* pending[FILEBATCH]; // rows in the walker's ring or in carry
    FILEROW carry[FILEBATCH];
    int npending = 0;
    // UTF-8 forms of the texts of a group or disk row, bound without a copy.
    std::string text[3];
    // While the rows are written: the full-text builder and its run.
    BUILDER* builder = nullptr;
    pipeline::RUN* index = nullptr;
};

// The database being written: module state, as every module keeps its own.
DB the;

// A key met twice is a record on two chains: a damaged catalogue, ended as
// the walker ends one. Anything else is a failure to write the database.
[[noreturn]] void FAIL(int rc, const std::string& catalogue_file) {
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        process::fatal_io(doserror::DISK_READ, catalogue_file);
    }
    process::fatal_io(doserror::DISK_WRITE, the.output + ": " + sqlite3_errstr(rc));
}

void CHECK(int rc, const std::string& catalogue_file = std::string()) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        FAIL(rc, catalogue_file);
    }
}

void EXEC(const char* sql, const std::string& catalogue_file = std::string()) {
    CHECK(sqlite3_exec(the.db, sql, nullptr, nullptr, nullptr), catalogue_file);
}

sqlite3_stmt* PREPARE(const char* sql) {
    sqlite3_stmt* s = nullptr;
    CHECK(sqlite3_prepare_v3(the.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr));
    return s;
}

void BINDTEXT(sqlite3_stmt* s, int column, int slot, std::string_view dos) {
    std::string& t = the.text[slot];
    t.clear();
    cp437::append_utf8(t, dos);
    CHECK(sqlite3_bind_text(s, column, t.data(), static_cast<int>(t.size()), SQLITE_STATIC));
}

// The ISO date of a record, or NULL where its day, month and year are none.
void BINDDATE(sqlite3_stmt* s, int column, char* iso, std::int16_t tag, std::int16_t monat,
              std::int16_t jahr) {
    std::string t;
    if (rows::APPENDDATE(t, tag, monat, jahr)) {
        std::memcpy(iso, t.data(), t.size());
        CHECK(sqlite3_bind_text(s, column, iso, static_cast<int>(t.size()), SQLITE_STATIC));
    } else {
        CHECK(sqlite3_bind_null(s, column));
    }
}

void BINDINT(sqlite3_stmt* s, int column, std::int64_t v) {
    CHECK(sqlite3_bind_int64(s, column, v));
}

// The columns of a group's or disk's fields, from column on, read from the
// record by the plan of its table; the texts through the text slots, the
// date (a disk's) into iso. The column after the last one returned.
int BINDRECORD(sqlite3_stmt* s, int column, columns::FIELDS fields, const columns::PLAN& plan,
               const unsigned char* rec, char* iso) {
    const auto number = [&](std::uint8_t field) -> std::int32_t {
        const kobformat::FIELD& f = fields[field];
        return f.kind == kobformat::KIND::I16 ? kobformat::get_i16(rec + f.at)
                                              : kobformat::get_i32(rec + f.at);
    };
    int slot = 0;
    for (int k = 0; k < plan.count; ++k) {
        const columns::COLUMN& c = plan.column[k];
        switch (c.what) {
        case columns::WHAT::NUMBER:
            BINDINT(s, column, number(c.field));
            break;
        case columns::WHAT::TEXT:
            BINDTEXT(s, column, slot++,
                     kobformat::text_view(rec + fields[c.field].at, fields[c.field].cap));
            break;
        case columns::WHAT::DATE:
            BINDDATE(s, column, iso, static_cast<std::int16_t>(number(plan.tag)),
                     static_cast<std::int16_t>(number(plan.monat)),
                     static_cast<std::int16_t>(number(plan.jahr)));
            break;
        }
        ++column;
    }
    return column;
}

void RUN(sqlite3_stmt* s, const char* stem) {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
        FAIL(rc, stem + kobunit::KOBEXTENSION());
    }
    sqlite3_reset(s);
}

// The INSERT of n rows into a table, each of the given number of values.
std::string INSERT(const char* table, int values, int n) {
    std::string sql = std::string("INSERT INTO ") + table + " VALUES ";
    for (int r = 0; r < n; ++r) {
        sql += r ? ",(" : "(";
        for (int c = 1; c <= values; ++c) {
            sql += c == 1 ? "?" : ",?";
        }
        sql += ")";
    }
    return sql;
}

std::string FILEINSERT(int n) {
    return INSERT("files", FILECOLUMNS, n);
}

// The builder's steps: a record of the partition's walk each, so that a
// run that stops is seen within a few hundred records. A partition is
// walked only while nothing has failed before it.
bool INDEXBEGIN(void* builder, void*, std::size_t) {
    const BUILDER& b = *static_cast<const BUILDER*>(builder);
    return b.work == SQLITE_OK && !b.damaged && b.fault == nullptr;
}

// The next record of the partition; a file goes into the full-text index,
// in the order of the export, numbered on from seq. True at the end of the
// partition's walk, or when it failed.
bool INDEXSTEP(void* builder, void*, std::size_t) {
    BUILDER& b = *static_cast<BUILDER*>(builder);
    walk::CURSOR& c = b.cursor;
    switch (walk::STEP(c)) {
    case walk::MET::FILE: {
        // The texts are copied out of the record before the insert, so
        // that SQLite is never running when a shrunk file ends the step.
        const FILEVIEW f{c.rec};
        TEXTROW& t = b.text;
        const auto name = static_cast<int>(rows::TOUTF8(t.name, f.NAME()));
        const auto comment = static_cast<int>(rows::TOUTF8(t.comment, f.KOMMENTAR()));
        sqlite3_bind_int64(b.insert, 1, ++b.seq);
        sqlite3_bind_text(b.insert, 2, t.name, name, SQLITE_STATIC);
        sqlite3_bind_text(b.insert, 3, t.comment, comment, SQLITE_STATIC);
        const int rc = sqlite3_step(b.insert);
        b.work = rc == SQLITE_DONE ? sqlite3_reset(b.insert) : rc;
        return b.work != SQLITE_OK;
    }
    case walk::MET::DAMAGED:
        b.damaged = true;
        b.damage = c.damage;
        return true;
    case walk::MET::END:
        return true;
    default:
        return false;
    }
}

// A mapped file shrank under the walk: the builder stops there.
void INDEXFAULTED(void* builder, std::size_t, const char* file) {
    static_cast<BUILDER*>(builder)->fault = file;
}

// The builder's work. Its steps take memory through SQLite alone, which
// reports running short as a failure of its own, so a partition is never
// given back half indexed: no reset.
pipeline::WORK INDEXWORK(BUILDER& b) {
    return {.context = &b,
            .serial = true,
            .begin = INDEXBEGIN,
            .step = INDEXSTEP,
            .faulted = INDEXFAULTED};
}

// The builder's start, before the first partition.
void BUILDSTART(BUILDER& b) {
    int rc = sqlite3_exec(b.db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* sql : {FTS_TABLE, FTS_BUILD}) {
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(b.db, sql, nullptr, nullptr, nullptr);
        }
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(
            b.db, "INSERT INTO files_fts (rowid, name, kommentar) VALUES (?1, ?2, ?3)", -1,
            &b.insert, nullptr);
    }
    b.work = rc;
}

// The builder's end, after the last partition.
void BUILDEND(BUILDER& b) {
    sqlite3_finalize(b.insert);
    b.insert = nullptr;
    int rc = b.work;
    if (b.fault) {
        rc = SQLITE_ABORT; // the export ends with the read error
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(b.db, FTS_BUILT, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(b.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    b.rc = rc;
}

// Before the next partition's files replace the open ones, and before the
// last one's are closed: the builder must be done with them.
void AWAITBUILDER() {
    BUILDER& b = *the.builder;
    if (b.done < b.given) {
        pipeline::take(*the.index, b.given - 1);
        pipeline::release(*the.index, b.given - 1);
        b.done = b.given;
    }
}

// The partition just opened, handed to the builder.
void HANDON(int p) {
    BUILDER& b = *the.builder;
    b.cursor = walk::PARTITION(p, walk::LEVEL::FILES);
    pipeline::offer(*the.index, ++b.given);
}

void STARTBUILDER(BUILDER& b) {
    // An empty name: a scratch database of its own that SQLite removes
    // itself, also when the program ends early.
    CHECK(sqlite3_open_v2(
        "", &b.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr));
    // The scratch database is thrown away: its pages may be large.
    CHECK(sqlite3_exec(b.db, LARGE_PAGES, nullptr, nullptr, nullptr));
    CHECK(sqlite3_exec(b.db, SETTINGS, nullptr, nullptr, nullptr));
    rows::PREPARE();
    BUILDSTART(b);
}

// Copies the builder's tables into the database, in place of the empty
// index made there, once it is done.
void TAKEINDEX(BUILDER& b) {
    BUILDEND(b);
    if (b.fault) {
        process::fatal_io(doserror::DISK_READ, b.fault);
    }
    CHECK(b.rc);
    if (b.damaged) {
        chain::RAISE(b.damage); // met by the export's walk first, as a rule
    }
    for (const auto& shadow : FTS_SHADOWS) {
        const std::string table = shadow[0];
        EXEC(("DELETE FROM " + table).c_str());
        sqlite3_stmt* from = nullptr;
        CHECK(sqlite3_prepare_v2(b.db, ("SELECT * FROM " + table).c_str(), -1, &from, nullptr));
        sqlite3_stmt* to =
            PREPARE(("INSERT INTO " + table + " VALUES (" + shadow[1] + ")").c_str());
        int rc;
        while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(from); ++c) {
                CHECK(sqlite3_bind_value(to, c + 1, sqlite3_column_value(from, c)));
            }
            RUN(to, "FILES");
        }
        CHECK(rc);
        sqlite3_finalize(from);
        sqlite3_finalize(to);
    }
    sqlite3_close(b.db);
    b.db = nullptr;
}

// One file row into the parameters from base + 1 on; its texts stay in
// the ring until the statement has run.
void BINDFILE(sqlite3_stmt* s, int base, const FILEROW& row) {
    // seq numbers the rows 1, 2, 3 ... in walk order, which is what SQLite
    // gives a row without one: it appends the row instead of seeking its
    // place first.
    ++the.seq;
    CHECK(sqlite3_bind_null(s, base + 1));
    BINDINT(s, base + 2, the.partition_number);
    BINDINT(s, base + 3, row.record);
    int column = base + 4;
    for (int k = 0; k < FILEPLAN.count; ++k) {
        const columns::COLUMN& c = FILEPLAN.column[k];
        switch (c.what) {
        case columns::WHAT::NUMBER:
            BINDINT(s, column, row.value[c.field]);
            break;
        case columns::WHAT::TEXT:
            CHECK(sqlite3_bind_text(s, column, row.text + FILETEXTS.at[c.field], row.size[c.field],
                                    SQLITE_STATIC));
            break;
        case columns::WHAT::DATE:
            if (row.date_size > 0) {
                CHECK(sqlite3_bind_text(s, column, row.date, row.date_size, SQLITE_STATIC));
            } else {
                CHECK(sqlite3_bind_null(s, column));
            }
            break;
        }
        ++column;
    }
    BINDINT(s, column, row.disk_record);
}

// Inserts the rows gathered so far: a full batch through its prepared
// statement, the rest at the end through one made for them.
void FLUSHFILES() {
    const int n = the.npending;
    if (n == 0) {
        return;
    }
    sqlite3_stmt* s = n == FILEBATCH ? the.file_rows : PREPARE(FILEINSERT(n).c_str());
    for (int r = 0; r < n; ++r) {
        BINDFILE(s, r * FILECOLUMNS, *the.pending[r]);
    }
    RUN(s, "FILES");
    if (s != the.file_rows) {
        sqlite3_finalize(s);
    }
    the.npending = 0;
}

// A file record read into its row, on the preparer's worker or between
// the inserts: it reads the mapped catalogue and writes the ring only.
void READROW(FILEROW& row, std::int32_t record, std::int32_t disk_record, const unsigned char* r) {
    row.record = record;
    row.disk_record = disk_record;
    for (std::size_t i = 0; i < FILEFIELDS; ++i) {
        const kobformat::FIELD& f = kobformat::FILES_TABLE[i];
        switch (f.kind) {
        case kobformat::KIND::I16:
            row.value[i] = kobformat::get_i16(r + f.at);
            break;
        case kobformat::KIND::I32:
            row.value[i] = kobformat::get_i32(r + f.at);
            break;
        case kobformat::KIND::TEXT:
            row.size[i] = static_cast<std::uint16_t>(
                rows::TOUTF8(row.text + FILETEXTS.at[i], kobformat::text_view(r + f.at, f.cap)));
            break;
        case kobformat::KIND::BYTES:
            break;
        }
    }
    std::string iso;
    row.date_size = 0;
    if (rows::APPENDDATE(iso, static_cast<std::int16_t>(row.value[FILEPLAN.tag]),
                         static_cast<std::int16_t>(row.value[FILEPLAN.monat]),
                         static_cast<std::int16_t>(row.value[FILEPLAN.jahr]))) {
        std::memcpy(row.date, iso.data(), iso.size());
        row.date_size = static_cast<std::uint8_t>(iso.size());
    }
}

// The next chunk of the walk, as far as a chunk holds. A damaged chain
// ends the walk with an item that says so; the inserts report it when they
// come to it, where a walk that inserted as it went would have met it.
void FILL(walk::CURSOR& c, CHUNK& k) {
    k.n = 0;
    while (k.n < CHUNKITEMS && !c.over) {
        ITEM& item = k.items[k.n];
        switch (walk::STEP(c)) {
        case walk::MET::GROUP:
            item = ITEM{MET::GROUP, c.group_record, 0, c.rec};
            break;
        case walk::MET::DISK:
            item = ITEM{MET::DISK, c.disk_record, c.group_record, c.rec};
            break;
        case walk::MET::FILE:
            item = ITEM{MET::FILE, c.file_record, 0, c.rec};
            READROW(k.rows[k.n], c.file_record, c.disk_record, c.rec);
            break;
        case walk::MET::DAMAGED:
            k.damage = c.damage;
            item = ITEM{MET::DAMAGE, 0, 0, nullptr};
            break;
        default:
            item = ITEM{MET::END, 0, 0, nullptr};
            break;
        }
        ++k.n;
    }
}

// The preparer's chunks, a step each. A chunk begins where the walk
// stands; after the partition's end there is nothing to walk.
bool CHUNKBEGIN(void* walker, void*, std::size_t chunk) {
    WALKER& w = *static_cast<WALKER*>(walker);
    CHUNK& k = w.ring[chunk % RING];
    k.n = 0;
    k.fault = nullptr;
    k.from = w.cursor;
    return !w.cursor.over;
}

bool CHUNKSTEP(void* walker, void*, std::size_t chunk) {
    WALKER& w = *static_cast<WALKER*>(walker);
    FILL(w.cursor, w.ring[chunk % RING]);
    return true;
}

// A mapped file that shrank under the walk ends the chunk after the items
// before, with an item that says so, and the walk with it.
void CHUNKFAULTED(void* walker, std::size_t chunk, const char* file) {
    WALKER& w = *static_cast<WALKER*>(walker);
    CHUNK& k = w.ring[chunk % RING];
    k.fault = file;
    k.items[k.n < CHUNKITEMS ? k.n++ : CHUNKITEMS - 1] = ITEM{MET::FAULT, 0, 0, nullptr};
    w.cursor.over = true;
}

// A chunk given back unfilled: the walk goes back to where it began.
void CHUNKRESET(void* walker, std::size_t chunk) {
    WALKER& w = *static_cast<WALKER*>(walker);
    CHUNK& k = w.ring[chunk % RING];
    w.cursor = k.from;
    k.n = 0;
    k.fault = nullptr;
}

// The rows of the walk, inserted in walk order.
void INSERTPARTITION(int p) {
    the.partition_number = p;
    BINDINT(the.partition, 1, p);
    BINDTEXT(the.partition, 2, 0, kobunit::PARTINFO[p].D.BEZEICHNUNG);
    RUN(the.partition, "PARTINFO");
}

void INSERTGROUP(const ITEM& item) {
    sqlite3_stmt* s = the.group;
    BINDINT(s, 1, the.partition_number);
    BINDINT(s, 2, item.record);
    BINDRECORD(s, 3, kobformat::GROUPS_TABLE, GROUPPLAN, item.rec, nullptr);
    RUN(s, "GROUPS");
}

void INSERTDISK(const ITEM& item) {
    char iso[10];
    sqlite3_stmt* s = the.disk;
    BINDINT(s, 1, the.partition_number);
    BINDINT(s, 2, item.record);
    const int column = BINDRECORD(s, 3, kobformat::DISKS_TABLE, DISKPLAN, item.rec, iso);
    BINDINT(s, column, item.group_record);
    RUN(s, "DISKS");
}

void INSERTFILE(const FILEROW& row) {
    the.pending[the.npending++] = &row;
    if (the.npending == FILEBATCH) {
        FLUSHFILES();
    }
}

// Rows gathered and not yet inserted, copied out of the chunk that holds
// them, so that the chunk can be filled again: however many chunks pass
// before the next insert (disks without files), the walk never waits for
// the inserts while they wait for the walk.
void CARRY() {
    for (int r = 0; r < the.npending; ++r) {
        if (the.pending[r] != &the.carry[r]) {
            the.carry[r] = *the.pending[r];
            the.pending[r] = &the.carry[r];
        }
    }
}

// The rows of partition p, just opened, as the walker gives them, up to
// its end; done counts the files inserted so far. The preparer, where one
// starts, walks up to the whole ring ahead; its run ends with the
// partition, so that it never walks what is not open.
void INSERTCHUNKS(WALKER& w, int p, std::int64_t& done) {
    w.cursor = walk::PARTITION(p, walk::LEVEL::FILES);
    const pipeline::WORK work{.context = &w,
                              .serial = true,
                              .begin = CHUNKBEGIN,
                              .step = CHUNKSTEP,
                              .faulted = CHUNKFAULTED,
                              .reset = CHUNKRESET};
    // The offers keep the walk within the ring, half a ring at a time:
    // fewer wakes of a preparer that waits for room.
    pipeline::BOUNDS bounds;
    bounds.slots = RING;
    bounds.window = 2 * RING;
    pipeline::RUN run(work, chain::LANETHREADS(kobunit::KOBFILES) > 0 ? 1 : 0, bounds);
    pipeline::offer(run, RING);
    bool over = false;
    for (std::size_t chunk = 0; !over; ++chunk) {
        pipeline::take(run, chunk);
        const CHUNK& k = w.ring[chunk % RING];
        for (int i = 0; i < k.n; ++i) {
            const ITEM& item = k.items[i];
            switch (item.kind) {
            case MET::GROUP:
                INSERTGROUP(item);
                break;
            case MET::DISK:
                INSERTDISK(item);
                break;
            case MET::FILE:
                INSERTFILE(k.rows[i]);
                if ((++done & 0xFFFF) == 0) {
                    walk::PROGRESS(done);
                }
                break;
            case MET::DAMAGE:
                chain::RAISE(k.damage);
            case MET::FAULT:
                process::fatal_io(doserror::DISK_READ, k.fault);
            case MET::END:
                over = true;
                break;
            }
        }
        CARRY();
        pipeline::release(run, chunk);
        if ((chunk + 1) % (RING / 2) == 0) {
            pipeline::offer(run, chunk + 1 + RING);
        }
    }
}

// The export's walk: the partitions by the cursor of walk.h on this thread,
// each handed to the full-text builder and to the walker, which goes ahead
// of the inserts.
void WALKROWS(unsigned chosen) {
    walk::PROGRESSSTART(walk::FILERECORDS(chosen));
    // On the heap: the ring is large.
    const std::unique_ptr<WALKER> walker(new WALKER);
    std::int64_t done = 0;
    walk::CURSOR c = walk::CATALOGUE(chosen, walk::LEVEL::PARTITIONS);
    for (walk::MET met; (met = walk::STEP(c)) != walk::MET::END;) {
        switch (met) {
        case walk::MET::OPENING:
            AWAITBUILDER();
            break;
        case walk::MET::PARTITION:
            HANDON(c.partition);
            INSERTPARTITION(c.partition);
            INSERTCHUNKS(*walker, c.partition, done);
            break;
        case walk::MET::PARTITIONEND:
            // The pending rows are inserted before the partition's files close.
            FLUSHFILES();
            break;
        default:
            break;
        }
    }
}

// SQLite opens its database by a name, but the file being written has none
// until it takes its place, so that a killed run leaves nothing behind. The
// open of the unix file layer is given a stand-in that answers one name with
// a descriptor of that file and opens every other name as before. The name
// lies in /proc/<pid>/, where nothing can be made, so that neither it nor a
// journal beside it can be found in the file system.
using OPENCALL = int (*)(const char*, int, int);
OPENCALL REALOPEN = nullptr;
std::string UNNAMED; // the name as SQLite forms it from UNNAMEDGIVEN
const char* const UNNAMEDGIVEN = "/proc/self/kobexport.db";

int OPENUNNAMED(const char* path, int flags, int mode) {
    if (path != nullptr && !UNNAMED.empty() && UNNAMED == path) {
        return files::share_descriptor(the.file);
    }
    return REALOPEN(path, flags, mode);
}

sqlite3_vfs* TAKEOPEN() {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr ||
        vfs->xGetSystemCall == nullptr) {
        return nullptr;
    }
    REALOPEN = reinterpret_cast<OPENCALL>(vfs->xGetSystemCall(vfs, "open"));
    std::string full(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
    // SQLITE_OK_SYMLINK (through /proc/self) is success too.
    if (REALOPEN == nullptr ||
        (vfs->xFullPathname(vfs, UNNAMEDGIVEN, static_cast<int>(full.size()), full.data()) &
         0xFF) != SQLITE_OK) {
        return nullptr;
    }
    UNNAMED = full.c_str();
    if (vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(OPENUNNAMED)) !=
        SQLITE_OK) {
        UNNAMED.clear();
        return nullptr;
    }
    return vfs;
}

void GIVEOPENBACK(sqlite3_vfs* vfs) {
    vfs->xSetSystemCall(vfs, "open", nullptr);
    UNNAMED.clear();
}

// The FILES file that holds a record on two chains, once the key index
// has found one.
std::string DUPLICATEFILE() {
    sqlite3_stmt* s = PREPARE("SELECT partition FROM files GROUP BY partition, record "
                              "HAVING count(*) > 1 LIMIT 1");
    int p = 0;
    if (sqlite3_step(s) == SQLITE_ROW) {
        p = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
    return "FILES" + kobunit::KOBEXTENSION();
}

// The rows and the indexes, the full-text index built beside them: on a
// worker of its own, started always (also where the walk has no threads),
// or in turn should none start.
void WRITEROWS(unsigned chosen) {
    BUILDER builder;
    STARTBUILDER(builder);
    {
        // One partition at a time; the worker may take up the next one
        // as soon as the export has taken the one before.
        pipeline::BOUNDS bounds;
        bounds.window = 2;
        pipeline::RUN index(INDEXWORK(builder), 1, bounds);
        the.builder = &builder;
        the.index = &index;
        WALKROWS(chosen);
        walk::NOTE("Indizes und Volltextindex ...");
        if (const int rc = sqlite3_exec(the.db, FILES_KEY, nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            FAIL(rc, (rc & 0xFF) == SQLITE_CONSTRAINT ? DUPLICATEFILE() : std::string());
        }
        EXEC(INDEXES);
        EXEC(FTS_TABLE);
        AWAITBUILDER();
        the.index = nullptr;
    }
    TAKEINDEX(builder);
    the.builder = nullptr;
}

} // namespace

void EXPORT(const std::string& output, unsigned chosen) {
    // Two threads write through SQLite, each with its own connection: no
    // count of the memory in use, which would make them wait on each other.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    the.output = output;
    if (files::create_text(the.file, output) != 0) {
        process::fatal_io(doserror::DISK_WRITE, output);
    }
    if (!the.file.replacing) {
        // A device or pipe cannot hold a database.
        files::abandon_text(the.file);
        process::fatal_io(doserror::DISK_WRITE, output);
    }
    sqlite3_vfs* const vfs = TAKEOPEN();
    if (vfs == nullptr) {
        files::abandon_text(the.file);
        process::fatal_io(doserror::DISK_WRITE, output + ": " + sqlite3_errstr(SQLITE_CANTOPEN));
    }
    CHECK(sqlite3_open_v2(UNNAMEDGIVEN, &the.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr));
    EXEC(walk::FILERECORDS(chosen) >= LARGE_PAGES_FROM ? LARGE_PAGES : SMALL_PAGES);
    EXEC(SETTINGS);
    EXEC("BEGIN");
    EXEC(SCHEMA().c_str());
    the.partition = PREPARE("INSERT INTO partitions VALUES (?1, ?2)");
    the.group = PREPARE(INSERT("groups", GROUPCOLUMNS, 1).c_str());
    the.disk = PREPARE(INSERT("disks", DISKCOLUMNS, 1).c_str());
    the.file_rows = PREPARE(FILEINSERT(FILEBATCH).c_str());
    WRITEROWS(chosen);
    walk::CLOSEFILES();
    EXEC("COMMIT");
    walk::PROGRESSEND();
    for (sqlite3_stmt* s : {the.partition, the.group, the.disk, the.file_rows}) {
        sqlite3_finalize(s);
    }
    CHECK(sqlite3_close(the.db));
    the.db = nullptr;
    GIVEOPENBACK(vfs);
    if (files::close_text(the.file) != 0) {
        process::fatal_io(doserror::DISK_WRITE, output);
    }
}

} // namespace sqlout
