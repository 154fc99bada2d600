// The steps of the demo screen on the VGA model, with no window and no sound.
#include "kobdir/demo/assets.h"
#include "kobdir/demo/scroller.h"
#include "kobdir/demo/sound.h"
#include "kobdir/demo/vga.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The screen as DEMOSCROLLER builds it before its frame loop.
void build_screen(bool levelok) {
    demo::RESETSTATE();
    // The hook is a global pointer, so it is cleared before the calls below in case an earlier
    // user left a callback in it.
    vga::RETRACEHOOK = nullptr;
    vga::SETMODE(3);
    // 0x9C has bit 7 set, which makes it the release of 0x1C (Enter). A frame that reads it sees
    // no key pressed, so the first FRAME after this setup neither toggles the meter nor quits.
    vga::VGA.PORT60 = 0x9C;
    vga::CLEARKEYS();
    // The palette is saved while the DAC still holds it. A fade down to level 0 leaves each
    // component 0, and reading it afterwards would save black.
    demo::READPALETTE();
    demo::FADEPALETTE();
    vga::SETMODE(0x13);
    demo::SETFIXEDDAC();
    demo::DRAWBACKGROUND();
    demo::DRAWLOGO();
    demo::STARTBARS();
    // This flag decides what space does. With it space flips METERON, without it space sets
    // QUITFLAG, and the meters are drawn only when it is true.
    demo::LEVELOK = levelok;
    sound::STOPMOD();
    for (int ch = 1; ch <= 4; ++ch) {
        // Channels count from 1. The meter levels are taken from these offsets, so zeroing them
        // keeps one test's levels out of the next.
        sound::CHANNELOFFSET[ch].store(0);
    }
    sound::SONGLEN.store(0);
    sound::SONGPOS.store(0);
}

std::uint8_t pixel(int line, int x) {
    return vga::VGA.MEM[static_cast<std::uint16_t>(line * 320 + x)];
}

// Gives the raw 6-bit components as "r,g,b". Entry n starts at byte n * 3 of the DAC array, so
// entry 224 is read from bytes 672 to 674.
std::string dac(int n) {
    return std::to_string(vga::VGA.DAC[n * 3]) + "," + std::to_string(vga::VGA.DAC[n * 3 + 1]) +
           "," + std::to_string(vga::VGA.DAC[n * 3 + 2]);
}

// ------------------------------------------------------------ text

struct TextCase {
    const char* what;
    std::string name;
    std::int16_t frequency;
    // Compared with the whole of SCROLLTEXT[2], whereas in_line6 only has to occur somewhere in
    // SCROLLTEXT[6].
    std::string line2;
    std::string in_line6; // UTF-8
};

// gtest finds this overload through the namespace of its argument and prints the description in
// place of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

const std::vector<TextCase>& text_cases() {
    static const std::vector<TextCase> cases = {
        {"built-in music's name", "", 8000, " ", "(MOD-FILE: BYTEHARBOURTUNES, MOD-PLAYER: "},
        {"built-in music's frequency", "", 8000, " ", ", AUSGABEFREQUENZ  8000 HZ) ²²² ... "},
        {"a module's name", "C:\\MODS\\SONG.MOD", 8000,
         " DRÜCKE <SPACE>, UM DIE PEGELANZEIGE EIN-/AUSZUSCHALTEN!",
         "(MOD-FILE: C:\\MODS\\SONG.MOD, MOD-PLAYER: "},
        {"frequency 12000", "NOSUCH.MOD", 12000,
         " DRÜCKE <SPACE>, UM DIE PEGELANZEIGE EIN-/AUSZUSCHALTEN!", ", AUSGABEFREQUENZ 12000 HZ)"},
        {"a name like a placeholder", "$F$", 0,
         " DRÜCKE <SPACE>, UM DIE PEGELANZEIGE EIN-/AUSZUSCHALTEN!", "(MOD-FILE: $F$, "},
        {"frequency 0", "", 0, " ", "AUSGABEFREQUENZ     0 HZ)"},
    };
    return cases;
}

class Placeholders : public ::testing::TestWithParam<TextCase> {};

TEST_P(Placeholders, AreFilledFromNameAndFrequency) {
    const TextCase& c = GetParam();
    SCOPED_TRACE(c.name + " " + std::to_string(c.frequency));
    demo::RESETSTATE();
    demo::PREPARETEXT(c.name, c.frequency);
    // The scroll text is held in code page 437, one byte per character, while this source is
    // UTF-8, where Ü takes two bytes. The expected text is converted before the comparison.
    EXPECT_EQ(demo::SCROLLTEXT[2], cp437::from_utf8(c.line2));
    EXPECT_NE(demo::SCROLLTEXT[6].find(cp437::from_utf8(c.in_line6)), std::string::npos)
        << demo::SCROLLTEXT[6];
    EXPECT_EQ(demo::SCROLLTEXT[1], "HEY! DU HAST DIE GEHEIME DEMO-OPTION GEFUNDEN!");
    // The text lines count from 1 to 8. The search is for lower-case placeholders, so a user's
    // name such as "$F$" is not mistaken for one that was left unfilled.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(demo::SCROLLTEXT[i].find("$p$"), std::string::npos);
        EXPECT_EQ(demo::SCROLLTEXT[i].find("$m$"), std::string::npos);
        EXPECT_EQ(demo::SCROLLTEXT[i].find("$f$"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(ScrollerText, Placeholders, ::testing::ValuesIn(text_cases()),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             // gtest accepts only letters, digits and underscores in a parameter
                             // name, and these descriptions contain spaces and apostrophes.
                             return e2e::case_name(info.param.what);
                         });

TEST(ScrollerText, FixedLinesKeepTheirBeginningsAndEnds) {
    demo::RESETSTATE();
    demo::PREPARETEXT("", 8000);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(demo::SCROLLTEXT[3].rfind(cp437::from_utf8(" KOBDIR ° "), 0), 0u);
    EXPECT_EQ(demo::SCROLLTEXT[4].rfind(" - ", 0), 0u);
    const std::string five = demo::SCROLLTEXT[5];
    EXPECT_EQ(five.rfind(cp437::from_utf8(" ²²² HI "), 0), 0u);
    const std::string tail = cp437::from_utf8(" ²²² ... JETZT MIT MOD-MUSIK!");
    // The start position is an unsigned difference, so the line must be at least as long as the
    // tail; with a shorter line substr would throw.
    EXPECT_EQ(five.substr(five.size() - tail.size()), tail);
    EXPECT_EQ(demo::SCROLLTEXT[7],
              cp437::from_utf8(" (FALLS DIR DAS AKTUELLE MODFILE NICHT GEFÄLLT, KANNST "
                               "DU MIT KOBDIR /X<MODFILE> EIN ANDERES MOD LADEN! ... "));
    EXPECT_EQ(demo::SCROLLTEXT[8],
              " MIT KOBDIR /XX<FREQUENZ> /X KANNST DU DAS KOBDIR-DEMO MIT EINER "
              "ANDEREN MOD-AUSGABE-FREQUENZ STARTEN!) ... ");
}

TEST(ScrollerText, ALineThatGrowsPast255IsCut) {
    demo::RESETSTATE();
    // The 11 characters of "(MOD-FILE: " and 250 letters already make 261, so the cut at 255 falls
    // inside the name and whatever follows it in the line is lost.
    const std::string name(250, 'N');
    demo::PREPARETEXT(name, 8000);
    EXPECT_EQ(demo::SCROLLTEXT[6].size(), 255u);
    EXPECT_EQ(demo::SCROLLTEXT[6].find("$f$"), std::string::npos);
}

// ------------------------------------------------------------ palette

TEST(ScrollerPalette, FadeTakesTheBrightestFirstAndIsBlackAfter64Steps) {
    demo::RESETSTATE();
    vga::SETMODE(3);
    // The write index is set once. As on a VGA, the DAC moves to the next entry after three data
    // bytes, so 768 writes fill all 256 entries.
    vga::OUT_DACWRITEINDEX(0);
    for (int i = 0; i < 768; ++i) {
        vga::OUT_DACDATA(static_cast<std::uint8_t>(i % 64));
    }
    // A copy, not a reference: the fade changes the DAC in place, and the expected values below
    // are computed from the original ones.
    const auto before = vga::VGA.DAC;
    demo::READPALETTE();
    EXPECT_EQ(demo::SAVEDPAL, before);
    // Level 63 is the highest 6-bit value, so the first step changes nothing. A component of 40
    // stays at 40 until the level drops to 39 and then follows it down, which is why bright
    // components move first. Levels 63 to 0 make the 64 steps.
    for (int level = 63; level >= 0; --level) {
        demo::FADESTEP(level);
        for (int i = 0; i < 768; ++i) {
            const int expected = std::min<int>(before[i], level);
            ASSERT_EQ(vga::VGA.DAC[i], expected) << "level " << level << " component " << i;
        }
    }
    for (std::uint8_t c : vga::VGA.DAC) {
        ASSERT_EQ(c, 0);
    }
    // The palette is restored after the mode is set, because setting a mode on a VGA loads a
    // default palette that would replace it.
    vga::SETMODE(3);
    demo::RESTOREPALETTE();
    EXPECT_EQ(vga::VGA.DAC, before);
}

struct EntryCase {
    int entry;
    std::string rgb;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << "entry " << c.entry;
}

class FixedEntry : public ::testing::TestWithParam<EntryCase> {};

// The fixed entries are read after the whole screen has been built, so a later drawing step that
// disturbed one of them would show up here too.
TEST_P(FixedEntry, FixedEntries) {
    build_screen(true);
    const EntryCase& c = GetParam();
    EXPECT_EQ(dac(c.entry), c.rgb) << "entry " << c.entry;
}

// The samples fit even ramps. The greys fall from 60 at entry 224 to 4 at entry 238, which is 14
// steps of 4. The font colours lose 5 in red and green and 1 in blue per entry: entry 251 is three
// steps from 50,50,26 and so 35,35,23.
INSTANTIATE_TEST_SUITE_P(ScrollerPalette, FixedEntry,
                         ::testing::Values(EntryCase{223, "0,0,0"}, EntryCase{224, "60,60,60"},
                                           EntryCase{238, "4,4,4"}, EntryCase{248, "50,50,26"},
                                           EntryCase{251, "35,35,23"}, EntryCase{254, "20,20,20"},
                                           EntryCase{1, "24,24,0"}, EntryCase{2, "32,32,0"},
                                           EntryCase{3, "24,0,0"}, EntryCase{4, "32,0,0"}),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             return "Entry" + std::to_string(info.param.entry);
                         });

TEST(ScrollerPalette, BarPaletteShiftsWorkingEntriesUpByOne) {
    build_screen(true);
    for (int n = 0; n < 256; ++n) {
        // Neighbouring entries differ in each component, so an entry loaded without the shift, or
        // shifted twice, cannot pass by chance.
        demo::WORKPAL[n * 3] = static_cast<std::uint8_t>(n % 64);
        demo::WORKPAL[n * 3 + 1] = static_cast<std::uint8_t>((n + 1) % 64);
        demo::WORKPAL[n * 3 + 2] = static_cast<std::uint8_t>((n + 2) % 64);
    }
    const auto before = vga::VGA.DAC;
    demo::SETBARPALETTE();
    for (int n = 0; n < 256; ++n) {
        for (int c = 0; c < 3; ++c) {
            // DAC entries 21 to 200 take working entries 20 to 199; DAC entry 76, for example,
            // shows working entry 75. Entries 20 and 201 just outside the range must keep what
            // they had, which protects the fixed colours.
            const int expected =
                n >= 21 && n <= 200 ? demo::WORKPAL[(n - 1) * 3 + c] : before[n * 3 + c];
            ASSERT_EQ(vga::VGA.DAC[n * 3 + c], expected) << "entry " << n;
        }
    }
}

// ------------------------------------------------------------ picture

TEST(ScrollerPicture, BackgroundLinesAndTheirWrap) {
    build_screen(true);
    // Colour i fills 320 bytes from (i + 50) * 320, taken in 16 bits.
    EXPECT_EQ(pixel(71, 0), 21);
    EXPECT_EQ(pixel(204, 0), 154);
    EXPECT_EQ(pixel(0, 40), 154);  // the last 64 bytes of colour 154 wrap too
    EXPECT_EQ(pixel(0, 300), 155); // (155 + 50) * 320 = 65600 -> 64
    EXPECT_EQ(pixel(1, 40), 155);
    EXPECT_EQ(pixel(1, 300), 156);
    EXPECT_EQ(pixel(44, 300), 199); // (199 + 50) * 320 = 79680 -> 14144
    EXPECT_EQ(pixel(45, 40), 199);
    EXPECT_EQ(pixel(45, 300), 0);
    // Screen row r shows entry r from row 21 down to the split.
    for (int row = 21; row <= 140; ++row) {
        if (row >= 100 && row <= 107) {
            continue; // the band
        }
        // Screen row r reads memory line r + 50, and that is where colour r was laid down, so row
        // number and colour index agree. This lets a bar be moved by changing palette entries
        // alone, without redrawing pixels.
        const std::uint16_t off = vga::ROWOFFSET(row);
        ASSERT_EQ(vga::VGA.MEM[off], row) << "row " << row;
        ASSERT_EQ(vga::VGA.MEM[static_cast<std::uint16_t>(off + 319)], row) << "row " << row;
    }
}

TEST(ScrollerPicture, LogoSitsOnLinesZeroTo47Centred) {
    build_screen(true);
    const auto& logo = assets::LOGO();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 218; ++x) {
            // The logo is 218 pixels wide, so (320 - 218) / 2 = 51 columns stay free on each side.
            // Zero pixels are compared as well, which shows that the wrapped background does not
            // shine through.
            ASSERT_EQ(pixel(y, 51 + x), logo[y * 218 + x]);
        }
    }
    // The logo's colours: nothing but the greys and the row colours.
    bool grey = false, lit = false;
    for (std::uint8_t c : logo) {
        // Colours 84 to 116 lie in the range that SETBARPALETTE reloads from WORKPAL, so those
        // parts of the logo change with the bars. The greys 224 to 238 lie outside it and stay
        // fixed.
        ASSERT_TRUE(c == 0 || (c >= 224 && c <= 238) || (c >= 84 && c <= 116)) << int(c);
        grey |= c >= 224;
        lit |= c >= 84 && c <= 116;
    }
    // The range check above would also accept a picture of nothing but zeros, so both kinds of
    // colour must have been seen.
    EXPECT_TRUE(grey);
    EXPECT_TRUE(lit);
}

TEST(ScrollerPicture, FontUsesTheFontColoursWithShading) {
    const auto& font = assets::FONT();
    int glyphs = 0;
    for (int c = 0; c < 256; ++c) {
        bool ink = false;
        for (std::uint8_t p : font[c]) {
            ASSERT_TRUE(p == 0 || p == assets::GLYPHOUTLINE || (p >= 248 && p <= 254)) << c;
            ink |= p >= 248;
        }
        glyphs += ink;
    }
    EXPECT_GE(glyphs, 100); // letters, digits, punctuation, umlauts
    // The outline is black; the ink light at the top, darker below (H's
    // left stem, inside its outline).
    build_screen(true);
    EXPECT_EQ(dac(assets::GLYPHOUTLINE), "0,0,0");
    const auto& h = font['H'];
    // The font colours get darker as the index rises, so a smaller index in row 1 than in row 6
    // means that the top is the lighter one.
    EXPECT_LT(h[1 * 8 + 1], h[6 * 8 + 1]);
    EXPECT_EQ(font['a'], font['A']);
    // A glyph pixel of 0 is transparent: the band then shows the row's own colour, so a space
    // leaves the bars fully visible.
    EXPECT_EQ(font[' '], assets::GLYPH_TYP{});
}

// Readability over the bright bars: a font colour is dark when it has less
// than half the brightness of the white bar at its peak.
struct Brightness {
    int white_peak = 0;
    // Sums the three 6-bit components from the DAC as it is at the time of the call. The fixed
    // colours must be loaded first; with a DAC faded to black every colour would count as dark.
    int of(std::uint8_t colour) const {
        return vga::VGA.DAC[colour * 3] + vga::VGA.DAC[colour * 3 + 1] +
               vga::VGA.DAC[colour * 3 + 2];
    }
    // The white bar peaks at 50 per component, 150 in all, so a colour is dark when its sum is
    // below 75. Entry 248 with 50+50+26 = 126 is light, entry 254 with 60 is dark.
    bool dark(std::uint8_t colour) const { return 2 * of(colour) < white_peak; }
    Brightness() {
        for (int k = 0; k < 9; ++k) {
            white_peak =
                std::max(white_peak, demo::BARCOLORS[4][k * 3] + demo::BARCOLORS[4][k * 3 + 1] +
                                         demo::BARCOLORS[4][k * 3 + 2]);
        }
    }
};

// Whether the pixel at (x, y) of an 8-row picture has a dark font pixel
// among its eight neighbours (columns outside 0..width-1 do not count).
template <typename PIXEL>
bool dark_neighbour(const PIXEL& pixel_at, int width, int x, int y, const Brightness& b) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // The pixel itself is skipped, and the bounds are tested before pixel_at is called, so
            // the callback never sees a position outside the picture.
            if ((dx || dy) && nx >= 0 && ny >= 0 && nx < width && ny < 8) {
                const std::uint8_t p = pixel_at(nx, ny);
                // Only outline and ink count. A background pixel that happens to be dark does not,
                // because a bright bar may pass behind it in a later frame.
                if ((p == assets::GLYPHOUTLINE || (p >= 248 && p <= 254)) && b.dark(p)) {
                    return true;
                }
            }
        }
    }
    return false;
}

TEST(ScrollerPicture, EveryLightGlyphPixelOfTheTextHasADarkNeighbourInItsCell) {
    build_screen(true);
    const Brightness b;
    ASSERT_GT(b.white_peak, 0);
    std::string chars;
    for (const std::string& name : {std::string(), std::string("C:\\MODS\\SONG.MOD")}) {
        demo::RESETSTATE();
        demo::PREPARETEXT(name, 12000);
        for (int i = 1; i <= 8; ++i) {
            chars += demo::SCROLLTEXT[i];
        }
    }
    int light = 0;
    // unsigned char matters here: umlauts have codes above 127 and would give a negative index
    // into the font if char is signed.
    for (unsigned char c : chars) {
        const auto& glyph = assets::FONT()[c];
        const auto at = [&](int x, int y) { return glyph[y * 8 + x]; };
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const std::uint8_t p = at(x, y);
                if (p != 0 && !b.dark(p)) {
                    ++light;
                    ASSERT_TRUE(dark_neighbour(at, 8, x, y, b))
                        << "character " << int(c) << " at " << x << "," << y;
                }
            }
        }
    }
    // Shows that the loop met light pixels at all; a font without any would otherwise pass.
    EXPECT_GT(light, 0);
}

// The band as it scrolls over the white bar: every light glyph pixel on
// screen keeps a dark neighbour, whatever bar is behind it. (In column 0 a
// letter leaving the screen has lost the outline left of it.)
TEST(ScrollerPicture, ScrolledTextKeepsItsOutlineOnTheBand) {
    build_screen(true);
    const Brightness b;
    const auto at = [](int x, int y) { return pixel(150 + y, x); };
    int checked = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        vga::VGA.PORT60 = 0x9C;
        demo::FRAME();
        // The text moves one pixel per frame, so all 2000 frames have to run, but only every 40th
        // is examined. That gives 50 samples with the text in different places.
        if (frame % 40 != 0) {
            continue;
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 1; x < 320; ++x) {
                const std::uint8_t p = at(x, y);
                if (p >= 248 && p <= 254 && !b.dark(p)) {
                    ++checked;
                    ASSERT_TRUE(dark_neighbour(at, 320, x, y, b))
                        << "frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// The outline goes all round the ink: no ink on the border of the cell, and
// every neighbour of an ink pixel is ink or outline, on the left of a stem
// as on its right.
TEST(ScrollerPicture, EveryInkPixelIsRingedByTheOutline) {
    const auto& font = assets::FONT();
    for (int c = 0; c < 256; ++c) {
        const auto at = [&](int x, int y) { return font[c][y * 8 + x]; };
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (at(x, y) < 248) {
                    continue;
                }
                // This must come before the neighbour loop. An ink pixel on the border would make
                // the loop read outside the 8 by 8 cell, and ASSERT leaves the test before that
                // happens.
                ASSERT_TRUE(x > 0 && y > 0 && x < 7 && y < 7) << c << " at " << x << "," << y;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const std::uint8_t n = at(x + dx, y + dy);
                        ASSERT_TRUE(n >= 248 || n == assets::GLYPHOUTLINE)
                            << c << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// ------------------------------------------------------------ contrast

// Contrast ratio of two colours of a frame as the monitor shows them (sRGB,
// relative luminance; the lighter plus 0.05 over the darker plus 0.05).
double luminance(const std::uint8_t* rgb) {
    // Undoes the sRGB curve: the straight part applies up to byte value 10, the power of 2.4 above
    // it. Luminance may only be summed from linear values.
    const auto linear = [](std::uint8_t v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}
// The order of the two colours does not matter. The result runs from 1 for equal luminance to 21
// for black against white.
double contrast(const std::uint8_t* a, const std::uint8_t* b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ContrastCase {
    const char* name;
    // Index into BARPOS and BARCOLORS order: the one bar that moves behind the text while the
    // other four are held still.
    int bar;
    // Whether a dark outline can stand out from the bar's brightest colour
    // by 3:1 at all: not from the blue (0, 0, 50), which is darker than
    // 3:1 from black, and over which the light ink does it instead.
    bool outline_does;
};

void PrintTo(const ContrastCase& c, std::ostream* os) {
    *os << c.name;
}

class LetterContrast : public testing::TestWithParam<ContrastCase> {};

// The text scrolls while the bar passes behind the band in all its nine
// colours: on each frame as scanned out, the outline against the bar pixels
// beside it, and the ink against the outline beside it.
TEST_P(LetterContrast, OutlineAgainstTheBarAndInkAgainstTheOutline) {
    const ContrastCase& c = GetParam();
    build_screen(true);
    // The text is replaced after build_screen so that its reset cannot undo it. At one column per
    // frame, 400 frames bring in the first 50 of the 64 characters, so letters keep entering the
    // band throughout.
    for (int i = 1; i <= 8; ++i) {
        demo::SCROLLTEXT[i] = "KOBDIR HEY! DU HAST DIE GEHEIME DEMO-OPTION GEFUNDEN! 0123456789";
    }
    // The level (6 bits) of each bar colour seen behind a letter, with the
    // least contrast of the outline and of the ink against it there.
    std::vector<double> outline_at(64, 99.0), ink_at(64, 99.0);
    // 99 means "not seen yet": a contrast ratio cannot exceed 21, so the first real measurement
    // always replaces it.
    double ink_to_outline = 99.0;
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    for (int frame = 0; frame < 400; ++frame) {
        // The other bars wait at the foot of the screen, below the band;
        // this one goes round its whole wave.
        for (int i = 0; i < 5; ++i) {
            // FRAME advances each phase by 2 by itself, so all five are set again before each
            // frame. The moving bar thus steps through the 200 phases one at a time, twice in 400
            // frames, and the others stay at phase 50, where the table gives entry 124.
            demo::BARPOS[i] = static_cast<std::uint16_t>(i == c.bar ? frame % 200 : 50);
        }
        vga::VGA.PORT60 = 0x9C;
        demo::FRAME();
        vga::SCANOUT(rgb.data());
        const auto colour = [&](int row, int x) { return &rgb[(row * vga::WIDTH + x) * 3]; };
        for (int j = 0; j < 8; ++j) {
            for (int x = 0; x < 320; ++x) {
                const std::uint8_t p = pixel(150 + j, x);
                if (p < 248 && p != assets::GLYPHOUTLINE) {
                    continue;
                }
                // Above, below, left and right; diagonal neighbours are not measured. The bounds
                // test below keeps to the eight rows of the band and the 320 columns of the
                // screen.
                const int nj[4] = {j - 1, j + 1, j, j}, nx[4] = {x, x, x - 1, x + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nj[k] < 0 || nj[k] > 7 || nx[k] < 0 || nx[k] > 319) {
                        continue;
                    }
                    const std::uint8_t n = pixel(150 + nj[k], nx[k]);
                    const std::uint8_t* here = colour(100 + j, x);
                    const std::uint8_t* there = colour(100 + nj[k], nx[k]);
                    // Band pixels without ink or outline hold their row's colour index, 100 plus
                    // the row within the band. A match therefore means that the bar or the black
                    // between bars is visible there.
                    if (p == assets::GLYPHOUTLINE && n == 100 + nj[k]) {
                        // The shift undoes the widening to eight bits: a DAC value of 50 is
                        // scanned out as 203, and 203 >> 2 is 50 again. The largest component is
                        // taken because a bar need not light all three.
                        const int level = *std::max_element(there, there + 3) >> 2;
                        outline_at[level] = std::min(outline_at[level], contrast(here, there));
                    } else if (p >= 248 && n == assets::GLYPHOUTLINE) {
                        ink_to_outline = std::min(ink_to_outline, contrast(here, there));
                    }
                }
            }
        }
        // The ink's contrast to each bar colour, for the lightest and the
        // darkest ink colour the font uses.
        for (int j = 0; j < 8; ++j) {
            const std::uint8_t* bar = colour(100 + j, 0);
            // Column 0 stands for the whole row, since a background row has one colour across the
            // screen. It is passed over while a glyph pixel covers it.
            if (pixel(150 + j, 0) != 100 + j) {
                continue;
            }
            const int level = *std::max_element(bar, bar + 3) >> 2;
            for (std::uint8_t ink : {std::uint8_t{248}, std::uint8_t{249}}) {
                std::uint8_t wide[3];
                for (int k = 0; k < 3; ++k) {
                    const int v = vga::VGA.DAC[ink * 3 + k];
                    wide[k] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
                }
                ink_at[level] = std::min(ink_at[level], contrast(wide, bar));
            }
        }
    }
    EXPECT_GE(ink_to_outline, 3.0);
    // The bar's nine colours (levels 2, 20, 35, 45, 50) were all behind a letter.
    for (int level : {2, 20, 35, 45, 50}) {
        // A level that was never measured would still hold 99 and pass the 3:1 check below, so it
        // has to be ruled out first.
        ASSERT_LT(outline_at[level], 99.0) << "level " << level;
        // Over every colour of the bar the letter stands out by 3:1, by its
        // outline or by its ink.
        EXPECT_GE(std::max(outline_at[level], ink_at[level]), 3.0) << "level " << level;
    }
    // At its peak the blue bar is scanned out as 0,0,203, which gives only about 1.9:1 against
    // black, so the ink has to carry the letter there. The red peak reaches about 3.5:1, enough
    // for the outline.
    if (c.outline_does) {
        EXPECT_GE(outline_at[50], 3.0);
    } else {
        EXPECT_GE(ink_at[50], 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bars, LetterContrast,
                         testing::Values(ContrastCase{"Red", 0, true},
                                         ContrastCase{"Blue", 1, false},
                                         ContrastCase{"Green", 2, true},
                                         ContrastCase{"Yellow", 3, true},
                                         ContrastCase{"White", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollerTables, BarTableShape) {
    demo::RESETSTATE();
    // BARTABLE holds byte offsets into WORKPAL, three bytes per entry, which is why each value
    // must divide by 3.
    auto entry = [](int phase) { return demo::BARTABLE[phase] / 3; };
    for (int p = 0; p < 200; ++p) {
        ASSERT_EQ(demo::BARTABLE[p] % 3, 0);
        ASSERT_GE(entry(p), 75);
        // With nine colours per bar and the shift by one, entries 75 to 124 reach DAC entries 76
        // to 133. That stays within the 21 to 200 that SETBARPALETTE loads, so no bar is cut off.
        ASSERT_LE(entry(p), 124);
    }
    // The samples trace one wave over 200 phases: it starts at entry 100, is highest around phase
    // 50, passes 100 again near phase 100 and is lowest around phase 150. Phase 199 gives 99, so
    // the step back to phase 0 is a single entry.
    EXPECT_EQ(entry(0), 100);
    EXPECT_EQ(entry(10), 107);
    EXPECT_EQ(entry(20), 114);
    EXPECT_EQ(entry(30), 120);
    EXPECT_LT(entry(40), 124);
    for (int p = 41; p <= 59; ++p) {
        EXPECT_EQ(entry(p), 124) << p;
    }
    EXPECT_LT(entry(60), 124);
    EXPECT_EQ(entry(99), 100);
    EXPECT_GT(entry(141), 75);
    for (int p = 142; p <= 159; ++p) {
        EXPECT_EQ(entry(p), 75) << p;
    }
    EXPECT_GT(entry(160), 75);
    EXPECT_EQ(entry(199), 99);
    // Rising to the top, falling to the bottom, rising again.
    for (int p = 1; p <= 41; ++p) {
        EXPECT_GE(entry(p), entry(p - 1));
    }
    for (int p = 60; p <= 142; ++p) {
        EXPECT_LE(entry(p), entry(p - 1));
    }
    for (int p = 160; p < 200; ++p) {
        EXPECT_GE(entry(p), entry(p - 1));
    }
}

TEST(ScrollerTables, SplitTableShape) {
    demo::RESETSTATE();
    const auto& t = demo::SPLITTABLE;
    // The values are line-compare settings in scan lines, and mode 13h shows each of its 200 rows
    // on two of them. A value of 280 therefore splits the screen near row 140, and the range 260
    // to 299 moves the split between about rows 130 and 150.
    EXPECT_EQ(t[0], 280);
    EXPECT_LT(t[19], 299);
    for (int i = 20; i <= 30; ++i) {
        EXPECT_EQ(t[i], 299) << i;
    }
    EXPECT_LT(t[31], 299);
    EXPECT_GT(t[69], 260);
    for (int i = 70; i <= 80; ++i) {
        EXPECT_EQ(t[i], 260) << i;
    }
    EXPECT_GT(t[81], 260);
    // One less than the first value, so the wrap from index 100 to index 0 moves the split by one
    // scan line and does not jump.
    EXPECT_EQ(t[100], 279);
    for (int i = 0; i <= 100; ++i) {
        ASSERT_GE(t[i], 260);
        ASSERT_LE(t[i], 299);
    }
    // The start lies on the plateau of 299 at indices 20 to 30, so the split begins at its lowest
    // position on the screen.
    EXPECT_EQ(demo::SPLITINDEX, 25);
}

// What one bar looks like on the monitor: nine rows, each one colour across
// the screen, with the intensity profile 2, 20, 35, 45, 50, 45, 35, 20, 2 in
// the bar's colour.
struct BarCase {
    const char* name;
    int bar;
    // Each is 0 or 1 and is multiplied by the profile level, so yellow is 1,1,0 and expects the
    // same value in red and green.
    int r, g, b; // which components the bar lights
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollerBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ScrollerBar, ShowsItsColourWithTheProfileOnTheScreen) {
    const BarCase& c = GetParam();
    build_screen(true);
    // The bar alone at the foot of its wave (phase 150: entry 75), the others
    // at its top (phase 50: entry 124), far below.
    for (int i = 0; i < 5; ++i) {
        // FRAME draws a bar at the phase it finds and moves it on by 2 afterwards, so the table
        // entry for this phase applies to the frame checked here.
        demo::BARPOS[i] = i == c.bar ? 150 : 50;
    }
    vga::VGA.PORT60 = 0x9C;
    demo::FRAME();
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    vga::SCANOUT(rgb.data());
    const auto at = [&](int row, int x, int k) { return int(rgb[(row * vga::WIDTH + x) * 3 + k]); };
    // The monitor widens the DAC's six bits to eight.
    const auto wide = [](int v) { return (v << 2) | (v >> 4); };

    const int profile[9] = {2, 20, 35, 45, 50, 45, 35, 20, 2};
    // Working entry 75 is loaded into DAC entry 76, which screen row 76 shows.
    const int top = 76;
    // Row 21 is the first whose DAC entry comes from WORKPAL, and at row 100 the text band begins.
    for (int row = 21; row < 100; ++row) {
        const int k = row - top;
        // The bar covers rows 76 to 84. Other rows in this range must be black, which also shows
        // that nothing is left over from the bars' starting positions.
        const int level = k >= 0 && k < 9 ? wide(profile[k]) : 0;
        for (int x = 0; x < vga::WIDTH; x += 29) {
            ASSERT_EQ(at(row, x, 0), c.r * level) << "row " << row << " x " << x;
            ASSERT_EQ(at(row, x, 1), c.g * level) << "row " << row << " x " << x;
            ASSERT_EQ(at(row, x, 2), c.b * level) << "row " << row << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bars, ScrollerBar,
                         ::testing::Values(BarCase{"Red", 0, 1, 0, 0}, BarCase{"Blue", 1, 0, 0, 1},
                                           BarCase{"Green", 2, 0, 1, 0},
                                           BarCase{"Yellow", 3, 1, 1, 0},
                                           BarCase{"White", 4, 1, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ frame loop

TEST(ScrollerFrame, BandTakesOneGlyphColumnPerFrameThroughAllLines) {
    build_screen(true);
    // SCROLLTEXT counts from 1, so index 0 is only a filler. The lengths of one and two characters
    // make the change to the next line happen often.
    const std::string lines[9] = {"", "AB", "C", "D!", "E", "F", "G", "H", "IJ"};
    for (int i = 1; i <= 8; ++i) {
        demo::SCROLLTEXT[i] = lines[i];
    }
    const auto& font = assets::FONT();
    std::string fed;
    for (int i = 1; i <= 8; ++i) {
        fed += lines[i];
    }
    fed += "A"; // line 8 is followed by line 1
    int frame = 0;
    for (char ch : fed) {
        for (int col = 0; col < 8; ++col, ++frame) {
            vga::VGA.PORT60 = 0x9C;
            demo::FRAME();
            for (int j = 0; j < 8; ++j) {
                const std::uint8_t ink = font[static_cast<std::uint8_t>(ch)][j * 8 + col];
                // The new column enters at the right edge, 319. Where the glyph is empty the
                // buffer gets the row's own colour index, 100 + j, so the bars show through
                // between the letters.
                ASSERT_EQ(demo::SCROLLBUF[j][319], ink ? ink : 100 + j)
                    << "char " << ch << " col " << col << " row " << j;
            }
        }
    }
    EXPECT_EQ(demo::TEXTLINE, 1);
    EXPECT_EQ(demo::TEXTPOS, 2);
    EXPECT_EQ(demo::GLYPHCOL, 0);
    // What entered first has moved left by one pixel a frame.
    const int age = frame - 1;
    for (int j = 0; j < 8; ++j) {
        const std::uint8_t ink = font['A'][j * 8];
        ASSERT_EQ(demo::SCROLLBUF[j][319 - age], ink ? ink : 100 + j);
    }
    // The band is on picture lines 150 to 157.
    for (int j = 0; j < 8; ++j) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(pixel(150 + j, x), demo::SCROLLBUF[j][x]);
        }
    }
    EXPECT_EQ(vga::ROWOFFSET(100), 150 * 320);
}

struct OrderCase {
    int phase;
    int bardir;
    int top_bar; // the bar whose colours win where all five overlap
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << "phase " << c.phase << " dir " << c.bardir;
}

class BarOrder : public ::testing::TestWithParam<OrderCase> {};

// With the same BARDIR going in, phase 50 gives the opposite winner to phases 0 and 100: the order
// turns round at that phase before the bars are drawn.
TEST_P(BarOrder, BarsAreDrawnInAnOrderThatFlips) {
    const OrderCase& c = GetParam();
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " dir " << c.bardir);
    build_screen(true);
    // With the same phase all five bars cover the same nine entries, so the colours left in
    // WORKPAL are those of the bar drawn last.
    demo::BARPOS.fill(static_cast<std::uint16_t>(c.phase));
    demo::BARDIR = c.bardir;
    demo::FRAME();
    const int at = demo::BARTABLE[c.phase];
    // Nine colours of three components each.
    for (int k = 0; k < 27; ++k) {
        ASSERT_EQ(demo::WORKPAL[at + k], demo::BARCOLORS[c.top_bar][k]);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(demo::BARPOS[i], c.phase + 2);
    }
    // And the DAC got it one entry higher.
    const int entry = at / 3 + 1;
    // Checks the red component of the bar's middle colour, byte 4 * 3 = 12. At phase 0 the offset
    // is 300, so working entry 100 appears as DAC entry 101 and the middle colour as entry 105.
    EXPECT_EQ(vga::VGA.DAC[(entry + 4) * 3], demo::BARCOLORS[c.top_bar][12]);
}

INSTANTIATE_TEST_SUITE_P(ScrollerFrame, BarOrder,
                         ::testing::Values(OrderCase{0, 1, 4}, OrderCase{0, -1, 0},
                                           OrderCase{100, 1, 4}, OrderCase{100, -1, 0},
                                           OrderCase{50, 1, 0}, OrderCase{50, -1, 4}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return "Phase" + std::to_string(info.param.phase) +
                                    (info.param.bardir > 0 ? "Up" : "Down");
                         });

TEST(ScrollerFrame, OrderFlipsEvery50FramesAndPhasesWrap) {
    build_screen(true);
    std::vector<int> flips;
    int dir = demo::BARDIR;
    // At 2 phases per frame, 210 frames cover 420 phases, which takes each bar past the end of the
    // table at 200 at least twice.
    for (int frame = 1; frame <= 210; ++frame) {
        vga::VGA.PORT60 = 0x9C;
        demo::FRAME();
        if (demo::BARDIR != dir) {
            flips.push_back(frame);
            dir = demo::BARDIR;
        }
        for (std::uint16_t p : demo::BARPOS) {
            ASSERT_LE(p, 199);
        }
    }
    // Fifty frames are 100 phases, half a wave. The first flip already comes in frame 1, because
    // of the phases the bars start with.
    EXPECT_EQ(flips, (std::vector<int>{1, 51, 101, 151, 201}));
}

TEST(ScrollerFrame, SplitLineBouncesThroughTheTable) {
    build_screen(true);
    for (int frame = 0; frame < 250; ++frame) {
        // The first frame uses the starting index 25 before moving on. Frame 75 reaches the last
        // index, 100, and frame 76 starts again at 0; 250 frames go round the 101 values more than
        // twice.
        const int index = (25 + frame) % 101;
        vga::VGA.PORT60 = 0x9C;
        demo::FRAME();
        ASSERT_EQ(vga::LINECOMPARE(), demo::SPLITTABLE[index]) << "frame " << frame;
    }
}

// ------------------------------------------------------------ keys

struct KeyCase {
    std::string what;
    bool levelok;
    std::vector<std::uint8_t> keys; // port 60h before each frame
    bool meteron;
    bool quit;
    // The frame that sets QUITFLAG is counted, so a key that ends the demo in the second frame
    // gives 2, even when more keys are listed.
    int frames_run; // frames until the loop would end
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

// After a toggle, further toggles are ignored until ten frames have passed. A key held down
// therefore flips at frames 1, 11 and 21: three flips in 25 frames leave the meter on, two in 20
// frames leave it off. In the fast taps the second press comes at frame 3 and is ignored.
const std::vector<KeyCase>& key_cases() {
    std::vector<std::uint8_t> hold_space(25, 0x39);
    std::vector<std::uint8_t> tap_fast = {0x39, 0xB9, 0x39, 0xB9};
    static const std::vector<KeyCase> cases = {
        {"no key", true, {0x9C, 0x9C, 0x9C}, false, false, 3},
        {"space with meter", true, {0x39}, true, false, 1},
        {"space held 25 frames flips at 1, 11, 21", true, hold_space, true, false, 25},
        {"space held 20 frames flips twice", true, std::vector<std::uint8_t>(20, 0x39), false,
         false, 20},
        {"space tapped quickly counts once", true, tap_fast, true, false, 4},
        {"space without meter ends", false, {0x9C, 0x39, 0x39}, false, true, 2},
        {"F3 without meter flips", false, {0x3D}, true, false, 1},
        {"F3 held 11 frames", true, std::vector<std::uint8_t>(11, 0x3D), false, false, 11},
        {"escape ends", true, {0x01}, false, true, 1},
        {"enter ends", true, {0x9C, 0x1C}, false, true, 2},
        {"releases do nothing", true, {0x81, 0xBD, 0xB9}, false, false, 3},
        {"meter on, then escape", true, {0x39, 0xB9, 0x01}, true, true, 3},
    };
    return cases;
}

class ScrollerKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScrollerKey, ToggleDebounceAndQuit) {
    const KeyCase& c = GetParam();
    SCOPED_TRACE(c.what);
    build_screen(c.levelok);
    int frames = 0;
    for (std::uint8_t key : c.keys) {
        // Tested before each frame, as the condition of a loop would be, so keys listed after the
        // one that quits are not delivered.
        if (demo::QUITFLAG) {
            break;
        }
        vga::VGA.PORT60 = key;
        demo::FRAME();
        ++frames;
    }
    EXPECT_EQ(demo::METERON, c.meteron);
    EXPECT_EQ(demo::QUITFLAG, c.quit);
    EXPECT_EQ(frames, c.frames_run);
}

INSTANTIATE_TEST_SUITE_P(ScrollerKeys, ScrollerKey, ::testing::ValuesIn(key_cases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return e2e::case_name(info.param.what);
                         });

TEST(ScrollerKeys, DebounceCountsDownFromTen) {
    build_screen(true);
    vga::VGA.PORT60 = 0x3D;
    demo::FRAME();
    // The press sets the counter to 10 and the same frame already takes one off.
    EXPECT_EQ(demo::DEBOUNCE, 9);
    vga::VGA.PORT60 = 0xBD;
    // The release does not stop the countdown. It reaches 0 in the tenth frame after and including
    // the press, which is why a held key flips again in the eleventh.
    for (int i = 8; i >= 0; --i) {
        demo::FRAME();
        EXPECT_EQ(demo::DEBOUNCE, i);
    }
    // At 0 the counter stays where it is and does not wrap below.
    demo::FRAME();
    EXPECT_EQ(demo::DEBOUNCE, 0);
    EXPECT_TRUE(demo::METERON);
}

// Taps shorter than a frame: press and release both arrive between two
// frames, and the frame loop still sees the press.
struct TapCase {
    const char* what;
    bool levelok;
    std::vector<std::uint8_t> before_first_frame;
    int frames;
    bool meteron;
    bool quit;
};

void PrintTo(const TapCase& c, std::ostream* os) {
    *os << c.what;
}

class ScrollerTaps : public testing::TestWithParam<TapCase> {};

TEST_P(ScrollerTaps, AQuickTapReachesTheFrameLoop) {
    const TapCase& c = GetParam();
    build_screen(c.levelok);
    // Press and release go through KEYEVENT, not straight into PORT60: two plain writes to the
    // port would leave just the release to be read.
    for (std::uint8_t code : c.before_first_frame) {
        vga::KEYEVENT(code);
    }
    for (int i = 0; i < c.frames && !demo::QUITFLAG; ++i) {
        demo::FRAME();
    }
    EXPECT_EQ(demo::METERON, c.meteron);
    EXPECT_EQ(demo::QUITFLAG, c.quit);
    // A case that quits early can leave codes unread, so they are dropped here.
    vga::CLEARKEYS();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollerTaps,
    testing::Values(
        TapCase{"F3TapShowsTheMeter", true, {0x3D, 0xBD}, 3, true, false},
        TapCase{"SpaceTapShowsTheMeter", true, {0x39, 0xB9}, 3, true, false},
        TapCase{"EscapeTapEnds", true, {0x01, 0x81}, 3, false, true},
        TapCase{"SpaceTapWithoutMeterEnds", false, {0x39, 0xB9}, 3, false, true},
        TapCase{
            "SecondTapWithinTheDebounceIsIgnored", true, {0x3D, 0xBD, 0x3D, 0xBD}, 4, true, false},
        TapCase{"ToggleThenQuitInOneFrame", true, {0x3D, 0xBD, 0x01, 0x81}, 4, true, true}),
    [](const testing::TestParamInfo<TapCase>& info) { return std::string(info.param.what); });

// ------------------------------------------------------------ meter

std::string meter_row(int line) {
    // Writes columns 0 to 32, a bar, then columns 288 to 319 as digits, 66 characters in all. One
    // digit per pixel suffices because the meters use colours 0 to 4; the larger background
    // colours would come out as other characters.
    std::string s;
    for (int x = 0; x <= 32; ++x) {
        s += static_cast<char>('0' + pixel(line, x));
    }
    s += '|';
    for (int x = 288; x <= 319; ++x) {
        s += static_cast<char>('0' + pixel(line, x));
    }
    return s;
}

struct MeterCase {
    int level;
    std::string first, second; // first and second line; the third equals the first
};

void PrintTo(const MeterCase& c, std::ostream* os) {
    *os << "level " << c.level;
}

// The tip of the bar lies at column 32 - 2 * level on the left and 288 + 2 * level on the right,
// so a higher level means a shorter bar. Level 7 puts the tips at 18 and 302, level 15 at 2 and
// 318. The middle line uses colours 2 and 4, the brighter versions of 1 and 3.
const std::vector<MeterCase>& meter_cases() {
    static const std::vector<MeterCase> cases = {
        {0, std::string(32, '1') + "3|3" + std::string(31, '1'),
         std::string(32, '2') + "4|4" + std::string(31, '2')},
        {7,
         std::string(18, '1') + "3" + std::string(14, '0') + "|" + std::string(14, '0') + "3" +
             std::string(17, '1'),
         std::string(18, '2') + "4" + std::string(14, '0') + "|" + std::string(14, '0') + "4" +
             std::string(17, '2')},
        {15, "113" + std::string(30, '0') + "|" + std::string(30, '0') + "31",
         "224" + std::string(30, '0') + "|" + std::string(30, '0') + "42"},
    };
    return cases;
}

class MeterLevel : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterLevel, BarsForLevelsZeroSevenAndFifteen) {
    const MeterCase& c = GetParam();
    SCOPED_TRACE(c.level);
    build_screen(true);
    for (int ch = 1; ch <= 4; ++ch) {
        // The empty columns are written as 0 as well. They have to be, because build_screen leaves
        // wrapped background colours on these lines.
        sound::DRAWMETER(ch, c.level);
        // Each meter is three lines high and they start eight lines apart: at 11, 19, 27 and 35.
        const int line = 8 * ch + 3;
        EXPECT_EQ(meter_row(line), c.first) << "channel " << ch;
        EXPECT_EQ(meter_row(line + 1), c.second) << "channel " << ch;
        EXPECT_EQ(meter_row(line + 2), c.first) << "channel " << ch;
    }
    // The logo between the meters is untouched.
    EXPECT_EQ(pixel(11, 51), assets::LOGO()[11 * 218]);
}

INSTANTIATE_TEST_SUITE_P(ScrollerMeter, MeterLevel, ::testing::ValuesIn(meter_cases()),
                         [](const ::testing::TestParamInfo<MeterCase>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

TEST(ScrollerMeter, DrawnOnlyWhenAvailableAndSwitchedOnAndClearedOnToggle) {
    const std::string clear = std::string(33, '0') + "|" + std::string(32, '0');
    for (bool levelok : {true, false}) {
        SCOPED_TRACE(levelok);
        build_screen(levelok);
        for (int ch = 1; ch <= 4; ++ch) {
            // Gives 3, 6, 9 and 300; the last is far above the highest level and tests the cap at
            // 15.
            sound::CHANNELOFFSET[ch].store(static_cast<std::uint16_t>(ch == 4 ? 300 : ch * 3));
        }
        sound::CLEARMETERS();
        vga::VGA.PORT60 = 0x3D; // F3: on
        demo::FRAME();
        ASSERT_TRUE(demo::METERON);
        vga::VGA.PORT60 = 0xBD;
        demo::FRAME();
        if (levelok) {
            EXPECT_EQ(sound::LEVEL[1], 3);
            EXPECT_EQ(sound::LEVEL[4], 15); // capped
            EXPECT_EQ(meter_row(11).substr(0, 33),
                      std::string(26, '1') + "3" + std::string(6, '0'));
            EXPECT_EQ(meter_row(35).substr(0, 33), "113" + std::string(30, '0'));
        } else {
            // METERON is true here as well; F3 flips it regardless, but without LEVELOK nothing is
            // drawn.
            EXPECT_EQ(meter_row(11), clear);
        }
        // After two frames the debounce counter stands at 8. These frames run it down to 0; with
        // fewer than eight the next F3 would be ignored.
        for (int i = 0; i < 10; ++i) {
            demo::FRAME();
        }
        vga::VGA.PORT60 = 0x3D; // F3: off, the areas are cleared
        demo::FRAME();
        EXPECT_FALSE(demo::METERON);
        for (int line : {11, 12, 13, 19, 20, 21, 27, 28, 29, 35, 36, 37}) {
            EXPECT_EQ(meter_row(line), clear) << line;
        }
    }
}

} // namespace
