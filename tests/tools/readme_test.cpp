// Every example of README.md, run as it stands there against the sample
// catalogue the build makes (build/doc/sample, found through KOB as a user of
// an installed suite finds it), finds what the README says it finds. Each
// case names its example verbatim; a README that no longer holds it fails
// the case, so that README and test cannot drift apart.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string BUILD = KOB_BUILD_DIR;

std::string readme() {
    return e2e::read_file(std::string(KOB_SOURCE_DIR) + "/README.md");
}

// The files of the sample description, partition 0 or all of them.
std::size_t sample_files(bool partition0_only) {
    std::size_t n = 0;
    int partition = 0;
    for (const std::string& line :
         e2e::lines_of(e2e::read_file(std::string(KOB_SOURCE_DIR) + "/sample/sammlung.txt"))) {
        if (line.rfind("partition ", 0) == 0) {
            partition = line[10] - '0';
        }
        n += line.rfind("file ", 0) == 0 && (!partition0_only || partition == 0);
    }
    return n;
}

bool have(const std::string& program) {
    return e2e::run("/bin/sh", {"-c", "command -v " + program}, {}, "/").code == 0;
}

// Why an example cannot run here, or empty: a program it pipes into is not
// installed, or (kobfs) the file system cannot be mounted.
std::string missing(const std::vector<std::string>& needs) {
    for (const std::string& program : needs) {
        if (program == "kobfs") {
#ifndef KOB_HAVE_KOBFS
            return "kobfs is not built (libfuse3-dev is missing)";
#endif
            if (::access("/dev/fuse", R_OK | W_OK) != 0) {
                return "kobfs cannot be mounted here: /dev/fuse is missing or not usable";
            }
        } else if (!have(program)) {
            return program + " is not installed (scripts/install-deps.sh lists it)";
        }
    }
    return {};
}

// What a run left: its output and the folder it ran in.
struct Ran {
    e2e::Result r;
    std::string dir;
};

struct ExampleCase {
    const char* name;
    std::string example;            // the README's text, verbatim; run by bash
    std::vector<std::string> needs; // programs the example runs beside the suite
    std::function<void(const Ran&)> check;
};

void PrintTo(const ExampleCase& c, std::ostream* os) {
    *os << c.name;
}

void holds(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& p : parts) {
        EXPECT_NE(text.find(p), std::string::npos) << p << " in:\n" << text;
    }
}

void lacks(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& p : parts) {
        EXPECT_EQ(text.find(p), std::string::npos) << p << " in:\n" << text;
    }
}

// The file lines of a kobdir listing: those between the header and the totals.
std::vector<std::string> names_listed(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : e2e::lines_of(out)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && blank > 0 && line.find('.') < blank &&
            line.rfind("Gesamt", 0) != 0 && line.rfind("Anzahl", 0) != 0 &&
            line.rfind("KOBDIR", 0) != 0 && line.rfind("Abfragemaske", 0) != 0 &&
            line.rfind("Suchstring", 0) != 0) {
            names.push_back(line.substr(0, blank));
        }
    }
    return names;
}

class ReadmeExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ReadmeExample, FindsWhatTheReadmeSays) {
    const ExampleCase& c = GetParam();
    EXPECT_NE(readme().find(c.example), std::string::npos) << "README.md no longer holds:\n"
                                                           << c.example;
    if (const std::string why = missing(c.needs); !why.empty()) {
        GTEST_SKIP() << why;
    }
    e2e::TempDir t;
    // The example runs as typed: programs on PATH, KOB naming the sample; the
    // SQL examples read the database that kobexport writes first.
    const std::string path = BUILD + "/kobdir:" + BUILD + "/kobstat:" + BUILD +
                             "/koblist:" + BUILD + "/kobexport:" + BUILD + "/kobfs:/usr/bin:/bin";
    const e2e::Env env{{"KOB", BUILD + "/doc/sample"}, {"PATH", path}, {"HOME", t.path}};
    // Templates as installed under /usr are those of the sources.
    std::string script = c.example;
    const std::string installed = "/usr/share/kob/templates";
    if (const std::size_t at = script.find(installed); at != std::string::npos) {
        script.replace(at, installed.size(), std::string(KOB_SOURCE_DIR) + "/doc/templates");
    }
    if (c.example.rfind("SELECT", 0) == 0) {
        const e2e::Result db =
            e2e::run(BUILD + "/kobexport/kobexport", {"-o", "kob.db"}, env, t.path);
        ASSERT_EQ(db.code, 0) << db.err;
        script = "sqlite3 kob.db <<'EOF'\n" + c.example + "\nEOF\n";
    }
    Ran ran{e2e::run("/bin/bash", {"-c", script}, env, t.path), t.path};
    // A mount the example left behind (it failed before its unmount).
    if (fs::exists(t.path + "/kob/0")) {
        e2e::run("/bin/sh", {"-c", "fusermount3 -u " + t.path + "/kob"}, {}, "/");
    }
    EXPECT_EQ(ran.r.code, 0) << ran.r.out << ran.r.err;
    c.check(ran);
}

std::vector<ExampleCase> example_cases() {
    return {
        {"GroupMask",
         R"(kobdir 'MODS\\T*.*'       # group MODS (the doubled \ says "group"), names T*)",
         {},
         [](const Ran& ran) {
             // The sample's MODS group holds three TECHNO1.MOD and one TRAUM.MOD.
             EXPECT_EQ(names_listed(ran.r.out),
                       (std::vector<std::string>{"TECHNO1.MOD", "TECHNO1.MOD", "TECHNO1.MOD",
                                                 "TRAUM.MOD"}));
         }},
        {"DiskMaskWithPageStops",
         R"(kobdir 'GRAFIK*\*.GIF' /p  # disks whose ID begins with GRAFIK, GIF files, page stops)",
         {},
         [](const Ran& ran) {
             const std::vector<std::string> names = names_listed(ran.r.out);
             EXPECT_EQ(names.size(), 7u) << ran.r.out;
             for (const std::string& n : names) {
                 EXPECT_EQ(n.substr(n.size() - 4), ".GIF") << n;
             }
             holds(ran.r.out, {"ALPEN.GIF", "KOELN.GIF", "MUENCHEN.GIF", "WELTKART.GIF"});
         }},
        {"DescriptIon",
         "kobdir '*.gif' /d >> descript.ion",
         {},
         [](const Ran& ran) {
             // 4DOS lines: the name, a blank, the comment.
             const std::string text = e2e::read_file(ran.dir + "/descript.ion");
             holds(text, {"ALPEN.GIF Alpenpanorama, 640x480\n", "KOELN.GIF Kölner Dom bei Nacht\n",
                          "MUENCHEN.GIF Münchner Frauenkirche\n",
                          "WELTKART.GIF Weltkarte, 256 Farben\n"});
             EXPECT_EQ(ran.r.out, "");
         }},
        {"CommentSearch",
         R"(kobdir /fpac-man '*.*'      # comment contains PAC-MAN, in any case)",
         {},
         [](const Ran& ran) {
             EXPECT_EQ(names_listed(ran.r.out),
                       (std::vector<std::string>{"PACMAN.COM", "PACMAN.COM"}));
         }},
        {"ExportSqlite",
         "kobexport -o kob.db                  # SQLite",
         {},
         [](const Ran& ran) {
             const std::string db = e2e::read_file(ran.dir + "/kob.db");
             EXPECT_EQ(db.substr(0, 16), std::string("SQLite format 3\0", 16));
         }},
        {"ExportCsv",
         "kobexport > kob.csv                  # CSV on standard output",
         {},
         [](const Ran& ran) {
             std::vector<std::string> rows = e2e::lines_of(e2e::read_file(ran.dir + "/kob.csv"));
             ASSERT_FALSE(rows.empty());
             for (std::string& row : rows) { // rows end in CR LF, as RFC 4180 has them
                 if (!row.empty() && row.back() == '\r') {
                     row.pop_back();
                 }
             }
             // The columns the README names, in its order; one row per file.
             EXPECT_EQ(rows[0],
                       "partition,group_short,group_name,disk_id,place,disk_date,name,size,date,"
                       "comment");
             EXPECT_EQ(rows.size(), sample_files(false) + 1);
         }},
        {"ExportJsonLines",
         "kobexport -f jsonl -p 0 | jq .name   # JSON Lines of partition 0",
         {"jq"},
         [](const Ran& ran) {
             const std::vector<std::string> names = e2e::lines_of(ran.r.out);
             EXPECT_EQ(names.size(), sample_files(true));
             holds(ran.r.out, {"\"PACMAN.COM\"\n", "\"TECHNO1.MOD\"\n"});
             lacks(ran.r.out, {"\"LOTTO.BAS\""}); // partition 1
         }},
        {"SqlDuplicates",
         "SELECT name, COUNT(*) AS copies, MIN(groesse) = MAX(groesse) AS same_size\n"
         "FROM files GROUP BY name HAVING COUNT(*) > 1 ORDER BY copies DESC, name;",
         {"sqlite3"},
         [](const Ran& ran) {
             // WHATSNEW.TXT lies on more disks of the sample than any other
             // name; ICONS.ICO three times with one size.
             const std::vector<std::string> rows = e2e::lines_of(ran.r.out);
             ASSERT_FALSE(rows.empty());
             EXPECT_EQ(rows[0].rfind("WHATSNEW.TXT|", 0), 0u) << ran.r.out;
             holds(ran.r.out, {"\nICONS.ICO|3|1\n"});
         }},
        {"SqlLargestGroups",
         "SELECT partition, group_short, COUNT(*) AS files, SUM(size) AS bytes\n"
         "FROM catalogue GROUP BY partition, group_record ORDER BY bytes DESC LIMIT 10;",
         {"sqlite3"},
         [](const Ran& ran) {
             const std::vector<std::string> rows = e2e::lines_of(ran.r.out);
             EXPECT_EQ(rows.size(), 10u) << ran.r.out; // the sample has 10 groups
             ASSERT_FALSE(rows.empty());
             EXPECT_EQ(rows[0].rfind("0|SPIELE|", 0), 0u) << ran.r.out;
         }},
        {"SqlBothWords",
         "SELECT c.disk_id, c.name, c.comment\n"
         "FROM files_fts JOIN catalogue c ON c.seq = files_fts.rowid\n"
         "WHERE files_fts MATCH 'kommentar: (monkey anleitung)' ORDER BY rank;",
         {"sqlite3"},
         [](const Ran& ran) {
             // The two words stand the other way round in the sample's one
             // comment that holds both; "Spielanleitung" is another word.
             EXPECT_EQ(ran.r.out, "SPIELE 02|MONKEY.DOC|Anleitung für Monkey Island\n");
         }},
        {"ShScriptOfTheShippedTemplates",
         "t=/usr/share/kob/templates\n"
         "koblist $t/kopf.sh $t/haupt.sh $t/fuss.sh alle.sh\n"
         "sh alle.sh",
         {},
         [](const Ran& ran) {
             // One list per group of partition 0, each with the group's files.
             for (const char* group :
                  {"DEMOS", "GRAFIK", "MODS", "SPIELE", "TEXTE", "TOOLS", "TREIBER"}) {
                 const std::string list = ran.dir + "/" + group + ".lst";
                 ASSERT_TRUE(fs::exists(list)) << list;
                 EXPECT_FALSE(names_listed(e2e::read_file(list)).empty()) << list;
             }
             holds(e2e::read_file(ran.dir + "/MODS.lst"), {"TECHNO1.MOD", "TRAUM.MOD"});
         }},
        // Review regression: the example's README.TXT lay on no disk DISK1
        // of the sample.
        {"KobfsMountSearchSpaceCommentUnmount",
         "mkdir -p ~/kob && kobfs ~/kob          # goes into the background once mounted\n"
         "find ~/kob -name '*.GIF' -size +100k   # search by name, size and date\n"
         "du -sh ~/kob/0/*                       # where the space is, per group\n"
         "getfattr -n user.kob.comment ~/kob/0/SPIELE/'SPIELE 05'/README.TXT\n"
         "fusermount3 -u ~/kob                   # unmount (or Ctrl+C with -f)",
         {"kobfs", "fusermount3", "getfattr"},
         [](const Ran& ran) {
             // The sample's GIFs above 100 KiB: MUENCHEN.GIF and WELTKART.GIF
             // on GRAFIK 1 and 2, KOELN.GIF on GRAFIK 3.
             const std::string k = ran.dir + "/kob/0/GRAFIK/";
             holds(ran.r.out, {k + "GRAFIK 1/MUENCHEN.GIF\n", k + "GRAFIK 1/WELTKART.GIF\n",
                               k + "GRAFIK 2/MUENCHEN.GIF\n", k + "GRAFIK 2/WELTKART.GIF\n",
                               k + "GRAFIK 3/KOELN.GIF\n"});
             for (const char* group :
                  {"DEMOS", "GRAFIK", "MODS", "SPIELE", "TEXTE", "TOOLS", "TREIBER"}) {
                 holds(ran.r.out, {ran.dir + "/kob/0/" + group + "\n"});
             }
             holds(ran.r.out, {"user.kob.comment=\"Erste Hinweise des Autors\"\n"});
             EXPECT_EQ(ran.r.err.find("No such file"), std::string::npos) << ran.r.err;
             EXPECT_FALSE(fs::exists(ran.dir + "/kob/0")); // unmounted
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, ::testing::ValuesIn(example_cases()),
                         e2e::ByName{});

} // namespace
