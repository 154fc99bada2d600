// kobfs: the catalogue as a read-only file system.
#include "kobfs/fs.h"
#include "kobfs/options.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <filesystem>

#include <string>
#include <vector>

namespace {

const std::string VERSION = "1.0";

// Written here in UTF-8, shown in CP437 like every text of the suite.
const char* const HELP[] = {
    "Aufruf: kobfs [-p N] [-f] [-o OPTIONEN] EINHÄNGEPUNKT",
    "Hängt den KOB-Katalog als Dateisystem nur zum Lesen ein: ein Verzeichnis je",
    "Partition, darin je Gruppe, darin je Diskette mit ihren Dateien.",
    "Aushängen mit fusermount3 -u EINHÄNGEPUNKT.",
    "",
    "  -p N        nur Partition N (0 bis 9), ihre Gruppen zuoberst",
    "  -f          im Vordergrund bleiben (Ende mit Strg+C oder SIGTERM)",
    "  -o descript in jedem Diskettenverzeichnis eine DESCRIPT.ION (4DOS)",
    "  -o OPTION   weitere Optionen für FUSE, z. B. allow_other",
    "  --help      diese Hilfe",
    "  --version   Version des Programms und der Sammlung",
    "",
    "Exit-Codes: 0 sauber ausgehängt, 2 Fehler in Aufruf, Konfiguration,",
    "Katalog oder beim Einhängen.",
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    const options::PARSED parsed = options::PARSE(args);
    if (!parsed.error.empty()) {
        console::write_line("kobfs: " + parsed.error, console::Stream::failure);
        process::halt(2);
    }
    const options::OPTIONS& o = parsed.options;
    if (o.help) {
        for (const char* line : HELP) {
            console::write_line(cp437::from_utf8(line));
        }
        process::halt(0);
    }
    if (o.version) {
        console::write_line("kobfs " + VERSION + " (" KOB_SUITE " " KOB_SUITE_VERSION ")");
        process::halt(0);
    }

    kobd_cfg::CFGREAD();
    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
    fs::MOUNT m;
    // In the background the program runs in "/": a catalogue directory given
    // relative to where it was started is made absolute first.
    m.settings.kobdir = kobd_cfg::RKOBDIR;
    const char last = m.settings.kobdir.empty() ? 0 : m.settings.kobdir.back();
    const paths::Resolved dir = paths::resolve_existing(kobd_cfg::RKOBDIR);
    if ((last == '/' || last == '\\' || last == ':') && dir.error == 0 && !dir.path.empty()) {
        m.settings.kobdir = std::filesystem::absolute(dir.path).lexically_normal().string();
        if (m.settings.kobdir.back() != '/') {
            m.settings.kobdir += '/';
        }
    }
    m.settings.only_partition = o.partition;
    m.settings.descript = o.descript;
    m.settings.dos_text = console::mode() == console::Mode::dos;
    // The mount point as the system names it (the arguments arrive in CP437),
    // and absolute: libfuse unmounts by the name it mounted, after it has
    // changed to "/" (also in the foreground), where a relative name would
    // miss the mount or meet another one. One that is not there is left for
    // libfuse to report.
    const paths::Resolved point = paths::resolve_existing(o.mountpoint);
    std::error_code no_path;
    const std::filesystem::path absolute = point.error == 0
                                               ? std::filesystem::canonical(point.path, no_path)
                                               : std::filesystem::path();
    if (point.error == 0 && !no_path) {
        m.mountpoint = absolute.string();
        // libfuse would mount the tree on a file too, and every access to
        // it would then fail.
        if (!std::filesystem::is_directory(absolute, no_path)) {
            console::write_line("kobfs: Der Einh" + cp437::from_utf8("ä") + "ngepunkt \"" +
                                    o.mountpoint + "\" ist kein Verzeichnis",
                                console::Stream::failure);
            process::halt(2);
        }
    } else {
        m.mountpoint = m.settings.dos_text ? o.mountpoint : cp437::to_utf8(o.mountpoint);
    }
    m.options = o.mount_options;
    m.foreground = o.foreground;
    // A chosen partition must be there; without one, at least one partition
    // must be. Either is reported as the other programs report a missing
    // catalogue file.
    const int tested = o.partition < 0 ? 0 : o.partition;
    const unsigned present = tree::PRESENT(*tree::OPEN(m.settings));
    if (o.partition >= 0 || present == 0) {
        kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(tested));
        for (const char* stem : {"SYS", "GROUPS", "DISKS", "FILES"}) {
            kobd_cfg::TESTE_OB_DA(stem + kobunit::KOBEXTENSION());
        }
    }
    if (present == 0) {
        console::write_line("kobfs: Keine Partition des Katalogs ist vorhanden",
                            console::Stream::failure);
        process::halt(2);
    }
    console::flush();
    process::halt(fs::RUN(m));
}
