// The random catalogue of the benchmarks: disks catalogued one after the other
// as a collector would, each in one of a few dozen groups, with DOS 8.3 names
// (many README.TXT and FILE_ID.DIZ on many disks), German comments and dates
// of the DOS years. Only the seeded number source decides, so a seed always
// gives the same catalogue.
#include "tools/mkkob.h"

#include "platform/cp437.h"

#include <algorithm>

namespace mkkob {

namespace {

// Builds a whole catalogue in memory from one number source. The entry function clears the target,
// then fills each partition in turn: groups first, then one disk at a time together with its
// files, until the partition's share of files is used up. Disks refer to their group and files to
// their disk by position in the partition's vectors, so a group must exist before its disks and a
// disk before its files. One Rng passes by reference through the helpers, so adding, dropping or
// reordering a draw changes everything generated after it.
struct Theme {
    const char* kurz;
    const char* name;
};

// Group short names spread over the alphabet, one beyond "Z" (Ü).
const Theme THEMES[] = {
    {"ARCHIV", "Archivierte Programme"}, {"ASM", "Assembler-Quellen"},
    {"BBS", "Mailbox-Downloads"},        {"CAD", "Konstruktion und CAD"},
    {"DEMOS", "Demos der Szene"},        {"EMU", "Emulatoren"},
    {"FONTS", "Schriften für Windows"},  {"GRAFIK", "Grafik und Bilder"},
    {"HILFE", "Hilfsprogramme"},         {"INTERNET", "Netz und Modem"},
    {"JUX", "Spaß und Unsinn"},          {"KLANG", "Klänge und Samples"},
    {"LERNEN", "Lernprogramme"},         {"MODS", "Musikmodule"},
    {"NORTON", "Norton-Werkzeuge"},      {"OS2", "Programme für OS/2"},
    {"PASCAL", "Turbo-Pascal-Quellen"},  {"QUELLEN", "Quelltexte"},
    {"RAYTRACE", "Raytracing"},          {"SPIELE", "Spiele und Unterhaltung"},
    {"TEXTE", "Texte und Dokumente"},    {"UTILS", "Werkzeuge"},
    {"VIREN", "Virenscanner"},           {"WIN", "Windows 3.1"},
    {"XTREE", "Dateiverwaltung"},        {"ZEITUNG", "Heftdisketten der Zeitschriften"},
    {"ÜBUNGEN", "Übungsaufgaben"},
};

// Pieces of one to three ASCII characters; file_name relies on them being short to fill eight
// characters with up to four of them.
const char* const SYLLABLES[] = {
    "AB", "AL", "AR", "BA", "BE", "BO", "CA", "CO", "DA", "DE", "DI", "DO", "EL", "EN",
    "ER", "FA", "FI", "FO", "GA", "GE", "GO", "HA", "HE", "IN", "IS", "JA", "KA", "KO",
    "LA", "LI", "LO", "MA", "ME", "MI", "MO", "NA", "NE", "NO", "OR", "PA", "PE", "PO",
    "QU", "RA", "RE", "RO", "SA", "SE", "SO", "ST", "TA", "TE", "TO", "TR", "UN", "VA",
    "VE", "WA", "WI", "XE", "YA", "ZA", "ZE", "ZO", "_",  "X",  "3D", "2",  "95", "PRO"};

// Repeated entries act as weights: EXE fills three of the 32 places, TXT and ZIP two each, so they
// turn up more often than the rest.
const char* const EXTENSIONS[] = {"EXE", "EXE", "EXE", "COM", "TXT", "TXT", "DOC", "ZIP",
                                  "ZIP", "ARJ", "LZH", "MOD", "S3M", "GIF", "PCX", "BMP",
                                  "BAT", "SYS", "DAT", "OVL", "PAS", "ASM", "C",   "H",
                                  "INI", "CFG", "HLP", "DRV", "DLL", "FNT", "VOC", "WAV"};

// Names that stand on many disks.
const char* const COMMON[] = {"README.TXT", "FILE_ID.DIZ",  "INSTALL.EXE",  "SETUP.EXE",
                              "READ.ME",    "LIESMICH.TXT", "INSTALL.BAT",  "DOS4GW.EXE",
                              "ORDER.FRM",  "VENDOR.DOC",   "WHATSNEW.TXT", "REGISTER.TXT"};

const char* const SUBJECTS[] = {
    "Spiel",     "Hilfsprogramm", "Treiber",        "Modul",  "Bild",         "Anleitung",
    "Quelltext", "Schriftart",    "Dienstprogramm", "Demo",   "Übersetzung",  "Datenbank",
    "Textdatei", "Bibliothek",    "Virenscanner",   "Packer", "Mailbox-Liste"};

const char* const DETAILS[] = {
    "für Soundkarte",     "mit schöner Grafik",  "läuft unter DOS 5.0", "für VGA",
    "deutsche Fassung",   "Größe geprüft",       "ausführlich",         "von der Heftdiskette",
    "nur mit Maus",       "für 286er und höher", "Shareware, 30 Tage",  "Public Domain",
    "mit Quelltext",      "überarbeitet",        "für Drucker",         "fürs Büro",
    "Version 1.2",        "Version 2.0",         "komprimiert",         "benötigt EMS",
    "aus der Mailbox",    "selbst geschrieben",  "gut gemacht",         "kaum getestet",
    "Anleitung in Kürze", "Zusatzdatei",         "ohne Gewähr",         "für Windows 3.1"};

// The trailing space separates the word from the number that add_disk appends, as in "Regal 12".
const char* const PLACES[] = {"Box ", "Kasten ", "Regal ", "Schrank ", "Ordner "};

// In code page 437 each character is one byte, so the later substr cuts count characters and
// cannot split an umlaut, as they could in UTF-8.
std::string dos(const char* utf8) {
    return cp437::from_utf8(utf8);
}

template <class T, std::size_t N> constexpr std::size_t count_of(const T (&)[N]) {
    return N;
}

// The bound comes from the array type, so a table can grow or shrink without a change here, though
// its new length alters what a seed yields.
template <class T, std::size_t N> const T& pick(Rng& rng, const T (&list)[N]) {
    return list[rng.below(N)];
}

// One name in ten comes from COMMON, the others are put together from syllables. Repeats are
// possible; add_files sorts them out per disk.
std::string file_name(Rng& rng) {
    if (rng.below(10) == 0) {
        return pick(rng, COMMON);
    }
    std::string base;
    const std::size_t parts = 1 + rng.below(4);
    for (std::size_t i = 0; i < parts && base.size() < 8; ++i) {
        base += pick(rng, SYLLABLES);
    }
    if (rng.below(4) == 0) {
        base += static_cast<char>('0' + rng.below(10));
    }
    // The last syllable and the digit may overshoot: PRO, PRO, X, PRO and 5 make the eleven
    // characters PROPROXPRO5, cut here to PROPROXP.
    base = base.substr(0, 8);
    if (rng.below(20) == 0) {
        return base; // no extension
    }
    return base + "." + pick(rng, EXTENSIONS);
}

// A size between a few bytes and a full floppy, most of them small.
std::int32_t file_size(Rng& rng) {
    // One file in fifty is large, from 100000 to 1499999 bytes.
    if (rng.below(50) == 0) {
        return static_cast<std::int32_t>(100000 * (1 + rng.below(14)) + rng.below(100000));
    }
    static const std::int32_t scale[] = {1, 10, 100, 1000, 10000};
    const std::int32_t s = scale[rng.below(count_of(scale))];
    // The scale sets the magnitude and the second draw fills in the lower digits: scale 100 with
    // 37 and 52 gives 3752. The smallest result is 1, so no file is empty, and the largest is
    // 999999.
    return static_cast<std::int32_t>(s * (1 + rng.below(99)) +
                                     rng.below(static_cast<std::uint64_t>(s)));
}

// A few dozen groups for a partition of n files, more for a larger one.
std::size_t add_groups(Partition& part, std::int64_t n, int p) {
    const std::size_t themes = count_of(THEMES);
    // 100000 files give 5 + 4 = 9 groups. The upper limit of three rounds through the themes keeps
    // the round number below a single digit.
    const std::size_t ngroups =
        std::clamp<std::size_t>(static_cast<std::size_t>(n / 20000) + 4, 4, themes * 3);
    for (std::size_t g = 0; g < ngroups; ++g) {
        // Steps of 7 through 27 themes meet each one once before any repeats, since the two share
        // no divisor; p shifts the start so that partitions differ. A table length divisible by 7
        // would repeat themes within a round, where no suffix tells them apart.
        const Theme& t = THEMES[(g * 7 + static_cast<std::size_t>(p)) % themes];
        Group grp;
        grp.KURZNAME = dos(t.kurz);
        grp.NAME = dos(t.name);
        if (g >= themes) {
            // Later rounds need distinct names. Cutting to seven leaves room for the digit within
            // eight characters: in the second round RAYTRACE becomes RAYTRAC1 and its long name
            // "Raytracing 2".
            grp.KURZNAME = grp.KURZNAME.substr(0, 7) + static_cast<char>('0' + g / themes);
            grp.NAME += " " + std::to_string(g / themes + 1);
        }
        part.groups.push_back(std::move(grp));
    }
    return ngroups;
}

// A disk in a group picked at random, numbered within its group; returns
// its record number.
std::int32_t add_disk(Rng& rng, Partition& part, std::vector<int>& disks_in_group) {
    Disk d;
    // The counter vector has one entry per group, so its size also bounds the index into
    // part.groups.
    d.group = static_cast<std::int32_t>(rng.below(disks_in_group.size()));
    const int number = ++disks_in_group[static_cast<std::size_t>(d.group)];
    // Padding to three digits makes the seventh disk of ASM "ASM 007"; numbers from 1000 on simply
    // grow longer.
    std::string id = part.groups[static_cast<std::size_t>(d.group)].KURZNAME + " " +
                     (number < 10    ? "00"
                      : number < 100 ? "0"
                                     : "") +
                     std::to_string(number);
    d.ID = id.substr(0, CAP_ID);
    d.LAUFWERK = rng.below(5) == 0 ? 2 : 1;
    d.ABLAGE =
        (std::string(pick(rng, PLACES)) + std::to_string(1 + rng.below(40))).substr(0, CAP_ABLAGE);
    // Taken before the push_back, so it is the index the new disk is about to get.
    const auto disk = static_cast<std::int32_t>(part.disks.size());
    part.disks.push_back(std::move(d));
    return disk;
}

// A comment of a subject and one to three details.
std::string comment(Rng& rng, const std::vector<std::string>& subjects,
                    const std::vector<std::string>& details) {
    std::string c = subjects[rng.below(subjects.size())];
    const std::size_t more = 1 + rng.below(3);
    for (std::size_t k = 0; k < more; ++k) {
        // A colon follows the subject and commas separate the details, as in "Spiel: für VGA, mit
        // Maus". Details are drawn independently, so one can occur twice.
        c += (k == 0 ? ": " : ", ") + details[rng.below(details.size())];
    }
    return c.substr(0, CAP_KOMMENTAR);
}

// count files on the disk, from about the same years, most with a comment.
void add_files(Rng& rng, Partition& part, std::int32_t disk, std::int64_t count,
               const std::vector<std::string>& subjects, const std::vector<std::string>& details) {
    const auto year = static_cast<std::int16_t>(1985 + rng.below(12));
    // One directory holds a name once.
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < count; ++i) {
        File f;
        // Draws again until the name is new on this disk. The linear search suffices for the at
        // most 80 names the caller asks for; a much larger count would make both search and
        // redraws costly.
        do {
            f.NAME = file_name(rng);
        } while (std::find(names.begin(), names.end(), f.NAME) != names.end());
        names.push_back(f.NAME);
        f.GROESSE = file_size(rng);
        // Stopping at 28 keeps the day valid in every month, February included.
        f.TAG = static_cast<std::int16_t>(1 + rng.below(28));
        f.MONAT = static_cast<std::int16_t>(1 + rng.below(12));
        // Up to two years after the disk's base year, so dates run from 1985 to 1998.
        f.JAHR = static_cast<std::int16_t>(year + rng.below(3));
        if (rng.below(10) != 0) {
            f.KOMMENTAR = comment(rng, subjects, details);
        }
        f.disk = disk;
        part.files.push_back(std::move(f));
    }
}

} // namespace

void random_catalogue(std::int64_t files, std::uint64_t seed, int partitions, Catalogue& cat) {
    cat = Catalogue{};
    Rng rng(seed);
    // Keeps the divisor below from being zero and the index within the ten parts that are filled
    // here.
    partitions = std::clamp(partitions, 1, 10);
    std::vector<std::string> subjects, details;
    for (const char* s : SUBJECTS) {
        subjects.push_back(dos(s));
    }
    for (const char* s : DETAILS) {
        details.push_back(dos(s));
    }

    for (int p = 0; p < partitions; ++p) {
        Partition& part = cat.parts[p];
        // The first partitions take the remainder: 10 files in 3 partitions become 4, 3 and 3.
        const std::int64_t n = files / partitions + (p < files % partitions ? 1 : 0);
        part.described = true;
        part.description = dos(
            ("Zufallskatalog, Teil " + std::to_string(p + 1) + " von " + std::to_string(partitions))
                .c_str());
        part.has_files = true;
        // Creates the groups and, from their number, one disk counter per group starting at zero.
        std::vector<int> disks_in_group(add_groups(part, n, p), 0);

        // Disk after disk, each with 1 to 80 files, until the count is reached.
        std::int64_t left = n;
        while (left > 0) {
            const std::int32_t disk = add_disk(rng, part, disks_in_group);
            // Limiting to what is left makes the last disk end exactly on the count. A partition
            // with no files keeps its groups but gets no disks.
            const std::int64_t count = std::min<std::int64_t>(left, 1 + rng.below(80));
            add_files(rng, part, disk, count, subjects, details);
            left -= count;
        }
    }
    // Unused partitions get only a placeholder description, plain ASCII and so the same in either
    // encoding.
    for (int p = partitions; p < 10; ++p) {
        cat.parts[p].described = true;
        cat.parts[p].description = "***  nicht belegt  ***";
    }
}

} // namespace mkkob
