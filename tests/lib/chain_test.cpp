// The chain walker on group files laid out byte by byte: the records it
// visits, in order, and how it ends a damaged chain.
#include "lib/chain.h"

#include "tests/lib/layout.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ChainCase {
    const char* name;
    std::vector<std::int32_t> next; // NEXT of records 0, 1, 2 ...
    std::int32_t first;
    chain::END end;
    std::vector<std::int32_t> visits; // records visited before the end
    int exit_code;                    // 0: the walk ends normally
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainWalk : public ::testing::TestWithParam<ChainCase> {
  protected:
    void SetUp() override { kobunit::START(); }
    void TearDown() override { kobunit::START(); }
    e2e::TempDir tmp;
};

// Groups whose short names are their record numbers, so that a visit can be
// told from the bytes the walker hands out.
std::string groups_file(const std::vector<std::int32_t>& next) {
    std::string bytes;
    for (std::size_t i = 0; i < next.size(); ++i) {
        KOBGROUPS_TYP g;
        g.KURZNAME = "G" + std::to_string(i);
        g.NEXT = next[i];
        bytes += layout::group(g, static_cast<unsigned>(i + 1));
    }
    return bytes;
}

std::vector<std::int32_t> walk_all(chain::END end, std::int32_t first) {
    std::vector<std::int32_t> seen;
    chain::WALK w = chain::START(kobunit::KOBGROUPS, first, KOBGROUPS_NEXT_AT, end);
    while (const unsigned char* rec = chain::STEP(w)) {
        KOBGROUPS_TYP g;
        kobformat::decode(rec, g);
        EXPECT_EQ(g.KURZNAME, "G" + std::to_string(w.record));
        seen.push_back(w.record);
    }
    return seen;
}

TEST_P(ChainWalk, VisitsAndEnds) {
    const ChainCase& c = GetParam();
    e2e::write_file(tmp.file("GROUPS.KOB"), groups_file(c.next));
    kobunit::SETKOBDIR(tmp.path + "/");
    kobunit::OPENKOBGROUPS();
    if (c.exit_code == 0) {
        EXPECT_EQ(walk_all(c.end, c.first), c.visits);
    } else {
        EXPECT_EXIT(walk_all(c.end, c.first), ::testing::ExitedWithCode(c.exit_code), "")
            << "expected the read error of GROUPS.KOB";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainWalk,
    ::testing::Values(
        ChainCase{"InOrder", {0, 2, 3, 0}, 1, chain::END::AT_ZERO, {1, 2, 3}, 0},
        ChainCase{"Scattered", {0, 0, 1, 2}, 3, chain::END::AT_ZERO, {3, 2, 1}, 0},
        ChainCase{"EmptyAtZero", {0, 0}, 0, chain::END::AT_ZERO, {}, 0},
        ChainCase{"OneRecord", {0, 0}, 1, chain::END::AT_ZERO, {1}, 0},
        ChainCase{
            "NegativeLinkEndsNotPositive", {0, -5, 0}, 1, chain::END::AT_NOT_POSITIVE, {1}, 0},
        ChainCase{"NegativeStartEndsNotPositive", {0, 0}, -1, chain::END::AT_NOT_POSITIVE, {}, 0},
        ChainCase{"LoopOnItself", {0, 1, 0}, 1, chain::END::AT_ZERO, {}, 100},
        ChainCase{"LoopBack", {0, 2, 3, 1}, 1, chain::END::AT_ZERO, {}, 100},
        ChainCase{"LoopNotPositive", {0, 2, 1}, 1, chain::END::AT_NOT_POSITIVE, {}, 100},
        ChainCase{"LinkPastTheEnd", {0, 7}, 1, chain::END::AT_ZERO, {}, 100},
        ChainCase{"NegativeLinkAtZero", {0, -5}, 1, chain::END::AT_ZERO, {}, 100},
        ChainCase{"StartInEmptyFile", {}, 1, chain::END::AT_NOT_POSITIVE, {}, 100}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

} // namespace
