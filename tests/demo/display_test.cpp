// The keyboard of the window: SDL's key positions as PC scan codes.
#include "kobdir/demo/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(DisplayKeys, PcScanCodes) {
    struct Case {
        int sdl;
        std::uint8_t pc;
    };
    const std::vector<Case> cases = {
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F3, 0x3D},       {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_1, 0x02},        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},      {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},     {SDL_SCANCODE_UP, 0x48},
        {SDL_SCANCODE_DOWN, 0x50},   {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display::SCANCODEOF(c.sdl), c.pc)
            << SDL_GetScancodeName(static_cast<SDL_Scancode>(c.sdl));
    }
}

TEST(DisplayKeys, EveryKeyIsAPressCodeAndOnlySpaceAndF3Toggle) {
    std::set<int> toggles;
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const std::uint8_t pc = display::SCANCODEOF(sc);
        ASSERT_NE(pc, 0) << sc;
        ASSERT_EQ(pc & 0x80, 0) << sc;
        if (pc == 0x39 || pc == 0x3D) {
            toggles.insert(sc);
        }
    }
    EXPECT_EQ(toggles, (std::set<int>{SDL_SCANCODE_SPACE, SDL_SCANCODE_F3}));
}

} // namespace
