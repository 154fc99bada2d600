// The reader of the catalogue description: one line at a time, a keyword and
// fields separated by bars, every text turned from UTF-8 into CP437.
#include "tools/mkkob.h"

#include "platform/cp437.h"

#include <charconv>
#include <cstdio>

namespace mkkob {

namespace {

// Cuts the description into lines and turns each into a change of the catalogue. parse_description
// isolates the keyword and hands the rest to Reader::line, which splits it at the bars, decodes
// the texts and appends to the current partition. A disk attaches to the newest group and a file
// to the newest disk, so the order of the lines carries the structure. The first bad line stops
// the reading with file name and line number, while what earlier lines stored stays in the
// catalogue. encode_field goes the other way and writes CP437 text with the escapes that
// decode_field undoes.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the same characters, so it lives only as long as the text behind it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Gives -1 for a character that is no hex digit; decode_field uses the same -1 for a digit missing
// at the end of the text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Splits at every bar that no backslash escapes ("\|" is a bar inside a
// field, "\\" a backslash, so "\\|" is a backslash and a separator).
std::vector<std::string_view> split_fields(std::string_view rest) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // The escaped pair is only stepped over here, not shortened. The field keeps its
        // backslashes, and decode_field resolves them later.
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '|' || rest[i + 1] == '\\')) {
            ++i;
        } else if (rest[i] == '|') {
            fields.push_back(trim(rest.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last field is added even when it is empty, so n separators give n + 1 fields and "a |"
    // yields "a" and "".
    fields.push_back(trim(rest.substr(start)));
    return fields;
}

// Converts a run of literal UTF-8 text; a character that has no CP437 form,
// or bytes that are no UTF-8, would become "?" and are refused instead.
bool convert_literal(std::string_view utf8, std::string& out, std::string& error) {
    // Two escapes in a row, or one at the start of a field, leave an empty run between them.
    if (utf8.empty()) {
        return true;
    }
    std::string dos = cp437::from_utf8(utf8);
    // A "?" the user typed is legitimate, so the marks are counted on both sides: "Wer?" has one
    // in and one out and passes, while a replaced character leaves one more in the output.
    std::size_t marks_in = 0, marks_out = 0;
    for (char c : utf8) {
        marks_in += c == '?';
    }
    for (char c : dos) {
        marks_out += c == '?';
    }
    if (marks_in != marks_out) {
        error = "text \"" + std::string(utf8) +
                "\" holds a character without a CP437 form or bytes that are no UTF-8 "
                "(write the byte as \\xNN)";
        return false;
    }
    out += dos;
    return true;
}

bool parse_int(std::string_view s, long long lo, long long hi, long long& value) {
    if (s.empty()) {
        return false;
    }
    const char* first = s.data();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over
    // first.
    if (*first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // The number must reach the end of the text, so "12a" is refused. A number outside lo..hi also
    // returns false but has already been written to value.
    return ec == std::errc() && end == s.data() + s.size() && value >= lo && value <= hi;
}

// DD.MM.YYYY; the three numbers are stored as written (any int16), so that a
// test can also give a date KOB would never store.
bool parse_date(std::string_view s, File& f) {
    std::size_t a = s.find('.');
    if (a == std::string_view::npos) {
        return false;
    }
    std::size_t b = s.find('.', a + 1);
    if (b == std::string_view::npos) {
        return false;
    }
    long long d = 0, m = 0, y = 0;
    // The third number takes everything after the second dot, so a further dot makes parse_int
    // fail. The fields of f are set only once all three numbers are good.
    if (!parse_int(s.substr(0, a), -32768, 32767, d) ||
        !parse_int(s.substr(a + 1, b - a - 1), -32768, 32767, m) ||
        !parse_int(s.substr(b + 1), -32768, 32767, y)) {
        return false;
    }
    f.TAG = static_cast<std::int16_t>(d);
    f.MONAT = static_cast<std::int16_t>(m);
    f.JAHR = static_cast<std::int16_t>(y);
    return true;
}

// A drive letter (A is 1) or a drive number.
bool parse_drive(std::string_view s, std::int16_t& drive) {
    if (s.size() == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
        // Clearing bit 0x20 turns a small letter into its capital: 'c' is 99, becomes 67, and 67 -
        // 65 + 1 gives drive 3.
        drive = static_cast<std::int16_t>((s[0] & ~0x20) - 'A' + 1);
        return true;
    }
    // "C:" is read again as "C"; by the same route "5:" counts as the number 5.
    if (s.size() == 2 && s[1] == ':') {
        return parse_drive(s.substr(0, 1), drive);
    }
    long long v = 0;
    if (!parse_int(s, -32768, 32767, v)) {
        return false;
    }
    drive = static_cast<std::int16_t>(v);
    return true;
}

// What has to survive from one line to the next: the catalogue being filled, the current partition
// and the message of the last failure. Groups, disks and files that come before the first
// partition line go to partition 0.
struct Reader {
    Catalogue& cat;
    int partition = 0;
    std::string error;

    Partition& part() { return cat.parts[partition]; }

    // Returns false so that a caller can store the message and leave in one return statement.
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }

    // Decodes before it measures, so cap counts CP437 bytes: an umlaut or a \xNN takes one place,
    // however long it is in the description.
    bool field(std::string_view raw, const char* what, std::size_t cap, std::string& out) {
        out.clear();
        std::string why;
        if (!decode_field(raw, out, why)) {
            return fail(std::string(what) + ": " + why);
        }
        if (out.size() > cap) {
            return fail(std::string(what) + " \"" + std::string(raw) + "\" is " +
                        std::to_string(out.size()) + " characters long, at most " +
                        std::to_string(cap) + " fit");
        }
        return true;
    }

    // Runs before a keyword touches f[0] and the other required fields; the callers rely on &&
    // stopping there when fields are missing.
    bool count(const std::vector<std::string_view>& f, std::size_t lo, std::size_t hi,
               const char* form) {
        if (f.size() < lo || f.size() > hi) {
            return fail(std::string(f.size() < lo ? "too few" : "too many") + " fields, expected " +
                        form + (f.size() > hi ? " (a bar in a text is \\|)" : ""));
        }
        return true;
    }

    bool partition_digit(std::string_view s, int& p) {
        if (s.size() != 1 || s[0] < '0' || s[0] > '9') {
            return fail("partition \"" + std::string(s) + "\" is no digit 0..9");
        }
        p = s[0] - '0';
        return true;
    }

    // Serves both "partition" with a description and "partinfo", so a partition may get its text
    // from one of them, once. A "partition" line without a description does not come here and may
    // be repeated to go back to a partition.
    bool describe(int p, std::string_view raw) {
        std::string text;
        if (!field(raw, "partition description", CAP_BEZEICHNUNG, text)) {
            return false;
        }
        if (cat.parts[p].described) {
            return fail("partition " + std::to_string(p) + " is described twice");
        }
        cat.parts[p].described = true;
        cat.parts[p].description = text;
        return true;
    }

    bool line(std::string_view keyword, std::string_view rest) {
        std::vector<std::string_view> f;
        // split_fields would make one empty field out of an empty rest. Skipping it keeps f empty,
        // which the nopartinfo test needs and which lets count report missing fields.
        if (!rest.empty()) {
            f = split_fields(rest);
        }
        if (keyword == "partition") {
            if (!count(f, 1, 2, "partition D [| DESCRIPTION]") ||
                !partition_digit(f[0], partition)) {
                return false;
            }
            return f.size() < 2 || describe(partition, f[1]);
        }
        if (keyword == "partinfo") {
            // The digit goes into a local variable, so partinfo describes a partition without
            // making it the current one.
            int p = 0;
            return count(f, 2, 2, "partinfo D | DESCRIPTION") && partition_digit(f[0], p) &&
                   describe(p, f[1]);
        }
        if (keyword == "nopartinfo") {
            if (!f.empty()) {
                return fail("nopartinfo takes no fields");
            }
            cat.partinfo = false;
            return true;
        }
        if (keyword == "group") {
            // The group is built aside and appended only after its fields have been decoded, so a
            // refused line adds no half-filled entry. Disk and file work the same way.
            Group g;
            if (!count(f, 1, 2, "group KURZNAME | NAME") ||
                !field(f[0], "KURZNAME", CAP_KURZNAME, g.KURZNAME) ||
                (f.size() > 1 && !field(f[1], "group NAME", CAP_GROUP_NAME, g.NAME))) {
                return false;
            }
            part().has_files = true;
            part().groups.push_back(std::move(g));
            return true;
        }
        if (keyword == "disk") {
            Disk d;
            if (part().groups.empty()) {
                return fail("disk before the first group of partition " +
                            std::to_string(partition));
            }
            if (!count(f, 1, 3, "disk ID | DRIVE | ABLAGE") ||
                !field(f[0], "disk ID", CAP_ID, d.ID)) {
                return false;
            }
            // An empty drive field, as in "disk ID | | ABLAGE", leaves LAUFWERK at the default of
            // Disk.
            if (f.size() > 1 && !f[1].empty() && !parse_drive(f[1], d.LAUFWERK)) {
                return fail("drive \"" + std::string(f[1]) + "\" is no letter and no number");
            }
            if (f.size() > 2 && !field(f[2], "ABLAGE", CAP_ABLAGE, d.ABLAGE)) {
                return false;
            }
            // Disks refer to their group by its index within the partition. The test for an empty
            // group list above keeps this from becoming -1.
            d.group = static_cast<std::int32_t>(part().groups.size() - 1);
            part().disks.push_back(std::move(d));
            return true;
        }
        if (keyword == "file") {
            File fl;
            if (part().disks.empty()) {
                return fail("file before the first disk of partition " + std::to_string(partition));
            }
            if (!count(f, 3, 4, "file NAME | SIZE | DATE | COMMENT") ||
                !field(f[0], "file NAME", CAP_FILE_NAME, fl.NAME)) {
                return false;
            }
            long long size = 0;
            if (!parse_int(f[1], INT32_MIN, INT32_MAX, size)) {
                return fail("size \"" + std::string(f[1]) + "\" is no int32 number");
            }
            fl.GROESSE = static_cast<std::int32_t>(size);
            if (!parse_date(f[2], fl)) {
                return fail("date \"" + std::string(f[2]) + "\" is not DD.MM.YYYY");
            }
            if (f.size() > 3 && !field(f[3], "comment", CAP_KOMMENTAR, fl.KOMMENTAR)) {
                return false;
            }
            // The file belongs to the disk added last in this partition, even if lines for another
            // partition stood in between.
            fl.disk = static_cast<std::int32_t>(part().disks.size() - 1);
            part().files.push_back(std::move(fl));
            return true;
        }
        return fail("unknown keyword \"" + std::string(keyword) + "\"");
    }
};

} // namespace

bool decode_field(std::string_view raw, std::string& out, std::string& error) {
    // Literal text is converted run by run because the bytes from escapes are CP437 already and
    // must not pass through the UTF-8 conversion. In "a\x81b" the runs "a" and "b" are converted
    // and byte 0x81 goes in between unchanged. Output is appended to out, which the caller has to
    // empty first.
    std::size_t literal = 0; // start of the pending literal run
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            continue;
        }
        const char c = raw[i + 1];
        if (c != '|' && c != '\\' && c != 's' && c != 'x') {
            continue; // any other backslash stands for itself
        }
        if (!convert_literal(raw.substr(literal, i - literal), out, error)) {
            return false;
        }
        if (c == 'x') {
            const int hi = i + 2 < raw.size() ? hex_value(raw[i + 2]) : -1;
            const int lo = i + 3 < raw.size() ? hex_value(raw[i + 3]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x needs two hex digits (a backslash before x is \\\\x)";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            // Moves to the second digit, and the loop's own step goes past it. For "\x41" the
            // digits 4 and 1 give 65, the letter A.
            i += 3;
        } else {
            // "\s" stands for a blank at the edge of a field, where trim would remove a plain one
            // before it got here.
            out += c == 's' ? ' ' : c;
            i += 1;
        }
        literal = i + 1;
    }
    return convert_literal(raw.substr(literal), out, error);
}

std::string encode_field(std::string_view dos_text) {
    std::string out;
    for (std::size_t i = 0; i < dos_text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(dos_text[i]);
        // Blanks at either end are written as "\s"; inner blanks stay as they are.
        const bool edge = i == 0 || i + 1 == dos_text.size();
        if (c == '|') {
            out += "\\|";
        } else if (c == '\\') {
            // A backslash needs escaping only where it would start an escape.
            const bool last = i + 1 == dos_text.size();
            const unsigned char n = last ? 0 : static_cast<unsigned char>(dos_text[i + 1]);
            // In "C:\DOS" the backslash stays single, but in "\sys" it is doubled, or it would
            // read back as a blank. Before a last blank it is doubled too, because that blank
            // becomes "\s" and the pair would otherwise read as a backslash and an s. The same
            // goes for a control byte, which becomes "\xNN".
            const bool plain =
                last || (n > 32 && n < 127 && n != '|' && n != '\\' && n != 's' && n != 'x') ||
                (n == ' ' && i + 2 < dos_text.size());
            out += plain ? "\\" : "\\\\";
        } else if (c == ' ' && edge) {
            out += "\\s";
        } else if (c < 32 || c == 127 || c == '\t') {
            char buf[8];
            // A raw line feed would end the line in parse_description, so control bytes are
            // written in hex: byte 10 becomes "\x0A".
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c >= 128) {
            out += cp437::to_utf8(dos_text.substr(i, 1));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool parse_description(std::string_view text, const std::string& file_name, Catalogue& cat,
                       std::string& error) {
    Reader r{cat, 0, {}};
    std::size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        // On a last line without a line feed this lands beyond the text and ends the loop.
        pos = end + 1;
        // Blank lines and comments are counted too, so the number in a message matches the line in
        // the file.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = trim(line);
        // "#" starts a comment only as the first character that is not blank; further along it is
        // part of the text.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t k = 0;
        while (k < line.size() && line[k] >= 'a' && line[k] <= 'z') {
            ++k;
        }
        std::string_view keyword = line.substr(0, k);
        std::string_view rest = line.substr(k);
        bool ok;
        // A keyword is small letters followed by a blank or the end of the line, so "disk1",
        // "disk|A" and "Disk" are all refused here.
        if (keyword.empty() || (!rest.empty() && !is_blank(rest.front()))) {
            std::size_t word = line.find_first_of(" \t|");
            ok = r.fail("unknown keyword \"" + std::string(line.substr(0, word)) + "\"");
        } else {
            ok = r.line(keyword, trim(rest));
        }
        if (!ok) {
            error = file_name + ":" + std::to_string(number) + ": " + r.error;
            return false;
        }
    }
    return true;
}

} // namespace mkkob
