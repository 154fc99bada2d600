// The catalogue access unit. Record files are mapped whole and read in place,
// so walking a chain costs no system call per record. Every catalogue file is
// opened read-only; the unit never writes to the catalogue.
#include "lib/kobunit.h"

#include "lib/doserror.h"
#include "lib/t_string.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace kobunit {

namespace {

std::string partition_extension(int partition) {
    if (partition >= 1 && partition < KOBPARTINFO_RECORDS) {
        return std::string(".KO") + static_cast<char>('0' + partition);
    }
    return ".KOB";
}

} // namespace

void START() {
    CLOSE(KOBSYS);
    CLOSE(KOBGROUPS);
    CLOSE(KOBDISKS);
    CLOSE(KOBFILES);
    KOBDIR.clear();
    KOBPARTITION = 0;
    KOBGROUPSANFANG = 0;
    KOBDISKSANFANG = 0;
    KOBFILESANFANG = 0;
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        KOBGROUPSABC[i] = 0;
        KOBDISKSABC[i] = 0;
        KOBFILESABC[i] = 0;
    }
    for (PARTINFO_ENTRY& e : PARTINFO) {
        e.D = KOBPARTINFO_TYP{};
        e.BELEGT = false;
    }
    PARTINFREAD = false;
}

std::string KOBEXTENSION() {
    return partition_extension(KOBPARTITION);
}

std::string PARTITIONFILE(const std::string& dir, const char* stem, int partition) {
    return t_string::CAP(dir + stem + partition_extension(partition));
}

bool PARTITIONPRESENT(const std::string& dir, int partition) {
    for (const char* stem : {"SYS", "GROUPS", "DISKS", "FILES"}) {
        if (!files::can_open(PARTITIONFILE(dir, stem, partition))) {
            return false;
        }
    }
    return true;
}

void SETKOBPARTITION(std::uint8_t partition) {
    KOBPARTITION = partition;
}

void SETKOBDIR(const std::string& setdir) {
    KOBDIR = t_string::CAP(setdir);
}

void OPENRECORDS(RECORDFILE& f, const std::string& dos_path, std::size_t recsize) {
    CLOSE(f);
    f.name = dos_path;
    f.recsize = recsize;
    f.pos = 0;
    const int rc = files::open_mapped(f.map, dos_path);
    if (rc != 0) {
        process::fatal_io(rc, dos_path);
    }
}

void OPENKOBSYS() {
    OPENRECORDS(KOBSYS, t_string::CAP(KOBDIR + "SYS" + KOBEXTENSION()), KOBSYS_SIZE);
}

void OPENKOBGROUPS() {
    OPENRECORDS(KOBGROUPS, t_string::CAP(KOBDIR + "GROUPS" + KOBEXTENSION()), KOBGROUPS_SIZE);
}

void OPENKOBDISKS() {
    OPENRECORDS(KOBDISKS, t_string::CAP(KOBDIR + "DISKS" + KOBEXTENSION()), KOBDISKS_SIZE);
}

void OPENKOBFILES() {
    OPENRECORDS(KOBFILES, t_string::CAP(KOBDIR + "FILES" + KOBEXTENSION()), KOBFILES_SIZE);
}

void READKOBSYS() {
    // The 84 values from the current position on, each at its place in SYS.
    const std::int32_t from = KOBSYS.pos;
    const auto value = [from](std::size_t at) {
        return kobformat::get_i32(READAT(KOBSYS, from + static_cast<std::int32_t>(at)));
    };
    if (KOBSYS.recsize < KOBSYS_SIZE) {
        READERROR(KOBSYS);
    }
    KOBGROUPSANFANG = value(KOBSYS_GROUPSANFANG_AT);
    KOBDISKSANFANG = value(KOBSYS_DISKSANFANG_AT);
    KOBFILESANFANG = value(KOBSYS_FILESANFANG_AT);
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        KOBGROUPSABC[i] = value(KOBSYS_GROUPSABC_AT + i);
    }
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        KOBDISKSABC[i] = value(KOBSYS_DISKSABC_AT + i);
    }
    for (std::size_t i = 0; i < KOBSYS_ABC_LENGTH; ++i) {
        KOBFILESABC[i] = value(KOBSYS_FILESABC_AT + i);
    }
    KOBSYS.pos = from + static_cast<std::int32_t>(KOBSYS_VALUES);
}

void INITANFANGUNDABC() {
    OPENKOBSYS();
    READKOBSYS();
    CLOSE(KOBSYS);
}

void READPARTINFO() {
    RECORDFILE info;
    const std::string name = t_string::CAP(KOBDIR + "PARTINFO.KOB");
    if (files::open_mapped(info.map, name) != 0) {
        return; // no partition descriptions: the caller decides whether to warn
    }
    info.name = name;
    info.recsize = KOBPARTINFO_SIZE;
    info.pos = 0;
    for (int p = 0; p < KOBPARTINFO_RECORDS; ++p) {
        READ(info, PARTINFO[p].D);
    }
    CLOSE(info);

    for (int p = 0; p < KOBPARTINFO_RECORDS; ++p) {
        // A partition found missing keeps what an earlier call found.
        if (PARTITIONPRESENT(KOBDIR, p)) {
            PARTINFO[p].BELEGT = true;
        }
    }
    PARTINFREAD = true;
}

void SEEK(RECORDFILE& f, std::int32_t record) {
    f.pos = record;
}

void READERROR(const RECORDFILE& f) {
    // The file's name without its directory, as the user knows it from the
    // catalogue folder (e.g. FILES.KOB).
    process::fatal_io(doserror::DISK_READ, paths::base_name(f.name));
}

const unsigned char* RECORDAT(const RECORDFILE& f, std::int32_t n) {
    // A record counts only when the file holds it whole; a closed file holds none.
    const bool readable = f.map.open && f.recsize > 0 && n >= 0 &&
                          static_cast<std::size_t>(n) < f.map.size / f.recsize;
    return readable ? f.map.data + static_cast<std::size_t>(n) * f.recsize : nullptr;
}

const unsigned char* READAT(const RECORDFILE& f, std::int32_t n) {
    const unsigned char* rec = RECORDAT(f, n);
    if (rec == nullptr) {
        READERROR(f);
    }
    return rec;
}

const unsigned char* READRECORD(RECORDFILE& f) {
    const unsigned char* rec = READAT(f, f.pos);
    ++f.pos;
    return rec;
}

namespace {

// A record of the given type from a file opened with a smaller record size
// would be decoded past its end; that is read as a read past the end.
const unsigned char* record_of(RECORDFILE& f, std::size_t size) {
    if (f.recsize < size) {
        READERROR(f);
    }
    return READRECORD(f);
}

} // namespace

void READ(RECORDFILE& f, KOBGROUPS_TYP& r) {
    kobformat::decode(record_of(f, KOBGROUPS_SIZE), r);
}

void READ(RECORDFILE& f, KOBDISKS_TYP& r) {
    kobformat::decode(record_of(f, KOBDISKS_SIZE), r);
}

void READ(RECORDFILE& f, KOBFILES_TYP& r) {
    kobformat::decode(record_of(f, KOBFILES_SIZE), r);
}

void READ(RECORDFILE& f, KOBPARTINFO_TYP& r) {
    kobformat::decode(record_of(f, KOBPARTINFO_SIZE), r);
}

void CLOSE(RECORDFILE& f) {
    if (f.map.open) {
        files::close_mapped(f.map);
    }
    f.map = files::MappedFile{};
    f.pos = 0;
}

bool ISOPEN(const RECORDFILE& f) {
    return f.map.open;
}

std::int32_t RECORDCOUNT(const RECORDFILE& f) {
    if (!f.map.open || f.recsize == 0) {
        return 0;
    }
    const std::size_t n = f.map.size / f.recsize;
    return n > 2147483647u ? 2147483647 : static_cast<std::int32_t>(n);
}

} // namespace kobunit
