// Writing a file list out.
#include "kobview/writeout.h"

#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/files.h"

namespace writeout {

namespace {

// The lister's date piece: day in four places, month with a leading zero,
// the year as stored.
std::string lister_date(FILEVIEW f) {
    // A month below 10 comes back with a leading blank, which is turned into a zero: day 5, month
    // 3, year 91 gives "   5.03.91".
    std::string month = t_string::FSTR(f.MONAT(), 2);
    if (!month.empty() && month[0] == ' ') {
        month[0] = '0';
    }
    return t_string::FSTR(f.TAG(), 4) + "." + month + "." + t_string::FSTR(f.JAHR(), 2);
}

// Cuts as well as fills, so the result is exactly n bytes and the columns after it stay in place.
std::string padded(std::string_view text, std::size_t n) {
    std::string s(text.substr(0, n));
    s.resize(n, ' ');
    return s;
}

} // namespace

std::string NLINE(const unsigned char* filerec) {
    const FILEVIEW f{filerec};
    // Name 12, size 9, date 10 and two blanks take 33 columns, which leaves 46 of the 79 for the
    // comment.
    std::string line = padded(f.NAME(), 12) + t_string::FSTR(f.GROESSE(), 9) + lister_date(f) +
                       "  " + std::string(f.KOMMENTAR());
    // The lister's default width.
    if (line.size() > 79) {
        // The cut counts bytes, which are characters only while the line is CP437; TEXT therefore
        // converts to UTF-8 afterwards.
        line.resize(79);
    }
    return line;
}

std::string CSVFIELD(const std::string& utf8) {
    // These four characters are ASCII and cannot occur inside a multi-byte UTF-8 character, so a
    // search by bytes is enough. A field such as 3" disk becomes "3"" disk".
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        return utf8;
    }
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

std::string TEXT(const model::VIEW& v, FORMAT format) {
    std::string out;
    const bool dos = console::mode() == console::Mode::dos;
    if (format == FORMAT::CSV) {
        // These eight names must stay in the order of fields[] below. The line is already UTF-8
        // and goes out even when the view has no rows.
        out += "Name,Größe,Datum,Kommentar,Disk,Ablage,Laufwerk,Gruppe\r\n";
    }
    for (const model::ROW& r : v.rows) {
        const unsigned char* rec = model::FILEREC(v.partition, r.record);
        if (rec == nullptr) {
            // A row without a record is left out altogether; the rows after it are still written.
            continue;
        }
        if (format == FORMAT::LINES) {
            const std::string line = NLINE(rec);
            out += dos ? line + "\r\n" : cp437::to_utf8(line) + "\n";
            continue;
        }
        const FILEVIEW f{rec};
        // The group is reached only through the disk, so a missing disk leaves its own columns and
        // the group's empty. The row keeps its eight fields either way.
        const unsigned char* d = model::DISKREC(v.partition, f.DISK());
        const unsigned char* g =
            d != nullptr ? model::GROUPREC(v.partition, DISKVIEW{d}.GRUPPE()) : nullptr;
        std::string drive;
        if (d != nullptr) {
            // Drive 1 gives 65, the letter A, and so "A:"; drive 3 gives "C:".
            drive =
                t_string::SUPCASE(std::string(1, static_cast<char>(DISKVIEW{d}.LAUFWERK() + 64))) +
                ":";
        }
        const std::string fields[] = {
            std::string(f.NAME()),
            std::to_string(f.GROESSE()),
            model::DATETEXT(f.TAG(), f.MONAT(), f.JAHR()),
            std::string(f.KOMMENTAR()),
            d != nullptr ? t_string::RTRIM(std::string(DISKVIEW{d}.ID())) : std::string(),
            d != nullptr ? t_string::RTRIM(std::string(DISKVIEW{d}.ABLAGE())) : std::string(),
            drive,
            g != nullptr ? t_string::RTRIM(std::string(GROUPVIEW{g}.KURZNAME())) : std::string(),
        };
        bool first = true;
        for (const std::string& field : fields) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += CSVFIELD(cp437::to_utf8(field));
        }
        out += "\r\n";
    }
    return out;
}

int WRITE(const model::VIEW& v, FORMAT format, const std::string& utf8_path) {
    // Only a file list has records to write (the list asked for may be gone:
    // a catalogue file that shrank while it was being finished closes its
    // partition).
    if (!model::ISFILELIST(v.level)) {
        return doserror::DISK_READ;
    }
    // The text is complete before the file is created, so no view record is read while the file is
    // being written.
    const std::string text = TEXT(v, format);
    files::TextOut out;
    const int rc = files::create_text(out, cp437::from_utf8(utf8_path));
    if (rc != 0) {
        return rc;
    }
    files::write(out, text);
    return files::close_text(out);
}

} // namespace writeout
