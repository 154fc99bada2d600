// The command line of kobfs.
#include "kobfs/options.h"

#include "platform/cp437.h"

#include <cstddef>

namespace options {

namespace {

// Adds to what o already holds, so several -o words accumulate. "descript,,allow_other" sets
// o.descript, drops the empty piece and puts only allow_other into mount_options.
void take_options(const std::string& list, OPTIONS& o) {
    std::size_t from = 0;
    // The bound is inclusive because from may stand just past the last comma. That leaves one
    // empty last piece, which is dropped, and from then becomes size + 1 and ends the loop.
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        const std::string one = list.substr(from, comma - from);
        if (one == "descript") {
            o.descript = true;
        } else if (!one.empty()) {
            o.mount_options.push_back(one);
        }
        from = comma + 1;
    }
}

} // namespace

// Stops at the first error, leaving the options half filled, so they count only when error is
// empty.
PARSED PARSE(const std::vector<std::string>& args) {
    PARSED r;
    OPTIONS& o = r.options;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is too short for an option and is taken as the mount point, as is any word
        // after "--".
        if (options_end || a.size() < 2 || a[0] != '-') {
            if (!o.mountpoint.empty()) {
                r.error = "Unerwartetes Argument \"" + a + "\"";
                return r;
            }
            o.mountpoint = a;
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        if (a == "-f") {
            o.foreground = true;
            continue;
        }
        const char option = a[1];
        // The words without a value were matched whole above, so "-fp3" ends here as unknown.
        if (a[1] == '-' || (option != 'p' && option != 'o')) {
            r.error = "Unbekannte Option \"" + a + "\"";
            return r;
        }
        std::string value;
        if (a.size() > 2) {
            value = a.substr(2);
        } else if (i + 1 < args.size()) {
            // The next word is consumed whatever it looks like, even one that begins with "-".
            value = args[++i];
        } else {
            r.error = std::string("Option -") + option + " braucht einen Wert";
            return r;
        }
        if (option == 'p') {
            if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
                r.error = cp437::from_utf8("Ungültige Partition \"") + value + "\" (0 bis 9)";
                return r;
            }
            o.partition = value[0] - '0';
        } else {
            take_options(value, o);
        }
    }
    // Help and version are complete without a mount point.
    if (!o.help && !o.version && o.mountpoint.empty()) {
        r.error = cp437::from_utf8("Es fehlt der Einhängepunkt");
    }
    return r;
}

} // namespace options
