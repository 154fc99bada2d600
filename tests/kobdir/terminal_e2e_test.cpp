// Catalogue texts on a terminal: in unix mode, when standard output is a
// terminal, a control byte in a catalogue text is shown as "?" (as ls does),
// so that a comment cannot clear the screen, retitle the window or ring the
// bell; the programs' own sequences (kobstat /f) pass. A pipe, a file and
// dos mode get the bytes unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;

const char* const CAT = R"(
partition 0 | Haupt\x1b[5mkatalog
group MO\x01DS | Module
disk T\x1b1 | A | Ki\x7fste
file ESC.TXT | 10 | 01.01.1995 | Farbe \x1b[2J rot\x07!
file TAB.TXT | 20 | 02.01.1995 | mit\x09Tab
)";

// The listing of /n on a terminal: each line end as the terminal passes it.
// Name (12 columns), size (9), date (12), two blanks, comment.
const std::string ESC_LINE = "ESC.TXT     "
                             "       10"
                             "   1.01.1995"
                             "  ";
const std::string TAB_LINE = "TAB.TXT     "
                             "       20"
                             "   2.01.1995"
                             "  ";
const std::string MASKED = ESC_LINE + "Farbe ?[2J rot?!\r\n" + TAB_LINE + "mit?Tab\r\n";
const std::string RAW = ESC_LINE + "Farbe \x1b[2J rot\x07!\n" + TAB_LINE + "mit\tTab\n";

struct World {
    e2e::Catalogue made{CAT, {.catalogue = "cat", .config = "cat", .canonical = true}};
    const e2e::TempDir& root = made.root;
    std::string cat = made.dir, work = root.file("work");
    World() {
        fs::create_directories(work);
        e2e::write_file(work + "/KOPF.TXT", "REM Kopf\r\n");
        e2e::write_file(work + "/HAUPT.TXT", "REM $k$\r\n");
        e2e::write_file(work + "/FUSS.TXT", "REM Fuss\r\n");
    }
    e2e::Env env(const char* mode) const {
        return {{"KOBTEXT", mode}, {"KOB", cat}, {"KOB_ROWS", "50"}};
    }
};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ControlBytesOnTheTerminal, ListingShowsThemAsQuestionMarks) {
    World w;
    const e2e::PtyResult r = e2e::run_on_terminal(e2e::kobdir_bin(), {"/n"}, w.env("unix"), w.work);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.tty_out, MASKED);
    EXPECT_EQ(r.out, "");
}

TEST(ControlBytesOnTheTerminal, EveryFieldOfTheWhereFormat) {
    World w;
    const e2e::PtyResult r =
        e2e::run_on_terminal(e2e::kobdir_bin(), {"/n", "/i"}, w.env("unix"), w.work);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(holds(r.tty_out, "MO?DS")) << r.tty_out;
    EXPECT_TRUE(holds(r.tty_out, "T?1")) << r.tty_out;
    EXPECT_TRUE(holds(r.tty_out, "Ki?ste")) << r.tty_out;
    EXPECT_FALSE(holds(r.tty_out, "\x1b")) << r.tty_out;
    EXPECT_FALSE(holds(r.tty_out, "\x7f")) << r.tty_out;
}

// A pipe, and dos mode on a terminal, get the catalogue's bytes.
TEST(ControlBytesOnTheTerminal, PipesAndDosModeGetTheBytes) {
    World w;
    const e2e::Result piped = e2e::run(e2e::kobdir_bin(), {"/n"}, w.env("unix"), w.work);
    EXPECT_EQ(piped.out, RAW);
    const e2e::PtyResult dos =
        e2e::run_on_terminal(e2e::kobdir_bin(), {"/n"}, w.env("dos"), w.work);
    EXPECT_TRUE(holds(dos.tty_out, "Farbe \x1b[2J rot\x07!")) << dos.tty_out;
}

// The comparison mode's lines of names from a list are shown the same way.
TEST(ControlBytesOnTheTerminal, ComparisonLines) {
    World w;
    e2e::write_file(w.work + "/LISTE.TXT", "ESC.TXT\r\nNEU.TXT     neu\x1b[2J\r\n");
    e2e::Env env = w.env("unix");
    env.emplace_back("TMPDIR", w.root.path);
    const e2e::PtyResult r =
        e2e::run_on_terminal(e2e::kobdir_bin(), {"/!liste.txt", "/n"}, env, w.work);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.tty_out, ESC_LINE + "Farbe ?[2J rot?!\r\n\r\nNEU.TXT      neu?[2J\r\n");
}

// kobstat: the partition's description and the groups' short names; its
// own colour sequences of /f pass.
TEST(ControlBytesOnTheTerminal, StatisticsReport) {
    World w;
    const e2e::PtyResult plain =
        e2e::run_on_terminal(e2e::kobstat_bin(), {"/d", "/n", "/0"}, w.env("unix"), w.work);
    EXPECT_EQ(plain.code, 0);
    EXPECT_TRUE(holds(plain.tty_out, "Partition 0: Haupt?[5mkatalog\r\n")) << plain.tty_out;
    EXPECT_TRUE(holds(plain.tty_out, "    Gruppe: MO?DS   , Disks:")) << plain.tty_out;
    EXPECT_FALSE(holds(plain.tty_out, "\x1b")) << plain.tty_out;
    EXPECT_FALSE(holds(plain.tty_out, "\x01")) << plain.tty_out;

    const e2e::PtyResult colour =
        e2e::run_on_terminal(e2e::kobstat_bin(), {"/d", "/n", "/0", "/f"}, w.env("unix"), w.work);
    EXPECT_TRUE(holds(colour.tty_out, "Haupt?[5mkatalog")) << colour.tty_out;
    EXPECT_TRUE(holds(colour.tty_out, "\x1b[0m")) << colour.tty_out;
    EXPECT_FALSE(holds(colour.tty_out, "\x1b[5m")) << colour.tty_out;

    const e2e::Result piped =
        e2e::run(e2e::kobstat_bin(), {"/d", "/n", "/0"}, w.env("unix"), w.work);
    EXPECT_TRUE(holds(piped.out, "Partition 0: Haupt\x1b[5mkatalog\n")) << piped.out;
}

// koblist names each group as it writes its block; the batch file is no
// terminal output and is not touched by the masking.
TEST(ControlBytesOnTheTerminal, BatchGeneratorProgress) {
    World w;
    const e2e::PtyResult r =
        e2e::run_on_terminal(e2e::koblist_bin(), {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "ALLE.BAT"},
                             w.env("unix"), w.work);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(holds(r.tty_out, "  Gruppe 1: MO?DS\r\n")) << r.tty_out;
    const std::string batch = e2e::read_file(w.work + "/ALLE.BAT");
    EXPECT_FALSE(holds(batch, "MO?DS")) << batch;
}

} // namespace
