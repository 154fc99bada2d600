#pragma once
// The process: environment, the program's own path, and the only two ways a
// program ends.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace process {

// Value of an environment variable, empty when unset.
std::string env(const char* name);

// Directory for temporary files: TEMP, else TMPDIR, else /tmp. Never the
// current directory, which may be a catalogue or a list of the user's.
std::string temp_dir();

// Directory of the running program (/proc/self/exe) with a final "/".
std::string load_path();

// Ends the program with an exit code: flushes the console, restores the
// terminal. Every planned end of a program goes through here.
[[noreturn]] void halt(int code);

// For a harness that runs the programs' code many times in one process (the
// fuzzers): halt() and fatal_io() call the hook with the exit code, after
// their usual work and before the exit; the hook does not return (it throws).
void set_end_hook(void (*hook)(int code));

// The registry of work that must stop before the program ends: halt(),
// fatal_io() and the end for want of memory call every routine registered
// (the last first), before anything else, so that worker threads that read
// the catalogue are stopped and joined before the program's data goes away
// under them. A pipeline registers itself while it runs and forgets itself
// when it is over; a few may run at once (one inside another).
void on_end(void (*stop)(void* context), void* context);
void off_end(void (*stop)(void* context), void* context);
// Whether the caller runs on the program's main thread, the only one that
// may write output or end the program.
bool on_main_thread();

// Ends the program on an I/O failure no caller handles; only the main thread
// calls it. Writes one line,
// "Laufzeitfehler <error>: <word> (<what>)", to standard output in dos mode
// (to standard error when standard output itself failed), to standard error
// in unix mode, and exits with <error>:
// 2 file not found, 3 path not found, 5 access denied, 100 read past the end,
// 101 write failure.
[[noreturn]] void fatal_io(int error, std::string_view what);

// Ends the program at once and silently, killed by SIGPIPE, when standard
// output (or standard error) is a pipe whose reader has gone; the file of
// remove_at_end is removed first.
[[noreturn]] void end_by_closed_pipe();

// A file that must not outlive the program (the comparison mode's temporary
// file, a half-written replacement): halt(), fatal_io() and an end by any
// signal that would end the program remove it, as long as it is still the
// file with this device and inode number; then the signal ends the program as
// it would have. A signal ignored from the start stays ignored. One file at a
// time; an empty path forgets it.
void remove_at_end(const std::string& linux_path, std::uint64_t dev, std::uint64_t ino);

// Sets up the heap for a program about to start worker threads; called
// before the first of them starts. A few heaps are shared by all threads,
// each made big enough at once and kept while the program runs. Otherwise
// every thread sets up a heap of its own and grows and trims it page by
// page, and each of those memory-map calls holds up the page faults of
// every other thread. Only the speed depends on it.
void share_heaps();

// Gives the memory the heaps hold free back to the system, for a program
// that goes on alone after its workers ran short (their heaps keep what they
// freed, see share_heaps).
void trim_heaps();

// A mapped file: a read from it that faults because the file shrank while it
// was mapped ends the program as the read error 100 of <what> (the temporary
// file is removed first; the line goes where fatal_io puts it), never with a
// signal. Inside guarded() the fault ends only the guarded work instead.
void guard_mapping(const void* begin, std::size_t size, std::string_view what);
// For a full-screen program: the modes of the terminal on standard input as
// they are now, before the program changes them. Such a read fault ends the
// program without its own end routines (it cannot run them safely there),
// so the fault's end puts these modes back itself and writes to standard
// output what leaves a full screen (the normal screen, attributes off, the
// cursor shown) before its report. false forgets them.
void keep_terminal_modes(bool keep);
void unguard_mapping(const void* begin);

// Runs body(arg) so that a read from a guarded mapping that faults inside it
// ends body at that read instead of the program: the name of the file (valid
// while the program runs) comes back then, else nullptr. Whatever body was
// doing at that read is dropped midway, its destructors unrun: body keeps
// what it hands on consistent at every read of a mapping (it counts a
// record only once the record is read whole). For worker threads, which
// never end the program: the thread that takes the work in order reports the
// read error at its turn. A program that ends after such a fault ends at
// once, without running the destructors of static objects.
const char* guarded(void (*body)(void*), void* arg);
template <class BODY> const char* guarded(BODY& body) {
    return guarded([](void* b) { (*static_cast<BODY*>(b))(); }, &body);
}

// Work whose allocations may fail without ending the program: inside it a
// failed allocation on the main thread throws std::bad_alloc, as it always
// does on other threads. Elsewhere on the main thread the program ends, with
// the line "Laufzeitfehler 203: Zu wenig Arbeitsspeicher" and exit code 203,
// never by an abort.
struct MEMORYMAYFAIL {
    MEMORYMAYFAIL();
    ~MEMORYMAYFAIL();
    MEMORYMAYFAIL(const MEMORYMAYFAIL&) = delete;
    MEMORYMAYFAIL& operator=(const MEMORYMAYFAIL&) = delete;
};

// Puts a handler (the SA_SIGINFO form, with further flags) in place for a
// signal, for a while; previous receives what was there, to be put back with
// release_signal. A signal the program was started to ignore (nohup) stays
// ignored: false, and nothing is changed.
bool catch_signal(int sig, void (*handler)(int, siginfo_t*, void*), int flags,
                  struct sigaction& previous);
void release_signal(int sig, const struct sigaction& previous);

} // namespace process
