// kobexport end to end: the real binary on catalogues built by mkkob, its
// exports read back with the sqlite3 command, Python's csv and json modules
// and compared with the described catalogue; the sums against kobstat's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "lib/kobformat.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Two partitions; a name on two disks; a quote, a comma, a tab and a control
// character in comments; umlauts; dates that are none (31 April, 0.0.0).
const char* const CATALOGUE = R"(
partition 0 | Hauptkatalog
group SPIELE | Spiele für DOS
disk SPIELE 01 | A | Schrank 1
file README.TXT | 1200 | 01.02.1993 | Lies mich, bitte
file DOOM.EXE | 700000 | 10.12.1993 | Shareware "Doom", id Software
disk SPIELE 02 | B | Schrank 2
file README.TXT | 900 | 29.02.1992 | Anleitung für Monkey Island
file MONKEY.EXE | 300000 | 31.04.1991 | Datum ungültig
group TOOLS | Werkzeuge
disk TOOLS 1
file PKZIP.EXE | 42000 | 0.0.0 | Steuer	zeichen\x01
partition 1 | Archiv
group ALT | Altes Zeug
disk ALT 1
file ÄRGER.TXT | 5 | 01.01.1980 | Ärger über Öl und Übel
partinfo 2 | Ohne Dateien
)";

// The files of CATALOGUE in the order of the walk (groups by short name,
// disks by ID, files by name), as partition|group_short|group_name|disk_id|
// place|disk_date|name|size|date|comment; a disk's date is that of its
// newest file; NULL where the stored date is none.
const char* const ROWS =
    "0|SPIELE|Spiele für DOS|SPIELE 01|Schrank 1|1993-12-10|DOOM.EXE|700000|"
    "1993-12-10|Shareware \"Doom\", id Software\n"
    "0|SPIELE|Spiele für DOS|SPIELE 01|Schrank 1|1993-12-10|README.TXT|1200|"
    "1993-02-01|Lies mich, bitte\n"
    "0|SPIELE|Spiele für DOS|SPIELE 02|Schrank 2|1992-02-29|MONKEY.EXE|300000|"
    "NULL|Datum ungültig\n"
    "0|SPIELE|Spiele für DOS|SPIELE 02|Schrank 2|1992-02-29|README.TXT|900|"
    "1992-02-29|Anleitung für Monkey Island\n"
    "0|TOOLS|Werkzeuge|TOOLS 1||NULL|PKZIP.EXE|42000|NULL|Steuer\tzeichen\x01\n"
    "1|ALT|Altes Zeug|ALT 1||1980-01-01|ÄRGER.TXT|5|1980-01-01|"
    "Ärger über Öl und Übel\n";

// The first line READ_CSV prints. The fields are joined with a bar as in ROWS, so that the two can
// be put together and compared as one text.
const char* const HEADER =
    "partition|group_short|group_name|disk_id|place|disk_date|name|size|date|comment\n";

// Replaces from left to right and goes on behind the inserted text, so a replacement that contains
// the searched text is not replaced again. The searched text must not be empty: it would be found
// at each position and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A catalogue in a temporary folder, KOB.CFG in another one naming it, and
// a folder for the exports.
struct Cat {
    // The catalogue, the configuration and the exports lie in three separate folders. So
    // names_in(outdir) shows exactly what a run left behind, temporary files included.
    e2e::TempDir tmp;
    std::string cfgdir, catdir, outdir;
    // Builds the catalogue first and then the KOB.CFG that names it, with CR LF line ends and a
    // slash after the directory. The export folder is created empty.
    explicit Cat(const char* description = CATALOGUE) {
        catdir = tmp.file("katalog");
        cfgdir = tmp.file("cfg");
        outdir = tmp.file("out");
        e2e::make_catalogue(catdir, description);
        e2e::write_file(cfgdir + "/KOB.CFG", "[KOBDIR]\r\nKD_KOBVERZ=" + catdir + "/\r\n");
        fs::create_directories(outdir);
    }
    // The export folder is the working directory, so a relative name after -o ends up there. With
    // KOBTEXT=dos the messages are expected as e2e::dos gives them, while the exported data stays
    // UTF-8.
    e2e::Result run(const std::vector<std::string>& args) const {
        return e2e::run(KOB_BIN_KOBEXPORT, args, {{"KOBTEXT", "dos"}, {"KOB", cfgdir}}, outdir);
    }
    // The same with the rows made on this many threads (KOB_THREADS).
    e2e::Result run_threads(const std::vector<std::string>& args,
                            const std::string& threads) const {
        // Same environment and folder as run, so that two runs of a test differ in KOB_THREADS
        // alone.
        return e2e::run(KOB_BIN_KOBEXPORT, args,
                        {{"KOBTEXT", "dos"}, {"KOB", cfgdir}, {"KOB_THREADS", threads}}, outdir);
    }
    std::string out(const char* name) const { return outdir + "/" + name; }
    // Points the configuration at a large random catalogue of mkkob instead.
    bool use_random(int files, int seed, int partitions) {
        // Moves catdir as well as KOB.CFG to the new catalogue, so that later exports, patch and
        // kobstat_totals work on the same data. It returns false without touching KOB.CFG if mkkob
        // fails; callers must assert the result.
        catdir = tmp.file("random");
        if (e2e::run(e2e::mkkob_bin(),
                     {"--random", std::to_string(files), "--seed", std::to_string(seed),
                      "--partitions", std::to_string(partitions), catdir},
                     {}, tmp.path)
                .code != 0) {
            return false;
        }
        e2e::write_file(cfgdir + "/KOB.CFG", "[KOBDIR]\r\nKD_KOBVERZ=" + catdir + "/\r\n");
        return true;
    }
    // Writes an int32 into a record of a catalogue file.
    void patch(const char* file, std::size_t recsize, std::int32_t record, std::size_t at,
               std::int32_t value) const {
        // Records are counted from 0 at the start of the file: record 2 with at = 49 means byte 2
        // * recsize + 49. It applies to the catalogue catdir names at that moment, so a test that
        // wants a random one must call use_random first.
        std::string bytes = e2e::read_file(catdir + "/" + file);
        // The whole record has to exist already; the patch changes four bytes and never lengthens
        // the file. A failure here leaves this function only, not the test that called it.
        ASSERT_GE(bytes.size(), (record + 1) * recsize);
        kobformat::put_i32(reinterpret_cast<unsigned char*>(bytes.data()) + record * recsize + at,
                           value);
        e2e::write_file(catdir + "/" + file, bytes);
    }
};

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order, and the lists are compared as a whole.
    std::sort(names.begin(), names.end());
    return names;
}

// Prints rows in the form of ROWS. With -nullvalue a NULL differs from an empty text: TOOLS 1 has
// an empty place but a NULL date. The command runs in the root directory, so db must be a full
// path.
e2e::Result sql(const std::string& db, const std::string& query) {
    return e2e::run("/usr/bin/sqlite3",
                    {"-batch", "-noheader", "-separator", "|", "-nullvalue", "NULL", db, query}, {},
                    "/");
}

// The file arrives in the script as sys.argv[1]. A failed assert in the script ends Python with a
// code other than 0, which the tests check before they compare the output.
e2e::Result python(const std::string& script, const std::string& file) {
    return e2e::run("/usr/bin/python3", {"-c", script, file}, {}, "/");
}

// Python reads CSV and JSON Lines with its own modules and prints the rows as
// ROWS does; the JSON keys must be exactly the columns, in order.
const char* const READ_CSV = R"(import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)";

// A Python dict keeps the order in which the keys were read, so comparing its list of keys checks
// their order in the line as well. None is printed as NULL, which tells a missing date from an
// empty text.
const char* const READ_JSONL = R"(import json, sys
KEYS = ['partition', 'group_short', 'group_name', 'disk_id', 'place', 'disk_date',
        'name', 'size', 'date', 'comment']
with open(sys.argv[1], encoding='utf-8', newline='') as f:
    for line in f:
        assert line.endswith('\n'), 'line without its end'
        o = json.loads(line)
        assert list(o) == KEYS, list(o)
        assert isinstance(o['partition'], int) and isinstance(o['size'], int)
        print('|'.join('NULL' if o[k] is None else str(o[k]) for k in KEYS))
)";

// The extension .db alone selects the format here. The rows are ordered by seq because SQL
// promises no order without it; seq has to give the order of the walk.
TEST(ExportRoundTrip, SqliteViewHoldsTheDescribedFiles) {
    Cat cat;
    const e2e::Result r = cat.run({"-o", "kob.db"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const e2e::Result q =
        sql(cat.out("kob.db"), "SELECT partition, group_short, group_name, disk_id, place, "
                               "disk_date, name, size, date, comment FROM catalogue ORDER BY seq");
    ASSERT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out, ROWS);
}

TEST(ExportRoundTrip, CsvReadByPython) {
    Cat cat;
    const e2e::Result r = cat.run({"-o", "kob.csv"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const e2e::Result p = python(READ_CSV, cat.out("kob.csv"));
    ASSERT_EQ(p.code, 0) << p.err;
    // CSV has no NULL: a date that is none is an empty field.
    EXPECT_EQ(p.out, HEADER + replace_all(ROWS, "NULL", ""));
}

// JSON has a null of its own, so the output is compared with ROWS unchanged, unlike CSV.
TEST(ExportRoundTrip, JsonLinesReadByPython) {
    Cat cat;
    const e2e::Result r = cat.run({"-o", "kob.jsonl"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const e2e::Result p = python(READ_JSONL, cat.out("kob.jsonl"));
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.out, ROWS);
}

// A second reader besides Python. Without -o the lines go to standard output and are stored in a
// file for jq; with -r it prints the strings raw, so the tab and the control byte arrive as
// themselves and not as escapes.
TEST(ExportRoundTrip, JsonLinesReadByJq) {
    Cat cat;
    const e2e::Result r = cat.run({"-f", "jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    e2e::write_file(cat.out("stdout.jsonl"), r.out);
    const e2e::Result q = e2e::run(
        "/usr/bin/jq", {"-r", "[.name, .comment] | join(\"|\")", cat.out("stdout.jsonl")}, {}, "/");
    ASSERT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out, "DOOM.EXE|Shareware \"Doom\", id Software\nREADME.TXT|Lies mich, bitte\n"
                     "MONKEY.EXE|Datum ungültig\nREADME.TXT|Anleitung für Monkey Island\n"
                     "PKZIP.EXE|Steuer\tzeichen\x01\nÄRGER.TXT|Ärger über Öl und Übel\n");
}

// Standard output byte for byte: RFC 4180 with CR LF, UTF-8, quoting only
// where a field needs it.
TEST(ExportCsv, StandardOutputIsExact) {
    // Shows when a field is quoted: the comment on DOOM.EXE has quotes, which are doubled, and
    // README.TXT's has a comma and needs quotes around it alone. A tab, a control byte or an
    // umlaut needs none. The date of MONKEY.EXE, 31 April, is an empty field, which gives two
    // commas in a row.
    Cat cat;
    const e2e::Result r = cat.run({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "partition,group_short,group_name,disk_id,place,disk_date,name,size,date,comment\r\n"
              "0,SPIELE,Spiele für DOS,SPIELE 01,Schrank 1,1993-12-10,DOOM.EXE,700000,1993-12-10,"
              "\"Shareware \"\"Doom\"\", id Software\"\r\n"
              "0,SPIELE,Spiele für DOS,SPIELE 01,Schrank 1,1993-12-10,README.TXT,1200,1993-02-01,"
              "\"Lies mich, bitte\"\r\n"
              "0,SPIELE,Spiele für DOS,SPIELE 02,Schrank 2,1992-02-29,MONKEY.EXE,300000,,"
              "Datum ungültig\r\n"
              "0,SPIELE,Spiele für DOS,SPIELE 02,Schrank 2,1992-02-29,README.TXT,900,1992-02-29,"
              "Anleitung für Monkey Island\r\n"
              "0,TOOLS,Werkzeuge,TOOLS 1,,,PKZIP.EXE,42000,,Steuer\tzeichen\x01\r\n"
              "1,ALT,Altes Zeug,ALT 1,,1980-01-01,ÄRGER.TXT,5,1980-01-01,"
              "Ärger über Öl und Übel\r\n");
}

// CSV on a terminal shows a control byte of a text as "?", as the other
// programs do; into a pipe or file it goes as it is.
TEST(ExportCsv, ControlBytesOnATerminalShowAsQuestionMarks) {
    Cat cat;
    const e2e::Env env = {{"KOBTEXT", "unix"}, {"KOB", cat.cfgdir}};
    // Partition 0 holds PKZIP.EXE with the tab and the control byte; both must turn into question
    // marks. The searched text stops at the CR, because a terminal may turn the LF after it into
    // CR LF.
    const e2e::PtyResult r = e2e::run_on_terminal(KOB_BIN_KOBEXPORT, {"-p", "0"}, env, cat.outdir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.tty_out.find(",PKZIP.EXE,42000,,Steuer?zeichen?\r"), std::string::npos)
        << r.tty_out;
    // The same arguments and environment into a pipe, so the terminal is the one difference.
    const e2e::Result piped = e2e::run(KOB_BIN_KOBEXPORT, {"-p", "0"}, env, cat.outdir);
    EXPECT_NE(piped.out.find(",PKZIP.EXE,42000,,Steuer\tzeichen\x01\r\n"), std::string::npos);
}

TEST(ExportJson, ControlCharactersAreEscaped) {
    Cat cat;
    const e2e::Result r = cat.run({"-f", "jsonl", "-p", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The doubled backslashes here are single ones in the output: the tab has its short escape,
    // the byte 1 the form with four hex digits. The comment is the last key, so the closing brace
    // and the line break follow it.
    EXPECT_NE(r.out.find("\"comment\":\"Steuer\\tzeichen\\u0001\"}\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"comment\":\"Shareware \\\"Doom\\\", id Software\"}\n"),
              std::string::npos);
    // The quote before date keeps this from being found in a disk_date that is null.
    EXPECT_NE(r.out.find("\"date\":null,"), std::string::npos);
}

// Every field of the records, also those the programs do not show: the
// description puts records in its own order (record 1 is the first file
// described), the chains link them by key.
TEST(ExportSqlite, EveryFieldOfTheRecords) {
    // The expected links can be followed by hand: the disk SPIELE 01 starts at file 2, DOOM.EXE,
    // whose disknext is 1, README.TXT, whose disknext 0 ends the chain. The size of SPIELE is 1200
    // + 700000 + 900 + 300000 = 1002100. The columns in_group and on_disk repeat gruppe and disk;
    // they are the ones the foreign keys use.
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.sqlite"}).code, 0);
    const std::string db = cat.out("kob.sqlite");
    struct Query {
        const char* sql;
        const char* rows;
    };
    // SQLite keeps a type with each value, whatever the column declares, so one query asks typeof
    // of a stored row. Another asks sqlite_master for the indexes by name.
    const Query queries[] = {
        {"SELECT * FROM partitions ORDER BY partition", "0|Hauptkatalog\n1|Archiv\n"},
        {"SELECT partition, record, frei, name, kurzname, anzahldisks, gesamtgroesse, prev, next, "
         "erstedisk, erstedatei FROM groups ORDER BY partition, record",
         "0|1|0|Spiele für DOS|SPIELE|2|1002100|0|2|1|2\n"
         "0|2|0|Werkzeuge|TOOLS|1|42000|1|0|3|5\n"
         "1|1|0|Altes Zeug|ALT|1|5|0|0|1|1\n"},
        {"SELECT partition, record, id, gruppe, in_group, laufwerk, gruppendiskprev, "
         "gruppendisknext, erstedatei, ablage, tag, monat, jahr, date, clustergroesse FROM disks "
         "ORDER BY partition, record",
         "0|1|SPIELE 01|1|1|1|0|2|2|Schrank 1|10|12|1993|1993-12-10|512\n"
         "0|2|SPIELE 02|1|1|2|1|0|4|Schrank 2|29|2|1992|1992-02-29|512\n"
         "0|3|TOOLS 1|2|2|1|0|0|5||0|0|0|NULL|512\n"
         "1|1|ALT 1|1|1|1|0|0|1||1|1|1980|1980-01-01|512\n"},
        {"SELECT partition, record, frei, name, groesse, tag, monat, jahr, date, diskprev, "
         "disknext, linkfirst, linknext, disk, on_disk FROM files ORDER BY partition, record",
         "0|1|0|README.TXT|1200|1|2|1993|1993-02-01|2|0|0|0|1|1\n"
         "0|2|0|DOOM.EXE|700000|10|12|1993|1993-12-10|0|1|0|0|1|1\n"
         "0|3|0|README.TXT|900|29|2|1992|1992-02-29|4|0|0|0|2|2\n"
         "0|4|0|MONKEY.EXE|300000|31|4|1991|NULL|0|3|0|0|2|2\n"
         "0|5|0|PKZIP.EXE|42000|0|0|0|NULL|0|0|0|0|3|3\n"
         "1|1|0|ÄRGER.TXT|5|1|1|1980|1980-01-01|0|0|0|0|1|1\n"},
        // The name chain of partition 0 runs DOOM, MONKEY, PKZIP, README, README.
        {"SELECT record, prev, next FROM files WHERE partition = 0 ORDER BY record",
         "1|5|3\n2|0|4\n3|1|0\n4|2|5\n5|4|1\n"},
        {"SELECT typeof(name), typeof(groesse), typeof(date) FROM files LIMIT 1",
         "text|integer|text\n"},
        {"SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'files%' ORDER BY name",
         "files_disk\nfiles_key\nfiles_name\n"},
    };
    for (const Query& q : queries) {
        const e2e::Result r = sql(db, q.sql);
        EXPECT_EQ(r.code, 0) << q.sql << "\n" << r.err;
        EXPECT_EQ(r.out, q.rows) << q.sql;
    }
}

// Words side by side must all occur, in any order: both words of "monkey anleitung" are in the
// comment of the README.TXT on SPIELE 02, while MONKEY.EXE lacks the second. A column name with a
// colon limits the search, so readme is not found among the comments. Case does not matter, for
// umlauts either.
TEST(ExportSqlite, FullTextSearchOverNamesAndComments) {
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    struct Search {
        const char* match;
        const char* names;
    };
    const Search searches[] = {
        {"monkey anleitung", "README.TXT\n"},
        {"anleitung monkey", "README.TXT\n"},
        {"doom", "DOOM.EXE\n"},
        {"name: doom", "DOOM.EXE\n"},
        {"kommentar: readme", ""},
        {"ärger", "ÄRGER.TXT\n"},
        {"ÖL", "ÄRGER.TXT\n"},
        {"bitte OR island", "README.TXT\nREADME.TXT\n"},
    };
    for (const Search& s : searches) {
        // The query goes in through standard input, because .param is a command of the sqlite3
        // shell and not SQL. The search text is set as a quoted SQL literal, so it must not
        // contain quotes itself.
        const e2e::Result q = e2e::run(
            "/usr/bin/sqlite3", {"-batch", cat.out("kob.db")}, {}, "/",
            std::string(".param set ?1 \"'") + s.match +
                "'\"\nSELECT f.name FROM files_fts JOIN files f ON f.seq = files_fts.rowid "
                "WHERE files_fts MATCH ?1 ORDER BY f.seq;\n");
        EXPECT_EQ(q.code, 0) << s.match << q.err;
        EXPECT_EQ(q.out, s.names) << s.match;
    }
}

// The full-text index agrees with the rows of files, term by term, over a
// catalogue of several partitions (FTS5's own check against its content
// table), and a search finds every file whose comment holds the word.
TEST(ExportSqlite, FullTextIndexMatchesTheRows) {
    // The one-file description just gets a Cat built; use_random then switches the configuration
    // to the large catalogue.
    Cat cat("group X\ndisk X\nfile X | 1 | 01.01.1990\n");
    ASSERT_TRUE(cat.use_random(5000, 3, 3));
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    // The value 1 for rank makes FTS5 compare the index with the content table too, not just with
    // itself. A good index prints nothing; a mismatch is an error of the statement.
    const e2e::Result check =
        sql(cat.out("kob.db"),
            "INSERT INTO files_fts (files_fts, rank) VALUES ('integrity-check', 1);");
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(check.out + check.err, "");
    // Counts the same word by index and by pattern. The blanks put around the comment give a word
    // at its start or end a neighbour, so that [^a-z] can match there. The result is 1 for equal
    // counts, 1 for 5000 files and 3 for the partitions.
    const e2e::Result q =
        sql(cat.out("kob.db"),
            "SELECT (SELECT count(*) FROM files_fts WHERE files_fts MATCH 'kommentar: anleitung') "
            "= (SELECT count(*) FROM files WHERE ' ' || lower(kommentar) || ' ' GLOB "
            "'*[^a-z]anleitung[^a-z]*'), (SELECT count(*) FROM files) = 5000, "
            "(SELECT count(DISTINCT partition) FROM files)");
    EXPECT_EQ(q.out, "1|1|3\n") << q.err;
}

// The totals kobstat prints over all partitions: groups, disks, files, bytes.
std::vector<std::int64_t> kobstat_totals(const Cat& cat) {
    // kobstat reads the catalogue through the same KOB.CFG as the export, so the totals belong to
    // whatever catalogue cat uses at the time of the call.
    const e2e::Result r = e2e::run(e2e::kobstat_bin(), {"/s"},
                                   {{"KOBTEXT", "dos"}, {"KOB", cat.cfgdir}}, cat.tmp.path);
    EXPECT_EQ(r.code, 0) << r.out;
    std::vector<std::int64_t> totals;
    const std::string text = r.out;
    // The order of the labels is the order of the totals. The last label is split in two literals
    // because a hex escape takes in each hex digit that follows, and e is one.
    for (const char* label : {"  Gruppen  : ", "  Disketten: ", "  Dateien  : ",
                              "Gr\x94\xE1"
                              "e  "}) {
        const std::size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        // Returns a shorter list if a label is not found, so callers assert the size 4 before they
        // use an index.
        if (at == std::string::npos) {
            return totals;
        }
        // The number starts at the first digit behind the label; stoll stops at the first
        // character that is no digit and so ignores the rest.
        std::size_t digits = text.find_first_of("0123456789", at + std::string(label).size());
        totals.push_back(std::stoll(text.substr(digits)));
    }
    return totals;
}

// The expected totals come from CATALOGUE: 3 groups, 4 disks, 6 files, and 1200 + 700000 + 900 +
// 300000 + 42000 + 5 = 1044105 bytes. Both kobstat and the database have to give them.
TEST(ExportSqlite, SumsEqualKobstatTotals) {
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    const std::vector<std::int64_t> totals = kobstat_totals(cat);
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_EQ(totals, (std::vector<std::int64_t>{3, 4, 6, 1044105}));
    const e2e::Result q = sql(cat.out("kob.db"),
                              "SELECT (SELECT count(*) FROM groups), (SELECT count(*) FROM disks), "
                              "(SELECT count(*) FROM files), (SELECT sum(groesse) FROM files)");
    ASSERT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out, std::to_string(totals[0]) + "|" + std::to_string(totals[1]) + "|" +
                         std::to_string(totals[2]) + "|" + std::to_string(totals[3]) + "\n");
}

// Files and bytes are counted in the view catalogue here, not in the table files, so a row its
// joins lost or doubled would change the sums.
TEST(ExportSqlite, SumsEqualKobstatTotalsOnARandomCatalogue) {
    Cat cat("group X\ndisk X\nfile X | 1 | 01.01.1990\n");
    ASSERT_TRUE(cat.use_random(3000, 7, 2));
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    const std::vector<std::int64_t> totals = kobstat_totals(cat);
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_EQ(totals[2], 3000);
    const e2e::Result q = sql(
        cat.out("kob.db"), "SELECT (SELECT count(*) FROM groups), (SELECT count(*) FROM disks), "
                           "(SELECT count(*) FROM catalogue), (SELECT sum(size) FROM catalogue)");
    EXPECT_EQ(q.out, std::to_string(totals[0]) + "|" + std::to_string(totals[1]) + "|" +
                         std::to_string(totals[2]) + "|" + std::to_string(totals[3]) + "\n");
}

// Files point to their disks, disks to their groups, groups to their
// partition, each within its partition, so that tools that follow foreign
// keys link them; every row of an export keeps them.
TEST(ExportSqlite, ForeignKeysDeclaredAndKept) {
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    const std::string db = cat.out("kob.db");
    // The column names are quoted because table, from and to are SQL keywords. A key over two
    // columns gives one row per column, in the order of seq.
    const char* const LIST =
        "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('%s') "
        "ORDER BY id, seq";
    // Files and disks refer to two columns, the partition and the record, since record numbers
    // start again at 1 in each partition. The table partitions refers to nothing, so its list is
    // empty.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"files", "disks|partition|partition\ndisks|on_disk|record\n"},
        {"disks", "groups|partition|partition\ngroups|in_group|record\n"},
        {"groups", "partitions|partition|partition\n"},
        {"partitions", ""},
    };
    for (const auto& [table, keys] : expected) {
        std::string query = LIST;
        query.replace(query.find("%s"), 2, table);
        const e2e::Result q = sql(db, query);
        EXPECT_EQ(q.out, keys) << table << q.err;
    }
    // Every key finds its row, here and in a larger catalogue of three
    // partitions.
    EXPECT_EQ(sql(db, "PRAGMA foreign_key_check").out, "");
    ASSERT_TRUE(cat.use_random(3000, 11, 3));
    ASSERT_EQ(cat.run({"-o", "random.db"}).code, 0);
    const e2e::Result check = sql(cat.out("random.db"), "PRAGMA foreign_key_check");
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(check.out, "");
}

// A small catalogue in small pages (a page per table and index at the
// least), a large one in large pages.
TEST(ExportSqlite, PageSizeFitsTheCatalogue) {
    // Six files must give pages of 4096 bytes and a database below 200 KiB, 20000 files pages of
    // 65536 bytes. The count from the view shows that the large database is readable as well.
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "small.db"}).code, 0);
    EXPECT_EQ(sql(cat.out("small.db"), "PRAGMA page_size").out, "4096\n");
    EXPECT_LT(fs::file_size(cat.out("small.db")), 200u * 1024u);
    ASSERT_TRUE(cat.use_random(20000, 3, 1));
    ASSERT_EQ(cat.run({"-o", "large.db"}).code, 0);
    EXPECT_EQ(sql(cat.out("large.db"), "PRAGMA page_size").out, "65536\n");
    EXPECT_EQ(sql(cat.out("large.db"), "SELECT count(*) FROM catalogue").out, "20000\n");
}

// "-o -" is standard output, as for other Unix tools: the same bytes as
// without -o, and no file named "-".
TEST(ExportOutput, DashIsStandardOutput) {
    Cat cat;
    // Both text formats are tried, CSV as the default and JSON Lines. The folder is looked at
    // after both runs of a format, so a file named "-" would be seen.
    for (const std::vector<std::string>& format :
         {std::vector<std::string>{}, std::vector<std::string>{"-f", "jsonl"}}) {
        std::vector<std::string> dash = format;
        dash.insert(dash.end(), {"-o", "-"});
        const e2e::Result plain = cat.run(format);
        const e2e::Result r = cat.run(dash);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.empty());
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{});
    }
}

TEST(ExportPartitions, NamedPartitionsOnly) {
    Cat cat;
    const e2e::Result r = cat.run({"-p", "1", "-f", "jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("\"partition\":0"), std::string::npos);
    EXPECT_NE(r.out.find("\"name\":\"ÄRGER.TXT\""), std::string::npos);
    // Also covers the value joined to its option. Naming the partitions as 1, 0 gives the same
    // bytes as naming none, so the output follows the partition numbers and not the order of the
    // options.
    const e2e::Result both = cat.run({"-p1", "-p0"});
    EXPECT_EQ(both.out, cat.run({}).out);
}

// Partition 2 has a name in the partition table of CATALOGUE but no data. An export without -p
// passes over it, as the other tests show; asking for it with -p is an error and creates no file.
TEST(ExportPartitions, MissingNamedPartitionIsACatalogueError) {
    Cat cat;
    const e2e::Result r = cat.run({"-p", "2", "-o", "kob.db"});
    EXPECT_EQ(r.code, 2);
    // The catalogue directory as the configuration keeps it, upper-cased.
    std::string dir = cat.catdir;
    for (char& c : dir) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can have.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(r.out, e2e::dos("Fehler: Konnte die *.KO2-Datei " + dir +
                              "/SYS.KO2 nicht öffnen!\nEine kleiner Tip: Gibt es Partition 2?\n"
                              "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in "
                              "KOBDIR.DOK\n"));
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{});
}

TEST(ExportPartitions, WithoutPartitionTableOnlyNamedOnes) {
    // The keyword nopartinfo builds a catalogue without PARTINFO.KOB. Without that file the export
    // cannot tell which partitions exist and ends with 2; with -p 0 it works. The group and the
    // disk have no name or place here, so those fields are empty.
    Cat cat("nopartinfo\ngroup G\ndisk D\nfile A.TXT | 7 | 02.03.1990 | a\n");
    const e2e::Result all = cat.run({});
    EXPECT_EQ(all.code, 2);
    // The literal is split behind the hex escape, since the f that follows would be read as part
    // of it.
    EXPECT_NE(all.out.find("PARTINFO.KOB nicht \x94"
                           "ffnen!"),
              std::string::npos)
        << all.out;
    const e2e::Result named = cat.run({"-p", "0"});
    EXPECT_EQ(named.code, 0) << named.out;
    EXPECT_EQ(named.out, "partition,group_short,group_name,disk_id,place,disk_date,name,size,date,"
                         "comment\r\n0,G,,D,,1990-03-02,A.TXT,7,1990-03-02,a\r\n");
}

// KOB is not set and the working directory is empty, so no KOB.CFG can be found. The message goes
// to standard output, and no output file may be created before the configuration is read.
TEST(ExportConfiguration, NoConfigurationFile) {
    e2e::TempDir tmp;
    const e2e::Result r =
        e2e::run(KOB_BIN_KOBEXPORT, {"-o", "kob.db"}, {{"KOBTEXT", "dos"}}, tmp.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, e2e::dos("Fehler: Konnte Konfigurationsdatei nicht finden!\nBitte lesen sie "
                              "\"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n"));
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{});
}

// Damage in each chain the export follows; every one ends with the read
// error of the file the bad link points into.
struct Damage {
    // Describes one changed link: the int32 value is written at byte at of the given record, as
    // patch does it. The report is the file the read error must name; name becomes part of the
    // test's name.
    const char* name;
    const char* file;
    std::size_t recsize;
    std::int32_t record;
    std::size_t at;
    std::int32_t value;
    const char* report;
};

// File 1 and disk 2 are the ends of their chains and group 2 is the last group, so a link from
// there back to the start or to its neighbour closes a loop. File 77 and group 9 lie beyond the
// few records that exist, and -3 lies before the first.
const Damage DAMAGES[] = {
    {"DiskChainLoops", "FILES.KOB", KOBFILES_SIZE, 1, KOBFILES_DISKNEXT_AT, 2, "FILES.KOB"},
    {"DiskChainLeavesTheFile", "FILES.KOB", KOBFILES_SIZE, 1, KOBFILES_DISKNEXT_AT, 77,
     "FILES.KOB"},
    {"DiskChainNegative", "FILES.KOB", KOBFILES_SIZE, 1, KOBFILES_DISKNEXT_AT, -3, "FILES.KOB"},
    {"GroupDiskChainLoops", "DISKS.KOB", KOBDISKS_SIZE, 2, KOBDISKS_GRUPPENDISKNEXT_AT, 1,
     "DISKS.KOB"},
    {"GroupChainLeavesTheFile", "GROUPS.KOB", KOBGROUPS_SIZE, 1, KOBGROUPS_NEXT_AT, 9,
     "GROUPS.KOB"},
    {"GroupChainLoops", "GROUPS.KOB", KOBGROUPS_SIZE, 2, KOBGROUPS_NEXT_AT, 1, "GROUPS.KOB"},
};

struct DamageInFormat {
    Damage damage;
    const char* output;
};

// GoogleTest finds PrintTo by the argument's namespace and would print the struct's bytes without
// it. The other PrintTo functions below serve the same end.
void PrintTo(const DamageInFormat& c, std::ostream* os) {
    *os << c.damage.name << " " << c.output;
}

class ExportDamaged : public ::testing::TestWithParam<DamageInFormat> {};

// Runs each damage twice, first with no output file and then over an old export. In both cases the
// folder must look as before: the message alone appears on standard output and no half-written or
// temporary file remains.
TEST_P(ExportDamaged, NoOutputFileAndTheOldOneKept) {
    const Damage& d = GetParam().damage;
    const std::string output = GetParam().output;
    Cat cat;
    cat.patch(d.file, d.recsize, d.record, d.at, d.value);

    const e2e::Result fresh = cat.run({"-o", output});
    EXPECT_EQ(fresh.code, 100);
    EXPECT_EQ(fresh.out,
              e2e::dos(std::string("Laufzeitfehler 100: Lesefehler (") + d.report + ")\n"));
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{});

    // The old export need not be a valid file of the format, as a failed run must not replace it.
    e2e::write_file(cat.out(output.c_str()), "old export\n");
    ::chmod(cat.out(output.c_str()).c_str(), 0640);
    EXPECT_EQ(cat.run({"-o", output}).code, 100);
    EXPECT_EQ(e2e::read_file(cat.out(output.c_str())), "old export\n");
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{output});
}

std::vector<DamageInFormat> damages_in_formats() {
    std::vector<DamageInFormat> cases;
    for (const Damage& d : DAMAGES) {
        // The extension selects the format, so the six damages in three formats give 18 cases.
        for (const char* output : {"kob.db", "kob.csv", "kob.jsonl"}) {
            cases.push_back({d, output});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportDamaged, ::testing::ValuesIn(damages_in_formats()),
                         [](const auto& info) {
                             std::string ext = info.param.output;
                             // Test names may not contain a dot, so just the extension behind it
                             // is used, as in DiskChainLoops_db.
                             return std::string(info.param.damage.name) + "_" +
                                    ext.substr(ext.find('.') + 1);
                         });

// Two disks whose file chains meet: the CSV row form has no key to keep and
// lists the files twice; in the database one record cannot be two rows, so
// the export ends with the read error and leaves nothing behind.
TEST(ExportDamagedSqlite, FileOnTwoDiskChains) {
    Cat cat;
    // The chain of SPIELE 02 then runs DOOM.EXE, README.TXT, the two files already listed for
    // SPIELE 01. It neither loops nor leaves the file, so the repeated record is the one sign of
    // the damage.
    cat.patch("DISKS.KOB", KOBDISKS_SIZE, 2, 49, 2); // ERSTEDATEI of SPIELE 02 -> DOOM.EXE
    const e2e::Result r = cat.run({"-o", "kob.db"});
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.out, e2e::dos("Laufzeitfehler 100: Lesefehler (FILES.KOB)\n"));
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{});
}

TEST(ExportOutput, ReplacesTheOldFileKeepingItsMode) {
    Cat cat;
    e2e::write_file(cat.out("kob.csv"), "old\n");
    ::chmod(cat.out("kob.csv").c_str(), 0640);
    ASSERT_EQ(cat.run({"-o", "kob.csv"}).code, 0);
    // A second run to standard output supplies the expected bytes, so the old content must be gone
    // completely.
    EXPECT_EQ(e2e::read_file(cat.out("kob.csv")), cat.run({}).out);
    struct stat st;
    ASSERT_EQ(::stat(cat.out("kob.csv").c_str(), &st), 0);
    // The mode 0640 was set by chmod above and differs from what a new file gets under the common
    // umask 022, so it shows that the old mode is carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{"kob.csv"});
}

TEST(ExportOutput, NewFileGetsTheUsualMode) {
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    struct stat st;
    ASSERT_EQ(::stat(cat.out("kob.db").c_str(), &st), 0);
    // umask can be read only by setting it, so it is set to 0 and put back at once. The child
    // process inherits it: with 022 the file must have 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// A run that must fail on writing. The arguments name the format where the output name has no
// extension to tell it from.
struct WriteFailure {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const WriteFailure& c, std::ostream* os) {
    *os << c.name;
}

class ExportWriteError : public ::testing::TestWithParam<WriteFailure> {};

// Write errors have the exit code 101, apart from the 100 of a damaged catalogue and the 2 of
// options and configuration. Just the start of the message is checked, because the rest may differ
// from case to case.
TEST_P(ExportWriteError, Is101) {
    Cat cat;
    const e2e::Result r = cat.run(GetParam().args);
    EXPECT_EQ(r.code, 101) << r.out << r.err;
    EXPECT_NE(r.out.find("Laufzeitfehler 101"), std::string::npos) << r.out;
}

// On Linux /dev/full can be opened, but each write fails for lack of space; so the CSV case fails
// on writing rather than on opening. The other outputs are a missing directory and the working
// directory itself. Each kind is tried with a text format and with SQLite.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportWriteError,
    ::testing::Values(WriteFailure{"CsvToAFullDevice", {"-f", "csv", "-o", "/dev/full"}},
                      WriteFailure{"SqliteToADevice", {"-f", "sqlite", "-o", "/dev/full"}},
                      WriteFailure{"MissingDirectory", {"-o", "nowhere/kob.csv"}},
                      WriteFailure{"SqliteIntoMissingDirectory", {"-o", "nowhere/kob.db"}},
                      WriteFailure{"OutputIsADirectory", {"-f", "csv", "-o", "."}},
                      WriteFailure{"SqliteOutputIsADirectory", {"-f", "sqlite", "-o", "."}}),
    [](const auto& info) { return std::string(info.param.name); });

// One command line with its whole result. For code 0 the field out is just the beginning of the
// output, for other codes it is all of it.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out; // standard output in dos mode
    std::string err; // standard error
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportOptions : public ::testing::TestWithParam<OptionCase> {};

// Options are read before the configuration: a bad option is reported even
// where no configuration could be found.
TEST_P(ExportOptions, MessageAndExitCode) {
    const OptionCase& c = GetParam();
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(KOB_BIN_KOBEXPORT, c.args, {{"KOBTEXT", "dos"}}, tmp.path);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    if (c.code == 0) {
        // The help goes on after its first line, so just as much as the table holds is compared.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{});
}

// Version and help go to standard output with CR LF in dos mode, the option errors to standard
// error with a plain LF; that is why the line break stands outside e2e::dos in BadPartition. The
// format sqlite needs -o, and without -f the extension has to name a format.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportOptions,
    ::testing::Values(
        OptionCase{
            "Version", {"--version"}, 0, "kobexport 1.0 (kobsuite " KOB_SUITE_VERSION ")\r\n", ""},
        OptionCase{"Help",
                   {"--help"},
                   0,
                   "Aufruf: kobexport [-f sqlite|csv|jsonl] [-o DATEI] [-p N]...\r\n",
                   ""},
        OptionCase{"UnknownOption", {"-q"}, 2, "", "kobexport: Unbekannte Option \"-q\"\n"},
        OptionCase{"UnknownFormat",
                   {"-f", "xls"},
                   2,
                   "",
                   "kobexport: Unbekanntes Format \"xls\" (sqlite, csv oder jsonl)\n"},
        OptionCase{"MissingValue", {"-p"}, 2, "", "kobexport: Option -p braucht einen Wert\n"},
        OptionCase{"BadPartition",
                   {"-p", "12"},
                   2,
                   "",
                   e2e::dos("kobexport: Ungültige Partition \"12\" (0 bis 9)") + "\n"},
        OptionCase{"SqliteWithoutFile",
                   {"-f", "sqlite"},
                   2,
                   "",
                   "kobexport: Das Format sqlite braucht eine Ausgabedatei (-o DATEI)\n"},
        OptionCase{"Operand", {"kob.db"}, 2, "", "kobexport: Unerwartetes Argument \"kob.db\"\n"},
        OptionCase{"ShortHelp",
                   {"-h"},
                   0,
                   "Aufruf: kobexport [-f sqlite|csv|jsonl] [-o DATEI] [-p N]...\r\n",
                   ""},
        OptionCase{"ExtensionNamingNoFormat",
                   {"-o", "list.xyz"},
                   2,
                   "",
                   "kobexport: Kein Format zu \"list.xyz\": -f sqlite, csv oder jsonl, oder die "
                   "Endung .db, .sqlite, .sqlite3, .csv, .jsonl oder .ndjson\n"},
        OptionCase{"LongOptionWithoutValue",
                   {"--output"},
                   2,
                   "",
                   "kobexport: Option --output braucht einen Wert\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The example queries of the README, run on an export of CATALOGUE.
TEST(ExportReadme, ExampleQueries) {
    const std::string readme = e2e::read_file(KOB_README);
    // The search for SQL blocks starts at this heading and runs to the end of the README, not just
    // to the next heading.
    const std::size_t section = readme.find("\n## kobexport\n");
    ASSERT_NE(section, std::string::npos);
    std::vector<std::string> queries;
    for (std::size_t at = readme.find("```sql\n", section); at != std::string::npos;
         at = readme.find("```sql\n", at)) {
        // Skips the opening fence, which is 7 characters long with its line break. The search then
        // goes on from the closing fence, which is not followed by sql and so is not taken for a
        // new block.
        at += 7;
        const std::size_t end = readme.find("```", at);
        queries.push_back(readme.substr(at, end - at));
        at = end;
    }
    // The results belong to the queries by position. Whoever adds, removes or moves an SQL block
    // in the README has to change this list too; the size is asserted before the loop uses both by
    // one index.
    const std::vector<std::string> expected = {
        "README.TXT|2|0\n",
        "0|SPIELE|4|1002100\n0|TOOLS|1|42000\n1|ALT|1|5\n",
        "SPIELE 02|README.TXT|Anleitung für Monkey Island\n",
    };
    ASSERT_EQ(queries.size(), expected.size());
    Cat cat;
    ASSERT_EQ(cat.run({"-o", "kob.db"}).code, 0);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const e2e::Result r = sql(cat.out("kob.db"), queries[i]);
        EXPECT_EQ(r.code, 0) << queries[i] << r.err;
        EXPECT_EQ(r.out, expected[i]) << queries[i];
    }
}

// Runs kobexport with standard error on a pseudo-terminal and prints what
// arrived there.
const char* const ON_TERMINAL = R"(import os, pty, subprocess, sys
master, slave = pty.openpty()
code = subprocess.call(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=slave, env={'KOB': sys.argv[1], 'KOBTEXT': 'dos'})
os.close(slave)
data = b''
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
sys.stdout.buffer.write(data)
sys.exit(code)
)";

// A catalogue large enough to take more than a moment shows its progress on
// a terminal, and nothing where standard error is a pipe or a file.
TEST(ExportProgress, OnlyOnATerminal) {
    e2e::TempDir tmp;
    const std::string catdir = tmp.file("katalog");
    // The catalogue is built once and exported four times, in each format once with standard error
    // in a pipe and once on a terminal.
    ASSERT_EQ(
        e2e::run(e2e::mkkob_bin(), {"--random", "250000", "--seed", "3", catdir}, {}, tmp.path)
            .code,
        0);
    e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + catdir + "/\r\n");
    for (const char* output : {"big.csv", "big.db"}) {
        const e2e::Result quiet = e2e::run(KOB_BIN_KOBEXPORT, {"-o", tmp.file(output)},
                                           {{"KOB", tmp.path}, {"KOBTEXT", "dos"}}, tmp.path);
        EXPECT_EQ(quiet.code, 0) << output;
        EXPECT_EQ(quiet.err, "") << output;

        const e2e::Result shown = e2e::run(
            "/usr/bin/python3",
            {"-c", ON_TERMINAL, tmp.path, KOB_BIN_KOBEXPORT, "-o", tmp.file(output)}, {}, tmp.path);
        EXPECT_EQ(shown.code, 0) << output << shown.err;
        // The two counts are 1 and 3 times 65536. Of 250000 files that is 26.2 and 78.6 percent,
        // and the share is cut off, not rounded. Each message starts with a CR and so overwrites
        // the one before it.
        EXPECT_NE(shown.out.find("\rkobexport: 65536 Dateien (26 %)"), std::string::npos)
            << output << shown.out;
        EXPECT_NE(shown.out.find("\rkobexport: 196608 Dateien (78 %)"), std::string::npos)
            << output;
        // The line is cleared at the end; nothing follows it.
        const std::string clear = "\r\033[K";
        ASSERT_GE(shown.out.size(), clear.size());
        EXPECT_EQ(shown.out.substr(shown.out.size() - clear.size()), clear) << output;
    }
    // Both runs wrote to big.db, so this reads the one made while progress was shown.
    const e2e::Result q = sql(tmp.file("big.db"), "SELECT count(*) FROM files");
    EXPECT_EQ(q.out, "250000\n");
}

// The text mode changes the messages, never the data: the export is UTF-8
// in both, and a file name typed in UTF-8 is created under that name.
TEST(ExportModes, DataIsTheSameInUnixMode) {
    // The first run uses the dos mode of Cat, the second the same catalogue in unix mode; the
    // bytes on standard output must agree.
    Cat cat;
    const e2e::Result dos = cat.run({});
    const e2e::Result unix =
        e2e::run(KOB_BIN_KOBEXPORT, {}, {{"KOBTEXT", "unix"}, {"KOB", cat.cfgdir}}, cat.outdir);
    ASSERT_EQ(unix.code, 0) << unix.err;
    EXPECT_EQ(unix.out, dos.out);
    const e2e::Result named = e2e::run(KOB_BIN_KOBEXPORT, {"-o", "Übersicht.jsonl"},
                                       {{"KOBTEXT", "unix"}, {"KOB", cat.cfgdir}}, cat.outdir);
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{"Übersicht.jsonl"});
    // Compares a file written in unix mode with standard output in dos mode, so the data is
    // checked across both the mode and the way out.
    EXPECT_EQ(e2e::read_file(cat.out("Übersicht.jsonl")), cat.run({"-f", "jsonl"}).out);
}

// The dos mode counterpart is BadPartition above. Here the umlaut must arrive in UTF-8, and the
// value is a letter instead of a number out of range.
TEST(ExportModes, OptionMessageInUnixModeIsUtf8) {
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(KOB_BIN_KOBEXPORT, {"-p", "x"}, {{"KOBTEXT", "unix"}}, tmp.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kobexport: Ungültige Partition \"x\" (0 bis 9)\n");
}

// Looks for two whole lines with umlauts instead of the complete text, so other parts of the help
// can change without touching this test.
TEST(ExportModes, HelpInUnixMode) {
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(KOB_BIN_KOBEXPORT, {"--help"}, {{"KOBTEXT", "unix"}}, tmp.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(
        r.out.find("\n  -p, --partition=N       nur Partition N (0 bis 9, mehrfach möglich);\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n100 beschädigte Kette im Katalog, 101 Schreibfehler.\n"),
              std::string::npos);
}

// The man page passes mandoc's checks without a remark.
TEST(ExportDocs, ManPageLintsClean) {
    const e2e::Result r =
        e2e::run("/usr/bin/mandoc", {"-Tlint", "-W", "all", KOB_DOC "/man/kobexport.1"}, {}, "/");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "");
}

// A command line as Bash hands it to a completion function. The words are written in shell syntax,
// where '' is an empty last word; offered holds the suggestions with one blank between them.
struct CompletionCase {
    const char* name;
    std::string words; // the command line so far, the last word being completed
    std::string offered;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(ExportCompletion, BashOffers) {
    const CompletionCase& c = GetParam();
    // Does what Bash does on the Tab key: it fills COMP_WORDS, sets COMP_CWORD to the last index
    // and calls the function. For "kobexport -f ''" there are three words, so COMP_CWORD is 2. The
    // suggestions come back in COMPREPLY.
    const std::string script = "source '" KOB_DOC "/completion/bash/kobexport'\n"
                               "COMP_WORDS=(" +
                               c.words +
                               ")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_kobexport\n"
                               "echo \"${COMPREPLY[*]}\"\n";
    const e2e::Result r = e2e::run("/bin/bash", {"-c", script}, {}, "/");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.offered + "\n");
}

// In LongFormatJoined the equals sign is a word of its own, because Bash splits a command line
// there before it calls a completion function.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCompletion,
    ::testing::Values(CompletionCase{"Options", "kobexport ''",
                                     "-f -o -p -h --format --output --partition --help --version"},
                      CompletionCase{"LongOptions", "kobexport --",
                                     "--format --output --partition --help --version"},
                      CompletionCase{"LongFormat", "kobexport --format ''", "sqlite csv jsonl"},
                      CompletionCase{"LongFormatJoined", "kobexport --format = c", "csv"},
                      CompletionCase{"LongPartition", "kobexport --partition 1", "1"},
                      CompletionCase{"Formats", "kobexport -f ''", "sqlite csv jsonl"},
                      CompletionCase{"FormatPrefix", "kobexport -o x -f j", "jsonl"},
                      CompletionCase{"Partitions", "kobexport -p ''", "0 1 2 3 4 5 6 7 8 9"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Counts line ends, which suits both text formats, as CR LF and LF both end in LF. A last line
// without its end would not be counted.
std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Rows are made on worker threads and written in walk order: any number of
// threads writes the bytes one thread writes, one row per file.
struct ThreadsCase {
    const char* format;
    const char* threads;
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
    *os << c.format << " on " << c.threads << " threads";
}

class ExportThreads : public ::testing::TestWithParam<ThreadsCase> {};

// Both runs read the same catalogue, so any difference comes from KOB_THREADS. The size is
// compared first because it gives a short report; the texts are compared inside EXPECT_TRUE so
// that a failure does not print 20000 rows.
TEST_P(ExportThreads, SameBytesAsOneThread) {
    Cat cat;
    ASSERT_TRUE(cat.use_random(20000, 3, 2));
    const std::string format = GetParam().format;
    const e2e::Result one = cat.run_threads({"-f", format}, "1");
    const e2e::Result many = cat.run_threads({"-f", format}, GetParam().threads);
    ASSERT_EQ(one.code, 0) << one.out.substr(0, 200);
    EXPECT_EQ(many.code, 0);
    EXPECT_EQ(many.out.size(), one.out.size());
    EXPECT_TRUE(many.out == one.out);
    const std::vector<std::int64_t> totals = kobstat_totals(cat);
    ASSERT_EQ(totals.size(), 4u);
    // CSV has its header as one more line than there are files, JSON Lines has none.
    EXPECT_EQ(count_lines(one.out),
              static_cast<std::size_t>(totals[2]) + (format == "csv" ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportThreads,
                         ::testing::Values(ThreadsCase{"csv", "2"}, ThreadsCase{"csv", "8"},
                                           ThreadsCase{"csv", "64"}, ThreadsCase{"jsonl", "2"},
                                           ThreadsCase{"jsonl", "8"}),
                         [](const auto& info) {
                             return std::string(info.param.format) + "_" + info.param.threads +
                                    "_threads";
                         });

// Damage in a large catalogue whose rows are made on several threads: the
// run ends with the read error after exactly what one thread writes before
// it, and an output file is not left behind.
struct RandomDamage {
    // A damage meant for a random catalogue, with one more fact for the text formats. The SQLite
    // test below uses the same table but not prefix, since a failed run leaves no database to
    // compare.
    Damage damage;
    bool prefix; // the rows before the damage are those of the whole catalogue
};

// The records lie well inside a catalogue of 20000 files, so rows come before the damage. Links
// that leave the file cut the list short, and what was written is a beginning of the whole export.
// A record linked to itself repeats rows until the guard stops it, so those outputs are no such
// beginning.
const RandomDamage RANDOM_DAMAGES[] = {
    {{"FileLinkLeavesTheFile", "FILES.KOB", KOBFILES_SIZE, 15000, KOBFILES_DISKNEXT_AT, 0x7FFFFFFF,
      "FILES.KOB"},
     true},
    // Round and round one record until the loop guard: far more rows than
    // a batch holds.
    {{"FileChainLoops", "FILES.KOB", KOBFILES_SIZE, 15000, KOBFILES_DISKNEXT_AT, 15000,
      "FILES.KOB"},
     false},
    {{"DiskChainLeavesTheFile", "DISKS.KOB", KOBDISKS_SIZE, 300, KOBDISKS_GRUPPENDISKNEXT_AT, -5,
      "DISKS.KOB"},
     true},
    {{"DiskChainLoops", "DISKS.KOB", KOBDISKS_SIZE, 300, KOBDISKS_GRUPPENDISKNEXT_AT, 300,
      "DISKS.KOB"},
     false},
    {{"GroupChainLeavesTheFile", "GROUPS.KOB", KOBGROUPS_SIZE, 5, KOBGROUPS_NEXT_AT, 999999,
      "GROUPS.KOB"},
     true},
};

struct RandomDamageCase {
    RandomDamage damage;
    const char* format;
};

void PrintTo(const RandomDamageCase& c, std::ostream* os) {
    *os << c.damage.damage.name << " " << c.format;
}

class ExportDamagedThreads : public ::testing::TestWithParam<RandomDamageCase> {};

TEST_P(ExportDamagedThreads, SameOutputAndErrorAsOneThread) {
    const RandomDamage& r = GetParam().damage;
    const Damage& d = r.damage;
    const std::string format = GetParam().format;
    Cat cat;
    ASSERT_TRUE(cat.use_random(20000, 5, 1));
    // The export of the undamaged catalogue has to be made before patch changes it; it is what the
    // prefix cases are compared with.
    const e2e::Result whole = cat.run_threads({"-f", format}, "1");
    ASSERT_EQ(whole.code, 0);
    cat.patch(d.file, d.recsize, d.record, d.at, d.value);

    const std::string error =
        e2e::dos(std::string("Laufzeitfehler 100: Lesefehler (") + d.report + ")\n");
    const e2e::Result one = cat.run_threads({"-f", format}, "1");
    ASSERT_EQ(one.code, 100);
    // Rows and message share standard output, the message last. The size is asserted first because
    // the subtraction below would wrap round if the output were shorter than the message.
    ASSERT_GE(one.out.size(), error.size());
    EXPECT_EQ(one.out.substr(one.out.size() - error.size()), error);
    const std::string rows = one.out.substr(0, one.out.size() - error.size());
    // Written in whole rows, a piece after the other.
    if (!rows.empty()) {
        EXPECT_EQ(rows.back(), '\n');
    }
    if (r.prefix) {
        // True if the rows are the beginning of the undamaged export, also when no row was written
        // at all.
        EXPECT_TRUE(whole.out.compare(0, rows.size(), rows) == 0);
    }
    // The run on one thread is the standard here: more threads must write neither fewer rows nor
    // rows from beyond the damage, and the message must follow at the same place.
    for (const char* threads : {"2", "8"}) {
        const e2e::Result many = cat.run_threads({"-f", format}, threads);
        EXPECT_EQ(many.code, 100) << threads;
        EXPECT_EQ(many.out.size(), one.out.size()) << threads;
        EXPECT_TRUE(many.out == one.out) << threads;
    }
    // With -o the rows do not go to standard output, so the message is all that appears there, and
    // the unfinished file must be gone.
    const e2e::Result to_file = cat.run_threads({"-o", "kob." + format}, "8");
    EXPECT_EQ(to_file.code, 100);
    EXPECT_EQ(to_file.out, error);
    EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{});
}

std::vector<RandomDamageCase> random_damages() {
    std::vector<RandomDamageCase> cases;
    for (const RandomDamage& d : RANDOM_DAMAGES) {
        for (const char* format : {"csv", "jsonl"}) {
            // Five damages in two formats give 10 cases; the format also serves as the file
            // extension in the test.
            cases.push_back({d, format});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportDamagedThreads, ::testing::ValuesIn(random_damages()),
                         [](const auto& info) {
                             return std::string(info.param.damage.damage.name) + "_" +
                                    info.param.format;
                         });

// The SQLite export walks the chains on a thread of its own ahead of the
// inserts: the database is the same file, byte for byte, as one thread
// writes, and holds one row per file.
class ExportThreadsSqlite : public ::testing::TestWithParam<const char*> {};

// Identical bytes mean that the rows are inserted in the same order whatever the number of
// threads, and that nothing tied to a run, such as its time, is stored in the file.
TEST_P(ExportThreadsSqlite, SameDatabaseAsOneThread) {
    Cat cat;
    ASSERT_TRUE(cat.use_random(20000, 3, 2));
    ASSERT_EQ(cat.run_threads({"-o", "one.db"}, "1").code, 0);
    const e2e::Result many = cat.run_threads({"-o", "many.db"}, GetParam());
    ASSERT_EQ(many.code, 0) << many.out;
    const std::string one_bytes = e2e::read_file(cat.out("one.db"));
    const std::string many_bytes = e2e::read_file(cat.out("many.db"));
    EXPECT_EQ(many_bytes.size(), one_bytes.size());
    EXPECT_TRUE(many_bytes == one_bytes);
    const std::vector<std::int64_t> totals = kobstat_totals(cat);
    ASSERT_EQ(totals.size(), 4u);
    // A count equal to the highest seq, with 1 as the lowest, shows that the files are numbered
    // without gaps across both partitions.
    const e2e::Result q =
        sql(cat.out("many.db"), "SELECT count(*), sum(size), min(seq), max(seq) FROM catalogue");
    EXPECT_EQ(q.out, std::to_string(totals[2]) + "|" + std::to_string(totals[3]) + "|1|" +
                         std::to_string(totals[2]) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportThreadsSqlite, ::testing::Values("2", "8"),
                         [](const auto& info) { return std::string(info.param) + "_threads"; });

// Thousands of disks without a file between two files: the walk runs far
// ahead of the next insert of file rows and must not wait for it.
TEST(ExportThreadsSqliteDisks, ManyDisksWithoutFiles) {
    std::string description =
        "group LEER | Leere Disketten\ndisk A0\nfile ERSTE.TXT | 1 | 01.01.1990\n";
    // The disks are walked by ID, so A0 comes first, then B1 to B6000, and C0 last. The two files
    // are thus as far apart as the walk can put them.
    for (int d = 1; d <= 6000; ++d) {
        description += "disk B" + std::to_string(d) + "\n";
    }
    description += "disk C0\nfile LETZTE.TXT | 2 | 02.01.1990\n";
    Cat cat(description.c_str());
    for (const char* threads : {"1", "4"}) {
        const std::string db = std::string("kob") + threads + ".db";
        const e2e::Result r = cat.run_threads({"-o", db}, threads);
        ASSERT_EQ(r.code, 0) << threads << r.out;
        const e2e::Result q =
            sql(cat.out(db.c_str()), "SELECT (SELECT count(*) FROM disks), group_concat(name, ',') "
                                     "FROM (SELECT name FROM catalogue ORDER BY seq)");
        // 6000 empty disks and the two with a file make 6002. An empty disk must have its row in
        // disks although the view shows none for it.
        EXPECT_EQ(q.out, "6002|ERSTE.TXT,LETZTE.TXT\n") << threads;
    }
    // The run on four threads must also give the same file as the run on one.
    EXPECT_TRUE(e2e::read_file(cat.out("kob1.db")) == e2e::read_file(cat.out("kob4.db")));
}

// Damage in a large catalogue exported to SQLite on one thread and on
// several: the same read error, and no database left behind.
class ExportDamagedThreadsSqlite : public ::testing::TestWithParam<RandomDamage> {};

void PrintTo(const RandomDamage& d, std::ostream* os) {
    *os << d.damage.name;
}

TEST_P(ExportDamagedThreadsSqlite, SameErrorAndNoDatabase) {
    const Damage& d = GetParam().damage;
    Cat cat;
    ASSERT_TRUE(cat.use_random(20000, 5, 1));
    cat.patch(d.file, d.recsize, d.record, d.at, d.value);
    const std::string error =
        e2e::dos(std::string("Laufzeitfehler 100: Lesefehler (") + d.report + ")\n");
    // The three runs share one output folder, so a file left by any of them would be found by the
    // check after it.
    for (const char* threads : {"1", "2", "8"}) {
        const e2e::Result r = cat.run_threads({"-o", "kob.db"}, threads);
        EXPECT_EQ(r.code, 100) << threads;
        EXPECT_EQ(r.out, error) << threads;
        EXPECT_EQ(names_in(cat.outdir), std::vector<std::string>{}) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportDamagedThreadsSqlite, ::testing::ValuesIn(RANDOM_DAMAGES),
                         [](const auto& info) { return std::string(info.param.damage.name); });

} // namespace
