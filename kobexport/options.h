#pragma once
// The command line of kobexport, in GNU form (getopt_long): -f/--format
// FORMAT, -o/--output FILE ("-" is standard output), -p/--partition N
// (repeatable), -h/--help, --version. Values joined (-fcsv, --format=csv) or
// as the next word; "--" ends the options, and no operand is taken. The
// format is -f's, else the one the output file's extension names (an
// extension naming none is an error); standard output is CSV by default.
#include <string>
#include <vector>

namespace options {

enum class FORMAT { SQLITE, CSV, JSONL };

struct OPTIONS {
    FORMAT format = FORMAT::CSV;
    std::string output;      // empty: standard output (also for -o -)
    unsigned partitions = 0; // bit p set: partition p named with -p
    bool help = false;
    bool version = false;
};

struct PARSED {
    OPTIONS options;
    std::string error; // one line without the program name; empty when valid
};

// The format named by a FORMAT value of -f, or by the output file's
// extension (.db, .sqlite, .sqlite3, .csv, .jsonl, .ndjson, any case);
// false when it names none.
bool FORMATNAMED(const std::string& word, FORMAT& format);
bool FORMATOFNAME(const std::string& file, FORMAT& format);

PARSED PARSE(const std::vector<std::string>& args);

} // namespace options
