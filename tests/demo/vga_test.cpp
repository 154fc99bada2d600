// The VGA model: picture window, DAC, CRT controller, scan-out.
#include "kobdir/demo/vga.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Every picture line L (0..204) filled with colour L; DAC entry n = (n/4, 0, 0).
void line_picture() {
    // The mode call comes first because it clears the picture and resets the split, so anything
    // set before it would be lost.
    vga::SETMODE(0x13);
    for (std::uint32_t off = 0; off < 65536; ++off) {
        vga::VGA.MEM[off] = static_cast<std::uint8_t>(off / 320);
    }
    // One index write is enough for all 768 bytes: the DAC moves to the next entry after each
    // third component.
    vga::OUT_DACWRITEINDEX(0);
    for (int n = 0; n < 256; ++n) {
        vga::OUT_DACDATA(static_cast<std::uint8_t>(n / 4));
        vga::OUT_DACDATA(0);
        vga::OUT_DACDATA(0);
    }
}

struct SplitCase {
    int start_line;
    int split;
    int first_split_row; // first screen row showing picture line 0 again
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase; without it a failing case is printed as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "start " << c.start_line << " split " << c.split;
}

class VgaSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(VgaSplit, RowsFollowStartLineAndRestartAtSplit) {
    const SplitCase& c = GetParam();
    SCOPED_TRACE(testing::Message() << "start " << c.start_line << " split " << c.split);
    line_picture();
    vga::SETSTARTLINE(static_cast<std::uint16_t>(c.start_line));
    vga::SETSPLITLINE(static_cast<std::uint16_t>(c.split));
    EXPECT_EQ(vga::LINECOMPARE(), c.split);
    for (int row = 0; row < 200; ++row) {
        const int line = row < c.first_split_row ? c.start_line + row : row - c.first_split_row;
        // ASSERT ends the case at the first wrong row, so one bad split does not report every row
        // below it.
        ASSERT_EQ(vga::ROWOFFSET(row), line * 320) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(VgaScanout, VgaSplit,
                         ::testing::Values(SplitCase{50, 280, 141}, SplitCase{50, 299, 150},
                                           SplitCase{50, 260, 131}, SplitCase{0, 1023, 200},
                                           SplitCase{10, 0, 1}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // Each pair of values must be unique in the list, as GoogleTest
                             // refuses two cases with the same name.
                             return "Start" + std::to_string(info.param.start_line) + "Split" +
                                    std::to_string(info.param.split);
                         });

TEST(VgaScanout, FramePixelsComeFromTheRowsAndThePalette) {
    line_picture();
    vga::SETSTARTLINE(50);
    vga::SETSPLITLINE(280);
    // SCANOUT receives only a pointer, so the buffer must already hold FRAMEBYTES bytes.
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    vga::SCANOUT(rgb.data());
    struct Probe {
        int row, x, line;
    };
    for (const Probe& p :
         std::vector<Probe>{{0, 0, 50}, {140, 319, 190}, {141, 5, 0}, {199, 100, 58}}) {
        const std::uint8_t colour = static_cast<std::uint8_t>(p.line);
        const int r6 = colour / 4;
        // The top two bits of the six-bit value fill the low two bits of the byte: colour 190
        // gives 47, then 188 | 2 = 190.
        EXPECT_EQ(rgb[(p.row * 320 + p.x) * 3], (r6 << 2) | (r6 >> 4)) << "row " << p.row;
        EXPECT_EQ(rgb[(p.row * 320 + p.x) * 3 + 1], 0);
    }
}

TEST(VgaScanout, DisplayWrapsAt64KiB) {
    vga::SETMODE(0x13);
    for (std::uint32_t off = 0; off < 65536; ++off) {
        // off * 7 alone repeats every 256 bytes; the added off / 256 makes the blocks differ, so
        // an address wrong by a multiple of 256 shows up.
        vga::VGA.MEM[off] = static_cast<std::uint8_t>(off * 7 + off / 256);
    }
    vga::SETSTARTLINE(190); // byte 60800: row 15 crosses the end of the window
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    vga::SCANOUT(rgb.data());
    for (int row : {0, 14, 15, 16, 199}) {
        // Row 14 starts at byte 65280, so x = 255 reads the last byte of the window and x = 319
        // reads byte 63.
        for (int x : {0, 63, 64, 255, 319}) {
            // The cast to 16 bits does the wrap: row 15 starts at 65600, which becomes 64.
            const std::uint16_t off = static_cast<std::uint16_t>(60800 + row * 320 + x);
            const int colour = vga::VGA.MEM[off];
            // The expected colour is read from the DAC itself, so the test depends on no
            // particular palette.
            const int c6 = vga::VGA.DAC[colour * 3];
            ASSERT_EQ(rgb[(row * 320 + x) * 3], (c6 << 2) | (c6 >> 4)) << row << "," << x;
        }
    }
    // Row 20 starts at byte 67200, which is 1664 in the window.
    EXPECT_EQ(vga::ROWOFFSET(20), 1664);
}

// Only the low six bits are stored, then widened to eight: 100 is kept as 36, which gives 144 | 2
// = 146, while 64 is kept as 0.
struct DacCase {
    std::uint8_t written, stored, wide;
};

void PrintTo(const DacCase& c, std::ostream* os) {
    *os << "written " << int(c.written);
}

class VgaDacValue : public ::testing::TestWithParam<DacCase> {};

TEST_P(VgaDacValue, SixBitComponentsAndWideningToEightBits) {
    vga::SETMODE(0x13);
    const DacCase& c = GetParam();
    vga::OUT_DACWRITEINDEX(7);
    vga::OUT_DACDATA(c.written);
    vga::OUT_DACDATA(c.written);
    vga::OUT_DACDATA(c.written);
    // Entry 7 starts at byte 7 * 3 = 21.
    EXPECT_EQ(vga::VGA.DAC[21], c.stored) << int(c.written);
    // With every pixel set to colour 7, the first byte of the frame is the red of the entry just
    // written.
    vga::VGA.MEM.fill(7);
    std::vector<std::uint8_t> rgb(vga::FRAMEBYTES);
    vga::SCANOUT(rgb.data());
    EXPECT_EQ(rgb[0], c.wide) << int(c.written);
}

INSTANTIATE_TEST_SUITE_P(VgaDac, VgaDacValue,
                         ::testing::Values(DacCase{0, 0, 0}, DacCase{1, 1, 4}, DacCase{32, 32, 130},
                                           DacCase{63, 63, 255}, DacCase{64, 0, 0},
                                           DacCase{100, 36, 146}),
                         [](const ::testing::TestParamInfo<DacCase>& info) {
                             return "Written" + std::to_string(int(info.param.written));
                         });

TEST(VgaDac, IndexesAdvanceEveryThreeComponentsAndWrap) {
    vga::SETMODE(0x13);
    vga::OUT_DACWRITEINDEX(255);
    // Six components fill entry 255, at bytes 765 to 767, and then entry 0.
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) {
        vga::OUT_DACDATA(v);
    }
    EXPECT_EQ(vga::VGA.DAC[765], 1);
    EXPECT_EQ(vga::VGA.DAC[767], 3);
    EXPECT_EQ(vga::VGA.DAC[0], 4);
    EXPECT_EQ(vga::VGA.DAC[2], 6);
    // Reading advances in the same way: the fourth read comes from entry 0.
    vga::OUT_DACREADINDEX(255);
    EXPECT_EQ(vga::IN_DACDATA(), 1);
    EXPECT_EQ(vga::IN_DACDATA(), 2);
    EXPECT_EQ(vga::IN_DACDATA(), 3);
    EXPECT_EQ(vga::IN_DACDATA(), 4);
}

// The ten bits of n are spread out: the low eight go to register 18h, bit 8 to bit 4 of register
// 07h and bit 9 to bit 6 of register 09h. 299 is 12Bh, so 2Bh, 1 and 0.
struct CrtcCase {
    std::uint16_t n;
    std::uint8_t r18, bit8, bit9;
};

void PrintTo(const CrtcCase& c, std::ostream* os) {
    *os << "split line " << c.n;
}

class VgaCrtcSplit : public ::testing::TestWithParam<CrtcCase> {};

TEST_P(VgaCrtcSplit, SplitLineBitsGoToThreeRegistersKeepingTheOthers) {
    const CrtcCase& c = GetParam();
    vga::SETMODE(0x13);
    // EFh leaves only bit 4 clear and BFh only bit 6, the two places that belong to the split
    // line.
    vga::OUT_CRTC(0x07, 0xEF); // all other bits set
    vga::OUT_CRTC(0x09, 0xBF);
    vga::SETSPLITLINE(c.n);
    EXPECT_EQ(vga::IN_CRTC(0x18), c.r18);
    EXPECT_EQ(vga::IN_CRTC(0x07), 0xEF | (c.bit8 << 4));
    EXPECT_EQ(vga::IN_CRTC(0x09), 0xBF | (c.bit9 << 6));
    EXPECT_EQ(vga::LINECOMPARE(), c.n);
}

INSTANTIATE_TEST_SUITE_P(VgaCrtc, VgaCrtcSplit,
                         ::testing::Values(CrtcCase{280, 0x18, 1, 0}, CrtcCase{299, 0x2B, 1, 0},
                                           CrtcCase{255, 0xFF, 0, 0}, CrtcCase{0x3FF, 0xFF, 1, 1},
                                           CrtcCase{512, 0, 0, 1}),
                         [](const ::testing::TestParamInfo<CrtcCase>& info) {
                             return "Line" + std::to_string(info.param.n);
                         });

TEST(VgaCrtc, StartAddressRegistersAndBiosPageWord) {
    vga::SETMODE(0x13);
    vga::SETSTARTLINE(50);
    EXPECT_EQ(vga::IN_CRTC(0x0C), 4000 >> 8);
    EXPECT_EQ(vga::IN_CRTC(0x0D), 4000 & 0xFF);
    EXPECT_EQ(vga::VGA.PAGEOFFSET, 4000);
    EXPECT_EQ(vga::STARTBYTE(), 16000);
}

TEST(VgaMode, Mode13ClearsThePictureAndResetsTheSplit) {
    vga::VGA.MEM.fill(9);
    vga::SETMODE(0x13);
    EXPECT_EQ(vga::VGA.MEM[12345], 0);
    // The largest ten-bit value lies beyond the last scan line, so a fresh mode shows no split.
    EXPECT_EQ(vga::LINECOMPARE(), 0x3FF);
    EXPECT_EQ(vga::VGA.DAC[0] + vga::VGA.DAC[1] + vga::VGA.DAC[2], 0); // entry 0 black
    EXPECT_EQ(vga::VGA.DAC[15 * 3], 63);                               // entry 15 white
}

// ------------------------------------------------------------ keyboard

// A script of keyboard events (a code) and reads of port 60h (READ), and
// what the reads show.
constexpr int READ = -1;
// The script needs one entry in reads for each READ. The text in what also becomes the test name,
// so it may hold only letters, digits and underscores.
struct KeyQueueCase {
    const char* what;
    std::vector<int> script;
    std::vector<std::uint8_t> reads;
};

void PrintTo(const KeyQueueCase& c, std::ostream* os) {
    *os << c.what;
}

class VgaKeyboard : public testing::TestWithParam<KeyQueueCase> {};

TEST_P(VgaKeyboard, ReadsShowTheCodesOneAtATimeInOrder) {
    const KeyQueueCase& c = GetParam();
    vga::CLEARKEYS();
    // A known code is put in the port after the queue is emptied, so a read with nothing waiting
    // has a definite value to show.
    vga::VGA.PORT60 = 0x9C;
    std::vector<std::uint8_t> seen;
    for (int step : c.script) {
        if (step == READ) {
            seen.push_back(vga::IN_PORT60());
        } else {
            vga::KEYEVENT(static_cast<std::uint8_t>(step));
        }
    }
    EXPECT_EQ(seen, c.reads);
}

// One press more than the queue holds, followed by as many reads as presses.
std::vector<int> seventeen_presses_then_reads() {
    std::vector<int> script;
    for (int code = 1; code <= 17; ++code) {
        script.push_back(code);
    }
    script.insert(script.end(), 17, READ);
    return script;
}

std::vector<std::uint8_t> first_sixteen_then_the_last_again() {
    std::vector<std::uint8_t> reads;
    for (int code = 1; code <= 16; ++code) {
        reads.push_back(static_cast<std::uint8_t>(code));
    }
    // Code 17 found the queue full and was dropped, so the last read finds nothing waiting and
    // repeats 16.
    reads.push_back(16);
    return reads;
}

INSTANTIATE_TEST_SUITE_P(
    Queue, VgaKeyboard,
    testing::Values(KeyQueueCase{"NothingWaitingShowsTheLastCode", {READ, READ}, {0x9C, 0x9C}},
                    KeyQueueCase{"TapWithinOneFrameGivesPressThenRelease",
                                 {0x39, 0xB9, READ, READ, READ},
                                 {0x39, 0xB9, 0xB9}},
                    KeyQueueCase{"TwoKeysKeepTheirOrder",
                                 {0x1D, 0x2E, 0xAE, 0x9D, READ, READ, READ, READ},
                                 {0x1D, 0x2E, 0xAE, 0x9D}},
                    KeyQueueCase{"EventsBetweenReads",
                                 {0x01, READ, 0x81, 0x1C, READ, READ, READ},
                                 {0x01, 0x81, 0x1C, 0x1C}},
                    KeyQueueCase{
                        "HeldKeyStaysAPressAfterTheQueueEmpties", {0x39, READ, READ}, {0x39, 0x39}},
                    KeyQueueCase{"AFullQueueDropsTheNewest", seventeen_presses_then_reads(),
                                 first_sixteen_then_the_last_again()}),
    [](const testing::TestParamInfo<KeyQueueCase>& info) { return std::string(info.param.what); });

} // namespace
