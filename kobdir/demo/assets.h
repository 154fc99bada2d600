#pragma once
// The pictures of the demo screen, drawn here: an 8x8 font of 256 glyphs in
// the font colours 248..254 with an outline in the black of entry 223
// (GLYPHOUTLINE), and the logo in the greys 224..238 with letters in the row
// colours 84..116 that light up where a copper bar passes.
#include <array>
#include <cstdint>

namespace assets {

using GLYPH_TYP = std::array<std::uint8_t, 64>; // 8 rows of 8, 0 = no ink

inline constexpr std::uint8_t GLYPHOUTLINE = 223;

inline constexpr int LOGOWIDTH = 218;
inline constexpr int LOGOHEIGHT = 48;

// Built on first use.
const std::array<GLYPH_TYP, 256>& FONT();
const std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT>& LOGO();

} // namespace assets
