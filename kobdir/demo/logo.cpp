// The logo: the word KOBDIR in big block letters. The faces of the letters
// take the row colours 84..116, one per two logo rows, so that a copper bar
// passing those palette entries lights them; a bevel of greys (224 bright
// .. 238 dark) frames each letter and a grey shadow falls down and right.
#include "kobdir/demo/assets.h"

#include <string_view>

namespace assets {
namespace {

constexpr int CELL = 5;    // pixels per cell of a letter
constexpr int LETTERW = 6; // cells
constexpr int LETTERH = 8;
constexpr int GAP = 6; // pixels between letters
constexpr int LEFT = 4;
constexpr int TOP = 3;

// clang-format off
constexpr std::string_view LETTERS[6][LETTERH] = {
    {"##..##", "##..##", "##.##.", "####..", "####..", "##.##.", "##..##", "##..##"}, // K
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."}, // O
    {"#####.", "##..##", "##..##", "#####.", "##..##", "##..##", "##..##", "#####."}, // B
    {"####..", "##.##.", "##..##", "##..##", "##..##", "##..##", "##.##.", "####.."}, // D
    {"######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "######"}, // I
    {"#####.", "##..##", "##..##", "#####.", "####..", "##.##.", "##..##", "##..##"}, // R
};
// clang-format on

bool in_letter(int x, int y) {
    if (y < TOP || y >= TOP + LETTERH * CELL || x < LEFT) {
        return false;
    }
    const int slot = (x - LEFT) / (LETTERW * CELL + GAP);
    const int within = (x - LEFT) % (LETTERW * CELL + GAP);
    if (slot >= 6 || within >= LETTERW * CELL) {
        return false;
    }
    return LETTERS[slot][(y - TOP) / CELL][within / CELL] == '#';
}

std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT> build() {
    std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT> logo{};
    for (int y = 0; y < LOGOHEIGHT; ++y) {
        for (int x = 0; x < LOGOWIDTH; ++x) {
            std::uint8_t colour = 0;
            if (in_letter(x, y)) {
                const bool top1 = !in_letter(x, y - 1) || !in_letter(x - 1, y);
                const bool top2 = !in_letter(x, y - 2) || !in_letter(x - 2, y);
                const bool bottom1 = !in_letter(x, y + 1) || !in_letter(x + 1, y);
                const bool bottom2 = !in_letter(x, y + 2) || !in_letter(x + 2, y);
                if (top1) {
                    colour = 224;
                } else if (bottom1) {
                    colour = 234;
                } else if (top2) {
                    colour = 228;
                } else if (bottom2) {
                    colour = 231;
                } else {
                    colour = static_cast<std::uint8_t>(84 + (y * 32) / (LOGOHEIGHT - 1));
                }
            } else if (in_letter(x - 2, y - 2) || in_letter(x - 1, y - 1)) {
                colour = 236;
            }
            logo[y * LOGOWIDTH + x] = colour;
        }
    }
    return logo;
}

} // namespace

const std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT>& LOGO() {
    static const std::array<std::uint8_t, LOGOWIDTH* LOGOHEIGHT> logo = build();
    return logo;
}

} // namespace assets
