// DOS text files read line by line (to Ctrl+Z, any line end, 255 bytes) and their lines' code.
#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

constexpr std::size_t MAX_LINE = 255;
constexpr std::size_t READ_PIECE = 64 * 1024;
// The lines of a pipe kept for reading it again (a template used once per group).
constexpr std::size_t KEEP_MAX = 1024 * 1024;
constexpr char CTRL_Z = 26;

// Whether a byte is there to take, reading the next piece when the buffer is
// used up. Nothing from the first Ctrl+Z on is ever taken.
bool more(TextIn& file) {
    if (file.pos < file.buffer.size()) {
        return true;
    }
    if (file.at_end || file.fd < 0) {
        return false;
    }
    file.buffer.resize(READ_PIECE);
    file.pos = 0;
    for (;;) {
        ssize_t n = ::read(file.fd, file.buffer.data(), file.buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.buffer.clear();
            process::fatal_io(doserror::DISK_READ, file.name);
        }
        file.buffer.resize(static_cast<std::size_t>(n));
        break;
    }
    if (file.buffer.empty()) {
        file.at_end = true;
        return false;
    }
    if (const void* z = std::memchr(file.buffer.data(), CTRL_Z, file.buffer.size())) {
        file.buffer.resize(
            static_cast<std::size_t>(static_cast<const char*>(z) - file.buffer.data()));
        file.at_end = true;
    }
    return file.pos < file.buffer.size();
}

} // namespace

int start_text(TextIn& file, int fd, std::string_view name) {
    file.fd = fd;
    file.name = std::string(name);
    file.seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    file.open = true;
    return 0;
}
int open_text(TextIn& file, std::string_view dos_path) {
    close_text(file);
    int fd = -1;
    struct stat st;
    int error = open_for_reading(dos_path, fd, st, true);
    if (error != 0) {
        return error;
    }
    return start_text(file, fd, dos_path);
}

bool read_line(TextIn& file, std::string& line) {
    if (!file.open) {
        return false;
    }
    if (file.replay < file.kept.size()) {
        std::size_t end = file.kept.find('\n', file.replay);
        line.assign(file.kept, file.replay, end - file.replay);
        file.replay = end + 1;
        return true;
    }
    if (!more(file)) {
        return false;
    }
    line.clear();
    while (more(file)) {
        const char* begin = file.buffer.data() + file.pos;
        const std::size_t left = file.buffer.size() - file.pos;
        // The first CR or LF in one pass: a search for each of them alone
        // would read on to the end of the buffer for every line.
        const char* const end = begin + left;
        const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        const std::size_t piece = static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            stop = nullptr;
        }
        if (line.size() < MAX_LINE) {
            line.append(begin, std::min(piece, MAX_LINE - line.size()));
        }
        file.pos += piece;
        if (stop) {
            ++file.pos;
            if (*stop == '\r' && more(file) && file.buffer[file.pos] == '\n') {
                ++file.pos;
            }
            break;
        }
    }
    if (!file.seekable && file.kept_whole) {
        if (file.kept.size() + line.size() + 1 <= KEEP_MAX) {
            file.kept += line;
            file.kept += '\n';
            file.replay = file.kept.size();
        } else {
            file.kept_whole = false;
            // Swapped out: an empty string assigned would keep the storage.
            std::string().swap(file.kept);
            file.replay = 0;
        }
    }
    return true;
}

void rewind_text(TextIn& file) {
    if (!file.open) {
        return;
    }
    if (!file.seekable) {
        if (!file.kept_whole) {
            process::fatal_io(doserror::DISK_READ, file.name);
        }
        file.replay = 0;
        return;
    }
    if (::lseek(file.fd, 0, SEEK_SET) != 0) {
        process::fatal_io(doserror::DISK_READ, file.name);
    }
    file.buffer.clear();
    file.pos = 0;
    file.at_end = false;
}

void close_text(TextIn& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    file = TextIn{};
}

namespace {

// A UTF-8 checker that takes its input in pieces.
struct Utf8Scan {
    int need = 0;             // continuation bytes still to come
    unsigned char low = 0x80; // range of the next continuation byte
    unsigned char high = 0xBF;
    bool valid = true;
    bool non_ascii = false;

    void take(unsigned char c) {
        if (need > 0) {
            if (c < low || c > high) {
                valid = false;
                return;
            }
            --need;
            low = 0x80;
            high = 0xBF;
            return;
        }
        if (c < 0x80) {
            return;
        }
        non_ascii = true;
        // The lead byte sets the range of the first continuation byte, which
        // keeps out overlong forms, surrogates and code points past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            valid = false;
        }
    }
    bool utf8_text() const { return valid && need == 0 && non_ascii; }
};

bool utf8_with_non_ascii(std::string_view text) {
    Utf8Scan scan;
    for (unsigned char c : text) {
        scan.take(c);
        if (!scan.valid) {
            return false;
        }
    }
    return scan.utf8_text();
}

// A line cut at the line limit may end inside a character: that piece goes.
std::string_view without_cut_character(std::string_view line) {
    if (line.size() < MAX_LINE) {
        return line;
    }
    std::size_t lead = line.size();
    std::size_t back = 0;
    while (lead > 0 && back < 4 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++back;
    }
    if (lead == 0) {
        return line;
    }
    const unsigned char c = static_cast<unsigned char>(line[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const std::size_t present = line.size() - (lead - 1);
    return length > present ? line.substr(0, lead - 1) : line;
}

} // namespace

TextCode text_code(std::string_view dos_path) {
    // A pipe is not opened here: a writer waiting for its reader would take
    // this open for the reader and see it go again.
    const paths::Resolved r = paths::resolve_existing(dos_path);
    struct stat first;
    if (r.error != 0 || ::stat(r.path.c_str(), &first) != 0) {
        return TextCode::cp437;
    }
    if (!S_ISREG(first.st_mode) && !S_ISDIR(first.st_mode)) {
        return TextCode::by_line;
    }
    int fd = -1;
    struct stat st;
    if (open_for_reading(dos_path, fd, st) != 0) {
        return TextCode::cp437;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return TextCode::by_line;
    }
    Utf8Scan scan;
    char buffer[64 * 1024];
    bool reading = true;
    while (reading && scan.valid) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            scan.valid = false; // the read proper reports the error
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t i = 0; i < n && scan.valid; ++i) {
            if (buffer[i] == CTRL_Z) {
                reading = false;
                break;
            }
            scan.take(static_cast<unsigned char>(buffer[i]));
        }
    }
    ::close(fd);
    return scan.utf8_text() ? TextCode::utf8 : TextCode::cp437;
}

std::string decode_line(TextCode code, std::string_view line) {
    if (code == TextCode::cp437) {
        return std::string(line);
    }
    const std::string_view whole = without_cut_character(line);
    if (code == TextCode::by_line && !utf8_with_non_ascii(whole)) {
        return std::string(line);
    }
    return cp437::from_utf8(whole);
}

} // namespace files
