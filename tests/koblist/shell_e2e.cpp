// The shipped sh templates (doc/templates/): koblist makes a script of them
// that sh runs, one kobdir list per group; catalogue texts made to break out
// of quotes or to run commands stay plain words.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string TEMPLATES = std::string(KOB_SOURCE_DIR) + "/doc/templates/";

// Short names and names that would run a command, write a file or leave the
// directory if they reached the shell unquoted; the partition's description
// too. Each group has one file, so that its list is not empty.
const char* const FEINDLICH = R"(
partition 0 | '; touch PWNED4; echo '
group $(>Q) | x'; touch PWNED; echo '
disk D1 | A | x
file Q.TXT | 1 | 01.01.1995 | q
group `>R` | $(touch PWNED2)
disk D2 | A | x
file R.TXT | 1 | 01.01.1995 | r
group ';>S;' | a\x0atouch PWNED3\x0a
disk D3 | A | x
file S.TXT | 1 | 01.01.1995 | s
group ../T | "; touch PWNED5; "
disk D4 | A | x
file T.TXT | 1 | 01.01.1995 | t
group MY DISK | Meine Disketten
disk D5 | A | x
file U.TXT | 1 | 01.01.1995 | u
)";

// What the catalogue's groups leave in the run directory: their lists, each
// naming the group's one file, in the order of the group chain.
struct Liste {
    const char* datei;
    const char* name;
};
const Liste LISTEN[] = {
    {"$(>Q).lst", "Q.TXT"},   {"';>S;'.lst", "S.TXT"}, {".._T.lst", "T.TXT"},
    {"MY_DISK.lst", "U.TXT"}, {"`>R`.lst", "R.TXT"},
};

struct ShellCase {
    const char* name;
    const char* shell;
};

class ShellTemplates : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellTemplates, ScriptListsEveryGroupAndRunsNoCatalogueText) {
    e2e::TempDir t;
    e2e::make_catalogue(t.file("kat"), FEINDLICH);
    e2e::write_file(t.file("KOB.CFG"), "[KOBDIR]\nKD_KOBVERZ=" + t.file("kat") + "/\n");
    const std::string run = t.file("run");
    fs::create_directories(run);
    const std::string bindir = fs::path(e2e::kobdir_bin()).parent_path().string();
    const e2e::Env env{{"KOB", t.path}, {"PATH", bindir + ":/usr/bin:/bin"}};

    const e2e::Result made =
        e2e::run(e2e::koblist_bin(),
                 {TEMPLATES + "kopf.sh", TEMPLATES + "haupt.sh", TEMPLATES + "fuss.sh", "alle.sh"},
                 env, run);
    ASSERT_EQ(made.code, 0) << made.out << made.err;

    const e2e::Result ran = e2e::run(GetParam().shell, {"alle.sh"}, env, run);
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");

    // Nothing but the script and the lists, here and one level up.
    std::vector<std::string> here, expected = {"alle.sh"};
    for (const Liste& l : LISTEN) {
        expected.push_back(l.datei);
    }
    for (const auto& entry : fs::directory_iterator(run)) {
        here.push_back(entry.path().filename().string());
    }
    std::sort(here.begin(), here.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(here, expected);
    std::vector<std::string> above;
    for (const auto& entry : fs::directory_iterator(t.path)) {
        above.push_back(entry.path().filename().string());
    }
    std::sort(above.begin(), above.end());
    EXPECT_EQ(above, (std::vector<std::string>{"KOB.CFG", "kat", "run"}));

    for (const Liste& l : LISTEN) {
        SCOPED_TRACE(l.datei);
        const std::string text = e2e::read_file(run + "/" + l.datei);
        EXPECT_EQ(text.rfind(l.name, 0), 0u) << text;
    }
    // The script says which group goes into which list, names as stored.
    EXPECT_NE(ran.out.find("  Gruppe $(>Q)     x'; touch PWNED; echo ' -> $(>Q).lst\n"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("(\'; touch PWNED4; echo \')"), std::string::npos) << ran.out;
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellTemplates,
                         ::testing::Values(ShellCase{"Sh", "/bin/sh"},
                                           ShellCase{"Bash", "/bin/bash"}),
                         e2e::ByName{});

// A catalogue of the description, its KOB.CFG, and alle.sh that koblist
// makes of the shipped sh templates, in one temporary folder; env finds
// kobdir of the build.
struct ShellScript {
    e2e::TempDir t;
    e2e::Env env;
    explicit ShellScript(std::string_view description) {
        e2e::make_catalogue(t.file("kat"), description);
        e2e::write_file(t.file("KOB.CFG"), "[KOBDIR]\nKD_KOBVERZ=" + t.file("kat") + "/\n");
        const std::string bindir = fs::path(e2e::kobdir_bin()).parent_path().string();
        env = {{"KOB", t.path}, {"PATH", bindir + ":/usr/bin:/bin"}};
        const e2e::Result made = e2e::run(
            e2e::koblist_bin(),
            {TEMPLATES + "kopf.sh", TEMPLATES + "haupt.sh", TEMPLATES + "fuss.sh", "alle.sh"}, env,
            t.path);
        EXPECT_EQ(made.code, 0) << made.out << made.err;
    }
};

// Review regression: run at a terminal, the script wrote catalogue texts with
// their control bytes raw (a group name could set the terminal's title,
// a description paint it red), where the programs show them as "?". In a
// pipe the texts stay as stored.
TEST(ShellTemplatesAtATerminal, ControlBytesOfCatalogueTextsShowAsQuestionMarks) {
    const ShellScript script(R"(
partition 0 | Teil\x1b[31mrot
group A\x1b[1m | Titel\x1b]0;weg\x07 und\x0dCR
disk D1 | A | x
file Q.TXT | 1 | 01.01.1995 | q
)");
    const e2e::TempDir& t = script.t;
    const e2e::Env& env = script.env;

    const e2e::PtyResult shown = e2e::run_on_terminal("/bin/sh", {"alle.sh"}, env, t.path);
    EXPECT_EQ(shown.code, 0) << shown.tty_out;
    EXPECT_NE(shown.tty_out.find("Partition 0 (Teil?[31mrot), nach Gruppen:\r\n"),
              std::string::npos)
        << shown.tty_out;
    EXPECT_NE(shown.tty_out.find("  Gruppe A?[1m     Titel?]0;weg? und?CR -> A?[1m.lst\r\n"),
              std::string::npos)
        << shown.tty_out;
    EXPECT_EQ(shown.tty_out.find_first_of("\x1b\x07"), std::string::npos) << shown.tty_out;

    const e2e::Result piped = e2e::run("/bin/sh", {"alle.sh"}, env, t.path);
    EXPECT_NE(piped.out.find("  Gruppe A\x1b[1m     Titel\x1b]0;weg\x07 und\rCR -> A\x1b[1m.lst\n"),
              std::string::npos)
        << piped.out;
}

// Review regression: a short name beginning with "/" reached kobdir as an
// option: /X started the demo screen, /? listed every group's files into its
// list. Such a group is reported, the others are listed, the script fails.
TEST(ShellTemplatesSlash, AShortNameThatKobdirTakesForAnOptionIsReported) {
    const ShellScript script(R"(
group /X | Demo
disk D1 | A | x
file X.TXT | 1 | 01.01.1995 | x
group /? | Hilfe
disk D2 | A | x
file H.TXT | 1 | 01.01.1995 | h
group OK | gut
disk D3 | A | x
file OK.TXT | 1 | 01.01.1995 | o
)");
    const e2e::TempDir& t = script.t;
    const e2e::Env& env = script.env;

    const e2e::Result ran = e2e::run("/bin/sh", {"alle.sh"}, env, t.path);
    EXPECT_EQ(ran.code, 1) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "  Gruppe /?        Hilfe: Kurzname beginnt mit /, nicht abfragbar\n"
                       "  Gruppe /X        Demo: Kurzname beginnt mit /, nicht abfragbar\n");
    EXPECT_FALSE(fs::exists(t.file("_X.lst")));
    EXPECT_FALSE(fs::exists(t.file("_?.lst")));
    const std::string ok = e2e::read_file(t.file("OK.lst"));
    EXPECT_EQ(ok.rfind("OK.TXT", 0), 0u) << ok;
    EXPECT_EQ(ok.find("X.TXT"), std::string::npos) << ok;
}

// The DOS templates keep the raw forms: the same catalogue gives the texts
// as stored, unquoted, as a DOS batch file needs them.
TEST(DosTemplates, RawFormsStayUnquoted) {
    e2e::TempDir t;
    e2e::make_catalogue(t.file("kat"), FEINDLICH);
    e2e::write_file(t.file("KOB.CFG"), "[KOBDIR]\nKD_KOBVERZ=" + t.file("kat") + "/\n");
    e2e::write_file(t.file("haupt.txt"), "KOBDIR $k$\\\\*.* /$P$ >$k$.LST\n");
    e2e::write_file(t.file("leer.txt"), "");
    const e2e::Result made =
        e2e::run(e2e::koblist_bin(), {"leer.txt", "haupt.txt", "leer.txt", "ALLE.BAT"},
                 {{"KOB", t.path}, {"KOBTEXT", "dos"}}, t.path);
    ASSERT_EQ(made.code, 0) << made.out;
    EXPECT_EQ(e2e::read_file(t.file("ALLE.BAT")), "KOBDIR $(>Q)\\\\*.* /0 >$(>Q).LST\r\n"
                                                  "KOBDIR ';>S;'\\\\*.* /0 >';>S;'.LST\r\n"
                                                  "KOBDIR ../T\\\\*.* /0 >../T.LST\r\n"
                                                  "KOBDIR MY_DISK\\\\*.* /0 >MY_DISK.LST\r\n"
                                                  "KOBDIR `>R`\\\\*.* /0 >`>R`.LST\r\n");
}

} // namespace
