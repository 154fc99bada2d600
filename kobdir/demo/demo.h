#pragma once
// The hidden demo screen of /x.
#include <cstdint>
#include <string>

namespace demo {

// Shows the demo screen with the music file named (empty: the built-in
// music) at the given frequency, until a key ends it. Without a display it
// writes the two no-VGA lines. Returns; the caller ends with exit code 1.
void DEMOSCROLLER(const std::string& text, std::int16_t frequency);

} // namespace demo
