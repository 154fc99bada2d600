#include "kobdir/demo/sound.h"

#include "kobdir/demo/builtinmod.h"
#include "kobdir/demo/quiet.h"
#include "kobdir/demo/vga.h"
#include "platform/files.h"
#include "platform/process.h"

#include <SDL.h>
#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sound {
namespace {

constexpr unsigned char FX_JUMP = 0x0B; // libxmp's effect number of the pattern jump

xmp_context CTX = nullptr;
bool STARTED = false;         // the player renders
SDL_AudioDeviceID DEVICE = 0; // open SDL device, 0 for none
bool AUDIOINITED = false;
int LASTLOOP = 0;
int CHANNELS = 0;      // tracks of the module playing
bool LASTJUMP = false; // the row of the last frame held a pattern jump (Bxx)

// What xmp rendered but the device has not taken yet (16-bit stereo).
std::vector<std::int16_t> PENDING;
std::size_t PENDINGPOS = 0;

void audio_callback(void*, Uint8* stream, int len) {
    RENDER(reinterpret_cast<std::int16_t*>(stream), len / 4);
}

bool init_audio() {
    if (!AUDIOINITED) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        AUDIOINITED = quiet::hushed([] { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
    }
    return AUDIOINITED;
}

bool open_device(int rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // About 30 ms a buffer, so that the music answers quickly.
    want.samples = rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024;
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    DEVICE = quiet::hushed([&] { return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); });
    return DEVICE != 0;
}

// Ends the device and the player; the audio subsystem stays up.
void stop_player() {
    if (DEVICE != 0) {
        quiet::hushed([] { SDL_CloseAudioDevice(DEVICE); }); // waits for a running callback
        DEVICE = 0;
    }
    if (CTX) {
        xmp_end_player(CTX);
        xmp_release_module(CTX);
        xmp_free_context(CTX);
        CTX = nullptr;
    }
    STARTED = false;
    PENDING.clear();
    PENDINGPOS = 0;
}

// Whether the bytes are a whole 4-channel MOD module: the signature at 1080,
// and the patterns the order list names and every sample the headers claim
// all inside the bytes. Only such a module reaches the player: libxmp's
// other loaders take far more than the demo plays, and its player has been
// seen to write out of bounds on a MOD whose samples lie past the end of the
// file.
bool whole_mod(const unsigned char* data, std::size_t size) {
    constexpr std::size_t SAMPLES = 31, HEADER_AT = 20, HEADER_SIZE = 30, ORDERS_AT = 952,
                          ORDERS = 128, SIGNATURE_AT = 1080, PATTERNS_AT = 1084,
                          PATTERN_SIZE = 4 * 4 * 64;
    if (size < PATTERNS_AT) {
        return false;
    }
    const auto signature = [data](const char* s) {
        return std::memcmp(data + SIGNATURE_AT, s, 4) == 0;
    };
    if (!signature("M.K.") && !signature("M!K!") && !signature("FLT4") && !signature("4CHN")) {
        return false;
    }
    const auto word = [data](std::size_t at) {
        return static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
    };
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < ORDERS; ++i) {
        patterns = std::max<std::size_t>(patterns, data[ORDERS_AT + i] + 1u);
    }
    std::size_t needed = PATTERNS_AT + patterns * PATTERN_SIZE;
    for (std::size_t i = 0; i < SAMPLES; ++i) {
        const std::size_t at = HEADER_AT + i * HEADER_SIZE;
        needed += 2 * word(at + 22);
    }
    return needed <= size;
}

std::uint8_t start(const unsigned char* data, std::size_t size, std::uint16_t port1,
                   std::uint16_t port2, std::int16_t frequency) {
    stop_player();
    if (port1 == 0 && port2 == 0) {
        return 3;
    }
    if (!whole_mod(data, size)) {
        return 2;
    }
    CTX = xmp_create_context();
    if (!CTX) {
        return 2;
    }
    if (xmp_load_module_from_memory(CTX, data, static_cast<long>(size)) != 0) {
        xmp_free_context(CTX);
        CTX = nullptr;
        return 2;
    }
    const int rate = PLAYRATE(frequency);
    if (xmp_start_player(CTX, rate, 0) != 0) {
        xmp_release_module(CTX);
        xmp_free_context(CTX);
        CTX = nullptr;
        return 2;
    }
    xmp_set_player(CTX, XMP_PLAYER_MIX, STEREOMIX);
    xmp_module_info info{};
    xmp_get_module_info(CTX, &info);
    SONGLEN.store(info.mod ? info.mod->len : 0);
    SONGPOS.store(1);
    NEWSONGPOS.store(-1);
    for (int ch = 1; ch <= 4; ++ch) {
        CHANNELOFFSET[ch].store(0);
    }
    LASTLOOP = 0;
    LASTJUMP = false;
    CHANNELS = info.mod ? std::clamp(info.mod->chn, 0, XMP_MAX_CHANNELS) : 0;
    PENDING.clear();
    PENDINGPOS = 0;
    STARTED = true;
    if (OUTPUT == Output::sdl && port1 == SBPORT && init_audio() && open_device(rate)) {
        SDL_PauseAudioDevice(DEVICE, 0);
    }
    return 0;
}

} // namespace

int PLAYRATE(int frequency) {
    // libxmp mixes at 4000 to 49170 Hz; the program's lowest rate is 8000.
    return std::clamp(frequency, 8000, XMP_MAX_SRATE);
}

std::uint16_t DETECTSOUND() {
    if (OUTPUT != Output::sdl || !init_audio()) {
        return 0;
    }
    return SDL_GetCurrentAudioDriver() != nullptr ? SBPORT : 0;
}

std::uint8_t PLAYMODMEM(const unsigned char* data, std::size_t size, std::uint16_t port1,
                        std::uint16_t port2, std::int16_t frequency) {
    return start(data, size, port1, port2, frequency);
}

std::uint8_t PLAYMOD(const std::string& name, std::uint16_t port1, std::uint16_t port2,
                     std::int16_t frequency) {
    files::MappedFile file;
    if (files::open_mapped(file, name) != 0) {
        return 1;
    }
    const std::uint8_t status = start(file.data, file.size, port1, port2, frequency);
    files::close_mapped(file);
    return status;
}

bool PLAYING() {
    return STARTED;
}

void RENDER(std::int16_t* out, int frames) {
    while (frames > 0) {
        if (PENDINGPOS >= PENDING.size()) {
            PENDING.clear();
            PENDINGPOS = 0;
            if (!STARTED) {
                std::fill(out, out + frames * 2, std::int16_t{0});
                return;
            }
            const int wanted = NEWSONGPOS.exchange(-1, std::memory_order_relaxed);
            if (wanted >= 0) {
                xmp_set_position(CTX, wanted);
            }
            xmp_frame_info info{};
            if (xmp_play_frame(CTX) != 0) {
                std::fill(out, out + frames * 2, std::int16_t{0});
                return;
            }
            xmp_get_frame_info(CTX, &info);
            if (info.loop_count != LASTLOOP) {
                // The song came round again. A pattern jump back keeps the
                // position inside the song, which plays on from there. When
                // the order list ran out and the player went on elsewhere
                // than the first entry, it reports the position past the
                // end, which the song loop of the frame loop turns to 0.
                LASTLOOP = info.loop_count;
                SONGPOS.store(LASTJUMP || info.pos == 0 ? info.pos + 1 : SONGLEN.load() + 1,
                              std::memory_order_relaxed);
            } else if (wanted >= 0 || SONGPOS.load(std::memory_order_relaxed) <= SONGLEN.load()) {
                SONGPOS.store(info.pos + 1, std::memory_order_relaxed);
            }
            LASTJUMP = false;
            for (int ch = 0; ch < CHANNELS; ++ch) {
                const xmp_event& event = info.channel_info[ch].event;
                LASTJUMP = LASTJUMP || event.fxt == FX_JUMP || event.f2t == FX_JUMP;
            }
            for (int ch = 0; ch < 4; ++ch) {
                const unsigned offset = info.channel_info[ch].position / 256;
                CHANNELOFFSET[ch + 1].store(static_cast<std::uint16_t>(std::min(offset, 65535u)),
                                            std::memory_order_relaxed);
            }
            const auto* samples = static_cast<const std::int16_t*>(info.buffer);
            PENDING.assign(samples, samples + info.buffer_size / 2);
        }
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(frames) * 2,
                                                       PENDING.size() - PENDINGPOS);
        std::copy(PENDING.begin() + PENDINGPOS, PENDING.begin() + PENDINGPOS + take, out);
        PENDINGPOS += take;
        out += take;
        frames -= static_cast<int>(take / 2);
    }
}

void STOPMOD() {
    stop_player();
    if (AUDIOINITED) {
        quiet::hushed([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
        AUDIOINITED = false;
    }
}

void SELECTOUTPUT() {
    SOUNDPORT = DETECTSOUND();
    if (SOUNDPORT == 0) {
        SOUNDPORT = SPEAKERPORT;
    }
}

bool PLAYBUILTINFILE(std::int16_t frequency) {
    // The built-in module passes through the file kobdir$$.tmp in the current
    // directory, which is gone again once the player has loaded it. It is made
    // private (0600, never through a link, never a file of another user), and
    // the end of the program removes it too, should it come between.
    files::TextOut out;
    files::PrivateId id;
    if (files::create_private_text(out, BUILTINFILE, id) != 0) {
        return false;
    }
    const std::string path = out.path;
    process::remove_at_end(path, id.dev, id.ino);
    files::write(out, std::string_view(reinterpret_cast<const char*>(BUILTINMOD), BUILTINMODSIZE));
    bool written = files::close_text(out) == 0;
    if (written) {
        MODNAME = BUILTINFILE;
        PLAYMOD(MODNAME, SOUNDPORT, 0, frequency);
    }
    files::delete_private(path, id);
    process::remove_at_end(std::string(), 0, 0);
    return written;
}

void STARTMUSIC(const std::string& name, bool& levelok, std::int16_t frequency) {
    MODNAME = name;
    if (!MODNAME.empty() && !files::can_open(MODNAME)) {
        MODNAME.clear();
    }
    if (MODNAME.empty()) {
        levelok = false;
        if (!PLAYBUILTINFILE(frequency)) {
            // The current directory takes no file: the module plays from memory.
            PLAYMODMEM(BUILTINMOD, BUILTINMODSIZE, SOUNDPORT, 0, frequency);
        }
        return;
    }
    PLAYMOD(MODNAME, SOUNDPORT, 0, frequency);
}

void DRAWMETER(int ch, int level) {
    constexpr std::uint8_t BAR[3] = {1, 2, 1};
    constexpr std::uint8_t TIP[3] = {3, 4, 3};
    for (int k = 0; k < 3; ++k) {
        const int base = (8 * ch + 3 + k) * 320;
        for (int x = 0; x <= 32; ++x) {
            vga::POKE(base + x, 0);
        }
        for (int x = 0; x <= 31 - 2 * level; ++x) {
            vga::POKE(base + x, BAR[k]);
        }
        vga::POKE(base + 32 - 2 * level, TIP[k]);
        for (int x = 288; x <= 319; ++x) {
            vga::POKE(base + x, 0);
        }
        for (int x = 288 + 2 * level; x <= 319; ++x) {
            vga::POKE(base + x, BAR[k]);
        }
        vga::POKE(base + 288 + 2 * level, TIP[k]);
    }
}

void DRAWMETERS() {
    for (int ch = 1; ch <= 4; ++ch) {
        LEVEL[ch] = std::min<std::uint16_t>(CHANNELOFFSET[ch].load(std::memory_order_relaxed), 15);
        DRAWMETER(ch, LEVEL[ch]);
    }
}

void CLEARMETERS() {
    for (int ch = 1; ch <= 4; ++ch) {
        for (int k = 0; k < 3; ++k) {
            const int base = (8 * ch + 3 + k) * 320;
            for (int x = 0; x <= 32; ++x) {
                vga::POKE(base + x, 0);
            }
            for (int x = 288; x <= 319; ++x) {
                vga::POKE(base + x, 0);
            }
        }
    }
}

void SONGLOOP() {
    if (SONGLEN.load(std::memory_order_relaxed) < SONGPOS.load(std::memory_order_relaxed)) {
        SONGPOS.store(0, std::memory_order_relaxed);
        NEWSONGPOS.store(0, std::memory_order_relaxed);
    }
}

} // namespace sound
