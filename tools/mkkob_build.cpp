// The writer of the catalogue files. Records are stored in the order of the
// model (record 1 is the first group, disk or file); the chains link them in
// ascending byte order of their keys, the way the catalogue program keeps
// them, so that readers cannot get by with reading the records in turn.
#include "tools/mkkob.h"

#include "lib/kobformat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <tuple>

namespace mkkob {

namespace {

// A 1.44 MB floppy: what ANZAHLFREI counts down from.
constexpr std::int64_t DISK_BYTES = 1457664;
constexpr std::int16_t CLUSTER = 512;

void fill_garbage(unsigned char* p, std::size_t n, Rng& rng) {
    std::size_t i = 0;
    while (i < n) {
        std::uint64_t v = rng.next();
        for (int k = 0; k < 8 && i < n; ++k, ++i) {
            unsigned char b = static_cast<unsigned char>(v >> (8 * k));
            p[i] = b ? b : 0xA5;
        }
    }
}

// Indices 0..n-1 stably sorted by key: equal keys keep the order of the model.
template <class Key> std::vector<std::int32_t> chain_order(std::size_t n, Key key) {
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    return order;
}

// Alphabet table of a chain given in chain order (model indices): entry i is
// the record of the first key that begins with the letter 64 + i.
template <class Key>
void alphabet(const std::vector<std::int32_t>& order, Key key, std::int32_t* table) {
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        table[i] = 0;
    }
    for (std::int32_t idx : order) {
        const std::string& k = key(idx);
        if (k.empty()) {
            continue;
        }
        const int letter = static_cast<unsigned char>(k[0]) - 64;
        if (letter >= 1 && letter <= 26 && table[letter] == 0) {
            table[letter] = idx + 1;
        }
    }
}

bool write_bytes(const std::string& path, const std::string& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
    }
    if (!out) {
        error = path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

std::string extension(int p) {
    return p == 0 ? ".KOB" : std::string(".KO") + static_cast<char>('0' + p);
}

// The chains of one partition, as record numbers (model index + 1, 0 for none).
struct Links {
    std::vector<std::int32_t> group_order, disk_order, file_order;
    std::vector<std::int32_t> g_prev, g_next, g_first_disk, g_first_file;
    std::vector<std::int32_t> d_prev, d_next, d_gprev, d_gnext, d_first_file;
    std::vector<std::int32_t> f_prev, f_next, f_dprev, f_dnext, f_gprev, f_gnext;
};

// Links the records of `order` (model indices) into one chain.
void link(const std::vector<std::int32_t>& order, std::vector<std::int32_t>& prev,
          std::vector<std::int32_t>& next, std::int32_t& first) {
    first = order.empty() ? 0 : order.front() + 1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        prev[order[i]] = i == 0 ? 0 : order[i - 1] + 1;
        next[order[i]] = i + 1 == order.size() ? 0 : order[i + 1] + 1;
    }
}

Links build_links(const Partition& part) {
    const std::size_t G = part.groups.size(), D = part.disks.size(), F = part.files.size();
    Links l;
    l.group_order = chain_order(
        G, [&](std::int32_t i) -> const std::string& { return part.groups[i].KURZNAME; });
    l.disk_order =
        chain_order(D, [&](std::int32_t i) -> const std::string& { return part.disks[i].ID; });
    l.file_order =
        chain_order(F, [&](std::int32_t i) -> const std::string& { return part.files[i].NAME; });
    l.g_prev.assign(G, 0);
    l.g_next.assign(G, 0);
    l.g_first_disk.assign(G, 0);
    l.g_first_file.assign(G, 0);
    l.d_prev.assign(D, 0);
    l.d_next.assign(D, 0);
    l.d_gprev.assign(D, 0);
    l.d_gnext.assign(D, 0);
    l.d_first_file.assign(D, 0);
    l.f_prev.assign(F, 0);
    l.f_next.assign(F, 0);
    l.f_dprev.assign(F, 0);
    l.f_dnext.assign(F, 0);
    l.f_gprev.assign(F, 0);
    l.f_gnext.assign(F, 0);
    std::int32_t first = 0;
    link(l.group_order, l.g_prev, l.g_next, first);
    link(l.disk_order, l.d_prev, l.d_next, first);
    link(l.file_order, l.f_prev, l.f_next, first);

    // Filtering the sorted global chains keeps every sub-chain sorted and stable.
    std::vector<std::vector<std::int32_t>> group_disks(G), disk_files(D), group_files(G);
    for (std::int32_t d : l.disk_order) {
        group_disks[part.disks[d].group].push_back(d);
    }
    for (std::int32_t f : l.file_order) {
        const std::int32_t d = part.files[f].disk;
        disk_files[d].push_back(f);
        group_files[part.disks[d].group].push_back(f);
    }
    for (std::size_t g = 0; g < G; ++g) {
        link(group_disks[g], l.d_gprev, l.d_gnext, l.g_first_disk[g]);
        link(group_files[g], l.f_gprev, l.f_gnext, l.g_first_file[g]);
    }
    for (std::size_t d = 0; d < D; ++d) {
        link(disk_files[d], l.f_dprev, l.f_dnext, l.d_first_file[d]);
    }
    return l;
}

std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Per group and disk: the totals KOB keeps beside the links.
struct Totals {
    std::vector<std::int32_t> disks_of_group;
    std::vector<std::int64_t> size_of_group, size_of_disk;
    std::vector<const File*> newest; // the file with the latest date, per disk
};

Totals totals(const Partition& part) {
    Totals t;
    t.disks_of_group.assign(part.groups.size(), 0);
    t.size_of_group.assign(part.groups.size(), 0);
    t.size_of_disk.assign(part.disks.size(), 0);
    t.newest.assign(part.disks.size(), nullptr);
    for (const Disk& d : part.disks) {
        ++t.disks_of_group[d.group];
    }
    for (const File& f : part.files) {
        t.size_of_disk[f.disk] += f.GROESSE;
        t.size_of_group[part.disks[f.disk].group] += f.GROESSE;
        const File* n = t.newest[f.disk];
        if (!n || std::tie(f.JAHR, f.MONAT, f.TAG) > std::tie(n->JAHR, n->MONAT, n->TAG)) {
            t.newest[f.disk] = &f;
        }
    }
    return t;
}

// SYS: the three start values and the three alphabet tables.
std::string sys_bytes(const Partition& part, const Links& l) {
    std::int32_t sys[KOBSYS_VALUES] = {};
    sys[KOBSYS_GROUPSANFANG_AT] = l.group_order.empty() ? 0 : l.group_order.front() + 1;
    sys[KOBSYS_DISKSANFANG_AT] = l.disk_order.empty() ? 0 : l.disk_order.front() + 1;
    sys[KOBSYS_FILESANFANG_AT] = l.file_order.empty() ? 0 : l.file_order.front() + 1;
    alphabet(
        l.group_order,
        [&](std::int32_t i) -> const std::string& { return part.groups[i].KURZNAME; },
        sys + KOBSYS_GROUPSABC_AT);
    alphabet(
        l.disk_order, [&](std::int32_t i) -> const std::string& { return part.disks[i].ID; },
        sys + KOBSYS_DISKSABC_AT);
    alphabet(
        l.file_order, [&](std::int32_t i) -> const std::string& { return part.files[i].NAME; },
        sys + KOBSYS_FILESABC_AT);
    std::string bytes(KOBSYS_VALUES * KOBSYS_SIZE, '\0');
    for (std::size_t i = 0; i < KOBSYS_VALUES; ++i) {
        kobformat::put_i32(reinterpret_cast<unsigned char*>(bytes.data()) + i * KOBSYS_SIZE,
                           sys[i]);
    }
    return bytes;
}

// A record file of n records behind record 0, all of it garbage to begin with.
// Record 0 is a decoy that no link points to: a reader that follows a 0 link
// shows its texts instead of stopping.
template <class Record>
std::string record_file(std::size_t n, std::size_t size, const Record& decoy, Rng& rng) {
    std::string bytes((n + 1) * size, '\0');
    auto* rec = reinterpret_cast<unsigned char*>(bytes.data());
    fill_garbage(rec, bytes.size(), rng);
    kobformat::encode(decoy, rec);
    return bytes;
}

unsigned char* record_at(std::string& bytes, std::size_t index, std::size_t size) {
    return reinterpret_cast<unsigned char*>(bytes.data()) + (index + 1) * size;
}

std::string groups_bytes(const Partition& part, const Links& l, const Totals& t, Rng& rng) {
    KOBGROUPS_TYP decoy;
    decoy.KURZNAME = "SATZ0";
    decoy.NAME = "Satz 0: kein Verweis zeigt hierher";
    std::string bytes = record_file(part.groups.size(), KOBGROUPS_SIZE, decoy, rng);
    for (std::size_t g = 0; g < part.groups.size(); ++g) {
        KOBGROUPS_TYP r;
        r.NAME = part.groups[g].NAME;
        r.KURZNAME = part.groups[g].KURZNAME;
        r.ANZAHLDISKS = t.disks_of_group[g];
        r.GESAMTGROESSE = wrap32(t.size_of_group[g]);
        r.PREV = l.g_prev[g];
        r.NEXT = l.g_next[g];
        r.ERSTEDISK = l.g_first_disk[g];
        r.ERSTEDATEI = l.g_first_file[g];
        kobformat::encode(r, record_at(bytes, g, KOBGROUPS_SIZE));
    }
    return bytes;
}

std::string disks_bytes(const Partition& part, const Links& l, const Totals& t, Rng& rng) {
    KOBDISKS_TYP decoy;
    decoy.ID = "SATZ 0";
    decoy.ABLAGE = "NIRGENDS";
    std::string bytes = record_file(part.disks.size(), KOBDISKS_SIZE, decoy, rng);
    for (std::size_t d = 0; d < part.disks.size(); ++d) {
        const Disk& disk = part.disks[d];
        KOBDISKS_TYP r;
        r.ID = disk.ID;
        const std::int64_t used = (t.size_of_disk[d] + CLUSTER - 1) / CLUSTER * CLUSTER;
        r.ANZAHLFREI = wrap32(std::max<std::int64_t>(0, DISK_BYTES - used));
        r.GRUPPE = disk.group + 1;
        r.PREV = l.d_prev[d];
        r.NEXT = l.d_next[d];
        r.LAUFWERK = disk.LAUFWERK;
        r.GRUPPENDISKPREV = l.d_gprev[d];
        r.GRUPPENDISKNEXT = l.d_gnext[d];
        r.ERSTEDATEI = l.d_first_file[d];
        r.ABLAGE = disk.ABLAGE;
        if (const File* newest = t.newest[d]) {
            r.TAG = newest->TAG;
            r.MONAT = newest->MONAT;
            r.JAHR = newest->JAHR;
        }
        r.CLUSTERGROESSE = CLUSTER;
        kobformat::encode(r, record_at(bytes, d, KOBDISKS_SIZE));
    }
    return bytes;
}

std::string files_bytes(const Partition& part, const Links& l, Rng& rng) {
    KOBFILES_TYP decoy;
    decoy.NAME = "SATZ0.NIL";
    decoy.KOMMENTAR = "Satz 0: kein Verweis zeigt hierher";
    std::string bytes = record_file(part.files.size(), KOBFILES_SIZE, decoy, rng);
    for (std::size_t f = 0; f < part.files.size(); ++f) {
        const File& file = part.files[f];
        KOBFILES_TYP r;
        r.NAME = file.NAME;
        r.KOMMENTAR = file.KOMMENTAR;
        r.GROESSE = file.GROESSE;
        r.TAG = file.TAG;
        r.MONAT = file.MONAT;
        r.JAHR = file.JAHR;
        r.PREV = l.f_prev[f];
        r.NEXT = l.f_next[f];
        r.DISKPREV = l.f_dprev[f];
        r.DISKNEXT = l.f_dnext[f];
        r.GROUPPREV = l.f_gprev[f];
        r.GROUPNEXT = l.f_gnext[f];
        r.DISK = file.disk + 1;
        kobformat::encode(r, record_at(bytes, f, KOBFILES_SIZE));
    }
    return bytes;
}

// The four files of partition p. The garbage of the record files comes from
// one number source in the order groups, disks, files, so that a seed gives
// the same bytes every time.
bool write_partition(const Partition& part, int p, const std::string& dir, std::uint64_t seed,
                     std::string& error) {
    const Links l = build_links(part);
    const Totals t = totals(part);
    const std::string ext = extension(p);
    Rng rng(seed ^ (0x1000193ULL * static_cast<std::uint64_t>(p + 1)));
    if (!write_bytes(dir + "SYS" + ext, sys_bytes(part, l), error)) {
        return false;
    }
    if (!write_bytes(dir + "GROUPS" + ext, groups_bytes(part, l, t, rng), error)) {
        return false;
    }
    if (!write_bytes(dir + "DISKS" + ext, disks_bytes(part, l, t, rng), error)) {
        return false;
    }
    return write_bytes(dir + "FILES" + ext, files_bytes(part, l, rng), error);
}

} // namespace

bool write_catalogue(const Catalogue& cat, const std::string& outdir, std::uint64_t seed,
                     std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(outdir, ec);
    if (ec || !std::filesystem::is_directory(outdir, ec)) {
        error = outdir + ": cannot create the directory" + (ec ? ": " + ec.message() : "");
        return false;
    }
    const std::string dir = outdir.back() == '/' ? outdir : outdir + "/";
    for (int p = 0; p < 10; ++p) {
        if (cat.parts[p].has_files && !write_partition(cat.parts[p], p, dir, seed, error)) {
            return false;
        }
    }
    if (!cat.partinfo) {
        return true;
    }
    const std::size_t n = static_cast<std::size_t>(std::max(0, cat.partinfo_records));
    std::string bytes(n * KOBPARTINFO_SIZE, '\0');
    auto* rec = reinterpret_cast<unsigned char*>(bytes.data());
    Rng rng(seed ^ 0x5041525449ULL);
    fill_garbage(rec, bytes.size(), rng);
    for (std::size_t k = 0; k < n; ++k) {
        KOBPARTINFO_TYP r;
        if (k < 10) {
            r.BEZEICHNUNG = cat.parts[k].description;
        }
        kobformat::encode(r, rec + k * KOBPARTINFO_SIZE);
    }
    return write_bytes(dir + "PARTINFO.KOB", bytes, error);
}

} // namespace mkkob
