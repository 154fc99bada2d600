/*
 * Models the VGA hardware in one shared adapter record, VGA: the port functions store what a
 * program sends, and the scan-outs read it back as a picture. SETMODE comes first, as it loads the
 * palette and sets the registers so that no split shows. For each screen row a scan-out asks
 * ROWOFFSET for the picture offset, which follows from the start address and line compare in the
 * CRTC registers, and then looks the bytes up in the DAC. Keyboard codes pass separately through a
 * ring buffer to port 60h.
 */
#include "kobdir/demo/vga.h"

#include <cstddef>

namespace vga {
namespace {

// The 16 colours of the CGA/EGA set.
constexpr std::uint8_t EGA16[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Brightness on the DAC's 0..63 scale; each value serves as red, green and blue alike.
constexpr std::uint8_t GREYS16[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The index n must be 0..255, as nothing checks it here; the components are cut to six bits.
void set_entry(int n, int r, int g, int b) {
    VGA.DAC[n * 3] = static_cast<std::uint8_t>(r & 63);
    VGA.DAC[n * 3 + 1] = static_cast<std::uint8_t>(g & 63);
    VGA.DAC[n * 3 + 2] = static_cast<std::uint8_t>(b & 63);
}

// The BIOS palette of mode 13h: the 16 colours, 16 greys, then nine hue
// wheels of 24 colours (three intensities, three saturations each), black.
void load_mode13_palette() {
    for (int i = 0; i < 16; ++i) {
        set_entry(i, EGA16[i][0], EGA16[i][1], EGA16[i][2]);
        set_entry(16 + i, GREYS16[i], GREYS16[i], GREYS16[i]);
    }
    // Steps from the low to the high value of one wheel.
    constexpr int LEVELS[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                  {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                  {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Which step each component of the 24 hues takes: blue to red to green.
    constexpr int WHEEL[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                  {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                  {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                  {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    // Wheel w, hue h lands in entry 32 + w * 24 + h, up to 32 + 192 + 23 = 247. Entry 60 is w = 1,
    // h = 4: steps {4, 0, 4} of {31 .. 63} give (63, 31, 63).
    for (int w = 0; w < 9; ++w) {
        for (int h = 0; h < 24; ++h) {
            set_entry(32 + w * 24 + h, LEVELS[w][WHEEL[h][0]], LEVELS[w][WHEEL[h][1]],
                      LEVELS[w][WHEEL[h][2]]);
        }
    }
    // The DAC is not cleared beforehand, so without this the last eight entries would keep their
    // former colours.
    for (int i = 248; i < 256; ++i) {
        set_entry(i, 0, 0, 0);
    }
}

// The text mode's DAC: the 64 colours of the EGA (rgbRGB bits), the rest black.
void load_text_palette() {
    VGA.DAC.fill(0);
    for (int i = 0; i < 64; ++i) {
        // The low three bits add 42 and the high three 21. For i = 20 (010100b) that is red 42,
        // green 21, blue 0: brown.
        const int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
        const int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
        const int b = (i & 1) * 42 + ((i >> 3) & 1) * 21;
        set_entry(i, r, g, b);
    }
}

} // namespace

void SETMODE(std::uint8_t mode) {
    VGA.MODE = mode;
    VGA.CRTC.fill(0);
    // Line compare at its maximum 3FFh: no split.
    VGA.CRTC[0x07] = 0x1F;
    // Bit 6 is bit 9 of the line compare, set in both cases; the low bits are the scan lines per
    // row less one, 2 or 16.
    VGA.CRTC[0x09] = mode == 0x13 ? 0x41 : 0x4F;
    VGA.CRTC[0x18] = 0xFF;
    VGA.PAGEOFFSET = 0;
    VGA.WRITEINDEX = VGA.WRITESUB = VGA.READINDEX = VGA.READSUB = 0;
    if (mode == 0x13) {
        VGA.MEM.fill(0);
        load_mode13_palette();
    } else {
        load_text_palette();
    }
}

void OUT_DACWRITEINDEX(std::uint8_t index) {
    VGA.WRITEINDEX = index;
    VGA.WRITESUB = 0;
}

// Three writes fill one entry in the order R, G, B; then the index moves on, so a whole palette
// needs only one index write.
void OUT_DACDATA(std::uint8_t value) {
    VGA.DAC[VGA.WRITEINDEX * 3 + VGA.WRITESUB] = value & 63;
    if (++VGA.WRITESUB == 3) {
        VGA.WRITESUB = 0;
        ++VGA.WRITEINDEX; // wraps from 255 to 0
    }
}

void OUT_DACREADINDEX(std::uint8_t index) {
    VGA.READINDEX = index;
    VGA.READSUB = 0;
}

// Reading has its own index and component counter, so it does not disturb a write sequence in
// progress.
std::uint8_t IN_DACDATA() {
    const std::uint8_t value = VGA.DAC[VGA.READINDEX * 3 + VGA.READSUB];
    if (++VGA.READSUB == 3) {
        VGA.READSUB = 0;
        ++VGA.READINDEX;
    }
    return value;
}

void OUT_CRTC(std::uint8_t reg, std::uint8_t value) {
    if (reg < VGA.CRTC.size()) {
        VGA.CRTC[reg] = value;
    }
}

std::uint8_t IN_CRTC(std::uint8_t reg) {
    return reg < VGA.CRTC.size() ? VGA.CRTC[reg] : 0;
}

void KEYEVENT(std::uint8_t code) {
    if (VGA.KEYCOUNT == VGA.KEYQUEUE.size()) {
        return;
    }
    // The free slot lies KEYCOUNT places after the oldest code, round the ring: head 14 with 3
    // waiting gives 17 % 16 = 1.
    VGA.KEYQUEUE[(VGA.KEYHEAD + VGA.KEYCOUNT) % VGA.KEYQUEUE.size()] = code;
    ++VGA.KEYCOUNT;
}

std::uint8_t IN_PORT60() {
    if (VGA.KEYCOUNT > 0) {
        VGA.PORT60 = VGA.KEYQUEUE[VGA.KEYHEAD];
        VGA.KEYHEAD = static_cast<std::uint8_t>((VGA.KEYHEAD + 1) % VGA.KEYQUEUE.size());
        --VGA.KEYCOUNT;
    }
    return VGA.PORT60;
}

// PORT60 keeps its value, so the next read repeats the last code shown.
void CLEARKEYS() {
    VGA.KEYHEAD = 0;
    VGA.KEYCOUNT = 0;
}

void SETSTARTADDR(std::uint16_t a) {
    OUT_CRTC(0x0C, static_cast<std::uint8_t>(a >> 8));
    OUT_CRTC(0x0D, static_cast<std::uint8_t>(a & 0xFF));
    VGA.PAGEOFFSET = a;
}

void SETSTARTLINE(std::uint16_t line) {
    SETSTARTADDR(static_cast<std::uint16_t>(line * 80));
}

void WAITRETRACE() {
    ++VGA.RETRACES;
    if (RETRACEHOOK) {
        RETRACEHOOK();
    }
}

// The ten bits of n are spread over three registers, and the other bits of 07h and 09h must
// survive. For n = 300 (12Ch), 18h gets 2Ch, bit 4 of 07h is set and bit 6 of 09h cleared.
void SETSPLITLINE(std::uint16_t n) {
    OUT_CRTC(0x18, static_cast<std::uint8_t>(n & 0xFF));
    OUT_CRTC(0x07, static_cast<std::uint8_t>((IN_CRTC(0x07) & ~0x10) | (((n >> 8) & 1) << 4)));
    OUT_CRTC(0x09, static_cast<std::uint8_t>((IN_CRTC(0x09) & ~0x40) | (((n >> 9) & 1) << 6)));
}

std::uint16_t STARTBYTE() {
    // In mode 13h one address unit is four bytes of the picture window.
    const unsigned a = (static_cast<unsigned>(VGA.CRTC[0x0C]) << 8) | VGA.CRTC[0x0D];
    return static_cast<std::uint16_t>(a * 4);
}

std::uint16_t LINECOMPARE() {
    return static_cast<std::uint16_t>(VGA.CRTC[0x18] | ((VGA.CRTC[0x07] >> 4) & 1) << 8 |
                                      ((VGA.CRTC[0x09] >> 6) & 1) << 9);
}

std::uint16_t ROWOFFSET(int row) {
    const int scan = row * 2;
    const int compare = LINECOMPARE();
    if (scan > compare) {
        // With compare 299, row 150 (scan 300) gives (300 - 299 - 1) / 2 = 0, the first line of
        // the window.
        return static_cast<std::uint16_t>(((scan - compare - 1) / 2) * WIDTH);
    }
    return static_cast<std::uint16_t>(STARTBYTE() + row * WIDTH);
}

void SCANOUT32(std::uint32_t* pixels, int pitch) {
    std::uint32_t wide[256];
    for (int i = 0; i < 256; ++i) {
        const auto c = [&](int k) {
            const unsigned v = VGA.DAC[i * 3 + k];
            // Repeating the top bits at the bottom makes 63 become 255 and 42 become 170; a shift
            // alone would stop at 252.
            return (v << 2) | (v >> 4);
        };
        wide[i] = c(0) << 16 | c(1) << 8 | c(2);
    }
    auto* base = reinterpret_cast<std::uint8_t*>(pixels);
    for (int row = 0; row < HEIGHT; ++row) {
        const std::uint16_t offset = ROWOFFSET(row);
        auto* out =
            reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(row) * pitch);
        for (int x = 0; x < WIDTH; ++x) {
            // The cast wraps within a row too, so a line that runs past the 64 KiB end continues
            // at offset 0.
            out[x] = wide[VGA.MEM[static_cast<std::uint16_t>(offset + x)]];
        }
    }
}

// The caller's buffer must hold FRAMEBYTES bytes, as the rows follow each other without gaps.
void SCANOUT(std::uint8_t* rgb) {
    std::uint8_t wide[768];
    for (int i = 0; i < 768; ++i) {
        wide[i] = static_cast<std::uint8_t>((VGA.DAC[i] << 2) | (VGA.DAC[i] >> 4));
    }
    for (int row = 0; row < HEIGHT; ++row) {
        const std::uint16_t offset = ROWOFFSET(row);
        for (int x = 0; x < WIDTH; ++x) {
            const int colour = VGA.MEM[static_cast<std::uint16_t>(offset + x)];
            std::uint8_t* out = rgb + (row * WIDTH + x) * 3;
            out[0] = wide[colour * 3];
            out[1] = wide[colour * 3 + 1];
            out[2] = wide[colour * 3 + 2];
        }
    }
}

} // namespace vga
