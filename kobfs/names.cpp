// Names of entries: escaping and telling equal names apart.
#include "kobfs/names.h"

#include <unordered_set>

namespace names {

namespace {

bool needs_escape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
}

void escape(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The name with ~n before its extension (the part from the last dot that is
// not its first character), or at its end.
std::string suffixed(const std::string& name, unsigned n) {
    const std::size_t dot = name.rfind('.');
    const std::string mark = "~" + std::to_string(n);
    if (dot == std::string::npos || dot == 0) {
        return name + mark;
    }
    return name.substr(0, dot) + mark + name.substr(dot);
}

} // namespace

std::string SHOWN(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    text = text.substr(0, end);
    if (text.empty()) {
        return "_";
    }
    std::string out;
    out.reserve(text.size());
    if (text == "." || text == "..") {
        for (std::size_t i = 0; i < text.size(); ++i) {
            escape(out, '.');
        }
        return out;
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (needs_escape(c)) {
            escape(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

void UNIQUE(std::vector<std::string>& shown, const std::vector<std::string>& reserved) {
    // Every name of the directory as it stands, so that no suffixed name can
    // meet one that comes later.
    std::unordered_set<std::string> taken(reserved.begin(), reserved.end());
    for (const std::string& name : shown) {
        taken.insert(name);
    }
    std::unordered_set<std::string> used(reserved.begin(), reserved.end());
    for (std::string& name : shown) {
        if (used.insert(name).second) {
            continue;
        }
        unsigned n = 2;
        std::string other = suffixed(name, n);
        while (taken.count(other) != 0) {
            other = suffixed(name, ++n);
        }
        taken.insert(other);
        used.insert(other);
        name = std::move(other);
    }
}

} // namespace names
