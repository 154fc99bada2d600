// kobexport: the whole catalogue as a SQLite database, CSV or JSON Lines.
#include "kobexport/exporter.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    exporter::MAIN(args);
}
