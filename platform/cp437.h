#pragma once
// Code page 437 <-> UTF-8, through iconv ("IBM437" and "UTF-8").
#include <string>
#include <string_view>

namespace cp437 {

// CP437 bytes to UTF-8: bytes 0..127 pass unchanged, 128..255 become their
// Unicode characters.
std::string to_utf8(std::string_view dos);

// The UTF-8 form of every CP437 byte, for conversions byte by byte: form[c]
// holds its length (1 to 3), then its bytes. Made through iconv on first use.
struct Utf8Forms {
    unsigned char form[256][4];
};
const Utf8Forms& utf8_forms();

// The same conversion appended to out, for output built in large pieces,
// through utf8_forms().
void append_utf8(std::string& out, std::string_view dos);

// UTF-8 to CP437: a character without a CP437 form becomes "?"; a byte that is
// no valid UTF-8 becomes "?" as well.
std::string from_utf8(std::string_view utf8);

// Upper case as DOS has it for names and texts: a to z and the three umlauts
// ä ö ü; every other byte stays as it is.
char upper(char c);
std::string upper(std::string_view text);

} // namespace cp437
