#pragma once
// The monitor and keyboard of the VGA model: an SDL2 window that shows the
// scan-out at 70 frames per second and turns key presses and releases into
// PC scan codes on the keyboard port.
#include <cstdint>

namespace display {

// Opens the (still hidden) window; false when no window can be opened.
// Puts the adapter into the text mode state it has when a program starts.
bool ISVGA();
// Shows the window: the adapter has switched to graphics.
void SHOW();
// Closes the window.
void CLOSE();

// The choice of the frames shown on a monitor whose vsync paces the
// presentation at another rate than the screen's 70 Hz: frame n falls due n
// periods after the start, and is presented (the presentation then waits for
// the next vsync) unless frame n + 1 falls due early enough before that vsync
// to be presented in its place, so that each vsync shows the frame that is
// due. Times in nanoseconds from the start: now, the return of the last
// presentation and the monitor's period (0 or less: no vsync, every frame is
// presented).
inline constexpr std::int64_t PRESENTMARGIN = 3000000; // time a presentation needs
bool SHOWFRAME(std::int64_t now, long n, std::int64_t period, std::int64_t lastvsync,
               std::int64_t vsyncperiod);

// The whole factors by which the 320x200 frame is enlarged before the
// renderer smooths it to a target of width x height: the smallest that
// reach the target, so the smooth pass only ever shrinks, by less than one
// model pixel, and every model row ends up equally high.
struct PRESCALE_TYP {
    int x, y;
};
PRESCALE_TYP PRESCALE(int width, int height);
// The scan-out with each model pixel repeated sx times across and sy times
// down (pitch in bytes between rows).
void SCALEDSCANOUT(std::uint32_t* pixels, int pitch, int sx, int sy);

// Key press code of an SDL scancode (PC scan code set 1), 0 for none.
std::uint8_t SCANCODEOF(int sdl_scancode);

} // namespace display
