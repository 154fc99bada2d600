// The command line of kobexport, read by getopt_long.
#include "kobexport/options.h"

#include "platform/cp437.h"

#include <cstddef>
#include <getopt.h>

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

constexpr int VERSION_OPTION = 256;

// "+": the first operand ends the options, so that it is the one reported;
// ":": a missing value is told apart from an unknown option.
const char* const SHORT_OPTIONS = "+:hf:o:p:";
const struct option LONG_OPTIONS[] = {
    {"format", required_argument, nullptr, 'f'},       {"output", required_argument, nullptr, 'o'},
    {"partition", required_argument, nullptr, 'p'},    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION_OPTION}, {nullptr, 0, nullptr, 0},
};

// The option as the user wrote it: a long one as its word (without a value
// after "="), a short one as "-" and its letter.
std::string option_word(const char* word, int letter) {
    const std::string w = word ? word : "";
    if (w.compare(0, 2, "--") == 0) {
        return w.substr(0, w.find('='));
    }
    return std::string("-") + static_cast<char>(letter);
}

// What a value option does with its value; an error text or empty.
std::string apply(int option, const std::string& value, OPTIONS& o, bool& format_given) {
    switch (option) {
    case 'f':
        if (!FORMATNAMED(value, o.format)) {
            return "Unbekanntes Format \"" + value + "\" (sqlite, csv oder jsonl)";
        }
        format_given = true;
        return {};
    case 'o':
        if (value.empty()) {
            return "Option -o braucht einen Dateinamen";
        }
        // "-" is standard output, as for most Unix tools; ./- names a file.
        o.output = value == "-" ? std::string() : value;
        return {};
    default: // 'p'
        if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
            return cp437::from_utf8("Ungültige Partition \"") + value + "\" (0 bis 9)";
        }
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
    // getopt_long reads a C argument vector and may reorder it: a copy.
    std::vector<std::string> words = args;
    words.insert(words.begin(), "kobexport");
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    opterr = 0; // the messages are the program's own, in German
    optind = 0; // a fresh scan, also on a second call
    for (;;) {
        const int c = getopt_long(argc, argv.data(), SHORT_OPTIONS, LONG_OPTIONS, nullptr);
        if (c == -1) {
            break;
        }
        const char* word = optind - 1 >= 1 && optind - 1 < argc ? argv[optind - 1] : nullptr;
        if (c == '?') {
            r.error = "Unbekannte Option \"" +
                      (optopt == 0 ? std::string(word ? word : "") : option_word(word, optopt)) +
                      "\"";
            return r;
        }
        if (c == ':') {
            r.error = "Option " + option_word(word, optopt) + " braucht einen Wert";
            return r;
        }
        if (c == 'h') {
            o.help = true;
        } else if (c == VERSION_OPTION) {
            o.version = true;
        } else {
            r.error = apply(c, optarg ? optarg : "", o, format_given);
            if (!r.error.empty()) {
                return r;
            }
        }
    }
    if (optind < argc) {
        r.error = "Unerwartetes Argument \"" + std::string(argv[optind]) + "\"";
        return r;
    }
    if (o.help || o.version) {
        return r;
    }
    // Standard output takes CSV unless told otherwise; a file's extension
    // must name its format, so that list.xyz is not silently CSV.
    if (!format_given && !o.output.empty() && !FORMATOFNAME(o.output, o.format)) {
        r.error = "Kein Format zu \"" + o.output +
                  "\": -f sqlite, csv oder jsonl, oder die Endung .db, .sqlite, .sqlite3, "
                  ".csv, .jsonl oder .ndjson";
        return r;
    }
    if (o.format == FORMAT::SQLITE && o.output.empty()) {
        r.error = "Das Format sqlite braucht eine Ausgabedatei (-o DATEI)";
    }
    return r;
}

} // namespace options
