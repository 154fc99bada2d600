#pragma once
// The walk over a partition's groups: the group chain, and for each group
// its chain of files (their number and sizes) and of disks (their number).
// The groups' own chains are independent of each other; on a large
// catalogue worker threads walk them side by side, while the calling thread
// takes the groups in the order of the group chain.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace groupwalk {

struct COUNTS {
    std::int64_t anzahl = 0, groesse = 0, diskzahl = 0;
};

// Both are called on the calling thread, once for each group in the order
// of the group chain: known gives a group's counts when they are known
// already (its chains are then not walked again), take receives its record
// and counts.
struct VISITOR {
    std::function<bool(COUNTS& counts)> known;
    std::function<void(const unsigned char* grouprec, const COUNTS& counts)> take;
};

// Walks the open partition's groups with threads workers beside the caller
// (0: the caller alone). A damaged chain (a link out of its file, a chain
// that loops) ends the program on the calling thread with the read error of
// its file, where the walks one after the other would meet it: after the
// groups before it have been taken, and a group's files before its disks.
// Every worker has stopped when WALK returns or the program ends.
void WALK(int threads, const VISITOR& visitor);

} // namespace groupwalk
