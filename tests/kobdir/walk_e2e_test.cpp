// End-to-end runs of kobdir over its walks: the fast group and disk walks
// with their header marks, FASTMODE and FASTGROUPJUMP, and damaged catalogues
// that show which records a walk reads and which it never touches.
#include "tests/kobdir/walk_e2e_support.h"

namespace {

using listing_test::Case;
using listing_test::Catalogue;

// Rows come mostly in pairs that differ in one setting or one mask part, so the mark in the header
// shows what picks the walk. An empty config acts as fast mode 1: a fast walk needs a name part
// without a leading letter. Mode 2 drops that condition, and mode 0 rules fast walks out. The mask
// must also match exactly one group or disk: "MOD_?" fits MOD 1 and MOD 2, so one chain would lose
// 14393 or 4100 of the 18493 bytes. Two backslashes end a group part, one ends a disk part, and
// "_" stands for a blank.
const std::vector<Case> FAST_WALKS = {
    {"group mask, any name: fast group walk",
     "",
     {"MODS\\\\*.*"},
     true,
     "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"group mask with fast mode 0: name walk",
     "KD_FASTMODUS=0\r\n",
     {"MODS\\\\*.*"},
     true,
     "Abfragemaske:  MODS\\\\*.*\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"group jump 0: same fast group walk",
     "KD_GRUPPENSPRUNG=0\r\n",
     {"MODS\\\\*.*"},
     true,
     "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"fast mode 1, name with a letter: name walk",
     "",
     {"MODS\\\\POP*.*"},
     true,
     "Abfragemaske:  MODS\\\\POP*.*\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:    16345 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"fast mode 2, name with a letter: fast group walk",
     "KD_FASTMODUS=2\r\n",
     {"MODS\\\\POP*.*"},
     true,
     "Abfragemaske:  MODS\\\\POP*.*   (FASTGROUP)\n"
     "\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:    16345 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"group mask ?ODS finds MODS",
     "",
     {"?ODS\\\\*.*"},
     true,
     "Abfragemaske:  ?ODS\\\\*.*   (FASTGROUP)\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"disk mask, any name: fast disk walk",
     "",
     {"MOD_2\\*.*"},
     true,
     "Abfragemaske:  MOD 2\\*.*   (FASTDISK)\n"
     "\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:     4100 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"fast mode 1, disk mask, name with a letter: name walk",
     "",
     {"MOD_2\\P*.*"},
     true,
     "Abfragemaske:  MOD 2\\P*.*\n"
     "\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:     4000 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"fast mode 2, disk mask, name with a letter: fast disk walk",
     "KD_FASTMODUS=2\r\n",
     {"MOD_2\\P*.*"},
     true,
     "Abfragemaske:  MOD 2\\P*.*   (FASTDISK)\n"
     "\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "Gesamtgröße:     4000 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"disk mask with fast mode 0: name walk",
     "KD_FASTMODUS=0\r\n",
     {"MOD_2\\*.*"},
     true,
     "Abfragemaske:  MOD 2\\*.*\n"
     "\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:     4100 Bytes\n"
     "Anzahl Dateien:     2\n",
     0},
    {"disk mask matching two disks: name walk",
     "",
     {"MOD_?\\*.*"},
     true,
     "Abfragemaske:  MOD ?\\*.*\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  Axel F\n"
     "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"no group matches",
     "",
     {"XYZ\\\\*.*"},
     true,
     "Abfragemaske:  XYZ\\\\*.*\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"no disk matches",
     "",
     {"NOSUCH\\*.*"},
     true,
     "Abfragemaske:  NOSUCH\\*.*\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"group without files",
     "",
     {"LEER\\\\*.*"},
     true,
     "Abfragemaske:  LEER\\\\*.*   (FASTGROUP)\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"disk without files",
     "",
     {"LEER1\\*.*"},
     true,
     "Abfragemaske:  LEER1\\*.*   (FASTDISK)\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"two masks, one with a disk part: no fast walk",
     "",
     {"MOD_2\\*.*", "A.TXT"},
     true,
     "Abfragemasken:  MOD 2\\*.*  A.TXT\n"
     "\n"
     "A.TXT              10   1.01.1995  Kurz\n"
     "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
     "ZOOM.MOD          100   2.02.1995  Zoom\n"
     "Gesamtgröße:     4110 Bytes\n"
     "Anzahl Dateien:     3\n",
     0},
    {"fast group walk with format /i",
     "",
     {"MODS\\\\*.*", "/i"},
     true,
     "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
     "\n"
     "AXELF.MOD        2048   1.12.1992  MODS      MOD 1                 Kiste 1     \n"
     "POPCORN.MOD     12345   7.03.1993  MODS      MOD 1                 Kiste 1     \n"
     "POPEYE.MOD       4000  15.06.1994  MODS      MOD 2                 Kiste 2     \n"
     "ZOOM.MOD          100   2.02.1995  MODS      MOD 2                 Kiste 2     \n"
     "Gesamtgröße:    18493 Bytes\n"
     "Anzahl Dateien:     4\n",
     0},
    {"fast disk walk with format /g",
     "",
     {"SPIELE_19\\*.*", "/g"},
     true,
     "Abfragemaske:  SPIELE 19\\*.*   (FASTDISK)\n"
     "\n"
     "MONKEY.LZH     123456  SPIELE      Monkey Island, Spiel für DOS\n"
     "Gesamtgröße:   123456 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
};

// Holds no state of its own: each row builds its own catalogue in the test body, so a row's
// configuration cannot leak into the next and rows may run alone or in any order.
class FastWalk : public ::testing::TestWithParam<Case> {};

// The file lines alone would not tell the walks apart, since a fast walk and a name walk list the
// same files in the same order. What separates them is the "(FASTGROUP)" or "(FASTDISK)" mark, so
// the header line has to stay part of the expected text.
TEST_P(FastWalk, AndItsMark) {
    // A reference is enough here, because gtest keeps the parameter alive for the whole test.
    const Case& c = GetParam();
    // The configuration has to be given at construction, as it is written together with the
    // catalogue; kobdir is a separate process that finds it there when it starts. An empty string
    // adds no line and so tests the defaults.
    const Catalogue cat(c.config);
    // The exit code is compared as well as the text. It is 0 when files were listed and 1 when
    // none was, even if the group or disk itself exists: LEER gets its FASTGROUP mark and still
    // ends with 1, just like the unknown group XYZ.
    listing_test::check(c, cat.kobdir(c.args));
}

// The row names become part of the test names, so two rows of this table must not share one; gtest
// refuses duplicate names within an instantiation. The prefix "Table" can be used again below
// because the suite name differs.
INSTANTIATE_TEST_SUITE_P(Table, FastWalk, ::testing::ValuesIn(FAST_WALKS), e2e::ByName());

// A link patched into a record before the run.
struct Patch {
    // Name of the file inside the catalogue folder, such as "FILES.KOB", without a path;
    // Catalogue::patch puts the folder in front.
    const char* file;
    // Has to be the record length of the file named above. A wrong length that still lands inside
    // the file is not noticed and damages some other field.
    std::size_t recsize;
    // Counted from 1, but multiplied by the record length as it stands, so record 1 begins one
    // full length into the file and the space before it is left alone.
    int record;
    // Byte position of the link within its record. It chooses the chain that breaks: FILES_NEXT is
    // the name chain and FILES_GROUPNEXT the chain of one group, and damage to one leaves the
    // other usable.
    std::size_t offset;
    // The record number the link will point to, stored as four bytes with the lowest first:
    // PAST_END, 99999, becomes 9F 86 01 00. A real record number makes a loop instead, as ZOOM
    // pointing back to POPCORN does.
    std::int32_t value;
};

// The place of the read error in the expected text tells which search met the damage. The group
// and disk searches run before the header line is written, so a bad link there leaves nothing but
// the error after the banner. A bad link in a file chain shows up after the header and the files
// listed so far. Both end with exit code 100.
struct DamageCase {
    // Its config and args take effect after the patches are in place, and its expected text
    // describes the damaged catalogue, not the intact one.
    Case run;
    // Applied one after the other to the same catalogue, so several links can be broken at once.
    // The first row breaks six to cover both the names before M and PONG, the name at which the
    // walk stops.
    std::vector<Patch> patches;
};

// gtest finds this through the namespace of DamageCase, so it has to stay beside the type. Without
// it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const DamageCase& d, std::ostream* os) {
    *os << d.run.name;
}

using listing_test::A_TXT;
using listing_test::AXELF;
using listing_test::D_DOKU;
using listing_test::D_SPIELE1;
using listing_test::DISKS_NEXT;
using listing_test::DISKS_SIZE;
using listing_test::DOOM;
using listing_test::FILES_GROUPNEXT;
using listing_test::FILES_NEXT;
using listing_test::FILES_SIZE;
using listing_test::FIRST_TXT;
using listing_test::G_LEER;
using listing_test::G_MODS;
using listing_test::G_SPIELE;
using listing_test::G_TEXTE;
using listing_test::GROUPS_NEXT;
using listing_test::GROUPS_SIZE;
using listing_test::LANG_TXT;
using listing_test::PAST_END;
using listing_test::PONG;
using listing_test::POPCORN;
using listing_test::POPEYE;
using listing_test::ZOOM;

// Breaks the name chain after the given file and nothing else. For AXELF, record 2, the link lies
// at 2 * 141 + 109 = 391. The record itself stays readable, so a walk still lists AXELF and fails
// only when it goes on to the next name. The group and disk links at 133 and 117 are untouched,
// which is why a fast walk gets past the same record.
Patch next_broken(int record) {
    return {"FILES.KOB", FILES_SIZE, record, FILES_NEXT, PAST_END};
}

// Breaks the chain of groups, which runs by short name: LEER, MODEM, MODS, SPIELE, TEXTE. It does
// not follow the record numbers, so the group before the intended stop must be picked by name. For
// SPIELE, record 3, the link lies at 3 * 76 + 64 = 292. A search for MODEM reads SPIELE, sees a
// letter above M and ends without using that link.
Patch group_next_broken(int record) {
    return {"GROUPS.KOB", GROUPS_SIZE, record, GROUPS_NEXT, PAST_END};
}

// Each damaged link lies where the walk of the case must not follow it; the
// runs that do follow it show that the damage is real.
const std::vector<DamageCase> DAMAGED = {
    {{"letter index: files before M are never read",
      "",
      {"M*.*"},
      true,
      "Abfragemaske:  M*.*\n"
      "\n"
      "MONKEY.LZH     123456  24.12.1990  Monkey Island, Spiel für DOS\n"
      "Gesamtgröße:   123456 Bytes\n"
      "Anzahl Dateien:     1\n",
      0},
     {next_broken(FIRST_TXT), next_broken(A_TXT), next_broken(AXELF), next_broken(DOOM),
      next_broken(LANG_TXT), next_broken(PONG)}},
    {{"the same damage stops a walk from the start of the chain",
      "",
      {"*.*"},
      true,
      "Abfragemaske:  *.*\n"
      "\n"
      "1ST.TXT            20   1.01.1996  Zuerst lesen\n"
      "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {next_broken(FIRST_TXT), next_broken(A_TXT), next_broken(AXELF), next_broken(DOOM),
      next_broken(LANG_TXT), next_broken(PONG)}},
    {{"a digit starts at the chain's start and stops after the first name above it",
      "",
      {"1*.*"},
      true,
      "Abfragemaske:  1*.*\n"
      "\n"
      "1ST.TXT            20   1.01.1996  Zuerst lesen\n"
      "Gesamtgröße:       20 Bytes\n"
      "Anzahl Dateien:     1\n",
      0},
     {next_broken(A_TXT)}},
    {{"a letter without index entry starts at the chain's start",
      "",
      {"B*.*"},
      true,
      "Abfragemaske:  B*.*\n"
      "\n"
      "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {next_broken(FIRST_TXT)}},
    {{"a letter without index entry stops after the first name above it",
      "",
      {"B*.*"},
      true,
      "Abfragemaske:  B*.*\n"
      "\n"
      "Gesamtgröße:        0 Bytes\n"
      "Anzahl Dateien:     0\n",
      1},
     {next_broken(DOOM)}},
    {{"fast group walk follows the group's chain only",
      "",
      {"MODS\\\\*.*"},
      true,
      "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
      "\n"
      "AXELF.MOD        2048   1.12.1992  Axel F\n"
      "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Gesamtgröße:    18493 Bytes\n"
      "Anzahl Dateien:     4\n",
      0},
     {next_broken(POPCORN), next_broken(AXELF), next_broken(POPEYE)}},
    {{"with fast mode 0 the same mask walks the name chain",
      "KD_FASTMODUS=0\r\n",
      {"MODS\\\\*.*"},
      true,
      "Abfragemaske:  MODS\\\\*.*\n"
      "\n"
      "AXELF.MOD        2048   1.12.1992  Axel F\n"
      "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {next_broken(POPCORN), next_broken(AXELF), next_broken(POPEYE)}},
    {{"the last letter also stops a fast group walk",
      "KD_FASTMODUS=2\r\n",
      {"MODS\\\\POP*.*"},
      true,
      "Abfragemaske:  MODS\\\\POP*.*   (FASTGROUP)\n"
      "\n"
      "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "Gesamtgröße:    16345 Bytes\n"
      "Anzahl Dateien:     2\n",
      0},
     {{"FILES.KOB", FILES_SIZE, ZOOM, FILES_GROUPNEXT, PAST_END}}},
    {{"without a last letter the fast group walk follows the damaged link",
      "KD_FASTMODUS=2\r\n",
      {"MODS\\\\*.*"},
      true,
      "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
      "\n"
      "AXELF.MOD        2048   1.12.1992  Axel F\n"
      "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {{"FILES.KOB", FILES_SIZE, ZOOM, FILES_GROUPNEXT, PAST_END}}},
    {{"fast disk walk follows the disk's chain only",
      "",
      {"MOD_2\\*.*"},
      true,
      "Abfragemaske:  MOD 2\\*.*   (FASTDISK)\n"
      "\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Gesamtgröße:     4100 Bytes\n"
      "Anzahl Dateien:     2\n",
      0},
     {next_broken(POPEYE)}},
    {{"with fast mode 0 the disk mask walks the name chain",
      "KD_FASTMODUS=0\r\n",
      {"MOD_2\\*.*"},
      true,
      "Abfragemaske:  MOD 2\\*.*\n"
      "\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {next_broken(POPEYE)}},
    {{"the group search ends after the first short name above its letter",
      "",
      {"MODEM\\\\*.*"},
      true,
      "Abfragemaske:  MODEM\\\\*.*   (FASTGROUP)\n"
      "\n"
      "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
      "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
      "Gesamtgröße:   300777 Bytes\n"
      "Anzahl Dateien:     2\n",
      0},
     {group_next_broken(G_SPIELE)}},
    {{"the group search ends at the second matching group",
      "",
      {"MOD*\\\\*.*"},
      true,
      "Abfragemaske:  MOD*\\\\*.*\n"
      "\n"
      "AXELF.MOD        2048   1.12.1992  Axel F\n"
      "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "POPMAIL.ZIP       777   9.09.1994  Mailprogramm\n"
      "TELIX.ZIP      300000  10.10.1993  Telix-Terminal für DOS\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Gesamtgröße:   319270 Bytes\n"
      "Anzahl Dateien:     6\n",
      0},
     {group_next_broken(G_MODS)}},
    {{"the group search starts at the letter index entry",
      "",
      {"MODS\\\\*.*"},
      true,
      "Abfragemaske:  MODS\\\\*.*   (FASTGROUP)\n"
      "\n"
      "AXELF.MOD        2048   1.12.1992  Axel F\n"
      "POPCORN.MOD     12345   7.03.1993  Popcorn-Remix\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Gesamtgröße:    18493 Bytes\n"
      "Anzahl Dateien:     4\n",
      0},
     {group_next_broken(G_LEER)}},
    {{"group jump 0 starts the group search at the chain's start",
      "KD_GRUPPENSPRUNG=0\r\n",
      {"MODS\\\\*.*"},
      true,
      "Laufzeitfehler 100: Lesefehler (GROUPS.KOB)\n",
      100},
     {group_next_broken(G_LEER)}},
    {{"the disk search starts at the letter index entry even with group jump 0 and ends "
      "after the first ID above its letter",
      "KD_GRUPPENSPRUNG=0\r\n",
      {"MOD_2\\*.*"},
      true,
      "Abfragemaske:  MOD 2\\*.*   (FASTDISK)\n"
      "\n"
      "POPEYE.MOD       4000  15.06.1994  Popeye-Thema\n"
      "ZOOM.MOD          100   2.02.1995  Zoom\n"
      "Gesamtgröße:     4100 Bytes\n"
      "Anzahl Dateien:     2\n",
      0},
     {{"DISKS.KOB", DISKS_SIZE, D_DOKU, DISKS_NEXT, PAST_END},
      {"DISKS.KOB", DISKS_SIZE, D_SPIELE1, DISKS_NEXT, PAST_END}}},
    {{"a letter without disk index entry starts the disk search at the chain's start",
      "",
      {"NOSUCH\\*.*"},
      true,
      "Laufzeitfehler 100: Lesefehler (DISKS.KOB)\n",
      100},
     {{"DISKS.KOB", DISKS_SIZE, D_DOKU, DISKS_NEXT, PAST_END}}},
    {{"a file chain that loops back ends with the read error",
      "",
      {},
      true,
      "Abfragemaske:  *.*\n"
      "\n" +
          listing_test::ALL_FILES + "Laufzeitfehler 100: Lesefehler (FILES.KOB)\n",
      100},
     {{"FILES.KOB", FILES_SIZE, ZOOM, FILES_NEXT, POPCORN}}},
    {{"a group chain that loops back ends the fast search with the read error",
      "",
      {"?X\\\\*.*"},
      true,
      "Laufzeitfehler 100: Lesefehler (GROUPS.KOB)\n",
      100},
     {{"GROUPS.KOB", GROUPS_SIZE, G_TEXTE, GROUPS_NEXT, G_MODS}}},
};

// Kept apart from FastWalk because its rows carry patches. The damage goes into a catalogue made
// for that one test, so the intact runs cannot be affected.
class DamagedCatalogue : public ::testing::TestWithParam<DamageCase> {};

// Proves which links are used by what the output lacks: a link to record 99999 does no harm until
// it is followed. B*.* shows both ends this way. With 1ST.TXT broken the run fails, so it starts
// at the chain's start; with DOOM.LZH broken it ends normally, so it stops there.
TEST_P(DamagedCatalogue, Walk) {
    const DamageCase& d = GetParam();
    // Uses the standard description, which the record constants in the patches count on. Adding or
    // moving a file, group or disk line there shifts the numbers and would damage other records.
    const Catalogue cat(d.run.config);
    // The patches have to be written before kobdir starts, since the program reads the files from
    // disk. Their order does not matter, as the rows patch different fields.
    for (const Patch& p : d.patches) {
        // Rewrites the file with four bytes changed and its length kept, so earlier patches
        // survive. An offset past the end fails the test inside patch, but that assertion leaves
        // only patch, and the run below still takes place.
        cat.patch(p.file, p.recsize, p.record, p.offset, p.value);
    }
    // In the looping rows the full text matters: each file is expected once and then the error, so
    // a walk that listed POPCORN.MOD a second time before giving up would fail here.
    listing_test::check(d.run, cat.kobdir(d.run.args));
}

// The name sits one level down, in run, so this table needs its own naming function. The row names
// contain blanks and commas, which gtest does not accept in a test name, hence the conversion.
INSTANTIATE_TEST_SUITE_P(Table, DamagedCatalogue, ::testing::ValuesIn(DAMAGED),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return e2e::case_name(info.param.run.name);
                         });

} // namespace

namespace {

// A short name stored with trailing blanks: the fast search compares it as
// stored, the record test without them, so the two ways can disagree.
const char* const PADDED = R"(
group PAD\s\s | Gruppe mit Leerzeichen
disk D1 | A | Ort
file A.TXT | 1 | 01.01.1990 | Kommentar
)";

// Two spellings of the mask, each with the fast search and with the record test. The stored name
// is "PAD" and two blanks. The fast search takes "PAD__" and misses "PAD"; the record test does
// the reverse. The first row also shows that a failed fast search ends the run with 0 files and
// does not fall back to the name walk, which would have found A.TXT. The third shows that the fast
// walk does not test the group again by the trimmed name.
const std::vector<Case> PADDED_CASES = {
    {"fast search misses the stored blanks",
     "",
     {"PAD\\\\*.*"},
     true,
     "Abfragemaske:  PAD\\\\*.*\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
    {"the record test removes them",
     "KD_FASTMODUS=0\r\n",
     {"PAD\\\\*.*"},
     true,
     "Abfragemaske:  PAD\\\\*.*\n"
     "\n"
     "A.TXT               1   1.01.1990  Kommentar\n"
     "Gesamtgröße:        1 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"blanks typed as _ find the group fast",
     "",
     {"PAD__\\\\*.*"},
     true,
     "Abfragemaske:  PAD  \\\\*.*   (FASTGROUP)\n"
     "\n"
     "A.TXT               1   1.01.1990  Kommentar\n"
     "Gesamtgröße:        1 Bytes\n"
     "Anzahl Dateien:     1\n",
     0},
    {"blanks typed as _ miss the trimmed name in the record test",
     "KD_FASTMODUS=0\r\n",
     {"PAD__\\\\*.*"},
     true,
     "Abfragemaske:  PAD  \\\\*.*\n"
     "\n"
     "Gesamtgröße:        0 Bytes\n"
     "Anzahl Dateien:     0\n",
     1},
};
// A suite of its own because its rows need another catalogue than FastWalk; padding a group in the
// shared one would change the results of the other tables.
class ShortNameWithTrailingBlanks : public ::testing::TestWithParam<Case> {};

// The two ways of matching disagree here on purpose, and the expected texts hold both results. A
// change that makes them agree has to change two of the four rows.
TEST_P(ShortNameWithTrailingBlanks, FastSearchAndRecordTest) {
    const Case& c = GetParam();
    // With PADDED in place of the standard description the catalogue holds one group, one disk and
    // one file, so the record constants used for patches do not apply to it.
    const Catalogue cat(c.config, PADDED);
    // The rows that miss expect exit code 1 and a header without the mark; the fast hit and the
    // name walk hit both list 1 byte in 1 file and differ in the mark and the blanks shown in the
    // mask.
    listing_test::check(c, cat.kobdir(c.args));
}

INSTANTIATE_TEST_SUITE_P(WalkE2E, ShortNameWithTrailingBlanks, ::testing::ValuesIn(PADDED_CASES),
                         e2e::ByName());

} // namespace
