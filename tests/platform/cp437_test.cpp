#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Case {
    std::string utf8;
    std::string dos;
};

TEST(Cp437, KnownCharactersBothWays) {
    const std::vector<Case> cases = {
        {"plain ASCII 0-9 ~", "plain ASCII 0-9 ~"},
        {"ä ö ü Ä Ö Ü ß", "\x84 \x94 \x81 \x8e \x99 \x9a \xe1"},
        {"é ñ £ ½ ░ ─ ╬ α π", "\x82 \xa4 \x9c \xab \xb0 \xc4 \xce \xe0 \xe3"},
        {"\x07\x1b\r\n\x7f", "\x07\x1b\r\n\x7f"}, // control bytes stay what they are
        {std::string(1, '\0') + "x", std::string(1, '\0') + "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::from_utf8(c.utf8), c.dos) << c.utf8;
        EXPECT_EQ(cp437::to_utf8(c.dos), c.utf8) << c.utf8;
    }
}

TEST(Cp437, EveryByteSurvivesTheRoundTrip) {
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        std::string dos(1, static_cast<char>(b));
        std::string utf8 = cp437::to_utf8(dos);
        if (b < 128) {
            EXPECT_EQ(utf8, dos) << b;
        } else {
            // UTF-8 keeps one-byte forms for values below 128, so a single byte here would be a
            // raw CP437 byte let through.
            EXPECT_GE(utf8.size(), 2u) << b;
        }
        EXPECT_EQ(cp437::from_utf8(utf8), dos) << b;
    }
}

TEST(Cp437, WithoutCp437FormBecomesQuestionMark) {
    const std::vector<Case> cases = {
        {"€uro", "?uro"},
        {"a\xe2\x82\xac"
         "b\xe2\x82\xac",
         "a?b?"},                 // one "?" per character, not per byte
        {"Smile 😀!", "Smile ?!"}, // four-byte character
        {"\xff"
         "x",
         "?x"},          // no UTF-8 at all
        {"a\xc3", "a?"}, // cut off at the end
        {"a\xc3"
         "b",
         "a?b"},               // lead byte without its continuation
        {"\x84rger", "?rger"}, // CP437 byte passed as UTF-8
        {"Grüße €", "Gr\x81\xe1"
                    "e ?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::from_utf8(c.utf8), c.dos) << c.utf8;
    }
}

TEST(Cp437, LongTextConvertsWhole) {
    std::string dos;
    for (int i = 0; i < 5000; ++i) {
        dos += "K\x84se ";
    }
    std::string utf8 = cp437::to_utf8(dos);
    // Each round adds 5 bytes, of which only 0x84 grows, from one byte to two: 25000 bytes become
    // 30000.
    EXPECT_EQ(utf8.size(), dos.size() + 5000);
    EXPECT_EQ(cp437::from_utf8(utf8), dos);
}

TEST(Cp437, AppendMatchesTheConversionForEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all.push_back(static_cast<char>(c));
    }
    // Text already in the string must survive, which an assignment in place of an append would
    // break.
    std::string out = "kept:";
    cp437::append_utf8(out, all);
    EXPECT_EQ(out, "kept:" + cp437::to_utf8(all));
    for (int c = 128; c < 256; ++c) {
        std::string one;
        cp437::append_utf8(one, std::string(1, static_cast<char>(c)));
        EXPECT_EQ(one, cp437::to_utf8(std::string(1, static_cast<char>(c)))) << c;
    }
    std::string umlauts;
    cp437::append_utf8(umlauts, "\x8E\x99\x9A \xE1");
    EXPECT_EQ(umlauts, "ÄÖÜ ß");
}

// Review regression: both directions shared one iconv converter, whose
// state a conversion writes; conversions on several threads at once (kobfs's
// request threads with comments, its watcher with the catalogue's path)
// mixed their buffers and ended the program (std::length_error).
TEST(Cp437, ConversionsOnManyThreadsAtOnce) {
    const std::string dos = "Gr\x94\xe1"
                            "e \x84\x94\x81, Kiste f\x81r DOS, Men\x81 \x8e\x99\x9a";
    const std::string utf8 = "Größe äöü, Kiste für DOS, Menü ÄÖÜ";
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                wrong += cp437::to_utf8(dos) != utf8;
                wrong += cp437::from_utf8(utf8) != dos;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

struct UpperCase {
    const char* name;
    std::string dos;
    std::string upper;
};

class Cp437Upper : public ::testing::TestWithParam<UpperCase> {};

TEST_P(Cp437Upper, AsDosHasIt) {
    EXPECT_EQ(cp437::upper(GetParam().dos), GetParam().upper);
    // The index runs over dos and also reads upper, so both strings of a case need the same
    // length.
    for (std::size_t i = 0; i < GetParam().dos.size(); ++i) {
        EXPECT_EQ(cp437::upper(GetParam().dos[i]), GetParam().upper[i]) << i;
    }
}

// The names become part of the test names, so they must be unique and hold no spaces.
// ZeroByteStays gives the length 3, as a plain literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cp437Upper,
    ::testing::Values(UpperCase{"Letters", "abc xyz ABC", "ABC XYZ ABC"},
                      UpperCase{"Umlauts", "\x84\x94\x81", "\x8e\x99\x9a"},
                      UpperCase{"UpperUmlautsStay", "\x8e\x99\x9a", "\x8e\x99\x9a"},
                      // é, ß, å and the signs next to the letters have no upper
                      // case here.
                      UpperCase{"OthersStay", "\x82\xe1\x86`{@[", "\x82\xe1\x86`{@["},
                      UpperCase{"ZeroByteStays", std::string("a\0b", 3), std::string("A\0B", 3)},
                      UpperCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<UpperCase>& info) { return std::string(info.param.name); });

} // namespace
