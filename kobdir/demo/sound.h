#pragma once
// The music of the demo screen and its level meter: a MOD player (libxmp)
// that renders in the audio thread, behind a small output choice so that
// the same player runs without a sound device.
#include <atomic>
#include <cstdint>
#include <string>

namespace sound {

// Where the rendered samples go: the SDL audio device, or nowhere (the
// player still renders when render() is called, as the tests do).
enum class Output { sdl, null };
inline Output OUTPUT = Output::sdl;

// Ports as the player knows them: a sound device found, or the speaker
// stand-in (no device: the music is rendered nowhere).
inline constexpr std::uint16_t SBPORT = 0x22C;
inline constexpr std::uint16_t SPEAKERPORT = 0x42;

inline std::uint16_t SOUNDPORT = 0;
inline std::string MODNAME;
inline std::uint16_t LEVEL[5] = {0, 0, 0, 0, 0}; // 1..4

// What the player shows the frame loop, written by the audio thread.
inline std::atomic<std::uint16_t> CHANNELOFFSET[5]; // 1..4: play offset / 256
inline std::atomic<int> SONGPOS{0};                 // order position, from 1
inline std::atomic<int> SONGLEN{0};
// A song position the frame loop asks for; -1 when none.
inline std::atomic<int> NEWSONGPOS{-1};

// Stereo separation of the mix, in percent: hard Amiga panning is tiring on
// headphones, so the sides are mixed a little.
inline constexpr int STEREOMIX = 60;

// The output rate the player can use for a requested frequency.
int PLAYRATE(int frequency);

// Player operations.
std::uint16_t DETECTSOUND();
// Plays a module held in memory (the built-in one).
std::uint8_t PLAYMODMEM(const unsigned char* data, std::size_t size, std::uint16_t port1,
                        std::uint16_t port2, std::int16_t frequency);
// Plays a module file (DOS path).
std::uint8_t PLAYMOD(const std::string& name, std::uint16_t port1, std::uint16_t port2,
                     std::int16_t frequency);
bool PLAYING();
void STOPMOD();
// Renders frames of 16-bit stereo into out; the audio callback's work.
void RENDER(std::int16_t* out, int frames);

// The steps the demo screen calls.
void SELECTOUTPUT();
// The built-in module's passage through its temporary file; false when the
// file cannot be made, and nothing was played.
inline constexpr char BUILTINFILE[] = "kobdir$$.tmp";
bool PLAYBUILTINFILE(std::int16_t frequency);
void STARTMUSIC(const std::string& name, bool& levelok, std::int16_t frequency);
void DRAWMETERS();
void DRAWMETER(int ch, int level);
void CLEARMETERS();
void SONGLOOP();

} // namespace sound
