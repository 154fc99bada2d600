// The catalogue builder: what it writes is read back through the access unit
// (and, for the layout, byte by byte at the offsets of the record types), and
// every chain, backward link, up-link and alphabet table is compared with what
// the description asks for.
#include "lib/kobunit.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace {

using Links = std::vector<std::int32_t>;

// One partition held in memory: the three chain starts, the three alphabet tables and the records
// of the three files. Record 0 stays in the vectors, so a link can be used as an index without any
// shift; a link of 0 means "no record".
struct Partition {
    std::int32_t ganf = 0, danf = 0, fanf = 0;
    std::int32_t gabc[27] = {}, dabc[27] = {}, fabc[27] = {};
    std::vector<KOBGROUPS_TYP> g;
    std::vector<KOBDISKS_TYP> d;
    std::vector<KOBFILES_TYP> f;
};

// Expects a file that is already open and closes it again, so a caller opens it anew for a second
// reading. The vector gets its full length from RECORDCOUNT first, then one READ fills each
// element in file order, beginning with record 0.
template <class T> std::vector<T> read_all(kobunit::RECORDFILE& file) {
    std::vector<T> v(static_cast<std::size_t>(kobunit::RECORDCOUNT(file)));
    kobunit::SEEK(file, 0);
    for (T& r : v) {
        kobunit::READ(file, r);
    }
    kobunit::CLOSE(file);
    return v;
}

// The access unit keeps its state in globals, so the order counts: START, then folder and
// partition, then INITANFANGUNDABC, which needs both to find the right files. Starts and tables
// are copied into the result, so that a later load of another partition leaves this one as it was.
Partition load(const std::string& dir, int p = 0) {
    kobunit::START();
    kobunit::SETKOBDIR(dir + "/");
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
    kobunit::INITANFANGUNDABC();
    Partition c;
    c.ganf = kobunit::KOBGROUPSANFANG;
    c.danf = kobunit::KOBDISKSANFANG;
    c.fanf = kobunit::KOBFILESANFANG;
    // Slot 0 is copied too, although the letters take slots 1 to 26; the tables keep the shape
    // they have in the unit.
    for (int i = 0; i < 27; ++i) {
        c.gabc[i] = kobunit::KOBGROUPSABC[i];
        c.dabc[i] = kobunit::KOBDISKSABC[i];
        c.fabc[i] = kobunit::KOBFILESABC[i];
    }
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
    kobunit::OPENKOBFILES();
    c.g = read_all<KOBGROUPS_TYP>(kobunit::KOBGROUPS);
    c.d = read_all<KOBDISKS_TYP>(kobunit::KOBDISKS);
    c.f = read_all<KOBFILES_TYP>(kobunit::KOBFILES);
    return c;
}

// Follows a chain from start; each record's backward link must point to the
// one before it.
template <class R, class Next, class Prev>
Links chain(const std::vector<R>& recs, std::int32_t start, Next next, Prev prev) {
    Links out;
    // 0 ends a chain and is also the backward link of its first record, so the first comparison
    // needs no special case. A start of 0 gives an empty list.
    std::int32_t before = 0;
    for (std::int32_t r = start; r != 0; r = next(recs[static_cast<std::size_t>(r)])) {
        // The check stands before the first use of r as an index, and the loop's step then indexes
        // with the same checked r. A chain without repeats cannot hold more entries than the file
        // has records, so a longer one must be going round; without this limit a looped link would
        // never end the test. The part walked so far is still returned.
        if (r < 0 || static_cast<std::size_t>(r) >= recs.size() || out.size() > recs.size()) {
            ADD_FAILURE() << "link " << r << " leads outside the file or round in a loop";
            break;
        }
        EXPECT_EQ(prev(recs[static_cast<std::size_t>(r)]), before) << "backward link of " << r;
        out.push_back(r);
        before = r;
    }
    return out;
}

// The start comes from SYS.KOB and the links from the group records. The chain gives record
// numbers in key order, which the tests compare with a list written out by hand.
Links group_chain(const Partition& c) {
    return chain(
        c.g, c.ganf, [](auto& r) { return r.NEXT; }, [](auto& r) { return r.PREV; });
}
Links disk_chain(const Partition& c) {
    return chain(
        c.d, c.danf, [](auto& r) { return r.NEXT; }, [](auto& r) { return r.PREV; });
}
Links file_chain(const Partition& c) {
    return chain(
        c.f, c.fanf, [](auto& r) { return r.NEXT; }, [](auto& r) { return r.PREV; });
}
// A disk record lies on two chains at once: the global one through NEXT and PREV, and that of its
// group through GRUPPENDISKNEXT and GRUPPENDISKPREV. The start is in the group record, and g must
// be a record number of the loaded partition.
Links disks_of_group(const Partition& c, std::int32_t g) {
    return chain(
        c.d, c.g[g].ERSTEDISK, [](auto& r) { return r.GRUPPENDISKNEXT; },
        [](auto& r) { return r.GRUPPENDISKPREV; });
}
// A file record carries three pairs of links, for the global chain, its group and its disk. This
// walk takes the group pair and so crosses from one disk of the group to another.
Links files_of_group(const Partition& c, std::int32_t g) {
    return chain(
        c.f, c.g[g].ERSTEDATEI, [](auto& r) { return r.GROUPNEXT; },
        [](auto& r) { return r.GROUPPREV; });
}
Links files_of_disk(const Partition& c, std::int32_t d) {
    return chain(
        c.f, c.d[d].ERSTEDATEI, [](auto& r) { return r.DISKNEXT; },
        [](auto& r) { return r.DISKPREV; });
}

// The alphabet table as letter -> record, leaving out the zero entries.
std::map<char, std::int32_t> letters(const std::int32_t* table) {
    // Slot i belongs to the character 64 + i, so slot 1 is 'A' and slot 26 is 'Z'. Slot 0 stands
    // for no letter and is passed over.
    std::map<char, std::int32_t> m;
    for (int i = 1; i <= 26; ++i) {
        if (table[i] != 0) {
            m[static_cast<char>(64 + i)] = table[i];
        }
    }
    return m;
}

// Reads four bytes, lowest first; at + 3 must lie inside the string. The casts to unsigned char
// keep bytes from 0x80 up from being widened as negative numbers, and the top byte is shifted as
// unsigned so that it may reach the sign bit. The bytes 70 11 01 00 give 0x11170 = 70000.
std::int32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
        static_cast<unsigned char>(bytes[at + 2]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

// Runs the builder with an empty environment and hands back exit code and both outputs without
// judging them, so that runs meant to fail can be examined. make_catalogue is for runs that must
// succeed.
e2e::Result mkkob(const std::vector<std::string>& args, const std::string& cwd) {
    return e2e::run(e2e::mkkob_bin(), args, {}, cwd);
}

// Groups in description order MODS, ABC; disks MODS 001, ABC 1, ABC 0; files
// ZOO.MOD, ALPHA.MOD, BETA.EXE, ALPHA.MOD, ZETA.TXT: record order and key
// order differ everywhere, and one name stands on two disks.
const char* const SMALL = R"(# a small catalogue
partition 0 | Hauptkatalog
group MODS | Musikmodule
disk MODS 001 | A | Box 1
file ZOO.MOD | 12345 | 01.02.1994 | Schöne Musik
file ALPHA.MOD | 100 | 03.04.1993 | Alpha
group ABC | Anfang
disk ABC 1 | B | Regal
file BETA.EXE | 70000 | 05.06.1991 | Beta
file ALPHA.MOD | 7 | 01.01.1991 | Zweites Alpha
disk ABC 0 | 3
file ZETA.TXT | 1 | 01.01.1990
)";

// GoogleTest makes a new fixture object for each test, so each one gets its own folder and a
// freshly built catalogue. A test may therefore damage the files without harm to the next.
struct Small : ::testing::Test {
    e2e::TempDir t;
    std::string dir;
    void SetUp() override {
        dir = t.file("kat");
        e2e::make_catalogue(dir, SMALL);
    }
};

TEST_F(Small, RecordsInDescriptionOrderAfterTheFiller) {
    Partition c = load(dir);
    // The sizes are the described records plus the filler at 0: 2 + 1 groups, 3 + 1 disks, 5 + 1
    // files. They are asserted, not just expected, because the lines below index into the vectors.
    ASSERT_EQ(c.g.size(), 3u);
    ASSERT_EQ(c.d.size(), 4u);
    ASSERT_EQ(c.f.size(), 6u);
    EXPECT_EQ(c.g[1].KURZNAME, "MODS");
    EXPECT_EQ(c.g[1].NAME, "Musikmodule");
    EXPECT_EQ(c.g[2].KURZNAME, "ABC");
    EXPECT_EQ(c.d[1].ID, "MODS 001");
    EXPECT_EQ(c.d[1].ABLAGE, "Box 1");
    EXPECT_EQ(c.d[2].ID, "ABC 1");
    EXPECT_EQ(c.d[3].ID, "ABC 0");
    EXPECT_EQ(c.d[3].ABLAGE, "");
    // A drive may be given as a letter or as a number: A becomes 1, B becomes 2, and the plain 3
    // of ABC 0 stays 3.
    EXPECT_EQ(c.d[1].LAUFWERK, 1);
    EXPECT_EQ(c.d[2].LAUFWERK, 2);
    EXPECT_EQ(c.d[3].LAUFWERK, 3);
    const char* names[] = {"ZOO.MOD", "ALPHA.MOD", "BETA.EXE", "ALPHA.MOD", "ZETA.TXT"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.f[i + 1].NAME, names[i]);
    }
    EXPECT_EQ(c.f[1].KOMMENTAR, "Sch\x94ne Musik");
    EXPECT_EQ(c.f[1].GROESSE, 12345);
    EXPECT_EQ(c.f[1].TAG, 1);
    EXPECT_EQ(c.f[1].MONAT, 2);
    EXPECT_EQ(c.f[1].JAHR, 1994);
    EXPECT_EQ(c.f[5].KOMMENTAR, "");
    // Record 0 is none of the described records.
    for (const char* n : names) {
        EXPECT_NE(c.f[0].NAME, n);
    }
    EXPECT_NE(c.g[0].KURZNAME, "MODS");
    EXPECT_NE(c.g[0].KURZNAME, "ABC");
}

// By name the files run ALPHA.MOD, ALPHA.MOD, BETA.EXE, ZETA.TXT, ZOO.MOD. The two equal names are
// records 2 and 4 and keep that order, which gives 2, 4, 3, 5, 1. For the disks, ABC 0 (record 3)
// comes before ABC 1 (record 2).
TEST_F(Small, GlobalChainsInKeyOrderWithStableTies) {
    Partition c = load(dir);
    EXPECT_EQ(group_chain(c), (Links{2, 1}));
    EXPECT_EQ(disk_chain(c), (Links{3, 2, 1}));
    EXPECT_EQ(file_chain(c), (Links{2, 4, 3, 5, 1}));
}

// An entry names the first record of the chain that begins with its letter, not the first in the
// file: Z leads to 5 because ZETA.TXT sorts before ZOO.MOD, record 1, and the disks' A leads to 3
// because ABC 0 sorts before ABC 1.
TEST_F(Small, AlphabetTables) {
    Partition c = load(dir);
    EXPECT_EQ(letters(c.gabc), (std::map<char, std::int32_t>{{'A', 2}, {'M', 1}}));
    EXPECT_EQ(letters(c.dabc), (std::map<char, std::int32_t>{{'A', 3}, {'M', 1}}));
    EXPECT_EQ(letters(c.fabc), (std::map<char, std::int32_t>{{'A', 2}, {'B', 3}, {'Z', 5}}));
}

TEST_F(Small, GroupAndDiskChainsAndUpLinks) {
    Partition c = load(dir);
    EXPECT_EQ(disks_of_group(c, 1), (Links{1}));
    EXPECT_EQ(disks_of_group(c, 2), (Links{3, 2}));
    EXPECT_EQ(files_of_group(c, 1), (Links{2, 1}));
    // The group's file chain follows the names and not the disks: ZETA.TXT, record 5, comes last
    // although its disk ABC 0 is the first on the group's disk chain.
    EXPECT_EQ(files_of_group(c, 2), (Links{4, 3, 5}));
    EXPECT_EQ(files_of_disk(c, 1), (Links{2, 1}));
    EXPECT_EQ(files_of_disk(c, 2), (Links{4, 3}));
    EXPECT_EQ(files_of_disk(c, 3), (Links{5}));
    EXPECT_EQ(c.d[1].GRUPPE, 1);
    EXPECT_EQ(c.d[2].GRUPPE, 2);
    EXPECT_EQ(c.d[3].GRUPPE, 2);
    const std::int32_t disk_of[] = {1, 1, 2, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.f[i + 1].DISK, disk_of[i]) << "file " << i + 1;
    }
}

// The same facts read straight from the bytes at the offsets of the record
// types, so that a layout fault shared by builder and reader shows.
TEST_F(Small, BytesAtTheirOffsets) {
    const std::string sys = e2e::read_file(dir + "/SYS.KOB");
    const std::string grp = e2e::read_file(dir + "/GROUPS.KOB");
    const std::string dsk = e2e::read_file(dir + "/DISKS.KOB");
    const std::string fil = e2e::read_file(dir + "/FILES.KOB");
    const std::string inf = e2e::read_file(dir + "/PARTINFO.KOB");
    // SYS.KOB is three starts of 4 bytes and three tables of 27 entries of 4 bytes: 12 + 3 * 108 =
    // 336. The tables thus begin at 12, 120 and 228. The other sizes are record count, filler
    // included, times record length.
    ASSERT_EQ(sys.size(), 336u);
    ASSERT_EQ(grp.size(), 3u * 76);
    ASSERT_EQ(dsk.size(), 4u * 72);
    ASSERT_EQ(fil.size(), 6u * 141);
    ASSERT_EQ(inf.size(), 10u * 1185);
    EXPECT_EQ(le32(sys, 0), 2);            // first group
    EXPECT_EQ(le32(sys, 4), 3);            // first disk
    EXPECT_EQ(le32(sys, 8), 2);            // first file
    EXPECT_EQ(le32(sys, 12 + 4 * 13), 1);  // groups, letter M
    EXPECT_EQ(le32(sys, 120 + 4 * 1), 3);  // disks, letter A
    EXPECT_EQ(le32(sys, 228 + 4 * 26), 5); // files, letter Z
    const std::size_t g2 = 2 * 76;
    // A text is a length byte followed by its characters. The literal is split after that byte
    // because a hex escape takes in all hex digits that follow, and the A of "Anfang" would be one
    // of them.
    EXPECT_EQ(grp.substr(g2 + 2, 7), "\x06"
                                     "Anfang");
    EXPECT_EQ(grp.substr(g2 + 43, 4), "\x03"
                                      "ABC");
    EXPECT_EQ(le32(grp, g2 + 52), 2);     // ANZAHLDISKS
    // The group's size is the sum over the files of both its disks: 70000 + 7 + 1.
    EXPECT_EQ(le32(grp, g2 + 56), 70008); // GESAMTGROESSE
    EXPECT_EQ(le32(grp, g2 + 60), 0);     // PREV
    EXPECT_EQ(le32(grp, g2 + 64), 1);     // NEXT
    EXPECT_EQ(le32(grp, g2 + 68), 3);     // ERSTEDISK
    EXPECT_EQ(le32(grp, g2 + 72), 4);     // ERSTEDATEI
    const std::size_t d2 = 2 * 72;
    EXPECT_EQ(dsk.substr(d2 + 2, 6), "\x05"
                                     "ABC 1");
    EXPECT_EQ(le32(dsk, d2 + 27), 2); // GRUPPE
    EXPECT_EQ(le32(dsk, d2 + 31), 3); // PREV
    EXPECT_EQ(le32(dsk, d2 + 35), 1); // NEXT
    EXPECT_EQ(dsk[d2 + 39], 2);       // LAUFWERK
    EXPECT_EQ(dsk[d2 + 40], 0);
    EXPECT_EQ(le32(dsk, d2 + 41), 3); // GRUPPENDISKPREV
    EXPECT_EQ(le32(dsk, d2 + 45), 0); // GRUPPENDISKNEXT
    EXPECT_EQ(le32(dsk, d2 + 49), 4); // ERSTEDATEI
    EXPECT_EQ(dsk.substr(d2 + 53, 6), "\x05"
                                      "Regal");
    const std::size_t f4 = 4 * 141;
    EXPECT_EQ(fil.substr(f4 + 2, 10), "\x09"
                                      "ALPHA.MOD");
    EXPECT_EQ(fil.substr(f4 + 15, 14), "\x0d"
                                       "Zweites Alpha");
    EXPECT_EQ(le32(fil, f4 + 95), 7);
    // Day, month and year take two bytes each, low byte first: 1, 1 and 1991 = 0x07C7. The length
    // 6 is given because the string would otherwise end at the first zero byte.
    EXPECT_EQ(fil.substr(f4 + 99, 6), std::string("\x01\x00\x01\x00\xc7\x07", 6));
    // Record 4 is the second ALPHA.MOD. On the global chain it follows the first one, record 2,
    // but it heads the chains of its disk and of its group, so DISKPREV and GROUPPREV are 0.
    EXPECT_EQ(le32(fil, f4 + 105), 2); // PREV
    EXPECT_EQ(le32(fil, f4 + 109), 3); // NEXT
    EXPECT_EQ(le32(fil, f4 + 113), 0); // DISKPREV
    EXPECT_EQ(le32(fil, f4 + 117), 3); // DISKNEXT
    EXPECT_EQ(le32(fil, f4 + 129), 0); // GROUPPREV
    EXPECT_EQ(le32(fil, f4 + 133), 3); // GROUPNEXT
    EXPECT_EQ(le32(fil, f4 + 137), 2); // DISK
    EXPECT_EQ(inf.substr(0, 13), "\x0c"
                                 "Hauptkatalog");
    // Partitions 1 to 9 have no description here, so the length byte at the start of each of their
    // records is 0.
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(inf[k * 1185], 0) << "description of partition " << k;
    }
}

struct TextField {
    const char* name;
    const char* file;
    // size is the length of a whole record and offset the place of the text's length byte in it.
    // capacity counts the characters alone, so the field takes capacity + 1 bytes.
    std::size_t size, offset, capacity;
};

// GoogleTest finds this overload by the type of the parameter and shows the name in its messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const TextField& f, std::ostream* os) {
    *os << f.name;
}

// Small already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class UnusedTextBytes : public Small, public ::testing::WithParamInterface<TextField> {};

// The bytes behind each text are garbage, never zero, and come from the seed.
TEST_P(UnusedTextBytes, CarrySeededGarbage) {
    const TextField& f = GetParam();
    e2e::TempDir other;
    e2e::write_file(t.file("small.txt"), SMALL);
    // The same description is built once more with seed 2, while the fixture's catalogue was built
    // without naming a seed. Whatever differs between the two must come from the seed.
    ASSERT_EQ(mkkob({"--seed", "2", t.file("small.txt"), other.file("kat")}, t.path).code, 0);
    const std::string a = e2e::read_file(dir + "/" + f.file);
    const std::string b = e2e::read_file(other.file("kat") + "/" + f.file);
    ASSERT_EQ(a.size(), b.size());
    std::set<unsigned char> seen;
    bool differs = false;
    for (std::size_t rec = 0; rec * f.size < a.size(); ++rec) {
        const std::size_t at = rec * f.size + f.offset;
        const std::size_t len = static_cast<unsigned char>(a[at]);
        // A length above the capacity would leave the loop below with no bytes to look at, so the
        // test stops here.
        ASSERT_LE(len, f.capacity);
        // The seed may change only what lies behind the text: the length byte and the characters
        // must be equal in both catalogues, in the filler record as well.
        EXPECT_EQ(a.substr(at, len + 1), b.substr(at, len + 1)) << f.file << " record " << rec;
        // Runs from the first byte after the text to the last byte of the field. For the short
        // name "ABC" in group record 2, at is 2 * 76 + 43 = 195 and k goes from 199 to 203, five
        // bytes. A full field gives none, which is why variety and difference are judged over the
        // whole file.
        for (std::size_t k = at + 1 + len; k <= at + f.capacity; ++k) {
            EXPECT_NE(a[k], 0) << f.file << " record " << rec << " byte " << k - at;
            seen.insert(static_cast<unsigned char>(a[k]));
            differs = differs || a[k] != b[k];
        }
    }
    // More than three different values rule out a single fill byte repeated everywhere.
    EXPECT_GT(seen.size(), 3u) << f.file;
    EXPECT_TRUE(differs) << f.file << ": the seed changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Small, UnusedTextBytes,
    ::testing::Values(TextField{"GroupName", "GROUPS.KOB", 76, 2, 40},
                      TextField{"GroupShortName", "GROUPS.KOB", 76, 43, 8},
                      TextField{"DiskId", "DISKS.KOB", 72, 2, 20},
                      TextField{"DiskPlace", "DISKS.KOB", 72, 53, 10},
                      TextField{"FileName", "FILES.KOB", 141, 2, 12},
                      TextField{"FileComment", "FILES.KOB", 141, 15, 79},
                      TextField{"PartitionDescription", "PARTINFO.KOB", 1185, 0, 60}),
    [](const ::testing::TestParamInfo<TextField>& info) { return std::string(info.param.name); });

// The listing follows the chains, not the record order, so ABC comes before MODS. It also brings
// the fields into one form: drive 3 appears as C, and a place or comment that is empty is left off
// with its separator.
TEST_F(Small, CheckListsInChainOrderAndPasses) {
    e2e::Result r = mkkob({"--check", dir}, t.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "partition 0 | Hauptkatalog\n"
                     "group ABC | Anfang\n"
                     "disk ABC 0 | C\n"
                     "file ZETA.TXT | 1 | 01.01.1990\n"
                     "disk ABC 1 | B | Regal\n"
                     "file ALPHA.MOD | 7 | 01.01.1991 | Zweites Alpha\n"
                     "file BETA.EXE | 70000 | 05.06.1991 | Beta\n"
                     "group MODS | Musikmodule\n"
                     "disk MODS 001 | A | Box 1\n"
                     "file ALPHA.MOD | 100 | 03.04.1993 | Alpha\n"
                     "file ZOO.MOD | 12345 | 01.02.1994 | Schöne Musik\n");
    // The listing is a description of the same catalogue.
    e2e::write_file(t.file("again.txt"), r.out);
    // Built from the listing, the records get other numbers than in the first catalogue, since
    // they now stand in key order. Only the second listing can be compared, and it must repeat the
    // first exactly.
    ASSERT_EQ(mkkob({t.file("again.txt"), t.file("again")}, t.path).code, 0);
    e2e::Result again = mkkob({"--check", t.file("again")}, t.path);
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out, r.out);
}

// Faults put into a sound catalogue, each at its offset; --check names it.
struct FaultCase {
    const char* file;
    // The place in the file is record number * record length + offset of the field: PREV of file
    // record 4 is at 4 * 141 + 105 = 669. The int32 there is overwritten with value, and message
    // is a part of the error text expected.
    std::size_t at;
    std::int32_t value;
    const char* message;
};

void PrintTo(const FaultCase& k, std::ostream* os) {
    *os << k.message;
}

// Each row replaces one link or table entry by a number that is wrong for the small catalogue. In
// the last row the first file becomes 4 instead of 2; the walk from there still reaches 3, 5 and
// 1, but record 2 is left on no chain.
const FaultCase FAULT_CASES[] = {
    {"FILES.KOB", 4 * 141 + 105, 0, "file chain: record 4 has PREV 0, should be 2"},
    {"FILES.KOB", 2 * 141 + 109, 2, "file chain: record 2 comes round a second time"},
    {"FILES.KOB", 5 * 141 + 137, 1, "has DISK 1"},
    {"FILES.KOB", 1 * 141 + 113, 5, "of disk 1 \"MODS 001\": record 1 has PREV 5"},
    {"FILES.KOB", 3 * 141 + 133, 0, "is on no group's file chain"},
    {"DISKS.KOB", 2 * 72 + 27, 1, "has GRUPPE 1"},
    {"DISKS.KOB", 3 * 72 + 45, 0, "disk 2 \"ABC 1\" is on no group's disk chain"},
    {"GROUPS.KOB", 1 * 76 + 64, 9, "link 9 after record 1 is outside records 1..2"},
    {"SYS.KOB", 12 + 4 * 13, 2, "group alphabet table, letter M: 2, should be 1"},
    {"SYS.KOB", 228 + 4 * 3, 1, "file alphabet table, letter C: 1, should be 0"},
    {"SYS.KOB", 8, 4, "file record 2 \"ALPHA.MOD\" is on no chain"},
};

class SmallFault : public Small, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SmallFault, CheckNamesIt) {
    const FaultCase& k = GetParam();
    std::string bytes = e2e::read_file(dir + "/" + k.file);
    // Writes the value lowest byte first, the order le32 reads. Through the unsigned type the
    // shift only moves bits, whatever the sign: 9 becomes 09 00 00 00.
    for (int i = 0; i < 4; ++i) {
        bytes[k.at + i] = static_cast<char>(static_cast<std::uint32_t>(k.value) >> (8 * i));
    }
    e2e::write_file(dir + "/" + k.file, bytes);
    e2e::Result r = mkkob({"--check", dir, "--quiet"}, t.path);
    EXPECT_EQ(r.code, 1);
    // The message is looked for anywhere in the output because one wrong link can break several
    // rules at once. The next check ties the start of the output to the folder and partition.
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("mkkob: " + dir + ": partition 0: ", 0), 0u) << r.err;
}

// The test names are made from the messages, so two rows must not have messages with the same
// words.
INSTANTIATE_TEST_SUITE_P(Table, SmallFault, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return e2e::case_name(info.param.message);
                         });

// One byte is cut from the six records of 141 bytes, which leaves 845, no multiple of the record
// length.
TEST_F(Small, CheckFindsARecordFileThatEndsInPartOfARecord) {
    std::filesystem::resize_file(dir + "/FILES.KOB", 6 * 141 - 1);
    e2e::Result r = mkkob({"--check", dir, "--quiet"}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("FILES.KOB ends in part of a record (845 bytes)"), std::string::npos)
        << r.err;
}

TEST(Mkkob, SameNameOnSeveralDisksAndSameIdInSeveralGroups) {
    e2e::TempDir t;
    e2e::make_catalogue(t.path, R"(group SPIELE | Spiele
disk DISK 1
file README.TXT | 1 | 01.01.1990 | eins
file AAA.EXE | 2 | 01.01.1990
disk DISK 2
file README.TXT | 3 | 01.01.1990 | zwei
group TOOLS | Werkzeuge
disk DISK 1
file README.TXT | 4 | 01.01.1990 | drei
)");
    Partition c = load(t.path);
    // AAA.EXE is record 2, and the three README.TXT are 1, 3 and 4, kept in record order. The
    // letter R therefore leads to 1. In the same way the two disks named DISK 1, records 1 and 3,
    // both come before DISK 2, record 2.
    EXPECT_EQ(file_chain(c), (Links{2, 1, 3, 4}));
    EXPECT_EQ(c.fabc['R' - 64], 1);
    EXPECT_EQ(disk_chain(c), (Links{1, 3, 2}));
    EXPECT_EQ(disks_of_group(c, 1), (Links{1, 2}));
    EXPECT_EQ(disks_of_group(c, 2), (Links{3}));
    EXPECT_EQ(files_of_group(c, 1), (Links{2, 1, 3}));
    EXPECT_EQ(files_of_group(c, 2), (Links{4}));
    EXPECT_EQ(files_of_disk(c, 2), (Links{3}));
    EXPECT_EQ(files_of_disk(c, 3), (Links{4}));
    EXPECT_EQ(c.d[3].GRUPPE, 2);
}

// Each case is one comment field of the description and the CP437 bytes it
// must give.
TEST(Mkkob, EscapesAndCodePage) {
    struct Case {
        const char* field;
        std::string bytes;
    };
    // A backslash that begins no known escape stays as it is, so DOS paths need no doubling;
    // \XTREE is untouched because only the small x starts a hex escape. Blanks at the ends of a
    // field are dropped, and \s keeps one. The bytes with a zero among them are given with their
    // length.
    const std::vector<Case> cases = {
        {R"(a\|b)", "a|b"},
        {R"(a\\b)", "a\\b"},
        {R"(\sx\s)", " x "},
        {R"(\x41\xff\x00)", std::string("A\xff\0", 3)},
        {R"(C:\DOS\)", "C:\\DOS\\"},
        {R"(C:\XTREE\)", "C:\\XTREE\\"},
        {R"(\\x41)", "\\x41"},
        {"äöüÄÖÜß é", "\x84\x94\x81\x8e\x99\x9a\xe1 \x82"},
        {"  innen  zwei  ", "innen  zwei"},
        {"", ""},
    };
    std::string desc = "group G | Gruppe\ndisk D\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case becomes one file line in the order of the table, so case i is read back from
        // record i + 1, after the filler.
        desc += "file F" + std::to_string(i + 10) + " | 1 | 01.01.1990 | " + cases[i].field + "\n";
    }
    e2e::TempDir t;
    e2e::make_catalogue(t.path, desc);
    Partition c = load(t.path);
    ASSERT_EQ(c.f.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(c.f[i + 1].KOMMENTAR, cases[i].bytes) << cases[i].field;
    }
}

// Each text has exactly the longest length allowed, and the numbers sit at the ends of their
// ranges. The limit counts characters after conversion: ÄBCDEFGH is 9 bytes in UTF-8 but 8 in
// CP437, so it fits. The drives 26 and z: mean the same, and the date 0.0.0 is accepted.
TEST(Mkkob, FieldsAtTheirLimits) {
    e2e::TempDir t;
    e2e::make_catalogue(t.path, R"(group ÄBCDEFGH | 1234567890123456789012345678901234567890
disk 12345678901234567890 | 26 | ABCDEFGHIJ
disk D2 | z:
file 12345678.123 | -2147483648 | 31.12.32767 | 1234567890123456789012345678901234567890123456789012345678901234567890123456789
file X | 2147483647 | 0.0.0
partinfo 9 | 123456789012345678901234567890123456789012345678901234567890
)");
    Partition c = load(t.path);
    EXPECT_EQ(c.g[1].KURZNAME, "\x8e"
                               "BCDEFGH");
    EXPECT_EQ(c.g[1].NAME.size(), 40u);
    EXPECT_EQ(c.d[1].ID.size(), 20u);
    EXPECT_EQ(c.d[1].LAUFWERK, 26);
    EXPECT_EQ(c.d[2].LAUFWERK, 26);
    EXPECT_EQ(c.d[1].ABLAGE, "ABCDEFGHIJ");
    EXPECT_EQ(c.f[1].NAME, "12345678.123");
    EXPECT_EQ(c.f[1].GROESSE, INT32_MIN);
    EXPECT_EQ(c.f[1].JAHR, 32767);
    EXPECT_EQ(c.f[1].KOMMENTAR.size(), 79u);
    EXPECT_EQ(c.f[2].GROESSE, INT32_MAX);
    EXPECT_EQ(c.f[2].TAG, 0);
    EXPECT_EQ(c.gabc[1], 0) << "Ä is no letter A..Z";
    // The partition descriptions are no part of what load collects, so the unit is started again
    // and reads PARTINFO.KOB from the same folder.
    kobunit::START();
    kobunit::SETKOBDIR(t.path + "/");
    kobunit::READPARTINFO();
    EXPECT_EQ(kobunit::PARTINFO[9].D.BEZEICHNUNG.size(), 60u);
}

struct DescErrorCase {
    const char* text;
    int line;
    const char* message;
};

void PrintTo(const DescErrorCase& k, std::ostream* os) {
    *os << k.message;
}

// The fault stands on the last line of each text, so the lines before it must be accepted for the
// expected number to come out.
const DescErrorCase DESC_ERROR_CASES[] = {
    {"group G\nfile A | 1 | 01.01.1990\n", 2, "file before the first disk"},
    {"disk D\n", 1, "disk before the first group"},
    {"# c\n\ngruppe G\n", 3, "unknown keyword \"gruppe\""},
    {"groupG | x\n", 1, "unknown keyword \"groupG\""},
    {"group 123456789\n", 1, "KURZNAME \"123456789\" is 9 characters long, at most 8 fit"},
    {"group G\ndisk D\nfile A | 1 | 1.1\n", 3, "date \"1.1\" is not DD.MM.YYYY"},
    {"group G\ndisk D\nfile A | 2147483648 | 1.1.1990\n", 3,
     "size \"2147483648\" is no int32 number"},
    {"group G\ndisk D\nfile A | 1\n", 3, "too few fields"},
    {"group G\ndisk D\nfile A | 1 | 1.1.1990 | x | y\n", 3, "too many fields"},
    {"group G\ndisk D | AB\n", 2, "drive \"AB\" is no letter and no number"},
    {"partition 10\n", 1, "partition \"10\" is no digit 0..9"},
    {"partition 1 | a\npartinfo 1 | b\n", 2, "partition 1 is described twice"},
    {"group G | \\xZ1\n", 1, "\\x needs two hex digits"},
    {"group G | Euro €\n", 1, "without a CP437 form"},
    {"group G | \xff\xfe\n", 1, "no UTF-8"},
    {"nopartinfo 1\n", 1, "nopartinfo takes no fields"},
};

class DescriptionError : public ::testing::TestWithParam<DescErrorCase> {};

// The output must be a single line that starts with file and line number, as editors and build
// tools expect it. The builder stops at the first fault, and it must find it before it creates the
// output folder.
TEST_P(DescriptionError, NamesTheFileAndLine) {
    const DescErrorCase& k = GetParam();
    e2e::TempDir t;
    const std::string desc = t.file("katalog.txt");
    e2e::write_file(desc, k.text);
    e2e::Result r = mkkob({desc, t.file("out")}, t.path);
    EXPECT_EQ(r.code, 1);
    const std::string prefix = "mkkob: " + desc + ":" + std::to_string(k.line) + ": ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(t.file("out"))) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Table, DescriptionError, ::testing::ValuesIn(DESC_ERROR_CASES),
                         [](const ::testing::TestParamInfo<DescErrorCase>& info) {
                             return e2e::case_name(info.param.message);
                         });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// Exit code 2 stands for a wrong command line, where 1 stands for a fault in the description or
// the catalogue. A script can tell the two apart.
TEST_P(UsageError, IsExitCodeTwo) {
    e2e::TempDir t;
    e2e::Result r = mkkob(GetParam().args, t.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("mkkob: ", 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Mkkob, UsageError,
                         ::testing::Values(UsageCase{"NoArguments", {}},
                                           UsageCase{"OnlyOne", {"only-one"}},
                                           UsageCase{"RandomNotANumber", {"--random", "x", "d"}},
                                           UsageCase{"UnknownOption", {"--bogus"}},
                                           UsageCase{"CheckWithoutFolder", {"--check"}},
                                           UsageCase{"RandomWithoutFolder", {"--random", "5"}}),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Mkkob, ErrorsAndHelp) {
    e2e::TempDir t;
    e2e::Result r = mkkob({"--check", t.path}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no catalogue partition"), std::string::npos) << r.err;
    // Here the description is a folder: it exists, but its contents cannot be read as a file. It
    // must give the same message as the missing file below.
    r = mkkob({t.path, t.file("out")}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mkkob: " + t.path + ": cannot read the description\n");
    r = mkkob({t.file("nosuch.txt"), t.file("out")}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mkkob: " + t.file("nosuch.txt") + ": cannot read the description\n");
    EXPECT_FALSE(std::filesystem::exists(t.file("out")));
    r = mkkob({"--help"}, t.path);
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"partition D", "partinfo D", "nopartinfo", "group KURZNAME", "disk ID",
                             "file NAME", "--random", "--check", "\\xNN"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

// Lines before the first partition line go to partition 0, whose files end in .KOB; those of
// partition 7 end in .KO7. A partinfo line gives a description alone and creates no files, hence
// no SYS.KO3.
TEST(Mkkob, PartitionsAndPartinfo) {
    e2e::TempDir t;
    e2e::make_catalogue(t.file("a"), R"(group NULL
disk N
file N.TXT | 1 | 1.1.1990
partition 7 | Sieben
group SIEBEN
disk S
file S.TXT | 1 | 1.1.1990
partinfo 3 | ***  nicht belegt
)");
    for (const char* name : {"SYS.KOB", "GROUPS.KOB", "DISKS.KOB", "FILES.KOB", "SYS.KO7",
                             "GROUPS.KO7", "DISKS.KO7", "FILES.KO7", "PARTINFO.KOB"}) {
        EXPECT_TRUE(std::filesystem::exists(t.file("a") + "/" + name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(t.file("a") + "/SYS.KO3"));
    // Loading 7 and then 0 also shows that the access unit changes partition when told to and
    // keeps nothing of the one before.
    EXPECT_EQ(load(t.file("a"), 7).f[1].NAME, "S.TXT");
    EXPECT_EQ(load(t.file("a"), 0).f[1].NAME, "N.TXT");
    kobunit::START();
    kobunit::SETKOBDIR(t.file("a") + "/");
    kobunit::READPARTINFO();
    EXPECT_EQ(kobunit::PARTINFO[7].D.BEZEICHNUNG, "Sieben");
    EXPECT_EQ(kobunit::PARTINFO[3].D.BEZEICHNUNG, "***  nicht belegt");
    EXPECT_EQ(kobunit::PARTINFO[0].D.BEZEICHNUNG, "");
    // BELEGT follows the files and not the description: partition 0 has files but no text,
    // partition 3 has a text but no files.
    EXPECT_TRUE(kobunit::PARTINFO[0].BELEGT);
    EXPECT_TRUE(kobunit::PARTINFO[7].BELEGT);
    EXPECT_FALSE(kobunit::PARTINFO[3].BELEGT);

    // A partition with one of its four files gone is a fault of the catalogue.
    std::filesystem::remove(t.file("a") + "/FILES.KO7");
    e2e::Result r = mkkob({"--check", t.file("a"), "--quiet"}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mkkob: " + t.file("a") +
                         ": partition 7: some of its files are there, but not FILES.KO7\n");

    // A group without disks still gives complete files: DISKS.KOB holds just its filler record of
    // 72 bytes, and the first disk is 0, an empty chain.
    e2e::make_catalogue(t.file("b"), "nopartinfo\ngroup G\n");
    EXPECT_FALSE(std::filesystem::exists(t.file("b") + "/PARTINFO.KOB"));
    EXPECT_EQ(std::filesystem::file_size(t.file("b") + "/GROUPS.KOB"), 2u * 76);
    EXPECT_EQ(std::filesystem::file_size(t.file("b") + "/DISKS.KOB"), 72u);
    EXPECT_EQ(load(t.file("b")).danf, 0);

    e2e::write_file(t.file("c.txt"), "group G\n");
    ASSERT_EQ(mkkob({"--partinfo-records", "12", t.file("c.txt"), t.file("c")}, t.path).code, 0);
    EXPECT_EQ(std::filesystem::file_size(t.file("c") + "/PARTINFO.KOB"), 12u * 1185);
}

TEST(Mkkob, RandomCatalogueIsSoundAndFollowsItsSeed) {
    e2e::TempDir t;
    // ASSERT_EQ returns from the function it stands in and needs one that returns void, so the
    // lambda gives nothing back and takes the output folder as an argument.
    auto build = [&](const char* seed, const std::string& out) {
        ASSERT_EQ(
            mkkob({"--random", "3000", "--seed", seed, "--partitions", "3", out}, t.path).code, 0);
    };
    build("5", t.file("a"));
    build("5", t.file("b"));
    build("6", t.file("c"));
    bool differs = false;
    for (const char* name : {"SYS.KOB", "GROUPS.KOB", "DISKS.KOB", "FILES.KOB", "FILES.KO1",
                             "FILES.KO2", "PARTINFO.KOB"}) {
        const std::string a = e2e::read_file(t.file("a") + "/" + name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, e2e::read_file(t.file("b") + "/" + name)) << name;
        // Equal seeds must give equal bytes in each file compared, while another seed needs to
        // change only one of them.
        differs = differs || a != e2e::read_file(t.file("c") + "/" + name);
    }
    EXPECT_TRUE(differs);
    EXPECT_FALSE(std::filesystem::exists(t.file("a") + "/SYS.KO3"));

    std::size_t files = 0, readmes = 0, disks = 0;
    std::set<std::int32_t> disks_with_readme;
    for (int p = 0; p < 3; ++p) {
        Partition c = load(t.file("a"), p);
        Links fl = file_chain(c);
        files += fl.size();
        disks += disk_chain(c).size();
        for (std::int32_t f : fl) {
            if (c.f[f].NAME == "README.TXT") {
                ++readmes;
                // Disk numbers begin anew in each partition, so the partition is put in front:
                // disk 15 of partition 2 becomes 200015. The set then counts a disk once, and a
                // second README.TXT on it would make the set smaller than readmes.
                disks_with_readme.insert(p * 100000 + c.f[f].DISK);
            }
        }
        EXPECT_GE(group_chain(c).size(), 4u);
    }
    // The number given to --random is the total over all partitions, not the number for each.
    EXPECT_EQ(files, 3000u);
    EXPECT_GT(disks, 30u);
    EXPECT_GT(readmes, 3u) << "names that stand on many disks";
    EXPECT_EQ(disks_with_readme.size(), readmes) << "a name stands once on one disk";
    e2e::Result r = mkkob({"--check", t.file("a"), "--quiet"}, t.path);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Mkkob, CheckOfOnePartition) {
    e2e::TempDir t;
    e2e::make_catalogue(t.path, "group A\npartition 4\ngroup B\ndisk X\nfile F | 1 | 1.1.1990\n");
    e2e::Result r = mkkob({"--check", t.path, "--partition", "4"}, t.path);
    EXPECT_EQ(r.code, 0) << r.err;
    // The listing leaves out partition 0 with its group A. It also shows the defaults: a disk
    // without a drive gets A, a partition without a description has no second field, and 1.1.1990
    // is written with two digits for day and month.
    EXPECT_EQ(r.out, "partition 4\ngroup B\ndisk X | A\nfile F | 1 | 01.01.1990\n");
    r = mkkob({"--check", t.path, "--partition", "5"}, t.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("partition 5 has no catalogue files"), std::string::npos) << r.err;
}

} // namespace
