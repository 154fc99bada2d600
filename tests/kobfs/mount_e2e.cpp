// kobfs mounted, end to end: find, du, stat, extended attributes, opening a
// file, DESCRIPT.ION, a damaged catalogue, a catalogue that shrinks while
// mounted, many readers at once, and the ways it ends, each compared with
// what kobdir and kobstat say of the same catalogue. Skipped where FUSE
// cannot mount (no /dev/fuse or no fusermount3). Every mount is unmounted,
// also when a case fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/kobformat.h"
#include "platform/cp437.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string KOBFS = KOB_BIN_KOBFS;

// Gives the full path from three usual folders without asking PATH, or an empty string, which
// why_no_fuse turns into a reason to skip.
std::string fusermount3() {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = std::string(dir) + "fusermount3";
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Why FUSE cannot mount here, or empty.
std::string why_no_fuse() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "/dev/fuse is missing or not usable";
    }
    if (fusermount3().empty()) {
        return "fusermount3 is missing (Debian package fuse3)";
    }
    return {};
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper alone and the test would run on. It stands first in a test, before anything is
// mounted.
#define NEED_FUSE()                                                                                \
    do {                                                                                           \
        const std::string why = why_no_fuse();                                                     \
        if (!why.empty()) {                                                                        \
            GTEST_SKIP() << "kobfs cannot be mounted here: " << why;                               \
        }                                                                                          \
    } while (0)

// Reads the kernel's own list, whose lines begin with source, mount point and type. point must be
// the absolute path, and without blanks, since the kernel writes a blank there as \040.
bool is_mounted(const std::string& point) {
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what, where, type;
        words >> what >> where >> type;
        if (where == point && type == "fuse.kobfs") {
            return true;
        }
    }
    return false;
}

// Asks done at once and then every 20 ms; false means that the limit, ten seconds by default, has
// passed. The limit is looked at between two calls, so a slow done can overrun it.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A catalogue, its KOB.CFG and a mount point in a temporary folder.
struct Catalogue {
    e2e::TempDir tmp;
    std::string dir, cfg, point;
    // Makes the configuration and the mount point but not the catalogue folder itself: without
    // describe or random, KOB.CFG names a folder that is not there, which the "no catalogue" case
    // relies on.
    Catalogue() {
        dir = tmp.file("kat");
        cfg = tmp.file("cfg");
        point = tmp.file("mnt");
        fs::create_directories(cfg);
        fs::create_directories(point);
        e2e::write_file(cfg + "/KOB.CFG", "[KOBDIR]\nKD_KOBVERZ=" + dir + "/\n");
    }
    void describe(std::string_view description) { e2e::make_catalogue(dir, description); }
    // The fixed seed makes the same catalogue on each run. A failed ASSERT_EQ leaves this function
    // alone; the test that called it goes on.
    void random(int files, int partitions = 1) {
        const e2e::Result r = e2e::run(e2e::mkkob_bin(),
                                       {"--random", std::to_string(files), "--seed", "11",
                                        "--partitions", std::to_string(partitions), dir},
                                       {}, tmp.path);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // KOB leads the programs to this catalogue's KOB.CFG, and UTC keeps times independent of the
    // machine. With dos the output comes in CP437 with CR LF, where a column is a byte.
    e2e::Env env(bool dos = false) const {
        e2e::Env e = {{"KOB", cfg}, {"TZ", "UTC"}};
        if (dos) {
            e.emplace_back("KOBTEXT", "dos");
        }
        return e;
    }
};

// kobfs -f running as a child of the test, unmounted and waited for when the
// object goes.
struct Mounted {
    pid_t pid = -1;
    std::string point;
    std::string errfile;
    // -1 while the child has not been reaped.
    int status = -1; // the child's wait status once it has ended

    // With relative, the mount point is named relative to the folder kobfs
    // is started in, as a user types it.
    Mounted(const Catalogue& c, std::vector<std::string> args, bool relative = false)
        : point(c.point) {
        errfile = c.tmp.file("kobfs.err");
        // In the foreground the child is the file system itself, so pid can be signalled and
        // waited for.
        args.insert(args.begin(), "-f");
        // For a point /tmp/a/mnt the relative form starts kobfs in /tmp/a with the argument "mnt";
        // otherwise it starts in "/" with the full path.
        args.push_back(relative ? fs::path(point).filename().string() : point);
        const std::string start = relative ? fs::path(point).parent_path().string() : "/";
        // The child's whole environment: nothing of the test's own is passed on.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "KOB=" + c.cfg, "TZ=UTC"};
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(err, 2);
            // Exit code 126 means the folder could not be entered, 127 that kobfs could not be
            // started. _exit leaves without running the exit handlers or flushing the buffers the
            // child has copied from the test process.
            if (::chdir(start.c_str()) != 0) {
                ::_exit(126);
            }
            // execve takes arrays of pointers ended by a null pointer. They point into args and
            // env, which live on until the program is replaced.
            std::vector<char*> argv = {const_cast<char*>(KOBFS.c_str())};
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env) {
                envp.push_back(e.data());
            }
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // Stops waiting early if kobfs gives up. The outcome is not kept, so a test has to ask
        // ok() before it uses the mount.
        wait_until([&] { return is_mounted(point) || ended(); });
    }
    // A child can be reaped just once; a second waitpid would fail. The status is therefore kept
    // and answers all later calls. With WNOHANG a running child gives 0, not its pid.
    bool ended() {
        if (status != -1) {
            return true;
        }
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            status = st;
            return true;
        }
        return false;
    }
    bool ok() { return is_mounted(point) && !ended(); }
    // Waits for the child to end; its exit code, or 128 + the signal.
    int wait_end() {
        // Gives -1 if the child still runs after the ten seconds. Death by SIGTERM, signal 15,
        // would give 143, so a 0 after a signal means that kobfs caught it and ended in its own
        // way.
        wait_until([&] { return ended(); });
        if (!ended()) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Also runs when an ASSERT leaves the test early. Tests declare the Catalogue before the
    // Mounted, so the unmount comes before the temporary folder is removed. Unmounting first is
    // what lets kobfs end by itself; the wait below would otherwise run its full ten seconds.
    ~Mounted() {
        if (is_mounted(point)) {
            e2e::run(fusermount3(), {"-u", point}, {}, "/");
        }
        if (!ended() && wait_end() < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // A killed file system can leave its mount behind with nobody to answer. -z detaches
            // it even if it is still in use.
            e2e::run(fusermount3(), {"-uz", point}, {}, "/");
        }
    }
};

std::string run_ok(const std::string& bin, const std::vector<std::string>& args,
                   const e2e::Env& env = {}) {
    const e2e::Result r = e2e::run(bin, args, env, "/");
    // Not fatal, as a function that returns a value cannot use ASSERT; the output is handed back
    // even after a failure.
    EXPECT_EQ(r.code, 0) << bin << " " << (args.empty() ? "" : args[0]) << ": " << r.err;
    return r.out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Takes off the CR of the DOS form, so that both forms give the same lines.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

// kobstat's size label "Größe" in CP437.
const std::string SIZE_LABEL = "  Gr\x94\xe1"
                               "e";

// The number in kobstat's total line that begins with label, from /s in
// DOS form ("  Dateien  :       2000").
long long kobstat_total(const Catalogue& c, const std::string& label) {
    // The line is found by its beginning and the digits after the label are joined, so the colon,
    // blanks and any separators between digits drop out: the example above gives 2000. Without
    // such a line the test fails and gets -1.
    for (const std::string& line : lines(run_ok(e2e::kobstat_bin(), {"/s"}, c.env(true)))) {
        if (line.rfind(label, 0) == 0) {
            std::string digits;
            for (char ch : line.substr(label.size())) {
                if (ch >= '0' && ch <= '9') {
                    digits += ch;
                }
            }
            return std::stoll(digits);
        }
    }
    ADD_FAILURE() << "no line " << label;
    return -1;
}

TEST(Mounted, FindListsExactlyKobdirsRecords) {
    NEED_FUSE();
    Catalogue c;
    c.random(2000);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    // kobdir's /i line in DOS form: name in columns 1-12, the group's short
    // name in 36-45, the disk's ID in 46-67.
    std::multiset<std::string> expected;
    for (const std::string& line :
         lines(run_ok(e2e::kobdir_bin(), {"*.*", "/i", "/n"}, c.env(true)))) {
        // The disk's ID ends in column 67, so a shorter line cannot be a record.
        if (line.size() < 67) {
            continue;
        }
        // Offsets are columns less one: column 36 is offset 35. The line is cut while still in
        // CP437, one byte to a character, and converted after; in UTF-8 an umlaut would shift the
        // columns. The leading "0/" is the folder of the one partition random makes here.
        expected.insert(cp437::to_utf8("0/" + trimmed(line.substr(35, 10)) + "/" +
                                       trimmed(line.substr(45, 22)) + "/" +
                                       trimmed(line.substr(0, 12))));
    }
    // Makes sure that the lines were cut as expected before two sets, possibly both short, are
    // compared. Being multisets, they count equal names too.
    ASSERT_EQ(expected.size(), 2000u);
    std::multiset<std::string> found;
    const e2e::Result r = e2e::run("/usr/bin/find", {".", "-type", "f"}, {}, m.point);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& line : lines(r.out)) {
        // Drops the "./" that find puts before each path.
        found.insert(line.substr(2));
    }
    EXPECT_EQ(found, expected);
}

TEST(Mounted, DuCountsKobstatsTotal) {
    NEED_FUSE();
    Catalogue c;
    c.random(3000, 2);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    const e2e::Result r = e2e::run("/usr/bin/du", {"-sb", m.point}, {}, "/");
    ASSERT_EQ(r.code, 0) << r.err;
    // stoll stops at the tab before the path. The equality needs both partitions counted and
    // nothing but the files adding bytes.
    EXPECT_EQ(std::stoll(r.out), kobstat_total(c, SIZE_LABEL));
    // du without -b counts blocks: at least the bytes, at most 511 more a file.
    const e2e::Result blocks = e2e::run("/usr/bin/du", {"-sB1", m.point}, {}, "/");
    const long long bytes = kobstat_total(c, SIZE_LABEL);
    // A file of 1234 bytes takes 3 blocks of 512, which is 1536 bytes or 302 too many. 511 too
    // many is the most one file can add, hence the bound of 511 times the number of files.
    EXPECT_GE(std::stoll(blocks.out), bytes);
    EXPECT_LE(std::stoll(blocks.out), bytes + 511 * kobstat_total(c, "  Dateien"));
}

const char* const SMALL = R"(
partition 0 | Hauptkatalog
group SPIELE | Spiele und Demos
disk DISK1 | B | Kiste 3
file README.TXT | 1234 | 07.03.1993 | Lies mich
file PACMAN.EXE | 40000 | 01.02.1992 | Pacman für DOS
disk DISK2
file README.TXT | 99 | 01.01.1990
partition 1 | Archiv
group ALT | Altes
disk ALT1
file X.TXT | 7 | 01.01.1990
)";

// Gives the value or, on failure, "errno" and its number, so that a single comparison checks
// either. The value has no closing zero, so its length comes from the return value.
std::string xattr(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "errno " + std::to_string(errno)
                 : std::string(value, static_cast<std::size_t>(n));
}

TEST(Mounted, StatAttributesAndOpening) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    const std::string file = m.point + "/0/SPIELE/DISK1/README.TXT";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_size, 1234);
    // 1234 bytes need 3 blocks of 512; two would hold 1024.
    EXPECT_EQ(st.st_blocks, 3);
    EXPECT_EQ(st.st_mtime, 731462400); // 7 March 1993, midnight UTC
    EXPECT_EQ(st.st_uid, ::getuid());
    ASSERT_EQ(::stat((m.point + "/0/SPIELE/DISK1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_EQ(st.st_mtime, 731462400); // the disk's date: its newest file's

    EXPECT_EQ(xattr(file, "user.kob.comment"), "Lies mich");
    EXPECT_EQ(xattr(m.point + "/0/SPIELE/DISK1/PACMAN.EXE", "user.kob.comment"), "Pacman für DOS");
    EXPECT_EQ(xattr(m.point + "/0/SPIELE/DISK1", "user.kob.place"), "Kiste 3");
    EXPECT_EQ(xattr(m.point + "/0/SPIELE/DISK1", "user.kob.drive"), "B:");
    EXPECT_EQ(xattr(m.point + "/0/SPIELE", "user.kob.name"), "Spiele und Demos");
    // README.TXT on DISK2 has no description, and its attribute is then absent, not empty.
    EXPECT_EQ(xattr(m.point + "/0/SPIELE/DISK2/README.TXT", "user.kob.comment"),
              "errno " + std::to_string(ENODATA));
    char list[256];
    const ssize_t n = ::listxattr((m.point + "/0/SPIELE/DISK1").c_str(), list, sizeof list);
    // listxattr gives the names one after another, each closed by a zero byte: 14 + 1 twice is 30,
    // which has to be spelled out because the literal holds zeros. A result of -1 becomes length 0
    // here; converted to size_t it would be huge.
    EXPECT_EQ(std::string(list, n > 0 ? static_cast<std::size_t>(n) : 0),
              std::string("user.kob.place\0user.kob.drive\0", 30));
    EXPECT_EQ(::setxattr(file.c_str(), "user.x", "1", 1, 0), -1);

    // Cleared so that the value checked below comes from this open.
    errno = 0;
    EXPECT_EQ(::open(file.c_str(), O_RDONLY), -1);
    // The catalogue knows a file's name, size and date but not its contents, so opening it fails
    // as if the disk were not in the drive.
    EXPECT_EQ(errno, ENOMEDIUM);
    errno = 0;
    EXPECT_EQ(::open((m.point + "/0/SPIELE/NEW").c_str(), O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EROFS);
    // DESCRIPT.ION appears with "-o descript" alone, and this mount does not ask for it.
    EXPECT_FALSE(fs::exists(m.point + "/0/SPIELE/DISK1/DESCRIPT.ION"));
}

TEST(Mounted, DescriptIonIsKobdirsDescriptionLines) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {"-o", "descript"});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    // Unlike the catalogued files, this one can be opened and read. env() without dos makes kobdir
    // write the same form the mount serves.
    EXPECT_EQ(e2e::read_file(m.point + "/0/SPIELE/DISK1/DESCRIPT.ION"),
              run_ok(e2e::kobdir_bin(), {"DISK1\\*.*", "/d"}, c.env()));
    EXPECT_EQ(e2e::read_file(m.point + "/1/ALT/ALT1/DESCRIPT.ION"),
              run_ok(e2e::kobdir_bin(), {"ALT1\\*.*", "/d", "/1"}, c.env()));
    struct stat st {};
    ASSERT_EQ(::stat((m.point + "/0/SPIELE/DISK1/DESCRIPT.ION").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(::open((m.point + "/0/SPIELE/DISK1/DESCRIPT.ION").c_str(), O_RDWR), -1);
}

TEST(Mounted, StaysReadOnlyWhatEverTheOptions) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {"-o", "rw"});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    std::ifstream in("/proc/self/mounts");
    bool ro = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what, where, type, flags;
        words >> what >> where >> type >> flags;
        if (where == m.point) {
            // Commas on both sides make "ro" match as a whole flag, at either end of the list too.
            // Without them "errors=remount-ro" would count as read-only.
            ro = ("," + flags + ",").find(",ro,") != std::string::npos;
        }
    }
    EXPECT_TRUE(ro);
    errno = 0;
    EXPECT_EQ(::mkdir((m.point + "/0/NEU").c_str(), 0755), -1);
    EXPECT_EQ(errno, EROFS);
}

TEST(Mounted, OnePartitionAtTheTop) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {"-p", "1"});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    const e2e::Result r = e2e::run("/usr/bin/find", {"."}, {}, m.point);
    // With -p the groups stand at the top, with no folder "1" above them. One entry on each level
    // leaves find no choice of order, so its output can be compared as it is.
    EXPECT_EQ(r.out, ".\n./ALT\n./ALT/ALT1\n./ALT/ALT1/X.TXT\n");
}

// Lists a directory; 0 or the errno of opendir or readdir.
int list_error(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) {
        return errno;
    }
    // readdir gives null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before the loop. It is saved before closedir, which may change it.
    errno = 0;
    while (::readdir(d)) {
    }
    const int error = errno;
    ::closedir(d);
    return error;
}

TEST(Mounted, ADamagedChainFailsItsDirectoryOnly) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    // DISK1's chain, PACMAN.EXE (record 2) then README.TXT (record 1), made
    // to lead out of the file.
    std::string files = e2e::read_file(c.dir + "/FILES.KOB");
    // The link of record 2 lies at 2 * KOBFILES_SIZE + KOBFILES_DISKNEXT_AT, and 5000 is far
    // beyond the few records SMALL makes.
    kobformat::put_i32(reinterpret_cast<unsigned char*>(files.data()) + 2 * KOBFILES_SIZE +
                           KOBFILES_DISKNEXT_AT,
                       5000);
    e2e::write_file(c.dir + "/FILES.KOB", files);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    EXPECT_EQ(list_error(m.point + "/0/SPIELE/DISK1"), EIO);
    // DISK2 has its files in the same FILES.KOB, but its own chain does not pass the damaged link.
    EXPECT_EQ(list_error(m.point + "/0/SPIELE/DISK2"), 0);
    EXPECT_TRUE(fs::exists(m.point + "/0/SPIELE/DISK2/README.TXT"));
    EXPECT_TRUE(fs::exists(m.point + "/1/ALT/ALT1/X.TXT"));
    EXPECT_TRUE(m.ok());
}

TEST(Mounted, AShrunkenCatalogueIsNoticedNeverACrash) {
    NEED_FUSE();
    Catalogue c;
    c.random(3000);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    // Kept to compare with once the file is whole again.
    const e2e::Result before = e2e::run("/usr/bin/find", {"."}, {}, m.point);
    ASSERT_EQ(before.code, 0);
    const std::string files = e2e::read_file(c.dir + "/FILES.KOB");
    e2e::write_file(c.dir + "/FILES.KOB", files.substr(0, files.size() / 3));
    // Within a few seconds the catalogue is read again: the disks whose
    // files are cut off fail, and the file system stays up.
    EXPECT_TRUE(wait_until([&] {
        // find goes on past a folder it cannot read and names the error on standard error, so one
        // failing disk is enough to end the wait.
        return e2e::run("/usr/bin/find", {"."}, {}, m.point).err.find("Input/output error") !=
               std::string::npos;
    }));
    EXPECT_TRUE(m.ok());
    EXPECT_EQ(list_error(m.point + "/0"), 0);
    // Put back, it reads whole again.
    e2e::write_file(c.dir + "/FILES.KOB", files);
    EXPECT_TRUE(wait_until([&] {
        // The same text also means the same order, so the listing must be as it was before the
        // cut.
        const e2e::Result again = e2e::run("/usr/bin/find", {"."}, {}, m.point);
        return again.code == 0 && again.out == before.out;
    }));
}

TEST(Mounted, ManyReadersAtOnce) {
    NEED_FUSE();
    Catalogue c;
    c.random(5000);
    Mounted m(c, {"-o", "descript"});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    const long long files = kobstat_total(c, "  Dateien");
    const long long bytes = kobstat_total(c, SIZE_LABEL);
    struct Seen {
        long long files = 0, bytes = 0, comments = 0, failures = 0;
    };
    // Sized before the threads start and not changed after. Each thread writes its own element
    // alone, so no lock is needed, and the totals are read after every join.
    std::vector<Seen> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // i is captured by value: the loop changes it while the threads already run.
        readers.emplace_back([&, i] {
            std::error_code ec;
            // With an error_code the walk reports a failure without throwing; an exception leaving
            // a thread would end the whole test program.
            for (auto it = fs::recursive_directory_iterator(m.point, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                // DESCRIPT.ION is made by the mount and is no record, so kobstat does not count
                // it.
                if (!it->is_regular_file() || it->path().filename() == "DESCRIPT.ION") {
                    continue;
                }
                ++seen[i].files;
                seen[i].bytes += static_cast<long long>(it->file_size());
                char value[128];
                // The comparison adds 1 for a file that has a comment and 0 for one without.
                seen[i].comments +=
                    ::getxattr(it->path().c_str(), "user.kob.comment", value, sizeof value) >= 0;
            }
            seen[i].failures += ec ? 1 : 0;
        });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    for (const Seen& s : seen) {
        EXPECT_EQ(s.failures, 0);
        EXPECT_EQ(s.files, files);
        EXPECT_EQ(s.bytes, bytes);
        // No total from kobstat is used for the comments, so the readers are compared with the
        // first of them; the check after the loop rules out that all found none.
        EXPECT_EQ(s.comments, seen[0].comments);
    }
    EXPECT_GT(seen[0].comments, 0);
}

TEST(Mounted, FusermountUnmountsAndEndsIt) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    ASSERT_EQ(e2e::run(fusermount3(), {"-u", m.point}, {}, "/").code, 0);
    // An unmount from outside is an orderly end for kobfs, hence exit code 0.
    EXPECT_EQ(m.wait_end(), 0);
    EXPECT_FALSE(is_mounted(m.point));
}

// Review regression: a mount point named in UTF-8 reached libfuse in the
// code page the arguments are decoded to ("failed to access mountpoint").
TEST(Mounted, AMountPointWithAnUmlautInItsName) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    // Changed before Mounted copies it. The constructor made only "mnt", so this folder has to be
    // created here.
    c.point = c.tmp.file("Einhängepunkt");
    fs::create_directories(c.point);
    Mounted m(c, {});
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    EXPECT_TRUE(fs::exists(c.point + "/0/SPIELE/DISK1/README.TXT"));
}

struct Ending {
    int signal;
    bool relative; // the mount point given relative to the working folder
};

class EndingSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingSignal, UnmountsAndEndsIt) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    Mounted m(c, {}, GetParam().relative);
    ASSERT_TRUE(m.ok()) << e2e::read_file(m.errfile);
    ::kill(m.pid, GetParam().signal);
    EXPECT_EQ(m.wait_end(), 0);
    EXPECT_FALSE(is_mounted(m.point)) << e2e::read_file(m.errfile);
    // Standard error must stay empty as well: a complaint about the unmount would fail the test
    // even with exit code 0.
    EXPECT_EQ(e2e::read_file(m.errfile), "");
}

// Review regression: `kobfs -f mnt` then Ctrl+C left the mount behind ("fuse:
// failed to unmount mnt"), since the unmount ran from "/".
INSTANTIATE_TEST_SUITE_P(Mounted, EndingSignal,
                         ::testing::Values(Ending{SIGTERM, false}, Ending{SIGINT, false},
                                           Ending{SIGHUP, false}, Ending{SIGTERM, true},
                                           Ending{SIGINT, true}),
                         [](const auto& info) {
                             // sigabbrev_np gives "TERM" for SIGTERM. The suffix keeps the names
                             // unique, as SIGTERM and SIGINT each occur twice.
                             return std::string(sigabbrev_np(info.param.signal)) +
                                    (info.param.relative ? "_relative_mount_point" : "");
                         });

TEST(Mounted, GoesIntoTheBackgroundOnceMounted) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    // Without -f the command returns while the file system runs on in another process. No Mounted
    // object looks after it, so the test unmounts it itself.
    const e2e::Result r = e2e::run(KOBFS, {c.point}, c.env(), "/");
    ASSERT_EQ(r.code, 0) << r.err;
    // Mounted before the command returned.
    const bool mounted = is_mounted(c.point);
    // Not fatal, so that the unmount below is still reached.
    EXPECT_TRUE(mounted);
    EXPECT_TRUE(fs::exists(c.point + "/0/SPIELE/DISK1/README.TXT"));
    if (mounted) {
        EXPECT_EQ(e2e::run(fusermount3(), {"-u", c.point}, {}, "/").code, 0);
    }
    EXPECT_FALSE(is_mounted(c.point));
}

TEST(Mounted, ARelativeCatalogueDirectoryServesInTheBackground) {
    NEED_FUSE();
    Catalogue c;
    c.describe(SMALL);
    e2e::write_file(c.cfg + "/KOB.CFG", "[KOBDIR]\nKD_KOBVERZ=kat/\n");
    // Started in the temporary folder, where both "mnt" and the "kat/" of KOB.CFG are found. A
    // process going into the background usually changes to "/", from where "kat/" would lead
    // nowhere, so the catalogue must have been located before that.
    const e2e::Result r = e2e::run(KOBFS, {"mnt"}, c.env(), c.tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(c.point + "/0/SPIELE/DISK1/README.TXT"));
    EXPECT_EQ(e2e::run(fusermount3(), {"-u", c.point}, {}, "/").code, 0);
}

struct Word {
    const char* name;
    std::string word;
    std::string starts; // what standard output begins with, in DOS form
};

class GnuWords : public ::testing::TestWithParam<Word> {};

// Without any configuration, as every program of the suite answers them.
TEST_P(GnuWords, AnswerWithoutAConfiguration) {
    e2e::TempDir empty;
    // The configuration folders all point to an empty one, so that no KOB.CFG of the user's can be
    // found.
    const e2e::Result r = e2e::run(KOBFS, {GetParam().word},
                                   {{"KOB", empty.path},
                                    {"KOBTEXT", "dos"},
                                    {"HOME", empty.path},
                                    {"XDG_CONFIG_DIRS", empty.path}},
                                   "/");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // substr cuts at the length of the expected text; a shorter output is taken whole and simply
    // compares unequal.
    EXPECT_EQ(r.out.substr(0, GetParam().starts.size()), GetParam().starts) << r.out;
}

// Review regression: --version named kobfs's version only, not the suite's
// as the other programs do.
INSTANTIATE_TEST_SUITE_P(Words, GnuWords,
                         ::testing::Values(Word{"version", "--version",
                                                "kobfs 1.0 (kobsuite " KOB_SUITE_VERSION ")\r\n"},
                                           Word{"help", "--help",
                                                "Aufruf: kobfs [-p N] [-f] [-o OPTIONEN] EINH\x8e"
                                                "NGEPUNKT\r\n"}),
                         e2e::ByName());

struct Refusal {
    const char* name;
    std::vector<std::string> args; // "MNT" stands for the mount point, "FILE" for a file
    // False leaves KOB.CFG naming a catalogue folder that does not exist.
    bool with_catalogue;
    std::string message; // part of standard error
};

class BeforeTheMount : public ::testing::TestWithParam<Refusal> {};

TEST_P(BeforeTheMount, AnErrorIsExit2OnStandardError) {
    Catalogue c;
    if (GetParam().with_catalogue) {
        c.describe(SMALL);
    }
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        // The paths of the temporary folder exist only once the test runs, while the table is
        // built before, so the words are replaced here.
        args.push_back(a == "MNT" ? c.point : a == "FILE" ? c.cfg + "/KOB.CFG" : a);
    }
    const e2e::Result r = e2e::run(KOBFS, args, c.env(), "/");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(is_mounted(c.point));
    const std::string file = c.cfg + "/KOB.CFG";
    EXPECT_FALSE(is_mounted(file));
    // Normally passed over; should kobfs have mounted on the file after all, the mount is taken
    // away before the temporary folder goes.
    if (is_mounted(file)) {
        e2e::run(fusermount3(), {"-u", file}, {}, "/");
    }
}

// SMALL has partitions 0 and 1, so 5 is a valid number without a partition behind it. The messages
// are given in part, since the full text can hold paths that change from run to run.
INSTANTIATE_TEST_SUITE_P(
    Mounted, BeforeTheMount,
    ::testing::Values(
        Refusal{"unknown option", {"-x", "MNT"}, true, "kobfs: Unbekannte Option"},
        Refusal{"no mount point", {}, true, "kobfs: Es fehlt"},
        Refusal{"partition not there", {"-p", "5", "MNT"}, true, "Partition 5"},
        Refusal{"no catalogue", {"MNT"}, false, "SYS.KOB"},
        Refusal{"mount point missing", {"/nonexistent/kobfs-mnt"}, true, "mount"},
        Refusal{"unknown mount option", {"-o", "nosuchoption", "MNT"}, true, "nosuchoption"},
        // Review regression: mounted on a file, exit 0, and every access
        // failed with EIO.
        Refusal{"mount point a file", {"FILE"}, true, "ist kein Verzeichnis"}),
    e2e::ByName());

} // namespace
