// kobexport's main flow.
#include "kobexport/exporter.h"

#include "kobexport/options.h"
#include "kobexport/rows.h"
#include "kobexport/sqlout.h"
#include "kobexport/textout.h"
#include "kobexport/walk.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace exporter {

namespace {

// Written here in UTF-8, shown in CP437 like every text of the suite.
const char* const HELP[] = {
    "Aufruf: kobexport [-f sqlite|csv|jsonl] [-o DATEI] [-p N]...",
    "Schreibt den ganzen KOB-Katalog als SQLite-Datenbank, CSV oder JSON Lines.",
    "",
    "  -f, --format=FORMAT     sqlite, csv oder jsonl; ohne -f nach der Endung",
    "                          von DATEI: .db/.sqlite/.sqlite3, .csv,",
    "                          .jsonl/.ndjson (eine andere Endung ist ein",
    "                          Fehler); auf die Standardausgabe csv",
    "  -o, --output=DATEI      in DATEI schreiben, die erst ersetzt wird, wenn",
    "                          alles geschrieben ist; ohne -o oder mit -o -",
    "                          auf die Standardausgabe (sqlite braucht DATEI)",
    "  -p, --partition=N       nur Partition N (0 bis 9, mehrfach möglich);",
    "                          sonst jede Partition, deren Dateien vorhanden sind",
    "  -h, --help              diese Hilfe",
    "      --version           Version des Programms und der Sammlung",
    "",
    "Exit-Codes: 0 exportiert, 2 Fehler in Aufruf, Konfiguration oder Katalog,",
    "100 beschädigte Kette im Katalog, 101 Schreibfehler.",
};

} // namespace

// The command line is settled first, then the catalogue is located, then one exporter runs. Each
// path ends in process::halt, as the [[noreturn]] of the declaration demands: 2 for a command line
// that PARSE rejects, 0 after the help, the version or an export that returns.
void MAIN(const std::vector<std::string>& args) {
    const options::PARSED parsed = options::PARSE(args);
    // Tested before any option is used, so a rejected command line ends with 2 even if it also
    // asks for help.
    if (!parsed.error.empty()) {
        console::write_error("kobexport: " + parsed.error + "\n");
        process::halt(2);
    }
    const options::OPTIONS& o = parsed.options;
    // Help and version are answered before CFGREAD, so neither depends on a configuration or a
    // catalogue; with both given, the help wins.
    if (o.help) {
        for (const char* line : HELP) {
            console::write_line(cp437::from_utf8(line));
        }
        process::halt(0);
    }
    if (o.version) {
        console::write_line("kobexport " + VERSION + " (" KOB_SUITE " " KOB_SUITE_VERSION ")");
        process::halt(0);
    }

    // The order matters: SETKOBDIR takes its directory from the configuration, and the partitions
    // are chosen only once that directory is set.
    kobd_cfg::CFGREAD();
    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
    const unsigned chosen = walk::CHOOSE(o.partitions);
    // CSV on a terminal is read by a person, not a program.
    rows::MASKCONTROLS(o.output.empty() && console::masks_controls());
    // SQLite has an exporter of its own; the other formats share textout, which therefore also
    // gets the format. Both write the same chosen partitions.
    if (o.format == options::FORMAT::SQLITE) {
        sqlout::EXPORT(o.output, chosen);
    } else {
        textout::EXPORT(o.format, o.output, chosen);
    }
    process::halt(0);
}

} // namespace exporter
