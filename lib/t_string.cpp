// Text helpers on CP437 byte strings; every result is cut to 255 characters.
#include "lib/t_string.h"

#include "platform/cp437.h"

#include <cstdint>
#include <utility>

namespace t_string {

std::string CAP(std::string text) {
    if (text.size() > MAXLEN) {
        text.resize(MAXLEN);
    }
    return text;
}

std::string LEFT(const std::string& source, int anzahl) {
    if (anzahl <= 0) {
        return std::string();
    }
    // substr stops at the end of the source by itself, so an anzahl beyond its length gives the
    // whole text.
    return CAP(source.substr(0, static_cast<std::size_t>(anzahl)));
}

std::string RIGHT(const std::string& source, int anzahl) {
    if (anzahl <= 0) {
        return std::string();
    }
    const auto n = static_cast<std::size_t>(anzahl);
    // Without this case source.size() - n would wrap below zero, and substr would throw.
    if (n >= source.size()) {
        return CAP(source);
    }
    // CAP drops characters from the end, so with anzahl above 255 the result is the first 255 of
    // the last anzahl characters.
    return CAP(source.substr(source.size() - n));
}

// Removes loeschen characters from position on, then inserts text there: STUFF("ABCDEF", "xy", 3,
// 2) removes positions 3 to 4 and gives "ABxyEF".
std::string STUFF(const std::string& source, const std::string& text, int position, int loeschen) {
    // Positions count from 1; 64-bit arithmetic keeps P + N - 1 from overflowing.
    const long long len = static_cast<long long>(source.size());
    const long long p = position;
    const long long n = loeschen;
    std::string rest = source;
    if (n >= 1) {
        long long first = 0; // first and last position removed, inclusive
        long long last = -1;
        if (p >= 1 && p <= len) {
            first = p;
            last = p + n - 1 < len ? p + n - 1 : len;
        } else if (p <= 0) {
            // Places before the text use up part of the count: position -1 with loeschen 4 covers
            // -1, 0, 1 and 2, so only the first two characters go.
            first = 1;
            last = p + n - 1 < len ? p + n - 1 : len;
        }
        // Fails when nothing is to be removed: position past the end, or a range that ends before
        // position 1.
        if (first >= 1 && last >= first) {
            rest.erase(static_cast<std::size_t>(first - 1),
                       static_cast<std::size_t>(last - first + 1));
        }
    }
    const long long r = static_cast<long long>(rest.size());
    if (p <= 1) {
        rest.insert(0, text);
    } else if (p <= r + 1) {
        rest.insert(static_cast<std::size_t>(p - 1), text);
    } else {
        // Reached only with a position more than one past the end of the source; the gap is not
        // filled with blanks.
        rest.append(text);
    }
    return CAP(std::move(rest));
}

std::string REPLICATE(char zeichen, int anzahl) {
    if (anzahl <= 0) {
        return std::string();
    }
    const auto n = static_cast<std::size_t>(anzahl);
    // The length is limited before the string is built, so a huge anzahl allocates no more than
    // 255 characters.
    return std::string(n < MAXLEN ? n : MAXLEN, zeichen);
}

std::string SPACE(int anzahl) {
    return REPLICATE(' ', anzahl);
}

// x is a minimum width: FSTR(42, 5) gives three blanks and "42", while a longer number keeps its
// digits.
std::string FSTR(std::int64_t li, int x) {
    std::string digits = std::to_string(li);
    if (x > 0 && digits.size() < static_cast<std::size_t>(x)) {
        digits.insert(0, static_cast<std::size_t>(x) - digits.size(), ' ');
    }
    return CAP(std::move(digits));
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// Leading blanks, a sign, then decimal digits or $ and hex digits. Malformed or too large input
// gives 0, which a caller can't tell from a real zero.
std::int16_t FVAL(const std::string& text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    if (i < n && text[i] == '$') {
        ++i;
        const std::size_t start = i;
        int significant = 0;
        while (i < n && hex_value(text[i]) >= 0) {
            const int d = hex_value(text[i]);
            // Leading zeros don't count towards the eight digits that fit 32 bits.
            if (significant > 0 || d != 0) {
                ++significant;
            }
            if (significant > 8) {
                return 0;
            }
            value = (value << 4) | static_cast<std::uint32_t>(d);
            ++i;
        }
        if (i == start) {
            return 0;
        }
    } else {
        const std::size_t start = i;
        std::uint64_t acc = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            acc = acc * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Tested after each digit, so acc can't overflow. The sign plays no part:
            // "-2147483648" gives 0.
            if (acc > 2147483647u) {
                return 0;
            }
            ++i;
        }
        if (i == start) {
            return 0;
        }
        value = static_cast<std::uint32_t>(acc);
    }
    if (i != n) {
        return 0; // anything after the last digit, even a blank
    }
    if (negative) {
        value = 0u - value;
    }
    // Only the low 16 bits are kept: "40000" becomes -25536 and "$FFFF" becomes -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

std::string LTRIM(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // Leading blanks are gone before the cut, so they use up none of the 255 characters.
    return CAP(text.substr(i));
}

std::string RTRIM(const std::string& text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') {
        --n;
    }
    return CAP(text.substr(0, n));
}

std::string SUPCASE(const std::string& text) {
    return cp437::upper(CAP(text));
}

} // namespace t_string
