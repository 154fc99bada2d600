// `make run` shows each command before its output. Pasted into a shell, one
// after the other, every shown command must do what the script did: the
// same output and exit code. A mask printed without its quotes would reach
// the program changed by the shell and find nothing.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Shown {
    std::string command; // the text after "$ "
    std::string output;  // what the script printed for it
    int code = -1;       // its "(exit code N)"; -1 when none was shown
};

// Splits the script's output at the lines that begin with "$ ". A block
// that ends with "(exit code N)" and the blank line before the next command
// is a command with its output; other blocks (cd, export) show no output.
std::vector<Shown> shown_commands(const std::string& out) {
    std::vector<Shown> shown;
    std::istringstream in(out);
    std::string line;
    std::string* block = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("$ ", 0) == 0) {
            shown.push_back({line.substr(2), "", -1});
            block = &shown.back().output;
            continue;
        }
        if (block) {
            *block += line + "\n";
        }
    }
    const std::string mark = "(exit code ";
    for (Shown& s : shown) {
        while (s.output.size() >= 2 && s.output.compare(s.output.size() - 2, 2, "\n\n") == 0) {
            s.output.pop_back();
        }
        const std::size_t at = s.output.rfind(mark);
        if (at != std::string::npos && s.output.size() >= 2 &&
            s.output.compare(s.output.size() - 2, 2, ")\n") == 0) {
            s.code = std::stoi(s.output.substr(at + mark.size()));
            s.output.resize(at);
        }
    }
    return shown;
}

TEST(RunSample, ShownCommandsWorkWhenPasted) {
    e2e::TempDir t;
    // A blank in the run directory's name needs quoting too.
    const std::string run = t.file("run dir");
    e2e::Result script = e2e::run(
        "/bin/bash", {std::string(KOB_SOURCE_DIR) + "/scripts/run-sample.sh", KOB_BUILD_DIR, run},
        {}, t.path);
    ASSERT_EQ(script.code, 0) << script.out << script.err;

    const std::vector<Shown> shown = shown_commands(script.out);
    ASSERT_GE(shown.size(), 3u) << script.out;
    // The run directory and KOB come first, as lines without output.
    EXPECT_EQ(shown[0].command.rfind("cd ", 0), 0u) << shown[0].command;
    EXPECT_EQ(shown[1].command.rfind("export KOB=", 0), 0u) << shown[1].command;
    const std::string prelude = shown[0].command + "\n" + shown[1].command + "\n";

    std::size_t masks_with_backslash = 0;
    for (std::size_t i = 2; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        ASSERT_NE(s.code, -1) << "no exit code shown for: " << s.command;
        masks_with_backslash += s.command.find('\\') != std::string::npos;
        e2e::Result pasted = e2e::run("/bin/bash", {"-c", prelude + s.command}, {}, t.path);
        // Every example of the script finds what it asks for.
        EXPECT_EQ(s.code, 0) << s.command;
        EXPECT_EQ(pasted.code, s.code) << s.command << "\n" << pasted.err;
        EXPECT_EQ(pasted.out, s.output) << s.command;
    }
    EXPECT_GE(masks_with_backslash, 1u) << script.out;

    // Besides listings and statistics it runs the sh script that koblist makes
    // of the shipped templates and shows one of its lists, and it exports
    // the catalogue and queries the export.
    auto shown_ending = [&](const std::string& tail) {
        for (const Shown& s : shown) {
            if (s.command.size() >= tail.size() &&
                s.command.compare(s.command.size() - tail.size(), tail.size(), tail) == 0) {
                return &s;
            }
        }
        return static_cast<const Shown*>(nullptr);
    };
    EXPECT_NE(shown_ending("koblist kopf.sh haupt.sh fuss.sh alle.sh /vkobdir.ver"), nullptr)
        << script.out;
    EXPECT_NE(shown_ending(" sh alle.sh"), nullptr) << script.out;
    const Shown* list = shown_ending("cat MODS.lst");
    ASSERT_NE(list, nullptr) << script.out;
    EXPECT_NE(list->output.find("TECHNO1.MOD"), std::string::npos) << list->output;
    EXPECT_NE(shown_ending("kobexport -o kob.db"), nullptr) << script.out;
    if (e2e::run("/bin/sh", {"-c", "command -v sqlite3"}, {}, "/").code == 0) {
        const Shown* query = nullptr;
        for (const Shown& s : shown) {
            if (s.command.rfind("sqlite3 ", 0) == 0) {
                query = &s;
            }
        }
        ASSERT_NE(query, nullptr) << script.out;
        // The README's largest groups: a header, its rule, SPIELE first.
        std::istringstream rows(query->output);
        std::string header, rule, first;
        std::getline(rows, header);
        std::getline(rows, rule);
        std::getline(rows, first);
        EXPECT_EQ(first.rfind("0 ", 0), 0u) << query->output;
        EXPECT_NE(first.find(" SPIELE "), std::string::npos) << query->output;
    }
}

} // namespace
