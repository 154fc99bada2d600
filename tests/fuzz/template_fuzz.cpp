// Templates through the line reader and the placeholder routines: the input
// is a template, then (after a byte 0) the group's name, short name, the
// lister's version and the partition's description, separated by byte 0.
// Every line without a shell-quoted form comes out at most 255 bytes long, a
// quoted form alone gives its value as one sh word, a rewound template gives
// the same lines again, and the reader agrees with a plain reading of the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "koblist/change.h"
#include "koblist/koblist.h"
#include "lib/kobunit.h"
#include "platform/files.h"
#include "tests/fuzz/harness.h"

namespace {

// The lines of a DOS text as plainly as they can be said: up to the first
// Ctrl+Z; CR LF, LF and a lone CR end a line; a line keeps 255 bytes.
std::vector<std::string> plain_lines(std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(i, std::min<std::size_t>(end - i, 255)));
        i = end;
        if (i < text.size()) {
            i += text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
        }
    }
    return lines;
}

std::vector<std::string> read_all(files::TextIn& file) {
    std::vector<std::string> lines;
    std::string line;
    while (files::read_line(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setup();
    fuzz::Reader in{data, size};
    const std::string_view text = in.until('\0');
    KOBGROUPS_TYP group{};
    group.NAME = std::string(in.until('\0').substr(0, 40));
    group.KURZNAME = std::string(in.until('\0').substr(0, 8));
    koblist::KOBDIRVERSION = std::string(in.until('\0').substr(0, 255));
    kobunit::PARTINFO[0].D.BEZEICHNUNG = std::string(in.until('\0').substr(0, 60));
    kobunit::SETKOBPARTITION(static_cast<std::uint8_t>(in.byte() % 10));

    fuzz::put("VORLAGE.TXT", text);
    files::TextIn file;
    if (files::open_text(file, fuzz::dir() + "VORLAGE.TXT") != 0) {
        std::abort();
    }
    const std::vector<std::string> lines = read_all(file);
    files::rewind_text(file);
    if (read_all(file) != lines || lines != plain_lines(text)) {
        std::abort();
    }
    files::close_text(file);

    const change::HAUPTWERTE werte = change::MAKEHAUPTWERTE(group);
    for (const std::string& line : lines) {
        // Only a line with a shell-quoted form ($q..., $Q...) may grow past
        // 255 bytes, so that its quoted words stay whole.
        const bool quoted =
            line.find("$q") != std::string::npos || line.find("$Q") != std::string::npos;
        if (line.size() > 255 || (!quoted && (change::CHANGEKOPFFUSS(line).size() > 255 ||
                                              change::CHANGEHAUPT(line, werte).size() > 255))) {
            std::abort();
        }
    }
    // A quoted form alone writes exactly the value as one sh word.
    if (change::CHANGEHAUPT("$qg$", werte) != change::SHWORD(werte.NAME) ||
        change::CHANGEKOPFFUSS("$qADV$") != change::SHWORD(koblist::KOBDIRVERSION)) {
        std::abort();
    }
    kobunit::SETKOBPARTITION(0);
    return 0;
}
