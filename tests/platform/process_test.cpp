#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Process, TempDirFromTempElseTmpdir) {
    struct Case {
        const char* temp;   // nullptr: unset
        const char* tmpdir; // nullptr: unset
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\TEMP", "/var/tmp", "C:\\TEMP"}, {nullptr, "/var/tmp", "/var/tmp"},
        {"", "/var/tmp", "/var/tmp"},         {nullptr, nullptr, ""},
        {"/scratch/", nullptr, "/scratch/"},
    };
    for (const Case& c : cases) {
        c.temp ? ::setenv("TEMP", c.temp, 1) : ::unsetenv("TEMP");
        c.tmpdir ? ::setenv("TMPDIR", c.tmpdir, 1) : ::unsetenv("TMPDIR");
        EXPECT_EQ(process::temp_dir(), c.expected)
            << (c.temp ? c.temp : "(unset)") << " " << (c.tmpdir ? c.tmpdir : "(unset)");
    }
    ::unsetenv("TEMP");
    ::unsetenv("TMPDIR");
}

} // namespace
