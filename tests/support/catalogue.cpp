// The catalogue with its configuration of the end-to-end tests.
#include "tests/support/catalogue.h"

#include <filesystem>
#include <utility>

namespace e2e {

namespace {

// Lays out a test's temporary folder: paths are derived from it, the catalogue is built when a
// description is given, and the configuration is written last. The environment then leads a
// program to that configuration.
std::string below(const std::string& base, const std::string& folder) {
    return folder.empty() ? base : base + "/" + folder;
}

} // namespace

Catalogue::Catalogue(std::string_view description, Layout where, std::string_view more)
    : layout(std::move(where)) {
    // The canonical form needs an existing folder; root, a member, is already constructed here.
    // dir and cfgdir both derive from base, so it is set first.
    base = layout.canonical ? std::filesystem::canonical(root.path).string() : root.path;
    dir = below(base, layout.catalogue);
    cfgdir = below(base, layout.config);
    if (!description.empty()) {
        make_catalogue(dir, description);
    }
    configure(more);
}

void Catalogue::configure(std::string_view more) const {
    std::string text = "[KOBDIR]" + layout.eol;
    if (layout.kobverz) {
        text += "KD_KOBVERZ=" + dir + "/" + layout.eol;
    }
    // more gets no line end added, so a caller ends its own lines.
    text += more;
    write_file(cfgdir + "/KOB.CFG", text);
}

Env Catalogue::env(std::string_view kobtext) const {
    return {{"KOBTEXT", std::string(kobtext)}, {"KOB", cfgdir}};
}

} // namespace e2e
