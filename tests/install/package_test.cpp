// The Debian packages that `make package` builds: kob with the programs and
// their documents, and, when the demo is built, kob-demo with the demo
// screen's module. Their files are those of an installation under /usr, owned
// by root; their control fields name the libraries dpkg-shlibdeps found in
// each, so that only kob-demo depends on SDL2 and libxmp, and kob suggests
// kob-demo; lintian finds nothing to warn about in either.
#include "tests/install/installed_files.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// The .deb files `make package` wrote, by the name of their package.
std::map<std::string, std::string> package_files() {
    std::map<std::string, std::string> debs;
    if (fs::is_directory(KOB_PACKAGE_DIR)) {
        for (const auto& entry : fs::directory_iterator(KOB_PACKAGE_DIR)) {
            if (entry.path().extension() == ".deb") {
                debs[control_field(entry.path().string(), "Package")] = entry.path().string();
            }
        }
    }
    return debs;
}

// The packages of this build and the installed files each one holds.
struct PackageCase {
    std::string name;
    std::vector<installed::File> files;
};

void PrintTo(const PackageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<PackageCase> package_cases() {
    std::vector<PackageCase> cases = {{"kob", {installed::FILES.begin(), installed::FILES.end()}}};
    cases[0].files.insert(cases[0].files.end(), installed::KOBFS_FILES.begin(),
                          installed::KOBFS_FILES.end());
    cases[0].files.insert(cases[0].files.end(), installed::KOBVIEW_FILES.begin(),
                          installed::KOBVIEW_FILES.end());
    if (!installed::DEMO_FILES.empty()) {
        cases.push_back({"kob-demo", {installed::DEMO_FILES.begin(), installed::DEMO_FILES.end()}});
    }
    return cases;
}

std::string package_case_name(const ::testing::TestParamInfo<PackageCase>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The package of that name, failing the test when it was not built.
std::string package_file(const std::string& name) {
    const auto debs = package_files();
    const auto it = debs.find(name);
    EXPECT_NE(it, debs.end()) << name << " in " << KOB_PACKAGE_DIR;
    return it == debs.end() ? std::string() : it->second;
}

TEST(Packages, AreThoseOfTheBuildAndNoOthers) {
    std::vector<std::string> built;
    for (const auto& [name, path] : package_files()) {
        built.push_back(name);
    }
    std::vector<std::string> expected;
    for (const PackageCase& c : package_cases()) {
        expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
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

class Package : public ::testing::TestWithParam<PackageCase> {};

TEST_P(Package, HoldsItsInstalledFilesUnderUsrOwnedByRoot) {
    const std::string deb = package_file(GetParam().name);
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
    for (const auto& f : GetParam().files) {
        expected.push_back("./usr/" + std::string(f.path));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST_P(Package, IsForTheArchitectureOfThisMachine) {
    const std::string deb = package_file(GetParam().name);
    ASSERT_FALSE(deb.empty());
    e2e::Result r = e2e::run(KOB_DPKG, {"--print-architecture"}, {}, "/");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(control_field(deb, "Architecture"), trimmed(r.out));
}

INSTANTIATE_TEST_SUITE_P(OfTheBuild, Package, ::testing::ValuesIn(package_cases()),
                         package_case_name);

struct FieldCase {
    const char* name;
    const char* package;
    const char* field;
    std::vector<std::string> holds;    // texts the value must contain
    std::vector<std::string> lacks;    // texts it must not contain
    std::optional<std::string> equals; // the whole value, when given
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class PackageField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PackageField, IsSet) {
    const FieldCase& c = GetParam();
    const std::string deb = package_file(c.package);
    ASSERT_FALSE(deb.empty());
    const std::string value = control_field(deb, c.field);
    if (c.equals) {
        EXPECT_EQ(value, *c.equals);
    }
    for (const std::string& part : c.holds) {
        EXPECT_NE(value.find(part), std::string::npos) << part << " in: " << value;
    }
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const std::string& part : c.lacks) {
        EXPECT_EQ(lower.find(part), std::string::npos) << part << " in: " << value;
    }
}

std::vector<FieldCase> field_cases() {
    // Versioned entries are what dpkg-shlibdeps writes.
    std::vector<FieldCase> cases = {
        {"KobName", "kob", "Package", {}, {}, "kob"},
        {"KobVersion", "kob", "Version", {}, {}, "1.7"},
        // The programs need neither the window nor the music library.
        {"KobDependsOnTheRuntimeOnly",
         "kob",
         "Depends",
         {"libc6 (>= ", "libstdc++6 (>= "},
         {"sdl", "xmp", "asound", "pulse", "x11"},
         std::nullopt},
        {"KobMaintainer", "kob", "Maintainer", {"<"}, {}, std::nullopt},
        {"KobDescriptionNamesAllFourPrograms",
         "kob",
         "Description",
         {"KOB", "kobdir ", "kobstat ", "koblist ", "kobexport "},
         {},
         std::nullopt},
        // A default install does not pull SDL2 and libxmp in for a hidden screen.
        {"KobRecommendsNothing", "kob", "Recommends", {}, {}, ""},
    };
    if (!installed::KOBFS_FILES.empty()) {
        // kobfs mounts through fusermount3.
        cases.push_back(
            {"KobDependsOnFuse3", "kob", "Depends", {"fuse3", "libfuse3-3"}, {}, std::nullopt});
    }
    if (installed::DEMO_FILES.empty()) {
        // Nothing to suggest: this build has no demo package.
        cases.push_back({"KobSuggestsNothing", "kob", "Suggests", {}, {}, ""});
        return cases;
    }
    const std::vector<FieldCase> demo = {
        {"KobSuggestsTheDemo", "kob", "Suggests", {}, {}, "kob-demo"},
        {"DemoName", "kob-demo", "Package", {}, {}, "kob-demo"},
        {"DemoVersion", "kob-demo", "Version", {}, {}, "1.7"},
        {"DemoDependsOnItsLibrariesAndThisKob",
         "kob-demo",
         "Depends",
         {"kob (= 1.7)", "libsdl2-2.0-0 (>= ", "libxmp4 (>= ", "libc6 (>= "},
         {},
         std::nullopt},
        {"DemoMaintainer", "kob-demo", "Maintainer", {"<"}, {}, std::nullopt},
        {"DemoDescription", "kob-demo", "Description", {"kobdir /x"}, {}, std::nullopt},
    };
    cases.insert(cases.end(), demo.begin(), demo.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Control, PackageField, ::testing::ValuesIn(field_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// lintian, pedantic, with every tag shown: no error and no warning. Of the
// information tags, a hardened build (dpkg-buildflags) leaves none about
// hardening but hardening-no-fortify-functions, which lintian gives as well
// when every call that could be fortified was proven safe at compile time
// (the programs call no realpath or sprintf into a buffer of fixed size).
TEST_P(Package, HasNoLintianErrorOrWarning) {
    if (std::string(KOB_LINTIAN).empty()) {
        GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
    }
    const std::string deb = package_file(GetParam().name);
    ASSERT_FALSE(deb.empty());
    e2e::Result r = e2e::run(KOB_LINTIAN, {"-i", "-I", "--pedantic", deb}, {}, "/");
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
#ifdef KOB_HARDENED
        if (line.find(": hardening-no-fortify-functions ") == std::string::npos) {
            EXPECT_EQ(line.find(": hardening-"), std::string::npos) << line;
        }
#endif
    }
    EXPECT_NE(r.code, 2) << r.err; // lintian itself failed
}

} // namespace
