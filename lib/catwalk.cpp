// Whole-catalogue walks that stop at damage instead of ending the program.
#include "lib/catwalk.h"

#include "lib/masks.h"
#include "lib/t_string.h"
#include "platform/files.h"

#include <vector>

namespace catwalk {

namespace {

// Partition 0 has the extension KOB, partition 3 has KO3. The digit is a single character, so the
// number must stay within 0 to 9.
std::string extension(int partition) {
    return partition == 0 ? "KOB" : std::string("KO") + static_cast<char>('0' + partition);
}

// The record size is set here because the mapping knows only bytes; the walks multiply record
// numbers by it to find a record.
bool open_file(kobunit::RECORDFILE& f, const std::string& name, std::size_t recsize) {
    f.name = name;
    f.recsize = recsize;
    f.pos = 0;
    return files::open_mapped(f.map, name) == 0;
}

// The links stay null, so NEXT reads each link from the record itself unless NAMECHAIN adds them
// afterwards.
CURSOR cursor(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, chain::END end) {
    CURSOR c;
    c.walk = chain::START(f, first, link_at, end);
    return c;
}

} // namespace

void SCAN(const std::string& dir, PARTITION (&parts)[KOBPARTINFO_RECORDS]) {
    files::MappedFile info;
    // A missing PARTINFO.KOB is no error: the descriptions stay empty and the partition files are
    // still looked for.
    const bool have_info = files::open_mapped(info, t_string::CAP(dir + "PARTINFO.KOB")) == 0;
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        PARTITION& p = parts[n];
        p.number = n;
        p.BEZEICHNUNG.clear();
        const std::size_t at = static_cast<std::size_t>(n) * KOBPARTINFO_SIZE;
        // Only a record that lies whole inside the file is read, so a short PARTINFO.KOB leaves
        // just the later partitions without a description.
        if (have_info && at + KOBPARTINFO_SIZE <= info.size) {
            p.BEZEICHNUNG = std::string(kobformat::text_view(
                info.data + at + KOBPARTINFO_BEZEICHNUNG_AT, KOBPARTINFO_BEZEICHNUNG_CAP));
        }
        // As the statistics report tells a partition that is not in use.
        p.marked_unused = p.BEZEICHNUNG.compare(0, 3, "***") == 0 &&
                          t_string::SUPCASE(p.BEZEICHNUNG).find("BELEGT") != std::string::npos;
        // Holds until one of the four files cannot be opened; a single missing file is enough to
        // clear it.
        p.BELEGT = true;
        for (const char* stem : {"SYS.", "GROUPS.", "DISKS.", "FILES."}) {
            if (!files::can_open(t_string::CAP(dir + stem + extension(n)))) {
                p.BELEGT = false;
            }
        }
    }
    if (have_info) {
        files::close_mapped(info);
    }
}

bool OPEN(const std::string& dir, PARTITION& p) {
    // Gives up the mappings of an earlier OPEN first, so the same partition can be opened again.
    CLOSE(p);
    const std::string ext = "." + extension(p.number);
    kobunit::RECORDFILE sys;
    // SYS is needed only while its values are copied and is closed before the return; the other
    // three stay mapped for the walks.
    struct {
        kobunit::RECORDFILE& file;
        const char* stem;
        std::size_t recsize;
    } const all[] = {{sys, "SYS", KOBSYS_SIZE},
                     {p.groups, "GROUPS", KOBGROUPS_SIZE},
                     {p.disks, "DISKS", KOBDISKS_SIZE},
                     {p.files, "FILES", KOBFILES_SIZE}};
    for (const auto& f : all) {
        if (!open_file(f.file, t_string::CAP(dir + f.stem + ext), f.recsize)) {
            p.error = f.stem + ext;
            kobunit::CLOSE(sys);
            CLOSE(p);
            return false;
        }
    }
    // Tested before any value is read, since the reads below go straight into the mapped bytes
    // without a check of their own.
    if (sys.map.size < KOBSYS_VALUES * KOBSYS_SIZE) {
        p.error = "SYS" + ext;
        kobunit::CLOSE(sys);
        CLOSE(p);
        return false;
    }
    const unsigned char* v = sys.map.data;
    // Each value is a record of its own in SYS, so its index times the record size is its byte
    // offset.
    p.GROUPSANFANG = kobformat::get_i32(v + KOBSYS_GROUPSANFANG_AT * KOBSYS_SIZE);
    p.DISKSANFANG = kobformat::get_i32(v + KOBSYS_DISKSANFANG_AT * KOBSYS_SIZE);
    p.FILESANFANG = kobformat::get_i32(v + KOBSYS_FILESANFANG_AT * KOBSYS_SIZE);
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        p.FILESABC[i] = kobformat::get_i32(v + (KOBSYS_FILESABC_AT + i) * KOBSYS_SIZE);
    }
    kobunit::CLOSE(sys);
    // The error is cleared only on success. CLOSE leaves it alone, so after a failed OPEN the
    // caller can still show which file it was.
    p.error.clear();
    p.open = true;
    return true;
}

void CLOSE(PARTITION& p) {
    kobunit::CLOSE(p.groups);
    kobunit::CLOSE(p.disks);
    kobunit::CLOSE(p.files);
    p.open = false;
}

bool SHRUNK(const std::string& dir, const PARTITION& p, std::string& which) {
    if (!p.open) {
        return false;
    }
    // The sizes come from a fresh directory listing, since map.size keeps the length at the time
    // of mapping. When the listing fails, nothing is reported as shrunk.
    std::vector<files::DirEntry> entries;
    if (files::list_directory(dir, entries) != 0) {
        return false;
    }
    const std::string ext = "." + extension(p.number);
    const struct {
        const kobunit::RECORDFILE& file;
        std::string name;
    } all[] = {{p.groups, "GROUPS" + ext}, {p.disks, "DISKS" + ext}, {p.files, "FILES" + ext}};
    for (const auto& f : all) {
        for (const files::DirEntry& e : entries) {
            if (e.name == f.name && static_cast<std::size_t>(e.size) < f.file.map.size) {
                which = f.name;
                return true;
            }
        }
    }
    return false;
}

const unsigned char* AT(const kobunit::RECORDFILE& f, std::int32_t n) {
    // The map is tested first, so asking a closed partition for a record gives nullptr.
    return f.map.open ? kobunit::RECORDAT(f, n) : nullptr;
}

CURSOR GROUPCHAIN(PARTITION& p) {
    return cursor(p.groups, p.GROUPSANFANG, KOBGROUPS_NEXT_AT, chain::END::AT_NOT_POSITIVE);
}

CURSOR GROUPDISKS(PARTITION& p, GROUPVIEW g) {
    return cursor(p.disks, g.ERSTEDISK(), KOBDISKS_GRUPPENDISKNEXT_AT, chain::END::AT_NOT_POSITIVE);
}

CURSOR GROUPFILES(PARTITION& p, GROUPVIEW g) {
    // The name, group and disk chains all run through the same FILES records and differ only in
    // the link they follow, so the start and the link offset must belong to the same chain.
    return cursor(p.files, g.ERSTEDATEI(), KOBFILES_GROUPNEXT_AT, chain::END::AT_NOT_POSITIVE);
}

CURSOR DISKFILES(PARTITION& p, DISKVIEW d) {
    return cursor(p.files, d.ERSTEDATEI(), KOBFILES_DISKNEXT_AT, chain::END::AT_NOT_POSITIVE);
}

CURSOR NAMECHAIN(PARTITION& p, const std::vector<std::int32_t>* links) {
    std::int32_t first = p.FILESANFANG;
    if (!masks::FIRSTLETTER.empty()) {
        const auto c = static_cast<unsigned char>(masks::FIRSTLETTER[0]);
        // With first letter M the walk starts at the index entry for M. An entry of 0, or a first
        // character outside A to Z, leaves the start at the head of the whole chain.
        if (c >= 'A' && c <= 'Z' && p.FILESABC[kobformat::abc_index(c)] != 0) {
            first = p.FILESABC[kobformat::abc_index(c)];
        }
    }
    CURSOR c = cursor(p.files, first, KOBFILES_NEXT_AT, chain::END::AT_ZERO);
    // Links are taken only if there is exactly one for each record of the file; step_ahead indexes
    // them with no check beyond the record count. Otherwise the cursor walks without them.
    if (links != nullptr && static_cast<std::int64_t>(links->size()) == c.walk.count) {
        c.links = links;
        c.ahead = first;
    }
    return c;
}

namespace {

// NEXT with the links at hand: the same records, the same checks as the
// chain walker's step, and the records ahead on their way.
const unsigned char* step_ahead(CURSOR& c) {
    chain::WALK& w = c.walk;
    if (w.done) {
        return nullptr;
    }
    const std::vector<std::int32_t>& links = *c.links;
    const kobunit::RECORDFILE& f = *w.file;
    // The first call fetches up to 16 records, the one about to be visited among them; later calls
    // top up by one. A bad link merely stops the fetching here and counts as damage only when the
    // walk itself reaches it.
    while (c.fetched < CURSOR::AHEAD && !chain::ENDS(c.ahead, w.end) && c.ahead > 0 &&
           c.ahead < w.count) {
        const unsigned char* later = f.map.data + static_cast<std::size_t>(c.ahead) * f.recsize;
        __builtin_prefetch(later);
        __builtin_prefetch(later + 64);
        __builtin_prefetch(later + f.recsize - 1);
        c.ahead = links[static_cast<std::size_t>(c.ahead)];
        ++c.fetched;
    }
    // No link leads to record 0, so a file of 5 records allows 4 visits; a fifth means the chain
    // has come round. The range test comes first, so the index below is always within the links.
    if (w.next < 0 || w.next >= w.count || ++w.visited >= w.count) {
        w.failed = true;
        w.done = true;
        return nullptr;
    }
    const unsigned char* rec = f.map.data + static_cast<std::size_t>(w.next) * f.recsize;
    w.record = w.next;
    // The record number has to be saved before next is overwritten. The link comes from memory, so
    // finding the next record does not wait for this one's bytes.
    w.next = links[static_cast<std::size_t>(w.next)];
    w.done = chain::ENDS(w.next, w.end);
    // The count is unsigned and must not go below 0.
    if (c.fetched > 0) {
        --c.fetched;
    }
    return rec;
}

} // namespace

bool NEXT(CURSOR& c, std::int32_t& record, const unsigned char*& bytes) {
    // Both ways leave the file's read position alone.
    bytes = c.links != nullptr ? step_ahead(c) : chain::SIDESTEP(c.walk);
    if (bytes == nullptr) {
        // False alone does not tell the end of a chain from damage; the caller has to look at
        // damaged. The record number keeps its last value.
        c.damaged = c.damaged || c.walk.failed;
        return false;
    }
    record = c.walk.record;
    return true;
}

bool COUNTGROUP(PARTITION& p, GROUPVIEW g, COUNTS& c) {
    // The counts are added to what c already holds, so one COUNTS can sum up several groups if the
    // caller clears it beforehand.
    ++c.groups;
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    CURSOR files = GROUPFILES(p, g);
    while (NEXT(files, rec, bytes)) {
        ++c.files;
        c.bytes += FILEVIEW{bytes}.GROESSE();
    }
    // The disks are counted even when the file chain was damaged.
    CURSOR disks = GROUPDISKS(p, g);
    while (NEXT(disks, rec, bytes)) {
        ++c.disks;
    }
    return !files.damaged && !disks.damaged;
}

const unsigned char* DISKOF(const PARTITION& p, FILEVIEW f) {
    // The disk number is taken from the file record unchecked; AT turns one outside DISKS into
    // nullptr, which callers must test before making a view of it.
    return AT(p.disks, f.DISK());
}

const unsigned char* GROUPOF(const PARTITION& p, DISKVIEW d) {
    return AT(p.groups, d.GRUPPE());
}

bool MATCHES(const PARTITION& p, FILEVIEW f, bool& past_last, bool& damaged) {
    const std::string_view name = f.NAME();
    // Set before the masks are tried, so it is valid for a file that does not match too. With last
    // letter M, a name starting with N sets it. The comparison is unsigned because CP437 umlauts
    // lie above 127 and would otherwise sort before A.
    past_last =
        !masks::LASTLETTER.empty() && !name.empty() &&
        static_cast<unsigned char>(name[0]) > static_cast<unsigned char>(masks::LASTLETTER[0]);
    damaged = false;
    // The name test needs only the file record, so disk and group are not looked up for names that
    // fail it.
    if (!masks::NAMEMATCHES(name)) {
        return false;
    }
    std::string_view kurzname, diskid;
    // Without path masks both texts stay empty and a missing disk or group does not count as
    // damage.
    if (masks::PATHMASKS) {
        const unsigned char* disk = DISKOF(p, f);
        const unsigned char* group = disk != nullptr ? GROUPOF(p, DISKVIEW{disk}) : nullptr;
        if (group == nullptr) {
            damaged = true;
            return false;
        }
        diskid = DISKVIEW{disk}.ID();
        kurzname = GROUPVIEW{group}.KURZNAME();
    }
    std::string_view namepart, extpart;
    masks::SPLITNAME(name, namepart, extpart);
    // The comment is searched only once a mask has matched.
    return masks::ANYMASKMATCHES(namepart, extpart, kurzname, diskid) &&
           masks::SEARCHTEXTSFOUND(f.KOMMENTAR());
}

} // namespace catwalk
