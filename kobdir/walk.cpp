// The walks over the file records. The name walk follows the NEXT chain of
// FILES from the letter index; the fast walks follow the file chain of one
// group or one disk. Each walk keeps one record of each kind and reads a
// record only when it needs it.
#include "kobdir/walk.h"

#include "kobdir/lister.h"
#include "kobdir/masks.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/process.h"

namespace walk {

namespace {

// Whether the next NEXTRECORD reads at NEXTFILE (false: at the position that
// FIRSTRECORD chose).
bool follow_link = false;

// The one disk and one group record that GETDISKINFO reads per file.
KOBDISKS_TYP diskrec;
KOBGROUPS_TYP grouprec;

// The first character of a text as an unsigned code; an empty text sorts
// before every other.
unsigned first_code(const std::string& text) {
    return text.empty() ? 0u : static_cast<unsigned char>(text[0]);
}

bool is_wildcard(char c) {
    return c == '*' || c == '?';
}

bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// No link leads to record 0, so a chain holds at most one record fewer than
// its file. A walk that reads more has met one of them twice and would go
// round for ever: the catalogue is damaged. It ends like every other
// unreadable catalogue, with the read error of that file.
void guard_chain(const kobunit::RECORDFILE& f, std::int64_t reads) {
    if (reads >= kobunit::RECORDCOUNT(f)) {
        const std::size_t cut = f.name.find_last_of("\\/:");
        process::fatal_io(100, cut == std::string::npos ? f.name : f.name.substr(cut + 1));
    }
}

// Whether a fast search is tried for this kind of mask part: one mask, the
// part given, the other part absent, and with FASTMODE 1 only when the name
// walk could not start through the letter index anyway.
bool fast_search_wanted(const std::string& wanted, const std::string& other) {
    return kobd_cfg::FASTMODE > 0 && lister::MASKCOUNT == 1 && other == "*" && wanted != "*" &&
           (kobd_cfg::FASTMODE == 2 || is_wildcard(masks::NAMEMASK[1][0]));
}

// The search over the group chain; the number of matching groups.
std::int32_t search_groups() {
    const std::string& mask = masks::GROUPMASK[1];
    const char c = mask.empty() ? '\0' : mask[0];
    std::int32_t start = kobunit::KOBGROUPSANFANG;
    if (is_letter(c) && kobunit::KOBGROUPSABC[c - 64] != 0 && kobd_cfg::FASTGROUPJUMP > 0) {
        start = kobunit::KOBGROUPSABC[c - 64];
    }
    if (start == 0) {
        return 0; // a partition without groups
    }
    kobunit::SEEK(kobunit::KOBGROUPS, start);
    std::int32_t found = 0;
    std::int64_t reads = 0;
    KOBGROUPS_TYP g;
    do {
        guard_chain(kobunit::KOBGROUPS, ++reads);
        kobunit::READ(kobunit::KOBGROUPS, g);
        if (masks::MATCHMASK(t_string::SUPCASE(g.KURZNAME), mask)) {
            FASTGROUPREC = g;
            ++found;
        }
        if (g.NEXT != 0) {
            kobunit::SEEK(kobunit::KOBGROUPS, g.NEXT);
        }
        // The group chain is ordered by short name: past c nothing can match.
    } while (g.NEXT != 0 && found <= 1 &&
             (is_wildcard(c) || static_cast<unsigned char>(c) >= first_code(g.KURZNAME)));
    return found;
}

// The same search over the disk chain.
std::int32_t search_disks() {
    const std::string& mask = masks::DISKMASK[1];
    const char c = mask.empty() ? '\0' : mask[0];
    std::int32_t start = kobunit::KOBDISKSANFANG;
    if (is_letter(c) && kobunit::KOBDISKSABC[c - 64] != 0) {
        start = kobunit::KOBDISKSABC[c - 64];
    }
    if (start == 0) {
        return 0; // a partition without disks
    }
    kobunit::SEEK(kobunit::KOBDISKS, start);
    std::int32_t found = 0;
    std::int64_t reads = 0;
    KOBDISKS_TYP d;
    do {
        guard_chain(kobunit::KOBDISKS, ++reads);
        kobunit::READ(kobunit::KOBDISKS, d);
        if (masks::MATCHMASK(t_string::SUPCASE(d.ID), mask)) {
            FASTDISKREC = d;
            ++found;
        }
        if (d.NEXT != 0) {
            kobunit::SEEK(kobunit::KOBDISKS, d.NEXT);
        }
    } while (d.NEXT != 0 && found <= 1 &&
             (is_wildcard(c) || static_cast<unsigned char>(c) >= first_code(d.ID)));
    return found;
}

} // namespace

void START() {
    FASTGROUP = false;
    FASTDISK = false;
    WALKEMPTY = false;
    FASTGROUPREC = KOBGROUPS_TYP{};
    FASTDISKREC = KOBDISKS_TYP{};
    FILESREC = KOBFILES_TYP{};
    NEXTFILE = 0;
    WALKDONE = false;
    NAMEPART.clear();
    EXTPART.clear();
    CURDISKID.clear();
    CURKURZNAME.clear();
    CURABLAGE.clear();
    CURLAUFWERK = 0;
    FILESREAD = 0;
    follow_link = false;
}

void FASTSEARCH() {
    // A mask has a group part or a disk part, never both: at most one runs.
    if (fast_search_wanted(masks::GROUPMASK[1], masks::DISKMASK[1])) {
        const std::int32_t found = search_groups();
        FASTGROUP = found == 1;
        WALKEMPTY = found == 0;
    } else if (fast_search_wanted(masks::DISKMASK[1], masks::GROUPMASK[1])) {
        const std::int32_t found = search_disks();
        FASTDISK = found == 1;
        WALKEMPTY = found == 0;
    }
}

void FIRSTRECORD() {
    WALKDONE = false;
    FILESREAD = 0;
    follow_link = false;
    // A WALKEMPTY set by a fast search that found nothing stays set.
    if (FASTGROUP) {
        if (FASTGROUPREC.ERSTEDATEI == 0) {
            WALKEMPTY = true;
        } else {
            kobunit::SEEK(kobunit::KOBFILES, FASTGROUPREC.ERSTEDATEI);
        }
    } else if (FASTDISK) {
        if (FASTDISKREC.ERSTEDATEI == 0) {
            WALKEMPTY = true;
        } else {
            kobunit::SEEK(kobunit::KOBFILES, FASTDISKREC.ERSTEDATEI);
        }
    } else {
        const char c = masks::FIRSTLETTER.empty() ? '\0' : masks::FIRSTLETTER[0];
        if (is_letter(c) && kobunit::KOBFILESABC[c - 64] != 0) {
            kobunit::SEEK(kobunit::KOBFILES, kobunit::KOBFILESABC[c - 64]);
        } else if (kobunit::KOBFILESANFANG == 0) {
            WALKEMPTY = true;
        } else {
            kobunit::SEEK(kobunit::KOBFILES, kobunit::KOBFILESANFANG);
        }
    }
}

bool NEXTRECORD() {
    if (WALKEMPTY || WALKDONE) {
        return false;
    }
    if (follow_link) {
        kobunit::SEEK(kobunit::KOBFILES, NEXTFILE);
    }
    follow_link = true;
    guard_chain(kobunit::KOBFILES, ++FILESREAD);
    kobunit::READ(kobunit::KOBFILES, FILESREC);
    if (FASTGROUP) {
        NEXTFILE = FILESREC.GROUPNEXT;
    } else if (FASTDISK) {
        NEXTFILE = FILESREC.DISKNEXT;
    } else {
        NEXTFILE = FILESREC.NEXT;
    }
    if (masks::PATHMASKS) {
        GETDISKINFO(FILESREC.DISK, CURDISKID, CURKURZNAME, CURABLAGE, CURLAUFWERK);
    }
    SPLITFILENAME(FILESREC.NAME, NAMEPART, EXTPART);

    // The chains are ordered by name: once a name begins above the last
    // letter of the masks, no later file can match. This record is still
    // tested and listed by the caller.
    if (!masks::LASTLETTER.empty() && first_code(FILESREC.NAME) > first_code(masks::LASTLETTER)) {
        WALKDONE = true;
    }
    if (NEXTFILE == 0) {
        WALKDONE = true;
    }
    return true;
}

void GETDISKINFO(std::int32_t diskpos, std::string& diskid, std::string& kurzname,
                 std::string& ablage, std::int16_t& laufwerk) {
    // In a fast walk the one disk or group of the walk is already at hand.
    std::int32_t gruppe = 0;
    if (FASTDISK) {
        diskid = FASTDISKREC.ID;
        ablage = FASTDISKREC.ABLAGE;
        laufwerk = FASTDISKREC.LAUFWERK;
        gruppe = FASTDISKREC.GRUPPE;
    } else {
        kobunit::SEEK(kobunit::KOBDISKS, diskpos);
        kobunit::READ(kobunit::KOBDISKS, diskrec);
        diskid = diskrec.ID;
        laufwerk = diskrec.LAUFWERK;
        ablage = diskrec.ABLAGE;
        gruppe = diskrec.GRUPPE;
    }
    if (FASTGROUP) {
        kurzname = FASTGROUPREC.KURZNAME;
    } else {
        kobunit::SEEK(kobunit::KOBGROUPS, gruppe);
        kobunit::READ(kobunit::KOBGROUPS, grouprec);
        kurzname = grouprec.KURZNAME;
    }
}

void SPLITFILENAME(const std::string& name, std::string& namepart, std::string& extpart) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        namepart = t_string::LEFT(name, 12);
        extpart.clear();
    } else {
        namepart = t_string::LEFT(name.substr(0, dot), 12);
        extpart = t_string::LEFT(name.substr(dot + 1), 12);
    }
}

} // namespace walk
