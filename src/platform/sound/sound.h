// Sound library: memory and streamed PCM sounds played through the host
// mixer, with file procedures per sound, completion callbacks, loops, a
// master volume and volume fades served by a 40 ms timer.
#pragma once

#include <cstdint>

#include "platform/memory/memory.h"

struct HostSoundBuffer;

// The seven file procedures of a sound.
using SoundOpenProc = int (*)(const char* name, int flags);
using SoundCloseProc = int (*)(int handle);
using SoundReadProc = int (*)(int handle, void* buffer, unsigned int length);
using SoundWriteProc = int (*)(int handle, const void* buffer, unsigned int length);
using SoundSeekProc = long (*)(int handle, long offset, int whence);
using SoundTellProc = long (*)(int handle);
using SoundFileLengthProc = long (*)(int handle);

struct SoundFileIO {
    SoundOpenProc open;
    SoundCloseProc close;
    SoundReadProc read;
    SoundWriteProc write;
    SoundSeekProc seek;
    SoundTellProc tell;
    SoundFileLengthProc filelength;
};

// Open flags.
constexpr int kSoundOpenWrite = 0x01;
constexpr int kSoundOpenReadWrite = 0x02;
constexpr int kSoundOpenText = 0x100;
constexpr int kSoundOpenBinary = 0x200;

// Callback reasons.
constexpr int kSoundCallbackDone = 1;
constexpr int kSoundCallbackRewound = 1024;
using SoundCallback = void (*)(void* user, int reason);

// Sound flags.
constexpr uint32_t kSoundFlagVolume = 0x02;
constexpr uint32_t kSoundFlag16Bit = 0x08;
constexpr uint32_t kSoundFlagLooping = 0x20;
constexpr uint32_t kSoundFlagFeedDone = 0x80;
constexpr uint32_t kSoundFlagStreamEnds = 0x100;
constexpr uint32_t kSoundFlagEndOfData = 0x200;

// Sound status.
constexpr uint32_t kSoundStatusDone = 0x01;
constexpr uint32_t kSoundStatusPlaying = 0x02;
constexpr uint32_t kSoundStatusFading = 0x04;
constexpr uint32_t kSoundStatusPaused = 0x08;

// Sound types.
constexpr uint32_t kSoundTypeMemory = 0x01;
constexpr uint32_t kSoundTypeStreamed = 0x02;
constexpr uint32_t kSoundTypeDeleteWhenDone = 0x04;

// Error codes (soundError gives their texts).
enum SoundErrorCode {
    kSoundNoError = 0,
    kSoundDetectionFailure = 8,
    kSoundNoDevice = 20,
    kSoundNotInitialized = 21,
    kSoundNoSound = 22,
    kSoundNotSupported = 23,
    kSoundFileNotFound = 25,
    kSoundNotPlaying = 27,
    kSoundAlreadyPaused = 28,
    kSoundNotPaused = 29,
    kSoundNoMemory = 31,
    kSoundUnknownError = 32,
};

// The PCM wave format of a sound (18 bytes in its stored form).
struct SoundWaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t average_bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
};

// Creation flags of a sound buffer.
constexpr uint32_t kSoundBufferPrimary = 0x01;
constexpr uint32_t kSoundBufferVolumeControl = 0x80;
constexpr uint32_t kSoundBufferAccuratePosition = 0x10000;

struct SoundBufferDescription {
    uint32_t size;  // 20
    uint32_t flags;
    uint32_t buffer_bytes;
    uint32_t reserved;
    SoundWaveFormat* format;
};

struct Sound {
    SoundFileIO io;
    int file;
    uint8_t* chunk_buffer;
    HostSoundBuffer* buffer;
    SoundBufferDescription description;
    uint32_t flags;
    uint32_t status;
    uint32_t type;
    uint32_t pause_position;
    int volume;
    int loop_count;
    int data_size;
    int played_position;
    int read_limit;
    int next_chunk;
    uint32_t last_play_cursor;
    int chunk_count;
    int chunk_size;
    void* callback_user;
    SoundCallback callback;
    Sound* next;
    Sound* prev;
    // Engine bookkeeping: bytes played and fed since the stream started, where
    // a stream whose loops ran out ends (-1: not known), and a delete that
    // waits for the main thread.
    int64_t total_played;
    int64_t total_fed;
    int64_t end_at;
    bool delete_pending;
};

void soundSetMemoryProcs(MallocProc allocate, ReallocProc reallocate, FreeProc free);
int soundInit(int device, int chunk_count, int reserved, int chunk_size, int rate);
void soundClose();
int soundSetDefaultFileIO(SoundOpenProc open, SoundCloseProc close, SoundReadProc read,
                          SoundWriteProc write, SoundSeekProc seek, SoundTellProc tell,
                          SoundFileLengthProc filelength);
Sound* soundAllocate(int type, int flags);
int soundSetFileIO(Sound* sound, SoundOpenProc open, SoundCloseProc close, SoundReadProc read,
                   SoundWriteProc write, SoundSeekProc seek, SoundTellProc tell,
                   SoundFileLengthProc filelength);
int soundSetCallback(Sound* sound, SoundCallback callback, void* user);
int soundSetReadLimit(Sound* sound, int bytes);
int soundSetLooping(Sound* sound, int count);
int soundSetChannels(Sound* sound, int channels);
int soundLoad(Sound* sound, const char* name);
int soundPlay(Sound* sound);
int soundStop(Sound* sound);
int soundPause(Sound* sound);
int soundResume(Sound* sound);
int soundVolume(Sound* sound, int volume);
int soundSetMasterVolume(int volume);
int soundFade(Sound* sound, int time_ms, int target_volume);
int soundContinue(Sound* sound);
void soundContinueAll();
bool soundPlaying(Sound* sound);
bool soundPaused(Sound* sound);
bool soundDone(Sound* sound);
int soundGetPosition(Sound* sound);
int soundSetPosition(Sound* sound, int bytes);
int soundLength(Sound* sound);
int soundDelete(Sound* sound);
void soundDeleteAll();
const char* soundError(int code);
int soundVolumeToAttenuation(int volume);
