/*
 * Renders a module to float samples through libxmp and reduces them to mean-square levels in dB
 * and to energy shares by frequency band. render fills a RENDER_TYP, which level_db, position_db
 * and band_shares then only read, so one render can feed several measurements. solo and
 * channels_of work on the module bytes before rendering: one blanks pattern cells in a copy, the
 * other yields a mask that can be passed to render. No state is kept between calls, as each libxmp
 * context is created and freed within the function that uses it.
 */
#include "tools/modgen/tunemeasure.h"

#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace tune {
namespace {

// Takes mean power, not amplitude, hence the factor 10: a constant 0.5 has power 0.25 and gives
// about -6.0 dB. Zero power has no logarithm, so silence gets the floor of -200.
double db(double power) {
    return power > 0 ? 10.0 * std::log10(power) : -200.0;
}

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversal order: j counts up with its carry running from the top bit down. For n = 8 it
    // takes the values 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    // Each stage joins neighbouring transforms of len / 2 points into one of len points. The
    // result is not scaled by n, which does not matter to band_shares because it uses ratios only.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

RENDER_TYP render(const unsigned char* mod, std::size_t size, int rate, unsigned mask, int mix,
                  int passes) {
    RENDER_TYP r;
    r.rate = rate;
    xmp_context ctx = xmp_create_context();
    // A failed load returns an empty render with only the rate set; callers recognise it by the
    // empty left.
    if (xmp_load_module_from_memory(ctx, mod, static_cast<long>(size)) != 0) {
        xmp_free_context(ctx);
        return r;
    }
    if (xmp_start_player(ctx, rate, 0) == 0) {
        // The mix and the mutes are set before the first frame is played, so they hold for the
        // whole render.
        xmp_set_player(ctx, XMP_PLAYER_MIX, mix);
        for (int c = 0; c < 4; ++c) {
            xmp_channel_mute(ctx, c, (mask >> c) & 1 ? 0 : 1);
        }
        xmp_frame_info info{};
        // At most ten minutes: a song that never comes round is cut there.
        const auto most = static_cast<std::size_t>(rate) * 600 * static_cast<std::size_t>(passes);
        while (xmp_play_frame(ctx) == 0 && r.left.size() < most) {
            xmp_get_frame_info(ctx, &info);
            // Tested before the samples are copied, so the frame that begins the extra pass is
            // left out.
            if (info.loop_count >= passes) {
                break;
            }
            const auto* s = static_cast<const std::int16_t*>(info.buffer);
            // buffer_size is in bytes, so half of it is the number of 16-bit samples, stored as
            // left and right in turn. The three vectors grow together; the measuring functions
            // rely on their equal length.
            for (int i = 0; i + 1 < info.buffer_size / 2; i += 2) {
                r.left.push_back(static_cast<float>(s[i] / 32768.0));
                r.right.push_back(static_cast<float>(s[i + 1] / 32768.0));
                r.position.push_back(info.pos);
            }
        }
        xmp_end_player(ctx);
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return r;
}

double level_db(const std::vector<float>& samples) {
    double sum = 0;
    for (float v : samples) {
        sum += static_cast<double>(v) * v;
    }
    return samples.empty() ? -200.0 : db(sum / static_cast<double>(samples.size()));
}

double level_db(const RENDER_TYP& r) {
    double sum = 0;
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        sum += static_cast<double>(r.left[i]) * r.left[i] +
               static_cast<double>(r.right[i]) * r.right[i];
    }
    // Averages over the samples of both sides, so two identical sides give the same level as one
    // of them alone.
    return r.left.empty() ? -200.0 : db(sum / (2.0 * static_cast<double>(r.left.size())));
}

double position_db(const RENDER_TYP& r, int pos) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        if (r.position[i] == pos) {
            sum += static_cast<double>(r.left[i]) * r.left[i] +
                   static_cast<double>(r.right[i]) * r.right[i];
            n += 2;
        }
    }
    return n == 0 ? -200.0 : db(sum / static_cast<double>(n));
}

// The edges must be in ascending order for the binary search. Each side is cut into blocks of 4096
// samples and a shorter tail is dropped, so a render under 4096 frames gives all zeros.
std::vector<double> band_shares(const RENDER_TYP& r, const std::vector<double>& edges) {
    constexpr std::size_t N = 4096;
    std::vector<double> power(edges.size() + 1, 0.0);
    std::vector<std::complex<double>> buf(N);
    for (const std::vector<float>* side : {&r.left, &r.right}) {
        for (std::size_t start = 0; start + N <= side->size(); start += N) {
            for (std::size_t i = 0; i < N; ++i) {
                // The Hann window fades each block to zero at its ends, which limits leakage of
                // strong tones into other bands.
                const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (N - 1));
                buf[i] = (*side)[start + i] * hann;
            }
            fft(buf);
            // Bin 0, the constant offset, is skipped, as is the mirrored upper half. At 44100 Hz a
            // bin is about 10.77 Hz wide: with a single edge at 3000, bin 278 (2993 Hz) falls in
            // band 0 and bin 279 (3004 Hz) in band 1.
            for (std::size_t k = 1; k < N / 2; ++k) {
                const double f = static_cast<double>(k) * r.rate / N;
                const std::size_t band = static_cast<std::size_t>(
                    std::upper_bound(edges.begin(), edges.end(), f) - edges.begin());
                power[band] += std::norm(buf[k]);
            }
        }
    }
    double total = 0;
    for (double p : power) {
        total += p;
    }
    for (double& p : power) {
        p = total > 0 ? p / total : 0;
    }
    return power;
}

std::vector<unsigned char> solo(const unsigned char* mod, std::size_t size,
                                const std::string& instrument) {
    std::vector<unsigned char> out(mod, mod + size);
    constexpr std::size_t ORDERS_AT = 952, PATTERNS_AT = 1084, PATTERN_SIZE = 1024;
    int wanted = 0;
    for (int i = 0; i < 31 && 20 + 30 * i + 22 <= static_cast<int>(size); ++i) {
        const char* name = reinterpret_cast<const char*>(mod + 20 + 30 * i);
        // A name may fill all 22 bytes without a terminator, hence strnlen. If several instruments
        // share the name, the last one wins; if none does, wanted stays 0 and every numbered cell
        // is blanked.
        if (std::string(name, strnlen(name, 22)) == instrument) {
            wanted = i + 1;
        }
    }
    // The highest entry in the order table tells how many patterns are stored. This bounds the
    // loop below, so that sample data after the patterns is not edited: a highest entry of 5 means
    // 6 patterns, ending at byte 7228.
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < 128 && ORDERS_AT + i < size; ++i) {
        patterns = std::max<std::size_t>(patterns, mod[ORDERS_AT + i] + 1u);
    }
    for (std::size_t at = PATTERNS_AT;
         at + 4 <= std::min(size, PATTERNS_AT + patterns * PATTERN_SIZE); at += 4) {
        unsigned char* cell = out.data() + at;
        // The sample number is split over two bytes: 10 D6 2F 06 has sample 0x12 and effect F. If
        // that sample is not wanted, the cell becomes 00 00 0F 06, keeping the effect and its
        // parameter.
        const int sample = (cell[0] & 0xF0) | (cell[2] >> 4);
        const int effect = cell[2] & 0x0F;
        if (sample != 0 && sample != wanted) {
            const bool flow = effect == 0xB || effect == 0xD || effect == 0xF;
            cell[0] = cell[1] = 0;
            cell[2] = static_cast<unsigned char>(flow ? effect : 0);
            cell[3] = flow ? cell[3] : 0;
        }
    }
    return out;
}

unsigned channels_of(const unsigned char* mod, std::size_t size, const std::string& instrument) {
    unsigned mask = 0;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, mod, static_cast<long>(size)) == 0) {
        xmp_module_info info{};
        xmp_get_module_info(ctx, &info);
        const xmp_module* m = info.mod;
        // Stays -1 when no name matches, which skips the pattern scan and returns an empty mask,
        // as a failed load does.
        int wanted = -1;
        for (int i = 0; i < m->ins; ++i) {
            if (instrument == m->xxi[i].name) {
                wanted = i + 1; // events count instruments from 1
            }
        }
        for (int p = 0; p < m->pat && wanted > 0; ++p) {
            for (int c = 0; c < m->chn; ++c) {
                // Patterns hold track numbers rather than events, so each channel's track is
                // looked up through the pattern's index.
                const xmp_track* t = m->xxt[m->xxp[p]->index[c]];
                for (int row = 0; row < t->rows; ++row) {
                    if (t->event[row].ins == wanted) {
                        mask |= 1u << c;
                    }
                }
            }
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return mask;
}

} // namespace tune
