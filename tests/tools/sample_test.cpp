// The sample collection that `make run` shows: built by the run script, read
// back through the access unit, and held to what a sample must show (several
// groups, disk IDs with blanks, a few hundred 8.3 names, German comments, two
// partitions and one description of a partition not in use).
#include "lib/kobunit.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the sample script in a temporary directory and measures the catalogue it leaves there, with
// dos_name as the test for each stored file name. The checks follow the data: first the
// configuration text, then the mkkob check, then the records, then the calls in the batch file.
// The kobunit calls share global state, so their order matters: the directory is set before
// PARTINFO is read, and the partition is chosen before its three files are opened.
bool dos_name(const std::string& n) {
    const std::size_t dot = n.find('.');
    const std::string base = n.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
    // True for an empty string too, so emptiness is tested apart from it. A second dot fails here:
    // "A.B.C" splits into "A" and "B.C", and the dot in "B.C" is refused.
    auto ok = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
    };
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ok(base) && ok(ext) &&
           (dot == std::string::npos || !ext.empty());
}

TEST(Sample, RunScriptBuildsTheCatalogueAndItsConfiguration) {
    e2e::TempDir t;
    const std::string run = t.file("run");
    e2e::Result r = e2e::run(
        "/bin/bash", {std::string(KOB_SOURCE_DIR) + "/scripts/run-sample.sh", KOB_BUILD_DIR, run},
        {}, t.path);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string cfg = e2e::read_file(run + "/KOB.CFG");
    const std::string kat = std::filesystem::canonical(run).string() + "/katalog";
    EXPECT_NE(cfg.find("[KOBDIR]\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nKD_KOBVERZ=" + kat + "/\n"), std::string::npos) << cfg;
    e2e::Result check = e2e::run(e2e::mkkob_bin(), {"--check", kat, "--quiet"}, {}, t.path);
    EXPECT_EQ(check.code, 0) << check.err;

    kobunit::START();
    kobunit::SETKOBDIR(kat + "/");
    kobunit::READPARTINFO();
    ASSERT_TRUE(kobunit::PARTINFREAD);
    int present = 0, unused_marks = 0;
    for (const auto& p : kobunit::PARTINFO) {
        present += p.BELEGT;
        std::string upper = p.D.BEZEICHNUNG;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        unused_marks += upper.rfind("***", 0) == 0 && upper.find("BELEGT") != std::string::npos;
    }
    EXPECT_TRUE(kobunit::PARTINFO[0].BELEGT);
    EXPECT_EQ(present, 2);
    EXPECT_EQ(unused_marks, 1);

    std::size_t files = 0, groups = 0, blank_ids = 0, umlaut_comments = 0;
    for (int p = 0; p < 10; ++p) {
        if (!kobunit::PARTINFO[p].BELEGT) {
            continue;
        }
        kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
        kobunit::INITANFANGUNDABC();
        kobunit::OPENKOBGROUPS();
        kobunit::OPENKOBDISKS();
        kobunit::OPENKOBFILES();
        groups += static_cast<std::size_t>(kobunit::RECORDCOUNT(kobunit::KOBGROUPS) - 1);
        for (std::int32_t d = 1; d < kobunit::RECORDCOUNT(kobunit::KOBDISKS); ++d) {
            KOBDISKS_TYP rec;
            kobunit::SEEK(kobunit::KOBDISKS, d);
            kobunit::READ(kobunit::KOBDISKS, rec);
            blank_ids += rec.ID.find(' ') != std::string::npos;
        }
        for (std::int32_t f = 1; f < kobunit::RECORDCOUNT(kobunit::KOBFILES); ++f) {
            KOBFILES_TYP rec;
            kobunit::SEEK(kobunit::KOBFILES, f);
            kobunit::READ(kobunit::KOBFILES, rec);
            EXPECT_TRUE(dos_name(rec.NAME)) << rec.NAME;
            umlaut_comments += std::any_of(rec.KOMMENTAR.begin(), rec.KOMMENTAR.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 128;
            });
            ++files;
        }
        kobunit::CLOSE(kobunit::KOBGROUPS);
        kobunit::CLOSE(kobunit::KOBDISKS);
        kobunit::CLOSE(kobunit::KOBFILES);
    }
    EXPECT_GE(groups, 5u);
    EXPECT_GE(blank_ids, 10u);
    EXPECT_GE(files, 200u);
    EXPECT_LE(files, 1000u);
    EXPECT_GE(umlaut_comments, 30u);

    // The script of the sh templates, run by sh in the run directory, listed
    // each group into its file. The script runs in unix mode, so it is UTF-8
    // with LF.
    const std::string script = e2e::read_file(run + "/alle.sh");
    EXPECT_EQ(script.find('\r'), std::string::npos);
    std::size_t calls = 0;
    for (std::size_t pos = 0; (pos = script.find("\ngruppe '", pos)) != std::string::npos;) {
        pos += 9;
        const std::string kurzname = script.substr(pos, script.find('\'', pos) - pos);
        const std::string list = e2e::read_file(run + "/" + kurzname + ".lst");
        EXPECT_NE(list.find("Anzahl Dateien:"), std::string::npos) << kurzname << "\n" << list;
        ++calls;
    }
    EXPECT_EQ(calls, 7u); // the groups of partition 0
}

} // namespace
