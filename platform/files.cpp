#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

constexpr std::size_t MAX_LINE = 255;
constexpr std::size_t WRITE_AT = 64 * 1024;
constexpr std::size_t READ_PIECE = 64 * 1024;
// The lines of a pipe kept for reading it again (a template used once per group).
constexpr std::size_t KEEP_MAX = 1024 * 1024;
constexpr char CTRL_Z = 26;

} // namespace

int dos_error(int err) {
    switch (err) {
    case ENOENT:
        return doserror::FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return doserror::PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return doserror::TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return doserror::DISK_WRITE;
    default:
        return doserror::ACCESS_DENIED; // EACCES, EPERM, EISDIR, EROFS, ETXTBSY and the rest
    }
}

bool write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n == 0) {
            errno = EIO; // nothing taken and no reason given
        }
        return false;
    }
    return true;
}

namespace {

void clear_nonblock(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

// Opens a resolved path for reading; a directory is refused as DOS does.
// A named pipe is opened the way cat opens one when wait_for_writer is set:
// the open waits until a writer comes. Otherwise (a probe, a catalogue file)
// the open must not wait for anyone: O_NONBLOCK, and reads block again as
// usual.
int open_for_reading(std::string_view dos_path, int& fd, struct stat& st,
                     bool wait_for_writer = false) {
    paths::Resolved r = paths::resolve_existing(dos_path);
    if (r.error != 0) {
        return r.error;
    }
    struct stat before;
    const bool waits =
        wait_for_writer && ::stat(r.path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    do {
        fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC | (waits ? 0 : O_NONBLOCK));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return dos_error(errno);
    }
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return doserror::ACCESS_DENIED;
    }
    clear_nonblock(fd);
    return 0;
}

// Whether a byte is there to take, reading the next piece when the buffer is
// used up. Nothing from the first Ctrl+Z on is ever taken.
bool more(TextIn& file) {
    if (file.pos < file.buffer.size()) {
        return true;
    }
    if (file.at_end || file.fd < 0) {
        return false;
    }
    file.buffer.resize(READ_PIECE);
    file.pos = 0;
    for (;;) {
        ssize_t n = ::read(file.fd, file.buffer.data(), file.buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.buffer.clear();
            process::fatal_io(doserror::DISK_READ, file.name);
        }
        file.buffer.resize(static_cast<std::size_t>(n));
        break;
    }
    if (file.buffer.empty()) {
        file.at_end = true;
        return false;
    }
    if (const void* z = std::memchr(file.buffer.data(), CTRL_Z, file.buffer.size())) {
        file.buffer.resize(
            static_cast<std::size_t>(static_cast<const char*>(z) - file.buffer.data()));
        file.at_end = true;
    }
    return file.pos < file.buffer.size();
}

void flush_buffer(TextOut& file) {
    if (file.fd < 0 || file.buffer.empty()) {
        return;
    }
    if (!file.failed && !write_all(file.fd, file.buffer.data(), file.buffer.size())) {
        file.failed = true;
    }
    file.buffer.clear();
}

bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                   ? 1
                             : (c >= 0xC2 && c <= 0xDF) ? 2
                             : (c >= 0xE0 && c <= 0xEF) ? 3
                             : (c >= 0xF0 && c <= 0xF4) ? 4
                                                        : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A Linux file name as DOS sees it: CP437, upper case. A name that is no
// UTF-8 is taken as CP437 bytes already.
std::string dos_name(const std::string& linux_name) {
    return cp437::upper(valid_utf8(linux_name) ? cp437::from_utf8(linux_name) : linux_name);
}

bool valid_dos_char(unsigned char c) {
    if (c <= 32 || c == 127) {
        return false;
    }
    static const std::string_view forbidden = "\"*+,./:;<=>?[\\]|";
    return forbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

bool valid_83(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) {
        return false;
    }
    if (dot != std::string::npos && ext.empty()) {
        return false;
    }
    for (unsigned char c : base + ext) {
        if (!valid_dos_char(c)) {
            return false;
        }
    }
    return true;
}

// The characters a short name may keep: blanks and dots go, anything else
// a short name cannot hold becomes "_".
std::string short_part(const std::string& text, std::size_t max) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == max) {
            break;
        }
        if (c == ' ' || c == '.') {
            continue;
        }
        out.push_back(valid_dos_char(c) ? static_cast<char>(c) : '_');
    }
    return out;
}

// The short name of a long name with tail number n: BASE~n.EXT, at most 8
// characters before the dot.
std::string fitted_name(const std::string& name, int n) {
    std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string tail = "~" + std::to_string(n);
    std::size_t keep = std::min<std::size_t>(6, 8 - tail.size());
    std::string out = short_part(base, keep);
    if (out.empty()) {
        out = "_";
    }
    out += tail;
    std::string short_ext = short_part(ext, 3);
    if (!short_ext.empty()) {
        out += "." + short_ext;
    }
    return out;
}

std::uint32_t dos_time(std::time_t mtime) {
    std::tm local{};
    if (!::localtime_r(&mtime, &local)) {
        return (1u << 5 | 1u) << 16;
    }
    int year = local.tm_year + 1900;
    if (year < 1980) {
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00, the earliest DOS time
    }
    if (year > 2107) {
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    }
    std::uint32_t date = static_cast<std::uint32_t>(year - 1980) << 9 |
                         static_cast<std::uint32_t>(local.tm_mon + 1) << 5 |
                         static_cast<std::uint32_t>(local.tm_mday);
    int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
    std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour) << 11 |
                         static_cast<std::uint32_t>(local.tm_min) << 5 |
                         static_cast<std::uint32_t>(seconds / 2);
    return date << 16 | time;
}

} // namespace

int start_text(TextIn& file, int fd, std::string_view name) {
    file.fd = fd;
    file.name = std::string(name);
    file.seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    file.open = true;
    return 0;
}

namespace {

// Mappings closed and not yet taken down (see close_mapped); a few at most,
// since every open takes them down first.
struct KEPTMAP {
    void* data = nullptr;
    std::size_t size = 0;
};
KEPTMAP kept_maps[8];
std::size_t kept_count = 0;

void unmap_kept() {
    for (std::size_t i = 0; i < kept_count; ++i) {
        ::munmap(kept_maps[i].data, kept_maps[i].size);
    }
    kept_count = 0;
}

} // namespace

int open_mapped(MappedFile& file, std::string_view dos_path) {
    unmap_kept();
    file = MappedFile{};
    int fd = -1;
    struct stat st;
    int error = open_for_reading(dos_path, fd, st);
    if (error != 0) {
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return doserror::ACCESS_DENIED;
    }
    if (st.st_size > 0) {
        void* data =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            return dos_error(err);
        }
        file.data = static_cast<const unsigned char*>(data);
        file.size = static_cast<std::size_t>(st.st_size);
        // Reported by its name without the directory, as every read error
        // of a catalogue file is.
        process::guard_mapping(data, file.size, paths::base_name(dos_path));
    }
    ::close(fd);
    file.open = true;
    return 0;
}

void close_mapped(MappedFile& file) {
    if (file.data && file.size > 0) {
        process::unguard_mapping(file.data);
        void* data = const_cast<unsigned char*>(file.data);
        if (kept_count < std::size(kept_maps)) {
            kept_maps[kept_count++] = KEPTMAP{data, file.size};
        } else {
            ::munmap(data, file.size);
        }
    }
    file = MappedFile{};
}

bool can_open(std::string_view dos_path) {
    int fd = -1;
    struct stat st;
    if (open_for_reading(dos_path, fd, st) != 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int open_text(TextIn& file, std::string_view dos_path) {
    close_text(file);
    int fd = -1;
    struct stat st;
    int error = open_for_reading(dos_path, fd, st, true);
    if (error != 0) {
        return error;
    }
    return start_text(file, fd, dos_path);
}

bool read_line(TextIn& file, std::string& line) {
    if (!file.open) {
        return false;
    }
    if (file.replay < file.kept.size()) {
        std::size_t end = file.kept.find('\n', file.replay);
        line.assign(file.kept, file.replay, end - file.replay);
        file.replay = end + 1;
        return true;
    }
    if (!more(file)) {
        return false;
    }
    line.clear();
    while (more(file)) {
        const char* begin = file.buffer.data() + file.pos;
        const std::size_t left = file.buffer.size() - file.pos;
        // The first CR or LF in one pass: a search for each of them alone
        // would read on to the end of the buffer for every line.
        const char* const end = begin + left;
        const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        const std::size_t piece = static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            stop = nullptr;
        }
        if (line.size() < MAX_LINE) {
            line.append(begin, std::min(piece, MAX_LINE - line.size()));
        }
        file.pos += piece;
        if (stop) {
            ++file.pos;
            if (*stop == '\r' && more(file) && file.buffer[file.pos] == '\n') {
                ++file.pos;
            }
            break;
        }
    }
    if (!file.seekable && file.kept_whole) {
        if (file.kept.size() + line.size() + 1 <= KEEP_MAX) {
            file.kept += line;
            file.kept += '\n';
            file.replay = file.kept.size();
        } else {
            file.kept_whole = false;
            file.kept = std::string();
            file.replay = 0;
        }
    }
    return true;
}

void rewind_text(TextIn& file) {
    if (!file.open) {
        return;
    }
    if (!file.seekable) {
        if (!file.kept_whole) {
            process::fatal_io(doserror::DISK_READ, file.name);
        }
        file.replay = 0;
        return;
    }
    if (::lseek(file.fd, 0, SEEK_SET) != 0) {
        process::fatal_io(doserror::DISK_READ, file.name);
    }
    file.buffer.clear();
    file.pos = 0;
    file.at_end = false;
}

void close_text(TextIn& file) {
    if (file.fd >= 0) {
        ::close(file.fd);
    }
    file = TextIn{};
}

namespace {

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

namespace {

// A UTF-8 checker that takes its input in pieces.
struct Utf8Scan {
    int need = 0;             // continuation bytes still to come
    unsigned char low = 0x80; // range of the next continuation byte
    unsigned char high = 0xBF;
    bool valid = true;
    bool non_ascii = false;

    void take(unsigned char c) {
        if (need > 0) {
            if (c < low || c > high) {
                valid = false;
                return;
            }
            --need;
            low = 0x80;
            high = 0xBF;
            return;
        }
        if (c < 0x80) {
            return;
        }
        non_ascii = true;
        // The lead byte sets the range of the first continuation byte, which
        // keeps out overlong forms, surrogates and code points past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            valid = false;
        }
    }
    bool utf8_text() const { return valid && need == 0 && non_ascii; }
};

bool utf8_with_non_ascii(std::string_view text) {
    Utf8Scan scan;
    for (unsigned char c : text) {
        scan.take(c);
        if (!scan.valid) {
            return false;
        }
    }
    return scan.utf8_text();
}

// A line cut at the line limit may end inside a character: that piece goes.
std::string_view without_cut_character(std::string_view line) {
    if (line.size() < MAX_LINE) {
        return line;
    }
    std::size_t lead = line.size();
    std::size_t back = 0;
    while (lead > 0 && back < 4 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++back;
    }
    if (lead == 0) {
        return line;
    }
    const unsigned char c = static_cast<unsigned char>(line[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    const std::size_t present = line.size() - (lead - 1);
    return length > present ? line.substr(0, lead - 1) : line;
}

} // namespace

TextCode text_code(std::string_view dos_path) {
    // A pipe is not opened here: a writer waiting for its reader would take
    // this open for the reader and see it go again.
    const paths::Resolved r = paths::resolve_existing(dos_path);
    struct stat first;
    if (r.error != 0 || ::stat(r.path.c_str(), &first) != 0) {
        return TextCode::cp437;
    }
    if (!S_ISREG(first.st_mode) && !S_ISDIR(first.st_mode)) {
        return TextCode::by_line;
    }
    int fd = -1;
    struct stat st;
    if (open_for_reading(dos_path, fd, st) != 0) {
        return TextCode::cp437;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return TextCode::by_line;
    }
    Utf8Scan scan;
    char buffer[64 * 1024];
    bool reading = true;
    while (reading && scan.valid) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            scan.valid = false; // the read proper reports the error
            break;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t i = 0; i < n && scan.valid; ++i) {
            if (buffer[i] == CTRL_Z) {
                reading = false;
                break;
            }
            scan.take(static_cast<unsigned char>(buffer[i]));
        }
    }
    ::close(fd);
    return scan.utf8_text() ? TextCode::utf8 : TextCode::cp437;
}

std::string decode_line(TextCode code, std::string_view line) {
    if (code == TextCode::cp437) {
        return std::string(line);
    }
    const std::string_view whole = without_cut_character(line);
    if (code == TextCode::by_line && !utf8_with_non_ascii(whole)) {
        return std::string(line);
    }
    return cp437::from_utf8(whole);
}

int delete_file(std::string_view dos_path) {
    paths::Resolved r = paths::resolve_existing(dos_path);
    if (r.error != 0) {
        return r.error;
    }
    struct stat st;
    if (::lstat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return doserror::ACCESS_DENIED;
    }
    if (::unlink(r.path.c_str()) != 0) {
        return dos_error(errno);
    }
    return 0;
}

int list_directory(std::string_view dos_dir, std::vector<DirEntry>& entries) {
    entries.clear();
    std::string dir = ".";
    if (!dos_dir.empty()) {
        paths::Resolved r = paths::resolve_existing(dos_dir);
        if (r.error != 0) {
            return doserror::PATH_NOT_FOUND; // the directory of a search is a path
        }
        dir = r.path;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        int err = errno;
        return err == ENOENT || err == ENOTDIR ? doserror::PATH_NOT_FOUND : dos_error(err);
    }
    struct Found {
        std::string linux_name;
        DirEntry entry;
    };
    std::vector<Found> found;
    std::string prefix = dir.back() == '/' ? dir : dir + "/";
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        struct stat st;
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        DirEntry entry;
        entry.name = dos_name(name);
        entry.size = st.st_size > 2147483647 ? 2147483647 : static_cast<std::int32_t>(st.st_size);
        entry.time = dos_time(st.st_mtime);
        found.push_back(Found{name, entry});
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.linux_name < b.linux_name; });

    // Valid short names keep theirs; a long name takes the first free tail
    // number, so that two long names never end up as one entry. Each stem
    // remembers the number it tried last, so a thousand long names that
    // begin alike cost no more than a thousand that do not.
    std::set<std::string> taken;
    for (const Found& f : found) {
        if (valid_83(f.entry.name)) {
            taken.insert(f.entry.name);
        }
    }
    std::map<std::string, int> next_tail;
    for (Found& f : found) {
        if (valid_83(f.entry.name)) {
            continue;
        }
        const std::string long_name = f.entry.name;
        // The fitted name depends only on this key and the number.
        const std::string key = fitted_name(long_name, 1);
        int& n = next_tail.emplace(key, 1).first->second;
        for (;; ++n) {
            std::string candidate = fitted_name(long_name, n);
            if (taken.insert(candidate).second) {
                f.entry.name = candidate;
                ++n;
                break;
            }
        }
    }
    entries.reserve(found.size());
    for (Found& f : found) {
        entries.push_back(std::move(f.entry));
    }
    return 0;
}

} // namespace files
