// The logo: the word KOBDIR in heavy letters cut from simple shapes, with
// rounded bowls and a K whose arms run on the diagonal. The faces of the
// letters take the row colours 84..116, one per one and a half logo rows, so
// that a copper bar passing those palette entries lights them; a two-step
// bevel of greys, bright where the light falls from the top left (224, 227)
// and dark on the far side (231, 234), frames each face, and a dark grey
// shadow (237) falls down and to the right.
#include "kobdir/demo/assets.h"

#include <algorithm>
#include <cmath>

namespace assets {
namespace {

constexpr int LETTERW = 30; // pixels
constexpr int LETTERH = 40;
constexpr int GAP = 6;
constexpr int LEFT = 4;
constexpr int TOP = 3;
constexpr double STROKE = 9;

// A rectangle from (x0, y0) to (x1, y1) whose left and right corners are
// rounded with the radii given (0: square).
bool rounded(double x, double y, double x0, double y0, double x1, double y1, double rl, double rr) {
    if (x < x0 || x > x1 || y < y0 || y > y1) {
        return false;
    }
    const double r = x < (x0 + x1) / 2 ? rl : rr;
    if (r <= 0) {
        return true;
    }
    const double cx = std::clamp(x, x0 + r, x1 - r);
    const double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A stroke of the letter width along the segment from (ax, ay) to (bx, by).
bool stroke(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    return ex * ex + ey * ey <= STROKE * STROKE / 4;
}

// Whether the point (x, y) of a letter's 30x40 box is ink.
bool in_shape(int letter, double x, double y) {
    const double W = LETTERW, H = LETTERH, S = STROKE;
    if (x < 0 || y < 0 || x > W || y > H) {
        return false;
    }
    const bool stem = x <= S;
    switch (letter) {
    case 0: // K: a stem, an arm up to the right and a leg down to the right
        return stem || stroke(x, y, S - 1, H * 0.58, W - 2, 2) ||
               stroke(x, y, S + 4, H * 0.45, W - 2, H - 2);
    case 1: // O
        return rounded(x, y, 0, 0, W, H, 11, 11) && !rounded(x, y, S, S, W - S, H - S, 3, 3);
    case 2: // B: two bowls on a stem, the lower one wider
        return stem ||
               (rounded(x, y, 0, 0, W - 2, H * 0.52, 0, 9) &&
                !rounded(x, y, S, S - 1, W - 2 - S, H * 0.52 - S + 3, 0, 2)) ||
               (rounded(x, y, 0, H * 0.45, W, H, 0, 10) &&
                !rounded(x, y, S, H * 0.45 + S - 2, W - S, H - S, 0, 3));
    case 3: // D
        return rounded(x, y, 0, 0, W, H, 0, 15) && !rounded(x, y, S, S, W - S, H - S, 0, 6);
    case 4: // I: a stem between two serifs
        return y <= S - 1 || y >= H - S + 1 || (x >= (W - S) / 2 && x <= (W + S) / 2);
    default: // R: a bowl on a stem and a leg
        return stem ||
               (rounded(x, y, 0, 0, W, H * 0.58, 0, 10) &&
                !rounded(x, y, S, S - 1, W - S, H * 0.58 - S + 1, 0, 3)) ||
               (y >= H * 0.5 && stroke(x, y, S + 5, H * 0.52, W - 3, H - 2));
    }
}

bool in_letter(int x, int y) {
    if (x < LEFT || y < TOP) {
        return false;
    }
    const int slot = (x - LEFT) / (LETTERW + GAP);
    const int within = (x - LEFT) % (LETTERW + GAP);
    if (slot >= 6 || within >= LETTERW) {
        return false;
    }
    return in_shape(slot, within + 0.5, y - TOP + 0.5);
}

// How far (1..3) the ink reaches on from (x, y) in the direction (dx, dy)
// before it ends; 3 or more counts as 3.
int depth(int x, int y, int dx, int dy) {
    int d = 1;
    while (d < 3 && in_letter(x + d * dx, y + d * dy)) {
        ++d;
    }
    return d;
}

std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT> build() {
    std::array<std::uint8_t, LOGOWIDTH * LOGOHEIGHT> logo{};
    for (int y = 0; y < LOGOHEIGHT; ++y) {
        for (int x = 0; x < LOGOWIDTH; ++x) {
            std::uint8_t colour = 0;
            if (in_letter(x, y)) {
                // The nearest edge towards the light and away from it.
                const int lit =
                    std::min({depth(x, y, -1, 0), depth(x, y, 0, -1), depth(x, y, -1, -1)});
                const int dim = std::min({depth(x, y, 1, 0), depth(x, y, 0, 1), depth(x, y, 1, 1)});
                if (lit == 1 && lit <= dim) {
                    colour = 224;
                } else if (dim == 1) {
                    colour = 234;
                } else if (lit == 2 && lit <= dim) {
                    colour = 227;
                } else if (dim == 2) {
                    colour = 231;
                } else {
                    colour = static_cast<std::uint8_t>(84 + (y * 32) / (LOGOHEIGHT - 1));
                }
            } else if (in_letter(x - 3, y - 3) || in_letter(x - 2, y - 2)) {
                colour = 237;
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
