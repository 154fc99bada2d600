// kobstat end to end: the real binary on catalogues built by mkkob, with the
// DOS console (CP437, CR LF, the final byte 26) compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

namespace {

// Partition 0: a group with disks but no files, one with neither, one with
// files on two disks, one with a disk without files. Partition 1 is marked
// as taken, partition 2 has umlauts in its description, partition 3 has a
// description but no files.
const char* const CATALOGUE = R"(
partition 0 | Hauptkatalog
group MODS | Musikmodule
disk M001 | A | Schrank 1
file BASS.MOD | 24000 | 01.02.1995 | Bass
file ACID.MOD | 100000 | 01.02.1995 | Acid
disk M002 | A | Schrank 1
file CHIP.MOD | 3000 | 03.04.1996 | Chip
group LEER | Leere Gruppe
group SPIELE | Spiele
disk S001 | B | Kiste
file DOOM.EXE | 1048576 | 10.12.1993 | Doom
disk S002 | B | Kiste
group KEINE | Ohne Dateien
disk K001 | A | Ablage
partition 1 | *** Partition belegt ***
group ALT | Alt
disk A1 | A | x
file ALT.TXT | 500 | 01.01.1990 | alt
partition 2 | Bilder für Änderungen
group BILDER | Bilder
disk B001 | A | Regal
file BILD.GIF | 2048 | 01.01.1997 | Bild
file FOTO.GIF | 1024 | 01.01.1997 | Foto
partinfo 3 | Fehlende Dateien
)";

// A catalogue in a temporary folder, and KOB.CFG in another one naming it.
struct Cat {
    e2e::Catalogue made;
    // A reference into made, which is declared first and so exists before it. A copied Cat would
    // still refer to the folder of the original, so build one in place for each test.
    const e2e::TempDir& tmp = made.root;
    std::string cfgdir = made.cfgdir, catdir = made.dir;
    explicit Cat(const char* description)
        : made(description, {.catalogue = "katalog", .config = "cfg"}) {}
    // Runs in the temporary folder itself, while KOB.CFG lies in a subfolder of it and is found
    // through the environment. The default "dos" gives the bytes that check() expects; tests of
    // the split between standard output and standard error pass "unix".
    e2e::Result run(const std::vector<std::string>& args, const char* kobtext = "dos") const {
        return e2e::run(e2e::kobstat_bin(), args, made.env(kobtext), tmp.path);
    }
};

const std::string ESC = "\x1b";
const std::string H = ESC + "[37m" + ESC + "[1m" + ESC + "[40m"; // title and highlight
const std::string O = ESC + "[0m";                               // reset
const std::string YELLOW = ESC + "[33m" + ESC + "[1m" + ESC + "[40m";
const std::string GREEN = ESC + "[32m" + ESC + "[40m";
const std::string RED = ESC + "[31m" + ESC + "[40m";

// A count of 0 gives an empty string; the bars need that for an empty bar and for one of all 60
// cells.
std::string rep(const std::string& s, long n) {
    std::string out;
    for (long i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Right-aligned in w characters, not cut.
std::string r(const std::string& s, std::size_t w) {
    // A longer text comes back whole: the 11 digits of 10294967294 in a width of 10 push the unit
    // one place to the right, as in the program.
    return s.size() < w ? std::string(w - s.size(), ' ') + s : s;
}
std::string r(long long n, std::size_t w) {
    return r(std::to_string(n), w);
}

// The third banner line, 59 blanks and 20 characters, is 79 wide. It belongs to reports only: help
// and error pages follow the two lines before it directly.
const std::string HINT = std::string(59, ' ') + "KOBSTAT /? für Hilfe\n";
// The padding stays 59 blanks although "fuer" is one letter longer, so this line is 80 wide.
const std::string HINT_ASCII = std::string(59, ' ') + "KOBSTAT /? fuer Hilfe\n";
// Stands between two printed partitions. It is absent after the last one and when one partition is
// chosen.
const std::string SEP = std::string(79, '-') + "\n";
// Stands between the last partition and the grand total, so /s, which prints no partition blocks,
// has no such line.
const std::string GSEP = std::string(79, '=') + "\n";
const std::string SUM = "Insgesamt:\n";

// The four total lines of a partition or of the whole run. The label is 7 characters wide in both
// spellings, "Größe" with two blanks or "Groesse", so the colons stay aligned under /a. The size
// comes with its unit already attached.
std::string totals(long long g, long long d, long long f, const std::string& size,
                   const std::string& label = "Größe  ") {
    return "  Gruppen  : " + r(g, 10) + "\n" + "  Disketten: " + r(d, 10) + "\n" +
           "  Dateien  : " + r(f, 10) + "\n" + "  " + label + "  : " + size + "\n";
}

// The short name must come padded to 8 characters, because the line is put together without
// aligning it again.
std::string group(const std::string& kurz8, long long d, long long f, const std::string& size,
                  const std::string& label = "Größe  ") {
    return "    Gruppe: " + kurz8 + ", Disks: " + r(d, 5) + ", Dateien: " + r(f, 6) + ", " + label +
           ":" + size + "\n";
}

// Bars of 60 cells: filled cells and the track.
std::string g0(long n) { // /g
    // The block characters are written in UTF-8 here and turned into single CP437 bytes by
    // e2e::dos in check(), so 60 cells are 60 bytes in the comparison.
    return rep("▀", n) + rep(" ", 60 - n);
}
std::string g1(long halfcells) { // /g1
    // The half block takes up a cell of its own: 15 half cells are 7 full blocks, one half block
    // and 60 - 7 - 1 = 52 dots.
    return rep("█", halfcells / 2) + (halfcells % 2 ? "▌" : "") +
           rep("·", 60 - halfcells / 2 - halfcells % 2);
}
std::string a0(long n) { // /a /g
    return rep("#", n) + rep(".", 60 - n);
}
std::string a1(long n) { // /a /g1
    // Counts whole cells although it belongs to style 1, because ASCII has no half block. Its
    // track is blank where the one of a0 is dotted.
    return rep("#", n) + rep(" ", 60 - n);
}

std::string diskbar(const std::string& bar) {
    return "      Disks  : " + bar + "\n";
}
std::string filebar(const std::string& bar) {
    return "      Dateien: " + bar + "\n";
}
std::string sizebar(const std::string& bar, const std::string& label = "Größe  ") {
    return "      " + label + ": " + bar + "\n";
}

std::string bytes(long long n) {
    // The blank at the end makes the unit as wide as " KBytes" and " MBytes", 7 characters.
    return r(n, 10) + " Bytes ";
}
std::string kbytes(long long n) {
    return r(n, 10) + " KBytes";
}
// Takes the number as text, so that the tables state the rounded tenth themselves and do not
// repeat the program's rounding.
std::string mbytes(const std::string& n) {
    return r(n, 10) + " MBytes";
}

// Banner lines 1 and 2 are free in their wording: line 1 names the program
// and its version, line 2 is right-aligned, both 79 characters wide. Checks
// them and returns the output behind them.
std::string after_banner(const std::string& out, bool colour, bool ascii) {
    // pos moves past one line with each round. After two rounds it stands on whatever follows,
    // which is the hint line for a report and the page itself for help and errors.
    std::size_t pos = 0;
    for (int n = 1; n <= 2; ++n) {
        const std::size_t end = out.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "banner line " << n << " missing";
            // The output goes back unshortened, so the caller's comparison fails too and shows
            // what was printed.
            return out;
        }
        std::string line = out.substr(pos, end - pos);
        pos = end + 2;
        // A coloured banner line is the highlight, 79 characters and two resets, one from the
        // line's own code and one that closes every line. They are checked and taken off here so
        // that the width below counts visible characters.
        if (colour) {
            EXPECT_EQ(line.substr(0, H.size()), H) << "banner line " << n;
            EXPECT_GE(line.size(), H.size() + 2 * O.size());
            EXPECT_EQ(line.substr(line.size() - 2 * O.size()), O + O) << "banner line " << n;
            line = line.substr(H.size(), line.size() - H.size() - 2 * O.size());
        }
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "banner line " << n;
        // Bytes equal characters here because the output is CP437.
        EXPECT_EQ(line.size(), 79u) << "banner line " << n << ": " << line;
        if (n == 1) {
            EXPECT_EQ(line.substr(0, 12), "KOBSTAT v0.2") << line;
        } else {
            // Right-aligned means the padding is on the left, so the last character must not be a
            // blank.
            EXPECT_NE(line.back(), ' ') << line;
        }
        if (ascii) {
            for (char c : line) {
                EXPECT_LT(static_cast<unsigned char>(c), 128u) << "banner line " << n;
            }
        }
    }
    return out.substr(pos);
}

// One run and all it must print. colour and ascii do not pass /f or /a to the program; they tell
// after_banner what to look for, so they must agree with args. banner is false for the runs with
// /n, whose output begins with the expected text itself.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected; // UTF-8 with \n, what follows banner lines 1 and 2
    int code = 0;
    bool banner = true;
    bool colour = false;
    bool ascii = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Compares a whole run in DOS mode. The expected text gets its CR LF and CP437 bytes from
// e2e::dos, and the byte 26 is added after the conversion. That byte ends reports, help and error
// pages alike; a run that breaks off has none and cannot be checked with this function.
void check(const Cat& s, const Case& c) {
    SCOPED_TRACE(c.name);
    const e2e::Result res = s.run(c.args);
    EXPECT_EQ(res.code, c.code) << res.out << res.err;
    const std::string rest = c.banner ? after_banner(res.out, c.colour, c.ascii) : res.out;
    EXPECT_EQ(rest, e2e::dos(c.expected) + "\x1a");
}

const std::string P0 = "Partition 0: Hauptkatalog\n";
const std::string P1 = "Partition 1: *** Partition belegt ***\n";
const std::string P2 = "Partition 2: Bilder für Änderungen\n";
// 4 groups, 5 disks and 4 files: 24000 + 100000 + 3000 + 1048576 = 1175576 bytes. The groups
// without disks or files count as groups.
const std::string T0 = totals(4, 5, 4, bytes(1175576));
const std::string T1 = totals(1, 1, 1, bytes(500));
const std::string T2 = totals(1, 1, 2, bytes(3072));
// Partitions 0 and 2 together: 1175576 + 3072 = 1178648. TALLX adds the one file of the taken
// partition 1, 500 bytes.
const std::string TALL = totals(5, 6, 6, bytes(1178648));
const std::string TALLX = totals(6, 7, 7, bytes(1179148));

// The groups appear sorted by short name, as the report prints them, not in the order of the
// description, which starts with MODS.
const std::string G_KEINE = group("KEINE   ", 1, 0, bytes(0));
const std::string G_LEER = group("LEER    ", 0, 0, bytes(0));
const std::string G_MODS = group("MODS    ", 2, 3, bytes(127000));
const std::string G_SPIELE = group("SPIELE  ", 2, 1, bytes(1048576));
const std::string G_BILDER = group("BILDER  ", 1, 2, bytes(3072));

// The bar lines of every group, for the maxima 2 disks, 3 files and
// 1048576 bytes; bar(d, f, s) gives the three bars of one group.
struct Bars {
    std::string keine, leer, mods, spiele, bilder;
};
template <typename F> Bars bars(F bar) {
    return {bar(30, 0, 0), bar(0, 0, 0), bar(60, 60, 7), bar(60, 20, 60), bar(30, 40, 0)};
}

// A full report with each group's bars right below its line and partition 1 left out as taken. The
// hint, separators and totals stay as they are for every bar style.
std::string report_with(const Bars& b) {
    return HINT + P0 + G_KEINE + b.keine + G_LEER + b.leer + G_MODS + b.mods + G_SPIELE + b.spiele +
           T0 + SEP + P2 + G_BILDER + b.bilder + T2 + GSEP + SUM + TALL;
}

std::vector<Case> tableOfRuns_cases() {
    const std::string plain = HINT + P0 + T0 + SEP + P2 + T2 + GSEP + SUM + TALL;
    // The disk count is passed but not used, since plain /g has no bar for disks; that bar comes
    // with the plus sign.
    const Bars g = bars([](long d, long f, long z) {
        (void)d;
        return filebar(g0(f)) + sizebar(g0(z));
    });
    const Bars gplus = bars(
        [](long d, long f, long z) { return diskbar(g0(d)) + filebar(g0(f)) + sizebar(g0(z)); });
    // Style 1 counts half cells: twice the cells of style 0, and 15 half
    // cells for the 7.27 cells of MODS' size.
    const Bars gone_fix = {filebar(g1(0)) + sizebar(g1(0)), filebar(g1(0)) + sizebar(g1(0)),
                           filebar(g1(120)) + sizebar(g1(15)), filebar(g1(40)) + sizebar(g1(120)),
                           filebar(g1(80)) + sizebar(g1(0))};
    // Puts the disk bar in front of the two others. In half cells, 1 of 2 disks is 60 and 2 of 2
    // are 120.
    const Bars gone_plus = {diskbar(g1(60)) + gone_fix.keine, diskbar(g1(0)) + gone_fix.leer,
                            diskbar(g1(120)) + gone_fix.mods, diskbar(g1(120)) + gone_fix.spiele,
                            diskbar(g1(60)) + gone_fix.bilder};

    // Each row lists the exact blocks of a run, so an extra or missing separator fails as well.
    // One chosen partition has neither separator nor grand total. Every total is rounded from its
    // own bytes: 1175576 / 1024 is 1148.02, shown as 1148. In /gk1 the k has no effect on the
    // unit. With /s and /g the bars of all groups appear without names or partition headings.
    return {
        {"no arguments", {}, plain},
        {"/p without a terminal does not wait", {"/p"}, plain},
        {"one partition, no summary", {"/0"}, HINT + P0 + T0},
        {"partition without files", {"/3"}, HINT},
        {"partition without files, /s",
         {"/3", "/s"},
         HINT + "Partition 3: Fehlende Dateien\n" + totals(0, 0, 0, bytes(0))},
        {"one partition, /s", {"/s", "-0"}, HINT + P0 + T0},
        {"/s", {"/s"}, HINT + SUM + TALL},
        {"the last digit wins", {"/2", "/0"}, HINT + P0 + T0},
        {"taken partition is skipped", {"/1"}, HINT},
        {"taken partition with /x", {"/1", "/x"}, HINT + P1 + T1},
        {"/x counts the taken partition",
         {"/X"},
         HINT + P0 + T0 + SEP + P1 + T1 + SEP + P2 + T2 + GSEP + SUM + TALLX},
        {"/d",
         {"/d"},
         HINT + P0 + G_KEINE + G_LEER + G_MODS + G_SPIELE + T0 + SEP + P2 + G_BILDER + T2 + GSEP +
             SUM + TALL},
        {"/g", {"/g"}, report_with(g)},
        {"/g+", {"/g+"}, report_with(gplus)},
        {"/g1", {"/g1"}, report_with(gone_fix)},
        {"/g1+", {"-G1+"}, report_with(gone_plus)},
        {"/gk1 is graphics style 1 in bytes", {"/gk1"}, report_with(gone_fix)},
        {"a later /g undoes 1 and +", {"/g1+", "/g"}, report_with(g)},
        {"/s /g: bars only, then the summary",
         {"/s", "/g"},
         HINT + g.keine + g.leer + g.mods + g.spiele + g.bilder + SUM + TALL},
        {"/gk",
         {"/gk"},
         HINT + P0 + totals(4, 5, 4, kbytes(1148)) + SEP + P2 + totals(1, 1, 2, kbytes(3)) + GSEP +
             SUM + totals(5, 6, 6, kbytes(1151))},
        {"/gm",
         {"/gm"},
         HINT + P0 + totals(4, 5, 4, mbytes("1.1")) + SEP + P2 + totals(1, 1, 2, mbytes("0.0")) +
             GSEP + SUM + totals(5, 6, 6, mbytes("1.1"))},
        {"/gk with /d",
         {"/d", "/gk", "/0"},
         HINT + P0 + group("KEINE   ", 1, 0, kbytes(0)) + group("LEER    ", 0, 0, kbytes(0)) +
             group("MODS    ", 2, 3, kbytes(124)) + group("SPIELE  ", 2, 1, kbytes(1024)) +
             totals(4, 5, 4, kbytes(1148))},
        {"/gm with /d",
         {"/gm", "/d", "/0"},
         HINT + P0 + group("KEINE   ", 1, 0, mbytes("0.0")) +
             group("LEER    ", 0, 0, mbytes("0.0")) + group("MODS    ", 2, 3, mbytes("0.1")) +
             group("SPIELE  ", 2, 1, mbytes("1.0")) + totals(4, 5, 4, mbytes("1.1"))},
        {"/n", {"/n"}, P0 + T0 + SEP + P2 + T2 + GSEP + SUM + TALL, 0, false},
        {"/n /s", {"-n", "-s"}, SUM + TALL, 0, false},
    };
}

class TableOfRuns : public ::testing::TestWithParam<Case> {};

TEST_P(TableOfRuns, Run) {
    // Every case builds its own catalogue in a new temporary folder, so the cases can run alone or
    // in any order.
    Cat s(CATALOGUE);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, TableOfRuns, ::testing::ValuesIn(tableOfRuns_cases()),
                         e2e::ByWords{});

std::vector<Case> asciiOnly_cases() {
    // As wide as the label it replaces, so the columns need no other padding.
    const std::string L = "Groesse";
    const std::string P2A = "Partition 2: Bilder fuer Aenderungen\n";
    // The report of report_with() in ASCII spelling, with the same cell counts as bars(). The
    // parameter is auto because each caller passes a lambda of its own type. Partition 0 needs no
    // second spelling of its description, which has no umlauts.
    auto ga = [&](auto bar) {
        return HINT_ASCII + P0 + group("KEINE   ", 1, 0, bytes(0), L) + bar(30, 0, 0) +
               group("LEER    ", 0, 0, bytes(0), L) + bar(0, 0, 0) +
               group("MODS    ", 2, 3, bytes(127000), L) + bar(60, 60, 7) +
               group("SPIELE  ", 2, 1, bytes(1048576), L) + bar(60, 20, 60) +
               totals(4, 5, 4, bytes(1175576), L) + SEP + P2A +
               group("BILDER  ", 1, 2, bytes(3072), L) + bar(30, 40, 0) +
               totals(1, 1, 2, bytes(3072), L) + GSEP + SUM + totals(5, 6, 6, bytes(1178648), L);
    };
    return {
        {"/a",
         {"/a"},
         HINT_ASCII + P0 + totals(4, 5, 4, bytes(1175576), L) + SEP + P2A +
             totals(1, 1, 2, bytes(3072), L) + GSEP + SUM + totals(5, 6, 6, bytes(1178648), L),
         0,
         true,
         false,
         true},
        {"/a /g+",
         {"/a", "/g+"},
         ga([&](long d, long f, long z) {
             return diskbar(a0(d)) + filebar(a0(f)) + sizebar(a0(z), L);
         }),
         0,
         true,
         false,
         true},
        // ASCII bars of style 1 keep whole cells: MODS' size is 7 cells.
        {"/a /g1",
         {"/g1", "/a"},
         ga([&](long d, long f, long z) {
             (void)d;
             return filebar(a1(f)) + sizebar(a1(z), L);
         }),
         0,
         true,
         false,
         true},
        {"/a error page",
         {"/a", "/q"},
         "\nWarnung: Ungueltiges Parameter /q\n\nKOBSTAT /? fuer Hilfe!\n",
         1,
         true,
         false,
         true},
    };
}

class AsciiOnly : public ::testing::TestWithParam<Case> {};

TEST_P(AsciiOnly, Run) {
    Cat s(CATALOGUE);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, AsciiOnly, ::testing::ValuesIn(asciiOnly_cases()),
                         e2e::ByWords{});

std::vector<Case> colours_cases() {
    // The hint carries no colour code, yet it ends in a reset, because with /f every line is
    // closed by one.
    const std::string HINTF = std::string(59, ' ') + "KOBSTAT /? für Hilfe" + O + "\n";
    // Adds that closing reset. Text that already switches its colour off ends up with two, and an
    // empty line consists of the reset alone.
    auto line = [](const std::string& text) { return text + O + "\n"; };
    // Highlights the values and leaves the labels plain. The padding lies inside the highlighted
    // part, since the number is aligned first and coloured afterwards.
    auto tot = [&](long long g, long long d, long long f, const std::string& size) {
        return line("  Gruppen  : " + H + r(g, 10) + O) + line("  Disketten: " + H + r(d, 10) + O) +
               line("  Dateien  : " + H + r(f, 10) + O) + line("  Größe    : " + H + size + O);
    };
    auto grp = [&](const std::string& k, long d, long f, const std::string& size) {
        return line("    Gruppe: " + H + k + O + ", Disks: " + H + r(d, 5) + O + ", Dateien: " + H +
                    r(f, 6) + O + ", Größe  :" + H + size + O);
    };
    // Unlike the other lines, a bar line is coloured from its first blank on, label included, with
    // one colour for each kind of bar.
    auto bars = [&](long d, long f, long z) {
        return line(YELLOW + "      Disks  : " + g0(d) + O) +
               line(GREEN + "      Dateien: " + g0(f) + O) +
               line(RED + "      Größe  : " + g0(z) + O);
    };
    // With partition 2 chosen, BILDER is the only group measured, so it holds all three maxima and
    // its bars are full. In the report of all partitions the same group gets 30, 40 and 0 cells.
    return {
        {"/f",
         {"/f"},
         HINTF + line(H + "Partition 0: Hauptkatalog" + O) + tot(4, 5, 4, bytes(1175576)) +
             line(std::string(79, '-')) + line(H + "Partition 2: Bilder für Änderungen" + O) +
             tot(1, 1, 2, bytes(3072)) + line(std::string(79, '=')) + line(H + "Insgesamt:" + O) +
             tot(5, 6, 6, bytes(1178648)),
         0,
         true,
         true},
        {"/f /g+ on partition 2",
         {"/2", "/g+", "/f"},
         HINTF + line(H + "Partition 2: Bilder für Änderungen" + O) +
             grp("BILDER  ", 1, 2, bytes(3072)) + bars(60, 60, 60) + tot(1, 1, 2, bytes(3072)),
         0,
         true,
         true},
        {"/f error page",
         {"/f", "/q"},
         line("") + line("Warnung: Ungültiges Parameter /q") + line("") +
             line("KOBSTAT /? für Hilfe!"),
         1,
         true,
         true},
    };
}

class Colours : public ::testing::TestWithParam<Case> {};

TEST_P(Colours, Run) {
    Cat s(CATALOGUE);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, Colours, ::testing::ValuesIn(colours_cases()),
                         e2e::ByWords{});

// Comes right after the first two banner lines, without the hint. The text is UTF-8 here; check()
// compares it as CP437.
const std::string HELP = "Syntax  : KOBSTAT [Optionen]\n"
                         "Optionen:\n"
                         "      /d: Detaillierte Informationen über Gruppen\n"
                         "      /s: Nur die Summe aller Partitionen ausgeben\n"
                         "      /g: Detaillierte Informationen über Gruppen mit Balkengraphik\n"
                         "     /g1: Wie /g, nur leicht veränderte Balkengraphik\n"
                         "/g+,/g1+: Wie /g bzw. /g1, nur wird zusätzlicher Balken für Disks "
                         "angezeigt\n"
                         "      /a: Nur Zeichen mit einem ASCII-Code <=127 werden ausgegeben,\n"
                         "          für die Balkengraphik werden andere Zeichen benutzt,\n"
                         "          deutsche Sonderzeichen werden konvertiert\n"
                         "      /n: Nur die Datenzeilen (Kopfzeile wird weggelassen)\n"
                         "     /gk: Größenangaben in KBytes (1KByte = 1024 Bytes)\n"
                         "     /gm: Größenangaben in MBytes (1MByte = 1024 KBytes = 1048576 "
                         "Bytes)\n"
                         "      /p: Pause nach jeder vollen Seite\n"
                         "   /<nr>: Nur Informationen über Partition <nr>\n"
                         "      /f: Farbige Ausgabe (nur mit installiertem ANSI.SYS)\n"
                         "  /h, /?: Diese Seite\n"
                         "\n"
                         "KOBSTAT gibt eine kleine Statistik über die Größe und Anzahl der "
                         "Dateien\n"
                         "in den einzelnen Gruppen, Partitionen und deren Summe aus.\n"
                         "\n";

// The argument is repeated as it was typed, letter case and leading sign included. An empty
// argument leaves the blank after "Parameter" at the end of the line.
std::string error_page(const std::string& arg) {
    return "\nWarnung: Ungültiges Parameter " + arg + "\n\nKOBSTAT /? für Hilfe!\n";
}

// Arguments are read from left to right, and the first invalid one or the first request for help
// decides the page. Options read before it still count: /n removes the banner even from help and
// error pages. A partition is a single digit, so /10 is invalid, and /dd is not taken as /d.
// Letters after / or - may be upper or lower case, while --help must match exactly.
std::vector<Case> helpAndErrorPages_cases() {
    return {
        {"/?", {"/?"}, HELP},
        {"-h", {"-h"}, HELP},
        {"/H", {"/H"}, HELP},
        {"arguments after /? are ignored", {"/?", "/q"}, HELP},
        {"help after valid options", {"/d", "/g", "-?"}, HELP},
        {"/n /? has no banner", {"/n", "/?"}, HELP, 0, false},
        {"/q", {"/q"}, error_page("/q"), 1},
        {"a bare word", {"wort"}, error_page("wort"), 1},
        {"/10", {"/10"}, error_page("/10"), 1},
        {"a lone dash", {"-"}, error_page("-"), 1},
        {"an empty argument", {""}, error_page(""), 1},
        {"the scan stops before a later /s", {"/d", "/Quatsch", "/s"}, error_page("/Quatsch"), 1},
        {"an invalid argument before /?", {"/q", "/?"}, error_page("/q"), 1},
        {"/n with an invalid argument", {"/n", "/dd"}, error_page("/dd"), 1, false},
        // The GNU word for help, as a whole word only.
        {"--help", {"--help"}, HELP},
        {"--help after valid options", {"/d", "/g", "--help"}, HELP},
        {"arguments after --help are ignored", {"--help", "/q"}, HELP},
        {"an invalid argument before --help", {"/q", "--help"}, error_page("/q"), 1},
        {"--HELP is no GNU word", {"--HELP"}, error_page("--HELP"), 1},
        {"-help is no GNU word", {"-help"}, error_page("-help"), 1},
    };
}

class HelpAndErrorPages : public ::testing::TestWithParam<Case> {};

TEST_P(HelpAndErrorPages, Run) {
    Cat s(CATALOGUE);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, HelpAndErrorPages,
                         ::testing::ValuesIn(helpAndErrorPages_cases()), e2e::ByWords{});

// Partitions 4 to 9 with one file each of 1, 2, 4, 8, 16 and 32 bytes: the
// byte total of /s shows which were counted.
const char* const MARKS = R"(
partition 4 | *** Archiv ***
group A | a
disk D | A | x
file F.TXT | 1 | 01.01.1990 | f
partition 5 | Belegt ab Montag
group A | a
disk D | A | x
file F.TXT | 2 | 01.01.1990 | f
partition 6 | ***belegt
group A | a
disk D | A | x
file F.TXT | 4 | 01.01.1990 | f
partition 7 | *** von Ann BeLeGt
group A | a
disk D | A | x
file F.TXT | 8 | 01.01.1990 | f
partition 8 | ** belegt
group A | a
disk D | A | x
file F.TXT | 16 | 01.01.1990 | f
partition 9 | *** Noch frei
group A | a
disk D | A | x
file F.TXT | 32 | 01.01.1990 | f
)";

// A partition counts as taken when its description starts with three stars and also contains
// "belegt" in any letter case. So 6 and 7 are left out, while 4 lacks the word, 5 the stars and 8
// the third star. Every size is a different power of two, so a sum names its partitions: 19 = 1 +
// 2 + 16 is 4, 5 and 8, and 31 adds 6 and 7.
std::vector<Case> choiceOfPartitions_cases() {
    return {
        {"taken partitions 6 and 7 are skipped",
         {"/s"},
         HINT + SUM + totals(3, 3, 3, bytes(1 + 2 + 16))},
        {"/x counts them", {"/s", "/x"}, HINT + SUM + totals(5, 5, 5, bytes(1 + 2 + 4 + 8 + 16))},
        {"missing files, /x", {"/9", "/x"}, HINT},
        {"missing files, /s",
         {"/9", "/s"},
         HINT + "Partition 9: *** Noch frei\n" + totals(0, 0, 0, bytes(0))},
        {"taken partition alone, /s",
         {"/7", "/s"},
         HINT + "Partition 7: *** von Ann BeLeGt\n" + totals(0, 0, 0, bytes(0))},
        {"block order, separators only between printed blocks",
         {"/d"},
         HINT + "Partition 4: *** Archiv ***\n" + group("A       ", 1, 1, bytes(1)) +
             totals(1, 1, 1, bytes(1)) + SEP + "Partition 5: Belegt ab Montag\n" +
             group("A       ", 1, 1, bytes(2)) + totals(1, 1, 1, bytes(2)) + SEP +
             "Partition 8: ** belegt\n" + group("A       ", 1, 1, bytes(16)) +
             totals(1, 1, 1, bytes(16)) + GSEP + SUM + totals(3, 3, 3, bytes(19))},
    };
}

class ChoiceOfPartitions : public ::testing::TestWithParam<Case> {};

TEST_P(ChoiceOfPartitions, Run) {
    // The file has to go before the run. A partition without its files file contributes nothing to
    // the sums, so 32 is missing from every total.
    Cat s(MARKS);
    // Partition 9 loses its FILES file: it is never evaluated, not even with /x.
    ASSERT_EQ(std::remove((s.catdir + "/FILES.KO9").c_str()), 0);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, ChoiceOfPartitions,
                         ::testing::ValuesIn(choiceOfPartitions_cases()), e2e::ByWords{});

// A catalogue directory without its partition information, or one that does
// not exist, is reported as the lister reports a missing catalogue file, and
// the run ends with 2 at once (no report, no final byte 26). Only a catalogue
// with its PARTINFO.KOB gives reports of zeros for partitions without files.
struct MissingCase {
    // args and banner belong together: banner must be false when args contains /n, since the test
    // cannot tell it from the output.
    const char* what;
    bool directory_exists; // KOB.CFG names the catalogue's directory, else one that is not there
    std::vector<std::string> args;
    bool banner;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.what;
}

class KobstatMissingCatalogue : public ::testing::TestWithParam<MissingCase> {};

TEST_P(KobstatMissingCatalogue, IsAnError) {
    const MissingCase& c = GetParam();
    const std::string DOK =
        "Bitte lesen sie \"9. Die Konfigurationsdateien von KOBDIR\" in KOBDIR.DOK\n";
    // The description builds a partition that is complete apart from PARTINFO.KOB, so files to
    // count are present and the error can come only from the missing partition information.
    Cat s(
        "nopartinfo\npartition 0\ngroup A | a\ndisk D | A | x\nfile F.TXT | 5 | 01.01.1990 | f\n");
    const std::string kobverz = c.directory_exists ? s.catdir : s.tmp.file("fehlt");
    // Replaces the KOB.CFG that Cat wrote, for both kinds of case. It must be written before the
    // first run, since both runs below read it.
    e2e::write_file(s.cfgdir + "/KOB.CFG", "[KOBDIR]\r\nKD_KOBVERZ=" + kobverz + "/\r\n");
    std::string upper_dir = kobverz + "/";
    // The message shows the path in capitals, so the expected text is changed the same way. The
    // cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& ch : upper_dir) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const std::string message =
        "Fehler: Konnte die *.KOB-Datei " + upper_dir + "PARTINFO.KOB nicht öffnen!\n" + DOK;
    for (const char* mode : {"dos", "unix"}) {
        SCOPED_TRACE(mode);
        const bool dos = std::string(mode) == "dos";
        const e2e::Result res = s.run(c.args, mode);
        EXPECT_EQ(res.code, 2);
        if (dos) {
            const std::string rest = c.banner ? after_banner(res.out, false, false) : res.out;
            // The byte 26 is not expected here, in contrast to check(). The hint line is already
            // out when the error is found, so the message follows it.
            EXPECT_EQ(rest, e2e::dos((c.banner ? HINT : "") + message));
            EXPECT_EQ(res.err, "");
        } else {
            // Standard output holds the banner alone; the error is on
            // standard error.
            const std::size_t lines =
                static_cast<std::size_t>(std::count(res.out.begin(), res.out.end(), '\n'));
            // Three lines are the two of the banner and the hint. With /n the count of 0 is what
            // proves the output empty, because the test for the ending below accepts any text when
            // it is given an empty one.
            EXPECT_EQ(lines, c.banner ? 3u : 0u) << res.out;
            EXPECT_TRUE(res.out.ends_with(c.banner ? HINT : "")) << res.out;
            EXPECT_EQ(res.err, message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    KobstatCatalogue, KobstatMissingCatalogue,
    ::testing::Values(
        MissingCase{"no PARTINFO.KOB", true, {}, true},
        MissingCase{"no PARTINFO.KOB, one partition", true, {"/0"}, true},
        MissingCase{"no PARTINFO.KOB, sums only", true, {"/s"}, true},
        MissingCase{"no PARTINFO.KOB, no banner", true, {"/n", "/d"}, false},
        MissingCase{"the catalogue directory does not exist", false, {}, true},
        MissingCase{"the catalogue directory does not exist, partition 3", false, {"/3"}, true}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return e2e::worded(info.param.what); });

TEST(KobstatCatalogue, PartitionWithoutFilesStillGivesZeros) {
    // The description creates partition information and no files, the counterpart to the missing
    // catalogue above: with /s this run succeeds with zeros instead of ending with 2.
    Cat s("partinfo 3 | Fehlende Dateien\n");
    check(s, {"PARTINFO.KOB there, the partition's files not",
              {"/3", "/s"},
              HINT + "Partition 3: Fehlende Dateien\n" + totals(0, 0, 0, bytes(0))});
}

// In unix mode the error page reports a failure: standard error, while the
// banner stays on standard output.
TEST(KobstatUnixStreams, ErrorPageOnStandardError) {
    Cat s(CATALOGUE);
    const e2e::Result res = s.run({"/d", "/q"}, "unix");
    EXPECT_EQ(res.code, 1);
    EXPECT_EQ(res.err, error_page("/q"));
    // Finds the ends of the first and second line. The second newline must be the last character;
    // if it is missing, npos + 1 wraps to 0 and the comparison fails as well.
    const std::size_t second = res.out.find('\n');
    ASSERT_NE(second, std::string::npos) << res.out;
    const std::size_t end = res.out.find('\n', second + 1);
    EXPECT_EQ(end + 1, res.out.size()) << "two banner lines only: " << res.out;
    EXPECT_EQ(res.out.rfind("KOBSTAT v0.2", 0), 0u) << res.out;
}

// --version: one line, no configuration needed, wherever the scan reaches it.
struct VersionCase {
    const char* what;
    std::vector<std::string> args;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.what;
}

class KobstatVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(KobstatVersion, OneLine) {
    const VersionCase& c = GetParam();
    // KOB_SUITE_VERSION must be a string literal, because it is joined with its neighbours at
    // compile time.
    const std::string version = "kobstat 0.2 (kobsuite " KOB_SUITE_VERSION ")\n";
    // An empty folder as working directory and no KOB in the environment passed: the option has to
    // be answered before a configuration is looked for.
    e2e::TempDir empty;
    for (const char* mode : {"dos", "unix"}) {
        SCOPED_TRACE(mode);
        const e2e::Result res =
            e2e::run(e2e::kobstat_bin(), c.args, {{"KOBTEXT", mode}}, empty.path);
        EXPECT_EQ(res.code, 0);
        // In DOS mode the line gets CR LF but no byte 26 after it, unlike the help page.
        EXPECT_EQ(res.out, std::string(mode) == "dos" ? e2e::dos(version) : version);
        EXPECT_EQ(res.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    KobstatGnuWords, KobstatVersion,
    ::testing::Values(VersionCase{"--version", {"--version"}},
                      VersionCase{"after valid options", {"/d", "/gk", "--version"}},
                      VersionCase{"before an invalid argument", {"--version", "/q"}}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return e2e::worded(info.param.what); });

// The scan stops at an invalid argument or a help request before --version.
TEST(KobstatGnuWords, VersionAfterAStop) {
    // Both runs can share one catalogue, since kobstat only reads it. They show that --version
    // gets no precedence over an argument that stands before it.
    Cat s(CATALOGUE);
    check(s, {"an invalid argument first", {"/q", "--version"}, error_page("/q"), 1});
    check(s, {"help first", {"/?", "--version"}, HELP});
}

// Sizes near 2 GB on several files: partition, group and grand totals beyond
// 2^31 and 4 GiB keep their true values in every unit, and bars scale.
const char* const LARGE = R"(
partition 0 | Gross
group ARCHIV | Archiv
disk A001 | A | x
file ERSTE.ZIP | 2000000000 | 01.01.2000 | a
file ZWEITE.ZIP | 2000000000 | 01.01.2000 | b
group BACKUP | Backup
disk B001 | A | x
file DRITTE.ZIP | 2147483647 | 01.01.2000 | c
file VIERTE.ZIP | 2000000000 | 01.01.2000 | d
partition 1 | Noch mehr
group CD | Scheiben
disk C001 | A | x
file FUENF.ISO | 2147483647 | 01.01.2000 | e
)";

// Partition 0 holds 3 * 2000000000 + 2147483647 = 8147483647 bytes, and partition 1 brings the
// total to 10294967294. Kept in 32 bits these sums would wrap. The largest group is BACKUP with
// 4147483647 bytes: ARCHIV reaches 57.87 cells, so 58, and CD 31.07, so 31. The single file of CD
// is half of the largest count of 2, so 30 cells.
std::vector<Case> totalsBeyond4GiB_cases() {
    const std::string PA = "Partition 0: Gross\n";
    const std::string PB = "Partition 1: Noch mehr\n";
    return {
        {"bytes",
         {},
         HINT + PA + totals(2, 2, 4, bytes(8147483647LL)) + SEP + PB +
             totals(1, 1, 1, bytes(2147483647)) + GSEP + SUM +
             totals(3, 3, 5, "10294967294 Bytes ")},
        {"kilobytes",
         {"/gk"},
         HINT + PA + totals(2, 2, 4, kbytes(7956527)) + SEP + PB +
             totals(1, 1, 1, kbytes(2097152)) + GSEP + SUM + totals(3, 3, 5, kbytes(10053679))},
        {"megabytes",
         {"/gm"},
         HINT + PA + totals(2, 2, 4, mbytes("7770.0")) + SEP + PB +
             totals(1, 1, 1, mbytes("2048.0")) + GSEP + SUM + totals(3, 3, 5, mbytes("9818.0"))},
        {"bars against a maximum beyond 4 GiB",
         {"/g+"},
         HINT + PA + group("ARCHIV  ", 1, 2, bytes(4000000000LL)) + diskbar(g0(60)) +
             filebar(g0(60)) + sizebar(g0(58)) + group("BACKUP  ", 1, 2, bytes(4147483647LL)) +
             diskbar(g0(60)) + filebar(g0(60)) + sizebar(g0(60)) +
             totals(2, 2, 4, bytes(8147483647LL)) + SEP + PB +
             group("CD      ", 1, 1, bytes(2147483647)) + diskbar(g0(60)) + filebar(g0(30)) +
             sizebar(g0(31)) + totals(1, 1, 1, bytes(2147483647)) + GSEP + SUM +
             totals(3, 3, 5, "10294967294 Bytes ")},
        {"kilobytes per group",
         {"/d", "/gk", "/0"},
         HINT + PA + group("ARCHIV  ", 1, 2, kbytes(3906250)) +
             group("BACKUP  ", 1, 2, kbytes(4050277)) + totals(2, 2, 4, kbytes(7956527))},
        {"megabytes per group",
         {"/d", "/gm", "/0"},
         HINT + PA + group("ARCHIV  ", 1, 2, mbytes("3814.7")) +
             group("BACKUP  ", 1, 2, mbytes("3955.3")) + totals(2, 2, 4, mbytes("7770.0"))},
    };
}

class TotalsBeyond4GiB : public ::testing::TestWithParam<Case> {};

TEST_P(TotalsBeyond4GiB, Run) {
    Cat s(LARGE);
    check(s, GetParam());
}

INSTANTIATE_TEST_SUITE_P(KobstatReport, TotalsBeyond4GiB,
                         ::testing::ValuesIn(totalsBeyond4GiB_cases()), e2e::ByWords{});

// Compares with the UTF-8 text as it stands: in unix mode lines end in a plain newline, and no
// byte 26 follows the report.
TEST(KobstatReport, UnixConsole) {
    Cat s(CATALOGUE);
    const e2e::Result res = s.run({"/s", "/n"}, "unix");
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(res.out, SUM + TALL);
}

TEST(KobstatReport, ConfigurationErrorEndsWithoutEndMark) {
    e2e::TempDir tmp;
    const e2e::Result res = e2e::run(
        e2e::kobstat_bin(), {"/s"},
        {{"KOBTEXT", "dos"}, {"KOB", tmp.path}, {"XDG_CONFIG_HOME", tmp.path}, {"HOME", tmp.path}},
        tmp.path);
    EXPECT_EQ(res.code, 2) << res.out;
    // Must stop the test on empty output, since back() below needs at least one character.
    ASSERT_FALSE(res.out.empty());
    EXPECT_NE(res.out.back(), '\x1a');
    EXPECT_EQ(res.out.find("Insgesamt"), std::string::npos);
}

// Overwrites the int32 at a byte offset of a catalogue file.
void patch_link(const std::string& path, std::size_t offset, std::int32_t value) {
    std::string bytes = e2e::read_file(path);
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with an
    // unchanged file and then fails on the output.
    ASSERT_GE(bytes.size(), offset + 4);
    // Writes the lowest byte first, whatever the byte order of the machine: 1000000 is stored as
    // 40 42 0F 00 in hexadecimal.
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] =
            static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
    }
    e2e::write_file(path, bytes);
}

// A damaged chain: two records made to point at each other, or a catalogue
// file with no record at all that the chains lead into. Either ends the run
// with the read error of that file, as in the other programs.
struct DamageCase {
    const char* name;
    const char* file; // as the message names it
    // The size of a record and the place of its link in bytes, both specific to the file. A case
    // with empty set does not use them.
    std::size_t recsize, linkoffset;
    bool ascii = false; // with /a the message keeps to ASCII like every other line
    bool empty = false; // the file is cut to 0 bytes instead
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class KobstatDamagedChain : public ::testing::TestWithParam<DamageCase> {};

TEST_P(KobstatDamagedChain, EndsWithTheReadErrorOfItsFile) {
    const DamageCase& c = GetParam();
    // Records are stored in description order from record 1: groups A (1)
    // and B (2); disks D1 (1), D2 (2) of A; files X.TXT (1), Y.TXT (2) on D1.
    const char* desc = "partition 0 | Schleife\n"
                       "group A | a\n"
                       "disk D1 | A | x\n"
                       "file X.TXT | 10 | 01.01.1990 | x\n"
                       "file Y.TXT | 20 | 01.01.1990 | y\n"
                       "disk D2 | A | x\n"
                       "group B | b\n"
                       "disk D3 | A | x\n";
    Cat s(desc);
    const std::string path = s.catdir + "/" + c.file;
    if (c.empty) {
        e2e::write_file(path, "");
    } else {
        // Record n starts at n * recsize, so the first real record lies one record length into the
        // file. For GROUPS.KOB the links are at 76 + 64 = 140 and 152 + 64 = 216. The chain then
        // runs 1, 2, 1 and on without an end, which the program must notice by itself.
        patch_link(path, 1 * c.recsize + c.linkoffset, 2);
        patch_link(path, 2 * c.recsize + c.linkoffset, 1);
    }
    const e2e::Result res =
        s.run(c.ascii ? std::vector<std::string>{"/n", "/a"} : std::vector<std::string>{"/n"});
    EXPECT_EQ(res.code, 100);
    // The partition heading is printed before the chains are walked, so it stands in front of the
    // error. No totals follow, and no byte 26.
    EXPECT_EQ(res.out, e2e::dos("Partition 0: Schleife\nLaufzeitfehler 100: Lesefehler (" +
                                std::string(c.file) + ")\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, KobstatDamagedChain,
    ::testing::Values(DamageCase{"group chain loops", "GROUPS.KOB", 76, 64}, // NEXT
                      DamageCase{"file chain loops", "FILES.KOB", 141, 133}, // GROUPNEXT
                      DamageCase{"disk chain loops", "DISKS.KOB", 72, 45},   // GRUPPENDISKNEXT
                      DamageCase{"group chain loops, /a", "GROUPS.KOB", 76, 64, true},
                      DamageCase{"empty GROUPS file", "GROUPS.KOB", 76, 0, false, true},
                      DamageCase{"empty FILES file", "FILES.KOB", 141, 0, false, true},
                      DamageCase{"empty DISKS file", "DISKS.KOB", 72, 0, false, true}),
    e2e::ByName{});

// Many groups, the walks of their chains spread over threads (KOB_THREADS
// workers and the main thread) or walked by one; the groups still come in
// the order of the group chain. Group k (from 1) of the generated catalogue
// has k % 4 disks, disk j (from 0) of it (k + j) % 3 files of k + i bytes
// each (i from 0): some groups without disks, some disks without files.
struct Generated {
    struct Group {
        std::string kurz;
        long long disks = 0, files = 0, bytes = 0;
        // Record numbers start at 1 and count through the whole catalogue, not anew in each group.
        // The damage helpers turn them into file offsets.
        std::vector<std::int32_t> disk_records, file_records; // in description order
    };
    std::vector<Group> groups;
    std::string description;
    long long disks = 0, files = 0, bytes = 0;
};

// Builds the description and the expected counts in the same loops, so the two cannot drift apart.
// Group 5 has 5 % 4 = 1 disk with 5 % 3 = 2 files of 5 and 6 bytes, 11 in all. Group 4 has no
// disk.
Generated generate(int count) {
    Generated g;
    g.description = "partition 0 | Viele Gruppen\n";
    std::int32_t disk_record = 0, file_record = 0;
    for (int k = 1; k <= count; ++k) {
        char kurz[16];
        // The leading zeros make sorting by name the same as counting upwards. The report lists
        // groups by name, so without them G10 would come before G2 and the expected order would be
        // wrong.
        std::snprintf(kurz, sizeof kurz, "G%05d", k);
        Generated::Group group;
        group.kurz = kurz;
        g.description += "group " + group.kurz + " | Gruppe\n";
        for (int j = 0; j < k % 4; ++j) {
            g.description += "disk D" + std::to_string(k) + "." + std::to_string(j) + "\n";
            // Counted up before use, so that the first disk is record 1. This holds as long as
            // records are stored in the order of the description.
            group.disk_records.push_back(++disk_record);
            group.disks += 1;
            for (int i = 0; i < (k + j) % 3; ++i) {
                g.description += "file F" + std::to_string(i) + "." + std::to_string(j) + " | " +
                                 std::to_string(k + i) + " | 01.01.1990\n";
                group.file_records.push_back(++file_record);
                group.files += 1;
                group.bytes += k + i;
            }
        }
        g.disks += group.disks;
        g.files += group.files;
        g.bytes += group.bytes;
        g.groups.push_back(group);
    }
    return g;
}

// Sets up the environment itself because Cat::run has no way to pass KOB_THREADS. The rest matches
// a run in DOS mode.
e2e::Result run_threads(const Cat& s, const std::vector<std::string>& args, const char* threads) {
    return e2e::run(e2e::kobstat_bin(), args,
                    {{"KOBTEXT", "dos"}, {"KOB", s.cfgdir}, {"KOB_THREADS", threads}}, s.tmp.path);
}

// The group lines of groups [0, end) of the catalogue.
std::string group_lines(const Generated& g, std::size_t end) {
    // A shorter range gives what a run prints before it breaks off at a damaged group; the full
    // size gives the complete report.
    std::string out;
    for (std::size_t k = 0; k < end; ++k) {
        const Generated::Group& x = g.groups[k];
        // Pads the name to the 8 characters that group() needs. A name may not be longer than 8,
        // since the difference is unsigned.
        out +=
            group(x.kurz + std::string(8 - x.kurz.size(), ' '), x.disks, x.files, bytes(x.bytes));
    }
    return out;
}

class KobstatManyGroups : public ::testing::TestWithParam<const char*> {};

// More groups than the walk hands out ahead at once, so that it refills.
TEST_P(KobstatManyGroups, CountsEveryGroupInChainOrder) {
    const Generated g = generate(5000);
    // The description only has to live until the constructor has built the catalogue; the expected
    // lines come from g.
    Cat s(g.description.c_str());
    const e2e::Result res = run_threads(s, {"/d", "/n", "/0"}, GetParam());
    EXPECT_EQ(res.code, 0) << res.err;
    // The same text is expected for every number of threads, so a group that comes out in the
    // order its walk finished would fail.
    EXPECT_EQ(res.out, e2e::dos("Partition 0: Viele Gruppen\n" + group_lines(g, g.groups.size()) +
                                totals(static_cast<long long>(g.groups.size()), g.disks, g.files,
                                       bytes(g.bytes))) +
                           "\x1a");
}

INSTANTIATE_TEST_SUITE_P(Threads, KobstatManyGroups, ::testing::Values("1", "2", "3", "8", "16"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("threads") + info.param;
                         });

// A random catalogue large enough for the threads by default (one per
// processor), its counts taken from the builder's own listing of it: groups
// in chain order, each with its disks and their files.
struct RandomCatalogue {
    // Built with an empty description at first, to get the folders and a KOB.CFG that names the
    // catalogue. The builder then fills that same folder.
    e2e::Catalogue made{"", {.catalogue = "katalog", .config = "cfg"}};
    const e2e::TempDir& tmp = made.root;
    std::string cfgdir = made.cfgdir, catdir = made.dir, expected;
};

const RandomCatalogue& random_catalogue() {
    // Built once for the cases of the table; removed at the end.
    static const std::unique_ptr<RandomCatalogue> c = [] {
        // Kept on the heap and handed around by pointer, so the object is not copied and tmp keeps
        // referring to its own folder.
        auto r = std::make_unique<RandomCatalogue>();
        // The fixed seed asks for the same catalogue in every run, so a failure can be repeated.
        const e2e::Result made = e2e::run(
            e2e::mkkob_bin(), {"--random", "70000", "--seed", "5", r->catdir}, {}, r->tmp.path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(made.code, 0) << made.err;
        const e2e::Result listed =
            e2e::run(e2e::mkkob_bin(), {"--check", r->catdir}, {}, r->tmp.path);
        EXPECT_EQ(listed.code, 0) << listed.err;
        // The first field of a line after its keyword, and the second.
        const auto field = [](const std::string& line, int n) {
            std::size_t from = line.find(' ') + 1;
            for (int i = 0; i < n; ++i) {
                from = line.find(" | ", from) + 3;
            }
            return line.substr(from, line.find(" | ", from) - from);
        };
        std::string partition, lines;
        long long groups = 0, disks = 0, files = 0, sum = 0;
        long long gd = 0, gf = 0, gs = 0;
        std::string kurz;
        // A group's line can be written only when its last file has been seen, that is, at the
        // next group or at the end. Before the first group the name is empty and nothing is
        // written.
        const auto close_group = [&] {
            if (!kurz.empty()) {
                lines += group(kurz + std::string(8 - kurz.size(), ' '), gd, gf, bytes(gs));
            }
        };
        std::size_t pos = 0;
        while (pos < listed.out.size()) {
            const std::size_t end = listed.out.find('\n', pos);
            const std::string line = listed.out.substr(pos, end - pos);
            // A last line without a newline is still handled, and then the loop ends.
            pos = end == std::string::npos ? listed.out.size() : end + 1;
            if (line.rfind("partition 0 ", 0) == 0) {
                partition = field(line, 1);
            } else if (line.rfind("group ", 0) == 0) {
                close_group();
                kurz = field(line, 0);
                // The listing writes special characters as escapes, whereas kobstat prints the
                // character itself, so an escaped name would not match the expected line.
                EXPECT_EQ(kurz.find('\\'), std::string::npos) << "no escapes expected: " << line;
                // Must come after close_group(), which still needs the counts of the group before.
                gd = gf = gs = 0;
                ++groups;
            } else if (line.rfind("disk ", 0) == 0) {
                ++gd;
                ++disks;
            } else if (line.rfind("file ", 0) == 0) {
                const long long size = std::stoll(field(line, 1));
                ++gf;
                gs += size;
                ++files;
                sum += size;
            }
        }
        // No further group line follows the last group, so it is closed here. Without this call
        // its line would be missing while its counts are in the totals.
        close_group();
        // Guards the reading of the listing: lines that were not recognised would make the
        // expected text wrong without any other sign.
        EXPECT_EQ(files, 70000);
        r->expected =
            "Partition 0: " + partition + "\n" + lines + totals(groups, disks, files, bytes(sum));
        return r;
    }();
    return *c;
}

class KobstatRandomCatalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(KobstatRandomCatalogue, SameCountsWithAnyNumberOfThreads) {
    const RandomCatalogue& c = random_catalogue();
    ASSERT_FALSE(c.expected.empty());
    e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", c.cfgdir}};
    // An empty parameter leaves KOB_THREADS unset, which is not the same as setting it to an empty
    // value.
    if (*GetParam() != '\0') {
        env.push_back({"KOB_THREADS", GetParam()});
    }
    const e2e::Result res = e2e::run(e2e::kobstat_bin(), {"/d", "/n", "/0"}, env, c.tmp.path);
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(res.out, e2e::dos(c.expected) + "\x1a");
}

INSTANTIATE_TEST_SUITE_P(Threads, KobstatRandomCatalogue, ::testing::Values("", "1", "2", "5"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The default case needs a name of its own, because its parameter has
                             // no text to append.
                             return *info.param ? std::string("threads") + info.param
                                                : std::string("threadsByDefault");
                         });

// A damaged chain among many groups walked side by side: the groups before
// the damaged one are printed, then its read error ends the run, whichever
// thread met it and whatever the other threads met further on.
struct SpreadDamage {
    const char* name;
    const char* file;    // as the message names it
    std::size_t printed; // groups printed before the error
    // Damages the catalogue of 300 groups in dir.
    void (*damage)(const Generated& g, const std::string& dir);
};

void PrintTo(const SpreadDamage& c, std::ostream* os) {
    *os << c.name;
}

// The record lengths and link offsets of the DamageCase table under names. Both must change
// together if the record layout does.
constexpr std::size_t FILESIZE = 141, FILE_GROUPNEXT = 133;
constexpr std::size_t DISKSIZE = 72, DISK_GRUPPENDISKNEXT = 45;
constexpr std::size_t GROUPSIZE = 76, GROUP_NEXT = 64;

// Every file of group k (from 1) leads to link.
void files_lead_to(const Generated& g, const std::string& dir, std::size_t k, std::int32_t link) {
    // A group without files leaves the catalogue unchanged. Otherwise the first file already leads
    // to link, so the files between are skipped as well.
    for (std::int32_t rec : g.groups[k - 1].file_records) {
        patch_link(dir + "/FILES.KOB", static_cast<std::size_t>(rec) * FILESIZE + FILE_GROUPNEXT,
                   link);
    }
}
void disks_lead_to(const Generated& g, const std::string& dir, std::size_t k, std::int32_t link) {
    for (std::int32_t rec : g.groups[k - 1].disk_records) {
        patch_link(dir + "/DISKS.KOB",
                   static_cast<std::size_t>(rec) * DISKSIZE + DISK_GRUPPENDISKNEXT, link);
    }
}
// Group k's file chain comes back to its last file for ever.
void files_loop(const Generated& g, const std::string& dir, std::size_t k) {
    // The last file then points to itself. The group must have at least one file, because back()
    // needs an element; group 201 has none and cannot be used here.
    files_lead_to(g, dir, k, g.groups[k - 1].file_records.back());
}
void disks_loop(const Generated& g, const std::string& dir, std::size_t k) {
    // Works for a single disk too: the one disk of group 201 becomes its own successor.
    disks_lead_to(g, dir, k, g.groups[k - 1].disk_records.back());
}

std::vector<SpreadDamage> spreadDamage_cases() {
    // Group 201 has one disk and no file, 202 and 250 two disks and three
    // files, 203 and 299 three disks and three files.
    return {
        {"file chain of group 202 loops", "FILES.KOB", 201,
         [](const Generated& g, const std::string& d) { files_loop(g, d, 202); }},
        {"file chain of group 202 leaves the file", "FILES.KOB", 201,
         [](const Generated& g, const std::string& d) { files_lead_to(g, d, 202, 1000000); }},
        {"disk chain of group 201 loops", "DISKS.KOB", 200,
         [](const Generated& g, const std::string& d) { disks_loop(g, d, 201); }},
        {"disk chain of group 202 leaves the file", "DISKS.KOB", 201,
         [](const Generated& g, const std::string& d) { disks_lead_to(g, d, 202, 999999); }},
        {"files before disks of the same group", "FILES.KOB", 249,
         [](const Generated& g, const std::string& d) {
             // Both chains of one group are damaged, and the error names FILES.KOB: within a group
             // the file chain is reported before the disk chain, whichever was damaged first here.
             disks_loop(g, d, 250);
             files_loop(g, d, 250);
         }},
        {"the first damaged group counts, files behind disks", "DISKS.KOB", 201,
         [](const Generated& g, const std::string& d) {
             // Three damaged groups, of which the first in chain order decides. Several threads
             // may meet the errors of 250 or 299 earlier, yet the result must be that of group
             // 202.
             disks_loop(g, d, 202);
             files_loop(g, d, 250);
             files_lead_to(g, d, 299, 1000000);
         }},
        {"next groups damaged, files then disks", "FILES.KOB", 201,
         [](const Generated& g, const std::string& d) {
             // Neighbouring groups are likely to be walked at the same moment, so this row and the
             // next try both pairings of files and disks. The lower group must win each time.
             files_loop(g, d, 202);
             disks_lead_to(g, d, 203, 999999);
         }},
        {"next groups damaged, disks then files", "DISKS.KOB", 201,
         [](const Generated& g, const std::string& d) {
             disks_loop(g, d, 202);
             files_lead_to(g, d, 203, 999999);
         }},
        {"the first damaged group counts, disks behind files", "FILES.KOB", 201,
         [](const Generated& g, const std::string& d) {
             files_loop(g, d, 202);
             disks_loop(g, d, 250);
         }},
        {"group chain leaves the file after group 250", "GROUPS.KOB", 250,
         [](const Generated&, const std::string& d) {
             // The link lies at 250 * 76 + 64 = 19064 and now names record 5000, far beyond the
             // 300 there are. Group 250 itself is intact and still printed.
             patch_link(d + "/GROUPS.KOB", 250 * GROUPSIZE + GROUP_NEXT, 5000);
         }},
        {"group chain leaves the file before a damaged group", "GROUPS.KOB", 250,
         [](const Generated& g, const std::string& d) {
             patch_link(d + "/GROUPS.KOB", 250 * GROUPSIZE + GROUP_NEXT, 5000);
             // Group 299 can no longer be reached once the chain breaks after 250, so its damage
             // must not show in the result.
             files_loop(g, d, 299);
         }},
        // 301 records: the walk meets group 1 again as its 301st.
        {"group chain comes round to its first group", "GROUPS.KOB", 300,
         [](const Generated&, const std::string& d) {
             // All 300 groups are printed before the repeat is noticed, so no group appears twice.
             patch_link(d + "/GROUPS.KOB", 300 * GROUPSIZE + GROUP_NEXT, 1);
         }},
    };
}

class KobstatSpreadDamage : public ::testing::TestWithParam<std::tuple<SpreadDamage, const char*>> {
};

TEST_P(KobstatSpreadDamage, EndsWhereTheWalksOneAfterTheOtherEnd) {
    const SpreadDamage& c = std::get<0>(GetParam());
    const Generated g = generate(300);
    Cat s(g.description.c_str());
    // Must happen between building the catalogue and the run. generate(300) always gives the same
    // layout, so the group numbers in the table stay valid.
    c.damage(g, s.catdir);
    const e2e::Result res = run_threads(s, {"/d", "/n", "/0"}, std::get<1>(GetParam()));
    EXPECT_EQ(res.code, 100) << res.err;
    // Lines of groups behind the damaged one must not appear, even if another thread has already
    // counted them. Totals and the byte 26 are missing too.
    EXPECT_EQ(res.out, e2e::dos("Partition 0: Viele Gruppen\n" + group_lines(g, c.printed) +
                                "Laufzeitfehler 100: Lesefehler (" + c.file + ")\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Threads, KobstatSpreadDamage,
    ::testing::Combine(::testing::ValuesIn(spreadDamage_cases()),
                       ::testing::Values("1", "3", "16")),
    [](const ::testing::TestParamInfo<std::tuple<SpreadDamage, const char*>>& info) {
        // The thread number keeps the names distinct, since each damage occurs three times.
        return e2e::case_name(std::get<0>(info.param).name) + "_threads" + std::get<1>(info.param);
    });

// The page stop: with /p the program waits for a key after the text of every
// (rows)-th line; keys are queued on the terminal beforehand. Ctrl+C and a
// cursor key are keys like any other here.
TEST(KobstatPageStop, StopsAfterEveryFullPage) {
    Cat s(CATALOGUE);
    const std::string plain = HINT + P0 + T0 + SEP + P2 + T2 + GSEP + SUM + TALL; // 20 lines
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", s.cfgdir}};
    // 5 rows: stops after lines 5, 10, 15 and 20.
    const e2e::PtyResult res =
        e2e::run_pty(e2e::kobstat_bin(), {"/p"}, env, s.tmp.path, "a\x03\x1b[A ", 5);
    EXPECT_EQ(res.code, 0) << res.out;
    // Reading single keys changes the terminal's settings, and they must be put back when the
    // program ends.
    EXPECT_TRUE(res.terminal_restored);
    // Neither the stops nor the keys leave a trace in the output; it equals a run without /p.
    EXPECT_EQ(after_banner(res.out, false, false), e2e::dos(plain) + "\x1a");
}

TEST(KobstatPageStop, ZeroMaxLinesStopsAfterEveryLine) {
    Cat s(CATALOGUE);
    // KOB_ROWS overrides the 25 rows of the terminal, on which five lines would not reach a stop.
    // One row leaves a page size of 0, so each of the five lines uses up one of the five keys.
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", s.cfgdir}, {"KOB_ROWS", "1"}};
    const e2e::PtyResult res =
        e2e::run_pty(e2e::kobstat_bin(), {"/s", "/n", "/p"}, env, s.tmp.path, "12345", 25);
    EXPECT_EQ(res.code, 0) << res.out;
    EXPECT_EQ(res.out, e2e::dos(SUM + TALL) + "\x1a");
}

TEST(KobstatPageStop, NoStopWithoutP) {
    Cat s(CATALOGUE);
    // The same small page without /p and with no key queued: a stop would leave the program
    // waiting instead of ending with 0.
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", s.cfgdir}, {"KOB_ROWS", "1"}};
    const e2e::PtyResult res =
        e2e::run_pty(e2e::kobstat_bin(), {"/s", "/n"}, env, s.tmp.path, "", 25);
    EXPECT_EQ(res.code, 0) << res.out;
    EXPECT_EQ(res.out, e2e::dos(SUM + TALL) + "\x1a");
}

// --help answers at once: without any configuration, and without a page
// stop even with /p on a terminal of five rows (no key is queued, so a wait
// would never end).
class KobstatHelp : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(KobstatHelp, NeedsNoConfigurationAndNeverWaits) {
    const std::vector<std::string>& args = GetParam();
    e2e::TempDir empty;
    // Points the search for system-wide configuration at a folder that does not exist, and KOB is
    // not set, so a configuration installed on the machine is not picked up by these means.
    const e2e::Env env = {{"KOBTEXT", "dos"}, {"XDG_CONFIG_DIRS", empty.file("nowhere")}};
    const e2e::PtyResult res = e2e::run_pty(e2e::kobstat_bin(), args, env, empty.path, "", 5);
    EXPECT_EQ(res.code, 0) << args.back();
    EXPECT_EQ(res.err, "");
    // The page is much longer than the terminal's five rows, so with /p a working page stop would
    // have struck several times before the end.
    EXPECT_EQ(after_banner(res.out, false, false), e2e::dos(HELP) + "\x1a") << args.back();
    EXPECT_TRUE(res.terminal_restored);
}

INSTANTIATE_TEST_SUITE_P(KobstatGnuWords, KobstatHelp,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"/p", "--help"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return std::string(info.param.size() == 1 ? "Alone" : "WithPageStop");
                         });

} // namespace
