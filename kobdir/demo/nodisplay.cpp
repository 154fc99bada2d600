// The demo screen of a build without SDL2 and libxmp: there is no display to
// open, so /x says so, as it does on a PC without VGA.
#include "kobdir/demo/demo.h"

#include "platform/console.h"

namespace demo {

void DEMOSCROLLER(const std::string&, std::int16_t) {
    console::write_line("Du hast den geheimen Demo-Scroller gefunden, aber Du hast leider keine");
    console::write_line("VGA-Karte! :-)");
}

} // namespace demo
