// Module files for the demo's music: the player takes any file named on the
// command line. It loads the bytes, plays a little of them into memory (the
// level meter reads the play positions) and stops.
#include <cstddef>
#include <cstdint>

#include "kobdir/demo/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sound::OUTPUT = sound::Output::null;
    if (sound::PLAYMODMEM(data, size, sound::SPEAKERPORT, 0, 8000) == 0) {
        static std::int16_t frames[2 * 4096];
        sound::RENDER(frames, 4096);
        sound::SONGLOOP();
    }
    sound::STOPMOD();
    return 0;
}
