// The Debian package that `make package` builds: its files are those of an
// installation under /usr, owned by root, and its control fields name the
// libraries dpkg-shlibdeps found and recommend the demo's libraries.
#include "tests/install/installed_files.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string package_file() {
    std::vector<std::string> debs;
    if (fs::is_directory(KOB_PACKAGE_DIR)) {
        for (const auto& entry : fs::directory_iterator(KOB_PACKAGE_DIR)) {
            if (entry.path().extension() == ".deb") {
                debs.push_back(entry.path().string());
            }
        }
    }
    EXPECT_EQ(debs.size(), 1u) << "packages in " << KOB_PACKAGE_DIR;
    return debs.empty() ? std::string() : debs.front();
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

std::string control_field(const std::string& deb, const std::string& field) {
    e2e::Result r = e2e::run(KOB_DPKG_DEB, {"--field", deb, field}, {}, "/");
    EXPECT_EQ(r.code, 0) << r.err;
    return trimmed(r.out);
}

// One line of `dpkg-deb --contents`: mode, owner, size, date, time, path.
struct Entry {
    std::string mode, owner, path;
};

std::vector<Entry> contents(const std::string& deb) {
    e2e::Result r = e2e::run(KOB_DPKG_DEB, {"--contents", deb}, {}, "/");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<Entry> entries;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Entry e;
        std::string size, date, time;
        words >> e.mode >> e.owner >> size >> date >> time >> e.path;
        entries.push_back(e);
    }
    return entries;
}

TEST(Package, HoldsTheInstalledFilesUnderUsrOwnedByRoot) {
    const std::string deb = package_file();
    ASSERT_FALSE(deb.empty());
    std::vector<std::string> files;
    for (const Entry& e : contents(deb)) {
        EXPECT_EQ(e.owner, "root/root") << e.path;
        if (e.mode[0] == 'd') {
            continue;
        }
        EXPECT_EQ(e.mode[0], '-') << e.path;
        files.push_back(e.path);
        const bool program = e.path.rfind("./usr/bin/", 0) == 0;
        EXPECT_EQ(e.mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << e.path;
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    for (const auto& f : installed::FILES) {
        expected.push_back("./usr/" + std::string(f.path));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

struct FieldCase {
    const char* field;
    std::vector<std::string> holds; // texts the value must contain
    std::string equals;             // the whole value, when not empty
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.field;
}

class PackageField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PackageField, IsSet) {
    const std::string deb = package_file();
    ASSERT_FALSE(deb.empty());
    const std::string value = control_field(deb, GetParam().field);
    if (!GetParam().equals.empty()) {
        EXPECT_EQ(value, GetParam().equals);
    }
    for (const std::string& part : GetParam().holds) {
        EXPECT_NE(value.find(part), std::string::npos) << part << " in: " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Control, PackageField,
    ::testing::Values(FieldCase{"Package", {}, "kob"}, FieldCase{"Version", {}, "1.7"},
                      // Versioned entries are what dpkg-shlibdeps writes.
                      FieldCase{"Depends", {"libc6 (>= ", "libstdc++6 (>= "}, ""},
                      FieldCase{"Recommends", {}, "libsdl2-2.0-0, libxmp4"},
                      FieldCase{"Maintainer", {"<"}, ""}, FieldCase{"Description", {"KOB"}, ""}),
    [](const auto& info) { return std::string(info.param.field); });

TEST(Package, IsForTheArchitectureOfThisMachine) {
    const std::string deb = package_file();
    ASSERT_FALSE(deb.empty());
    e2e::Result r = e2e::run(KOB_DPKG, {"--print-architecture"}, {}, "/");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(control_field(deb, "Architecture"), trimmed(r.out));
}

} // namespace
