// Running programs under test as children. Everything here runs in the test
// process; the programs are started with fork/exec and a clean environment.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

namespace {

constexpr auto TIME_LIMIT = std::chrono::seconds(20);

// argv and envp prepared before fork, so the child only calls what is safe
// between fork and exec.
struct ExecArgs {
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

ExecArgs prepare(const std::string& binary, const std::vector<std::string>& args, const Env& env) {
    ExecArgs a;
    bool has_path = false, has_threads = false;
    a.strings.push_back(binary);
    for (const auto& s : args)
        a.strings.push_back(s);
    std::size_t nargs = a.strings.size();
    for (const auto& [k, v] : env) {
        if (k == "PATH")
            has_path = true;
        if (k == "KOB_THREADS")
            has_threads = true;
        a.strings.push_back(k + "=" + v);
    }
    // A suite run once more with KOB_THREADS (see kob_add_tests) passes it
    // on, so that the same expected outputs are checked on the walk in lanes.
    if (const char* t = std::getenv("KOB_THREADS"); t && !has_threads) {
        a.strings.push_back(std::string("KOB_THREADS=") + t);
    }
    if (!has_path) {
        const char* p = std::getenv("PATH");
        a.strings.push_back(std::string("PATH=") + (p ? p : "/usr/bin:/bin"));
    }
    for (std::size_t i = 0; i < a.strings.size(); ++i)
        (i < nargs ? a.argv : a.envp).push_back(a.strings[i].data());
    a.argv.push_back(nullptr);
    a.envp.push_back(nullptr);
    return a;
}

void set_nonblock(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child: default signal dispositions and an empty mask, so the program
// starts as it would from a shell (a closed pipe raises SIGPIPE unless the
// program itself handles it).
void child_signals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        ::sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void child_exec(const ExecArgs& a, const std::string& cwd) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
        const char msg[] = "e2e: chdir failed\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(127);
    }
    ::execve(a.argv[0], a.argv.data(), a.envp.data());
    const char msg[] = "e2e: exec failed\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(127);
}

struct Pipe {
    int r = -1, w = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        r = fds[0];
        w = fds[1];
        return true;
    }
};

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int decode_status(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The parent's side of a run: feeds stdin, collects stdout, stderr and (with
// a pseudo-terminal) what the program wrote to its terminal, until the child
// has exited and its pipes are closed, or the time limit kills it.
struct Channels {
    int in = -1;     // write end of the child's stdin, -1 when none
    int out = -1;    // read end of its stdout
    int err = -1;    // read end of its stderr
    int master = -1; // pseudo-terminal master, -1 when none
};

int collect(pid_t pid, Channels ch, std::string_view stdin_data, Result& res,
            std::string* tty_out) {
    const auto deadline = std::chrono::steady_clock::now() + TIME_LIMIT;
    std::size_t fed = 0;
    bool exited = false;
    bool killed = false;
    int status = 0;
    char buf[65536];
    if (ch.in >= 0) {
        set_nonblock(ch.in);
        if (stdin_data.empty())
            close_fd(ch.in);
    }
    if (ch.master >= 0)
        set_nonblock(ch.master);
    set_nonblock(ch.out);
    set_nonblock(ch.err);

    auto drain = [&](int& fd, std::string& to) {
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                to.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            // EOF, or EIO on a master whose slave side is gone.
            close_fd(fd);
            return;
        }
    };

    for (;;) {
        if (!exited) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid)
                exited = true;
        }
        if (exited && ch.out < 0 && ch.err < 0)
            break;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline && !killed) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << "program did not end within 20 s and was killed";
        }
        if (killed && exited) {
            // Descendants may still hold the pipes; they were killed with the group.
            if (ch.out >= 0)
                drain(ch.out, res.out);
            if (ch.err >= 0)
                drain(ch.err, res.err);
            break;
        }
        std::vector<pollfd> fds;
        if (ch.out >= 0)
            fds.push_back({ch.out, POLLIN, 0});
        if (ch.err >= 0)
            fds.push_back({ch.err, POLLIN, 0});
        if (ch.in >= 0)
            fds.push_back({ch.in, POLLOUT, 0});
        if (ch.master >= 0)
            fds.push_back({ch.master, POLLIN, 0});
        // Short waits so the child's exit is noticed even while a descendant
        // keeps a pipe open.
        int timeout_ms = exited ? 10 : 50;
        int n = ::poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno != EINTR)
            break;
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == ch.out) {
                drain(ch.out, res.out);
            } else if (p.fd == ch.err) {
                drain(ch.err, res.err);
            } else if (p.fd == ch.master) {
                drain(ch.master, *tty_out);
            } else if (p.fd == ch.in) {
                if (p.revents & (POLLERR | POLLHUP)) {
                    close_fd(ch.in);
                    continue;
                }
                ssize_t w = ::write(ch.in, stdin_data.data() + fed, stdin_data.size() - fed);
                if (w > 0)
                    fed += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    close_fd(ch.in); // the program closed its input: EPIPE
                if (fed >= stdin_data.size())
                    close_fd(ch.in);
            }
        }
        if (exited && fds.empty())
            break;
    }
    if (!exited)
        ::waitpid(pid, &status, 0);
    if (ch.master >= 0 && tty_out)
        drain(ch.master, *tty_out);
    close_fd(ch.in);
    close_fd(ch.out);
    close_fd(ch.err);
    return decode_status(status);
}

// The parent must survive a program that closes its input early.
void ignore_sigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &sa, nullptr);
}

// The terminal's mode before the program starts: non-canonical input handling
// is left to the program, but nothing is done to the queued keys on their way
// in (no signals from byte 3, no CR to LF, no erase or kill characters, no
// flow control, no echo), while output keeps its usual CR LF translation.
// Canonical mode is kept on so that a program that switches to raw mode and
// fails to switch back is seen.
termios start_mode() {
    termios t{};
    t.c_iflag = 0;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | CLOCAL;
    t.c_lflag = ICANON | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    for (cc_t& c : t.c_cc)
        c = _POSIX_VDISABLE;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

bool same_mode(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag)
        return false;
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b))
        return false;
    return std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Starts the prepared program with these descriptors as its standard
// input, output and error, in a session of its own; with tty set, that
// terminal becomes its controlling terminal. -1 when fork fails.
pid_t fork_exec(const ExecArgs& a, const std::string& cwd, int in, int out, int err, int tty = -1) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return pid;
    }
    if (pid == 0) {
        child_signals();
        ::setsid();
        if (tty >= 0) {
            ::ioctl(tty, TIOCSCTTY, 0);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        child_exec(a, cwd);
    }
    return pid;
}

} // namespace

Result run(const std::string& binary, const std::vector<std::string>& args, const Env& env,
           const std::string& cwd, std::string_view stdin_data) {
    Result res;
    ignore_sigpipe();
    ExecArgs a = prepare(binary, args, env);
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return res;
    }
    const pid_t pid = fork_exec(a, cwd, in.r, out.w, err.w);
    if (pid < 0) {
        return res;
    }
    close_fd(in.r);
    close_fd(out.w);
    close_fd(err.w);
    res.code = collect(pid, {in.w, out.r, err.r, -1}, stdin_data, res, nullptr);
    return res;
}

Result run_head(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                const std::string& cwd) {
    Result res;
    ignore_sigpipe();
    ExecArgs a = prepare(binary, args, env);
    Pipe out, err;
    int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_in < 0 || !out.open() || !err.open()) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return res;
    }
    // The smallest pipe, so that any output beyond a few KiB is still in the
    // program when the reader goes, however the program buffers it.
    ::fcntl(out.r, F_SETPIPE_SZ, 4096);
    const pid_t pid = fork_exec(a, cwd, null_in, out.w, err.w);
    if (pid < 0) {
        return res;
    }
    close_fd(null_in);
    close_fd(out.w);
    close_fd(err.w);
    const auto deadline = std::chrono::steady_clock::now() + TIME_LIMIT;
    char buf[4096];
    bool killed = false;
    // The reader takes single bytes, so that nothing past the first line
    // end leaves the pipe before it is closed.
    while (out.r >= 0 || err.r >= 0) {
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << "program did not end within 20 s and was killed";
        }
        std::vector<pollfd> fds;
        if (out.r >= 0)
            fds.push_back({out.r, POLLIN, 0});
        if (err.r >= 0)
            fds.push_back({err.r, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), 50);
        if (n < 0 && errno != EINTR)
            break;
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == out.r) {
                ssize_t got = ::read(out.r, buf, 1);
                if (got > 0) {
                    res.out.push_back(buf[0]);
                    if (buf[0] == '\n')
                        close_fd(out.r);
                } else if (!(got < 0 && errno == EINTR)) {
                    close_fd(out.r);
                }
            } else {
                ssize_t got = ::read(err.r, buf, sizeof buf);
                if (got > 0)
                    res.err.append(buf, static_cast<std::size_t>(got));
                else if (!(got < 0 && errno == EINTR))
                    close_fd(err.r);
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    res.code = decode_status(status);
    return res;
}

namespace {

PtyResult run_with_terminal(const std::string& binary, const std::vector<std::string>& args,
                            const Env& env, const std::string& cwd, std::string_view keys, int rows,
                            bool output_on_terminal) {
    PtyResult res;
    ignore_sigpipe();
    ExecArgs a = prepare(binary, args, env);
    int master = -1, slave = -1;
    termios mode = start_mode();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, &mode, &ws) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return res;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::ioctl(slave, TIOCSWINSZ, &ws);
    termios before{};
    ::tcgetattr(slave, &before);

    // The keys wait in the terminal's input queue before the program runs.
    // The queue holds about 4 KiB; more keys than that are a fault of the test.
    set_nonblock(master);
    std::size_t put = 0;
    while (put < keys.size()) {
        ssize_t w = ::write(master, keys.data() + put, keys.size() - put);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ADD_FAILURE() << "cannot queue " << keys.size() - put << " of " << keys.size()
                          << " keys on the terminal";
            break;
        }
        put += static_cast<std::size_t>(w);
    }

    Pipe out, err;
    if (!out.open() || !err.open()) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        ::close(master);
        ::close(slave);
        return res;
    }
    const pid_t pid = fork_exec(a, cwd, slave, output_on_terminal ? slave : out.w, err.w, slave);
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        return res;
    }
    close_fd(out.w);
    close_fd(err.w);
    res.code = collect(pid, {-1, out.r, err.r, master}, {}, res, &res.tty_out);
    termios after{};
    res.terminal_restored = ::tcgetattr(slave, &after) == 0 && same_mode(before, after);
    ::close(master);
    ::close(slave);
    return res;
}

} // namespace

PtyResult run_pty(const std::string& binary, const std::vector<std::string>& args, const Env& env,
                  const std::string& cwd, std::string_view keys, int rows) {
    return run_with_terminal(binary, args, env, cwd, keys, rows, false);
}

PtyResult run_on_terminal(const std::string& binary, const std::vector<std::string>& args,
                          const Env& env, const std::string& cwd, int rows) {
    return run_with_terminal(binary, args, env, cwd, {}, rows, true);
}

Child spawn(const Start& s, const Limits& x) {
    int pipefd[2] = {-1, -1};
    if (s.out == Std::pipe && ::pipe(pipefd) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid(); // no controlling terminal: nothing waits for a key
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) {
            ::signal(sig, SIG_DFL);
        }
        const int null = ::open("/dev/null", O_RDWR);
        const Std modes[3] = {s.in, s.out, s.err};
        for (int fd = 0; fd < 3; ++fd) {
            if (modes[fd] == Std::pipe) {
                ::dup2(pipefd[1], fd);
            } else {
                ::dup2(null, fd);
            }
        }
        if (pipefd[0] >= 0) {
            ::close(pipefd[0]);
            ::close(pipefd[1]);
        }
        ::close(null);
        if (!x.out_file.empty()) {
            const int out = ::open(x.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(out, 1);
            ::close(out);
        }
        if (!x.err_file.empty()) {
            const int err = ::open(x.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(err, 2);
            ::close(err);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (modes[fd] == Std::closed) {
                ::close(fd);
            }
        }
        if (x.user != 0 && (::setgid(x.user) != 0 || ::setuid(x.user) != 0)) {
            ::_exit(125);
        }
        const rlimit as{x.address_space, x.address_space};
        const rlimit nproc{x.processes, x.processes};
        if ((x.address_space != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &as) != 0) ||
            (x.processes != RLIM_INFINITY && ::setrlimit(RLIMIT_NPROC, &nproc) != 0)) {
            ::_exit(124);
        }
        if (::chdir(s.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<std::string> envs;
        for (const auto& [k, v] : s.env) {
            envs.push_back(k + "=" + v);
        }
        envs.push_back("PATH=/usr/bin:/bin");
        // A sanitizer's settings reach the programs under test.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                envs.push_back(std::string(name) + "=" + value);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : envs) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> words = {s.binary};
        words.insert(words.end(), s.args.begin(), s.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        ::execve(s.binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Child c;
    c.pid = pid;
    if (pipefd[0] >= 0) {
        ::close(pipefd[1]);
        c.out = pipefd[0];
    }
    return c;
}

int finish(Child& c, std::string* out) {
    if (c.out >= 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(c.out, buf, sizeof buf);
            if (n > 0) {
                if (out) {
                    out->append(buf, static_cast<std::size_t>(n));
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        ::close(c.out);
        c.out = -1;
    }
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    c.pid = -1;
    return status;
}

std::string in_child(const std::function<void(int report)>& body, int& status) {
    status = -1;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::setsid();
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    ::close(fds[0]);
    ::waitpid(pid, &status, 0);
    return got;
}

} // namespace e2e
