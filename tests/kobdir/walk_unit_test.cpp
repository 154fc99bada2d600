// The walks run in process over a catalogue built by mkkob: which records
// each walk reads, in which order, and which disk and group data it fetches.
// A record a walk does not need must never be read.
#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "kobdir/recordtest.h"
#include "kobdir/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/masks.h"
#include "tests/kobdir/walk_e2e_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table in ReadsOnlyWhatItNeeds. The masks, fastmode and groupjump are input;
// fastgroup, fastdisk and walkempty are the flags the walk must show once FIRSTRECORD has run. The
// lists read and matched differ where a walk has to read a name just to learn that it has gone far
// enough.
struct WalkCase {
    const char* what;
    std::vector<std::string> masks;
    int fastmode;
    int groupjump;
    bool fastgroup, fastdisk, walkempty;
    std::vector<std::string> read;    // every record the walk reads, in order
    std::vector<std::string> matched; // those the record test lets through
};

// Runs the listing's walk steps and returns what was read and matched; with
// PATHMASKS every read record shows as NAME/group/disk/storage/drive.
void walk_once(const WalkCase& c, std::vector<std::string>& read,
               std::vector<std::string>& matched) {
    // Modes and masks are globals that outlive a case, so they are set anew for each run, ahead of
    // PREPAREMASKS and the walk steps below.
    kobd_cfg::FASTMODE = static_cast<std::int16_t>(c.fastmode);
    kobd_cfg::FASTGROUPJUMP = static_cast<std::int16_t>(c.groupjump);
    lister::MASKCOUNT = static_cast<std::int16_t>(c.masks.size());
    // MASKS is filled from index 1: masks[0] goes to MASKS[1]. This loop does not clear what a
    // longer case left above MASKCOUNT.
    for (std::size_t i = 0; i < c.masks.size(); ++i) {
        lister::MASKS[i + 1] = c.masks[i];
    }
    recordtest::PREPAREMASKS();
    walk::START();
    // Fast mode 0 skips this step, which is why the MODEM case in that mode expects both fast
    // flags false and all 15 records read.
    if (kobd_cfg::FASTMODE > 0) {
        walk::FASTSEARCH();
    }
    walk::FIRSTRECORD();
    EXPECT_EQ(walk::FASTGROUP, c.fastgroup);
    EXPECT_EQ(walk::FASTDISK, c.fastdisk);
    EXPECT_EQ(walk::WALKEMPTY, c.walkempty);
    // In a fast walk the kind of mask 1 is set to 0 before any record is tested. The fast cases
    // have one mask each, so index 1 is the whole list. The name part must still count: in fast
    // mode 2 the walk for POP*.* reads AXELF.MOD but may not match it.
    if (walk::FASTGROUP || walk::FASTDISK) {
        masks::MASKKIND[1] = 0;
    }
    while (walk::NEXTRECORD()) {
        std::string seen = walk::FILESREC.NAME;
        if (masks::PATHMASKS) {
            seen += "/" + walk::CURKURZNAME + "/" + walk::CURDISKID + "/" + walk::CURABLAGE + "/" +
                    std::to_string(walk::CURLAUFWERK);
        }
        // Recorded before the test, so that a record read in vain shows up too; matched below gets
        // the bare name even under PATHMASKS.
        read.push_back(seen);
        recordtest::TESTRECORD();
        if (recordtest::MATCHED) {
            matched.push_back(walk::FILESREC.NAME);
        }
        // Stops a walk that runs in circles: the longest expected list has 15 entries, the limit
        // is hit at the 100th. ASSERT leaves just this function, which must return void for it;
        // that is why the results come back through references.
        ASSERT_LT(read.size(), 100u) << "the walk does not end";
    }
    // This extra call must neither find a record nor count one, since FILESREAD is compared after
    // it.
    EXPECT_FALSE(walk::NEXTRECORD()) << "a finished walk stays finished";
    EXPECT_EQ(walk::FILESREAD, static_cast<std::int64_t>(read.size()));
}

// Both tests of this suite share one catalogue and the open files of the units; what a test
// changes in the globals stays until something sets it again.
class WalkTest : public ::testing::Test {
  protected:
    // Runs once for the suite. The units are started first, then pointed at the catalogue's
    // directory, and the three files are opened last.
    static void SetUpTestSuite() {
        catalogue = new listing_test::Catalogue();
        kobd_cfg::START();
        kobunit::START();
        kobunit::SETKOBDIR(catalogue->dir + "/");
        kobunit::INITANFANGUNDABC();
        kobunit::OPENKOBFILES();
        kobunit::OPENKOBDISKS();
        kobunit::OPENKOBGROUPS();
    }
    // The units go through START again before the catalogue they were pointed at is deleted.
    static void TearDownTestSuite() {
        kobunit::START();
        kobd_cfg::START();
        walk::START();
        delete catalogue;
        catalogue = nullptr;
    }
    void SetUp() override { options::OPTIONS = options::DEFAULTOPTIONS; }
    static listing_test::Catalogue* catalogue;
};

listing_test::Catalogue* WalkTest::catalogue = nullptr;

TEST_F(WalkTest, ReadsOnlyWhatItNeeds) {
    // The 15 names in the order of the name chain; the case "every file" uses the list both as
    // read and as matched.
    const std::vector<std::string> all = {"1ST.TXT",    "A.TXT",       "AXELF.MOD", "DOOM.LZH",
                                          "LANG.TXT",   "MONKEY.LZH",  "PONG.LZH",  "POPCORN.MOD",
                                          "POPEYE.MOD", "POPMAIL.ZIP", "README",    "README.TXT",
                                          "TELIX.ZIP",  "TETRIS.LZH",  "ZOOM.MOD"};
    // In the C++ literals four backslashes are two in the mask and precede a group's files; two
    // are one and precede a disk's files. The underscore in MOD_2 stands where the disk MOD 2 has
    // its blank. A name walk reads one name past its range: M*.* reads MONKEY.LZH and then
    // PONG.LZH, whose P ends it. B*.* has no index entry to start from, so it reads from 1ST.TXT
    // up to DOOM.LZH and matches nothing.
    const std::vector<WalkCase> cases = {
        {"every file", {"*.*"}, 1, 1, false, false, false, all, all},
        {"from the index entry of M to the first name above M",
         {"M*.*"},
         1,
         1,
         false,
         false,
         false,
         {"MONKEY.LZH", "PONG.LZH"},
         {"MONKEY.LZH"}},
        {"a digit starts at the chain's start",
         {"1*.*"},
         1,
         1,
         false,
         false,
         false,
         {"1ST.TXT", "A.TXT"},
         {"1ST.TXT"}},
        {"a letter without index entry starts at the chain's start",
         {"B*.*"},
         1,
         1,
         false,
         false,
         false,
         {"1ST.TXT", "A.TXT", "AXELF.MOD", "DOOM.LZH"},
         {}},
        {"the last name of the chain",
         {"Z*"},
         1,
         1,
         false,
         false,
         false,
         {"ZOOM.MOD"},
         {"ZOOM.MOD"}},
        {"two masks span A to P",
         {"A*.TXT", "P*.ZIP"},
         1,
         1,
         false,
         false,
         false,
         {"A.TXT", "AXELF.MOD", "DOOM.LZH", "LANG.TXT", "MONKEY.LZH", "PONG.LZH", "POPCORN.MOD",
          "POPEYE.MOD", "POPMAIL.ZIP", "README"},
         {"A.TXT", "POPMAIL.ZIP"}},
        {"fast group walk",
         {"MODS\\\\*.*"},
         1,
         1,
         true,
         false,
         false,
         {"AXELF.MOD/MODS/MOD 1/Kiste 1/1", "POPCORN.MOD/MODS/MOD 1/Kiste 1/1",
          "POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"AXELF.MOD", "POPCORN.MOD", "POPEYE.MOD", "ZOOM.MOD"}},
        {"fast group walk without the group jump",
         {"MODS\\\\*.*"},
         1,
         0,
         true,
         false,
         false,
         {"AXELF.MOD/MODS/MOD 1/Kiste 1/1", "POPCORN.MOD/MODS/MOD 1/Kiste 1/1",
          "POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"AXELF.MOD", "POPCORN.MOD", "POPEYE.MOD", "ZOOM.MOD"}},
        {"fast mode 1 and a letter: name walk from P, group of every file",
         {"MODS\\\\POP*.*"},
         1,
         1,
         false,
         false,
         false,
         {"PONG.LZH/SPIELE/SPIELE 100/Schrank/1", "POPCORN.MOD/MODS/MOD 1/Kiste 1/1",
          "POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "POPMAIL.ZIP/MODEM/TERM/Regal/1",
          "README/TEXTE/DOKU/Ordner/1"},
         {"POPCORN.MOD", "POPEYE.MOD"}},
        {"fast mode 2: the group's chain up to the first name above P",
         {"MODS\\\\POP*.*"},
         2,
         1,
         true,
         false,
         false,
         {"AXELF.MOD/MODS/MOD 1/Kiste 1/1", "POPCORN.MOD/MODS/MOD 1/Kiste 1/1",
          "POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"POPCORN.MOD", "POPEYE.MOD"}},
        {"fast mode 0: name walk with the group of every file",
         {"MODEM\\\\*.*"},
         0,
         1,
         false,
         false,
         false,
         {"1ST.TXT/TEXTE/DOKU/Ordner/1", "A.TXT/TEXTE/DOKU/Ordner/1",
          "AXELF.MOD/MODS/MOD 1/Kiste 1/1", "DOOM.LZH/SPIELE/SPIELE 10/Schrank/1",
          "LANG.TXT/TEXTE/DOKU/Ordner/1", "MONKEY.LZH/SPIELE/SPIELE 19/Schrank/1",
          "PONG.LZH/SPIELE/SPIELE 100/Schrank/1", "POPCORN.MOD/MODS/MOD 1/Kiste 1/1",
          "POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "POPMAIL.ZIP/MODEM/TERM/Regal/1",
          "README/TEXTE/DOKU/Ordner/1", "README.TXT/TEXTE/DOKU/Ordner/1",
          "TELIX.ZIP/MODEM/TERM/Regal/1", "TETRIS.LZH/SPIELE/SPIELE 1/Schrank/2",
          "ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"POPMAIL.ZIP", "TELIX.ZIP"}},
        {"fast disk walk",
         {"MOD_2\\*.*"},
         1,
         1,
         false,
         true,
         false,
         {"POPEYE.MOD/MODS/MOD 2/Kiste 2/2", "ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"POPEYE.MOD", "ZOOM.MOD"}},
        {"two matching groups: name walk",
         {"MOD*\\\\Z*"},
         2,
         1,
         false,
         false,
         false,
         {"ZOOM.MOD/MODS/MOD 2/Kiste 2/2"},
         {"ZOOM.MOD"}},
        {"no group matches", {"XYZ\\\\*.*"}, 1, 1, false, false, true, {}, {}},
        {"group without files", {"LEER\\\\*.*"}, 1, 1, true, false, true, {}, {}},
        {"disk without files", {"LEER1\\*.*"}, 1, 1, false, true, true, {}, {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh lists for each case, because walk_once appends to them.
        std::vector<std::string> read, matched;
        walk_once(c, read, matched);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(matched, c.matched);
    }
}

// Asks for two disk records by number, without a walk. The variables are used again for the second
// call, so the drive going from 1 to 2 shows that it is written each time.
TEST_F(WalkTest, GetDiskInfoReadsDiskAndGroup) {
    walk::START();
    std::string id, kurz, ablage;
    std::int16_t lw = 0;
    walk::GETDISKINFO(7, id, kurz, ablage, lw); // SPIELE 19
    EXPECT_EQ(id, "SPIELE 19");
    EXPECT_EQ(kurz, "SPIELE");
    EXPECT_EQ(ablage, "Schrank");
    EXPECT_EQ(lw, 1);
    walk::GETDISKINFO(5, id, kurz, ablage, lw); // SPIELE 1 on drive B
    EXPECT_EQ(id, "SPIELE 1");
    EXPECT_EQ(lw, 2);
}

struct SplitCase {
    std::string name, namepart, extpart;
};

// GoogleTest finds PrintTo by the argument's namespace. PrintToString puts quotes around the name,
// so the empty one stays visible in a report.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
}

// The first dot decides: A.B.C gives A and B.C. A name without a dot and one ending in its first
// dot both give an empty second part.
const std::vector<SplitCase> SPLIT_CASES = {
    {"README.TXT", "README", "TXT"},
    {"README", "README", ""},
    {"A.B", "A", "B"},
    {"A.B.C", "A", "B.C"},
    {".X", "", "X"},
    {"X.", "X", ""},
    {"", "", ""},
};

class SplitFileName : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFileName, AtTheFirstDot) {
    const SplitCase& c = GetParam();
    // Both start with a text that no case expects, so a part left unset fails even where the
    // result should be empty.
    std::string n = "old", e = "old";
    walk::SPLITFILENAME(c.name, n, e);
    EXPECT_EQ(n, c.namepart);
    EXPECT_EQ(e, c.extpart);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitFileName, ::testing::ValuesIn(SPLIT_CASES),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // Test names must be unique and may not hold a dot or be empty, as
                             // some of these file names do; they are spelled out instead.
                             return e2e::spelled(info.param.name);
                         });

} // namespace
