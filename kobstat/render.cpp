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

void PAGEWRITELN(std::string STR, console::Stream to) {
    if (params::NOOUTPUT) {
        return;
    }
    STRIPCOLOR(STR);
    if (params::ONLYASCII) {
        CHANGETOASCII(STR);
    }
    console::write(STR, to);
    if (params::LINES >= params::MAXLINES && params::PAGEWAIT) {
        params::LINES = 0;
        WAITFORKEY();
        console::end_line(to);
    } else {
        console::end_line(to);
        params::LINES = static_cast<std::int16_t>(params::LINES + 1);
    }
}

void STRIPCOLOR(std::string& TXT) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t MERKE = TXT.find('\xff', from);
        if (MERKE == std::string::npos) {
            break;
        }
        // A code cut off at the end of the line counts its missing bytes as 0.
        const unsigned char FG =
            MERKE + 1 < TXT.size() ? static_cast<unsigned char>(TXT[MERKE + 1]) : 0;
        const unsigned char BG =
            MERKE + 2 < TXT.size() ? static_cast<unsigned char>(TXT[MERKE + 2]) : 0;
        TXT.erase(MERKE, 3);
        from = MERKE;
        if (params::COLORON) {
            std::string IT;
            if (FG == 0 && BG == 0) {
                IT = ESC + "[0m";
            } else {
                IT = ESC + "[3" + static_cast<char>('0' + FG % 8) + "m";
                if (FG > 7) {
                    IT += ESC + "[1m";
                }
                IT += ESC + "[4" + static_cast<char>(48 + BG) + "m";
            }
            TXT.insert(MERKE, IT);
            TXT = t_string::CAP(std::move(TXT));
            // The search goes on behind the sequence: a background byte that
            // makes character 255 must not start another code.
            from = MERKE + IT.size();
        }
    }
    if (params::COLORON) {
        TXT = t_string::CAP(TXT + ESC + "[0m");
    }
}

void CHANGETOASCII(std::string& TXT) {
    bool high = false;
    for (char c : TXT) {
        if (static_cast<unsigned char>(c) >= 128) {
            high = true;
        }
    }
    if (!high) {
        return;
    }
    for (char& c : TXT) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128 && !ISUMLAUT(u)) {
            c = ' ';
        }
    }
    for (int i = 0; i < 7; ++i) {
        std::string out;
        out.reserve(TXT.size() + 8);
        for (char c : TXT) {
            if (static_cast<unsigned char>(c) == UMLAUTE[i]) {
                out += ERSATZ.substr(static_cast<std::size_t>(2 * i), 2);
            } else {
                out += c;
            }
        }
        TXT = t_string::CAP(std::move(out));
    }
}

std::string BALKEN(std::int64_t WERT, std::int64_t TEILER, std::uint8_t LAENGE,
                   std::uint8_t MODUS) {
    const bool halves = MODUS == 0 && params::BALKENMODE == 1;
    std::int64_t R = 0;
    if (TEILER != 0) {
        double v = static_cast<double>(WERT) / static_cast<double>(TEILER);
        v = v * LAENGE;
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
        R = static_cast<std::int64_t>(std::round(v));
    }
    if (R < 0) {
        R = 0;
    }
    const std::int64_t L = LAENGE;
    std::string RESULTSTR;
    char rest = ' ';
    if (MODUS != 0) {
        R = R < L ? R : L;
        RESULTSTR.assign(static_cast<std::size_t>(R), '#');
        rest = params::BALKENMODE == 0 ? '.' : ' ';
    } else if (params::BALKENMODE == 0) {
        R = R < L ? R : L;
        RESULTSTR.assign(static_cast<std::size_t>(R), '\xdf');
    } else {
        R = R < 2 * L ? R : 2 * L;
        RESULTSTR.assign(static_cast<std::size_t>(R / 2), '\xdb');
        if (R % 2 == 1) {
            RESULTSTR += '\xdd';
        }
        rest = '\xfa';
    }
    if (RESULTSTR.size() < static_cast<std::size_t>(L)) {
        RESULTSTR.append(static_cast<std::size_t>(L) - RESULTSTR.size(), rest);
    }
    return RESULTSTR;
}

std::string GROESSETOSTR(std::int64_t GROESSE) {
    const std::uint8_t mode = params::BYTESMODE <= params::MEGABYTES ? params::BYTESMODE : 0;
    const std::uint64_t m = MAGNITUDE(GROESSE);
    std::string number;
    if (mode == params::NORMAL) {
        number = t_string::FSTR(GROESSE, 10);
    } else if (mode == params::KILOBYTES) {
        const std::uint64_t k = ROUNDDIV(m, 1024);
        number = std::to_string(k);
        if (GROESSE < 0 && k != 0) {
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
        if (GROESSE < 0 && n != 0) {
            number.insert(0, 1, '-');
        }
        number.insert(0, t_string::SPACE(10 - static_cast<int>(number.size())));
    }
    return number + BYTETEXT[mode];
}

} // namespace render
