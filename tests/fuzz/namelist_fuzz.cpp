// Name lists through the comparison mode: the same name list against the
// same catalogue must give the same answer whichever way the lookups walk
// the file chain (along its links only, along its links and then over the
// compact copy, over the copy from the first lookup). The input is a byte
// that picks the options (its top bit: the FILES file is damaged), a byte
// that counts the catalogued names (up to 31), those names one per line,
// for a damaged file four patches of three bytes (a 16-bit position in
// FILES, a byte to put there), and then the name list itself. A damaged
// chain may end the runs with the read error, but again the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kobdir/compare.h"
#include "tests/fuzz/harness.h"
#include "tools/mkkob.h"

namespace {

const std::vector<std::vector<std::string>> PASSES = {
    {"/+LISTE.TXT"},
    {"/-LISTE.TXT"},
    {"/!LISTE.TXT"},
    {"/!LISTE.TXT", "/c0"},
    {"/-LISTE.TXT", "/c-"},
    {"/+LISTE.TXT", "/c0", "/c-"},
    {"/!LISTE.TXT", "/@2"},
    {"/-LISTE.TXT", "G\\\\*.*"},
    {"/+LISTE.TXT", "*\\D?\\A*.*", "/c0"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setup();
    fuzz::Reader in{data, size};
    const std::uint8_t variant = in.byte();
    const int count = in.byte() % 32;

    mkkob::Catalogue cat;
    mkkob::Partition& part = cat.parts[0];
    part.has_files = true;
    part.groups.push_back({"G", "Gruppe"});
    part.disks.push_back({"D1", 1, "Regal", 0});
    part.disks.push_back({"D2", 1, "Kiste", 0});
    for (int i = 0; i < count; ++i) {
        mkkob::File f;
        f.NAME = std::string(in.until('\n').substr(0, mkkob::CAP_FILE_NAME));
        f.KOMMENTAR = "Datei";
        f.GROESSE = i;
        f.TAG = 1;
        f.MONAT = 1;
        f.JAHR = 1994;
        f.disk = i % 2;
        part.files.push_back(f);
    }
    std::string error;
    if (!mkkob::write_catalogue(cat, fuzz::dir(), 1, error)) {
        std::abort();
    }
    if (variant & 0x80) {
        std::string files = fuzz::get("FILES.KOB");
        for (int i = 0; i < 4 && !files.empty(); ++i) {
            const std::size_t at = (in.byte() | in.byte() << 8) % files.size();
            files[at] = static_cast<char>(in.byte());
        }
        fuzz::put("FILES.KOB", files);
    }
    fuzz::put("LISTE.TXT", in.rest());
    fuzz::put_config();

    const std::vector<std::string>& args = PASSES[variant % PASSES.size()];
    fuzz::Run first;
    // Along the links only, over the name index from the first lookup, and
    // as the program goes.
    for (std::int64_t after : {compare::LINKSONLY, std::int64_t{0}, std::int64_t{-1}}) {
        compare::INDEXAFTER = after;
        const fuzz::Run r = fuzz::run(fuzz::kobdir_main, args);
        if (r.code != 0 && !(r.code == 100 && (variant & 0x80))) {
            fuzz::fail("the comparison mode ends with 0 on any list", r);
        }
        if (after == compare::LINKSONLY) {
            first = r;
        } else if (r.out != first.out || r.code != first.code) {
            fuzz::fail("the answer depends on how the chain was walked", r);
        }
    }
    compare::INDEXAFTER = -1;
    return 0;
}
