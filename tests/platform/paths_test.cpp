#include "platform/cp437.h"
#include "platform/paths.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// A drive C: with a catalogue folder in mixed case and a few files whose
// names differ only in case.
class Resolver : public ::testing::Test {
  protected:
    e2e::TempDir root;
    void SetUp() override {
        e2e::write_file(root.file("Kob/Data/Files.kob"), "F");
        e2e::write_file(root.file("Kob/Data/SYS.KOB"), "S");
        e2e::write_file(root.file("Case/Abc.txt"), "1");
        e2e::write_file(root.file("Case/abc.txt"), "2");
        e2e::write_file(root.file("Case/ABC.TXT"), "3");
        e2e::write_file(root.file("Case/xY.dat"), "4");
        e2e::write_file(root.file("Case/Xy.dat"), "5");
        e2e::write_file(root.file("Umlaut/Grüße.txt"), "u");
        e2e::write_file(root.file(std::string("Umlaut/\x84rger.dos")), "c");
        e2e::write_file(root.file("Other/mixed.CFG"), "m");
        // Names of few letters, which are looked for by their case forms.
        e2e::write_file(root.file("Short/aB.c"), "6");
        e2e::write_file(root.file("Short/Ab.c"), "7");
        e2e::write_file(root.file("Dup/aB/y.txt"), "8");
        e2e::write_file(root.file("Dup/Ab/x.txt"), "9");
        ::setenv("KOB_DRIVE_C", root.path.c_str(), 1);
        ::setenv("KOB_DRIVE_D", (root.path + "/Kob/").c_str(), 1);
        ::unsetenv("KOB_DRIVE_Q");
    }
    void TearDown() override {
        ::unsetenv("KOB_DRIVE_C");
        ::unsetenv("KOB_DRIVE_D");
    }
};

struct Lookup {
    std::string dos;      // the DOS path
    std::string expected; // the Linux path below root, or "" when it fails
    int error;
};

void PrintTo(const Lookup& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.dos);
}

const std::vector<Lookup>& existing_cases() {
    static const std::vector<Lookup> cases = {
        {"C:\\Kob\\Data\\Files.kob", "Kob/Data/Files.kob", 0},
        {"C:\\KOB\\DATA\\FILES.KOB", "Kob/Data/Files.kob", 0},
        {"c:/kob/data/files.kob", "Kob/Data/Files.kob", 0},
        {"C:/KOB\\data/Sys.Kob", "Kob/Data/SYS.KOB", 0},
        {"C:KOB\\DATA\\SYS.KOB", "Kob/Data/SYS.KOB", 0},
        {"C:\\\\KOB\\\\DATA\\SYS.KOB", "Kob/Data/SYS.KOB", 0}, // doubled separators
        {"D:\\DATA\\FILES.KOB", "Kob/Data/Files.kob", 0},      // drive mapped with a final "/"
        {"D:DATA/SYS.KOB", "Kob/Data/SYS.KOB", 0},
        // Several case-insensitive matches: the exact one wins, else the
        // first in byte order.
        {"C:\\Case\\abc.txt", "Case/abc.txt", 0},
        {"C:\\Case\\Abc.txt", "Case/Abc.txt", 0},
        {"C:\\Case\\ABC.TXT", "Case/ABC.TXT", 0},
        {"C:\\Case\\aBC.txt", "Case/ABC.TXT", 0},
        {"C:\\CASE\\XY.DAT", "Case/Xy.dat", 0},
        {"C:\\Case\\xy.dat", "Case/Xy.dat", 0},
        {"C:\\Case\\xY.dat", "Case/xY.dat", 0},
        {"C:\\SHORT\\AB.C", "Short/Ab.c", 0},
        {"C:\\short\\ab.c", "Short/Ab.c", 0},
        {"C:\\Short\\aB.c", "Short/aB.c", 0},
        {"C:\\DUP\\AB\\X.TXT", "Dup/Ab/x.txt", 0},
        {"C:\\DUP\\aB\\Y.TXT", "Dup/aB/y.txt", 0},
        // The folder first in byte order is taken, though only the other
        // holds the file.
        {"C:\\DUP\\AB\\Y.TXT", "", 2},
        // CP437 names: the UTF-8 name on disk and a name stored in CP437 bytes.
        {cp437::from_utf8("C:\\UMLAUT\\GRÜßE.TXT"), "Umlaut/Grüße.txt", 0},
        {cp437::from_utf8("C:\\Umlaut\\grüße.txt"), "Umlaut/Grüße.txt", 0},
        {cp437::from_utf8("C:\\Umlaut\\Grüße.txt"), "Umlaut/Grüße.txt", 0},
        {cp437::from_utf8("C:\\UMLAUT\\ÄRGER.DOS"), "Umlaut/\x84rger.dos", 0},
        // Failures: a missing file is 2, a missing directory on the way is 3.
        {"C:\\KOB\\DATA\\GROUPS.KOB", "", 2},
        {"C:\\KOB\\NODIR\\FILES.KOB", "", 3},
        {"C:\\NOKOB\\DATA\\FILES.KOB", "", 3},
        {"C:\\KOB\\DATA\\FILES.KOB\\X", "", 3}, // a file is no directory
        {"C:\\KOB\\DATA\\FILES.KOB\\", "", 3},
        {"C:\\KOB\\NODIR\\", "", 3},
        {"Q:\\KOB\\FILES.KOB", "", 3}, // unmapped drive
        {"q:FILES.KOB", "", 3},
        {cp437::from_utf8("C:\\UMLAUT\\GRÖßE.TXT"), "", 2},
    };
    return cases;
}

class ExistingPath : public Resolver, public ::testing::WithParamInterface<Lookup> {};

TEST_P(ExistingPath, ResolvesOrGivesTheDosError) {
    const Lookup& c = GetParam();
    paths::Resolved r = paths::resolve_existing(c.dos);
    EXPECT_EQ(r.error, c.error);
    if (c.error == 0) {
        EXPECT_EQ(r.path, root.path + "/" + c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolver, ExistingPath, ::testing::ValuesIn(existing_cases()),
                         [](const ::testing::TestParamInfo<Lookup>& info) {
                             return e2e::spelled(info.param.dos);
                         });

TEST_F(Resolver, UpperCasedLinuxPathIsFoundAgain) {
    // A DOS program upper-cases the catalogue folder it was given.
    std::string given = upper(root.path) + "/KOB/DATA/FILES.KOB";
    paths::Resolved r = paths::resolve_existing(given);
    ASSERT_EQ(r.error, 0) << given;
    EXPECT_EQ(r.path, root.path + "/Kob/Data/Files.kob");
    std::string backslashes = upper(root.path) + "\\KOB\\DATA\\FILES.KOB";
    EXPECT_EQ(paths::resolve_existing(backslashes).path, root.path + "/Kob/Data/Files.kob");
}

// A folder the user wrote before it was upper-cased is looked for as
// written first, then as given, then without regard to case; paths outside
// it, and every path once the spelling is forgotten, go by the usual rules.
TEST_F(Resolver, TheUsersSpellingComesFirst) {
    e2e::write_file(root.file("Dup/ab/z.txt"), "z");
    e2e::write_file(root.file("Dup/AB/w.txt"), "w");
    struct Case {
        const char* written; // "" forgets the spelling
        const char* dos;
        const char* expected; // below root
    };
    const std::vector<Case> cases = {
        {"C:\\Dup\\ab\\", "C:\\DUP\\AB\\Z.TXT", "Dup/ab/z.txt"},
        {"c:/dup/aB/", "C:\\DUP\\AB\\Y.TXT", "Dup/aB/y.txt"},
        {"c:/dup/Ab/", "C:\\DUP\\AB\\X.TXT", "Dup/Ab/x.txt"},
        // A written component that is not there is found without regard to
        // case; the next one still as written.
        {"C:/dUP/ab/", "C:\\DUP\\AB\\Z.TXT", "Dup/ab/z.txt"},
        {"c:/dup/aB/", "C:\\DUP\\AB\\", "Dup/aB/"},
        {"c:/dup/xy/", "C:\\DUP\\AB\\W.TXT", "Dup/AB/w.txt"},
        // Another folder of the same drive keeps the usual rules.
        {"c:/dup/ab/", "C:\\KOB\\DATA\\FILES.KOB", "Kob/Data/Files.kob"},
        {"", "C:\\DUP\\AB\\W.TXT", "Dup/AB/w.txt"},
    };
    for (const Case& c : cases) {
        paths::prefer_spelling(c.written);
        const paths::Resolved r = paths::resolve_existing(c.dos);
        EXPECT_EQ(r.error, 0) << c.written << " " << c.dos;
        EXPECT_EQ(r.path, root.path + "/" + c.expected) << c.written << " " << c.dos;
    }
    paths::prefer_spelling("");
}

// A folder found without regard to case is kept for a program's later
// files; one renamed since is looked for again, and one of another case is
// found.
TEST_F(Resolver, AFolderGoneSinceIsResolvedAgain) {
    ASSERT_EQ(paths::resolve_existing("C:\\KOB\\DATA\\FILES.KOB").path,
              root.path + "/Kob/Data/Files.kob");
    std::filesystem::rename(root.file("Kob/Data"), root.file("Kob/Old"));
    EXPECT_EQ(paths::resolve_existing("C:\\KOB\\DATA\\FILES.KOB").error, 3);
    e2e::write_file(root.file("Kob/data/files.KOB"), "f");
    EXPECT_EQ(paths::resolve_existing("C:\\KOB\\DATA\\FILES.KOB").path,
              root.path + "/Kob/data/files.KOB");
}

TEST_F(Resolver, DirectoriesResolve) {
    EXPECT_EQ(paths::resolve_existing("C:\\KOB\\DATA").path, root.path + "/Kob/Data");
    EXPECT_EQ(paths::resolve_existing("C:\\KOB\\DATA\\").path, root.path + "/Kob/Data/");
    EXPECT_EQ(paths::resolve_existing("C:").path, root.path);
    EXPECT_EQ(paths::resolve_existing("").error, 2);
}

// A created name keeps its case; an entry of that name in another case is
// named beside it, for the creator to decide on (it sees whose it is).
TEST_F(Resolver, CreationKeepsCaseAndNamesAnotherCase) {
    struct CreateLookup {
        std::string dos;
        std::string dir, name, other_case;
        int error;
    };
    const std::vector<CreateLookup> cases = {
        {"C:\\KOB\\DATA\\New.Bat", "Kob/Data", "New.Bat", "", 0},
        {"C:\\KOB\\DATA\\NEW.BAT", "Kob/Data", "NEW.BAT", "", 0},
        {"C:\\OTHER\\MIXED.CFG", "Other", "MIXED.CFG", "mixed.CFG", 0},
        {"c:\\other\\mixed.cfg", "Other", "mixed.cfg", "mixed.CFG", 0},
        {"C:\\OTHER\\mixed.CFG", "Other", "mixed.CFG", "", 0},
        {"C:\\CASE\\ABC.TXT", "Case", "ABC.TXT", "", 0},
        {"C:\\CASE\\abc.TXT", "Case", "abc.TXT", "ABC.TXT", 0},
        {cp437::from_utf8("C:\\UMLAUT\\NEUE ÄPFEL.TXT"), "Umlaut", "NEUE ÄPFEL.TXT", "", 0},
        {cp437::from_utf8("C:\\UMLAUT\\GRÜßE.TXT"), "Umlaut", "GRÜßE.TXT", "Grüße.txt", 0},
        {"C:\\NODIR\\NEW.BAT", "", "", "", 3},
        {"C:\\KOB\\DATA\\FILES.KOB\\NEW.BAT", "", "", "", 3},
        {"Q:\\NEW.BAT", "", "", "", 3},
        {"C:\\KOB\\", "", "", "", 3},
    };
    for (const CreateLookup& c : cases) {
        const paths::ForCreate r = paths::resolve_for_create(c.dos);
        EXPECT_EQ(r.error, c.error) << c.dos;
        if (c.error == 0) {
            EXPECT_EQ(r.dir, root.path + "/" + c.dir) << c.dos;
            EXPECT_EQ(r.name, c.name) << c.dos;
            EXPECT_EQ(r.other_case, c.other_case) << c.dos;
        }
    }
}

// A drive mapped to a directory that is not there is a missing path, for
// opening and for creating alike, as an unmapped drive is.
TEST_F(Resolver, DriveMappedToMissingDirectoryIsPathNotFound) {
    ::setenv("KOB_DRIVE_M", (root.path + "/nodir").c_str(), 1);
    ::setenv("KOB_DRIVE_N", (root.path + "/Other/mixed.CFG").c_str(), 1);
    for (const char* dos :
         {"M:\\FILES.KOB", "M:FILES.KOB", "M:\\KOB\\FILES.KOB", "N:\\FILES.KOB"}) {
        EXPECT_EQ(paths::resolve_existing(dos).error, 3) << dos;
        EXPECT_EQ(paths::resolve_for_create(dos).error, 3) << dos;
    }
    ::unsetenv("KOB_DRIVE_M");
    ::unsetenv("KOB_DRIVE_N");
}

struct BaseNameCase {
    const char* name;
    const char* path;
    const char* base;
};

void PrintTo(const BaseNameCase& c, std::ostream* os) {
    *os << c.name;
}

class BaseName : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(BaseName, IsWhatFollowsTheLastSeparator) {
    EXPECT_EQ(paths::base_name(GetParam().path), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BaseName,
    ::testing::Values(BaseNameCase{"DosPath", "C:\\KATALOG\\FILES.KOB", "FILES.KOB"},
                      BaseNameCase{"LinuxPath", "/home/ann/kob/FILES.KO3", "FILES.KO3"},
                      BaseNameCase{"MixedSeparators", "/home/ann\\kob/SYS.KOB", "SYS.KOB"},
                      BaseNameCase{"DriveOnly", "C:GROUPS.KOB", "GROUPS.KOB"},
                      BaseNameCase{"NameOnly", "DISKS.KOB", "DISKS.KOB"},
                      BaseNameCase{"TrailingSeparator", "/home/ann/", ""}),
    [](const ::testing::TestParamInfo<BaseNameCase>& info) {
        return std::string(info.param.name);
    });

TEST(DirPrefix, AppendsTheSeparatorTheTextUses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"C:", "C:"},
        {"C:\\KOB", "C:\\KOB\\"},
        {"C:\\KOB\\", "C:\\KOB\\"},
        {"/home/ann/kob", "/home/ann/kob/"},
        {"/HOME/ANN/KOB/", "/HOME/ANN/KOB/"},
        {"kob", "kob/"},
        {"C:KOB", "C:KOB/"},
        {"/home/ann\\kob", "/home/ann\\kob\\"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(paths::dir_prefix(given), expected) << given;
    }
}

} // namespace
