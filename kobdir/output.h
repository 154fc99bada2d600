#pragma once
// The data lines of catalogue files and of comparison entries, and the
// header lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace walk {
struct RECORDSTATE;
}

namespace output {

// One comparison entry: a name from a text file or a directory-search result.
struct ENTRYREC_TYP {
    std::string NAME;       // "NAME.EXT", at most 12 characters
    std::int32_t SIZE = -1; // -1 for an entry from a text file
    std::uint32_t TIME = 0xFFFFFFFFu;
};

inline ENTRYREC_TYP ENTRYREC;
inline std::string ENTRYTEXT;

// A size in whole kilobytes: any remainder counts as a whole kilobyte.
inline std::int64_t KILOBYTES(std::int64_t size) {
    std::int64_t kbytes = size / 1024;
    if (size % 1024 != 0) {
        ++kbytes;
    }
    return kbytes;
}

// The data line of the current catalogue file (walk::FILESREC and its disk
// and group data) in the format of OPTIONS.FORMATMODE, cut to MAXWIDTH.
// Formats /i and /g fetch the disk and group first when no mask did.
std::string FILELINE();
// The data line of the record of s, built in its line buffer (valid until
// the next line is built there); on any thread.
std::string_view FILELINETEXT(walk::RECORDSTATE& s);
// Writes FILELINE() to standard output without ending the line.
void SHOWFILELINE();
void SHOWHEADERLINES();
void WRITEHEADERLINES(files::TextOut& f);
// The line of the current comparison entry (ENTRYREC, ENTRYTEXT), cut to
// MAXWIDTH; SHOWENTRYLINE and WRITEENTRYLINE write it without its line end.
std::string ENTRYLINE();
void SHOWENTRYLINE();
void WRITEENTRYLINE(files::TextOut& f);

} // namespace output
