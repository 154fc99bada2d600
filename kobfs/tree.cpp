// The tree over the catalogue: partitions read on first use, directories
// made on first use, every chain checked as it is followed.
#include "kobfs/tree.h"

#include "kobfs/names.h"
#include "lib/chain.h"
#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/cp437.h"
#include "platform/filecopy.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

namespace tree {

namespace {

constexpr int PARTITIONS = KOBPARTINFO_RECORDS;
// The index into this list is also the index into PART::copies and CATALOGUE::stamps. load counts
// on SYS being 0 and the three record files following in the order groups, disks, files.
const char* const STEMS[] = {"SYS", "GROUPS", "DISKS", "FILES"};
constexpr int STEMCOUNT = 4;
const char* const DESCRIPT_NAME = "DESCRIPT.ION";

// One partition's files, copied into memory on first use.
struct PART {
    bool loaded = false;
    int error = 0; // EIO: a file could not be read, or SYS is too short
    // The record files below are given the same maps in load. The bytes are released once, through
    // copies, by the destructor of CATALOGUE.
    files::MappedFile copies[STEMCOUNT];
    kobunit::RECORDFILE groups, disks, files;
    std::int32_t groupsanfang = 0;
};

// The entries of one directory: names back to back, and for each its record
// (a partition's number in the root).
struct DIR {
    // Kept with the cached entry: a directory whose chain was damaged answers with the same error
    // until the catalogue is opened anew.
    int error = 0;
    std::string pool;                // UTF-8 names
    // Names "AB" and "C" give the pool "ABC" and the ends 2 and 3, so entry 1 runs from 2 to 3.
    std::vector<std::uint32_t> ends; // end of entry i's name in pool
    std::vector<std::int32_t> records;
    // Only LOOKUP goes by this order. The entries themselves stay in chain order, which is what
    // the positions given to LIST count.
    std::vector<std::uint32_t> order; // entries in byte order of their names
    KIND child = KIND::FILE;
    bool descript = false; // the last entry is DESCRIPT.ION
    std::size_t size() const { return records.size(); }
    std::string_view name(std::size_t i) const {
        const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(pool).substr(from, ends[i] - from);
    }
};

std::uint64_t key_of(ID id) {
    // The record fills the low 32 bits, the partition starts at bit 32 and the kind at bit 40. The
    // cast to an unsigned record keeps a negative one from spreading its sign bit over the other
    // two fields.
    return (static_cast<std::uint64_t>(id.kind) << 40) |
           (static_cast<std::uint64_t>(id.partition) << 32) | static_cast<std::uint32_t>(id.record);
}

} // namespace

struct CATALOGUE {
    SETTINGS settings;
    unsigned present = 0;
    filecopy::STAMP stamps[PARTITIONS][STEMCOUNT];
    filecopy::STAMP partinfo_stamp;
    std::string descriptions[PARTITIONS]; // CP437
    // The public functions that need parts or dirs take it once, and the helpers run with it held.
    // A helper that took it again would hang, since std::mutex is not recursive.
    std::mutex lock;                      // guards parts and dirs
    PART parts[PARTITIONS];
    std::map<std::uint64_t, DIR> dirs;

    ~CATALOGUE() {
        for (PART& part : parts) {
            for (files::MappedFile& copy : part.copies) {
                filecopy::RELEASE(copy);
            }
        }
    }
};

namespace {

std::string file_name(const CATALOGUE& c, int p, int stem) {
    return kobunit::PARTITIONFILE(c.settings.kobdir, STEMS[stem], p);
}

// The latest change among the partition's four files, cut to whole seconds; 0 when no stamp is
// later than that.
std::int64_t newest(const CATALOGUE& c, int p) {
    std::int64_t ns = 0;
    for (const filecopy::STAMP& s : c.stamps[p]) {
        ns = std::max(ns, s.mtime_ns);
    }
    return ns / 1000000000;
}

// Call with the lock held. The part comes back even when reading failed, so the caller has to test
// error before using the record files.
PART& load(CATALOGUE& c, int p) {
    PART& part = c.parts[p];
    if (part.loaded) {
        return part;
    }
    // Set before reading, so that a failed partition keeps its error and is not read again on
    // every access.
    part.loaded = true;
    // Not kept: CHANGED compares with the stamps OPEN took, so a file changed between OPEN and
    // this first read still counts as changed.
    filecopy::STAMP stamp;
    for (int s = 0; s < STEMCOUNT; ++s) {
        if (filecopy::READWHOLE(file_name(c, p, s), part.copies[s], stamp) != 0) {
            part.error = EIO;
        }
    }
    // The read of groupsanfang below has no bounds check of its own and relies on this one.
    if (part.error == 0 && part.copies[0].size < KOBSYS_VALUES * KOBSYS_SIZE) {
        part.error = EIO; // the start values are not all there
    }
    if (part.error != 0) {
        return part;
    }
    // KOBSYS_GROUPSANFANG_AT counts values, not bytes; each value takes four bytes.
    part.groupsanfang = kobformat::get_i32(part.copies[0].data + 4 * KOBSYS_GROUPSANFANG_AT);
    const std::size_t sizes[] = {KOBGROUPS_SIZE, KOBDISKS_SIZE, KOBFILES_SIZE};
    kobunit::RECORDFILE* files[] = {&part.groups, &part.disks, &part.files};
    // Starts at 1 because SYS holds single values and is no record file; hence the s - 1 for the
    // other two arrays.
    for (int s = 1; s < STEMCOUNT; ++s) {
        files[s - 1]->map = part.copies[s];
        files[s - 1]->recsize = sizes[s - 1];
        files[s - 1]->name = file_name(c, p, s);
    }
    return part;
}

// A chain of one directory: from first along the link at link_at, each
// record's back link at back_at naming the one before it, and (up_at) its
// up-link naming the directory's record. False when the chain is damaged.
bool follow(kobunit::RECORDFILE& f, std::int32_t first, std::size_t link_at, std::size_t back_at,
            std::size_t up_at, std::int32_t up, std::vector<std::int32_t>& records) {
    chain::WALK w = chain::START(f, first, link_at);
    // The first record of a chain must have 0 as its back link.
    std::int32_t prev = 0;
    while (const unsigned char* rec = chain::SIDESTEP(w)) {
        // This also ends loops. In a chain 5, 7, 5 the back link of record 5 had to be 0 the first
        // time and would have to be 7 the second, so it fails. An up_at of 0 means the records
        // have no up-link to check.
        if (kobformat::get_i32(rec + back_at) != prev ||
            (up_at != 0 && kobformat::get_i32(rec + up_at) != up)) {
            return false;
        }
        records.push_back(w.record);
        prev = w.record;
    }
    // SIDESTEP returns null at the regular end and on a failure alike; only w.failed tells them
    // apart. After false, records may hold the part of the chain that was followed.
    return !w.failed;
}

// The names of a directory's records, as CP437 names unique in it.
std::vector<std::string> shown_names(const kobunit::RECORDFILE& f, KIND kind,
                                     const std::vector<std::int32_t>& records, bool descript) {
    // shown[i] belongs to records[i]. dir_of and descript both pair them by index, so no record
    // may be skipped here.
    std::vector<std::string> shown;
    shown.reserve(records.size());
    for (const std::int32_t r : records) {
        const unsigned char* rec = kobunit::RECORDAT(f, r);
        std::string_view text;
        if (kind == KIND::GROUP) {
            text = GROUPVIEW{rec}.KURZNAME();
        } else if (kind == KIND::DISK) {
            text = DISKVIEW{rec}.ID();
        } else {
            text = FILEVIEW{rec}.NAME();
        }
        shown.push_back(names::SHOWN(text));
    }
    if (descript) {
        // With the name reserved, a catalogued file that is itself called DESCRIPT.ION is shown as
        // DESCRIPT~2.ION, and the made entry keeps the plain name.
        names::UNIQUE(shown, {DESCRIPT_NAME});
    } else {
        names::UNIQUE(shown);
    }
    return shown;
}

// The records of the directory dir, in chain order; EIO for a damaged chain.
int records_of(CATALOGUE& c, ID dir, KIND& child, std::vector<std::int32_t>& records) {
    records.clear();
    // Only without a chosen partition does the root hold partitions. With one, it falls through to
    // the switch and lists that partition's groups.
    if (dir.kind == KIND::ROOT && c.settings.only_partition < 0) {
        child = KIND::PARTITION;
        for (int p = 0; p < PARTITIONS; ++p) {
            if (c.present & (1u << p)) {
                records.push_back(p);
            }
        }
        return 0;
    }
    // For the root this is the chosen partition only because the callers have put its number into
    // dir.partition.
    PART& part = load(c, dir.partition);
    if (part.error != 0) {
        return part.error;
    }
    bool whole = false;
    switch (dir.kind) {
    case KIND::ROOT:
    case KIND::PARTITION:
        child = KIND::GROUP;
        // Groups have no up-link, hence the two zeros.
        whole = follow(part.groups, part.groupsanfang, KOBGROUPS_NEXT_AT, KOBGROUPS_PREV_AT, 0, 0,
                       records);
        break;
    case KIND::GROUP:
        child = KIND::DISK;
        // The record of dir is read without a test, here and for a disk below. The callers have
        // made sure of it with exists.
        whole =
            follow(part.disks, GROUPVIEW{kobunit::RECORDAT(part.groups, dir.record)}.ERSTEDISK(),
                   KOBDISKS_GRUPPENDISKNEXT_AT, KOBDISKS_GRUPPENDISKPREV_AT, KOBDISKS_GRUPPE_AT,
                   dir.record, records);
        break;
    case KIND::DISK:
        child = KIND::FILE;
        whole = follow(part.files, DISKVIEW{kobunit::RECORDAT(part.disks, dir.record)}.ERSTEDATEI(),
                       KOBFILES_DISKNEXT_AT, KOBFILES_DISKPREV_AT, KOBFILES_DISK_AT, dir.record,
                       records);
        break;
    default:
        return ENOTDIR;
    }
    return whole ? 0 : EIO;
}

const kobunit::RECORDFILE* file_of(PART& part, KIND kind) {
    switch (kind) {
    case KIND::GROUP:
        return &part.groups;
    case KIND::DISK:
    // DESCRIPT.ION has no record of its own; its ID carries the record of the disk it describes.
    case KIND::DESCRIPT:
        return &part.disks;
    case KIND::FILE:
        return &part.files;
    default:
        return nullptr;
    }
}

// Whether an entry's record is there (its partition read and whole).
bool exists(CATALOGUE& c, ID id) {
    // Comes first because the partition is used below as a shift count and as an array index.
    if (id.partition >= PARTITIONS) {
        return false;
    }
    if (id.kind == KIND::ROOT) {
        return true;
    }
    if (!(c.present & (1u << id.partition))) {
        return false;
    }
    if (id.kind == KIND::PARTITION) {
        // With a chosen partition its groups hang directly under the root, so there is no
        // partition directory to be found.
        return c.settings.only_partition < 0;
    }
    if (id.kind == KIND::DESCRIPT && !c.settings.descript) {
        return false;
    }
    // This may be the first access to the partition and then reads all its files. Once this
    // function has returned true for a group, disk or file, its part is loaded and RECORDAT on
    // that record is not null; later code builds on that.
    PART& part = load(c, id.partition);
    const kobunit::RECORDFILE* f = file_of(part, id.kind);
    return part.error == 0 && f && id.record > 0 && kobunit::RECORDAT(*f, id.record) != nullptr;
}

// The directory's entries, made on first use; nullptr when id is none.
const DIR* dir_of(CATALOGUE& c, ID id) {
    if (id.kind != KIND::ROOT && id.kind != KIND::PARTITION && id.kind != KIND::GROUP &&
        id.kind != KIND::DISK) {
        return nullptr;
    }
    if (!exists(c, id)) {
        return nullptr;
    }
    // One root must give one key, whatever partition number the caller's ID carries.
    if (id.kind == KIND::ROOT) {
        id.partition = c.settings.only_partition < 0
                           ? 0
                           : static_cast<std::uint8_t>(c.settings.only_partition);
    }
    const std::uint64_t key = key_of(id);
    const auto found = c.dirs.find(key);
    if (found != c.dirs.end()) {
        return &found->second;
    }
    // A std::map leaves its elements in place when others are added, and none is erased, so the
    // pointers returned stay valid as long as the catalogue. The entry is made before it is
    // filled, so a failed directory is remembered too, with its error and no entries.
    DIR& d = c.dirs[key];
    std::vector<std::int32_t> records;
    d.error = records_of(c, id, d.child, records);
    if (d.error != 0) {
        return &d;
    }
    std::vector<std::string> shown;
    if (d.child == KIND::PARTITION) {
        for (const std::int32_t p : records) {
            shown.push_back(std::string(1, static_cast<char>('0' + p)));
        }
    } else {
        d.descript = d.child == KIND::FILE && c.settings.descript;
        shown = shown_names(*file_of(c.parts[id.partition], d.child), d.child, records, d.descript);
    }
    // Added after the names were made unique, and last, because child_id knows this entry by its
    // position. Its record is the disk's, which descript needs to find the files.
    if (d.descript) {
        shown.push_back(DESCRIPT_NAME);
        records.push_back(id.record);
    }
    d.records = std::move(records);
    d.ends.reserve(d.records.size());
    for (const std::string& s : shown) {
        // The names were made unique in CP437 and become UTF-8 only here. Sorting has to come
        // after this, since LOOKUP compares with UTF-8 names.
        cp437::append_utf8(d.pool, s);
        d.ends.push_back(static_cast<std::uint32_t>(d.pool.size()));
    }
    d.pool.shrink_to_fit();
    d.order.resize(d.records.size());
    for (std::uint32_t i = 0; i < d.order.size(); ++i) {
        d.order[i] = i;
    }
    // Must use the same comparison as the search in LOOKUP, or names that are there would be
    // missed.
    std::sort(d.order.begin(), d.order.end(),
              [&d](std::uint32_t a, std::uint32_t b) { return d.name(a) < d.name(b); });
    return &d;
}

ID child_id(const DIR& d, ID dir, std::size_t i) {
    ID id;
    id.partition = dir.partition;
    id.record = d.records[i];
    id.kind = d.descript && i + 1 == d.size() ? KIND::DESCRIPT : d.child;
    // In the root, records holds partition numbers. Entry 3 there becomes partition 3 with record
    // 0, where an ordinary entry keeps the partition of its directory.
    if (id.kind == KIND::PARTITION) {
        id.partition = static_cast<std::uint8_t>(id.record);
        id.record = 0;
    }
    return id;
}

// Gives the root one form, so that its partition is the chosen one wherever it is used as an
// index. Other IDs pass unchanged.
ID normal(const CATALOGUE& c, ID id) {
    if (id.kind == KIND::ROOT) {
        id.partition = c.settings.only_partition < 0
                           ? 0
                           : static_cast<std::uint8_t>(c.settings.only_partition);
        id.record = 0;
    }
    return id;
}

std::int64_t disk_time(const unsigned char* disk) {
    return DAYTIME(kobformat::get_i16(disk + KOBDISKS_TAG_AT),
                   kobformat::get_i16(disk + KOBDISKS_MONAT_AT),
                   kobformat::get_i16(disk + KOBDISKS_JAHR_AT));
}

// DESCRIPT.ION of a disk: for each file "NAME COMMENT", as the lister's /d
// writes it, with the name the directory shows.
int descript(CATALOGUE& c, ID disk, std::string& bytes) {
    // The caller holds the lock and has checked the disk with exists. The chain is followed again
    // on each call; the text is not cached.
    bytes.clear();
    std::vector<std::int32_t> records;
    KIND child = KIND::FILE;
    const int error = records_of(c, disk, child, records);
    if (error != 0) {
        return error;
    }
    const kobunit::RECORDFILE& files = c.parts[disk.partition].files;
    // The name DESCRIPT.ION is reserved here as in dir_of. Without that, a file of this name would
    // be listed differently from how the directory shows it.
    const std::vector<std::string> shown = shown_names(files, KIND::FILE, records, true);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string line =
            shown[i] + " " +
            std::string(FILEVIEW{kobunit::RECORDAT(files, records[i])}.KOMMENTAR());
        // DOS text keeps the CP437 bytes and ends lines with CR LF; otherwise the line becomes
        // UTF-8 with a plain LF. The size in ATTRIBUTES depends on this choice.
        if (c.settings.dos_text) {
            bytes += line;
            bytes += "\r\n";
        } else {
            cp437::append_utf8(bytes, line);
            bytes += '\n';
        }
    }
    return 0;
}

// The entries of a directory that can be read (with c.lock held); ENOENT,
// ENOTDIR or the directory's own error otherwise.
int readable(CATALOGUE& c, ID& dir, const DIR*& d) {
    // Written back to the caller's dir, since child_id later takes the partition of the children
    // from it.
    dir = normal(c, dir);
    d = dir_of(c, dir);
    if (d == nullptr) {
        // dir_of gives null both for a missing entry and for one that is no directory; exists
        // tells the two apart.
        return exists(c, dir) ? ENOTDIR : ENOENT;
    }
    return d->error;
}

} // namespace

// Midnight of the day in local time, so the result depends on the time zone. A date that does not
// exist gives 0.
std::int64_t DAYTIME(int day, int month, int year) {
    // February has 29 here so that the leap day passes the first test; the second sorts it out by
    // year. 29.2.2000 is accepted, 29.2.1900 gives 0.
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DAYS[month - 1]) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Leaves it to mktime to find out whether summer time holds on that day; a fixed 0 would shift
    // summer dates by an hour.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// Takes the stamps and the presence flags but reads no partition; that is left to load. A missing
// or unreadable PARTINFO.KOB is no error and leaves the descriptions empty.
std::shared_ptr<CATALOGUE> OPEN(const SETTINGS& settings) {
    auto c = std::make_shared<CATALOGUE>();
    c->settings = settings;
    for (int p = 0; p < PARTITIONS; ++p) {
        if (settings.only_partition >= 0 && p != settings.only_partition) {
            continue;
        }
        for (int s = 0; s < STEMCOUNT; ++s) {
            c->stamps[p][s] = filecopy::STAMPOF(file_name(*c, p, s));
        }
        // Present as for the partition table's flags (the table itself is
        // not needed for it).
        if (kobunit::PARTITIONPRESENT(settings.kobdir, p)) {
            c->present |= 1u << p;
        }
    }
    // The descriptions of the partitions, where the partition table holds them.
    const std::string info = t_string::CAP(settings.kobdir + "PARTINFO.KOB");
    files::MappedFile copy;
    if (filecopy::READWHOLE(info, copy, c->partinfo_stamp) == 0) {
        for (int p = 0; p < PARTITIONS; ++p) {
            const std::size_t at = static_cast<std::size_t>(p) * KOBPARTINFO_SIZE;
            // A table that is too short still serves the partitions whose records are whole; the
            // others keep an empty description.
            if (at + KOBPARTINFO_SIZE <= copy.size) {
                c->descriptions[p] = std::string(kobformat::text_view(
                    copy.data + at + KOBPARTINFO_BEZEICHNUNG_AT, KOBPARTINFO_BEZEICHNUNG_CAP));
            }
        }
    }
    // The descriptions were copied into strings above, so nothing points into the copy any more.
    filecopy::RELEASE(copy);
    return c;
}

// Needs no lock: it reads only the settings and the stamps, which stay as OPEN left them. The
// partitions skipped are the same as in OPEN, as their stamps were not taken.
bool CHANGED(const CATALOGUE& c) {
    for (int p = 0; p < PARTITIONS; ++p) {
        if (c.settings.only_partition >= 0 && p != c.settings.only_partition) {
            continue;
        }
        for (int s = 0; s < STEMCOUNT; ++s) {
            if (!(filecopy::STAMPOF(file_name(c, p, s)) == c.stamps[p][s])) {
                return true;
            }
        }
    }
    return !(filecopy::STAMPOF(t_string::CAP(c.settings.kobdir + "PARTINFO.KOB")) ==
             c.partinfo_stamp);
}

unsigned PRESENT(const CATALOGUE& c) {
    return c.present;
}

int LIST(CATALOGUE& c, ID dir, std::vector<ENTRY>& entries, std::size_t from, std::size_t count) {
    entries.clear();
    std::lock_guard<std::mutex> hold(c.lock);
    const DIR* d = nullptr;
    if (const int error = readable(c, dir, d); error != 0) {
        return error;
    }
    // Keeps any from and count within the directory without wrapping below zero. With 5 entries,
    // from 3 and count 10 give the end 5; from 9 gives the end 9 and so an empty list, not an
    // error.
    const std::size_t end = from + std::min(count, d->size() - std::min(from, d->size()));
    entries.reserve(end - std::min(from, end));
    for (std::size_t i = from; i < end; ++i) {
        entries.push_back(ENTRY{std::string(d->name(i)), child_id(*d, dir, i)});
    }
    return 0;
}

int LOOKUP(CATALOGUE& c, ID dir, std::string_view name, ID& found) {
    std::lock_guard<std::mutex> hold(c.lock);
    const DIR* d = nullptr;
    if (const int error = readable(c, dir, d); error != 0) {
        return error;
    }
    const auto at =
        std::lower_bound(d->order.begin(), d->order.end(), name,
                         [d](std::uint32_t i, std::string_view n) { return d->name(i) < n; });
    // lower_bound finds the first name that is not smaller, which may be a different one. The
    // comparison is byte for byte, so upper and lower case matter; found is left alone when
    // nothing matches.
    if (at == d->order.end() || d->name(*at) != name) {
        return ENOENT;
    }
    found = child_id(*d, dir, *at);
    return 0;
}

int ATTRIBUTES(CATALOGUE& c, ID id, ATTR& attr) {
    attr = ATTR{};
    std::lock_guard<std::mutex> hold(c.lock);
    id = normal(c, id);
    if (!exists(c, id)) {
        return ENOENT;
    }
    switch (id.kind) {
    case KIND::ROOT:
    case KIND::PARTITION:
    case KIND::GROUP: {
        attr.directory = true;
        std::int64_t t = 0;
        for (int p = 0; p < PARTITIONS; ++p) {
            // The root over all partitions takes the latest time of those present; a single
            // partition, a group or the root of a chosen partition takes that of its own
            // partition.
            const bool mine =
                id.kind == KIND::ROOT && c.settings.only_partition < 0 ? true : p == id.partition;
            if ((c.present & (1u << p)) && mine) {
                t = std::max(t, newest(c, p));
            }
        }
        attr.mtime = t;
        // The links of a directory: its own, its entry's, one per subdirectory.
        const DIR* d = dir_of(c, id);
        // A root with three partitions has 5 links. A directory that cannot be read still gets its
        // attributes, with 2 links; the error shows only when it is listed or searched.
        attr.links = 2 + (d && d->error == 0 ? static_cast<std::uint32_t>(d->size()) : 0);
        return 0;
    }
    case KIND::DISK:
        attr.directory = true;
        // A disk holds no subdirectories, so nothing is added for its entries and its chain need
        // not be followed here.
        attr.links = 2;
        attr.mtime = disk_time(kobunit::RECORDAT(c.parts[id.partition].disks, id.record));
        return 0;
    case KIND::FILE: {
        const FILEVIEW f{kobunit::RECORDAT(c.parts[id.partition].files, id.record)};
        // The size in the record is signed; a negative one is shown as 0 instead of turning into a
        // huge unsigned number.
        attr.size = f.GROESSE() < 0 ? 0 : static_cast<std::uint64_t>(f.GROESSE());
        attr.mtime = DAYTIME(f.TAG(), f.MONAT(), f.JAHR());
        return 0;
    }
    case KIND::DESCRIPT: {
        // The whole text is built just to get its length, so that the size agrees with what
        // CONTENT returns.
        std::string bytes;
        const int error = descript(c, ID{KIND::DISK, id.partition, id.record}, bytes);
        attr.size = bytes.size();
        attr.mtime = disk_time(kobunit::RECORDAT(c.parts[id.partition].disks, id.record));
        return error;
    }
    }
    return ENOENT;
}

int XATTRS(CATALOGUE& c, ID id, std::vector<std::pair<std::string, std::string>>& xattrs) {
    xattrs.clear();
    std::lock_guard<std::mutex> hold(c.lock);
    id = normal(c, id);
    if (!exists(c, id)) {
        return ENOENT;
    }
    // An empty value gives no attribute at all rather than an empty one.
    const auto put = [&xattrs](const char* name, std::string_view cp437_value) {
        if (!cp437_value.empty()) {
            xattrs.emplace_back(name, cp437::to_utf8(cp437_value));
        }
    };
    // Only a reference: the records in it are touched just for groups, disks and files, whose
    // partition exists has loaded.
    PART& part = c.parts[id.partition];
    switch (id.kind) {
    case KIND::ROOT:
        // Without a chosen partition the root carries partition 0 merely as a filler, and must not
        // show that partition's description.
        if (c.settings.only_partition >= 0) {
            put("user.kob.description", c.descriptions[id.partition]);
        }
        break;
    case KIND::PARTITION:
        put("user.kob.description", c.descriptions[id.partition]);
        break;
    case KIND::GROUP:
        put("user.kob.name", GROUPVIEW{kobunit::RECORDAT(part.groups, id.record)}.NAME());
        break;
    case KIND::DISK: {
        const DISKVIEW d{kobunit::RECORDAT(part.disks, id.record)};
        put("user.kob.place", d.ABLAGE());
        // Drive 1 becomes "A", as 1 + 64 is its character code; 3 gives "C:".
        const char letter = static_cast<char>(d.LAUFWERK() + 64);
        put("user.kob.drive", t_string::SUPCASE(std::string(1, letter)) + ":");
        break;
    }
    case KIND::FILE:
        put("user.kob.comment", FILEVIEW{kobunit::RECORDAT(part.files, id.record)}.KOMMENTAR());
        break;
    case KIND::DESCRIPT:
        break;
    }
    return 0;
}

int CONTENT(CATALOGUE& c, ID id, std::string& bytes) {
    bytes.clear();
    std::lock_guard<std::mutex> hold(c.lock);
    id = normal(c, id);
    if (!exists(c, id)) {
        return ENOENT;
    }
    if (id.kind == KIND::FILE) {
        // The catalogue knows a file's name, size and date but not its data, so reading one
        // reports a missing medium. Only DESCRIPT.ION has content.
        return ENOMEDIUM;
    }
    if (id.kind != KIND::DESCRIPT) {
        return EISDIR;
    }
    return descript(c, ID{KIND::DISK, id.partition, id.record}, bytes);
}

} // namespace tree
