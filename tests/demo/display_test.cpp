// The keyboard of the window: SDL's key positions as PC scan codes.
#include "kobdir/demo/display.h"
#include "kobdir/demo/vga.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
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

// ------------------------------------------------------------ pacing

// The frame loop on a simulated monitor whose vsync holds each presentation
// until the next refresh: the loop sleeps until frame n is due (n periods of
// 70 Hz), asks SHOWFRAME, and a presentation made at time t returns at the
// first refresh at least a millisecond later.
constexpr std::int64_t SECOND = 1000000000;
constexpr std::int64_t PERIOD = SECOND / 70;
constexpr std::int64_t PRESENTCOST = 1000000;

struct Shown {
    std::int64_t vsync;
    long frame;
};

std::vector<Shown> simulate(int refresh_hz, std::int64_t phase, long frames,
                            std::vector<std::int64_t>& starts) {
    const std::int64_t vsyncperiod = SECOND / refresh_hz;
    const auto next_refresh = [&](std::int64_t t) {
        return t <= phase ? phase
                          : phase + ((t - phase + vsyncperiod - 1) / vsyncperiod) * vsyncperiod;
    };
    std::vector<Shown> shown;
    std::int64_t now = 0, last = 0;
    for (long n = 0; n < frames; ++n) {
        starts.push_back(now);
        now = std::max(now, n * PERIOD);
        if (shown.empty() || display::SHOWFRAME(now, n, PERIOD, last, vsyncperiod)) {
            now = last = next_refresh(now + PRESENTCOST);
            shown.push_back({now, n});
        }
    }
    return shown;
}

struct RateCase {
    const char* name;
    int refresh_hz;
    std::int64_t phase; // first refresh after the start
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayPacing : public testing::TestWithParam<RateCase> {};

// Each refresh shows the frame that is due at it, and the screen keeps its
// 70 Hz time base: no frame starts more than a refresh and a presentation
// after it is due.
TEST_P(DisplayPacing, EachVsyncShowsTheFrameThatIsDue) {
    const RateCase& c = GetParam();
    std::vector<std::int64_t> starts;
    const std::vector<Shown> shown = simulate(c.refresh_hz, c.phase, 2000, starts);
    const std::int64_t vsyncperiod = SECOND / c.refresh_hz;
    ASSERT_GT(shown.size(), 100u);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_LE(s.frame * PERIOD, s.vsync); // due by its refresh
        EXPECT_GT((s.frame + 1) * PERIOD, s.vsync - display::PRESENTMARGIN);
        EXPECT_GT(s.frame, shown[i - 1].frame);
        if (c.refresh_hz <= 70) {
            // Fewer refreshes than frames: not one refresh goes without a new frame.
            EXPECT_EQ(s.vsync - shown[i - 1].vsync, vsyncperiod);
        } else {
            // More refreshes than frames: every frame is shown.
            EXPECT_EQ(s.frame, shown[i - 1].frame + 1);
        }
    }
    for (long n = 0; n < static_cast<long>(starts.size()); ++n) {
        ASSERT_LE(starts[n], n * PERIOD + vsyncperiod + PRESENTCOST) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DisplayPacing,
    testing::Values(RateCase{"Monitor60Hz", 60, 0}, RateCase{"Monitor60HzOutOfPhase", 60, 7000000},
                    RateCase{"Monitor50Hz", 50, 3000000}, RateCase{"Monitor70Hz", 70, 5000000},
                    RateCase{"Monitor75Hz", 75, 0}, RateCase{"Monitor144Hz", 144, 2000000}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Without vsync every frame is presented.
TEST(DisplayPacingWithoutVsync, EveryFrameIsPresented) {
    for (long n = 1; n < 100; ++n) {
        EXPECT_TRUE(display::SHOWFRAME(n * PERIOD, n, PERIOD, (n - 1) * PERIOD, 0));
    }
}

// ------------------------------------------------------------ scaling

// The whole factors before the smooth pass: the least that reach the
// target, so that the last pass only shrinks.
TEST(DisplayScaling, PrescaleReachesTheTargetWithWholeFactors) {
    struct Case {
        int w, h, x, y;
    };
    const std::vector<Case> cases = {
        {640, 480, 2, 3},   // 2.4 rows a model row: 3 whole, then smoothed down
        {960, 720, 3, 4},   // the window at three times 320x240
        {1024, 768, 4, 4},  // a whole screen
        {1280, 960, 4, 5},  // four times 320x240
        {320, 200, 1, 1},   // the model's own size
        {1600, 1200, 5, 6}, // five times 320x240: whole in both directions
        {100, 75, 1, 1},    // smaller than the model
        {0, 0, 1, 1},       // no window yet
    };
    for (const Case& c : cases) {
        const display::PRESCALE_TYP p = display::PRESCALE(c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
    }
}

// Every model pixel becomes a block of sx by sy pixels of its colour, so
// that every model row is equally high before the smooth pass.
TEST(DisplayScaling, ScaledScanOutRepeatsEveryPixelEvenly) {
    vga::SETMODE(0x13);
    // A picture of one colour per pixel: entry (x + row) & 255, each entry
    // a colour of its own.
    for (int i = 0; i < 256; ++i) {
        vga::VGA.DAC[i * 3] = static_cast<std::uint8_t>(i & 63);
        vga::VGA.DAC[i * 3 + 1] = static_cast<std::uint8_t>(i >> 2);
        vga::VGA.DAC[i * 3 + 2] = static_cast<std::uint8_t>((i * 7) & 63);
    }
    for (int row = 0; row < vga::HEIGHT; ++row) {
        for (int x = 0; x < vga::WIDTH; ++x) {
            vga::POKE(row * 320 + x, static_cast<std::uint8_t>((x + row) & 255));
        }
    }
    std::vector<std::uint32_t> plain(vga::WIDTH * vga::HEIGHT);
    vga::SCANOUT32(plain.data(), vga::WIDTH * 4);
    for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{4, 4}}) {
        SCOPED_TRACE(std::to_string(sx) + "x" + std::to_string(sy));
        const int width = vga::WIDTH * sx, height = vga::HEIGHT * sy;
        const int pitch = width + 5; // rows with room after them
        std::vector<std::uint32_t> big(static_cast<std::size_t>(pitch) * height, 0xDEADBEEF);
        display::SCALEDSCANOUT(big.data(), pitch * 4, sx, sy);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(big[static_cast<std::size_t>(y) * pitch + x],
                          plain[(y / sy) * vga::WIDTH + x / sx])
                    << x << "," << y;
            }
            ASSERT_EQ(big[static_cast<std::size_t>(y) * pitch + width], 0xDEADBEEF) << y;
        }
    }
}

} // namespace
