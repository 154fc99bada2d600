// The chain walker on group files laid out byte by byte: the records it
// visits, in order, and how it ends a damaged chain.
#include "lib/chain.h"

#include "tests/lib/layout.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

// The walker against plain link following, on random catalogues damaged
// byte by byte: every chain of the three files, from every place a program
// starts one, in STEP, TRYSTEP and ORDERED. Following the links means: a
// link that ends the chain by the END rule ends it; a link to a record the
// file does not hold whole is the read error; so is the visit that makes the
// walk as long as the file has records.
namespace property {

struct Expected {
    std::vector<std::int32_t> visits;
    bool error = false;
};

bool ends(std::int32_t link, chain::END end) {
    return end == chain::END::AT_ZERO ? link == 0 : link <= 0;
}

Expected follow(const std::string& bytes, std::size_t recsize, std::int32_t first,
                std::size_t link_at, chain::END end) {
    Expected e;
    const auto count = static_cast<std::int64_t>(bytes.size() / recsize);
    for (std::int32_t r = first; !ends(r, end);) {
        if (r < 0 || r >= count || static_cast<std::int64_t>(e.visits.size()) + 1 >= count) {
            e.error = true;
            break;
        }
        e.visits.push_back(r);
        r = kobformat::get_i32(reinterpret_cast<const unsigned char*>(bytes.data()) +
                               static_cast<std::size_t>(r) * recsize + link_at);
    }
    return e;
}

// The records STEP visits, written by a child process to a pipe, and how the
// child ended: 0 at the end of the chain, else its exit code.
Expected step_in_child(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at,
                       chain::END end, int& code) {
    int status = 0;
    // A read error's report goes to standard output, /dev/null in the child.
    const std::string bytes = e2e::in_child(
        [&](int report) {
            chain::WALK w = chain::START(f, first, link_at, end);
            while (chain::STEP(w)) {
                const std::int32_t r = w.record;
                if (::write(report, &r, sizeof r) != sizeof r) {
                    ::_exit(3);
                }
            }
        },
        status);
    Expected got;
    for (std::size_t at = 0; at + sizeof(std::int32_t) <= bytes.size();
         at += sizeof(std::int32_t)) {
        std::int32_t r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        got.visits.push_back(r);
    }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    got.error = code != 0;
    return got;
}

// Damages the bytes: links of random records set to a record of the file, to
// the record itself, to one past the end, negative or 0, and random bytes
// anywhere.
void damage(std::string& bytes, std::size_t recsize, const std::vector<std::size_t>& links,
            std::mt19937& rng) {
    const auto count = static_cast<std::int32_t>(bytes.size() / recsize);
    if (count < 2) {
        return;
    }
    const int hits = 1 + static_cast<int>(rng() % 4);
    for (int h = 0; h < hits; ++h) {
        const auto rec = static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(count - 1));
        const std::size_t at =
            static_cast<std::size_t>(rec) * recsize + links[rng() % links.size()];
        std::int32_t value = 0;
        switch (rng() % 7) {
        case 0:
            value = rec;
            break;
        case 1:
            value = count;
            break;
        case 2:
            value = -1 - static_cast<std::int32_t>(rng() % 1000);
            break;
        case 3:
            value = 0;
            break;
        default:
            value = static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(count - 1));
            break;
        }
        kobformat::put_i32(reinterpret_cast<unsigned char*>(&bytes[at]), value);
    }
    if (rng() % 2 == 0) {
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
}

struct Chain {
    kobunit::RECORDFILE* file;
    const std::string* bytes;
    std::size_t recsize;
    std::int32_t first;
    std::size_t link_at;
    std::size_t back_at; // 0: no back link of its own
    chain::END end;
};

TEST(ChainWalkProperty, SameAsFollowingTheLinksOnDamagedCatalogues) {
    std::size_t errors = 0, whole = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        e2e::TempDir tmp;
        const e2e::Result made = e2e::run(e2e::mkkob_bin(),
                                          {"--random", std::to_string(150 + 40 * seed), "--seed",
                                           std::to_string(seed), tmp.file("kat")},
                                          {}, tmp.path);
        ASSERT_EQ(made.code, 0) << made.err;
        std::mt19937 rng(seed);
        std::string files = e2e::read_file(tmp.file("kat/FILES.KOB"));
        std::string disks = e2e::read_file(tmp.file("kat/DISKS.KOB"));
        std::string groups = e2e::read_file(tmp.file("kat/GROUPS.KOB"));
        damage(files, KOBFILES_SIZE,
               {KOBFILES_NEXT_AT, KOBFILES_PREV_AT, KOBFILES_DISKNEXT_AT, KOBFILES_GROUPNEXT_AT},
               rng);
        damage(disks, KOBDISKS_SIZE, {KOBDISKS_NEXT_AT, KOBDISKS_GRUPPENDISKNEXT_AT}, rng);
        damage(groups, KOBGROUPS_SIZE, {KOBGROUPS_NEXT_AT}, rng);
        e2e::write_file(tmp.file("kat/FILES.KOB"), files);
        e2e::write_file(tmp.file("kat/DISKS.KOB"), disks);
        e2e::write_file(tmp.file("kat/GROUPS.KOB"), groups);

        kobunit::START();
        kobunit::SETKOBDIR(tmp.file("kat") + "/");
        kobunit::INITANFANGUNDABC();
        kobunit::OPENKOBFILES();
        kobunit::OPENKOBDISKS();
        kobunit::OPENKOBGROUPS();

        std::vector<Chain> chains;
        for (chain::END end : {chain::END::AT_ZERO, chain::END::AT_NOT_POSITIVE}) {
            chains.push_back({&kobunit::KOBFILES, &files, KOBFILES_SIZE, kobunit::KOBFILESANFANG,
                              KOBFILES_NEXT_AT, KOBFILES_PREV_AT, end});
            for (int i = 1; i < 27; ++i) {
                chains.push_back({&kobunit::KOBFILES, &files, KOBFILES_SIZE,
                                  kobunit::KOBFILESABC[i], KOBFILES_PREV_AT, KOBFILES_NEXT_AT,
                                  end});
            }
            chains.push_back({&kobunit::KOBGROUPS, &groups, KOBGROUPS_SIZE,
                              kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT, 60, end});
            chains.push_back({&kobunit::KOBDISKS, &disks, KOBDISKS_SIZE, kobunit::KOBDISKSANFANG,
                              KOBDISKS_NEXT_AT, 31, end});
            for (std::size_t g = 1; g * KOBGROUPS_SIZE < groups.size(); ++g) {
                const auto* rec =
                    reinterpret_cast<const unsigned char*>(groups.data()) + g * KOBGROUPS_SIZE;
                chains.push_back({&kobunit::KOBFILES, &files, KOBFILES_SIZE,
                                  kobformat::get_i32(rec + 72), KOBFILES_GROUPNEXT_AT, 129, end});
                chains.push_back({&kobunit::KOBDISKS, &disks, KOBDISKS_SIZE,
                                  kobformat::get_i32(rec + 68), KOBDISKS_GRUPPENDISKNEXT_AT, 41,
                                  end});
            }
            for (std::size_t d = 1; d * KOBDISKS_SIZE < disks.size(); d += 7) {
                const auto* rec =
                    reinterpret_cast<const unsigned char*>(disks.data()) + d * KOBDISKS_SIZE;
                chains.push_back({&kobunit::KOBFILES, &files, KOBFILES_SIZE,
                                  kobformat::get_i32(rec + 49), KOBFILES_DISKNEXT_AT, 113, end});
            }
        }
        for (const Chain& c : chains) {
            SCOPED_TRACE("first " + std::to_string(c.first) + " link at " +
                         std::to_string(c.link_at));
            const Expected want = follow(*c.bytes, c.recsize, c.first, c.link_at, c.end);
            errors += want.error;

            int code = -1;
            const Expected stepped = step_in_child(*c.file, c.first, c.link_at, c.end, code);
            EXPECT_EQ(stepped.visits, want.visits);
            EXPECT_EQ(code, want.error ? 100 : 0);

            chain::WALK w = chain::START(*c.file, c.first, c.link_at, c.end);
            Expected tried;
            while (chain::TRYSTEP(w)) {
                tried.visits.push_back(w.record);
            }
            EXPECT_EQ(tried.visits, want.visits);
            EXPECT_EQ(w.failed, want.error);

            // ORDERED visits the same records up to the first back link that
            // does not mirror, and says whether the chain was whole.
            std::vector<std::int32_t> ordered;
            const bool ok =
                chain::ORDERED(*c.file, c.first, c.link_at, c.back_at, c.end,
                               [&](std::int32_t r, const unsigned char*) { ordered.push_back(r); });
            std::size_t mirrored = 0;
            std::int32_t prev = 0;
            for (std::int32_t r : want.visits) {
                const auto* rec = reinterpret_cast<const unsigned char*>(c.bytes->data()) +
                                  static_cast<std::size_t>(r) * c.recsize;
                if (kobformat::get_i32(rec + c.back_at) != prev) {
                    break;
                }
                prev = r;
                ++mirrored;
            }
            EXPECT_EQ(ordered, std::vector<std::int32_t>(want.visits.begin(),
                                                         want.visits.begin() + mirrored));
            EXPECT_EQ(ok, !want.error && mirrored == want.visits.size());
            whole += ok;
        }
        kobunit::START();
    }
    // The damage reaches chains, and leaves some whole.
    EXPECT_GT(errors, 0u);
    EXPECT_GT(whole, 0u);
}

} // namespace property

} // namespace
