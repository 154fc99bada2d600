// The export's cursor over partitions, groups, disks and files: every way
// the export uses it gives the records of the chains followed one by one,
// in their order, and a damaged chain ends it where that order meets it.
#include "kobexport/walk.h"

#include "lib/chain.h"
#include "lib/kobunit.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using ITEMS = std::vector<std::string>;

// One step of a walk as text: the letter of its kind, the partition and, after a colon, the
// record. item("F", 0, 12) gives "F0:12"; a negative record, the default, leaves the colon out, so
// item("O", 2) gives "O2". As strings, two walks can be compared and printed as plain lists.
std::string item(const char* kind, int p, std::int32_t record = -1) {
    return std::string(kind) + std::to_string(p) + (record < 0 ? "" : ":" + std::to_string(record));
}

void open_partition(int p) {
    // The partition is set first, since none of the calls after it is told which one to open.
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBFILES();
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
}

// The chains followed by hand down to bottom, one loop in the other; a
// damaged chain ends it with "X".
ITEMS by_hand(unsigned chosen, walk::LEVEL bottom) {
    // The reference for the cursor, depth first: a group's disks, each with its files, come before
    // the next group. Nothing here uses walk:: but its levels.
    ITEMS seen;
    for (int p = 0; p <= 9; ++p) {
        // Bit p chooses partition p: 0b110 skips 0 and visits 1 and 2.
        if (!(chosen & (1u << p))) {
            continue;
        }
        // Noted before the files are opened, and "P" after, as the cursor reports the two moments
        // as separate steps.
        seen.push_back(item("O", p));
        open_partition(p);
        seen.push_back(item("P", p));
        chain::WALK g =
            chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT);
        // Compares levels by their order in the enum. Above GROUPS no step is taken at all, so the
        // loop is passed over. TRYSTEP gives null both at the end of a chain and at a damaged
        // link; only failed, looked at after the loop, tells them apart.
        while (const unsigned char* group =
                   bottom >= walk::LEVEL::GROUPS ? chain::TRYSTEP(g) : nullptr) {
            seen.push_back(item("G", p, g.record));
            if (bottom < walk::LEVEL::DISKS) {
                continue;
            }
            // An inner chain begins at the link held in the record the outer step has just given.
            chain::WALK d = chain::START(kobunit::KOBDISKS, GROUPVIEW{group}.ERSTEDISK(),
                                         KOBDISKS_GRUPPENDISKNEXT_AT);
            while (const unsigned char* disk = chain::TRYSTEP(d)) {
                seen.push_back(item("D", p, d.record));
                if (bottom < walk::LEVEL::FILES) {
                    continue;
                }
                chain::WALK f = chain::START(kobunit::KOBFILES, DISKVIEW{disk}.ERSTEDATEI(),
                                             KOBFILES_DISKNEXT_AT);
                while (chain::TRYSTEP(f)) {
                    seen.push_back(item("F", p, f.record));
                }
                // Damage ends the whole list, not just this disk: no "E" for the partition and no
                // later partitions.
                if (f.failed) {
                    seen.push_back("X");
                    return seen;
                }
            }
            if (d.failed) {
                seen.push_back("X");
                return seen;
            }
        }
        if (g.failed) {
            seen.push_back("X");
            return seen;
        }
        // Reached only when the chains followed in this partition came to their proper end.
        seen.push_back(item("E", p));
    }
    return seen;
}

// The items of a cursor up to its end, which it gives again after.
void take(walk::CURSOR& c, ITEMS& seen) {
    for (;;) {
        const walk::MET met = walk::STEP(c);
        switch (met) {
        case walk::MET::OPENING:
            seen.push_back(item("O", c.partition));
            break;
        case walk::MET::PARTITION:
            seen.push_back(item("P", c.partition));
            break;
        case walk::MET::GROUP:
            seen.push_back(item("G", c.partition, c.group_record));
            break;
        case walk::MET::DISK:
            seen.push_back(item("D", c.partition, c.disk_record));
            break;
        case walk::MET::FILE:
            seen.push_back(item("F", c.partition, c.file_record));
            break;
        // The loop goes on after damage on purpose: the next step has to be END, and any item
        // given in between would show up as a difference from by_hand.
        case walk::MET::DAMAGED:
            seen.push_back("X");
            EXPECT_TRUE(c.damage.failed);
            break;
        case walk::MET::PARTITIONEND:
            seen.push_back(item("E", c.partition));
            break;
        case walk::MET::END:
            EXPECT_EQ(walk::STEP(c), walk::MET::END) << "once over, always over";
            return;
        }
    }
}

// The items of by_hand without those of the partitions.
ITEMS without_partitions(const ITEMS& all) {
    // Kinds are told by their first letter alone, so groups, disks, files and the "X" of damage
    // stay, in their order.
    ITEMS kept;
    for (const std::string& s : all) {
        if (s[0] != 'O' && s[0] != 'P' && s[0] != 'E') {
            kept.push_back(s);
        }
    }
    return kept;
}

// The ways the export walks, each as deep as bottom.
struct WalkCase {
    const char* name;
    // The depth by_hand is asked for; it has to agree with the depth the walk function itself
    // uses.
    walk::LEVEL bottom;
    bool partitions; // gives the items of the partitions
    ITEMS (*walk)(unsigned chosen);
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

ITEMS catalogue(unsigned chosen, walk::LEVEL bottom) {
    ITEMS seen;
    walk::CURSOR c = walk::CATALOGUE(chosen, bottom);
    take(c, seen);
    return seen;
}

// The main thread over the partitions, another cursor over each one as it
// is opened (SQLite's walker and full-text builder).
ITEMS partition_by_partition(unsigned chosen) {
    ITEMS seen;
    walk::CURSOR c = walk::CATALOGUE(chosen, walk::LEVEL::PARTITIONS);
    for (walk::MET met; (met = walk::STEP(c)) != walk::MET::END;) {
        // A cursor that stops at the partitions is expected to meet just their opening, the open
        // partition and its end, so what is neither of the first two is noted as "E".
        seen.push_back(item(met == walk::MET::OPENING     ? "O"
                            : met == walk::MET::PARTITION ? "P"
                                                          : "E",
                            c.partition));
        // The inner cursor runs once the partition is open and before the outer one steps on, so
        // its items fall between "P" and "E".
        if (met == walk::MET::PARTITION) {
            walk::CURSOR inside = walk::PARTITION(c.partition, walk::LEVEL::FILES);
            take(inside, seen);
            // take goes on to END, so an "X" can only be the last item. Leaving here drops the
            // "E", as by_hand does.
            if (seen.back() == "X") {
                break; // the export ends there
            }
        }
    }
    return seen;
}

// The main thread down to the disks, a cursor over each disk's files
// (CSV and JSON Lines).
ITEMS disk_by_disk(unsigned chosen) {
    ITEMS seen;
    walk::CURSOR c = walk::CATALOGUE(chosen, walk::LEVEL::DISKS);
    for (walk::MET met; (met = walk::STEP(c)) != walk::MET::END;) {
        switch (met) {
        case walk::MET::DISK: {
            seen.push_back(item("D", c.partition, c.disk_record));
            // Made from the record of the disk the outer cursor stands on, and used up before that
            // cursor steps again.
            walk::CURSOR files = walk::DISKFILES(c.rec);
            for (walk::MET f; (f = walk::STEP(files)) != walk::MET::END;) {
                seen.push_back(f == walk::MET::FILE ? item("F", c.partition, files.file_record)
                                                    : "X");
            }
            break;
        }
        case walk::MET::GROUP:
            seen.push_back(item("G", c.partition, c.group_record));
            break;
        case walk::MET::DAMAGED:
            seen.push_back("X");
            break;
        // The steps of the partitions are dropped here, which is why this walk's row in WALKS has
        // partitions set to false.
        default:
            break;
        }
        // A break inside the switch leaves just the switch, so damage is looked for again here.
        // The first steps add nothing to seen, and back() of an empty vector is undefined.
        if (!seen.empty() && seen.back() == "X") {
            break;
        }
    }
    return seen;
}

// The lambdas capture nothing, so they convert to the plain function pointer in WalkCase. Each
// repeats the level of its row.
const WalkCase WALKS[] = {
    {"catalogue_down_to_files", walk::LEVEL::FILES, true,
     [](unsigned chosen) { return catalogue(chosen, walk::LEVEL::FILES); }},
    {"catalogue_down_to_disks", walk::LEVEL::DISKS, true,
     [](unsigned chosen) { return catalogue(chosen, walk::LEVEL::DISKS); }},
    {"catalogue_down_to_groups", walk::LEVEL::GROUPS, true,
     [](unsigned chosen) { return catalogue(chosen, walk::LEVEL::GROUPS); }},
    {"partitions_only", walk::LEVEL::PARTITIONS, true,
     [](unsigned chosen) { return catalogue(chosen, walk::LEVEL::PARTITIONS); }},
    {"a_cursor_for_each_partition", walk::LEVEL::FILES, true, partition_by_partition},
    {"a_cursor_for_each_disk", walk::LEVEL::FILES, false, disk_by_disk},
};

// A random catalogue over three partitions, whole or damaged.
struct Damage {
    const char* name;
    const char* file; // empty: none
    // Length of a record and place of the link inside it: the link of record r lies at r * recsize
    // + at.
    std::size_t recsize, at;
    // The record number written into the links.
    std::int32_t value;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

// 1 << 30 is record 1073741824, far past the end of these files. In the loop case every link says
// 1, so record 1 follows itself and a walk that merely waited for the end of the chain would never
// stop.
const Damage DAMAGES[] = {
    {"whole", "", 0, 0, 0},
    {"a_file_link_out_of_the_file", "FILES.KO1", KOBFILES_SIZE, KOBFILES_DISKNEXT_AT, 1 << 30},
    {"a_disk_link_out_of_the_file", "DISKS.KO1", KOBDISKS_SIZE, KOBDISKS_GRUPPENDISKNEXT_AT,
     1 << 30},
    {"a_group_chain_round_in_a_loop", "GROUPS.KO1", KOBGROUPS_SIZE, KOBGROUPS_NEXT_AT, 1},
};

// Six walks times four states of the catalogue make 24 cases. Each builds its own catalogue in its
// own folder, so damage never reaches another case. The state in kobunit is shared by the whole
// process and is therefore started afresh before and after.
class Cursor : public ::testing::TestWithParam<std::tuple<WalkCase, Damage>> {
  protected:
    void SetUp() override {
        kobunit::START();
        const std::string dir = tmp.file("kat");
        ASSERT_EQ(e2e::run(e2e::mkkob_bin(),
                           {"--random", "3000", "--seed", "4", "--partitions", "3", dir}, {},
                           tmp.path)
                      .code,
                  0);
        const Damage& d = std::get<1>(GetParam());
        if (*d.file != '\0') {
            // Every record of the file, so that the walk meets it early.
            std::string bytes = e2e::read_file(dir + "/" + d.file);
            // Record 0 is left as it is. The bound keeps the last write inside the file: with
            // records of 100 bytes and a file of 350, records 1 and 2 are changed and the
            // remaining 50 bytes are not touched.
            for (std::size_t r = 1; (r + 1) * d.recsize <= bytes.size(); ++r) {
                kobformat::put_i32(
                    reinterpret_cast<unsigned char*>(bytes.data()) + r * d.recsize + d.at, d.value);
            }
            e2e::write_file(dir + "/" + d.file, bytes);
        }
        // Set after the damage is written, so that whatever is read from here on is the finished
        // catalogue.
        kobunit::SETKOBDIR(dir + "/");
        kobunit::READPARTINFO();
    }
    void TearDown() override {
        // Before the temporary folder goes: tmp is a member and is removed after TearDown.
        walk::CLOSEFILES();
        kobunit::START();
    }
    e2e::TempDir tmp;
};

TEST_P(Cursor, GivesTheChainsInTheirOrder) {
    const auto& [how, damage] = GetParam();
    // Partition 1 is in all three choices: with both neighbours, as the first of two, and alone.
    for (const unsigned chosen : {0b111u, 0b110u, 0b010u}) {
        const ITEMS all = by_hand(chosen, how.bottom);
        const ITEMS expected = how.partitions ? all : without_partitions(all);
        // by_hand leaves its files open in kobunit. Closed here, the walk under test has to open
        // what it needs itself.
        walk::CLOSEFILES();
        // Keeps two nearly empty lists from passing as equal. The shortest list expected is that
        // of one partition without its groups: "O1", "P1", "E1".
        ASSERT_GE(expected.size(), 3u);
        EXPECT_EQ(how.walk(chosen), expected) << "partitions " << chosen;
        walk::CLOSEFILES();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Cursor, ::testing::Combine(::testing::ValuesIn(WALKS), ::testing::ValuesIn(DAMAGES)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
