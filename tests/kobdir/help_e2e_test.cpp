// The help pages of /? and /h, end to end: all 86 lines, byte for byte, with
// the prompt after every full screen, answered through a pseudo-terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

// The 86 help lines (UTF-8). Lines 1, 2 and 81 to 86 are the maker's.
const std::vector<std::string> HELP = {
    "KOBDIR v1.7 (c) 2026 Linux-Portierung, Kontakt: siehe README.md",
    "                                        Fehlerberichte bitte mit Beispiel",
    "",
    R"~(Benutzung: KOBDIR {[<Gruppe>\\|<Disk>\][<Dateiname>]} [<Optionen>])~",
    "",
    R"~(Info: Die Maske (<Gruppe>,<Disk> und <Filename>) darf Wildcards enthalten.)~",
    R"~(      Diese Maske darf in der Kommandozeile mehrfach auftreten, max. 20 mal!)~",
    R"~(      Ausgabe enthält alle Dateien, die auf eine der angegebenen Masken passen.)~",
    R"~(Optionen: /k: Ausgabeformat: Name, Kommentar)~",
    R"~(          /i: Ausgabeformat: Name,Größe,Datum,Disk-Id,Grp.kurzn.,Ablage,Laufw.)~",
    R"~(          /g: Ausgabeformat: Name, Größe, Grp.kurzname, Kommentar)~",
    R"~(          /j: Name im Format "NAME     EXT" und nicht "NAME.EXT")~",
    R"~(          /p: Stop der Ausgabe nach einer Seite)~",
    R"~(          /d: Ausgabe im Format der 4DOS-descript.ion-Datei)~",
    R"~(              ggfs. Umleiten per " >>descript.ion"!)~",
    R"~(          /n: nur die Datenzeilen, aber nicht Kopf-Fußzeilen)~",
    R"~(/nk,/nf,/nff: nur Daten- & Kopfzeilen, nur Daten- & Fußzeilen, nur Fußzeilen)~",
    R"~(         /gk: Ausgabe aller Dateigrößen in KBytes)~",
    R"~(/f<suchtext>: nur Ausgabe der Dateien mit <suchtext> im Kommentar)~",
    R"~(  /b<breite>: Ausgabe wird auf <breite> Zeichen pro Zeile beschränkt)~",
    R"~(       /<nr>: Ausgabe der KOB-Partition <nr>, wobei <nr> zwischen 0 und 9)~",
    R"~(          /v: Die Versionsnr. wird ausgegeben. Sinnvoll für KOBLIST)~",
    R"~(          /z: Alle Optionen zurücksetzen (wichtig für in KOBDIR.CFG gesetzte)~",
    R"~(              Standard-Optionen))~",
    R"~(Spezialoptionen:)~",
    R"~(/!<datei/verz.>: Kontrolle, ob die Dateien in der Datei <datei> oder im)~",
    R"~(                 Verzeichnis <verz.> in KOB vorhanden sind oder nicht)~",
    R"~(/+<datei/verz.>: wie /!, _nur_ Ausgabe der in KOB vorhandenen Dateien)~",
    R"~(/-<datei/verz.>: wie /!, _nur_ Ausgabe der nicht in KOB vorhandenen Dateien)~",
    R"~(          /c<x>: Gibt Art des Checks für Gleichheit einer Datei an:)~",
    R"~(                 wobei <x>= 0: nur Name ohne Extension; 1: Name und Extension;)~",
    R"~(                 2: Name, Extension und Größe; 3: Name, Ext., Größe und Datum.)~",
    R"~(            /c-: "-", "_" und "" werden beim Vergleich gleich behandelt, d.h.:)~",
    R"~(                                        car_041.jpg = car-041.jpg = car041.jpg)~",
    R"~(             /s: Bei /!, /+, /- wird oben rechts ein Signalzeichen angezeigt)~",
    R"~(         /@<nr>: Bei /!, /+, /- wird der Filename ab Spalte <nr> erwartet)~",
    "",
    R"~(  Achtung: <datei> darf keine Wildcards enthalten!)~",
    R"~(           Ein Verzeichnis <verz.> erkennt KOBDIR am abschließenden "\" oder)~",
    R"~(           an enthaltenen Wildcards ("*" oder "?") !)~",
    "",
    R"~(  Achtung: Die Schalter /k,/i,/j,/p,/d,/n,... gelten auch für /!,/+,/-)~",
    "",
    R"~(        /?, /h: Diese Seiten :-))~",
    "",
    "",
    "",
    "",
    R"~(Beispiele: KOBDIR MODS\\POP*.*  listet alle Dateien, die mit POP anfangen und)~",
    R"~(                                 in der Gruppe MODS sind)~",
    R"~(    KOBDIR BIL*\*.GIF /F640 /2  listet alle GIFs in Partition 2, die auf Disks)~",
    R"~(                                 sind, deren Disk-Id mit BIL anfängt und in)~",
    R"~(                                 deren Kommentar der Suchtext "640" vorkommt.)~",
    R"~(        KOBDIR SPIELE_1?\*.LZH  listet alle LZH-Archive auf Disketten, die auf)~",
    R"~(                                 den Disks "SPIELE 10" bis "SPIELE 19" liegen)~",
    R"~(KOBDIR *.gif /d >>descript.ion  ergänzt die 4DOS-Description Datei um die)~",
    R"~(                                 Kommentare, die in KOB stehen)~",
    R"~(  KOBDIR /!d:\neueprgs.txt /c0  Kontrolliert, ob die Dateinamen, die in der)~",
    R"~(                                 Textdatei neueprgs.txt stehen, schon mit KOB)~",
    R"~(                                 archiviert wurden oder nicht)~",
    R"~(       KOBDIR /-e:\p\*.gif /c3  Gibt die *.gif-Dateien,die im Verzeichnis e:\p\)~",
    R"~(                                 aber noch nicht mit KOB archiviert sind (Dabei)~",
    R"~(                                 wird Name, Ext., Größe und Datum verglichen!))~",
    "",
    R"~(Alle Klarheiten beseitigt? :-) Probieren geht über Studieren!)~",
    "",
    R"~(Wichtig: "\" ist das Trennsymbol, dies sollte in NIE in irgendwelchen)~",
    R"~(         Gruppen- oder Diskettennamen vorkommen!)~",
    R"~(         "_" ist das Ersatzsymbol für " ", dies sollte ebenfalls nie in)~",
    R"~(         irgendwelchen Gruppen- oder Diskettennamen vorkommen!)~",
    R"~(         Das Trennsymbol und das Ersatzsymbol können in KOBDIR.CFG oder)~",
    R"~(         KOB.CFG umkonfiguriert werden.)~",
    R"~(         Lesen sie hierzu bitte "9. Die Konfigurationsdateien von KOBDIR")~",
    R"~(         in KOBDIR.DOK.)~",
    "",
    R"~(Außerdem: KOBDIR übergibt das Ergebnis seiner Arbeit per ERRORLEVEL:)~",
    R"~(          ERRORLEVEL=2: Unkorrekter Programmablauf;)~",
    R"~(          ERRORLEVEL=1: Keine Dateien gefunden; ERRORLEVEL=0: Alles klar)~",
    R"~(In Batch-Dateien: Mit "KOBDIR xyz.arj >NUL" suchen, per ERRORLEVEL abfragen!)~",
    "",
    "Kontakt: Die Anschrift des Betreuers dieser Portierung steht in README.md;",
    "         dorthin gehen auch Fehlerberichte, Fragen und Vorschläge.",
    "         Bitte bei Fehlern die Ausgabe von KOBDIR /v mitschicken.",
    "",
    "Dank an alle, die ihre Disketten noch immer mit KOB katalogisieren,",
    "und an den Autor des DOS-Originals, dessen Verhalten hier nachgebaut ist.",
};

// Held in UTF-8 like HELP; the expected text goes through e2e::dos as a whole before it is
// compared, so the umlauts need no escapes here.
const std::string PROMPT = "Drücke eine Taste für die nächste Hilfsseite...";
// What follows a key at the prompt: back to column one, 58 blanks over the 47 characters of
// PROMPT, then a line end. The blanks are part of the byte-for-byte comparison, so their number
// must stay in step with what kobdir writes.
const std::string ERASE = "\r" + std::string(58, ' ') + "\n";

// The help output on a screen of `rows` rows: a prompt and its erase line
// after every rows - 1 help lines.
std::string pages(int rows) {
    // One row of the screen is kept for the prompt. rows must be at least 2: with 1 the page would
    // hold 0 lines and the modulo below would divide by zero, which is why the one-row test builds
    // its text by hand.
    const std::size_t per_page = static_cast<std::size_t>(rows - 1);
    std::string out;
    for (std::size_t i = 0; i < HELP.size(); ++i) {
        out += HELP[i] + "\n";
        if ((i + 1) % per_page == 0) {
            out += PROMPT + ERASE;
        }
    }
    return out;
}

// A catalogue folder with its KOB.CFG; the help needs no catalogue files.
struct HelpDir {
    // Must stay declared before dir: members are initialised in order of declaration, and dir
    // binds to made.root.
    e2e::Catalogue made{"", {.catalogue = "", .kobverz = false}};
    // A reference into this object's own made. A copy of a HelpDir would still refer to the folder
    // of the first one, so the tests keep it as a plain local.
    const e2e::TempDir& dir = made.root;
    // Forces the screen height through KOB_ROWS, as text, so that a run without a terminal pages
    // in a known way too. Tests that want the height of the terminal itself build their own list
    // without it.
    e2e::Env env(const std::string& rows) const {
        return {{"KOBTEXT", "dos"}, {"KOB", dir.path}, {"KOB_ROWS", rows}};
    }
};

// The other tests lean on this number: it fixes how many prompts each screen height gives, and so
// how many keys a case must queue, and the Ctrl-C test indexes the first 48 lines directly.
TEST(HelpPages, HelpTextHas86Lines) {
    ASSERT_EQ(HELP.size(), 86u);
}

// One run on a pseudo-terminal. The expected output is not stored, since it follows from rows
// through pages().
struct PtyCase {
    const char* name;
    std::vector<std::string> args;
    int rows;
    // Must answer every prompt, 86 / (rows - 1) rounded down: three keys at 25 rows, one at 50 and
    // at 80. With too few the program would be left waiting at a prompt.
    std::string keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PtyCase. Failures then show the case name instead of a dump of the object's bytes.
void PrintTo(const PtyCase& c, std::ostream* os) {
    *os << c.name;
}

// In the /h case the three keys are a space, a carriage return and the three-byte sequence ESC [
// A. That sequence has to count as one key, answering the third prompt.
const std::vector<PtyCase> PTY_CASES = {
    {"25 rows: a prompt after every 24 lines", {"/?"}, 25, "abc"},
    {"/h does the same", {"/H"}, 25, " \r\x1b[A"}, // an extended key goes on too
    {"50 rows", {"/h"}, 50, "x"},
    {"80 rows", {"/?"}, 80, "x"},
    {"words after the help are not read", {"/?", "/v", "/q"}, 25, "abc"},
};

class HelpOnTerminal : public ::testing::TestWithParam<PtyCase> {};

TEST_P(HelpOnTerminal, PagedOnTheTerminal) {
    const PtyCase& c = GetParam();
    HelpDir s;
    // The height goes in twice, as KOB_ROWS and as the size of the pseudo-terminal, so the two
    // cannot disagree within a case.
    const e2e::PtyResult r = e2e::run_pty(e2e::kobdir_bin(), c.args, s.env(std::to_string(c.rows)),
                                          s.dir.path, c.keys, c.rows);
    EXPECT_EQ(r.out, e2e::dos(pages(c.rows)));
    // The slash forms of the help end with 1, unlike --help, which the GnuCase table expects to
    // end with 0.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.terminal_restored);
}

INSTANTIATE_TEST_SUITE_P(HelpPages, HelpOnTerminal, ::testing::ValuesIn(PTY_CASES), e2e::ByName());

TEST(HelpPages, RowsFromTheTerminalWithoutHook) {
    HelpDir s;
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", s.dir.path}};
    const e2e::PtyResult r = e2e::run_pty(e2e::kobdir_bin(), {"/?"}, env, s.dir.path, "xyz", 30);
    EXPECT_EQ(r.out, e2e::dos(pages(30)));
    EXPECT_EQ(r.code, 1);
}

TEST(HelpPages, CtrlCAtThePromptEndsWith99) {
    HelpDir s;
    const e2e::PtyResult r =
        e2e::run_pty(e2e::kobdir_bin(), {"/?"}, s.env("25"), s.dir.path, "a\x03", 25);
    std::string expected;
    for (std::size_t i = 0; i < 48; ++i) {
        expected += HELP[i] + "\n";
        // Index 23 is the 24th line. Its prompt was answered, so the erase line follows it.
        if (i == 23) {
            expected += PROMPT + ERASE;
        }
    }
    expected += PROMPT;
    EXPECT_EQ(r.out, e2e::dos(expected));
    EXPECT_EQ(r.code, 99);
    EXPECT_TRUE(r.terminal_restored);
}

TEST(HelpPages, RedirectedWithoutTerminalStillShowsThePrompts) {
    // Without a terminal there is no key to wait for; the pages come out whole.
    HelpDir s;
    // The expected bytes are the same as on a terminal of 25 rows, erase lines included, although
    // no keys are supplied.
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {"/?"}, s.env("25"), s.dir.path);
    EXPECT_EQ(r.out, e2e::dos(pages(25)));
    EXPECT_EQ(r.code, 1);
}

TEST(HelpPages, HelpAfterOtherOptionsAndWarnings) {
    HelpDir s;
    // The words are taken in order: /k prints nothing itself, /q is warned of in upper case with a
    // bell and an empty line, and /h then shows the pages and ends the run. The warning is
    // expected on standard output, ahead of the first help line.
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {"/k", "/q", "/h"}, s.env("25"), s.dir.path);
    // The warning does not count for the help pages: they start a count of their own.
    EXPECT_EQ(r.out, e2e::dos("Achtung: Unbekannte Option: /Q\a\n\n" + pages(25)));
    EXPECT_EQ(r.code, 1);
}

TEST(HelpPages, HelpFromTheDefaultOptions) {
    HelpDir s;
    // Has to be written before the run, which reads it from the configuration. The default options
    // are handled before the command line: the /? here ends the program, so the version that /v
    // would print must not show up.
    s.made.configure("KD_VORGABEOPTIONEN=/?\r\n");
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {"/v"}, s.env("25"), s.dir.path);
    EXPECT_EQ(r.out, e2e::dos(pages(25)));
    EXPECT_EQ(r.code, 1);
}

TEST(HelpPages, EveryLineWhenTheScreenHasOneRow) {
    // MAXLINES 0: the prompt follows every line.
    HelpDir s;
    // pages(1) cannot be used for this height, as it would divide by zero, so the expected text is
    // put together in the loop below.
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {"/?"}, s.env("1"), s.dir.path);
    std::string expected;
    for (const std::string& line : HELP) {
        expected += line + "\n" + PROMPT + ERASE;
    }
    EXPECT_EQ(r.out, e2e::dos(expected));
}

// The help lines at once, without prompts.
std::string whole() {
    std::string out;
    for (const std::string& line : HELP) {
        out += line + "\n";
    }
    return out;
}

// --help shows the whole help at once with exit code 0, also without any
// configuration; --version prints the program's version and the suite's.
// Whole words only; a /?, /h or /v before them is read as always.
struct GnuCase {
    const char* name;
    std::vector<std::string> args;
    // Whether KOB is set to the test's folder. The cases with slash options that print something
    // themselves, /v and /?, have it set.
    bool configured;
    // The value for KOBTEXT. It also decides how out is compared: converted by e2e::dos for "dos",
    // unchanged for "unix".
    const char* mode;
    std::string out; // UTF-8, "\n" line ends
    int code;
};

void PrintTo(const GnuCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<GnuCase> gnu_cases() {
    // The pieces are joined by the compiler, so KOB_SUITE_VERSION must expand to a string literal;
    // a number or a variable would not build.
    const std::string version = "kobdir 1.7 (kobsuite " KOB_SUITE_VERSION ")\n";
    // The first word that prints and ends the run wins: /v before --help gives just "1.7", and
    // --version before --help just the version. Words such as masks, /k or /p in front change
    // nothing, so /p brings no prompts into --help. The pages(25) row relies on the KOB_ROWS of 25
    // that the test sets.
    return {
        {"--help without any configuration", {"--help"}, false, "dos", whole(), 0},
        {"--help after masks and options", {"MODS\\*.*", "/k", "--help"}, false, "dos", whole(), 0},
        {"--help in unix mode", {"--help"}, false, "unix", whole(), 0},
        {"--help with a configuration", {"--help"}, true, "dos", whole(), 0},
        {"--help after /p", {"/p", "--help"}, true, "dos", whole(), 0},
        {"/v before --help", {"/v", "--help"}, true, "dos", "1.7\n", 0},
        {"/? before --version", {"/?", "--version"}, true, "dos", pages(25), 1},
        {"--version without any configuration", {"--version"}, false, "dos", version, 0},
        {"--version after masks and options",
         {"*.MOD", "/i", "--version"},
         false,
         "unix",
         version,
         0},
        {"--version before --help", {"--version", "--help"}, false, "dos", version, 0},
    };
}

class HelpAndVersion : public ::testing::TestWithParam<GnuCase> {};

TEST_P(HelpAndVersion, WholeWordsOnly) {
    const GnuCase& c = GetParam();
    HelpDir s;
    // XDG_CONFIG_DIRS names an entry of the temporary folder that the test does not create, so a
    // configuration installed on the machine cannot be picked up there. KOB_ROWS stays at 25 for
    // --help as well, where paging would show up as prompts in the output.
    e2e::Env env = {
        {"KOBTEXT", c.mode}, {"KOB_ROWS", "25"}, {"XDG_CONFIG_DIRS", s.dir.file("nowhere")}};
    if (c.configured) {
        env.emplace_back("KOB", s.dir.path);
    }
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), c.args, env, s.dir.path);
    const std::string expected = std::string(c.mode) == "dos" ? e2e::dos(c.out) : c.out;
    EXPECT_EQ(r.out, expected) << c.name;
    // Running without a configuration must not bring a complaint on standard error either.
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
}

INSTANTIATE_TEST_SUITE_P(GnuWords, HelpAndVersion, ::testing::ValuesIn(gnu_cases()),
                         e2e::ByWords());

// On a terminal of few rows --help still writes everything at once: no key
// is queued, so a wait would never end.
class HelpOnATerminal : public ::testing::TestWithParam<bool> {};

TEST_P(HelpOnATerminal, HelpDoesNotWaitOnATerminal) {
    const bool configured = GetParam();
    HelpDir s;
    e2e::Env env = {{"KOBTEXT", "dos"}, {"XDG_CONFIG_DIRS", s.dir.file("nowhere")}};
    if (configured) {
        env.emplace_back("KOB", s.dir.path);
    }
    // No keys and a height of 5 rows, with no KOB_ROWS to override it: paged help would stop after
    // 4 lines. Passing therefore needs the whole text without a single prompt.
    const e2e::PtyResult r = e2e::run_pty(e2e::kobdir_bin(), {"--help"}, env, s.dir.path, "", 5);
    EXPECT_EQ(r.out, e2e::dos(whole())) << configured;
    EXPECT_EQ(r.code, 0) << configured;
    EXPECT_TRUE(r.terminal_restored);
}

INSTANTIATE_TEST_SUITE_P(GnuWords, HelpOnATerminal, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must differ within the suite. Without this function
                             // the two runs would be told apart by their index, 0 and 1.
                             return std::string(info.param ? "Configured" : "NotConfigured");
                         });

} // namespace
