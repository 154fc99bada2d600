// The tree model against catalogues built by mkkob: paths, names, attributes,
// DESCRIPT.ION, damaged chains, a catalogue that changes under it, and many
// readers at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kobfs/tree.h"
#include "lib/kobformat.h"
#include "tests/support/e2e.h"

namespace {

using tree::ID;
using tree::KIND;

// Two partitions; on DISK1 two files given out of name order; a disk ID with
// a slash, a file name with a control byte, one name twice on a disk, a
// group short name twice, a file named DESCRIPT.ION, a negative size and a
// date that is none.
const char* const CATALOGUE = R"(
partition 0 | Hauptkatalog
group SPIELE | Spiele und Demos
disk DISK1 | B | Kiste 3
file README.TXT | 1234 | 07.03.1993 | Lies mich
file PACMAN.EXE | 40000 | 01.02.1992 | Pacman für DOS
disk DISK2
file README.TXT | 99 | 01.01.1990
group MODS | Musik
disk M/1 | C
file A\x01B.MOD | 5000 | 31.12.1994 | Steuerzeichen
file A\x01B.MOD | 6000 | 31.12.1994 | zweimal
file DESCRIPT.ION | 10 | 29.02.1992 | eine echte
file NEG.DAT | -5 | 31.04.1991 | Datum ungültig
group MODS | Noch einmal Musik
disk M2
partition 1 | Archiv
group ALT | Altes
disk ALT 1
file X.TXT | 7 | 01.01.1990
partinfo 2 | Ohne Dateien
)";

// A catalogue of its own for each test, built by mkkob in a temporary directory, so that a test
// may damage, shorten or remove its files without touching another's.
class Catalogue {
  public:
    explicit Catalogue(const char* description = CATALOGUE) {
        dir = tmp.file("kat");
        e2e::make_catalogue(dir, description);
    }
    // The defaults show all partitions (-1), without generated DESCRIPT.ION files. kobdir is given
    // with its closing slash, as in the tests that fill SETTINGS by hand.
    tree::SETTINGS settings(int only = -1, bool descript = false, bool dos = false) const {
        tree::SETTINGS s;
        s.kobdir = dir + "/";
        s.only_partition = only;
        s.descript = descript;
        s.dos_text = dos;
        return s;
    }
    // Sets the int32 at a field of record k of a catalogue file.
    void patch(const std::string& file, std::size_t recsize, int k, std::size_t at,
               std::int32_t v) {
        // The file is read whole, four bytes are overwritten and it is written back at the same
        // length. Record 0 counts, so record 2 starts at 2 * recsize. Nothing checks the offset: k
        // and at must lie within the file.
        std::string bytes = e2e::read_file(dir + "/" + file);
        kobformat::put_i32(reinterpret_cast<unsigned char*>(bytes.data()) + k * recsize + at, v);
        e2e::write_file(dir + "/" + file, bytes);
    }
    e2e::TempDir tmp;
    std::string dir;
};

// Every path of the tree with the entry it leads to, "/" between names.
std::map<std::string, ID> paths(tree::CATALOGUE& c, std::map<std::string, int>* errors = nullptr) {
    std::map<std::string, ID> out;
    // A std::function, because the lambda has to call itself. It returns void, which the ASSERT
    // inside needs; when that fails, the rest of this one directory is skipped and the callers
    // walk on.
    std::function<void(const std::string&, ID)> walk = [&](const std::string& at, ID id) {
        std::vector<tree::ENTRY> entries;
        const int error = tree::LIST(c, id, entries);
        // An error is noted under the directory's path, "" for the root, and the walk goes on with
        // its siblings. Without an errors map it passes silently, so tests that care must hand one
        // in or call LIST themselves.
        if (error != 0 && errors) {
            (*errors)[at] = error;
        }
        for (const tree::ENTRY& e : entries) {
            const std::string path = at + "/" + e.name;
            // emplace refuses a path that is already there, so each test that walks the tree also
            // checks that names within a directory are unique.
            EXPECT_TRUE(out.emplace(path, e.id).second) << path;
            tree::ATTR a;
            ASSERT_EQ(tree::ATTRIBUTES(c, e.id, a), 0) << path;
            if (a.directory) {
                walk(path, e.id);
            }
        }
    };
    walk("", ID{});
    return out;
}

// Keeps the order in which LIST gives the entries, since the tests compare order as well as names.
std::vector<std::string> names_in(tree::CATALOGUE& c, ID dir) {
    std::vector<tree::ENTRY> entries;
    EXPECT_EQ(tree::LIST(c, dir, entries), 0);
    std::vector<std::string> names;
    for (const tree::ENTRY& e : entries) {
        names.push_back(e.name);
    }
    return names;
}

// Finds the entry by walking the whole tree with LIST, not with LOOKUP, so the two can be checked
// against each other. Paths are written as shown, with escapes and suffixes: "/0/MODS/M\x2f1". A
// path that is missing fails the test and yields the root, which spares the caller an end
// iterator.
ID at(tree::CATALOGUE& c, const std::string& path) {
    const auto all = paths(c);
    const auto found = all.find(path);
    EXPECT_NE(found, all.end()) << path;
    return found == all.end() ? ID{} : found->second;
}

class Tree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected times are midnight UTC, but catalogue dates are turned into local time.
        // Without a fixed zone the results would depend on the machine; tzset makes the C library
        // take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(Tree, PartitionsGroupsDisksFilesInChainOrder) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    // A bit for each partition: 1 for partition 0 plus 2 for partition 1 make 3. Partition 2 has a
    // description in the table but no files, so it adds no bit and no directory.
    EXPECT_EQ(tree::PRESENT(*c), 3u);
    EXPECT_EQ(names_in(*c, ID{}), (std::vector<std::string>{"0", "1"}));
    // Groups and a disk's files in the ascending order of their chains.
    EXPECT_EQ(names_in(*c, at(*c, "/0")), (std::vector<std::string>{"MODS", "MODS~2", "SPIELE"}));
    EXPECT_EQ(names_in(*c, at(*c, "/0/SPIELE")), (std::vector<std::string>{"DISK1", "DISK2"}));
    // README.TXT comes first in the description, yet PACMAN.EXE is listed first: the chain
    // decides, not the record number.
    EXPECT_EQ(names_in(*c, at(*c, "/0/SPIELE/DISK1")),
              (std::vector<std::string>{"PACMAN.EXE", "README.TXT"}));
    EXPECT_EQ(
        names_in(*c, at(*c, "/0/MODS/M\\x2f1")),
        (std::vector<std::string>{"A\\x01B.MOD", "A\\x01B~2.MOD", "DESCRIPT.ION", "NEG.DAT"}));
    EXPECT_EQ(names_in(*c, at(*c, "/1/ALT/ALT 1")), (std::vector<std::string>{"X.TXT"}));
}

// With one partition chosen its groups move up to the root, so there is no "/1" level. The three
// paths are the group, its disk and its file; the mask keeps bit 1 and is therefore 2.
TEST_F(Tree, OnePartitionAtTheTop) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings(1));
    EXPECT_EQ(tree::PRESENT(*c), 2u);
    const auto all = paths(*c);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.count("/ALT/ALT 1/X.TXT"), 1u);
}

TEST_F(Tree, LookupFindsWhatListShows) {
    Catalogue cat;
    // descript is on so that the generated DESCRIPT.ION entries have to be found by name too,
    // besides suffixed names such as MODS~2.
    auto c = tree::OPEN(cat.settings(-1, true));
    for (const auto& [path, id] : paths(*c)) {
        // Splits at the last slash: "/0/SPIELE" gives parent "/0" and name "SPIELE". For "/0" the
        // parent is empty, which stands for the root.
        const std::size_t cut = path.rfind('/');
        const std::string parent = path.substr(0, cut);
        ID dir = parent.empty() ? ID{} : at(*c, parent);
        ID found;
        ASSERT_EQ(tree::LOOKUP(*c, dir, path.substr(cut + 1), found), 0) << path;
        EXPECT_EQ(found, id) << path;
    }
    ID none;
    EXPECT_EQ(tree::LOOKUP(*c, at(*c, "/0/SPIELE"), "DISK3", none), ENOENT);
    // Asking for a name below a file is ENOTDIR, not ENOENT, although the name does not exist
    // either.
    EXPECT_EQ(tree::LOOKUP(*c, at(*c, "/0/SPIELE/DISK2/README.TXT"), "X", none), ENOTDIR);
}

TEST_F(Tree, EveryFileRecordHasExactlyOnePath) {
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(
        e2e::mkkob_bin(), {"--random", "3000", "--seed", "7", "--partitions", "2", tmp.file("kat")},
        {}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    tree::SETTINGS s;
    s.kobdir = tmp.file("kat") + "/";
    auto c = tree::OPEN(s);
    // Record numbers start again in each partition, so the key needs both.
    std::map<std::pair<int, std::int32_t>, int> seen;
    for (const auto& [path, id] : paths(*c)) {
        if (id.kind == KIND::FILE) {
            ++seen[{id.partition, id.record}];
        }
    }
    for (const auto& [key, count] : seen) {
        EXPECT_EQ(count, 1) << key.first << ":" << key.second;
    }
    // Record 0 of each FILES file is no file.
    std::size_t records = 0;
    for (const char* name : {"FILES.KOB", "FILES.KO1"}) {
        records += std::filesystem::file_size(tmp.file("kat/") + name) / KOBFILES_SIZE - 1;
    }
    // The loop above rules out a file with two paths; equal counts rule out a record with none.
    // Both are needed for exactly one path per record.
    EXPECT_EQ(seen.size(), records);
    // Guards against a catalogue that came out smaller than asked for, which would make the
    // comparison above say little.
    EXPECT_EQ(records, 3000u);
}

struct AttrCase {
    const char* name;
    std::string path;
    bool directory;
    // Unsigned, so a negative size in the catalogue has to become 0; converted as it is, -5 would
    // be an enormous file.
    std::uint64_t size;
    // Seconds since 1970: 07.03.1993 is day 8466, and 8466 * 86400 = 731462400. DISK1 shows the
    // same value, as its other file is from 1992. 0 stands for no date.
    std::int64_t mtime;
};

// Takes the time zone from Tree. WithParamInterface adds the parameter alone; TestWithParam would
// bring in a second Test base.
class Attributes : public Tree, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(Attributes, SizeAndDateOfTheCatalogue) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    tree::ATTR a;
    ASSERT_EQ(tree::ATTRIBUTES(*c, at(*c, GetParam().path), a), 0);
    EXPECT_EQ(a.directory, GetParam().directory);
    EXPECT_EQ(a.size, GetParam().size);
    EXPECT_EQ(a.mtime, GetParam().mtime);
}

// Midnight UTC of the catalogue's dates; a disk has the date of its newest file.
INSTANTIATE_TEST_SUITE_P(
    Tree, Attributes,
    ::testing::Values(AttrCase{"file", "/0/SPIELE/DISK1/README.TXT", false, 1234, 731462400},
                      AttrCase{"other file", "/0/SPIELE/DISK1/PACMAN.EXE", false, 40000, 696902400},
                      AttrCase{"negative size is empty, no date is 1970", "/0/MODS/M\\x2f1/NEG.DAT",
                               false, 0, 0},
                      AttrCase{"leap day", "/0/MODS/M\\x2f1/DESCRIPT.ION", false, 10, 699321600},
                      AttrCase{"disk", "/0/SPIELE/DISK1", true, 0, 731462400},
                      AttrCase{"disk without files has no date", "/0/MODS~2/M2", true, 0, 0}),
    e2e::ByName());

// The usual Unix count, 2 plus the number of subdirectories: the root has two partitions and so 4,
// "/0" has three groups and so 5, and a disk holds files alone and so 2.
TEST_F(Tree, DirectoriesCountTheirSubdirectories) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    tree::ATTR a;
    ASSERT_EQ(tree::ATTRIBUTES(*c, ID{}, a), 0);
    EXPECT_EQ(a.links, 4u);
    ASSERT_EQ(tree::ATTRIBUTES(*c, at(*c, "/0"), a), 0);
    EXPECT_EQ(a.links, 5u);
    ASSERT_EQ(tree::ATTRIBUTES(*c, at(*c, "/0/SPIELE/DISK1"), a), 0);
    EXPECT_EQ(a.links, 2u);
}

// Arguments are day, month, year. 31 April and month 13 do not exist, 1993 is no leap year, and a
// year of five digits is refused. 2000 is a leap year because it divides by 400. Needs no fixture,
// as zero or not zero is all that is asked.
TEST(TreeDates, NoCalendarDateIsZero) {
    EXPECT_EQ(tree::DAYTIME(0, 0, 0), 0);
    EXPECT_EQ(tree::DAYTIME(31, 4, 1991), 0);
    EXPECT_EQ(tree::DAYTIME(29, 2, 1993), 0);
    EXPECT_EQ(tree::DAYTIME(1, 13, 1993), 0);
    EXPECT_EQ(tree::DAYTIME(1, 1, 10000), 0);
    EXPECT_NE(tree::DAYTIME(29, 2, 2000), 0);
}

struct XattrCase {
    const char* name;
    std::string path;
    // A vector, not a map, so the order counts too: place comes before drive. An attribute without
    // a value is left out, not given as empty: DISK2 has no place, but still a drive, "A:", though
    // its description names none.
    std::vector<std::pair<std::string, std::string>> xattrs;
};

class Xattrs : public Tree, public ::testing::WithParamInterface<XattrCase> {};

TEST_P(Xattrs, CommentPlaceDriveNames) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    std::vector<std::pair<std::string, std::string>> x;
    ASSERT_EQ(tree::XATTRS(*c, at(*c, GetParam().path), x), 0);
    EXPECT_EQ(x, GetParam().xattrs);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, Xattrs,
    ::testing::Values(
        XattrCase{"file comment in UTF-8",
                  "/0/SPIELE/DISK1/PACMAN.EXE",
                  {{"user.kob.comment", "Pacman für DOS"}}},
        XattrCase{"file without comment", "/0/SPIELE/DISK2/README.TXT", {}},
        XattrCase{"disk place and drive",
                  "/0/SPIELE/DISK1",
                  {{"user.kob.place", "Kiste 3"}, {"user.kob.drive", "B:"}}},
        XattrCase{"disk without place", "/0/SPIELE/DISK2", {{"user.kob.drive", "A:"}}},
        XattrCase{"group long name", "/0/MODS~2", {{"user.kob.name", "Noch einmal Musik"}}},
        XattrCase{"partition description", "/1", {{"user.kob.description", "Archiv"}}}),
    e2e::ByName());

// The catalogue knows a file's name and size but not its bytes, so reading one fails as a drive
// without a disk would. A directory gets the ordinary EISDIR.
TEST_F(Tree, OpeningACatalogedFileIsNoMedium) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    std::string bytes;
    EXPECT_EQ(tree::CONTENT(*c, at(*c, "/0/SPIELE/DISK1/README.TXT"), bytes), ENOMEDIUM);
    EXPECT_EQ(tree::CONTENT(*c, at(*c, "/0/SPIELE"), bytes), EISDIR);
}

TEST_F(Tree, DescriptIonHoldsTheDisksLines) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings(-1, true));
    // The generated file comes last, outside the order of the chain.
    EXPECT_EQ(names_in(*c, at(*c, "/0/SPIELE/DISK1")),
              (std::vector<std::string>{"PACMAN.EXE", "README.TXT", "DESCRIPT.ION"}));
    std::string bytes;
    ASSERT_EQ(tree::CONTENT(*c, at(*c, "/0/SPIELE/DISK1/DESCRIPT.ION"), bytes), 0);
    // A line is the name as the directory shows it, a blank, the comment in UTF-8 and a newline.
    EXPECT_EQ(bytes, "PACMAN.EXE Pacman für DOS\nREADME.TXT Lies mich\n");
    tree::ATTR a;
    ASSERT_EQ(tree::ATTRIBUTES(*c, at(*c, "/0/SPIELE/DISK1/DESCRIPT.ION"), a), 0);
    // The size reported must be that of the generated text, since a reader that trusts it would
    // otherwise cut the text short. The date is that of the disk's newest file.
    EXPECT_EQ(a.size, bytes.size());
    EXPECT_EQ(a.mtime, 731462400);
    // A catalogued DESCRIPT.ION gives way, under the name its line shows.
    EXPECT_EQ(names_in(*c, at(*c, "/0/MODS/M\\x2f1")),
              (std::vector<std::string>{"A\\x01B.MOD", "A\\x01B~2.MOD", "DESCRIPT~2.ION", "NEG.DAT",
                                        "DESCRIPT.ION"}));
    ASSERT_EQ(tree::CONTENT(*c, at(*c, "/0/MODS/M\\x2f1/DESCRIPT.ION"), bytes), 0);
    // Names carry their escapes and suffixes here as well, so that a line can be matched to its
    // entry in the listing: the second A\x01B.MOD appears as A\x01B~2.MOD.
    EXPECT_EQ(bytes, "A\\x01B.MOD Steuerzeichen\nA\\x01B~2.MOD zweimal\nDESCRIPT~2.ION eine echte\n"
                     "NEG.DAT Datum ungültig\n");
    // An empty disk has an empty one.
    ASSERT_EQ(tree::CONTENT(*c, at(*c, "/0/MODS~2/M2/DESCRIPT.ION"), bytes), 0);
    EXPECT_EQ(bytes, "");
}

TEST_F(Tree, DescriptIonInDosText) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings(-1, true, true));
    std::string bytes;
    ASSERT_EQ(tree::CONTENT(*c, at(*c, "/0/SPIELE/DISK1/DESCRIPT.ION"), bytes), 0);
    // For DOS the ü is the single byte 0x81 and lines end in CR LF. The r behind \x81 is no hex
    // digit, so this literal needs no split.
    EXPECT_EQ(bytes, "PACMAN.EXE Pacman f\x81r DOS\r\nREADME.TXT Lies mich\r\n");
}

// Record numbers follow the description: record 1 is the first group, disk
// or file of the partition.
struct Damage {
    const char* name;
    std::string file;
    std::size_t recsize;
    int record;
    // Offset of the field within its record; patch adds record * recsize to it.
    std::size_t at;
    std::int32_t value;
    std::set<std::string> failing; // directories that fail with EIO
};

class Damaged : public Tree, public ::testing::WithParamInterface<Damage> {};

TEST_P(Damaged, OnlyTheDirectoryOfTheChainFails) {
    Catalogue cat;
    const Damage& d = GetParam();
    // Must come before OPEN, so that the tree meets the damage on its first read.
    cat.patch(d.file, d.recsize, d.record, d.at, d.value);
    auto c = tree::OPEN(cat.settings());
    std::map<std::string, int> errors;
    const auto all = paths(*c, &errors);
    std::set<std::string> failing;
    for (const auto& [path, error] : errors) {
        EXPECT_EQ(error, EIO) << path;
        failing.insert(path);
    }
    // Compares the whole sets: damage that goes unnoticed fails the test, and so does damage that
    // spreads to a neighbour or a parent.
    EXPECT_EQ(failing, d.failing);
    // Partition 1 is untouched by every case.
    EXPECT_EQ(all.count("/1/ALT/ALT 1/X.TXT"), 1u);
}

// DISK1's chain runs from file 2 to file 1. Pointing file 1 back at 2 closes a loop; pointing it
// at 3 leads into DISK2, whose file names another disk as its own. If DISK2 starts at file 2, that
// file still names DISK1, so DISK2 fails and DISK1 stays readable. Groups run 2, 3, 1, so a link
// from 1 to 2 loops and "/0" itself fails.
INSTANTIATE_TEST_SUITE_P(
    Tree, Damaged,
    ::testing::Values(
        Damage{"file link out of the file",
               "FILES.KOB",
               KOBFILES_SIZE,
               2,
               KOBFILES_DISKNEXT_AT,
               999,
               {"/0/SPIELE/DISK1"}},
        Damage{"negative file link",
               "FILES.KOB",
               KOBFILES_SIZE,
               2,
               KOBFILES_DISKNEXT_AT,
               -3,
               {"/0/SPIELE/DISK1"}},
        Damage{"file chain loops",
               "FILES.KOB",
               KOBFILES_SIZE,
               1,
               KOBFILES_DISKNEXT_AT,
               2,
               {"/0/SPIELE/DISK1"}},
        Damage{"file chain into another disk",
               "FILES.KOB",
               KOBFILES_SIZE,
               1,
               KOBFILES_DISKNEXT_AT,
               3,
               {"/0/SPIELE/DISK1"}},
        Damage{"file up-link names another disk",
               "FILES.KOB",
               KOBFILES_SIZE,
               3,
               KOBFILES_DISK_AT,
               1,
               {"/0/SPIELE/DISK2"}},
        Damage{"two disks share a first file",
               "DISKS.KOB",
               KOBDISKS_SIZE,
               2,
               KOBDISKS_ERSTEDATEI_AT,
               2,
               {"/0/SPIELE/DISK2"}},
        Damage{"disk link out of the file",
               "DISKS.KOB",
               KOBDISKS_SIZE,
               1,
               KOBDISKS_GRUPPENDISKNEXT_AT,
               77,
               {"/0/SPIELE"}},
        Damage{"group's first disk out of the file",
               "GROUPS.KOB",
               KOBGROUPS_SIZE,
               2,
               KOBGROUPS_ERSTEDISK_AT,
               1000,
               {"/0/MODS"}},
        Damage{"group chain out of the file",
               "GROUPS.KOB",
               KOBGROUPS_SIZE,
               2,
               KOBGROUPS_NEXT_AT,
               1000,
               {"/0"}},
        Damage{"group chain loops", "GROUPS.KOB", KOBGROUPS_SIZE, 1, KOBGROUPS_NEXT_AT, 2, {"/0"}}),
    e2e::ByName());

// Which partitions are directories: those whose four files can be opened,
// as the partition table's presence flags are found; the table itself marks
// none (a catalogue without it, or with a short one, still shows its
// partitions, only without descriptions).
struct Presence {
    const char* name;
    // Alters the finished catalogue in dir; it runs before the tree is opened.
    std::function<void(const std::string& dir)> change;
    unsigned present; // bits of the partitions
};

class Partitions : public ::testing::TestWithParam<Presence> {};

// The partitions OPEN finds present, for a user who is not root: when the
// tests run as root (who opens every file whatever its permissions), as the
// second user of the machine in a child; -1 when there is none.
int present_unprivileged(const Catalogue& cat) {
    // An ordinary user is already bound by file permissions, so no child is needed.
    if (::geteuid() != 0) {
        return static_cast<int>(tree::PRESENT(*tree::OPEN(cat.settings())));
    }
    const passwd* other = ::getpwnam("nobody");
    if (other == nullptr) {
        return -1;
    }
    // The other user gets search permission alone on the directory above the catalogue: enough to
    // open files by known names, not to list it.
    std::filesystem::permissions(cat.tmp.path, std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
    // A child, because root cannot be taken back after setuid; the remaining tests need the parent
    // as it was.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group changes first, since without root setgid would be refused. The mask travels
        // home as the exit status, which has eight bits; 255 reports a failed switch and matches
        // no expected mask. _exit leaves without the exit handlers and buffered output copied from
        // the parent.
        const bool switched = ::setgid(other->pw_gid) == 0 && ::setuid(other->pw_uid) == 0;
        ::_exit(switched ? static_cast<int>(tree::PRESENT(*tree::OPEN(cat.settings())) & 0xff)
                         : 255);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as a failure as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_P(Partitions, APartitionIsThereWhenItsFourFilesCanBeOpened) {
    Catalogue cat;
    GetParam().change(cat.dir);
    const int present = present_unprivileged(cat);
    if (present < 0) {
        GTEST_SKIP() << "root opens every file, and there is no second user to try it as";
    }
    EXPECT_EQ(present, static_cast<int>(GetParam().present));
    // Opened again as the user running the tests. For root this may show a partition that the
    // child did not see, so the loop does not compare with the mask; it asks that whatever stands
    // at the top can be listed.
    auto c = tree::OPEN(cat.settings());
    std::vector<tree::ENTRY> top;
    EXPECT_EQ(tree::LIST(*c, ID{}, top), 0);
    for (const tree::ENTRY& e : top) {
        std::vector<tree::ENTRY> groups;
        EXPECT_EQ(tree::LIST(*c, e.id, groups), 0) << e.name;
    }
}

// Review regression: a partition with a file that cannot be opened (no read
// permission) was a directory that failed with EIO, where the other programs
// leave it out.
INSTANTIATE_TEST_SUITE_P(
    Tree, Partitions,
    ::testing::Values(
        Presence{"with the partition table", [](const std::string&) {}, 3},
        Presence{"without the partition table",
                 [](const std::string& dir) { std::filesystem::remove(dir + "/PARTINFO.KOB"); }, 3},
        Presence{"with a partition table of three records",
                 [](const std::string& dir) {
                     e2e::write_file(
                         dir + "/PARTINFO.KOB",
                         e2e::read_file(dir + "/PARTINFO.KOB").substr(0, 3 * KOBPARTINFO_SIZE));
                 },
                 3},
        Presence{"a file missing",
                 [](const std::string& dir) { std::filesystem::remove(dir + "/FILES.KO1"); }, 1},
        Presence{"a file that cannot be read",
                 [](const std::string& dir) {
                     // Takes the permissions from the owner too, so an ordinary user running the
                     // tests is shut out of their own file.
                     std::filesystem::permissions(dir + "/FILES.KO1", std::filesystem::perms::none);
                 },
                 1},
        Presence{"a folder in a file's place",
                 [](const std::string& dir) {
                     // open() for reading succeeds on a directory, so the name being there and
                     // opening is not enough to make the partition present.
                     std::filesystem::remove(dir + "/SYS.KO1");
                     std::filesystem::create_directory(dir + "/SYS.KO1");
                 },
                 1}),
    e2e::ByName());

// A short file can still be opened, so partition 0 stays in the root and fails when listed, where
// a missing file would remove it. The at() call passes over that error because it hands in no
// errors map.
TEST_F(Tree, ShortSysFailsItsPartitionOnly) {
    Catalogue cat;
    e2e::write_file(cat.dir + "/SYS.KOB", e2e::read_file(cat.dir + "/SYS.KOB").substr(0, 100));
    auto c = tree::OPEN(cat.settings());
    std::vector<tree::ENTRY> entries;
    EXPECT_EQ(tree::LIST(*c, at(*c, "/0"), entries), EIO);
    EXPECT_EQ(names_in(*c, at(*c, "/1/ALT")), (std::vector<std::string>{"ALT 1"}));
}

TEST_F(Tree, AShrunkenFileIsNoticedAndTheOldStateStaysReadable) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    // Finding this entry walks the whole tree, so all of it has been read before the file is
    // shortened.
    const ID readme = at(*c, "/0/SPIELE/DISK1/README.TXT");
    EXPECT_FALSE(tree::CHANGED(*c));
    const std::string files = e2e::read_file(cat.dir + "/FILES.KOB");
    // Keeps records 0 to 2, that is the unused first one and both files of DISK1. The files of
    // DISK2 and M/1 begin at records 3 and 4 and are gone.
    e2e::write_file(cat.dir + "/FILES.KOB", files.substr(0, 3 * KOBFILES_SIZE));
    EXPECT_TRUE(tree::CHANGED(*c));
    // What was read stays as it was read.
    tree::ATTR a;
    ASSERT_EQ(tree::ATTRIBUTES(*c, readme, a), 0);
    EXPECT_EQ(a.size, 1234u);
    // Read again: the disks whose files are cut off fail, the rest is there.
    auto again = tree::OPEN(cat.settings());
    std::map<std::string, int> errors;
    const auto all = paths(*again, &errors);
    EXPECT_EQ(errors.count("/0/MODS/M\\x2f1"), 1u);
    EXPECT_EQ(errors.count("/0/SPIELE/DISK1"), 0u);
    EXPECT_EQ(all.count("/0/SPIELE/DISK1/README.TXT"), 1u);
    // A new OPEN takes the files as they are now as its measure, damaged or not.
    EXPECT_FALSE(tree::CHANGED(*again));
}

TEST_F(Tree, AFileReplacedOrGoneIsAChange) {
    Catalogue cat;
    auto c = tree::OPEN(cat.settings());
    const std::string disks = e2e::read_file(cat.dir + "/DISKS.KOB");
    // The same bytes under a new file: size and content are equal after the rename, so the change
    // has to be noticed by something else.
    e2e::write_file(cat.dir + "/DISKS.new", disks);
    std::filesystem::rename(cat.dir + "/DISKS.new", cat.dir + "/DISKS.KOB");
    EXPECT_TRUE(tree::CHANGED(*c));
    // Opened afresh after each step; otherwise the next CHANGED could still be true from the step
    // before.
    c = tree::OPEN(cat.settings());
    // Another permission can make a partition come or go.
    std::filesystem::permissions(cat.dir + "/DISKS.KOB", std::filesystem::perms::owner_read);
    EXPECT_TRUE(tree::CHANGED(*c));
    c = tree::OPEN(cat.settings());
    std::filesystem::remove(cat.dir + "/DISKS.KO1");
    EXPECT_TRUE(tree::CHANGED(*c));
    c = tree::OPEN(cat.settings());
    // With one of its four files removed, partition 1 leaves the root altogether.
    EXPECT_EQ(names_in(*c, ID{}), (std::vector<std::string>{"0"}));
}

TEST_F(Tree, ManyReadersAtOnceSeeTheSameTree) {
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(
        e2e::mkkob_bin(), {"--random", "4000", "--seed", "3", tmp.file("kat")}, {}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    tree::SETTINGS s;
    s.kobdir = tmp.file("kat") + "/";
    s.descript = true;
    // The yardstick comes from a catalogue of its own, read by one thread.
    const auto expected = paths(*tree::OPEN(s));
    // Every thread starts on the same unread catalogue, so that the first
    // reads of the partition and of every directory meet.
    auto shared = tree::OPEN(s);
    // Sized before the threads start, so each writes to its own element and no lock is needed;
    // growing it meanwhile would move the elements.
    std::vector<std::map<std::string, ID>> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // i is copied, since the loop goes on counting while the thread runs. The rest is held by
        // reference and outlives the threads, which are joined below.
        readers.emplace_back([&, i] { seen[i] = paths(*shared); });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    for (const auto& one : seen) {
        // Compares IDs along with paths, so a thread that got the right name for the wrong record
        // is caught.
        EXPECT_EQ(one, expected);
    }
}

} // namespace
