/*
 * Runs the programs' main steps again and again inside one process and catches their exit codes
 * and output. setup() has to come first: it makes the working folder that put(), get() and drop()
 * build their paths on, puts a memory file behind descriptor 1 and installs the end hook. run()
 * then empties that memory file, calls the steps, catches the Ended thrown by the hook, and has
 * tidy() release what the unwound program left open before the output is read back. Folder and
 * output file are shared by the whole process, so two runs must not overlap.
 */
#include "tests/fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

#include "kobdir/compare.h"
#include "kobdir/lister.h"
#include "kobdir/walk.h"
#include "koblist/koblist.h"
#include "kobstat/report.h"
#include "lib/kobd_cfg.h"
#include "lib/kobunit.h"
#include "platform/console.h"
#include "platform/process.h"

namespace fuzz {
namespace {

std::string workdir;
int out_fd = -1;

// The exception leaves the program's frames from wherever it ended and carries the code to the
// catch in run().
[[noreturn]] void on_end(int code) {
    throw Ended{code};
}

// The descriptors open now.
std::vector<int> open_fds() {
    std::vector<int> fds;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            // The folder stream's own descriptor appears in the listing as well, but it is closed
            // before the return, so counting it would report a descriptor that no longer exists.
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(d)) {
                fds.push_back(std::atoi(e->d_name));
            }
        }
        ::closedir(d);
    }
    return fds;
}

// What the programs leave open when their end unwinds, as the end of the
// process would: the files they hold, their mappings, the descriptors opened
// since before.
void tidy(const std::vector<int>& fds_before) {
    kobunit::START();
    files::close_text(koblist::KOPFDATEI);
    files::close_text(koblist::HAUPTDATEI);
    files::close_text(koblist::FUSSDATEI);
    files::abandon_text(koblist::BATCHDATEI);
    process::remove_at_end(std::string(), 0, 0);
    // Files of the working folder still mapped (a record file a routine held
    // in a local when the end unwound past it).
    std::ifstream maps("/proc/self/maps");
    // The ranges are collected first and unmapped afterwards, so that the process's mappings are
    // not changed while their list is still being read.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> mapped;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.compare(path, workdir.size(), workdir) == 0) {
            // A line starts with the range in hexadecimal. For "7f10a000-7f10c000 r--s ..." the
            // first stoull stops at the dash and gives 0x7f10a000, the second gives 0x7f10c000, so
            // munmap gets a length of 0x2000.
            mapped.emplace_back(std::stoull(line, nullptr, 16),
                                std::stoull(line.substr(line.find('-') + 1), nullptr, 16));
        }
    }
    for (const auto& [begin, end] : mapped) {
        process::unguard_mapping(reinterpret_cast<const void*>(begin));
        ::munmap(reinterpret_cast<void*>(begin), end - begin);
    }
    for (int fd : open_fds()) {
        // out_fd and the standard descriptors were open before the run, so they are in fds_before
        // and stay open for the next one.
        if (std::find(fds_before.begin(), fds_before.end(), fd) == fds_before.end()) {
            ::close(fd);
        }
    }
}

} // namespace

void setup() {
    // A filled workdir marks the setup as done, so a target can call this at the start of each
    // input.
    if (!workdir.empty()) {
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string templ = base + "/kobfuzz.XXXXXX";
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    workdir = templ + "/";
    // The working folder goes with the process (not after a crash, which
    // leaves it for a look).
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workdir, ignored);
    });
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
    // The dup2 below makes descriptor 1 share this file's position, so the seek to 0 in run() also
    // moves the place where the next program's output begins.
    out_fd = ::memfd_create("kobfuzz-out", MFD_CLOEXEC);
    if (out_fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    ::dup2(out_fd, 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "kobfuzz-none", 1);
    ::setenv("SDL_AUDIODRIVER", "kobfuzz-none", 1);
    ::setenv("KOBTEXT", "dos", 1);
    // Everything relative to the working folder: an upper-cased absolute
    // path would be looked up without regard to case, folder by folder.
    ::setenv("KOB", ".", 1);
    ::setenv("TEMP", ".", 1);
    ::setenv("KOB_ROWS", "25", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_DIRS");
    if (::chdir(workdir.c_str()) != 0) {
        std::abort();
    }
    process::set_end_hook(on_end);
    // The console starts once, as in every program.
    char name[] = "kobfuzz";
    char* argv[] = {name, nullptr};
    console::start(1, argv);
}

const std::string& dir() {
    return workdir;
}

void put(const std::string& name, std::string_view bytes) {
    const std::string path = workdir + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from the first byte not yet
    // written. For empty content it is not entered and the file stays empty.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string get(const std::string& name) {
    std::string bytes;
    const int fd = ::open((workdir + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void drop(const std::string& name) {
    ::unlink((workdir + name).c_str());
}

void put_config() {
    put("KOB.CFG", "[KOBDIR]\r\nKD_KOBVERZ=./\r\n");
}

Run run(void (*main_steps)(const std::vector<std::string>&), const std::vector<std::string>& args) {
    // The output file of the last run is emptied; if that fails, the output
    // read back would hold the old run's bytes.
    if (::ftruncate(out_fd, 0) != 0) {
        std::abort();
    }
    ::lseek(out_fd, 0, SEEK_SET);
    const std::vector<int> fds_before = open_fds();
    Run r;
    try {
        main_steps(args);
        std::abort(); // every run ends through halt or fatal_io
    } catch (const Ended& e) {
        r.code = e.code;
    }
    tidy(fds_before);
    // Seeking to the end returns the output's size. pread then reads from position 0 without
    // moving the shared position.
    off_t size = ::lseek(out_fd, 0, SEEK_END);
    r.out.resize(static_cast<std::size_t>(size));
    if (size > 0 && ::pread(out_fd, r.out.data(), r.out.size(), 0) != size) {
        std::abort();
    }
    static const bool trace = std::getenv("KOBFUZZ_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "exit %d, %zu bytes of output:\n", r.code, r.out.size());
        std::fwrite(r.out.data(), 1, r.out.size(), stderr);
    }
    return r;
}

void fail(const char* why, const Run& r) {
    std::fprintf(stderr, "FINDING: %s (exit %d), output:\n", why, r.code);
    std::fwrite(r.out.data(), 1, r.out.size(), stderr);
    std::abort();
}

void kobdir_main(const std::vector<std::string>& args) {
    walk::START();
    compare::START();
    std::vector<std::string> words = {"kobdir"};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must not change from here on. For the
    // argument "*.*" argc is 2, while argv has three entries, the last one null.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    lister::RUN(static_cast<int>(words.size()), argv.data());
}

void kobstat_main(const std::vector<std::string>& args) {
    kobunit::START();
    kobd_cfg::START();
    report::MAIN(args);
}

void koblist_main(const std::vector<std::string>& args) {
    kobunit::START();
    kobd_cfg::START();
    koblist::RUN(args);
}

std::uint8_t Reader::byte() {
    // An input that is used up keeps giving 0, so the targets need no length check before they
    // read a choice.
    if (size == 0) {
        return 0;
    }
    --size;
    return *data++;
}

std::string_view Reader::rest() {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    data += size;
    size = 0;
    return all;
}

std::string_view Reader::until(char separator) {
    // The test of size keeps memchr away from an empty input, whose pointer may be null.
    const void* at = size ? std::memchr(data, separator, size) : nullptr;
    if (!at) {
        return rest();
    }
    // For the bytes "ab", 0, "c" and the separator 0, n is 2: the piece is "ab", three bytes are
    // consumed and "c" is left. The piece is a view into the input, not a copy.
    const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data);
    std::string_view piece(reinterpret_cast<const char*>(data), n);
    data += n + 1;
    size -= n + 1;
    return piece;
}

} // namespace fuzz
