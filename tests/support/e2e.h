#pragma once
// Helpers of the end-to-end tests: temporary folders, files, catalogues built
// by tools/mkkob, expected DOS output and names of test cases. Running the
// programs is in child.h, a catalogue with its configuration in catalogue.h.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Whether the tests, and the programs with them, run under a sanitizer,
// whose shadow memory and allocator leave no room for limits of memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

// Paths of the built binaries (set by CMake).
std::string kobdir_bin();
std::string kobstat_bin();
std::string koblist_bin();
std::string mkkob_bin();

// Expected output as the DOS console shows it: UTF-8 text with "\n" line ends
// becomes CP437 with CR LF.
std::string dos(std::string_view utf8_text);

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
struct TempDir {
    std::string path; // without a final "/"
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

// Writes a file with exactly these bytes; creates the folders on the way.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
// The lines of a text, each without its "\n".
std::vector<std::string> lines_of(const std::string& text);

// Runs mkkob on a description (tools/mkkob-format.md) into dir; a failing
// builder fails the test.
void make_catalogue(const std::string& dir, std::string_view description);

// A table of cases as named test cases: case_name turns a row's description
// into a name GoogleTest accepts (its words of ASCII letters and digits,
// joined by "_"); ByName is the name generator of INSTANTIATE_TEST_SUITE_P for
// rows with a `name` field. Names must differ within a table.
std::string case_name(std::string_view text);
// A case name for a row that is only its data, such as a mask: every
// character other than an ASCII letter or digit is spelled out ("*" Star,
// "?" Any, "." Dot, " " Blank, "\\" Bs, "_" Us, "#" Hash, "+" Plus, "/" Slash,
// "-" Dash, "$" Dollar, "!" Bang, ":" Colon, others by their code), so that rows
// that differ get names that differ. An empty text is "Empty".
std::string spelled(std::string_view text);
struct ByName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return case_name(info.param.name);
    }
};
// A case name for a row described in words with options among them ("/g1+
// with /d"): a word of ASCII letters and digits stays as it is, any other is
// spelled, after a comma, colon or semicolon at its end is dropped; the
// words are joined by "_". ByWords is its name generator.
std::string worded(std::string_view text);
struct ByWords {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return worded(info.param.name);
    }
};

} // namespace e2e
