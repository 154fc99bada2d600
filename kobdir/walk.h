#pragma once
// The walks over the file records: the name walk and the fast group and disk
// walks, and the fetching of a file's disk and group.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/kobformat.h"
#include "lib/lanes.h"

namespace walk {

inline bool FASTGROUP = false, FASTDISK = false, WALKEMPTY = false;
inline KOBGROUPS_TYP FASTGROUPREC;
inline KOBDISKS_TYP FASTDISKREC;

// The longest data line any format makes.
inline constexpr std::size_t LINECAP = 1024;

// Everything that the test and the line of one file record work on: the
// current file and its disk and group data, the record it was read from,
// and the line built from it. The main thread's is MAINRECORD, behind the
// names below; a listing that walks on threads hands each worker one of its
// own (lister.cpp), so that no two threads share one.
struct RECORDSTATE {
    KOBFILES_TYP FILESREC;
    std::string NAMEPART, EXTPART;
    std::string CURDISKID, CURKURZNAME, CURABLAGE;
    std::int16_t CURLAUFWERK = 0;
    FILEVIEW current;         // the record taken last, read in place
    bool comment_read = true; // FILESREC.KOMMENTAR holds its comment
    char line[LINECAP];       // the data line being built
};
inline RECORDSTATE MAINRECORD;
inline KOBFILES_TYP& FILESREC = MAINRECORD.FILESREC;
inline std::int32_t NEXTFILE = 0;
inline bool WALKDONE = false;
inline std::string &NAMEPART = MAINRECORD.NAMEPART, &EXTPART = MAINRECORD.EXTPART;
inline std::string &CURDISKID = MAINRECORD.CURDISKID, &CURKURZNAME = MAINRECORD.CURKURZNAME,
                   &CURABLAGE = MAINRECORD.CURABLAGE;
inline std::int16_t& CURLAUFWERK = MAINRECORD.CURLAUFWERK;
// File records read by the current walk. The chain walker ends a chain that
// loops back on itself with the read error of FILES.
inline std::int64_t FILESREAD = 0;

// Module start: no fast walk, nothing read. Tests call it to begin afresh.
void START();
// With FASTMODE > 0 the main flow calls it once after the masks are prepared.
void FASTSEARCH();
// Positions FILES at the first record of the walk, or sets WALKEMPTY.
void FIRSTRECORD();
// Reads the next record of the walk into FILESREC and prepares it; false
// when the walk is over (also at once when WALKEMPTY is set). The stop after
// the current record (LASTLETTER, end of the chain) takes effect at the next
// call, so the caller tests and lists every record this returns.
bool NEXTRECORD();
// The rest of a name walk on threads (chain::LANES), with the record work
// and delivery the caller gives; the walk's own order of landmarks is
// added here. True when the walk is over; false when NEXTRECORD goes on
// from where the threads stopped.
bool LANEWALK(int threads, const chain::LANEWORK& work);
// NEXTRECORD's work on the record it stepped to, on any thread: FILESREC
// and the texts of s from the record's bytes, the disk and group when a mask
// names them. True when the walk ends after this record (its name begins
// past the last letter of the masks).
bool TAKERECORD(RECORDSTATE& s, const unsigned char* rec);
inline bool TAKERECORD(const unsigned char* rec) {
    return TAKERECORD(MAINRECORD, rec);
}
// Whether the disk record at diskpos and its group record can be read, so
// that GETDISKINFO will not end the program.
bool DISKINFOREADABLE(std::int32_t diskpos);
// FILESREC as NEXTRECORD leaves it holds every field but the comment, which
// is read from the record only when this is called (for the comment test;
// the line writers read it in place, KOMMENTARTEXT); it does nothing when
// FILESREC was set otherwise.
void FULLRECORD(RECORDSTATE& s);
inline void FULLRECORD() {
    FULLRECORD(MAINRECORD);
}
// The comment of the current record, for a line: read in place from a
// record that TAKERECORD took and FULLRECORD has not copied, else
// FILESREC.KOMMENTAR. Valid until the next record is taken.
std::string_view KOMMENTARTEXT(const RECORDSTATE& s);
inline std::string_view KOMMENTARTEXT() {
    return KOMMENTARTEXT(MAINRECORD);
}
// FILESREC decoded whole from the bytes of a file record.
void SETFILESREC(const unsigned char* rec);
void GETDISKINFO(std::int32_t diskpos, std::string& diskid, std::string& kurzname,
                 std::string& ablage, std::int16_t& laufwerk);
// NAMEPART and EXTPART of a file name (before and after its first dot).
void SPLITFILENAME(const std::string& name, std::string& namepart, std::string& extpart);
// The same parts as views into the name.
void SPLITNAME(std::string_view name, std::string_view& namepart, std::string_view& extpart);
// Whether a name begins past the last letter of the masks: the name walk
// ends after such a record.
bool PASTLASTLETTER(std::string_view name);

} // namespace walk
