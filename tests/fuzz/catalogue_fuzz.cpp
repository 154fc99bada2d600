// Catalogue files of any content through a listing, the statistics and the
// batch generator. The input is a header of five little-endian 32-bit sizes
// (SYS, GROUPS, DISKS, FILES, PARTINFO), then the files' bytes in that order;
// the last file takes what is left. A byte after the header picks the
// listing's options. Every run must end through the programs' own ends, with
// one of their exit codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/harness.h"

namespace {

const char* const NAMES[] = {"SYS.KOB", "GROUPS.KOB", "DISKS.KOB", "FILES.KOB", "PARTINFO.KOB"};

const std::vector<std::vector<std::string>> LISTINGS = {
    {"*.*"},
    {"*.*", "/i"},
    {"A*.*", "/k"},
    {"*\\\\*.*", "/g"},
    {"*\\*.*", "/b40", "/j"},
    {"/fE", "*.*", "/z"},
    {"M*.M?D", "Z*.*", "/nk"},
    {"*\\\\X*\\*.*", "/gk"},
};

bool known_end(int code, std::initializer_list<int> codes) {
    for (int c : codes) {
        if (code == c) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setup();
    fuzz::Reader in{data, size};
    std::size_t sizes[5];
    for (std::size_t& s : sizes) {
        s = in.byte() | in.byte() << 8 | in.byte() << 16 |
            static_cast<std::size_t>(in.byte()) << 24;
    }
    const std::uint8_t variant = in.byte();
    std::string_view rest = in.rest();
    for (int i = 0; i < 5; ++i) {
        const std::size_t n = i == 4 ? rest.size() : std::min(sizes[i], rest.size());
        fuzz::put(NAMES[i], rest.substr(0, n));
        rest.remove_prefix(n);
    }
    fuzz::put_config();

    const fuzz::Run listing = fuzz::run(fuzz::kobdir_main, LISTINGS[variant % LISTINGS.size()]);
    if (!known_end(listing.code, {0, 1, 2, 100})) {
        fuzz::fail("a listing ends with 0, 1, 2 or the read error", listing);
    }
    const fuzz::Run stats =
        fuzz::run(fuzz::kobstat_main, variant & 0x80 ? std::vector<std::string>{"/s", "/a"}
                                                     : std::vector<std::string>{"/s", "/f"});
    if (!known_end(stats.code, {0, 1, 2, 100})) {
        fuzz::fail("the statistics end with 0, 1, 2 or the read error", stats);
    }
    fuzz::put("KOPF.TXT", "REM $ADV$ $alv$ $P$ $pb$ $PB$\r\n");
    fuzz::put("HAUPT.TXT", "KOBDIR $k$\\\\*.* > $K$.TXT\r\nREM $g$ $G$ $p$\r\n");
    fuzz::put("FUSS.TXT", "REM Ende $P$\r\n");
    const fuzz::Run batch =
        fuzz::run(fuzz::koblist_main, {"KOPF.TXT", "HAUPT.TXT", "FUSS.TXT", "KOBGEN.BAT"});
    if (!known_end(batch.code, {0, 1, 2, 100})) {
        fuzz::fail("the batch generator ends with 0, 1, 2 or the read error", batch);
    }
    return 0;
}
