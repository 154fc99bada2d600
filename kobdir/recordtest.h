#pragma once
// The lister's record test: the masks and search texts of lib/masks applied
// to the file record the walk has prepared (walk::RECORDSTATE: the record
// with its name parts and its disk and group data).
namespace walk {
struct RECORDSTATE;
}

namespace recordtest {

// The verdict of TESTRECORD on the main thread's record.
inline bool MATCHED = false;

// Hands the lister's masks and search texts to lib/masks and splits them.
void PREPAREMASKS();
// Whether masks::NAMEMATCHES is the whole record test: every mask is a file
// mask and there is no search text.
bool NAMEDECIDES();
// Tests the main thread's record (walk::MAINRECORD) against the masks and
// the search texts; sets MATCHED.
void TESTRECORD();
// The same test of the record of s, on any thread; true when it matches.
bool RECORDMATCHES(walk::RECORDSTATE& s);
// Mask i (1..masks::MAXMASKS) against the file of s, or of the main thread:
// its name parts, and its group's short name or disk ID by the mask's kind.
// The record test and the comparison mode both use it.
bool MASKMATCHES(const walk::RECORDSTATE& s, int i);
bool MASKMATCHES(int i);

} // namespace recordtest
