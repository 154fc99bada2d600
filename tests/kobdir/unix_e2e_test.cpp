// The lister as a Unix command-line tool: in unix mode failure messages go to
// standard error and leave standard output clean, a reader that goes away
// ends the program as SIGPIPE would, a name list made on Linux (UTF-8)
// matches the catalogue's CP437 names, and only the exact GNU words are
// options.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/kobdir/walk_e2e_support.h"
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Follows those failures that point to the configuration, the catalogue or a missing partition; a
// syntax error or a missing name list comes without it.
const std::string HINT =
    "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n";
// The banner line alone, without the empty line after it.
const std::string BANNER = listing_test::BANNER.substr(0, listing_test::BANNER.size() - 1);
const std::string NO_TEMP = "Fehler: Konnte temporäre Datei KOBDIR$$.TMP nicht anlegen!\n";

// Two files are enough to show order and encoding: the listing sorts ACID.MOD before GRÜN.TXT, the
// reverse of the order here, and the Ü has different bytes in CP437 and UTF-8.
const char* const CAT = R"(
group TEXTE | Texte
disk T1 | A | Kiste
file GRÜN.TXT | 10 | 01.01.1995 | Farbe
file ACID.MOD | 200 | 12.11.1994 | Acid
)";

// The name field is 12 characters wide, not 12 bytes: GRÜN.TXT is 8 characters and gets 4 blanks,
// although the Ü takes two bytes in UTF-8.
const std::string GRUEN = "GRÜN.TXT    "
                          "       10"
                          "   1.01.1995"
                          "  Farbe\n";
const std::string ACID = "ACID.MOD    "
                         "      200"
                         "  12.11.1994"
                         "  Acid\n";

// Changes ASCII letters only, so the bytes of a UTF-8 character pass through unharmed.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The caller passes the name in capitals, because the title shows it that way even when the
// argument was typed as /!fehlt.txt.
std::string title_file(const std::string& name) {
    return "Kontrolliere, ob die Dateien in der Textdatei " + name +
           "\nin KOB archiviert sind:\n\n";
}

// cat/ with the catalogue and its KOB.CFG, work/ the working directory, tmp/
// for TEMP. No system configuration folder is looked at.
struct World {
    e2e::Catalogue made;
    const e2e::TempDir& root = made.root;
    std::string cat = made.dir, work = root.file("work"), tmp = root.file("tmp");
    explicit World(const std::string& description = CAT)
        : made(description, {.catalogue = "cat", .config = "cat", .canonical = true}) {
        fs::create_directories(work);
        fs::create_directories(tmp);
    }
    e2e::Env env(const std::string& mode, bool configured = true) const {
        e2e::Env env = {{"KOBTEXT", mode},
                        {"KOB_ROWS", "25"},
                        {"TEMP", tmp},
                        {"XDG_CONFIG_DIRS", root.file("nowhere")}};
        if (configured) {
            env.emplace_back("KOB", cat);
        }
        return env;
    }
    // {CAT} stands for the catalogue folder as the messages show it.
    std::string expand(std::string s) const {
        const std::string mark = "{CAT}";
        const std::string value = upper(cat + "/");
        for (std::size_t at = s.find(mark); at != std::string::npos;
             at = s.find(mark, at + value.size())) {
            s.replace(at, mark.size(), value);
        }
        return s;
    }
};

// ---- the stream split ----

struct StreamCase {
    const char* what;
    std::vector<std::string> args;
    // Runs once, after the catalogue is built and before both runs, to damage or add files. An
    // empty function means that nothing is to be prepared.
    std::function<void(World&)> prepare;
    bool configured;
    std::string out, err; // unix mode, UTF-8
    bool failure_first;   // the failure lines stand before the output in dos mode
    int code;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.what;
}

class UnixStreams : public ::testing::TestWithParam<StreamCase> {};

// In unix mode the failure lines are on standard error only; in dos mode
// everything is on standard output as before, in the order written.
TEST_P(UnixStreams, FailuresOnStandardErrorInUnixMode) {
    const StreamCase& c = GetParam();
    World w;
    // Calling an empty std::function would throw, and most rows have none.
    if (c.prepare) {
        c.prepare(w);
    }
    const e2e::Result unix =
        e2e::run(e2e::kobdir_bin(), c.args, w.env("unix", c.configured), w.work);
    // The two streams are compared whole and apart, so a failure line that slipped into standard
    // output fails here even if standard error is right.
    EXPECT_EQ(unix.out, w.expand(c.out));
    EXPECT_EQ(unix.err, w.expand(c.err));
    EXPECT_EQ(unix.code, c.code);

    // The second run uses the same World as the first, so the preparation holds for both modes and
    // is not repeated.
    const e2e::Result dos = e2e::run(e2e::kobdir_bin(), c.args, w.env("dos", c.configured), w.work);
    // One stream now carries both texts, so their order matters. Option warnings are written while
    // the arguments are read and precede the listing; the other failures come after whatever was
    // already printed, such as the banner.
    EXPECT_EQ(dos.out, e2e::dos(w.expand(c.failure_first ? c.err + c.out : c.out + c.err)));
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Kobdir, UnixStreams,
    ::testing::Values(
        StreamCase{"error_in_the_configuration",
                   {},
                   [](World& w) { e2e::write_file(w.cat + "/KOB.CFG", "[KOBDIR]\nfalsch\n"); },
                   true,
                   "",
                   "Fehler in {CAT}KOB.CFG, Zeile 2: Ungültige Syntax\n",
                   false,
                   2},
        StreamCase{"catalogue_directory_without_catalogue",
                   {},
                   [](World& w) { fs::remove(w.cat + "/SYS.KOB"); },
                   true,
                   BANNER + "\n",
                   "Fehler: Konnte die *.KOB-Datei {CAT}SYS.KOB nicht öffnen!\n" + HINT,
                   false,
                   2},
        StreamCase{"partition_missing",
                   {"/5"},
                   {},
                   true,
                   BANNER + "\n",
                   "Fehler: Konnte die *.KO5-Datei {CAT}SYS.KO5 nicht öffnen!\n"
                   "Eine kleiner Tip: Gibt es Partition 5?\n" +
                       HINT,
                   false,
                   2},
        StreamCase{"option_warnings_before_the_listing",
                   {"/q", "/c7", "/10", "ACID.MOD", "/n"},
                   {},
                   true,
                   ACID,
                   "Achtung: Unbekannte Option: /Q\a\n\n"
                   "Achtung: Falscher Wert für Parameter /C !\n"
                   "Achtung: Unbekannte Option: /C7\a\n\n"
                   "Achtung: Ungültiges Format für Partitionsnr.!\n",
                   true,
                   0},
        StreamCase{"name_list_missing",
                   {"/!fehlt.txt"},
                   {},
                   true,
                   BANNER + "\n" + title_file("FEHLT.TXT"),
                   "Fehler: Konnte FEHLT.TXT nicht öffnen!\n",
                   false,
                   2},
        StreamCase{"temporary_file_cannot_be_made",
                   {"/!liste.txt"},
                   [](World& w) {
                       e2e::write_file(w.work + "/LISTE.TXT", "ACID.MOD\n");
                       fs::remove_all(w.tmp);
                   },
                   true,
                   BANNER + "\n" + title_file("LISTE.TXT"),
                   NO_TEMP,
                   false,
                   2}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.what); });

// A full disk is no closed pipe: runtime error 101, on standard error in
// unix mode.
// Without any configuration file the DOS lines are all in dos mode; unix
// mode names the places searched after them, in their order, on standard
// error (no KOB, no HOME here: the program's folder, then the system's).
TEST(UnixStreams, NoConfigurationNamesThePlacesSearched) {
    World w;
    const std::string message = "Fehler: Konnte Konfigurationsdatei nicht finden!\n" + HINT;
    const std::string bin = fs::canonical(e2e::kobdir_bin()).parent_path().string();
    const e2e::Result unix = e2e::run(e2e::kobdir_bin(), {}, w.env("unix", false), w.work);
    EXPECT_EQ(unix.out, "");
    EXPECT_EQ(unix.err, message + "Gesucht in dieser Reihenfolge:\n  " + bin + "/KOBDIR.CFG\n  " +
                            w.root.file("nowhere") + "/kob/KOBDIR.CFG\n");
    EXPECT_EQ(unix.code, 2);
    const e2e::Result dos = e2e::run(e2e::kobdir_bin(), {}, w.env("dos", false), w.work);
    EXPECT_EQ(dos.out, e2e::dos(message));
    EXPECT_EQ(dos.err, "");
    EXPECT_EQ(dos.code, 2);
}

// The text mode as a case: "unix" or "dos".
class UnixStreamsMode : public ::testing::TestWithParam<const char*> {};

TEST_P(UnixStreamsMode, FullDiskKeepsRuntimeError101) {
    World w;
    const char* const mode = GetParam();
    const e2e::Result r = e2e::run("/bin/sh", {"-c", "exec \"$0\" >/dev/full", e2e::kobdir_bin()},
                                   w.env(mode), w.work);
    EXPECT_EQ(r.code, 101) << mode;
    EXPECT_EQ(r.out, "") << mode;
    const std::string line_end = std::string(mode) == "dos" ? "\r\n" : "\n";
    EXPECT_EQ(r.err, "Laufzeitfehler 101: Schreibfehler (Standardausgabe)" + line_end) << mode;
}

INSTANTIATE_TEST_SUITE_P(UnixStreams, UnixStreamsMode, ::testing::Values("unix", "dos"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// ---- a closed pipe ----

// 40000 files, so that the output is far more than a pipe (widened to
// 1 MiB once the output is long) and the output buffer hold.
constexpr int MANY = 40000;
// Counting from 100000 gives all names the same length, F100000.TXT to F139999.TXT, so their order
// by name is also their order by number.
std::string many_files() {
    std::string d = "group VIELE | Viele\ndisk V1 | A | Kiste\n";
    for (int i = 0; i < MANY; ++i) {
        d += "file F" + std::to_string(100000 + i) + ".TXT | " + std::to_string(i) +
             " | 01.01.1995 | Datei Nummer " + std::to_string(i) + "\n";
    }
    return d;
}

struct PipeCase {
    const char* what;
    std::vector<std::string> args;
    const char* mode;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.what << ", " << c.mode;
}

std::vector<PipeCase> pipe_cases() {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"listing", {}},
        {"listing of one mask in another format", {"F1*.TXT", "/i"}},
        {"/! with the temporary file", {"/!liste.txt"}},
        {"/+", {"/+liste.txt"}},
    };
    std::vector<PipeCase> rows;
    for (const Case& c : cases) {
        for (const char* mode : {"dos", "unix"}) {
            rows.push_back({c.what, c.args, mode});
        }
    }
    return rows;
}

// The catalogue of many files and a name list of them, made once for the
// suite.
class ClosedPipe : public ::testing::TestWithParam<PipeCase> {
  protected:
    static void SetUpTestSuite() {
        w = std::make_unique<World>(many_files());
        std::string list;
        for (int i = 0; i < MANY; ++i) {
            list += "F" + std::to_string(100000 + i) + ".TXT\n";
        }
        list += "FEHLT.TXT\n";
        e2e::write_file(w->work + "/LISTE.TXT", list);
    }
    static void TearDownTestSuite() { w.reset(); }
    static inline std::unique_ptr<World> w;
};

TEST_P(ClosedPipe, EndsSilentlyBySigpipeAndLeavesNoTemporaryFile) {
    const PipeCase& c = GetParam();
    const char* const mode = c.mode;
    const e2e::Result r = e2e::run_head(e2e::kobdir_bin(), c.args, w->env(mode), w->work);
    EXPECT_EQ(r.code, 128 + SIGPIPE) << c.what << " " << mode;
    EXPECT_EQ(r.err, "") << c.what << " " << mode;
    EXPECT_EQ(r.out, std::string(mode) == "dos" ? e2e::dos(BANNER) : BANNER)
        << c.what << " " << mode;
    for (const std::string& dir : {w->tmp, w->work}) {
        for (const char* name : {"KOBDIR$$.TMP", "kobdir$$.tmp"}) {
            EXPECT_FALSE(fs::exists(dir + "/" + name)) << c.what << " " << mode;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Output, ClosedPipe, ::testing::ValuesIn(pipe_cases()),
                         [](const ::testing::TestParamInfo<PipeCase>& info) {
                             return e2e::worded(info.param.what) + "_" + info.param.mode;
                         });

// ---- UTF-8 name lists ----

struct ListCase {
    const char* what;
    const char* mode;
    std::string list; // bytes of LISTE.TXT, or of standard input for /dev/stdin
    std::vector<std::string> args;
    std::string out; // unix: UTF-8; dos: the bytes
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.what;
}

class NameLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(NameLists, Utf8OrCp437) {
    const ListCase& c = GetParam();
    World w;
    // The first argument alone decides where the list goes, so a row must name its list there.
    const bool piped = c.args[0].find("stdin") != std::string::npos;
    if (!piped) {
        e2e::write_file(w.work + "/LISTE.TXT", c.list);
    }
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), c.args, w.env(c.mode), w.work, piped ? c.list : "");
    // Compared without conversion, because the dos row already spells out its raw bytes and its CR
    // LF.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
}

// A list file is judged as a whole: one stray byte 0x81 makes it CP437, so the two UTF-8 bytes C3
// BC of ü are read as two box characters and that name is missing. From a pipe each line is judged
// alone, and both spellings find the file. Missing names are padded to 13 characters: the 8 of
// gr?n.txt get 5 blanks.
INSTANTIATE_TEST_SUITE_P(
    Kobdir, NameLists,
    ::testing::Values(
        ListCase{"utf8_umlaut_matches_the_cp437_name",
                 "unix",
                 "grün.txt\n",
                 {"/+liste.txt", "/n"},
                 GRUEN},
        ListCase{"utf8_with_cr_lf_and_text_after_the_name",
                 "unix",
                 "ACID.MOD    Säure\r\ngrün.txt    Farbe\r\n",
                 {"/+liste.txt", "/n"},
                 ACID + GRUEN},
        ListCase{"utf8_missing_name_shown_as_read",
                 "unix",
                 "rün.txt     Grünes\n",
                 {"/-liste.txt", "/n"},
                 "rün.txt      Grünes\n"},
        ListCase{"character_without_cp437_form_becomes_question_mark",
                 "unix",
                 "gr€n.txt\n",
                 {"/-liste.txt", "/n"},
                 "gr?n.txt     \n"},
        ListCase{"cp437_list_stays_bytes", "unix", "gr\x81n.txt\r\n", {"/+liste.txt", "/n"}, GRUEN},
        ListCase{"ascii_only_list", "unix", "acid.mod\n", {"/+liste.txt", "/n"}, ACID},
        ListCase{"mixed_list_is_cp437",
                 "unix",
                 "grün.txt\ngr\x81n.txt\n",
                 {"/!liste.txt", "/n"},
                 GRUEN + "\n" + "gr\u251c\u255dn.txt    \n"},
        ListCase{"dos_mode_reads_utf8_as_bytes",
                 "dos",
                 "grün.txt\n",
                 {"/-liste.txt", "/n"},
                 "gr\xc3\xbcn.txt    \r\n"},
        ListCase{"pipe_decides_line_by_line",
                 "unix",
                 "grün.txt\ngr\x81n.txt\nACID.MOD\n",
                 {"/+/dev/stdin", "/n"},
                 GRUEN + GRUEN + ACID}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.what); });

// ---- GNU words ----

class NearWord : public ::testing::TestWithParam<const char*> {};

// Only the exact words are options; anything near them is a mask, as before.
TEST_P(NearWord, IsAMask) {
    World w;
    const char* word = GetParam();
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), {word, "/nff"}, w.env("dos"), w.work);
    EXPECT_EQ(r.out, e2e::dos("Gesamtgröße:        0 Bytes\nAnzahl Dateien:     0\n")) << word;
    EXPECT_EQ(r.code, 1) << word;
}

// Named by the word spelled out: DashDashHelp.
INSTANTIATE_TEST_SUITE_P(GnuWords, NearWord,
                         ::testing::Values("--Help", "--helpx", "-help", "--VERSION"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return e2e::spelled(info.param);
                         });

} // namespace
