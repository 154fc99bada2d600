#pragma once
// Masks of the form group\disk\name.ext, the wildcard comparison and the
// test of one file record.
#include <cstdint>
#include <string>
#include <string_view>

namespace masks {

// The most masks and search texts one query gives.
inline constexpr int MAXMASKS = 20;
inline constexpr int MAXSEARCH = 20;

// What a mask names besides the file, in MASKKIND.
inline constexpr std::uint8_t MASK_FILE = 0;  // name.ext
inline constexpr std::uint8_t MASK_DISK = 1;  // disk\name.ext
inline constexpr std::uint8_t MASK_GROUP = 2; // group\\name.ext

// Indexed 1..MAXMASKS, as the masks given to PREPAREMASKS.
inline std::string GROUPMASK[MAXMASKS + 1], DISKMASK[MAXMASKS + 1], NAMEMASK[MAXMASKS + 1],
    EXTMASK[MAXMASKS + 1];
inline std::uint8_t MASKKIND[MAXMASKS + 1] = {};
inline bool PATHMASKS = false;
inline std::string FIRSTLETTER, LASTLETTER;
// How many masks PREPAREMASKS split.
inline int MASKCOUNT = 0;
// The search texts every matched comment must hold: upper case, blanks for
// the blank substitute; indexed 1..SEARCHCOUNT.
inline std::string SEARCHTEXT[MAXSEARCH + 1];
inline int SEARCHCOUNT = 0;

// Splits masks[1..count] into their parts and sets MASKCOUNT, MASKKIND,
// PATHMASKS, FIRSTLETTER and LASTLETTER.
void PREPAREMASKS(const std::string* masks, int count);
// Takes texts[1..count] as the search texts.
void SETSEARCHTEXTS(const std::string* texts, int count);
bool MATCHMASK(std::string_view text, std::string_view mask);
// The two wildcards of a mask.
inline bool is_wildcard(char c) {
    return c == '*' || c == '?';
}
// The parts of a file name before and after its first dot, as views into it.
void SPLITNAME(std::string_view name, std::string_view& namepart, std::string_view& extpart);
// Whether the parts of a file name pass the name and extension parts of at
// least one mask. A record whose name passes none is not matched, whatever
// its disk, group or comment.
bool NAMEMATCHES(std::string_view name);

// The rule of one mask i (1..MAXMASKS) for a file: its name parts, and by
// MASKKIND[i] also its group's short name or its disk's ID (trailing blanks
// removed, upper-cased). Search texts play no part.
bool MASKMATCHES(int i, std::string_view namepart, std::string_view extpart,
                 std::string_view kurzname, std::string_view diskid);
// Whether any of the MASKCOUNT masks passes the file.
bool ANYMASKMATCHES(std::string_view namepart, std::string_view extpart, std::string_view kurzname,
                    std::string_view diskid);
// Whether every search text occurs in the upper-cased comment; true when
// there are none.
bool SEARCHTEXTSFOUND(std::string_view kommentar);

} // namespace masks
