// kobdir /x as a user starts it: without a display it says there is no VGA;
// with one (a private Xvfb) it shows the demo screen until the test hook ends
// it and writes the last frame, which is checked here.
#include "tests/demo/novga.h"
#include "tests/demo/xvfb.h"
#include "tests/support/catalogue.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using demo_text::NOVGA;

// A folder with its KOB.CFG; the demo needs no catalogue.
struct DemoDir {
    e2e::Catalogue made{"", {.catalogue = "", .kobverz = false}};
    const e2e::TempDir& dir = made.root;
};

struct NoVgaCase {
    std::vector<std::string> args;
};

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> args;
    e2e::Env env; // besides KOBTEXT and KOB
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

// With no display at all SDL tries every video driver it has and the sound
// libraries look for a card; whatever they would say is kept off standard
// error, so the two lines are all a user sees.
std::vector<NoDisplayCase> no_display_cases() {
    const e2e::Env x11 = {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
    return {{"/x", {"/x"}, x11},
            {"/X", {"/X"}, x11},
            {"/xx12000 /x", {"/xx12000", "/x"}, x11},
            {"/xSONG.MOD", {"/xSONG.MOD"}, x11},
            {"*.* /x /v", {"*.*", "/x", "/v"}, x11},
            {"/x with the drivers SDL picks", {"/x"}, {}},
            {"/xSONG.MOD without a runtime folder",
             {"/xSONG.MOD"},
             {{"XDG_RUNTIME_DIR", "/nonexistent"}}}};
}

class DemoNoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(DemoNoDisplay, WritesTheTwoLinesAndEndsWithOne) {
    const NoDisplayCase& c = GetParam();
    SCOPED_TRACE(c.args[0] + (c.env.empty() ? " (SDL's own choice of drivers)" : ""));
    DemoDir d;
    e2e::Env env = {{"KOBTEXT", "dos"}, {"KOB", d.dir.path}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const e2e::Result r = e2e::run(e2e::kobdir_bin(), c.args, env, d.dir.path);
    EXPECT_EQ(r.out, e2e::dos(NOVGA));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists(d.dir.file("kobdir$$.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoNoDisplay, ::testing::ValuesIn(no_display_cases()),
                         e2e::ByWords{});

// The program's own libraries: the window and music libraries are not among
// them, the dynamic loader lists them without running the program.
TEST(DemoOnDemand, KobdirIsNotLinkedWithTheScreensLibraries) {
    DemoDir d;
    const e2e::Result r =
        e2e::run(e2e::kobdir_bin(), {"/v"}, {{"LD_TRACE_LOADED_OBJECTS", "1"}}, d.dir.path);
    ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    std::string lower = r.out;
    for (char& ch : lower) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    for (const char* lib : {"sdl", "xmp", "asound", "pulse", "libx11", "wayland"}) {
        EXPECT_EQ(lower.find(lib), std::string::npos) << lib << " in\n" << r.out;
    }
}

// kobdir as installed somewhere else: the program in bin/, and the screen's
// module, when there is one, where the program looks for it.
struct Installed {
    e2e::TempDir root;
    std::string bin = root.file("bin/kobdir");
    std::string module = root.file(std::string("bin/") + KOB_DEMO_RELDIR + "/kobdir-demo.so");
    explicit Installed(std::string_view module_bytes) {
        e2e::write_file(bin, e2e::read_file(e2e::kobdir_bin()));
        std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
        if (!module_bytes.empty()) {
            e2e::write_file(module, module_bytes);
        }
    }
};

struct ListCase {
    std::vector<std::string> args;
    int code;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.args[0];
}

class ListsWithoutTheModule : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListsWithoutTheModule, Kobdir) {
    const ListCase& c = GetParam();
    const e2e::Catalogue cat("group SPIELE | Spiele\n"
                             "disk D1\n"
                             "file PACMAN.EXE | 1000 | 01.02.1995 | Klassiker\n"
                             "file TETRIS.EXE | 2000 | 03.04.1996 | Bloecke\n",
                             {.catalogue = ""});
    const e2e::Env env = cat.env();
    Installed copy("");
    ASSERT_FALSE(std::filesystem::exists(copy.module));
    SCOPED_TRACE(c.args[0]);
    const e2e::Result built = e2e::run(e2e::kobdir_bin(), c.args, env, cat.dir);
    const e2e::Result r = e2e::run(copy.bin, c.args, env, cat.dir);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, built.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::run(copy.bin, {"/v"}, env, cat.dir).out, e2e::dos("1.7\n"));
}

INSTANTIATE_TEST_SUITE_P(DemoOnDemand, ListsWithoutTheModule,
                         ::testing::Values(ListCase{{"/v"}, 0}, ListCase{{"PACMAN.EXE"}, 0},
                                           ListCase{{"NICHT.DA"}, 1}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             return e2e::spelled(info.param.args[0]);
                         });

#ifdef KOB_HAVE_DEMO

std::string built_module() {
    const std::string dir = std::filesystem::path(e2e::kobdir_bin()).parent_path().string();
    const std::string path = dir + "/" + KOB_DEMO_RELDIR + "/kobdir-demo.so";
    return std::filesystem::exists(path) ? e2e::read_file(path) : std::string();
}

struct Frame {
    std::string rgb; // 320 x 200 x 3
    std::uint8_t at(int row, int x, int c) const {
        return static_cast<std::uint8_t>(rgb[(row * 320 + x) * 3 + c]);
    }
    bool is(int row, int x, int r, int g, int b) const {
        return at(row, x, 0) == r && at(row, x, 1) == g && at(row, x, 2) == b;
    }
    bool black(int row, int x) const { return is(row, x, 0, 0, 0); }
};

// 6-bit DAC value widened as the monitor shows it.
int wide(int v) {
    return (v << 2) | (v >> 4);
}

Frame run_demo(const std::vector<std::string>& args, const std::string& frames, DemoDir& d,
               const std::string& display, e2e::Result& result,
               const std::string& binary = e2e::kobdir_bin(), bool sound_card = false,
               const e2e::Env& extra = {}) {
    e2e::Env env = {{"KOBTEXT", "dos"},
                    {"KOB", d.dir.path},
                    {"DISPLAY", display},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"KOB_DEMO_FRAMES", frames},
                    {"KOB_DEMO_SHOT", d.dir.file("shot.ppm")},
                    // SDL keeps its D-Bus connection for the life of the
                    // process; the leak checker of a sanitizer build would
                    // count it against the program.
                    {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Without a sound card at hand the audio driver is a silent one, unless
    // the test wants the system's own search for a card.
    if (!sound_card) {
        env.push_back({"SDL_AUDIODRIVER", "dummy"});
    }
    env.insert(env.end(), extra.begin(), extra.end());
    result = e2e::run(binary, args, env, d.dir.path);
    Frame f;
    const std::string ppm = std::filesystem::exists(d.dir.file("shot.ppm"))
                                ? e2e::read_file(d.dir.file("shot.ppm"))
                                : "";
    const std::string head = "P6\n320 200\n255\n";
    if (ppm.size() == head.size() + 320 * 200 * 3 && ppm.compare(0, head.size(), head) == 0) {
        f.rgb = ppm.substr(head.size());
    }
    return f;
}

TEST(DemoWindow, ShowsBarsBandLogoAndSplit) {
    xvfb::Server x;
    if (x.display.empty()) {
        GTEST_SKIP() << xvfb::why_missing();
    }
    DemoDir d;
    e2e::Result r;
    const Frame f = run_demo({"/x"}, "140", d, x.display, r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(f.rgb.size(), 320u * 200 * 3) << r.err;

    // Rows 0 to 20 show entry 0: black.
    for (int row = 0; row <= 20; ++row) {
        for (int x0 = 0; x0 < 320; x0 += 7) {
            ASSERT_TRUE(f.black(row, x0)) << row;
        }
    }
    // The five bars: red, blue, green, yellow and white lines above the split.
    bool red = false, blue = false, green = false, yellow = false, white = false;
    for (int row = 21; row < 130; ++row) {
        if (row >= 100 && row <= 107) {
            continue;
        }
        const int r0 = f.at(row, 160, 0), g0 = f.at(row, 160, 1), b0 = f.at(row, 160, 2);
        // A background row is one colour across the screen.
        ASSERT_TRUE(f.is(row, 0, r0, g0, b0) && f.is(row, 319, r0, g0, b0)) << row;
        red |= r0 > 0 && g0 == 0 && b0 == 0;
        blue |= r0 == 0 && g0 == 0 && b0 > 0;
        green |= r0 == 0 && g0 > 0 && b0 == 0;
        yellow |= r0 > 0 && r0 == g0 && b0 == 0;
        white |= r0 > 0 && r0 == g0 && g0 == b0;
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    EXPECT_TRUE(green);
    EXPECT_TRUE(yellow);
    EXPECT_TRUE(white);

    // The band, rows 100 to 107: text in the font colours 248..254.
    int ink = 0;
    for (int row = 100; row <= 107; ++row) {
        for (int x0 = 0; x0 < 320; ++x0) {
            for (int e = 0; e <= 6; ++e) {
                if (f.is(row, x0, wide(20 + 5 * (6 - e)), wide(20 + 5 * (6 - e)),
                         wide(20 + (6 - e)))) {
                    ++ink;
                }
            }
        }
    }
    EXPECT_GT(ink, 100);

    // The split: from a row between 131 and 150 on, the picture starts again
    // at its line 0, the logo, whose top bevel is the brightest grey (60).
    int logo_top = -1;
    for (int row = 108; row < 200 && logo_top < 0; ++row) {
        for (int x0 = 51; x0 <= 268; ++x0) {
            if (f.is(row, x0, wide(60), wide(60), wide(60))) {
                logo_top = row;
                break;
            }
        }
    }
    EXPECT_GE(logo_top, 131);
    EXPECT_LE(logo_top, 150 + 8);
    // Beside the logo everything is dark (the meter is off).
    for (int row = logo_top; row < 200; ++row) {
        for (int x0 : {0, 20, 32, 40, 288, 300, 319}) {
            ASSERT_TRUE(f.black(row, x0)) << row << "," << x0;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(d.dir.file("kobdir$$.tmp")));
}

// The value of a "name value" line of the demo's figures.
std::string figure(const std::string& stats, const std::string& name) {
    const std::size_t at = stats.find("\n" + name + " ");
    if (at == std::string::npos) {
        return "(none)";
    }
    const std::size_t from = at + name.size() + 2;
    return stats.substr(from, stats.find('\n', from) - from);
}

// The OpenGL of Xvfb rasterises on the CPU, as on a machine without a GPU:
// the demo draws with the software renderer then, unless a renderer is
// asked for by name. The frame is enlarged by whole factors that reach the
// 4:3 target (640x480 in the window on a 1024x768 screen, the whole screen
// in fullscreen) before it is smoothed down to it; the software renderer
// gets it enlarged from the scan-out, OpenGL enlarges it itself, and the
// window shows the same picture either way.
TEST(DemoWindow, SoftwareRendererWhereOpenGlIsSoftwareAndWholePrescales) {
    xvfb::Server x;
    if (x.display.empty()) {
        GTEST_SKIP() << xvfb::why_missing();
    }
    struct Case {
        const char* what;
        e2e::Env env;
        std::string renderer, prescale, fullscreen, size;
    };
    const std::vector<Case> cases = {
        {"SDL's own choice", {}, "software", "2 3", "0", "640 480"},
        {"software asked for",
         {{"SDL_RENDER_DRIVER", "software"}},
         "software",
         "2 3",
         "0",
         "640 480"},
        {"OpenGL asked for", {{"SDL_RENDER_DRIVER", "opengl"}}, "opengl", "2 3", "0", "640 480"},
        {"fullscreen", {{"KOB_DEMO_FULLSCREEN", "1"}}, "software", "4 4", "1", "1024 768"},
    };
    std::vector<std::string> windows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DemoDir d;
        e2e::Env env = c.env;
        env.push_back({"KOB_DEMO_STATS", d.dir.file("stats.txt")});
        env.push_back({"KOB_DEMO_WINDOWSHOT", d.dir.file("window.ppm")});
        e2e::Result r;
        const Frame f = run_demo({"/x"}, "20", d, x.display, r, e2e::kobdir_bin(), false, env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(f.rgb.size(), 320u * 200 * 3) << r.err;
        const std::string stats = "\n" + e2e::read_file(d.dir.file("stats.txt"));
        EXPECT_EQ(figure(stats, "renderer"), c.renderer);
        EXPECT_EQ(figure(stats, "prescale"), c.prescale);
        EXPECT_EQ(figure(stats, "fullscreen"), c.fullscreen);
        const std::string head = "P6\n" + c.size + "\n255\n";
        const std::string window = e2e::read_file(d.dir.file("window.ppm"));
        EXPECT_EQ(window.substr(0, head.size()), head);
        windows.push_back(window);
    }
    // The same frame (frame 20 of the same start) through the software
    // renderer and through OpenGL.
    ASSERT_EQ(windows[1].size(), windows[2].size());
    int most = 0;
    for (std::size_t i = 0; i < windows[1].size(); ++i) {
        most = std::max(most, std::abs(static_cast<unsigned char>(windows[1][i]) -
                                       static_cast<unsigned char>(windows[2][i])));
    }
    EXPECT_LE(most, 2);
}

TEST(DemoWindow, PlaysAUserModuleFile) {
    xvfb::Server x;
    if (x.display.empty()) {
        GTEST_SKIP() << xvfb::why_missing();
    }
    DemoDir d;
    // Not a module: the demo runs without music and says nothing.
    e2e::write_file(d.dir.file("junk.mod"), std::string(3000, 'x'));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/xjunk.mod"}, {"/xx0", "/xNOSUCH.MOD"}, {"/xx22050", "/x"}}) {
        SCOPED_TRACE(args.back());
        e2e::Result r;
        const Frame f = run_demo(args, "30", d, x.display, r);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(f.rgb.size(), 320u * 200 * 3);
    }
}

// Some shared library of the system that is no screen module: the one the
// mathematical functions come from.
std::string library_without_entry() {
    Dl_info info{};
    double (*cosine)(double) = std::cos;
    if (::dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || !info.dli_fname) {
        return std::string();
    }
    return e2e::read_file(info.dli_fname);
}

// What lies where the program looks for its screen's module.
enum class BESIDE { NOTHING, NO_MODULE, NO_ENTRY, MODULE };

struct ModuleCase {
    const char* what;
    BESIDE beside;
    bool screen;
};

void PrintTo(const ModuleCase& c, std::ostream* os) {
    *os << c.what;
}

// One X server for the suite.
class ScreenModule : public ::testing::TestWithParam<ModuleCase> {
  protected:
    static void SetUpTestSuite() { x = std::make_unique<xvfb::Server>(); }
    static void TearDownTestSuite() { x.reset(); }
    static inline std::unique_ptr<xvfb::Server> x;
};

// The module is looked for beside the program as installed; when it is
// missing or is no module, /x says there is no VGA even with a display.
TEST_P(ScreenModule, FoundWhereTheProgramIsOrTheTwoLines) {
    if (x->display.empty()) {
        GTEST_SKIP() << xvfb::why_missing();
    }
    const std::string module = built_module();
    ASSERT_FALSE(module.empty());
    ASSERT_FALSE(library_without_entry().empty());
    const ModuleCase& p = GetParam();
    const struct {
        const char* what;
        std::string module_bytes;
        bool screen;
    } c = {p.what,
           p.beside == BESIDE::NOTHING     ? ""
           : p.beside == BESIDE::NO_MODULE ? std::string(5000, 'x')
           : p.beside == BESIDE::NO_ENTRY  ? library_without_entry()
                                           : module,
           p.screen};
    SCOPED_TRACE(c.what);
    Installed copy(c.module_bytes);
    DemoDir d;
    e2e::Result r;
    // The system's own choice of sound output: where there is no card,
    // what its libraries say about that stays off standard error.
    const Frame f = run_demo({"/x"}, "20", d, x->display, r, copy.bin, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.screen ? "" : e2e::dos(NOVGA));
    EXPECT_EQ(f.rgb.size(), c.screen ? 320u * 200 * 3 : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    DemoOnDemand, ScreenModule,
    ::testing::Values(ModuleCase{"no module", BESIDE::NOTHING, false},
                      ModuleCase{"a file that is no module", BESIDE::NO_MODULE, false},
                      ModuleCase{"a library without the screen's entry", BESIDE::NO_ENTRY, false},
                      ModuleCase{"the module", BESIDE::MODULE, true}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) {
        return e2e::case_name(info.param.what);
    });

#endif

} // namespace
