// The lookup of the comparison mode in process: the name rules, and the
// lookup over the name index, which must meet the very record the walk along
// the links meets, for every level, with and without /c- and masks, on a
// chain in name order, on one out of order and on one whose links disagree;
// and the index made by threads side by side, which must hold what the index
// made by one thread holds and give the same verdict on a damaged chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kobdir/compare.h"
#include "kobdir/lister.h"
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/recordtest.h"
#include "kobdir/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/masks.h"
#include "tests/support/e2e.h"

namespace {

struct NameCase {
    std::string text;
    bool ignoredash;
    std::string stripped, stem;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.text << '"' << (c.ignoredash ? " with /c-" : "");
}

class NameRules : public ::testing::TestWithParam<NameCase> {
  protected:
    void TearDown() override { options::OPTIONS.IGNOREDASH = false; }
};

TEST_P(NameRules, StripDashesAndStem) {
    const NameCase& c = GetParam();
    options::OPTIONS.IGNOREDASH = c.ignoredash;
    EXPECT_EQ(compare::STRIPDASHES(c.text), c.stripped);
    EXPECT_EQ(compare::NAMESTEM(c.text), c.stem);
}

INSTANTIATE_TEST_SUITE_P(Compare, NameRules,
                         ::testing::Values(NameCase{"CAR_041.JPG", true, "CAR041.JPG", "CAR_041"},
                                           NameCase{"CAR-041.JPG", true, "CAR041.JPG", "CAR-041"},
                                           NameCase{"-_A-_.-_B", true, "A.B", "-_A-_"},
                                           NameCase{"CAR_041.JPG", false, "CAR_041.JPG", "CAR_041"},
                                           NameCase{"README", true, "README", "README"},
                                           NameCase{"A.B.C", false, "A.B.C", "A"},
                                           NameCase{".TXT", false, ".TXT", ""},
                                           NameCase{"", true, "", ""}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return e2e::spelled(info.param.text) +
                                    (info.param.ignoredash ? "_IgnoreDash" : "");
                         });

// Names that differ only by "-" and "_", some of them in front, so that under
// /c- the same key stands under several first letters.
const char* const DASHES = R"(
group EINS | Erste
disk D1 | A | Kiste
file -XYZ.A | 1 | 01.01.1990 | a
file XYZ.A | 2 | 01.01.1990 | b
file X-YZ.A | 3 | 01.01.1990 | c
file _XYZ.A | 4 | 01.01.1990 | d
file XY_Z.A | 5 | 01.01.1990 | e
file -NN.B | 6 | 01.01.1990 | f
file N-N.B | 7 | 01.01.1990 | g
file NN.B | 8 | 01.01.1990 | h
file .PROFILE | 24 | 01.01.1990 | x
file -AN.C | 9 | 01.01.1990 | i
file A-N.C | 10 | 01.01.1990 | j
file AN.C | 11 | 01.01.1990 | k
file _AN.C | 12 | 01.01.1990 | l
file BZ.D | 13 | 01.01.1990 | m
file -BZ.D | 14 | 01.01.1990 | n
file YO.E | 15 | 01.01.1990 | o
file -Y-O.E | 16 | 01.01.1990 | p
file Z.F | 17 | 01.01.1990 | q
file -Z.F | 18 | 01.01.1990 | r
file M | 19 | 01.01.1990 | s
file M- | 20 | 01.01.1990 | t
group ZWEI | Zweite
disk D2 | A | Kiste
file -XYZ.A | 22 | 01.01.1990 | v
file AN.C | 23 | 01.01.1990 | w
)";

// Opens the files of the catalogue in folder kobdir (with its final "/") as
// a program starts: the configuration and access unit reset, the letter
// index read, FILES open.
void open_files(const std::string& kobdir) {
    kobd_cfg::START();
    kobunit::START();
    kobunit::SETKOBDIR(kobdir);
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBFILES();
}

// A random catalogue, optionally damaged, or the one above (3), open in the
// access unit.
struct OpenCatalogue {
    e2e::TempDir dir;
    std::vector<KOBFILES_TYP> chain;   // the file chain in NEXT order
    std::vector<std::int32_t> numbers; // their record numbers

    // damage: 0 none; 1 two names of the chain swapped (out of order);
    // 2 a PREV link that ends the chain backwards in the middle of a run of
    // names that backward lookups walk through.
    explicit OpenCatalogue(int damage) {
        if (damage == 3) {
            e2e::make_catalogue(dir.file("kat"), DASHES);
            open();
            return;
        }
        const e2e::Result r = e2e::run(
            e2e::mkkob_bin(), {"--random", "1500", "--seed", "11", dir.file("kat")}, {}, dir.path);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        open();
        if (damage == 0) {
            return;
        }
        const std::string files = dir.file("kat/FILES.KOB");
        std::string bytes = e2e::read_file(files);
        if (damage == 1) {
            swap_names(bytes, numbers[100], numbers[1200]);
        } else {
            for (std::size_t k = chain.size() / 2; k + 1 < chain.size(); ++k) {
                const std::string& a = chain[k - 1].NAME;
                const std::string& b = chain[k].NAME;
                if (a.size() > 1 && b.size() > 1 && a[0] == b[0] && a[1] >= 'N' && b[1] >= 'N') {
                    unsigned char* rec =
                        reinterpret_cast<unsigned char*>(&bytes[numbers[k] * KOBFILES_SIZE]);
                    kobformat::put_i32(rec + 105, 0);
                    break;
                }
            }
        }
        close();
        e2e::write_file(files, bytes);
        open();
    }
    ~OpenCatalogue() { close(); }

    void open() {
        open_files(dir.file("kat") + "/");
        kobunit::OPENKOBDISKS();
        kobunit::OPENKOBGROUPS();
        walk::START();
        chain.clear();
        numbers.clear();
        for (std::int32_t pos = kobunit::KOBFILESANFANG; pos != 0;) {
            KOBFILES_TYP f;
            kobunit::SEEK(kobunit::KOBFILES, pos);
            kobunit::READ(kobunit::KOBFILES, f);
            chain.push_back(f);
            numbers.push_back(pos);
            pos = f.NEXT;
            if (chain.size() > 2000) {
                ADD_FAILURE() << "chain does not end";
                break;
            }
        }
    }
    void close() {
        kobunit::CLOSE(kobunit::KOBFILES);
        kobunit::CLOSE(kobunit::KOBDISKS);
        kobunit::CLOSE(kobunit::KOBGROUPS);
    }

    static void swap_names(std::string& bytes, std::int32_t x, std::int32_t y) {
        unsigned char* a = reinterpret_cast<unsigned char*>(&bytes[x * KOBFILES_SIZE]);
        unsigned char* b = reinterpret_cast<unsigned char*>(&bytes[y * KOBFILES_SIZE]);
        unsigned char name[13];
        std::memcpy(name, a + 2, 13);
        std::memcpy(a + 2, b + 2, 13);
        std::memcpy(b + 2, name, 13);
    }
};

// What one lookup decided: found or not, and which record.
std::string lookup(const output::ENTRYREC_TYP& e) {
    if (!compare::FINDENTRY(e)) {
        return "-";
    }
    const KOBFILES_TYP& f = walk::FILESREC;
    return f.NAME + "|" + std::to_string(f.DISK) + "|" + std::to_string(f.GROESSE) + "|" +
           f.KOMMENTAR + "|" + walk::NAMEPART + "|" + walk::EXTPART;
}

std::uint32_t packed(const KOBFILES_TYP& f) {
    return static_cast<std::uint32_t>(f.JAHR - 1980) << 25 |
           static_cast<std::uint32_t>(f.MONAT) << 21 | static_cast<std::uint32_t>(f.TAG) << 16;
}

// The names looked up: every catalogued name with its size and date, the
// same with another size or day, other spellings, and names not there.
std::vector<output::ENTRYREC_TYP> entries_for(const std::vector<KOBFILES_TYP>& chain) {
    std::vector<output::ENTRYREC_TYP> out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const KOBFILES_TYP& f = chain[i];
        out.push_back({f.NAME, f.GROESSE, packed(f)});
        // A name with "-" or "_" also without them, so that /c- meets names
        // of other first letters.
        if (f.NAME.find_first_of("-_") != std::string::npos) {
            std::string plain;
            for (char c : f.NAME) {
                if (c != '-' && c != '_') {
                    plain.push_back(c);
                }
            }
            out.push_back({plain, -1, 0xFFFFFFFFu});
            out.push_back({plain.substr(0, 1) + "Z" + plain.substr(1), -1, 0xFFFFFFFFu});
        }
        if (i % 5 == 0) {
            out.push_back({f.NAME, f.GROESSE + 1, packed(f)});
            out.push_back({f.NAME, f.GROESSE, packed(f) + (1u << 16)});
            std::string lower = f.NAME;
            for (char& c : lower) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            out.push_back({lower, -1, 0xFFFFFFFFu});
            out.push_back({f.NAME.substr(0, f.NAME.find('.')) + ".ZZZ", -1, 0xFFFFFFFFu});
            out.push_back({f.NAME.substr(0, f.NAME.find('.')), -1, 0xFFFFFFFFu});
            std::string dashed = f.NAME;
            dashed.insert(dashed.size() > 2 ? 2 : 0, "-");
            out.push_back({dashed.substr(0, 12), -1, 0xFFFFFFFFu});
        }
    }
    for (const char* name : {"A", "M", "N", "Z", "ZZZZZZZZ.ZZZ", "AAAAAAAA.AAA", "_X.Y", "1.A",
                             ".TXT", "~1.X", "QNX.EXE", "YN.B", "", ".",
                             "\x8E"
                             "BER.TXT"}) {
        out.push_back({name, -1, 0xFFFFFFFFu});
    }
    return out;
}

// The ways a lookup can go, by when the name index is made: never (the
// links only), at the first lookup, or as the program makes it.
constexpr std::int64_t LINKS = compare::LINKSONLY, INDEX = 0, ADAPTIVE = -1;

std::vector<std::string> run_all(const std::vector<output::ENTRYREC_TYP>& entries,
                                 std::int64_t after) {
    compare::START();
    compare::INDEXAFTER = after;
    std::vector<std::string> results;
    results.reserve(entries.size());
    for (const output::ENTRYREC_TYP& e : entries) {
        results.push_back(lookup(e));
    }
    return results;
}

TEST(ChainCopy, MeetsTheSameRecordsAsTheLinkWalk) {
    for (int damage : {0, 1, 2, 3}) {
        OpenCatalogue cat(damage);
        ASSERT_GT(cat.chain.size(), damage == 3 ? 20u : 1000u);
        const std::vector<output::ENTRYREC_TYP> entries = entries_for(cat.chain);
        // Masks on the group of the first file of the chain and on another.
        std::vector<std::string> groups;
        for (const KOBFILES_TYP& f : cat.chain) {
            walk::GETDISKINFO(f.DISK, walk::CURDISKID, walk::CURKURZNAME, walk::CURABLAGE,
                              walk::CURLAUFWERK);
            if (groups.empty() || (groups.size() == 1 && walk::CURKURZNAME != groups[0])) {
                groups.push_back(walk::CURKURZNAME);
            }
        }
        ASSERT_EQ(groups.size(), 2u);
        for (int masked : {0, 1, 2}) {
            lister::USERMASKCOUNT = static_cast<std::int16_t>(masked == 0 ? 0 : 1);
            lister::MASKCOUNT = 1;
            lister::MASKS[1] = masked ? groups[masked - 1] + "\\\\*.*" : "*.*";
            recordtest::PREPAREMASKS();
            for (int level = 0; level <= 3; ++level) {
                for (bool dash : {false, true}) {
                    options::OPTIONS = options::DEFAULTOPTIONS;
                    options::OPTIONS.COMPARELEVEL = static_cast<std::uint8_t>(level);
                    options::OPTIONS.IGNOREDASH = dash;
                    const std::vector<std::string> links = run_all(entries, LINKS);
                    const std::vector<std::string> copy = run_all(entries, INDEX);
                    // Adaptive: the link walks first, then the copy.
                    const std::vector<std::string> adaptive =
                        level == 1 ? run_all(entries, ADAPTIVE) : links;
                    std::size_t found = 0;
                    for (std::size_t i = 0; i < entries.size(); ++i) {
                        ASSERT_EQ(copy[i], links[i])
                            << "damage " << damage << " masked " << masked << " level " << level
                            << " dash " << dash << " name " << entries[i].NAME;
                        ASSERT_EQ(adaptive[i], links[i]) << entries[i].NAME;
                        found += links[i] != "-";
                    }
                    // The table holds both outcomes.
                    EXPECT_GT(found, damage == 3 ? 1u : 50u);
                    EXPECT_LT(found, entries.size());
                }
            }
        }
        lister::USERMASKCOUNT = 0;
        options::OPTIONS = options::DEFAULTOPTIONS;
    }
}

TEST(ChainCopy, EmptyChainFindsNothing) {
    e2e::TempDir dir;
    e2e::make_catalogue(dir.path, "group LEER | Noch nichts\n");
    open_files(dir.path + "/");
    for (std::int64_t after : {LINKS, INDEX}) {
        compare::START();
        compare::INDEXAFTER = after;
        EXPECT_FALSE(compare::FINDENTRY({"LEER.TXT", -1, 0xFFFFFFFFu}));
        EXPECT_FALSE(compare::FINDENTRY({"_", -1, 0xFFFFFFFFu}));
    }
    kobunit::CLOSE(kobunit::KOBFILES);
    compare::INDEXAFTER = ADAPTIVE;
}

namespace lookup_property {

// Every lookup of the entries with the given way of walking, in a child
// process, since a damaged chain ends the program: the answers one per line,
// then how the child ended.
std::string lookups_in_child(const std::vector<output::ENTRYREC_TYP>& entries, std::int64_t after,
                             const char* threads = "1") {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::setenv("KOB_THREADS", threads, 1);
        compare::START();
        compare::INDEXAFTER = after;
        for (const output::ENTRYREC_TYP& e : entries) {
            const std::string line = lookup(e) + "\n";
            if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                ::_exit(3);
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out + "end " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The lookups along the links, over the name index from the first lookup on,
// and the adaptive way give the same answers and end the same way, on random
// catalogues whose FILES and SYS are damaged byte by byte: links set to other
// records, to the record itself, past the end or to 0, names changed, letter
// entries moved.
TEST(LookupProperty, ChainCopyAndLinksAgreeOnDamagedCatalogues) {
    int ended_early = 0, compared = 0;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        e2e::TempDir dir;
        const e2e::Result r = e2e::run(e2e::mkkob_bin(),
                                       {"--random", std::to_string(200 + 30 * seed), "--seed",
                                        std::to_string(100 + seed), dir.file("kat")},
                                       {}, dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        std::mt19937 rng(seed);
        std::string files = e2e::read_file(dir.file("kat/FILES.KOB"));
        std::string sys = e2e::read_file(dir.file("kat/SYS.KOB"));
        const auto count = static_cast<std::uint32_t>(files.size() / KOBFILES_SIZE);
        // The names before the damage, so that the entries meet the records.
        std::vector<KOBFILES_TYP> records;
        for (std::uint32_t k = 1; k < count; ++k) {
            KOBFILES_TYP f;
            kobformat::decode(
                reinterpret_cast<const unsigned char*>(files.data()) + k * KOBFILES_SIZE, f);
            records.push_back(f);
        }
        const int hits = 1 + static_cast<int>(rng() % 3);
        for (int h = 0; h < hits; ++h) {
            const std::uint32_t rec = 1 + rng() % (count - 1);
            auto* p = reinterpret_cast<unsigned char*>(&files[rec * KOBFILES_SIZE]);
            switch (rng() % 6) {
            case 0:
                kobformat::put_i32(p + KOBFILES_NEXT_AT, static_cast<std::int32_t>(rec));
                break;
            case 1:
                kobformat::put_i32(p + KOBFILES_PREV_AT,
                                   static_cast<std::int32_t>(1 + rng() % (count - 1)));
                break;
            case 2:
                kobformat::put_i32(p + (rng() % 2 ? KOBFILES_NEXT_AT : KOBFILES_PREV_AT),
                                   static_cast<std::int32_t>(count + rng() % 5));
                break;
            case 3:
                kobformat::put_i32(p + KOBFILES_NEXT_AT, 0);
                break;
            case 4:
                // A character of the name, the first one included.
                p[3 + rng() % 4] = static_cast<unsigned char>("A.-_\0Z"[rng() % 6]);
                break;
            default: {
                // A letter entry of SYS moved to another record.
                const std::size_t entry = 4 * (57 + 1 + rng() % 26);
                kobformat::put_i32(reinterpret_cast<unsigned char*>(&sys[entry]),
                                   static_cast<std::int32_t>(1 + rng() % (count - 1)));
                break;
            }
            }
        }
        e2e::write_file(dir.file("kat/FILES.KOB"), files);
        e2e::write_file(dir.file("kat/SYS.KOB"), sys);

        open_files(dir.file("kat") + "/");
        kobunit::OPENKOBDISKS();
        kobunit::OPENKOBGROUPS();
        walk::START();
        lister::USERMASKCOUNT = 0;
        std::vector<output::ENTRYREC_TYP> entries = entries_for(records);
        // Names with an empty stem: the empty name of a line like
        // "OLD.DIR\", one that is only an extension.
        for (const char* name : {"", ".", ".X", "..", "-.X"}) {
            entries.push_back({name, -1, 0xFFFFFFFFu});
        }
        for (int level = 0; level <= 3; ++level) {
            for (bool dash : {false, true}) {
                options::OPTIONS = options::DEFAULTOPTIONS;
                options::OPTIONS.COMPARELEVEL = static_cast<std::uint8_t>(level);
                options::OPTIONS.IGNOREDASH = dash;
                const std::string links = lookups_in_child(entries, LINKS);
                // The copy made by this thread alone and by several.
                for (const char* threads : {"1", "4"}) {
                    EXPECT_EQ(lookups_in_child(entries, INDEX, threads), links)
                        << "level " << level << " dash " << dash << " threads " << threads;
                    EXPECT_EQ(lookups_in_child(entries, ADAPTIVE, threads), links)
                        << "level " << level << " dash " << dash << " threads " << threads;
                }
                ended_early += links.substr(links.rfind("end ")) != "end 0";
                ++compared;
            }
        }
        kobunit::CLOSE(kobunit::KOBFILES);
        kobunit::CLOSE(kobunit::KOBDISKS);
        kobunit::CLOSE(kobunit::KOBGROUPS);
    }
    options::OPTIONS = options::DEFAULTOPTIONS;
    compare::INDEXAFTER = ADAPTIVE;
    // Some damage ends the lookups with the read error, some does not.
    EXPECT_GT(ended_early, 0);
    EXPECT_LT(ended_early, compared);
}

} // namespace lookup_property

namespace copy_threads {

// The name index made by one thread and by several: the same entries, in the
// order of the file chain, and the same verdict on a damaged chain.
enum class DAMAGE {
    NONE,
    NAMES_SWAPPED,     // two names far apart exchanged: out of byte order
    SWAPPED_AT_MARK,   // the names on both sides of a record 64 * k exchanged
    SWAPPED_IN_MIDDLE, // the names on both sides of the middle of the chain exchanged
    LINK_TO_ITSELF,    // a NEXT naming its own record
    LINK_BACK,         // a NEXT near the end naming a record near the start
    LINK_PAST_END,     // a NEXT past the last record
    LINK_ZERO,         // a NEXT 0 in the middle: the chain ends there
    PREV_ASTRAY,       // a PREV naming the record two before
    FIRST_PREV_ASTRAY, // the first record's PREV not 0
    BYTE_0_IN_NAME,    // a name holding a byte 0
    HEAD_AT_MARK,      // the chain starting at a record 64 * k
    HEAD_PAST_END      // the first record past the end of FILES
};

struct CopyCase {
    std::string name;
    int files;
    DAMAGE damage;
    bool usable; // the lookups go over the copy
    bool sorted; // its names stand in byte order
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

// Record k of FILES in its bytes.
unsigned char* record(std::string& files, std::int32_t k) {
    return reinterpret_cast<unsigned char*>(&files[static_cast<std::size_t>(k) * KOBFILES_SIZE]);
}

std::int32_t get(const std::string& bytes, std::size_t at) {
    return kobformat::get_i32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// The chain as it stands in the bytes, along NEXT from the first record up
// to a link 0 (at most the records of the file).
std::vector<std::int32_t> chain_of(const std::string& files, std::int32_t head) {
    std::vector<std::int32_t> chain;
    const auto count = static_cast<std::int32_t>(files.size() / KOBFILES_SIZE);
    for (std::int32_t k = head; k > 0 && k < count && chain.size() < files.size();) {
        chain.push_back(k);
        k = get(files, static_cast<std::size_t>(k) * KOBFILES_SIZE + KOBFILES_NEXT_AT);
    }
    return chain;
}

// The first place in the chain from `from` on whose record is 64 * k.
std::size_t mark_place(const std::vector<std::int32_t>& chain, std::size_t from) {
    for (std::size_t i = from; i < chain.size(); ++i) {
        if (chain[i] % 64 == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no record 64 * k in the chain";
    return from;
}

class CopyByThreads : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyByThreads, SameCopyAsOneThread) {
    const CopyCase& c = GetParam();
    e2e::TempDir dir;
    const e2e::Result r = e2e::run(
        e2e::mkkob_bin(), {"--random", std::to_string(c.files), "--seed", "7", dir.file("kat")}, {},
        dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string files = e2e::read_file(dir.file("kat/FILES.KOB"));
    std::string sys = e2e::read_file(dir.file("kat/SYS.KOB"));
    const auto count = static_cast<std::int32_t>(files.size() / KOBFILES_SIZE);
    const auto head_at = [](std::size_t at) { return KOBSYS_SIZE * at; };
    std::int32_t head = get(sys, head_at(KOBSYS_FILESANFANG_AT));
    std::vector<std::int32_t> chain = chain_of(files, head);
    ASSERT_EQ(chain.size(), static_cast<std::size_t>(count - 1));
    const std::size_t n = chain.size();
    const auto set = [&](std::int32_t rec, std::size_t at, std::int32_t value) {
        kobformat::put_i32(record(files, rec) + at, value);
    };
    const auto swap_names = [&](std::int32_t x, std::int32_t y) {
        unsigned char name[KOBFILES_NAME_CAP + 1];
        std::memcpy(name, record(files, x) + KOBFILES_NAME_AT, sizeof name);
        std::memcpy(record(files, x) + KOBFILES_NAME_AT, record(files, y) + KOBFILES_NAME_AT,
                    sizeof name);
        std::memcpy(record(files, y) + KOBFILES_NAME_AT, name, sizeof name);
    };
    switch (c.damage) {
    case DAMAGE::NONE:
        break;
    case DAMAGE::NAMES_SWAPPED:
        swap_names(chain[n / 5], chain[4 * n / 5]);
        break;
    case DAMAGE::SWAPPED_AT_MARK: {
        // Two different names, so that the exchange breaks the order.
        std::size_t i = mark_place(chain, 1);
        while (FILEVIEW{record(files, chain[i - 1])}.NAME() ==
               FILEVIEW{record(files, chain[i])}.NAME()) {
            i = mark_place(chain, i + 1);
        }
        swap_names(chain[i - 1], chain[i]);
        break;
    }
    case DAMAGE::SWAPPED_IN_MIDDLE: {
        std::size_t i = n / 2;
        while (FILEVIEW{record(files, chain[i - 1])}.NAME() ==
               FILEVIEW{record(files, chain[i])}.NAME()) {
            ++i;
        }
        swap_names(chain[i - 1], chain[i]);
        break;
    }
    case DAMAGE::LINK_TO_ITSELF:
        set(chain[n / 2], KOBFILES_NEXT_AT, chain[n / 2]);
        break;
    case DAMAGE::LINK_BACK:
        set(chain[n - 10], KOBFILES_NEXT_AT, chain[10]);
        break;
    case DAMAGE::LINK_PAST_END:
        set(chain[n / 3], KOBFILES_NEXT_AT, count + 3);
        break;
    case DAMAGE::LINK_ZERO:
        set(chain[n / 2], KOBFILES_NEXT_AT, 0);
        break;
    case DAMAGE::PREV_ASTRAY:
        set(chain[n / 2], KOBFILES_PREV_AT, chain[n / 2 - 2]);
        break;
    case DAMAGE::FIRST_PREV_ASTRAY:
        set(chain[0], KOBFILES_PREV_AT, chain[1]);
        break;
    case DAMAGE::BYTE_0_IN_NAME:
        record(files, chain[n / 2])[KOBFILES_NAME_AT + 2] = 0;
        break;
    case DAMAGE::HEAD_AT_MARK: {
        const std::size_t i = mark_place(chain, 1);
        head = chain[i];
        set(head, KOBFILES_PREV_AT, 0);
        break;
    }
    case DAMAGE::HEAD_PAST_END:
        head = count;
        break;
    }
    kobformat::put_i32(reinterpret_cast<unsigned char*>(&sys[head_at(KOBSYS_FILESANFANG_AT)]),
                       head);
    e2e::write_file(dir.file("kat/FILES.KOB"), files);
    e2e::write_file(dir.file("kat/SYS.KOB"), sys);

    open_files(dir.file("kat") + "/");
    const char* const before = std::getenv("KOB_THREADS");
    const std::string kept = before ? before : "";
    std::vector<compare::INDEXSTATE_TYP> states;
    for (const char* threads : {"1", "2", "3", "5", "16"}) {
        ::setenv("KOB_THREADS", threads, 1);
        compare::START();
        states.push_back(compare::INDEXSTATE());
    }
    if (before) {
        ::setenv("KOB_THREADS", kept.c_str(), 1);
    } else {
        ::unsetenv("KOB_THREADS");
    }
    compare::START();
    kobunit::CLOSE(kobunit::KOBFILES);

    // What the copy must hold: the chain from its first record up to the
    // link 0, each start of a lookup at its place in it.
    const std::vector<std::int32_t> expected = chain_of(files, head);
    std::vector<std::int32_t> starts = {head};
    for (std::size_t i = 1; i < KOBSYS_ABC_LENGTH; ++i) {
        starts.push_back(get(sys, head_at(KOBSYS_FILESABC_AT + i)));
    }
    for (std::size_t t = 0; t < states.size(); ++t) {
        SCOPED_TRACE("state " + std::to_string(t));
        const compare::INDEXSTATE_TYP& s = states[t];
        ASSERT_EQ(s.usable, c.usable);
        if (!c.usable) {
            continue;
        }
        EXPECT_EQ(s.sorted, c.sorted);
        ASSERT_EQ(s.entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(s.entries[i].second, expected[i]) << "place " << i;
            ASSERT_EQ(s.entries[i].first, FILEVIEW{record(files, expected[i])}.NAME());
        }
        ASSERT_EQ(s.start_places.size(), starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto at = std::find(expected.begin(), expected.end(), starts[i]);
            EXPECT_EQ(s.start_places[i], at == expected.end() ? -1 : at - expected.begin())
                << "start " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compare, CopyByThreads,
    ::testing::Values(
        CopyCase{"whole_chain_in_order", 3000, DAMAGE::NONE, true, true},
        CopyCase{"fewer_files_than_one_piece", 40, DAMAGE::NONE, true, true},
        CopyCase{"names_out_of_order", 3000, DAMAGE::NAMES_SWAPPED, true, false},
        CopyCase{"names_out_of_order_where_a_piece_begins", 3000, DAMAGE::SWAPPED_AT_MARK, true,
                 false},
        CopyCase{"names_out_of_order_in_the_middle", 3000, DAMAGE::SWAPPED_IN_MIDDLE, true, false},
        CopyCase{"chain_ends_in_the_middle", 3000, DAMAGE::LINK_ZERO, true, true},
        CopyCase{"chain_starts_at_a_landmark", 3000, DAMAGE::HEAD_AT_MARK, true, true},
        CopyCase{"link_to_its_own_record", 3000, DAMAGE::LINK_TO_ITSELF, false, false},
        CopyCase{"link_back_to_the_start", 3000, DAMAGE::LINK_BACK, false, false},
        CopyCase{"link_past_the_end", 3000, DAMAGE::LINK_PAST_END, false, false},
        CopyCase{"prev_names_another_record", 3000, DAMAGE::PREV_ASTRAY, false, false},
        CopyCase{"first_prev_not_zero", 3000, DAMAGE::FIRST_PREV_ASTRAY, false, false},
        CopyCase{"byte_0_in_a_name", 3000, DAMAGE::BYTE_0_IN_NAME, false, false},
        CopyCase{"first_record_past_the_end", 3000, DAMAGE::HEAD_PAST_END, false, false}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

} // namespace copy_threads

} // namespace
