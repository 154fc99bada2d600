#pragma once
// What an installation of the suite holds, relative to its prefix: every
// file, and whether it is a program. Each program brings four: itself, its
// man page and its bash and zsh completion.
#include <array>
#include <ostream>
#include <string_view>

namespace installed {

struct File {
    std::string_view path;
    bool program;
};

// Test names show the path, not the bytes of the record.
inline void PrintTo(const File& f, std::ostream* os) {
    *os << f.path;
}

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
    File{"share/doc/kob/sammlung.txt", false},
    File{"share/man/man1/kobdir.1", false},
    File{"share/man/man1/kobexport.1", false},
    File{"share/man/man1/koblist.1", false},
    File{"share/man/man1/kobstat.1", false},
    File{"share/zsh/vendor-completions/_kobdir", false},
    File{"share/zsh/vendor-completions/_kobexport", false},
    File{"share/zsh/vendor-completions/_koblist", false},
    File{"share/zsh/vendor-completions/_kobstat", false},
};

} // namespace installed
