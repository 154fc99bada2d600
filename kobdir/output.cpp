// The data lines of catalogue files in their five formats, the lines of
// comparison entries, and the header lines with the masks and search texts.
#include "kobdir/output.h"

#include "kobdir/lister.h"
#include "kobdir/masks.h"
#include "kobdir/options.h"
#include "kobdir/walk.h"
#include "lib/t_string.h"
#include "platform/console.h"

#include <string>
#include <vector>

namespace output {

namespace {

// One line being built piece by piece within a width: each piece is cut to
// what is left, so the line never passes the width whatever its pieces.
struct PIECES {
    std::string text;
    int left = 0;
};

void PUTPIECE(PIECES& line, const std::string& s) {
    if (line.left <= 0) {
        return;
    }
    if (static_cast<int>(s.size()) > line.left) {
        line.text += s.substr(0, static_cast<std::size_t>(line.left));
        line.left = 0;
    } else {
        line.text += s;
        line.left -= static_cast<int>(s.size());
    }
}

// Padded with blanks, and cut, to exactly n characters.
std::string padded(const std::string& text, int n) {
    const std::string cut = t_string::LEFT(text, n);
    return cut + t_string::SPACE(n - static_cast<int>(cut.size()));
}

std::string name_field() {
    if (options::OPTIONS.SPLITNAME) {
        return padded(walk::NAMEPART, 9) + padded(walk::EXTPART, 3);
    }
    return padded(walk::FILESREC.NAME, 12);
}

// The month in two digits: " 3" becomes "03".
std::string month_text(std::int64_t month) {
    std::string text = t_string::FSTR(month, 2);
    if (!text.empty() && text[0] == ' ') {
        text[0] = '0';
    }
    return text;
}

std::string date_text() {
    const KOBFILES_TYP& f = walk::FILESREC;
    return t_string::FSTR(f.TAG, 4) + "." + month_text(f.MONAT) + "." + t_string::FSTR(f.JAHR, 2);
}

std::string drive_text() {
    const char letter = static_cast<char>(walk::CURLAUFWERK + 64);
    return t_string::SUPCASE(std::string(1, letter)) + ":";
}

// The item of mask i in the header: the separators always shown as
// backslashes, two for a group part, one for a disk part.
std::string mask_item(int i) {
    const std::string file = masks::NAMEMASK[i] + "." + masks::EXTMASK[i];
    std::string item;
    switch (masks::MASKKIND[i]) {
    case 2:
        item = masks::GROUPMASK[i] + "\\\\" + file;
        break;
    case 1:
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
    for (int i = 1; i <= lister::MASKCOUNT && i <= 20; ++i) {
        items.push_back(mask_item(i));
    }
    return items;
}

std::vector<std::string> search_items() {
    std::vector<std::string> items;
    for (int j = 1; j <= options::OPTIONS.SEARCHCOUNT && j <= 20; ++j) {
        items.push_back(options::SEARCHTEXT[j]);
    }
    return items;
}

} // namespace

std::string FILELINE() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    const KOBFILES_TYP& f = walk::FILESREC;
    if ((o.FORMATMODE == 2 || o.FORMATMODE == 4) && !masks::PATHMASKS) {
        // The walk fetched no disk and group for these formats.
        walk::GETDISKINFO(f.DISK, walk::CURDISKID, walk::CURKURZNAME, walk::CURABLAGE,
                          walk::CURLAUFWERK);
    }
    PIECES line;
    line.left = o.MAXWIDTH;
    switch (o.FORMATMODE) {
    case 1:
        PUTPIECE(line, name_field());
        PUTPIECE(line, "  " + f.KOMMENTAR);
        break;
    case 2:
        PUTPIECE(line, name_field());
        PUTPIECE(line, lister::SIZESTR(f.GROESSE));
        PUTPIECE(line, date_text());
        PUTPIECE(line, "  " + padded(walk::CURKURZNAME, 10));
        PUTPIECE(line, padded(walk::CURDISKID, 22));
        PUTPIECE(line, padded(walk::CURABLAGE, 10));
        PUTPIECE(line, "  " + drive_text());
        break;
    case 3:
        // A line of a 4DOS description file: name, one blank, description.
        PUTPIECE(line, f.NAME + " " + f.KOMMENTAR);
        break;
    case 4:
        PUTPIECE(line, name_field());
        PUTPIECE(line, lister::SIZESTR(f.GROESSE));
        PUTPIECE(line, "  " + padded(walk::CURKURZNAME, 10));
        PUTPIECE(line, "  " + f.KOMMENTAR);
        break;
    default:
        PUTPIECE(line, name_field());
        PUTPIECE(line, lister::SIZESTR(f.GROESSE));
        PUTPIECE(line, date_text());
        PUTPIECE(line, "  " + f.KOMMENTAR);
        break;
    }
    return line.text;
}

void SHOWFILELINE() {
    console::write(FILELINE());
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

std::string ENTRYLINE() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    const ENTRYREC_TYP& e = ENTRYREC;
    // DOS packed date in the upper word: year - 1980, month, day.
    const int day = static_cast<int>((e.TIME >> 16) & 31);
    const int month = static_cast<int>((e.TIME >> 21) & 15);
    const int year = static_cast<int>((e.TIME >> 25) & 127) + 1980;
    PIECES line;
    line.left = o.MAXWIDTH;
    if (o.FORMATMODE != 3) {
        if (o.SPLITNAME) {
            std::string namepart, extpart;
            walk::SPLITFILENAME(e.NAME, namepart, extpart);
            PUTPIECE(line, padded(namepart, 9) + padded(extpart, 3));
        } else {
            // One column wider than a catalogue name.
            PUTPIECE(line, padded(e.NAME, 13));
        }
    }
    switch (o.FORMATMODE) {
    case 1:
        PUTPIECE(line, ENTRYTEXT);
        break;
    case 3:
        // A line of a 4DOS description file without description.
        PUTPIECE(line, e.NAME);
        break;
    default:
        if (e.SIZE == -1) {
            // A name from a text file has no size and no date, only its text.
            PUTPIECE(line, ENTRYTEXT);
        } else {
            PUTPIECE(line, lister::SIZESTR(e.SIZE) + "  ");
            PUTPIECE(line, t_string::FSTR(day, 4) + "." + month_text(month) + "." +
                               t_string::FSTR(year, 4) + "  ");
        }
        break;
    }
    return line.text;
}

void SHOWENTRYLINE() {
    console::write(ENTRYLINE());
}

void WRITEENTRYLINE(files::TextOut& f) {
    files::write(f, ENTRYLINE());
}

} // namespace output
