#pragma once
// What an installation of the suite holds, relative to its prefix: every
// file, and whether it is a program. Each program brings four: itself, its
// man page and its bash and zsh completion. The demo screen's module comes
// only with a build that has the demo, in a package of its own.
#include <array>
#include <ostream>
#include <string_view>
#include <vector>

namespace installed {

struct File {
    std::string_view path;
    bool program;
};

// Test names show the path, not the bytes of the record.
inline void PrintTo(const File& f, std::ostream* os) {
    *os << f.path;
}

// The files of the package kob.
inline constexpr std::array FILES = {
    File{"bin/kobdir", true},
    File{"bin/kobexport", true},
    File{"bin/koblist", true},
    File{"bin/kobstat", true},
    File{"bin/kobview", true},
    File{"share/bash-completion/completions/kobdir", false},
    File{"share/bash-completion/completions/kobexport", false},
    File{"share/bash-completion/completions/koblist", false},
    File{"share/bash-completion/completions/kobstat", false},
    File{"share/bash-completion/completions/kobview", false},
    File{"share/doc/kob/KOBDIR.DOK", false},
    File{"share/doc/kob/KOBFUSS.TXT", false},
    File{"share/doc/kob/KOBGEN.BAT", false},
    File{"share/doc/kob/KOBHAUPT.TXT", false},
    File{"share/doc/kob/KOBKOPF.TXT", false},
    File{"share/doc/kob/README.md", false},
    File{"share/doc/kob/sammlung.txt", false},
    File{"share/man/man1/kobdir.1", false},
    File{"share/man/man1/kobexport.1", false},
    File{"share/man/man1/koblist.1", false},
    File{"share/man/man1/kobstat.1", false},
    File{"share/man/man1/kobview.1", false},
    File{"share/zsh/vendor-completions/_kobdir", false},
    File{"share/zsh/vendor-completions/_kobexport", false},
    File{"share/zsh/vendor-completions/_koblist", false},
    File{"share/zsh/vendor-completions/_kobstat", false},
    File{"share/zsh/vendor-completions/_kobview", false},
};

// The files of the package kob-demo: the module kobdir opens for /x, in a
// folder of its own under the library folder the build was configured with.
#ifdef KOB_HAVE_DEMO
inline constexpr std::array DEMO_FILES = {
    File{KOB_INSTALL_LIBDIR "/kobdir/kobdir-demo.so", false},
};
#else
inline constexpr std::array<File, 0> DEMO_FILES = {};
#endif

// Everything `make install` puts under the prefix.
inline std::vector<File> all() {
    std::vector<File> files(FILES.begin(), FILES.end());
    files.insert(files.end(), DEMO_FILES.begin(), DEMO_FILES.end());
    return files;
}

} // namespace installed
