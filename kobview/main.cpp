// kobview: the catalogue in the terminal, to browse and search.
#include <string>
#include <vector>

#include "kobview/model.h"
#include "kobview/terminal.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/process.h"

namespace {

// The literals are UTF-8, so each line is converted to CP437 before it goes to the console.
void help() {
    const char* const lines[] = {
        "Syntax  : kobview [Optionen]",
        "Optionen:",
        "  -p N, /N, -N: gleich Partition N (0..9) zeigen",
        "  -h, --help, /?: diese Seite",
        "  --version: Version",
        "",
        "kobview zeigt den KOB-Katalog im Terminal: Partitionen, Gruppen, Disks und",
        "Dateien, Suche mit kobdir-Masken, Duplikate und Statistik. Im Programm",
        "zeigt ? oder F1 die Tasten.",
    };
    for (const char* l : lines) {
        console::write_line(cp437::from_utf8(l));
    }
}

// Does not return: process::halt ends the program with code 1, so the argument loop needs no error
// path. Failures after the arguments are read end with 2 instead.
[[noreturn]] void bad_argument(const std::string& arg) {
    console::write_line("Warnung: " + cp437::from_utf8("Ungültiges Parameter ") + arg,
                        console::Stream::failure);
    console::write_line("kobview --help " + cp437::from_utf8("für Hilfe!"),
                        console::Stream::failure);
    process::halt(1);
}

// Exactly one digit passes; an empty word or "10" fails, which keeps the partition within 0..9.
bool is_digit_word(const std::string& s) {
    return s.size() == 1 && s[0] >= '0' && s[0] <= '9';
}

// The unused pointer is there to fit process::on_end, which is given nullptr for it.
void end_screen(void*) {
    terminal::CLOSE();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = console::start(argc, argv);
    kobunit::START();
    kobd_cfg::START();
    // -1 stands for no choice: model::START then stays on the list of partitions instead of
    // opening one's groups.
    int partition = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h" || a == "/?" || a == "/h" || a == "/H") {
            help();
            process::halt(0);
        } else if (a == "--version") {
            console::write_line("kobview (" KOB_SUITE ") " KOB_SUITE_VERSION);
            process::halt(0);
        } else if (a == "-p" && i + 1 < args.size() && is_digit_word(args[i + 1])) {
            // The ++i consumes the number as well, so "-p 3" gives 3 and the loop goes on behind
            // it. A -p without a digit after it ends in bad_argument.
            partition = args[++i][0] - '0';
        } else if (a.size() == 2 && (a[0] == '/' || a[0] == '-') && is_digit_word(a.substr(1))) {
            partition = a[1] - '0';
        } else {
            bad_argument(a);
        }
    }
    if (!terminal::TERMUSABLE()) {
        console::write_line(cp437::from_utf8("Fehler: kobview braucht ein Terminal, das "
                                             "Bildschirme zeichnen kann (TERM ist leer oder "
                                             "\"dumb\")."),
                            console::Stream::failure);
        process::halt(2);
    }
    // The order counts: the directory passes from the configuration through SETKOBDIR into KOBDIR,
    // which model::START scans.
    kobd_cfg::CFGREAD();
    kobunit::SETKOBDIR(kobd_cfg::RKOBDIR);
    // Runs before the screen is opened, so a missing or unreadable partition is reported as an
    // ordinary line.
    if (!model::START(kobunit::KOBDIR, partition)) {
        console::write_line("Fehler: " + cp437::from_utf8(model::MESSAGE),
                            console::Stream::failure);
        process::halt(2);
    }
    std::string why;
    if (!terminal::OPEN(why)) {
        console::write_line("Fehler: " + cp437::from_utf8(why), console::Stream::failure);
        process::halt(2);
    }
    // Any end of the program on the way (a catalogue that shrank under it)
    // gives the terminal back before its message.
    process::on_end(end_screen, nullptr);
    const int code = terminal::RUN();
    // Withdrawn once RUN is back, so that the halt below does not call end_screen.
    process::off_end(end_screen, nullptr);
    process::halt(code);
}
