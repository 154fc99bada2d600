// The chain walked in lanes by several threads against the same chain
// followed link by link: the same records in the same order, the same end,
// and where the lanes give up, STEP goes on from the record where they
// stopped and meets the damage at the same place.
#include "lib/lanes.h"

#include "lib/chain.h"
#include "lib/kobunit.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Each chain is walked twice: follow() reads the raw links and builds the expected visits, while
// walk_in_lanes() runs chain::LANES and finishes with TRYSTEP where the lanes gave up. Both sides
// obey the same RULES, so refusals and early ends fall on the same records. On the lane side
// visit() writes record numbers into a lane's output and deliver() reads them back, which makes a
// wrong order or a lost lane visible. The catalogue test compares the two over several starts, end
// rules and thread counts, with sound and damaged links, and a last test covers how LANETHREADS
// picks its number.
bool ends(std::int32_t link, chain::END end) {
    return end == chain::END::AT_ZERO ? link == 0 : link <= 0;
}

// Which records the visitor refuses or ends the walk after, and how many
// bytes of output it writes for each (large enough to fill lanes).
struct RULES {
    std::int32_t refuse_every = 0; // 0: none
    std::int32_t last_every = 0;   // 0: none
    // Must be at least 4, because visit() copies a 4-byte record number into each slot and
    // deliver() advances by this amount.
    std::size_t bytes_each = 4;
};

// The test for a value above 0 comes first, so that 0 switches the rule off and never reaches the
// division. With 97, records 97, 194, 291 and so on are refused.
bool refused(const RULES& r, std::int32_t rec) {
    return r.refuse_every > 0 && rec % r.refuse_every == 0;
}

bool last(const RULES& r, std::int32_t rec) {
    return r.last_every > 0 && rec % r.last_every == 0;
}

struct WANT {
    std::vector<std::int32_t> visits;
    bool error = false;
};

// The chain as the link walk meets it, with the visitor's rules: a refused
// record is visited all the same (the caller's own walk takes it), a last
// record ends the walk after it.
WANT follow(const kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, chain::END end,
            const RULES& rules) {
    WANT w;
    const std::int64_t count = kobunit::RECORDCOUNT(f);
    for (std::int32_t r = first; !ends(r, end);) {
        // A sound chain visits at most count - 1 records, as record 0 is not part of it. With
        // count 301, the 300th visit is still accepted and a link beyond it is an error, which is
        // what ends a loop. A negative link gets this far only under AT_ZERO; the other rule takes
        // it as the end.
        if (r < 0 || r >= count || static_cast<std::int64_t>(w.visits.size()) + 1 >= count) {
            w.error = true;
            break;
        }
        w.visits.push_back(r);
        // Checked after the record is stored and before its link is read, so the last record
        // counts as visited and damage in its link is not reported.
        if (last(rules, r)) {
            break;
        }
        r = kobformat::get_i32(f.map.data + static_cast<std::size_t>(r) * f.recsize + link_at);
    }
    return w;
}

// Serves as context for both callbacks. visit() runs on several threads and reads just file and
// rules; visits and counted are changed in deliver().
struct RUN {
    const kobunit::RECORDFILE* file;
    const RULES* rules;
    std::vector<std::int32_t> visits;
    std::int64_t counted = 0;
};

// Turns a pointer into the mapping back into a record number: 423 bytes from the start with
// records of 141 bytes is record 3.
std::int32_t record_of(const RUN& run, const unsigned char* rec) {
    return static_cast<std::int32_t>((rec - run.file->map.data) /
                                     static_cast<std::ptrdiff_t>(run.file->recsize));
}

// The visitor's state of one thread: which thread made it. Every visit must
// get the state of the thread it runs on, and every state made is dropped.
struct OWNSTATE {
    std::thread::id made_on = std::this_thread::get_id();
};
// Atomic because states are made, checked and dropped on several threads. This counter has to come
// back to 0 by itself after every walk, while foreign_states is reset before each.
std::atomic<int> states_alive{0};
std::atomic<int> foreign_states{0};

void* make_state(const void*) {
    ++states_alive;
    return new OWNSTATE;
}

void drop_state(void* own) {
    --states_alive;
    delete static_cast<OWNSTATE*>(own);
}

chain::VISITED visit(const void* context, void* own, const unsigned char* rec,
                     chain::LANEOUT& out) {
    // A missing state counts as a foreign one. The visit just counts, and walk_in_lanes() checks
    // the total once the lanes are done.
    if (own == nullptr || static_cast<OWNSTATE*>(own)->made_on != std::this_thread::get_id()) {
        ++foreign_states;
    }
    const RUN& run = *static_cast<const RUN*>(context);
    const std::int32_t r = record_of(run, rec);
    if (refused(*run.rules, r)) {
        // Returns before writing any output, so a refused record is not delivered by the lanes. It
        // enters the visits through the TRYSTEP loop instead.
        return chain::VISITED::REFUSED;
    }
    const std::size_t at = out.bytes.size();
    // Appends one slot filled with dots, whose first 4 bytes then take the record number. Larger
    // slots serve to fill a lane's output sooner.
    out.bytes.resize(at + run.rules->bytes_each, '.');
    std::memcpy(&out.bytes[at], &r, sizeof r);
    ++out.count;
    return last(*run.rules, r) ? chain::VISITED::LAST : chain::VISITED::GO_ON;
}

void deliver(void* context, chain::LANEOUT& out) {
    RUN& run = *static_cast<RUN*>(context);
    const std::size_t each = run.rules->bytes_each;
    // Steps through the slots exactly as visit() laid them out. The number is copied out with
    // memcpy because a slot need not be aligned for an int32.
    for (std::size_t at = 0; at + each <= out.bytes.size(); at += each) {
        std::int32_t r;
        std::memcpy(&r, &out.bytes[at], sizeof r);
        run.visits.push_back(r);
    }
    run.counted += out.count;
}

// The byte at offset 2 is the length and the text starts at 3. The length is capped at 12, so a
// stored 200 yields 12 characters and does not run into the fields behind.
std::string_view name_key(const unsigned char* rec) {
    return std::string_view(reinterpret_cast<const char*>(rec) + 3, rec[2] > 12 ? 12 : rec[2]);
}

// The lanes, then TRYSTEP from where they left off, as a caller goes on.
WANT walk_in_lanes(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, chain::END end,
                   const RULES& rules, int threads, std::int64_t& counted, std::size_t& delivered) {
    RUN run{&f, &rules, {}, 0};
    chain::LANEWORK work;
    work.context = &run;
    work.make_own = make_state;
    work.drop_own = drop_state;
    work.visit = visit;
    work.key = name_key;
    work.deliver = deliver;
    work.deliver_context = &run;
    chain::WALK w = chain::START(f, first, link_at, end);
    foreign_states = 0;
    const bool over = chain::LANES(w, threads, work);
    EXPECT_EQ(foreign_states.load(), 0) << "a visit got another thread's state";
    EXPECT_EQ(states_alive.load(), 0) << "a thread's state outlived the walk";
    // Taken before the TRYSTEP loop, so both totals describe what the lanes delivered and leave
    // out the records stepped afterwards.
    counted = run.counted;
    delivered = run.visits.size();
    WANT got;
    got.visits = run.visits;
    if (!over) {
        // The walk w carries on from where LANES left it, so these records are appended without a
        // gap or a repeat. A last record ends the loop here too, as it does in follow().
        while (chain::TRYSTEP(w)) {
            got.visits.push_back(w.record);
            if (last(rules, w.record)) {
                break;
            }
        }
        // TRYSTEP returns false both at the end of the chain and at a bad link; failed tells which
        // it was. If the lanes finished the walk themselves, error stays false.
        got.error = w.failed;
    }
    return got;
}

void damage(std::string& bytes, std::mt19937& rng, int hits) {
    const auto count = static_cast<std::int32_t>(bytes.size() / KOBFILES_SIZE);
    for (int h = 0; h < hits; ++h) {
        // Picks from 1 to count - 1, leaving the filler record 0 alone. Two hits may fall on the
        // same record, and the later one then wins.
        const auto rec = static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(count - 1));
        const std::size_t at = static_cast<std::size_t>(rec) * KOBFILES_SIZE + KOBFILES_NEXT_AT;
        std::int32_t value = 0;
        // Two of the five outcomes share the default branch, which links to some valid record.
        // That may skip part of the chain or close a longer loop. A negative link is an error
        // under AT_ZERO but a normal end under AT_NOT_POSITIVE.
        switch (rng() % 5) {
        case 0:
            value = rec; // a loop of one
            break;
        case 1:
            value = count; // past the end
            break;
        case 2:
            value = -1 - static_cast<std::int32_t>(rng() % 100);
            break;
        default:
            value = static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(count - 1));
            break;
        }
        kobformat::put_i32(reinterpret_cast<unsigned char*>(&bytes[at]), value);
    }
}

struct CATALOGUE {
    const char* name;
    int files;
    int hits; // damaged links; 0 for a sound catalogue
};

void PrintTo(const CATALOGUE& c, std::ostream* os) {
    *os << c.name;
}

class Lanes : public ::testing::TestWithParam<CATALOGUE> {};

TEST_P(Lanes, SameRecordsSameEndAsTheLinkWalk) {
    const CATALOGUE& c = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        e2e::TempDir tmp;
        const e2e::Result made = e2e::run(
            e2e::mkkob_bin(),
            {"--random", std::to_string(c.files), "--seed", std::to_string(seed), tmp.file("kat")},
            {}, tmp.path);
        ASSERT_EQ(made.code, 0) << made.err;
        // Mixes seed and hits, so seed 2 with 3 hits gives 17, and a failing case can be repeated
        // with the same damage.
        std::mt19937 rng(seed * 7 + static_cast<unsigned>(c.hits));
        std::string files = e2e::read_file(tmp.file("kat/FILES.KOB"));
        // The damage must be written back before OPENKOBFILES. With 0 hits the bytes stay as they
        // were.
        damage(files, rng, c.hits);
        e2e::write_file(tmp.file("kat/FILES.KOB"), files);

        kobunit::START();
        kobunit::SETKOBDIR(tmp.file("kat") + "/");
        kobunit::INITANFANGUNDABC();
        kobunit::OPENKOBFILES();

        std::vector<std::int32_t> starts{kobunit::KOBFILESANFANG};
        // Steps through the letters A, F, K, P, U and Z, slots 1 to 26, so walks also begin in the
        // middle of the chain. A slot holding 0 gives an empty walk, which has to agree as well.
        for (std::size_t i = 1; i < KOBSYS_ABC_LENGTH; i += 5) {
            starts.push_back(kobunit::KOBFILESABC[i]);
        }
        const RULES plain{};
        const RULES refusing{97, 0, 4};
        const RULES stopping{0, 389, 4};
        const RULES filling{0, 0, 4096}; // lanes end at their byte limit
        // Four rule sets, seven starts, two end rules and three thread counts make 168 walks for
        // each seed.
        for (const RULES* rules : {&plain, &refusing, &stopping, &filling}) {
            for (std::int32_t first : starts) {
                for (chain::END end : {chain::END::AT_ZERO, chain::END::AT_NOT_POSITIVE}) {
                    // Worked out once outside the thread loop, since the expected walk does not
                    // depend on the number of threads.
                    const WANT want =
                        follow(kobunit::KOBFILES, first, KOBFILES_NEXT_AT, end, *rules);
                    for (int threads : {1, 3, 8}) {
                        SCOPED_TRACE("first " + std::to_string(first) + ", " +
                                     std::to_string(threads) + " threads, refuse " +
                                     std::to_string(rules->refuse_every) + ", last " +
                                     std::to_string(rules->last_every));
                        std::int64_t counted = 0;
                        std::size_t delivered = 0;
                        const WANT got = walk_in_lanes(kobunit::KOBFILES, first, KOBFILES_NEXT_AT,
                                                       end, *rules, threads, counted, delivered);
                        ASSERT_EQ(got.visits, want.visits);
                        EXPECT_EQ(got.error, want.error);
                        // Each lane's totals arrive with its output, once.
                        EXPECT_EQ(counted, static_cast<std::int64_t>(delivered));
                    }
                }
            }
        }
        kobunit::CLOSE(kobunit::KOBFILES);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, Lanes,
                         ::testing::Values(CATALOGUE{"small, every record a landmark", 300, 0},
                                           CATALOGUE{"small and damaged", 300, 3},
                                           CATALOGUE{"sampled landmarks", 20000, 0},
                                           CATALOGUE{"sampled landmarks, damaged", 20000, 2}),
                         e2e::ByName{});

TEST(LaneThreads, ToldByTheEnvironmentElseByTheFileSize) {
    e2e::TempDir tmp;
    ASSERT_EQ(e2e::run(e2e::mkkob_bin(), {"--random", "50", tmp.file("kat")}, {}, tmp.path).code,
              0);
    kobunit::START();
    kobunit::SETKOBDIR(tmp.file("kat") + "/");
    kobunit::OPENKOBFILES();
    ::unsetenv("KOB_THREADS");
    EXPECT_EQ(chain::LANETHREADS(kobunit::KOBFILES), 0); // a small file walks alone
    // The variable counts the calling thread too, so 4 gives 3 helpers and 1 gives none. 64 is the
    // largest value accepted. Numbers beyond it, zero, negatives, trailing letters and the empty
    // string give 0, the same answer this small file gets with the variable unset.
    for (const auto& [told, want] : std::vector<std::pair<const char*, int>>{{"1", 0},
                                                                             {"4", 3},
                                                                             {"16", 15},
                                                                             {"64", 63},
                                                                             {"65", 0},
                                                                             {"999", 0},
                                                                             {"1000", 0},
                                                                             {"0", 0},
                                                                             {"x", 0},
                                                                             {"abc", 0},
                                                                             {"4x", 0},
                                                                             {"-3", 0},
                                                                             {"", 0}}) {
        ::setenv("KOB_THREADS", told, 1);
        // The variable changes between calls and the result follows it, so LANETHREADS must read
        // the environment afresh and not keep an earlier answer.
        EXPECT_EQ(chain::LANETHREADS(kobunit::KOBFILES), want) << "KOB_THREADS=" << told;
    }
    ::unsetenv("KOB_THREADS");
    kobunit::CLOSE(kobunit::KOBFILES);
}

} // namespace
