// The pieces of an exported row.
#include "kobexport/rows.h"

#include "platform/cp437.h"

#include <charconv>
#include <cstring>

namespace rows {

namespace {

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Two decimal digits of 0..99.
void two(char* to, int value) {
    to[0] = static_cast<char>('0' + value / 10);
    to[1] = static_cast<char>('0' + value % 10);
}

} // namespace

bool APPENDDATE(std::string& out, std::int16_t tag, std::int16_t monat, std::int16_t jahr) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (jahr < 1 || jahr > 9999 || monat < 1 || monat > 12 || tag < 1) {
        return false;
    }
    const int last = days[monat - 1] + (monat == 2 && leap(jahr) ? 1 : 0);
    if (tag > last) {
        return false;
    }
    char iso[10] = {0, 0, 0, 0, '-', 0, 0, '-', 0, 0};
    two(iso, jahr / 100);
    two(iso + 2, jahr % 100);
    two(iso + 5, monat);
    two(iso + 8, tag);
    out.append(iso, sizeof iso);
    return true;
}

std::string ISODATE(std::int16_t tag, std::int16_t monat, std::int16_t jahr) {
    std::string out;
    APPENDDATE(out, tag, monat, jahr);
    return out;
}

void APPENDNUMBER(std::string& out, std::int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

namespace {

// What each byte of a CP437 text asks of a row format, looked up once per
// byte: the UTF-8 form of the upper half, and whether the byte makes a CSV
// field need quotes or must be escaped in a JSON string.
constexpr unsigned char UPPER = 1;
constexpr unsigned char CSVQUOTE = 2;
constexpr unsigned char JSONESCAPE = 4;
constexpr unsigned char QUOTE = 8; // the double quote, doubled in a quoted CSV field

struct BYTES {
    unsigned char of[256];
    const unsigned char (*form)[4]; // cp437::utf8_forms()
};

const BYTES& bytes() {
    static const BYTES t = [] {
        BYTES b{};
        b.form = cp437::utf8_forms().form;
        for (int c = 0; c < 256; ++c) {
            b.of[c] = c >= 128 ? UPPER : 0;
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) {
                b.of[c] |= JSONESCAPE;
            }
        }
        for (const unsigned char c : {',', '"', '\r', '\n'}) {
            b.of[c] |= CSVQUOTE;
        }
        b.of[static_cast<unsigned char>('"')] |= QUOTE;
        return b;
    }();
    return t;
}

// The classes of all bytes of a text together.
unsigned classes(const BYTES& b, std::string_view dos) {
    unsigned all = 0;
    for (const char c : dos) {
        all |= b.of[static_cast<unsigned char>(c)];
    }
    return all;
}

// Eight bytes of a text at a time: a byte from 128 up shows in its top bit,
// a byte equal to c as a zero in x ^ c.
constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t TOPS = 0x8080808080808080ULL;

// The top bit of each of the eight bytes of x that equals c.
std::uint64_t holds(std::uint64_t x, unsigned char c) {
    const std::uint64_t v = x ^ (ONES * c);
    return (v - ONES) & ~v & TOPS;
}

// The classes that matter to CSV of a text.
unsigned csvclasses(const BYTES& b, std::string_view dos) {
    std::uint64_t upper = 0, quotes = 0, breaks = 0;
    std::size_t i = 0;
    for (; i + 8 <= dos.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, dos.data() + i, 8);
        upper |= x & TOPS;
        quotes |= holds(x, '"');
        breaks |= holds(x, ',') | holds(x, '\r') | holds(x, '\n');
    }
    unsigned all = (upper ? UPPER : 0) | (quotes ? QUOTE | CSVQUOTE : 0) | (breaks ? CSVQUOTE : 0);
    return all | classes(b, dos.substr(i));
}

// Texts are converted in pieces of at most this many bytes, each through a
// buffer on the stack that holds its longest form.
constexpr std::size_t STEP = 256;

} // namespace

void PREPARE() {
    bytes();
}

std::size_t TOUTF8(char* to, std::string_view dos) {
    const BYTES& b = bytes();
    char* p = to;
    for (const char ch : dos) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 128) {
            *p++ = ch;
            continue;
        }
        const unsigned char* f = b.form[c];
        for (unsigned i = 1; i <= f[0]; ++i) {
            *p++ = static_cast<char>(f[i]);
        }
    }
    return static_cast<std::size_t>(p - to);
}

namespace {

bool masking = false;

bool holds_control(std::string_view dos) {
    for (const char ch : dos) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            return true;
        }
    }
    return false;
}

void append_csv(std::string& out, std::string_view dos);

} // namespace

void MASKCONTROLS(bool on) {
    masking = on;
}

void APPENDCSV(std::string& out, std::string_view dos) {
    if (!masking || !holds_control(dos)) {
        append_csv(out, dos);
        return;
    }
    std::string shown(dos);
    for (char& c : shown) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            c = '?';
        }
    }
    append_csv(out, shown);
}

namespace {

void append_csv(std::string& out, std::string_view dos) {
    const BYTES& b = bytes();
    const unsigned all = csvclasses(b, dos);
    const bool quote =
        (all & CSVQUOTE) != 0 || (!dos.empty() && (dos.front() == ' ' || dos.back() == ' '));
    if (!(all & (UPPER | QUOTE))) {
        // As it stands, in quotes where it needs them.
        if (quote) {
            out.push_back('"');
        }
        out.append(dos);
        if (quote) {
            out.push_back('"');
        }
        return;
    }
    if (quote) {
        out.push_back('"');
    }
    char buf[STEP * 3];
    for (std::size_t at = 0; at < dos.size(); at += STEP) {
        const std::string_view piece = dos.substr(at, STEP);
        char* p = buf;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // Eight bytes that are neither upper characters nor quotes go
            // across as they are.
            while (i + 8 <= piece.size()) {
                std::uint64_t x;
                std::memcpy(&x, piece.data() + i, 8);
                if ((x & TOPS) | holds(x, '"')) {
                    break;
                }
                std::memcpy(p, &x, 8);
                p += 8;
                i += 8;
            }
            if (i == piece.size()) {
                break;
            }
            const char ch = piece[i];
            const auto c = static_cast<unsigned char>(ch);
            if (c < 128) {
                *p++ = ch;
                if (ch == '"') {
                    *p++ = '"';
                }
                continue;
            }
            const unsigned char* f = b.form[c];
            for (unsigned k = 1; k <= f[0]; ++k) {
                *p++ = static_cast<char>(f[k]);
            }
        }
        out.append(buf, static_cast<std::size_t>(p - buf));
    }
    if (quote) {
        out.push_back('"');
    }
}

} // namespace

void APPENDJSON(std::string& out, std::string_view dos) {
    static const char hex[] = "0123456789abcdef";
    const BYTES& b = bytes();
    out.push_back('"');
    if (!(classes(b, dos) & (UPPER | JSONESCAPE))) {
        out.append(dos);
        out.push_back('"');
        return;
    }
    char buf[STEP * 6];
    for (std::size_t at = 0; at < dos.size(); at += STEP) {
        const std::string_view piece = dos.substr(at, STEP);
        char* p = buf;
        for (const char ch : piece) {
            const auto c = static_cast<unsigned char>(ch);
            if (!(b.of[c] & JSONESCAPE)) {
                const unsigned char* f = b.form[c];
                for (unsigned i = 1; i <= f[0]; ++i) {
                    *p++ = static_cast<char>(f[i]);
                }
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"':
            case '\\':
                *p++ = ch;
                break;
            case '\n':
                *p++ = 'n';
                break;
            case '\r':
                *p++ = 'r';
                break;
            case '\t':
                *p++ = 't';
                break;
            case '\b':
                *p++ = 'b';
                break;
            case '\f':
                *p++ = 'f';
                break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[c >> 4];
                *p++ = hex[c & 15];
            }
        }
        out.append(buf, static_cast<std::size_t>(p - buf));
    }
    out.push_back('"');
}

} // namespace rows
