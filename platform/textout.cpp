// Text written to a new file that takes the target's place at the close, not before; CR LF lines.
#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/doserror.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

constexpr std::size_t WRITE_AT = 64 * 1024;

void flush_buffer(TextOut& file) {
    if (file.fd < 0 || file.buffer.empty()) {
        return;
    }
    if (!file.failed && !write_all(file.fd, file.buffer.data(), file.buffer.size())) {
        file.failed = true;
    }
    file.buffer.clear();
}

std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A directory that everyone may write to and whose entries only their owners
// may remove: anyone may plant a name there, no one can change another's.
bool shared_directory(const struct stat& dir) {
    return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
}

// The kernel's rule for protected symbolic links: in a shared directory a
// link is followed only when it belongs to the user who follows it or to the
// directory's owner, the only ones who can still change it there.
bool link_may_be_followed(const struct stat& link, const struct stat& dir) {
    return !shared_directory(dir) || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

mode_t umask_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Six characters for a hidden name that nobody can guess ahead.
std::string random_tail() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy at hand: the clock and the process still make the name
        // unlikely, and O_EXCL keeps a guessed one from being used.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                            (static_cast<std::uint64_t>(::getpid()) << 32) ^
                            static_cast<std::uint64_t>(now.tv_sec);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    std::string tail;
    for (unsigned char b : bytes) {
        tail.push_back(letters[b % (sizeof letters - 1)]);
    }
    return tail;
}

constexpr int NAME_TRIES = 100;
constexpr const char* HIDDEN_PREFIX = ".kobtmp.";

// Gives the unnamed file (O_TMPFILE) a name in the directory; never through
// an entry already there (EEXIST). Without the privilege of linking a
// descriptor directly, through its entry in /proc.
int link_unnamed(int fd, int dir, const std::string& name) {
    if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// How what lies under the name is written.
enum class Way {
    replace,         // a new file takes the entry's place (or a free name)
    in_place,        // a device or pipe, written where it is
    in_place_linked, // the same, reached through a symbolic link
};

int classify(int dir, const struct stat& dir_st, const std::string& name, Way& way) {
    way = Way::replace;
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : dos_error(errno);
    }
    bool linked = false;
    if (S_ISLNK(st.st_mode)) {
        if (!link_may_be_followed(st, dir_st)) {
            return doserror::ACCESS_DENIED;
        }
        struct stat to;
        if (::fstatat(dir, name.c_str(), &to, 0) != 0) {
            return 0; // a link to nothing: the new file takes the link's place
        }
        st = to;
        linked = true;
    }
    if (S_ISDIR(st.st_mode)) {
        return doserror::ACCESS_DENIED;
    }
    if (!S_ISREG(st.st_mode)) {
        way = linked ? Way::in_place_linked : Way::in_place;
        return 0;
    }
    // A file without write permission is not overwritten, as on DOS.
    const int flags = AT_EACCESS | (linked ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::faccessat(dir, name.c_str(), W_OK, flags) != 0) {
        return dos_error(errno);
    }
    return 0;
}

// Opens the device or pipe under the name. O_NONBLOCK keeps a pipe without
// reader from hanging the open. What turns out to be a regular file by now is
// not written in place (fd stays -1): it is replaced like any other.
int open_in_place(TextOut& file, bool linked) {
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW);
    const int fd = ::openat(file.dir, file.name.c_str(), flags);
    if (fd < 0) {
        return errno == ELOOP ? doserror::ACCESS_DENIED : dos_error(errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    clear_nonblock(fd);
    file.fd = fd;
    return 0;
}

// The new file, in the target's directory: without a name where the file
// system makes one so (a killed run leaves nothing), else under a hidden
// name that every catchable end of the program removes.
int make_new_file(TextOut& file) {
    int fd = -1;
    // Only where the file can be named later: /proc gives the way to link it.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::openat(file.dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return dos_error(errno);
        }
    }
    if (fd < 0) {
        if (const int error = create_hidden(file.dir, HIDDEN_PREFIX, fd, file.temp); error != 0) {
            return error;
        }
        struct stat made;
        if (::fstat(fd, &made) == 0) {
            const std::string dir = file.path.substr(0, file.path.size() - file.name.size());
            process::remove_at_end(dir + file.temp, made.st_dev, made.st_ino);
        }
    }
    file.fd = fd;
    file.replacing = true;
    return 0;
}

// The new file takes its place: its mode set, then one rename in the
// directory over the entry of the name, whatever that is by now.
int put_in_place(TextOut& file) {
    creation_step("rename");
    mode_t mode = umask_mode();
    struct stat old;
    if (::fstatat(file.dir, file.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && old.st_uid == ::geteuid()) {
        mode = old.st_mode & 0777;
    }
    if (::fchmod(file.fd, mode) != 0) {
        return dos_error(errno);
    }
    if (file.temp.empty()) {
        // A free name takes the file at once; an entry there is replaced
        // from a hidden name, since a link never replaces one.
        int err = link_unnamed(file.fd, file.dir, file.name);
        if (err == 0) {
            return 0;
        }
        for (int i = 0; err == EEXIST && i < NAME_TRIES; ++i) {
            const std::string hidden = HIDDEN_PREFIX + random_tail();
            err = link_unnamed(file.fd, file.dir, hidden);
            if (err == 0) {
                file.temp = hidden;
            }
        }
        if (err != 0) {
            return dos_error(err);
        }
        struct stat made;
        if (::fstat(file.fd, &made) == 0) {
            const std::string dir = file.path.substr(0, file.path.size() - file.name.size());
            process::remove_at_end(dir + file.temp, made.st_dev, made.st_ino);
        }
    }
    if (::renameat(file.dir, file.temp.c_str(), file.dir, file.name.c_str()) != 0) {
        return dos_error(errno);
    }
    file.temp.clear();
    process::remove_at_end(std::string(), 0, 0);
    return 0;
}

// Ends the work on the file's directory: a hidden name still there goes.
void drop_directory(TextOut& file) {
    if (!file.temp.empty()) {
        ::unlinkat(file.dir, file.temp.c_str(), 0);
        process::remove_at_end(std::string(), 0, 0);
    }
    if (file.dir >= 0) {
        ::close(file.dir);
    }
}

} // namespace

int open_directory(const std::string& dir, int& fd, struct stat& st) {
    fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? doserror::PATH_NOT_FOUND : dos_error(errno);
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        return dos_error(err);
    }
    return 0;
}

std::string name_to_create(int dir, const struct stat& dir_st, const paths::ForCreate& target) {
    if (target.other_case.empty() || shared_directory(dir_st)) {
        return target.name;
    }
    struct stat st;
    if (::fstatat(dir, target.other_case.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        return target.other_case;
    }
    return target.name;
}

int create_hidden(int dir, const std::string& prefix, int& fd, std::string& name) {
    // Read and write: a library that writes the file itself reads it too.
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int i = 0; i < NAME_TRIES; ++i) {
        name = prefix + random_tail();
        fd = ::openat(dir, name.c_str(), flags, 0600);
        if (fd >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            name.clear();
            return dos_error(errno);
        }
    }
    name.clear();
    return doserror::ACCESS_DENIED;
}

void creation_step(const char* step) {
    if (process::env("KOB_CREATE_STOP") == step) {
        ::raise(SIGSTOP);
    }
}

int create_text(TextOut& file, std::string_view dos_path) {
    file = TextOut{};
    const paths::ForCreate target = paths::resolve_for_create(dos_path);
    if (target.error != 0) {
        return target.error;
    }
    struct stat dir_st;
    if (const int error = open_directory(target.dir, file.dir, dir_st); error != 0) {
        file = TextOut{};
        return error;
    }
    file.name = name_to_create(file.dir, dir_st, target);
    file.path = join(target.dir, file.name);
    Way way = Way::replace;
    int error = classify(file.dir, dir_st, file.name, way);
    if (error == 0 && way != Way::replace) {
        error = open_in_place(file, way == Way::in_place_linked);
        if (error == 0 && file.fd >= 0) {
            ::close(file.dir);
            file.dir = -1;
            return 0;
        }
    }
    if (error == 0) {
        creation_step("temp");
        error = make_new_file(file);
    }
    if (error != 0) {
        drop_directory(file);
        file = TextOut{};
    }
    return error;
}

int share_descriptor(const TextOut& file) {
    return file.fd < 0 ? -1 : ::fcntl(file.fd, F_DUPFD_CLOEXEC, 3);
}

void write(TextOut& file, std::string_view text) {
    if (file.fd < 0) {
        file.failed = true;
        return;
    }
    // A piece as large as the buffer goes out as it is, without a copy.
    if (file.buffer.empty() && text.size() >= WRITE_AT) {
        if (!file.failed && !write_all(file.fd, text.data(), text.size())) {
            file.failed = true;
        }
        return;
    }
    file.buffer.append(text);
    if (file.buffer.size() >= WRITE_AT) {
        flush_buffer(file);
    }
}

void write_line(TextOut& file, std::string_view text) {
    write(file, text);
    write(file, "\r\n");
}

bool write_failed(const TextOut& file) {
    return file.failed;
}

int close_text(TextOut& file) {
    if (file.fd < 0) {
        file = TextOut{};
        return 0;
    }
    flush_buffer(file);
    int result = file.failed ? doserror::DISK_WRITE : 0;
    if (file.replacing && result == 0) {
        result = put_in_place(file);
    }
    if (::close(file.fd) != 0 && result == 0) {
        result = doserror::DISK_WRITE;
    }
    drop_directory(file);
    file = TextOut{};
    return result;
}

void abandon_text(TextOut& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    drop_directory(file);
    file = TextOut{};
}

} // namespace files
