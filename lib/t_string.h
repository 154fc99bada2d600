#pragma once
// Text helpers. Every text is a std::string of CP437 bytes; every result is
// cut to 255 characters. Positions count from 1; a blank is character 32 only.
#include <cstdint>
#include <string>

namespace t_string {

constexpr std::size_t MAXLEN = 255;

// Cuts a text to 255 characters.
std::string CAP(std::string text);

std::string LEFT(const std::string& source, int anzahl);
std::string RIGHT(const std::string& source, int anzahl);
std::string STUFF(const std::string& source, const std::string& text, int position, int loeschen);
std::string REPLICATE(char zeichen, int anzahl);
std::string SPACE(int anzahl);
std::string FSTR(std::int64_t li, int x);
std::int16_t FVAL(const std::string& text);
std::string LTRIM(const std::string& text);
std::string RTRIM(const std::string& text);
std::string SUPCASE(const std::string& text);

} // namespace t_string
