// tunereport: prints the levels of a MOD as the demo plays it, for the
// benchmark: bands, stereo balance, each instrument's level and channel
// balance, and the level of each order position.
//
//   tunereport FILE [RATE]
#include "tools/modgen/tunemeasure.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Renders the full mix first as the reference for length, balance, bands and order positions, then
// renders again for each part, each drum and the second pass. Returns 2 when the file argument is
// absent and 1 when nothing could be rendered.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tunereport FILE [RATE]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> mod((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const int rate = argc > 2 ? std::stoi(argv[2]) : 44100;
    constexpr int MIX = 60; // the demo's stereo separation (sound::STEREOMIX)
    const tune::RENDER_TYP all = tune::render(mod.data(), mod.size(), rate, 0xF, MIX);
    if (all.left.empty()) {
        std::fprintf(stderr, "tunereport: %s does not play\n", argv[1]);
        return 1;
    }
    std::printf("length %.2f s at %d Hz, level %.1f dB\n",
                static_cast<double>(all.left.size()) / rate, rate, tune::level_db(all));
    std::printf("balance: left %.1f dB, right %.1f dB (right - left %+.1f dB)\n",
                tune::level_db(all.left), tune::level_db(all.right),
                tune::level_db(all.right) - tune::level_db(all.left));
    const std::vector<double> edges = {150, 400, 670, 1500, 3000, 6000};
    const std::vector<double> shares = tune::band_shares(all, edges);
    // One name per band: six edges make seven bands, so a change to edges needs a matching change
    // here, because the loop below indexes names by band.
    const char* names[] = {"<150", "150-400", "400-670", "670-1.5k", "1.5k-3k", "3k-6k", ">6k"};
    std::printf("bands (share of energy):");
    for (std::size_t b = 0; b < shares.size(); ++b) {
        std::printf(" %s %.1f%%", names[b], 100 * shares[b]);
    }
    std::printf("\n");
    // Rendered ahead of the table because each row is given relative to it; the bass row itself
    // therefore shows +0.0 dB.
    const double bass = tune::level_db(tune::render(
        mod.data(), mod.size(), rate, tune::channels_of(mod.data(), mod.size(), "bass"), MIX));
    // The drums share one channel; the kick names it.
    const std::pair<const char*, const char*> parts[] = {
        {"drums", "kick"}, {"bass", "bass"}, {"lead", "lead"}, {"chords", "chord"}};
    for (const auto& [part, ins] : parts) {
        // An instrument name not found gives mask 0, which mutes all four channels in the render.
        const unsigned mask = tune::channels_of(mod.data(), mod.size(), ins);
        const tune::RENDER_TYP solo = tune::render(mod.data(), mod.size(), rate, mask, MIX);
        std::printf("%-6s (channels 0x%x): level %.1f dB (%+.1f dB to the bass), right - left "
                    "%+.1f dB, above 3 kHz %.1f%%\n",
                    part, mask, tune::level_db(solo), tune::level_db(solo) - bass,
                    tune::level_db(solo.right) - tune::level_db(solo.left),
                    100 * tune::band_shares(solo, {3000})[1]);
    }
    // Muting channels cannot separate drums that share one, so the other instruments' notes are
    // removed from a copy of the module and all channels stay audible.
    for (const char* ins : {"kick", "snare", "hihat"}) {
        const std::vector<unsigned char> one = tune::solo(mod.data(), mod.size(), ins);
        const tune::RENDER_TYP solo = tune::render(one.data(), one.size(), rate, 0xF, MIX);
        const std::vector<double> b = tune::band_shares(solo, {1500, 3500});
        std::printf("%-6s alone: 1.5k-3.5k %.1f%%, below %.1f%%, above %.1f%%\n", ins, 100 * b[1],
                    100 * b[0], 100 * b[2]);
    }
    // What the second pass adds to the first: a note hanging over from the
    // end of the song shows here.
    const tune::RENDER_TYP twice = tune::render(mod.data(), mod.size(), rate, 0xF, MIX, 2);
    // The comparison needs two full passes. Frame i of the second pass lies at all.left.size() +
    // i: after a first pass of 1000000 frames, frame 1000000 is set against frame 0. Identical
    // passes give a difference of -200 dB.
    if (twice.left.size() >= 2 * all.left.size()) {
        std::vector<float> diff;
        for (std::size_t i = 0; i < all.left.size(); ++i) {
            diff.push_back(twice.left[all.left.size() + i] - all.left[i]);
            diff.push_back(twice.right[all.left.size() + i] - all.right[i]);
        }
        std::printf("second pass against the first: difference %.1f dB\n", tune::level_db(diff));
    }
    std::printf("order positions (level dB, share above 3 kHz, right - left dB):");
    int last = 0;
    for (int p : all.position) {
        last = std::max(last, p);
    }
    // Runs through every number up to the highest position heard. One that was jumped over leaves
    // part empty and prints -200.0 dB, 0.0% and +0.0.
    for (int pos = 0; pos <= last; ++pos) {
        tune::RENDER_TYP part;
        // band_shares turns bins into Hz with this rate; left at 0, all bins would land in the
        // lowest band.
        part.rate = rate;
        for (std::size_t i = 0; i < all.left.size(); ++i) {
            // Collects all frames of the position, so if the song visits it more than once, the
            // visits are joined and measured together.
            if (all.position[i] == pos) {
                part.left.push_back(all.left[i]);
                part.right.push_back(all.right[i]);
                part.position.push_back(pos);
            }
        }
        std::printf(" %d: %.1f/%.1f%%/%+.1f", pos, tune::level_db(part),
                    100 * tune::band_shares(part, {3000})[1],
                    tune::level_db(part.right) - tune::level_db(part.left));
    }
    std::printf("\n");
    return 0;
}
