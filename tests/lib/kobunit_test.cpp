// The access unit on catalogues laid out byte by byte: file names per
// partition and directory, the SYS values, the partition table, record
// reading, and the fatal read past the end.
#include "lib/kobunit.h"

#include "tests/lib/layout.h"
#include "tests/lib/records.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// These tests write catalogue files into a temporary folder, point the unit at them with SETKOBDIR
// and SETKOBPARTITION, and then compare the unit's shared variables and records with what was
// written. That state outlives a single test, so this fixture calls START both before and after
// each one. The derived fixtures add a small linked catalogue, and the files that READPARTINFO
// looks for. Calls that end the program are wrapped in EXPECT_EXIT, which runs them in a child
// process, so the parent keeps its state and can go on testing. Directory and partition must be
// set after START, which resets both, and before anything is opened.
class LibKobUnit : public ::testing::Test {
  protected:
    void SetUp() override { kobunit::START(); }
    void TearDown() override { kobunit::START(); }
    e2e::TempDir tmp;
    // The final slash belongs to the value: the unit puts KOBDIR directly in front of the file
    // name and adds no separator of its own.
    std::string dir() const { return tmp.path + "/"; }
};

// Takes the mapped bytes with their length, so zero bytes are kept and the size need not be a
// multiple of recsize. The file must be open.
std::string contents(const kobunit::RECORDFILE& f) {
    return std::string(reinterpret_cast<const char*>(f.map.data), f.map.size);
}

// SYS values that tell partitions apart: every value is base + its index.
std::string sys_for(std::int32_t base) {
    // Three start values and three tables of 27 make 84 values of 4 bytes, 336 bytes in all. The
    // offsets 3, 30 and 57 number them without a gap, so sys_for(1000) runs from 1000 to 1083 and
    // a shifted or swapped slot shows as a wrong number.
    std::int32_t g[27], d[27], f[27];
    for (int i = 0; i < 27; ++i) {
        g[i] = base + 3 + i;
        d[i] = base + 30 + i;
        f[i] = base + 57 + i;
    }
    return layout::sys(base + 0, base + 1, base + 2, g, d, f);
}

TEST_F(LibKobUnit, StartState) {
    // The state is dirtied first, since SetUp has already called START and the checks below would
    // otherwise find nothing that had been reset.
    kobunit::SETKOBPARTITION(4);
    kobunit::PARTINFO[3].BELEGT = true;
    kobunit::PARTINFO[3].D.BEZEICHNUNG = "x";
    kobunit::PARTINFREAD = true;
    kobunit::START();
    EXPECT_EQ(kobunit::KOBPARTITION, 0);
    EXPECT_EQ(kobunit::KOBDIR, "");
    EXPECT_FALSE(kobunit::PARTINFREAD);
    for (const auto& e : kobunit::PARTINFO) {
        EXPECT_FALSE(e.BELEGT);
        EXPECT_EQ(e.D.BEZEICHNUNG, "");
    }
    EXPECT_FALSE(kobunit::ISOPEN(kobunit::KOBSYS));
    EXPECT_FALSE(kobunit::ISOPEN(kobunit::KOBFILES));
}

struct ExtensionCase {
    int partition;
    const char* ext;
};

// gtest finds PrintTo through the namespace of its argument, so it has to stand beside the type.
// Without it a failure would print the raw bytes of the struct, pointer included.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.partition;
}

class Extension : public LibKobUnit, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extension, OfThePartition) {
    // The case table stays within 0 to 255, so the cast loses nothing.
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(GetParam().partition));
    EXPECT_EQ(kobunit::KOBEXTENSION(), GetParam().ext);
}

// Partition 0 has the plain extension and 1 to 9 put their digit in the last place. The values 10
// and 255, the two ends of the range beyond the digits, fall back to .KOB.
INSTANTIATE_TEST_SUITE_P(LibKobUnit, Extension,
                         ::testing::Values(ExtensionCase{0, ".KOB"}, ExtensionCase{1, ".KO1"},
                                           ExtensionCase{2, ".KO2"}, ExtensionCase{7, ".KO7"},
                                           ExtensionCase{9, ".KO9"}, ExtensionCase{10, ".KOB"},
                                           ExtensionCase{255, ".KOB"}),
                         [](const ::testing::TestParamInfo<ExtensionCase>& info) {
                             // gtest wants test names that are unique and made of letters, digits
                             // and underscores. The partition number gives both as long as no
                             // partition is listed twice.
                             return "Partition" + std::to_string(info.param.partition);
                         });

struct NameCase {
    // Also becomes the gtest name of the case, so it must hold no spaces or punctuation.
    const char* name;
    int partition;
    std::string dir_suffix;  // appended to the temporary folder to form KOBDIR
    std::string file_prefix; // what the files are named in the folder
    std::string ext;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensTheFiles : public LibKobUnit, public ::testing::WithParamInterface<NameCase> {};

// Each file holds its own name, so the test sees which file was opened.
TEST_P(OpensTheFiles, OfThePartition) {
    const NameCase& c = GetParam();
    for (const char* stem : {"SYS", "GROUPS", "DISKS", "FILES"}) {
        // With the prefix KATALOG and partition 2 the first file is KATALOGSYS.KO2, and its
        // content is that same text.
        const std::string name = c.file_prefix + stem + c.ext;
        e2e::write_file(tmp.file(name), name);
    }
    kobunit::START();
    // The suffix is joined without a slash, so the case decides how folder and file name meet: "/"
    // gives "<tmp>/SYS.KO2", "/KATALOG" gives "<tmp>/KATALOGSYS.KO2".
    kobunit::SETKOBDIR(tmp.path + c.dir_suffix);
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(c.partition));
    kobunit::OPENKOBSYS();
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
    kobunit::OPENKOBFILES();
    const std::string kd = tmp.path + c.dir_suffix;
    // The name member keeps the directory as it was set. In the backslash case it still reads
    // "<tmp>\SYS.KO7", while the content check below shows that the file opened is the one inside
    // the folder.
    EXPECT_EQ(kobunit::KOBSYS.name, kd + "SYS" + c.ext);
    EXPECT_EQ(kobunit::KOBGROUPS.name, kd + "GROUPS" + c.ext);
    EXPECT_EQ(kobunit::KOBDISKS.name, kd + "DISKS" + c.ext);
    EXPECT_EQ(kobunit::KOBFILES.name, kd + "FILES" + c.ext);
    EXPECT_EQ(contents(kobunit::KOBSYS), c.file_prefix + "SYS" + c.ext);
    EXPECT_EQ(contents(kobunit::KOBGROUPS), c.file_prefix + "GROUPS" + c.ext);
    EXPECT_EQ(contents(kobunit::KOBDISKS), c.file_prefix + "DISKS" + c.ext);
    EXPECT_EQ(contents(kobunit::KOBFILES), c.file_prefix + "FILES" + c.ext);
    // The record size comes from which file is opened, not from its content: these files hold a
    // few bytes of text, less than one group, disk or file record, and still open. SYS counts as a
    // file of 4-byte values.
    EXPECT_EQ(kobunit::KOBGROUPS.recsize, 76u);
    EXPECT_EQ(kobunit::KOBDISKS.recsize, 72u);
    EXPECT_EQ(kobunit::KOBFILES.recsize, 141u);
    EXPECT_EQ(kobunit::KOBSYS.recsize, 4u);
    kobunit::CLOSE(kobunit::KOBSYS);
    kobunit::CLOSE(kobunit::KOBGROUPS);
    kobunit::CLOSE(kobunit::KOBDISKS);
    kobunit::CLOSE(kobunit::KOBFILES);
    EXPECT_FALSE(kobunit::ISOPEN(kobunit::KOBGROUPS));
}

INSTANTIATE_TEST_SUITE_P(
    LibKobUnit, OpensTheFiles,
    ::testing::Values(NameCase{"Partition0", 0, "/", "", ".KOB"},
                      NameCase{"Partition2", 2, "/", "", ".KO2"},
                      NameCase{"Partition7", 7, "/", "", ".KO7"},
                      NameCase{"Partition9", 9, "/", "", ".KO9"},
                      // No separator is added: the directory is a plain prefix.
                      NameCase{"DirectoryIsAPrefix", 2, "/KATALOG", "KATALOG", ".KO2"},
                      NameCase{"BackslashSeparator", 7, "\\", "", ".KO7"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// An empty directory opens the files of the current directory.
TEST_F(LibKobUnit, EmptyDirectoryIsTheCurrentOne) {
    e2e::write_file(tmp.file("GROUPS.KO2"), "here");
    const std::filesystem::path before = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is changed just for the opening
    // and put back before any check. The content is compared after the return, which works because
    // the file is already open.
    std::filesystem::current_path(tmp.path);
    kobunit::SETKOBDIR("");
    kobunit::SETKOBPARTITION(2);
    kobunit::OPENKOBGROUPS();
    std::filesystem::current_path(before);
    EXPECT_EQ(kobunit::KOBGROUPS.name, "GROUPS.KO2");
    EXPECT_EQ(contents(kobunit::KOBGROUPS), "here");
}

// The exit code tells the two failures apart: 2 when the folder exists but the file does not, 3
// when the folder itself is missing. The empty pattern accepts whatever is printed to stderr.
TEST_F(LibKobUnit, MissingFilesAreFatal) {
    kobunit::SETKOBDIR(dir());
    EXPECT_EXIT(kobunit::OPENKOBFILES(), ::testing::ExitedWithCode(2), "");
    kobunit::SETKOBDIR(dir() + "NOSUCHDIR/");
    EXPECT_EXIT(kobunit::OPENKOBGROUPS(), ::testing::ExitedWithCode(3), "");
}

TEST_F(LibKobUnit, InitAnfangUndAbcReadsTheSysOfThePartition) {
    e2e::write_file(tmp.file("SYS.KOB"), sys_for(1000));
    // More than 84 values: the rest is not read.
    e2e::write_file(tmp.file("SYS.KO3"), sys_for(5000) + std::string(40, '\x7F'));
    kobunit::SETKOBDIR(dir());
    // Both SYS files lie in the folder at once, so the partition alone decides which is read. The
    // second pass must overwrite all the values of the first, since the two ranges do not overlap.
    for (std::int32_t base : {1000, 5000}) {
        kobunit::SETKOBPARTITION(base == 1000 ? 0 : 3);
        kobunit::INITANFANGUNDABC();
        // INITANFANGUNDABC opens the SYS file itself and closes it again, so callers need neither
        // step.
        EXPECT_FALSE(kobunit::ISOPEN(kobunit::KOBSYS));
        EXPECT_EQ(kobunit::KOBGROUPSANFANG, base + 0);
        EXPECT_EQ(kobunit::KOBDISKSANFANG, base + 1);
        EXPECT_EQ(kobunit::KOBFILESANFANG, base + 2);
        // For partition 3 and i = 26 the last check expects 5000 + 57 + 26 = 5083, the last of the
        // 84 values. The bytes appended after it must not show up anywhere.
        for (int i = 0; i < 27; ++i) {
            EXPECT_EQ(kobunit::KOBGROUPSABC[i], base + 3 + i) << i;
            EXPECT_EQ(kobunit::KOBDISKSABC[i], base + 30 + i) << i;
            EXPECT_EQ(kobunit::KOBFILESABC[i], base + 57 + i) << i;
        }
    }
}

TEST_F(LibKobUnit, ShortSysFileIsAReadPastTheEnd) {
    // 83 * 4 = 332 bytes leave out the last value altogether. The .KO1 file has 335 bytes, so its
    // last value lacks a single byte, and a value held in part is just as fatal as one that is
    // absent.
    e2e::write_file(tmp.file("SYS.KOB"), sys_for(1).substr(0, 83 * 4));
    e2e::write_file(tmp.file("SYS.KO1"), sys_for(1).substr(0, 83 * 4 + 3));
    kobunit::SETKOBDIR(dir());
    EXPECT_EXIT(kobunit::INITANFANGUNDABC(), ::testing::ExitedWithCode(100), "");
    kobunit::SETKOBPARTITION(1);
    EXPECT_EXIT(kobunit::INITANFANGUNDABC(), ::testing::ExitedWithCode(100), "");
}

// READKOBSYS reads from wherever the SYS file stands.
TEST_F(LibKobUnit, ReadKobSysReadsFromTheCurrentPosition) {
    // Eight zero bytes are two values of 4 bytes, so the real values begin at position 2. A read
    // that started again at the front would find 0 instead of 40.
    e2e::write_file(tmp.file("SYS.KOB"), std::string(8, '\0') + sys_for(40));
    kobunit::SETKOBDIR(dir());
    kobunit::OPENKOBSYS();
    // SEEK counts records of recsize, here 4 bytes, and not bytes.
    kobunit::SEEK(kobunit::KOBSYS, 2);
    // Unlike INITANFANGUNDABC, this needs the file to be open already and leaves it open, so the
    // test closes it.
    kobunit::READKOBSYS();
    EXPECT_EQ(kobunit::KOBGROUPSANFANG, 40);
    EXPECT_EQ(kobunit::KOBFILESABC[26], 40 + 57 + 26);
    EXPECT_EQ(kobunit::KOBDISKSABC[0], 40 + 30);
    // and leaves the file behind the 84 values, as reading them one by one.
    EXPECT_EQ(kobunit::KOBSYS.pos, 2 + 84);
    kobunit::CLOSE(kobunit::KOBSYS);
}

// A small partition, every byte placed by the test: two groups, three disks,
// four files, and the chains between them.
class LibCatalogue : public LibKobUnit {
  protected:
    // Replaces the base SetUp and therefore calls it first: START has to run before SETKOBDIR at
    // the end, or the directory would be lost. The partition stays 0, which is why the files end
    // in .KOB.
    void SetUp() override {
        LibKobUnit::SetUp();
        // The index is the letter's code minus 64, so 'A' is 1, 'M' is 13 and 'Z' is 26. Letters
        // not set below stay 0.
        std::int32_t gabc[27] = {}, dabc[27] = {}, fabc[27] = {};
        gabc['M' - 64] = 2;
        gabc['S' - 64] = 1;
        dabc['D' - 64] = 1;
        fabc['A' - 64] = 4;
        fabc['P' - 64] = 2;
        fabc['Z' - 64] = 3;
        // The first three arguments are the records where the chains of groups, disks and files
        // begin: 2, 1 and 4.
        e2e::write_file(tmp.file("SYS.KOB"), layout::sys(2, 1, 4, gabc, dabc, fabc));

        KOBGROUPS_TYP spiele{0, "Spiele und Demos", "SPIELE", 2, 0, 2, 0, 1, 4};
        KOBGROUPS_TYP musik{0, "Musik", "MUSIK", 1, 0, 0, 1, 3, 3};
        // Record 0 is filler of one record's length, so that link n lies at byte n * 76 and 0 is
        // free to mean the end of a chain. The order of the pieces fixes the record numbers:
        // spiele is 1 and musik is 2.
        e2e::write_file(tmp.file("GROUPS.KOB"), layout::garbage(76, 77) +
                                                    layout::group(spiele, 11) +
                                                    layout::group(musik, 12));

        // Disks 1 and 2 belong to group 1 and disk 3 to group 2, which the paths expected in
        // WalksTheChains rely on.
        KOBDISKS_TYP d1{0, "DISK 1", 0, 1, 0, 2, 1, 0, 2, 4, "KISTE", 0, 0, 0, 0};
        KOBDISKS_TYP d2{0, "DISK 2", 0, 1, 1, 3, 2, 1, 0, 2, "", 0, 0, 0, 0};
        KOBDISKS_TYP d3{0, "DISK 3", 0, 2, 2, 0, 1, 0, 0, 3, "REGAL 2", 0, 0, 0, 0};
        e2e::write_file(tmp.file("DISKS.KOB"), layout::garbage(72, 78) + layout::disk(d1, 21) +
                                                   layout::disk(d2, 22) + layout::disk(d3, 23));

        // Name order: AXEL.MOD (4), POPCORN.MOD (1), POPEYE (2), ZAK.EXE (3).
        KOBFILES_TYP f1{0, "POPCORN.MOD", "Hot Butter", 1234, 1, 2, 1993, 4, 2, 4, 0, 0, 0, 4, 2,
                        1};
        KOBFILES_TYP f2{0, "POPEYE", "ohne Punkt", 99, 3, 4, 1994, 1, 3, 0, 0, 0, 0, 1, 0, 2};
        KOBFILES_TYP f3{0, "ZAK.EXE", "Spiel", 300000, 5, 6, 1995, 2, 0, 0, 0, 0, 0, 0, 0, 3};
        KOBFILES_TYP f4{0, "AXEL.MOD", "Axel F", 5, 7, 8, 1990, 0, 1, 0, 1, 0, 0, 0, 1, 1};
        // Kept in record order, not in name order: files_[n - 1] is record n. It must match the
        // order in which the records are written below.
        files_ = {f1, f2, f3, f4};
        e2e::write_file(tmp.file("FILES.KOB"), layout::garbage(141, 79) + layout::file(f1, 31) +
                                                   layout::file(f2, 32) + layout::file(f3, 33) +
                                                   layout::file(f4, 34));
        kobunit::SETKOBDIR(dir());
    }
    std::vector<KOBFILES_TYP> files_;
};

TEST_F(LibCatalogue, WalksTheChains) {
    // Has to come before the walks, because it fills the start values they begin from. The three
    // data files are opened separately.
    kobunit::INITANFANGUNDABC();
    EXPECT_EQ(kobunit::KOBGROUPSANFANG, 2);
    EXPECT_EQ(kobunit::KOBFILESABC['P' - 64], 2);
    EXPECT_EQ(kobunit::KOBFILESABC['B' - 64], 0);
    kobunit::OPENKOBFILES();
    kobunit::OPENKOBDISKS();
    kobunit::OPENKOBGROUPS();
    // The count includes the filler record 0, so four files give 5. Valid links therefore run from
    // 1 to count - 1.
    EXPECT_EQ(kobunit::RECORDCOUNT(kobunit::KOBFILES), 5);
    EXPECT_EQ(kobunit::RECORDCOUNT(kobunit::KOBDISKS), 4);
    EXPECT_EQ(kobunit::RECORDCOUNT(kobunit::KOBGROUPS), 3);

    // The file chain in name order, with each file's disk and group.
    std::vector<std::string> walked;
    // The links lead 4, 1, 2, 3 and then 0, so record order and name order differ and a plain
    // sequential read would fail the comparison.
    for (std::int32_t n = kobunit::KOBFILESANFANG; n != 0;) {
        KOBFILES_TYP f;
        kobunit::SEEK(kobunit::KOBFILES, n);
        kobunit::READ(kobunit::KOBFILES, f);
        records::expect_same(f, files_[static_cast<std::size_t>(n - 1)]);
        KOBDISKS_TYP d;
        // Each open file has its own position, so looking up the disk and the group does not
        // disturb the file walk. POPEYE, for example, names disk 2, which names group 1, SPIELE.
        kobunit::SEEK(kobunit::KOBDISKS, f.DISK);
        kobunit::READ(kobunit::KOBDISKS, d);
        KOBGROUPS_TYP g;
        kobunit::SEEK(kobunit::KOBGROUPS, d.GRUPPE);
        kobunit::READ(kobunit::KOBGROUPS, g);
        walked.push_back(g.KURZNAME + "\\" + d.ID + "\\" + f.NAME);
        n = f.NEXT;
    }
    const std::vector<std::string> expected = {"SPIELE\\DISK 1\\AXEL.MOD",
                                               "SPIELE\\DISK 1\\POPCORN.MOD",
                                               "SPIELE\\DISK 2\\POPEYE", "MUSIK\\DISK 3\\ZAK.EXE"};
    EXPECT_EQ(walked, expected);

    // The group chain, and the disks of a group.
    std::vector<std::string> groups;
    // Starts at record 2 and goes on to 1, which puts Musik before Spiele und Demos.
    for (std::int32_t n = kobunit::KOBGROUPSANFANG; n != 0;) {
        KOBGROUPS_TYP g;
        kobunit::SEEK(kobunit::KOBGROUPS, n);
        kobunit::READ(kobunit::KOBGROUPS, g);
        groups.push_back(g.NAME);
        n = g.NEXT;
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Musik", "Spiele und Demos"}));

    // Reading moves on by one record.
    KOBDISKS_TYP a, b;
    kobunit::SEEK(kobunit::KOBDISKS, 2);
    kobunit::READ(kobunit::KOBDISKS, a);
    kobunit::READ(kobunit::KOBDISKS, b);
    EXPECT_EQ(a.ID, "DISK 2");
    EXPECT_EQ(b.ID, "DISK 3");
    EXPECT_EQ(b.ABLAGE, "REGAL 2");
    EXPECT_EQ(b.LAUFWERK, 1);
    // After records 2 and 3 the position is 4, equal to the record count. Standing there is
    // allowed; just a further read is fatal.
    EXPECT_EQ(kobunit::KOBDISKS.pos, 4);

    kobunit::CLOSE(kobunit::KOBFILES);
    kobunit::CLOSE(kobunit::KOBDISKS);
    kobunit::CLOSE(kobunit::KOBGROUPS);
}

struct PastEndCase {
    const char* what;
    std::size_t extra_bytes; // bytes of a partial record after the last whole one
    std::int32_t record;
};

void PrintTo(const PastEndCase& c, std::ostream* os) {
    *os << c.what;
}

class ReadingPastTheEnd : public LibCatalogue, public ::testing::WithParamInterface<PastEndCase> {};

TEST_P(ReadingPastTheEnd, IsFatal) {
    const PastEndCase& c = GetParam();
    std::string bytes = e2e::read_file(tmp.file("FILES.KOB"));
    // Five whole records are 705 bytes, so record 5 would begin at byte 705. With 140 extra bytes
    // it is one byte short and the count stays 5, because a partial record is not counted.
    bytes.resize(5 * 141);
    bytes += std::string(c.extra_bytes, 'x');
    e2e::write_file(tmp.file("FILES.KOB"), bytes);
    kobunit::OPENKOBFILES();
    EXPECT_EQ(kobunit::RECORDCOUNT(kobunit::KOBFILES), 5);
    // SEEK accepts any of the case numbers, even 100000 or -1, without complaint. The program ends
    // at the READ that follows.
    kobunit::SEEK(kobunit::KOBFILES, c.record);
    KOBFILES_TYP f;
    EXPECT_EXIT(kobunit::READ(kobunit::KOBFILES, f), ::testing::ExitedWithCode(100), "");
    // The last whole record still reads.
    kobunit::SEEK(kobunit::KOBFILES, 4);
    // The fatal read above happened in a child process, so here the file is still open and usable.
    // This read moves the position from 4 to 5, which sets up the next check.
    kobunit::READ(kobunit::KOBFILES, f);
    EXPECT_EQ(f.NAME, "AXEL.MOD");
    // and the next read is past the end.
    EXPECT_EXIT(kobunit::READ(kobunit::KOBFILES, f), ::testing::ExitedWithCode(100), "");
    kobunit::CLOSE(kobunit::KOBFILES);
}

INSTANTIATE_TEST_SUITE_P(LibCatalogue, ReadingPastTheEnd,
                         ::testing::Values(PastEndCase{"LinkJustPastTheLastRecord", 0, 5},
                                           PastEndCase{"LinkFarPastTheEnd", 0, 100000},
                                           PastEndCase{"LastRecordHeldOnlyInPart", 140, 5},
                                           PastEndCase{"NegativeLink", 0, -1}),
                         [](const ::testing::TestParamInfo<PastEndCase>& info) {
                             return std::string(info.param.what);
                         });

// SetUp writes the files but opens none. Reading a closed file ends with the same code 100 as
// reading past the end.
TEST_F(LibCatalogue, ReadingAClosedFileIsFatal) {
    KOBFILES_TYP f;
    EXPECT_EXIT(kobunit::READ(kobunit::KOBFILES, f), ::testing::ExitedWithCode(100), "");
}

// PARTINFO: descriptions of all ten partitions, and which are present.
class LibPartInfo : public LibKobUnit {
  protected:
    // The files are empty because READPARTINFO judges presence by whether they exist, not by what
    // they hold. Leaving out FILES makes a partition that is incomplete by one file.
    void write_partition(int p, bool without_files = false) {
        const std::string ext = p == 0 ? "KOB" : "KO" + std::to_string(p);
        for (const char* stem : {"SYS.", "GROUPS.", "DISKS."}) {
            e2e::write_file(tmp.file(stem + ext), "");
        }
        if (!without_files) {
            e2e::write_file(tmp.file("FILES." + ext), "");
        }
    }
    void write_partinfo(int records) {
        std::string b;
        // Record k describes partition k. Fewer than ten records make READPARTINFO fail, and those
        // after the tenth are ignored.
        for (int k = 0; k < records; ++k) {
            b +=
                layout::partinfo(k == 3 ? "*** nicht belegt ***" : "Partition " + std::to_string(k),
                                 static_cast<unsigned>(100 + k));
        }
        e2e::write_file(tmp.file("PARTINFO.KOB"), b);
    }
};

TEST_F(LibPartInfo, WithoutPartInfoNothingIsPresent) {
    write_partition(0);
    write_partition(1);
    kobunit::SETKOBDIR(dir());
    // A missing PARTINFO.KOB is not fatal, unlike a missing file in the OPEN calls. Nothing is
    // marked present either, although partitions 0 and 1 have all their files.
    kobunit::READPARTINFO();
    EXPECT_FALSE(kobunit::PARTINFREAD);
    for (const auto& e : kobunit::PARTINFO) {
        EXPECT_FALSE(e.BELEGT);
        EXPECT_EQ(e.D.BEZEICHNUNG, "");
    }
}

TEST_F(LibPartInfo, PresenceNeedsAllFourFiles) {
    write_partinfo(12); // more than ten records: the rest is ignored
    write_partition(0);
    write_partition(2);
    write_partition(4, true); // FILES.KO4 missing
    write_partition(9);
    kobunit::SETKOBDIR(dir());
    kobunit::SETKOBPARTITION(4); // the current partition plays no part
    kobunit::READPARTINFO();
    EXPECT_TRUE(kobunit::PARTINFREAD);
    const bool expected[10] = {true, false, true, false, false, false, false, false, false, true};
    for (int p = 0; p < 10; ++p) {
        // Presence and description are independent: partition 1 has a description but no files,
        // and the text of record 3 plays no part in its flag.
        EXPECT_EQ(kobunit::PARTINFO[p].BELEGT, expected[p]) << p;
        EXPECT_EQ(kobunit::PARTINFO[p].D.BEZEICHNUNG,
                  p == 3 ? "*** nicht belegt ***" : "Partition " + std::to_string(p));
    }
    EXPECT_EQ(kobunit::KOBPARTITION, 4);

    // A second reading never clears a flag once set.
    std::filesystem::remove(tmp.file("FILES.KO2"));
    // Partition 4 is now complete while 2 has just lost a file. The second reading sets the flag
    // of 4 and leaves that of 2 standing, so a caller who needs fresh flags has to call START
    // first.
    write_partition(4);
    kobunit::READPARTINFO();
    EXPECT_TRUE(kobunit::PARTINFO[2].BELEGT);
    EXPECT_TRUE(kobunit::PARTINFO[4].BELEGT);
}

TEST_F(LibPartInfo, NamesAreBuiltWithTheDirectoryAsPrefix) {
    // KOBDIR without a final separator: "<dir>/KATPARTINFO.KOB" and "<dir>/KATSYS.KO5" ...
    std::string b;
    for (int k = 0; k < 10; ++k) {
        b += layout::partinfo("P" + std::to_string(k));
    }
    e2e::write_file(tmp.file("KATPARTINFO.KOB"), b);
    for (const char* stem : {"KATSYS.KO5", "KATGROUPS.KO5", "KATDISKS.KO5", "KATFILES.KO5"}) {
        e2e::write_file(tmp.file(stem), "");
    }
    // The prefix applies to PARTINFO.KOB as well as to the files of the partitions, so a unit that
    // added a slash would find neither.
    kobunit::SETKOBDIR(tmp.path + "/KAT");
    kobunit::READPARTINFO();
    EXPECT_TRUE(kobunit::PARTINFREAD);
    EXPECT_EQ(kobunit::PARTINFO[9].D.BEZEICHNUNG, "P9");
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(kobunit::PARTINFO[p].BELEGT, p == 5) << p;
    }
}

// Nine records leave partition 9 without one. A short PARTINFO.KOB is fatal, whereas one that does
// not exist is simply passed over.
TEST_F(LibPartInfo, FewerThanTenRecordsIsAReadPastTheEnd) {
    write_partinfo(9);
    kobunit::SETKOBDIR(dir());
    EXPECT_EXIT(kobunit::READPARTINFO(), ::testing::ExitedWithCode(100), "");
}

} // namespace
