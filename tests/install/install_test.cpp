// The suite as installed into a staging folder with the prefix /usr: which
// files land where, that the installed programs run on the sample
// catalogue and find the demo screen's module where it was installed, that
// the man pages are clean and complete, that the example
// templates of KOBGEN.BAT give a batch file whose calls find every group,
// and that the bash completion answers.
#include "tests/demo/novga.h"
#include "tests/demo/xvfb.h"
#include "tests/install/installed_files.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The staging folder takes the place of the root folder, so what a package would put in /usr/bin
// lies in PREFIX/bin.
const std::string PREFIX = std::string(KOB_STAGE_DIR) + "/usr";
const std::string DOCDIR = PREFIX + "/share/doc/kob";

std::string installed_bin(const std::string& name) {
    return PREFIX + "/bin/" + name;
}

// ---------------------------------------------------------------------------
// The installed files

TEST(InstalledTree, HoldsExactlyTheFilesOfTheSuite) {
    // Asserted first because the directory iterator below throws on a folder that does not exist,
    // which would hide the plain reason.
    ASSERT_TRUE(fs::is_directory(PREFIX)) << PREFIX;
    std::vector<std::string> found;
    // The walk starts at the staging root, not at PREFIX, so that files installed outside /usr are
    // noticed too: etc/x in the stage becomes "../etc/x" here and matches no expected path.
    for (const auto& entry : fs::recursive_directory_iterator(KOB_STAGE_DIR)) {
        if (!entry.is_directory()) {
            found.push_back(fs::relative(entry.path(), PREFIX).string());
        }
    }
    // The order of a directory walk is not specified, so both lists are sorted before they are
    // compared. Comparing whole lists reports missing files as well as surplus ones.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const auto& f : installed::all()) {
        expected.emplace_back(f.path);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Each expected file is a case of its own, so a wrong mode is reported under that file's name and
// does not stop the checks of the others.
class InstalledFile : public ::testing::TestWithParam<installed::File> {};

TEST_P(InstalledFile, IsARegularFileExecutableOnlyWhenAProgram) {
    const std::string path = PREFIX + "/" + std::string(GetParam().path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link is seen as a link and fails the test for a
    // regular file, even if its target is one.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    const mode_t expected = GetParam().program ? 0755 : 0644;
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits besides the nine
    // permission bits, so a program with mode 04755 fails here although its lower bits are 0755.
    EXPECT_EQ(st.st_mode & 07777, expected) << path;
}

// GoogleTest accepts only letters, digits and underscores in case names, so "bin/kobdir" becomes
// "bin_kobdir". Names must also be unique within a suite: two paths that differ only in their
// punctuation, such as "a.b" and "a-b", would clash.
std::string file_case_name(const ::testing::TestParamInfo<installed::File>& info) {
    std::string name(info.param.path);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(All, InstalledFile, ::testing::ValuesIn(installed::all()), file_case_name);

// The machine-readable copyright file of each package: the MIT licence of
// LICENSE, word for word, under its name in that format.
class CopyrightFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CopyrightFile, HoldsTheLicenceOfTheSources) {
    const std::string path = PREFIX + "/share/doc/" + GetParam() + "/copyright";
    if (std::string(GetParam()) == "kob-demo" && installed::DEMO_FILES.empty()) {
        GTEST_SKIP() << "no demo package in this build";
    }
    const std::string text = e2e::read_file(path);
    const std::vector<std::string> lines = e2e::lines_of(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    // The newline at the front ties the match to the start of a line, and searching for the three
    // fields as one string also checks their order and that nothing stands between them.
    EXPECT_NE(text.find("\nFiles: *\nCopyright: 2027 The kob developers\nLicense: Expat\n"),
              std::string::npos)
        << text;
    // The licence paragraph: LICENSE after its title and copyright line,
    // each line indented by one blank, an empty line written " .".
    std::string body;
    const std::vector<std::string> licence =
        e2e::lines_of(e2e::read_file(std::string(KOB_SOURCE_DIR) + "/LICENSE"));
    ASSERT_GE(licence.size(), 4u);
    EXPECT_EQ(licence[0], "MIT License");
    EXPECT_EQ(licence[2], "Copyright (c) 2027 The kob developers");
    for (std::size_t i = 4; i < licence.size(); ++i) {
        body += licence[i].empty() ? " .\n" : " " + licence[i] + "\n";
    }
    // The paragraph is searched as one piece, so a single changed, missing or reordered line of
    // the licence makes the case fail. The whole text is printed then, since find cannot tell
    // where the difference lies.
    EXPECT_NE(text.find("\nLicense: Expat\n" + body), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Packages, CopyrightFile, ::testing::Values("kob", "kob-demo"),
                         [](const auto& info) { return e2e::case_name(info.param); });

// ---------------------------------------------------------------------------
// The installed programs on the sample catalogue

// Counts of the sample description: groups, disks, files and bytes over all
// its partitions (every partition of the sample with files is counted). Read
// from the source tree, since the cases are made before any test runs.
struct SampleCounts {
    long groups = 0, disks = 0, files = 0, bytes = 0;
};

// Takes the expected sums from the description itself, so that the statistics case follows when
// files are added to the sample. It relies on entries starting at the first column with the
// keyword and one blank.
SampleCounts count_sample() {
    SampleCounts c;
    for (const std::string& line :
         e2e::lines_of(e2e::read_file(std::string(KOB_SOURCE_DIR) + "/sample/sammlung.txt"))) {
        // rfind with position 0 looks only at the start of the line, and the result of the
        // comparison counts as 1 or 0.
        c.groups += line.rfind("group ", 0) == 0;
        c.disks += line.rfind("disk ", 0) == 0;
        if (line.rfind("file ", 0) == 0) {
            ++c.files;
            // file NAME | SIZE | DATE | COMMENT
            const std::size_t bar = line.find('|');
            // In "file A.EXE | 100 | 01.01.1995 | Tool" the first bar is at 11 and the next at 17,
            // so 17 - 11 - 1 = 5 characters are cut out: " 100 ". stol skips the blank in front
            // and stops at the one behind, which gives 100.
            c.bytes += std::stol(line.substr(bar + 1, line.find('|', bar + 1) - bar - 1));
        }
    }
    return c;
}

// Right-aligns a number as the sums of kobstat show it: 42 becomes eight blanks and "42". The
// number may have ten characters at most, because the difference is unsigned.
std::string width10(long n) {
    std::string s = std::to_string(n);
    return std::string(10 - s.size(), ' ') + s;
}

// How the configuration is found: through KOB, or as a user's own
// KOBDIR.CFG in the XDG configuration folder.
enum class Config { kob, xdg_home };

struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    Config config;
    int code;
    std::string out; // UTF-8 with "\n"; compared in the DOS form
};

// GoogleTest finds this function through the type's namespace and prints the case's name in its
// messages; without it, the bytes of the struct would be shown.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a temporary folder and a catalogue of its own. The catalogue is built from the
// installed sammlung.txt, so the cases depend on the installed description as well as on the
// installed programs.
class InstalledProgram : public ::testing::TestWithParam<ProgramCase> {
  protected:
    e2e::TempDir t;
    // Initialised from t, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    std::string katalog = t.file("katalog");

    void SetUp() override {
        e2e::Result made =
            e2e::run(e2e::mkkob_bin(), {DOCDIR + "/sammlung.txt", katalog}, {}, t.path);
        ASSERT_EQ(made.code, 0) << made.err;
        // The same configuration is written to both places in each case, so that the variable set
        // by env() alone decides which of the two is found.
        const std::string cfg = "[KOBDIR]\r\nKD_KOBVERZ=" + katalog + "/\r\n";
        e2e::write_file(t.file("kob/KOB.CFG"), cfg);
        e2e::write_file(t.file("xdg/kob/KOBDIR.CFG"), cfg);
    }

    e2e::Env env(Config config) const {
        // HOME points into the temporary folder, where no .config folder is made, so neither case
        // can find its configuration through the home folder by accident.
        e2e::Env e{{"KOBTEXT", "dos"}, {"HOME", t.path}};
        if (config == Config::kob) {
            e.emplace_back("KOB", t.file("kob"));
        } else {
            // The folder named here holds kob/KOBDIR.CFG, the name of a user's own file, while the
            // folder for KOB holds KOB.CFG. KOB itself is not added in this case.
            e.emplace_back("XDG_CONFIG_HOME", t.file("xdg"));
        }
        return e;
    }
};

TEST_P(InstalledProgram, RunsOnTheSample) {
    const ProgramCase& c = GetParam();
    e2e::Result r = e2e::run(installed_bin(c.program), c.args, env(c.config), t.path);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_EQ(r.out, e2e::dos(c.out));
}

std::vector<ProgramCase> program_cases() {
    // Only the sums are computed. The listing cases name files of the sample with their dates and
    // comments, so they have to be changed by hand when those entries change. In the masks, four
    // backslashes in the source are two in the argument: SPIELE\\HANG*.
    const SampleCounts n = count_sample();
    return {
        {"KobdirVersion", "kobdir", {"/v"}, Config::kob, 0, "1.7\n"},
        {"KobdirOneFileInCommentFormat",
         "kobdir",
         {"MELODIE.MOD", "/k", "/n"},
         Config::kob,
         0,
         "MELODIE.MOD   Eingängige Melodie\n"},
        {"KobdirGroupMask",
         "kobdir",
         {"SPIELE\\\\HANG*", "/n"},
         Config::kob,
         0,
         "HANGMAN.EXE    376121  26.12.1994  Galgenmännchen mit 3000 Wörtern\n"},
        {"KobdirConfigurationOfTheUser",
         "kobdir",
         {"MELODIE.MOD", "/k", "/n"},
         Config::xdg_home,
         0,
         "MELODIE.MOD   Eingängige Melodie\n"},
        {"KobdirNothingFound", "kobdir", {"NICHTDA.XYZ", "/n"}, Config::kob, 1, ""},
        {"KobstatSums",
         "kobstat",
         {"/s", "/n"},
         Config::kob,
         0,
         "Insgesamt:\n  Gruppen  : " + width10(n.groups) + "\n  Disketten: " + width10(n.disks) +
             "\n  Dateien  : " + width10(n.files) + "\n  Größe    : " + width10(n.bytes) +
             " Bytes \n\x1a"},
    };
}

INSTANTIATE_TEST_SUITE_P(Sample, InstalledProgram, ::testing::ValuesIn(program_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The demo screen of the installed kobdir

// Where the installed kobdir runs: the whole installation (the packages kob
// and kob-demo), or the program alone, as the package kob without kob-demo
// leaves it.
enum class Tree { whole, program_only };

// The tree says which kobdir is started, the flag what /x must then do. They are separate because
// the whole tree may also lack the module, when the build has no demo package.
struct DemoCase {
    const char* name;
    Tree tree;
    bool screen; // /x shows the screen, else the two no-VGA lines
};

void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << c.name;
}

class InstalledDemo : public ::testing::TestWithParam<DemoCase> {
  protected:
    e2e::TempDir t;

    // The installed kobdir of the case's tree.
    std::string kobdir() const {
        if (GetParam().tree == Tree::whole) {
            return installed_bin("kobdir");
        }
        // The copy goes to usr/bin of an otherwise empty tree, so the program keeps its usual
        // place but has no share folder beside it in which the module could be found.
        const std::string copy = t.file("usr/bin/kobdir");
        e2e::write_file(copy, e2e::read_file(installed_bin("kobdir")));
        // Sets the mode to 0700, which gives the copy its execute permission; writing the bytes to
        // a new file does not carry over the mode of the installed program.
        fs::permissions(copy, fs::perms::owner_all);
        return copy;
    }
};

TEST_P(InstalledDemo, ScreenOnlyWithTheModule) {
    const DemoCase& c = GetParam();
    // The server belongs to this object, which therefore has to live until the runs below have
    // ended. An empty display name means that there is no server to draw on, and the case is
    // skipped with the reason.
    xvfb::Server x;
    if (x.display.empty()) {
        GTEST_SKIP() << xvfb::why_missing();
    }
    const std::string katalog = t.file("katalog");
    ASSERT_EQ(e2e::run(e2e::mkkob_bin(), {DOCDIR + "/sammlung.txt", katalog}, {}, t.path).code, 0);
    e2e::write_file(t.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + katalog + "/\r\n");
    const std::string program = kobdir();
    const std::string shot = t.file("shot.ppm");
    const e2e::Env env = {{"KOBTEXT", "dos"},
                          {"KOB", t.path},
                          {"DISPLAY", x.display},
                          {"SDL_VIDEODRIVER", "x11"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"KOB_DEMO_FRAMES", "20"},
                          {"KOB_DEMO_SHOT", shot},
                          // SDL's D-Bus connection lives as long as the process.
                          {"ASAN_OPTIONS", "detect_leaks=0"}};

    // Exit code 1 is expected whether or not the screen appears, so the code cannot tell the two
    // apart. The output and the picture file do.
    const e2e::Result r = e2e::run(program, {"/x"}, env, t.path);
    EXPECT_EQ(r.code, 1) << r.err;
    // With the screen the output is empty and the picture has 15 bytes of header and 320 x 200 x 3
    // = 192000 bytes of pixels, 192015 in all. Without it the two text lines appear and the
    // missing file counts as size 0.
    EXPECT_EQ(r.out, c.screen ? "" : e2e::dos(demo_text::NOVGA));
    // The last frame, 320 x 200 RGB, is written only when the screen ran.
    EXPECT_EQ(fs::exists(shot) ? fs::file_size(shot) : 0u,
              c.screen ? std::string("P6\n320 200\n255\n").size() + 320u * 200 * 3 : 0u);

    // Listing never needs the module.
    const e2e::Result listed = e2e::run(program, {"MELODIE.MOD", "/k", "/n"}, env, t.path);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out, e2e::dos("MELODIE.MOD   Eingängige Melodie\n"));
}

// A build without the demo package expects the text lines from both trees. The second tree expects
// them in any build, since the module is not copied there.
INSTANTIATE_TEST_SUITE_P(
    Trees, InstalledDemo,
    ::testing::Values(DemoCase{"WholeInstallation", Tree::whole, !installed::DEMO_FILES.empty()},
                      DemoCase{"ProgramWithoutTheDemoPackage", Tree::program_only, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// KOBGEN.BAT's templates, run through the installed koblist

struct Group {
    // Used both as the mask of a listing and as the stem of the list's file name, so it has to be
    // the short name exactly as it stands in the sample.
    const char* kurzname;
    const char* name;
};

// The groups of partition 0 of the sample, in the order of their short names.
constexpr Group SAMPLE_GROUPS[] = {
    {"DEMOS", "Demos aus der Szene"},
    {"GRAFIK", "Grafik und Bilder"},
    {"MODS", "Musikmodule"},
    {"SPIELE", "Spiele und Unterhaltung"},
    {"TEXTE", "Texte und Anleitungen"},
    {"TOOLS", "Werkzeuge und Hilfsprogramme"},
    {"TREIBER", "Treiber und Systemdateien"},
};

// Fills up on the right: "MODS" at width 8 gets four blanks. A text of that width or more comes
// back unchanged; the comparison also keeps the unsigned difference from wrapping round.
std::string padded(const std::string& s, std::size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

// Checks the templates in two steps: the batch file has to match the expected text byte for byte,
// and then the calls written in it are made directly, because the batch file itself is not run
// here.
TEST(KobgenTemplates, GiveABatchFileWhoseCallsListEveryGroup) {
    e2e::TempDir t;
    const std::string katalog = t.file("katalog");
    ASSERT_EQ(e2e::run(e2e::mkkob_bin(), {DOCDIR + "/sammlung.txt", katalog}, {}, t.path).code, 0);
    e2e::write_file(t.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + katalog + "/\r\n");
    const e2e::Env env{{"KOB", t.path}, {"KOBTEXT", "dos"}};

    // As KOBGEN.BAT does it: the version file first, then koblist.
    e2e::Result version = e2e::run(installed_bin("kobdir"), {"/v"}, env, t.path);
    ASSERT_EQ(version.code, 0);
    // The output of /v becomes the file that /VKOBDIR.VER hands to koblist. Its "1.7" is what must
    // appear after KOBDIR in the first REM line, so a new version number changes the expected text
    // as well.
    e2e::write_file(t.file("KOBDIR.VER"), version.out);
    e2e::Result made = e2e::run(installed_bin("koblist"),
                                {DOCDIR + "/KOBKOPF.TXT", DOCDIR + "/KOBHAUPT.TXT",
                                 DOCDIR + "/KOBFUSS.TXT", "KOBALLE.BAT", "/VKOBDIR.VER"},
                                env, t.path);
    ASSERT_EQ(made.code, 0) << made.out << made.err;

    std::string expected = "@ECHO OFF\n"
                           "REM KOBALLE.BAT - erstellt von KOBLIST 0.5 fuer KOBDIR 1.7\n"
                           "REM Partition 0: Hauptsammlung 1989 bis 1996\n"
                           "ECHO Liste aller Dateien in KOB, Partition 0, nach Gruppen:\n";
    // The loop fixes the order too: the groups must come out in the order of the table, by short
    // name, two lines for each.
    for (const Group& g : SAMPLE_GROUPS) {
        expected += "ECHO   Gruppe " + padded(g.kurzname, 8) + "  " + g.name + "\n";
        // For MODS this gives KOBDIR MODS\\*.* /0 /NF >MODS.LST, with two backslashes in the file.
        // The call further down uses the same mask and options without the redirection.
        expected +=
            std::string("KOBDIR ") + g.kurzname + "\\\\*.* /0 /NF >" + g.kurzname + ".LST\n";
    }
    expected += "ECHO Fertig: jede Gruppe steht in ihrer Datei KURZNAME.LST.\n";
    EXPECT_EQ(e2e::read_file(t.file("KOBALLE.BAT")), e2e::dos(expected));

    // Each call of the batch file finds the files of its group.
    for (const Group& g : SAMPLE_GROUPS) {
        e2e::Result listed =
            e2e::run(installed_bin("kobdir"), {std::string(g.kurzname) + "\\\\*.*", "/0", "/NF"},
                     env, t.path);
        // Code 0 is enough to show that the group has files, since a mask that finds nothing ends
        // with 1, as the case KobdirNothingFound expects.
        EXPECT_EQ(listed.code, 0) << g.kurzname << "\n" << listed.out;
    }
}

// ---------------------------------------------------------------------------
// The installed sample catalogue and the sh templates

// KOB naming the sample's folder is all it takes: its KOB.CFG has no
// KD_KOBVERZ, so the catalogue is the folder of KOB.CFG.
TEST(InstalledSample, IsFoundThroughKobAlone) {
    e2e::TempDir t;
    // KOB points straight into the staging folder, so the installed configuration and catalogue
    // are read in place and not rebuilt by mkkob as in the tests above.
    const e2e::Env env{{"KOB", PREFIX + "/share/kob/sample"}, {"KOBTEXT", "dos"}, {"HOME", t.path}};
    const e2e::Result r =
        e2e::run(installed_bin("kobdir"), {"MELODIE.MOD", "/k", "/n"}, env, t.path);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, e2e::dos("MELODIE.MOD   Eingängige Melodie\n"));
    // A second lookup with /1 shows that the catalogue's partition 1 was installed too; the first
    // lookup is made without a partition option.
    const e2e::Result p1 =
        e2e::run(installed_bin("kobdir"), {"LOTTO.BAS", "/1", "/k", "/n"}, env, t.path);
    EXPECT_EQ(p1.code, 0) << p1.out << p1.err;
    EXPECT_EQ(p1.out, e2e::dos("LOTTO.BAS     Lottozahlen ziehen\n"));
}

TEST(ShTemplates, GiveAScriptThatListsEveryGroupOfTheSample) {
    e2e::TempDir t;
    const std::string templates = PREFIX + "/share/kob/templates/";
    // The stage's bin folder comes first in PATH, so that a kobdir called by name in the generated
    // script is the installed one and not another on the machine. KOBTEXT is left out for the
    // script and for the comparison runs alike, which keeps both in the same text form.
    const e2e::Env env{{"KOB", PREFIX + "/share/kob/sample"},
                       {"HOME", t.path},
                       {"PATH", PREFIX + "/bin:/usr/bin:/bin"}};
    const e2e::Result made =
        e2e::run(installed_bin("koblist"),
                 {templates + "kopf.sh", templates + "haupt.sh", templates + "fuss.sh", "alle.sh"},
                 env, t.path);
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    // The relative name works because koblist and sh are both run in the temporary folder. The
    // lists are looked for there afterwards as well.
    const e2e::Result ran = e2e::run("/bin/sh", {"alle.sh"}, env, t.path);
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    // The exit code of a script can be that of its last command alone, so an empty error output is
    // demanded too: it shows up a complaint from an earlier call.
    EXPECT_EQ(ran.err, "");
    for (const Group& g : SAMPLE_GROUPS) {
        SCOPED_TRACE(g.kurzname);
        // The list holds the group's files, as kobdir lists them itself.
        const e2e::Result own =
            e2e::run(installed_bin("kobdir"), {std::string(g.kurzname) + "\\\\*.*", "/0", "/nf"},
                     env, t.path);
        EXPECT_EQ(own.code, 0);
        // Both sides come from the same program in the same environment, so the bytes are compared
        // without conversion. This holds the script's quoting and redirection to account, not the
        // listing's layout.
        EXPECT_EQ(e2e::read_file(t.file(std::string(g.kurzname) + ".lst")), own.out);
        // The script has to report each list on a line such as "Musikmodule -> MODS.lst".
        EXPECT_NE(ran.out.find(std::string(g.name) + " -> " + g.kurzname + ".lst\n"),
                  std::string::npos)
            << ran.out;
    }
}

// ---------------------------------------------------------------------------
// zsh completion: vendor-completions under /usr (the stage above),
// site-functions under any other prefix, where zsh looks for it.

TEST(ZshFolder, IsSiteFunctionsUnderUsrLocal) {
    e2e::TempDir t;
    // Installs a second time from the build folder, with another prefix. DESTDIR puts the
    // temporary folder in front of it, so the files land in its usr/local and the machine's own
    // /usr/local is not touched.
    const e2e::Result r =
        e2e::run(KOB_CMAKE, {"--install", KOB_BUILD_DIR, "--prefix", "/usr/local"},
                 {{"DESTDIR", t.path}}, t.path);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    for (const char* program : {"kobdir", "kobstat", "koblist", "kobexport"}) {
        EXPECT_TRUE(fs::is_regular_file(t.path + "/usr/local/share/zsh/site-functions/_" + program))
            << program;
    }
    // The wrong folder is checked as well as the right one, for both prefixes: an installation
    // that filled both folders would pass the positive checks alone.
    EXPECT_FALSE(fs::exists(t.path + "/usr/local/share/zsh/vendor-completions"));
    EXPECT_TRUE(fs::is_directory(PREFIX + "/share/zsh/vendor-completions"));
    EXPECT_FALSE(fs::exists(PREFIX + "/share/zsh/site-functions"));
}

// ---------------------------------------------------------------------------
// Man pages

struct ManCase {
    const char* program;
    // Written as the rendered page shows them, with the word for the argument attached: the page's
    // "/bwidth" is the option that the shell completion offers as "/b".
    std::vector<std::string> tags; // option, exit status, variable and file entries
};

void PrintTo(const ManCase& c, std::ostream* os) {
    *os << c.program;
}

std::string man_path(const char* program) {
    return PREFIX + "/share/man/man1/" + program + ".1.gz";
}

// The page as a terminal shows it, without the overstrike of bold and
// underlined text.
std::string rendered(const char* program) {
    // The width is fixed so that the layout does not depend on a terminal. tags_of() counts
    // columns in this output.
    e2e::Result r = e2e::run(KOB_MANDOC, {"-Tutf8", "-Owidth=78", man_path(program)}, {}, "/");
    // A failure is recorded but does not stop the function, because the ASSERT macros can be used
    // only in functions that return void.
    EXPECT_EQ(r.code, 0) << r.err;
    std::string plain;
    for (std::size_t i = 0; i < r.out.size(); ++i) {
        // Bold N comes as N, backspace, N and an underlined one as an underscore, backspace, N.
        // The character before the backspace is dropped together with it, and the one after it is
        // kept by a later round, so one N is left in both cases.
        if (i + 1 < r.out.size() && r.out[i + 1] == '\b') {
            ++i;
            continue;
        }
        plain += r.out[i];
    }
    return plain;
}

// For "-h, --help" the first round adds "-h" and moves pos from 0 to 4; the second finds no comma
// and adds the rest, "--help". A head without a comma goes in whole.
void add_tag_list(std::set<std::string>& tags, const std::string& head) {
    for (std::size_t pos = 0;;) {
        const std::size_t comma = head.find(", ", pos);
        tags.insert(head.substr(pos, comma - pos));
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 2;
    }
}

// The tags of the indented lists, split at ", ". A tag starts a line
// indented by seven blanks; its text begins seven columns further in, after
// one blank at least, or on the next line when the tag is longer.
std::set<std::string> tags_of(const std::string& page) {
    constexpr std::size_t INDENT = 7, TAGWIDTH = 7;
    std::set<std::string> tags;
    for (const std::string& line : e2e::lines_of(page)) {
        // The length is tested first, so that the character at column 7 can be read. Lines
        // indented further are the texts of entries and are passed over. Running text that starts
        // at this column gets into the set too, which does no harm because the tests only ask
        // whether a tag is present.
        if (line.size() <= INDENT || line.compare(0, INDENT, "       ") != 0 ||
            line[INDENT] == ' ') {
            continue;
        }
        // The tag ends at the first two blanks in a row: in a line with /k, five blanks and its
        // text, that leaves "/k". Without such a gap the rest of the line is taken.
        add_tag_list(tags, line.substr(INDENT, line.find("  ", INDENT) - INDENT));
        // A tag of six characters has just one blank before its text, so the cut above would take
        // "--help" together with the words after it. Column 13 is blank then, and the six
        // characters from column 7 are added as a tag of their own.
        if (line.size() > INDENT + TAGWIDTH && line[INDENT + TAGWIDTH - 1] == ' ') {
            add_tag_list(tags, line.substr(INDENT, TAGWIDTH - 1));
        }
    }
    return tags;
}

class ManPage : public ::testing::TestWithParam<ManCase> {};

TEST_P(ManPage, PassesMandocLintWithoutAnyMessage) {
    e2e::Result r = e2e::run(KOB_MANDOC, {"-Tlint", man_path(GetParam().program)}, {}, "/");
    EXPECT_EQ(r.code, 0);
    // Both streams are joined, so a message on either of them fails the case, even one that leaves
    // the exit code at 0.
    EXPECT_EQ(r.out + r.err, "");
}

TEST_P(ManPage, HasTheSectionsOfAManPage) {
    // Whole lines are compared, so the word must stand alone at the first column as a heading
    // does; a mention of FILES within a sentence does not count. This works only on text freed of
    // overstrikes.
    const std::vector<std::string> lines = e2e::lines_of(rendered(GetParam().program));
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end()) << section;
    }
}

TEST_P(ManPage, ListsEveryOptionExitStatusVariableAndDocument) {
    // Checked in one direction: each expected tag must be on the page, but an entry that the page
    // has in addition is not reported.
    const std::set<std::string> tags = tags_of(rendered(GetParam().program));
    for (const std::string& tag : GetParam().tags) {
        EXPECT_TRUE(tags.count(tag)) << tag;
    }
}

const std::vector<std::string> COMMON_TAGS = {"--help", "--version", "0",          "1",   "2",
                                              "3",      "5",         "100",        "101", "141",
                                              "KOB",    "KOBTEXT",   "KOB_DRIVE_X"};

// Takes its list by value, so it can append the shared tags to its own copy. kobview's page does
// not go through here and spells out its whole list.
std::vector<std::string> with_common(std::vector<std::string> tags) {
    tags.insert(tags.end(), COMMON_TAGS.begin(), COMMON_TAGS.end());
    return tags;
}

INSTANTIATE_TEST_SUITE_P(
    All, ManPage,
    ::testing::Values(
        ManCase{"kobdir", with_common({"/k",
                                       "/i",
                                       "/g",
                                       "/d",
                                       "/j",
                                       "/gk",
                                       "/bwidth",
                                       "/n",
                                       "/nk",
                                       "/nf",
                                       "/nff",
                                       "/p",
                                       "/ftext",
                                       "/digit",
                                       "/z",
                                       "/!name",
                                       "/+name",
                                       "/-name",
                                       "/c0",
                                       "/c1",
                                       "/c2",
                                       "/c3",
                                       "/c-",
                                       "/s",
                                       "/@column",
                                       "/v",
                                       "/?",
                                       "/h",
                                       "/xfile",
                                       "/xxfrequency",
                                       "99",
                                       "KOB_ROWS",
                                       "TEMP",
                                       "TMPDIR",
                                       "XDG_CONFIG_HOME",
                                       "XDG_CONFIG_DIRS",
                                       "/usr/share/doc/kob/KOBDIR.DOK",
                                       "/usr/share/doc/kob/KOBGEN.BAT"})},
        ManCase{"kobstat", with_common({"/d", "/s", "/g", "/g1", "/g+", "/g1+", "/a", "/n", "/gk",
                                        "/gm", "/p", "/digit", "/f", "/h", "/?", "/x", "KOB_ROWS",
                                        "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})},
        ManCase{"koblist",
                with_common({"/digit", "/vversionfile", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                             "/usr/share/doc/kob/KOBDIR.DOK", "/usr/share/doc/kob/KOBGEN.BAT",
                             "/usr/share/kob/templates/", "/usr/share/kob/sample/"})}),
    [](const auto& info) { return std::string(info.param.program); });

// kobview's page, where kobview is built (ncursesw).
#ifdef KOB_HAVE_KOBVIEW
INSTANTIATE_TEST_SUITE_P(Kobview, ManPage,
                         ::testing::Values(ManCase{"kobview",
                                                   {"--help",
                                                    "--version",
                                                    "-h",
                                                    "0",
                                                    "1",
                                                    "2",
                                                    "100",
                                                    "129",
                                                    "KOB",
                                                    "KOBTEXT",
                                                    "NO_COLOR",
                                                    "TERM",
                                                    "KOB_DRIVE_X",
                                                    "XDG_CONFIG_HOME",
                                                    "XDG_CONFIG_DIRS",
                                                    "/",
                                                    "n",
                                                    "s",
                                                    "d",
                                                    "t",
                                                    "w",
                                                    "c",
                                                    "q",
                                                    "F10",
                                                    "?",
                                                    "F1"}}),
                         [](const auto& info) { return std::string(info.param.program); });
#endif

// ---------------------------------------------------------------------------
// KOBDIR.DOK: the chapters the messages and help pages send the reader to

TEST(KobdirDok, HasTheChaptersTheProgramsName) {
    const std::vector<std::string> lines = e2e::lines_of(e2e::read_file(DOCDIR + "/KOBDIR.DOK"));
    // Finds the first line that begins with the text. An indented line does not match, but an
    // entry of a contents list at the first column would be found before the chapter itself.
    auto heading = [&](const std::string& start) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    // "Bitte lesen sie "9. Die Konfigurationsdateien von KOBDIR" in KOBDIR.DOK"
    const auto nine = heading("9. Die Konfigurationsdateien von KOBDIR");
    // The iterator is dereferenced next, which is not allowed at the end of the list, so a missing
    // chapter has to stop the test here.
    ASSERT_NE(nine, lines.end());
    // The search compared only the start of the line; this makes sure that nothing follows the
    // title.
    EXPECT_EQ(*nine, "9. Die Konfigurationsdateien von KOBDIR");
    // "Genaueres entnehmen Sie bitte Kapitel 11 aus KOBDIR.DOK!" (koblist)
    const auto eleven = heading("11. ");
    ASSERT_NE(eleven, lines.end());
    EXPECT_NE(eleven->find("KOBLIST"), std::string::npos) << *eleven;

    std::string chapter9;
    for (auto it = nine; it != heading("10. "); ++it) {
        // Reached at the end of the list only if the heading "10. " stands before chapter 9, for
        // then the loop passes no stopping point. With no such heading at all, the chapter simply
        // runs to the end of the file.
        ASSERT_NE(it, lines.end());
        chapter9 += *it + "\n";
    }
    for (const char* word :
         {"[KOBDIR]", "KOB.CFG", "KOBDIR.CFG", "$XDG_CONFIG_HOME/kob/", "~/.config/kob/",
          "$XDG_CONFIG_DIRS", "/etc/xdg/kob/", "KD_KOBVERZ", "KD_FASTMODUS", "KD_GRUPPENSPRUNG",
          "KD_TRENNZEICHEN", "KD_ERSATZZEICHEN", "KD_VORGABEOPTIONEN",
          "Fehler: Konnte Konfigurationsdatei nicht finden!",
          "Fehler: Es fehlt die KOBDIR-Kennung [KOBDIR] !",
          "Fehler: Sie haben vergessen, KD_KOBVERZ einzurichten!"}) {
        EXPECT_NE(chapter9.find(word), std::string::npos) << word;
    }
}

// ---------------------------------------------------------------------------
// Shell completion

// Sources the installed completion file of the program in bash, fills the
// completion variables as bash does for the words typed (the last word is
// the one being completed), calls the function the file registered and
// prints its answers one per line.
constexpr const char* COMPLETE_SCRIPT = R"~(
source "$1" || exit 3
prog=$2
shift 2
COMP_WORDS=("$prog" "$@")
COMP_CWORD=$#
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
registered=$(complete -p "$prog") || exit 4
fn=${registered##*-F }
fn=${fn%% *}
"$fn" "$prog" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)~";

struct CompletionCase {
    const char* name;
    const char* program;
    // The words after the program's name, the last one being the word under the cursor. Those
    // before it matter to koblist, whose answers depend on the position.
    std::vector<std::string> words;
    std::vector<std::string> expected; // in any order
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
    *os << c.name;
}

class BashCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletion, Answers) {
    const CompletionCase& c = GetParam();
    e2e::TempDir t;
    // These three names are what the file cases count on: "sa" must find sammlung.txt and the
    // folder satz, "ko" only kopf.txt. Another file here would change several expected lists.
    for (const char* f : {"sammlung.txt", "kopf.txt", "satz/bild.gif"}) {
        e2e::write_file(t.file(f), "");
    }
    // After -c and the script, bash takes the next word as $0. The completion file therefore
    // becomes $1 and the program $2, and after the script's shift the typed words are left.
    std::vector<std::string> args = {"-c", COMPLETE_SCRIPT, "bash",
                                     PREFIX + "/share/bash-completion/completions/" + c.program,
                                     c.program};
    args.insert(args.end(), c.words.begin(), c.words.end());
    e2e::Result r = e2e::run(KOB_BASH, args, {}, t.path);
    // Code 3 means that the completion file could not be sourced, 4 that it registered nothing for
    // the program.
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> got;
    for (const std::string& line : e2e::lines_of(r.out)) {
        // printf prints one empty line when there are no answers at all, so an empty result would
        // otherwise count as one answer.
        if (!line.empty()) {
            got.push_back(line);
        }
    }
    std::vector<std::string> expected = c.expected;
    // Sorting removes the order from the comparison but not the repeats: an answer given twice
    // still fails.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

// The ten partition options behind the given mark: "/" gives "/0" to "/9", "-" gives "-0" to "-9".
std::vector<std::string> digits(const std::string& mark) {
    std::vector<std::string> d;
    for (char c = '0'; c <= '9'; ++c) {
        d.push_back(mark + c);
    }
    return d;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In the koblist cases the letters a to d merely fill the first four places, three templates and
// the batch file, so that the last word falls where options are expected. The case with the mask
// "sa" expects no answer although two names in the folder begin that way, because kobdir's plain
// words are masks for the catalogue.
INSTANTIATE_TEST_SUITE_P(
    Cases, BashCompletion,
    ::testing::Values(
        CompletionCase{"KobdirOptions",
                       "kobdir",
                       {"/"},
                       joined({"/k",   "/i",  "/g",  "/j",  "/p",  "/d", "/n", "/nk", "/nf",
                               "/nff", "/gk", "/f",  "/b",  "/v",  "/z", "/!", "/+",  "/-",
                               "/c0",  "/c1", "/c2", "/c3", "/c-", "/s", "/@", "/h"},
                              digits("/"))},
        CompletionCase{"KobdirHeaderOptions", "kobdir", {"/n"}, {"/n", "/nk", "/nf", "/nff"}},
        CompletionCase{
            "KobdirCompareLevels", "kobdir", {"/c"}, {"/c0", "/c1", "/c2", "/c3", "/c-"}},
        CompletionCase{"KobdirPartitionDigit", "kobdir", {"/7"}, {"/7"}},
        CompletionCase{"KobdirFilesAfterPlus", "kobdir", {"/+sa"}, {"/+sammlung.txt", "/+satz/"}},
        CompletionCase{
            "KobdirFilesAfterBang", "kobdir", {"/!"}, {"/!kopf.txt", "/!sammlung.txt", "/!satz/"}},
        CompletionCase{"KobdirEscapedBang", "kobdir", {"/\\!k"}, {"/!kopf.txt"}},
        CompletionCase{
            "KobdirFilesInADirectoryAfterMinus", "kobdir", {"/-satz/"}, {"/-satz/bild.gif"}},
        CompletionCase{"KobdirMasksAreNotFiles", "kobdir", {"sa"}, {}},
        CompletionCase{"KobdirLongOptions", "kobdir", {"--"}, {"--help", "--version"}},
        CompletionCase{"KobstatOptions",
                       "kobstat",
                       {"/"},
                       joined({"/d", "/s", "/g", "/g1", "/g+", "/g1+", "/a", "/n", "/gk", "/gm",
                               "/p", "/f", "/h"},
                              digits("/"))},
        CompletionCase{
            "KobstatDashBarOptions", "kobstat", {"-g"}, {"-g", "-g1", "-g+", "-g1+", "-gk", "-gm"}},
        CompletionCase{"KobstatLongOptions", "kobstat", {"--v"}, {"--version"}},
        CompletionCase{"KoblistHeaderTemplate", "koblist", {"ko"}, {"kopf.txt"}},
        CompletionCase{
            "KoblistBatchFile", "koblist", {"a", "b", "c", "sa"}, {"sammlung.txt", "satz"}},
        CompletionCase{
            "KoblistOptions", "koblist", {"a", "b", "c", "d", "/"}, joined(digits("/"), {"/v"})},
        CompletionCase{"KoblistDashOptions",
                       "koblist",
                       {"a", "b", "c", "d", "/3", "-"},
                       joined(digits("-"), {"-v"})},
        CompletionCase{"KoblistVersionFile",
                       "koblist",
                       {"a", "b", "c", "d", "/vsa"},
                       {"/vsammlung.txt", "/vsatz/"}}),
    [](const auto& info) { return std::string(info.param.name); });

// zsh finds a completion function by the #compdef line at its start.
class ZshCompletion : public ::testing::TestWithParam<const char*> {};

TEST_P(ZshCompletion, NamesItsProgram) {
    const std::string text =
        e2e::read_file(PREFIX + "/share/zsh/vendor-completions/_" + GetParam());
    // The whole first line has to match, so the file may neither begin with another comment nor
    // name a second program there.
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("#compdef ") + GetParam());
}

// kobview's only where kobview is built (ncursesw).
std::vector<const char*> zsh_programs() {
    std::vector<const char*> programs = {"kobdir", "kobstat", "koblist", "kobexport"};
    // Asks the list of installed files instead of the build macro used for the man page, so the
    // case exists exactly when that list has files for kobview.
    if (!installed::KOBVIEW_FILES.empty()) {
        programs.push_back("kobview");
    }
    return programs;
}

INSTANTIATE_TEST_SUITE_P(All, ZshCompletion, ::testing::ValuesIn(zsh_programs()),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
