// The private temporary file: made new, read back and removed only while
// it is still the file this program made.
#include "platform/files.h"

#include "platform/doserror.h"
#include "platform/files_impl.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// A file this user may treat as its own private file: a regular file of
// its own that no other name leads to.
bool own_plain_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

bool same_file(const struct stat& st, const PrivateId& id) {
    return static_cast<std::uint64_t>(st.st_dev) == id.dev &&
           static_cast<std::uint64_t>(st.st_ino) == id.ino;
}

} // namespace

int create_private_text(TextOut& file, std::string_view dos_path, PrivateId& id, bool beside) {
    file = TextOut{};
    id = PrivateId{};
    const paths::ForCreate target = paths::resolve_for_create(dos_path);
    if (target.error != 0) {
        return target.error;
    }
    int dir = -1;
    struct stat dir_st;
    if (const int error = open_directory(target.dir, dir, dir_st); error != 0) {
        return error;
    }
    std::string name = name_to_create(dir, dir_st, target);
    // O_EXCL never opens what is there, a symbolic link included.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, name.c_str(), flags, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd < 0 && errno == EEXIST) {
        // An old file of ours is replaced by a new one, never written into.
        struct stat old;
        if (::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && own_plain_file(old)) {
            fd = ::unlinkat(dir, name.c_str(), 0) == 0 ? ::openat(dir, name.c_str(), flags, 0600)
                                                       : -1;
            error = fd < 0 ? errno : 0;
        } else if (beside) {
            // Someone else holds the name (in a shared directory anyone may
            // plant it): a file of a new, hidden name beside it takes its
            // place, made the same way.
            error = create_hidden(dir, ".kobdir$$.", fd, name);
            if (error != 0) {
                ::close(dir);
                return error;
            }
        }
    }
    ::close(dir);
    if (fd < 0) {
        return error == EEXIST ? doserror::ACCESS_DENIED : dos_error(error);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return doserror::ACCESS_DENIED;
    }
    // The umask may only have taken bits away; the file is the user's alone.
    ::fchmod(fd, 0600);
    id.dev = static_cast<std::uint64_t>(st.st_dev);
    id.ino = static_cast<std::uint64_t>(st.st_ino);
    file.fd = fd;
    file.path =
        target.dir == "." ? name : target.dir + (target.dir.back() == '/' ? "" : "/") + name;
    return 0;
}

int open_private_text(TextIn& file, const std::string& linux_path, const PrivateId& id) {
    close_text(file);
    int fd = ::open(linux_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP ? doserror::ACCESS_DENIED : dos_error(errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        !same_file(st, id)) {
        ::close(fd);
        return doserror::ACCESS_DENIED;
    }
    return start_text(file, fd, linux_path);
}

int delete_private(const std::string& linux_path, const PrivateId& id) {
    struct stat st;
    if (::lstat(linux_path.c_str(), &st) != 0) {
        return errno == ENOENT ? 0 : dos_error(errno);
    }
    if (!S_ISREG(st.st_mode) || !same_file(st, id)) {
        return doserror::ACCESS_DENIED;
    }
    if (::unlink(linux_path.c_str()) != 0) {
        return dos_error(errno);
    }
    return 0;
}

} // namespace files
