// The data lines of catalogue files in their five formats, the lines of
// comparison entries, and the header lines with the masks and search texts.
#include "kobdir/output.h"

#include "kobdir/options.h"
#include "kobdir/state.h"
#include "kobdir/walk.h"
#include "lib/masks.h"
#include "lib/t_string.h"
#include "platform/console.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace output {

namespace {

// One line being built piece by piece within a width. Each piece goes in
// whole and the line is cut to the width once it is complete (LINETEXT):
// cutting every piece to what is left of the width gives the same line, at
// a test per piece. A piece made of parts is the same as its parts one after
// the other, so the writers put the parts straight into the line, without
// building them first. The line is built in one fixed buffer that holds the
// longest line any format makes.
constexpr std::size_t LINECAP = walk::LINECAP;

struct PIECES {
    char* text;
    std::size_t length = 0;
    int width = 0;
};

inline void PUTPIECE(PIECES& line, std::string_view s) {
    const std::size_t n = s.size() < LINECAP - line.length ? s.size() : LINECAP - line.length;
    std::memcpy(line.text + line.length, s.data(), n);
    line.length += n;
}

inline void put_blanks(PIECES& line, int n) {
    if (n <= 0) {
        return;
    }
    const std::size_t k = static_cast<std::size_t>(n) < LINECAP - line.length
                              ? static_cast<std::size_t>(n)
                              : LINECAP - line.length;
    std::memset(line.text + line.length, ' ', k);
    line.length += k;
}

// The line, cut to its width.
std::string_view LINETEXT(const PIECES& line) {
    const std::size_t width = line.width > 0 ? static_cast<std::size_t>(line.width) : 0;
    return std::string_view(line.text, line.length < width ? line.length : width);
}

// Padded with blanks, and cut, to exactly n characters.
inline void put_padded(PIECES& line, std::string_view text, int n) {
    const std::string_view cut = text.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n));
    PUTPIECE(line, cut);
    put_blanks(line, n - static_cast<int>(cut.size()));
}

// FSTR(value, width) in place: the digits right-aligned in width blanks.
// With zero_lead, a leading blank of the result becomes "0" (the month).
inline void put_number(PIECES& line, std::int64_t value, int width, bool zero_lead = false) {
    char field[32];
    char* end = field + sizeof field;
    char* p = end;
    std::uint64_t u =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Two digits at a time.
    static constexpr char PAIRS[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    while (u >= 100) {
        const std::size_t two = static_cast<std::size_t>(u % 100) * 2;
        u /= 100;
        *--p = PAIRS[two + 1];
        *--p = PAIRS[two];
    }
    if (u >= 10) {
        const std::size_t two = static_cast<std::size_t>(u) * 2;
        *--p = PAIRS[two + 1];
        *--p = PAIRS[two];
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (value < 0) {
        *--p = '-';
    }
    const int n = static_cast<int>(end - p);
    if (n < width) {
        const int pad = width - n < 24 ? width - n : 24;
        p -= pad;
        std::memset(p, ' ', static_cast<std::size_t>(pad));
        if (zero_lead) {
            *p = '0';
        }
        if (width - n > pad) {
            put_blanks(line, width - n - pad);
        }
    }
    PUTPIECE(line, std::string_view(p, static_cast<std::size_t>(end - p)));
}
// SIZESTR in place: 9 characters of bytes, or 6 of kilobytes and a "k".
inline void put_size(PIECES& line, std::int64_t size) {
    if (!options::OPTIONS.KBYTESON) {
        put_number(line, size, 9);
        return;
    }
    put_number(line, KILOBYTES(size), 6);
    PUTPIECE(line, "k");
}

void put_name_field(PIECES& line, const walk::RECORDSTATE& s) {
    if (options::OPTIONS.SPLITNAME) {
        put_padded(line, s.NAMEPART, 9);
        put_padded(line, s.EXTPART, 3);
    } else {
        put_padded(line, s.FILESREC.NAME, 12);
    }
}

inline void put_date(PIECES& line, std::int64_t tag, std::int64_t monat, std::int64_t jahr,
                     int yearwidth) {
    put_number(line, tag, 4);
    PUTPIECE(line, ".");
    put_number(line, monat, 2, true);
    PUTPIECE(line, ".");
    put_number(line, jahr, yearwidth);
}

std::string drive_text(const walk::RECORDSTATE& s) {
    const char letter = static_cast<char>(s.CURLAUFWERK + 64);
    return t_string::SUPCASE(std::string(1, letter)) + ":";
}

// The item of mask i in the header: the separators always shown as
// backslashes, two for a group part, one for a disk part.
std::string mask_item(int i) {
    const std::string file = masks::NAMEMASK[i] + "." + masks::EXTMASK[i];
    std::string item;
    switch (masks::MASKKIND[i]) {
    case masks::MASK_GROUP:
        item = masks::GROUPMASK[i] + "\\\\" + file;
        break;
    case masks::MASK_DISK:
        item = masks::DISKMASK[i] + "\\" + file;
        break;
    default:
        item = file;
        break;
    }
    if (walk::FASTGROUP) {
        item += "   (FASTGROUP)";
    }
    if (walk::FASTDISK) {
        item += "   (FASTDISK)";
    }
    return t_string::CAP(item);
}

std::string mask_title() {
    return lister::MASKCOUNT > 1 ? "Abfragemasken:" : "Abfragemaske:";
}

std::string search_title() {
    return options::OPTIONS.SEARCHCOUNT > 1 ? "Suchstrings:" : "Suchstring:";
}

// The header's lines go to the screen, or into a file when one is given.
void put(files::TextOut* f, const std::string& text) {
    if (f) {
        files::write(*f, text);
    } else {
        console::write(text);
    }
}

void end(files::TextOut* f) {
    if (f) {
        files::write_line(*f, "");
    } else {
        console::end_line();
    }
}

// Joins the items to LINE with two blanks. An item that would pass the width
// writes LINE first (counted, then ended) and starts the next line itself,
// unindented. Returns the line still open.
std::string wrap_items(std::string line, const std::vector<std::string>& items, int width,
                       files::TextOut* f) {
    for (const std::string& item : items) {
        if (static_cast<int>(line.size()) + 2 + static_cast<int>(item.size()) > width) {
            put(f, line);
            lister::ADDLINES(1);
            end(f);
            line = item;
        } else {
            line = t_string::CAP(line + "  " + item);
        }
    }
    return line;
}

std::vector<std::string> mask_items() {
    std::vector<std::string> items;
    for (int i = 1; i <= lister::MASKCOUNT && i <= lister::MAXMASKS; ++i) {
        items.push_back(mask_item(i));
    }
    return items;
}

std::vector<std::string> search_items() {
    std::vector<std::string> items;
    for (int j = 1; j <= options::OPTIONS.SEARCHCOUNT && j <= options::MAXSEARCH; ++j) {
        items.push_back(options::SEARCHTEXT[j]);
    }
    return items;
}

} // namespace

namespace {

// The data line of the file of s, built in its line buffer.
std::string_view build_fileline(walk::RECORDSTATE& s) {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    const KOBFILES_TYP& f = s.FILESREC;
    const std::string_view kommentar = walk::KOMMENTARTEXT(s);
    if ((o.FORMATMODE == options::FORMAT_WHERE || o.FORMATMODE == options::FORMAT_GROUP) &&
        !masks::PATHMASKS) {
        // The walk fetched no disk and group for these formats.
        walk::GETDISKINFO(f.DISK, s.CURDISKID, s.CURKURZNAME, s.CURABLAGE, s.CURLAUFWERK);
    }
    PIECES line{s.line, 0, o.MAXWIDTH};
    switch (o.FORMATMODE) {
    case options::FORMAT_COMMENT:
        put_name_field(line, s);
        PUTPIECE(line, "  ");
        PUTPIECE(line, kommentar);
        break;
    case options::FORMAT_WHERE:
        put_name_field(line, s);
        put_size(line, f.GROESSE);
        put_date(line, f.TAG, f.MONAT, f.JAHR, 2);
        PUTPIECE(line, "  ");
        put_padded(line, s.CURKURZNAME, 10);
        put_padded(line, s.CURDISKID, 22);
        put_padded(line, s.CURABLAGE, 10);
        PUTPIECE(line, "  ");
        PUTPIECE(line, drive_text(s));
        break;
    case options::FORMAT_DESCRIPTION:
        // A line of a 4DOS description file: name, one blank, description.
        PUTPIECE(line, f.NAME);
        PUTPIECE(line, " ");
        PUTPIECE(line, kommentar);
        break;
    case options::FORMAT_GROUP:
        put_name_field(line, s);
        put_size(line, f.GROESSE);
        PUTPIECE(line, "  ");
        put_padded(line, s.CURKURZNAME, 10);
        PUTPIECE(line, "  ");
        PUTPIECE(line, kommentar);
        break;
    default:
        put_name_field(line, s);
        put_size(line, f.GROESSE);
        put_date(line, f.TAG, f.MONAT, f.JAHR, 2);
        PUTPIECE(line, "  ");
        PUTPIECE(line, kommentar);
        break;
    }
    return LINETEXT(line);
}

} // namespace

std::string FILELINE() {
    return std::string(build_fileline(walk::MAINRECORD));
}

std::string_view FILELINETEXT(walk::RECORDSTATE& s) {
    return build_fileline(s);
}

void SHOWFILELINE() {
    console::write_shown(build_fileline(walk::MAINRECORD));
}

void SHOWHEADERLINES() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (!o.HEADERON) {
        return;
    }
    console::write(wrap_items(mask_title(), mask_items(), o.MAXWIDTH, nullptr));
    console::end_line();
    lister::ADDLINES(1);
    if (o.SEARCHCOUNT > 0) {
        console::write(wrap_items(search_title(), search_items(), o.MAXWIDTH, nullptr));
        lister::ADDLINES(1);
        console::end_line();
    }
    console::end_line();
    lister::ADDLINES(1);
}

void WRITEHEADERLINES(files::TextOut& f) {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (!o.HEADERON) {
        return;
    }
    // The mask line of the file wraps at 79 whatever the width of the screen,
    // and it and the empty line after it are not counted.
    files::write_line(f, wrap_items(mask_title(), mask_items(), 79, &f));
    files::write_line(f, "");
    if (o.SEARCHCOUNT > 0) {
        files::write(f, wrap_items(search_title(), search_items(), o.MAXWIDTH, &f));
        lister::ADDLINES(1);
        files::write_line(f, "");
    }
    files::write_line(f, "");
    lister::ADDLINES(1);
}

namespace {

// The line of the current comparison entry, built in the main thread's
// line buffer.
std::string_view build_entryline() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    const ENTRYREC_TYP& e = ENTRYREC;
    const files::DosDate date = files::dos_date(e.TIME);
    PIECES line{walk::MAINRECORD.line, 0, o.MAXWIDTH};
    if (o.FORMATMODE != options::FORMAT_DESCRIPTION) {
        if (o.SPLITNAME) {
            std::string namepart, extpart;
            walk::SPLITFILENAME(e.NAME, namepart, extpart);
            put_padded(line, namepart, 9);
            put_padded(line, extpart, 3);
        } else {
            // One column wider than a catalogue name.
            put_padded(line, e.NAME, 13);
        }
    }
    switch (o.FORMATMODE) {
    case options::FORMAT_COMMENT:
        PUTPIECE(line, ENTRYTEXT);
        break;
    case options::FORMAT_DESCRIPTION:
        // A line of a 4DOS description file without description.
        PUTPIECE(line, e.NAME);
        break;
    default:
        if (e.SIZE == -1) {
            // A name from a text file has no size and no date, only its text.
            PUTPIECE(line, ENTRYTEXT);
        } else {
            put_size(line, e.SIZE);
            PUTPIECE(line, "  ");
            put_date(line, date.day, date.month, date.year, 4);
            PUTPIECE(line, "  ");
        }
        break;
    }
    return LINETEXT(line);
}

} // namespace

std::string ENTRYLINE() {
    return std::string(build_entryline());
}

void SHOWENTRYLINE() {
    console::write_shown(build_entryline());
}

void WRITEENTRYLINE(files::TextOut& f) {
    files::write(f, build_entryline());
}

} // namespace output
