// A small program on the platform layer for the console and exit tests: it
// starts the console like every program does and performs the action named by
// its first argument.
#include "lib/t_string.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        if (!out.empty()) {
            out += ' ';
        }
        out += buf;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = console::start(argc, argv);
    std::string action = args.empty() ? std::string() : args[0];
    if (action == "endfile" && args.size() >= 3) {
        // endfile PATH ACTION: PATH must not outlive the program, then ACTION.
        struct stat st;
        if (::stat(args[1].c_str(), &st) == 0) {
            process::remove_at_end(args[1], st.st_dev, st.st_ino);
        }
        args.erase(args.begin(), args.begin() + 2);
        action = args[0];
    }
    if (action == "fault" && args.size() >= 3) {
        // fault PATH keep|forget: the terminal in raw mode as a full-screen
        // program has it, then a read of PATH after it was cut short.
        process::keep_terminal_modes(args[2] == "keep");
        struct termios raw {};
        ::tcgetattr(0, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
        files::MappedFile f;
        if (files::open_mapped(f, args[1]) != 0 || ::truncate(args[1].c_str(), 0) != 0) {
            return 3;
        }
        return f.data[f.size - 1] == 0 ? 4 : 5;
    }
    if (action == "line") {
        // CP437: "Käse Öl Übel" and "ß".
        console::write_line("K\x84se \x99l \x9a"
                            "bel");
        console::write("\xe1");
        console::end_line();
    } else if (action == "args") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            console::write_line(hex(args[i]) + " / " + hex(t_string::SUPCASE(args[i])));
        }
    } else if (action == "eof") {
        console::write_line("x");
        console::write_eof_mark();
    } else if (action == "flood") {
        std::string line(79, 'x');
        for (int i = 0; i < 100000; ++i) {
            console::write_line(line);
        }
    } else if (action == "one") {
        console::write_line("eine Zeile");
    } else if (action == "fatal" && args.size() >= 3) {
        console::write_line("vorher");
        process::fatal_io(std::stoi(args[1]), args[2]);
    } else if (action == "keys" && args.size() >= 2) {
        int count = std::stoi(args[1]);
        // A third argument names a file that must not outlive the program.
        struct stat st;
        if (args.size() >= 3 && ::stat(args[2].c_str(), &st) == 0) {
            process::remove_at_end(args[2], st.st_dev, st.st_ino);
        }
        for (int i = 0; i < count; ++i) {
            console::write_line("warte");
            console::write_line("key=" + std::to_string(console::wait_key()));
        }
    } else if (action == "replacefatal" && args.size() >= 2) {
        // Dies with a fatal error while a replacing file is half written.
        files::TextOut out;
        if (files::create_text(out, args[1]) != 0) {
            return 3;
        }
        files::write_line(out, "halb");
        process::fatal_io(100, "TEST.KOB");
    } else if (action == "rows") {
        console::write_line(std::to_string(console::screen_rows()));
    } else if (action == "cellwide") {
        // The terminal grows to 132 columns before the cell is drawn.
        int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        winsize ws{};
        ::ioctl(tty, TIOCGWINSZ, &ws);
        ws.ws_col = 132;
        ::ioctl(tty, TIOCSWINSZ, &ws);
        ::close(tty);
        console::show_signal_cell('-');
        console::write_line("fertig");
    } else if (action == "cell") {
        console::show_signal_cell('/');
        console::clear_signal_cell();
        console::write_line("fertig");
    } else if (action == "loadpath") {
        console::write_line(process::load_path());
    } else if (action == "failure") {
        // Output, then a failure message in two pieces, then output again.
        console::write_line("vorher");
        console::write("Fehler: Gr\x81\xe1"
                       "e",
                       console::Stream::failure);
        console::end_line(console::Stream::failure);
        console::write_line("Achtung: zweite", console::Stream::failure);
        console::write_line("nachher");
    } else if (action == "mode") {
        console::write_line(console::mode() == console::Mode::unix ? "unix" : "dos");
    } else {
        console::write_line("unknown action");
        process::halt(64);
    }
    process::halt(0);
}
