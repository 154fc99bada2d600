// The entries of the comparison mode: a line of a name list turned into an
// entry, a name split as DOS splits it, and the directory pattern's test.
#include "kobdir/entries.h"

#include "kobdir/options.h"
#include "kobdir/output.h"
#include "lib/t_string.h"

namespace entries {

namespace {

using t_string::LTRIM;
using t_string::RTRIM;

// One part of an 8.3 name against its pattern, both filled with blanks to
// the part's width: "*" takes the rest of the part, "?" any one character.
bool part_matches(const std::string& part, const std::string& pattern, std::size_t width) {
    for (std::size_t k = 0; k < width; ++k) {
        const char p = k < pattern.size() ? pattern[k] : ' ';
        const char c = k < part.size() ? part[k] : ' ';
        if (p == '*') {
            return true;
        }
        if (p != '?' && p != c) {
            return false;
        }
    }
    return true;
}

} // namespace

NAMESPLIT split(const std::string& text) {
    NAMESPLIT s;
    const std::size_t cut = text.find_last_of("\\/:");
    std::string rest = text;
    if (cut != std::string::npos) {
        s.dir = text.substr(0, cut + 1);
        rest = text.substr(cut + 1);
    }
    const std::size_t dot = rest.find('.');
    s.name = LTRIM(RTRIM(t_string::LEFT(rest.substr(0, dot), 8)));
    s.ext = dot == std::string::npos ? std::string()
                                     : LTRIM(RTRIM(t_string::LEFT(rest.substr(dot), 4)));
    return s;
}

// Whether a directory-search result fits the name and extension patterns of
// the checked name; an empty extension pattern lets every extension pass.
bool fits(const std::string& name, const NAMESPLIT& pattern) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (!part_matches(base, pattern.name, 8)) {
        return false;
    }
    return pattern.ext.empty() || part_matches(ext, pattern.ext.substr(1), 3);
}

// Turns one line of the name list into ENTRYREC and ENTRYTEXT; false when
// the line holds no name.
bool from_line(const std::string& line) {
    const int column = options::OPTIONS.NAMECOLUMN;
    std::string l = line;
    if (column > 0) {
        l = static_cast<int>(l.size()) > column ? l.substr(static_cast<std::size_t>(column))
                                                : std::string();
    }
    l = LTRIM(RTRIM(l));
    output::ENTRYTEXT.clear();
    if (!l.empty()) {
        // The name stands in the first 12 columns; the rest travels along.
        if (l.size() > 12) {
            output::ENTRYTEXT = l.substr(12);
        }
        l = t_string::LEFT(l, 12);
    }
    if (l.find('.') == std::string::npos) {
        return false;
    }
    const NAMESPLIT s = split(l);
    output::ENTRYREC.NAME = s.name + s.ext;
    output::ENTRYREC.SIZE = -1;
    output::ENTRYREC.TIME = 0xFFFFFFFFu;
    return true;
}

} // namespace entries
