/*
 * Points standard error at /dev/null and back, with a duplicate of the real descriptor as the
 * token between the two calls.
 */
#include "kobdir/demo/quiet.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quiet {

int begin() {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return -1;
    }
    // Asking for 3 or higher keeps the copy off the standard descriptors.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        if (saved >= 0) {
            ::close(saved);
        }
        ::close(null);
        return -1;
    }
    ::close(null);
    return saved;
}

void end(int saved) {
    if (saved < 0) {
        return;
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}

} // namespace quiet
