// Runs of the koblist binary: batch files byte for byte, its messages and
// exit codes, and that an existing batch file is never lost.
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Records are stored in this order; the group chain runs ARC, MY DISK, TOOLS.
const char* const KATALOG = R"(
partition 0 | Hauptkatalog
group TOOLS | Werkzeuge
disk T1 | A | Schrank
file A.EXE | 100 | 01.01.1995 | Werkzeug
group MY DISK | Spiele
disk S1 | B | Keller
file B.EXE | 10 | 02.02.1995 | Spiel
group ARC | Archiv $g$
disk R1 | A | Regal
file C.ZIP | 1 | 03.03.1995 | Archiv
partition 3 | Dritte Partition
group P3GRP | Gruppe drei
disk D3 | A | Regal
file D.TXT | 1 | 04.04.1995 | Text
)";

// "nopartinfo" leaves out PARTINFO.KOB. The run test recognises this catalogue by its pointer and
// then expects the warning, so a case has to pass this very constant, not a copy of its text.
const char* const OHNE_PARTINFO = R"(
nopartinfo
group TOOLS | Werkzeuge
disk T1 | A | Schrank
file A.EXE | 100 | 01.01.1995 | Werkzeug
)";

// Stored and chained in the same order, so that the last record is read last.
const char* const DREI_GRUPPEN = R"(
group A1 | Erste
disk D1 | A | x
file A.TXT | 1 | 01.01.1995 | a
group B1 | Zweite
disk D2 | A | x
file B.TXT | 1 | 01.01.1995 | b
group C1 | Dritte
disk D3 | A | x
file C.TXT | 1 | 01.01.1995 | c
)";

// Content that no template here produces, so that finding it after a failed run proves the old
// batch file was kept.
const std::string OLD_BATCH =
    "@ECHO OFF\r\nREM die alte Batchdatei, die nicht verloren gehen darf\r\n"
    "KOBDIR ALT\\*.* > ALT.LST\r\n";

// Ends the messages about a missing configuration or catalogue file; those about templates and the
// version file go without it.
const std::string HINT =
    "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n";

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Changes only the ASCII letters a to z and leaves other bytes as they are, whatever the locale.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The output after the empty line and the two banner lines, whose wording
// after the version is free.
std::string after_banner(const std::string& out) {
    // rfind with position 0 can match only at the start, so this is a prefix test. It expects CR
    // LF and thus suits output in dos mode only.
    EXPECT_EQ(out.rfind("\r\nKOBLIST v0.5", 0), 0u) << out;
    std::size_t at = 0;
    // Skips three line ends: that of the empty first line and those of the two banner lines. If
    // one is missing, the whole output is returned, so the caller's comparison fails with the full
    // text in view.
    for (int i = 0; i < 3; ++i) {
        at = out.find("\r\n", at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no banner: " << out;
            return out;
        }
        at += 2;
    }
    return out.substr(at);
}

// Compares names, not contents. Taken before and after a run, the two sets show a temporary file
// left behind as well as a file that has gone.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A catalogue, a KOB.CFG naming it, and a working directory.
struct World {
    // Has to stay the first member: tmp refers into it, and kat, cfgdir and work are initialised
    // from it in the order of declaration. A copied World would still refer to the first one's
    // directory, so the helpers take it by reference.
    e2e::Catalogue made;
    const e2e::TempDir& tmp = made.root;
    std::string kat = made.dir, cfgdir = made.cfgdir, work = tmp.file("work");
    explicit World(const char* description = KATALOG, const std::string& cfg_extra = "")
        : made(description, {.catalogue = "kat", .config = "cfg"}, cfg_extra) {
        fs::create_directories(work);
    }
    // The catalogue directory as the configuration stores it (upper-cased).
    std::string kobdir() const { return upper(kat + "/"); }
    std::string at(const std::string& name) const { return work + "/" + name; }
    // Starts the program in the work directory, so relative names such as KOPF.TXT and OUT.BAT are
    // found there. Tests that need another text mode or no configuration call e2e::run with an
    // environment of their own.
    e2e::Result run(const std::vector<std::string>& args) const {
        return e2e::run(e2e::koblist_bin(), args, made.env(), work);
    }
};

// A character device to write the batch file to. The superuser gets a node
// of its own (same device numbers), so that a fault can never remove or
// replace the system's /dev/full or /dev/null; empty when none can be made.
std::string device(const World& w, const char* name, unsigned minor) {
    // An ordinary user cannot remove or replace a node in /dev, so the system's own device will
    // do.
    if (::geteuid() != 0) {
        return std::string("/dev/") + name;
    }
    const std::string path = w.tmp.file(name);
    // On Linux, major number 1 with minor 3 is the null device and with minor 7 the full one,
    // which refuses each write for lack of space. Making a node can be refused even to the
    // superuser, for example in a container; the callers then stop at their check for an empty
    // path.
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        return std::string();
    }
    return path;
}

// The messages of a complete run, from "Bitte warten" to the end.
std::string run_lines(const std::vector<std::string>& groups) {
    // Written in UTF-8 with plain LF; the callers pass the text through e2e::dos before they
    // compare it with dos-mode output.
    std::string s = "Bitte warten, erstelle Batchdatei OUT.BAT:\n\n"
                    "Verarbeite Kopfdatei KOPF.TXT...\n"
                    "Verarbeite Hauptdatei HAUPT.TXT...\n";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Groups are numbered from 1 in the order given and shown with the blank of the short name
        // kept: "  Gruppe 2: MY DISK", although the batch file gets MY_DISK. An empty list leaves
        // the header, main-block and footer lines without any group between them.
        s += "  Gruppe " + std::to_string(i + 1) + ": " + groups[i] + "\n";
    }
    s += "Verarbeite Fußdatei FUSS.TXT...\n\nFertig!\n\n";
    return s;
}

// In the order of the group chain, not in that of the records, where TOOLS comes first. A program
// that walked the records instead would fail on this list.
const std::vector<std::string> P0 = {"ARC", "MY DISK", "TOOLS"};
// The position decides the role: header, main block, footer, batch file. Options are appended
// behind these four.
const std::vector<std::string> STANDARD = {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT"};

// An aggregate filled by position. The two members with defaults stand last so that a case can
// leave them out, and a new member without a default belongs before them.
struct RunCase {
    const char* what;
    std::string kopf, haupt, fuss;                          // template bytes
    std::vector<std::string> options;                       // after the four names
    std::vector<std::pair<std::string, std::string>> files; // further files in the work dir
    std::string batch;                                      // expected, UTF-8 with \n
    std::string out;                                        // expected after the banner
    const char* description = KATALOG;
    std::string cfg_extra = "";
};

// The cases vary one thing at a time around a successful run. For repeated options the last
// partition and the last version file win, so "/3 /vA.TXT -0 /vB.TXT" gives partition 0 and
// version 2.2. A version file supplies its first line only, and an empty one gives an empty
// version. Unknown options are warned about in their order and the run goes on. A last template
// line without a line end still gets CR LF, and text behind Ctrl+Z is dropped.
std::vector<RunCase> run_cases() {
    // e2e::dos turns readable UTF-8 text with LF into the CP437 bytes with CR LF that a DOS
    // template holds. Cases about line ends or Ctrl+Z give their bytes directly instead.
    const std::string kopf_beispiel = e2e::dos("Stand: $ADV$ / $alv$, Partition $p$\n");
    return {
        {"header line without options",
         kopf_beispiel,
         "",
         "",
         {},
         {},
         "Stand: X.Y / 0.5, Partition 0\n",
         run_lines(P0)},
        {"header line with /3 and a version file",
         kopf_beispiel,
         "",
         "",
         {"/3", "/vVER.TXT"},
         {{"VER.TXT", "1.7\r\n2.0\r\n"}},
         "Stand: 1.7 / 0.5, Partition 3\n",
         run_lines({"P3GRP"})},
        {"version option -V, file without line end",
         kopf_beispiel,
         "",
         "",
         {"-VVER.TXT"},
         {{"VER.TXT", "1.7"}},
         "Stand: 1.7 / 0.5, Partition 0\n",
         run_lines(P0)},
        {"empty version file",
         kopf_beispiel,
         "",
         "",
         {"/vVER.TXT"},
         {{"VER.TXT", ""}},
         "Stand:  / 0.5, Partition 0\n",
         run_lines(P0)},
        {"repeated options: the last ones count",
         kopf_beispiel,
         "",
         "",
         {"/3", "/vA.TXT", "-0", "/vB.TXT"},
         {{"A.TXT", "1.1\r\n"}, {"B.TXT", "2.2\r\n"}},
         "Stand: 2.2 / 0.5, Partition 0\n",
         run_lines(P0)},
        {"$P$ inside the version text",
         e2e::dos("[$ADV$]\n"),
         "",
         "",
         {"/3", "/vVER.TXT"},
         {{"VER.TXT", "v$P$\r\n"}},
         "[v3]\n",
         run_lines({"P3GRP"})},
        {"short name with a blank",
         "",
         e2e::dos("ECHO $k$ > $k$.TXT\n"),
         "",
         {},
         {},
         "ECHO ARC > ARC.TXT\nECHO MY_DISK > MY_DISK.TXT\nECHO TOOLS > TOOLS.TXT\n",
         run_lines(P0)},
        {"paddings of $PB$, $G$ and $K$",
         e2e::dos("[$PB$]\n"),
         e2e::dos("[$G$][$K$]\n"),
         "",
         {},
         {},
         "[Hauptkatalog" + blanks(48) + "]\n" + "[Archiv $g$" + blanks(30) + "][ARC     ]\n" +
             "[Spiele" + blanks(34) + "][MY_DISK ]\n" + "[Werkzeuge" + blanks(31) + "][TOOLS   ]\n",
         run_lines(P0)},
        {"$pb$ as stored, $Pb$ and $pB$ stay",
         e2e::dos("$pb$|$Pb$|$pB$\n"),
         "",
         "",
         {},
         {},
         "Hauptkatalog|$Pb$|$pB$\n",
         run_lines(P0)},
        {"a group name holding $g$",
         "",
         e2e::dos("REM $g$\n"),
         "",
         {},
         {},
         "REM Archiv $g$\nREM Spiele\nREM Werkzeuge\n",
         run_lines(P0)},
        {"three groups, header, main block and footer",
         e2e::dos("@ECHO OFF\nREM KOBDIR $ADV$, KOBLIST $ALV$\nREM Partition $P$: $pb$ $g$\n"),
         e2e::dos("KOBDIR $k$\\*.* /$p$ > $k$.LST\nREM $ADV$\n"),
         e2e::dos("ECHO Fertig mit Partition $p$.\nREM $k$\n"),
         {},
         {},
         "@ECHO OFF\nREM KOBDIR X.Y, KOBLIST 0.5\nREM Partition 0: Hauptkatalog $g$\n"
         "KOBDIR ARC\\*.* /0 > ARC.LST\nREM $ADV$\n"
         "KOBDIR MY_DISK\\*.* /0 > MY_DISK.LST\nREM $ADV$\n"
         "KOBDIR TOOLS\\*.* /0 > TOOLS.LST\nREM $ADV$\n"
         "ECHO Fertig mit Partition 0.\nREM $k$\n",
         run_lines(P0)},
        {"empty main block",
         e2e::dos("REM Kopf\n"),
         "",
         e2e::dos("REM Fuss\n"),
         {},
         {},
         "REM Kopf\nREM Fuss\n",
         run_lines(P0)},
        {"without PARTINFO.KOB",
         e2e::dos("[$pb$][$PB$]\n"),
         "",
         "",
         {},
         {},
         "[][" + blanks(60) + "]\n",
         "",
         OHNE_PARTINFO},
        {"unknown options are warned about",
         e2e::dos("$P$\n"),
         "",
         "",
         {"/x", "/", "/12", "-", "x3", "/3"},
         {},
         "3\n",
         "Warnung: Ungültiges Parameter /x\nWarnung: Ungültiges Parameter /\n"
         "Warnung: Ungültiges Parameter /12\nWarnung: Ungültiges Parameter -\n"
         "Warnung: Ungültiges Parameter x3\n" +
             run_lines({"P3GRP"})},
        {"CP437 bytes pass unchanged",
         e2e::dos("REM Grüße aus Köln, ½ ░▒▓\n"),
         e2e::dos("REM $g$ Ä\n"),
         "",
         {},
         {},
         "REM Grüße aus Köln, ½ ░▒▓\nREM Archiv $g$ Ä\nREM Spiele Ä\nREM Werkzeuge Ä\n",
         run_lines(P0)},
        {"any line end becomes CR LF",
         "A\nB\rC\r\nD",
         "",
         "",
         {},
         {},
         "A\nB\nC\nD\n",
         run_lines(P0)},
        {"the template ends at Ctrl+Z",
         "",
         "",
         "ECHO Ende\r\n\x1aRest\r\n",
         {},
         {},
         "ECHO Ende\n",
         run_lines(P0)},
        {"long lines are cut at 255",
         std::string(300, 'x') + "\r\n" + std::string(250, 'y') + "$PB$\r\n",
         "",
         "",
         {},
         {},
         std::string(255, 'x') + "\n" + std::string(250, 'y') + "Haupt\n",
         run_lines(P0)},
        {"blank substitute from the configuration",
         "",
         e2e::dos("$k$|$K$\n"),
         "",
         {},
         {},
         "ARC|ARC     \nMY#DISK|MY#DISK \nTOOLS|TOOLS   \n",
         run_lines(P0),
         KATALOG,
         "KD_ERSATZZEICHEN=#\r\n"},
    };
}

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(KoblistRuns, BatchFileAndMessages) {
    const RunCase& c = GetParam();
    SCOPED_TRACE(c.what);
    World w(c.description, c.cfg_extra);
    e2e::write_file(w.at("KOPF.TXT"), c.kopf);
    e2e::write_file(w.at("HAUPT.TXT"), c.haupt);
    e2e::write_file(w.at("FUSS.TXT"), c.fuss);
    // Three copies make 279 bytes, more than a short result such as "3" and its line end needs. A
    // run that wrote over the old file without shortening it would leave a tail that the byte
    // comparison finds.
    e2e::write_file(w.at("OUT.BAT"), OLD_BATCH + OLD_BATCH + OLD_BATCH);
    // Written before the names are listed, so that version files count as present before the run.
    for (const auto& [name, bytes] : c.files) {
        e2e::write_file(w.at(name), bytes);
    }
    std::vector<std::string> args = STANDARD;
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::set<std::string> before = names_in(w.work);

    const e2e::Result r = w.run(args);
    EXPECT_EQ(r.code, 0) << r.out;
    // Even the warnings of the unknown-option case are expected on standard output here; the split
    // between the two streams is tested separately for unix mode.
    EXPECT_EQ(r.err, "");
    std::string expected_out = c.out;
    // The warning names the catalogue directory, which exists only once World has been built, so
    // this text cannot stand in the table. The run still succeeds and lists the one group of that
    // catalogue.
    if (c.description == OHNE_PARTINFO) {
        expected_out = "Warnung: Partitionsinfo " + w.kobdir() +
                       "PARTINFO.KOB konnte nicht gelesen werden!\n"
                       "         Deshalb werden die Partitionsdaten nicht korrekt sein!\n" +
                       run_lines({"TOOLS"});
    }
    EXPECT_EQ(after_banner(r.out), e2e::dos(expected_out));
    // Compares all bytes, line ends included, after the readable text has been brought into the
    // DOS form.
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), e2e::dos(c.batch));
    EXPECT_EQ(names_in(w.work), before); // no temporary file left beside it
}

INSTANTIATE_TEST_SUITE_P(KoblistRun, KoblistRuns, ::testing::ValuesIn(run_cases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             // The descriptions are free text with blanks and signs that
                             // GoogleTest refuses in a test name, so e2e::worded makes an
                             // acceptable one.
                             return e2e::worded(info.param.what);
                         });

// The table above always puts an old batch file in place; here the name does not exist yet.
// Without an option the partition is 0, hence "REM 0".
TEST(KoblistRun, NewBatchFileIsCreated) {
    World w;
    e2e::write_file(w.at("KOPF.TXT"), "REM $P$\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "");
    e2e::write_file(w.at("FUSS.TXT"), "");
    const e2e::Result r = w.run({"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "NEU.BAT"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(e2e::read_file(w.at("NEU.BAT")), "REM 0\r\n");
}

// The batch file in the two text modes: in unix mode a shell script (UTF-8,
// LF) whatever the templates' code, in dos mode the bytes of a DOS batch file.
const char* const UMLAUT_KATALOG = R"(
partition 0 | Übersicht
group MÜLL | Müllhalde
disk M1 | A | Keller
file A.TXT | 1 | 01.01.1995 | a
)";

struct ModeCase {
    const char* what;
    const char* mode;
    // Given byte for byte, because the code of the template is what these cases are about:
    // e2e::dos marks the CP437 ones and plain literals are UTF-8.
    std::string kopf, haupt, fuss; // template bytes
    std::string batch;             // expected bytes
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistModes : public ::testing::TestWithParam<ModeCase> {};

// The batch file is compared without any conversion, so both its character code and its line ends
// are checked.
TEST_P(KoblistModes, BatchFileBytes) {
    const ModeCase& c = GetParam();
    World w(UMLAUT_KATALOG);
    e2e::write_file(w.at("KOPF.TXT"), c.kopf);
    e2e::write_file(w.at("HAUPT.TXT"), c.haupt);
    e2e::write_file(w.at("FUSS.TXT"), c.fuss);
    // KOBTEXT is part of the case, so the environment is put together here instead of being taken
    // from World::run.
    const e2e::Result r =
        e2e::run(e2e::koblist_bin(), STANDARD, {{"KOBTEXT", c.mode}, {"KOB", w.cfgdir}}, w.work);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), c.batch);
}

// In unix mode each template is judged as a whole: if all its bytes form valid UTF-8 it is read as
// such, otherwise as CP437. In the mixed case the CP437 byte of the last "ü" is not valid UTF-8,
// so the earlier UTF-8 pairs are read as two CP437 characters each and "ü" turns into "├╝". A
// character that CP437 lacks, such as "€", comes out as "?" even from a UTF-8 template. In dos
// mode nothing is judged and UTF-8 bytes pass through as they are.
INSTANTIATE_TEST_SUITE_P(
    Koblist, KoblistModes,
    ::testing::Values(
        ModeCase{"unix_cp437_templates_become_utf8_with_lf", "unix",
                 e2e::dos("REM Grüße $P$ $pb$\n"), e2e::dos("ECHO $k$ $g$\n"),
                 e2e::dos("REM Fuß\n"), "REM Grüße 0 Übersicht\nECHO MÜLL Müllhalde\nREM Fuß\n"},
        ModeCase{"unix_utf8_templates_stay_as_written", "unix", "#!/bin/sh\n# Grüße $P$\n",
                 "kobdir '$k$\\*.*' > \"$g.txt\" # für\r\n", "echo Fuß\n",
                 "#!/bin/sh\n# Grüße 0\nkobdir 'MÜLL\\*.*' > \"$g.txt\" # für\necho Fuß\n"},
        ModeCase{"unix_character_without_cp437_form_becomes_question_mark", "unix", "REM 5 € $P$\n",
                 "", "", "REM 5 ? 0\n"},
        ModeCase{"unix_each_template_decides_on_its_own", "unix", "REM Grüße\n",
                 e2e::dos("REM $k$ für\n"), "REM plain\n", "REM Grüße\nREM MÜLL für\nREM plain\n"},
        ModeCase{"unix_invalid_utf8_after_valid_text_is_cp437", "unix",
                 "REM Grüße " + e2e::dos("für\n"), "", "",
                 "REM Gr" + std::string("\u251c\u255d\u251c\u0192") + "e für\n"},
        ModeCase{"dos_bytes_and_cr_lf_as_before", "dos", e2e::dos("REM Grüße $P$\n"),
                 e2e::dos("ECHO $k$\n"), "REM f\xc3\xbcr\n",
                 e2e::dos("REM Grüße 0\nECHO MÜLL\n") + "REM f\xc3\xbcr\r\n"}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.what); });

// In unix mode the errors and warnings go to standard error, the banner and
// the progress to standard output.
struct SplitCase {
    const char* what;
    std::vector<std::string> options; // after the four names
    // False leaves KOB out of the environment, so that the search for a configuration finds none.
    bool configured;
    // Runs after the templates are written and before the program starts, usually to remove
    // something. It may be empty.
    std::function<void(const World&)> prepare;
    // A function, not a string, because some messages name the temporary directory, whose path is
    // known only at run time.
    std::function<std::string(const World&)> err;
    int code;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistUnixStreams : public ::testing::TestWithParam<SplitCase> {};

TEST_P(KoblistUnixStreams, FailuresOnStandardError) {
    const SplitCase& c = GetParam();
    World w;
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\n");
    e2e::write_file(w.at("HAUPT.TXT"), "REM $k$\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\n");
    // Calling an empty std::function would throw, and several cases have nothing to prepare.
    if (c.prepare) {
        c.prepare(w);
    }
    std::vector<std::string> args = STANDARD;
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Points the search for system-wide settings at a folder that does not exist, so a
    // configuration installed on the test machine cannot turn the no_configuration case into a
    // success. KOBTEXT is left unset, and the checks expect unix-style output.
    e2e::Env env = {{"XDG_CONFIG_DIRS", w.tmp.file("nowhere")}};
    if (c.configured) {
        env.emplace_back("KOB", w.cfgdir);
    }
    const e2e::Result r = e2e::run(e2e::koblist_bin(), args, env, w.work);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err(w));
    // The banner begins with a lone LF here, which is why after_banner with its CR LF cannot be
    // used.
    EXPECT_EQ(r.out.rfind("\nKOBLIST v0.5", 0), 0u) << r.out;
    // None of the failure lines is on standard output as well.
    const std::string err = c.err(w);
    // Takes the expected errors line by line. Each has to end in LF to be looked at; an empty
    // expectation would skip the loop.
    for (std::size_t from = 0, end; (end = err.find('\n', from)) != std::string::npos;
         from = end + 1) {
        EXPECT_EQ(r.out.find(err.substr(from, end - from)), std::string::npos) << r.out;
    }
}

// Warnings leave the exit code at 0. A missing template or version file gives 1, a missing
// configuration or catalogue file 2.
INSTANTIATE_TEST_SUITE_P(
    Koblist, KoblistUnixStreams,
    ::testing::Values(
        SplitCase{"unknown_option",
                  {"/x"},
                  true,
                  {},
                  [](const World&) { return std::string("Warnung: Ungültiges Parameter /x\n"); },
                  0},
        SplitCase{"header_template_missing",
                  {},
                  true,
                  [](const World& w) { fs::remove(w.at("KOPF.TXT")); },
                  [](const World&) {
                      return std::string("Fehler! Konnte die Kopfdatei KOPF.TXT nicht finden!\n");
                  },
                  1},
        SplitCase{
            "version_file_missing",
            {"/vNICHT.DA"},
            true,
            {},
            [](const World&) { return std::string("Fehler: Konnte NICHT.DA nicht öffnen!\n"); },
            1},
        SplitCase{"no_configuration",
                  {},
                  false,
                  {},
                  [](const World& w) {
                      // The places searched follow, in their order: no KOB,
                      // no HOME, so the program's folder and the system's.
                      const std::string bin =
                          fs::canonical(e2e::koblist_bin()).parent_path().string();
                      return "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT +
                             "Gesucht in dieser Reihenfolge:\n  " + bin + "/KOBDIR.CFG\n  " +
                             w.tmp.file("nowhere") + "/kob/KOBDIR.CFG\n";
                  },
                  2},
        SplitCase{"catalogue_file_missing",
                  {"/3"},
                  true,
                  [](const World& w) { fs::remove(w.kat + "/GROUPS.KO3"); },
                  [](const World& w) {
                      // The extension carries the partition: KO3 for partition 3, KOB for
                      // partition 0. The tip asking whether the partition exists comes only with a
                      // numbered extension.
                      return "Fehler: Konnte die *.KO3-Datei " + w.kobdir() +
                             "GROUPS.KO3 nicht öffnen!\nEine kleiner Tip: Gibt es Partition 3?\n" +
                             HINT;
                  },
                  2},
        SplitCase{"partition_information_missing",
                  {},
                  true,
                  [](const World& w) { fs::remove(w.kat + "/PARTINFO.KOB"); },
                  [](const World& w) {
                      return "Warnung: Partitionsinfo " + w.kobdir() +
                             "PARTINFO.KOB konnte nicht gelesen werden!\n"
                             "         Deshalb werden die Partitionsdaten nicht korrekt sein!\n";
                  },
                  0}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.what); });

// --help and --version, whole words anywhere on the line; neither needs a
// configuration nor touches a file.
struct GnuCase {
    const char* what;
    std::vector<std::string> args;
    // Selects the check: help is looked for behind the banner, while the version line must be the
    // entire output.
    bool help; // else the version line alone
};

void PrintTo(const GnuCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistGnu : public ::testing::TestWithParam<GnuCase> {};

TEST_P(KoblistGnu, HelpAndVersion) {
    const GnuCase& c = GetParam();
    // KOB_SUITE_VERSION has to be a string literal, since it is joined to its neighbours at
    // compile time.
    const std::string version = "koblist 0.5 (kobsuite " KOB_SUITE_VERSION ")\n";
    // Serves as the working directory and holds none of the templates named in the arguments, so a
    // call that went on to open them could not succeed.
    e2e::TempDir empty;
    const e2e::Result r = e2e::run(e2e::koblist_bin(), c.args, {{"KOBTEXT", "dos"}}, empty.path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    if (c.help) {
        // Only the beginning of the help is searched for; its full wording is compared in
        // KoblistHelp.
        EXPECT_NE(after_banner(r.out).find(e2e::dos("Syntax:\nKOBLIST <Kopfdatei>")),
                  std::string::npos)
            << r.out;
    } else {
        EXPECT_EQ(r.out, e2e::dos(version));
    }
    // Several cases name OUT.BAT as the batch file, and it must not be created either.
    EXPECT_TRUE(names_in(empty.path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    KoblistGnuWords, KoblistGnu,
    ::testing::Values(GnuCase{"--version alone", {"--version"}, false},
                      GnuCase{"--version after the four names",
                              {"K.TXT", "H.TXT", "F.TXT", "OUT.BAT", "--version"},
                              false},
                      GnuCase{"--version among options",
                              {"K.TXT", "H.TXT", "F.TXT", "OUT.BAT", "/3", "--version"},
                              false},
                      GnuCase{"--help alone", {"--help"}, true},
                      GnuCase{"--help after the four names",
                              {"K.TXT", "H.TXT", "F.TXT", "OUT.BAT", "--help"},
                              true},
                      GnuCase{"the first of the two counts", {"--help", "--version"}, true}),
    [](const ::testing::TestParamInfo<GnuCase>& info) { return e2e::worded(info.param.what); });

// A reader that goes away while the groups are listed ends the run as
// SIGPIPE would: no message, the half-written batch file goes, the old one
// stays. The groups' lines are far more than a pipe holds, also one widened
// to 1 MiB.
class KoblistClosedPipe : public ::testing::TestWithParam<const char*> {};

TEST_P(KoblistClosedPipe, EndsSilentlyAndKeepsTheOldBatchFile) {
    const char* const mode = GetParam();
    std::string description;
    // A line such as "  Gruppe 1: G10000" takes at least 19 bytes with its line end, so 100000
    // groups make over 1.9 million bytes, more than the 1 MiB a pipe can hold. The program is
    // therefore still writing when the reader has gone.
    for (int i = 0; i < 100000; ++i) {
        // Counting from 10000 gives distinct names of six or seven characters, which fit the eight
        // of a short name.
        description += "group G" + std::to_string(10000 + i) + " | Gruppe\n";
    }
    World w(description.c_str());
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "KOBDIR $k$\\*.*\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    e2e::write_file(w.at("OUT.BAT"), OLD_BATCH);
    const std::set<std::string> before = names_in(w.work);
    const e2e::Result r =
        e2e::run_head(e2e::koblist_bin(), STANDARD, {{"KOBTEXT", mode}, {"KOB", w.cfgdir}}, w.work);
    // The usual shell form for a process ended by a signal: 128 plus its number.
    EXPECT_EQ(r.code, 128 + SIGPIPE) << mode;
    EXPECT_EQ(r.err, "") << mode;
    // The reader got just the first line, the empty one in front of the banner, so its output is a
    // single line end in the form of the mode.
    EXPECT_EQ(r.out, std::string(mode) == "dos" ? "\r\n" : "\n") << mode;
    // The batch file was begun but not finished, so a temporary file beside it would show up here.
    EXPECT_EQ(names_in(w.work), before) << mode;
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), OLD_BATCH) << mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, KoblistClosedPipe, ::testing::Values("dos", "unix"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(KoblistRun, EmptyGroupChainGivesNoMainBlock) {
    World w;
    // Start value of the group chain set to 0: the partition holds no group.
    std::string sys = e2e::read_file(w.kat + "/SYS.KOB");
    // Stops the test if the file could not be read or is too short to hold the start value; the
    // replacement below would otherwise produce a different kind of damage.
    ASSERT_GE(sys.size(), 4u);
    // Overwrites four bytes with four, so the length of the file and the values behind it stay as
    // they were. The explicit count is needed because a literal of zero bytes would end at the
    // first one.
    sys.replace(0, 4, std::string(4, '\0'));
    e2e::write_file(w.kat + "/SYS.KOB", sys);
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "KOBDIR $k$\\*.*\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    const e2e::Result r = w.run(STANDARD);
    EXPECT_EQ(r.code, 0) << r.out;
    // Both the "Verarbeite Hauptdatei" line and the footer are still expected; only the group
    // lines are gone, and with them each copy of the main block.
    EXPECT_EQ(after_banner(r.out), e2e::dos(run_lines({})));
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), "REM Kopf\r\nREM Fuss\r\n");
}

struct HelpCall {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const HelpCall& c, std::ostream* os) {
    *os << c.name;
}

class KoblistHelp : public ::testing::TestWithParam<HelpCall> {};

// Help appears when fewer than four file names are given, and it counts as success with code 0.
// Switches are not names: three of them alone still give the help, without a warning for "/x". No
// KOB is passed, so the help has to come before any search for the configuration.
TEST_P(KoblistHelp, WithoutAnyConfiguration) {
    const std::vector<std::string>& args = GetParam().args;
    const std::string help = "Syntax:\n"
                             "KOBLIST <Kopfdatei> <Hauptd.> <Fußd.> <Batchd.> [/<Part.Nr.>] "
                             "[/v<Vers.datei>]\n"
                             "\n"
                             "Sinn und Zweck:\n"
                             "KOBLIST erzeugt eine Batchdatei.\n"
                             "Diese Batchdatei gibt ALLE Dateien in KOB, sortiert nach Gruppen,\n"
                             "mittels KOBDIR in eine Datei aus.\n"
                             "Starten sie einfach mal KOBGEN.BAT!\n"
                             "\n"
                             "Genaueres entnehmen Sie bitte Kapitel 11 aus KOBDIR.DOK!\n"
                             "\n"
                             "Achtung: KOBLIST benutzt die KOBDIR-Konfigurationsdatei!\n";
    // The number of arguments is a short hint in a failure message as to which call it was.
    SCOPED_TRACE(args.size());
    e2e::TempDir empty;
    const e2e::Result r = e2e::run(e2e::koblist_bin(), args, {{"KOBTEXT", "dos"}}, empty.path);
    EXPECT_EQ(r.code, 0);
    // Unlike KoblistGnu, this compares the whole text behind the banner, so a change of the help
    // has to be made here too.
    EXPECT_EQ(after_banner(r.out), e2e::dos(help));
    EXPECT_TRUE(names_in(empty.path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KoblistHelp,
    ::testing::Values(HelpCall{"no argument", {}}, HelpCall{"one file", {"KOPF.TXT"}},
                      HelpCall{"three files", {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT"}},
                      HelpCall{"switches only", {"/3", "/x", "/vVER.TXT"}}),
    e2e::ByName{});

// Filled by position like RunCase, with the rarely needed members last and given defaults. The
// expected text is a function because the catalogue messages contain the temporary path.
struct FailCase {
    const char* what;
    std::vector<std::string> args;
    std::function<std::string(const World&)> out; // expected after the banner
    int code;
    std::function<void(const World&)> prepare = {};
    bool configured = true;
};

// The cases also fix which error wins when there are several. The SYS file of the partition is
// opened before the templates are looked for, so a wrong partition hides a missing template. Among
// the templates the order is header, main block, footer. Options are worked through from left to
// right, and a version file that cannot be opened ends the run at once, so "/x" before it is
// warned about and "/y" behind it is not.
std::vector<FailCase> fail_cases() {
    // Wraps a constant message in the function type the member needs. The inner lambda keeps its
    // own copy of the text, since it is called long after this function has returned.
    const auto fixed = [](std::string text) { return [text](const World&) { return text; }; };
    return {
        {"header template missing",
         {"NOPE.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT"},
         fixed("Fehler! Konnte die Kopfdatei NOPE.TXT nicht finden!\n"),
         1},
        {"main-block template missing",
         {"KOPF.TXT", "NOPE.TXT", "FUSS.TXT", "OUT.BAT"},
         fixed("Fehler! Konnte die Hauptdatei NOPE.TXT nicht finden!\n"),
         1},
        {"footer template missing",
         {"KOPF.TXT", "HAUPT.TXT", "NOPE.TXT", "OUT.BAT"},
         fixed("Fehler! Konnte die Fußdatei NOPE.TXT nicht finden!\n"),
         1},
        {"the first missing template counts",
         {"KOPF.TXT", "NOPE1.TXT", "NOPE2.TXT", "OUT.BAT"},
         fixed("Fehler! Konnte die Hauptdatei NOPE1.TXT nicht finden!\n"),
         1},
        {"a template name that is a directory",
         {"KOPF.TXT", "HAUPT.TXT", "SUB", "OUT.BAT"},
         fixed("Fehler! Konnte die Fußdatei SUB nicht finden!\n"),
         1,
         [](const World& w) { fs::create_directories(w.at("SUB")); }},
        {"version file missing",
         {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT", "/vNOPE.TXT"},
         fixed("Fehler: Konnte NOPE.TXT nicht öffnen!\n"),
         1},
        {"version option without a file name",
         {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT", "/v"},
         fixed("Fehler: Konnte  nicht öffnen!\n"),
         1},
        {"warnings come before the version file error",
         {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT", "/x", "-vNOPE.TXT", "/y"},
         fixed("Warnung: Ungültiges Parameter /x\nFehler: Konnte NOPE.TXT nicht öffnen!\n"),
         1},
        {"no configuration file",
         STANDARD,
         fixed("Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT),
         2,
         {},
         false},
        {"SYS file of the partition missing",
         {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT", "/5"},
         [](const World& w) {
             return "Fehler: Konnte die *.KO5-Datei " + w.kobdir() +
                    "SYS.KO5 nicht öffnen!\nEine kleiner Tip: Gibt es Partition 5?\n" + HINT;
         },
         2},
        {"GROUPS file missing", STANDARD,
         [](const World& w) {
             // For partition 0 the file is called GROUPS.KOB and the tip about the partition is
             // missing, unlike in the cases with /5 and /7.
             return "Fehler: Konnte die *.KOB-Datei " + w.kobdir() + "GROUPS.KOB nicht öffnen!\n" +
                    HINT;
         },
         2, [](const World& w) { fs::remove(w.kat + "/GROUPS.KOB"); }},
        {"SYS missing comes before a missing template",
         {"NOPE.TXT", "HAUPT.TXT", "FUSS.TXT", "OUT.BAT", "/7"},
         [](const World& w) {
             return "Fehler: Konnte die *.KO7-Datei " + w.kobdir() +
                    "SYS.KO7 nicht öffnen!\nEine kleiner Tip: Gibt es Partition 7?\n" + HINT;
         },
         2},
    };
}

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(KoblistFailures, MessagesExitCodesAndTheOldBatchFileStays) {
    const FailCase& c = GetParam();
    SCOPED_TRACE(c.what);
    World w;
    e2e::write_file(w.at("KOPF.TXT"), "REM $P$\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "KOBDIR $k$\\*.*\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Ende\r\n");
    e2e::write_file(w.at("OUT.BAT"), OLD_BATCH);
    // Empty for most cases, and calling an empty std::function would throw.
    if (c.prepare) {
        c.prepare(w);
    }
    // Has to come after prepare, which may create a directory in the work folder that would
    // otherwise look like something the program left behind.
    const std::set<std::string> before = names_in(w.work);
    // The mode is set in both branches, because after_banner and the expected texts rely on dos
    // output; only KOB depends on the case.
    const e2e::Env env = c.configured ? e2e::Env{{"KOBTEXT", "dos"}, {"KOB", w.cfgdir}}
                                      : e2e::Env{{"KOBTEXT", "dos"}};
    const e2e::Result r = e2e::run(e2e::koblist_bin(), c.args, env, w.work);
    EXPECT_EQ(r.code, c.code);
    // In dos mode errors go to standard output too, the opposite of what KoblistUnixStreams
    // expects.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(after_banner(r.out), e2e::dos(c.out(w)));
    // The main promise under test: whatever stops the run, the old batch file is unchanged to the
    // byte.
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), OLD_BATCH);
    EXPECT_EQ(names_in(w.work), before);
}

INSTANTIATE_TEST_SUITE_P(KoblistFailure, KoblistFailures, ::testing::ValuesIn(fail_cases()),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             return e2e::worded(info.param.what);
                         });

// A catalogue fault met while the batch file is being written: the run ends
// with the read error, and the old batch file is still there, whole.
struct FaultCase {
    const char* what;
    const char* file; // catalogue file damaged
    // Changes the bytes in memory; the test reads the catalogue file before and writes it back
    // after.
    std::function<void(std::string&)> damage;
    std::string progress; // messages before the error
    // Compared as a prefix only, so a case can leave the rest of the line open.
    std::string error;    // the last line
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

// Requires more bytes than are kept, because resize would otherwise lengthen the file with zero
// bytes instead of cutting it. The ASSERT leaves only the lambda, which has to return void for
// that; the test itself goes on, already marked as failed.
std::function<void(std::string&)> cut_to(std::size_t keep) {
    return [keep](std::string& bytes) {
        ASSERT_GT(bytes.size(), keep);
        bytes.resize(keep);
    };
}

// Each GROUPS record takes 76 bytes. Keeping 3 * 76 = 228 of the 304 removes record 3, so A1 and
// B1 are still listed and the step to C1 fails. The shortened SYS file already fails before the
// first group, after the header has been written, so that case has no group line.
std::vector<FaultCase> fault_cases() {
    const std::string start =
        "Bitte warten, erstelle Batchdatei OUT.BAT:\n\n"
        "Verarbeite Kopfdatei KOPF.TXT...\nVerarbeite Hauptdatei HAUPT.TXT...\n";
    return {
        {"group chain leads past the end of GROUPS", "GROUPS.KOB", cut_to(3 * 76),
         start + "  Gruppe 1: A1\n  Gruppe 2: B1\n", "Laufzeitfehler 100"},
        {"SYS holds fewer than 84 values", "SYS.KOB", cut_to(100), start, "Laufzeitfehler 100"},
        // Group B1 (record 2) names itself as the next group: the walk would
        // never end. Four records leave room for a chain of three at most.
        {"a group whose NEXT is its own record", "GROUPS.KOB",
         [](std::string& bytes) {
             // Makes sure that the offsets below hit record 2 of exactly four; a different record
             // size would put the change somewhere else.
             ASSERT_EQ(bytes.size(), 4u * 76);
             // NEXT lies 64 bytes into the record and is stored with the low byte first, so the
             // four bytes from 216 on become 2, 0, 0, 0. B1 is therefore listed twice, and the run
             // stops after the third group, the longest chain that four records allow.
             bytes[2 * 76 + 64] = 2;
             bytes[2 * 76 + 65] = bytes[2 * 76 + 66] = bytes[2 * 76 + 67] = 0;
         },
         start + "  Gruppe 1: A1\n  Gruppe 2: B1\n  Gruppe 3: B1\n",
         "Laufzeitfehler 100: Lesefehler (GROUPS.KOB)\n"},
    };
}

class KoblistFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(KoblistFault, HalfWayKeepsTheOldBatchFile) {
    const FaultCase& c = GetParam();
    World w(DREI_GRUPPEN);
    std::string bytes = e2e::read_file(w.kat + "/" + c.file);
    c.damage(bytes);
    e2e::write_file(w.kat + "/" + c.file, bytes);
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), std::string(200, 'K') + "\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    e2e::write_file(w.at("OUT.BAT"), OLD_BATCH);
    const std::set<std::string> before = names_in(w.work);

    const e2e::Result r = w.run(STANDARD);
    EXPECT_EQ(r.code, 100);
    const std::string rest = after_banner(r.out);
    const std::string progress = e2e::dos(c.progress);
    // The output is compared in two pieces: the progress must match exactly, and the error must
    // follow directly behind it.
    EXPECT_EQ(rest.substr(0, progress.size()), progress);
    EXPECT_EQ(rest.substr(progress.size()).rfind(e2e::dos(c.error), 0), 0u) << rest;
    EXPECT_EQ(e2e::read_file(w.at("OUT.BAT")), OLD_BATCH);
    EXPECT_EQ(names_in(w.work), before);
}

INSTANTIATE_TEST_SUITE_P(KoblistFailure, KoblistFault, ::testing::ValuesIn(fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return e2e::worded(info.param.what);
                         });

// A batch file that cannot be made is a fatal I/O error with the system's code.
struct UnwritableCase {
    const char* what;
    // Relative to the work directory. Empty stands for the full device, whose path depends on the
    // user and can be found only when the test runs.
    std::string batch;
    int code;
    bool before_progress; // the error comes before "Bitte warten"
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.what;
}

class KoblistUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(KoblistUnwritable, BatchFileCannotBeWritten) {
    const UnwritableCase& c = GetParam();
    World w;
    // Gives the "name of a directory" case its target. It is made for the others too and is part
    // of the names listed before the run.
    fs::create_directories(w.at("SUB"));
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "REM $k$\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    const std::set<std::string> before = names_in(w.work);
    const std::string batch = c.batch.empty() ? device(w, "full", 7) : c.batch;
    // An empty path means the superuser could not make a device node. Going on would pass an empty
    // batch file name and test something else.
    ASSERT_FALSE(batch.empty());
    const e2e::Result r = w.run({"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", batch});
    EXPECT_EQ(r.code, c.code);
    const std::string rest = after_banner(r.out);
    const std::string error = "Laufzeitfehler " + std::to_string(c.code);
    if (c.before_progress) {
        // A file that cannot be opened is noticed before any progress is shown, so the error is
        // the first thing behind the banner.
        EXPECT_EQ(rest.rfind(error, 0), 0u) << rest;
    } else {
        // The full device can be opened, and the few bytes of this run fail only at the end: all
        // three groups and the footer are announced before the error. The text is searched for,
        // not compared from the start, since the first progress line contains the path of the
        // device.
        EXPECT_NE(rest.find(e2e::dos("  Gruppe 3: TOOLS\n"
                                     "Verarbeite Fußdatei FUSS.TXT...\n" +
                                     error)),
                  std::string::npos)
            << rest;
        // A run must not report success when its output could not be stored.
        EXPECT_EQ(rest.find("Fertig!"), std::string::npos) << rest;
    }
    EXPECT_EQ(names_in(w.work), before);
    // A device is written to, never replaced or removed.
    if (c.batch.empty()) {
        // Still a device: a temporary file renamed over it would have turned it into a regular
        // file.
        EXPECT_TRUE(fs::is_character_file(batch));
    }
}

INSTANTIATE_TEST_SUITE_P(KoblistFailure, KoblistUnwritable,
                         ::testing::Values(UnwritableCase{"missing directory", "NODIR/OUT.BAT", 3,
                                                          true},
                                           UnwritableCase{"name of a directory", "SUB", 5, true},
                                           UnwritableCase{"full device", "", 101, false}),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) {
                             return e2e::worded(info.param.what);
                         });

// A write that fails while the groups are written ends the run at once.
TEST(KoblistFailure, WriteFailureEndsTheRunAtOnce) {
    World w;
    std::string haupt;
    // Each line grows from 253 to 258 characters by the padded $K$ and is cut to 255, which with
    // CR LF makes 257 bytes. 150 lines give 38550 bytes for each group, enough for the write error
    // to show while the groups are still being written.
    for (int i = 0; i < 150; ++i) {
        haupt += std::string(250, 'x') + "$K$\r\n";
    }
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), haupt);
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    const std::string full = device(w, "full", 7);
    ASSERT_FALSE(full.empty());
    const e2e::Result r = w.run({"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", full});
    EXPECT_EQ(r.code, 101);
    const std::string rest = after_banner(r.out);
    // The list ends after the second group: the error is met while MY DISK is written, and TOOLS
    // must no longer be announced. In the test above, with a main block of one line, the same
    // device fails only after the footer.
    const std::string expected = e2e::dos("Bitte warten, erstelle Batchdatei " + full +
                                          ":\n\n"
                                          "Verarbeite Kopfdatei KOPF.TXT...\n"
                                          "Verarbeite Hauptdatei HAUPT.TXT...\n"
                                          "  Gruppe 1: ARC\n  Gruppe 2: MY DISK\n"
                                          "Laufzeitfehler 101");
    // A prefix comparison, so whatever follows the error number is left open.
    EXPECT_EQ(rest.substr(0, expected.size()), expected);
    EXPECT_TRUE(fs::is_character_file(full));
}

// The counterpart with a device that accepts everything. The run has to succeed, and the device
// must still be one afterwards, so the usual way of replacing the old file may not be taken here.
TEST(KoblistFailure, DeviceIsWrittenInPlace) {
    World w;
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "REM $k$\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    const std::string null = device(w, "null", 3);
    ASSERT_FALSE(null.empty());
    const e2e::Result r = w.run({"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", null});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::is_character_file(null));
}

TEST(KoblistFailure, UnwritableDirectory) {
    World w;
    e2e::write_file(w.at("KOPF.TXT"), "REM Kopf\r\n");
    e2e::write_file(w.at("HAUPT.TXT"), "REM $k$\r\n");
    e2e::write_file(w.at("FUSS.TXT"), "REM Fuss\r\n");
    // Also creates the folder RO, which has to happen while it can still be written to.
    e2e::write_file(w.at("RO/OUT.BAT"), OLD_BATCH);
    // Permissions do not bind the superuser; sysfs refuses new files to anyone.
    const bool root = ::geteuid() == 0;
    if (root && !fs::is_directory("/sys/kernel")) {
        GTEST_SKIP() << "no directory that refuses the superuser";
    }
    // The relative name leads into the folder made read-only below; the absolute one is for the
    // superuser, whom that permission would not stop.
    const std::string batch = root ? "/sys/OUT.BAT" : "RO/OUT.BAT";
    // Without the write permission no new file can be made in the folder, while the old batch file
    // can still be reached and read.
    fs::permissions(w.at("RO"), fs::perms::owner_read | fs::perms::owner_exec);
    const e2e::Result r = w.run({"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", batch});
    // Restored straight after the run and before any check, so that the temporary directory can be
    // removed whatever the result.
    fs::permissions(w.at("RO"), fs::perms::owner_all);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(after_banner(r.out).rfind("Laufzeitfehler 5", 0), 0u) << r.out;
    // Says something about the run only for an ordinary user; for the superuser the target was a
    // different path, which the next line checks.
    EXPECT_EQ(e2e::read_file(w.at("RO/OUT.BAT")), OLD_BATCH);
    EXPECT_FALSE(fs::exists("/sys/OUT.BAT"));
}

} // namespace
