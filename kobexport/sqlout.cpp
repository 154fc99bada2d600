// The SQLite form of an export. Everything is written in one transaction
// through prepared statements; no catalogue text ever becomes part of SQL.
#include "kobexport/sqlout.h"

#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/process.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace sqlout {

namespace {

// Settings for a database that is built once and thrown away on failure:
// no journal, no syncs, large pages, a small cache of fixed size (the rows
// are appended; an index is sorted in pieces of the cache's size). The
// index sorts run on the writing thread itself: workers of their own gave
// no time back, but held more pieces in memory at once.
const char* const SETTINGS = R"(
PRAGMA page_size = 65536;
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE;
PRAGMA cache_size = -8192;
PRAGMA threads = 0;
)";

const char* const SCHEMA = R"(
CREATE TABLE partitions (
    partition INTEGER PRIMARY KEY,
    bezeichnung TEXT NOT NULL
);
CREATE TABLE groups (
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
    frei INTEGER, name TEXT, kurzname TEXT, anzahldisks INTEGER, gesamtgroesse INTEGER,
    prev INTEGER, next INTEGER, erstedisk INTEGER, erstedatei INTEGER,
    PRIMARY KEY (partition, record)
);
CREATE TABLE disks (
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
    frei INTEGER, id TEXT, anzahlfrei INTEGER, gruppe INTEGER, prev INTEGER, next INTEGER,
    laufwerk INTEGER, gruppendiskprev INTEGER, gruppendisknext INTEGER, erstedatei INTEGER,
    ablage TEXT, tag INTEGER, monat INTEGER, jahr INTEGER, date TEXT, clustergroesse INTEGER,
    in_group INTEGER NOT NULL,
    PRIMARY KEY (partition, record)
);
CREATE TABLE files (
    seq INTEGER PRIMARY KEY,
    partition INTEGER NOT NULL,
    record INTEGER NOT NULL,
    frei INTEGER, name TEXT, kommentar TEXT, groesse INTEGER, tag INTEGER, monat INTEGER,
    jahr INTEGER, date TEXT, prev INTEGER, next INTEGER, diskprev INTEGER, disknext INTEGER,
    linkfirst INTEGER, linknext INTEGER, groupprev INTEGER, groupnext INTEGER, disk INTEGER,
    on_disk INTEGER NOT NULL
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
constexpr int FILECOLUMNS = 21;

// The texts of a file row in UTF-8, bound without a copy.
struct TEXTROW {
    std::uint16_t name_size = 0;
    std::uint16_t comment_size = 0;
    char name[3 * 12];
    char comment[3 * 79];
    char date[10];
};

// The full-text builder walks the chains of each partition itself, in the
// same order as the export, so that it numbers the files as the rows are
// numbered; it reads the records the export has mapped and needs nothing
// handed over. The export keeps a partition's files open until the
// builder is done with them.
struct BUILDER {
    std::mutex lock;
    std::condition_variable changed;
    // The partition to walk: its files as the export opened them.
    kobunit::RECORDFILE groups, disks, files;
    std::int32_t first_group = 0;
    int given = 0;                    // partitions handed to the builder
    int walked = 0;                   // partitions it is done with
    bool ended = false;               // the export has walked its last partition
    std::atomic<bool> stopped{false}; // the program ends early
    // A damaged chain met by the builder's walk: the export's own walk
    // meets it too and ends the program there.
    bool damaged = false;
    chain::WALK damage;
    std::int64_t seq = 0;
    sqlite3* db = nullptr; // the scratch database, private to this process
    int rc = SQLITE_OK;    // the builder's first failure
    std::thread thread;
};

struct PENDINGFILE {
    std::int32_t record = 0;
    const unsigned char* file = nullptr; // the record in the mapped catalogue
    std::int32_t disk_record = 0;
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
    PENDINGFILE pending[FILEBATCH];
    TEXTROW texts[FILEBATCH];
    int npending = 0;
    // UTF-8 forms of the texts of a group or disk row, bound without a copy.
    std::string text[3];
    // On the heap and freed only once its thread has ended: a run that
    // ends early (a damaged chain) leaves the thread running on it.
    BUILDER* builder = nullptr;
};

// The database being written: module state, as every module keeps its own.
DB the;

// The builder thread ends before the program does, so that it never works
// on while the process winds down.
void STOPBUILDER() {
    BUILDER* b = the.builder;
    if (b == nullptr || !b->thread.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(b->lock);
        b->stopped = true;
    }
    b->changed.notify_all();
    b->thread.join();
}

// A key met twice is a record on two chains: a damaged catalogue, ended as
// the walker ends one. Anything else is a failure to write the database.
[[noreturn]] void FAIL(int rc, const std::string& catalogue_file) {
    STOPBUILDER();
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        process::fatal_io(100, catalogue_file);
    }
    process::fatal_io(101, the.output + ": " + sqlite3_errstr(rc));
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

void RUN(sqlite3_stmt* s, const char* stem) {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
        FAIL(rc, stem + kobunit::KOBEXTENSION());
    }
    sqlite3_reset(s);
}

// The INSERT of n file rows, each of FILECOLUMNS values.
std::string FILEINSERT(int n) {
    std::string sql = "INSERT INTO files VALUES ";
    for (int r = 0; r < n; ++r) {
        sql += r ? ",(" : "(";
        for (int c = 1; c <= FILECOLUMNS; ++c) {
            sql += c == 1 ? "?" : ",?";
        }
        sql += ")";
    }
    return sql;
}

// A damaged chain the builder met; true when there was one.
bool DAMAGED(BUILDER* b, const chain::WALK& w) {
    if (w.failed) {
        b->damaged = true;
        b->damage = w;
    }
    return w.failed;
}

// One partition into the full-text index: its files in the order of the
// export, numbered on from seq.
int INDEXPARTITION(BUILDER* b, sqlite3_stmt* insert) {
    TEXTROW t;
    chain::WALK groups = chain::START(b->groups, b->first_group, KOBGROUPS_NEXT_AT);
    while (const unsigned char* g = chain::TRYSTEP(groups)) {
        chain::WALK disks =
            chain::START(b->disks, GROUPVIEW{g}.ERSTEDISK(), KOBDISKS_GRUPPENDISKNEXT_AT);
        while (const unsigned char* d = chain::TRYSTEP(disks)) {
            if (b->stopped) {
                return SQLITE_ABORT;
            }
            chain::WALK files =
                chain::START(b->files, DISKVIEW{d}.ERSTEDATEI(), KOBFILES_DISKNEXT_AT);
            while (const unsigned char* r = chain::TRYSTEP(files)) {
                const FILEVIEW f{r};
                const auto name = static_cast<int>(rows::TOUTF8(t.name, f.NAME()));
                const auto comment = static_cast<int>(rows::TOUTF8(t.comment, f.KOMMENTAR()));
                sqlite3_bind_int64(insert, 1, ++b->seq);
                sqlite3_bind_text(insert, 2, t.name, name, SQLITE_STATIC);
                sqlite3_bind_text(insert, 3, t.comment, comment, SQLITE_STATIC);
                int rc = sqlite3_step(insert);
                rc = rc == SQLITE_DONE ? sqlite3_reset(insert) : rc;
                if (rc != SQLITE_OK) {
                    return rc;
                }
            }
            if (DAMAGED(b, files)) {
                return SQLITE_OK;
            }
        }
        if (DAMAGED(b, disks)) {
            return SQLITE_OK;
        }
    }
    DAMAGED(b, groups);
    return SQLITE_OK;
}

// The builder's thread: a partition after the other, as the export hands
// them on, until the export has walked them all.
void BUILD(BUILDER* b) {
    sqlite3_stmt* insert = nullptr;
    int rc = sqlite3_exec(b->db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* sql : {FTS_TABLE, FTS_BUILD}) {
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(b->db, sql, nullptr, nullptr, nullptr);
        }
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(
            b->db, "INSERT INTO files_fts (rowid, name, kommentar) VALUES (?1, ?2, ?3)", -1,
            &insert, nullptr);
    }
    for (;;) {
        std::unique_lock<std::mutex> hold(b->lock);
        b->changed.wait(hold, [b] { return b->given > b->walked || b->ended || b->stopped; });
        if (b->stopped) {
            sqlite3_finalize(insert);
            return; // the scratch database goes with its connection
        }
        if (b->given == b->walked) {
            break;
        }
        hold.unlock();
        if (rc == SQLITE_OK && !b->damaged) {
            rc = INDEXPARTITION(b, insert);
        }
        hold.lock();
        ++b->walked;
        b->changed.notify_all();
    }
    sqlite3_finalize(insert);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(b->db, FTS_BUILT, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(b->db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const std::lock_guard<std::mutex> hold(b->lock);
    b->rc = rc;
}

// Before the next partition's files replace the open ones: the builder
// must be done with them.
void AWAITBUILDER() {
    BUILDER* b = the.builder;
    std::unique_lock<std::mutex> hold(b->lock);
    b->changed.wait(hold, [b] { return b->walked == b->given; });
}

// The partition just opened, handed to the builder.
void HANDON() {
    BUILDER* b = the.builder;
    {
        const std::lock_guard<std::mutex> hold(b->lock);
        b->groups = kobunit::KOBGROUPS;
        b->disks = kobunit::KOBDISKS;
        b->files = kobunit::KOBFILES;
        b->first_group = kobunit::KOBGROUPSANFANG;
        ++b->given;
    }
    b->changed.notify_all();
}

void STARTBUILDER() {
    the.builder = new BUILDER;
    BUILDER* b = the.builder;
    // An empty name: a scratch database of its own that SQLite removes
    // itself, also when the program ends early.
    CHECK(sqlite3_open_v2(
        "", &b->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr));
    CHECK(sqlite3_exec(b->db, SETTINGS, nullptr, nullptr, nullptr));
    rows::PREPARE();
    b->thread = std::thread(BUILD, b);
}

// Waits for the builder and copies its tables into the database, in place
// of the empty index made there.
void TAKEINDEX() {
    BUILDER* b = the.builder;
    {
        const std::lock_guard<std::mutex> hold(b->lock);
        b->ended = true;
    }
    b->changed.notify_all();
    b->thread.join();
    CHECK(b->rc);
    if (b->damaged) {
        chain::RAISE(b->damage); // met by the export's walk first, as a rule
    }
    for (const auto& shadow : FTS_SHADOWS) {
        const std::string table = shadow[0];
        EXEC(("DELETE FROM " + table).c_str());
        sqlite3_stmt* from = nullptr;
        CHECK(sqlite3_prepare_v2(b->db, ("SELECT * FROM " + table).c_str(), -1, &from, nullptr));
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
    sqlite3_close(b->db);
    delete b;
    the.builder = nullptr;
}

// One file row into the parameters from base + 1 on; its texts into the
// full-text row, which stays until the statement has run.
void BINDFILE(sqlite3_stmt* s, int base, const PENDINGFILE& row, TEXTROW& texts) {
    const FILEVIEW f{row.file};
    const unsigned char* r = row.file;
    texts.name_size = static_cast<std::uint16_t>(rows::TOUTF8(texts.name, f.NAME()));
    texts.comment_size = static_cast<std::uint16_t>(rows::TOUTF8(texts.comment, f.KOMMENTAR()));
    // seq numbers the rows 1, 2, 3 ... in walk order, which is what SQLite
    // gives a row without one: it appends the row instead of seeking its
    // place first.
    ++the.seq;
    CHECK(sqlite3_bind_null(s, base + 1));
    BINDINT(s, base + 2, the.partition_number);
    BINDINT(s, base + 3, row.record);
    BINDINT(s, base + 4, kobformat::get_i16(r)); // FREI
    CHECK(sqlite3_bind_text(s, base + 5, texts.name, texts.name_size, SQLITE_STATIC));
    CHECK(sqlite3_bind_text(s, base + 6, texts.comment, texts.comment_size, SQLITE_STATIC));
    BINDINT(s, base + 7, f.GROESSE());
    BINDINT(s, base + 8, f.TAG());
    BINDINT(s, base + 9, f.MONAT());
    BINDINT(s, base + 10, f.JAHR());
    BINDDATE(s, base + 11, texts.date, f.TAG(), f.MONAT(), f.JAHR());
    BINDINT(s, base + 12, f.PREV());
    BINDINT(s, base + 13, f.NEXT());
    // The links the view does not name, at their places in the record.
    BINDINT(s, base + 14, kobformat::get_i32(r + 113)); // DISKPREV
    BINDINT(s, base + 15, f.DISKNEXT());
    BINDINT(s, base + 16, kobformat::get_i32(r + 121)); // LINKFIRST
    BINDINT(s, base + 17, kobformat::get_i32(r + 125)); // LINKNEXT
    BINDINT(s, base + 18, kobformat::get_i32(r + 129)); // GROUPPREV
    BINDINT(s, base + 19, f.GROUPNEXT());
    BINDINT(s, base + 20, f.DISK());
    BINDINT(s, base + 21, row.disk_record);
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
        BINDFILE(s, r * FILECOLUMNS, the.pending[r], the.texts[r]);
    }
    RUN(s, "FILES");
    if (s != the.file_rows) {
        sqlite3_finalize(s);
    }
    the.npending = 0;
}

struct SINK {
    void OPENING(int) { AWAITBUILDER(); }

    void PARTITION(int p, const std::string& description) {
        HANDON();
        the.partition_number = p;
        BINDINT(the.partition, 1, p);
        BINDTEXT(the.partition, 2, 0, description);
        RUN(the.partition, "PARTINFO");
    }

    // The pending rows point into this partition's files, which close now.
    void PARTITIONEND(int) { FLUSHFILES(); }

    void GROUP(int p, std::int32_t record, const GROUPVIEW& view) {
        KOBGROUPS_TYP g;
        kobformat::decode(view.rec, g);
        sqlite3_stmt* s = the.group;
        BINDINT(s, 1, p);
        BINDINT(s, 2, record);
        BINDINT(s, 3, g.FREI);
        BINDTEXT(s, 4, 0, g.NAME);
        BINDTEXT(s, 5, 1, g.KURZNAME);
        BINDINT(s, 6, g.ANZAHLDISKS);
        BINDINT(s, 7, g.GESAMTGROESSE);
        BINDINT(s, 8, g.PREV);
        BINDINT(s, 9, g.NEXT);
        BINDINT(s, 10, g.ERSTEDISK);
        BINDINT(s, 11, g.ERSTEDATEI);
        RUN(s, "GROUPS");
    }

    void DISK(int p, std::int32_t record, const DISKVIEW& view, std::int32_t group_record) {
        KOBDISKS_TYP d;
        kobformat::decode(view.rec, d);
        char iso[10];
        sqlite3_stmt* s = the.disk;
        BINDINT(s, 1, p);
        BINDINT(s, 2, record);
        BINDINT(s, 3, d.FREI);
        BINDTEXT(s, 4, 0, d.ID);
        BINDINT(s, 5, d.ANZAHLFREI);
        BINDINT(s, 6, d.GRUPPE);
        BINDINT(s, 7, d.PREV);
        BINDINT(s, 8, d.NEXT);
        BINDINT(s, 9, d.LAUFWERK);
        BINDINT(s, 10, d.GRUPPENDISKPREV);
        BINDINT(s, 11, d.GRUPPENDISKNEXT);
        BINDINT(s, 12, d.ERSTEDATEI);
        BINDTEXT(s, 13, 1, d.ABLAGE);
        BINDINT(s, 14, d.TAG);
        BINDINT(s, 15, d.MONAT);
        BINDINT(s, 16, d.JAHR);
        BINDDATE(s, 17, iso, d.TAG, d.MONAT, d.JAHR);
        BINDINT(s, 18, d.CLUSTERGROESSE);
        BINDINT(s, 19, group_record);
        RUN(s, "DISKS");
    }

    void FILE(int, std::int32_t record, const FILEVIEW& f, std::int32_t disk_record) {
        PENDINGFILE& row = the.pending[the.npending++];
        row.record = record;
        row.file = f.rec;
        row.disk_record = disk_record;
        if (the.npending == FILEBATCH) {
            FLUSHFILES();
        }
    }
};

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

} // namespace

void EXPORT(const std::string& output, unsigned chosen) {
    // Two threads write through SQLite, each with its own connection: no
    // count of the memory in use, which would make them wait on each other.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    the.output = output;
    if (files::create_text(the.file, output, true) != 0) {
        process::fatal_io(101, output);
    }
    if (the.file.final_path.empty()) {
        // A device or pipe cannot hold a database.
        files::abandon_text(the.file);
        process::fatal_io(101, output);
    }
    CHECK(sqlite3_open_v2(the.file.path.c_str(), &the.db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr));
    EXEC(SETTINGS);
    EXEC("BEGIN");
    EXEC(SCHEMA);
    the.partition = PREPARE("INSERT INTO partitions VALUES (?1, ?2)");
    the.group = PREPARE("INSERT INTO groups VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    the.disk = PREPARE("INSERT INTO disks VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                       "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    the.file_rows = PREPARE(FILEINSERT(FILEBATCH).c_str());
    STARTBUILDER();
    SINK sink;
    walk::WALK(chosen, sink);
    walk::NOTE("Indizes und Volltextindex ...");
    if (const int rc = sqlite3_exec(the.db, FILES_KEY, nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        FAIL(rc, (rc & 0xFF) == SQLITE_CONSTRAINT ? DUPLICATEFILE() : std::string());
    }
    EXEC(INDEXES);
    EXEC(FTS_TABLE);
    TAKEINDEX();
    walk::CLOSEFILES();
    EXEC("COMMIT");
    walk::PROGRESSEND();
    for (sqlite3_stmt* s : {the.partition, the.group, the.disk, the.file_rows}) {
        sqlite3_finalize(s);
    }
    CHECK(sqlite3_close(the.db));
    the.db = nullptr;
    if (files::close_text(the.file) != 0) {
        process::fatal_io(101, output);
    }
}

} // namespace sqlout
