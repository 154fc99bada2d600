#pragma once
// The export's walk over the catalogue: for every chosen partition its groups
// along the group chain, each group's disks along their group-disk chain and
// each disk's files along its disk chain, all through the shared chain
// walker, so a damaged chain ends the run with its read error where this
// order meets it. Both exports keep this order, and make their rows on
// other threads than the one that writes them.
//
// WALKDISKS's OUT receives, in walk order:
//   out.OPENING(p)                  before the partition's files are opened
//   out.PARTITION(p, description)   once they are
//   out.GROUP(p, record, group)
//   out.DISK(p, record, disk, group record)
//   out.DAMAGED(walk)               a damaged group or disk chain; the end
//   out.PARTITIONEND(p)
// The files of the last partition stay open until CLOSEFILES, so that
// the records can still be read after the walk. The records are passed
// as views of their bytes in the mapped catalogue, valid for the
// partition's walk: each field is decoded only when a sink asks for it.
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

// The walk down to the disks: the caller walks each disk's files itself,
// later or on other threads. A damaged group or disk chain ends this walk
// with out.DAMAGED(walk) instead of the run, so that the caller can report
// it where the whole walk would have: after the files of the disks before
// it. The progress line is the caller's.
template <class OUT> void WALKDISKS(unsigned chosen, OUT& out) {
    for (int p = 0; p <= 9; ++p) {
        if (!(chosen & (1u << p))) {
            continue;
        }
        out.OPENING(p);
        kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
        kobunit::INITANFANGUNDABC();
        kobunit::OPENKOBFILES();
        kobunit::OPENKOBGROUPS();
        kobunit::OPENKOBDISKS();
        out.PARTITION(p, kobunit::PARTINFO[p].D.BEZEICHNUNG);
        chain::WALK groups =
            chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT);
        while (const unsigned char* g = chain::TRYSTEP(groups)) {
            const GROUPVIEW group{g};
            const std::int32_t group_record = groups.record;
            out.GROUP(p, group_record, group);
            chain::WALK disks =
                chain::START(kobunit::KOBDISKS, group.ERSTEDISK(), KOBDISKS_GRUPPENDISKNEXT_AT);
            while (const unsigned char* d = chain::TRYSTEP(disks)) {
                out.DISK(p, disks.record, DISKVIEW{d}, group_record);
            }
            if (disks.failed) {
                out.DAMAGED(disks);
                return;
            }
        }
        if (groups.failed) {
            out.DAMAGED(groups);
            return;
        }
        out.PARTITIONEND(p);
    }
}

// Closes the files the walk left open.
void CLOSEFILES();

} // namespace walk
