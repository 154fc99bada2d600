#pragma once
// A private X server for the tests that open the demo's window, ended when
// the test ends. Xvfb is looked for on PATH, as a shell would find it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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
        // A display number no other server holds.
        int number = 90 + static_cast<int>(getpid() % 400);
        while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
               std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            ++number;
        }
        const std::string name = ":" + std::to_string(number);
        pid = fork();
        if (pid == 0) {
            execl(program.c_str(), "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (std::filesystem::exists(socket)) {
            display = name;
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
