// The lister's run from start to end: start values, configuration, options,
// the catalogue of one partition, then either the comparison mode or the
// listing with its totals. Also the page counter and the size text that the
// other modules write with.
#include "kobdir/lister.h"

#include <vector>

#include "kobdir/compare.h"
#include "kobdir/options.h"
#include "kobdir/output.h"
#include "kobdir/recordtest.h"
#include "kobdir/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/lanes.h"
#include "lib/masks.h"
#include "lib/screen.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace lister {

namespace {

// The maker's credit in the banner.
constexpr char CREDIT[] = "(c) 2026 Linux-Portierung";

// The listing's work on one record, on whichever thread walks it: the
// record test, the totals and the data line, as the loop in LISTING does.
chain::VISITED list_record(const void*, void* own, const unsigned char* rec, chain::LANEOUT& out) {
    walk::RECORDSTATE& s = *static_cast<walk::RECORDSTATE*>(own);
    const options::OPTIONS_TYP& o = options::OPTIONS;
    const bool needs_disk =
        masks::PATHMASKS || (o.DATAON && (o.FORMATMODE == options::FORMAT_WHERE ||
                                          o.FORMATMODE == options::FORMAT_GROUP));
    // A disk the catalogue does not hold ends the program; that is left to
    // the walk on the main thread.
    if (needs_disk && !walk::DISKINFOREADABLE(FILEVIEW{rec}.DISK())) {
        return chain::VISITED::REFUSED;
    }
    // In a walk for a few names most records fail on their name alone; the
    // rest of such a record is never read.
    const std::string_view name = FILEVIEW{rec}.NAME();
    if (!masks::NAMEMATCHES(name)) {
        return walk::PASTLASTLETTER(name) ? chain::VISITED::LAST : chain::VISITED::GO_ON;
    }
    const bool last = walk::TAKERECORD(s, rec);
    // Where the name decides, the name test above was the whole test.
    if (recordtest::NAMEDECIDES() || recordtest::RECORDMATCHES(s)) {
        ++out.count;
        out.sum += s.FILESREC.GROESSE;
        if (o.DATAON) {
            console::append_shown(out.bytes, output::FILELINETEXT(s));
            console::append_line_end(out.bytes);
            ++out.lines;
        }
    }
    return last ? chain::VISITED::LAST : chain::VISITED::GO_ON;
}

void take_lane(void*, chain::LANEOUT& out) {
    FILECOUNT += out.count;
    TOTALSIZE += out.sum;
    ADDLINES(static_cast<int>(out.lines));
    console::write_bytes(out.bytes);
}

// Threads for the name walk: not while a page waits for a key, nor for the
// fast walks, which stay within one group or disk.
int lane_threads() {
    if (options::OPTIONS.PAGEWAIT || walk::FASTGROUP || walk::FASTDISK) {
        return 0;
    }
    return chain::LANETHREADS(kobunit::KOBFILES);
}

[[noreturn]] void LISTING() {
    const options::OPTIONS_TYP& o = options::OPTIONS;
    if (kobd_cfg::FASTMODE > 0) {
        walk::FASTSEARCH();
    }
    walk::FIRSTRECORD();
    FILECOUNT = 0;
    TOTALSIZE = 0;
    output::SHOWHEADERLINES();
    // Hand-over to recordtest::TESTRECORD below: a fast walk keeps to its group
    // or disk itself, and the header above has already shown the mask's
    // group or disk part, so the first mask is cleared to a plain file mask
    // here and the record test checks name and extension only.
    if (walk::FASTGROUP || walk::FASTDISK) {
        masks::MASKKIND[1] = masks::MASK_FILE;
    }
    if (!walk::WALKEMPTY) {
        if (const int threads = lane_threads(); threads > 0) {
            chain::LANEWORK work;
            // Each thread tests and writes its records in a state of its own.
            work.make_own = [](const void*) -> void* { return new walk::RECORDSTATE; };
            work.drop_own = [](void* own) { delete static_cast<walk::RECORDSTATE*>(own); };
            work.visit = list_record;
            work.deliver = take_lane;
            walk::LANEWALK(threads, work);
        }
        while (walk::NEXTRECORD()) {
            recordtest::TESTRECORD();
            if (recordtest::MATCHED) {
                ++FILECOUNT;
                TOTALSIZE += walk::FILESREC.GROESSE;
                if (o.DATAON) {
                    output::SHOWFILELINE();
                    ADDLINES(1);
                    console::end_line();
                }
            }
        }
    }
    // The totals are not counted for the page stop.
    if (o.FOOTERON) {
        std::string size_line = cp437::from_utf8("Gesamtgröße:") + SIZESTR(TOTALSIZE);
        if (!o.KBYTESON) {
            size_line += " Bytes";
        }
        console::write_line(t_string::CAP(size_line));
        console::write_line("Anzahl Dateien: " + t_string::FSTR(FILECOUNT, 5));
    }
    kobunit::CLOSE(kobunit::KOBFILES);
    kobunit::CLOSE(kobunit::KOBGROUPS);
    kobunit::CLOSE(kobunit::KOBDISKS);
    process::halt(FILECOUNT == 0 ? 1 : 0);
}

} // namespace

std::string SIZESTR(std::int64_t size) {
    if (!options::OPTIONS.KBYTESON) {
        return t_string::FSTR(size, 9);
    }
    return t_string::FSTR(output::KILOBYTES(size), 6) + "k";
}

void STARTSTATE() {
    options::OPTIONS = options::DEFAULTOPTIONS;
    MAXLINES = screen::last_row(console::screen_rows());
    LINES = 0;
    MASKS[1] = "*.*";
    MASKCOUNT = 0;
    USERMASKCOUNT = 0;
    CHECKNAME.clear();
    CHECKISFILE = false;
    compare::TEMPDIR.clear();
}

std::string BANNER() {
    return cp437::from_utf8(std::string("KOBDIR v") + VERSION + " " + CREDIT +
                            " \"KOBDIR /?\" für Hilfe!");
}

void RUN(int argc, char** argv) {
    const std::vector<std::string> params = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    STARTSTATE();
    options::GNUWORDS(params);
    kobd_cfg::CFGREAD();
    options::READPARAMS(params);

    USERMASKCOUNT = MASKCOUNT;
    if (MASKCOUNT == 0) {
        MASKCOUNT = 1;
        MASKS[1] = "*.*";
    }
    options::OPTIONS_TYP& o = options::OPTIONS;
    // A 4DOS description file takes data lines only.
    if (o.FORMATMODE == options::FORMAT_DESCRIPTION) {
        o.HEADERON = false;
        o.FOOTERON = false;
    }
    if (o.HEADERON) {
        console::write(BANNER());
        console::end_line();
        console::end_line();
        ADDLINES(2);
    }

    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
    for (const char* name : {"SYS", "FILES", "GROUPS", "DISKS"}) {
        kobd_cfg::TESTE_OB_DA(name + kobunit::KOBEXTENSION());
    }
    kobunit::INITANFANGUNDABC();
    kobunit::OPENKOBFILES();
    kobunit::OPENKOBDISKS();
    kobunit::OPENKOBGROUPS();

    recordtest::PREPAREMASKS();
    if (o.SHOWFOUND || o.SHOWMISSING) {
        compare::COMPARISONMODE();
    }
    LISTING();
}

} // namespace lister
