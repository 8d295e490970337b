/*
 * Mixes playing PCM buffers into 16-bit stereo and runs periodic callbacks, each half built around
 * one state object with its own mutex. SDL's audio thread, or the caller in manual mode, pulls
 * frames through host_audio_mix, which walks the registered buffers and advances their cursors.
 * The buffer functions change samples, cursor and gains under the same mutex, so a change falls
 * between two mixes. Timers are kept by id and driven by SDL's timer thread or by
 * host_timer_advance, and their callbacks run with the mutex released. Manual mode must be chosen
 * before opening the output or adding a timer, because it is looked at only then.
 */
#include "platform/host/host_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"

// data and staging both hold frames * frame_bytes bytes, frames is at least 1, and position stays
// below frames << 16. The mixer relies on this: it reads a frame first and tests for the end
// afterwards.
struct HostSoundBuffer {
    HostAudioFormat format;
    uint32_t frame_bytes;
    uint32_t frames;
    std::vector<uint8_t> data;
    std::vector<uint8_t> staging;  // what lock hands out; unlock copies it in
    // The low 16 bits are the fraction of a frame, so 0x28000 stands two and a half frames in.
    uint64_t position;             // frames, 16.16 fixed point
    bool playing;
    bool looping;
    int32_t attenuation;
    int32_t pan;
    // Both gains are derived from attenuation and pan by update_gains, which has to run after
    // either changes; 65536 is full volume.
    int32_t gain_left;  // 16.16
    int32_t gain_right;
};

namespace {

struct Mixer {
    std::mutex lock;
    // These pointers are followed during a mix, so a buffer must leave the list before it is
    // deleted.
    std::vector<HostSoundBuffer*> buffers;
    int rate = 22050;
    bool open = false;
    bool manual = false;
    // Stays 0 in manual mode, which tells open and close that there is no device to start or shut.
    SDL_AudioDeviceID device = 0;
    std::string error;
    std::vector<int32_t> accumulator;
};

Mixer& mixer() {
    static Mixer* m = new Mixer();  // lives for the whole run: the audio thread may still call in
    return *m;
}

// A factor of ten in amplitude is 20 dB, hence the division by 2000: -2000 gives 0.1. The lowest
// value is cut to exactly 0, where the formula would still leave 0.00001.
double db_gain(int32_t hundredths) {
    if (hundredths <= kHostVolumeSilent) return 0.0;
    return std::pow(10.0, double(hundredths) / 2000.0);
}

// Pan only ever weakens the opposite side: a positive pan lowers the left channel and a negative
// one the right. With attenuation 0 and pan 2000 the left gain is 0.1, stored as 6554, and the
// right stays 65536.
void update_gains(HostSoundBuffer* b) {
    double gain = db_gain(b->attenuation);
    double left = gain * (b->pan > 0 ? db_gain(-b->pan) : 1.0);
    double right = gain * (b->pan < 0 ? db_gain(b->pan) : 1.0);
    b->gain_left = int32_t(std::lround(left * 65536.0));
    b->gain_right = int32_t(std::lround(right * 65536.0));
}

// Brings both sample sizes to the signed 16-bit range. Unsigned 8-bit samples are centred on 128,
// so 128 becomes 0, 0 becomes -32768 and 255 becomes 32512. The frame must be below b->frames, as
// nothing is checked here.
int32_t sample_at(const HostSoundBuffer* b, uint32_t frame, int channel) {
    size_t at = size_t(frame) * b->frame_bytes;
    if (b->format.bits == 8) return (int32_t(b->data[at + channel]) - 128) << 8;
    at += size_t(channel) * 2;
    return int16_t(load_le16(b->data.data() + at));
}

// Adds one buffer to the accumulator, resampling by repeating or skipping frames without
// interpolation. The step is the source rate over the output rate in 16.16: 11025 into 22050 gives
// 0x8000, so each source frame is used twice.
void mix_buffer(HostSoundBuffer* b, int32_t* acc, int frames, int out_rate) {
    uint64_t step = (uint64_t(uint32_t(b->format.rate)) << 16) / uint32_t(out_rate);
    uint64_t end = uint64_t(b->frames) << 16;
    bool stereo = b->format.channels == 2;
    for (int i = 0; i < frames; ++i) {
        uint32_t frame = uint32_t(b->position >> 16);
        int32_t left = sample_at(b, frame, 0);
        int32_t right = stereo ? sample_at(b, frame, 1) : left;
        // The product of a 16-bit sample and a gain of up to 65536 needs 64 bits before the shift.
        // Gains never exceed 1.0, so each buffer adds at most a 16-bit value, and the 32-bit sum
        // has room for many buffers.
        acc[2 * i] += int32_t((int64_t(left) * b->gain_left) >> 16);
        acc[2 * i + 1] += int32_t((int64_t(right) * b->gain_right) >> 16);
        b->position += step;
        if (b->position < end) continue;
        if (!b->looping) {
            // Rewinding here keeps the position valid and lets the next play start from the
            // beginning. The rest of the accumulator keeps what other buffers added.
            b->playing = false;
            b->position = 0;
            return;
        }
        // The remainder keeps the fraction, so a loop does not drift in pitch. It also copes with
        // a step longer than the whole buffer, where subtracting the length once would not be
        // enough.
        b->position %= end;
    }
}

void sdl_audio_callback(void*, Uint8* stream, int len) {
    // One output frame is two 16-bit samples, 4 bytes, so 4096 bytes ask for 1024 frames.
    host_audio_mix(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool valid_format(const HostAudioFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate > 0 &&
           f.rate <= 192000;
}

}  // namespace

// ---------------------------------------------------------------- output

bool host_audio_open(int rate, HostAudioFormat* mixer_format) {
    Mixer& m = mixer();
    if (rate <= 0) rate = 22050;
    // When the output is already open the requested rate is ignored, and the caller learns the
    // rate in use from mixer_format.
    if (!m.open) {
        if (!m.manual) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                m.error = SDL_GetError();
                return false;
            }
            SDL_AudioSpec want{};
            want.freq = rate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = 1024;
            want.callback = sdl_audio_callback;
            SDL_AudioSpec have{};
            // The last argument allows no change of format, so SDL converts for the hardware if
            // needed and the callback can go on producing stereo 16-bit at the requested rate.
            SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device == 0) {
                m.error = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                return false;
            }
            m.device = device;
        }
        {
            std::lock_guard<std::mutex> guard(m.lock);
            m.rate = rate;
            m.open = true;
        }
        // SDL opens devices paused. Starting it only now means the first callback already finds
        // the new rate.
        if (m.device != 0) SDL_PauseAudioDevice(m.device, 0);
    }
    if (mixer_format != nullptr) *mixer_format = HostAudioFormat{2, 16, m.rate};
    return true;
}

void host_audio_close() {
    Mixer& m = mixer();
    if (!m.open) return;
    if (m.device != 0) {
        // This must happen before the mutex is taken: the callback needs that mutex to finish, and
        // waiting for it while holding the mutex would deadlock.
        SDL_CloseAudioDevice(m.device);  // waits for a running callback
        m.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> guard(m.lock);
    m.open = false;
}

bool host_audio_is_open() {
    return mixer().open;
}

const char* host_audio_error() {
    // The pointer leads into the mixer's own string and is good only until a later failed open
    // replaces the text.
    return mixer().error.c_str();
}

void host_audio_set_manual(bool manual) {
    mixer().manual = manual;
}

void host_audio_mix(int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) return;
    Mixer& m = mixer();
    std::lock_guard<std::mutex> guard(m.lock);
    // Sums are collected in 32 bits and clamped once at the end, so loud buffers that cancel each
    // other out do not clip on the way. With nothing playing, the output is silence.
    m.accumulator.assign(size_t(frames) * 2, 0);
    for (HostSoundBuffer* b : m.buffers) {
        if (b->playing) mix_buffer(b, m.accumulator.data(), frames, m.rate);
    }
    for (size_t i = 0; i < m.accumulator.size(); ++i) {
        out[i] = int16_t(std::clamp(m.accumulator[i], -32768, 32767));
    }
}

// ---------------------------------------------------------------- buffers

HostSoundBuffer* host_sound_buffer_create(const HostAudioFormat& format, uint32_t bytes) {
    if (!valid_format(format)) return nullptr;
    // Mono 8-bit gives 1 byte a frame and stereo 16-bit gives 4. The length must be a whole number
    // of frames, or the last frame would be read past the end.
    uint32_t frame_bytes = uint32_t(format.channels * format.bits / 8);
    if (bytes == 0 || bytes % frame_bytes != 0) return nullptr;
    auto* b = new HostSoundBuffer{};
    b->format = format;
    b->frame_bytes = frame_bytes;
    b->frames = bytes / frame_bytes;
    // A new buffer is silent: the middle value for unsigned 8-bit samples, zero for signed 16-bit.
    // The value-initialised volume and pan of 0 mean full volume and centre.
    b->data.assign(bytes, format.bits == 8 ? 0x80 : 0);
    b->staging.assign(bytes, 0);
    update_gains(b);
    Mixer& m = mixer();
    std::lock_guard<std::mutex> guard(m.lock);
    m.buffers.push_back(b);
    return b;
}

void host_sound_buffer_release(HostSoundBuffer* buffer) {
    if (buffer == nullptr) return;
    Mixer& m = mixer();
    {
        // Once the buffer is off the list under the mutex, no mix can be using it, so the delete
        // can follow outside.
        std::lock_guard<std::mutex> guard(m.lock);
        m.buffers.erase(std::remove(m.buffers.begin(), m.buffers.end(), buffer), m.buffers.end());
    }
    delete buffer;
}

uint32_t host_sound_buffer_bytes(const HostSoundBuffer* buffer) {
    return buffer ? uint32_t(buffer->data.size()) : 0;
}

int host_sound_buffer_lock(HostSoundBuffer* b, uint32_t offset, uint32_t bytes, void** region1,
                           uint32_t* bytes1, void** region2, uint32_t* bytes2) {
    if (b == nullptr || region1 == nullptr || bytes1 == nullptr) return kHostAudioFailed;
    uint32_t size = uint32_t(b->data.size());
    if (offset >= size || bytes == 0 || bytes > size) return kHostAudioFailed;
    // Locking 200 bytes at offset 900 of a 1000-byte buffer gives 100 bytes at 900 and 100 at the
    // start. A lock that wraps fails without a region2, since the caller could not reach the
    // second part.
    uint32_t first = std::min(bytes, size - offset);
    uint32_t second = bytes - first;
    if (second > 0 && region2 == nullptr) return kHostAudioFailed;
    {
        std::lock_guard<std::mutex> guard(mixer().lock);
        // Staging is filled with the current bytes first, so parts the caller leaves alone are
        // copied back unchanged by unlock.
        std::memcpy(b->staging.data() + offset, b->data.data() + offset, first);
        if (second > 0) std::memcpy(b->staging.data(), b->data.data(), second);
    }
    *region1 = b->staging.data() + offset;
    *bytes1 = first;
    if (region2 != nullptr) *region2 = second > 0 ? b->staging.data() : nullptr;
    if (bytes2 != nullptr) *bytes2 = second;
    return kHostAudioOk;
}

namespace {

bool inside_staging(const HostSoundBuffer* b, const void* region, uint32_t bytes) {
    auto* p = static_cast<const uint8_t*>(region);
    const uint8_t* base = b->staging.data();
    // The offset is checked before it is subtracted from the size, so the unsigned subtraction
    // cannot wrap and a huge byte count is refused.
    return p >= base && size_t(p - base) <= b->staging.size() &&
           bytes <= b->staging.size() - size_t(p - base);
}

}  // namespace

int host_sound_buffer_unlock(HostSoundBuffer* b, void* region1, uint32_t bytes1, void* region2,
                             uint32_t bytes2) {
    if (b == nullptr) return kHostAudioFailed;
    // Both regions are checked before either is copied, so a refused unlock leaves the buffer
    // untouched.
    if ((region1 && !inside_staging(b, region1, bytes1)) ||
        (region2 && !inside_staging(b, region2, bytes2))) {
        return kHostAudioFailed;
    }
    std::lock_guard<std::mutex> guard(mixer().lock);
    for (auto [region, bytes] : {std::pair{region1, bytes1}, std::pair{region2, bytes2}}) {
        if (region == nullptr || bytes == 0) continue;
        // A region's distance from the start of staging is also its place in data, so unlock needs
        // no record of the lock call. Passing smaller byte counts copies only that much.
        size_t at = size_t(static_cast<uint8_t*>(region) - b->staging.data());
        std::memcpy(b->data.data() + at, region, bytes);
    }
    return kHostAudioOk;
}

int host_sound_buffer_play(HostSoundBuffer* b, bool looping) {
    if (b == nullptr) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    // The cursor is left alone: a stopped buffer resumes where it was, and playing one that
    // already runs only changes its looping.
    b->playing = true;
    b->looping = looping;
    return kHostAudioOk;
}

int host_sound_buffer_stop(HostSoundBuffer* b) {
    if (b == nullptr) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    b->playing = false;
    return kHostAudioOk;
}

int host_sound_buffer_set_position(HostSoundBuffer* b, uint32_t offset) {
    if (b == nullptr || offset >= b->data.size()) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    // An offset inside a frame is rounded down to the frame's start: 6 with 4-byte frames becomes
    // frame 1. The fraction is cleared.
    b->position = uint64_t(offset / b->frame_bytes) << 16;
    return kHostAudioOk;
}

int host_sound_buffer_get_position(HostSoundBuffer* b, uint32_t* play, uint32_t* write) {
    if (b == nullptr) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    uint32_t at = uint32_t(b->position >> 16) * b->frame_bytes;
    if (play) *play = at;
    // The software mixer reads the buffer only while mixing: writing is safe
    // right at the play cursor.
    if (write) *write = at;
    return kHostAudioOk;
}

int host_sound_buffer_get_status(HostSoundBuffer* b, uint32_t* status) {
    if (b == nullptr || status == nullptr) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    *status = b->playing ? kHostBufferPlaying | (b->looping ? kHostBufferLooping : 0) : 0;
    return kHostAudioOk;
}

int host_sound_buffer_set_volume(HostSoundBuffer* b, int32_t attenuation) {
    if (b == nullptr || attenuation < kHostVolumeSilent || attenuation > 0) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    b->attenuation = attenuation;
    update_gains(b);
    return kHostAudioOk;
}

int host_sound_buffer_get_volume(HostSoundBuffer* b, int32_t* attenuation) {
    if (b == nullptr || attenuation == nullptr) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    *attenuation = b->attenuation;
    return kHostAudioOk;
}

int host_sound_buffer_set_pan(HostSoundBuffer* b, int32_t pan) {
    if (b == nullptr || pan < -10000 || pan > 10000) return kHostAudioFailed;
    std::lock_guard<std::mutex> guard(mixer().lock);
    b->pan = pan;
    update_gains(b);
    return kHostAudioOk;
}

int host_sound_buffer_restore(HostSoundBuffer* b) {
    return b ? kHostAudioOk : kHostAudioFailed;
}

// ---------------------------------------------------------------- timer

namespace {

struct TimerEntry {
    HostTimerProc proc;
    void* user;
    uint32_t period;
    // 0 marks a manual timer, the only kind host_timer_advance fires.
    SDL_TimerID sdl_id;
    uint64_t due;  // manual timers
};

struct Timers {
    std::mutex lock;
    std::map<int, TimerEntry> entries;
    int next_id = 1;
    bool manual = false;
    uint64_t now = 0;
};

Timers& timers() {
    static Timers* t = new Timers();  // the timer thread may call in until SDL quits
    return *t;
}

// Looks the timer up; false once it was removed.
bool timer_proc(int id, HostTimerProc* proc, void** user, uint32_t* period) {
    Timers& t = timers();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(id);
    if (it == t.entries.end()) return false;
    *proc = it->second.proc;
    *user = it->second.user;
    *period = it->second.period;
    return true;
}

// The timer is passed as an id, not a pointer, so a late tick finds nothing instead of a freed
// entry. It is looked up again after proc, which may have removed it; returning 0 then makes SDL
// cancel the timer.
Uint32 sdl_timer_callback(Uint32, void* param) {
    int id = int(reinterpret_cast<intptr_t>(param));
    HostTimerProc proc;
    void* user;
    uint32_t period;
    if (!timer_proc(id, &proc, &user, &period)) return 0;
    proc(user);
    return timer_proc(id, &proc, &user, &period) ? period : 0;
}

}  // namespace

int host_timer_add(uint32_t period_ms, HostTimerProc proc, void* user) {
    if (proc == nullptr || period_ms == 0) return -1;
    Timers& t = timers();
    // Held across SDL_AddTimer: a first tick that comes at once waits in timer_proc until the
    // entry is stored, rather than missing it and cancelling itself.
    std::lock_guard<std::mutex> guard(t.lock);
    int id = t.next_id++;
    TimerEntry entry{proc, user, period_ms, 0, t.now + period_ms};
    if (!t.manual) {
        if (SDL_WasInit(SDL_INIT_TIMER) == 0 && SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return -1;
        entry.sdl_id =
            SDL_AddTimer(period_ms, sdl_timer_callback, reinterpret_cast<void*>(intptr_t(id)));
        if (entry.sdl_id == 0) return -1;
    }
    t.entries[id] = entry;
    return id;
}

void host_timer_remove(int id) {
    Timers& t = timers();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(id);
    if (it == t.entries.end()) return;
    if (it->second.sdl_id != 0) SDL_RemoveTimer(it->second.sdl_id);
    t.entries.erase(it);
}

bool host_timer_exists(int id) {
    Timers& t = timers();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.count(id) != 0;
}

void host_timer_set_manual(bool manual) {
    Timers& t = timers();
    std::lock_guard<std::mutex> guard(t.lock);
    t.manual = manual;
}

// Fires the due manual timers in time order, searching afresh after each call because proc may add
// or remove timers. Periods of 30 and 50 advanced by 100 from zero fire at 30, 50, 60, 90 and 100.
// Timers due at the same moment fire in order of id.
void host_timer_advance(uint32_t ms) {
    Timers& t = timers();
    uint64_t target;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        target = t.now + ms;
    }
    for (;;) {
        int id = -1;
        HostTimerProc proc = nullptr;
        void* user = nullptr;
        {
            std::lock_guard<std::mutex> guard(t.lock);
            uint64_t best = target + 1;
            for (auto& [key, entry] : t.entries) {
                if (entry.sdl_id == 0 && entry.due < best) {
                    best = entry.due;
                    id = key;
                }
            }
            if (id < 0) {
                t.now = target;
                return;
            }
            TimerEntry& entry = t.entries[id];
            // The clock stands at the due time during the call, so a timer added by proc counts
            // its period from there.
            t.now = entry.due;
            entry.due += entry.period;
            proc = entry.proc;
            user = entry.user;
        }
        proc(user);
    }
}
