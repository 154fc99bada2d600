#include "platform/process.h"

#include "platform/console.h"
#include "platform/cp437.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace process {
namespace {

// Set while the program is ending on an I/O failure, so that a failure on
// the way out cannot start the same end again.
bool ending = false;

const char* error_word(int error) {
    switch (error) {
    case 2:
        return "Datei nicht gefunden";
    case 3:
        return "Pfad nicht gefunden";
    case 4:
        return "Zu viele offene Dateien";
    case 5:
        return "Zugriff verweigert";
    case 100:
        return "Lesefehler";
    case 101:
        return "Schreibfehler";
    default:
        return "Ein-/Ausgabefehler";
    }
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

std::string temp_dir() {
    std::string dir = env("TEMP");
    if (dir.empty()) {
        dir = env("TMPDIR");
    }
    return dir;
}

std::string load_path() {
    std::string target(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        return std::string();
    }
    target.resize(static_cast<std::size_t>(n));
    std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return target.substr(0, slash + 1);
}

void halt(int code) {
    console::flush();
    console::restore_terminal();
    std::exit(code);
}

void fatal_io(int error, std::string_view what) {
    if (!ending) {
        ending = true;
        // Output written so far comes first, then the report.
        bool output_ok = console::flush_checked();
        console::restore_terminal();
        std::string line = "Laufzeitfehler " + std::to_string(error) + ": " + error_word(error) +
                           " (" + std::string(what) + ")";
        if (!output_ok || !console::write_line_now(line)) {
            std::string text = console::mode() == console::Mode::unix ? cp437::to_utf8(line) : line;
            text += console::mode() == console::Mode::unix ? "\n" : "\r\n";
            write_all(2, text);
        }
    }
    std::exit(error);
}

} // namespace process
