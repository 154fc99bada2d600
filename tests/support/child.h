#pragma once
// Running a program under test as a child: fork and exec with a clean
// environment, its standard input fed, standard output and error captured
// and its exit code, on pipes or on a pseudo-terminal; or started in the
// background with limits (memory, processes, another user, output files) so
// that a test can act on it while it runs.
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Result {
    std::string out; // standard output, byte for byte
    std::string err; // standard error
    int code = -1;   // exit code; 128 + signal when killed by a signal
};

// Runs the binary in cwd with only the given environment (plus PATH), standard
// input from stdin_data, no controlling terminal. Stops it after 20 s.
Result run(const std::string& binary, const std::vector<std::string>& args, const Env& env,
           const std::string& cwd, std::string_view stdin_data = {});

// The same with standard output into a pipe whose reader goes away as head -1
// does: it reads up to the first line end, then closes its end. out holds what
// it read (the first line with its end), err all of standard error. A program
// that ends before its first line end is read whole.
Result run_head(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                const std::string& cwd);

// The same on a pseudo-terminal of the given rows that is the program's
// controlling terminal and standard input; standard output still goes to a
// pipe. The keys are queued on the terminal before the program starts.
// tty_out receives what the program drew on the terminal itself.
struct PtyResult : Result {
    std::string tty_out;
    bool terminal_restored = false; // the terminal's modes afterwards equal those before
};
PtyResult run_pty(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                  const std::string& cwd, std::string_view keys, int rows = 25);
// The same with standard output on the terminal too, as a user at a terminal
// runs a program, and no keys: what it wrote is in tty_out as the terminal
// passes it on (a line end "\n" arrives as "\r\n"); out stays empty.
PtyResult run_on_terminal(const std::string& binary, const std::vector<std::string>& args,
                          const Env& env, const std::string& cwd, int rows = 25);

// A program started in the background, so that the test can act on it while
// it runs.
struct Child {
    pid_t pid = -1;
    int out = -1; // read end of its standard output, when piped
};

enum class Std { pipe, closed, null };

struct Start {
    std::string binary;
    std::vector<std::string> args;
    Env env;
    std::string cwd;
    Std in = Std::null;
    Std out = Std::pipe;
    Std err = Std::null;
};

// What else a child may be started with.
struct Limits {
    std::string out_file;                 // when set, standard output goes into this file
    std::string err_file;                 // when set, standard error goes into this file
    rlim_t address_space = RLIM_INFINITY; // RLIMIT_AS of the child
    rlim_t processes = RLIM_INFINITY;     // RLIMIT_NPROC of the child
    uid_t user = 0;                       // the child runs as this user when not 0
};

// Starts the program in cwd with only the given environment, PATH=/usr/bin:/bin
// and the sanitizer's settings; no controlling terminal, every signal at its
// default, no core file. A failing setup step ends the child with 124 (a
// limit), 125 (the user) or 126 (cwd), a failing exec with 127.
Child spawn(const Start& s, const Limits& x = Limits());
// Everything the child still writes, then its wait status.
int finish(Child& c, std::string* out = nullptr);

// Runs body in a forked copy of the test process, in a session of its own
// (no terminal to wait for a key on) with standard output on /dev/null; body
// reports through the descriptor it is given. The copy ends with exit code 0
// after body unless body ends it first. Returns all body wrote there; status
// receives the copy's wait status.
std::string in_child(const std::function<void(int report)>& body, int& status);

} // namespace e2e
