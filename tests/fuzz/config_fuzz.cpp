// Configuration files of any content: the input is KOB.CFG, read by the
// lister and the statistics over a small catalogue in the working folder
// (KD_KOBVERZ "./" or ".\\" finds it). Every run ends through the programs'
// own ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/harness.h"
#include "tools/mkkob.h"

namespace {

void put_catalogue() {
    mkkob::Catalogue cat;
    mkkob::Partition& part = cat.parts[0];
    part.has_files = true;
    part.described = true;
    part.description = "Disketten";
    part.groups.push_back({"MODS", "Musik"});
    part.groups.push_back({"TOOLS", "Werkzeuge"});
    part.disks.push_back({"MOD 01", 1, "Regal", 0});
    part.disks.push_back({"TL01", 2, "Kiste", 1});
    part.files.push_back({"POPCORN.MOD", "Popcorn", 999, 8, 3, 1993, 0});
    part.files.push_back({"ACID.MOD", "Acid-Track", 200, 12, 11, 1994, 0});
    part.files.push_back({"PKZIP.EXE", "Packer", 42166, 1, 2, 1993, 1});
    std::string error;
    if (!mkkob::write_catalogue(cat, fuzz::dir(), 1, error)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setup();
    static const bool catalogue = (put_catalogue(), true);
    (void)catalogue;
    fuzz::put("KOB.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
    for (auto* program : {&fuzz::kobdir_main, &fuzz::kobstat_main}) {
        const fuzz::Run r = fuzz::run(program, {"*.*"});
        if (r.code < 0) {
            fuzz::fail("every run ends through the program's own end", r);
        }
    }
    return 0;
}
