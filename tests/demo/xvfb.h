#pragma once
// A private X server for the tests that open the demo's window, ended when
// the test ends. Xvfb is looked for on PATH, as a shell would find it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xvfb {

// Why a window test is skipped where there is no X server to start.
inline constexpr const char* MISSING = "no Xvfb on PATH: install the package xvfb";

// The first executable Xvfb in the folders of PATH, or "" when none is.
inline std::string find_server() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry of PATH is the current folder.
        const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

struct Server {
    pid_t pid = -1;
    std::string display; // empty when no server could be started

    Server() {
        const std::string program = find_server();
        if (program.empty()) {
            return;
        }
        // The server takes a display number no other server holds and tells
        // it once it listens: tests that start servers at the same time can
        // never be given the same one.
        int numbers[2];
        if (::pipe(numbers) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            ::close(numbers[0]);
            const std::string fd = std::to_string(numbers[1]);
            execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(numbers[1]);
        std::string number;
        pollfd ready{numbers[0], POLLIN, 0};
        // Up to 5 s for the number and its line end.
        for (int i = 0; i < 100 && number.find('\n') == std::string::npos; ++i) {
            if (::poll(&ready, 1, 50) > 0) {
                char buffer[16];
                const ssize_t n = ::read(numbers[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break; // the server ended without a display
                }
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(numbers[0]);
        const std::size_t end = number.find('\n');
        if (end != std::string::npos && end > 0) {
            display = ":" + number.substr(0, end);
        }
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
};

// Why a server could not be started: the message of a skipped window test.
inline std::string why_missing() {
    return find_server().empty() ? MISSING : "Xvfb was found but did not start";
}

} // namespace xvfb
