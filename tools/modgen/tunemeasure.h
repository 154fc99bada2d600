#pragma once
// Measuring a 4-channel MOD as libxmp plays it without a sound device: the
// whole song once, all channels or some of them, and its levels by channel,
// by frequency band and by order position. Used by the demo's music tests
// and by the benchmark's report on the built-in music.
#include <cstddef>
#include <string>
#include <vector>

namespace tune {

struct RENDER_TYP {
    int rate = 0;
    std::vector<float> left, right; // -1..1
    std::vector<int> position;      // order position of each sample frame
};

// Renders the song once through, from its first order position to the
// point where it starts over, with the channels of mask (bit c: channel c)
// audible and the stereo mix the demo uses (mix: libxmp's separation, %).
// With passes above 1, the song plays that many times round.
RENDER_TYP render(const unsigned char* mod, std::size_t size, int rate, unsigned mask, int mix,
                  int passes = 1);

// The module with only the notes of the named instrument left (the other
// instruments' notes and their effects removed; speed, jumps and breaks stay).
std::vector<unsigned char> solo(const unsigned char* mod, std::size_t size,
                                const std::string& instrument);

// Level in dB (full scale 0 dB) of one side, or of both sides together.
double level_db(const std::vector<float>& samples);
double level_db(const RENDER_TYP& r);
// Level of the sample frames at order position pos; -200 when there are none.
double position_db(const RENDER_TYP& r, int pos);

// Share (0..1) of the energy of both sides in each band between the edges
// given in Hz (edges.size() + 1 bands: below the first, ..., above the last).
std::vector<double> band_shares(const RENDER_TYP& r, const std::vector<double>& edges);

// The channels (bit mask) whose notes use the instrument with this name.
unsigned channels_of(const unsigned char* mod, std::size_t size, const std::string& instrument);

} // namespace tune
