// The comparison mode end to end: name lists and directories checked
// against catalogues built by mkkob, the found and missing lists of /+, /-
// and /!, the comparison levels, the temporary file in TEMP and its safe
// creation, the signal character and Ctrl+C at a page stop on a terminal.
#include <gtest/gtest.h>

#include <ctime>
#include <dirent.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/kobdir/walk_e2e_support.h"
#include "tests/support/e2e.h"

namespace {

using listing_test::BANNER;
// Heading of the found list, printed by /+ and /!. The rows put it straight after the title; /n
// leaves it out together with the title, so rows with /n expect bare entry lines.
const std::string FOUND = "Folgende Dateien sind in KOB:\n";
// Heading of the missing list, printed by /- and /!. After a found list an empty line comes first,
// which the rows write as a separate "\n"; that empty line stays even under /n and /nff.
const std::string MISSING = "Folgende Dateien sind nicht in KOB:\n";
// The rows that use this expect it on standard output right after the title, with no list heading
// before it and exit code 2: the temporary file is created before the found list begins. The two
// dollar signs are part of the name and stand for nothing else.
const std::string NO_TEMP = "Fehler: Konnte temporäre Datei KOBDIR$$.TMP nicht anlegen!\n";

// The caller passes the name as the program shows it, in capitals: "/!liste.txt" on the command
// line gives LISTE.TXT in the title. The empty line that ends the title belongs to the returned
// text, so a heading can follow directly.
std::string title_file(const std::string& name) {
    return "Kontrolliere, ob die Dateien in der Textdatei " + name +
           "\nin KOB archiviert sind:\n\n";
}
std::string title_dir(const std::string& pattern) {
    return "Kontrolliere, ob die Dateien mit Pfad/Suchmaske " + pattern +
           "\nin KOB archiviert sind:\n\n";
}

// Chain order: 4DOS.COM, ACID.MOD (MODS), ACID.MOD (TOOLS), CAR-041.JPG,
// PKZIP.EXE, POPCORN.MOD (MODS), POPCORN.MOD (TOOLS), QUAKE.EXE, README.DOC,
// README.TXT, _START.BAT.
const char* const CAT = R"(
group MODS | Musikmodule
disk MOD1 | A | Kiste 1
file POPCORN.MOD | 1025 | 07.03.1993 | Popcorn-Remix
file ACID.MOD | 200 | 12.11.1994 | Acid-Track
file README.TXT | 1234 | 07.03.1993 | Liesmich Mods
file CAR-041.JPG | 3000 | 05.05.1995 | Auto mit Strich
group TOOLS | Werkzeuge
disk TL01 | B | Regal
file PKZIP.EXE | 42166 | 01.02.1993 | Packer
file README.DOC | 500 | 02.02.1993 | Doku
file ACID.MOD | 300 | 01.01.1995 | Acid-Kopie
file POPCORN.MOD | 999 | 08.03.1993 | Popcorn-Kopie
file 4DOS.COM | 100 | 01.01.1994 | Shell
file _START.BAT | 50 | 01.01.1994 | Start
file QUAKE.EXE | 7000 | 22.06.1996 | Shooter
)";

// The same name twice and no name after "P": both lookups walk forward.
const char* const DUP = R"(
group EINS | Erste
disk D1 | A | Kiste
file POPCORN.MOD | 1 | 01.01.1990 | erstes
group ZWEI | Zweite
disk D2 | A | Kiste
file POPCORN.MOD | 2 | 02.01.1990 | zweites
)";

// A group without a disk or a file, so the file chain has no first record to start a lookup from.
// The row that uses it expects each name of the list among the missing.
const char* const EMPTY = "group LEER | Noch nichts\n";

// A name that begins with its dot comes first in the chain.
const char* const PROFILE = R"(
group SYS | System
disk BOOT | A | Kiste
file .PROFILE | 10 | 01.01.1990 | Profil
file AUTOEXEC.BAT | 20 | 01.01.1990 | Start
file CONFIG.SYS | 30 | 01.01.1990 | Treiber
)";

// The catalogue lines of CAT in the standard format.
const std::string ACID_MODS = "ACID.MOD    "
                              "      200"
                              "  12.11.1994"
                              "  Acid-Track\n";
// Expected only when the mask TOOLS\\*.* rules out the copy in MODS. Without a mask ACID.MOD gives
// ACID_MODS, the first of the two in the chain.
const std::string ACID_TOOLS = "ACID.MOD    "
                               "      300"
                               "   1.01.1995"
                               "  Acid-Kopie\n";
// Expected only under the mask MODS\\*.*. Without a mask the lookup of POPCORN.MOD arrives at the
// copy in TOOLS, the last of the two in the chain.
const std::string POP_MODS = "POPCORN.MOD "
                             "     1025"
                             "   7.03.1993"
                             "  Popcorn-Remix\n";
// Layout of a standard line: the name filled to 12 columns, the size right-aligned in 9, two
// blanks, the date in 10 with a blank before a one-digit day, two blanks, the text. So 999 gets
// six blanks before it and 8.03.1993 gets three.
const std::string POP_TOOLS = "POPCORN.MOD "
                              "      999"
                              "   8.03.1993"
                              "  Popcorn-Kopie\n";
// In LEVEL_FILES this name has 100 bytes against 42166 here, so it is found at /c0 and /c1 and
// missing from /c2 on. Text lists carry no size, which is why it is found there even with /c2 and
// /c3.
const std::string PKZIP = "PKZIP.EXE   "
                          "    42166"
                          "   1.02.1993"
                          "  Packer\n";
// Found for README.TXT from /c1 up, where the extension counts. At /c0 the same file gives
// README_DOC instead.
const std::string README_TXT = "README.TXT  "
                               "     1234"
                               "   7.03.1993"
                               "  Liesmich Mods\n";
// At /c0 both README and README.TXT of the directory give this line, because README.DOC is the
// first record in the chain with the stem README. The row therefore expects it twice.
const std::string README_DOC = "README.DOC  "
                               "      500"
                               "   2.02.1993"
                               "  Doku\n";
// With /c- the spellings CAR-041.JPG, CAR041.JPG and CAR_041.JPG all match this one record, so the
// row expects the line three times. Without /c- only the first spelling matches.
const std::string CAR = "CAR-041.JPG "
                        "     3000"
                        "   5.05.1995"
                        "  Auto mit Strich\n";
// First in the chain, since digits sort before letters. The damaged-chain row "next_negative"
// relies on this: the name is found before the walk gets anywhere near the changed link.
const std::string DOS4 = "4DOS.COM    "
                         "      100"
                         "   1.01.1994"
                         "  Shell\n";
// Last in the chain, since '_' sorts after the capital letters. A lookup that starts at the front
// must pass all the other records to reach it.
const std::string START = "_START.BAT  "
                          "       50"
                          "   1.01.1994"
                          "  Start\n";
// Name, size and date in LEVEL_FILES agree with this record, so it is found at each of the four
// levels. It is the control beside the files that drop out one level after another.
const std::string QUAKE = "QUAKE.EXE   "
                          "     7000"
                          "  22.06.1996"
                          "  Shooter\n";

// Follows a list heading when a mask is given. One empty line comes after it, but two before the
// entries of the missing list under /!. In the program's output the mask has two backslashes; the
// other two are C++ escapes.
const std::string MODS_MASK = "Bezogen auf folgende Abfragemaske:  MODS\\\\*.*\n";

// A file of the checked directory: name, size in bytes, day of its time.
struct DirFile {
    // May carry a folder, as in UNTER/DATEI.TXT, which is then made below BILDER.
    std::string name;
    int size;
    // Written in the order of the German dates, so {"ACID.MOD", 200, 12, 11, 1994} is the 12th of
    // November.
    int day, month, year;
};

// The files of the directory for the comparison levels: each differs from
// the catalogue in another way.
const std::vector<DirFile> LEVEL_FILES = {
    {"ACID.MOD", 200, 12, 11, 1994},  {"PKZIP.EXE", 100, 1, 2, 1993}, // other size
    {"POPCORN.MOD", 999, 9, 3, 1993},                                 // other day
    {"QUAKE.EXE", 7000, 22, 6, 1996}, {"README", 1234, 7, 3, 1993},   // no extension
    {"README.TXT", 1234, 7, 3, 1993},
};
// The entry lines of those that can be missing.
const std::string D_PKZIP = "PKZIP.EXE    "
                            "      100  "
                            "   1.02.1993  \n";
// The size equals that of the copy in TOOLS but the day is the 9th, not the 8th. The file is
// therefore found at /c2 and turns up missing only at /c3.
const std::string D_POP = "POPCORN.MOD  "
                          "      999  "
                          "   9.03.1993  \n";
// An entry line differs from a catalogue line: one more blank after the 12 columns of the name,
// two more after the size, and two blanks at the end where the text would stand. Without an
// extension README equals no whole name in CAT, so it is missing from /c1 on.
const std::string D_README = "README       "
                             "     1234  "
                             "   7.03.1993  \n";

// Where TEMP points.
enum class Temp { unset, tmpdir, dir, dir_slash, missing_dir, bilder, drive, too_long };

// What lies under the name of the temporary file before the run.
enum class Plant { none, link_to_file, dangling_link, lower_case_link, own_file };

// One row of the table: what Sandbox sets up, what is run, and what must come out. Rows fill the
// members by position, so a new member belongs at the end with a default. A row that sets plant
// has to write out code and temp before it.
struct Case {
    const char* name;
    std::string catalogue;
    std::string list;         // LISTE.TXT in the working directory; empty: none
    std::vector<DirFile> dir; // files of BILDER in the working directory
    std::vector<std::string> args;
    // Turned into the program's own bytes by e2e::dos just before the comparison, so rows can hold
    // umlauts and plain line ends.
    std::string expected; // UTF-8, "\n" line ends
    // The rows use 0 for a finished comparison, even when files are missing or the directory does
    // not exist, and 2 when the list cannot be opened or the temporary file cannot be created.
    int code = 0;
    Temp temp = Temp::dir;
    Plant plant = Plant::none; // in the directory the temporary file goes to
};

// One run in a fresh folder: cat/ with the catalogue and KOB.CFG, work/ the
// working directory with the list and BILDER/, tmp/ for TEMP.
struct Sandbox {
    e2e::TempDir root;
    std::string cat, work, tmp, bilder;

    // No folder is made explicitly: writing a file brings its folder into being, which is what the
    // .keep files are for. BILDER exists only when the row has files for it, so a row with
    // Temp::bilder needs at least one.
    explicit Sandbox(const Case& c) {
        cat = root.file("cat");
        work = root.file("work");
        tmp = root.file("tmp");
        bilder = work + "/BILDER";
        e2e::make_catalogue(cat, c.catalogue);
        // The path ends in a slash and the lines in CR LF. env() names the same directory once
        // more in KOB.
        e2e::write_file(cat + "/KOB.CFG", "[KOBDIR]\r\nKD_KOBVERZ=" + cat + "/\r\n");
        e2e::write_file(tmp + "/.keep", "");
        e2e::write_file(work + "/.keep", "");
        // Because an empty string means no file at all, the row for an empty list passes a lone
        // Ctrl+Z instead. LISTE.TXT then exists but ends before its first line.
        if (!c.list.empty()) {
            e2e::write_file(work + "/LISTE.TXT", c.list);
        }
        for (const DirFile& f : c.dir) {
            add_file(f);
        }
    }

    // A method of its own because ASSERT_EQ needs a function returning void and cannot stand in a
    // constructor. When it fails it leaves only this method; the constructor and the test carry on
    // with the failure recorded.
    void add_file(const DirFile& f) const {
        const std::string path = bilder + "/" + f.name;
        e2e::write_file(path, std::string(static_cast<std::size_t>(f.size), 'x'));
        std::tm t{};
        // A tm counts years from 1900 and months from 0. For 12.11.1994 that gives tm_year 94,
        // tm_mon 10 and tm_mday 12.
        t.tm_year = f.year - 1900;
        t.tm_mon = f.month - 1;
        t.tm_mday = f.day;
        // Noon keeps the file well away from midnight, where a small shift in time would change
        // the day that /c3 compares.
        t.tm_hour = 12;
        // Access and modification time are both set. timegm reads the fields as UTC, and env()
        // gives the program TZ=UTC, so the day it prints is the day in the row whatever the
        // machine's time zone.
        const timeval times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
    }

    // The directory the temporary file goes to.
    std::string temp_home(Temp temp) const {
        // Drive T: is tmp; without TEMP and TMPDIR the file goes to /tmp.
        return temp == Temp::unset ? "/tmp" : temp == Temp::bilder ? bilder : tmp;
    }

    // The four fixed entries come first and the TEMP entries are appended. ComparisonPageStop
    // removes KOB_ROWS by its position, the third, so the order of the fixed ones must not change
    // without changing that test.
    e2e::Env env(Temp temp) const {
        e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", cat}, {"KOB_ROWS", "25"}, {"TZ", "UTC"}};
        switch (temp) {
        case Temp::unset:
            break;
        case Temp::tmpdir:
            env.push_back({"TMPDIR", tmp});
            break;
        case Temp::dir:
            env.push_back({"TEMP", tmp});
            break;
        case Temp::dir_slash:
            env.push_back({"TEMP", tmp + "/"});
            break;
        case Temp::missing_dir:
            // Nothing is ever written to this path, so the directory does not exist and the row
            // expects NO_TEMP.
            env.push_back({"TEMP", root.file("nowhere")});
            break;
        case Temp::bilder:
            // The blanks on both sides are on purpose: the row still expects a normal run, so they
            // must not be taken as part of the path.
            env.push_back({"TEMP", "  " + bilder + "  "});
            break;
        case Temp::drive:
            // A drive letter has no meaning to the system by itself; KOB_DRIVE_T says which
            // directory T: is. temp_home() returns the same directory, so links are planted where
            // the program will look.
            env.push_back({"TEMP", "T:"});
            env.push_back({"KOB_DRIVE_T", tmp});
            break;
        case Temp::too_long:
            // Makes the path longer than the program accepts for its temporary file. The row
            // expects the same message and exit code as for a directory that does not exist.
            env.push_back({"TEMP", tmp + "/" + std::string(250, 'x')});
            break;
        }
        return env;
    }
};

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone. With stat a dangling link left behind would look like a clean folder.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Private files made beside a name someone else holds.
int hidden_private_files(const std::string& dir) {
    int count = 0;
    // A directory that cannot be opened counts as holding none. That is the usual case for BILDER,
    // which most rows never create.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            // rfind with position 0 compares only at the start of the name, so this is a test for
            // the prefix. The result, 0 or 1, is added to the count; KOBDIR$$.TMP itself, with no
            // leading dot and in capitals, does not match.
            count += std::string(e->d_name).rfind(".kobdir$$.", 0) == 0;
        }
        ::closedir(d);
    }
    return count;
}

// False for a missing name as well as for a plain file. A planted link that the program removed or
// replaced by a file of its own therefore fails the check.
bool is_link(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The rows of the comparison table: a name list or a directory, the
// options, TEMP and what lies under the temporary file's name.
std::vector<Case> table_cases() {
    // Each name is filled to column 12 and its text begins in column 13. "FEHLT.TXT" has 9
    // characters and 3 blanks, "neu.txt" 7 and 5; ACID.MOD shows that a line may end with its
    // name.
    const std::string LIST = "POPCORN.MOD Musik\r\n"
                             "FEHLT.TXT   nicht da\r\n"
                             "ACID.MOD\r\n"
                             "neu.txt     kleines neues\r\n";
    // In the order of the list, not of the chain. The second letter of POPCORN.MOD, O, is N or
    // above, so its last copy is shown, the one in TOOLS; the C of ACID.MOD is below N, so its
    // first is shown, the one in MODS.
    const std::string LIST_FOUND = POP_TOOLS + ACID_MODS;
    // Missing names keep the spelling of the list, so neu.txt stays in small letters. One blank is
    // put between the 12 columns of the name and the text that travels along.
    const std::string LIST_MISSING = "FEHLT.TXT    nicht da\n"
                                     "neu.txt      kleines neues\n";
    // Name lists are answered in their own order, directories in order of name: NEUE.MOD, NEU.MOD
    // and NEU come out as NEU, NEU.MOD, NEUE.MOD. A list name is cut to 8 characters plus an
    // extension of 4 with its dot, so ABCDEFGHIJ.T becomes ABCDEFGH.T and AB.TEXT1 becomes AB.TEX.
    // LANGERNAME12.TXT yields nothing, because its dot stands in column 13.
    return {
        // "OLD.DIR\" leaves an empty name, whose stem is the empty stem of
        // .PROFILE; but the walk from the start of the chain stops at once
        // on ".", which is above the empty name's first character. The
        // answer is the same before and after the lookups have read enough
        // of the chain to walk a copy of it.
        {"an empty name at level 0 is missing every time it is looked up",
         PROFILE,
         "OLD.DIR\\\r\nNEU.TXT\r\nNEU.TXT\r\nNEU.TXT\r\nNEU.TXT\r\nOLD.DIR\\\r\n",
         {},
         {"/-liste.txt", "/n"},
         "             \n"
         "NEU.TXT      \nNEU.TXT      \nNEU.TXT      \nNEU.TXT      \n"
         "             \n"},
        {"/! with a list: found list, empty line, missing list",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING},
        {"/+ alone",
         CAT,
         LIST,
         {},
         {"/+liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND},
        {"/- alone",
         CAT,
         LIST,
         {},
         {"/-liste.txt"},
         BANNER + title_file("LISTE.TXT") + MISSING + LIST_MISSING},
        {"/+ then /- is /!",
         CAT,
         LIST,
         {},
         {"/+x.txt", "/-liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING},
        {"the text after column 12 travels along; CR, LF and Ctrl+Z end lines and file",
         CAT,
         "FEHLT.TXT   Liesmich-Datei\nFEHLT2.TXTab\rFEHLT3.TXT  x\x1a"
         "FEHLT4.TXT\r\n",
         {},
         {"/-liste.txt"},
         BANNER + title_file("LISTE.TXT") + MISSING +
             "FEHLT.TXT    Liesmich-Datei\n"
             "FEHLT2.TXT   \n"
             "FEHLT3.TXT   x\n"},
        {"/@10: ten columns skipped, a line of ten or fewer yields nothing",
         CAT,
         "0123456789ACID.MOD\r\nACID.MOD00\r\nshort\r\n12345678  FEHLT.TXT   Text\r\n",
         {},
         {"/!liste.txt", "/@10"},
         BANNER + title_file("LISTE.TXT") + FOUND + ACID_MODS + "\n" + MISSING +
             "FEHLT.TXT    Text\n"},
        {"lines without a dot in the first 12 columns; directory part; name 8, extension 4",
         CAT,
         "README      kein Punkt\r\nLANGERNAME12.TXT\r\nA:ACID.MOD\r\n  X\\Y/ACID.MOD\r\n"
         "ABCDEFGHIJ.T\r\nAB.TEXT1    Rest\r\n\r\n",
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + ACID_MODS + ACID_MODS + "\n" + MISSING +
             "ABCDEFGH.T   \n"
             "AB.TEX       Rest\n"},
        {"/c0: the name before the dot decides",
         CAT,
         "",
         LEVEL_FILES,
         {"/!bilder/", "/c0"},
         BANNER + title_dir("BILDER/") + FOUND + ACID_MODS + PKZIP + POP_TOOLS + QUAKE +
             README_DOC + README_DOC + "\n" + MISSING},
        {"/c1: the whole name",
         CAT,
         "",
         LEVEL_FILES,
         {"/!bilder/", "/c1"},
         BANNER + title_dir("BILDER/") + FOUND + ACID_MODS + PKZIP + POP_TOOLS + QUAKE +
             README_TXT + "\n" + MISSING + D_README},
        {"/c2: name and size",
         CAT,
         "",
         LEVEL_FILES,
         {"/!bilder/", "/c2"},
         BANNER + title_dir("BILDER/") + FOUND + ACID_MODS + POP_TOOLS + QUAKE + README_TXT + "\n" +
             MISSING + D_PKZIP + D_README},
        {"/c3: name, size and date with the four-digit year",
         CAT,
         "",
         LEVEL_FILES,
         {"/!bilder/", "/c3"},
         BANNER + title_dir("BILDER/") + FOUND + ACID_MODS + QUAKE + README_TXT + "\n" + MISSING +
             D_PKZIP + D_POP + D_README},
        {"/c3 with a text file compares as /c1",
         CAT,
         "PKZIP.EXE\r\nREADME.TXT\r\nREADME.ZIP\r\n",
         {},
         {"/!liste.txt", "/c3"},
         BANNER + title_file("LISTE.TXT") + FOUND + PKZIP + README_TXT + "\n" + MISSING +
             "README.ZIP   \n"},
        {"/c2 with a text file compares as /c1",
         CAT,
         "PKZIP.EXE\r\nREADME.ZIP\r\n",
         {},
         {"/!liste.txt", "/c2"},
         BANNER + title_file("LISTE.TXT") + FOUND + PKZIP + "\n" + MISSING + "README.ZIP   \n"},
        {"/c-: '-' and '_' vanish before the comparison",
         CAT,
         "",
         {{"CAR-041.JPG", 3, 1, 1, 2000},
          {"CAR041.JPG", 3, 1, 1, 2000},
          {"CAR_041.JPG", 3, 1, 1, 2000}},
         {"/+bilder/", "/c-", "/c1"},
         BANNER + title_dir("BILDER/") + FOUND + CAR + CAR + CAR},
        {"without /c- only the same spelling is found",
         CAT,
         "",
         {{"CAR-041.JPG", 3, 1, 1, 2000},
          {"CAR041.JPG", 3, 1, 1, 2000},
          {"CAR_041.JPG", 3, 1, 1, 2000}},
         {"/!bilder/", "/c1"},
         BANNER + title_dir("BILDER/") + FOUND + CAR + "\n" + MISSING +
             "CAR041.JPG   "
             "        3  "
             "   1.01.2000  \n"
             "CAR_041.JPG  "
             "        3  "
             "   1.01.2000  \n"},
        {"catalogued twice: second character below N shows the first, N or above the last",
         CAT,
         "ACID.MOD\r\nPOPCORN.MOD\r\n",
         {},
         {"/+liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + ACID_MODS + POP_TOOLS},
        {"catalogued twice with no name after P: the first",
         DUP,
         "POPCORN.MOD\r\n",
         {},
         {"/+liste.txt", "/nf"},
         "POPCORN.MOD "
         "        1"
         "   1.01.1990"
         "  erstes\n"},
        {"names beginning with a digit or '_' are searched from the start of the chain",
         CAT,
         "4DOS.COM\r\n_START.BAT\r\n1ST.TXT\r\n",
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + DOS4 + START + "\n" + MISSING +
             "1ST.TXT      \n"},
        {"a file KOBDIR$$.TMP in the directory is no entry; hidden files, folders and long "
         "names",
         CAT,
         "",
         {{"KOBDIR$$.TMP", 5, 1, 1, 2000},
          {"ACID.MOD", 5, 1, 1, 2000},
          {"NEU.DAT", 5, 2, 1, 2000},
          {".versteckt.txt", 5, 1, 1, 2000},
          {"UNTER/DATEI.TXT", 5, 1, 1, 2000},
          {"Langer Dateiname.jpeg", 5, 3, 1, 2000}},
         {"/-bilder/"},
         BANNER + title_dir("BILDER/") + MISSING +
             "LANGER~1.JPE "
             "        5  "
             "   3.01.2000  \n"
             "NEU.DAT      "
             "        5  "
             "   2.01.2000  \n"},
        {"/! with TEMP in the checked directory skips its own temporary file",
         CAT,
         "",
         {{"ACID.MOD", 5, 1, 1, 2000}, {"NEU.DAT", 5, 2, 1, 2000}},
         {"/!bilder/"},
         BANNER + title_dir("BILDER/") + FOUND + ACID_MODS + "\n" + MISSING +
             "NEU.DAT      "
             "        5  "
             "   2.01.2000  \n",
         0,
         Temp::bilder},
        {"directory patterns: '*' takes the rest of its part",
         CAT,
         "",
         {{"ACID.MOD", 5, 1, 1, 2000},
          {"NEU.MOD", 5, 1, 1, 2000},
          {"NEU", 5, 1, 1, 2000},
          {"PKZIP.EXE", 5, 1, 1, 2000}},
         {"/-bilder/*.mod"},
         BANNER + title_dir("BILDER/*.MOD") + MISSING +
             "NEU.MOD      "
             "        5  "
             "   1.01.2000  \n"},
        {"directory patterns: '?' stands for a blank too, no extension means any",
         CAT,
         "",
         {{"NEUE.MOD", 5, 1, 1, 2000},
          {"NEU.MOD", 5, 1, 1, 2000},
          {"NEU", 5, 1, 1, 2000},
          {"NEUER.TXT", 5, 1, 1, 2000}},
         {"/-bilder/NEU?"},
         BANNER + title_dir("BILDER/NEU?") + MISSING +
             "NEU          "
             "        5  "
             "   1.01.2000  \n"
             "NEU.MOD      "
             "        5  "
             "   1.01.2000  \n"
             "NEUE.MOD     "
             "        5  "
             "   1.01.2000  \n"},
        {"directory patterns: a bare dot means no extension",
         CAT,
         "",
         {{"NEU.MOD", 5, 1, 1, 2000}, {"NEU", 5, 1, 1, 2000}, {"README", 5, 1, 1, 2000}},
         {"/-bilder/*.", "/c1"},
         BANNER + title_dir("BILDER/*.") + MISSING +
             "NEU          "
             "        5  "
             "   1.01.2000  \n"
             "README       "
             "        5  "
             "   1.01.2000  \n"},
        {"a directory that does not exist leaves only the titles",
         CAT,
         "",
         {},
         {"/!nichtda/"},
         BANNER + title_dir("NICHTDA/") + FOUND + "\n" + MISSING},
        {"a long name is shown whole in the title",
         CAT,
         "",
         {},
         {"/!" + std::string(215, 'l') + "/"},
         BANNER + title_dir(std::string(215, 'L') + "/") + FOUND + "\n" + MISSING},
        {"TEMP unset: the temporary file lies in TMPDIR",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::tmpdir},
        {"TEMP and TMPDIR unset: the temporary file lies in /tmp, not the working directory",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::unset},
        {"TEMP with a final separator",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::dir_slash},
        {"TEMP as a drive letter: the temporary file lies in that drive's directory",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::drive,
         Plant::link_to_file},
        {"TEMP too long for a path",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + NO_TEMP,
         2,
         Temp::too_long},
        {"TEMP naming a directory that does not exist",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + NO_TEMP,
         2,
         Temp::missing_dir},
        {"an old temporary file of the user is replaced and removed",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::dir,
         Plant::own_file},
        {"a mask as well: only files within it count",
         CAT,
         "PKZIP.EXE\r\nPOPCORN.MOD\r\nACID.MOD\r\n",
         {},
         {"/!liste.txt", "MODS\\\\*.*"},
         BANNER + title_file("LISTE.TXT") + FOUND + MODS_MASK + "\n" + POP_MODS + ACID_MODS + "\n" +
             MISSING + MODS_MASK + "\n\n" + "PKZIP.EXE    \n"},
        {"a mask with /-",
         CAT,
         "PKZIP.EXE\r\nPOPCORN.MOD\r\n",
         {},
         {"/-liste.txt", "MODS\\\\*.*"},
         BANNER + title_file("LISTE.TXT") + MISSING + MODS_MASK + "\n" + "PKZIP.EXE    \n"},
        {"a name found in another group than the mask's, then within it",
         CAT,
         "ACID.MOD\r\n",
         {},
         {"/+liste.txt", "TOOLS\\\\*.*", "/nf"},
         ACID_TOOLS},
        {"/n: no titles, and the temporary file holds entry lines only",
         CAT,
         LIST,
         {},
         {"/!liste.txt", "/n"},
         LIST_FOUND + "\n" + LIST_MISSING},
        {"/j shows the found name split",
         CAT,
         "ACID.MOD\r\n",
         {},
         {"/+liste.txt", "/j", "/n"},
         "ACID     MOD"
         "      200"
         "  12.11.1994"
         "  Acid-Track\n"},
        {"/i: the found line shows the disk and group of the record found",
         CAT,
         "ACID.MOD\r\nPOPCORN.MOD\r\n",
         {},
         {"/+liste.txt", "/i", "/n"},
         "ACID.MOD    "
         "      200"
         "  12.11.1994"
         "  MODS      "
         "MOD1                  "
         "Kiste 1   "
         "  \n"
         "POPCORN.MOD "
         "      999"
         "   8.03.1993"
         "  TOOLS     "
         "TL01                  "
         "Regal     "
         "  \n"},
        {"/k lines",
         CAT,
         "ACID.MOD\r\nFEHLT.TXT   Text\r\n",
         {},
         {"/!liste.txt", "/k", "/n"},
         "ACID.MOD      Acid-Track\n\nFEHLT.TXT    Text\n"},
        {"/d lines",
         CAT,
         "ACID.MOD\r\nFEHLT.TXT   Text\r\n",
         {},
         {"/!liste.txt", "/d"},
         "ACID.MOD Acid-Track\n\nFEHLT.TXT\n"},
        {"/nff: nothing but the empty line between the lists",
         CAT,
         LIST,
         {},
         {"/!liste.txt", "/nff"},
         "\n"},
        {"an empty file chain: every entry is missing",
         EMPTY,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + "\n" + MISSING + "POPCORN.MOD  Musik\n" +
             "FEHLT.TXT    nicht da\n" + "ACID.MOD     \n" + "neu.txt      kleines neues\n"},
        {"an empty list",
         CAT,
         "\x1a",
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + "\n" + MISSING},
        {"a list that cannot be opened",
         CAT,
         LIST,
         {},
         {"/!fehlt.txt"},
         BANNER + title_file("FEHLT.TXT") + "Fehler: Konnte FEHLT.TXT nicht öffnen!\n",
         2},
        {"a list that cannot be opened, with /-",
         CAT,
         LIST,
         {},
         {"/-fehlt.txt"},
         BANNER + title_file("FEHLT.TXT") + "Fehler: Konnte FEHLT.TXT nicht öffnen!\n",
         2},
        {"a symbolic link planted as the temporary file: a private file beside it serves",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::tmpdir,
         Plant::link_to_file},
        {"a dangling symbolic link planted as the temporary file: one beside it serves",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::dir,
         Plant::dangling_link},
        {"a link under the lower-case name: one beside it serves",
         CAT,
         LIST,
         {},
         {"/!liste.txt"},
         BANNER + title_file("LISTE.TXT") + FOUND + LIST_FOUND + "\n" + MISSING + LIST_MISSING,
         0,
         Temp::dir,
         Plant::lower_case_link},
        {"/+ and /- create no temporary file, so a planted link is no matter",
         CAT,
         LIST,
         {},
         {"/-liste.txt"},
         BANNER + title_file("LISTE.TXT") + MISSING + LIST_MISSING,
         0,
         Temp::tmpdir,
         Plant::link_to_file},
    };
}

// Googletest finds this by the type of its argument, so it must stay in the namespace of Case.
// Failures then show the row's name instead of a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Empty because the sandbox depends on the row: each test builds its own from GetParam(), so no
// run sees files of another.
class ComparisonTable : public ::testing::TestWithParam<Case> {};

// A row's name with the three list options said in words, so that "/+ then
// /- is /!" does not lose them.
struct ByOptionName {
    // Test names may hold only letters, digits and underscores, so signs are lost on the way. "/+
    // then /- is /!" first becomes " plus  then  minus  is  bang ", which keeps rows apart that
    // differ only in the option.
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string text = info.param.name;
        for (const auto& [option, word] : {std::pair<std::string, std::string>{"/+", " plus "},
                                           {"/-", " minus "},
                                           {"/!", " bang "}}) {
            // Searching on from the place just replaced is enough, and the loop ends, because none
            // of the words contains an option.
            for (std::size_t at = text.find(option); at != std::string::npos;
                 at = text.find(option, at)) {
                text.replace(at, option.size(), word);
            }
        }
        return e2e::case_name(text);
    }
};

// Sets up the sandbox, plants what the row asks for, runs kobdir once and then checks two things:
// the output, and the state of the folders afterwards. The second half holds for failing runs too,
// so an error must leave no temporary file either.
TEST_P(ComparisonTable, Run) {
    const Case& c = GetParam();
    Sandbox run(c);
    const std::string home = run.temp_home(c.temp);
    // The target of the planted links. Writing through such a link would change its text, which is
    // compared after the run.
    const std::string victim = run.work + "/victim.txt";
    e2e::write_file(victim, "geheim\n");
    // Planting has to come after the sandbox, which makes the folders, and before the run, which
    // must find the name already taken.
    switch (c.plant) {
    case Plant::none:
        break;
    case Plant::link_to_file:
        ASSERT_EQ(::symlink(victim.c_str(), (home + "/KOBDIR$$.TMP").c_str()), 0);
        break;
    // The target does not exist. Opening the link for writing in the ordinary way would create
    // work/neu.txt, and the check for that file below would notice.
    case Plant::dangling_link:
        ASSERT_EQ(::symlink((run.work + "/neu.txt").c_str(), (home + "/KOBDIR$$.TMP").c_str()), 0);
        break;
    // The link differs from the program's name only in case. The row expects it to count as the
    // same name, so that a private file beside it is used here as well.
    case Plant::lower_case_link:
        ASSERT_EQ(::symlink(victim.c_str(), (home + "/kobdir$$.tmp").c_str()), 0);
        break;
    // A plain file left by an earlier run. Its line must not show up in the missing list, and the
    // file must be gone afterwards.
    case Plant::own_file:
        e2e::write_file(home + "/KOBDIR$$.TMP", "alte Zeile\r\n");
        break;
    }
    // The run starts in work/, so that "liste.txt" and "bilder/" in the arguments are found
    // relative to it, although the files there are named in capitals.
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), c.args, run.env(c.temp), run.work);
    EXPECT_EQ(r.out, e2e::dos(c.expected)) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    // The program's error messages belong to standard output and are part of the expected text, so
    // this must be empty in failing rows too.
    EXPECT_EQ(r.err, "") << c.name;

    // Nothing is left behind, and nothing planted is followed.
    EXPECT_EQ(e2e::read_file(victim), "geheim\n") << c.name;
    // /tmp is shared with every other program of the machine: only the
    // folders of the test are looked at.
    for (const std::string& d : {run.tmp, run.work, run.bilder, home}) {
        if (d != "/tmp") {
            EXPECT_EQ(hidden_private_files(d), 0) << c.name << " " << d;
        }
    }
    // No row has a file of this name in work/, so it could come only from writing through the
    // dangling link.
    EXPECT_FALSE(exists(run.work + "/neu.txt")) << c.name;
    // The link must still be a link: the program may neither delete it nor put its own file in its
    // place. This covers the /- row as well, which needs no temporary file.
    if (c.plant == Plant::link_to_file || c.plant == Plant::dangling_link) {
        EXPECT_TRUE(is_link(home + "/KOBDIR$$.TMP")) << c.name;
    } else if (c.plant == Plant::lower_case_link) {
        EXPECT_TRUE(is_link(home + "/kobdir$$.tmp")) << c.name;
    } else {
        for (const std::string& d : {run.tmp, run.work, run.bilder}) {
            // Only the first file of the row is looked at, so a row that puts its own KOBDIR$$.TMP
            // into BILDER must list it first. That file has to survive the run, while in the other
            // folders the name must be gone.
            const bool planted_in_bilder =
                d == run.bilder && !c.dir.empty() && c.dir[0].name == "KOBDIR$$.TMP";
            EXPECT_EQ(exists(d + "/KOBDIR$$.TMP"), planted_in_bilder) << c.name << " " << d;
            EXPECT_FALSE(exists(d + "/kobdir$$.tmp")) << c.name << " " << d;
        }
    }
}

// Googletest calls table_cases() when it registers the tests from main, after the string constants
// above have been built, so the rows can be put together from them.
INSTANTIATE_TEST_SUITE_P(Comparison, ComparisonTable, ::testing::ValuesIn(table_cases()),
                         ByOptionName{});

// The temporary file is private while it exists: caught in the middle of a
// /! run, stopped at a page stop.
struct PtyCase {
    // Used twice: as the name of the Case that sets up the sandbox and, through ByWords, as the
    // name of the test.
    const char* name;
    std::string list;
    std::string expected; // before the stop; the last line not ended
};

void PrintTo(const PtyCase& c, std::ostream* os) {
    *os << c.name;
}

class ComparisonPageStop : public ::testing::TestWithParam<PtyCase> {};

// With three rows to a page the program stops at the third line of output. There Ctrl+C is typed,
// and the run must end with code 99, without its temporary file and with the terminal as it was
// before.
TEST_P(ComparisonPageStop, CtrlCRemovesTheTemporaryFile) {
    const PtyCase& c = GetParam();
    // Only the catalogue and the list matter here. The arguments and the expected text of the Case
    // stay empty, because this test passes its own.
    Case setup{c.name, CAT, c.list, {}, {}, ""};
    Sandbox run(setup);
    e2e::Env env = run.env(Temp::dir);
    // Appended at the end, so the older entry is still the third one when it is erased next.
    // Erasing it leaves a single KOB_ROWS and no doubt about which value counts.
    env.push_back({"KOB_ROWS", "3"});
    env.erase(env.begin() + 2); // the KOB_ROWS of 25
    const e2e::PtyResult r =
        e2e::run_pty(e2e::kobdir_bin(), {"/!liste.txt", "/n", "/p"}, env, run.work, "\x03", 3);
    EXPECT_EQ(r.out, e2e::dos(c.expected));
    EXPECT_EQ(r.code, 99);
    EXPECT_FALSE(exists(run.tmp + "/KOBDIR$$.TMP"));
    EXPECT_TRUE(r.terminal_restored);
}

// Both texts end in their third line, before its line end. In the second row the lines are
// ACID.MOD, the empty line between the lists and FEHLT.TXT, so the stop falls while the temporary
// file is being read. In the first the missing list is not reached, but /! has the file open all
// the same.
INSTANTIATE_TEST_SUITE_P(
    Comparison, ComparisonPageStop,
    ::testing::Values(PtyCase{"stop in the found list",
                              "ACID.MOD\r\nPKZIP.EXE\r\nQUAKE.EXE\r\nFEHLT.TXT\r\n",
                              ACID_MODS + PKZIP + QUAKE.substr(0, QUAKE.size() - 1)},
                      PtyCase{"stop while the missing list is read back",
                              "ACID.MOD\r\nFEHLT.TXT\r\nNEU.TXT\r\n",
                              ACID_MODS + "\n" + "FEHLT.TXT    "}),
    e2e::ByWords{});

// The signal character turns on the terminal, one way for /+ and /!, the
// other for /-, once per line of the list (skipped lines too), and is
// cleared at the end; standard output never sees it.
struct SignalCase {
    const char* name;
    std::vector<std::string> args;
    // What reaches standard output, which the test catches apart from the terminal; it must hold
    // none of the signal's control sequences.
    std::string expected_out;
    // The exact bytes sent to the terminal. They are compared as they are, without e2e::dos.
    std::string expected_tty;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// One turn of the signal: ESC 7 saves the cursor, ESC [1;80H goes to row 1, column 80, the
// character is written, and ESC 8 puts the cursor back. An octal escape takes at most three
// digits, so "\0337" is ESC followed by the digit 7.
std::string cell(char c) {
    return std::string("\0337\033[1;80H") + c + "\0338";
}

// The list has five lines, so each row with /s expects five characters and then a blank that
// clears the cell. The sequence has four steps, so the fifth line shows '|' again. For /- the two
// slashes change places, which turns the signal the other way.
std::vector<SignalCase> signal_cases() {
    return {
        {"/+",
         {"/+liste.txt", "/s", "/n"},
         ACID_MODS + PKZIP,
         cell('|') + cell('/') + cell('-') + cell('\\') + cell('|') + cell(' ')},
        {"/!",
         {"/!liste.txt", "/s", "/n"},
         ACID_MODS + PKZIP + "\nFEHLT.TXT    \nNEU.TXT      \n",
         cell('|') + cell('/') + cell('-') + cell('\\') + cell('|') + cell(' ')},
        {"/-",
         {"/-liste.txt", "/s", "/n"},
         "FEHLT.TXT    \nNEU.TXT      \n",
         cell('|') + cell('\\') + cell('-') + cell('/') + cell('|') + cell(' ')},
        {"no /s, no signal", {"/-liste.txt", "/n"}, "FEHLT.TXT    \nNEU.TXT      \n", ""},
    };
}

class ComparisonSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ComparisonSignal, CharacterOnTheTerminal) {
    const SignalCase& c = GetParam();
    // "ohne Punkt" has no dot and yields no entry, yet it must turn the signal. Were it not
    // counted, the terminal would get four characters instead of five.
    const std::string list = "ACID.MOD\r\nohne Punkt\r\nFEHLT.TXT\r\nPKZIP.EXE\r\nNEU.TXT\r\n";
    Case setup{c.name, CAT, list, {}, {}, ""};
    Sandbox run(setup);
    // Nothing is typed: without /p there is no page stop that would wait for a key.
    const e2e::PtyResult r =
        e2e::run_pty(e2e::kobdir_bin(), c.args, run.env(Temp::dir), run.work, "");
    EXPECT_EQ(r.out, e2e::dos(c.expected_out));
    EXPECT_EQ(r.tty_out, c.expected_tty);
    EXPECT_EQ(r.code, 0);
}

INSTANTIATE_TEST_SUITE_P(Comparison, ComparisonSignal, ::testing::ValuesIn(signal_cases()),
                         e2e::ByWords{});

// A file chain that runs in a circle ends the lookup with the read error of
// FILES instead of going round for ever; the temporary file goes too.
TEST(Comparison, ChainInACircle) {
    // The list holds one name, so the error must come from its lookup and no found line can stand
    // before it.
    Case setup{"circle", CAT, "AZ.TXT\r\n", {}, {}, ""};
    Sandbox run(setup);
    // Record 7 is the second ACID.MOD; its NEXT leads back to the first (2).
    std::string bytes = e2e::read_file(run.cat + "/FILES.KOB");
    // Records are 141 bytes long and number 0 takes up the start of the file, so record 7 begins
    // at byte 987.
    unsigned char* rec = reinterpret_cast<unsigned char*>(&bytes[7 * 141]);
    // The name is stored as a length byte at offset 2 with its characters from offset 3. Checking
    // it first makes the test stop if the order of the records has changed, instead of damaging
    // another one.
    ASSERT_EQ(std::string(reinterpret_cast<char*>(rec + 3), rec[2]), "ACID.MOD");
    // NEXT is four bytes from offset 109, the lowest first, so 2 is written as 2, 0, 0, 0.
    rec[109] = 2;
    rec[110] = rec[111] = rec[112] = 0;
    e2e::write_file(run.cat + "/FILES.KOB", bytes);
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"/!liste.txt"}, run.env(Temp::dir), run.work);
    // The error stands on standard output after the heading of the found list, and the heading of
    // the missing list never comes.
    EXPECT_EQ(r.out, e2e::dos(BANNER + title_file("LISTE.TXT") + FOUND +
                              "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n"));
    EXPECT_EQ(r.code, 100);
    // A run-time error ends the program in the middle of /!, when the temporary file already
    // exists, so it must be removed on this way out too.
    EXPECT_FALSE(exists(run.tmp + "/KOBDIR$$.TMP"));
}

// A damaged file chain is met by the lookup whose walk along the links
// reaches the damage, with the read error of FILES; the lines of the names
// looked up before it stand in the output, and nothing of the names after
// it. Records of CAT in FILES: 1 POPCORN.MOD (MODS), 2 ACID.MOD (MODS),
// 3 README.TXT, 4 CAR-041.JPG, 5 PKZIP.EXE, 6 README.DOC, 7 ACID.MOD (TOOLS),
// 8 POPCORN.MOD (TOOLS), 9 4DOS.COM, 10 _START.BAT, 11 QUAKE.EXE.
struct DamageCase {
    // Goes to googletest unchanged as the test's name, so it may hold only letters, digits and
    // underscores.
    std::string name;
    std::string list;
    int record;        // whose link is changed
    int link_at;       // 105 PREV, 109 NEXT
    // Signed, so that a row can give a link below zero as well as one past the last record.
    int value;         // the new link
    // Lines for the names looked up before the damage is met. Names that follow it in the list
    // must not appear, even when their records are intact.
    std::string found; // the found lines before the error
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class ComparisonDamage : public ::testing::TestWithParam<DamageCase> {};

// Builds a good catalogue, overwrites one link in FILES.KOB and runs /+. No temporary file is
// involved, so the output is just the title, the heading, the lines found so far and the read
// error.
TEST_P(ComparisonDamage, ReadErrorWhereTheWalkMeetsIt) {
    const DamageCase& c = GetParam();
    // Case keeps only the pointer. That is enough here, because the parameter that owns the string
    // outlives the test body.
    Case setup{c.name.c_str(), CAT, c.list, {}, {}, ""};
    Sandbox run(setup);
    std::string bytes = e2e::read_file(run.cat + "/FILES.KOB");
    // For record 6 and PREV at 105 this is byte 6 * 141 + 105 = 951 of the file.
    unsigned char* link = reinterpret_cast<unsigned char*>(&bytes[c.record * 141 + c.link_at]);
    // Writes the link with its lowest byte first. Going through unsigned makes the shifts well
    // defined for negative links: 999 becomes E7 03 00 00 and -5 becomes FB FF FF FF.
    for (int k = 0; k < 4; ++k) {
        link[k] = static_cast<unsigned char>(static_cast<unsigned>(c.value) >> (8 * k));
    }
    e2e::write_file(run.cat + "/FILES.KOB", bytes);
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"/+liste.txt"}, run.env(Temp::dir), run.work);
    EXPECT_EQ(r.out, e2e::dos(BANNER + title_file("LISTE.TXT") + FOUND + c.found +
                              "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n"));
    // The exit code is the number in the message "Laufzeitfehler 100".
    EXPECT_EQ(r.code, 100);
}

// Each list puts names that are found before the one that meets the damage. This shows that the
// chain is not checked as a whole at the start: a lookup whose walk ends before the bad link still
// gives its line.
INSTANTIATE_TEST_SUITE_P(
    Comparison, ComparisonDamage,
    ::testing::Values(
        // QUAKE.EXE is looked up backward from README.DOC, whose PREV leads
        // past the end of FILES; ACID.MOD before it is found.
        DamageCase{"prev_past_the_end", "ACID.MOD\r\nQUAKE.EXE\r\nPKZIP.EXE\r\n", 6, 105, 999,
                   ACID_MODS},
        // PZ.TXT is looked up backward from QUAKE.EXE; the PREV of the
        // second POPCORN.MOD leads back to itself, so the walk goes round.
        // PKZIP.EXE, looked up forward, and POPCORN.MOD, met before the
        // circle, are found.
        DamageCase{"prev_to_itself", "PKZIP.EXE\r\nPOPCORN.MOD\r\nPZ.TXT\r\nQUAKE.EXE\r\n", 8, 105,
                   8, PKZIP + POP_TOOLS},
        // CAR.TXT is looked up forward from CAR-041.JPG, whose NEXT leads
        // to a negative record.
        DamageCase{"next_negative", "4DOS.COM\r\nCAR.TXT\r\n", 4, 109, -5, DOS4}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

} // namespace
