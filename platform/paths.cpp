#include "platform/paths.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/process.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace paths {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The upper-casing of DOS names: a to z and the three umlauts, in both the
// CP437 form and the UTF-8 form, since a Linux name may be stored either way.
struct Fold {
    std::string lower437, upper437;
    std::string lower_utf8[3], upper_utf8[3];
};

const Fold& fold_table() {
    static const Fold fold = [] {
        Fold f;
        f.lower437 = cp437::from_utf8("äöü");
        f.upper437 = cp437::from_utf8("ÄÖÜ");
        const char* lower[3] = {"ä", "ö", "ü"};
        const char* upper[3] = {"Ä", "Ö", "Ü"};
        for (int i = 0; i < 3; ++i) {
            f.lower_utf8[i] = lower[i];
            f.upper_utf8[i] = upper[i];
        }
        return f;
    }();
    return fold;
}

std::string fold_cp437(std::string_view name) {
    const Fold& f = fold_table();
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            continue;
        }
        std::size_t k = f.lower437.find(c);
        if (k != std::string::npos) {
            c = f.upper437[k];
        }
    }
    return out;
}

std::string fold_utf8(std::string_view name) {
    const Fold& f = fold_table();
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
            ++i;
            continue;
        }
        bool done = false;
        for (int k = 0; k < 3 && !done; ++k) {
            if (name.compare(i, f.lower_utf8[k].size(), f.lower_utf8[k]) == 0) {
                out += f.upper_utf8[k];
                i += f.lower_utf8[k].size();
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

// Finds one component in a directory: exactly as given, as its UTF-8 form,
// then case-insensitively (first match in byte order). Empty when none.
std::string find_component(const std::string& dir, const std::string& component) {
    std::string as_utf8 = cp437::to_utf8(component);
    if (exists(join(dir, component))) {
        return component;
    }
    if (as_utf8 != component && exists(join(dir, as_utf8))) {
        return as_utf8;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return std::string();
    }
    std::string folded437 = fold_cp437(component);
    std::string folded_utf8 = fold_utf8(as_utf8);
    std::string best;
    bool found = false;
    while (dirent* entry = ::readdir(d)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (fold_cp437(name) != folded437 && fold_utf8(name) != folded_utf8) {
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
    bool trailing_separator = false;
    bool drive_unmapped = false;
};

Split split(std::string_view dos_path) {
    Split s;
    std::string_view rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        char letter = rest[0] >= 'a' ? static_cast<char>(rest[0] - 'a' + 'A') : rest[0];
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
        std::string found = find_component(r.path, s.components[i]);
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
    std::string found = find_component(r.path, s.components.back());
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

Resolved resolve_for_create(std::string_view dos_path) {
    Split s = split(dos_path);
    if (s.drive_unmapped || s.components.empty() || s.trailing_separator) {
        return Resolved{std::string(), doserror::PATH_NOT_FOUND};
    }
    Resolved r = walk_directories(s, s.components.size() - 1);
    if (r.error != 0) {
        return r;
    }
    std::string found = find_component(r.path, s.components.back());
    // A new name is written the way Linux names are written, in UTF-8.
    r.path = join(r.path, found.empty() ? cp437::to_utf8(s.components.back()) : found);
    return r;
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

} // namespace paths
