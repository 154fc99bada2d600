// The line writer's page counter: where the page stops fall, and that
// suppressed lines count nothing. Runs in a child without a controlling
// terminal, where the key wait returns at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kobstat/params.h"
#include "kobstat/render.h"
#include "tests/support/e2e.h"

namespace {

struct PageCase {
    const char* what;
    std::uint8_t maxlines;
    bool pagewait, nooutput;
    std::int16_t startlines;
    int count;              // lines written
    std::vector<int> stops; // lines after whose text the writer stops
    std::int16_t endlines;
};

// LINES after each of the lines, as the child saw it.
std::vector<std::int16_t> lines_after_each(const PageCase& c) {
    int status = 0;
    const std::string bytes = e2e::in_child(
        [&c](int report) {
            params::MAXLINES = c.maxlines;
            params::PAGEWAIT = c.pagewait;
            params::NOOUTPUT = c.nooutput;
            params::LINES = c.startlines;
            for (int i = 0; i < c.count; ++i) {
                render::PAGEWRITELN("Zeile");
                const std::int16_t v = params::LINES;
                // A short write ends the child with status 2, which the parent's check of the exit
                // status reports.
                if (::write(report, &v, sizeof v) != sizeof v) {
                    ::_exit(2);
                }
            }
        },
        status);
    std::vector<std::int16_t> seen;
    // An incomplete value at the end is dropped, and the size check in the test then fails.
    for (std::size_t at = 0; at + sizeof(std::int16_t) <= bytes.size();
         at += sizeof(std::int16_t)) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        seen.push_back(v);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    return seen;
}

// GoogleTest prints a failing case through this function instead of dumping its bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.what;
}

class PageWriteln : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageWriteln, StopsAfterEveryFullPage) {
    const PageCase& c = GetParam();
    const std::vector<std::int16_t> seen = lines_after_each(c);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.count)) << c.what;
    for (int i = 1; i <= c.count; ++i) {
        const bool stop = std::find(c.stops.begin(), c.stops.end(), i) != c.stops.end();
        if (stop) {
            EXPECT_EQ(seen[static_cast<std::size_t>(i - 1)], 0) << c.what << ", line " << i;
        } else if (!c.nooutput) {
            EXPECT_NE(seen[static_cast<std::size_t>(i - 1)], 0) << c.what << ", line " << i;
        }
    }
    // The last value needs at least one line, so count must not be 0.
    EXPECT_EQ(seen.back(), c.endlines) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageWriteln,
    ::testing::Values(
        PageCase{
            "24 lines a page: after line 25, then 25 more", 24, true, false, 0, 60, {25, 50}, 10},
        PageCase{"MAXLINES 0 stops after every line", 0, true, false, 0, 3, {1, 2, 3}, 0},
        PageCase{"without /p the lines are only counted", 4, false, false, 0, 10, {}, 10},
        PageCase{"a count already past the page stops at once", 4, true, false, 7, 2, {1}, 1},
        PageCase{"suppressed lines leave the count alone", 4, true, true, 3, 10, {}, 3}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return e2e::worded(info.param.what); });

} // namespace
