// kobstat: statistics of the KOB catalogue, per partition, per group and in all.
#include "kobstat/report.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    report::MAIN(args);
}
