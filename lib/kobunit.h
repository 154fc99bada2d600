#pragma once
// The catalogue access unit: catalogue directory and partition, the file
// names built from them, the four record files of a partition, the start
// values and alphabet tables of SYS, and the partition table of PARTINFO.KOB.
#include <cstdint>
#include <string>

#include "lib/kobformat.h"
#include "platform/files.h"

namespace kobunit {

// A record file opened read-only. Records are read from the mapped file, so
// no record costs a system call. Reading at or past the end, or a last record
// the file holds only in part, is the fatal I/O error 100.
struct RECORDFILE {
    files::MappedFile map;
    std::size_t recsize = 0;
    std::int32_t pos = 0; // record number of the next read
    std::string name;     // the file name as given, for error reports
};

struct PARTINFO_ENTRY {
    KOBPARTINFO_TYP D;
    bool BELEGT = false;
};

inline std::string KOBDIR;
inline std::uint8_t KOBPARTITION = 0;
inline RECORDFILE KOBSYS, KOBGROUPS, KOBDISKS, KOBFILES;
inline std::int32_t KOBGROUPSANFANG = 0, KOBDISKSANFANG = 0, KOBFILESANFANG = 0;
inline std::int32_t KOBGROUPSABC[KOBSYS_ABC_LENGTH] = {}, KOBDISKSABC[KOBSYS_ABC_LENGTH] = {},
                    KOBFILESABC[KOBSYS_ABC_LENGTH] = {};
inline PARTINFO_ENTRY PARTINFO[KOBPARTINFO_RECORDS];
inline bool PARTINFREAD = false;

// Module start: partition 0, an empty partition table, nothing read. Every
// program calls it first; tests call it to begin afresh.
void START();

std::string KOBEXTENSION();

// Safe on any thread, for a reader that keeps no unit state: the name of a
// partition's catalogue file under the directory prefix dir ("GROUPS" of
// partition 3: dir + "GROUPS.KO3"), and whether the partition is present,
// its SYS, GROUPS, DISKS and FILES files all opening for reading.
std::string PARTITIONFILE(const std::string& dir, const char* stem, int partition);
bool PARTITIONPRESENT(const std::string& dir, int partition);
void SETKOBPARTITION(std::uint8_t partition);
void SETKOBDIR(const std::string& setdir);

// A file that cannot be opened is a fatal I/O error with the system's code.
void OPENKOBSYS();
void OPENKOBGROUPS();
void OPENKOBDISKS();
void OPENKOBFILES();
void READKOBSYS();
void INITANFANGUNDABC();
void READPARTINFO();

// Record-file operations.
void OPENRECORDS(RECORDFILE& f, const std::string& dos_path, std::size_t recsize);
void SEEK(RECORDFILE& f, std::int32_t record);
// Ends the program with the read error of the file, naming it without its
// directory.
[[noreturn]] void READERROR(const RECORDFILE& f);
// The bytes of the record at the current position; the position moves on.
const unsigned char* READRECORD(RECORDFILE& f);
// The bytes of record n without moving the position: nullptr where
// READRECORD would fail, so a caller on any thread can test first.
const unsigned char* RECORDAT(const RECORDFILE& f, std::int32_t n);
// RECORDAT, where a record the file does not hold is the read error.
const unsigned char* READAT(const RECORDFILE& f, std::int32_t n);
void READ(RECORDFILE& f, KOBGROUPS_TYP& r);
void READ(RECORDFILE& f, KOBDISKS_TYP& r);
void READ(RECORDFILE& f, KOBFILES_TYP& r);
void READ(RECORDFILE& f, KOBPARTINFO_TYP& r);
void CLOSE(RECORDFILE& f);
bool ISOPEN(const RECORDFILE& f);
// Number of whole records in the file.
std::int32_t RECORDCOUNT(const RECORDFILE& f);

} // namespace kobunit
