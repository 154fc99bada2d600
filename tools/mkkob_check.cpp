// The checker: reads a catalogue back through the access unit, the same code
// the programs use, lists it in the description language and verifies every
// chain, backward link, up-link and alphabet table.
#include "tools/mkkob.h"

#include "lib/kobformat.h"
#include "lib/kobunit.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace mkkob {

namespace {

struct Checker {
    std::vector<std::string>& problems;
    std::string where;        // "partition 3: "
    std::int32_t last_id = 0; // numbers the walks, for the chain marks

    void problem(const std::string& text) { problems.push_back(where + text); }
};

std::string quoted(const std::string& dos) {
    return "\"" + cp437::to_utf8(dos) + "\"";
}

// One chain: records from `start` through `next`, with `prev` pointing back.
// Stops at a link out of range or a record met twice; returns the records in
// chain order.
struct ChainSpec {
    const char* name;
    std::int32_t count; // records in the file, record 0 included
    std::function<std::int32_t(std::int32_t)> next, prev;
    std::function<const std::string&(std::int32_t)> key;
    bool ordered;
};

// on_chain marks each record with the walk that met it (0: none yet), so that a
// record met twice by one walk is a loop and a record two chains of one kind
// share is a fault.
std::vector<std::int32_t> walk(Checker& c, const ChainSpec& s, std::int32_t start,
                               const std::string& owner, std::vector<std::int32_t>& on_chain) {
    std::vector<std::int32_t> chain;
    const std::int32_t id = ++c.last_id;
    std::int32_t expect_prev = 0;
    std::int32_t cur = start;
    const std::string label = std::string(s.name) + (owner.empty() ? "" : " of " + owner);
    while (cur != 0) {
        if (cur < 1 || cur >= s.count) {
            c.problem(label + ": link " + std::to_string(cur) + " after record " +
                      std::to_string(expect_prev) + " is outside records 1.." +
                      std::to_string(s.count - 1));
            break;
        }
        if (on_chain[cur] == id) {
            c.problem(label + ": record " + std::to_string(cur) + " comes round a second time");
            break;
        }
        if (on_chain[cur] != 0) {
            c.problem(label + ": record " + std::to_string(cur) + " " + quoted(s.key(cur)) +
                      " is on another chain of this kind too");
        }
        on_chain[cur] = id;
        if (s.prev(cur) != expect_prev) {
            c.problem(label + ": record " + std::to_string(cur) + " has PREV " +
                      std::to_string(s.prev(cur)) + ", should be " + std::to_string(expect_prev));
        }
        if (s.ordered && expect_prev != 0 && s.key(cur) < s.key(expect_prev)) {
            c.problem(label + ": record " + std::to_string(cur) + " " + quoted(s.key(cur)) +
                      " comes after " + quoted(s.key(expect_prev)) + " out of order");
        }
        chain.push_back(cur);
        expect_prev = cur;
        cur = s.next(cur);
    }
    return chain;
}

void check_alphabet(Checker& c, const char* name, const std::int32_t* table,
                    const std::vector<std::int32_t>& chain,
                    const std::function<const std::string&(std::int32_t)>& key) {
    std::int32_t want[KOBSYS_ABC_LENGTH] = {};
    for (std::int32_t r : chain) {
        const std::string& k = key(r);
        const int letter = k.empty() ? 0 : static_cast<unsigned char>(k[0]) - 64;
        if (letter >= 1 && letter <= 26 && want[letter] == 0) {
            want[letter] = r;
        }
    }
    for (int i = 1; i <= 26; ++i) {
        if (table[i] != want[i]) {
            c.problem(std::string(name) + " alphabet table, letter " + static_cast<char>(64 + i) +
                      ": " + std::to_string(table[i]) + ", should be " + std::to_string(want[i]));
        }
    }
}

void unchained(Checker& c, const char* what, const std::vector<std::int32_t>& on_chain,
               const std::function<const std::string&(std::int32_t)>& key) {
    for (std::size_t r = 1; r < on_chain.size(); ++r) {
        if (!on_chain[r]) {
            c.problem(std::string(what) + " record " + std::to_string(r) + " " +
                      quoted(key(static_cast<std::int32_t>(r))) + " is on no chain");
        }
    }
}

// The number of whole records; a file that ends in part of a record is a fault.
template <class T>
std::vector<T> read_all(Checker& c, kobunit::RECORDFILE& f, std::size_t size, const char* name) {
    if (f.map.size % size != 0) {
        c.problem(std::string(name) + " ends in part of a record (" + std::to_string(f.map.size) +
                  " bytes)");
    }
    std::vector<T> records(static_cast<std::size_t>(kobunit::RECORDCOUNT(f)));
    kobunit::SEEK(f, 0);
    for (T& r : records) {
        kobunit::READ(f, r);
    }
    return records;
}

std::string drive_text(std::int16_t d) {
    if (d >= 1 && d <= 26) {
        return std::string(1, static_cast<char>(64 + d));
    }
    return std::to_string(d);
}

std::string date_text(const KOBFILES_TYP& f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", f.TAG, f.MONAT, f.JAHR);
    return buf;
}

// The records of one partition's three record files, record 0 included.
struct Records {
    std::vector<KOBGROUPS_TYP> groups;
    std::vector<KOBDISKS_TYP> disks;
    std::vector<KOBFILES_TYP> files;
    std::int32_t G = 0, D = 0, F = 0;

    const std::string& gkey(std::int32_t r) const { return groups[r].KURZNAME; }
    const std::string& dkey(std::int32_t r) const { return disks[r].ID; }
    const std::string& fkey(std::int32_t r) const { return files[r].NAME; }
};

// Reads SYS through the access unit and the three record files whole. False
// when SYS is too short to read, which ends the check of the partition.
bool read_partition(Checker& c, Records& recs) {
    kobunit::OPENKOBSYS();
    const std::int32_t values = kobunit::RECORDCOUNT(kobunit::KOBSYS);
    kobunit::CLOSE(kobunit::KOBSYS);
    if (values < static_cast<std::int32_t>(KOBSYS_VALUES)) {
        c.problem("SYS" + kobunit::KOBEXTENSION() + " holds " + std::to_string(values) +
                  " values, " + std::to_string(KOBSYS_VALUES) + " are read");
        return false;
    }
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
    kobunit::OPENKOBFILES();
    const std::string ext = kobunit::KOBEXTENSION();
    recs.groups =
        read_all<KOBGROUPS_TYP>(c, kobunit::KOBGROUPS, KOBGROUPS_SIZE, ("GROUPS" + ext).c_str());
    recs.disks =
        read_all<KOBDISKS_TYP>(c, kobunit::KOBDISKS, KOBDISKS_SIZE, ("DISKS" + ext).c_str());
    recs.files =
        read_all<KOBFILES_TYP>(c, kobunit::KOBFILES, KOBFILES_SIZE, ("FILES" + ext).c_str());
    kobunit::CLOSE(kobunit::KOBGROUPS);
    kobunit::CLOSE(kobunit::KOBDISKS);
    kobunit::CLOSE(kobunit::KOBFILES);
    recs.G = static_cast<std::int32_t>(recs.groups.size());
    recs.D = static_cast<std::int32_t>(recs.disks.size());
    recs.F = static_cast<std::int32_t>(recs.files.size());
    return true;
}

// The three chains of the whole partition in chain order, and for each record
// the walk that met it (0: on none).
struct MainChains {
    std::vector<std::int32_t> gl, dl, fl;
    std::vector<std::int32_t> g_on, d_on, f_on;
};

MainChains check_main_chains(Checker& c, const Records& recs) {
    MainChains m;
    m.g_on.assign(static_cast<std::size_t>(recs.G), 0);
    m.d_on.assign(static_cast<std::size_t>(recs.D), 0);
    m.f_on.assign(static_cast<std::size_t>(recs.F), 0);
    auto gkey = [&](std::int32_t r) -> const std::string& { return recs.gkey(r); };
    auto dkey = [&](std::int32_t r) -> const std::string& { return recs.dkey(r); };
    auto fkey = [&](std::int32_t r) -> const std::string& { return recs.fkey(r); };
    m.gl = walk(c,
                {"group chain", recs.G, [&](std::int32_t r) { return recs.groups[r].NEXT; },
                 [&](std::int32_t r) { return recs.groups[r].PREV; }, gkey, true},
                kobunit::KOBGROUPSANFANG, "", m.g_on);
    m.dl = walk(c,
                {"disk chain", recs.D, [&](std::int32_t r) { return recs.disks[r].NEXT; },
                 [&](std::int32_t r) { return recs.disks[r].PREV; }, dkey, true},
                kobunit::KOBDISKSANFANG, "", m.d_on);
    m.fl = walk(c,
                {"file chain", recs.F, [&](std::int32_t r) { return recs.files[r].NEXT; },
                 [&](std::int32_t r) { return recs.files[r].PREV; }, fkey, true},
                kobunit::KOBFILESANFANG, "", m.f_on);
    check_alphabet(c, "group", kobunit::KOBGROUPSABC, m.gl, gkey);
    check_alphabet(c, "disk", kobunit::KOBDISKSABC, m.dl, dkey);
    check_alphabet(c, "file", kobunit::KOBFILESABC, m.fl, fkey);
    unchained(c, "group", m.g_on, gkey);
    unchained(c, "disk", m.d_on, dkey);
    unchained(c, "file", m.f_on, fkey);
    return m;
}

// Up-links: a disk's group, a file's disk. Returns the group of each file on
// the file chain whose disk is sound (0 otherwise).
std::vector<std::int32_t> check_up_links(Checker& c, const Records& recs, const MainChains& m) {
    for (std::int32_t d : m.dl) {
        const std::int32_t g = recs.disks[d].GRUPPE;
        if (g < 1 || g >= recs.G || !m.g_on[g]) {
            c.problem("disk " + std::to_string(d) + " " + quoted(recs.disks[d].ID) + ": GRUPPE " +
                      std::to_string(g) + " is no group of the group chain");
        }
    }
    std::vector<std::int32_t> group_of_file(static_cast<std::size_t>(recs.F), 0);
    for (std::int32_t f : m.fl) {
        const std::int32_t d = recs.files[f].DISK;
        if (d < 1 || d >= recs.D || !m.d_on[d]) {
            c.problem("file " + std::to_string(f) + " " + quoted(recs.files[f].NAME) + ": DISK " +
                      std::to_string(d) + " is no disk of the disk chain");
        } else {
            group_of_file[f] = recs.disks[d].GRUPPE;
        }
    }
    return group_of_file;
}

// The chains of each group and each disk, in chain order: every disk on
// exactly one group's disk chain, every file on one disk chain and one group
// chain.
struct OwnerChains {
    std::vector<std::vector<std::int32_t>> disks_of, files_of;
};

OwnerChains check_owner_chains(Checker& c, const Records& recs, const MainChains& m,
                               const std::vector<std::int32_t>& group_of_file) {
    auto dkey = [&](std::int32_t r) -> const std::string& { return recs.dkey(r); };
    auto fkey = [&](std::int32_t r) -> const std::string& { return recs.fkey(r); };
    const auto& groups = recs.groups;
    const auto& disks = recs.disks;
    const auto& files = recs.files;
    std::vector<std::int32_t> d_in_group(static_cast<std::size_t>(recs.D), 0);
    std::vector<std::int32_t> f_in_disk(static_cast<std::size_t>(recs.F), 0),
        f_in_group(static_cast<std::size_t>(recs.F), 0);
    OwnerChains o;
    o.disks_of.resize(static_cast<std::size_t>(recs.G));
    o.files_of.resize(static_cast<std::size_t>(recs.D));
    for (std::int32_t g : m.gl) {
        const std::string owner = "group " + std::to_string(g) + " " + quoted(groups[g].KURZNAME);
        o.disks_of[g] =
            walk(c,
                 {"disk chain", recs.D, [&](std::int32_t r) { return disks[r].GRUPPENDISKNEXT; },
                  [&](std::int32_t r) { return disks[r].GRUPPENDISKPREV; }, dkey, false},
                 groups[g].ERSTEDISK, owner, d_in_group);
        for (std::int32_t d : o.disks_of[g]) {
            if (disks[d].GRUPPE != g) {
                c.problem(owner + ": its disk " + std::to_string(d) + " has GRUPPE " +
                          std::to_string(disks[d].GRUPPE));
            }
        }
        const auto gf =
            walk(c,
                 {"file chain", recs.F, [&](std::int32_t r) { return files[r].GROUPNEXT; },
                  [&](std::int32_t r) { return files[r].GROUPPREV; }, fkey, true},
                 groups[g].ERSTEDATEI, owner, f_in_group);
        for (std::int32_t f : gf) {
            if (group_of_file[f] != g) {
                c.problem(owner + ": its file " + std::to_string(f) + " " + quoted(files[f].NAME) +
                          " lies on a disk of group " + std::to_string(group_of_file[f]));
            }
        }
    }
    for (std::int32_t d : m.dl) {
        const std::string owner = "disk " + std::to_string(d) + " " + quoted(disks[d].ID);
        o.files_of[d] =
            walk(c,
                 {"file chain", recs.F, [&](std::int32_t r) { return files[r].DISKNEXT; },
                  [&](std::int32_t r) { return files[r].DISKPREV; }, fkey, true},
                 disks[d].ERSTEDATEI, owner, f_in_disk);
        for (std::int32_t f : o.files_of[d]) {
            if (files[f].DISK != d) {
                c.problem(owner + ": its file " + std::to_string(f) + " " + quoted(files[f].NAME) +
                          " has DISK " + std::to_string(files[f].DISK));
            }
        }
    }
    for (std::int32_t d : m.dl) {
        if (!d_in_group[d]) {
            c.problem("disk " + std::to_string(d) + " " + quoted(disks[d].ID) +
                      " is on no group's disk chain");
        }
    }
    for (std::int32_t f : m.fl) {
        if (!f_in_disk[f]) {
            c.problem("file " + std::to_string(f) + " " + quoted(files[f].NAME) +
                      " is on no disk's file chain");
        }
        if (!f_in_group[f]) {
            c.problem("file " + std::to_string(f) + " " + quoted(files[f].NAME) +
                      " is on no group's file chain");
        }
    }
    return o;
}

// One line of the listing. Empty optional fields at the end of a line are
// left out; a line keeps a bar when its only field is empty, so that the
// field is still there.
void put_line(std::string& out, const char* keyword, std::vector<std::string> fields,
              std::size_t required) {
    while (fields.size() > required && fields.back().empty()) {
        fields.pop_back();
    }
    out += keyword;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += i == 0 ? " " : " | ";
        out += fields[i];
    }
    if (fields.size() == 1 && fields[0].empty()) {
        out += "|";
    }
    out += '\n';
}

// The partition in the description language: its groups in chain order, each
// with its disks and their files.
void list_partition(std::string& out, const Records& recs, const MainChains& m,
                    const OwnerChains& o) {
    for (std::int32_t g : m.gl) {
        const KOBGROUPS_TYP& group = recs.groups[g];
        put_line(out, "group", {encode_field(group.KURZNAME), encode_field(group.NAME)}, 1);
        for (std::int32_t d : o.disks_of[g]) {
            const KOBDISKS_TYP& disk = recs.disks[d];
            put_line(out, "disk",
                     {encode_field(disk.ID), drive_text(disk.LAUFWERK), encode_field(disk.ABLAGE)},
                     1);
            for (std::int32_t f : o.files_of[d]) {
                const KOBFILES_TYP& file = recs.files[f];
                put_line(out, "file",
                         {encode_field(file.NAME), std::to_string(file.GROESSE), date_text(file),
                          encode_field(file.KOMMENTAR)},
                         3);
            }
        }
    }
}

void check_partition(Checker& c, std::string* listing) {
    Records recs;
    if (!read_partition(c, recs)) {
        return;
    }
    const MainChains m = check_main_chains(c, recs);
    const std::vector<std::int32_t> group_of_file = check_up_links(c, recs, m);
    const OwnerChains o = check_owner_chains(c, recs, m, group_of_file);
    if (listing) {
        list_partition(*listing, recs, m, o);
    }
}

// Whether all four files of the partition open; `missing` names those that
// do not.
bool present(const std::string& kdir, const std::string& ext, std::string& missing) {
    missing.clear();
    int found = 0;
    for (const char* stem : {"SYS", "GROUPS", "DISKS", "FILES"}) {
        if (files::can_open(kdir + stem + ext)) {
            ++found;
        } else {
            missing += (missing.empty() ? "" : ", ") + (stem + ext);
        }
    }
    return found == 4;
}

} // namespace

void check_catalogue(const std::string& dir, int partition, std::string* listing,
                     std::vector<std::string>& problems) {
    Checker c{problems, ""};
    kobunit::START();
    const std::string kdir = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    kobunit::SETKOBDIR(kdir);

    // PARTINFO.KOB: read through the access unit only when it holds the ten
    // records it reads, so that a short file is reported instead of ending here.
    bool have_info = files::can_open(kdir + "PARTINFO.KOB");
    if (have_info) {
        kobunit::RECORDFILE info;
        kobunit::OPENRECORDS(info, kdir + "PARTINFO.KOB", KOBPARTINFO_SIZE);
        const std::size_t size = info.map.size;
        kobunit::CLOSE(info);
        if (size % KOBPARTINFO_SIZE != 0) {
            c.problem("PARTINFO.KOB ends in part of a record (" + std::to_string(size) + " bytes)");
        }
        if (size / KOBPARTINFO_SIZE < static_cast<std::size_t>(KOBPARTINFO_RECORDS)) {
            c.problem("PARTINFO.KOB holds " + std::to_string(size / KOBPARTINFO_SIZE) +
                      " records, 10 are read");
            have_info = false;
        } else {
            kobunit::READPARTINFO();
        }
    }
    if (listing && !files::can_open(kdir + "PARTINFO.KOB")) {
        *listing += "nopartinfo\n";
    }

    int found = 0;
    for (int p = 0; p < 10; ++p) {
        if (partition >= 0 && partition <= 9 && p != partition) {
            continue;
        }
        kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
        std::string missing;
        const bool here = present(kdir, kobunit::KOBEXTENSION(), missing);
        const std::string& text = kobunit::PARTINFO[p].D.BEZEICHNUNG;
        c.where = "partition " + std::to_string(p) + ": ";
        // Fewer than four names missing: the partition is there in part.
        if (!here && std::count(missing.begin(), missing.end(), ',') < 3) {
            c.problem("some of its files are there, but not " + missing);
        }
        if (have_info && kobunit::PARTINFO[p].BELEGT != here) {
            c.problem(std::string("the access unit finds the partition ") +
                      (here ? "missing" : "present"));
        }
        if (listing && (here || !text.empty())) {
            *listing += (here ? "partition " : "partinfo ") + std::to_string(p);
            if (!text.empty() || !here) {
                *listing += " | " + encode_field(text);
            }
            *listing += "\n";
        }
        if (here) {
            ++found;
            check_partition(c, listing);
        }
    }
    c.where.clear();
    if (found == 0) {
        c.problem(partition >= 0 && partition <= 9
                      ? "partition " + std::to_string(partition) + " has no catalogue files"
                      : "no catalogue partition (SYS, GROUPS, DISKS and FILES)");
    }
}

} // namespace mkkob
