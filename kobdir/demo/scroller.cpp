/*
 * Runs the demo screen on the VGA model: the old palette is saved and faded, mode 13h is set and
 * painted once, and then one frame step repeats until a key raises the quit flag. The steps share
 * namespace-level state and lean on each other's results, so they need the reset first and then
 * their fixed order. After the first painting, movement comes from rewriting palette entries, the
 * eight band rows and the split line, with the level meters drawn on top when switched on.
 */
#include "kobdir/demo/scroller.h"

#include "kobdir/demo/assets.h"
#include "kobdir/demo/display.h"
#include "kobdir/demo/sound.h"
#include "kobdir/demo/vga.h"
#include "lib/t_string.h"
#include "platform/cp437.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {
namespace {

std::array<std::string, 9> start_text() {
    std::array<std::string, 9> text;
    text[1] = "HEY! DU HAST DIE GEHEIME DEMO-OPTION GEFUNDEN!";
    text[2] = "$p$";
    text[3] =
        cp437::from_utf8(" KOBDIR ° DER LISTER FÜR DEN DISKETTEN-KATALOG KOB ° HIER ALS "
                         "LINUX-PORTIERUNG MIT ECHTEM VGA-MODELL, COPPERBALKEN UND SPLITSCREEN ° ");
    text[4] = " - POST, MAIL UND PATCHES AN DIE LEUTE AUS DER README DES KOB-SUITE-PROJEKTS - ";
    text[5] =
        cp437::from_utf8(" ²²² HI AN ALLE DISKETTENSAMMLER, TRACKER-FREUNDE, DEMOSZENE-VETERANEN "
                         "UND AN JEDEN, DER NOCH WEISS, WAS EIN INTERRUPT IST ²²² ... JETZT MIT "
                         "MOD-MUSIK!");
    text[6] =
        cp437::from_utf8(" (MOD-FILE: $m$, MOD-PLAYER: LIBXMP ÜBER SDL2-AUDIO, AUSGABEFREQUENZ "
                         "$f$ HZ) ²²² ... ");
    text[7] =
        cp437::from_utf8(" (FALLS DIR DAS AKTUELLE MODFILE NICHT GEFÄLLT, KANNST DU MIT KOBDIR "
                         "/X<MODFILE> EIN ANDERES MOD LADEN! ... ");
    text[8] = " MIT KOBDIR /XX<FREQUENZ> /X KANNST DU DAS KOBDIR-DEMO MIT EINER ANDEREN "
              "MOD-AUSGABE-FREQUENZ STARTEN!) ... ";
    return text;
}

// The bar wave: 100 at phase 0, up to 124 (phases 41..59), back to 100 at 99,
// down to 75 (phases 142..159), back to 99 at 199.
std::array<std::uint16_t, 200> bar_table() {
    std::array<std::uint16_t, 200> table{};
    for (int p = 0; p < 200; ++p) {
        int entry;
        if (p < 100) {
            const double s = 25.2 * std::sin(2.0 * std::numbers::pi * p / 200.0);
            entry = 100 + std::min(24, static_cast<int>(std::floor(s)));
        } else {
            // The lower limit of 1 joins the halves: phase 100 rounds 0.4 to 0, which is raised to
            // 1, so the wave steps from 100 to 99.
            const double s = 25.5 * std::fabs(std::sin(2.0 * std::numbers::pi * (p - 0.5) / 200.0));
            entry = 100 - std::min(25, std::max(1, static_cast<int>(std::lround(s))));
        }
        // Three components per entry turn the entry into a byte offset. Phase 50 gives floor(25.2)
        // = 25, capped to 24, so 124 * 3 = 372; the 27 bytes of that bar end before 399, inside
        // the 600 that FRAME clears.
        table[p] = static_cast<std::uint16_t>(entry * 3);
    }
    return table;
}

// The split wave: 280 at index 0, up to 299 (indexes 20..30), down to 260
// (indexes 70..80), back to 279 at index 100.
std::array<std::uint16_t, 101> split_table() {
    std::array<std::uint16_t, 101> table{};
    for (int i = 0; i <= 100; ++i) {
        const double s = 20.2 * std::sin(2.0 * std::numbers::pi * i / 100.0);
        int line;
        if (i < 50) {
            line = 280 + std::min(19, static_cast<int>(std::floor(s)));
        } else {
            // The added 1 starts the lower half at 279; index 75 gives 1 + 20 = 21, capped to 20,
            // hence 260.
            line = 280 - std::min(20, 1 + static_cast<int>(std::floor(std::fabs(s))));
        }
        table[i] = static_cast<std::uint16_t>(line);
    }
    return table;
}

std::array<std::array<std::uint8_t, 27>, 5> bar_colours() {
    constexpr std::uint8_t PROFILE[9] = {2, 20, 35, 45, 50, 45, 35, 20, 2};
    constexpr std::uint8_t MASK[5][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}};
    std::array<std::array<std::uint8_t, 27>, 5> bars{};
    for (int b = 0; b < 5; ++b) {
        for (int k = 0; k < 9; ++k) {
            for (int c = 0; c < 3; ++c) {
                bars[b][k * 3 + c] = MASK[b][c] ? PROFILE[k] : 0;
            }
        }
    }
    return bars;
}

// Replaces the first occurrence of what in line by with.
void replace_first(std::string& line, const std::string& what, const std::string& with) {
    const std::size_t at = line.find(what);
    if (at != std::string::npos) {
        line = t_string::CAP(line.substr(0, at) + with + line.substr(at + what.size()));
    }
}

void end_screen() {
    vga::SETMODE(3);
    RESTOREPALETTE();
}

} // namespace

// The state outlives a run, so each run must start here. LEVELOK in particular has to return to
// true, because STARTMUSIC only clears it.
void RESETSTATE() {
    SCROLLTEXT = start_text();
    WORKPAL.fill(0);
    SAVEDPAL.fill(0);
    BARCOLORS = bar_colours();
    BARTABLE = bar_table();
    BARPOS.fill(0);
    BARDIR = 1;
    SPLITTABLE = split_table();
    SPLITINDEX = 25;
    for (auto& row : SCROLLBUF) {
        row.fill(0);
    }
    GLYPHCOL = 0;
    TEXTPOS = 1;
    TEXTLINE = 1;
    SCANCODE = 0;
    QUITFLAG = false;
    METERON = false;
    LEVELOK = true;
    DEBOUNCE = 0;
}

void PREPARETEXT(const std::string& name, std::int16_t frequency) {
    for (int i = 1; i <= 8; ++i) {
        std::string& line = SCROLLTEXT[i];
        if (line.find("$p$") != std::string::npos) {
            // Without a name the built-in music plays and the space bar does not toggle the
            // meters, so the hint shrinks to one space.
            line =
                name.empty()
                    ? std::string(" ")
                    : cp437::from_utf8(" DRÜCKE <SPACE>, UM DIE PEGELANZEIGE EIN-/AUSZUSCHALTEN!");
        }
        replace_first(line, "$m$", name.empty() ? BUILTINTITLE : name);
        replace_first(line, "$f$", t_string::FSTR(frequency, 5));
        line = t_string::CAP(line);
    }
}

void READPALETTE() {
    vga::OUT_DACREADINDEX(0);
    for (auto& component : WORKPAL) {
        component = vga::IN_DACDATA();
    }
    // Must be copied before the fade, which counts WORKPAL down to black.
    SAVEDPAL = WORKPAL;
}

void FADESTEP(int level) {
    vga::OUT_DACWRITEINDEX(0);
    for (auto& component : WORKPAL) {
        // A component of 40 first drops at level 39 and then once per step, reaching 0 at level 0.
        // Darker ones start later, so all reach black together.
        if (component > level) {
            --component;
        }
        vga::OUT_DACDATA(component);
    }
}

void FADEPALETTE() {
    for (int level = 63; level >= 0; --level) {
        FADESTEP(level);
    }
}

void SETFIXEDDAC() {
    vga::OUT_DACWRITEINDEX(223);
    for (int i = 0; i < 16; ++i) {
        // The logo takes its greys from here: entry 224 gets 60, 227 gets 48, 231 gets 32, 234
        // gets 20 and the shadow 237 gets 8.
        const auto grey = static_cast<std::uint8_t>(64 - 4 * i);
        vga::OUT_DACDATA(grey);
        vga::OUT_DACDATA(grey);
        vga::OUT_DACDATA(grey);
    }
    vga::OUT_DACWRITEINDEX(248);
    for (int i = 0; i < 7; ++i) {
        const auto rg = static_cast<std::uint8_t>(20 + 5 * (6 - i));
        vga::OUT_DACDATA(rg);
        vga::OUT_DACDATA(rg);
        vga::OUT_DACDATA(static_cast<std::uint8_t>(20 + (6 - i)));
    }
    // Entries 1 to 4 are the two yellows of the meter bars and the two reds of their tips, as
    // DRAWMETER uses them.
    constexpr std::uint8_t METERCOLOURS[12] = {24, 24, 0, 32, 32, 0, 24, 0, 0, 32, 0, 0};
    vga::OUT_DACWRITEINDEX(1);
    for (std::uint8_t component : METERCOLOURS) {
        vga::OUT_DACDATA(component);
    }
}

void DRAWBACKGROUND() {
    for (int colour = 21; colour <= 199; ++colour) {
        // The offset wraps at 16 bits: colour 155 gives 205 * 320 = 65600, which becomes 64. Those
        // rows land at the start of the segment, so the logo has to be drawn afterwards. Their
        // colours lie beyond the reach of the bars and stay black.
        const auto offset = static_cast<std::uint16_t>((colour + 50) * 320);
        for (int x = 0; x < 320; ++x) {
            vga::POKE(offset + x, static_cast<std::uint8_t>(colour));
        }
    }
    // Starting at row 50 puts colour n on screen line n. Below the split the VGA scans from
    // address 0 again, where the logo and the meters lie.
    vga::SETSTARTLINE(50);
    vga::SETSPLITLINE(280);
}

void DRAWLOGO() {
    const auto& logo = assets::LOGO();
    for (int i = 0; i < assets::LOGOHEIGHT; ++i) {
        for (int x = 0; x < assets::LOGOWIDTH; ++x) {
            vga::POKE(i * 320 + 51 + x, logo[i * assets::LOGOWIDTH + x]);
        }
    }
}

void SETBARPALETTE() {
    vga::OUT_DACWRITEINDEX(21);
    // WORKPAL entry n goes to DAC entry n + 1: byte 60 is entry 20 and lands in 21, the first
    // background colour.
    for (int i = 20 * 3; i < 200 * 3; ++i) {
        vga::OUT_DACDATA(WORKPAL[i]);
    }
}

void STARTBARS() {
    std::fill(WORKPAL.begin(), WORKPAL.begin() + 600, std::uint8_t{0});
    SETBARPALETTE();
    for (int i = 0; i < 5; ++i) {
        BARPOS[i] = static_cast<std::uint16_t>(20 * i);
    }
    BARDIR = 1;
    for (int j = 0; j < 8; ++j) {
        // These are the background's own colours in the rows the band covers, so an empty band is
        // invisible.
        SCROLLBUF[j].fill(static_cast<std::uint8_t>(100 + j));
    }
    GLYPHCOL = 0;
    TEXTPOS = 1;
    TEXTLINE = 1;
}

bool KEYDOWN() {
    SCANCODE = vga::IN_PORT60();
    // Bit 7 marks a release code in scan code set 1.
    return (SCANCODE & 0x80) == 0;
}

void FRAME() {
    // The band moves one pixel left and takes the next glyph column.
    for (auto& row : SCROLLBUF) {
        std::copy(row.begin() + 1, row.end(), row.begin());
    }
    const std::string& line = SCROLLTEXT[TEXTLINE];
    // An empty line counts as one space; TEXTPOS starts at 1, hence the - 1.
    const auto c = line.empty() ? std::uint8_t{' '} : static_cast<std::uint8_t>(line[TEXTPOS - 1]);
    const auto& glyph = assets::FONT()[c];
    for (int j = 0; j < 8; ++j) {
        const std::uint8_t ink = glyph[j * 8 + GLYPHCOL];
        // Pixels without ink keep the row colour, so the bars shine through behind the letters.
        SCROLLBUF[j][319] = ink != 0 ? ink : static_cast<std::uint8_t>(100 + j);
    }
    if (++GLYPHCOL > 7) {
        GLYPHCOL = 0;
        if (++TEXTPOS > static_cast<int>(line.size())) {
            TEXTPOS = 1;
            if (++TEXTLINE > 8) {
                TEXTLINE = 1;
            }
        }
    }

    // Copper bars, drawn back to front in the order of BARDIR.
    std::fill(WORKPAL.begin(), WORKPAL.begin() + 600, std::uint8_t{0});
    // BARPOS[0] starts at 0 and moves in twos, so it hits 0 and 100 exactly, once every 50 frames.
    // An odd start or step could miss them. The first frame already flips BARDIR to -1.
    if (BARPOS[0] == 0 || BARPOS[0] == 100) {
        BARDIR = -BARDIR;
    }
    for (int k = 0; k < 5; ++k) {
        const int i = BARDIR < 0 ? k : 4 - k;
        // Later bars overwrite earlier ones, so the last one copied lies in front.
        std::copy(BARCOLORS[i].begin(), BARCOLORS[i].end(), WORKPAL.begin() + BARTABLE[BARPOS[i]]);
    }
    for (auto& pos : BARPOS) {
        pos = static_cast<std::uint16_t>(pos + 2 > 199 ? 0 : pos + 2);
    }

    // The new colours are worked out beforehand, so that after the retrace starts only the output
    // remains.
    vga::WAITRETRACE();
    SETBARPALETTE();
    for (int j = 0; j < 8; ++j) {
        for (int x = 0; x < 320; ++x) {
            vga::POKE(48000 + j * 320 + x, SCROLLBUF[j][x]);
        }
    }
    vga::SETSPLITLINE(SPLITTABLE[SPLITINDEX]);
    if (++SPLITINDEX > 100) {
        SPLITINDEX = 0;
    }
    if (LEVELOK && METERON) {
        sound::DRAWMETERS();
    }

    if (KEYDOWN()) {
        // 0x3D is F3 and 0x39 the space bar. With LEVELOK false, space falls through to the other
        // branch and ends the demo like other keys.
        if (SCANCODE == 0x3D || (SCANCODE == 0x39 && LEVELOK)) {
            if (DEBOUNCE == 0) {
                METERON = !METERON;
                sound::CLEARMETERS();
                // The count already drops to 9 in this frame, so a key that stays down toggles
                // again ten frames later, not on every frame.
                DEBOUNCE = 10;
            }
        } else {
            QUITFLAG = true;
        }
    }
    if (DEBOUNCE > 0) {
        --DEBOUNCE;
    }
    sound::SONGLOOP();
}

void RESTOREPALETTE() {
    vga::OUT_DACWRITEINDEX(0);
    for (std::uint8_t component : SAVEDPAL) {
        vga::OUT_DACDATA(component);
    }
}

bool SHOWSCREEN(const std::string& text, std::int16_t frequency) {
    const std::string name = t_string::CAP(text);
    RESETSTATE();
    if (!display::ISVGA()) {
        return false;
    }
    PREPARETEXT(name, frequency);
    READPALETTE();
    FADEPALETTE();
    // STARTMUSIC needs the SOUNDPORT chosen here.
    sound::SELECTOUTPUT();
    vga::SETMODE(0x13);
    display::SHOW();
    // Follows the mode set, since that loads the default colours on a VGA; end_screen keeps the
    // same order.
    SETFIXEDDAC();
    DRAWBACKGROUND();
    DRAWLOGO();
    STARTBARS();
    // Clears LEVELOK by reference when the built-in music plays, which turns the meters off for
    // FRAME.
    sound::STARTMUSIC(name, LEVELOK, frequency);
    while (!QUITFLAG) {
        FRAME();
    }
    sound::STOPMOD();
    end_screen();
    display::CLOSE();
    return true;
}

} // namespace demo
