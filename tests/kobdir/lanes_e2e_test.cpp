// kobdir walking a random catalogue with several threads against the same
// run with one: the same bytes on standard output and standard error and the
// same exit code, for every line format and kind of mask, on a sound
// catalogue and on catalogues whose chains are damaged (a link out of the
// file, a loop, a record whose disk the catalogue does not hold).
#include "tests/support/e2e.h"

#include "lib/kobformat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct DAMAGE {
    const char* name;
    std::size_t at;   // field of the file records that is changed
    int value;        // -1: one past the last record; -2: the record itself
    unsigned records; // how many records are changed
};

void PrintTo(const DAMAGE& d, std::ostream* os) {
    *os << d.name;
}

class ThreadedListing : public ::testing::TestWithParam<DAMAGE> {};

TEST_P(ThreadedListing, SameAnswersAsOneThread) {
    const DAMAGE& d = GetParam();
    e2e::TempDir tmp;
    ASSERT_EQ(e2e::run(e2e::mkkob_bin(), {"--random", "30000", "--seed", "5", tmp.file("kat")}, {},
                       tmp.path)
                  .code,
              0);
    if (d.records > 0) {
        std::string files = e2e::read_file(tmp.file("kat/FILES.KOB"));
        const auto count = static_cast<std::int32_t>(files.size() / KOBFILES_SIZE);
        std::mt19937 rng(11);
        for (unsigned k = 0; k < d.records; ++k) {
            const auto rec =
                static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(count - 1));
            const std::int32_t value = d.value == -1 ? count : d.value == -2 ? rec : d.value;
            kobformat::put_i32(reinterpret_cast<unsigned char*>(
                                   &files[static_cast<std::size_t>(rec) * KOBFILES_SIZE + d.at]),
                               value);
        }
        e2e::write_file(tmp.file("kat/FILES.KOB"), files);
    }
    e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + tmp.file("kat") + "/\r\n");

    const std::vector<std::vector<std::string>> commands = {
        {"/n"},
        {"*.*"},
        {"/i"},
        {"/g", "/gk"},
        {"/d"},
        {"/k", "/b40"},
        {"M*.*", "T*.*"},
        {"S*.GIF"},
        {"*.TXT", "/fE"},
        {"*\\*.ZIP"},
        {"/nff"},
        {"/j", "/i"},
        // One name, and masks of different letters: most records are passed
        // by on their name alone.
        {"SUNSET.GIF", "/n"},
        {"B?.*", "S*.ZIP"},
        {"*.GIF", "/n"},
    };
    int read_errors = 0;
    for (const auto& args : commands) {
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const e2e::Env one = {{"KOB", tmp.path}, {"KOBTEXT", "dos"}, {"KOB_THREADS", "1"}};
        const e2e::Result want = e2e::run(e2e::kobdir_bin(), args, one, tmp.path);
        read_errors += want.code == 100;
        for (const char* threads : {"2", "7", "16"}) {
            const e2e::Env many = {{"KOB", tmp.path}, {"KOBTEXT", "dos"}, {"KOB_THREADS", threads}};
            const e2e::Result got = e2e::run(e2e::kobdir_bin(), args, many, tmp.path);
            EXPECT_EQ(got.code, want.code) << threads << " threads";
            EXPECT_EQ(got.out, want.out) << threads << " threads";
            EXPECT_EQ(got.err, want.err) << threads << " threads";
        }
    }
    // A damaged catalogue is met as damaged by some of the walks.
    EXPECT_EQ(read_errors > 0, d.records > 0) << read_errors << " read errors";
}

// A KOB_THREADS that is no number from 1 to 64 is warned of once, on
// standard error in both text modes, and the listing is the default's.
TEST(ThreadCount, AnyOtherValueIsWarnedOfAndTheDefaultHolds) {
    e2e::TempDir tmp;
    ASSERT_EQ(e2e::run(e2e::mkkob_bin(), {"--random", "3000", "--seed", "5", tmp.file("kat")}, {},
                       tmp.path)
                  .code,
              0);
    e2e::write_file(tmp.file("KOB.CFG"), "[KOBDIR]\r\nKD_KOBVERZ=" + tmp.file("kat") + "/\r\n");
    for (const char* mode : {"dos", "unix"}) {
        const std::string line_end = std::string(mode) == "dos" ? "\r\n" : "\n";
        const e2e::Env plain = {{"KOB", tmp.path}, {"KOBTEXT", mode}};
        const e2e::Result want = e2e::run(e2e::kobdir_bin(), {"*.*", "/i"}, plain, tmp.path);
        ASSERT_EQ(want.code, 0) << mode;
        for (const char* told : {"0", "65", "1000", "abc", "-3", "4x", " 4"}) {
            SCOPED_TRACE(std::string(mode) + ", KOB_THREADS=" + told);
            const e2e::Env env = {{"KOB", tmp.path}, {"KOBTEXT", mode}, {"KOB_THREADS", told}};
            const e2e::Result got = e2e::run(e2e::kobdir_bin(), {"*.*", "/i"}, env, tmp.path);
            EXPECT_EQ(got.code, 0);
            EXPECT_EQ(got.out, want.out);
            EXPECT_EQ(got.err, "Warnung: KOB_THREADS=" + std::string(told) +
                                   " ist keine Zahl von 1 bis 64; es gilt die Vorgabe." + line_end);
        }
        for (const char* told : {"1", "64", "07"}) {
            SCOPED_TRACE(std::string(mode) + ", KOB_THREADS=" + told);
            const e2e::Env env = {{"KOB", tmp.path}, {"KOBTEXT", mode}, {"KOB_THREADS", told}};
            const e2e::Result got = e2e::run(e2e::kobdir_bin(), {"*.*", "/i"}, env, tmp.path);
            EXPECT_EQ(got.out, want.out);
            EXPECT_EQ(got.err, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogues, ThreadedListing,
    ::testing::Values(DAMAGE{"sound", 0, 0, 0},
                      DAMAGE{"name link past the end", KOBFILES_NEXT_AT, -1, 1},
                      DAMAGE{"name link to itself", KOBFILES_NEXT_AT, -2, 1},
                      DAMAGE{"name links into loops", KOBFILES_NEXT_AT, 77, 3},
                      DAMAGE{"negative name link", KOBFILES_NEXT_AT, -5, 1},
                      DAMAGE{"disk the catalogue does not hold", KOBFILES_DISK_AT, 999999, 2}),
    e2e::ByName{});

} // namespace
