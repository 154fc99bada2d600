#pragma once
// What kobdir /x writes when it cannot show the demo screen: no display, or
// no screen module, or a module whose libraries are missing.
namespace demo_text {

inline constexpr const char* NOVGA =
    "Du hast den geheimen Demo-Scroller gefunden, aber Du hast leider keine\n"
    "VGA-Karte! :-)\n";

} // namespace demo_text
