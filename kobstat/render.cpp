// The line writer, colour and ASCII translation, bars and size texts.
#include "kobstat/render.h"

#include <cmath>

#include "kobstat/params.h"
#include "lib/t_string.h"
#include "platform/console.h"

namespace render {

namespace {

const std::string ESC = "\x1b";

// The seven German letters of code page 437 and, two characters each, their
// replacements.
const unsigned char UMLAUTE[7] = {142, 153, 154, 132, 148, 129, 225};
const std::string ERSATZ = "AeOeUeaeoeuess";

bool ISUMLAUT(unsigned char c) {
    for (unsigned char u : UMLAUTE) {
        if (u == c) {
            return true;
        }
    }
    return false;
}

// n / d rounded to the nearest whole number, halves away from zero, exact in
// integers for every 64-bit n.
std::uint64_t ROUNDDIV(std::uint64_t n, std::uint64_t d) {
    return n / d + ((n % d) * 2 >= d ? 1 : 0);
}

std::uint64_t MAGNITUDE(std::int64_t v) {
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

} // namespace

void WAITFORKEY() {
    (void)console::wait_key();
}

void PAGEWRITELN(std::string str, console::Stream to) {
    if (params::NOOUTPUT) {
        return;
    }
    STRIPCOLOR(str);
    if (params::ONLYASCII) {
        CHANGETOASCII(str);
    }
    console::write(str, to);
    if (params::LINES >= params::MAXLINES && params::PAGEWAIT) {
        params::LINES = 0;
        WAITFORKEY();
        console::end_line(to);
    } else {
        console::end_line(to);
        params::LINES = static_cast<std::int16_t>(params::LINES + 1);
    }
}

void STRIPCOLOR(std::string& txt) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t merke = txt.find('\xff', from);
        if (merke == std::string::npos) {
            break;
        }
        // A code cut off at the end of the line counts its missing bytes as 0.
        const unsigned char fg =
            merke + 1 < txt.size() ? static_cast<unsigned char>(txt[merke + 1]) : 0;
        const unsigned char bg =
            merke + 2 < txt.size() ? static_cast<unsigned char>(txt[merke + 2]) : 0;
        txt.erase(merke, 3);
        from = merke;
        if (params::COLORON) {
            std::string it;
            if (fg == 0 && bg == 0) {
                it = ESC + "[0m";
            } else {
                it = ESC + "[3" + static_cast<char>('0' + fg % 8) + "m";
                if (fg > 7) {
                    it += ESC + "[1m";
                }
                it += ESC + "[4" + static_cast<char>(48 + bg) + "m";
            }
            txt.insert(merke, it);
            txt = t_string::CAP(std::move(txt));
            // The search goes on behind the sequence: a background byte that
            // makes character 255 must not start another code.
            from = merke + it.size();
        }
    }
    if (params::COLORON) {
        txt = t_string::CAP(txt + ESC + "[0m");
    }
}

void CHANGETOASCII(std::string& txt) {
    bool high = false;
    for (char c : txt) {
        if (static_cast<unsigned char>(c) >= 128) {
            high = true;
        }
    }
    if (!high) {
        return;
    }
    for (char& c : txt) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128 && !ISUMLAUT(u)) {
            c = ' ';
        }
    }
    for (int i = 0; i < 7; ++i) {
        std::string out;
        out.reserve(txt.size() + 8);
        for (char c : txt) {
            if (static_cast<unsigned char>(c) == UMLAUTE[i]) {
                out += ERSATZ.substr(static_cast<std::size_t>(2 * i), 2);
            } else {
                out += c;
            }
        }
        txt = t_string::CAP(std::move(out));
    }
}

std::string BALKEN(std::int64_t wert, std::int64_t teiler, std::uint8_t laenge,
                   std::uint8_t modus) {
    const bool halves = modus == 0 && params::BALKENMODE == 1;
    std::int64_t r = 0;
    if (teiler != 0) {
        double v = static_cast<double>(wert) / static_cast<double>(teiler);
        v = v * laenge;
        if (halves) {
            v = v * 2;
        }
        // Far beyond a full bar or below an empty one the count no longer
        // matters; bounding it keeps the rounding defined.
        if (v > 1000.0) {
            v = 1000.0;
        } else if (v < -1000.0) {
            v = -1000.0;
        }
        r = static_cast<std::int64_t>(std::round(v));
    }
    if (r < 0) {
        r = 0;
    }
    const std::int64_t l = laenge;
    std::string resultstr;
    char rest = ' ';
    if (modus != 0) {
        r = r < l ? r : l;
        resultstr.assign(static_cast<std::size_t>(r), '#');
        rest = params::BALKENMODE == 0 ? '.' : ' ';
    } else if (params::BALKENMODE == 0) {
        r = r < l ? r : l;
        resultstr.assign(static_cast<std::size_t>(r), '\xdf');
    } else {
        r = r < 2 * l ? r : 2 * l;
        resultstr.assign(static_cast<std::size_t>(r / 2), '\xdb');
        if (r % 2 == 1) {
            resultstr += '\xdd';
        }
        rest = '\xfa';
    }
    if (resultstr.size() < static_cast<std::size_t>(l)) {
        resultstr.append(static_cast<std::size_t>(l) - resultstr.size(), rest);
    }
    return resultstr;
}

std::string GROESSETOSTR(std::int64_t groesse) {
    const std::uint8_t mode = params::BYTESMODE <= params::MEGABYTES ? params::BYTESMODE : 0;
    const std::uint64_t m = MAGNITUDE(groesse);
    std::string number;
    if (mode == params::NORMAL) {
        number = t_string::FSTR(groesse, 10);
    } else if (mode == params::KILOBYTES) {
        const std::uint64_t k = ROUNDDIV(m, 1024);
        number = std::to_string(k);
        if (groesse < 0 && k != 0) {
            number.insert(0, 1, '-');
        }
        number.insert(0, t_string::SPACE(10 - static_cast<int>(number.size())));
    } else {
        // Tenths of a megabyte of 1048576 bytes: whole megabytes times ten
        // plus the rounded tenths of the rest, so nothing overflows.
        const std::uint64_t n = (m / 1048576) * 10 + ROUNDDIV((m % 1048576) * 10, 1048576);
        number = std::to_string(n / 10);
        number += '.';
        number += static_cast<char>('0' + n % 10);
        if (groesse < 0 && n != 0) {
            number.insert(0, 1, '-');
        }
        number.insert(0, t_string::SPACE(10 - static_cast<int>(number.size())));
    }
    return number + BYTETEXT[mode];
}

} // namespace render
