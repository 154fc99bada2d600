#pragma once
// What an installation of the suite holds, relative to its prefix: every
// file, and whether it is a program. Each program brings four: itself, its
// man page (gzipped) and its bash and zsh completion (zsh's folder for the
// prefix /usr). The demo screen's module comes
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
    File{"share/bash-completion/completions/kobdir", false},
    File{"share/bash-completion/completions/kobexport", false},
    File{"share/bash-completion/completions/koblist", false},
    File{"share/bash-completion/completions/kobstat", false},
    File{"share/doc/kob/KOBDIR.DOK", false},
    File{"share/doc/kob/KOBFUSS.TXT", false},
    File{"share/doc/kob/KOBGEN.BAT", false},
    File{"share/doc/kob/KOBHAUPT.TXT", false},
    File{"share/doc/kob/KOBKOPF.TXT", false},
    File{"share/doc/kob/README.md", false},
    File{"share/doc/kob/changelog.gz", false},
    File{"share/doc/kob/copyright", false},
    File{"share/doc/kob/sammlung.txt", false},
    File{"share/kob/sample/DISKS.KO1", false},
    File{"share/kob/sample/DISKS.KOB", false},
    File{"share/kob/sample/FILES.KO1", false},
    File{"share/kob/sample/FILES.KOB", false},
    File{"share/kob/sample/GROUPS.KO1", false},
    File{"share/kob/sample/GROUPS.KOB", false},
    File{"share/kob/sample/KOB.CFG", false},
    File{"share/kob/sample/PARTINFO.KOB", false},
    File{"share/kob/sample/SYS.KO1", false},
    File{"share/kob/sample/SYS.KOB", false},
    File{"share/kob/templates/fuss.sh", false},
    File{"share/kob/templates/haupt.sh", false},
    File{"share/kob/templates/kopf.sh", false},
    File{"share/man/man1/kobdir.1.gz", false},
    File{"share/man/man1/kobexport.1.gz", false},
    File{"share/man/man1/koblist.1.gz", false},
    File{"share/man/man1/kobstat.1.gz", false},
    File{"share/zsh/vendor-completions/_kobdir", false},
    File{"share/zsh/vendor-completions/_kobexport", false},
    File{"share/zsh/vendor-completions/_koblist", false},
    File{"share/zsh/vendor-completions/_kobstat", false},
};

// The files of the package kob-demo: the module kobdir opens for /x, in a
// folder of its own under the library folder of the architecture, and the
// package's own copyright file and changelog.
#ifdef KOB_HAVE_DEMO
inline constexpr std::array DEMO_FILES = {
    File{KOB_INSTALL_LIBDIR "/kobdir/kobdir-demo.so", false},
    File{"share/doc/kob-demo/changelog.gz", false},
    File{"share/doc/kob-demo/copyright", false},
};
#else
inline constexpr std::array<File, 0> DEMO_FILES = {};
#endif

// kobfs and its documents, in the package kob where libfuse3 was there.
#ifdef KOB_HAVE_KOBFS
inline constexpr std::array KOBFS_FILES = {
    File{"bin/kobfs", true},
    File{"share/bash-completion/completions/kobfs", false},
    File{"share/man/man1/kobfs.1.gz", false},
    File{"share/zsh/vendor-completions/_kobfs", false},
};
#else
inline constexpr std::array<File, 0> KOBFS_FILES = {};
#endif

// kobview and its documents, in the package kob where ncursesw was there.
#ifdef KOB_HAVE_KOBVIEW
inline constexpr std::array KOBVIEW_FILES = {
    File{"bin/kobview", true},
    File{"share/bash-completion/completions/kobview", false},
    File{"share/man/man1/kobview.1.gz", false},
    File{"share/zsh/vendor-completions/_kobview", false},
};
#else
inline constexpr std::array<File, 0> KOBVIEW_FILES = {};
#endif

// Everything `make install` puts under the prefix.
inline std::vector<File> all() {
    std::vector<File> files(FILES.begin(), FILES.end());
    files.insert(files.end(), KOBFS_FILES.begin(), KOBFS_FILES.end());
    files.insert(files.end(), KOBVIEW_FILES.begin(), KOBVIEW_FILES.end());
    files.insert(files.end(), DEMO_FILES.begin(), DEMO_FILES.end());
    return files;
}

} // namespace installed
