#include "kobdir/demo/display.h"

#include "kobdir/demo/vga.h"
#include "lib/t_string.h"
#include "platform/files.h"
#include "platform/process.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace display {
namespace {

constexpr double FRAMERATE = 70.0; // mode 13h refreshes at 70 Hz

SDL_Window* WINDOW = nullptr;
SDL_Renderer* RENDERER = nullptr;
SDL_Texture* FRAME = nullptr; // 320x200 as scanned out
SDL_Texture* SHARP = nullptr; // the frame blown up by whole pixels
int SHARPX = 0, SHARPY = 0;   // its integer factors
std::vector<std::uint8_t> RGB(vga::FRAMEBYTES);
Uint64 NEXTFRAME = 0;
bool INITED = false;

// For the tests of the window: after this many frames the demo sees the
// Escape key, and the last frame is written as a PPM picture.
long STOPAFTER = 0;
std::string SHOTPATH;

void write_shot() {
    files::TextOut out;
    if (files::create_text(out, SHOTPATH) != 0) {
        return;
    }
    files::write(out, "P6\n320 200\n255\n");
    files::write(out, std::string_view(reinterpret_cast<const char*>(RGB.data()), RGB.size()));
    files::close_text(out);
}

// The largest 4:3 rectangle inside the window, centred.
SDL_Rect target_rect() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(RENDERER, &w, &h);
    int tw = w, th = w * 3 / 4;
    if (th > h) {
        th = h;
        tw = h * 4 / 3;
    }
    return SDL_Rect{(w - tw) / 2, (h - th) / 2, tw, th};
}

// Pixels stay sharp: the frame is first enlarged by whole factors to at
// least the size shown, then scaled down smoothly to the 4:3 rectangle.
void ensure_sharp(const SDL_Rect& rect) {
    const int fx = std::max(1, (rect.w + vga::WIDTH - 1) / vga::WIDTH);
    const int fy = std::max(1, (rect.h + vga::HEIGHT - 1) / vga::HEIGHT);
    if (SHARP && fx == SHARPX && fy == SHARPY) {
        return;
    }
    if (SHARP) {
        SDL_DestroyTexture(SHARP);
    }
    SHARP = SDL_CreateTexture(RENDERER, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                              vga::WIDTH * fx, vga::HEIGHT * fy);
    if (SHARP) {
        SDL_SetTextureScaleMode(SHARP, SDL_ScaleModeLinear);
    }
    SHARPX = fx;
    SHARPY = fy;
}

void present() {
    vga::SCANOUT(RGB.data());
    SDL_UpdateTexture(FRAME, nullptr, RGB.data(), vga::WIDTH * 3);
    const SDL_Rect rect = target_rect();
    ensure_sharp(rect);
    SDL_SetRenderDrawColor(RENDERER, 0, 0, 0, 255);
    if (SHARP && SDL_SetRenderTarget(RENDERER, SHARP) == 0) {
        SDL_RenderCopy(RENDERER, FRAME, nullptr, nullptr);
        SDL_SetRenderTarget(RENDERER, nullptr);
        SDL_RenderClear(RENDERER);
        SDL_RenderCopy(RENDERER, SHARP, nullptr, &rect);
    } else {
        SDL_RenderClear(RENDERER);
        SDL_RenderCopy(RENDERER, FRAME, nullptr, &rect);
    }
    SDL_RenderPresent(RENDERER);
}

void take_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const std::uint8_t code = SCANCODEOF(event.key.keysym.scancode);
            if (code != 0) {
                vga::VGA.PORT60 =
                    event.type == SDL_KEYDOWN ? code : static_cast<std::uint8_t>(code | 0x80);
            }
        } else if (event.type == SDL_QUIT) {
            vga::VGA.PORT60 = 0x01; // closing the window is Escape
        } else if (event.type == SDL_RENDER_TARGETS_RESET ||
                   event.type == SDL_RENDER_DEVICE_RESET) {
            if (SHARP) {
                SDL_DestroyTexture(SHARP);
                SHARP = nullptr;
            }
        }
    }
}

// Waits for the next 70 Hz tick; a loop that fell far behind starts anew.
void pace() {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const auto period = static_cast<Uint64>(freq / FRAMERATE);
    Uint64 now = SDL_GetPerformanceCounter();
    if (NEXTFRAME == 0 || now > NEXTFRAME + 4 * period) {
        NEXTFRAME = now;
    }
    NEXTFRAME += period;
    while (now < NEXTFRAME) {
        const Uint64 left_ms = (NEXTFRAME - now) * 1000 / freq;
        if (left_ms > 1) {
            SDL_Delay(static_cast<Uint32>(left_ms - 1));
        }
        now = SDL_GetPerformanceCounter();
    }
}

void retrace() {
    present();
    take_events();
    if (STOPAFTER > 0 && static_cast<long>(vga::VGA.RETRACES) >= STOPAFTER) {
        if (!SHOTPATH.empty()) {
            write_shot();
            SHOTPATH.clear();
        }
        vga::VGA.PORT60 = 0x01;
    }
    pace();
}

void release() {
    if (SHARP) {
        SDL_DestroyTexture(SHARP);
        SHARP = nullptr;
    }
    if (FRAME) {
        SDL_DestroyTexture(FRAME);
        FRAME = nullptr;
    }
    if (RENDERER) {
        SDL_DestroyRenderer(RENDERER);
        RENDERER = nullptr;
    }
    if (WINDOW) {
        SDL_DestroyWindow(WINDOW);
        WINDOW = nullptr;
    }
    if (INITED) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        INITED = false;
    }
    // The demo is the only user of SDL: let it free what it holds for the
    // whole process (the D-Bus connection among others).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
    }
    vga::RETRACEHOOK = nullptr;
}

// A 4:3 window of whole multiples of 320x240 that fits the desktop well.
void window_size(int& w, int& h) {
    int factor = 3;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        factor = std::clamp(std::min(mode.w * 85 / 100 / 320, mode.h * 85 / 100 / 240), 1, 4);
    }
    w = 320 * factor;
    h = 240 * factor;
}

} // namespace

bool ISVGA() {
    vga::SETMODE(3);
    vga::VGA.PORT60 = 0x9C;
    vga::VGA.RETRACES = 0;
    STOPAFTER = t_string::FVAL(process::env("KOB_DEMO_FRAMES"));
    SHOTPATH = process::env("KOB_DEMO_SHOT");

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    INITED = true;
    // Without a display SDL falls back to its invisible offscreen driver: a
    // window nobody sees is no screen. Only when asked for by name does such
    // a driver count.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && process::env("SDL_VIDEODRIVER").empty() &&
        (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
        release();
        return false;
    }
    int w = 0, h = 0;
    window_size(w, h);
    WINDOW = SDL_CreateWindow("KOBDIR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (WINDOW) {
        // Target textures keep the pixels sharp; without them the frame is
        // scaled straight to the window.
        RENDERER = SDL_CreateRenderer(WINDOW, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!RENDERER) {
            RENDERER = SDL_CreateRenderer(WINDOW, -1, 0);
        }
    }
    if (RENDERER) {
        FRAME = SDL_CreateTexture(RENDERER, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  vga::WIDTH, vga::HEIGHT);
    }
    if (!FRAME) {
        release();
        return false;
    }
    SDL_SetTextureScaleMode(FRAME, SDL_ScaleModeNearest);
    return true;
}

void SHOW() {
    if (!WINDOW) {
        return;
    }
    SDL_ShowWindow(WINDOW);
    SDL_RaiseWindow(WINDOW);
    NEXTFRAME = 0;
    vga::RETRACEHOOK = retrace;
}

void CLOSE() {
    release();
}

std::uint8_t SCANCODEOF(int sdl_scancode) {
    struct MAP_TYP {
        int sdl;
        std::uint8_t pc;
    };
    // clang-format off
    static constexpr MAP_TYP MAP[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
        {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
        {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
        {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
        {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
        {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
        {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
        {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
        // Keys of the extended set: the port shows the code after the E0h prefix.
        {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_RCTRL, 0x1D}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
        {SDL_SCANCODE_RALT, 0x38}, {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0x48},
        {SDL_SCANCODE_PAGEUP, 0x49}, {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_RIGHT, 0x4D},
        {SDL_SCANCODE_END, 0x4F}, {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_PAGEDOWN, 0x51},
        {SDL_SCANCODE_INSERT, 0x52}, {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_LGUI, 0x5B},
        {SDL_SCANCODE_RGUI, 0x5C}, {SDL_SCANCODE_APPLICATION, 0x5D},
    };
    // clang-format on
    for (const MAP_TYP& m : MAP) {
        if (m.sdl == sdl_scancode) {
            return m.pc;
        }
    }
    // A key the PC keyboard has no code for still counts as a key.
    return sdl_scancode != SDL_SCANCODE_UNKNOWN ? std::uint8_t{0x59} : std::uint8_t{0};
}

} // namespace display
