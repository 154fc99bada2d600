// modgen: writes the demo screen's built-in music "BYTEHARBOURTUNES", a
// 4-channel, 31-instrument MOD ("M.K."), from the note data and synthesised
// instruments below. Everything here is composed and computed for kobdir.
//
//   modgen --mod FILE   the module as a file
//   modgen --cpp FILE   a C++ source that defines sound::BUILTINMOD
//
// The song: A minor, 125 BPM, speed 6; drums, bass, lead and arpeggio chords
// over six patterns in ten positions (about 77 seconds, then it starts over).
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- samples

constexpr double PI = std::numbers::pi;
// Playback rates of a sample at C-2 and C-3 (PAL Amiga clock / period).
constexpr double RATE_C2 = 3546895.0 / 428.0;
constexpr double RATE_C3 = 3546895.0 / 214.0;

struct SAMPLE_TYP {
    std::string name;
    std::vector<double> data; // -1..1
    int volume = 64;
    int finetune = 0;  // -8..7
    int loopstart = 0; // in samples; looplen 0 = no loop
    int looplen = 0;
};

std::uint32_t NOISESEED = 0x1badb002;
double noise() {
    NOISESEED = NOISESEED * 1664525u + 1013904223u;
    return static_cast<double>(NOISESEED >> 8) / 8388608.0 - 1.0;
}

// A sawtooth of band-limited partials with a brightness 0..1.
double saw(double phase, int partials, double brightness) {
    double v = 0;
    for (int k = 1; k <= partials; ++k) {
        v += std::sin(2 * PI * k * phase) / k * std::pow(brightness, k - 1);
    }
    return v;
}

// The kick: a falling sine, driven into soft clipping so that it carries
// its weight at the level of the bass, with a short click on top.
SAMPLE_TYP kick() {
    SAMPLE_TYP s{"kick", {}, 64};
    const int n = static_cast<int>(RATE_C3 * 0.24);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / RATE_C3;
        const double f = 48 + 130 * std::exp(-t * 30);
        phase += f / RATE_C3;
        const double env = std::exp(-t * 9);
        const double click = i < 48 ? noise() * (1 - i / 48.0) * 0.6 : 0;
        s.data.push_back(std::tanh(2.6 * std::sin(2 * PI * phase)) * env + click);
    }
    return s;
}

// A two-pole band-pass (resonator) of white noise around centre Hz at the
// given rate: what is left of the noise lies within about centre / q of it.
struct BANDPASS_TYP {
    double a1, a2, gain, y1 = 0, y2 = 0;
    BANDPASS_TYP(double centre, double q, double rate) {
        const double r = std::exp(-PI * centre / q / rate);
        a1 = 2 * r * std::cos(2 * PI * centre / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double operator()(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Rate at which a sample plays at a note (Amiga clock / period).
double rate_at(int period) {
    return 3546895.0 / period;
}

// The snare: a short body at 200 Hz under noise between about 1.5 and
// 3.5 kHz, where an output of 8000 Hz still carries it; the crack of the
// first milliseconds is loudest.
SAMPLE_TYP snare() {
    SAMPLE_TYP s{"snare", {}, 64};
    const int n = static_cast<int>(RATE_C3 * 0.2);
    BANDPASS_TYP bp{2300, 1.2, RATE_C3};
    for (int i = 0; i < n; ++i) {
        const double t = i / RATE_C3;
        const double body = std::sin(2 * PI * 200 * t) * std::exp(-t * 38) * 0.3;
        const double hiss = bp(noise()) * 6 * (std::exp(-t * 16) * 0.9 + std::exp(-t * 90) * 0.6);
        // Driven into soft clipping: more weight at the same peak.
        s.data.push_back(std::tanh(2 * (body + hiss)));
    }
    return s;
}

// The hi-hat: noise in a band around 2.6 kHz with a metallic edge of three
// inharmonic partials, all below 3.5 kHz where it plays (at A-3; the open
// hat at F-3 a fifth lower), and a quick decay.
SAMPLE_TYP hihat() {
    SAMPLE_TYP s{"hihat", {}, 64};
    const double rate = rate_at(127); // A-3
    const int n = static_cast<int>(rate * 0.12);
    BANDPASS_TYP bp1{2600, 3, rate}, bp2{2600, 3, rate};
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        double metal = 0;
        for (double f : {1870.0, 2710.0, 3290.0}) {
            metal += std::sin(2 * PI * f * t);
        }
        s.data.push_back((bp2(bp1(noise())) * 60 + metal * 0.12) * std::exp(-t * 30));
    }
    return s;
}

// Bass: one cycle is 64 samples; the first 16 cycles close a filter from
// bright to round, the last cycle loops.
SAMPLE_TYP bass() {
    SAMPLE_TYP s{"bass", {}, 32, 1};
    constexpr int CYCLE = 64, CYCLES = 24;
    for (int c = 0; c < CYCLES; ++c) {
        const double bright = 0.9 - 0.35 * std::min(1.0, c / 16.0);
        for (int i = 0; i < CYCLE; ++i) {
            const double ph = static_cast<double>(i) / CYCLE;
            s.data.push_back(saw(ph, 12, bright) * 0.7 + std::sin(2 * PI * ph) * 0.4);
        }
    }
    s.loopstart = (CYCLES - 1) * CYCLE;
    s.looplen = CYCLE;
    return s;
}

// Lead: a soft pulse of 64 samples a cycle with a quieter second voice one
// cycle in 64 higher, so the loop of 4096 samples beats gently like two
// detuned oscillators.
SAMPLE_TYP lead() {
    SAMPLE_TYP s{"lead", {}, 52, 1};
    constexpr int LEN = 4096, CYCLES = 64;
    for (int i = 0; i < LEN; ++i) {
        const double p1 = static_cast<double>(i) * CYCLES / LEN;
        const double p2 = static_cast<double>(i) * (CYCLES + 1) / LEN;
        auto pulse = [](double ph) {
            double v = 0;
            for (int k = 1; k <= 9; ++k) {
                v += std::sin(PI * k * 0.3) * std::cos(2 * PI * k * ph) / k * std::pow(0.8, k);
            }
            return v;
        };
        s.data.push_back(pulse(p1) + 0.5 * pulse(p2) + 0.25 * std::sin(2 * PI * p1 * 2));
    }
    s.loopstart = 0;
    s.looplen = LEN;
    return s;
}

// Chord voice for the arpeggios: a rounded square, one cycle of 64 samples
// after a short bright attack.
SAMPLE_TYP chord() {
    SAMPLE_TYP s{"chord", {}, 24, 1};
    constexpr int CYCLE = 64, CYCLES = 12;
    for (int c = 0; c < CYCLES; ++c) {
        const double bright = 0.92 - 0.25 * std::min(1.0, c / 8.0);
        for (int i = 0; i < CYCLE; ++i) {
            const double ph = static_cast<double>(i) / CYCLE;
            double v = 0;
            for (int k = 1; k <= 11; k += 2) {
                v += std::sin(2 * PI * k * ph) / k * std::pow(bright, (k - 1) / 2);
            }
            s.data.push_back(v);
        }
    }
    s.loopstart = (CYCLES - 1) * CYCLE;
    s.looplen = CYCLE;
    return s;
}

Bytes to_bytes(const std::vector<double>& data) {
    double peak = 1e-9;
    for (double v : data) {
        peak = std::max(peak, std::fabs(v));
    }
    Bytes out;
    for (double v : data) {
        out.push_back(
            static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v / peak * 118))));
    }
    if (out.size() % 2) {
        out.push_back(0);
    }
    return out;
}

// ---------------------------------------------------------------- patterns

enum Instrument { NONE = 0, KICK = 1, SNARE = 2, HIHAT = 3, BASS = 4, LEAD = 5, CHORD = 6 };

struct CELL_TYP {
    int period = 0;
    int sample = 0;
    int effect = 0;
    int param = 0;
};
using PATTERN_TYP = std::array<std::array<CELL_TYP, 4>, 64>;

constexpr int PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                             428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                             214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "A-2", "G#3": the Amiga period of the note.
int period(std::string_view note) {
    static constexpr std::string_view NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                   "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int n = 0; n < 12; ++n) {
        if (note.substr(0, 2) == NAMES[n]) {
            const int octave = note[2] - '1';
            if (octave >= 0 && octave < 3) {
                return PERIODS[octave * 12 + n];
            }
        }
    }
    std::cerr << "modgen: bad note " << note << "\n";
    return 0;
}

int semitone(std::string_view note) {
    for (int i = 0; i < 36; ++i) {
        if (PERIODS[i] == period(note)) {
            return i;
        }
    }
    return 0;
}

// Amiga channels sound left, right, right, left: drums and lead on the left,
// bass and chords on the right.
constexpr int CH_DRUMS = 0, CH_BASS = 1, CH_CHORD = 2, CH_LEAD = 3;

struct CHORD_TYP {
    std::string_view root; // arpeggio base note
    std::string_view bass; // bass root, octave 1 or 2
    int arp;               // 0xy of the arpeggio
};

// One bar of drums (16 rows): K kick, S snare, h hi-hat, . nothing.
void drums(PATTERN_TYP& p, int bar, std::string_view beat) {
    for (int r = 0; r < 16; ++r) {
        CELL_TYP& c = p[bar * 16 + r][CH_DRUMS];
        switch (beat[r]) {
        case 'K':
            c = {period("C-3"), KICK};
            break;
        case 'S':
            c = {period("C-3"), SNARE};
            break;
        case 's': // ghost snare
            c = {period("C-3"), SNARE, 0xC, 0x18};
            break;
        case 'h':
            c = {period("A-3"), HIHAT};
            break;
        case 'o': // open hat, longer and louder
            c = {period("F-3"), HIHAT, 0xC, 0x30};
            break;
        default:
            break;
        }
    }
}

// A bar of bass on the chord's root: R root, O octave up, F fifth.
void bassline(PATTERN_TYP& p, int bar, const CHORD_TYP& ch, std::string_view line) {
    const int root = semitone(ch.bass);
    for (int r = 0; r < 16; ++r) {
        int n = -1;
        if (line[r] == 'R') {
            n = root;
        } else if (line[r] == 'O') {
            n = root + 12;
        } else if (line[r] == 'F') {
            n = root + 7;
        }
        if (n >= 0 && n < 36) {
            p[bar * 16 + r][CH_BASS] = {PERIODS[n], BASS};
        } else if (line[r] == '=') {
            p[bar * 16 + r][CH_BASS] = {0, 0, 0xC, 0};
        }
    }
}

// A bar of arpeggio chord: notes where the rhythm has x, the 0xy on every row.
void arpeggio(PATTERN_TYP& p, int bar, const CHORD_TYP& ch, std::string_view rhythm) {
    for (int r = 0; r < 16; ++r) {
        CELL_TYP& c = p[bar * 16 + r][CH_CHORD];
        c.effect = 0;
        c.param = ch.arp;
        if (rhythm[r] == 'x') {
            c.period = period(ch.root);
            c.sample = CHORD;
        } else if (rhythm[r] == '-') {
            c.effect = 0xC; // rest
            c.param = 0;
        }
    }
}

// The lead: a list of "row note" events; "==" ends a note. Rows of a note
// held longer than three rows get vibrato.
struct NOTE_TYP {
    int row;
    std::string_view note;
};
void melody(PATTERN_TYP& p, const std::vector<NOTE_TYP>& notes) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NOTE_TYP& n = notes[i];
        const int end = i + 1 < notes.size() ? notes[i + 1].row : 64;
        if (n.note == "==") {
            p[n.row][CH_LEAD] = {0, 0, 0xC, 0};
            continue;
        }
        p[n.row][CH_LEAD] = {period(n.note), LEAD};
        for (int r = n.row + 3; r < end; ++r) {
            p[r][CH_LEAD] = {0, 0, 0x4, 0x34};
        }
    }
}

const CHORD_TYP AM{"A-2", "A-1", 0x37}, FMAJ{"F-2", "F-1", 0x47}, CMAJ{"C-3", "C-2", 0x47},
    GMAJ{"G-2", "G-1", 0x47}, DM{"D-3", "D-2", 0x37}, EMAJ{"E-2", "E-1", 0x47};

constexpr std::string_view BEAT = "K.hhS.h.K.hKS.hh";
constexpr std::string_view BEAT2 = "K.hhS.hKK.hhS.ho";
constexpr std::string_view FILL = "K.hhS.h.K.hKSsSS";
constexpr std::string_view BASSLINE = "R..OR.O.R..OR.FO";
constexpr std::string_view BASSLINE2 = "R.RO.RO.R.RO.ROF";
constexpr std::string_view ARP = "x..x..x.x..x..x.";

PATTERN_TYP progression(const CHORD_TYP (&chords)[4], bool full_drums) {
    PATTERN_TYP p{};
    for (int bar = 0; bar < 4; ++bar) {
        if (full_drums) {
            drums(p, bar, bar == 3 ? FILL : bar == 1 ? BEAT2 : BEAT);
        }
        bassline(p, bar, chords[bar], bar % 2 ? BASSLINE2 : BASSLINE);
        arpeggio(p, bar, chords[bar], ARP);
    }
    return p;
}

std::vector<PATTERN_TYP> song() {
    const CHORD_TYP A[4] = {AM, FMAJ, CMAJ, GMAJ};
    const CHORD_TYP B[4] = {DM, AM, FMAJ, EMAJ};
    const CHORD_TYP C[4] = {FMAJ, GMAJ, AM, AM};
    std::vector<PATTERN_TYP> patterns;

    // 0: intro, the beat builds up under bass and chords.
    PATTERN_TYP intro = progression(A, false);
    drums(intro, 0, "K.......K.......");
    drums(intro, 1, "K...h...K...h...");
    drums(intro, 2, "K.h.S.h.K.h.S.h.");
    drums(intro, 3, FILL);
    // A soft lead holds the chords' notes on the left, against bass and
    // chords on the right.
    melody(intro, {{4, "E-2"}, {20, "F-2"}, {36, "G-2"}, {52, "B-2"}});
    for (auto& row : intro) {
        if (row[CH_LEAD].sample == LEAD) {
            row[CH_LEAD].effect = 0xC;
            row[CH_LEAD].param = 0x40;
        }
    }
    intro[0][CH_DRUMS].effect = 0xF; // speed 6 at 125 BPM
    intro[0][CH_DRUMS].param = 6;
    // The song comes round to here: a channel without a note of its own on
    // the first row is silenced, so that no note of the last pattern hangs
    // over the intro and every pass sounds as the first.
    for (CELL_TYP& cell : intro[0]) {
        if (cell.period == 0 && cell.effect == 0) {
            cell = {0, 0, 0xC, 0};
        }
    }
    patterns.push_back(intro);

    // 1, 2: the theme and its answer.
    PATTERN_TYP a1 = progression(A, true);
    melody(a1, {{0, "E-3"},
                {6, "D-3"},
                {8, "C-3"},
                {10, "D-3"},
                {12, "E-3"},
                {16, "C-3"},
                {22, "A-2"},
                {24, "C-3"},
                {28, "D-3"},
                {32, "E-3"},
                {38, "G-3"},
                {40, "E-3"},
                {44, "D-3"},
                {46, "C-3"},
                {48, "D-3"},
                {56, "B-2"},
                {58, "C-3"},
                {60, "D-3"},
                {62, "=="}});
    patterns.push_back(a1);
    PATTERN_TYP a2 = progression(A, true);
    melody(a2, {{0, "E-3"},  {6, "D-3"},  {8, "C-3"},  {10, "D-3"}, {12, "E-3"},
                {14, "G-3"}, {16, "A-3"}, {22, "G-3"}, {24, "F-3"}, {26, "E-3"},
                {28, "C-3"}, {32, "G-3"}, {38, "E-3"}, {40, "C-3"}, {42, "E-3"},
                {44, "G-3"}, {48, "D-3"}, {54, "C-3"}, {56, "B-2"}, {62, "=="}});
    patterns.push_back(a2);

    // 3, 4: the middle part in D minor, ending on E major.
    PATTERN_TYP b1 = progression(B, true);
    melody(b1, {{0, "F-3"},  {4, "E-3"},  {6, "D-3"},  {8, "A-2"},  {12, "D-3"},
                {14, "F-3"}, {16, "E-3"}, {24, "C-3"}, {28, "E-3"}, {30, "A-3"},
                {32, "A-3"}, {36, "G-3"}, {38, "F-3"}, {40, "C-3"}, {44, "F-3"},
                {46, "A-3"}, {48, "G#3"}, {56, "E-3"}, {60, "B-2"}, {62, "G#2"}});
    patterns.push_back(b1);
    PATTERN_TYP b2 = progression(B, true);
    melody(b2, {{0, "D-3"},  {2, "F-3"},  {4, "A-3"},  {10, "G-3"}, {12, "F-3"}, {14, "E-3"},
                {16, "E-3"}, {22, "C-3"}, {24, "A-2"}, {28, "C-3"}, {30, "E-3"}, {32, "C-3"},
                {36, "F-3"}, {40, "A-3"}, {44, "G-3"}, {46, "F-3"}, {48, "E-3"}, {56, "D-3"},
                {58, "B-2"}, {60, "G#2"}, {62, "B-2"}});
    patterns.push_back(b2);

    // 5: the breakdown. The band drops out: two bars of soft chords and a
    // low lead with only a kick on the one, then the bass comes back on long
    // roots under ticking hats, and a snare roll that swells leads back in.
    PATTERN_TYP c{};
    for (int bar = 0; bar < 4; ++bar) {
        arpeggio(c, bar, C[bar], bar < 2 ? "x..............." : "x.......x.......");
        for (int r = 0; r < 16; r += 8) {
            if (c[bar * 16 + r][CH_CHORD].sample == CHORD) {
                c[bar * 16 + r][CH_CHORD].effect = 0xC; // quieter chords
                c[bar * 16 + r][CH_CHORD].param = bar < 2 ? 0x0A : 0x12;
            }
        }
        if (bar >= 2) {
            bassline(c, bar, C[bar], "R.......R.....F.");
            for (int r = 0; r < 16; ++r) {
                if (c[bar * 16 + r][CH_BASS].sample == BASS) {
                    c[bar * 16 + r][CH_BASS].effect = 0xC; // the bass comes back softly
                    c[bar * 16 + r][CH_BASS].param = 0x0E;
                }
            }
        }
    }
    c[0][CH_BASS] = {0, 0, 0xC, 0}; // the held bass of the pattern before stops
    drums(c, 0, "K...............");
    drums(c, 1, "................");
    drums(c, 2, "K.h.h.h.K.h.h.h.");
    drums(c, 3, "K.h.K.h.SsSsSSSS");
    // Kick and hats only tick until the roll.
    for (int r = 0; r < 56; ++r) {
        CELL_TYP& cell = c[r][CH_DRUMS];
        if (cell.sample == KICK || cell.sample == HIHAT) {
            cell.effect = 0xC;
            cell.param = cell.sample == KICK ? 0x20 : 0x18;
        }
    }
    // The roll of the last bar grows from quiet to full.
    for (int r = 56; r < 64; ++r) {
        CELL_TYP& cell = c[r][CH_DRUMS];
        if (cell.sample == SNARE) {
            cell.effect = 0xC;
            cell.param = 0x10 + (r - 56) * 6;
        }
    }
    melody(c, {{0, "A-2"},
               {8, "C-3"},
               {16, "B-2"},
               {24, "D-3"},
               {32, "E-3"},
               {48, "A-3"},
               {56, "G-3"},
               {60, "E-3"}});
    for (int r = 0; r < 64; ++r) {
        if (c[r][CH_LEAD].sample == LEAD) {
            c[r][CH_LEAD].effect = 0xC; // the lead sings softly, a little louder later
            c[r][CH_LEAD].param = r < 32 ? 0x08 : 0x24;
        }
    }
    patterns.push_back(c);
    return patterns;
}

constexpr int ORDER[] = {0, 1, 2, 3, 4, 1, 2, 5, 3, 4};

// ---------------------------------------------------------------- the file

void put_name(Bytes& out, std::string_view name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
}

void put_word(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Bytes module() {
    const std::vector<SAMPLE_TYP> samples = {kick(), snare(), hihat(), bass(), lead(), chord()};
    std::vector<Bytes> sampledata;
    for (const SAMPLE_TYP& s : samples) {
        sampledata.push_back(to_bytes(s.data));
    }
    const std::vector<PATTERN_TYP> patterns = song();

    Bytes out;
    put_name(out, "byteharbour tunes", 20);
    // Names of the unused slots carry the credits, as trackers did.
    const std::string_view credits[] = {"",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "composed for kobdir",
                                        "no samples from",
                                        "elsewhere: all of",
                                        "them are synthesised",
                                        "by tools/modgen"};
    for (int i = 0; i < 31; ++i) {
        if (i < static_cast<int>(samples.size())) {
            const SAMPLE_TYP& s = samples[i];
            put_name(out, s.name, 22);
            put_word(out, static_cast<int>(sampledata[i].size() / 2));
            out.push_back(static_cast<std::uint8_t>(s.finetune & 0x0F));
            out.push_back(static_cast<std::uint8_t>(s.volume));
            if (s.looplen > 0) {
                put_word(out, s.loopstart / 2);
                put_word(out, s.looplen / 2);
            } else {
                put_word(out, 0);
                put_word(out, 1);
            }
        } else {
            put_name(out, i < 11 ? credits[i] : "", 22);
            put_word(out, 0);
            out.push_back(0);
            out.push_back(0);
            put_word(out, 0);
            put_word(out, 1);
        }
    }
    out.push_back(static_cast<std::uint8_t>(std::size(ORDER)));
    out.push_back(0); // restart at the first position
    for (int i = 0; i < 128; ++i) {
        out.push_back(i < static_cast<int>(std::size(ORDER)) ? static_cast<std::uint8_t>(ORDER[i])
                                                             : 0);
    }
    for (char c : std::string_view("M.K.")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    for (const PATTERN_TYP& p : patterns) {
        for (const auto& row : p) {
            for (const CELL_TYP& c : row) {
                out.push_back(
                    static_cast<std::uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.period & 0xFF));
                out.push_back(
                    static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(static_cast<std::uint8_t>(c.param));
            }
        }
    }
    for (Bytes& data : sampledata) {
        // The first word of a sample is the Amiga's loop-free silence.
        data[0] = data[1] = 0;
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

bool write_cpp(const Bytes& mod, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "// Made by tools/modgen at build time: the built-in music BYTEHARBOURTUNES.\n"
           "#include \"kobdir/demo/builtinmod.h\"\n\n"
           "namespace sound {\n\n"
           "const unsigned char BUILTINMOD[] = {";
    for (std::size_t i = 0; i < mod.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(mod[i]) << ",";
    }
    out << "\n};\nconst std::size_t BUILTINMODSIZE = sizeof BUILTINMOD;\n\n} // namespace sound\n";
    return static_cast<bool>(out);
}

bool write_mod(const Bytes& mod, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::string_view(argv[1]) != "--mod" && std::string_view(argv[1]) != "--cpp")) {
        std::cerr << "usage: modgen --mod FILE | --cpp FILE\n";
        return 2;
    }
    const Bytes mod = module();
    const bool ok =
        std::string_view(argv[1]) == "--mod" ? write_mod(mod, argv[2]) : write_cpp(mod, argv[2]);
    if (!ok) {
        std::cerr << "modgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
