#include "platform/paths.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/process.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace paths {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// a to z upper-cased; every other byte as it is.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The upper-casing of DOS names (cp437::upper) for a Linux name stored as
// UTF-8: a to z and the UTF-8 forms of the three umlauts.
constexpr std::string_view LOWER_UTF8[] = {"ä", "ö", "ü"};
constexpr std::string_view UPPER_UTF8[] = {"Ä", "Ö", "Ü"};

std::string fold_utf8(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') {
            out.push_back(ascii_upper(c));
            ++i;
            continue;
        }
        bool done = false;
        for (int k = 0; k < 3 && !done; ++k) {
            if (name.compare(i, LOWER_UTF8[k].size(), LOWER_UTF8[k]) == 0) {
                out += UPPER_UTF8[k];
                i += LOWER_UTF8[k].size();
                done = true;
            }
        }
        if (!done) {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return name;
    }
    if (dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

// A component of at most this many letters is looked for by its case forms
// (at most 16 of them) instead of by reading the directory.
constexpr std::size_t FORMLETTERS = 4;

// The places of the letters of a component; false when it holds a byte
// that is no ASCII.
bool ascii_letter_places(const std::string& component, std::vector<std::size_t>& at) {
    at.clear();
    for (std::size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            at.push_back(i);
        }
    }
    return true;
}

// The names that fold to an ASCII component are its case forms, and in byte
// order the form with a capital at a letter comes before the one without:
// counting through the forms, the first letter the highest bit and a set
// bit a small letter, gives them in byte order. The first that exists, or
// empty. Reading a large directory (/tmp, a home directory) costs far more
// than a few failing lookups.
std::string first_case_form(const std::string& dir, const std::string& component,
                            const std::vector<std::size_t>& at) {
    const std::size_t letters = at.size();
    std::string form = component;
    for (unsigned mask = 0; mask < (1u << letters); ++mask) {
        for (std::size_t k = 0; k < letters; ++k) {
            char& c = form[at[k]];
            const bool small = (mask >> (letters - 1 - k)) & 1u;
            const char capital = ascii_upper(c);
            c = small ? static_cast<char>(capital - 'A' + 'a') : capital;
        }
        if (form != component && exists(join(dir, form))) {
            return form;
        }
    }
    return std::string();
}

// Finds one component in a directory: as the user wrote it (written, when
// known), exactly as given, as its UTF-8 form, then case-insensitively
// (first match in byte order). Empty when none.
std::string find_component(const std::string& dir, const std::string& component,
                           const std::string& written = std::string()) {
    if (!written.empty() && written != component && exists(join(dir, written))) {
        return written;
    }
    std::string as_utf8 = cp437::to_utf8(component);
    if (exists(join(dir, component))) {
        return component;
    }
    if (as_utf8 != component && exists(join(dir, as_utf8))) {
        return as_utf8;
    }
    if (std::vector<std::size_t> at;
        ascii_letter_places(component, at) && at.size() <= FORMLETTERS) {
        return first_case_form(dir, component, at);
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return std::string();
    }
    std::string folded437 = cp437::upper(component);
    std::string folded_utf8 = fold_utf8(as_utf8);
    std::string best;
    bool found = false;
    while (dirent* entry = ::readdir(d)) {
        // Folding keeps a name's length in bytes: a name of another length
        // cannot match, and most of a large directory is passed by so.
        const std::size_t length = std::strlen(entry->d_name);
        if (length != component.size() && length != as_utf8.size()) {
            continue;
        }
        std::string name(entry->d_name, length);
        if (name == "." || name == "..") {
            continue;
        }
        if (cp437::upper(name) != folded437 && fold_utf8(name) != folded_utf8) {
            continue;
        }
        if (!found || name < best) {
            best = name;
            found = true;
        }
    }
    ::closedir(d);
    return best;
}

struct Split {
    std::string base; // Linux directory the components start from
    std::vector<std::string> components;
    // The user's spelling of the first components, where it is known.
    std::vector<std::string> written;
    bool trailing_separator = false;
    bool drive_unmapped = false;
};

// The spelling of prefer_spelling, split as a path is.
Split spelling;

Split split_components(std::string_view dos_path);

// The user's spelling of the leading components of s: as far as s starts
// from the same place and its components are the upper-cased ones of the
// spelling.
void take_spelling(Split& s) {
    if (spelling.components.empty() || spelling.base != s.base) {
        return;
    }
    for (std::size_t i = 0; i < s.components.size() && i < spelling.components.size(); ++i) {
        if (cp437::upper(spelling.components[i]) != s.components[i]) {
            return;
        }
        s.written.push_back(spelling.components[i]);
    }
}

std::string written_at(const Split& s, std::size_t i) {
    return i < s.written.size() ? s.written[i] : std::string();
}

Split split(std::string_view dos_path) {
    Split s = split_components(dos_path);
    take_spelling(s);
    return s;
}

Split split_components(std::string_view dos_path) {
    Split s;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        const char letter = ascii_upper(rest[0]);
        std::string variable = std::string("KOB_DRIVE_") + letter;
        s.base = process::env(variable.c_str());
        if (s.base.empty()) {
            s.drive_unmapped = true;
        }
        rest.remove_prefix(2);
    } else if (!rest.empty() && is_separator(rest[0])) {
        s.base = "/";
    }
    std::string current;
    for (char c : rest) {
        if (is_separator(c)) {
            if (!current.empty()) {
                s.components.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        s.components.push_back(current);
    }
    s.trailing_separator = !rest.empty() && is_separator(rest.back());
    return s;
}

// Directories found by a search without regard to case: a program resolves
// the same catalogue directory for each of its files, and a search reads the
// whole directory or tries up to 16 names. A directory that is gone since is
// searched for again.
struct FOUNDDIR {
    std::string dir, component, found;
};
std::vector<FOUNDDIR> found_dirs;

std::string find_directory(const std::string& dir, const std::string& component,
                           const std::string& written) {
    // The user's spelling and the exact name come first, as in find_component.
    if (!written.empty() && written != component && exists(join(dir, written))) {
        return written;
    }
    if (exists(join(dir, component))) {
        return component;
    }
    for (std::size_t i = 0; i < found_dirs.size(); ++i) {
        const FOUNDDIR& f = found_dirs[i];
        if (f.dir == dir && f.component == component) {
            if (is_directory(join(dir, f.found))) {
                return f.found;
            }
            found_dirs.erase(found_dirs.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    std::string found = find_component(dir, component, written);
    // Only what a search found is kept; an exact name costs one stat.
    if (!found.empty() && found != component && is_directory(join(dir, found)) &&
        found_dirs.size() < 64) {
        found_dirs.push_back(FOUNDDIR{dir, component, found});
    }
    return found;
}

// Walks the directories before the last component; a missing path when one
// of them is missing or no directory.
Resolved walk_directories(const Split& s, std::size_t count) {
    Resolved r;
    r.path = s.base;
    // A drive mapped to a directory that is not there is a missing path.
    if (!r.path.empty() && !is_directory(r.path)) {
        return Resolved{std::string(), doserror::PATH_NOT_FOUND};
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string found = find_directory(r.path, s.components[i], written_at(s, i));
        if (found.empty() || !is_directory(join(r.path, found))) {
            return Resolved{std::string(), doserror::PATH_NOT_FOUND};
        }
        r.path = join(r.path, found);
    }
    return r;
}

} // namespace

Resolved resolve_existing(std::string_view dos_path) {
    Split s = split(dos_path);
    if (s.drive_unmapped) {
        return Resolved{std::string(), doserror::PATH_NOT_FOUND};
    }
    if (s.components.empty()) {
        if (dos_path.empty()) {
            return Resolved{std::string(), doserror::FILE_NOT_FOUND};
        }
        // "X:" or "\": the directory itself.
        if (!s.base.empty() && !is_directory(s.base)) {
            return Resolved{std::string(), doserror::PATH_NOT_FOUND};
        }
        return Resolved{s.base.empty() ? std::string(".") : s.base, 0};
    }
    Resolved r = walk_directories(s, s.components.size() - 1);
    if (r.error != 0) {
        return r;
    }
    std::string found =
        find_component(r.path, s.components.back(), written_at(s, s.components.size() - 1));
    if (found.empty()) {
        return Resolved{std::string(),
                        s.trailing_separator ? doserror::PATH_NOT_FOUND : doserror::FILE_NOT_FOUND};
    }
    r.path = join(r.path, found);
    if (s.trailing_separator) {
        if (!is_directory(r.path)) {
            return Resolved{std::string(), doserror::PATH_NOT_FOUND};
        }
        r.path += "/";
    }
    return r;
}

ForCreate resolve_for_create(std::string_view dos_path) {
    Split s = split(dos_path);
    if (s.drive_unmapped || s.components.empty() || s.trailing_separator) {
        return ForCreate{std::string(), std::string(), std::string(), doserror::PATH_NOT_FOUND};
    }
    Resolved r = walk_directories(s, s.components.size() - 1);
    if (r.error != 0) {
        return ForCreate{std::string(), std::string(), std::string(), r.error};
    }
    ForCreate c;
    c.dir = r.path.empty() ? std::string(".") : r.path;
    const std::string& given = s.components.back();
    const std::string as_utf8 = cp437::to_utf8(given);
    const std::string found = find_component(r.path, given);
    if (found == given || found == as_utf8) {
        c.name = found;
    } else {
        c.name = as_utf8;
        c.other_case = found;
    }
    return c;
}

void prefer_spelling(std::string_view written) {
    spelling = split_components(written);
    if (spelling.drive_unmapped) {
        spelling = Split{};
    }
}

std::string dir_prefix(std::string_view dir) {
    std::string out(dir);
    if (out.empty()) {
        return out;
    }
    char last = out.back();
    if (last == '\\' || last == '/' || last == ':') {
        return out;
    }
    out += out.find('\\') == std::string::npos ? "/" : "\\";
    return out;
}

std::string_view base_name(std::string_view dos_path) {
    const std::size_t cut = dos_path.find_last_of("\\/:");
    return cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
}

} // namespace paths
