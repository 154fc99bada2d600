// The music: the built-in module, the player through the null output, the
// choice of module, the output rate, the song loop.
#include "kobdir/demo/builtinmod.h"
#include "kobdir/demo/scroller.h"
#include "kobdir/demo/sound.h"
#include "tests/support/e2e.h"
#include "tools/modgen/tunemeasure.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string builtin_bytes() {
    return std::string(reinterpret_cast<const char*>(sound::BUILTINMOD), sound::BUILTINMODSIZE);
}

struct NullOutput : testing::Test {
    void SetUp() override {
        sound::OUTPUT = sound::Output::null;
        sound::STOPMOD();
    }
    void TearDown() override { sound::STOPMOD(); }
};

double rms_of(int frames) {
    std::vector<std::int16_t> buf(static_cast<std::size_t>(frames) * 2);
    sound::RENDER(buf.data(), frames);
    double sum = 0;
    for (std::int16_t s : buf) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(buf.size()));
}

TEST(BuiltinModule, IsA31InstrumentFourChannelMod) {
    const std::string mod = builtin_bytes();
    ASSERT_GT(mod.size(), 1084u);
    EXPECT_EQ(mod.substr(1080, 4), "M.K.");
    EXPECT_EQ(static_cast<unsigned char>(mod[950]), 10); // song length
    int highest = 0;
    for (int i = 0; i < 128; ++i) {
        highest = std::max(highest, static_cast<int>(static_cast<unsigned char>(mod[952 + i])));
    }
    EXPECT_EQ(highest + 1, 6);
    // Header, six patterns of 1024 bytes, then the sample data the headers announce.
    std::size_t samples = 0;
    for (int i = 0; i < 31; ++i) {
        const auto* h = reinterpret_cast<const unsigned char*>(mod.data() + 20 + 30 * i);
        samples += 2u * ((h[22] << 8) | h[23]);
    }
    EXPECT_EQ(mod.size(), 1084u + 6 * 1024 + samples);
}

TEST(BuiltinModule, LoadsInLibxmp) {
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, sound::BUILTINMOD,
                                          static_cast<long>(sound::BUILTINMODSIZE)),
              0);
    xmp_module_info info{};
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->pat, 6);
    EXPECT_EQ(info.mod->len, 10);
    EXPECT_EQ(info.mod->ins, 31);
    int with_data = 0;
    for (int i = 0; i < info.mod->smp; ++i) {
        with_data += info.mod->xxs[i].len > 0;
    }
    EXPECT_EQ(with_data, 6);
    EXPECT_NE(std::string(info.mod->type).find("M.K."), std::string::npos) << info.mod->type;
    // Long enough to loop pleasantly: more than a minute.
    xmp_start_player(ctx, 8000, 0);
    xmp_frame_info fi{};
    xmp_get_frame_info(ctx, &fi);
    EXPECT_GT(fi.total_time, 60000);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// One pattern: row 0 has sample 1 ("one") on channel 0, sample 2 ("two")
// on channel 1 and a speed on channel 2; row 1 a volume for sample 1.
std::string one_pattern_mod() {
    std::string mod(1084 + 1024, '\0');
    mod.replace(20, 3, "one");
    mod.replace(50, 3, "two");
    mod[950] = 1;
    mod.replace(1080, 4, "M.K.");
    const std::string row0 = {0x01, static_cast<char>(0xAC),
                              0x10, 0x00,
                              0x01, static_cast<char>(0xAC),
                              0x20, 0x00,
                              0x00, 0x00,
                              0x0F, 0x03};
    mod.replace(1084, row0.size(), row0);
    const std::string row1 = {0x00, 0x00, 0x1C, 0x20};
    mod.replace(1084 + 16, row1.size(), row1);
    return mod;
}

// The built-in tune as the demo's player mixes it with no sound device, the
// whole song once; parts of it by the instrument their channel plays.
class BuiltinTune : public testing::Test {
  protected:
    static constexpr int RATE = 22050;
    static unsigned channels(const char* instrument) {
        return tune::channels_of(sound::BUILTINMOD, sound::BUILTINMODSIZE, instrument);
    }
    static tune::RENDER_TYP play(unsigned mask) {
        return tune::render(sound::BUILTINMOD, sound::BUILTINMODSIZE, RATE, mask, sound::STEREOMIX);
    }
    static const tune::RENDER_TYP& whole() {
        static const tune::RENDER_TYP r = play(0xF);
        return r;
    }
};

// Each part on a channel of its own, so that its level and side can be told.
TEST_F(BuiltinTune, EachPartHasItsOwnChannel) {
    const unsigned drums = channels("kick"), bass = channels("bass"), lead = channels("lead"),
                   chords = channels("chord");
    for (unsigned mask : {drums, bass, lead, chords}) {
        EXPECT_EQ(__builtin_popcount(mask), 1) << mask;
    }
    EXPECT_EQ(drums | bass | lead | chords, 0xFu);
    EXPECT_EQ(channels("snare"), drums);
    EXPECT_EQ(channels("hihat"), drums);
}

// The lead sings from the left, the bass from the right, and neither side
// of the whole mix is much louder.
TEST_F(BuiltinTune, LeadOnTheLeftAndTheMixBalanced) {
    const tune::RENDER_TYP lead = play(channels("lead"));
    EXPECT_GE(tune::level_db(lead.left) - tune::level_db(lead.right), 3.0);
    const tune::RENDER_TYP bass = play(channels("bass"));
    EXPECT_GE(tune::level_db(bass.right) - tune::level_db(bass.left), 3.0);
    EXPECT_LT(std::fabs(tune::level_db(whole().right) - tune::level_db(whole().left)), 3.0);
}

// The drums stand beside the bass, not 11 dB under it.
TEST_F(BuiltinTune, DrumsAtMostSixDecibelsUnderTheBass) {
    const double drums = tune::level_db(play(channels("kick")));
    const double bass = tune::level_db(play(channels("bass")));
    EXPECT_GE(drums - bass, -6.0);
    EXPECT_LE(drums - bass, 3.0); // and do not drown it either
}

// Bright hi-hats and snares: the drums have real energy above 3 kHz, and
// the mix is no longer nearly all below 670 Hz.
TEST_F(BuiltinTune, DrumsAndMixReachTheHighs) {
    EXPECT_GE(tune::band_shares(play(channels("kick")), {3000})[1], 0.05);
    EXPECT_GE(tune::band_shares(whole(), {670})[1], 0.03);
}

// One section of the song breaks the pattern: an order position whose
// level is clearly away from that of the typical one.
TEST_F(BuiltinTune, ASectionVariesTheLevel) {
    const int last = *std::max_element(whole().position.begin(), whole().position.end());
    std::vector<double> levels;
    for (int pos = 0; pos <= last; ++pos) {
        levels.push_back(tune::position_db(whole(), pos));
    }
    ASSERT_GE(levels.size(), 3u);
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GE(median - sorted.front(), 3.0);
}

// The tune at the default output rate of 8000 Hz and at 44100 Hz.
class BuiltinTuneAtRate : public testing::TestWithParam<int> {
  protected:
    static tune::RENDER_TYP play(const std::vector<unsigned char>& mod, int passes = 1) {
        return tune::render(mod.data(), mod.size(), GetParam(), 0xF, sound::STEREOMIX, passes);
    }
    static std::vector<unsigned char> builtin() {
        return {sound::BUILTINMOD, sound::BUILTINMOD + sound::BUILTINMODSIZE};
    }
    static std::vector<unsigned char> only(const char* instrument) {
        return tune::solo(sound::BUILTINMOD, sound::BUILTINMODSIZE, instrument);
    }
};

// Every pass of the song sounds as the first: no note of its end hangs
// over the start (a lead note at -19.5 dBFS once did).
TEST_P(BuiltinTuneAtRate, TheSecondPassSoundsAsTheFirst) {
    const tune::RENDER_TYP once = play(builtin());
    const tune::RENDER_TYP twice = play(builtin(), 2);
    ASSERT_GE(twice.left.size(), 2 * once.left.size());
    std::vector<float> diff;
    for (std::size_t i = 0; i < once.left.size(); ++i) {
        diff.push_back(twice.left[once.left.size() + i] - once.left[i]);
        diff.push_back(twice.right[once.left.size() + i] - once.right[i]);
    }
    EXPECT_LT(tune::level_db(diff), -50.0);
}

// Hi-hat and snare sound where an output of 8000 Hz still carries them,
// and with them the mix reaches there.
TEST_P(BuiltinTuneAtRate, HatsAndSnareBetweenOneAndAHalfAndThreeAndAHalfKilohertz) {
    const std::vector<double> edges = {1500, 3500};
    EXPECT_GE(tune::band_shares(play(only("hihat")), edges)[1], 0.8);
    EXPECT_GE(tune::band_shares(play(only("snare")), edges)[1], 0.45);
    EXPECT_GE(tune::band_shares(play(builtin()), edges)[1], 0.05);
}

// The whole mix within 1 dB of the centre, and so is each order position
// (the intro, drums only on the left, once leaned 7.4 dB right).
TEST_P(BuiltinTuneAtRate, TheMixIsCentred) {
    const tune::RENDER_TYP all = play(builtin());
    EXPECT_LE(std::fabs(tune::level_db(all.right) - tune::level_db(all.left)), 1.0);
    const int last = *std::max_element(all.position.begin(), all.position.end());
    for (int pos = 0; pos <= last; ++pos) {
        tune::RENDER_TYP part;
        for (std::size_t i = 0; i < all.left.size(); ++i) {
            if (all.position[i] == pos) {
                part.left.push_back(all.left[i]);
                part.right.push_back(all.right[i]);
            }
        }
        EXPECT_LE(std::fabs(tune::level_db(part.right) - tune::level_db(part.left)), 1.0)
            << "position " << pos;
    }
}

// The breakdown is heard as one: its position at least 6 dB under the
// typical one.
TEST_P(BuiltinTuneAtRate, TheBreakdownIsClearlyQuieter) {
    const tune::RENDER_TYP all = play(builtin());
    std::vector<double> levels;
    for (int pos = 0; pos <= *std::max_element(all.position.begin(), all.position.end()); ++pos) {
        levels.push_back(tune::position_db(all, pos));
    }
    std::sort(levels.begin(), levels.end());
    EXPECT_GE(levels[levels.size() / 2] - levels.front(), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, BuiltinTuneAtRate, testing::Values(8000, 44100),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Hz";
                         });

// Taking one instrument out of a module leaves its notes alone and the
// song's speed and flow as they were.
TEST(TuneSolo, KeepsTheInstrumentsNotesAndTheFlow) {
    std::string mod = one_pattern_mod();
    const auto* bytes = reinterpret_cast<const unsigned char*>(mod.data());
    const std::vector<unsigned char> one = tune::solo(bytes, mod.size(), "two");
    ASSERT_EQ(one.size(), mod.size());
    const auto cell = [&](int row, int ch) { return &one[1084 + row * 16 + ch * 4]; };
    // Row 0: sample 1 on channel 0 gone, sample 2 on channel 1 kept, the
    // speed on channel 2 kept; row 1: the volume of sample 1 gone.
    EXPECT_EQ(std::vector<unsigned char>(cell(0, 0), cell(0, 0) + 4),
              (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<unsigned char>(cell(0, 1), cell(0, 1) + 4),
              (std::vector<unsigned char>{0x01, 0xAC, 0x20, 0x00}));
    EXPECT_EQ(std::vector<unsigned char>(cell(0, 2), cell(0, 2) + 4),
              (std::vector<unsigned char>{0, 0, 0x0F, 0x03}));
    EXPECT_EQ(std::vector<unsigned char>(cell(1, 0), cell(1, 0) + 4),
              (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + 1084, mod.begin()));
}

struct RateCase {
    int asked, used;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.asked << " Hz asked";
}

class PlayRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(PlayRate, RaisedToWhatThePlayerCanUse) {
    const RateCase& c = GetParam();
    EXPECT_EQ(sound::PLAYRATE(c.asked), c.used) << c.asked;
}

INSTANTIATE_TEST_SUITE_P(
    Sound, PlayRate,
    ::testing::Values(RateCase{0, 8000}, RateCase{1, 8000}, RateCase{4660, 8000},
                      RateCase{7999, 8000}, RateCase{8000, 8000}, RateCase{-1, 8000},
                      RateCase{11025, 11025}, RateCase{12000, 12000}, RateCase{22050, 22050},
                      RateCase{30000, 30000}, RateCase{32767, 32767}),
    [](const ::testing::TestParamInfo<RateCase>& info) {
        const int asked = info.param.asked;
        return asked < 0 ? "Minus" + std::to_string(-asked) : "Asked" + std::to_string(asked);
    });

// The output frequency asked for.
class BuiltinMusic : public NullOutput, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(BuiltinMusic, PlaysAndIsNotSilent) {
    const std::int16_t freq = GetParam();
    SCOPED_TRACE(freq);
    ASSERT_EQ(
        sound::PLAYMODMEM(sound::BUILTINMOD, sound::BUILTINMODSIZE, sound::SPEAKERPORT, 0, freq),
        0);
    EXPECT_TRUE(sound::PLAYING());
    EXPECT_EQ(sound::SONGLEN.load(), 10);
    const int rate = sound::PLAYRATE(freq);
    EXPECT_GT(rms_of(rate * 2), 1000.0);
    EXPECT_GE(sound::SONGPOS.load(), 1);
    sound::STOPMOD();
    EXPECT_FALSE(sound::PLAYING());
}

INSTANTIATE_TEST_SUITE_P(NullOutput, BuiltinMusic, ::testing::Values<std::int16_t>(0, 8000, 22050),
                         [](const ::testing::TestParamInfo<std::int16_t>& info) {
                             return "Asked" + std::to_string(info.param);
                         });

TEST_F(NullOutput, NoPortsMeansNoMusic) {
    EXPECT_EQ(sound::PLAYMODMEM(sound::BUILTINMOD, sound::BUILTINMODSIZE, 0, 0, 8000), 3);
    EXPECT_FALSE(sound::PLAYING());
    EXPECT_EQ(rms_of(800), 0.0);
}

// Only a whole 4-channel MOD reaches the player; anything else is a module
// that cannot be loaded (2), and nothing plays.
struct ModuleCase {
    const char* name;
    std::string (*bytes)();
    int status;
};

void PrintTo(const ModuleCase& c, std::ostream* os) {
    *os << c.name;
}

class ModuleCheck : public NullOutput, public testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleCheck, PlaysOnlyAWholeFourChannelMod) {
    const std::string mod = GetParam().bytes();
    EXPECT_EQ(sound::PLAYMODMEM(reinterpret_cast<const unsigned char*>(mod.data()), mod.size(),
                                sound::SPEAKERPORT, 0, 8000),
              GetParam().status);
    EXPECT_EQ(sound::PLAYING(), GetParam().status == 0);
    if (GetParam().status != 0) {
        EXPECT_EQ(rms_of(800), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleCheck,
    testing::Values(
        ModuleCase{"the_built_in_module", builtin_bytes, 0},
        ModuleCase{"one_byte_short",
                   [] { return builtin_bytes().substr(0, sound::BUILTINMODSIZE - 1); }, 2},
        ModuleCase{"a_sample_past_the_end_of_the_file",
                   [] {
                       std::string mod = builtin_bytes();
                       // Sample 27 claims 65280 words the file does not hold.
                       mod[20 + 26 * 30 + 22] = static_cast<char>(0xFF);
                       return mod;
                   },
                   2},
        ModuleCase{"another_signature",
                   [] {
                       std::string mod = builtin_bytes();
                       mod.replace(1080, 4, "8CHN");
                       return mod;
                   },
                   2},
        ModuleCase{"too_short_for_a_header", [] { return builtin_bytes().substr(0, 1083); }, 2},
        ModuleCase{"empty", [] { return std::string(); }, 2}),
    [](const testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

TEST_F(NullOutput, ChannelOffsetsFollowTheSamplePositions) {
    ASSERT_EQ(
        sound::PLAYMODMEM(sound::BUILTINMOD, sound::BUILTINMODSIZE, sound::SPEAKERPORT, 0, 8000),
        0);
    // The drums (channel 1) are long one-shot samples: the offset climbs
    // while one plays and falls back to 0 with the next note.
    int highest = 0, drops = 0, last = 0;
    for (int i = 0; i < 400; ++i) {
        rms_of(80);
        const int now = sound::CHANNELOFFSET[1].load();
        highest = std::max(highest, now);
        drops += now < last;
        last = now;
    }
    EXPECT_GE(highest, 3);
    EXPECT_GT(drops, 3);
}

TEST_F(NullOutput, TheSongStartsOverAtTheFirstPosition) {
    ASSERT_EQ(
        sound::PLAYMODMEM(sound::BUILTINMOD, sound::BUILTINMODSIZE, sound::SPEAKERPORT, 0, 8000),
        0);
    int highest = 0;
    bool back_to_start = false;
    // About 90 seconds of music at 8000 Hz, a frame loop's song check every 1/70 s.
    for (int i = 0; i < 90 * 70; ++i) {
        rms_of(114);
        sound::SONGLOOP();
        const int pos = sound::SONGPOS.load();
        ASSERT_LE(pos, 11);
        if (highest == 10 && pos == 1) {
            back_to_start = true;
        }
        highest = std::max(highest, pos);
    }
    EXPECT_EQ(highest, 10);
    EXPECT_TRUE(back_to_start);
    EXPECT_GT(rms_of(8000), 1000.0); // still playing
}

TEST(SongLoop, PositionPastTheLengthIsSetToZero) {
    struct Case {
        int len, pos;
        bool reset;
    };
    for (const Case& c :
         std::vector<Case>{{10, 11, true}, {10, 10, false}, {10, 1, false}, {1, 2, true}}) {
        sound::SONGLEN.store(c.len);
        sound::SONGPOS.store(c.pos);
        sound::NEWSONGPOS.store(-1);
        sound::SONGLOOP();
        EXPECT_EQ(sound::SONGPOS.load(), c.reset ? 0 : c.pos);
        EXPECT_EQ(sound::NEWSONGPOS.load(), c.reset ? 0 : -1);
    }
    sound::NEWSONGPOS.store(-1);
}

// A three-position module (31 instruments, one sample) whose last pattern
// ends with a pattern jump to order jump_to (-1: none); restart is the
// header's restart byte.
std::string three_position_mod(int restart, int jump_to) {
    std::string mod(1084 + 3 * 1024 + 2000, '\0');
    mod[20 + 22] = static_cast<char>(1000 >> 8); // sample 1: 1000 words, volume 64
    mod[20 + 23] = static_cast<char>(1000 & 0xFF);
    mod[20 + 25] = 64;
    mod[20 + 29] = 1;
    mod[950] = 3;
    mod[951] = static_cast<char>(restart);
    mod[952] = 0;
    mod[953] = 1;
    mod[954] = 2;
    mod.replace(1080, 4, "M.K.");
    for (int p = 0; p < 3; ++p) {
        const std::size_t row0 = 1084 + static_cast<std::size_t>(p) * 1024;
        mod[row0] = 0x01; // channel 1, row 0: period 428, sample 1
        mod[row0 + 1] = static_cast<char>(0xAC);
        mod[row0 + 2] = 0x10;
        mod[row0 + 4 + 2] = 0x0F; // channel 2, row 0: F01, a row per tick
        mod[row0 + 4 + 3] = 0x01;
        if (p == 2 && jump_to >= 0) {
            mod[row0 + 63 * 16 + 2] = 0x0B; // channel 1, row 63: Bxx
            mod[row0 + 63 * 16 + 3] = static_cast<char>(jump_to);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        mod[1084 + 3 * 1024 + static_cast<std::size_t>(i)] = static_cast<char>((i * 7) & 0x7F);
    }
    return mod;
}

// The song positions the frame loop sees, each run of one value written once,
// over a minute of frames with the song check after each.
std::string positions_seen(const std::string& mod) {
    EXPECT_EQ(sound::PLAYMODMEM(reinterpret_cast<const unsigned char*>(mod.data()), mod.size(),
                                sound::SPEAKERPORT, 0, 8000),
              0);
    std::string seen;
    int last = -1;
    for (int i = 0; i < 60 * 70 && seen.size() < 40; ++i) {
        rms_of(114);
        sound::SONGLOOP();
        const int pos = sound::SONGPOS.load();
        if (pos != last) {
            seen += std::to_string(pos) + " ";
            last = pos;
        }
    }
    sound::STOPMOD();
    return seen.substr(0, 24);
}

// Only a song that runs past its last order entry starts over from the first:
// a pattern jump back keeps the position within the song, so the song plays
// on from where the jump leads.
struct EndCase {
    const char* what;
    int restart, jump_to;
    std::string seen;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.what;
}

class SongEnd : public NullOutput, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SongEnd, OnlyRunningPastTheEndStartsTheSongOver) {
    const EndCase& c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(positions_seen(three_position_mod(c.restart, c.jump_to)), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    NullOutput, SongEnd,
    ::testing::Values(EndCase{"plain end", 127, -1, "1 2 3 1 2 3 1 2 3 1 2 3 "},
                      EndCase{"restart byte 1: past the end, then position 0", 1, -1,
                              "1 2 3 0 1 2 3 0 1 2 3 0 "},
                      EndCase{"jump back to order 1", 127, 1, "1 2 3 2 3 2 3 2 3 2 3 2 "},
                      EndCase{"jump back to order 0", 127, 0, "1 2 3 1 2 3 1 2 3 1 2 3 "}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return e2e::case_name(info.param.what); });

// The choice of the module: a file that opens plays with the meter
// available; otherwise the built-in music plays and space ends the demo.
struct ChoiceCase {
    const char* what;
    const char* file; // in the test's folder; "" for no name
    bool levelok;
    bool builtin; // the built-in music, passed through kobdir$$.tmp
    bool playing;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class ModuleChoice : public NullOutput, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ModuleChoice, PlaysTheFileOrTheBuiltInMusic) {
    const ChoiceCase& p = GetParam();
    e2e::TempDir dir;
    e2e::write_file(dir.file("tune.mod"), builtin_bytes());
    e2e::write_file(dir.file("text.mod"), "this is not a module");
    const struct {
        std::string name;
        bool levelok;
        std::string modname;
        bool playing;
    } c = {// the row with its files in the test's folder
           *p.file ? dir.file(p.file) : "", p.levelok,
           p.builtin ? "kobdir$$.tmp" : dir.file(p.file), p.playing};
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    SCOPED_TRACE(c.name);
    sound::SELECTOUTPUT();
    EXPECT_EQ(sound::SOUNDPORT, sound::SPEAKERPORT);
    bool levelok = true;
    sound::STARTMUSIC(c.name, levelok, 8000);
    EXPECT_EQ(levelok, c.levelok);
    EXPECT_EQ(sound::MODNAME, c.modname);
    EXPECT_EQ(sound::PLAYING(), c.playing);
    if (c.playing) {
        EXPECT_EQ(sound::SONGLEN.load(), 10);
        EXPECT_GT(rms_of(16000), 1000.0);
    }
    // The built-in music passes through kobdir$$.tmp, which is gone again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("kobdir$$.tmp")));
    sound::STOPMOD();
    std::filesystem::current_path(cwd);
}

INSTANTIATE_TEST_SUITE_P(
    NullOutput, ModuleChoice,
    ::testing::Values(ChoiceCase{"no name", "", false, true, true},
                      ChoiceCase{"a file that is not there", "NOSUCH.MOD", false, true, true},
                      ChoiceCase{"a module", "tune.mod", true, false, true},
                      // Found in any case.
                      ChoiceCase{"a module in another case", "TUNE.MOD", true, false, true},
                      // No music, nothing said.
                      ChoiceCase{"a file that is no module", "text.mod", true, false, false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) {
        return e2e::case_name(info.param.what);
    });

// The built-in module's temporary file never replaces what is not this
// user's own plain file: a link planted under its name and the file it
// points to stay as they were, and a directory that takes no file makes the
// music play from memory.
TEST_F(NullOutput, BuiltinFileIsMadeSafelyOrNotAtAll) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("victim"), "keep me");
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("kobdir$$.tmp").c_str()), 0);
    e2e::TempDir readonly;
    ::chmod(readonly.path.c_str(), 0555);
    const bool root = ::geteuid() == 0; // root writes into a 0555 folder anyway

    const auto cwd = std::filesystem::current_path();
    for (const std::string& where : {dir.path, readonly.path}) {
        SCOPED_TRACE(where);
        std::filesystem::current_path(where);
        sound::SELECTOUTPUT();
        bool levelok = true;
        sound::STARTMUSIC("", levelok, 8000);
        EXPECT_FALSE(levelok);
        EXPECT_TRUE(sound::PLAYING());
        if (where == dir.path || !root) {
            EXPECT_EQ(sound::MODNAME, "");
        }
        sound::STOPMOD();
    }
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kobdir$$.tmp")));
    EXPECT_EQ(e2e::read_file(dir.file("victim")), "keep me");
    EXPECT_FALSE(std::filesystem::exists(readonly.file("kobdir$$.tmp")));
    ::chmod(readonly.path.c_str(), 0755);
}

} // namespace
