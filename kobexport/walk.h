#pragma once
// The export's walk over the catalogue: the chosen partitions in number
// order, each partition's groups along the group chain, each group's disks
// along their group-disk chain and each disk's files along its disk chain,
// all through the shared chain walker, so a damaged chain ends the walk
// where this order meets it. One cursor walks it for every part of the
// export (CSV, JSON Lines, SQLite and its full-text index): on the main
// thread over the partitions, or, handed to another thread, over the groups
// of the partition opened or the files of one of its disks.
//
// STEP gives, in walk order:
//   OPENING        the next chosen partition, before its files are opened
//   PARTITION      once they are (kobunit's files of the partition)
//   GROUP, DISK, FILE  a record, as the bytes of the mapped catalogue
//   DAMAGED        a damaged chain (damage); the walk is over after it
//   PARTITIONEND   after the partition's last group
//   END            the walk is over
// The files of the last partition stay open until CLOSEFILES, so that the
// records can still be read after the walk. A cursor only reads the open
// files (several may walk them at once, on any thread); the main thread
// opens the next partition only once no other cursor walks the last one.
#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"

#include <cstdint>
#include <string>

namespace walk {

// Partitions chosen: the ones named (bit p of named), else every partition
// whose files are present. Ends the run with the catalogue's error message
// when a named partition or the partition table cannot be read.
unsigned CHOOSE(unsigned named);

// Records in the FILES files of the chosen partitions: what a walk can visit
// at most, for the progress line.
std::int64_t FILERECORDS(unsigned chosen);

// The progress line on standard error, shown only on a terminal and for a
// catalogue that takes more than a moment: the files walked so far, a note
// for a later step (NOTE), cleared by PROGRESSEND.
void PROGRESSSTART(std::int64_t files_at_most);
void PROGRESS(std::int64_t files_done);
void NOTE(const std::string& text);
void PROGRESSEND();

// How far down a cursor goes, and where it started.
enum class LEVEL : std::uint8_t { PARTITIONS, GROUPS, DISKS, FILES };

enum class MET : std::uint8_t { OPENING, PARTITION, GROUP, DISK, FILE, DAMAGED, PARTITIONEND, END };

struct CURSOR {
    unsigned chosen = 0;
    LEVEL top = LEVEL::PARTITIONS; // the walk is over where this chain ends
    LEVEL bottom = LEVEL::FILES;   // it goes no deeper
    LEVEL at = LEVEL::PARTITIONS;  // the chain it walks
    bool over = true;
    bool opened = true; // the partition of OPENING is open
    chain::WALK groups, disks, files;
    // What the last step met: the partition, the records of the group, the
    // disk and the file it stands in, the bytes of the record met.
    int partition = -1;
    std::int32_t group_record = 0, disk_record = 0, file_record = 0;
    const unsigned char* rec = nullptr;
    chain::WALK damage; // of DAMAGED: the chain that is damaged
};

// On the main thread: the chosen partitions down to bottom, each opened as
// the walk comes to it.
CURSOR CATALOGUE(unsigned chosen, LEVEL bottom);
// The partition just opened (kobunit's open files), its groups and below;
// the partition number as given.
CURSOR PARTITION(int p, LEVEL bottom);
// The files of one disk of the partition opened.
CURSOR DISKFILES(const unsigned char* disk);

// The next item of the walk; END, again and again, once it is over.
MET STEP(CURSOR& c);

// Closes the files the walk left open.
void CLOSEFILES();

} // namespace walk
