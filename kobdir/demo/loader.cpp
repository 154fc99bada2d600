// The entry of /x in the lister. SDL2 and libxmp, with the fifty libraries
// behind them, are loaded only here: the screen lives in a module that is
// opened when /x asks for it, so every other run of kobdir starts without
// them, and kobdir runs where they are not installed.
#include "kobdir/demo/demo.h"

#include "platform/console.h"
#include "platform/process.h"

#include <dlfcn.h>

namespace demo {
namespace {

// The module's folder relative to the program's own folder (set by the build
// to the installed layout, which the build tree repeats).
constexpr char MODULEDIR[] = KOB_DEMO_RELDIR;

// The screen's entry, or null when the module or a library it needs is
// missing or is not what this program expects. The module stays loaded to
// the end of the program: its audio thread and SDL's handlers live in it.
ENTRY_TYP load_entry() {
    const std::string dir = process::load_path();
    if (dir.empty()) {
        return nullptr;
    }
    const std::string path = dir + MODULEDIR + "/" + MODULEFILE;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        return nullptr;
    }
    void* entry = ::dlsym(module, ENTRYNAME);
    if (!entry) {
        ::dlclose(module);
        return nullptr;
    }
    return reinterpret_cast<ENTRY_TYP>(entry);
}

} // namespace

void DEMOSCROLLER(const std::string& text, std::int16_t frequency) {
    const ENTRY_TYP show = load_entry();
    if (show && show(text.data(), text.size(), frequency) != 0) {
        return;
    }
    console::write_line("Du hast den geheimen Demo-Scroller gefunden, aber Du hast leider keine");
    console::write_line("VGA-Karte! :-)");
}

} // namespace demo
