// A small program around the configuration reader and the access unit, run
// by the tests from a folder of their own, since the reader looks next to
// the running program and ends the program on every error.
//
//   cfgprobe                      read the configuration, print the settings
//   cfgprobe teste P NAME...      read it, then test NAME + extension of
//                                 partition P in the catalogue directory
//   cfgprobe read DIR RECORD      read record RECORD of DIR + FILES.KOB
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/process.h"

#include <string>
#include <vector>

namespace {

void print_settings() {
    console::write_line("FASTMODE=" + t_string::FSTR(kobd_cfg::FASTMODE, 0));
    console::write_line("FASTGROUPJUMP=" + t_string::FSTR(kobd_cfg::FASTGROUPJUMP, 0));
    console::write_line(std::string("TRENNCHAR=") + kobd_cfg::TRENNCHAR);
    console::write_line(std::string("SPACECHAR=") + kobd_cfg::SPACECHAR);
    console::write_line("VORGABEOPTIONEN=[" + kobd_cfg::VORGABEOPTIONEN + "]");
    console::write_line("RKOBDIR=[" + kobd_cfg::RKOBDIR + "]");
    console::write_line(std::string("KOBCFGDA=") + (kobd_cfg::KOBCFGDA ? "1" : "0"));
    console::write_line("CFGNAME=" + kobd_cfg::CFGNAME);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    const std::string mode = args.empty() ? "" : args[0];
    if (mode == "read" && args.size() == 3) {
        kobunit::SETKOBDIR(args[1]);
        kobunit::OPENKOBFILES();
        kobunit::SEEK(kobunit::KOBFILES, t_string::FVAL(args[2]));
        KOBFILES_TYP f;
        kobunit::READ(kobunit::KOBFILES, f);
        console::write_line(f.NAME);
        process::halt(0);
    }
    kobd_cfg::CFGREAD();
    if (mode == "teste" && args.size() >= 3) {
        kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
        kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(t_string::FVAL(args[1])));
        for (std::size_t i = 2; i < args.size(); ++i) {
            kobd_cfg::TESTE_OB_DA(args[i] + kobunit::KOBEXTENSION());
        }
        console::write_line("OK");
        process::halt(0);
    }
    print_settings();
    process::halt(0);
}
