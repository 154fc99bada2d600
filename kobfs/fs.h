#pragma once
// The file system interface of kobfs: the tree served through libfuse's
// low-level interface, read-only. The only part of kobfs that knows FUSE.
#include <string>
#include <vector>

#include "kobfs/tree.h"

namespace fs {

struct MOUNT {
    tree::SETTINGS settings;
    std::string mountpoint;
    std::vector<std::string> options; // -o options for libfuse, one each
    bool foreground = false;
};

// Mounts, goes into the background unless foreground, serves requests until
// unmounted or told to end by SIGINT, SIGTERM or SIGHUP, and unmounts.
// Returns the exit code: 0 after a clean end, 2 when the mount failed (the
// message is on standard error).
int RUN(const MOUNT& mount);

} // namespace fs
