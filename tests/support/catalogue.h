#pragma once
// A catalogue built by tools/mkkob together with the KOB.CFG that leads the
// programs to it, in a temporary folder of its own, and the environment that
// names that configuration.
#include "tests/support/e2e.h"

#include <string>
#include <string_view>

namespace e2e {

// Where the pieces lie below the temporary folder ("" is the folder itself)
// and what KOB.CFG says.
struct Layout {
    std::string catalogue = "kat"; // folder of the catalogue files
    std::string config = "";       // folder of KOB.CFG, the one KOB names
    bool canonical = false;        // the folder by its canonical path, as a program prints it
    bool kobverz = true;           // KOB.CFG names the catalogue's folder in KD_KOBVERZ
    std::string eol = "\r\n";      // line end of KOB.CFG's own lines
};

struct Catalogue {
    TempDir root;
    std::string base;   // root.path, or its canonical form
    std::string dir;    // the catalogue's folder, without a final "/"
    std::string cfgdir; // the folder of KOB.CFG
    Layout layout;

    // Builds the catalogue from a description (tools/mkkob-format.md); an
    // empty one builds none (a test that builds its own, or needs none).
    // KOB.CFG holds the section line, KD_KOBVERZ as the layout says, then
    // the lines of more, as given.
    explicit Catalogue(std::string_view description, Layout where = {}, std::string_view more = {});
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Writes KOB.CFG anew in the same way.
    void configure(std::string_view more = {}) const;
    // A path below the temporary folder.
    std::string file(std::string_view name) const { return base + "/" + std::string(name); }
    // KOBTEXT in the given mode and KOB naming the configuration's folder.
    Env env(std::string_view kobtext = "dos") const;
};

} // namespace e2e
