// The command line of kobfs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kobfs/options.h"
#include "tests/support/e2e.h"

namespace {

// Feeds argument lists, without a program name, to options::PARSE and compares what comes back. A
// good line leaves the error text empty and fills the options; a bad one is recognised by a
// non-empty error alone, so the wording of messages may change freely.
struct Case {
    const char* name;
    std::vector<std::string> args;
    // -1 stands for no -p on the line.
    int partition;
    bool foreground;
    bool descript;
    std::vector<std::string> mount_options;
    std::string mountpoint;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Valid : public ::testing::TestWithParam<Case> {};

TEST_P(Valid, IsRead) {
    const options::PARSED p = options::PARSE(GetParam().args);
    // Stops here on an error, since the options below mean nothing then.
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.partition, GetParam().partition);
    EXPECT_EQ(p.options.foreground, GetParam().foreground);
    EXPECT_EQ(p.options.descript, GetParam().descript);
    EXPECT_EQ(p.options.mount_options, GetParam().mount_options);
    EXPECT_EQ(p.options.mountpoint, GetParam().mountpoint);
}

// "descript" is taken out of the -o list and becomes a flag, while the other words keep their
// order: allow_other,descript,debug leaves allow_other and debug. After "--" even "-m" is a mount
// point.
INSTANTIATE_TEST_SUITE_P(
    Options, Valid,
    ::testing::Values(Case{"mount point alone", {"m"}, -1, false, false, {}, "m"},
                      Case{"partition joined", {"-p3", "m"}, 3, false, false, {}, "m"},
                      Case{"partition apart", {"-p", "9", "m"}, 9, false, false, {}, "m"},
                      Case{"foreground", {"m", "-f"}, -1, true, false, {}, "m"},
                      Case{"descript taken out of the list",
                           {"-o", "allow_other,descript,debug", "m"},
                           -1,
                           false,
                           true,
                           {"allow_other", "debug"},
                           "m"},
                      Case{"two lists",
                           {"-odescript", "-o", "allow_other", "m"},
                           -1,
                           false,
                           true,
                           {"allow_other"},
                           "m"},
                      Case{"dash dash", {"--", "-m"}, -1, false, false, {}, "-m"}),
    e2e::ByName());

struct Bad {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Bad& c, std::ostream* os) {
    *os << c.name;
}

class Invalid : public ::testing::TestWithParam<Bad> {};

TEST_P(Invalid, IsAnError) {
    EXPECT_NE(options::PARSE(GetParam().args).error, "");
}

// The partition is one digit: 9 passes above, 10 fails here. A -p at the end has no value to take.
INSTANTIATE_TEST_SUITE_P(
    Options, Invalid,
    ::testing::Values(Bad{"no mount point", {}}, Bad{"two mount points", {"a", "b"}},
                      Bad{"partition 10", {"-p", "10", "m"}}, Bad{"partition letter", {"-px", "m"}},
                      Bad{"partition missing", {"m", "-p"}}, Bad{"unknown option", {"-x", "m"}},
                      Bad{"unknown long option", {"--foo", "m"}}),
    e2e::ByName());

// Both are answered without mounting, so the missing mount point that is an error for an empty
// line must not be one here.
TEST(Options, HelpAndVersionNeedNoMountPoint) {
    EXPECT_TRUE(options::PARSE({"--help"}).options.help);
    EXPECT_EQ(options::PARSE({"--help"}).error, "");
    EXPECT_TRUE(options::PARSE({"--version"}).options.version);
    EXPECT_EQ(options::PARSE({"--version"}).error, "");
}

} // namespace
