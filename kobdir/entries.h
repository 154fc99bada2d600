#pragma once
// Where the comparison mode's entries come from: the lines of a name list
// and the files that a directory pattern finds.
#include <string>

namespace entries {

// A name split as DOS splits it: directory part up to the last separator,
// name before the first dot (8 characters at most), extension from that dot
// on (4 at most, the dot included).
struct NAMESPLIT {
    std::string dir, name, ext;
};
NAMESPLIT split(const std::string& text);

// Whether a directory-search result fits the name and extension patterns of
// the checked name; an empty extension pattern lets every extension pass.
bool fits(const std::string& name, const NAMESPLIT& pattern);

// Turns one line of the name list into ENTRYREC and ENTRYTEXT; false when
// the line holds no name.
bool from_line(const std::string& line);

} // namespace entries
