#include "kobdir/demo/display.h"

#include "kobdir/demo/quiet.h"
#include "kobdir/demo/vga.h"
#include "lib/t_string.h"
#include "platform/files.h"
#include "platform/process.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace display {
namespace {

using Clock = std::chrono::steady_clock;
// Mode 13h refreshes at 70 Hz: the screen's time base, whatever the monitor's.
constexpr Clock::duration PERIOD =
    std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000 / 70));

SDL_Window* WINDOW = nullptr;
SDL_Renderer* RENDERER = nullptr;
// The frame, each model pixel repeated SCALEX times across and SCALEY times
// down, which the renderer smooths to the window. The software renderer
// gets it so from the scan-out; a renderer on a graphics card enlarges the
// 320x200 scan-out (MODEL) itself into the target texture FRAME, so that
// only the small frame travels to the card.
SDL_Texture* FRAME = nullptr;
SDL_Texture* MODEL = nullptr;
bool ONCARD = false;
int SCALEX = 0, SCALEY = 0;
bool INITED = false;
bool FULLSCREEN = false;

// Pacing. Frame n of the model is due at START + n periods; the loop sleeps
// until then. With vsync the presentation waits for the monitor; on a
// monitor of another rate a frame is shown only when no later frame falls
// due before the next vsync, so that each vsync shows the frame that is due.
Clock::time_point START{};
bool VSYNC = false;            // the renderer was asked for vsync
Clock::duration VSYNCPERIOD{}; // the monitor's refresh period, zero when unknown
Clock::time_point LASTVSYNC{}; // when the last presentation returned
int PRESENTS = 0, BLOCKED = 0; // presentations so far, and those that waited
// Intervals between presentations that both waited, to learn the refresh
// period of a monitor that does not tell it.
std::vector<Clock::duration> LEARNED;
bool LASTWAITED = false;

// For the tests and the benchmark: after this many frames the demo sees the
// Escape key and the last frame is written as a PPM picture; the timings of
// the presented frames can be written to a file.
long STOPAFTER = 0;
std::string SHOTPATH;
std::string WINDOWSHOTPATH; // the same frame as the window shows it
std::string STATSPATH;
std::vector<std::int64_t> PRESENTTIMES; // ns since the first frame
std::int64_t PRESENTWAIT = 0;           // ns spent in presentation
std::int64_t CPUSTART = 0;
std::int64_t PROCESSSTART = 0;
Clock::time_point WALLSTART{};

void write_shot() {
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    vga::SCANOUT(rgb.data());
    files::TextOut out;
    if (files::create_text(out, SHOTPATH) != 0) {
        return;
    }
    files::write(out, "P6\n320 200\n255\n");
    files::write(out, std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
    files::close_text(out);
}

// The picture the renderer drew into the 4:3 rectangle of the window.
void write_window_shot(const SDL_Rect& rect) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rect.w) * rect.h * 3);
    if (SDL_RenderReadPixels(RENDERER, &rect, SDL_PIXELFORMAT_RGB24, rgb.data(), rect.w * 3) != 0) {
        return;
    }
    files::TextOut out;
    if (files::create_text(out, WINDOWSHOTPATH) != 0) {
        return;
    }
    files::write(out, "P6\n" + std::to_string(rect.w) + " " + std::to_string(rect.h) + "\n255\n");
    files::write(out, std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
    files::close_text(out);
}

std::int64_t cpu_ns(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of the frame loop's thread, and of the whole process (the
// renderer's, the window system's and the music's threads too).
std::int64_t thread_cpu_ns() {
    return cpu_ns(CLOCK_THREAD_CPUTIME_ID);
}
std::int64_t process_cpu_ns() {
    return cpu_ns(CLOCK_PROCESS_CPUTIME_ID);
}

bool vsync_waits();

void write_stats() {
    files::TextOut out;
    if (files::create_text(out, STATSPATH) != 0) {
        return;
    }
    const auto wall =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - WALLSTART).count();
    std::string text = "frames " + std::to_string(vga::VGA.RETRACES) + "\n";
    text += "cpu_ns " + std::to_string(thread_cpu_ns() - CPUSTART) + "\n";
    text += "process_cpu_ns " + std::to_string(process_cpu_ns() - PROCESSSTART) + "\n";
    SDL_RendererInfo info{};
    text += std::string("renderer ") +
            (SDL_GetRendererInfo(RENDERER, &info) == 0 && info.name ? info.name : "?") + "\n";
    text += "prescale " + std::to_string(SCALEX) + " " + std::to_string(SCALEY) + "\n";
    text += std::string("fullscreen ") + (FULLSCREEN ? "1" : "0") + "\n";
    text += "wall_ns " + std::to_string(wall) + "\n";
    text += "present_ns " + std::to_string(PRESENTWAIT) + "\n";
    text += "vsync " + std::to_string(VSYNC ? 1 : 0) + "\n";
    text +=
        "refresh_ns " +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(VSYNCPERIOD).count()) +
        "\n";
    text += "vsync_waits " + std::to_string(vsync_waits() ? 1 : 0) + "\n";
    for (std::size_t i = 1; i < PRESENTTIMES.size(); ++i) {
        text += "interval_ns " + std::to_string(PRESENTTIMES[i] - PRESENTTIMES[i - 1]) + "\n";
    }
    files::write(out, text);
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

// The monitor's refresh period where the window is, zero when unknown.
Clock::duration refresh_period() {
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(WINDOW);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) {
        return Clock::duration::zero();
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1000000000)) /
           mode.refresh_rate;
}

// While the refresh period is unknown and presentations wait for vsync, the
// period is the middle one of nine intervals between them, once they agree.
void learn_period(bool waited, Clock::time_point previous) {
    if (!VSYNC || VSYNCPERIOD != Clock::duration::zero()) {
        return;
    }
    if (waited && LASTWAITED) {
        LEARNED.push_back(LASTVSYNC - previous);
        if (LEARNED.size() == 9) {
            // Only a steady rhythm is a refresh rate; presentations that
            // are merely slow now and then are not.
            std::sort(LEARNED.begin(), LEARNED.end());
            const Clock::duration median = LEARNED[4];
            if (LEARNED[6] - LEARNED[2] < median / 10) {
                VSYNCPERIOD = median;
                PRESENTS = BLOCKED = 0;
            }
            LEARNED.clear();
            LASTWAITED = false;
        }
    }
    LASTWAITED = waited;
}

// The texture for a target rectangle: made anew when the pre-scale changes.
bool fit_frame(const SDL_Rect& rect) {
    const PRESCALE_TYP scale = PRESCALE(rect.w, rect.h);
    if (FRAME && scale.x == SCALEX && scale.y == SCALEY) {
        return true;
    }
    if (FRAME) {
        SDL_DestroyTexture(FRAME);
    }
    if (ONCARD && !MODEL) {
        MODEL = SDL_CreateTexture(RENDERER, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  vga::WIDTH, vga::HEIGHT);
        if (MODEL) {
            SDL_SetTextureScaleMode(MODEL, SDL_ScaleModeNearest);
        }
    }
    FRAME = SDL_CreateTexture(RENDERER, SDL_PIXELFORMAT_RGB888,
                              MODEL ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STREAMING,
                              vga::WIDTH * scale.x, vga::HEIGHT * scale.y);
    if (!FRAME) {
        SCALEX = SCALEY = 0;
        return false;
    }
    SCALEX = scale.x;
    SCALEY = scale.y;
    // From whole pixels the last, short step is smooth, so that every row
    // of the model is equally high on the screen.
    SDL_SetTextureScaleMode(FRAME, SDL_ScaleModeLinear);
    return true;
}

// The frame is scanned out whole multiples larger into the texture, which
// the renderer then smooths down to the window in one pass.
// Draws the frame into the window's back buffer; false when there is no
// texture for it.
bool draw(const SDL_Rect& rect) {
    if (!fit_frame(rect)) {
        return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (MODEL) {
        if (SDL_LockTexture(MODEL, nullptr, &pixels, &pitch) == 0) {
            vga::SCANOUT32(static_cast<std::uint32_t*>(pixels), pitch);
            SDL_UnlockTexture(MODEL);
        }
        SDL_SetRenderTarget(RENDERER, FRAME);
        SDL_RenderCopy(RENDERER, MODEL, nullptr, nullptr);
        SDL_SetRenderTarget(RENDERER, nullptr);
    } else if (SDL_LockTexture(FRAME, nullptr, &pixels, &pitch) == 0) {
        SCALEDSCANOUT(static_cast<std::uint32_t*>(pixels), pitch, SCALEX, SCALEY);
        SDL_UnlockTexture(FRAME);
    }
    SDL_SetRenderDrawColor(RENDERER, 0, 0, 0, 255);
    SDL_RenderClear(RENDERER);
    SDL_RenderCopy(RENDERER, FRAME, nullptr, &rect);
    return true;
}

void present() {
    if (!draw(target_rect())) {
        return;
    }
    const Clock::time_point before = Clock::now();
    const Clock::time_point previous = LASTVSYNC;
    SDL_RenderPresent(RENDERER);
    LASTVSYNC = Clock::now();
    const bool waited = LASTVSYNC - before > std::chrono::milliseconds(1);
    learn_period(waited, previous);
    ++PRESENTS;
    BLOCKED += waited;
    if (!STATSPATH.empty()) {
        PRESENTWAIT +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(LASTVSYNC - before).count();
        PRESENTTIMES.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(LASTVSYNC - START).count());
    }
}

// Vsync counts once presentations are seen to wait for it; a driver that
// takes the request and never waits is paced by the sleep alone.
bool vsync_waits() {
    if (!VSYNC || VSYNCPERIOD == Clock::duration::zero()) {
        return false;
    }
    return PRESENTS < 20 || BLOCKED * 4 >= PRESENTS;
}

// Whether frame n, due now, is to be presented (see SHOWFRAME).
bool shown_at_next_vsync(long n) {
    if (!vsync_waits() || PRESENTS == 0) {
        return true;
    }
    const auto ns = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    };
    const Clock::time_point now = Clock::now();
    return SHOWFRAME(ns(now - START), n, ns(PERIOD), ns(LASTVSYNC - START), ns(VSYNCPERIOD));
}

// A double-click switches between the window and the whole screen; the
// whole screen takes a 70 Hz mode where the monitor offers one.
void toggle_fullscreen() {
    FULLSCREEN = !FULLSCREEN;
    if (!FULLSCREEN) {
        SDL_SetWindowFullscreen(WINDOW, 0);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        const int index = std::max(0, SDL_GetWindowDisplayIndex(WINDOW));
        SDL_DisplayMode best{};
        for (int i = 0; i < SDL_GetNumDisplayModes(index); ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(index, i, &m) == 0 && m.refresh_rate == 70 && m.w >= 640 &&
                m.h >= 400 && m.w * m.h > best.w * best.h) {
                best = m;
            }
        }
        const bool mode70 = best.w > 0 && SDL_SetWindowDisplayMode(WINDOW, &best) == 0 &&
                            SDL_SetWindowFullscreen(WINDOW, SDL_WINDOW_FULLSCREEN) == 0;
        if (!mode70) {
            SDL_SetWindowFullscreen(WINDOW, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        SDL_ShowCursor(SDL_DISABLE);
    }
    VSYNCPERIOD = refresh_period();
    PRESENTS = BLOCKED = 0;
    LEARNED.clear();
    LASTWAITED = false;
}

// Key presses and releases go to the keyboard controller in the order they
// came.
void take_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const std::uint8_t code = SCANCODEOF(event.key.keysym.scancode);
            if (code != 0) {
                vga::KEYEVENT(event.type == SDL_KEYDOWN ? code
                                                        : static_cast<std::uint8_t>(code | 0x80));
            }
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT &&
                   event.button.clicks == 2) {
            toggle_fullscreen();
        } else if (event.type == SDL_QUIT) {
            vga::KEYEVENT(0x01); // closing the window is Escape
        } else if (event.type == SDL_WINDOWEVENT &&
                   event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
            VSYNCPERIOD = refresh_period();
        }
    }
}

// Sleeps until frame n is due; a loop that fell far behind starts its time
// base anew instead of racing to catch up.
void wait_until_due(long n) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = START + n * PERIOD;
    if (now > due + 4 * PERIOD) {
        START = now - n * PERIOD;
        due = now;
    }
    if (due > now) {
        std::this_thread::sleep_until(due);
    }
}

void retrace() {
    const long n = static_cast<long>(vga::VGA.RETRACES);
    if (n <= 1) {
        START = Clock::now() - n * PERIOD;
    }
    take_events();
    if (STOPAFTER > 0 && n >= STOPAFTER) {
        if (!SHOTPATH.empty()) {
            write_shot();
            SHOTPATH.clear();
        }
        const SDL_Rect rect = target_rect();
        if (!WINDOWSHOTPATH.empty() && draw(rect)) {
            write_window_shot(rect);
            WINDOWSHOTPATH.clear();
        }
        vga::KEYEVENT(0x01);
    }
    wait_until_due(n);
    if (shown_at_next_vsync(n)) {
        present();
    }
}

void release() {
    if (!STATSPATH.empty() && CPUSTART != 0) {
        write_stats();
    }
    quiet::hushed([] {
        if (FRAME) {
            SDL_DestroyTexture(FRAME);
            FRAME = nullptr;
        }
        if (MODEL) {
            SDL_DestroyTexture(MODEL);
            MODEL = nullptr;
        }
        SCALEX = SCALEY = 0;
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
        // The demo is the only user of SDL: let it free what it holds for
        // the whole process (the D-Bus connection among others).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    });
    FULLSCREEN = false;
    ONCARD = false;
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

// SDL's own log lines are not for the user of a command-line tool.
void no_log(void*, int, SDL_LogPriority, const char*) {}

bool create_renderer(int index) {
    RENDERER = SDL_CreateRenderer(WINDOW, index, SDL_RENDERER_PRESENTVSYNC);
    if (!RENDERER) {
        RENDERER = SDL_CreateRenderer(WINDOW, index, 0);
    }
    return RENDERER != nullptr;
}

int renderer_index(std::string_view name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && name == info.name) {
            return i;
        }
    }
    return -1;
}

// Whether the renderer draws through an OpenGL that rasterises on the CPU.
bool gl_in_software() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(RENDERER, &info) != 0 || !info.name ||
        std::string_view(info.name).substr(0, 6) != "opengl") {
        return false;
    }
    using GETSTRING = const unsigned char* (*)(unsigned);
    const auto get = reinterpret_cast<GETSTRING>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER_NAME = 0x1F01; // GL_RENDERER
    const unsigned char* name = get ? get(GL_RENDERER_NAME) : nullptr;
    if (!name) {
        return false;
    }
    const std::string_view renderer(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (renderer.find(soft) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool open_window() {
    SDL_LogSetOutputFunction(no_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The software renderer's frames go to the X server as they are, not
    // through an OpenGL texture of their own, which costs a core's half
    // when that OpenGL itself runs in software.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
        return false;
    }
    int w = 0, h = 0;
    window_size(w, h);
    WINDOW = SDL_CreateWindow("KOBDIR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!WINDOW) {
        return false;
    }
    if (!create_renderer(-1)) {
        return false;
    }
    // OpenGL done in software (llvmpipe on a machine without a GPU) costs
    // far more than the software renderer for a frame this small.
    const int software = renderer_index("software");
    if (process::env("SDL_RENDER_DRIVER").empty() && software >= 0 && gl_in_software()) {
        SDL_DestroyRenderer(RENDERER);
        RENDERER = nullptr;
        if (!create_renderer(software) && !create_renderer(-1)) {
            return false;
        }
    }
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(RENDERER, &info) == 0;
    VSYNC = known && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    ONCARD = known && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 && info.name &&
             std::string_view(info.name) != "software";
    return fit_frame(target_rect());
}

} // namespace

bool ISVGA() {
    vga::SETMODE(3);
    vga::VGA.PORT60 = 0x9C;
    vga::CLEARKEYS();
    vga::VGA.RETRACES = 0;
    STOPAFTER = t_string::FVAL(process::env("KOB_DEMO_FRAMES"));
    SHOTPATH = process::env("KOB_DEMO_SHOT");
    WINDOWSHOTPATH = process::env("KOB_DEMO_WINDOWSHOT");
    STATSPATH = process::env("KOB_DEMO_STATS");
    PRESENTTIMES.clear();
    PRESENTWAIT = 0;
    CPUSTART = 0;
    if (!quiet::hushed(open_window)) {
        release();
        return false;
    }
    return true;
}

void SHOW() {
    if (!WINDOW) {
        return;
    }
    SDL_ShowWindow(WINDOW);
    SDL_RaiseWindow(WINDOW);
    VSYNCPERIOD = refresh_period();
    PRESENTS = BLOCKED = 0;
    LEARNED.clear();
    LASTWAITED = false;
    if (process::env("KOB_DEMO_FULLSCREEN") == "1") {
        toggle_fullscreen();
    }
    CPUSTART = thread_cpu_ns();
    PROCESSSTART = process_cpu_ns();
    WALLSTART = Clock::now();
    vga::RETRACEHOOK = retrace;
}

void CLOSE() {
    release();
}

PRESCALE_TYP PRESCALE(int width, int height) {
    const auto up = [](int target, int model) { return std::max(1, (target + model - 1) / model); };
    return {up(width, vga::WIDTH), up(height, vga::HEIGHT)};
}

void SCALEDSCANOUT(std::uint32_t* pixels, int pitch, int sx, int sy) {
    // The model frame once, then each of its rows widened and repeated.
    static std::uint32_t frame[vga::WIDTH * vga::HEIGHT];
    vga::SCANOUT32(frame, vga::WIDTH * 4);
    auto* base = reinterpret_cast<std::uint8_t*>(pixels);
    for (int row = 0; row < vga::HEIGHT; ++row) {
        auto* first =
            reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(row) * sy * pitch);
        const std::uint32_t* in = frame + row * vga::WIDTH;
        if (sx == 1) {
            std::copy(in, in + vga::WIDTH, first);
        } else {
            for (int x = 0; x < vga::WIDTH; ++x) {
                std::fill(first + x * sx, first + (x + 1) * sx, in[x]);
            }
        }
        for (int k = 1; k < sy; ++k) {
            std::copy(first, first + vga::WIDTH * sx,
                      reinterpret_cast<std::uint32_t*>(
                          base + (static_cast<std::ptrdiff_t>(row) * sy + k) * pitch));
        }
    }
}

bool SHOWFRAME(std::int64_t now, long n, std::int64_t period, std::int64_t lastvsync,
               std::int64_t vsyncperiod) {
    if (vsyncperiod <= 0) {
        return true;
    }
    std::int64_t next = lastvsync + vsyncperiod;
    if (next <= now) {
        next += ((now - next) / vsyncperiod + 1) * vsyncperiod;
    }
    return (n + 1) * period > next - PRESENTMARGIN;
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
