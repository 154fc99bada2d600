#pragma once
// A catalogue file read whole into memory of the program's own, for a reader
// that serves requests for a long time (kobfs): a file that shrinks or is
// rewritten later can never fault under a reader, as a mapping of the file
// itself would (SIGBUS). Its stamp tells whether the file has changed since.
// Safe on any thread; nothing here ends the program.
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace filecopy {

// What identifies one state of a file: which file a path names, its size
// and modification time, and its permissions (whether it can be opened).
struct STAMP {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t size = -1; // -1: the file could not be opened
    std::int64_t mtime_ns = 0;
    std::uint32_t mode = 0;
    bool operator==(const STAMP&) const = default;
};

// The stamp of the file a DOS path names now (size -1 when it cannot be
// opened or is no regular file).
STAMP STAMPOF(std::string_view dos_path);

// Reads the file into an anonymous mapping of its own, described by into
// (data, size, open) as a mapped file is, and gives the stamp of the bytes
// read. A file that changes while it is read is read again (a few times at
// most). 0, or the DOS error code of the open (2, 3, 5) or of the read (100).
int READWHOLE(std::string_view dos_path, files::MappedFile& into, STAMP& stamp);

// Gives back what READWHOLE took; into is closed afterwards.
void RELEASE(files::MappedFile& into);

} // namespace filecopy
