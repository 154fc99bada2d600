// The walks over the file records. The name walk follows the NEXT chain of
// FILES from the letter index; the fast walks follow the file chain of one
// group or one disk. Each walk keeps one record of each kind and reads a
// record only when it needs it.
#include "kobdir/walk.h"

#include "kobdir/state.h"
#include "lib/chain.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/masks.h"
#include "lib/t_string.h"
#include "platform/process.h"

namespace walk {

namespace {

// The walk over the file chain that NEXTRECORD steps along, and the record
// it returned last, read in place. FILESREC is filled from it field by field;
// the comment only when the record is tested by its comment or printed
// (FULLRECORD).
chain::WALK filewalk;

using kobformat::first_code;
using masks::is_wildcard;

bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Whether a fast search is tried for this kind of mask part: one mask, the
// part given, the other part absent, and with FASTMODE 1 only when the name
// walk could not start through the letter index anyway.
bool fast_search_wanted(const std::string& wanted, const std::string& other) {
    return kobd_cfg::FASTMODE > 0 && lister::MASKCOUNT == 1 && other == "*" && wanted != "*" &&
           (kobd_cfg::FASTMODE == 2 || is_wildcard(masks::NAMEMASK[1][0]));
}

// The search over one chain ordered by its key (group short name or disk
// id), from the alphabet entry of the mask's first letter where jump allows:
// the number of records whose key matches the mask, up to two, the last of
// them decoded into found_rec.
template <class REC, class KEY>
std::int32_t search_chain(kobunit::RECORDFILE& file, std::int32_t anfang,
                          const std::int32_t (&abc)[KOBSYS_ABC_LENGTH], bool jump,
                          std::size_t next_at, const std::string& mask, KEY key_of,
                          REC& found_rec) {
    const char c = mask.empty() ? '\0' : mask[0];
    std::int32_t start = anfang;
    if (is_letter(c) && abc[kobformat::abc_index(c)] != 0 && jump) {
        start = abc[kobformat::abc_index(c)];
    }
    if (start == 0) {
        return 0; // a partition without groups or disks
    }
    std::int32_t found = 0;
    chain::WALK w = chain::START(file, start, next_at);
    std::string key;
    while (const unsigned char* rec = chain::STEP(w)) {
        key.assign(key_of(rec));
        if (masks::MATCHMASK(t_string::SUPCASE(key), mask)) {
            kobformat::decode(rec, found_rec);
            ++found;
        }
        // The chain is ordered by its key: past c nothing can match.
        if (found > 1 || !(is_wildcard(c) || static_cast<unsigned char>(c) >= first_code(key))) {
            break;
        }
    }
    return found;
}

// The search over the group chain; the number of matching groups.
std::int32_t search_groups() {
    return search_chain(
        kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, kobunit::KOBGROUPSABC,
        kobd_cfg::FASTGROUPJUMP > 0, KOBGROUPS_NEXT_AT, masks::GROUPMASK[1],
        [](const unsigned char* rec) { return GROUPVIEW{rec}.KURZNAME(); }, FASTGROUPREC);
}

// The same search over the disk chain, which always starts at the letter.
std::int32_t search_disks() {
    return search_chain(
        kobunit::KOBDISKS, kobunit::KOBDISKSANFANG, kobunit::KOBDISKSABC, true, KOBDISKS_NEXT_AT,
        masks::DISKMASK[1], [](const unsigned char* rec) { return DISKVIEW{rec}.ID(); },
        FASTDISKREC);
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
    filewalk = chain::WALK{};
    MAINRECORD.current = FILEVIEW{};
    MAINRECORD.comment_read = true;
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
    // A WALKEMPTY set by a fast search that found nothing stays set.
    std::int32_t first = 0;
    std::size_t link_at = KOBFILES_NEXT_AT;
    if (FASTGROUP) {
        first = FASTGROUPREC.ERSTEDATEI;
        link_at = KOBFILES_GROUPNEXT_AT;
    } else if (FASTDISK) {
        first = FASTDISKREC.ERSTEDATEI;
        link_at = KOBFILES_DISKNEXT_AT;
    } else {
        const char c = masks::FIRSTLETTER.empty() ? '\0' : masks::FIRSTLETTER[0];
        first = is_letter(c) && kobunit::KOBFILESABC[kobformat::abc_index(c)] != 0
                    ? kobunit::KOBFILESABC[kobformat::abc_index(c)]
                    : kobunit::KOBFILESANFANG;
    }
    if (first == 0) {
        WALKEMPTY = true;
    }
    filewalk = chain::START(kobunit::KOBFILES, first, link_at);
}

bool NEXTRECORD() {
    if (WALKEMPTY || WALKDONE) {
        return false;
    }
    const unsigned char* rec = chain::STEP(filewalk);
    if (rec == nullptr) {
        return false;
    }
    ++FILESREAD;
    NEXTFILE = filewalk.next;
    if (TAKERECORD(rec)) {
        WALKDONE = true;
    }
    if (NEXTFILE == 0) {
        WALKDONE = true;
    }
    return true;
}

bool TAKERECORD(RECORDSTATE& s, const unsigned char* rec) {
    const FILEVIEW current{rec};
    s.current = current;
    KOBFILES_TYP& f = s.FILESREC;
    f.FREI = current.FREI();
    f.NAME.assign(current.NAME());
    f.GROESSE = current.GROESSE();
    f.TAG = current.TAG();
    f.MONAT = current.MONAT();
    f.JAHR = current.JAHR();
    f.PREV = current.PREV();
    f.NEXT = current.NEXT();
    f.DISKPREV = current.DISKPREV();
    f.DISKNEXT = current.DISKNEXT();
    f.LINKFIRST = current.LINKFIRST();
    f.LINKNEXT = current.LINKNEXT();
    f.GROUPPREV = current.GROUPPREV();
    f.GROUPNEXT = current.GROUPNEXT();
    f.DISK = current.DISK();
    s.comment_read = false;
    if (masks::PATHMASKS) {
        GETDISKINFO(f.DISK, s.CURDISKID, s.CURKURZNAME, s.CURABLAGE, s.CURLAUFWERK);
    }
    SPLITFILENAME(f.NAME, s.NAMEPART, s.EXTPART);

    return PASTLASTLETTER(f.NAME);
}

bool PASTLASTLETTER(std::string_view name) {
    // The chains are ordered by name: once a name begins above the last
    // letter of the masks, no later file can match. This record is still
    // tested and listed by the caller.
    return !masks::LASTLETTER.empty() && first_code(name) > first_code(masks::LASTLETTER);
}

bool LANEWALK(int threads, const chain::LANEWORK& work) {
    chain::LANEWORK named = work;
    named.key = [](const unsigned char* rec) { return FILEVIEW{rec}.NAME(); };
    // A walk from the letter index to the last letter of the masks meets
    // only names that begin within them.
    named.reachable = [](const void*, const unsigned char* rec) {
        const unsigned c = first_code(FILEVIEW{rec}.NAME());
        return (masks::FIRSTLETTER.empty() || c >= first_code(masks::FIRSTLETTER)) &&
               (masks::LASTLETTER.empty() || c <= first_code(masks::LASTLETTER));
    };
    const std::int64_t before = filewalk.visited;
    const bool over = chain::LANES(filewalk, threads, named);
    FILESREAD += filewalk.visited - before;
    if (over) {
        WALKDONE = true;
    }
    return over;
}

bool DISKINFOREADABLE(std::int32_t diskpos) {
    if (FASTDISK) {
        return FASTGROUP || kobunit::RECORDAT(kobunit::KOBGROUPS, FASTDISKREC.GRUPPE) != nullptr;
    }
    const unsigned char* disk = kobunit::RECORDAT(kobunit::KOBDISKS, diskpos);
    return disk != nullptr &&
           (FASTGROUP || kobunit::RECORDAT(kobunit::KOBGROUPS, DISKVIEW{disk}.GRUPPE()) != nullptr);
}

void SETFILESREC(const unsigned char* rec) {
    kobformat::decode(rec, FILESREC);
    MAINRECORD.comment_read = true;
}

std::string_view KOMMENTARTEXT(const RECORDSTATE& s) {
    return s.comment_read ? std::string_view(s.FILESREC.KOMMENTAR) : s.current.KOMMENTAR();
}

void FULLRECORD(RECORDSTATE& s) {
    if (!s.comment_read) {
        // The whole field is copied at a size known here, which costs less
        // than a copy of the length the record gives; then cut to it.
        const std::string_view k = s.current.KOMMENTAR();
        std::string& to = s.FILESREC.KOMMENTAR;
        to.assign(k.data(), KOBFILES_KOMMENTAR_CAP);
        to.resize(k.size());
        s.comment_read = true;
    }
}

void GETDISKINFO(std::int32_t diskpos, std::string& diskid, std::string& kurzname,
                 std::string& ablage, std::int16_t& laufwerk) {
    // In a fast walk the one disk or group of the walk is already at hand.
    // Otherwise the disk and its group are read in place, into the texts'
    // own storage.
    std::int32_t gruppe = 0;
    if (FASTDISK) {
        diskid = FASTDISKREC.ID;
        ablage = FASTDISKREC.ABLAGE;
        laufwerk = FASTDISKREC.LAUFWERK;
        gruppe = FASTDISKREC.GRUPPE;
    } else {
        // Read in place, without moving the file's position: other
        // threads may be reading disks at the same time.
        const DISKVIEW d{kobunit::READAT(kobunit::KOBDISKS, diskpos)};
        diskid.assign(d.ID());
        laufwerk = d.LAUFWERK();
        ablage.assign(d.ABLAGE());
        gruppe = d.GRUPPE();
    }
    if (FASTGROUP) {
        kurzname = FASTGROUPREC.KURZNAME;
    } else {
        kurzname.assign(GROUPVIEW{kobunit::READAT(kobunit::KOBGROUPS, gruppe)}.KURZNAME());
    }
}

void SPLITFILENAME(const std::string& name, std::string& namepart, std::string& extpart) {
    std::string_view n, e;
    SPLITNAME(name, n, e);
    namepart.assign(n);
    extpart.assign(e);
}

void SPLITNAME(std::string_view name, std::string_view& namepart, std::string_view& extpart) {
    // A catalogue name is short: a plain scan costs less than a search call.
    std::size_t dot = 0;
    while (dot < name.size() && name[dot] != '.') {
        ++dot;
    }
    if (dot == name.size()) {
        namepart = name.substr(0, 12);
        extpart = std::string_view();
    } else {
        namepart = name.substr(0, dot).substr(0, 12);
        extpart = name.substr(dot + 1).substr(0, 12);
    }
}

} // namespace walk
