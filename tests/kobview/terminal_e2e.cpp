// kobview end to end in a real terminal: tmux runs it in a pane of a given
// size, the keys are sent to the pane and the screen is read back. After each
// run the pane's shell prints the exit code and the terminal's modes, which
// show whether kobview gave the terminal back as it found it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/kobformat.h"
#include "tests/support/e2e.h"

namespace {

constexpr char SMALL[] = R"(partition 0 | Testkatalog
group MODS | Musikmodule
disk MODS 01 | A | Regal 1
file POP.MOD | 3000 | 01.02.1993 | Popmusik
file README.TXT | 100 | 05.05.1994 | Lies mich
disk MODS 02 | B | Regal 2
file README.TXT | 100 | 06.05.1994 | Lies mich auch
file ZAP.MOD | 500 | 01.01.1990 | Zap\x07\x1b[2J
group BILDER | Bilder
disk BIL 1 | C | Kasten
file README.TXT | 200 | 01.01.1991 | anders groß
)";

// Quotes a text for sh.
std::string sh_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string shell_out(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

bool have_tmux() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// A tmux server of its own (its socket in the test's folder), with one pane
// running kobview in a catalogue's folder; the server and its socket go with
// the object, also when a test fails.
struct Pane {
    e2e::TempDir tmp;
    std::string socket;
    explicit Pane(const std::string& description = SMALL) {
        socket = tmp.file("tmux.sock");
        e2e::make_catalogue(tmp.file("kat"), description);
        e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + tmp.file("kat") + "/\r\n");
    }
    ~Pane() { tmux("kill-server"); }
    std::string tmux(const std::string& args) const {
        // A test run from inside tmux must not talk to that tmux.
        return shell_out("env -u TMUX tmux -S " + sh_quoted(socket) + " " + args + " 2>&1");
    }
    // Starts kobview with these arguments and environment words in a pane
    // of cols x rows; when it ends, the shell shows how.
    void start(const std::string& args, int cols = 100, int rows = 30,
               const std::string& env = "") {
        const std::string script =
            "cd " + sh_quoted(tmp.path) + " && env KOB=" + sh_quoted(tmp.path) +
            " LANG=C.UTF-8 TERM=screen-256color " + env + " " + KOB_BIN_KOBVIEW + " " + args +
            "; echo \"EXIT=$?\"; stty -a | tr ' ;' '\\n\\n' | grep -x "
            "'.icanon\\|.echo\\|icanon\\|echo' | tr '\\n' ' '; echo "
            "MODES; sleep 600";
        tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
             sh_quoted("sh -c " + sh_quoted(script)));
    }
    std::string screen() const { return tmux("capture-pane -p"); }
    void keys(const std::string& k) const { tmux("send-keys " + k); }
    void literal(const std::string& text) const { tmux("send-keys -l " + sh_quoted(text)); }
    // Waits until the screen shows text (or does not, with gone), at most 15 s.
    bool wait_for(const std::string& text, bool gone = false) const {
        for (int i = 0; i < 300; ++i) {
            const bool there = screen().find(text) != std::string::npos;
            if (there != gone) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // kobview has ended with code and the terminal's modes are those of a
    // shell again.
    void expect_ended(int code) const {
        ASSERT_TRUE(wait_for("MODES")) << screen();
        const std::string s = screen();
        EXPECT_NE(s.find("EXIT=" + std::to_string(code)), std::string::npos) << s;
        EXPECT_NE(s.find("icanon echo MODES"), std::string::npos) << s;
        // The full screen is gone: no title line is left behind.
        EXPECT_EQ(s.find("kobview >"), std::string::npos) << s;
    }
    int kobview_pid() const {
        const std::string shell = tmux("display -p '#{pane_pid}'");
        std::ifstream children("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                               std::to_string(std::stoi(shell)) + "/children");
        int pid = 0;
        children >> pid;
        return pid;
    }
};

class Terminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_tmux()) {
            GTEST_SKIP() << "tmux is not installed: the terminal tests are skipped";
        }
    }
};

TEST_F(Terminal, OpenBrowseDownAndUpQuit) {
    Pane p;
    p.start("");
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    // The box drawing of the frame.
    EXPECT_NE(p.screen().find("────"), std::string::npos);
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    p.keys("Down");
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("MODS 02")) << p.screen();
    p.keys("j");
    p.keys("Right");
    ASSERT_TRUE(p.wait_for("ZAP.MOD")) << p.screen();
    // A comment's control bytes are shown as "?", never sent to the terminal.
    EXPECT_NE(p.screen().find("Zap??[2J"), std::string::npos) << p.screen();
    p.keys("Left");
    ASSERT_TRUE(p.wait_for("Regal 2")) << p.screen();
    p.keys("BSpace");
    ASSERT_TRUE(p.wait_for("Bilder")) << p.screen();
    p.keys("q");
    p.expect_ended(0);
}

TEST_F(Terminal, SearchAsYouTypeJumpAndNext) {
    Pane p;
    p.start("-p 0");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    p.keys("/");
    // As kobdir takes a mask: "READ" is a whole name part, which no file has.
    p.literal("READ");
    ASSERT_TRUE(p.wait_for("0 Treffer")) << p.screen();
    p.literal("ME");
    ASSERT_TRUE(p.wait_for("3 Treffer")) << p.screen();
    p.literal(".TXT /s150-");
    ASSERT_TRUE(p.wait_for("1 Treffer")) << p.screen();
    for (int i = 0; i < 7; ++i) {
        p.keys("BSpace");
    }
    ASSERT_TRUE(p.wait_for("3 Treffer")) << p.screen();
    // A range that is none is said while typing; the results stay.
    p.literal(" /sviel");
    ASSERT_TRUE(p.wait_for("Nicht verstanden: /SVIEL")) << p.screen();
    for (int i = 0; i < 7; ++i) {
        p.keys("BSpace");
    }
    ASSERT_TRUE(p.wait_for("3 Treffer")) << p.screen();
    p.keys("Enter"); // the prompt closes
    p.keys("Enter"); // the first result on its disk
    ASSERT_TRUE(p.wait_for("> MODS > MODS 01")) << p.screen();
    p.keys("n");
    ASSERT_TRUE(p.wait_for("> MODS > MODS 02")) << p.screen();
    p.keys("n");
    ASSERT_TRUE(p.wait_for("> BILDER > BIL 1")) << p.screen();
    p.keys("F10");
    p.expect_ended(0);
}

TEST_F(Terminal, ResizeBelowTheSmallestAndBack) {
    Pane p;
    p.start("", 100, 30);
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    p.tmux("resize-window -x 70 -y 20");
    ASSERT_TRUE(p.wait_for("zu klein")) << p.screen();
    p.tmux("resize-window -x 120 -y 40");
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    EXPECT_EQ(p.screen().find("zu klein"), std::string::npos);
    p.keys("q");
    p.expect_ended(0);
}

TEST_F(Terminal, HelpByQuestionMarkAndF1) {
    Pane p;
    p.start("");
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    for (const char* key : {"?", "F1"}) {
        p.keys(key);
        ASSERT_TRUE(p.wait_for("kobview - Tasten")) << key << p.screen();
        p.keys("x");
        ASSERT_TRUE(p.wait_for("kobview - Tasten", true)) << key << p.screen();
    }
    p.keys("q");
    p.expect_ended(0);
}

TEST_F(Terminal, WriteOutLinesAndCsv) {
    Pane p;
    p.start("-p 0");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    p.keys("Down"); // MODS
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("MODS 01")) << p.screen();
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("POP.MOD")) << p.screen();
    p.keys("w");
    ASSERT_TRUE(p.wait_for("kobview.txt")) << p.screen();
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("2 Zeilen geschrieben")) << p.screen();
    // Into a folder that is not there: said, nothing written.
    p.keys("w");
    p.literal("nirgends/");
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("Nicht geschrieben (Pfad nicht gefunden)")) << p.screen();
    p.keys("c");
    ASSERT_TRUE(p.wait_for("kobview.csv")) << p.screen();
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("2 Zeilen geschrieben: kobview.csv")) << p.screen();
    p.keys("q");
    p.expect_ended(0);
    // The lines kobdir /n writes for the same disk.
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"MODS_01\\*.*", "/n"}, {{"KOB", p.tmp.path}}, p.tmp.path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(e2e::read_file(p.tmp.file("kobview.txt")), r.out);
    const std::string csv = e2e::read_file(p.tmp.file("kobview.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Name,Größe,Datum,Kommentar,Disk,Ablage,Laufwerk,Gruppe");
    EXPECT_NE(csv.find("POP.MOD,3000,01.02.1993,Popmusik,MODS 01,Regal 1,A:,MODS\r\n"),
              std::string::npos)
        << csv;
}

TEST_F(Terminal, DamagedCatalogueStaysBrowsable) {
    Pane p;
    // Every file's name link leaves FILES.KOB: the search meets it at once.
    std::string files = e2e::read_file(p.tmp.file("kat/FILES.KOB"));
    for (std::size_t rec = 1; (rec + 1) * KOBFILES_SIZE <= files.size(); ++rec) {
        unsigned char b[4];
        kobformat::put_i32(b, 4242);
        files.replace(rec * KOBFILES_SIZE + KOBFILES_NEXT_AT, 4, reinterpret_cast<char*>(b), 4);
    }
    e2e::write_file(p.tmp.file("kat/FILES.KOB"), files);
    p.start("-p 0");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    p.keys("/");
    p.literal("*.*");
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("Beschädigter Katalog")) << p.screen();
    ASSERT_TRUE(p.wait_for("1 Treffer")) << p.screen();
    p.keys("BSpace");
    p.keys("Down");
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("MODS 02")) << p.screen();
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("POP.MOD")) << p.screen();
    p.keys("q");
    p.expect_ended(0);
}

// The mouse as the terminal reports it (X10 form: ESC [ M, then 32 + the
// button, 33 + the column, 33 + the row): the wheel moves the cursor by
// three lines, a click selects a line, a double click opens it.
std::string mouse(int button, int col, int row) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "1b 5b 4d %02x %02x %02x", 32 + button, 33 + col, 33 + row);
    return buf;
}

TEST_F(Terminal, MouseWheelClickAndDoubleClick) {
    Pane p;
    p.start("-p 0");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    ASSERT_TRUE(p.wait_for("[1/2]")) << p.screen();
    p.keys("-H " + mouse(65, 10, 5)); // wheel down: past the end, onto the last line
    ASSERT_TRUE(p.wait_for("[2/2]")) << p.screen();
    p.keys("-H " + mouse(64, 10, 5)); // wheel up
    ASSERT_TRUE(p.wait_for("[1/2]")) << p.screen();
    // The list starts on row 3: a click on row 4 is its second line, MODS.
    p.keys("-H " + mouse(0, 10, 4) + " " + mouse(3, 10, 4));
    ASSERT_TRUE(p.wait_for("[2/2]")) << p.screen();
    p.keys("-H " + mouse(0, 10, 4) + " " + mouse(3, 10, 4) + " " + mouse(0, 10, 4) + " " +
           mouse(3, 10, 4));
    ASSERT_TRUE(p.wait_for("> MODS")) << p.screen();
    p.keys("q");
    p.expect_ended(0);
}

// Colour unless NO_COLOR is set; the cursor's line is shown reversed either way.
TEST_F(Terminal, ColourUnlessNoColor) {
    for (const bool colour : {true, false}) {
        Pane p;
        p.start("", 100, 30, colour ? "" : "NO_COLOR=1");
        ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
        const std::string s = p.tmux("capture-pane -p -e");
        EXPECT_EQ(s.find("\x1b[44m") != std::string::npos, colour) << s;
        EXPECT_NE(s.find("\x1b[7m"), std::string::npos) << s;
        p.keys("q");
        p.expect_ended(0);
    }
}

TEST_F(Terminal, TooSmallTerminal) {
    Pane p;
    p.start("", 79, 24);
    ASSERT_TRUE(p.wait_for("MODES")) << p.screen();
    EXPECT_NE(p.screen().find("zu klein (79x24)"), std::string::npos) << p.screen();
    p.expect_ended(2);
}

TEST_F(Terminal, ClosedTerminalEndsQuietly) {
    Pane p;
    p.start("");
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    const int pid = p.kobview_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    p.expect_ended(128 + SIGHUP);
}

TEST_F(Terminal, CatalogueThatShrinksIsReported) {
    Pane p;
    p.start("-p 0");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    // FILES.KOB loses its pages while kobview has it open.
    ASSERT_EQ(truncate(p.tmp.file("kat/FILES.KOB").c_str(), 0), 0);
    // The next key finds it out, before it reads anything.
    p.keys("/");
    ASSERT_TRUE(p.wait_for("FILES.KOB ist kleiner geworden")) << p.screen();
    // The rest stays: the partitions, and the shrunk one read as it is now.
    ASSERT_TRUE(p.wait_for("Testkatalog")) << p.screen();
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("Musikmodule")) << p.screen();
    // Its files are empty now: the name chain's start leads out of FILES.
    p.keys("/");
    p.literal("*.*");
    p.keys("Enter");
    ASSERT_TRUE(p.wait_for("0 Treffer")) << p.screen();
    EXPECT_NE(p.screen().find("Beschädigter Katalog"), std::string::npos) << p.screen();
    p.keys("q");
    p.expect_ended(0);
}

// Without a terminal to draw on, a clear message and exit code 2.
TEST(NoTerminal, DumbOrNoneGivesCodeTwo) {
    e2e::TempDir tmp;
    e2e::make_catalogue(tmp.file("kat"), SMALL);
    e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + tmp.file("kat") + "/\r\n");
    for (const char* term : {"dumb", "", "xterm"}) {
        const e2e::Result r =
            e2e::run(KOB_BIN_KOBVIEW, {}, {{"KOB", tmp.path}, {"TERM", term}}, tmp.path);
        EXPECT_EQ(r.code, 2) << term;
        EXPECT_NE(r.err.find("Terminal"), std::string::npos) << term << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(NoTerminal, HelpVersionAndABadArgument) {
    e2e::TempDir tmp;
    const e2e::Result help = e2e::run(KOB_BIN_KOBVIEW, {"--help"}, {}, tmp.path);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Syntax  : kobview [Optionen]\n", 0), 0u) << help.out;
    const e2e::Result version = e2e::run(KOB_BIN_KOBVIEW, {"--version"}, {}, tmp.path);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "kobview (kobsuite) " KOB_SUITE_VERSION "\n");
    const e2e::Result bad = e2e::run(KOB_BIN_KOBVIEW, {"/q"}, {}, tmp.path);
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("/q"), std::string::npos) << bad.err;
}

TEST(NoTerminal, MissingConfigurationAsTheOtherPrograms) {
    e2e::TempDir tmp;
    const e2e::Result r = e2e::run(KOB_BIN_KOBVIEW, {},
                                   {{"KOB", tmp.path},
                                    {"TERM", "xterm"},
                                    {"XDG_CONFIG_HOME", tmp.path},
                                    {"XDG_CONFIG_DIRS", tmp.path}},
                                   tmp.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.err.empty());
}

} // namespace
