#include "platform/process.h"

#include "platform/console.h"
#include "platform/cp437.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace process {
namespace {

// Set while the program is ending on an I/O failure, so that a failure on
// the way out cannot start the same end again.
bool ending = false;

// Removes the file given to remove_at_end (defined below with it).
void remove_end_file();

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
    remove_end_file();
    console::flush();
    console::restore_terminal();
    std::exit(code);
}

void fatal_io(int error, std::string_view what) {
    remove_end_file();
    if (!ending) {
        ending = true;
        // Output written so far comes first, then the report.
        bool output_ok = console::flush_checked();
        console::restore_terminal();
        std::string line = "Laufzeitfehler " + std::to_string(error) + ": " + error_word(error) +
                           " (" + std::string(what) + ")";
        // In unix mode the report is a failure message for standard error;
        // in dos mode it goes to standard output unless that itself failed.
        const bool unix = console::mode() == console::Mode::unix;
        if (unix || !output_ok || !console::write_line_now(line)) {
            std::string text = console::mode() == console::Mode::unix ? cp437::to_utf8(line) : line;
            text += console::mode() == console::Mode::unix ? "\n" : "\r\n";
            write_all(2, text);
        }
    }
    std::exit(error);
}

} // namespace process

namespace process {
namespace {

// The file of remove_at_end, kept in plain storage so that a signal handler
// may read it.
char end_path[4096];
std::uint64_t end_dev = 0;
std::uint64_t end_ino = 0;
volatile std::sig_atomic_t end_armed = 0;

constexpr int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction end_previous[sizeof END_SIGNALS / sizeof END_SIGNALS[0]];
bool end_handlers = false;

// Only calls that are safe in a signal handler.
void remove_end_file() {
    if (!end_armed) {
        return;
    }
    end_armed = 0;
    struct stat st;
    if (::lstat(end_path, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_dev) == end_dev &&
        static_cast<std::uint64_t>(st.st_ino) == end_ino) {
        ::unlink(end_path);
    }
}

void on_end_signal(int sig) {
    remove_end_file();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void remove_at_end(const std::string& linux_path, std::uint64_t dev, std::uint64_t ino) {
    end_armed = 0;
    if (linux_path.empty() || linux_path.size() >= sizeof end_path) {
        if (end_handlers) {
            for (std::size_t i = 0; i < sizeof END_SIGNALS / sizeof END_SIGNALS[0]; ++i) {
                ::sigaction(END_SIGNALS[i], &end_previous[i], nullptr);
            }
            end_handlers = false;
        }
        return;
    }
    std::memcpy(end_path, linux_path.c_str(), linux_path.size() + 1);
    end_dev = dev;
    end_ino = ino;
    end_armed = 1;
    if (!end_handlers) {
        for (std::size_t i = 0; i < sizeof END_SIGNALS / sizeof END_SIGNALS[0]; ++i) {
            struct sigaction action {};
            action.sa_handler = on_end_signal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            ::sigaction(END_SIGNALS[i], &action, &end_previous[i]);
            if (end_previous[i].sa_handler == SIG_IGN) {
                // A signal the program was started to ignore (nohup) stays
                // ignored: it never ends the program, so nothing to remove.
                ::sigaction(END_SIGNALS[i], &end_previous[i], nullptr);
            }
        }
        end_handlers = true;
    }
}

} // namespace process

namespace process {

void end_by_closed_pipe() {
    remove_end_file();
    console::restore_terminal();
    // The end the shell expects of a filter whose reader went away: killed by
    // SIGPIPE, without a word. The program ignores the signal while it runs,
    // so the default is put back first.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
}

} // namespace process
