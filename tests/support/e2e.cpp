// Helpers of the end-to-end tests; they run in the test process.
#include "tests/support/e2e.h"

#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace e2e {

// Supplies the tests with program paths, files, catalogues and names for cases. A catalogue is
// made by writing its description into a short-lived folder and running the builder on it as a
// child process. Failures here are recorded in the running test without throwing or stopping it,
// so callers go on with whatever exists. The naming functions turn free text into ASCII letters,
// digits and underscores, never an empty name.
std::string kobdir_bin() {
    return KOB_BIN_KOBDIR;
}
std::string kobstat_bin() {
    return KOB_BIN_KOBSTAT;
}
std::string koblist_bin() {
    return KOB_BIN_KOBLIST;
}
std::string mkkob_bin() {
    return KOB_BIN_MKKOB;
}

// Converts first, then puts a CR before each LF, so "a\nb" ends up as "a\r\nb". Text that already
// has CR LF would get a second CR.
std::string dos(std::string_view utf8_text) {
    std::string bytes = cp437::from_utf8(utf8_text);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. Final slashes are dropped, but a lone "/" is kept.
    std::string pattern = (base && *base) ? base : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/kobtest.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
        return;
    }
    path = buf.data();
}

// An empty path means no folder was made, so nothing is removed. The error code keeps a failed
// removal from throwing out of the destructor.
TempDir::~TempDir() {
    if (path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::filesystem::path p(path);
    std::error_code ec;
    // An error here is not reported by itself: without the folder the open fails, and the check at
    // the end reports that.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then is still seen by the check
    // below.
    f.close();
    if (!f)
        ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits at LF only, so a CR stays on its line: "a\r\nb\r\n" gives "a\r" and "b\r". A final line
// end adds no empty line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The builder runs inside tmp, which is deleted on return, so a relative dir would be resolved
// there and its files lost.
void make_catalogue(const std::string& dir, std::string_view description) {
    TempDir tmp;
    const std::string desc = tmp.file("catalogue.txt");
    write_file(desc, description);
    Result r = run(mkkob_bin(), {desc, dir}, {}, tmp.path);
    if (r.code != 0)
        ADD_FAILURE() << "mkkob failed (exit " << r.code << ")\n" << r.out << r.err;
}

// A run of other characters becomes one underscore, and only between kept ones: " a, b!" gives
// "a_b". Different texts can collide, as "a b" and "a-b" do.
std::string case_name(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128 && std::isalnum(u)) {
            if (gap && !name.empty()) {
                name += '_';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "_" : name;
}

// Keeps punctuation distinguishable where case_name would merge it: "*.C_1" gives "StarDotCUs1".
std::string spelled(std::string_view text) {
    std::string name;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '*':
            name += "Star";
            break;
        case '?':
            name += "Any";
            break;
        case '.':
            name += "Dot";
            break;
        case ' ':
            name += "Blank";
            break;
        case '\\':
            name += "Bs";
            break;
        case '_':
            name += "Us";
            break;
        case '#':
            name += "Hash";
            break;
        case '+':
            name += "Plus";
            break;
        case '/':
            name += "Slash";
            break;
        case '-':
            name += "Dash";
            break;
        case '$':
            name += "Dollar";
            break;
        case '!':
            name += "Bang";
            break;
        case ':':
            name += "Colon";
            break;
        default:
            if (u < 128 && std::isalnum(u)) {
                name += c;
            } else {
                // Works byte by byte, so a two-byte UTF-8 character gives two groups: C3 A4
                // becomes "xC3xA4".
                static const char* const HEX = "0123456789ABCDEF";
                name += std::string("x") + HEX[u >> 4] + HEX[u & 15];
            }
        }
    }
    return name.empty() ? "Empty" : name;
}

std::string worded(std::string_view text) {
    std::string name;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no blank left, find returns npos and min makes that the end of the text; at then
        // passes the end and the loop stops.
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, blank - at);
        at = blank + 1;
        while (!word.empty() && (word.back() == ',' || word.back() == ':' || word.back() == ';')) {
            word.remove_suffix(1);
        }
        // Repeated blanks and words made only of the stripped marks add no underscore.
        if (word.empty()) {
            continue;
        }
        if (!name.empty()) {
            name += '_';
        }
        const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 128 && std::isalnum(u);
        });
        // Only words with other characters are spelled out: "dir: *.* a,b" gives
        // "dir_StarDotStar_ax2Cb".
        name += plain ? std::string(word) : spelled(word);
    }
    return name.empty() ? "Empty" : name;
}

} // namespace e2e
