#pragma once
// The VGA adapter as the demo screen programs it: the 64 KiB picture window
// of mode 13h, the DAC with its read and write indexes, the CRT controller
// registers that place the display start and the split line, the once-per-
// frame retrace and the keyboard controller's data port. A scan-out turns it
// into the 320x200 RGB frame the monitor shows.
#include <array>
#include <cstdint>

namespace vga {

inline constexpr int WIDTH = 320;
inline constexpr int HEIGHT = 200;
inline constexpr int FRAMEBYTES = WIDTH * HEIGHT * 3;

struct ADAPTER_TYP {
    std::array<std::uint8_t, 65536> MEM{}; // picture window, A000:0000
    std::array<std::uint8_t, 768> DAC{};   // 256 x (R, G, B), 6 bits each
    std::uint8_t WRITEINDEX = 0;           // port 3C8h
    std::uint8_t WRITESUB = 0;             // R, G or B of the entry being written
    std::uint8_t READINDEX = 0;            // port 3C7h
    std::uint8_t READSUB = 0;
    std::array<std::uint8_t, 0x19> CRTC{}; // registers 00h..18h
    std::uint16_t PAGEOFFSET = 0;          // BIOS word 0040:004E
    std::uint8_t MODE = 3;                 // BIOS video mode
    std::uint8_t PORT60 = 0x9C;            // last keyboard event: Enter released
    // Codes the keyboard sent that port 60h has not shown yet, oldest first,
    // so that a press and release within one frame are both seen.
    std::array<std::uint8_t, 16> KEYQUEUE{};
    std::uint8_t KEYHEAD = 0;   // index of the oldest
    std::uint8_t KEYCOUNT = 0;  // codes waiting
    std::uint32_t RETRACES = 0; // vertical retraces seen by WAITRETRACE
};

// The one adapter of the machine.
inline ADAPTER_TYP VGA;

// What happens at each vertical retrace besides counting it: the window
// shows the frame and takes the keyboard events. Null when nothing is shown.
inline void (*RETRACEHOOK)() = nullptr;

// INT 10h AX=00xxh: mode 13h clears the picture and loads the BIOS default
// palette, mode 03h loads the text palette; both reset the CRT controller.
void SETMODE(std::uint8_t mode);

// DAC ports.
void OUT_DACWRITEINDEX(std::uint8_t index); // 3C8h
void OUT_DACDATA(std::uint8_t value);       // 3C9h, stored in 6 bits
void OUT_DACREADINDEX(std::uint8_t index);  // 3C7h
std::uint8_t IN_DACDATA();                  // 3C9h

// CRT controller, index and data port.
void OUT_CRTC(std::uint8_t reg, std::uint8_t value);
std::uint8_t IN_CRTC(std::uint8_t reg);

// Keyboard controller. The keyboard sends a press or release code; a full
// queue drops it, as an overrun would. A read of port 60h takes the oldest
// waiting code, or shows the last one again when none waits.
void KEYEVENT(std::uint8_t code);
std::uint8_t IN_PORT60();
// Forgets every waiting code.
void CLEARKEYS();

// The video module of the demo.
void SETSTARTADDR(std::uint16_t a);
void SETSTARTLINE(std::uint16_t line);
void WAITRETRACE();
void SETSPLITLINE(std::uint16_t n);

// The display start in bytes of the picture window, and the line compare
// value in scan lines of the 400-line double-scanned frame.
std::uint16_t STARTBYTE();
std::uint16_t LINECOMPARE();

// Picture line shown on screen row r (0..199), as the CRT controller
// fetches it: rows from the start address, and from the scan line after the
// line compare value on, rows from offset 0. Each row of the 320x200 frame
// is the first of its two scan lines.
std::uint16_t ROWOFFSET(int row);

// The frame as the monitor shows it: 320x200 pixels, R G B bytes, the 6-bit
// DAC components widened to 8 bits.
void SCANOUT(std::uint8_t* rgb);

// The same frame as 32-bit pixels 0x00RRGGBB, pitch in bytes between rows.
void SCANOUT32(std::uint32_t* pixels, int pitch);

// Writes a byte into the picture window at a 16-bit offset.
inline void POKE(std::uint32_t offset, std::uint8_t value) {
    VGA.MEM[offset & 0xFFFF] = value;
}

} // namespace vga
