#pragma once
// Masks of the form group\disk\name.ext, the wildcard comparison and the
// test of one file record.
#include <cstdint>
#include <string>
#include <string_view>

#include "kobdir/state.h"

namespace masks {

// What a mask names besides the file, in MASKKIND.
inline constexpr std::uint8_t MASK_FILE = 0;  // name.ext
inline constexpr std::uint8_t MASK_DISK = 1;  // disk\name.ext
inline constexpr std::uint8_t MASK_GROUP = 2; // group\\name.ext

// Indexed 1..lister::MAXMASKS, as lister::MASKS.
inline std::string GROUPMASK[lister::MAXMASKS + 1], DISKMASK[lister::MAXMASKS + 1],
    NAMEMASK[lister::MAXMASKS + 1], EXTMASK[lister::MAXMASKS + 1];
inline std::uint8_t MASKKIND[lister::MAXMASKS + 1] = {};
inline bool PATHMASKS = false;
inline std::string FIRSTLETTER, LASTLETTER;
// Per thread, as the record it judges (see walk::FILESREC).
inline thread_local bool MATCHED = false;

// Splits lister::MASKS[1..MASKCOUNT] into their parts and sets MASKKIND,
// PATHMASKS, FIRSTLETTER and LASTLETTER.
void PREPAREMASKS();
bool MATCHMASK(std::string_view text, std::string_view mask);
// The two wildcards of a mask.
inline bool is_wildcard(char c) {
    return c == '*' || c == '?';
}
// Whether the parts of a file name (as walk::SPLITFILENAME makes them) pass
// the name and extension parts of at least one mask. A record whose name
// passes none is not matched, whatever its disk, group or comment.
bool NAMEMATCHES(std::string_view name);
// Whether NAMEMATCHES is the whole record test: every mask is a file mask
// and there is no search text.
bool NAMEDECIDES();
// Tests walk::FILESREC (with its disk and group data) against the masks and
// the search texts; sets MATCHED.
void TESTRECORD();

// The rule of one mask i (1..lister::MAXMASKS) for the current file: walk::NAMEPART and
// walk::EXTPART, and by MASKKIND[i] also walk::CURKURZNAME or walk::CURDISKID
// (trailing blanks removed, upper-cased). Search texts play no part. The
// record test and the comparison mode both use it.
bool MASKMATCHES(int i);
// Whether every search text occurs in the upper-cased comment; true when
// there are none.
bool SEARCHTEXTSFOUND(const std::string& kommentar);

} // namespace masks
