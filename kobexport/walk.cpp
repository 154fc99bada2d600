// Choosing the partitions of an export, and its progress line.
#include "kobexport/walk.h"

#include "lib/kobd_cfg.h"
#include "platform/console.h"

namespace walk {

namespace {

// Below this many file records an export takes no more than a moment.
constexpr std::int64_t LARGE = 200000;

bool shown = false;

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

void PROGRESS(std::int64_t files_done, std::int64_t files_at_most) {
    if (files_at_most < LARGE || !console::error_is_terminal()) {
        return;
    }
    std::int64_t percent = files_at_most > 0 ? files_done * 100 / files_at_most : 100;
    if (percent > 99) {
        percent = 99;
    }
    shown = true;
    console::write_error("\rkobexport: " + std::to_string(files_done) + " Dateien (" +
                         std::to_string(percent) + " %)");
}

void PROGRESSEND() {
    if (shown) {
        console::write_error("\r\033[K");
        shown = false;
    }
}

} // namespace walk
