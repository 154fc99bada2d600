// Choosing the partitions of an export, the one walk over them, and its
// progress line.
#include "kobexport/walk.h"

#include "lib/kobd_cfg.h"
#include "platform/console.h"

namespace walk {

namespace {

// Below this many file records an export takes no more than a moment.
constexpr std::int64_t LARGE = 200000;

std::int64_t at_most = 0;
bool showing = false; // a large catalogue and standard error a terminal
bool shown = false;   // a line is on the terminal

} // namespace

unsigned CHOOSE(unsigned named) {
    kobunit::READPARTINFO();
    if (named == 0) {
        // The partition table says which partitions are there; without it
        // nothing could be chosen, which is no export.
        if (!kobunit::PARTINFREAD) {
            kobd_cfg::TESTE_OB_DA("PARTINFO.KOB");
            kobd_cfg::TEST_FEHLER("PARTINFO.KOB");
        }
        unsigned chosen = 0;
        for (int p = 0; p <= 9; ++p) {
            if (kobunit::PARTINFO[p].BELEGT) {
                chosen |= 1u << p;
            }
        }
        return chosen;
    }
    for (int p = 0; p <= 9; ++p) {
        if (named & (1u << p)) {
            kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
            for (const char* stem : {"SYS", "FILES", "GROUPS", "DISKS"}) {
                kobd_cfg::TESTE_OB_DA(stem + kobunit::KOBEXTENSION());
            }
        }
    }
    kobunit::SETKOBPARTITION(0);
    return named;
}

std::int64_t FILERECORDS(unsigned chosen) {
    std::int64_t n = 0;
    for (int p = 0; p <= 9; ++p) {
        if (chosen & (1u << p)) {
            kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(p));
            kobunit::OPENKOBFILES();
            n += kobunit::RECORDCOUNT(kobunit::KOBFILES);
            kobunit::CLOSE(kobunit::KOBFILES);
        }
    }
    kobunit::SETKOBPARTITION(0);
    return n;
}

namespace {

// The partition c is at, opened, its groups to be walked (none when the
// walk goes no deeper).
void OPEN(CURSOR& c) {
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(c.partition));
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBFILES();
    kobunit::OPENKOBGROUPS();
    kobunit::OPENKOBDISKS();
    c.opened = true;
    c.groups = c.bottom >= LEVEL::GROUPS
                   ? chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT)
                   : chain::WALK{};
    c.at = LEVEL::GROUPS;
}

// The next chosen partition: OPENING, or END after the last.
MET NEXTPARTITION(CURSOR& c) {
    for (int p = c.partition + 1; p <= 9; ++p) {
        if (c.chosen & (1u << p)) {
            c.partition = p;
            c.opened = false;
            return MET::OPENING;
        }
    }
    c.over = true;
    return MET::END;
}

// The chain of the level c is at has ended: a damaged one, or the chain
// the cursor started on, ends the walk (true, with what it met); else the
// walk goes on one level up.
bool ENDED(CURSOR& c, const chain::WALK& w, MET& met) {
    if (w.failed) {
        c.damage = w;
        c.over = true;
        met = MET::DAMAGED;
        return true;
    }
    if (c.at == c.top) {
        c.over = true;
        met = MET::END;
        return true;
    }
    c.at = static_cast<LEVEL>(static_cast<int>(c.at) - 1);
    return false;
}

} // namespace

CURSOR CATALOGUE(unsigned chosen, LEVEL bottom) {
    CURSOR c;
    c.chosen = chosen;
    c.bottom = bottom;
    c.over = false;
    return c;
}

CURSOR PARTITION(int p, LEVEL bottom) {
    CURSOR c;
    c.top = LEVEL::GROUPS;
    c.bottom = bottom;
    c.at = LEVEL::GROUPS;
    c.over = false;
    c.partition = p;
    c.groups = chain::START(kobunit::KOBGROUPS, kobunit::KOBGROUPSANFANG, KOBGROUPS_NEXT_AT);
    return c;
}

CURSOR DISKFILES(const unsigned char* disk) {
    CURSOR c;
    c.top = LEVEL::FILES;
    c.at = LEVEL::FILES;
    c.over = false;
    c.files = chain::START(kobunit::KOBFILES, DISKVIEW{disk}.ERSTEDATEI(), KOBFILES_DISKNEXT_AT);
    return c;
}

MET STEP(CURSOR& c) {
    MET met = MET::END;
    while (!c.over) {
        switch (c.at) {
        case LEVEL::FILES:
            if (const unsigned char* f = chain::SIDESTEP(c.files)) {
                c.file_record = c.files.record;
                c.rec = f;
                return MET::FILE;
            }
            if (ENDED(c, c.files, met)) {
                return met;
            }
            break;
        case LEVEL::DISKS:
            if (const unsigned char* d = chain::SIDESTEP(c.disks)) {
                c.disk_record = c.disks.record;
                c.rec = d;
                if (c.bottom >= LEVEL::FILES) {
                    c.files = chain::START(kobunit::KOBFILES, DISKVIEW{d}.ERSTEDATEI(),
                                           KOBFILES_DISKNEXT_AT);
                    c.at = LEVEL::FILES;
                }
                return MET::DISK;
            }
            if (ENDED(c, c.disks, met)) {
                return met;
            }
            break;
        case LEVEL::GROUPS:
            if (const unsigned char* g = chain::SIDESTEP(c.groups)) {
                c.group_record = c.groups.record;
                c.rec = g;
                if (c.bottom >= LEVEL::DISKS) {
                    c.disks = chain::START(kobunit::KOBDISKS, GROUPVIEW{g}.ERSTEDISK(),
                                           KOBDISKS_GRUPPENDISKNEXT_AT);
                    c.at = LEVEL::DISKS;
                }
                return MET::GROUP;
            }
            if (ENDED(c, c.groups, met)) {
                return met;
            }
            return MET::PARTITIONEND;
        case LEVEL::PARTITIONS:
            if (!c.opened) {
                OPEN(c);
                return MET::PARTITION;
            }
            return NEXTPARTITION(c);
        }
    }
    return met;
}

void CLOSEFILES() {
    kobunit::CLOSE(kobunit::KOBDISKS);
    kobunit::CLOSE(kobunit::KOBGROUPS);
    kobunit::CLOSE(kobunit::KOBFILES);
}

void PROGRESSSTART(std::int64_t files_at_most) {
    at_most = files_at_most;
    shown = false;
    showing = at_most >= LARGE && console::error_is_terminal();
}

void PROGRESS(std::int64_t files_done) {
    if (!showing) {
        return;
    }
    std::int64_t percent = at_most > 0 ? files_done * 100 / at_most : 100;
    if (percent > 99) {
        percent = 99;
    }
    shown = true;
    console::write_error("\rkobexport: " + std::to_string(files_done) + " Dateien (" +
                         std::to_string(percent) + " %)\033[K");
}

void NOTE(const std::string& text) {
    if (!showing) {
        return;
    }
    shown = true;
    console::write_error("\rkobexport: " + text + "\033[K");
}

void PROGRESSEND() {
    if (shown) {
        console::write_error("\r\033[K");
    }
    shown = false;
    showing = false;
}

} // namespace walk
