// Host audio: a software mixer of PCM sound buffers that plays through SDL's
// audio device, and a periodic timer over SDL's timer thread.
//
// The mixer is plain code: tests (and the SDL audio callback) ask it for N
// mixed frames with host_audio_mix. Every buffer operation is safe from any
// thread; writes between lock and unlock go to a staging area that unlock
// copies into the buffer under the mixer's lock.
#pragma once

#include <cstdint>

struct HostSoundBuffer;  // opaque

struct HostAudioFormat {
    int channels;  // 1 or 2, samples interleaved
    int bits;      // 8 (unsigned) or 16 (signed little-endian)
    int rate;      // frames per second
};

// Results of the buffer operations.
constexpr int kHostAudioOk = 0;
constexpr int kHostAudioFailed = -1;

// Status bits of a buffer.
constexpr uint32_t kHostBufferPlaying = 0x1;
constexpr uint32_t kHostBufferLooping = 0x4;

// Volume is an attenuation in hundredths of a decibel (-10000 silent .. 0);
// pan runs from -10000 (left only) to 10000 (right only).
constexpr int32_t kHostVolumeSilent = -10000;

// ---------------------------------------------------------------- output
// Opens the output at the given rate (stereo, 16 bits) and reports the format
// the mixer produces. False, with host_audio_error() telling why, when there is
// no audio device. Opening an open output keeps it.
bool host_audio_open(int rate, HostAudioFormat* mixer_format);
void host_audio_close();
bool host_audio_is_open();
const char* host_audio_error();

// Test seam: in manual mode host_audio_open opens no device; the caller drives
// the mixer with host_audio_mix.
void host_audio_set_manual(bool manual);

// Mixes the next frames of every playing buffer into out (stereo interleaved
// 16-bit at the mixer's rate) and advances their play cursors.
void host_audio_mix(int16_t* out, int frames);

// ---------------------------------------------------------------- buffers
// Null for a bad format or a length that is not a positive number of frames.
HostSoundBuffer* host_sound_buffer_create(const HostAudioFormat& format, uint32_t bytes);
void host_sound_buffer_release(HostSoundBuffer* buffer);
uint32_t host_sound_buffer_bytes(const HostSoundBuffer* buffer);

// Locks bytes from offset, wrapping at the end into a second region (null and
// 0 when there is none). The regions hold the buffer's current bytes.
int host_sound_buffer_lock(HostSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                           uint32_t* bytes1, void** region2, uint32_t* bytes2);
// Copies the locked regions into the buffer.
int host_sound_buffer_unlock(HostSoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                             uint32_t bytes2);
// A buffer played without looping stops at its end (play cursor back at 0).
int host_sound_buffer_play(HostSoundBuffer* buffer, bool looping);
int host_sound_buffer_stop(HostSoundBuffer* buffer);
int host_sound_buffer_set_position(HostSoundBuffer* buffer, uint32_t offset);
int host_sound_buffer_get_position(HostSoundBuffer* buffer, uint32_t* play, uint32_t* write);
int host_sound_buffer_get_status(HostSoundBuffer* buffer, uint32_t* status);
int host_sound_buffer_set_volume(HostSoundBuffer* buffer, int32_t attenuation);
int host_sound_buffer_get_volume(HostSoundBuffer* buffer, int32_t* attenuation);
int host_sound_buffer_set_pan(HostSoundBuffer* buffer, int32_t pan);
// Buffers of the software mixer are never lost; restore always succeeds.
int host_sound_buffer_restore(HostSoundBuffer* buffer);

// ---------------------------------------------------------------- timer
using HostTimerProc = void (*)(void* user);

// Calls proc every period_ms on the timer thread. Returns the timer's id (> 0)
// or -1. A tick that arrives after host_timer_remove does nothing.
int host_timer_add(uint32_t period_ms, HostTimerProc proc, void* user);
void host_timer_remove(int id);
bool host_timer_exists(int id);

// Test seam: manual timers fire only from host_timer_advance, on its caller's thread.
void host_timer_set_manual(bool manual);
void host_timer_advance(uint32_t ms);
