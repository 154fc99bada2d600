// The command line of kobexport.
#include "kobexport/options.h"

#include "platform/cp437.h"

#include <cstddef>

namespace options {

namespace {

// Changes only A to Z, whatever the locale; other bytes, such as umlauts, stay as they are.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// What a value option does with its value; an error text or empty.
std::string apply(char option, const std::string& value, OPTIONS& o, bool& format_given) {
    // PARSE lets only f, o and p through, so default can stand for p.
    switch (option) {
    case 'f':
        if (!FORMATNAMED(value, o.format)) {
            return "Unbekanntes Format \"" + value + "\" (sqlite, csv oder jsonl)";
        }
        format_given = true;
        return {};
    case 'o':
        // An empty output means that no -o was given, so an empty name must not pass as one.
        if (value.empty()) {
            return "Option -o braucht einen Dateinamen";
        }
        o.output = value;
        return {};
    default: // 'p'
        // The size is tested first, so value[0] exists; "10" is refused, not read as 1.
        if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
            return cp437::from_utf8("Ungültige Partition \"") + value + "\" (0 bis 9)";
        }
        // "3" sets bit 3 (8); repeating a partition changes nothing.
        o.partitions |= 1u << (value[0] - '0');
        return {};
    }
}

} // namespace

// Leaves format untouched when it returns false.
bool FORMATNAMED(const std::string& word, FORMAT& format) {
    const std::string w = lower(word);
    if (w == "sqlite") {
        format = FORMAT::SQLITE;
    } else if (w == "csv") {
        format = FORMAT::CSV;
    } else if (w == "jsonl") {
        format = FORMAT::JSONL;
    } else {
        return false;
    }
    return true;
}

bool FORMATOFNAME(const std::string& file, FORMAT& format) {
    // Searching for separators too keeps a dot in a directory name from counting: "a.db/liste"
    // stops at the slash and has no ending, while "a.b.csv" gives "csv".
    const std::size_t dot = file.find_last_of("./\\");
    if (dot == std::string::npos || file[dot] != '.') {
        return false;
    }
    const std::string ext = lower(file.substr(dot + 1));
    if (ext == "db" || ext == "sqlite" || ext == "sqlite3") {
        format = FORMAT::SQLITE;
    } else if (ext == "csv") {
        format = FORMAT::CSV;
    } else if (ext == "jsonl" || ext == "ndjson") {
        format = FORMAT::JSONL;
    } else {
        return false;
    }
    return true;
}

PARSED PARSE(const std::vector<std::string>& args) {
    PARSED r;
    OPTIONS& o = r.options;
    bool format_given = false;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        // There are no positional arguments, so a lone "-" and whatever follows "--" are errors.
        if (options_end || a.size() < 2 || a[0] != '-') {
            r.error = "Unerwartetes Argument \"" + a + "\"";
            break;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        if (a[1] == '-') {
            r.error = "Unbekannte Option \"" + a + "\"";
            break;
        }
        const char option = a[1];
        if (option != 'f' && option != 'o' && option != 'p') {
            r.error = std::string("Unbekannte Option \"-") + option + "\"";
            break;
        }
        std::string value;
        // The value may be attached (-fcsv) or be the next argument, which is skipped by ++i and
        // taken even if it begins with a dash.
        if (a.size() > 2) {
            value = a.substr(2);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            r.error = std::string("Option -") + option + " braucht einen Wert";
            break;
        }
        r.error = apply(option, value, o, format_given);
    }
    // Returning before the checks below lets --help go with -f sqlite without a file.
    if (!r.error.empty() || o.help || o.version) {
        return r;
    }
    // An explicit -f wins over the ending, wherever it stands. An unknown ending keeps the default
    // format, so the result is not tested.
    if (!format_given && !o.output.empty()) {
        FORMATOFNAME(o.output, o.format);
    }
    // Tested last, when the format is settled and -o may have come after -f.
    if (o.format == FORMAT::SQLITE && o.output.empty()) {
        r.error = "Das Format sqlite braucht eine Ausgabedatei (-o DATEI)";
    }
    return r;
}

} // namespace options
