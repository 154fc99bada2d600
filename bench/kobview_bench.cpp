// kobview's model timed on a catalogue, without a terminal (not a test):
//
//   kobview_bench first DIR   the first screen: the catalogue opened, the
//                             partitions' list made and its rows' texts
//                             laid out, as kobview does before it draws
//   kobview_bench keys DIR    every keystroke of a set of searches typed
//                             one character at a time: the time until the
//                             first screenful of results is there (or the
//                             search is over); prints the median, the 95th
//                             percentile and the largest
//   kobview_bench memory DIR  everything counted, a search for all files
//                             (sorted three ways, each timed), the
//                             duplicates: the heap it holds then, per
//                             catalogued file
//
// DIR is the catalogue directory.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kobview/layout.h"
#include "kobview/model.h"
#include "lib/kobd_cfg.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The rows of a 80x24 screen's list.
constexpr int SCREENFUL = 19;

int first(const std::string& dir) {
    if (!model::START(dir, -1)) {
        std::fprintf(stderr, "kobview_bench: %s\n", model::MESSAGE.c_str());
        return 1;
    }
    std::size_t chars = layout::TITLE(80).size() + layout::HEADING(model::CURRENT(), 80).size();
    for (const model::ROW& r : model::CURRENT().rows) {
        chars += layout::ROWTEXT(model::CURRENT(), r, 80).size();
    }
    return chars > 0 ? 0 : 1;
}

int keys(const std::string& dir) {
    if (!model::START(dir, 0)) {
        std::fprintf(stderr, "kobview_bench: %s\n", model::MESSAGE.c_str());
        return 1;
    }
    // What a user types: names, wildcards, extensions, group and disk
    // masks, comment texts, ranges; each typed a character at a time.
    const char* const searches[] = {"README.TXT",      "SUNSET.GIF",         "*.GIF",
                                    "*.EXE /fspiel",   "M*.* /s100k-",       "SPIELE_01?\\*.*",
                                    "/fpublic_domain", "Z*.ZIP /t1990-1992", "?????.COM",
                                    "QQQQ.XYZ"};
    std::vector<double> ms;
    for (const char* s : searches) {
        const std::string text = s;
        for (std::size_t n = 1; n <= text.size(); ++n) {
            const auto start = clock_type::now();
            model::SEARCH(model::PARSE(text.substr(0, n)));
            // The terminal's loop: slices of work until a screenful, each
            // after a look whether the catalogue shrank.
            model::CHECKSHRUNK();
            while (model::SEARCHING &&
                   model::CURRENT().rows.size() < static_cast<std::size_t>(SCREENFUL)) {
                model::CHECKSHRUNK();
                model::WORK(8000);
            }
            const auto took = clock_type::now() - start;
            ms.push_back(std::chrono::duration<double, std::milli>(took).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
    };
    std::printf("%zu keystrokes: median %.2f ms, 95th percentile %.2f ms, largest %.2f ms\n",
                ms.size(), at(0.5), at(0.95), ms.back());
    return 0;
}

int memory(const std::string& dir) {
    // Large blocks are mapped apart from the heap's arena: both count.
    const auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = held();
    if (!model::START(dir, 0)) {
        std::fprintf(stderr, "kobview_bench: %s\n", model::MESSAGE.c_str());
        return 1;
    }
    model::FINISH();
    model::SEARCH(model::PARSE("*.*"));
    model::FINISH();
    // Sorting every file found, in place.
    for (const model::SORT sort : {model::SORT::NAME, model::SORT::SIZE, model::SORT::NONE}) {
        const auto start = clock_type::now();
        model::SORTBY(sort);
        std::printf("sorting %zu results: %.0f ms\n", model::CURRENT().rows.size(),
                    std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    }
    model::DUPLICATES();
    model::FINISH();
    const std::size_t after = held();
    const std::int64_t files = model::DATA[0].total.files;
    std::printf("%lld files; heap held %zu bytes: %.1f bytes per file\n",
                static_cast<long long>(files), after - before,
                files > 0 ? static_cast<double>(after - before) / static_cast<double>(files) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kobview_bench first|keys|memory DIR\n");
        return 2;
    }
    kobd_cfg::START();
    const std::string mode = argv[1];
    std::string dir = argv[2];
    if (dir.back() != '/') {
        dir += '/';
    }
    if (mode == "first") {
        return first(dir);
    }
    if (mode == "keys") {
        return keys(dir);
    }
    if (mode == "memory") {
        return memory(dir);
    }
    std::fprintf(stderr, "usage: kobview_bench first|keys|memory DIR\n");
    return 2;
}
