#include "platform/process.h"

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/doserror.h"
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace process {
namespace {

// Set while the program is ending on an I/O failure, so that a failure on
// the way out cannot start the same end again.
bool ending = false;

void (*end_hook)(int) = nullptr;

// The registry of work to stop before the end (on_end), kept and run by the
// main thread only.
struct STOPPER {
    void (*stop)(void*);
    void* context;
};
constexpr std::size_t MAX_STOPPERS = 8;
STOPPER stoppers[MAX_STOPPERS];
std::size_t stopper_count = 0;

// Work that must stop before the program ends, the last registered first;
// each runs once.
void run_stop_hook() {
    while (stopper_count > 0) {
        const STOPPER s = stoppers[--stopper_count];
        s.stop(s.context);
    }
}

// Set once a guarded work was dropped midway at a fault: the memory it held
// is lost, and the end leaves the rest to the system (see guarded()).
std::atomic<bool> work_dropped{false};

[[noreturn]] void exit_now(int code) {
    if (work_dropped.load()) {
        ::_exit(code);
    }
    std::exit(code);
}

// Depth of MEMORYMAYFAIL on this thread.
thread_local int memory_may_fail = 0;

[[noreturn]] void out_of_memory();

void on_new_failed() {
    if (!on_main_thread() || memory_may_fail > 0) {
        throw std::bad_alloc();
    }
    out_of_memory();
}

// Every program that links this module has its allocations end the program
// cleanly when they fail on the main thread.
const bool new_handler_set = [] {
    std::set_new_handler(on_new_failed);
    return true;
}();

// Removes the file given to remove_at_end (defined below with it).
void remove_end_file();

const char* error_word(int error) {
    switch (error) {
    case doserror::FILE_NOT_FOUND:
        return "Datei nicht gefunden";
    case doserror::PATH_NOT_FOUND:
        return "Pfad nicht gefunden";
    case doserror::TOO_MANY_OPEN_FILES:
        return "Zu viele offene Dateien";
    case doserror::ACCESS_DENIED:
        return "Zugriff verweigert";
    case doserror::DISK_READ:
        return "Lesefehler";
    case doserror::DISK_WRITE:
        return "Schreibfehler";
    default:
        return "Ein-/Ausgabefehler";
    }
}

} // namespace

void share_heaps() {
    // Four heaps are enough for sixteen threads that allocate only now and
    // then (an output buffer per lane); a heap grows 4 MiB at a time and is
    // not trimmed below 64 MiB; blocks up to 4 MiB come from the heaps.
    // Measured side by side on 1,000,000 files: without these settings
    // kobexport -f jsonl takes 29 % longer (100 -> 129 ms), -f csv 10 %.
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_TOP_PAD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

void trim_heaps() {
    malloc_trim(0);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string temp_dir() {
    std::string dir = env("TEMP");
    if (dir.empty()) {
        dir = env("TMPDIR");
    }
    if (dir.empty()) {
        dir = "/tmp";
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

bool on_main_thread() {
    // The main thread's id is the process's (also in a child that fork made).
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

MEMORYMAYFAIL::MEMORYMAYFAIL() {
    ++memory_may_fail;
}

MEMORYMAYFAIL::~MEMORYMAYFAIL() {
    --memory_may_fail;
}

void halt(int code) {
    assert(on_main_thread());
    run_stop_hook();
    remove_end_file();
    console::flush();
    console::restore_terminal();
    if (end_hook) {
        end_hook(code);
    }
    exit_now(code);
}

void set_end_hook(void (*hook)(int code)) {
    end_hook = hook;
}

void on_end(void (*stop)(void*), void* context) {
    if (stopper_count < MAX_STOPPERS) {
        stoppers[stopper_count++] = STOPPER{stop, context};
    }
}

void off_end(void (*stop)(void*), void* context) {
    for (std::size_t i = stopper_count; i-- > 0;) {
        if (stoppers[i].stop == stop && stoppers[i].context == context) {
            for (std::size_t k = i + 1; k < stopper_count; ++k) {
                stoppers[k - 1] = stoppers[k];
            }
            --stopper_count;
            return;
        }
    }
}

namespace {

// The end for want of memory: the report is made without taking memory.
void out_of_memory() {
    run_stop_hook();
    remove_end_file();
    if (!ending) {
        ending = true;
        const bool output_ok = console::flush_checked();
        console::restore_terminal();
        const bool unix = console::mode() == console::Mode::unix;
        static const char line_unix[] = "Laufzeitfehler 203: Zu wenig Arbeitsspeicher\n";
        static const char line_dos[] = "Laufzeitfehler 203: Zu wenig Arbeitsspeicher\r\n";
        const char* line = unix ? line_unix : line_dos;
        const std::size_t length = unix ? sizeof line_unix - 1 : sizeof line_dos - 1;
        if (unix || !output_ok || !files::write_all(1, line, length)) {
            files::write_all(2, line, length);
        }
    }
    if (end_hook) {
        ending = false;
        end_hook(doserror::HEAP_OVERFLOW);
    }
    ::_exit(doserror::HEAP_OVERFLOW);
}

} // namespace

void fatal_io(int error, std::string_view what) {
    assert(on_main_thread());
    run_stop_hook();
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
            // Nothing is left to tell of a failure to write the report.
            files::write_all(2, text.data(), text.size());
        }
    }
    if (end_hook) {
        ending = false;
        end_hook(error);
    }
    exit_now(error);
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

// Every signal whose default action ends the process and that can be caught.
// SIGPIPE and SIGXFSZ are ignored from the start (a failed write reports
// them), and an ignored signal stays ignored.
constexpr int END_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                               SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                               SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                               SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
// The real-time signals end the process too; glibc keeps the first few.
constexpr int MAX_SIGNAL = 65;
struct sigaction end_previous[MAX_SIGNAL];
bool end_caught[MAX_SIGNAL];
bool end_handlers = false;

// Mapped files: a read from one that shrank while it was mapped raises
// SIGBUS, which ends the program as a read error of that file.
struct Guard {
    const char* begin;
    const char* end;
    char line[300]; // the report, ready to write
    std::size_t length;
    bool to_stderr; // unix mode: the report is a failure message
    char name[256]; // the file's name, for a guarded work that faulted
};
// Where a guarded work on this thread goes on when a guarded mapping
// faults under it, and the name of that mapping's file.
thread_local sigjmp_buf* recovery = nullptr;
thread_local const char* recovered_from = nullptr;
// Set while the mapping guard ends the program from its handler, where no
// thread may be waited for.
volatile std::sig_atomic_t in_bus_handler = 0;
constexpr std::size_t MAX_GUARDS = 16;
Guard guards[MAX_GUARDS];
std::size_t guard_count = 0;
struct sigaction bus_previous;
bool bus_handler = false;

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

// A fault of the program itself (si_code > 0) comes again when the handler
// returns, now to the handler before this one (a sanitizer's report, say);
// a signal sent from outside is sent again.
bool synchronous_fault(int sig, const siginfo_t* info) {
    return info && info->si_code > 0 &&
           (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP);
}

void hand_on(int sig, const siginfo_t* info, const struct sigaction& previous) {
    ::sigaction(sig, &previous, nullptr);
    if (!synchronous_fault(sig, info)) {
        ::raise(sig);
    }
}

// The faults a handler before this one (a sanitizer's, a crash reporter's)
// takes to end the program.
bool crash_signal(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
           sig == SIGSYS || sig == SIGABRT;
}

void on_end_signal(int sig, siginfo_t* info, void*) {
    const struct sigaction& previous = end_previous[sig];
    const bool by_default = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
    if (by_default || crash_signal(sig)) {
        remove_end_file();
        hand_on(sig, info, previous);
        return;
    }
    // A handler that was there before takes the signal (a timer's, say) and
    // may well go on: the file stays as long as the program runs.
    struct sigaction mine {};
    ::sigaction(sig, &previous, &mine);
    ::raise(sig);
    ::sigaction(sig, &mine, nullptr);
}

// The terminal modes a fault's end puts back (keep_terminal_modes).
struct termios kept_modes {};
volatile std::sig_atomic_t modes_kept = 0;

void on_bus(int sig, siginfo_t* info, void*) {
    // Only a fault of the program's own reads names an address; a SIGBUS
    // sent from outside carries the sender in that place.
    const char* addr =
        info && info->si_code > 0 ? static_cast<const char*>(info->si_addr) : nullptr;
    for (std::size_t i = 0; i < guard_count; ++i) {
        if (addr >= guards[i].begin && addr < guards[i].end) {
            // The read that faulted was the program's own: the file is
            // gone or shorter now, and nothing after it can be trusted.
            if (recovery) {
                // Guarded work (a worker's): it alone ends, and the thread
                // that takes its result reports the fault in its turn.
                recovered_from = guards[i].name;
                work_dropped.store(true);
                siglongjmp(*recovery, 1);
            }
            in_bus_handler = 1;
            remove_end_file();
            console::flush_from_signal();
            if (modes_kept != 0) {
                // tcsetattr and write may be called here; the screen's end
                // is the same few sequences on every terminal of today.
                static const char leave[] = "\x1b[0m\x1b[?1049l\x1b[?25h\r";
                ::tcsetattr(0, TCSANOW, &kept_modes);
                files::write_all(1, leave, sizeof leave - 1);
            }
            if (guards[i].to_stderr) {
                files::write_all(2, guards[i].line, guards[i].length);
            } else {
                console::write_from_signal(guards[i].line, guards[i].length);
            }
            ::_exit(doserror::DISK_READ);
        }
    }
    if (!(bus_previous.sa_flags & SA_SIGINFO) && bus_previous.sa_handler == SIG_IGN) {
        return; // ignored from the start: it ends nothing
    }
    remove_end_file();
    hand_on(sig, info, bus_previous);
}

void catch_end_signal(int sig) {
    if (sig <= 0 || sig >= MAX_SIGNAL || end_caught[sig]) {
        return;
    }
    if (sig == SIGBUS && bus_handler) {
        // The mapped files' handler is in place and removes the file too.
        end_caught[sig] = true;
        return;
    }
    // An ignored signal never ends the program: there is nothing to remove.
    end_caught[sig] = catch_signal(sig, on_end_signal, SA_NODEFER, end_previous[sig]);
}

void release_end_signals() {
    for (int sig = 1; sig < MAX_SIGNAL; ++sig) {
        if (end_caught[sig]) {
            if (!(sig == SIGBUS && bus_handler)) {
                release_signal(sig, end_previous[sig]);
            }
            end_caught[sig] = false;
        }
    }
}

} // namespace

void remove_at_end(const std::string& linux_path, std::uint64_t dev, std::uint64_t ino) {
    end_armed = 0;
    if (linux_path.empty() || linux_path.size() >= sizeof end_path) {
        if (end_handlers) {
            release_end_signals();
            end_handlers = false;
        }
        return;
    }
    std::memcpy(end_path, linux_path.c_str(), linux_path.size() + 1);
    end_dev = dev;
    end_ino = ino;
    end_armed = 1;
    if (!end_handlers) {
        for (int sig : END_SIGNALS) {
            catch_end_signal(sig);
        }
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
            catch_end_signal(sig);
        }
        end_handlers = true;
    }
}

void guard_mapping(const void* begin, std::size_t size, std::string_view what) {
    if (!begin || size == 0) {
        return;
    }
    Guard g{};
    g.begin = static_cast<const char*>(begin);
    g.end = g.begin + size;
    std::string line = "Laufzeitfehler " + std::to_string(doserror::DISK_READ) + ": " +
                       std::string(error_word(doserror::DISK_READ)) + " (" + std::string(what) +
                       ")";
    std::string text = console::mode() == console::Mode::unix ? cp437::to_utf8(line) : line;
    text += console::mode() == console::Mode::unix ? "\n" : "\r\n";
    if (text.size() > sizeof g.line) {
        text.resize(sizeof g.line);
    }
    std::memcpy(g.line, text.data(), text.size());
    g.length = text.size();
    g.to_stderr = console::mode() == console::Mode::unix;
    const std::size_t name_length = std::min(what.size(), sizeof g.name - 1);
    std::memcpy(g.name, what.data(), name_length);
    g.name[name_length] = '\0';
    // The handler reads the table; it sees an entry only once it is whole.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGBUS);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    if (guard_count < MAX_GUARDS) {
        guards[guard_count++] = g;
    }
    if (!bus_handler) {
        struct sigaction action {};
        action.sa_sigaction = on_bus;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        struct sigaction previous {};
        ::sigaction(SIGBUS, &action, &previous);
        // A handler for the temporary file that was there first is handed on to.
        bus_previous = end_caught[SIGBUS] ? end_previous[SIGBUS] : previous;
        bus_handler = true;
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void keep_terminal_modes(bool keep) {
    modes_kept = 0;
    if (keep && ::tcgetattr(0, &kept_modes) == 0) {
        modes_kept = 1;
    }
}

void unguard_mapping(const void* begin) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGBUS);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    for (std::size_t i = 0; i < guard_count; ++i) {
        if (guards[i].begin == begin) {
            guards[i] = guards[guard_count - 1];
            --guard_count;
            break;
        }
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

const char* guarded(void (*body)(void*), void* arg) {
    sigjmp_buf here;
    sigjmp_buf* const outer = recovery;
    // The signal mask is not saved: the handler runs with SIGBUS unblocked
    // (SA_NODEFER), so the jump leaves the mask as it found it, and a work
    // costs no system call.
    if (sigsetjmp(here, 0) != 0) {
        recovery = outer;
        return recovered_from;
    }
    recovery = &here;
    try {
        body(arg);
    } catch (...) {
        recovery = outer;
        throw;
    }
    recovery = outer;
    return nullptr;
}

} // namespace process

namespace process {

void end_by_closed_pipe() {
    // Workers stop before the end, as with every other end; not from the
    // mapping guard's handler, which ends the process as it stands.
    if (!in_bus_handler && on_main_thread()) {
        run_stop_hook();
    }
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

bool catch_signal(int sig, void (*handler)(int, siginfo_t*, void*), int flags,
                  struct sigaction& previous) {
    ::sigaction(sig, nullptr, &previous);
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | flags;
    ::sigaction(sig, &action, nullptr);
    return true;
}

void release_signal(int sig, const struct sigaction& previous) {
    ::sigaction(sig, &previous, nullptr);
}

} // namespace process
