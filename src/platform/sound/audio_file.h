// Sound file procedures: handle tables that hand sounds 16-bit PCM from plain
// files (the Audiof set) and, in platform/audio.h, from the data-file layer
// (the Audio set). Compressed files go through the audio decoder.
#pragma once

#include <cstdint>

#include "platform/sound/sound_decoder.h"

// Answers whether the named file is compressed; may rewrite the name (the
// set's own copy, which the open then uses).
using AudioQueryProc = bool (*)(char* name);

// Slot flags.
constexpr uint32_t kAudioSlotInUse = 0x01;
constexpr uint32_t kAudioSlotCompressed = 0x02;

struct AudioFileSlot {
    uint32_t flags;
    void* stream;
    SoundDecoder* decoder;
    int size;
    int rate;
    int channels;
    int position;
};

// The stream underneath one set.
struct AudioStreamOps {
    const char* name;  // "Audiof" or "Audio", for messages
    int longest_name;
    const char* open_failure;  // debug message with the name, or null
    void* (*open)(const char* name, const char* mode);
    int (*close)(void* stream);
    SoundDecoderReadProc read;  // (stream, buffer, length) -> bytes; also the decoder's source
    int (*seek)(void* stream, long offset, int whence);
    long (*length)(void* stream);
};

// One set's handle table (each set keeps one in its module). Handles are
// slot index + 1.
class AudioFileTable {
  public:
    explicit AudioFileTable(const AudioStreamOps& ops) : ops_(ops) {}
    void init(AudioQueryProc query);
    void exit();
    int open(const char* name, int flags);
    int close(int handle);
    int read(int handle, void* buffer, unsigned int length);
    int write(int handle, const void* buffer, unsigned int length);
    long seek(int handle, long offset, int whence);
    long tell(int handle);
    long filelength(int handle);

  private:
    AudioFileSlot* slot(int handle);
    bool open_decoder(AudioFileSlot* s);
    // Reads and drops bytes in pieces; stops early at the end of the data.
    void skip(int handle, int64_t bytes, int piece);

    AudioStreamOps ops_;
    AudioQueryProc query_ = nullptr;
    AudioFileSlot* slots_ = nullptr;
    int count_ = 0;
    char name_[260] = {};
};

int AudiofInit(AudioQueryProc query);
void AudiofExit();
int AudiofOpen(const char* name, int flags);
int AudiofClose(int handle);
int AudiofRead(int handle, void* buffer, unsigned int length);
int AudiofWrite(int handle, const void* buffer, unsigned int length);
long AudiofSeek(int handle, long offset, int whence);
long AudiofTell(int handle);
long AudiofFileSize(int handle);
