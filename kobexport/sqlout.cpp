// The SQLite form of an export. Everything is written in one transaction
// through prepared statements; no catalogue text ever becomes part of SQL.
#include "kobexport/sqlout.h"

#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/process.h"

#include <sqlite3.h>

namespace sqlout {

namespace {

// Settings for a database that is built once and thrown away on failure:
// no journal, no syncs, large pages, a small cache of fixed size (the rows
// are appended; a cache smaller than an index's keys lets the index sort run
// in pieces on worker threads).
const char* const SETTINGS = R"(
PRAGMA page_size = 65536;
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA locking_mode = EXCLUSIVE;
PRAGMA cache_size = -8192;
PRAGMA threads = 4;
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
// here as a second row with the same key. The full-text index gathers 16 MiB
// of terms per segment and leaves the segments unmerged while it is built (a
// search reads the few there are); later writes merge as usual.
const char* const FILES_KEY = "CREATE UNIQUE INDEX files_key ON files (partition, record);";
const char* const INDEXES = R"(
CREATE INDEX files_name ON files (name);
CREATE INDEX files_disk ON files (partition, on_disk);
CREATE VIRTUAL TABLE files_fts USING fts5(name, kommentar, content = 'files', content_rowid = 'seq',
                                          columnsize = 0);
INSERT INTO files_fts (files_fts, rank) VALUES ('hashsize', 16777216);
INSERT INTO files_fts (files_fts, rank) VALUES ('automerge', 0);
INSERT INTO files_fts (files_fts) VALUES ('rebuild');
INSERT INTO files_fts (files_fts, rank) VALUES ('automerge', 4);
)";

// File rows are inserted this many at a time: one statement's run carries
// the cost of many rows.
constexpr int FILEBATCH = 64;
constexpr int FILECOLUMNS = 21;

struct PENDINGFILE {
    std::int64_t seq = 0;
    int partition = 0;
    std::int32_t record = 0;
    KOBFILES_TYP file;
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
    PENDINGFILE pending[FILEBATCH];
    int npending = 0;
    // UTF-8 forms of the texts of the rows being bound, three for each row;
    // bound without a copy.
    std::string text[3 * FILEBATCH];
};

// The database being written: module state, as every module keeps its own.
DB the;

// A key met twice is a record on two chains: a damaged catalogue, ended as
// the walker ends one. Anything else is a failure to write the database.
[[noreturn]] void FAIL(int rc, const std::string& catalogue_file) {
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

void BINDTEXT(sqlite3_stmt* s, int column, int slot, const std::string& dos) {
    std::string& t = the.text[slot];
    t.clear();
    cp437::append_utf8(t, dos);
    CHECK(sqlite3_bind_text(s, column, t.data(), static_cast<int>(t.size()), SQLITE_STATIC));
}

void BINDDATE(sqlite3_stmt* s, int column, int slot, std::int16_t tag, std::int16_t monat,
              std::int16_t jahr) {
    std::string& t = the.text[slot];
    t.clear();
    if (rows::APPENDDATE(t, tag, monat, jahr)) {
        CHECK(sqlite3_bind_text(s, column, t.data(), static_cast<int>(t.size()), SQLITE_STATIC));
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

// One file row into the parameters from base + 1 on; texts into the row's
// own buffers, which stay until the statement has run.
void BINDFILE(sqlite3_stmt* s, int base, int slot, const PENDINGFILE& row) {
    const KOBFILES_TYP& f = row.file;
    BINDINT(s, base + 1, row.seq);
    BINDINT(s, base + 2, row.partition);
    BINDINT(s, base + 3, row.record);
    BINDINT(s, base + 4, f.FREI);
    BINDTEXT(s, base + 5, 3 * slot, f.NAME);
    BINDTEXT(s, base + 6, 3 * slot + 1, f.KOMMENTAR);
    BINDINT(s, base + 7, f.GROESSE);
    BINDINT(s, base + 8, f.TAG);
    BINDINT(s, base + 9, f.MONAT);
    BINDINT(s, base + 10, f.JAHR);
    BINDDATE(s, base + 11, 3 * slot + 2, f.TAG, f.MONAT, f.JAHR);
    BINDINT(s, base + 12, f.PREV);
    BINDINT(s, base + 13, f.NEXT);
    BINDINT(s, base + 14, f.DISKPREV);
    BINDINT(s, base + 15, f.DISKNEXT);
    BINDINT(s, base + 16, f.LINKFIRST);
    BINDINT(s, base + 17, f.LINKNEXT);
    BINDINT(s, base + 18, f.GROUPPREV);
    BINDINT(s, base + 19, f.GROUPNEXT);
    BINDINT(s, base + 20, f.DISK);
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
        BINDFILE(s, r * FILECOLUMNS, r, the.pending[r]);
    }
    RUN(s, "FILES");
    if (s != the.file_rows) {
        sqlite3_finalize(s);
    }
    the.npending = 0;
}

struct SINK {
    void PARTITION(int p, const std::string& description) {
        BINDINT(the.partition, 1, p);
        BINDTEXT(the.partition, 2, 0, description);
        RUN(the.partition, "PARTINFO");
    }

    void GROUP(int p, std::int32_t record, const KOBGROUPS_TYP& g) {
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

    void DISK(int p, std::int32_t record, const KOBDISKS_TYP& d, std::int32_t group_record) {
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
        BINDDATE(s, 17, 2, d.TAG, d.MONAT, d.JAHR);
        BINDINT(s, 18, d.CLUSTERGROESSE);
        BINDINT(s, 19, group_record);
        RUN(s, "DISKS");
    }

    void FILE(int p, std::int32_t record, const KOBFILES_TYP& f, std::int32_t disk_record) {
        PENDINGFILE& row = the.pending[the.npending++];
        row.seq = ++the.seq;
        row.partition = p;
        row.record = record;
        row.file = f;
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
    SINK sink;
    walk::WALK(chosen, sink);
    FLUSHFILES();
    walk::NOTE("Indizes und Volltextindex ...");
    if (const int rc = sqlite3_exec(the.db, FILES_KEY, nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        FAIL(rc, (rc & 0xFF) == SQLITE_CONSTRAINT ? DUPLICATEFILE() : std::string());
    }
    EXEC(INDEXES);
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
