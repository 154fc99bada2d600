#pragma once
// The terminal, through ncursesw: the only part of kobview that knows it.
// It draws the model's current view and turns keys, the mouse and resizing
// into the model's moves.
#include <string>

namespace terminal {

// The smallest terminal kobview draws on.
inline constexpr int MINCOLS = 80;
inline constexpr int MINROWS = 24;

// Whether TERM names a terminal that can be drawn on (set, not "dumb").
bool TERMUSABLE();
// Takes the terminal over: false, with why set (UTF-8), when it cannot be
// used or is smaller than MINCOLS x MINROWS; the terminal is then as it was.
bool OPEN(std::string& why);
// Runs until the user quits or the terminal goes away; the terminal is
// restored before it returns. Returns the exit code.
int RUN();
// Gives the terminal back (also called on any early end of the program).
void CLOSE();

} // namespace terminal
