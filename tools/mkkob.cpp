// mkkob: builds a catalogue directory from a description, or a random one for
// the benchmarks, and checks a catalogue by reading it back through lib/.
#include "tools/mkkob.h"

#include "platform/process.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Turns the command line into an Args value and from it either builds a catalogue or checks one.
// The build path fills a Catalogue from random data or a description and hands it to one common
// writer; the check path collects faults and prints them. Both paths return an exit code to main,
// which ends the process through finish, while wrong usage ends it at once from wherever it is
// found. Listings and help go to standard output, messages to standard error.
const char* const HELP = R"(mkkob - build and check catalogues of the kob suite

Usage:
  mkkob [--seed S] [--partinfo-records N] DESCRIPTION OUTDIR
  mkkob --random N [--seed S] [--partitions K] [--partinfo-records N] OUTDIR
  mkkob --check DIR [--partition P] [--quiet]
  mkkob --help

The first form builds the catalogue that the description file (UTF-8; "-" is
standard input) describes in the directory OUTDIR, which is created when
missing. Files of the same names there are replaced; other files are left.
The second builds a random catalogue of N files over groups and disks (over
the first K partitions, default 1); the same seed gives the same catalogue.
--check reads the catalogue in DIR back, prints it in the description language
(unless --quiet) and verifies every chain, backward link, up-link and alphabet
table; it exits with 1 and names each fault on standard error.

The description, one line each (empty lines and lines starting with # are
skipped; fields are separated by "|", blanks around a field are dropped):

  partition D [| DESCRIPTION]   following groups belong to partition D (0..9)
  partinfo D | DESCRIPTION      a PARTINFO.KOB description only
  nopartinfo                    write no PARTINFO.KOB
  group KURZNAME [| NAME]       a group of the current partition
  disk ID [| DRIVE [| ABLAGE]]  a disk of the last group; DRIVE A..Z or a number
  file NAME | SIZE | DATE [| COMMENT]
                                a file on the last disk; DATE DD.MM.YYYY

Lines before the first partition line belong to partition 0. Escapes in
fields: \| bar, \\ backslash, \s blank, \xNN the byte NN; any other backslash
stands for itself (C:\DOS\ needs none, but keep a blank between a final
backslash and the next bar; write \\s or \\x for a backslash before a
lower-case s or x). A character without a CP437 form is an error, and so is
a text longer than its field: KURZNAME 8, group NAME 40, ID 20, ABLAGE 10,
file NAME 12, COMMENT 79, DESCRIPTION 60 characters.

Records are stored in the order of the description; the chains link them in
ascending byte order of their keys. Record 0 of each file is a filler no link
points to; unused text bytes hold garbage from the seed (default 1).
PARTINFO.KOB has ten records unless --partinfo-records says otherwise.
The full description is in tools/mkkob-format.md.

Exit codes: 0 done, 1 a fault in the description, the catalogue or a file,
2 wrong usage.
)";

// Both streams are flushed first, so that buffered text is out before process::halt ends the
// program.
[[noreturn]] void finish(int code) {
    std::cout.flush();
    std::cerr.flush();
    process::halt(code);
}

// Does not return, so callers go on without a check of their own: after a failed count test,
// a.rest[0] is not reached.
[[noreturn]] void usage(const std::string& message) {
    std::cerr << "mkkob: " << message << "\nTry 'mkkob --help'.\n";
    finish(2);
}

// The whole string must be a number within lo..hi, both ends included. "12x" fails because parsing
// stops before the x, "+5" because from_chars takes no plus sign, and a value too large for long
// long through ec. v may be changed even when the result is false, as with a number outside the
// range.
bool to_number(const std::string& s, long long lo, long long hi, long long& v) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && v >= lo && v <= hi;
}

// In random, partinfo_records and partition, -1 means that the option was not given. Their
// accepted ranges start at 0, so -1 cannot be typed, and "--random 0" still counts as a request
// for a random catalogue.
struct Args {
    bool help = false, check = false, quiet = false;
    long long random = -1;
    long long seed = 1;
    long long partitions = 1;
    long long partinfo_records = -1;
    long long partition = -1;
    std::vector<std::string> rest;
};

// Options and plain arguments may be mixed in any order, and a repeated option takes its last
// value. How many plain arguments are needed depends on the mode and is tested in run_check and
// run_build.
Args read_args(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it
        // again as an option or a path. In "--seed --quiet" the second word is taken as the value
        // and refused as no number.
        auto value = [&](long long lo, long long hi) {
            if (i + 1 >= argc) {
                usage(arg + " needs a value");
            }
            long long v = 0;
            if (!to_number(argv[++i], lo, hi, v)) {
                usage(arg + ": \"" + argv[i] + "\" is no number " + std::to_string(lo) + ".." +
                      std::to_string(hi));
            }
            return v;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--check") {
            a.check = true;
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else if (arg == "--random") {
            a.random = value(0, 100000000);
        } else if (arg == "--seed") {
            a.seed = value(0, INT64_MAX);
        } else if (arg == "--partitions") {
            // A count of partitions, hence 1..10, whereas --partition below takes a partition
            // number, 0..9.
            a.partitions = value(1, 10);
        } else if (arg == "--partinfo-records") {
            a.partinfo_records = value(0, 1000);
        } else if (arg == "--partition") {
            a.partition = value(0, 9);
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage("unknown option " + arg);
        } else {
            // A lone "-" lands here because of the size test above; run_build reads it as standard
            // input.
            a.rest.push_back(arg);
        }
    }
    return a;
}

int run_check(const Args& a) {
    if (a.rest.size() != 1) {
        usage("--check needs one directory");
    }
    std::string listing;
    std::vector<std::string> problems;
    // With --quiet no listing is asked for, so the string stays empty and the output below prints
    // nothing.
    mkkob::check_catalogue(a.rest[0], static_cast<int>(a.partition), a.quiet ? nullptr : &listing,
                           problems);
    std::cout << listing;
    // At most 100 faults are named, the rest are summed up: 130 faults give 100 lines and then "30
    // more faults". The exit code is 1 either way.
    const std::size_t shown = std::min<std::size_t>(problems.size(), 100);
    for (std::size_t i = 0; i < shown; ++i) {
        std::cerr << "mkkob: " << a.rest[0] << ": " << problems[i] << "\n";
    }
    if (problems.size() > shown) {
        std::cerr << "mkkob: " << a.rest[0] << ": " << problems.size() - shown << " more faults\n";
    }
    return problems.empty() ? 0 : 1;
}

int run_build(const Args& a) {
    mkkob::Catalogue cat;
    std::string outdir;
    if (a.random >= 0) {
        if (a.rest.size() != 1) {
            usage("--random needs one output directory");
        }
        mkkob::random_catalogue(a.random, static_cast<std::uint64_t>(a.seed),
                                static_cast<int>(a.partitions), cat);
        outdir = a.rest[0];
    } else {
        if (a.rest.size() != 2) {
            usage("a description and an output directory are needed");
        }
        std::string text;
        if (a.rest[0] == "-") {
            std::ostringstream s;
            // Empty input sets the fail bit of s, but str() still returns an empty text, which
            // goes to the parser like any other.
            s << std::cin.rdbuf();
            text = s.str();
        } else {
            std::error_code ec;
            std::ifstream in(a.rest[0], std::ios::binary);
            // Opening a directory as a stream can succeed on Linux and fail only on reading, so it
            // is tested by itself. The overload with ec does not throw when the path cannot be
            // examined.
            if (!in || std::filesystem::is_directory(a.rest[0], ec)) {
                std::cerr << "mkkob: " << a.rest[0] << ": cannot read the description\n";
                return 1;
            }
            std::ostringstream s;
            s << in.rdbuf();
            text = s.str();
        }
        std::string error;
        if (!mkkob::parse_description(text, a.rest[0] == "-" ? "<stdin>" : a.rest[0], cat, error)) {
            std::cerr << "mkkob: " << error << "\n";
            return 1;
        }
        outdir = a.rest[1];
    }
    // Must follow the filling of cat, so that the option wins over the value found there; without
    // the option that value stays. 0 is a given value, too.
    if (a.partinfo_records >= 0) {
        cat.partinfo_records = static_cast<int>(a.partinfo_records);
    }
    std::string error;
    // The seed is used here for a described catalogue as well; as it defaults to 1, it is the same
    // from run to run unless --seed changes it.
    if (!mkkob::write_catalogue(cat, outdir, static_cast<std::uint64_t>(a.seed), error)) {
        std::cerr << "mkkob: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Args a = read_args(argc, argv);
    // Help comes before the tests of mode and argument count, so "--check --help" prints it
    // without a directory. An unknown option has already ended the program in read_args.
    if (a.help) {
        std::cout << HELP;
        finish(0);
    }
    if (a.check && a.random >= 0) {
        usage("--check and --random do not go together");
    }
    finish(a.check ? run_check(a) : run_build(a));
}
