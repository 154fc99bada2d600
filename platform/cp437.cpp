#include "platform/cp437.h"

#include <cerrno>
#include <iconv.h>

namespace cp437 {
namespace {

// One converter per direction and thread, opened on first use and kept
// while the thread runs: a conversion writes the converter's state, so two
// threads must never share one (kobfs converts on many at once).
struct CONVERTER {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~CONVERTER() {
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }
};
thread_local CONVERTER to_utf8_cd, from_utf8_cd;

// The converter of this thread from one code to another; -1 when iconv has
// no such conversion.
iconv_t converter(CONVERTER& c, const char* to, const char* from) {
    if (c.cd == reinterpret_cast<iconv_t>(-1)) {
        c.cd = iconv_open(to, from);
    }
    return c.cd;
}

bool all_ascii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 128) {
            return false;
        }
    }
    return true;
}

// Length of the UTF-8 sequence a lead byte announces; 1 for a byte that
// starts no valid sequence, so that it is skipped alone.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

// Converts with iconv; an input sequence iconv cannot take becomes "?" and
// the conversion goes on behind it.
std::string convert(iconv_t cd, std::string_view input, bool input_is_utf8) {
    std::string out;
    out.reserve(input.size() * 2 + 8);
    char* in_ptr = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[1024];
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (in_left > 0) {
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
        out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
        if (rc != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ (no form in the target or invalid input) or EINVAL (a
        // sequence cut off at the end): one "?" for the offending character.
        std::size_t skip = 1;
        if (input_is_utf8) {
            skip = utf8_length(static_cast<unsigned char>(*in_ptr));
            if (skip > in_left) {
                skip = in_left;
            }
            // A lead byte not followed by continuation bytes is invalid on its
            // own; skip only it so the next character is not lost.
            for (std::size_t i = 1; i < skip; ++i) {
                if ((static_cast<unsigned char>(in_ptr[i]) & 0xC0) != 0x80) {
                    skip = 1;
                    break;
                }
            }
        }
        out.push_back('?');
        in_ptr += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

} // namespace

std::string to_utf8(std::string_view dos) {
    if (all_ascii(dos)) {
        return std::string(dos);
    }
    const iconv_t cd = converter(to_utf8_cd, "UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(dos);
    }
    return convert(cd, dos, false);
}

const Utf8Forms& utf8_forms() {
    static const Utf8Forms table = [] {
        Utf8Forms t{};
        for (int c = 0; c < 256; ++c) {
            const std::string u = to_utf8(std::string(1, static_cast<char>(c)));
            const std::size_t n = u.size() < 3 ? u.size() : 3;
            t.form[c][0] = static_cast<unsigned char>(n);
            for (std::size_t i = 0; i < n; ++i) {
                t.form[c][1 + i] = static_cast<unsigned char>(u[i]);
            }
        }
        return t;
    }();
    return table;
}

void append_utf8(std::string& out, std::string_view dos) {
    const Utf8Forms& table = utf8_forms();
    // Runs of ASCII are copied whole; only the upper characters are looked up.
    std::size_t from = 0;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        const auto c = static_cast<unsigned char>(dos[i]);
        if (c < 128) {
            continue;
        }
        out.append(dos.data() + from, i - from);
        const unsigned char* f = table.form[c];
        out.append(reinterpret_cast<const char*>(f + 1), f[0]);
        from = i + 1;
    }
    out.append(dos.data() + from, dos.size() - from);
}

std::string from_utf8(std::string_view utf8) {
    if (all_ascii(utf8)) {
        return std::string(utf8);
    }
    const iconv_t cd = converter(from_utf8_cd, "IBM437", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(utf8);
    }
    return convert(cd, utf8, true);
}

char upper(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') {
        return static_cast<char>(b - 'a' + 'A');
    }
    switch (b) {
    case 0x84: // ä
        return static_cast<char>(0x8E);
    case 0x94: // ö
        return static_cast<char>(0x99);
    case 0x81: // ü
        return static_cast<char>(0x9A);
    default:
        return c;
    }
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = upper(c);
    }
    return out;
}

} // namespace cp437
