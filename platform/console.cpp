#include "platform/console.h"

#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// Output is collected and written in large pieces.
constexpr std::size_t FLUSH_AT = 64 * 1024;
// A DOS command line holds far less; no text may exceed 255 bytes.
constexpr std::size_t MAX_TEXT = 255;
// How long the rest of an escape sequence may take after its ESC.
constexpr int SEQUENCE_MS = 50;

bool mode_chosen = false;
Mode current = Mode::dos;
bool controls_masked = false; // unix mode and standard output a terminal
std::string pending;
bool output_broken = false;
bool pipe_widened = false;

// The terminal while a key wait has it in raw mode; read by the signal
// handler, so kept simple.
int raw_fd = -1;
termios saved_modes{};
volatile std::sig_atomic_t raw_active = 0;
// A second ESC read while looking for a sequence: it is the next key.
int held_key = -1;

constexpr int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previous_actions[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];

bool equals_ignoring_case(const char* value, const char* word) {
    for (; *value && *word; ++value, ++word) {
        char c = *value;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != *word) {
            return false;
        }
    }
    return *value == '\0' && *word == '\0';
}

void choose_mode() {
    mode_chosen = true;
    // The buffer has its whole size from the start: output never needs
    // memory later, when a long walk may have taken it.
    pending.reserve(2 * FLUSH_AT);
    // Only KOBTEXT=dos gives the DOS form; the locale plays no part, so that
    // cron, env -i and containers get the same output as a terminal.
    const char* kobtext = std::getenv("KOBTEXT");
    current = kobtext && equals_ignoring_case(kobtext, "dos") ? Mode::dos : Mode::unix;
    controls_masked = current == Mode::unix && ::isatty(1) == 1;
}

bool is_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
}

// A pipe holds 64 KiB by default: a long output into it waits for its
// reader every 64 KiB, and each wait costs both programs a wake-up. When the
// output into a pipe passes FLUSH_AT, the pipe is widened, once; where the
// system refuses (a lower limit, the user's pipe pages used up) it stays.
void widen_output_pipe() {
    pipe_widened = true;
    constexpr int WIDE_PIPE = 1 << 20;
    struct stat st {};
    if (::fstat(1, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(1, F_GETPIPE_SZ) < WIDE_PIPE) {
        ::fcntl(1, F_SETPIPE_SZ, WIDE_PIPE);
    }
}

// Writes everything or reports failure; a full disk or any other error is a
// failure. A closed pipe ends the program silently, as the default SIGPIPE
// would, which is what a reader going away asks of a filter.
bool write_all(int fd, const char* data, std::size_t size) {
    if (fd == 1 && size >= FLUSH_AT && !pipe_widened) {
        widen_output_pipe();
    }
    if (files::write_all(fd, data, size)) {
        return true;
    }
    if (errno == EPIPE) {
        process::end_by_closed_pipe();
    }
    return false;
}

std::string encode(std::string_view text) {
    return current == Mode::unix ? cp437::to_utf8(text) : std::string(text);
}

const char* line_end() {
    return current == Mode::unix ? "\n" : "\r\n";
}

void at_exit() {
    // A failed output has been reported by the one who saw it fail.
    if (!output_broken && !flush_checked()) {
        restore_terminal();
        static const char report[] = "Laufzeitfehler 101: Schreibfehler (Standardausgabe)\n";
        write_all(2, report, sizeof report - 1);
        ::_exit(doserror::DISK_WRITE);
    }
    restore_terminal();
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
    if (raw_active) {
        ::tcsetattr(raw_fd, TCSANOW, &saved_modes);
        raw_active = 0;
    }
    // Hand the signal on to what was there before the wait (the removal of a
    // temporary file, say), which then ends the program.
    bool handed_on = false;
    for (std::size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
        if (FATAL_SIGNALS[i] == sig) {
            ::sigaction(sig, &previous_actions[i], nullptr);
            handed_on = true;
        }
    }
    if (!handed_on) {
        ::signal(sig, SIG_DFL);
    }
    ::raise(sig);
}

void catch_fatal_signals() {
    for (std::size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
        process::catch_signal(FATAL_SIGNALS[i], on_fatal_signal, SA_RESETHAND | SA_NODEFER,
                              previous_actions[i]);
    }
}

void release_fatal_signals() {
    for (std::size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i) {
        process::release_signal(FATAL_SIGNALS[i], previous_actions[i]);
    }
}

// One byte from the terminal; -1 when nothing came within timeout_ms (-1:
// wait for ever) or the terminal is gone.
int read_byte(int fd, int timeout_ms) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        unsigned char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            return c;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return -1;
    }
}

// Reads one key: an escape sequence is one extended key (0), a lone ESC is 27,
// in unix mode a UTF-8 character arrives as its CP437 code.
int read_key(int fd) {
    int first = held_key >= 0 ? held_key : read_byte(fd, -1);
    held_key = -1;
    if (first < 0) {
        return 13;
    }
    if (first == 27) {
        int next = read_byte(fd, SEQUENCE_MS);
        if (next < 0) {
            return 27;
        }
        if (next == 27) {
            held_key = 27;
            return 27;
        }
        if (next == '[') {
            int c = read_byte(fd, SEQUENCE_MS);
            if (c == '[') { // Linux console function keys: ESC [ [ A
                read_byte(fd, SEQUENCE_MS);
                return 0;
            }
            while (c >= 0 && !(c >= 0x40 && c <= 0x7E)) {
                c = read_byte(fd, SEQUENCE_MS);
            }
        } else if (next == 'O') {
            read_byte(fd, SEQUENCE_MS);
        }
        return 0;
    }
    if (current == Mode::unix && first >= 0x80) {
        std::string bytes(1, static_cast<char>(first));
        std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        while (bytes.size() < length) {
            int c = read_byte(fd, SEQUENCE_MS);
            if (c < 0) {
                break;
            }
            bytes.push_back(static_cast<char>(c));
        }
        std::string dos = cp437::from_utf8(bytes);
        return dos.empty() ? '?' : static_cast<unsigned char>(dos[0]);
    }
    return first;
}

void draw_cell(char dos_char) {
    mode();
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    unsigned char c = static_cast<unsigned char>(dos_char);
    // A control byte would move the cursor or ring the bell instead of
    // showing in the cell.
    std::string shown = (c < 32 || c == 127) ? std::string(" ") : encode(std::string(1, dos_char));
    // The top-right cell of the terminal as it is now; 80 columns when it
    // does not tell.
    winsize ws{};
    int columns = (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) ? ws.ws_col : 80;
    std::string sequence = "\0337\033[1;" + std::to_string(columns) + "H" + shown + "\0338";
    write_all(fd, sequence.data(), sequence.size());
    ::close(fd);
}

} // namespace

std::vector<std::string> start(int argc, char** argv) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // open() takes the lowest free descriptor: this one.
            int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::close(null);
            }
        }
    }
    choose_mode();
    // A closed pipe shows up as a failed write, so that the private
    // temporary file is removed before the program ends as SIGPIPE would
    // end it.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    static const bool registered = std::atexit(at_exit) == 0;
    (void)registered;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = current == Mode::unix ? cp437::from_utf8(argv[i]) : std::string(argv[i]);
        if (arg.size() > MAX_TEXT) {
            arg.resize(MAX_TEXT);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

Mode mode() {
    if (!mode_chosen) {
        choose_mode();
    }
    return current;
}

namespace {

// A failure report in unix mode: straight to standard error, after the
// output written so far, so that both keep their order on a terminal.
void write_failure(std::string_view bytes) {
    flush();
    write_all(2, bytes.data(), bytes.size());
}

bool to_standard_error(Stream to) {
    return to == Stream::failure && mode() == Mode::unix;
}

} // namespace

void write(std::string_view text, Stream to) {
    mode();
    if (to_standard_error(to)) {
        write_failure(encode(text));
        return;
    }
    // DOS bytes pass as they are, straight into the buffer.
    if (mode() == Mode::dos) {
        pending.append(text);
    } else {
        pending += encode(text);
    }
    if (pending.size() >= FLUSH_AT) {
        flush();
    }
}

void end_line(Stream to) {
    mode();
    if (to_standard_error(to)) {
        write_failure(line_end());
        return;
    }
    pending += line_end();
    if (pending.size() >= FLUSH_AT) {
        flush();
    }
}

void write_line(std::string_view text, Stream to) {
    if (to_standard_error(to)) {
        // One write, so that the line arrives whole.
        write_failure(encode(text) + line_end());
        return;
    }
    write(text);
    end_line();
}

void write_bytes(std::string_view bytes) {
    mode();
    if (bytes.size() >= FLUSH_AT && !output_broken) {
        // A large block goes out as it is, after what is waiting: copying it
        // into the buffer first would cost as much as writing it.
        flush();
        if (!write_all(1, bytes.data(), bytes.size())) {
            output_broken = true;
            process::fatal_io(doserror::DISK_WRITE, "Standardausgabe");
        }
        return;
    }
    if (pending.size() + bytes.size() > pending.capacity()) {
        flush();
    }
    pending.append(bytes);
    if (pending.size() >= FLUSH_AT) {
        flush();
    }
}

void append_encoded(std::string& out, std::string_view text) {
    if (mode() == Mode::dos) {
        out.append(text);
    } else {
        cp437::append_utf8(out, text);
    }
}

void append_line_end(std::string& out) {
    out.append(line_end());
}

bool masks_controls() {
    mode();
    return controls_masked;
}

std::string shown(std::string_view catalogue_text) {
    std::string text(catalogue_text);
    if (masks_controls()) {
        for (char& c : text) {
            if (is_control(c)) {
                c = '?';
            }
        }
    }
    return text;
}

void write_shown(std::string_view catalogue_text) {
    if (masks_controls()) {
        write(shown(catalogue_text));
    } else {
        write(catalogue_text);
    }
}

void append_shown(std::string& out, std::string_view catalogue_text) {
    if (masks_controls()) {
        append_encoded(out, shown(catalogue_text));
    } else {
        append_encoded(out, catalogue_text);
    }
}

bool error_is_terminal() {
    return ::isatty(2) == 1;
}

bool input_is_terminal() {
    return ::isatty(0) == 1;
}

bool output_is_terminal() {
    return ::isatty(1) == 1;
}

void write_error(std::string_view text) {
    mode();
    const std::string bytes = encode(text);
    write_all(2, bytes.data(), bytes.size());
}

void flush() {
    if (!flush_checked()) {
        process::fatal_io(doserror::DISK_WRITE, "Standardausgabe");
    }
}

bool flush_checked() {
    if (output_broken) {
        pending.clear();
        return false;
    }
    if (pending.empty()) {
        return true;
    }
    bool ok = write_all(1, pending.data(), pending.size());
    pending.clear();
    if (!ok) {
        output_broken = true;
    }
    return ok;
}

bool write_line_now(std::string_view text) {
    if (output_broken) {
        return false;
    }
    mode();
    std::string line = encode(text) + line_end();
    if (!write_all(1, line.data(), line.size())) {
        output_broken = true;
        return false;
    }
    return true;
}

void flush_from_signal() {
    if (!output_broken && !pending.empty() && !write_all(1, pending.data(), pending.size())) {
        output_broken = true;
    }
}

void write_from_signal(const char* bytes, std::size_t length) {
    if (output_broken || !write_all(1, bytes, length)) {
        write_all(2, bytes, length);
    }
}

void write_eof_mark() {
    if (mode() == Mode::dos) {
        pending.push_back(26);
    }
}

int screen_rows() {
    // The BIOS keeps rows minus one in a byte.
    auto fitted = [](long rows) { return static_cast<int>(rows > 256 ? 256 : rows); };
    std::string hook = process::env("KOB_ROWS");
    if (!hook.empty()) {
        char* end = nullptr;
        long rows = std::strtol(hook.c_str(), &end, 10);
        if (end && *end == '\0' && rows > 0) {
            return fitted(rows);
        }
    }
    int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        winsize size{};
        bool known = ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0;
        ::close(fd);
        if (known) {
            return fitted(size.ws_row);
        }
    }
    std::string lines = process::env("LINES");
    if (!lines.empty()) {
        char* end = nullptr;
        long rows = std::strtol(lines.c_str(), &end, 10);
        if (end && *end == '\0' && rows > 0) {
            return fitted(rows);
        }
    }
    return 25;
}

int wait_key() {
    mode();
    flush();
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return 13;
    }
    termios modes{};
    if (::tcgetattr(fd, &modes) != 0) {
        ::close(fd);
        return 13;
    }
    termios raw = modes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    saved_modes = modes;
    raw_fd = fd;
    catch_fatal_signals();
    raw_active = 1;
    // TCSANOW keeps keys typed ahead of the wait.
    ::tcsetattr(fd, TCSANOW, &raw);
    int key = read_key(fd);
    restore_terminal();
    release_fatal_signals();
    raw_fd = -1;
    ::close(fd);
    return key;
}

void show_signal_cell(char dos_char) {
    draw_cell(dos_char);
}

void clear_signal_cell() {
    draw_cell(' ');
}

void restore_terminal() {
    if (raw_active) {
        ::tcsetattr(raw_fd, TCSANOW, &saved_modes);
        raw_active = 0;
    }
}

} // namespace console
