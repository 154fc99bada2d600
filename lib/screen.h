#pragma once
// The page length of the listers: the screen's last text row, as the BIOS
// keeps it in one byte (rows minus one, 255 at the most).
#include <cstdint>

namespace screen {

constexpr std::uint8_t last_row(int rows) {
    return static_cast<std::uint8_t>(rows < 1 ? 0 : rows > 256 ? 255 : rows - 1);
}

} // namespace screen
