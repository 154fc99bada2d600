// The comparison mode's temporary file lies in a directory others may write
// to: it is created new and private, never through what someone planted
// under its name, read back and removed only while it is still that file,
// and removed by every end of the program.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/e2e.h"

namespace {

// Uses lstat, so a symbolic link is described itself and not what it points to. The result of the
// call is dropped; the zeroed struct keeps a missing name from yielding stray values.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// A symbolic link to nothing counts as existing here, because lstat does not follow it.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What lies under the name before the creation.
struct CreateCase {
    const char* name;
    // Runs before the creation. The lambdas return void because ASSERT_EQ needs that; a failed
    // assertion leaves only the lambda.
    std::function<void(const e2e::TempDir&, const std::string& target)> plant;
    bool beside; // the name is someone else's: a private file of another name is made
    bool needs_root = false;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<CreateCase> privateFileCreation_cases() {
    return {
        {"nothing there", [](const e2e::TempDir&, const std::string&) {}, false},
        {"an old file of the user, readable by all, is replaced",
         [](const e2e::TempDir&, const std::string& t) {
             // These 41 bytes are longer than the 7 of "Zeile\r\n", so writing over the old file
             // without emptying it would leave a tail for the content check to find. The mode 0644
             // would likewise show in the check for 0600.
             e2e::write_file(t, "alter Inhalt, viel laenger als der neue\r\n");
             ::chmod(t.c_str(), 0644);
         },
         false},
        {"a symbolic link to a file",
         [](const e2e::TempDir& d, const std::string& t) {
             ASSERT_EQ(::symlink(d.file("victim").c_str(), t.c_str()), 0);
         },
         true},
        {"a symbolic link to nothing",
         [](const e2e::TempDir& d, const std::string& t) {
             // The link's target does not exist, so a creation that followed the link would make
             // it; the last check of the test looks for that name.
             ASSERT_EQ(::symlink(d.file("created-through-link").c_str(), t.c_str()), 0);
         },
         true},
        {"a file with a second name",
         [](const e2e::TempDir& d, const std::string& t) {
             // A hard link is a regular file of the same user. Its link count of 2 is what tells
             // it apart, and emptying it would empty the victim too.
             ASSERT_EQ(::link(d.file("victim").c_str(), t.c_str()), 0);
         },
         true},
        {"a directory",
         [](const e2e::TempDir&, const std::string& t) { ASSERT_EQ(::mkdir(t.c_str(), 0700), 0); },
         true},
        {"a named pipe, which must not block",
         [](const e2e::TempDir&, const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
         true},
        {"a file of another user",
         [](const e2e::TempDir&, const std::string& t) {
             e2e::write_file(t, "fremd\n");
             // Only root gets this far, and root may write to any user's file, so permission bits
             // alone would not stop the creation from using it.
             ASSERT_EQ(::chown(t.c_str(), 4711, 4711), 0);
         },
         true, true},
    };
}

class PrivateFileCreation : public ::testing::TestWithParam<CreateCase> {};

// Plants the case's obstacle, creates the file, checks its properties, reads it back and deletes
// it, then compares the obstacle with the state recorded before. Each step uses the id filled in
// by the creation.
TEST_P(PrivateFileCreation, CreationNeverUsesWhatWasPlanted) {
    const CreateCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to someone else";
    }
    e2e::TempDir dir;
    e2e::write_file(dir.file("victim"), "geheim\n");
    const std::string target = dir.file("KOBDIR$$.TMP");
    c.plant(dir, target);
    const struct stat before = stat_of(target);
    const bool existed = exists(target);

    if (c.beside) {
        // Asked for that name only, the creation fails.
        files::TextOut refused;
        files::PrivateId none;
        EXPECT_EQ(files::create_private_text(refused, target, none), 5);
        EXPECT_EQ(refused.fd, -1);
    }
    // The umask is cleared so that the mode checked below comes from the creation alone: under a
    // umask of 077, a file asked for with 0666 would also end up as 0600. It belongs to the whole
    // process and is therefore restored right after the call.
    const mode_t old_mask = ::umask(0);
    files::TextOut out;
    files::PrivateId id;
    // The last argument permits another name but does not demand one: with nothing there, or an
    // old file of the user, the result still stands under the target.
    const int error = files::create_private_text(out, target, id, true);
    ::umask(old_mask);
    ASSERT_EQ(error, 0);
    const std::string made = out.path;
    if (c.beside) {
        // Another name in the same directory, hidden from its listing.
        EXPECT_NE(made, target);
        EXPECT_EQ(made.substr(0, dir.file("").size()), dir.file(""));
        // The length of the directory prefix is also the index where the file's own name begins.
        EXPECT_EQ(made[dir.file("").size()], '.');
    } else {
        EXPECT_EQ(made, target);
    }

    files::write_line(out, "Zeile");
    EXPECT_EQ(files::close_text(out), 0);
    const struct stat st = stat_of(made);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so none of
    // these may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(e2e::read_file(made), "Zeile\r\n");
    files::TextIn in;
    ASSERT_EQ(files::open_private_text(in, made, id), 0);
    std::string line;
    EXPECT_TRUE(files::read_line(in, line));
    EXPECT_EQ(line, "Zeile");
    files::close_text(in);
    EXPECT_EQ(files::delete_private(made, id), 0);
    EXPECT_FALSE(exists(made));

    if (c.beside) {
        // Whatever was there is there still, unchanged.
        EXPECT_EQ(exists(target), existed);
        const struct stat after = stat_of(target);
        // A different inode would mean the planted thing was replaced; the mode and owner show
        // whether it was altered in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(e2e::read_file(dir.file("victim")), "geheim\n");
        EXPECT_FALSE(exists(dir.file("created-through-link")));
    }
}

INSTANTIATE_TEST_SUITE_P(PrivateFile, PrivateFileCreation,
                         ::testing::ValuesIn(privateFileCreation_cases()), e2e::ByWords{});

TEST(PrivateFile, MissingDirectory) {
    e2e::TempDir dir;
    files::TextOut out;
    files::PrivateId id;
    // A missing directory gives 3, distinct from the 5 for a name that is taken.
    EXPECT_EQ(files::create_private_text(out, dir.file("nowhere/KOBDIR$$.TMP"), id), 3);
}

// After the file was made, someone swaps it: reading back and removing
// refuse the stranger.
struct SwapCase {
    const char* name;
    std::function<void(const e2e::TempDir&, const std::string& target)> swap;
    // Expected from open_private_text, where 0 means the file opens.
    int read_error;
    // Stays 0 when the name is already gone, since there is nothing left to remove, while reading
    // the same name gives 2.
    int delete_error;
    bool stays; // the thing under the name is still there after delete_private
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SwapCase> privateFileSwap_cases() {
    return {
        {"unchanged", [](const e2e::TempDir&, const std::string&) {}, 0, 0, false},
        {"removed already", [](const e2e::TempDir&, const std::string& t) { ::unlink(t.c_str()); },
         2, 0, false},
        {"replaced by a link",
         [](const e2e::TempDir& d, const std::string& t) {
             ::unlink(t.c_str());
             // The old name must be unlinked first, because symlink fails on an existing name. The
             // victim is an ordinary readable file, so following the link would open it instead of
             // giving 5.
             ASSERT_EQ(::symlink(d.file("victim").c_str(), t.c_str()), 0);
         },
         5, 5, true},
        {"replaced by another file",
         [](const e2e::TempDir&, const std::string& t) {
             // Made while the old one still exists, so it cannot get its inode.
             e2e::write_file(t + ".neu", "anderer Inhalt\n");
             ASSERT_EQ(::rename((t + ".neu").c_str(), t.c_str()), 0);
         },
         5, 5, true},
    };
}

class PrivateFileSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(PrivateFileSwap, ReadBackAndRemovalOnlyOfTheFileItself) {
    const SwapCase& c = GetParam();
    e2e::TempDir dir;
    e2e::write_file(dir.file("victim"), "geheim\n");
    const std::string target = dir.file("KOBDIR$$.TMP");
    files::TextOut out;
    files::PrivateId id;
    ASSERT_EQ(files::create_private_text(out, target, id), 0);
    files::write_line(out, "Zeile");
    ASSERT_EQ(files::close_text(out), 0);
    c.swap(dir, target);

    files::TextIn in;
    EXPECT_EQ(files::open_private_text(in, target, id), c.read_error);
    if (c.read_error != 0) {
        EXPECT_FALSE(in.open);
    }
    // In the unchanged case the reader is still open here; POSIX allows a name to be removed while
    // a descriptor refers to the file.
    EXPECT_EQ(files::delete_private(target, id), c.delete_error);
    EXPECT_EQ(exists(target), c.stays);
    EXPECT_EQ(e2e::read_file(dir.file("victim")), "geheim\n");
}

INSTANTIATE_TEST_SUITE_P(PrivateFile, PrivateFileSwap, ::testing::ValuesIn(privateFileSwap_cases()),
                         e2e::ByWords{});

// Each way the program can end, in a child that registered the file.
struct EndCase {
    const char* name;
    std::function<void()> end; // never returns
    bool exited;               // else killed by signal
    int status;                // exit code or signal
    bool swap_first = false;   // another file takes the name before the end
    bool forget_first = false; // the registration is withdrawn before the end
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<EndCase> privateFileEnd_cases() {
    return {
        {"halt", [] { process::halt(0); }, true, 0},
        {"halt after Ctrl+C", [] { process::halt(99); }, true, 99},
        {"fatal I/O error", [] { process::fatal_io(101, "TEST"); }, true, 101},
        {"SIGTERM", [] { ::raise(SIGTERM); }, false, SIGTERM},
        {"SIGINT", [] { ::raise(SIGINT); }, false, SIGINT},
        {"SIGHUP", [] { ::raise(SIGHUP); }, false, SIGHUP},
        {"a stranger under the name stays", [] { process::halt(0); }, true, 0, true},
        {"a withdrawn registration leaves the file", [] { process::halt(0); }, true, 0, false,
         true},
    };
}

class PrivateFileEnd : public ::testing::TestWithParam<EndCase> {};

// Each end terminates its process, so it runs in a forked child while the parent reads the wait
// status and then looks at the directory.
TEST_P(PrivateFileEnd, EveryEndRemovesTheRegisteredFile) {
    const EndCase& c = GetParam();
    e2e::TempDir dir;
    const std::string target = dir.file("KOBDIR$$.TMP");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        files::TextOut out;
        files::PrivateId id;
        // Setup failures leave by _exit with 70 or 72, codes no case expects, so they show up as a
        // wrong status. _exit also keeps the child from running the destructors of the parent's
        // objects.
        if (files::create_private_text(out, target, id) != 0) {
            ::_exit(70);
        }
        files::close_text(out);
        // Device and inode are registered along with the path, so that another file under the same
        // name can be told from this one.
        process::remove_at_end(target, id.dev, id.ino);
        if (c.swap_first) {
            e2e::write_file(target + ".neu", "fremd\n");
            if (::rename((target + ".neu").c_str(), target.c_str()) != 0) {
                ::_exit(72);
            }
        }
        // The same halt(0) that removes the file in the plain case must now leave it.
        if (c.forget_first) {
            process::remove_at_end(std::string(), 0, 0);
        }
        c.end();
        ::_exit(71);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.exited) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    } else {
        // The child must really die by the signal: cleaning up and then exiting with a code would
        // fail here.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.status);
    }
    EXPECT_EQ(exists(target), c.swap_first || c.forget_first);
    if (c.swap_first) {
        // Existence alone would not tell the stranger from the program's own file left behind; the
        // content does.
        EXPECT_EQ(e2e::read_file(target), "fremd\n");
    }
}

INSTANTIATE_TEST_SUITE_P(PrivateFile, PrivateFileEnd, ::testing::ValuesIn(privateFileEnd_cases()),
                         e2e::ByWords{});

} // namespace
