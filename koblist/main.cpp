// koblist: writes a batch file that lists the catalogue group by group.
#include "koblist/koblist.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    const std::vector<std::string> params = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    koblist::RUN(params);
}
