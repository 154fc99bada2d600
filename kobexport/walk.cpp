// Choosing the partitions of an export, and its progress line.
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
