#pragma once
// How a report line reaches the screen (colour codes, ASCII conversion,
// paging, suppression) and the texts of bars and sizes.
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace render {

// A colour inside a line: the byte 255, the foreground, the background.
inline const std::string C_TITLE = std::string("\xff\x0f\x00", 3);
inline const std::string C_HILITE = std::string("\xff\x0f\x00", 3);
inline const std::string C_RESET = std::string("\xff\x00\x00", 3);
inline const std::string C_DISKS = std::string("\xff\x0b\x00", 3);
inline const std::string C_GROUPS = std::string("\xff\x02\x00", 3);
inline const std::string C_FILES = std::string("\xff\x01\x00", 3);

// Unit texts of the sizes, indexed by BYTESMODE, 7 characters each.
inline const std::string BYTETEXT[3] = {" Bytes ", " KBytes", " MBytes"};

// Writes one line, unless NOOUTPUT; with /p stops after every full page.
// A line that reports a failure goes to the failure stream.
void PAGEWRITELN(std::string str, console::Stream to = console::Stream::output);
// Waits for one key and throws it away; Ctrl+C does not end the program.
void WAITFORKEY();

// Removes the colour codes; with /f they become ANSI sequences and the text
// ends with ESC "[0m".
void STRIPCOLOR(std::string& txt);
// Seven German letters become two ASCII letters each, every other character
// of code 128 or more a blank.
void CHANGETOASCII(std::string& txt);

// A bar of laenge characters for wert against teiler; modus not 0 gives an
// ASCII bar.
std::string BALKEN(std::int64_t wert, std::int64_t teiler, std::uint8_t laenge, std::uint8_t modus);
// A size in the unit of BYTESMODE: 10 characters and the unit text.
std::string GROESSETOSTR(std::int64_t groesse);

} // namespace render
