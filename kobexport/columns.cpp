// The columns of a record's fields.
#include "kobexport/columns.h"

namespace columns {

namespace {

constexpr std::size_t LINEWIDTH = 100;
constexpr std::string_view INDENT = "    ";

std::string lower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// One declaration behind the others, on a line of its own once the line
// would grow past LINEWIDTH.
void add(std::string& out, std::size_t& line, const std::string& declaration) {
    if (!out.empty() && out.size() - line + 1 + declaration.size() <= LINEWIDTH) {
        out += ' ';
    } else {
        if (!out.empty()) {
            out += '\n';
        }
        line = out.size();
        out += INDENT;
    }
    out += declaration;
}

} // namespace

std::string DECLARE(FIELDS fields) {
    const PLAN plan = PLANOF(fields);
    std::string out;
    std::size_t line = 0; // where the current line starts
    for (int k = 0; k < plan.count; ++k) {
        const COLUMN& c = plan.column[k];
        switch (c.what) {
        case WHAT::NUMBER:
            add(out, line, lower(fields[c.field].name) + " INTEGER,");
            break;
        case WHAT::TEXT:
            add(out, line, lower(fields[c.field].name) + " TEXT,");
            break;
        case WHAT::DATE:
            add(out, line, "date TEXT,");
            break;
        }
    }
    if (!out.empty()) {
        out += '\n';
    }
    return out;
}

} // namespace columns
