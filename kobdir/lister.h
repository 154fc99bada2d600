#pragma once
// The lister's spine: the start of a run, the banner, the size text and the
// main flow. The state its modules share is in kobdir/state.h.
#include <cstdint>
#include <string>

#include "kobdir/state.h"

namespace lister {

std::string SIZESTR(std::int64_t size);

// The start values of a run, before the configuration is read: the default
// options, the screen rows, the page counter, the mask list, the names of the
// comparison mode.
void STARTSTATE();
// The banner line (CP437, without its line end).
std::string BANNER();

// The whole run of kobdir on the decoded arguments; never returns.
[[noreturn]] void RUN(int argc, char** argv);

} // namespace lister
