// The browser's lists, their work in slices, and the search over the masks
// of lib/masks.
#include "kobview/model.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "lib/kobd_cfg.h"
#include "lib/masks.h"
#include "lib/t_string.h"
#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/process.h"

namespace model {

namespace {

// A running search: its walk along the name chain and the ranges it keeps to.
struct SEARCHSTATE {
    catwalk::CURSOR cursor;
    int partition = 0;
    std::size_t view = 0; // index in STACK of the view it fills
    QUERY q;
};
SEARCHSTATE SEARCHRUN;

// The duplicates: the name chain walked once; files of one name come one
// after the other, so only the run of the current name is kept.
struct DUPSTATE {
    catwalk::CURSOR cursor;
    int partition = 0;
    std::size_t view = 0;
    std::string name;
    std::vector<std::int32_t> run; // files of that name, in chain order
    std::int32_t sets = 0;
    bool damaged = false;
};
DUPSTATE DUPRUN;

// The view of the last search's results in STACK, if it is still there.
VIEW* search_view() {
    for (std::size_t i = STACK.size(); i-- > 0;) {
        if (STACK[i].level == LEVEL::SEARCH) {
            return &STACK[i];
        }
    }
    return nullptr;
}

bool valid_partition(int p) {
    return p >= 0 && p < KOBPARTINFO_RECORDS;
}

std::int32_t file_date_key(const unsigned char* rec) {
    const FILEVIEW f{rec};
    return f.JAHR() * 10000 + f.MONAT() * 100 + f.TAG();
}

std::int32_t disk_date_key(const unsigned char* rec) {
    return DISKVIEW{rec}.JAHR() * 10000 + DISKVIEW{rec}.MONAT() * 100 + DISKVIEW{rec}.TAG();
}

// Reads the group chain of a partition once.
void read_groups(int part) {
    PARTDATA& d = DATA[part];
    if (d.read) {
        return;
    }
    d.read = true;
    catwalk::CURSOR c = catwalk::GROUPCHAIN(PARTS[part]);
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    while (catwalk::NEXT(c, rec, bytes)) {
        GROUPCOUNT g;
        g.record = rec;
        d.groups.push_back(g);
    }
    if (c.damaged) {
        MESSAGE = "Gruppenkette von Partition " + std::to_string(part) +
                  " beschädigt; gezeigt wird, was bis dahin lesbar war";
    }
}

// Opens a partition's files on first use; false (with MESSAGE) when it cannot.
bool use_partition(int part) {
    catwalk::PARTITION& p = PARTS[part];
    if (!p.open) {
        if (!p.BELEGT || !catwalk::OPEN(DIR, p)) {
            MESSAGE = "Partition " + std::to_string(part) + " ist nicht lesbar" +
                      (p.error.empty() ? std::string() : " (" + p.error + ")");
            return false;
        }
    }
    read_groups(part);
    return true;
}

void fill_counts(VIEW& v) {
    if (v.level == LEVEL::GROUPS) {
        for (ROW& r : v.rows) {
            if (const catwalk::COUNTS* c = GROUPCOUNTS(v.partition, r.record)) {
                r.n = static_cast<std::int32_t>(c->files);
                r.bytes = c->bytes;
            }
        }
    } else if (v.level == LEVEL::PARTITIONS) {
        for (ROW& r : v.rows) {
            if (DATA[r.record].counted) {
                r.n = static_cast<std::int32_t>(DATA[r.record].total.files);
                r.bytes = DATA[r.record].total.bytes;
            }
        }
    }
}

VIEW partitions_view() {
    VIEW v;
    v.level = LEVEL::PARTITIONS;
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        if (PARTS[n].BELEGT) {
            ROW r;
            r.record = n;
            v.rows.push_back(r);
        }
    }
    fill_counts(v);
    return v;
}

VIEW groups_view(int part) {
    VIEW v;
    v.level = LEVEL::GROUPS;
    v.partition = part;
    for (const GROUPCOUNT& g : DATA[part].groups) {
        ROW r;
        r.record = g.record;
        v.rows.push_back(r);
    }
    fill_counts(v);
    return v;
}

VIEW disks_view(int part, std::int32_t group) {
    VIEW v;
    v.level = LEVEL::DISKS;
    v.partition = part;
    v.group = group;
    catwalk::PARTITION& p = PARTS[part];
    const unsigned char* g = GROUPREC(part, group);
    if (g == nullptr) {
        return v;
    }
    catwalk::CURSOR c = catwalk::GROUPDISKS(p, GROUPVIEW{g});
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    bool damaged = false;
    while (catwalk::NEXT(c, rec, bytes)) {
        ROW r;
        r.record = rec;
        r.n = 0;
        r.bytes = 0;
        catwalk::CURSOR f = catwalk::DISKFILES(p, DISKVIEW{bytes});
        std::int32_t frec = 0;
        const unsigned char* fbytes = nullptr;
        while (catwalk::NEXT(f, frec, fbytes)) {
            ++r.n;
            r.bytes += FILEVIEW{fbytes}.GROESSE();
        }
        damaged = damaged || f.damaged;
        v.rows.push_back(r);
    }
    if (c.damaged || damaged) {
        MESSAGE = "Beschädigte Kette in dieser Gruppe; gezeigt wird, was lesbar war";
    }
    return v;
}

VIEW files_view(int part, std::int32_t disk) {
    VIEW v;
    v.level = LEVEL::FILES;
    v.partition = part;
    v.disk = disk;
    const unsigned char* d = DISKREC(part, disk);
    if (d == nullptr) {
        return v;
    }
    v.group = DISKVIEW{d}.GRUPPE();
    catwalk::CURSOR c = catwalk::DISKFILES(PARTS[part], DISKVIEW{d});
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    while (catwalk::NEXT(c, rec, bytes)) {
        ROW r;
        r.record = rec;
        v.rows.push_back(r);
    }
    if (c.damaged) {
        MESSAGE = "Dateikette dieser Disk beschädigt; gezeigt wird, was lesbar war";
    }
    return v;
}

void push(VIEW v) {
    STACK.push_back(std::move(v));
}

// Keeps the cursor on a row.
void clamp(VIEW& v) {
    if (v.rows.empty()) {
        v.cursor = 0;
        v.top = 0;
        return;
    }
    if (v.cursor >= v.rows.size()) {
        v.cursor = v.rows.size() - 1;
    }
}

// The name of a row for sorting, in CP437.
std::string row_name(const VIEW& v, const ROW& r) {
    switch (v.level) {
    case LEVEL::PARTITIONS:
        return PARTS[r.record].BEZEICHNUNG;
    case LEVEL::GROUPS:
        if (const unsigned char* g = GROUPREC(v.partition, r.record)) {
            return std::string(GROUPVIEW{g}.KURZNAME());
        }
        return std::string();
    case LEVEL::DISKS:
        if (const unsigned char* d = DISKREC(v.partition, r.record)) {
            return std::string(DISKVIEW{d}.ID());
        }
        return std::string();
    default:
        if (const unsigned char* f = FILEREC(v.partition, r.record)) {
            return std::string(FILEVIEW{f}.NAME());
        }
        return std::string();
    }
}

std::int64_t row_size(const VIEW& v, const ROW& r) {
    if (ISFILELIST(v.level)) {
        const unsigned char* f = FILEREC(v.partition, r.record);
        return f != nullptr ? FILEVIEW{f}.GROESSE() : 0;
    }
    return r.bytes;
}

std::int64_t row_date(const VIEW& v, const ROW& r) {
    if (ISFILELIST(v.level)) {
        const unsigned char* f = FILEREC(v.partition, r.record);
        return f != nullptr ? file_date_key(f) : 0;
    }
    if (v.level == LEVEL::DISKS) {
        const unsigned char* d = DISKREC(v.partition, r.record);
        return d != nullptr ? disk_date_key(d) : 0;
    }
    return 0;
}

bool in_ranges(const QUERY& q, FILEVIEW f) {
    const std::int64_t size = f.GROESSE();
    const std::int32_t date = file_date_key(f.rec);
    return (q.size_min < 0 || size >= q.size_min) && (q.size_max < 0 || size <= q.size_max) &&
           (q.date_min < 0 || date >= q.date_min) && (q.date_max < 0 || date <= q.date_max);
}

// Sets up lib/masks for a query as the lister does for its command line.
void prepare_masks(const QUERY& q) {
    std::string list[masks::MAXMASKS + 1];
    int count = 0;
    for (const std::string& m : q.masks) {
        if (count < masks::MAXMASKS) {
            list[++count] = m;
        }
    }
    if (count == 0) {
        list[++count] = "*.*";
    }
    masks::PREPAREMASKS(list, count);
    std::string texts[masks::MAXSEARCH + 1];
    int n = 0;
    for (const std::string& t : q.texts) {
        if (n < masks::MAXSEARCH) {
            texts[++n] = t;
        }
    }
    masks::SETSEARCHTEXTS(texts, n);
}

// One slice of counting: the next group not yet counted, in any partition
// that is open.
bool count_slice() {
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        PARTDATA& d = DATA[n];
        if (!PARTS[n].open || d.counted) {
            continue;
        }
        if (d.next_to_count < d.groups.size()) {
            GROUPCOUNT& g = d.groups[d.next_to_count++];
            const unsigned char* rec = GROUPREC(n, g.record);
            if (rec != nullptr && !catwalk::COUNTGROUP(PARTS[n], GROUPVIEW{rec}, g.counts)) {
                // The short name is catalogue text (CP437), the message UTF-8.
                MESSAGE = "Beschädigte Kette in Gruppe " +
                          cp437::to_utf8(t_string::RTRIM(std::string(GROUPVIEW{rec}.KURZNAME()))) +
                          "; ihre Zahlen reichen bis zur Stelle des Schadens";
            }
            g.counted = true;
            d.total.groups += 1;
            d.total.disks += g.counts.disks;
            d.total.files += g.counts.files;
            d.total.bytes += g.counts.bytes;
        }
        if (d.next_to_count >= d.groups.size()) {
            d.counted = true;
        }
        for (VIEW& v : STACK) {
            fill_counts(v);
        }
        return true;
    }
    return false;
}

bool search_slice(std::chrono::steady_clock::time_point until) {
    VIEW& v = STACK[SEARCHRUN.view];
    const catwalk::PARTITION& p = PARTS[SEARCHRUN.partition];
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    for (int k = 0;; ++k) {
        if ((k & 255) == 255 && std::chrono::steady_clock::now() >= until) {
            return true;
        }
        if (!catwalk::NEXT(SEARCHRUN.cursor, rec, bytes)) {
            break;
        }
        bool past_last = false, damaged = false;
        const FILEVIEW f{bytes};
        if (catwalk::MATCHES(p, f, past_last, damaged) && in_ranges(SEARCHRUN.q, f)) {
            ROW r;
            r.record = rec;
            r.n = static_cast<std::int32_t>(v.rows.size());
            v.rows.push_back(r);
        }
        SEARCHDAMAGED = SEARCHDAMAGED || damaged;
        if (past_last) {
            break;
        }
    }
    SEARCHING = false;
    if (SEARCHRUN.cursor.damaged || SEARCHDAMAGED) {
        SEARCHDAMAGED = true;
        MESSAGE = "Beschädigter Katalog: die Suche zeigt, was bis zum Schaden lesbar war";
    }
    if (v.sort != SORT::NONE) {
        const SORT s = v.sort;
        v.sort = SORT::NONE;
        const std::size_t index = SEARCHRUN.view;
        if (index + 1 == STACK.size()) {
            SORTBY(s);
        }
    }
    return true;
}

// A run of files of one name: those of equal size on more than one disk
// make a set each.
void close_run() {
    DUPSTATE& d = DUPRUN;
    if (d.run.size() < 2) {
        d.run.clear();
        return;
    }
    std::vector<std::int32_t> run = d.run;
    d.run.clear();
    std::stable_sort(run.begin(), run.end(), [&](std::int32_t a, std::int32_t b) {
        return FILEVIEW{FILEREC(d.partition, a)}.GROESSE() <
               FILEVIEW{FILEREC(d.partition, b)}.GROESSE();
    });
    VIEW& v = STACK[d.view];
    for (std::size_t i = 0; i < run.size();) {
        const std::int32_t size = FILEVIEW{FILEREC(d.partition, run[i])}.GROESSE();
        std::size_t j = i;
        std::vector<std::int32_t> disks;
        while (j < run.size() && FILEVIEW{FILEREC(d.partition, run[j])}.GROESSE() == size) {
            const std::int32_t disk = FILEVIEW{FILEREC(d.partition, run[j])}.DISK();
            if (std::find(disks.begin(), disks.end(), disk) == disks.end()) {
                disks.push_back(disk);
            }
            ++j;
        }
        if (disks.size() > 1) {
            ++d.sets;
            for (std::size_t k = i; k < j; ++k) {
                ROW r;
                r.record = run[k];
                r.n = d.sets;
                v.rows.push_back(r);
            }
        }
        i = j;
    }
}

bool dups_slice(std::chrono::steady_clock::time_point until) {
    DUPSTATE& d = DUPRUN;
    std::int32_t rec = 0;
    const unsigned char* bytes = nullptr;
    for (int k = 0;; ++k) {
        if ((k & 255) == 255 && std::chrono::steady_clock::now() >= until) {
            return true;
        }
        if (!catwalk::NEXT(d.cursor, rec, bytes)) {
            break;
        }
        const std::string_view name = FILEVIEW{bytes}.NAME();
        if (name != d.name) {
            close_run();
            d.name.assign(name);
        }
        d.run.push_back(rec);
    }
    close_run();
    DUPSRUNNING = false;
    if (d.cursor.damaged) {
        MESSAGE = "Dateikette beschädigt: die Duplikate reichen bis zur Stelle des Schadens";
    }
    return true;
}

// A number with an optional unit k or M (1024, 1048576); -1 when it is none.
std::int64_t parse_size(const std::string& t) {
    if (t.empty()) {
        return -1;
    }
    std::int64_t v = 0;
    std::size_t i = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        if (v > (std::int64_t(1) << 40)) {
            return -1;
        }
    }
    if (i == 0) {
        return -1;
    }
    if (i + 1 == t.size() && (t[i] == 'K' || t[i] == 'M')) {
        return v * (t[i] == 'K' ? 1024 : 1048576);
    }
    return i == t.size() ? v : -1;
}

// A date DD.MM.YYYY, MM.YYYY or YYYY as YYYYMMDD; the open end of a range
// takes the first or last day. -1 when it is none.
std::int32_t parse_date(const std::string& t, bool upper) {
    std::vector<int> parts;
    std::size_t i = 0;
    while (i <= t.size()) {
        std::size_t j = t.find('.', i);
        if (j == std::string::npos) {
            j = t.size();
        }
        const std::string piece = t.substr(i, j - i);
        if (piece.empty() || piece.size() > 4 ||
            piece.find_first_not_of("0123456789") != std::string::npos) {
            return -1;
        }
        parts.push_back(std::stoi(piece));
        i = j + 1;
    }
    if (parts.empty() || parts.size() > 3) {
        return -1;
    }
    const int year = parts.back();
    const int month = parts.size() >= 2 ? parts[parts.size() - 2] : (upper ? 12 : 1);
    const int day = parts.size() == 3 ? parts[0] : (upper ? 31 : 1);
    return year * 10000 + month * 100 + day;
}

} // namespace

bool ISFILELIST(LEVEL l) {
    return l == LEVEL::FILES || l == LEVEL::SEARCH || l == LEVEL::DUPLICATES;
}

const unsigned char* FILEREC(int partition, std::int32_t record) {
    return valid_partition(partition) ? catwalk::AT(PARTS[partition].files, record) : nullptr;
}

const unsigned char* DISKREC(int partition, std::int32_t record) {
    return valid_partition(partition) ? catwalk::AT(PARTS[partition].disks, record) : nullptr;
}

const unsigned char* GROUPREC(int partition, std::int32_t record) {
    return valid_partition(partition) ? catwalk::AT(PARTS[partition].groups, record) : nullptr;
}

const catwalk::COUNTS* GROUPCOUNTS(int partition, std::int32_t record) {
    for (const GROUPCOUNT& g : DATA[partition].groups) {
        if (g.record == record) {
            return g.counted ? &g.counts : nullptr;
        }
    }
    return nullptr;
}

std::string DATETEXT(std::int16_t tag, std::int16_t monat, std::int16_t jahr) {
    std::string month = t_string::FSTR(monat, 2);
    if (!month.empty() && month[0] == ' ') {
        month[0] = '0';
    }
    std::string day = t_string::FSTR(tag, 2);
    if (!day.empty() && day[0] == ' ') {
        day[0] = '0';
    }
    return day + "." + month + "." + t_string::FSTR(jahr, 4);
}

std::string SIZETEXT(std::int64_t bytes) {
    if (bytes < 0) {
        return "...";
    }
    // Digits in groups of three, as a reader takes in large sizes at a glance.
    std::string digits = std::to_string(bytes);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, '.');
    }
    return digits;
}

bool START(const std::string& dir, int partition) {
    DIR = dir;
    STACK.clear();
    MESSAGE.clear();
    SEARCHING = DUPSRUNNING = SEARCHDAMAGED = false;
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        catwalk::CLOSE(PARTS[n]);
        DATA[n] = PARTDATA{};
    }
    catwalk::SCAN(dir, PARTS);
    push(partitions_view());
    if (CURRENT().rows.empty()) {
        MESSAGE = "Im Katalogverzeichnis ist keine Partition vollständig vorhanden";
        return false;
    }
    if (valid_partition(partition)) {
        if (!PARTS[partition].BELEGT) {
            MESSAGE = "Partition " + std::to_string(partition) + " ist nicht vorhanden";
            return false;
        }
        if (!use_partition(partition)) {
            return false;
        }
        for (std::size_t i = 0; i < CURRENT().rows.size(); ++i) {
            if (CURRENT().rows[i].record == partition) {
                CURRENT().cursor = i;
            }
        }
        push(groups_view(partition));
        return true;
    }
    // The partitions' numbers are counted from the start.
    for (const ROW& r : CURRENT().rows) {
        use_partition(r.record);
    }
    return true;
}

VIEW& CURRENT() {
    return STACK.back();
}

void MOVE(long delta) {
    VIEW& v = CURRENT();
    if (v.rows.empty()) {
        return;
    }
    const long last = static_cast<long>(v.rows.size()) - 1;
    long at = static_cast<long>(v.cursor) + delta;
    at = at < 0 ? 0 : at > last ? last : at;
    v.cursor = static_cast<std::size_t>(at);
}

void HOME() {
    CURRENT().cursor = 0;
}

void END() {
    VIEW& v = CURRENT();
    v.cursor = v.rows.empty() ? 0 : v.rows.size() - 1;
}

bool ENTER() {
    VIEW& v = CURRENT();
    if (v.rows.empty()) {
        return false;
    }
    const ROW r = v.rows[v.cursor];
    // A group's line of the statistics names its partition itself.
    const int part = v.level == LEVEL::STATISTICS ? r.n : v.partition;
    switch (v.level) {
    case LEVEL::PARTITIONS:
        if (!use_partition(r.record)) {
            return false;
        }
        push(groups_view(r.record));
        return true;
    case LEVEL::GROUPS:
    case LEVEL::STATISTICS:
        if (v.level == LEVEL::STATISTICS && r.n < 0) {
            return false; // a partition's line
        }
        push(disks_view(part, r.record));
        CURRENT().partition = part;
        return true;
    case LEVEL::DISKS:
        push(files_view(part, r.record));
        return true;
    case LEVEL::FILES: {
        VIEW f;
        f.level = LEVEL::FILE;
        f.partition = part;
        f.file = r.record;
        f.disk = v.disk;
        f.group = v.group;
        push(f);
        return true;
    }
    case LEVEL::SEARCH:
    case LEVEL::DUPLICATES:
        return JUMPTODISK();
    case LEVEL::FILE:
        return false;
    }
    return false;
}

bool BACK() {
    if (STACK.size() <= 1) {
        return false;
    }
    const std::size_t leaving = STACK.size() - 1;
    if (SEARCHING && SEARCHRUN.view == leaving) {
        SEARCHING = false;
    }
    if (DUPSRUNNING && DUPRUN.view == leaving) {
        DUPSRUNNING = false;
    }
    STACK.pop_back();
    clamp(CURRENT());
    return true;
}

void NEXTSORT() {
    VIEW& v = CURRENT();
    SORT next = SORT::NONE;
    switch (v.sort) {
    case SORT::NONE:
        next = SORT::NAME;
        break;
    case SORT::NAME:
        next = SORT::SIZE;
        break;
    case SORT::SIZE:
        next = v.level == LEVEL::GROUPS || v.level == LEVEL::PARTITIONS ? SORT::COUNT : SORT::DATE;
        break;
    case SORT::DATE:
        next = v.level == LEVEL::DISKS ? SORT::COUNT : SORT::NONE;
        break;
    case SORT::COUNT:
        next = SORT::NONE;
        break;
    }
    SORTBY(next);
}

namespace {

// Back to the catalogue's order: the view is read again, a search's results
// put back in the order they were found. False for a level without one.
bool catalogue_order(VIEW& v) {
    VIEW fresh;
    switch (v.level) {
    case LEVEL::PARTITIONS:
        fresh = partitions_view();
        break;
    case LEVEL::GROUPS:
        fresh = groups_view(v.partition);
        break;
    case LEVEL::DISKS:
        fresh = disks_view(v.partition, v.group);
        break;
    case LEVEL::FILES:
        fresh = files_view(v.partition, v.disk);
        break;
    case LEVEL::SEARCH:
        // The results in the order they were found, in place.
        std::sort(v.rows.begin(), v.rows.end(),
                  [](const ROW& a, const ROW& b) { return a.n < b.n; });
        fresh.rows = std::move(v.rows);
        break;
    default:
        return false;
    }
    v.rows = std::move(fresh.rows);
    return true;
}

// A search may hold every file of the catalogue: its rows are sorted in
// place, each key read from the record when compared, ties in the order
// found, so that sorting takes no memory per file.
void sort_search(VIEW& v, SORT s) {
    const int part = v.partition;
    std::sort(v.rows.begin(), v.rows.end(), [&](const ROW& a, const ROW& b) {
        const unsigned char* ra = FILEREC(part, a.record);
        const unsigned char* rb = FILEREC(part, b.record);
        if (ra != nullptr && rb != nullptr) {
            const FILEVIEW fa{ra}, fb{rb};
            if (s == SORT::NAME) {
                const int c = fa.NAME().compare(fb.NAME());
                if (c != 0) {
                    return c < 0;
                }
            } else {
                const std::int64_t ka = s == SORT::SIZE ? fa.GROESSE() : file_date_key(ra);
                const std::int64_t kb = s == SORT::SIZE ? fb.GROESSE() : file_date_key(rb);
                if (ka != kb) {
                    return ka > kb;
                }
            }
        }
        return a.n < b.n;
    });
}

// The rows in the order of the sorted keys (key, place in the rows).
template <class KEY> std::vector<ROW> rows_in_order(const VIEW& v, const KEY& keys) {
    std::vector<ROW> rows;
    rows.reserve(v.rows.size());
    for (const auto& k : keys) {
        rows.push_back(v.rows[k.second]);
    }
    return rows;
}

// The short lists of groups, disks and a disk's files: keys taken once,
// then sorted.
void sort_short_list(VIEW& v, SORT s) {
    if (s == SORT::NAME) {
        std::vector<std::pair<std::string, std::size_t>> named;
        named.reserve(v.rows.size());
        for (std::size_t i = 0; i < v.rows.size(); ++i) {
            named.emplace_back(row_name(v, v.rows[i]), i);
        }
        std::stable_sort(named.begin(), named.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        v.rows = rows_in_order(v, named);
        return;
    }
    std::vector<std::pair<std::int64_t, std::size_t>> numeric;
    numeric.reserve(v.rows.size());
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        const ROW& r = v.rows[i];
        const std::int64_t key = s == SORT::SIZE   ? row_size(v, r)
                                 : s == SORT::DATE ? row_date(v, r)
                                                   : r.n;
        numeric.emplace_back(key, i);
    }
    // Sizes, dates and counts largest first, as ncdu shows them.
    std::stable_sort(numeric.begin(), numeric.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    v.rows = rows_in_order(v, numeric);
}

} // namespace

void SORTBY(SORT s) {
    VIEW& v = CURRENT();
    if (v.level == LEVEL::FILE || v.level == LEVEL::STATISTICS || v.level == LEVEL::DUPLICATES) {
        return;
    }
    // The row under the cursor stays under it.
    const std::int32_t at = v.rows.empty() ? 0 : v.rows[v.cursor].record;
    v.sort = s;
    if (s == SORT::NONE) {
        if (!catalogue_order(v)) {
            return;
        }
    } else if (v.level == LEVEL::SEARCH) {
        sort_search(v, s);
    } else {
        sort_short_list(v, s);
    }
    fill_counts(v);
    v.cursor = 0;
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        if (v.rows[i].record == at) {
            v.cursor = i;
            break;
        }
    }
}

QUERY PARSE(const std::string& text) {
    QUERY q;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') {
            ++j;
        }
        if (j == i) {
            break;
        }
        // Words are upper-cased as the lister's command line is.
        const std::string word = t_string::SUPCASE(text.substr(i, j - i));
        i = j;
        if (word.size() >= 2 && (word[0] == '/' || word[0] == '-') && word[1] == 'F') {
            std::string t = word.substr(2, 80);
            std::replace(t.begin(), t.end(), kobd_cfg::SPACECHAR, ' ');
            q.texts.push_back(t);
        } else if (word.size() >= 2 && (word[0] == '/' || word[0] == '-') &&
                   (word[1] == 'S' || word[1] == 'T')) {
            const std::string range = word.substr(2);
            const std::size_t dash = range.find('-');
            const std::string from = dash == std::string::npos ? range : range.substr(0, dash);
            const std::string to = dash == std::string::npos ? range : range.substr(dash + 1);
            bool ok = !range.empty();
            if (word[1] == 'S') {
                q.size_min = from.empty() ? -1 : parse_size(from);
                q.size_max = to.empty() ? -1 : parse_size(to);
                ok = ok && (from.empty() || q.size_min >= 0) && (to.empty() || q.size_max >= 0);
            } else {
                q.date_min = from.empty() ? -1 : parse_date(from, false);
                q.date_max = to.empty() ? -1 : parse_date(to, true);
                ok = ok && (from.empty() || q.date_min >= 0) && (to.empty() || q.date_max >= 0);
            }
            if (!ok && q.error.empty()) {
                q.error = word;
            }
        } else {
            q.masks.push_back(word);
        }
    }
    return q;
}

void SEARCH(const QUERY& q) {
    int part = CURRENT().partition;
    if (CURRENT().level == LEVEL::PARTITIONS && !CURRENT().rows.empty()) {
        part = CURRENT().rows[CURRENT().cursor].record;
    }
    // A search replaces the view of the one before it.
    if (CURRENT().level == LEVEL::SEARCH) {
        STACK.pop_back();
    }
    SEARCHING = false;
    if (!use_partition(part)) {
        return;
    }
    LASTQUERY = q;
    VIEW v;
    v.level = LEVEL::SEARCH;
    v.partition = part;
    // Room for every file at once: the rows never move while they grow, so
    // a search that finds them all holds 16 bytes per file and never twice
    // that (untouched room costs no memory until it is written).
    v.rows.reserve(static_cast<std::size_t>(kobunit::RECORDCOUNT(PARTS[part].files)));
    push(std::move(v));
    prepare_masks(q);
    SEARCHRUN = SEARCHSTATE{};
    SEARCHRUN.partition = part;
    SEARCHRUN.view = STACK.size() - 1;
    SEARCHRUN.q = q;
    // The links cost one pass over FILES, once; every search after that
    // walks the chain with the records ahead already on their way.
    if (DATA[part].links.empty()) {
        DATA[part].links = chain::LINKS(PARTS[part].files, KOBFILES_NEXT_AT);
    }
    SEARCHRUN.cursor = catwalk::NAMECHAIN(PARTS[part], &DATA[part].links);
    SEARCHDAMAGED = false;
    SEARCHING = true;
}

bool JUMPTODISK() {
    VIEW& v = CURRENT();
    if (!ISFILELIST(v.level) || v.rows.empty()) {
        return false;
    }
    const int part = v.partition;
    const std::int32_t file = v.rows[v.cursor].record;
    const unsigned char* f = FILEREC(part, file);
    if (f == nullptr || DISKREC(part, FILEVIEW{f}.DISK()) == nullptr) {
        MESSAGE = "Die Disk dieser Datei ist im Katalog nicht lesbar";
        return false;
    }
    push(files_view(part, FILEVIEW{f}.DISK()));
    for (std::size_t i = 0; i < CURRENT().rows.size(); ++i) {
        if (CURRENT().rows[i].record == file) {
            CURRENT().cursor = i;
        }
    }
    return true;
}

bool NEXTMATCH() {
    VIEW* s = search_view();
    if (s == nullptr) {
        MESSAGE = "Noch keine Suche";
        return false;
    }
    if (s->cursor + 1 >= s->rows.size()) {
        MESSAGE = "Kein weiterer Treffer";
        return false;
    }
    ++s->cursor;
    if (&CURRENT() == s) {
        return true;
    }
    // A disk view reached from a result gives way to the next result's.
    while (&CURRENT() != s) {
        STACK.pop_back();
    }
    return JUMPTODISK();
}

void DUPLICATES() {
    int part = CURRENT().partition;
    if (CURRENT().level == LEVEL::PARTITIONS && !CURRENT().rows.empty()) {
        part = CURRENT().rows[CURRENT().cursor].record;
    }
    if (!use_partition(part)) {
        return;
    }
    VIEW v;
    v.level = LEVEL::DUPLICATES;
    v.partition = part;
    push(v);
    DUPRUN = DUPSTATE{};
    DUPRUN.partition = part;
    DUPRUN.view = STACK.size() - 1;
    // The whole name chain, from its start.
    DUPRUN.cursor.walk = chain::START(PARTS[part].files, PARTS[part].FILESANFANG, KOBFILES_NEXT_AT,
                                      chain::END::AT_ZERO);
    DUPSRUNNING = true;
}

void STATISTICS() {
    VIEW v;
    v.level = LEVEL::STATISTICS;
    v.partition = CURRENT().partition;
    // One line per partition the statistics report evaluates, then one per
    // group of it; a partition described as not in use is passed over, as
    // the report passes it over.
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        if (!PARTS[n].BELEGT || PARTS[n].marked_unused || !use_partition(n)) {
            continue;
        }
        ROW head;
        head.record = n;
        head.n = -1;
        v.rows.push_back(head);
        for (const GROUPCOUNT& g : DATA[n].groups) {
            ROW r;
            r.record = g.record;
            r.n = n; // the partition of a group's line
            v.rows.push_back(r);
        }
    }
    push(v);
}

bool BUSY() {
    if (SEARCHING || DUPSRUNNING) {
        return true;
    }
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        if (PARTS[n].open && !DATA[n].counted) {
            return true;
        }
    }
    return false;
}

namespace {

bool work_slice(std::chrono::steady_clock::time_point until) {
    // What the user waits for comes first: the search, the duplicates, then
    // the numbers.
    if (SEARCHING) {
        return search_slice(until);
    }
    if (DUPSRUNNING) {
        return dups_slice(until);
    }
    bool changed = false;
    while (count_slice()) {
        changed = true;
        if (std::chrono::steady_clock::now() >= until) {
            break;
        }
    }
    return changed;
}

} // namespace

bool WORK(long budget_us) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(budget_us);
    bool changed = false;
    // A file that shrinks between the last look (CHECKSHRUNK) and a read of
    // the slice faults at that read: the slice ends there, and the partition
    // is closed as when the shrink is seen beforehand. Each slice adds a
    // row or a count only after reading its record whole.
    auto slice = [&] { changed = work_slice(until); };
    if (const char* fault = process::guarded(slice)) {
        if (!CHECKSHRUNK()) {
            // Not a file that is shorter now: nothing is known to be safe.
            process::fatal_io(doserror::DISK_READ, fault);
        }
        return true;
    }
    return changed;
}

bool CHECKSHRUNK() {
    bool closed = false;
    for (int n = 0; n < KOBPARTINFO_RECORDS; ++n) {
        std::string which;
        if (!catwalk::SHRUNK(DIR, PARTS[n], which)) {
            continue;
        }
        catwalk::CLOSE(PARTS[n]);
        DATA[n] = PARTDATA{};
        closed = true;
        MESSAGE = which + " ist kleiner geworden, seit kobview es las: Partition " +
                  std::to_string(n) + " ist geschlossen und wird beim nächsten Öffnen neu gelesen";
        // Nothing shown of it may be read again.
        if (SEARCHING && SEARCHRUN.partition == n) {
            SEARCHING = false;
        }
        if (DUPSRUNNING && DUPRUN.partition == n) {
            DUPSRUNNING = false;
        }
        std::size_t keep = 1;
        while (keep < STACK.size() && STACK[keep].partition != n) {
            ++keep;
        }
        STACK.resize(keep);
        // A search or the duplicates of another partition may have filled a
        // view above the dropped ones: it is gone too.
        if (SEARCHING && SEARCHRUN.view >= STACK.size()) {
            SEARCHING = false;
        }
        if (DUPSRUNNING && DUPRUN.view >= STACK.size()) {
            DUPSRUNNING = false;
        }
        if (STACK.size() == 1) {
            STACK[0] = partitions_view();
        }
    }
    return closed;
}

void FINISH() {
    while (BUSY()) {
        WORK(1000000);
    }
}

std::string FILENAME(const catwalk::PARTITION& p, std::int32_t record) {
    const unsigned char* f = catwalk::AT(p.files, record);
    return f != nullptr ? std::string(FILEVIEW{f}.NAME()) : std::string("?");
}

} // namespace model
