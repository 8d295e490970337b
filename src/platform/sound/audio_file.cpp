/*
 * Gives sound code integer handles to files that are either plain or compressed, hiding the
 * difference behind read, seek and length calls. The open procedure asks the query callback about
 * the name; a compressed file gets a decoder on top of its stream, and its size and position then
 * count decoded bytes. The actual file access goes through the procedures in ops_, so one table
 * class serves several file layers. The Audiof set at the end is such a table over stdio.
 */
#include "platform/sound/audio_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/sound/sound.h"

void AudioFileTable::init(AudioQueryProc query) {
    query_ = query;
    exit();
}

// Frees only the slot array; a slot's stream and decoder are released by close.
void AudioFileTable::exit() {
    if (slots_ != nullptr) MEM_FREE_OR_EXIT(slots_);
    slots_ = nullptr;
    count_ = 0;
}

// The pointer is good only until the next open, which may move the array as it grows.
AudioFileSlot* AudioFileTable::slot(int handle) {
    // Handles come from callers: anything but an open handle is refused.
    if (handle < 1 || handle > count_) return nullptr;
    AudioFileSlot* s = &slots_[handle - 1];
    return (s->flags & kAudioSlotInUse) ? s : nullptr;
}

// The stream must stand at its start, as the decoder reads the header from there. Used by open and
// again by seek when it has to go back.
bool AudioFileTable::open_decoder(AudioFileSlot* s) {
    int count = 0;
    s->decoder = soundDecoderOpen(ops_.read, s->stream, &s->channels, &s->rate, &count);
    if (s->decoder == nullptr) return false;
    // A header claiming more samples than the file could hold is believed
    // only as far as the file goes.
    const long length = ops_.length(s->stream);
    if (length >= 0) count = soundDecoderLimitInput(s->decoder, length);
    // Each sample takes two bytes, so 1000 samples make a size of 2000.
    s->size = 2 * count;  // the decoder refuses counts that would overflow this
    s->position = 0;
    return true;
}

int AudioFileTable::open(const char* name, int flags) {
    if (name == nullptr || int(std::strlen(name)) > ops_.longest_name) return -1;
    std::strcpy(name_, name);
    bool compressed = query_ != nullptr && query_(name_);

    char mode[4] = {};
    // The longest result, such as "w+b", fills the 4 bytes with its terminator.
    std::strcpy(mode, (flags & kSoundOpenWrite) ? "w" : (flags & kSoundOpenReadWrite) ? "w+" : "r");
    std::strcat(mode, (flags & kSoundOpenText) ? "t" : "b");

    void* stream = ops_.open(name_, mode);
    if (stream == nullptr) {
        if (ops_.open_failure != nullptr) debug_printf(ops_.open_failure, name_);
        return -1;
    }

    // Reuses the first free slot and grows the array by one only when all are taken.
    int index = 0;
    while (index < count_ && (slots_[index].flags & kAudioSlotInUse)) ++index;
    if (index == count_) {
        size_t bytes = sizeof(AudioFileSlot) * size_t(count_ + 1);
        slots_ = static_cast<AudioFileSlot*>(
            slots_ == nullptr ? MEM_MALLOC_OR_EXIT(bytes) : MEM_REALLOC_OR_EXIT(slots_, bytes));
        ++count_;
    }
    AudioFileSlot* s = &slots_[index];
    *s = AudioFileSlot{kAudioSlotInUse, stream, nullptr, 0, 0, 0, 0};
    if (compressed) {
        s->flags |= kAudioSlotCompressed;
        if (!open_decoder(s)) {
            // Without a decoder the slot is of no use, so the stream is closed and the slot freed
            // for the next open.
            ops_.close(stream);
            *s = AudioFileSlot{};
            return -1;
        }
    } else {
        long length = ops_.length(stream);
        // An unknown length counts as 0, and a longer one is cut to what the int field can hold.
        s->size = length < 0 ? 0 : int(std::min<long>(length, INT32_MAX));
    }
    // Handles are the index plus one, so 0 is never a valid handle.
    return index + 1;
}

int AudioFileTable::close(int handle) {
    AudioFileSlot* s = slot(handle);
    if (s == nullptr) return -1;
    ops_.close(s->stream);
    if (s->flags & kAudioSlotCompressed) soundDecoderClose(s->decoder);
    *s = AudioFileSlot{};
    return 0;
}

int AudioFileTable::read(int handle, void* buffer, unsigned int length) {
    AudioFileSlot* s = slot(handle);
    if (s == nullptr || buffer == nullptr) return -1;
    int n;
    if (s->flags & kAudioSlotCompressed) {
        n = soundDecoderRead(s->decoder, buffer, int(std::min<unsigned int>(length, INT32_MAX)));
    } else {
        n = ops_.read(s->stream, buffer, length);
    }
    // A failed read counts as 0 bytes, so position cannot move backwards; -1 is kept for a bad
    // handle or a null buffer.
    if (n < 0) n = 0;
    s->position += n;
    return n;
}

int AudioFileTable::write(int, const void*, unsigned int) {
    debug_printf("%sWrite shouldn't be ever called\n", ops_.name);
    return 0;
}

// Moves forward by reading and discarding, with read advancing the position. 10000 bytes in pieces
// of 4096 take reads of 4096, 4096 and 1808.
void AudioFileTable::skip(int handle, int64_t bytes, int piece) {
    std::vector<uint8_t> scratch(static_cast<size_t>(piece));
    while (bytes > 0) {
        unsigned int want = unsigned(std::min<int64_t>(bytes, piece));
        int got = read(handle, scratch.data(), want);
        if (got <= 0) return;  // the end of the data: nothing more to drop
        bytes -= got;
    }
}

// A plain file passes the request to its stream. A compressed one can only be decoded forwards:
// going from 5000 to 7500 discards 2500 bytes, while going from 5000 to 3000 restarts the decoder
// and discards 3000. A target past the end stops at the end, and a negative one at 0; the position
// reached is returned.
long AudioFileTable::seek(int handle, long offset, int whence) {
    AudioFileSlot* s = slot(handle);
    if (s == nullptr) return -1;
    int64_t target = whence == SEEK_SET   ? int64_t(offset)
                     : whence == SEEK_CUR ? int64_t(s->position) + offset
                                          : int64_t(s->size) + offset;
    if (!(s->flags & kAudioSlotCompressed)) return ops_.seek(s->stream, offset, whence);
    if (target < s->position) {
        // The old decoder goes first, then the stream is rewound, because open_decoder needs the
        // header again.
        soundDecoderClose(s->decoder);
        s->decoder = nullptr;
        ops_.seek(s->stream, 0, SEEK_SET);
        if (!open_decoder(s)) {
            // The handle stays open, but with nothing left to report.
            s->size = 0;
            s->position = 0;
            return -1;
        }
        if (target > 0) skip(handle, target, 4096);
    } else {
        skip(handle, target - s->position, 1024);
    }
    return s->position;
}

long AudioFileTable::tell(int handle) {
    AudioFileSlot* s = slot(handle);
    return s ? s->position : -1;
}

long AudioFileTable::filelength(int handle) {
    AudioFileSlot* s = slot(handle);
    return s ? s->size : -1;
}

// ---------------------------------------------------------------- the Audiof set

namespace {

// A plain file with a read buffer of its own: the decoder takes its input in
// small pieces, and a tune decoded at once would cost a read of the disk per
// 4 KB through the standard buffer.
constexpr size_t kStdioBufferBytes = 64 * 1024;

// The buffer is lent to the FILE by setvbuf, so it must live until fclose has returned.
struct StdioStream {
    FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
};

FILE* file_of(void* stream) {
    return static_cast<StdioStream*>(stream)->file;
}

void* stdio_open(const char* name, const char* mode) {
    FILE* file = std::fopen(name, mode);
    if (file == nullptr) return nullptr;
    auto stream = std::make_unique<StdioStream>();
    stream->file = file;
    stream->buffer = std::make_unique<char[]>(kStdioBufferBytes);
    // setvbuf has to come before any other operation on the file.
    std::setvbuf(file, stream->buffer.get(), _IOFBF, kStdioBufferBytes);
    // Ownership passes to the untyped stream pointer; stdio_close takes it back.
    return stream.release();
}
int stdio_close(void* stream) {
    const std::unique_ptr<StdioStream> owned(static_cast<StdioStream*>(stream));
    // fclose runs before owned is destroyed, so the buffer is still there for it.
    return std::fclose(owned->file);
}
int stdio_read(void* stream, void* buffer, unsigned int length) {
    return int(std::fread(buffer, 1, length, file_of(stream)));
}
int stdio_seek(void* stream, long offset, int whence) {
    return std::fseek(file_of(stream), offset, whence);
}
// Measures by seeking to the end, then returns to the old place so that reading goes on
// undisturbed.
long stdio_length(void* stream) {
    FILE* f = file_of(stream);
    long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
    return length;
}

// Names may have up to 259 characters. The null message makes a failed open silent.
AudioFileTable g_audiof({"Audiof", 259, nullptr, stdio_open, stdio_close, stdio_read, stdio_seek,
                         stdio_length});

}  // namespace

// Registers this set as the sound code's default file access, after emptying the table.
int AudiofInit(AudioQueryProc query) {
    g_audiof.init(query);
    return soundSetDefaultFileIO(AudiofOpen, AudiofClose, AudiofRead, AudiofWrite, AudiofSeek,
                                 AudiofTell, AudiofFileSize);
}
void AudiofExit() {
    g_audiof.exit();
}
int AudiofOpen(const char* name, int flags) {
    return g_audiof.open(name, flags);
}
int AudiofClose(int handle) {
    return g_audiof.close(handle);
}
int AudiofRead(int handle, void* buffer, unsigned int length) {
    return g_audiof.read(handle, buffer, length);
}
int AudiofWrite(int handle, const void* buffer, unsigned int length) {
    return g_audiof.write(handle, buffer, length);
}
long AudiofSeek(int handle, long offset, int whence) {
    return g_audiof.seek(handle, offset, whence);
}
long AudiofTell(int handle) {
    return g_audiof.tell(handle);
}
long AudiofFileSize(int handle) {
    return g_audiof.filelength(handle);
}
