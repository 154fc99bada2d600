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

// Key press code of an SDL scancode (PC scan code set 1), 0 for none.
std::uint8_t SCANCODEOF(int sdl_scancode);

} // namespace display
