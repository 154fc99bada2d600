// The directory search: a directory's regular files as DOS lists them (8.3 names, DOS times).
#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace files {
namespace {

bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                   ? 1
                             : (c >= 0xC2 && c <= 0xDF) ? 2
                             : (c >= 0xE0 && c <= 0xEF) ? 3
                             : (c >= 0xF0 && c <= 0xF4) ? 4
                                                        : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A Linux file name as DOS sees it: CP437, upper case. A name that is no
// UTF-8 is taken as CP437 bytes already.
std::string dos_name(const std::string& linux_name) {
    return cp437::upper(valid_utf8(linux_name) ? cp437::from_utf8(linux_name) : linux_name);
}

bool valid_dos_char(unsigned char c) {
    if (c <= 32 || c == 127) {
        return false;
    }
    static const std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

bool valid_83(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) {
        return false;
    }
    if (dot != std::string::npos && ext.empty()) {
        return false;
    }
    for (unsigned char c : base + ext) {
        if (!valid_dos_char(c)) {
            return false;
        }
    }
    return true;
}

// The characters a short name may keep: blanks and dots go, anything else
// a short name cannot hold becomes "_".
std::string short_part(const std::string& text, std::size_t max) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == max) {
            break;
        }
        if (c == ' ' || c == '.') {
            continue;
        }
        out.push_back(valid_dos_char(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

// The short name of a long name with tail number n: BASE~n.EXT, at most 8
// characters before the dot.
std::string fitted_name(const std::string& name, int n) {
    std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string tail = "~" + std::to_string(n);
    std::size_t keep = std::min<std::size_t>(6, 8 - tail.size());
    std::string out = short_part(base, keep);
    if (out.empty()) {
        out = "_";
    }
    out += tail;
    std::string short_ext = short_part(ext, 3);
    if (!short_ext.empty()) {
        out += "." + short_ext;
    }
    return out;
}

std::uint32_t dos_time(std::time_t mtime) {
    std::tm local{};
    if (!::localtime_r(&mtime, &local)) {
        return (1u << 5 | 1u) << 16;
    }
    int year = local.tm_year + 1900;
    if (year < 1980) {
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00, the earliest DOS time
    }
    if (year > 2107) {
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    }
    std::uint32_t date = static_cast<std::uint32_t>(year - 1980) << 9 |
                         static_cast<std::uint32_t>(local.tm_mon + 1) << 5 |
                         static_cast<std::uint32_t>(local.tm_mday);
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
    std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour) << 11 |
                         static_cast<std::uint32_t>(local.tm_min) << 5 |
                         static_cast<std::uint32_t>(seconds / 2);
    return date << 16 | time;
}

} // namespace

int list_directory(std::string_view dos_dir, std::vector<DirEntry>& entries) {
    entries.clear();
    std::string dir = ".";
    if (!dos_dir.empty()) {
        paths::Resolved r = paths::resolve_existing(dos_dir);
        if (r.error != 0) {
            return doserror::PATH_NOT_FOUND; // the directory of a search is a path
        }
        dir = r.path;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        int err = errno;
        return err == ENOENT || err == ENOTDIR ? doserror::PATH_NOT_FOUND : dos_error(err);
    }
    struct Found {
        std::string linux_name;
        DirEntry entry;
    };
    std::vector<Found> found;
    std::string prefix = dir.back() == '/' ? dir : dir + "/";
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        struct stat st;
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        DirEntry entry;
        entry.name = dos_name(name);
        entry.size = st.st_size > 2147483647 ? 2147483647 : static_cast<std::int32_t>(st.st_size);
        entry.time = dos_time(st.st_mtime);
        found.push_back(Found{name, entry});
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.linux_name < b.linux_name; });

    // Valid short names keep theirs; a long name takes the first free tail
    // number, so that two long names never end up as one entry. Each stem
    // remembers the number it tried last, so a thousand long names that
    // begin alike cost no more than a thousand that do not.
    std::set<std::string> taken;
    for (const Found& f : found) {
        if (valid_83(f.entry.name)) {
            taken.insert(f.entry.name);
        }
    }
    std::map<std::string, int> next_tail;
    for (Found& f : found) {
        if (valid_83(f.entry.name)) {
            continue;
        }
        const std::string long_name = f.entry.name;
        // The fitted name depends only on this key and the number.
        const std::string key = fitted_name(long_name, 1);
        int& n = next_tail.emplace(key, 1).first->second;
        for (;; ++n) {
            std::string candidate = fitted_name(long_name, n);
            if (taken.insert(candidate).second) {
                f.entry.name = candidate;
                ++n;
                break;
            }
        }
    }
    entries.reserve(found.size());
    for (Found& f : found) {
        entries.push_back(std::move(f.entry));
    }
    return 0;
}

} // namespace files
