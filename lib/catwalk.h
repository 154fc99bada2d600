#pragma once
// Walks of a whole catalogue for a program that looks at several partitions
// at once and must live through a damaged one: every partition's files are
// opened side by side (not through the access unit's one set), and a walk
// that meets a damaged chain stops and says so instead of ending the
// program. Groups, disks and files along their chains, the name walk of the
// masks (lib/masks) and the numbers the statistics report counts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"

namespace catwalk {

// One partition of the catalogue directory.
struct PARTITION {
    int number = 0;
    std::string BEZEICHNUNG;    // from PARTINFO.KOB; empty when it cannot be read
    bool BELEGT = false;        // its four files are there
    bool marked_unused = false; // described as "***...BELEGT": the report passes it over
    bool open = false;
    std::string error; // the file that could not be opened or read, for a message
    kobunit::RECORDFILE groups, disks, files;
    std::int32_t GROUPSANFANG = 0, DISKSANFANG = 0, FILESANFANG = 0;
    std::int32_t FILESABC[KOBSYS_ABC_LENGTH] = {};
};

// The partitions 0..9 of dir (the catalogue directory as a DOS path prefix):
// their descriptions and whether their files are there. Nothing is opened.
void SCAN(const std::string& dir, PARTITION (&parts)[KOBPARTINFO_RECORDS]);
// Opens the four files of a partition found BELEGT; false, with error set,
// when one cannot be opened or SYS is too short.
bool OPEN(const std::string& dir, PARTITION& p);
void CLOSE(PARTITION& p);
// Whether one of the open partition's files is now shorter than when it was
// mapped (its pages beyond the new end can no longer be read); which names
// it. A file that is gone or was replaced is still the one mapped.
bool SHRUNK(const std::string& dir, const PARTITION& p, std::string& which);

// The record bytes of record n of a file, or nullptr when the file does not
// hold it whole.
const unsigned char* AT(const kobunit::RECORDFILE& f, std::int32_t n);

// A walk along one chain that stops at damage: NEXT gives each record's
// number and bytes in chain order, false at the end; damaged is then set
// when the chain left its file or came round to a record again.
struct CURSOR {
    chain::WALK walk;
    bool damaged = false;
    // With the chain's links read beforehand (LINKS), the cursor finds the
    // records ahead in memory and has their bytes fetched while the caller
    // works: a walk across the whole file then waits for memory once per
    // AHEAD records instead of once per record.
    static constexpr std::size_t AHEAD = 16;
    const std::vector<std::int32_t>* links = nullptr;
    std::int32_t ahead = 0;  // the next record to be fetched
    std::size_t fetched = 0; // records fetched and not yet visited
};
// The chains a cursor follows. Group, disk and per-group chains end as the
// statistics report ends them (at a link not above 0), the name chain as the
// lister ends it (at 0).
CURSOR GROUPCHAIN(PARTITION& p);
CURSOR GROUPDISKS(PARTITION& p, GROUPVIEW g);
CURSOR GROUPFILES(PARTITION& p, GROUPVIEW g);
CURSOR DISKFILES(PARTITION& p, DISKVIEW d);
// The name chain from its first record whose name may match the prepared
// masks (the letter index, as the lister starts); links, when given, are
// the NEXT links of every file record (chain::LINKS), for a faster walk
// along the same records.
CURSOR NAMECHAIN(PARTITION& p, const std::vector<std::int32_t>* links = nullptr);
bool NEXT(CURSOR& c, std::int32_t& record, const unsigned char*& bytes);

// The numbers of one group as the statistics report counts them: its files
// along its file chain (with their sizes), its disks along its disk chain.
struct COUNTS {
    std::int64_t groups = 0, disks = 0, files = 0, bytes = 0;
};
// Counts group g into c (disks, files, bytes; groups grows by 1); false
// when one of its chains is damaged (c then holds what was counted).
bool COUNTGROUP(PARTITION& p, GROUPVIEW g, COUNTS& c);

// The file's disk and that disk's group, nullptr for one the catalogue does
// not hold.
const unsigned char* DISKOF(const PARTITION& p, FILEVIEW f);
const unsigned char* GROUPOF(const PARTITION& p, DISKVIEW d);

// Whether a file of the name chain passes the prepared masks and search
// texts (the lister's record test). past_last is set when the name chain
// can stop after it; damaged when a mask needs the file's disk or group and
// the catalogue does not hold it (the file then does not match).
bool MATCHES(const PARTITION& p, FILEVIEW f, bool& past_last, bool& damaged);

} // namespace catwalk
