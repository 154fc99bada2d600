/*
 * Takes a read-only snapshot of a regular file, with a stamp that a later look at the same path
 * can be compared with. READWHOLE resolves the path, opens the file once and lets read_once copy
 * it into anonymous memory, up to four times while the stamps before and after the copy differ.
 * STAMPOF takes a stamp without reading any contents. The caller owns the memory and must pass it
 * to RELEASE before reusing the same MappedFile, since READWHOLE overwrites the old pointer.
 */
#include "platform/filecopy.h"

#include "platform/doserror.h"
#include "platform/files_impl.h"
#include "platform/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filecopy {

namespace {

STAMP stamp_of(const struct stat& st) {
    STAMP s;
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.mode = static_cast<std::uint32_t>(st.st_mode);
    return s;
}

// One read of the whole file; false when it changed meanwhile.
bool read_once(int fd, files::MappedFile& into, STAMP& stamp, int& error) {
    // True means the outcome is final, with error telling success from failure; false asks
    // READWHOLE for another attempt.
    struct stat before;
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        error = doserror::ACCESS_DENIED;
        return true;
    }
    const auto size = static_cast<std::size_t>(before.st_size);
    void* data = nullptr;
    // mmap refuses a length of 0, so an empty file skips this and ends up open with null data.
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            error = doserror::DISK_READ;
            return true;
        }
    }
    std::size_t done = 0;
    while (done < size) {
        // The offset is given explicitly, so a new attempt on the same descriptor starts at byte 0
        // again.
        const ssize_t n =
            ::pread(fd, static_cast<char*>(data) + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // shorter now, or unreadable: seen below
        }
        done += static_cast<std::size_t>(n);
    }
    struct stat after;
    // A file that grew still fills size bytes; the second stamp is what shows that the copy may
    // mix two states.
    const bool same = ::fstat(fd, &after) == 0 && stamp_of(after) == stamp_of(before);
    if (done < size || !same) {
        if (data) {
            ::munmap(data, size);
        }
        error = doserror::DISK_READ;
        return same; // a read that fell short of an unchanged file is final
    }
    if (data) {
        ::mprotect(data, size, PROT_READ);
    }
    into.data = static_cast<const unsigned char*>(data);
    into.size = size;
    into.open = true;
    stamp = stamp_of(after);
    error = 0;
    return true;
}

} // namespace

STAMP STAMPOF(std::string_view dos_path) {
    const paths::Resolved r = paths::resolve_existing(dos_path);
    struct stat st;
    if (r.error != 0 || ::stat(r.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return STAMP{};
    }
    return stamp_of(st);
}

int READWHOLE(std::string_view dos_path, files::MappedFile& into, STAMP& stamp) {
    into = files::MappedFile{};
    stamp = STAMP{};
    const paths::Resolved r = paths::resolve_existing(dos_path);
    if (r.error != 0) {
        return r.error;
    }
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; read_once then refuses
    // it as not regular.
    const int fd = ::open(r.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return files::dos_error(errno);
    }
    int error = doserror::DISK_READ;
    // A file being written meanwhile is read again; one that keeps changing
    // is taken as unreadable this time.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (read_once(fd, into, stamp, error)) {
            break;
        }
    }
    ::close(fd);
    return error;
}

void RELEASE(files::MappedFile& into) {
    if (into.data && into.size > 0) {
        ::munmap(const_cast<unsigned char*>(into.data), into.size);
    }
    into = files::MappedFile{};
}

} // namespace filecopy
