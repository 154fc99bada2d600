// The comparison mode's temporary file lies in a directory others may write
// to: it is created new and private, never through what someone planted
// under its name, read back and removed only while it is still that file,
// and removed by every end of the program.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/e2e.h"

namespace {

struct stat stat_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What lies under the name before the creation.
struct CreateCase {
    const char* name;
    std::function<void(const e2e::TempDir&, const std::string& target)> plant;
    bool beside; // the name is someone else's: a private file of another name is made
    bool needs_root = false;
};

TEST(PrivateFile, CreationNeverUsesWhatWasPlanted) {
    const std::vector<CreateCase> table = {
        {"nothing there", [](const e2e::TempDir&, const std::string&) {}, false},
        {"an old file of the user, readable by all, is replaced",
         [](const e2e::TempDir&, const std::string& t) {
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
             ASSERT_EQ(::symlink(d.file("created-through-link").c_str(), t.c_str()), 0);
         },
         true},
        {"a file with a second name",
         [](const e2e::TempDir& d, const std::string& t) {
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
             ASSERT_EQ(::chown(t.c_str(), 4711, 4711), 0);
         },
         true, true},
    };
    for (const CreateCase& c : table) {
        if (c.needs_root && ::geteuid() != 0) {
            continue; // only the superuser can give a file to someone else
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
            EXPECT_EQ(files::create_private_text(refused, target, none), 5) << c.name;
            EXPECT_EQ(refused.fd, -1) << c.name;
        }
        const mode_t old_mask = ::umask(0);
        files::TextOut out;
        files::PrivateId id;
        const int error = files::create_private_text(out, target, id, true);
        ::umask(old_mask);
        ASSERT_EQ(error, 0) << c.name;
        const std::string made = out.path;
        if (c.beside) {
            // Another name in the same directory, hidden from its listing.
            EXPECT_NE(made, target) << c.name;
            EXPECT_EQ(made.substr(0, dir.file("").size()), dir.file("")) << c.name;
            EXPECT_EQ(made[dir.file("").size()], '.') << c.name;
        } else {
            EXPECT_EQ(made, target) << c.name;
        }

        files::write_line(out, "Zeile");
        EXPECT_EQ(files::close_text(out), 0) << c.name;
        const struct stat st = stat_of(made);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << c.name;
        EXPECT_EQ(st.st_nlink, 1u) << c.name;
        EXPECT_EQ(e2e::read_file(made), "Zeile\r\n") << c.name;
        files::TextIn in;
        ASSERT_EQ(files::open_private_text(in, made, id), 0) << c.name;
        std::string line;
        EXPECT_TRUE(files::read_line(in, line)) << c.name;
        EXPECT_EQ(line, "Zeile") << c.name;
        files::close_text(in);
        EXPECT_EQ(files::delete_private(made, id), 0) << c.name;
        EXPECT_FALSE(exists(made)) << c.name;

        if (c.beside) {
            // Whatever was there is there still, unchanged.
            EXPECT_EQ(exists(target), existed) << c.name;
            const struct stat after = stat_of(target);
            EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
            EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
            EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
            EXPECT_EQ(e2e::read_file(dir.file("victim")), "geheim\n") << c.name;
            EXPECT_FALSE(exists(dir.file("created-through-link"))) << c.name;
        }
    }
}

TEST(PrivateFile, MissingDirectory) {
    e2e::TempDir dir;
    files::TextOut out;
    files::PrivateId id;
    EXPECT_EQ(files::create_private_text(out, dir.file("nowhere/KOBDIR$$.TMP"), id), 3);
}

// After the file was made, someone swaps it: reading back and removing
// refuse the stranger.
TEST(PrivateFile, ReadBackAndRemovalOnlyOfTheFileItself) {
    struct SwapCase {
        const char* name;
        std::function<void(const e2e::TempDir&, const std::string& target)> swap;
        int read_error;
        int delete_error;
        bool stays; // the thing under the name is still there after delete_private
    };
    const std::vector<SwapCase> table = {
        {"unchanged", [](const e2e::TempDir&, const std::string&) {}, 0, 0, false},
        {"removed already", [](const e2e::TempDir&, const std::string& t) { ::unlink(t.c_str()); },
         2, 0, false},
        {"replaced by a link",
         [](const e2e::TempDir& d, const std::string& t) {
             ::unlink(t.c_str());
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
    for (const SwapCase& c : table) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("victim"), "geheim\n");
        const std::string target = dir.file("KOBDIR$$.TMP");
        files::TextOut out;
        files::PrivateId id;
        ASSERT_EQ(files::create_private_text(out, target, id), 0) << c.name;
        files::write_line(out, "Zeile");
        ASSERT_EQ(files::close_text(out), 0) << c.name;
        c.swap(dir, target);

        files::TextIn in;
        EXPECT_EQ(files::open_private_text(in, target, id), c.read_error) << c.name;
        if (c.read_error != 0) {
            EXPECT_FALSE(in.open) << c.name;
        }
        EXPECT_EQ(files::delete_private(target, id), c.delete_error) << c.name;
        EXPECT_EQ(exists(target), c.stays) << c.name;
        EXPECT_EQ(e2e::read_file(dir.file("victim")), "geheim\n") << c.name;
    }
}

// Each way the program can end, in a child that registered the file.
TEST(PrivateFile, EveryEndRemovesTheRegisteredFile) {
    struct EndCase {
        const char* name;
        std::function<void()> end; // never returns
        bool exited;               // else killed by signal
        int status;                // exit code or signal
        bool swap_first = false;   // another file takes the name before the end
        bool forget_first = false; // the registration is withdrawn before the end
    };
    const std::vector<EndCase> table = {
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
    for (const EndCase& c : table) {
        e2e::TempDir dir;
        const std::string target = dir.file("KOBDIR$$.TMP");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            files::TextOut out;
            files::PrivateId id;
            if (files::create_private_text(out, target, id) != 0) {
                ::_exit(70);
            }
            files::close_text(out);
            process::remove_at_end(target, id.dev, id.ino);
            if (c.swap_first) {
                e2e::write_file(target + ".neu", "fremd\n");
                if (::rename((target + ".neu").c_str(), target.c_str()) != 0) {
                    ::_exit(72);
                }
            }
            if (c.forget_first) {
                process::remove_at_end(std::string(), 0, 0);
            }
            c.end();
            ::_exit(71);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (c.exited) {
            ASSERT_TRUE(WIFEXITED(status)) << c.name;
            EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
            EXPECT_EQ(WTERMSIG(status), c.status) << c.name;
        }
        EXPECT_EQ(exists(target), c.swap_first || c.forget_first) << c.name;
        if (c.swap_first) {
            EXPECT_EQ(e2e::read_file(target), "fremd\n") << c.name;
        }
    }
}

} // namespace
