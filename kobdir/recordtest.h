#pragma once
// The lister's record test: the masks and search texts of lib/masks applied
// to the file record the walk has prepared (walk::FILESREC with its name
// parts and its disk and group data).
namespace recordtest {

// Per thread, as the record it judges (see walk::FILESREC).
inline thread_local bool MATCHED = false;

// Hands the lister's masks and search texts to lib/masks and splits them.
void PREPAREMASKS();
// Whether masks::NAMEMATCHES is the whole record test: every mask is a file
// mask and there is no search text.
bool NAMEDECIDES();
// Tests walk::FILESREC (with its disk and group data) against the masks and
// the search texts; sets MATCHED.
void TESTRECORD();
// Mask i (1..masks::MAXMASKS) against the current file: walk::NAMEPART and
// walk::EXTPART, walk::CURKURZNAME or walk::CURDISKID by its kind. The
// record test and the comparison mode both use it.
bool MASKMATCHES(int i);

} // namespace recordtest
