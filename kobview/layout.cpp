// The screen's texts, column by column.
#include "kobview/layout.h"

#include "lib/t_string.h"
#include "platform/cp437.h"

namespace layout {

namespace {

// The program's own texts are written here in UTF-8 and shown as CP437, as
// the catalogue's are.
std::string T(const char* utf8) {
    // Each CP437 character is one byte, so FIT and right can treat the byte length as the number
    // of columns. An umlaut left in UTF-8 would take two bytes and shift the columns after it.
    return cp437::from_utf8(utf8);
}

// Right-aligns text for the number columns. A text that is too long keeps its end: "12345" in 3
// columns becomes "345". The width must not be negative; the callers pass constants.
std::string right(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) {
        return text.substr(text.size() - static_cast<std::size_t>(width));
    }
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// A negative count stands for one that is not there yet and is shown as "...". Callers pass -1
// themselves when GROUPCOUNTS returns null.
std::string count_text(std::int64_t n) {
    return n < 0 ? std::string("...") : std::to_string(n);
}

// Drive numbers start at 1: 1 + 64 is the code of 'A', 3 gives "C:". A 0 is not treated specially
// and comes out as "@:".
std::string drive(std::int16_t laufwerk) {
    return t_string::SUPCASE(std::string(1, static_cast<char>(laufwerk + 64))) + ":";
}

std::string trimmed(std::string_view text) {
    return t_string::RTRIM(std::string(text));
}

// There is no default label, so a compiler can warn when a new sort order has no name here. NONE
// leaves the switch and is named after the catalogue's own order.
std::string sort_name(model::SORT s) {
    switch (s) {
    case model::SORT::NAME:
        return "Name";
    case model::SORT::SIZE:
        return T("Größe");
    case model::SORT::DATE:
        return "Datum";
    case model::SORT::COUNT:
        return "Anzahl";
    case model::SORT::NONE:
        break;
    }
    return "Katalog";
}

// A record that cannot be had gives "?" instead of a null view, so titles and rows can still be
// put together around it.
std::string group_name(int part, std::int32_t record) {
    const unsigned char* g = model::GROUPREC(part, record);
    return g != nullptr ? std::string(GROUPVIEW{g}.KURZNAME()) : std::string("?");
}

std::string disk_id(int part, std::int32_t record) {
    const unsigned char* d = model::DISKREC(part, record);
    return d != nullptr ? std::string(DISKVIEW{d}.ID()) : std::string("?");
}

// A file's line: name, size, date, and where it lies when asked.
std::string file_row(int part, std::int32_t record, bool where, int width) {
    // The widths here must agree with the FILES, SEARCH and DUPLICATES headings: 12 + 1 for the
    // name, 13 for the size, 2 blanks, then the date with 2 blanks under a heading of 12, which
    // calls for a date of 10 characters.
    const unsigned char* rec = model::FILEREC(part, record);
    if (rec == nullptr) {
        return FIT("?", width);
    }
    const FILEVIEW f{rec};
    // Twelve columns hold a full 8.3 name: eight characters, the dot and three more.
    std::string line = FIT(std::string(f.NAME()), 12) + " " +
                       right(model::SIZETEXT(f.GROESSE()), 13) + "  " +
                       model::DATETEXT(f.TAG(), f.MONAT(), f.JAHR()) + "  ";
    if (where) {
        // The group is reached through the disk, not through the file. Without a readable disk
        // both columns show "?"; with a readable disk but no readable group, the disk's ID still
        // appears.
        const unsigned char* d = model::DISKREC(part, f.DISK());
        const std::string group = d != nullptr ? group_name(part, DISKVIEW{d}.GRUPPE()) : "?";
        line += FIT(disk_id(part, f.DISK()), 20) + " " + FIT(group, 8) + "  ";
    }
    // The comment comes last because it has no fixed width: it takes what is left of the line, and
    // on a narrow screen it is the first to be cut.
    return FIT(line + std::string(f.KOMMENTAR()), width);
}

} // namespace

// Returns exactly width bytes, cut or filled with blanks, which is what lets the rows be built by
// joining cells. A width of 0 or less must be caught before the cast below, which would turn a
// negative one into a huge length.
std::string FIT(const std::string& text, int width) {
    if (width <= 0) {
        return std::string();
    }
    const auto w = static_cast<std::size_t>(width);
    return text.size() >= w ? text.substr(0, w) : text + std::string(w - text.size(), ' ');
}

// Builds the path to the current view from left to right, for example "kobview > Partition 3 >
// group > disk > file", and puts the sort order at the right edge of lists when there is room.
std::string TITLE(int width) {
    const model::VIEW& v = model::CURRENT();
    std::string t = "kobview";
    if (v.level != model::LEVEL::PARTITIONS) {
        t += " > Partition " + std::to_string(v.partition);
    }
    // Record 0 means that no group is chosen. GROUPS is left out on purpose of the levels tested:
    // there the group is still being picked, so a number left in the view must not show up in the
    // path. The disk below follows the same rule.
    if (v.group != 0 && (v.level == model::LEVEL::DISKS || v.level == model::LEVEL::FILES ||
                         v.level == model::LEVEL::FILE)) {
        // Blanks at the end of a name would otherwise leave a gap before the next " > ".
        t += " > " + trimmed(group_name(v.partition, v.group));
    }
    if (v.disk != 0 && (v.level == model::LEVEL::FILES || v.level == model::LEVEL::FILE)) {
        t += " > " + trimmed(disk_id(v.partition, v.disk));
    }
    switch (v.level) {
    case model::LEVEL::FILE:
        t += " > " + model::FILENAME(model::PARTS[v.partition], v.file);
        break;
    case model::LEVEL::SEARCH:
        // The query is kept in UTF-8, unlike the names from the catalogue, and so has to be
        // converted before it is joined to them.
        t += " > Suche: " + cp437::from_utf8(model::QUERYTEXT);
        break;
    case model::LEVEL::DUPLICATES:
        t += " > Duplikate";
        break;
    case model::LEVEL::STATISTICS:
        // Assigns instead of appending: the statistics cover all partitions, so the "Partition"
        // part added above has to go.
        t = "kobview > Statistik";
        break;
    default:
        break;
    }
    if (model::ISFILELIST(v.level) || v.level == model::LEVEL::GROUPS ||
        v.level == model::LEVEL::DISKS || v.level == model::LEVEL::PARTITIONS) {
        const std::string sort = "sortiert: " + sort_name(v.sort);
        // With a width of 80, "sortiert: Name" (14 characters) needs a path of at most 63. The
        // path is filled to 65 columns, the sort text ends at 79, and the last column stays blank.
        // At least two blanks therefore separate them; a longer path drops the sort text.
        if (static_cast<int>(t.size() + sort.size()) + 2 < width) {
            t = FIT(t, width - static_cast<int>(sort.size()) - 1) + sort;
        }
    }
    return FIT(t, width);
}

// The cell widths repeat those of ROWTEXT and file_row level by level. A width changed in one
// place must be changed in the other, or the headings no longer stand over their columns.
std::string HEADING(const model::VIEW& v, int width) {
    switch (v.level) {
    case model::LEVEL::PARTITIONS:
        // The four characters " P  " match the blank, the one-digit partition number and the two
        // blanks that start a partition's row.
        return FIT(" P  " + FIT("Bezeichnung", 44) + right("Dateien", 12) + right(T("Größe"), 18),
                   width);
    case model::LEVEL::GROUPS:
        return FIT(FIT("Gruppe", 9) + FIT("Name", 31) + right("Disks", 7) + right("Dateien", 10) +
                       right(T("Größe"), 18),
                   width);
    case model::LEVEL::DISKS:
        return FIT(FIT("Disk", 21) + FIT("Ablage", 11) + "LW  " + FIT("Datum", 12) +
                       right("Dateien", 8) + right(T("Größe"), 16),
                   width);
    case model::LEVEL::FILES:
        return FIT(FIT("Datei", 13) + right(T("Größe"), 13) + "  " + FIT("Datum", 12) + "Kommentar",
                   width);
    case model::LEVEL::SEARCH:
    case model::LEVEL::DUPLICATES:
        return FIT(FIT("Datei", 13) + right(T("Größe"), 13) + "  " + FIT("Datum", 12) +
                       FIT("Disk", 21) + FIT("Gruppe", 10) + "Kommentar",
                   width);
    case model::LEVEL::STATISTICS:
        // Eleven columns for the group cover the two-blank indent and the 9-character name of the
        // row.
        return FIT(FIT("Gruppe", 11) + right("Disks", 7) + right("Dateien", 9) +
                       right(T("Größe"), 16) + T("  Anteil an der Größe"),
                   width);
    case model::LEVEL::FILE:
        break;
    }
    return FIT("", width);
}

std::string BAR(std::int64_t value, std::int64_t largest, int width) {
    // Catches the division by zero while nothing is counted yet, and returns blanks of the full
    // width so that the row keeps its length.
    if (largest <= 0 || value <= 0 || width <= 0) {
        return std::string(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
    }
    // Half cells: a small value still shows, and none looks larger than it is.
    const std::int64_t halves = value * 2 * width / largest;
    // Each cell stands for two halves and the division drops the fraction: 3 of 8 on 10 columns is
    // 60 / 8 = 7 halves, so three full blocks, one half block and six blanks. The product is
    // formed first, so value times twice the width must fit in 64 bits.
    std::string bar(static_cast<std::size_t>(halves / 2), '\xDB'); // full block
    if (halves % 2 != 0) {
        bar += '\xDD'; // left half block
    }
    return FIT(bar, width);
}

// What a row's record and n mean depends on the view's level, so a row may only be drawn with the
// view it belongs to. Record is a partition number, a group, a disk or a file.
std::string ROWTEXT(const model::VIEW& v, const model::ROW& r, int width) {
    switch (v.level) {
    case model::LEVEL::PARTITIONS: {
        const catwalk::PARTITION& p = model::PARTS[r.record];
        return FIT(" " + std::to_string(r.record) + "  " + FIT(p.BEZEICHNUNG, 44) +
                       right(count_text(r.n), 12) + right(model::SIZETEXT(r.bytes), 18),
                   width);
    }
    case model::LEVEL::GROUPS: {
        const unsigned char* g = model::GROUPREC(v.partition, r.record);
        if (g == nullptr) {
            return FIT("?", width);
        }
        // The row already carries the files and bytes; only the number of disks has to be fetched
        // from the counts. Null means no counts for this group, shown as "...".
        const catwalk::COUNTS* c = model::GROUPCOUNTS(v.partition, r.record);
        return FIT(FIT(std::string(GROUPVIEW{g}.KURZNAME()), 9) +
                       FIT(std::string(GROUPVIEW{g}.NAME()), 31) +
                       right(count_text(c != nullptr ? c->disks : -1), 7) +
                       right(count_text(r.n), 10) + right(model::SIZETEXT(r.bytes), 18),
                   width);
    }
    case model::LEVEL::DISKS: {
        const unsigned char* d = model::DISKREC(v.partition, r.record);
        if (d == nullptr) {
            return FIT("?", width);
        }
        const DISKVIEW dv{d};
        const std::string date =
            model::DATETEXT(DISKVIEW{d}.TAG(), DISKVIEW{d}.MONAT(), DISKVIEW{d}.JAHR());
        return FIT(FIT(std::string(dv.ID()), 21) + FIT(std::string(dv.ABLAGE()), 11) +
                       FIT(drive(dv.LAUFWERK()), 4) + FIT(date, 12) + right(count_text(r.n), 8) +
                       right(model::SIZETEXT(r.bytes), 16),
                   width);
    }
    case model::LEVEL::FILES:
        return file_row(v.partition, r.record, false, width);
    case model::LEVEL::SEARCH:
    case model::LEVEL::DUPLICATES:
        return file_row(v.partition, r.record, true, width);
    case model::LEVEL::STATISTICS: {
        // Statistics mix two kinds of rows. With a negative n the row heads a partition and record
        // is its number; otherwise n is the partition and record the group in it.
        if (r.n < 0) {
            const model::PARTDATA& d = model::DATA[r.record];
            std::string line =
                "Partition " + std::to_string(r.record) + ": " + model::PARTS[r.record].BEZEICHNUNG;
            // The totals are added once the partition is counted. Until then the line has just the
            // name, so no half-finished sums are shown.
            if (d.counted) {
                line = FIT(line, 40) + " Gruppen " + std::to_string(d.total.groups) + ", Disks " +
                       std::to_string(d.total.disks) + ", Dateien " + std::to_string(d.total.files);
            }
            return FIT(line, width);
        }
        const int part = r.n;
        const catwalk::COUNTS* c = model::GROUPCOUNTS(part, r.record);
        // Bars against the largest group of all partitions, as the
        // statistics report scales them.
        std::int64_t largest = 0;
        // The maximum is taken anew from DATA for every row, so the bars rescale as soon as a
        // larger group is there. The cost is one pass over all counted groups per row.
        for (const model::PARTDATA& d : model::DATA) {
            for (const model::GROUPCOUNT& g : d.groups) {
                largest = g.counts.bytes > largest ? g.counts.bytes : largest;
            }
        }
        // The cells before the bar take 11 + 7 + 9 + 16 columns and 2 blanks, 45 in all. On a
        // narrower screen the bar gets width 0 and FIT cuts the rest.
        const int barwidth = width - 45 > 0 ? width - 45 : 0;
        return FIT("  " + FIT(group_name(part, r.record), 9) +
                       right(count_text(c != nullptr ? c->disks : -1), 7) +
                       right(count_text(c != nullptr ? c->files : -1), 9) +
                       right(model::SIZETEXT(c != nullptr ? c->bytes : -1), 16) + "  " +
                       BAR(c != nullptr ? c->bytes : 0, largest, barwidth),
                   width);
    }
    case model::LEVEL::FILE:
        break;
    }
    return FIT("", width);
}

// The lines are not fitted to a width here. Only the literals go through T; the catalogue's texts
// are joined on afterwards, since converting them as UTF-8 would spoil their CP437 bytes.
std::vector<std::string> FILELINES(const model::VIEW& v) {
    std::vector<std::string> out;
    const unsigned char* rec = model::FILEREC(v.partition, v.file);
    if (rec == nullptr) {
        out.push_back(T("Dieser Dateisatz ist im Katalog nicht lesbar."));
        return out;
    }
    const FILEVIEW f{rec};
    out.push_back("Name:       " + std::string(f.NAME()));
    out.push_back(T("Größe:      ") + model::SIZETEXT(f.GROESSE()) + " Bytes");
    out.push_back("Datum:      " + model::DATETEXT(f.TAG(), f.MONAT(), f.JAHR()));
    out.push_back("Kommentar:  " + std::string(f.KOMMENTAR()));
    out.push_back("Satz:       " + std::to_string(v.file) + " in FILES, FREI " +
                  std::to_string(f.FREI()) + ", DISK " + std::to_string(f.DISK()));
    out.push_back("Verweise:   PREV " + std::to_string(f.PREV()) + ", NEXT " +
                  std::to_string(f.NEXT()) + ", DISKPREV " + std::to_string(f.DISKPREV()) +
                  ", DISKNEXT " + std::to_string(f.DISKNEXT()));
    out.push_back("            GROUPPREV " + std::to_string(f.GROUPPREV()) + ", GROUPNEXT " +
                  std::to_string(f.GROUPNEXT()) + ", LINKFIRST " + std::to_string(f.LINKFIRST()) +
                  ", LINKNEXT " + std::to_string(f.LINKNEXT()));
    const unsigned char* d = model::DISKREC(v.partition, f.DISK());
    // The group is found through the disk record, so without it the page ends after the file's own
    // fields and the number of the missing disk.
    if (d == nullptr) {
        out.push_back(T("Disk:       (nicht lesbar, Satz ") + std::to_string(f.DISK()) + ")");
        return out;
    }
    const DISKVIEW dv{d};
    out.push_back("");
    out.push_back("Disk:       " + std::string(dv.ID()));
    out.push_back("Ablage:     " + std::string(dv.ABLAGE()));
    out.push_back("Laufwerk:   " + drive(dv.LAUFWERK()));
    out.push_back("Disk-Datum: " +
                  model::DATETEXT(DISKVIEW{d}.TAG(), DISKVIEW{d}.MONAT(), DISKVIEW{d}.JAHR()));
    const unsigned char* g = model::GROUPREC(v.partition, dv.GRUPPE());
    out.push_back("");
    // An unreadable group does not end the page, because the partition line below depends on the
    // view alone.
    if (g == nullptr) {
        out.push_back(T("Gruppe:     (nicht lesbar)"));
    } else {
        out.push_back("Gruppe:     " + std::string(GROUPVIEW{g}.KURZNAME()) + "  " +
                      std::string(GROUPVIEW{g}.NAME()));
    }
    out.push_back("Partition:  " + std::to_string(v.partition) + "  " +
                  model::PARTS[v.partition].BEZEICHNUNG);
    return out;
}

std::string STATUS(int width) {
    const model::VIEW& v = model::CURRENT();
    std::string s;
    switch (v.level) {
    case model::LEVEL::SEARCH:
        s = std::to_string(v.rows.size()) + " Treffer" +
            (model::SEARCHING ? std::string(", sucht weiter ...") : std::string());
        break;
    case model::LEVEL::DUPLICATES:
        s = std::to_string(v.rows.size()) + " Dateien in Duplikaten" +
            (model::DUPSRUNNING ? std::string(", sucht weiter ...") : std::string());
        break;
    case model::LEVEL::FILES: {
        std::int64_t bytes = 0;
        for (const model::ROW& r : v.rows) {
            // A file whose record cannot be read adds nothing to the sum but is still counted in
            // the number of rows.
            if (const unsigned char* f = model::FILEREC(v.partition, r.record)) {
                bytes += FILEVIEW{f}.GROESSE();
            }
        }
        s = std::to_string(v.rows.size()) + " Dateien, " + model::SIZETEXT(bytes) + " Bytes";
        break;
    }
    default:
        // One row takes the singular "Eintrag"; 0 and 2 or more take the plural.
        s = std::to_string(v.rows.size()) + (v.rows.size() == 1 ? " Eintrag" : T(" Einträge"));
        if (model::BUSY()) {
            s += T(", zählt ...");
        }
        break;
    }
    // The cursor counts from 0, so the first of 12 rows shows as "[1/12]". An empty list has no
    // position and would otherwise show "[1/0]".
    if (!v.rows.empty()) {
        s += "  [" + std::to_string(v.cursor + 1) + "/" + std::to_string(v.rows.size()) + "]";
    }
    return FIT(s, width);
}

std::vector<std::string> HELP() {
    // The columns line up by characters as shown, not as typed: each "\\" in the source prints as
    // one backslash, so the line with the search masks looks too long here.
    const char* const lines[] = {
        "kobview - Tasten",
        "",
        "  Pfeile, j/k       bewegen           Bild auf/ab   seitenweise",
        "  Pos1/Ende, g/G    an Anfang/Ende",
        "  Enter, Rechts, l  öffnen            Rücktaste, Links, h   zurück",
        "  /                 suchen: Masken wie bei kobdir (GRUPPE\\\\DISK\\NAME.EXT,",
        "                    * und ?, mehrere Masken), /fTEXT im Kommentar,",
        "                    /sMIN-MAX Größe (k, M), /tVON-BIS Datum (TT.MM.JJJJ)",
        "  n                 nächster Treffer, auf seiner Disk",
        "  s                 sortieren: Katalog, Name, Größe, Datum, Anzahl",
        "  d                 Duplikate (gleicher Name und Größe auf mehreren Disks)",
        "  t                 Statistik der Partitionen und Gruppen",
        "  w                 Liste als kobdir-/n-Zeilen in eine Datei schreiben",
        "  c                 Liste als CSV (RFC 4180) in eine Datei schreiben",
        "  ?, F1             diese Hilfe       q, F10        beenden",
        "",
        "  Maus: Rad rollt, Klick wählt, Doppelklick öffnet.",
        "",
        "  Eine beliebige Taste schließt die Hilfe.",
    };
    std::vector<std::string> out;
    for (const char* l : lines) {
        out.push_back(T(l));
    }
    return out;
}

} // namespace layout
