#pragma once
// The demo screen: scroll band, copper bars, logo, bouncing split line. Its
// state lives here so that each step can be run and looked at on the model.
#include <array>
#include <cstdint>
#include <string>

namespace demo {

// Lines 1..8 (index 0 unused) of the text that scrolls through the band.
inline std::array<std::string, 9> SCROLLTEXT;

inline std::array<std::uint8_t, 768> WORKPAL{};
inline std::array<std::uint8_t, 768> SAVEDPAL{};

// Five bars of nine colours: red, blue, green, yellow, white.
inline std::array<std::array<std::uint8_t, 27>, 5> BARCOLORS{};
// Byte offset in WORKPAL of a bar's first colour, per bar phase 0..199.
inline std::array<std::uint16_t, 200> BARTABLE{};
inline std::array<std::uint16_t, 5> BARPOS{};
inline int BARDIR = 1;
// Line compare values of the bouncing split line, 400-line scan units.
inline std::array<std::uint16_t, 101> SPLITTABLE{};
inline std::uint8_t SPLITINDEX = 25;

inline std::array<std::array<std::uint8_t, 320>, 8> SCROLLBUF{};
inline int GLYPHCOL = 0; // 0..7
inline int TEXTPOS = 1;  // 1..length of the line
inline int TEXTLINE = 1; // 1..8

inline std::uint8_t SCANCODE = 0;
inline bool QUITFLAG = false;
inline bool METERON = false;
inline bool LEVELOK = true;
inline std::uint16_t DEBOUNCE = 0;

// Title of the built-in music as the scroll text names it.
inline const std::string BUILTINTITLE = "BYTEHARBOURTUNES";

// The screen from start to end (the no-VGA lines are the caller's): false
// at once when no window can be opened.
bool SHOWSCREEN(const std::string& text, std::int16_t frequency);

// All of the above at their start values, the tables built.
void RESETSTATE();

// The steps of the screen, in the order DEMOSCROLLER runs them.
void PREPARETEXT(const std::string& name, std::int16_t frequency);
void READPALETTE();
void FADEPALETTE();
// One step of the fade: every component above the level goes down by one.
void FADESTEP(int level);
void SETFIXEDDAC();
void DRAWBACKGROUND();
void DRAWLOGO();
void SETBARPALETTE();
void STARTBARS();
// One pass of the frame loop: band, bars, retrace, palette, split, meter,
// keys, song loop.
void FRAME();
void RESTOREPALETTE();

// Whether the last keyboard event was a press; keeps it in SCANCODE.
bool KEYDOWN();

} // namespace demo
