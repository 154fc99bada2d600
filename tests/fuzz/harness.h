#pragma once
// Shared ground of the fuzz targets: the programs' code runs many times in
// one process, so their end (halt, fatal_io) unwinds back to the target
// instead of exiting; their standard output is caught in memory; the files
// they read lie in one private working folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Thrown by the end hook: the exit code the program would have had.
struct Ended {
    int code;
};

// Once per process: the working folder (under TMPDIR), standard input from
// /dev/null, standard output into memory, no display, the end hook.
void setup();
// The working folder, with a final "/".
const std::string& dir();
// Writes a file of the working folder with exactly these bytes.
void put(const std::string& name, std::string_view bytes);
// The bytes of a file of the working folder.
std::string get(const std::string& name);
// Removes a file of the working folder; nothing when it is not there.
void drop(const std::string& name);

// Runs a program's main steps; returns its exit code and what it wrote.
struct Run {
    int code = -1;
    std::string out;
};
// main_steps gets the words after the program name.
Run run(void (*main_steps)(const std::vector<std::string>&), const std::vector<std::string>& args);

// A finding: says why and what the run wrote, then aborts.
[[noreturn]] void fail(const char* why, const Run& r);

// The three programs as their main() calls them.
void kobdir_main(const std::vector<std::string>& args);
void kobstat_main(const std::vector<std::string>& args);
void koblist_main(const std::vector<std::string>& args);

// Pieces of an input: a byte at the front picks a variant, then texts
// separated by a byte the input starts with.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte();                    // 0 when used up
    std::string_view rest();                // what is left
    std::string_view until(char separator); // up to the separator, which is skipped
};

// The configuration of a catalogue in the working folder.
void put_config();

} // namespace fuzz
