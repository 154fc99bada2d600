#pragma once
// What kobview shows, without a terminal: the catalogue's partitions, groups,
// disks and files as lists the user moves through, the search, the
// duplicates, the statistics and the sorting of a list. Work that needs a
// walk of a whole partition (the counting, a search, the duplicates) is done
// in slices by WORK, so that the screen can answer keys between them.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/catwalk.h"

namespace model {

enum class LEVEL { PARTITIONS, GROUPS, DISKS, FILES, FILE, SEARCH, DUPLICATES, STATISTICS };
// NONE is the catalogue's own order (the order of its chains).
enum class SORT { NONE, NAME, SIZE, DATE, COUNT };

// One line of a list: a partition number, or a group, disk or file record.
// n is a partition's, group's or disk's number of files (-1 while not
// counted), a search result's place in the order found, a duplicate's set,
// or in the statistics the partition of a group's line (-1 on a
// partition's own line); bytes is the total size of a partition's, group's
// or disk's files (-1 while not counted). 16 bytes, as a search may list
// every file of the catalogue.
struct ROW {
    std::int32_t record = 0;
    std::int32_t n = -1;
    std::int64_t bytes = -1;
};
static_assert(sizeof(ROW) == 16);

struct VIEW {
    LEVEL level = LEVEL::PARTITIONS;
    int partition = 0;
    std::int32_t group = 0, disk = 0, file = 0; // records the view belongs to
    std::vector<ROW> rows;
    std::size_t cursor = 0, top = 0;
    SORT sort = SORT::NONE;
};

// A group's numbers as the statistics report counts them.
struct GROUPCOUNT {
    std::int32_t record = 0;
    catwalk::COUNTS counts;
    bool counted = false;
};

struct PARTDATA {
    std::vector<GROUPCOUNT> groups; // in the order of the group chain
    // The NEXT link of every file record, read once for the searches.
    std::vector<std::int32_t> links;
    bool read = false; // the group chain has been read
    std::size_t next_to_count = 0;
    catwalk::COUNTS total;
    bool counted = false;
};

// A search: the masks and search texts as kobdir takes them, and the ranges.
struct QUERY {
    std::vector<std::string> masks;            // upper case, as typed
    std::vector<std::string> texts;            // upper case, blanks for the blank substitute
    std::int64_t size_min = -1, size_max = -1; // bytes; -1 open
    std::int32_t date_min = -1, date_max = -1; // YYYYMMDD; -1 open
    std::string error;                         // a word that is none of these
};

inline std::string DIR; // catalogue directory, as a DOS path prefix
inline catwalk::PARTITION PARTS[KOBPARTINFO_RECORDS];
inline PARTDATA DATA[KOBPARTINFO_RECORDS];
inline std::vector<VIEW> STACK; // the views the user went through; back() is shown
inline std::string MESSAGE;     // for the status line (UTF-8), cleared by the next key
inline std::string QUERYTEXT;   // the search as typed (UTF-8)
inline QUERY LASTQUERY;
inline bool SEARCHING = false, SEARCHDAMAGED = false;
inline bool DUPSRUNNING = false;

// Opens the catalogue at dir and shows the partitions, or with partition
// 0..9 that partition's groups. False with MESSAGE set when no partition
// can be opened.
bool START(const std::string& dir, int partition);
VIEW& CURRENT();

// Moving in the current list; the cursor stays on a row.
void MOVE(long delta);
void HOME();
void END();
// Opens the row under the cursor; false when there is nothing below it.
bool ENTER();
// Back to the view before; false at the first one.
bool BACK();
// The next sort key for the current list, and sorting it by it.
void NEXTSORT();
void SORTBY(SORT s);

// Parses a search as typed (words; "/f" search text, "/s" size range,
// "/t" date range, anything else a mask).
QUERY PARSE(const std::string& cp437_text);
// Starts the search in the current partition: a view of its results,
// which WORK fills. A search started while one runs replaces it.
void SEARCH(const QUERY& q);
// From a search result (or a duplicate) to its disk, the cursor on it.
bool JUMPTODISK();
// The next result of the last search, shown on its disk.
bool NEXTMATCH();
// The duplicates of the current partition: files of one name and size on
// more than one disk.
void DUPLICATES();
void STATISTICS();

// Whether WORK has something left, and one slice of it (about budget_us
// microseconds). True when what is shown changed.
bool BUSY();
bool WORK(long budget_us);
// Looks whether an open partition's files have shrunk since they were
// opened: such a partition is closed (what is shown of it goes) and
// MESSAGE says so; it is opened again, as it is now, when next wanted.
// True when something was closed. Called before the catalogue is read on.
bool CHECKSHRUNK();
// Runs WORK until nothing is left (tests, the write-out).
void FINISH();

// Texts of a row for the screen and the write-out, in CP437.
std::string FILENAME(const catwalk::PARTITION& p, std::int32_t record);
std::string DATETEXT(std::int16_t tag, std::int16_t monat, std::int16_t jahr);
std::string SIZETEXT(std::int64_t bytes);
// The record bytes of a row's file, disk or group; nullptr when not held.
const unsigned char* FILEREC(int partition, std::int32_t record);
const unsigned char* DISKREC(int partition, std::int32_t record);
const unsigned char* GROUPREC(int partition, std::int32_t record);
// The counts of a partition's group, or nullptr while it is not counted.
const catwalk::COUNTS* GROUPCOUNTS(int partition, std::int32_t record);
bool ISFILELIST(LEVEL l);

} // namespace model
