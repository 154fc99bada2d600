#pragma once
// The catalogue as a tree of directories and files, without any file system
// interface: what each path leads to, the names in a directory, the
// attributes of an entry, its extended attributes and (DESCRIPT.ION) its
// bytes.
//
//   /P               a present partition (its digit), or with one partition
//                    chosen its groups at the top
//   /P/GROUP         a group (its short name): its disks, along the group's
//                    disk chain
//   /P/GROUP/DISK    a disk (its ID): its files along the disk's file chain,
//                    the order of the lister's disk walk, and DESCRIPT.ION
//                    when asked for
//
// A catalogue is read into memory of its own one partition at a time, when a
// request first needs that partition, and a directory's entries are made
// when it is first read. A damaged chain (a link out of its file, a loop, a
// back link or up-link that does not mirror it, a record reached twice)
// makes the directory of that chain fail with EIO; everything else stays
// readable. Every function is safe on any thread and returns 0 or an errno
// value; nothing ends the program.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tree {

enum class KIND : std::uint8_t { ROOT, PARTITION, GROUP, DISK, FILE, DESCRIPT };

// An entry: its kind, its partition and its record (the group, disk or file
// record; the disk's for DESCRIPT.ION; 0 for the root and a partition).
struct ID {
    KIND kind = KIND::ROOT;
    std::uint8_t partition = 0;
    std::int32_t record = 0;
    bool operator==(const ID&) const = default;
};

struct SETTINGS {
    std::string kobdir;      // the catalogue directory as a prefix (DOS path)
    int only_partition = -1; // 0..9: that partition's groups at the top
    bool descript = false;   // each disk's directory holds a DESCRIPT.ION
    bool dos_text = false;   // DESCRIPT.ION in CP437 with CR LF, else UTF-8 with LF
};

struct ATTR {
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // seconds since 1970
    std::uint32_t links = 1;
};

struct ENTRY {
    std::string name; // UTF-8
    ID id;
};

struct CATALOGUE;

// The catalogue as it is now: which partitions are present (their four files
// can be opened) and the stamps of its files; nothing is read yet. With a
// chosen partition that is not present, an empty tree.
std::shared_ptr<CATALOGUE> OPEN(const SETTINGS& settings);

// Whether a file of the catalogue has changed (size, time, or another file
// in its place) or a partition has come or gone since OPEN.
bool CHANGED(const CATALOGUE& catalogue);

// Which partitions OPEN found present, as bits.
unsigned PRESENT(const CATALOGUE& catalogue);

// The entries of a directory, from entry number from on, at most count.
int LIST(CATALOGUE& catalogue, ID dir, std::vector<ENTRY>& entries, std::size_t from = 0,
         std::size_t count = static_cast<std::size_t>(-1));
int LOOKUP(CATALOGUE& catalogue, ID dir, std::string_view name, ID& found);
int ATTRIBUTES(CATALOGUE& catalogue, ID id, ATTR& attr);
// Extended attributes, name and value (UTF-8), in a fixed order.
int XATTRS(CATALOGUE& catalogue, ID id, std::vector<std::pair<std::string, std::string>>& xattrs);
// The bytes of a file: DESCRIPT.ION's lines; ENOMEDIUM for a catalogued
// file, whose bytes the catalogue does not hold; EISDIR for a directory.
int CONTENT(CATALOGUE& catalogue, ID id, std::string& bytes);

// Local midnight of a catalogue date, or 0 when it is no date of the
// calendar (years 1 to 9999).
std::int64_t DAYTIME(int day, int month, int year);

} // namespace tree
