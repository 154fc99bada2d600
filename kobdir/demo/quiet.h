#pragma once
// The system libraries behind the window and the sound (SDL's video and
// audio drivers, Wayland, ALSA) write their own complaints to standard error
// when there is no display or no sound card. The demo has its own two lines
// for that; while those libraries start and stop, standard error goes
// nowhere.
#include <type_traits>
#include <utility>

namespace quiet {

// Sends standard error to /dev/null; returns what end() needs (-1: nothing
// was changed).
int begin();
void end(int saved);

// Runs f with standard error silenced and returns its result.
template <typename F> auto hushed(F&& f) {
    const int saved = begin();
    if constexpr (std::is_void_v<decltype(f())>) {
        std::forward<F>(f)();
        end(saved);
    } else {
        auto result = std::forward<F>(f)();
        end(saved);
        return result;
    }
}

} // namespace quiet
