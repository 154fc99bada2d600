// The pieces of an exported row.
#include "kobexport/rows.h"

#include "platform/cp437.h"

#include <charconv>

namespace rows {

namespace {

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void digits(char* to, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        to[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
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
    digits(iso, jahr, 4);
    digits(iso + 5, monat, 2);
    digits(iso + 8, tag, 2);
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

void APPENDCSV(std::string& out, std::string_view dos) {
    // The characters that make a field need quotes, looked up in one step.
    static const auto special = [] {
        struct Table {
            bool is[256];
        } t{};
        for (const unsigned char c : {',', '"', '\r', '\n'}) {
            t.is[c] = true;
        }
        return t;
    }();
    bool quote = !dos.empty() && (dos.front() == ' ' || dos.back() == ' ');
    for (std::size_t i = 0; i < dos.size() && !quote; ++i) {
        quote = special.is[static_cast<unsigned char>(dos[i])];
    }
    if (!quote) {
        cp437::append_utf8(out, dos);
        return;
    }
    out.push_back('"');
    std::size_t from = 0;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        if (dos[i] == '"') {
            cp437::append_utf8(out, dos.substr(from, i + 1 - from));
            out.push_back('"');
            from = i + 1;
        }
    }
    cp437::append_utf8(out, dos.substr(from));
    out.push_back('"');
}

void APPENDJSON(std::string& out, std::string_view dos) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t from = 0;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        const auto c = static_cast<unsigned char>(dos[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            continue;
        }
        cp437::append_utf8(out, dos.substr(from, i - from));
        from = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    cp437::append_utf8(out, dos.substr(from));
    out.push_back('"');
}

} // namespace rows
