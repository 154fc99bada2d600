#pragma once
// The hidden demo screen of /x.
#include <cstddef>
#include <cstdint>
#include <string>

namespace demo {

// Shows the demo screen with the music file named (empty: the built-in
// music) at the given frequency, until a key ends it. Without a display, or
// when the screen's module or its libraries cannot be loaded, it writes the
// two no-VGA lines. Returns; the caller ends with exit code 1.
void DEMOSCROLLER(const std::string& text, std::int16_t frequency);

// The screen's module, kobdir-demo.so, and its one entry: it shows the
// screen and returns 1, or returns 0 at once when no window can be opened.
// The number in the name changes whenever the entry's meaning does.
inline constexpr char MODULEFILE[] = "kobdir-demo.so";
inline constexpr char ENTRYNAME[] = "kobdir_demo_show_1";
using ENTRY_TYP = int (*)(const char* text, std::size_t length, std::int16_t frequency);

} // namespace demo
