// What the file rooms share (DOS error codes, whole writes, opening to read), probes, deletion.
#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/doserror.h"
#include "platform/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// The system gives ENOENT for a missing file and a missing directory alike. The answer 2 relies on
// resolve_existing having walked the directories first, which reports a missing one as 3 itself.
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
        // A write may take only part: if 4 of 10 bytes go out, the next round offers the 6 from
        // data + 4.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Waits without a time limit; the result is not needed, because the repeated write
            // reports any error.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n == 0) {
            // A write returning 0 leaves errno at an older value, which the caller would take for
            // the reason.
            errno = EIO; // nothing taken and no reason given
        }
        return false;
    }
    return true;
}

void clear_nonblock(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a set, so they are read first and only O_NONBLOCK is
    // taken out.
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

int open_for_reading(std::string_view dos_path, int& fd, struct stat& st, bool wait_for_writer) {
    paths::Resolved r = paths::resolve_existing(dos_path);
    if (r.error != 0) {
        return r.error;
    }
    struct stat before;
    // The type must be known before the open, since only a named pipe is opened blocking here.
    const bool waits =
        wait_for_writer && ::stat(r.path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    do {
        fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC | (waits ? 0 : O_NONBLOCK));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return dos_error(errno);
    }
    // Linux lets a directory be opened with O_RDONLY, so it is refused only here, and fd is reset
    // to keep the caller from using a closed number.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return doserror::ACCESS_DENIED;
    }
    clear_nonblock(fd);
    return 0;
}

bool can_open(std::string_view dos_path) {
    int fd = -1;
    struct stat st;
    // wait_for_writer stays false, so probing a named pipe returns at once.
    if (open_for_reading(dos_path, fd, st) != 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int delete_file(std::string_view dos_path) {
    paths::Resolved r = paths::resolve_existing(dos_path);
    if (r.error != 0) {
        return r.error;
    }
    struct stat st;
    // lstat looks at a symbolic link itself, so a link to a directory is not refused and unlink
    // removes the link alone.
    if (::lstat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return doserror::ACCESS_DENIED;
    }
    if (::unlink(r.path.c_str()) != 0) {
        return dos_error(errno);
    }
    return 0;
}

} // namespace files
