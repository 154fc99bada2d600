// kobview's model without a terminal, on catalogues made by mkkob: the
// lists and their order, sorting, duplicates, the counts against kobstat's
// report, the search against kobdir's listing, the write-out, and damaged
// catalogues.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kobview/layout.h"
#include "kobview/model.h"
#include "kobview/writeout.h"
#include "lib/kobd_cfg.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "tests/support/e2e.h"

namespace {

// Groups, disks and files whose numbers the tests below know.
constexpr char SMALL[] = R"(partition 0 | Testkatalog
group MODS | Musikmodule
disk MODS 01 | A | Regal 1
file POP.MOD | 3000 | 01.02.1993 | Popmusik
file README.TXT | 100 | 05.05.1994 | Lies mich
disk MODS 02 | B | Regal 2
file README.TXT | 100 | 06.05.1994 | Lies mich auch
file ZAP.MOD | 500 | 01.01.1990 | Zap, "laut"
group BILDER | Bilder
disk BIL 1 | C | Kasten
file README.TXT | 200 | 01.01.1991 | anders groß
file A.GIF | 70000 | 03.03.1995 | Ein Bild
group LEER | Leere Gruppe
)";

struct Catalogue {
    e2e::TempDir tmp;
    std::string dir; // as a prefix, with its final "/"
    e2e::Env env;
    explicit Catalogue(const std::string& description, const std::string& random = "") {
        dir = tmp.file("kat") + "/";
        if (random.empty()) {
            e2e::make_catalogue(tmp.file("kat"), description);
        } else {
            std::vector<std::string> args = {"--random",     random, "--seed",       "5",
                                             "--partitions", "2",    tmp.file("kat")};
            const e2e::Result r = e2e::run(e2e::mkkob_bin(), args, {}, tmp.path);
            EXPECT_EQ(r.code, 0) << r.err;
        }
        e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + dir + "\r\n");
        env = {{"KOB", tmp.path}, {"KOBTEXT", "dos"}};
        kobd_cfg::START();
    }
    void patch_i32(const std::string& file, std::size_t at, std::int32_t v) const {
        std::string bytes = e2e::read_file(dir + file);
        ASSERT_LE(at + 4, bytes.size());
        unsigned char b[4];
        kobformat::put_i32(b, v);
        bytes.replace(at, 4, reinterpret_cast<const char*>(b), 4);
        e2e::write_file(dir + file, bytes);
    }
};

std::string kurzname(int part, std::int32_t rec) {
    return std::string(GROUPVIEW{model::GROUPREC(part, rec)}.KURZNAME());
}
std::string diskid(int part, std::int32_t rec) {
    return std::string(DISKVIEW{model::DISKREC(part, rec)}.ID());
}
std::string filename(int part, std::int32_t rec) {
    return std::string(FILEVIEW{model::FILEREC(part, rec)}.NAME());
}

// The names of the current list's rows.
std::vector<std::string> names() {
    const model::VIEW& v = model::CURRENT();
    std::vector<std::string> out;
    for (const model::ROW& r : v.rows) {
        switch (v.level) {
        case model::LEVEL::GROUPS:
            out.push_back(kurzname(v.partition, r.record));
            break;
        case model::LEVEL::DISKS:
            out.push_back(diskid(v.partition, r.record));
            break;
        default:
            out.push_back(filename(v.partition, r.record));
        }
    }
    return out;
}

using Names = std::vector<std::string>;

// Puts the cursor on the row of that name.
void select(const std::string& name) {
    const Names n = names();
    const auto it = std::find(n.begin(), n.end(), name);
    ASSERT_NE(it, n.end()) << name;
    model::CURRENT().cursor = static_cast<std::size_t>(it - n.begin());
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

TEST(Browse, PartitionsGroupsDisksFilesAndBack) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, -1));
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::PARTITIONS);
    ASSERT_EQ(model::CURRENT().rows.size(), 1u);
    EXPECT_EQ(model::PARTS[0].BEZEICHNUNG, "Testkatalog");
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::GROUPS);
    // The group chain's order: ascending short names.
    EXPECT_EQ(names(), (Names{"BILDER", "LEER", "MODS"}));
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(names(), (Names{"MODS 01", "MODS 02"}));
    model::MOVE(1);
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::FILES);
    EXPECT_EQ(names(), (Names{"README.TXT", "ZAP.MOD"}));
    model::END();
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::FILE);
    const std::vector<std::string> lines = layout::FILELINES(model::CURRENT());
    const std::string all = [&] {
        std::string s;
        for (const std::string& l : lines) {
            s += l + "\n";
        }
        return s;
    }();
    // ZAP.MOD is record 4 of FILES, on disk record 2, the last of its disk,
    // of its group and of the name chain.
    for (const char* want :
         {"ZAP.MOD", "Zap, \"laut\"", "01.01.1990", "MODS 02", "Regal 2", "B:", "Musikmodule",
          "500 Bytes", "Satz:       4 in FILES", "DISK 2", "NEXT 0", "DISKNEXT 0", "GROUPNEXT 0"}) {
        EXPECT_NE(all.find(want), std::string::npos) << want << " in\n" << all;
    }
    EXPECT_FALSE(model::ENTER()); // nothing below a file
    ASSERT_TRUE(model::BACK());
    EXPECT_EQ(model::CURRENT().cursor, 1u); // the cursor stayed where it was
    ASSERT_TRUE(model::BACK());
    ASSERT_TRUE(model::BACK());
    ASSERT_TRUE(model::BACK());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::PARTITIONS);
    EXPECT_FALSE(model::BACK());
}

TEST(Browse, CursorStaysOnARow) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::MOVE(-5);
    EXPECT_EQ(model::CURRENT().cursor, 0u);
    model::MOVE(100);
    EXPECT_EQ(model::CURRENT().cursor, 2u);
    select("LEER");
    ASSERT_TRUE(model::ENTER()); // an empty group: an empty list
    EXPECT_TRUE(model::CURRENT().rows.empty());
    model::MOVE(1);
    model::END();
    EXPECT_FALSE(model::ENTER());
}

TEST(Browse, PartitionGivenThatIsMissing) {
    Catalogue c(SMALL);
    EXPECT_FALSE(model::START(c.dir, 4));
    EXPECT_NE(model::MESSAGE.find("Partition 4"), std::string::npos);
}

TEST(Browse, NoCatalogueInTheDirectory) {
    e2e::TempDir tmp;
    EXPECT_FALSE(model::START(tmp.path + "/", -1));
    EXPECT_FALSE(model::MESSAGE.empty());
}

TEST(Counts, GroupsAndPartitionAsCounted) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    EXPECT_TRUE(model::BUSY()); // the numbers follow the first screen
    model::FINISH();
    struct Want {
        const char* group;
        std::int64_t disks, files, bytes;
    };
    for (const Want& w :
         {Want{"BILDER", 1, 2, 70200}, Want{"LEER", 0, 0, 0}, Want{"MODS", 2, 4, 3700}}) {
        select(w.group);
        const model::ROW& r = model::CURRENT().rows[model::CURRENT().cursor];
        const catwalk::COUNTS* counts = model::GROUPCOUNTS(0, r.record);
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->disks, w.disks) << w.group;
        EXPECT_EQ(r.n, w.files) << w.group;
        EXPECT_EQ(r.bytes, w.bytes) << w.group;
    }
    EXPECT_EQ(model::DATA[0].total.groups, 3);
    EXPECT_EQ(model::DATA[0].total.disks, 3);
    EXPECT_EQ(model::DATA[0].total.files, 6);
    EXPECT_EQ(model::DATA[0].total.bytes, 73900);
}

// The numbers of every group against kobstat /d, on a random catalogue of
// two partitions.
TEST(Counts, EqualToKobstat) {
    Catalogue c("", "3000");
    const e2e::Result r = e2e::run(e2e::kobstat_bin(), {"/d", "/n"}, c.env, c.tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(model::START(c.dir, -1));
    model::FINISH();
    std::string mine;
    for (int p = 0; p < 10; ++p) {
        if (!model::PARTS[p].BELEGT) {
            continue;
        }
        for (const model::GROUPCOUNT& g : model::DATA[p].groups) {
            const std::string name = kurzname(p, g.record);
            mine += name + std::string(8 - name.size(), ' ') + " " +
                    std::to_string(g.counts.disks) + " " + std::to_string(g.counts.files) + " " +
                    std::to_string(g.counts.bytes) + "\n";
        }
    }
    // kobstat's group lines: "    Gruppe: NAME    , Disks: n, Dateien: n, Größe  : n Bytes".
    std::string theirs;
    int groups = 0;
    for (const std::string& line : split_lines(r.out)) {
        if (line.rfind("    Gruppe: ", 0) != 0) {
            continue;
        }
        ++groups;
        std::string numbers;
        const std::string rest = line.substr(22);
        for (std::size_t i = 0; i < rest.size();) {
            if (rest[i] >= '0' && rest[i] <= '9') {
                std::size_t j = i;
                while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') {
                    ++j;
                }
                numbers += " " + rest.substr(i, j - i);
                i = j;
            } else {
                ++i;
            }
        }
        theirs += line.substr(12, 8) + numbers + "\n";
    }
    EXPECT_GT(groups, 4);
    EXPECT_EQ(mine, theirs);
}

TEST(Sort, ByNameSizeDateCountAndBack) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::FINISH();
    model::SORTBY(model::SORT::SIZE); // largest first
    EXPECT_EQ(names(), (Names{"BILDER", "MODS", "LEER"}));
    model::SORTBY(model::SORT::COUNT);
    EXPECT_EQ(names(), (Names{"MODS", "BILDER", "LEER"}));
    model::SORTBY(model::SORT::NONE);
    EXPECT_EQ(names(), (Names{"BILDER", "LEER", "MODS"}));
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    model::SORTBY(model::SORT::SIZE);
    EXPECT_EQ(names(), (Names{"MODS 01", "MODS 02"}));
    model::SORTBY(model::SORT::DATE); // a disk's date: that of its newest file
    EXPECT_EQ(names(), (Names{"MODS 02", "MODS 01"}));
    select("MODS 01");
    ASSERT_TRUE(model::ENTER());
    model::SORTBY(model::SORT::DATE);
    EXPECT_EQ(names(), (Names{"README.TXT", "POP.MOD"}));
    // The cursor goes with its row.
    select("POP.MOD");
    model::SORTBY(model::SORT::NAME);
    EXPECT_EQ(names(), (Names{"POP.MOD", "README.TXT"}));
    EXPECT_EQ(model::CURRENT().cursor, 0u);
}

// A search's results sorted in place: by name, size largest first, date
// newest first, ties in the order found, and back to that order.
TEST(Sort, SearchResults) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::SEARCH(model::PARSE("*.*"));
    model::FINISH();
    const auto sizes = [] {
        std::vector<std::int32_t> out;
        for (const model::ROW& r : model::CURRENT().rows) {
            out.push_back(FILEVIEW{model::FILEREC(0, r.record)}.GROESSE());
        }
        return out;
    };
    const std::vector<std::int32_t> found = sizes();
    // The name chain: A.GIF, POP.MOD, README.TXT three times in the order of
    // the description, ZAP.MOD.
    EXPECT_EQ(found, (std::vector<std::int32_t>{70000, 3000, 100, 100, 200, 500}));
    model::SORTBY(model::SORT::SIZE);
    EXPECT_EQ(sizes(), (std::vector<std::int32_t>{70000, 3000, 500, 200, 100, 100}));
    model::SORTBY(model::SORT::DATE);
    EXPECT_EQ(names(),
              (Names{"A.GIF", "README.TXT", "README.TXT", "POP.MOD", "README.TXT", "ZAP.MOD"}));
    model::SORTBY(model::SORT::NAME);
    EXPECT_EQ(sizes(), found);
    model::SORTBY(model::SORT::SIZE);
    model::SORTBY(model::SORT::NONE);
    EXPECT_EQ(sizes(), found);
}

TEST(Sort, KeysGoRound) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    std::vector<model::SORT> seen;
    for (int i = 0; i < 4; ++i) {
        model::NEXTSORT();
        seen.push_back(model::CURRENT().sort);
    }
    EXPECT_EQ(seen, (std::vector<model::SORT>{model::SORT::NAME, model::SORT::SIZE,
                                              model::SORT::COUNT, model::SORT::NONE}));
}

TEST(Duplicates, SameNameAndSizeOnTwoDisks) {
    Catalogue c(SMALL + std::string("disk BIL 2 | A\nfile A.GIF | 70000 | 03.03.1995 | Kopie\n"
                                    "file ZAP.MOD | 501 | 01.01.1990 | fast gleich\n"));
    ASSERT_TRUE(model::START(c.dir, 0));
    model::DUPLICATES();
    model::FINISH();
    const model::VIEW& v = model::CURRENT();
    ASSERT_EQ(v.level, model::LEVEL::DUPLICATES);
    // A.GIF on BIL 1 and BIL 2; README.TXT of 100 bytes on MODS 01 and MODS
    // 02, not the one of 200 bytes; ZAP.MOD differs in size.
    std::vector<std::string> got;
    for (const model::ROW& r : v.rows) {
        const FILEVIEW f{model::FILEREC(0, r.record)};
        got.push_back(std::to_string(r.n) + " " + std::string(f.NAME()) + " " +
                      diskid(0, f.DISK()));
    }
    EXPECT_EQ(got, (Names{"1 A.GIF BIL 1", "1 A.GIF BIL 2", "2 README.TXT MODS 01",
                          "2 README.TXT MODS 02"}));
    // From a duplicate to its disk.
    model::CURRENT().cursor = 3;
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::FILES);
    EXPECT_EQ(diskid(0, model::CURRENT().disk), "MODS 02");
    EXPECT_EQ(filename(0, model::CURRENT().rows[model::CURRENT().cursor].record), "README.TXT");
}

struct ParseCase {
    const char* name;
    const char* text;
    Names masks, texts;
    std::int64_t size_min, size_max;
    std::int32_t date_min, date_max;
    const char* error;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, Words) {
    const ParseCase& c = GetParam();
    const model::QUERY q = model::PARSE(c.text);
    EXPECT_EQ(q.masks, c.masks);
    EXPECT_EQ(q.texts, c.texts);
    EXPECT_EQ(q.size_min, c.size_min);
    EXPECT_EQ(q.size_max, c.size_max);
    EXPECT_EQ(q.date_min, c.date_min);
    EXPECT_EQ(q.date_max, c.date_max);
    EXPECT_EQ(q.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(
        ParseCase{"empty", "", {}, {}, -1, -1, -1, -1, ""},
        ParseCase{"masks upper-cased",
                  "read*  mods\\\\*.mod",
                  {"READ*", "MODS\\\\*.MOD"},
                  {},
                  -1,
                  -1,
                  -1,
                  -1,
                  ""},
        ParseCase{"search texts with blank substitute",
                  "/fpublic_domain /fVGA",
                  {},
                  {"PUBLIC DOMAIN", "VGA"},
                  -1,
                  -1,
                  -1,
                  -1,
                  ""},
        ParseCase{
            "size range with units", "*.gif /s1k-2M", {"*.GIF"}, {}, 1024, 2097152, -1, -1, ""},
        ParseCase{"size from only", "/s500-", {}, {}, 500, -1, -1, -1, ""},
        ParseCase{"size exactly", "/s500", {}, {}, 500, 500, -1, -1, ""},
        ParseCase{"date years", "/t1990-1993", {}, {}, -1, -1, 19900101, 19931231, ""},
        ParseCase{"date days", "/t05.05.1994-06.05.1994", {}, {}, -1, -1, 19940505, 19940506, ""},
        ParseCase{"date until month", "/t-03.1995", {}, {}, -1, -1, -1, 19950331, ""},
        ParseCase{"size not a number", "/sviel", {}, {}, -1, -1, -1, -1, "/SVIEL"},
        ParseCase{"date not a date", "/t1.2.3.4", {}, {}, -1, -1, -1, -1, "/T1.2.3.4"}),
    e2e::ByName());

// A search's results against kobdir's listing of the same masks and search
// texts: the same records in the same order, each as its /n line.
struct SearchCase {
    const char* name;
    const char* query;             // as typed in kobview
    std::vector<std::string> args; // kobdir's command line
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchLikeKobdir : public ::testing::TestWithParam<SearchCase> {
  protected:
    static Catalogue* cat;
    static void SetUpTestSuite() { cat = new Catalogue("", "4000"); }
    static void TearDownTestSuite() {
        delete cat;
        cat = nullptr;
    }
};
Catalogue* SearchLikeKobdir::cat = nullptr;

TEST_P(SearchLikeKobdir, SameRecordsSameOrder) {
    const SearchCase& c = GetParam();
    for (const char* fast : {"1", "0"}) {
        e2e::write_file(cat->tmp.file("KOB.CFG"),
                        "[KOBDIR]\r\nKD_KOBVERZ=" + cat->dir + "\r\nKD_FASTMODUS=" + fast + "\r\n");
        std::vector<std::string> args = c.args;
        args.push_back("/n");
        const e2e::Result r = e2e::run(e2e::kobdir_bin(), args, cat->env, cat->tmp.path);
        ASSERT_TRUE(r.code == 0 || r.code == 1) << r.out << r.err;
        const std::vector<std::string> want = split_lines(r.out);
        ASSERT_TRUE(model::START(cat->dir, 0));
        model::SEARCH(model::PARSE(c.query));
        model::FINISH();
        std::vector<std::string> got;
        for (const model::ROW& row : model::CURRENT().rows) {
            got.push_back(writeout::NLINE(model::FILEREC(0, row.record)));
        }
        EXPECT_EQ(got, want) << "KD_FASTMODUS=" << fast;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchLikeKobdir,
    ::testing::Values(SearchCase{"all files", "", {}},
                      SearchCase{"one name", "README.TXT", {"README.TXT"}},
                      SearchCase{"letter bounds", "r*.* t*.txt", {"r*.*", "t*.txt"}},
                      SearchCase{"wildcards only", "??????.* *.GIF", {"??????.*", "*.GIF"}},
                      SearchCase{"name without dot", "readme", {"readme"}},
                      SearchCase{"no extension", "*.", {"*."}},
                      SearchCase{"group mask", "GRAFIK\\\\*.*", {"GRAFIK\\\\*.*"}},
                      SearchCase{"group mask with name", "ARCHIV\\\\B*.*", {"ARCHIV\\\\B*.*"}},
                      SearchCase{"disk mask with blank", "ARCHIV_00?\\*.*", {"ARCHIV_00?\\*.*"}},
                      SearchCase{"search text", "/fdemo", {"/fdemo"}},
                      SearchCase{"two search texts and mask",
                                 "*.exe /fspiel /fvga",
                                 {"*.exe", "/fspiel", "/fvga"}},
                      SearchCase{"search text with blank", "/fpublic_domain", {"/fpublic_domain"}},
                      SearchCase{"nothing found", "QQQQ*.*", {"QQQQ*.*"}}),
    e2e::ByName());

TEST(Search, RangesNarrowTheMasks) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    struct Want {
        const char* query;
        Names files;
    };
    for (const Want& w :
         {Want{"*.* /s100-500", {"README.TXT", "README.TXT", "README.TXT", "ZAP.MOD"}},
          Want{"README.TXT /s150-", {"README.TXT"}}, Want{"/t1994", {"README.TXT", "README.TXT"}},
          Want{"*.MOD /t-1992", {"ZAP.MOD"}}, Want{"/s1M-", {}}}) {
        model::SEARCH(model::PARSE(w.query));
        model::FINISH();
        EXPECT_EQ(names(), w.files) << w.query;
    }
}

TEST(Search, JumpToDiskAndNextMatch) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::SEARCH(model::PARSE("README.TXT"));
    model::FINISH();
    ASSERT_EQ(model::CURRENT().rows.size(), 3u);
    ASSERT_TRUE(model::ENTER()); // the first result on its disk
    Names disks;
    disks.push_back(diskid(0, model::CURRENT().disk));
    while (model::NEXTMATCH()) {
        disks.push_back(diskid(0, model::CURRENT().disk));
        EXPECT_EQ(filename(0, model::CURRENT().rows[model::CURRENT().cursor].record), "README.TXT");
    }
    // Equal names keep the order of the description in the name chain.
    EXPECT_EQ(disks, (Names{"MODS 01", "MODS 02", "BIL 1"}));
    // Back from the last disk to the results, the cursor on the last.
    ASSERT_TRUE(model::BACK());
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::SEARCH);
    EXPECT_EQ(model::CURRENT().cursor, 2u);
}

// A newer search replaces a running one: only its results are kept.
TEST(Search, NewerSearchReplacesOlder) {
    Catalogue c("", "3000");
    ASSERT_TRUE(model::START(c.dir, 0));
    model::SEARCH(model::PARSE("*.*"));
    model::WORK(1); // a slice, far from done
    model::SEARCH(model::PARSE("README.TXT"));
    model::FINISH();
    ASSERT_EQ(model::STACK.size(), 3u); // partitions, groups, one search
    for (const std::string& n : names()) {
        EXPECT_EQ(n, "README.TXT");
    }
    EXPECT_FALSE(names().empty());
}

TEST(WriteOut, CsvFieldsQuotedWhereTheyMustBe) {
    EXPECT_EQ(writeout::CSVFIELD("plain"), "plain");
    EXPECT_EQ(writeout::CSVFIELD("a,b"), "\"a,b\"");
    EXPECT_EQ(writeout::CSVFIELD("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(writeout::CSVFIELD("two\r\nlines"), "\"two\r\nlines\"");
    EXPECT_EQ(writeout::CSVFIELD(""), "");
}

TEST(WriteOut, DiskAsCsvAndAsLines) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    select("MODS 02");
    ASSERT_TRUE(model::ENTER());
    const std::string csv = c.tmp.file("out.csv");
    ASSERT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::CSV, csv), 0);
    EXPECT_EQ(e2e::read_file(csv),
              "Name,Größe,Datum,Kommentar,Disk,Ablage,Laufwerk,Gruppe\r\n"
              "README.TXT,100,06.05.1994,Lies mich auch,MODS 02,Regal 2,B:,MODS\r\n"
              "ZAP.MOD,500,01.01.1990,\"Zap, \"\"laut\"\"\",MODS 02,Regal 2,B:,MODS\r\n");
    // The lines kobdir /n writes for the disk's files.
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"MODS_02\\*.*", "/n"}, {{"KOB", c.tmp.path}}, c.tmp.path);
    ASSERT_EQ(r.code, 0);
    const std::string lines = c.tmp.file("out.txt");
    ASSERT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::LINES, lines), 0);
    EXPECT_EQ(e2e::read_file(lines), r.out);
    // A file already there is replaced whole.
    e2e::write_file(lines, std::string(5000, 'x'));
    ASSERT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::LINES, lines), 0);
    EXPECT_EQ(e2e::read_file(lines), r.out);
}

TEST(WriteOut, IntoAMissingFolderFails) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    ASSERT_TRUE(model::ENTER());
    EXPECT_NE(
        writeout::WRITE(model::CURRENT(), writeout::FORMAT::CSV, c.tmp.file("nirgends/out.csv")),
        0);
}

// Groups, disks and partitions are no file list: their rows are no file
// records, and writing one would make file lines of other records. A list
// asked for can become one when its partition closes as it is finished.
TEST(WriteOut, OnlyAFileListIsWritten) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    const std::string out = c.tmp.file("out.txt");
    EXPECT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::LINES, out), 100);
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::CSV, out), 100);
    ASSERT_TRUE(model::BACK());
    ASSERT_TRUE(model::BACK());
    ASSERT_EQ(model::CURRENT().level, model::LEVEL::PARTITIONS);
    EXPECT_EQ(writeout::WRITE(model::CURRENT(), writeout::FORMAT::LINES, out), 100);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// Damage: a chain that leaves its file or comes round again is shown up to
// the damage, with a message; the rest stays browsable.
TEST(Damage, NameChainOutOfTheFile) {
    Catalogue c(SMALL);
    // Every file's name link points past the end of FILES.
    for (int rec = 1; rec <= 6; ++rec) {
        c.patch_i32("FILES.KOB", rec * KOBFILES_SIZE + KOBFILES_NEXT_AT, 9999);
    }
    ASSERT_TRUE(model::START(c.dir, 0));
    model::SEARCH(model::PARSE("*.*"));
    model::FINISH();
    EXPECT_EQ(model::CURRENT().rows.size(), 1u);
    EXPECT_TRUE(model::SEARCHDAMAGED);
    EXPECT_NE(model::MESSAGE.find("Besch"), std::string::npos);
    model::DUPLICATES();
    model::FINISH();
    EXPECT_TRUE(model::CURRENT().rows.empty());
    // The disks' and groups' chains are whole.
    ASSERT_TRUE(model::BACK());
    ASSERT_TRUE(model::BACK());
    select("MODS");
    ASSERT_TRUE(model::ENTER());
    ASSERT_TRUE(model::ENTER());
    EXPECT_EQ(names(), (Names{"POP.MOD", "README.TXT"}));
}

TEST(Damage, GroupChainLoopsAndFileChainOfAGroup) {
    Catalogue c(SMALL);
    // Group record 1 (MODS) links to itself; its file chain leaves the file.
    c.patch_i32("GROUPS.KOB", 1 * KOBGROUPS_SIZE + KOBGROUPS_NEXT_AT, 1);
    c.patch_i32("GROUPS.KOB", 1 * KOBGROUPS_SIZE + KOBGROUPS_ERSTEDATEI_AT, -7);
    ASSERT_TRUE(model::START(c.dir, 0));
    EXPECT_NE(model::MESSAGE.find("Gruppenkette"), std::string::npos) << model::MESSAGE;
    model::FINISH();
    EXPECT_FALSE(model::CURRENT().rows.empty());
    model::STATISTICS();
    EXPECT_FALSE(model::CURRENT().rows.empty());
    // Every row can be drawn.
    for (const model::ROW& r : model::CURRENT().rows) {
        EXPECT_EQ(layout::ROWTEXT(model::CURRENT(), r, 80).size(), 80u);
    }
}

TEST(Damage, LinksToRecordsNotHeld) {
    Catalogue c(SMALL);
    // A disk's group, a file's disk and a disk's first file point nowhere.
    c.patch_i32("DISKS.KOB", 1 * KOBDISKS_SIZE + KOBDISKS_GRUPPE_AT, 500);
    c.patch_i32("FILES.KOB", 2 * KOBFILES_SIZE + KOBFILES_DISK_AT, -3);
    c.patch_i32("DISKS.KOB", 2 * KOBDISKS_SIZE + KOBDISKS_ERSTEDATEI_AT, 77777);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::FINISH();
    model::SEARCH(model::PARSE("MODS\\\\*.*"));
    model::FINISH();
    for (std::size_t i = 0; i < model::CURRENT().rows.size(); ++i) {
        model::CURRENT().cursor = i;
        EXPECT_EQ(layout::ROWTEXT(model::CURRENT(), model::CURRENT().rows[i], 80).size(), 80u);
        if (model::ENTER()) {
            ASSERT_TRUE(model::BACK());
        }
    }
    EXPECT_TRUE(model::SEARCHDAMAGED);
    model::SEARCH(model::PARSE("*.*"));
    model::FINISH();
    EXPECT_EQ(model::CURRENT().rows.size(), 6u);
    for (std::size_t i = 0; i < model::CURRENT().rows.size(); ++i) {
        model::CURRENT().cursor = i;
        if (model::ENTER()) {
            const std::vector<std::string> lines = layout::FILELINES(model::CURRENT());
            EXPECT_FALSE(lines.empty());
            ASSERT_TRUE(model::BACK());
        }
    }
}

TEST(Layout, RowsFitTheWidthAndBarsScale) {
    EXPECT_EQ(layout::BAR(0, 100, 10), std::string(10, ' '));
    EXPECT_EQ(layout::BAR(100, 100, 10), std::string(10, '\xDB'));
    EXPECT_EQ(layout::BAR(25, 100, 10), std::string(2, '\xDB') + '\xDD' + std::string(7, ' '));
    EXPECT_EQ(layout::BAR(5, 0, 4), "    ");
    EXPECT_EQ(model::SIZETEXT(1234567), "1.234.567");
    EXPECT_EQ(model::SIZETEXT(999), "999");
    EXPECT_EQ(model::SIZETEXT(-1), "...");
    EXPECT_EQ(model::DATETEXT(7, 3, 1993), "07.03.1993");
}

} // namespace

namespace {

// A partition whose FILES shrinks under the model is closed, not read.
TEST(Damage, CatalogueThatShrinks) {
    Catalogue c(SMALL);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::FINISH();
    EXPECT_FALSE(model::CHECKSHRUNK());
    ASSERT_EQ(truncate((c.dir + "FILES.KOB").c_str(), KOBFILES_SIZE * 2), 0);
    EXPECT_TRUE(model::CHECKSHRUNK());
    EXPECT_NE(model::MESSAGE.find("FILES.KOB"), std::string::npos) << model::MESSAGE;
    EXPECT_EQ(model::CURRENT().level, model::LEVEL::PARTITIONS);
    EXPECT_FALSE(model::PARTS[0].open);
    // Opened again as it is now: one file left.
    ASSERT_TRUE(model::ENTER());
    model::SEARCH(model::PARSE("*.*"));
    model::FINISH();
    EXPECT_LE(model::CURRENT().rows.size(), 1u);
}

} // namespace

namespace {

// A search and the duplicates of partition 1, reached through the
// statistics of the partitions view (whose partition is 0), while
// partition 0 shrinks: the views of partition 0 are dropped, and with them
// everything above them, the running work's view included.
TEST(Damage, ShrinkOfAnotherPartitionDropsTheRunningWorksView) {
    for (const bool dups : {false, true}) {
        SCOPED_TRACE(dups ? "duplicates" : "search");
        Catalogue c("", "3000");
        ASSERT_TRUE(model::START(c.dir, -1));
        model::FINISH();
        model::STATISTICS();
        ASSERT_EQ(model::CURRENT().partition, 0);
        // The first group line of partition 1.
        model::VIEW& stats = model::CURRENT();
        std::size_t at = 0;
        while (at < stats.rows.size() && stats.rows[at].n != 1) {
            ++at;
        }
        ASSERT_LT(at, stats.rows.size());
        stats.cursor = at;
        ASSERT_TRUE(model::ENTER());
        ASSERT_EQ(model::CURRENT().partition, 1);
        if (dups) {
            model::DUPLICATES();
            ASSERT_TRUE(model::DUPSRUNNING);
        } else {
            model::SEARCH(model::PARSE("*.*"));
            ASSERT_TRUE(model::SEARCHING);
        }
        ASSERT_EQ(truncate((c.dir + "FILES.KOB").c_str(), KOBFILES_SIZE * 2), 0);
        EXPECT_TRUE(model::CHECKSHRUNK());
        EXPECT_EQ(model::STACK.size(), 1u);
        // Nothing runs on for a view that is gone.
        EXPECT_FALSE(model::SEARCHING);
        EXPECT_FALSE(model::DUPSRUNNING);
        model::FINISH();
        EXPECT_EQ(model::CURRENT().level, model::LEVEL::PARTITIONS);
    }
}

} // namespace

namespace {

// The message about a group's damaged chain names the group as the screen
// shows catalogue text: its CP437 short name in UTF-8, like every message.
TEST(Damage, MessageNamesTheGroupInUtf8) {
    Catalogue c(R"(partition 0 | Umlaute
group ÜBUNG | Übungen
disk Ü 1
file A.TXT | 1 | 01.01.1990
)");
    c.patch_i32("GROUPS.KOB", 1 * KOBGROUPS_SIZE + KOBGROUPS_ERSTEDATEI_AT, 99999);
    ASSERT_TRUE(model::START(c.dir, 0));
    model::FINISH();
    EXPECT_NE(model::MESSAGE.find("Gruppe \xC3\x9C"
                                  "BUNG;"),
              std::string::npos)
        << model::MESSAGE;
}

} // namespace

namespace {

// FILES cut short while a slice of work reads it, before any look at the
// directory could see it: the read that faults ends that slice only, and
// the partition is closed as when the shrink is seen beforehand.
TEST(Damage, CatalogueThatShrinksUnderASliceOfWork) {
    for (const char* work : {"search", "duplicates", "counting"}) {
        SCOPED_TRACE(work);
        Catalogue c("", "3000");
        ASSERT_TRUE(model::START(c.dir, 0));
        const std::string w = work;
        if (w == "search") {
            model::SEARCH(model::PARSE("*.* /fnirgends"));
        } else if (w == "duplicates") {
            model::DUPLICATES();
        }
        ASSERT_TRUE(model::BUSY());
        ASSERT_EQ(truncate((c.dir + "FILES.KOB").c_str(), KOBFILES_SIZE * 2), 0);
        model::FINISH();
        EXPECT_FALSE(model::BUSY());
        EXPECT_FALSE(model::PARTS[0].open);
        EXPECT_EQ(model::STACK.size(), 1u);
        EXPECT_NE(model::MESSAGE.find("FILES.KOB"), std::string::npos) << model::MESSAGE;
    }
}

} // namespace
