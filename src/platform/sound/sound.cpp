/*
 * Plays sampled sounds through host audio buffers, holding a sound whole in its buffer or
 * streaming it through a ring of chunks. A sound is allocated, configured, loaded and played;
 * soundContinue or soundContinueAll must then run regularly, because those calls refill the rings,
 * notice the end of a sound and fire its done callback. Fades advance separately on a host timer,
 * so public calls and the timer tick share one lock over the sound list, the fade lists and the
 * settings. Deletes asked for while callbacks or services run are only marked, and are carried out
 * once the defer depth is back to zero. soundInit has to succeed before sounds can be allocated,
 * and soundClose frees whatever is left.
 */
#include "platform/sound/sound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/memory/cache.h"
#include "platform/memory/debug.h"
#include "platform/host/host_audio.h"
#include "platform/memory/memory.h"

namespace {

// One fade in progress. A record sits either in g_fades, linked both ways, or in g_free_fades,
// linked through next alone and with no sound attached.
struct SoundFade {
    Sound* sound;
    // Signed change per timer tick: negative when fading down.
    int step;
    int target;
    int start;
    // The fade's own running level. The sound's volume is a clamped copy of it, written at each
    // tick.
    int current;
    SoundFade* prev;
    SoundFade* next;
};

// Indexed directly by error code in soundError, so the order must match the kSound codes and the
// last entry must stay the unknown error.
const char* const kErrorTexts[] = {
    "sound: No error",
    "sound: SOS driver not loaded",
    "sound: SOS invalid pointer",
    "sound: SOS detect initialized",
    "sound: SOS fail on file open",
    "sound: SOS memory fail",
    "sound: SOS invalid driver ID",
    "sound: SOS no driver found",
    "sound: SOS detection failure",
    "sound: SOS driver loaded",
    "sound: SOS invalid handle",
    "sound: SOS no handles",
    "sound: SOS paused",
    "sound: SOS not paused",
    "sound: SOS invalid data",
    "sound: SOS drv file fail",
    "sound: SOS invalid port",
    "sound: SOS invalid IRQ",
    "sound: SOS invalid DMA",
    "sound: SOS invalid DMA IRQ",
    "sound: no device",
    "sound: not initialized",
    "sound: no sound",
    "sound: function not supported",
    "sound: no buffers available",
    "sound: file not found",
    "sound: already playing",
    "sound: not playing",
    "sound: already paused",
    "sound: not paused",
    "sound: invalid handle",
    "sound: no memory available",
    "sound: unknown error",
};

// 32767, the full level for sounds and for the master volume alike.
constexpr int kMaxVolume = 0x7FFF;
constexpr uint32_t kFadePeriodMs = 40;

// The runtime's low-level file calls, the default file procedures.
int posix_open(const char* name, int flags) {
    // The write flag wins over read-write and empties an existing file; with neither flag the file
    // opens read-only and must exist.
    int mode = (flags & kSoundOpenWrite)       ? O_WRONLY | O_CREAT | O_TRUNC
               : (flags & kSoundOpenReadWrite) ? O_RDWR | O_CREAT
                                               : O_RDONLY;
    return ::open(name, mode, 0644);
}
int posix_close(int handle) {
    return ::close(handle);
}
// A failed read gives -1, which fill_chunk and preload clamp to zero bytes and so treat as the end
// of the data.
int posix_read(int handle, void* buffer, unsigned int length) {
    return int(::read(handle, buffer, length));
}
int posix_write(int handle, const void* buffer, unsigned int length) {
    return int(::write(handle, buffer, length));
}
long posix_seek(int handle, long offset, int whence) {
    return long(::lseek(handle, off_t(offset), whence));
}
// Seeking by zero from the current place reports the offset without moving it.
long posix_tell(int handle) {
    return long(::lseek(handle, 0, SEEK_CUR));
}
// Takes the size from the file's metadata, so the read position stays where it was.
long posix_filelength(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return -1;
    return long(st.st_size);
}

// One lock keeps the fade tick (timer thread) and the main thread apart. It is
// recursive because callbacks run under it may call the library again.
std::recursive_mutex g_lock;
using Guard = std::lock_guard<std::recursive_mutex>;

bool g_initialized = false;
int g_chunk_count = 0;
int g_chunk_size = 0;
int g_rate = 22050;
int g_master_volume = kMaxVolume;
int g_last_error = 0;
// Newest first: soundAllocate links each sound at the head.
Sound* g_sounds = nullptr;
SoundFade* g_fades = nullptr;
// Finished records kept for reuse by take_fade; soundClose gives their memory back.
SoundFade* g_free_fades = nullptr;
// -1 means no timer is running. soundFade starts one and fade_tick removes it once no fades are
// left.
int g_timer_id = -1;
// While above 0, deletes wait (callbacks and services are running).
int g_defer_depth = 0;
MallocProc g_malloc = runtime_malloc;
ReallocProc g_realloc = runtime_realloc;
FreeProc g_free = runtime_free;
// Copied into each sound at allocation, so a later change here does not reach sounds that already
// exist.
SoundFileIO g_default_io = {posix_open, posix_close, posix_read,      posix_write,
                            posix_seek, posix_tell,  posix_filelength};

// Hands the code back so that a caller can record and return it in one statement. Callers hold
// g_lock.
int set_error(int code) {
    g_last_error = code;
    return code;
}

// Tests the library state before the pointer. Callers use the result as a condition, which relies
// on kSoundNoError being zero. needs_buffer also turns away a sound that has not been loaded.
int check(const Sound* sound, bool needs_buffer) {
    if (!g_initialized) return kSoundNotInitialized;
    if (sound == nullptr || (needs_buffer && sound->buffer == nullptr)) return kSoundNoSound;
    return kSoundNoError;
}

// Converts a linear volume to the host's logarithmic scale, where each halving costs about 1000
// units: 32767 gives 0 and 16384 gives -999 after truncation. Zero and below must be caught first,
// since the division and logarithm have no usable result there. Volumes 1 to 31 all land on the
// -10000 floor.
int attenuation_of(int volume) {
    if (volume <= 0) return kHostVolumeSilent;
    double level = -1000.0 * std::log2(32767.0 / double(volume));
    return int(std::clamp(level, -10000.0, 0.0));
}

// Scales by the master before the logarithm: a volume of 16384 under a master of 16384 becomes
// 8192, about -2000 units. A negative product ends up silent in attenuation_of.
int attenuation_with_master(int volume) {
    int64_t v = int64_t(volume) * g_master_volume / 32767;
    return attenuation_of(int(std::min<int64_t>(v, 32767)));
}

// Does nothing before a buffer exists; play_sound applies the stored volume again when the sound
// starts.
void apply_volume(Sound* s) {
    if (s->buffer != nullptr) {
        host_sound_buffer_set_volume(s->buffer, attenuation_with_master(s->volume));
    }
}

// Volume of an attenuation: the inverse of attenuation_of.
int volume_of(int32_t attenuation) {
    // Otherwise an attenuation of -1000 gives 16383.5, which rounds to 16384.
    if (attenuation <= kHostVolumeSilent) return 0;
    return int(std::lround(32767.0 * std::exp2(double(attenuation) / 1000.0)));
}

// Raises the defer depth around the call, so a soundDelete made by the callback only marks its
// sound and s is still valid when the callback returns.
void run_callback(Sound* s, int reason) {
    SoundCallback callback = s->callback;
    if (callback == nullptr) return;
    ++g_defer_depth;
    callback(s->callback_user, reason);
    --g_defer_depth;
}

// ---------------------------------------------------------------- fades

void unlink_fade(SoundFade* f) {
    // A record without a predecessor is the list head, so g_fades itself has to move on.
    if (f->prev)
        f->prev->next = f->next;
    else
        g_fades = f->next;
    if (f->next) f->next->prev = f->prev;
    // From here next belongs to the free list. A loop over g_fades must have saved its successor
    // before calling this.
    f->prev = nullptr;
    f->next = g_free_fades;
    g_free_fades = f;
    if (f->sound) f->sound->status &= ~kSoundStatusFading;
    f->sound = nullptr;
}

// A linear search of the running fades. It compares pointers only, so it also serves sounds that
// have no fade.
SoundFade* fade_of(const Sound* s) {
    for (SoundFade* f = g_fades; f; f = f->next) {
        if (f->sound == s) return f;
    }
    return nullptr;
}

// Callers hold g_lock. A tick already waiting for that lock sees the -1 afterwards and returns.
void stop_timer() {
    if (g_timer_id == -1) return;
    host_timer_remove(g_timer_id);
    g_timer_id = -1;
}

// ---------------------------------------------------------------- freeing

void free_sound(Sound* s) {
    // The fade goes first, or a later tick would write a volume into freed memory.
    if (SoundFade* f = fade_of(s)) unlink_fade(f);
    if (s->buffer != nullptr) {
        if (s->status & kSoundStatusPlaying) host_sound_buffer_stop(s->buffer);
        // The done callback runs while the sound is still whole and still on the list, so it may
        // query it. A callback that continue_sound has already fired was cleared there and is not
        // heard twice.
        run_callback(s, kSoundCallbackDone);
        host_sound_buffer_release(s->buffer);
        s->buffer = nullptr;
    }
    g_free(s->chunk_buffer);
    g_free(s->description.format);
    if (s->prev)
        s->prev->next = s->next;
    else
        g_sounds = s->next;
    if (s->next) s->next->prev = s->prev;
    g_free(s);
}

// The -1 makes a second call harmless: preload closes the file of a memory sound early, and
// delete_sound comes through here again.
void close_file(Sound* s) {
    if (s->file != -1 && s->io.close) s->io.close(s->file);
    s->file = -1;
}

// Frees at once without looking at the defer depth; callers decide whether that is allowed. The
// file closes first because free_sound releases s, which holds the handle and the close procedure.
void delete_sound(Sound* s) {
    close_file(s);
    free_sound(s);
}

// Frees the sounds whose delete waited, once nothing runs on their behalf.
void drain_deletes() {
    // At a depth above zero some caller further up still holds sound pointers; the drain is left
    // to a later call at depth zero.
    if (g_defer_depth > 0) return;
    for (Sound* s = g_sounds; s;) {
        Sound* next = s->next;
        if (s->delete_pending) {
            delete_sound(s);
            next = g_sounds;  // a callback may have changed the list
        }
        s = next;
    }
}

// Needs a buffer, and clears the playing bit whatever the host answers, unlike soundStop, which
// reports a refusal and keeps the bit.
void stop_sound(Sound* s) {
    host_sound_buffer_stop(s->buffer);
    s->status &= ~kSoundStatusPlaying;
}

// ---------------------------------------------------------------- loading

bool write_buffer(Sound* s, const uint8_t* bytes, uint32_t size) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A failed lock gets one more try after the buffer is restored; if that fails too, nothing is
    // written.
    if (host_sound_buffer_lock(s->buffer, 0, size, &p1, &n1, &p2, &n2) != kHostAudioOk) {
        if (host_sound_buffer_restore(s->buffer) != kHostAudioOk ||
            host_sound_buffer_lock(s->buffer, 0, size, &p1, &n1, &p2, &n2) != kHostAudioOk) {
            return false;
        }
    }
    // The host may hand the range back in two pieces; the second takes the bytes that follow the
    // first n1.
    std::memcpy(p1, bytes, n1);
    if (p2 != nullptr) std::memcpy(p2, bytes + n1, n2);
    return host_sound_buffer_unlock(s->buffer, p1, n1, p2, n2) == kHostAudioOk;
}

// The looping flag has two uses: a loop the caller asked for, and the endless turning of the ring
// under a stream that plays once. preload adds StreamEnds in the second case, and only the first
// repeats the data.
bool loops_by_itself(const Sound* s) {
    return (s->flags & kSoundFlagLooping) && !(s->flags & kSoundFlagStreamEnds);
}

// Fills the chunk buffer with the next chunk of the stream.
void fill_chunk(Sound* s) {
    uint8_t* chunk = s->chunk_buffer;
    int size = s->chunk_size;
    // Once the data has ended the ring still turns, so it is fed silence to keep old sound from
    // being heard again.
    if (s->flags & kSoundFlagEndOfData) {
        std::memset(chunk, 0, size_t(size));
        s->total_fed += size;
        return;
    }
    int filled = 0;
    bool rewound = false;
    while (filled < size) {
        int n = s->io.read(s->file, chunk + filled, unsigned(size - filled));
        // An error result becomes zero bytes, and a count larger than asked for cannot push filled
        // past the chunk.
        n = std::clamp(n, 0, size - filled);
        filled += n;
        if (filled == size) break;
        // A read of nothing right after a rewind means an empty file: the loop ends.
        bool empty_loop = n == 0 && rewound;
        rewound = false;
        if (loops_by_itself(s) && !empty_loop) {
            // loop_count holds the repeats still to come, with -1 for endless. A count of 2 gives
            // three passes: the first two ends lower it to 1 and then 0 and rewind, and the third
            // drops the looping flag. The read is then tried again, and its empty result falls
            // through to the silence below.
            if (s->loop_count <= 0 && s->loop_count != -1) {
                s->flags &= ~kSoundFlagLooping;
                s->loop_count = 0;
                continue;
            }
            if (s->loop_count != -1) --s->loop_count;
            s->io.seek(s->file, 0, SEEK_SET);
            run_callback(s, kSoundCallbackRewound);
            rewound = true;
            continue;
        }
        std::memset(chunk + filled, 0, size_t(size - filled));
        // Later calls skip the file and hand out silence. The end recorded below is where real
        // data stops: with 8192 bytes fed before and 100 in this chunk, it is 8292.
        s->flags |= kSoundFlagEndOfData;
        // A stream that looped (its ring plays on) ends where its data ends.
        if (!(s->flags & kSoundFlagStreamEnds)) s->end_at = s->total_fed + filled;
        break;
    }
    // Counts whole chunks, silence included, so it stays in step with total_played, which counts
    // bytes the ring has played.
    s->total_fed += size;
}

// Sizes the buffer, fills it from the open file and creates it on first use. soundLoad calls it
// for a new sound and play_sound for a finished stream, whose existing buffer and chunk buffer are
// used again.
int preload(Sound* s) {
    long length = s->io.filelength ? s->io.filelength(s->file) : -1;
    // data_size is an int, so longer files are refused, as are failed length queries.
    if (length < 0 || length > INT_MAX) return kSoundUnknownError;
    s->data_size = int(length);
    int64_t size = length;
    if (s->type & kSoundTypeStreamed) {
        // A stream that plays once still needs the host to loop its ring. StreamEnds records that
        // the looping is only for the ring.
        if (!(s->flags & kSoundFlagLooping)) {
            s->flags |= kSoundFlagLooping | kSoundFlagStreamEnds;
        }
        int64_t ring = int64_t(g_chunk_count) * g_chunk_size;
        // Rounds up to whole chunks. With ten chunks of 4096, a file of 10000 bytes gets 12288,
        // three chunks; one of 100 bytes rounds to 4096 and is then raised to 8192.
        size = size > ring ? ring : (size + g_chunk_size - 1) / g_chunk_size * g_chunk_size;
        // The ring is the buffer: a stream shorter than the full ring gets a
        // smaller one (at least two chunks, so that one can be refilled while
        // the other plays), and its refills count only the chunks it has.
        size = std::min(std::max<int64_t>(size, 2 * int64_t(g_chunk_size)), ring);
        s->chunk_count = int(size / g_chunk_size);
    } else {
        s->type = (s->type | kSoundTypeMemory) & ~kSoundTypeStreamed;
    }
    // An empty file fails here as a memory sound. As a stream it has already been given room for
    // chunks of silence.
    if (size <= 0 || size > INT32_MAX) return kSoundUnknownError;
    // Scratch copy of the whole buffer, owned by this function: each return below must free it
    // first.
    auto* block = static_cast<uint8_t*>(g_malloc(int32_t(size)));
    if (block == nullptr) return kSoundNoMemory;
    if (s->type & kSoundTypeStreamed) {
        if (s->chunk_buffer == nullptr) {
            s->chunk_buffer = static_cast<uint8_t*>(g_malloc(s->chunk_size));
            if (s->chunk_buffer == nullptr) {
                g_free(block);
                return kSoundNoMemory;
            }
        }
        // The ring is filled chunk by chunk like every later refill, so a
        // looping stream shorter than its ring rewinds (and counts its loops)
        // where the data ends.
        s->total_fed = 0;
        // Read procedures and callbacks run inside this loop. With the depth raised, a delete they
        // ask for waits, so s and its chunk buffer last until the loop is over.
        ++g_defer_depth;
        for (int64_t at = 0; at < size; at += s->chunk_size) {
            fill_chunk(s);
            std::memcpy(block + at, s->chunk_buffer, size_t(s->chunk_size));
        }
        --g_defer_depth;
    } else {
        // Without a read procedure nothing is read and the sound comes out silent.
        int got = s->io.read ? s->io.read(s->file, block, unsigned(size)) : 0;
        got = std::clamp(got, 0, int(size));
        if (got < size) {
            // A looping sound that came up short repeats what it has: 4 bytes read for a size of
            // 10 are copied to offsets 4 and 8, the last copy being 2 bytes. The test for got
            // above zero matters, as the loop would otherwise not advance.
            if (loops_by_itself(s) && got > 0) {
                for (int64_t at = got; at < size; at += got) {
                    std::memcpy(block + at, block, size_t(std::min<int64_t>(got, size - at)));
                }
            } else {
                std::memset(block + got, 0, size_t(size - got));
            }
        }
    }
    // The format is read here once, so changes such as soundSetChannels have to come before the
    // load.
    if (s->buffer == nullptr) {
        s->description.buffer_bytes = uint32_t(size);
        const SoundWaveFormat* f = s->description.format;
        HostAudioFormat format{f->channels, f->bits_per_sample, int(f->samples_per_second)};
        s->buffer = host_sound_buffer_create(format, uint32_t(size));
        if (s->buffer == nullptr) {
            g_free(block);
            return kSoundUnknownError;
        }
    }
    bool written = write_buffer(s, block, uint32_t(size));
    g_free(block);
    if (!written) return kSoundUnknownError;
    // A memory sound is complete now and needs no file. A stream keeps its file open for refills
    // and rewinds until it is deleted.
    if (s->type & kSoundTypeMemory) close_file(s);
    return kSoundNoError;
}

// ---------------------------------------------------------------- streaming

void refill(Sound* s) {
    // Nothing is left to feed; continue_sound takes the finishing path at its next call.
    if (s->flags & kSoundFlagFeedDone) return;
    uint32_t play = 0, write = 0;
    if (host_sound_buffer_get_position(s->buffer, &play, &write) != kHostAudioOk) return;
    uint32_t ring = uint32_t(s->chunk_count) * uint32_t(s->chunk_size);
    // Distance the play cursor moved since the last call. In a ring of 12288, going from 10000 to
    // 1000 is 2288 + 1000 = 3288. A full turn between two calls cannot be seen, so services must
    // come more often than the ring goes round.
    uint32_t advance = play >= s->last_play_cursor ? play - s->last_play_cursor
                                                   : ring - s->last_play_cursor + play;
    int64_t played = int64_t(s->played_position) + advance;
    s->total_played += advance;
    // A stream that plays once is over when its data length has been played, not when its last
    // chunk was written.
    if ((s->flags & kSoundFlagStreamEnds) && played >= s->data_size) {
        s->flags |= kSoundFlagEndOfData | kSoundFlagFeedDone;
    }
    // end_at is -1 until a looped stream has read its last data, so endless loops do not stop
    // here.
    if (s->end_at >= 0 && s->total_played >= s->end_at) {
        s->flags |= kSoundFlagEndOfData | kSoundFlagFeedDone;
    }
    s->last_play_cursor = play;
    // Keeps the position between 1 and data_size for looping data: with 1000 bytes, 1000 stays
    // 1000, 1001 becomes 1 and 2500 becomes 500.
    if (s->data_size > 0 && played > s->data_size) played = (played - 1) % s->data_size + 1;
    s->played_position = int(std::min<int64_t>(played, INT_MAX));

    int current = int(play / uint32_t(s->chunk_size));
    // The cursor is still in the chunk that is to be refilled next, and writing there would be
    // heard as a break.
    if (current == s->next_chunk) return;
    // Chunks the cursor has left behind. With 8 chunks, next_chunk 6 and the cursor in chunk 2,
    // that is 8 - 6 + 2 = 4: chunks 6, 7, 0 and 1.
    int free = current > s->next_chunk ? current - s->next_chunk
                                       : s->chunk_count - s->next_chunk + current;
    // read_limit is in bytes and caps the work of one call, rounded up to whole chunks: 5000 bytes
    // with chunks of 4096 allows two.
    if (int64_t(free) * s->chunk_size >= s->read_limit) {
        free = int((int64_t(s->read_limit) + s->chunk_size - 1) / s->chunk_size);
    }
    if (free <= 0) return;

    uint32_t wanted = uint32_t(free) * uint32_t(s->chunk_size);
    uint32_t offset = uint32_t(s->next_chunk) * uint32_t(s->chunk_size);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (host_sound_buffer_lock(s->buffer, offset, wanted, &p1, &n1, &p2, &n2) != kHostAudioOk) {
        if (host_sound_buffer_restore(s->buffer) != kHostAudioOk ||
            host_sound_buffer_lock(s->buffer, offset, wanted, &p1, &n1, &p2, &n2) != kHostAudioOk) {
            return;
        }
    }
    if (n1 + n2 != wanted) {
        debug_printf("locked memory region not big enough, wanted %d (%d * %d), got %d (%d + %d)\n",
                     int(wanted), free, s->chunk_size, int(n1 + n2), int(n1), int(n2));
        // Only whole chunks are written, so a short region is cut down to those that fit. The
        // region must still be unlocked when none do.
        int fits = int((n1 + n2) / uint32_t(s->chunk_size));
        debug_printf("Resetting readBuffers from %d to %d\n", free, fits);
        free = fits;
        if (free == 0) {
            debug_printf("No longer above read buffer size, returning\n");
            host_sound_buffer_unlock(s->buffer, p1, n1, p2, n2);
            return;
        }
    }
    // region and left walk through the locked memory independently of the chunk edges, so a chunk
    // may begin in the first piece and finish in the second.
    auto* region = static_cast<uint8_t*>(p1);
    uint32_t left = n1;
    bool on_second = false;
    ++g_defer_depth;
    for (int i = 0; i < free; ++i) {
        fill_chunk(s);
        uint32_t done = 0;
        while (done < uint32_t(s->chunk_size)) {
            if (left == 0) {
                if (on_second || p2 == nullptr) {
                    debug_printf(
                        "Hm, no second write pointer, but buffer not big enough, this shouldn't "
                        "happen\n");
                    break;
                }
                // The first piece is full; carry on in the second with the rest of the same chunk.
                region = static_cast<uint8_t*>(p2);
                left = n2;
                on_second = true;
                continue;
            }
            uint32_t n = std::min(left, uint32_t(s->chunk_size) - done);
            std::memcpy(region, s->chunk_buffer + done, n);
            region += n;
            left -= n;
            done += n;
        }
    }
    --g_defer_depth;
    host_sound_buffer_unlock(s->buffer, p1, n1, p2, n2);
    s->next_chunk = current;
}

int continue_sound(Sound* s) {
    // A sound waiting to be freed gets no further service and is not an error.
    if (s->delete_pending) return kSoundNoError;
    if (int rc = check(s, true)) return rc;
    // soundPause clears the playing bit as well, so a paused sound is neither refilled nor
    // mistaken for a finished one.
    if (!(s->status & kSoundStatusPlaying) || (s->status & kSoundStatusPaused)) {
        return kSoundNotPlaying;
    }
    if (s->status & kSoundStatusDone) return kSoundUnknownError;
    uint32_t status = 0;
    if (host_sound_buffer_get_status(s->buffer, &status) != kHostAudioOk) {
        debug_printf("Error in soundContinue, %x\n", unsigned(kHostAudioFailed));
        return kSoundUnknownError;
    }
    // A stream ends through FeedDone, set by refill, because its looping ring would not stop by
    // itself. A memory sound ends when the host reports that its buffer no longer plays.
    if (!(s->flags & kSoundFlagFeedDone) && (status & (kHostBufferPlaying | kHostBufferLooping))) {
        if ((s->type & kSoundTypeStreamed) && !(s->status & kSoundStatusPaused)) refill(s);
        return kSoundNoError;
    }
    // Finished: the callback hears it once.
    ++g_defer_depth;
    run_callback(s, kSoundCallbackDone);
    // Dropping the callback keeps free_sound from firing it again. A sound that is replayed needs
    // a new soundSetCallback to hear its next end.
    s->callback = nullptr;
    --g_defer_depth;
    if ((s->type & kSoundTypeDeleteWhenDone) || s->delete_pending) {
        // Only marked here, since soundContinueAll may be walking the list; drain_deletes frees it
        // afterwards.
        s->delete_pending = true;
    } else {
        // Kept for replay: play_sound sees the done bit and starts again from the beginning.
        s->status |= kSoundStatusDone;
        stop_sound(s);
    }
    return kSoundNoError;
}

// Stores the sound's own level, clamped to the valid range. The master is mixed in only on the way
// to the host, so a change of master does not lose it.
int set_volume(Sound* s, int volume) {
    s->volume = std::clamp(volume, 0, kMaxVolume);
    apply_volume(s);
    return kSoundNoError;
}

// A fade that reached its target: a silent target stops the sound (or frees a
// delete-when-done sound, on the main thread).
void finish_fade(SoundFade* f) {
    Sound* s = f->sound;
    set_volume(s, f->target);
    f->current = f->target;
    if (f->target == 0) {
        if (s->type & kSoundTypeDeleteWhenDone) {
            if (s->buffer) host_sound_buffer_stop(s->buffer);
            // This may be the timer thread, so the sound is marked and not freed; a later
            // drain_deletes on the caller's side does that.
            s->delete_pending = true;
        } else {
            if (s->buffer) stop_sound(s);
            f->start = 0;
            f->current = 0;
        }
    }
    // Puts the record on the free list, so callers must not use f after this function.
    unlink_fade(f);
}

void fade_tick(void*) {
    Guard guard(g_lock);
    if (!g_initialized || g_timer_id == -1) return;  // a late tick of a removed timer
    // The timer stops on the first tick that finds no fades, not when the last fade ends.
    if (g_fades == nullptr) {
        stop_timer();
        return;
    }
    for (SoundFade* f = g_fades; f;) {
        // Saved now because finish_fade relinks f into the free list.
        SoundFade* next = f->next;
        // A step that would touch or pass the target ends the fade at the target exactly: from 100
        // towards 90 with a step of -30, the volume becomes 90 and not 70. A fade already at its
        // target ends at once.
        bool reached = f->current < f->target   ? f->current + f->step >= f->target
                       : f->current > f->target ? f->current + f->step <= f->target
                                                : true;
        if (reached) {
            finish_fade(f);
        } else {
            f->current += f->step;
            set_volume(f->sound, f->current);
        }
        f = next;
    }
}

int play_sound(Sound* s) {
    if (int rc = check(s, true)) return rc;
    // Replays a finished sound. A memory sound only needs its cursor put back; a stream also needs
    // its file rewound, its counters cleared and its ring filled afresh.
    if (s->status & kSoundStatusDone) {
        int rc = kHostAudioOk;
        if (s->type & kSoundTypeStreamed) {
            s->io.seek(s->file, 0, SEEK_SET);
            // If these stayed set, fill_chunk would deliver silence and refill would return at
            // once.
            s->flags &= ~(kSoundFlagFeedDone | kSoundFlagEndOfData);
            s->next_chunk = 0;
            s->last_play_cursor = 0;
            s->played_position = 0;
            s->total_played = 0;
            s->end_at = -1;
            rc = host_sound_buffer_set_position(s->buffer, 0);
            // A stream whose counted loops ran out has lost its looping flag, so preload sets it
            // up to play one pass. If loading fails, the done bit stays set and the next play
            // tries again.
            int loaded = preload(s);
            if (loaded != kSoundNoError) return loaded;
        } else {
            rc = host_sound_buffer_set_position(s->buffer, 0);
        }
        if (rc != kHostAudioOk)
            set_error(kSoundUnknownError);
        else
            s->status &= ~kSoundStatusDone;
    }
    apply_volume(s);
    // Also true for a stream that plays once, whose ring has to go round.
    bool looping = (s->flags & kSoundFlagLooping) != 0;
    if (host_sound_buffer_play(s->buffer, looping) != kHostAudioOk) return kSoundUnknownError;
    uint32_t play = 0, write = 0;
    host_sound_buffer_get_position(s->buffer, &play, &write);
    // The chunk under the cursor is the first that falls free, so refills begin there. This also
    // places a resumed stream correctly. The size test avoids a division by zero.
    s->next_chunk = s->chunk_size > 0 ? int(play / uint32_t(s->chunk_size)) : 0;
    s->status |= kSoundStatusPlaying;
    return kSoundNoError;
}

// Takes the given procedures; a null one keeps the current.
void merge_io(SoundFileIO& io, const SoundFileIO& given) {
    if (given.open) io.open = given.open;
    if (given.close) io.close = given.close;
    if (given.read) io.read = given.read;
    if (given.write) io.write = given.write;
    if (given.seek) io.seek = given.seek;
    if (given.tell) io.tell = given.tell;
    if (given.filelength) io.filelength = given.filelength;
}

// The sound's fade record: its running one, else a recycled or new one linked
// at the head of the fade list. Null when memory is out.
SoundFade* take_fade(Sound* sound) {
    // Reusing the running record keeps one fade per sound, which free_sound relies on when it
    // unlinks a single record.
    if (SoundFade* running = fade_of(sound)) return running;
    SoundFade* fade = g_free_fades;
    if (fade != nullptr) {
        g_free_fades = fade->next;
    } else {
        fade = static_cast<SoundFade*>(g_malloc(sizeof(SoundFade)));
        if (fade == nullptr) return nullptr;
    }
    *fade = SoundFade{};
    fade->sound = sound;
    fade->next = g_fades;
    if (g_fades) g_fades->prev = fade;
    g_fades = fade;
    return fade;
}

// Backs the three yes-or-no queries. An uninitialized library or a null sound reads as false, with
// the reason left in the last error.
bool status_query(Sound* s, uint32_t bit) {
    Guard guard(g_lock);
    if (int rc = check(s, false)) {
        set_error(rc);
        return false;
    }
    return (s->status & bit) != 0;
}

}  // namespace

// Blocks are freed with whichever procedure is current at the time, so a matching set belongs in
// place before the first sound is allocated. Null keeps the current one.
void soundSetMemoryProcs(MallocProc allocate, ReallocProc reallocate, FreeProc free) {
    Guard guard(g_lock);
    if (allocate) g_malloc = allocate;
    if (reallocate) g_realloc = reallocate;
    if (free) g_free = free;
}

int soundInit(int device, int chunk_count, int reserved, int chunk_size, int rate) {
    Guard guard(g_lock);
    HostAudioFormat format{};
    // If the device does not open, the earlier settings stay as they were.
    if (!host_audio_open(rate, &format)) {
        debug_printf("soundInit: no audio device: %s\n", host_audio_error());
        return set_error(kSoundDetectionFailure);
    }
    // Each sound copies the chunk settings and rate when it is allocated, so these values reach
    // only sounds made afterwards.
    g_chunk_count = chunk_count;
    g_chunk_size = chunk_size;
    g_rate = rate;
    g_initialized = true;
    debug_printf("soundInit: Setting primary buffer to: %d bit, %d channels, %d rate\n",
                 format.bits, format.channels, rate);
    debug_printf("soundInit: Primary buffer settings set to: %d bit, %d channels, %d rate\n",
                 format.bits, format.channels, format.rate);
    g_master_volume = kMaxVolume;
    for (Sound* s = g_sounds; s; s = s->next) apply_volume(s);
    // Long cache loads give streamed sounds their time.
    cache_set_sound_continue_proc(soundContinueAll);
    return set_error(kSoundNoError);
}

// Deletes the sounds while the host is still open, since their buffers must be stopped and
// released and their callbacks may run. It does not wait for the defer depth, so it belongs
// outside callbacks.
void soundClose() {
    Guard guard(g_lock);
    while (g_sounds) delete_sound(g_sounds);
    stop_timer();
    for (SoundFade* list : {g_fades, g_free_fades}) {
        while (list) {
            SoundFade* next = list->next;
            g_free(list);
            list = next;
        }
    }
    g_fades = nullptr;
    g_free_fades = nullptr;
    host_audio_close();
    cache_set_sound_continue_proc(nullptr);
    g_initialized = false;
}

int soundSetDefaultFileIO(SoundOpenProc open, SoundCloseProc close, SoundReadProc read,
                          SoundWriteProc write, SoundSeekProc seek, SoundTellProc tell,
                          SoundFileLengthProc filelength) {
    Guard guard(g_lock);
    merge_io(g_default_io, {open, close, read, write, seek, tell, filelength});
    return set_error(kSoundNoError);
}

Sound* soundAllocate(int type, int flags) {
    Guard guard(g_lock);
    if (!g_initialized) {
        set_error(kSoundNotInitialized);
        return nullptr;
    }
    auto* s = static_cast<Sound*>(g_malloc(sizeof(Sound)));
    auto* format = static_cast<SoundWaveFormat*>(g_malloc(sizeof(SoundWaveFormat)));
    // Both blocks are needed, so if either is missing the other is given back.
    if (s == nullptr || format == nullptr) {
        g_free(s);
        g_free(format);
        set_error(kSoundNoMemory);
        return nullptr;
    }
    std::memset(s, 0, sizeof(Sound));
    s->io = g_default_io;
    // Zero is a valid file handle, so the cleared structure is not enough to say that no file is
    // open.
    s->file = -1;
    uint16_t bits = (flags & kSoundFlag16Bit) ? 16 : 8;
    // Sounds start as mono: 16 bits at 22050 gives 2 bytes per sample frame and 44100 bytes per
    // second.
    uint16_t align = bits / 8;
    *format = SoundWaveFormat{1, 1, uint32_t(g_rate), uint32_t(g_rate) * align, align, bits, 0};
    s->description = SoundBufferDescription{
        20, kSoundBufferAccuratePosition | kSoundBufferVolumeControl, 0, 0, format};
    s->flags = uint32_t(flags) | kSoundFlagVolume;
    s->type = uint32_t(type);
    s->volume = kMaxVolume;
    s->chunk_count = g_chunk_count;
    s->chunk_size = g_chunk_size;
    // The whole ring, so a refill is not held back until soundSetReadLimit lowers it.
    s->read_limit = g_chunk_count * g_chunk_size;
    s->end_at = -1;
    s->next = g_sounds;
    if (g_sounds) g_sounds->prev = s;
    g_sounds = s;
    return s;
}

int soundSetFileIO(Sound* sound, SoundOpenProc open, SoundCloseProc close, SoundReadProc read,
                   SoundWriteProc write, SoundSeekProc seek, SoundTellProc tell,
                   SoundFileLengthProc filelength) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    merge_io(sound->io, {open, close, read, write, seek, tell, filelength});
    return set_error(kSoundNoError);
}

int soundSetCallback(Sound* sound, SoundCallback callback, void* user) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    sound->callback = callback;
    sound->callback_user = user;
    return set_error(kSoundNoError);
}

// Caps the bytes one refill may read. With a limit of 0, refill returns before it locks the
// buffer.
int soundSetReadLimit(Sound* sound, int bytes) {
    Guard guard(g_lock);
    if (!g_initialized) return set_error(kSoundNotInitialized);
    if (sound == nullptr) return set_error(kSoundNoDevice);
    sound->read_limit = bytes;
    return set_error(kSoundNoError);
}

// The count is the number of repeats after the first pass, -1 for endless. Set it before loading a
// stream, because preload marks one without looping as playing once and that mark stays. Only
// fill_chunk reads the count: for a memory sound any non-zero value just turns on the host's
// looping.
int soundSetLooping(Sound* sound, int count) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    if (count != 0) {
        sound->flags |= kSoundFlagLooping;
        sound->loop_count = count;
    } else {
        sound->flags &= ~kSoundFlagLooping;
        sound->loop_count = 0;
    }
    return set_error(kSoundNoError);
}

// Only 3 has an effect and selects stereo; other values leave the format as it is and still report
// success. It doubles the frame size, so 16-bit sound at 22050 goes from 44100 to 88200 bytes per
// second. Call it once, before soundLoad.
int soundSetChannels(Sound* sound, int channels) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    if (channels == 3) {
        SoundWaveFormat* f = sound->description.format;
        f->channels = 2;
        f->block_align = uint16_t(f->block_align * 2);
        f->average_bytes_per_second = f->samples_per_second * f->block_align;
    }
    return set_error(kSoundNoError);
}

// Opens the file through the sound's own procedures and fills the buffer. After a failure the
// sound still exists, along with any file it opened, and soundDelete releases both.
int soundLoad(Sound* sound, const char* name) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    sound->file = sound->io.open ? sound->io.open(name, kSoundOpenBinary) : -1;
    if (sound->file == -1) return set_error(kSoundFileNotFound);
    return set_error(preload(sound));
}

int soundPlay(Sound* sound) {
    Guard guard(g_lock);
    return set_error(play_sound(sound));
}

int soundStop(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    if (!(sound->status & kSoundStatusPlaying)) return set_error(kSoundNotPlaying);
    if (host_sound_buffer_stop(sound->buffer) != kHostAudioOk) {
        return set_error(kSoundUnknownError);
    }
    sound->status &= ~kSoundStatusPlaying;
    return set_error(kSoundNoError);
}

int soundPause(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    if (!(sound->status & kSoundStatusPlaying)) return set_error(kSoundNotPlaying);
    if (sound->status & kSoundStatusPaused) return set_error(kSoundAlreadyPaused);
    uint32_t play = 0, write = 0;
    if (host_sound_buffer_get_position(sound->buffer, &play, &write) != kHostAudioOk) {
        return set_error(kSoundUnknownError);
    }
    // The cursor is saved before the buffer stops. Afterwards the sound has the paused bit set and
    // the playing bit clear, the state soundResume asks for. soundStop takes the lock again, which
    // the recursive lock allows.
    sound->pause_position = play;
    sound->status |= kSoundStatusPaused;
    return soundStop(sound);
}

int soundResume(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    if ((sound->status & kSoundStatusPlaying) || !(sound->status & kSoundStatusPaused)) {
        return set_error(kSoundNotPaused);
    }
    // The cursor goes back before play_sound, which derives the next chunk to refill from it.
    if (host_sound_buffer_set_position(sound->buffer, sound->pause_position) != kHostAudioOk) {
        return set_error(kSoundUnknownError);
    }
    sound->status &= ~kSoundStatusPaused;
    sound->pause_position = 0;
    return set_error(play_sound(sound));
}

// Works before loading too. While a fade runs, its next tick overwrites the volume set here.
int soundVolume(Sound* sound, int volume) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    return set_error(set_volume(sound, volume));
}

// A level above the maximum is refused, not clamped. The sounds keep their own volumes and only
// their host levels are worked out again.
int soundSetMasterVolume(int volume) {
    Guard guard(g_lock);
    if (!g_initialized) return set_error(kSoundNotInitialized);
    if (volume > kMaxVolume) return set_error(kSoundUnknownError);
    g_master_volume = volume;
    for (Sound* s = g_sounds; s; s = s->next) apply_volume(s);
    return set_error(kSoundNoError);
}

// Fades from the sound's present volume and starts the sound if it is not playing. A second call
// for a fading sound redirects the same record from the level reached so far.
int soundFade(Sound* sound, int time_ms, int target_volume) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    SoundFade* fade = take_fade(sound);
    if (fade == nullptr) return set_error(kSoundNoMemory);
    if (time_ms <= 0) {
        // No time to fade over: the target holds at once.
        fade->target = target_volume;
        // Read before finish_fade, which can stop the sound.
        bool was_playing = (sound->status & kSoundStatusPlaying) != 0;
        finish_fade(fade);
        if (!was_playing && target_volume != 0) play_sound(sound);
        // With a silent target, a delete-when-done sound is freed here, so the caller's pointer
        // may be dead on return.
        drain_deletes();
        return set_error(kSoundNoError);
    }
    fade->target = target_volume;
    fade->start = sound->volume;
    fade->current = sound->volume;
    int64_t step = int64_t(target_volume - fade->start) * 1000 / (int64_t(time_ms) * 40);
    // A change too small for its time still moves, one step per tick.
    if (step == 0 && target_volume != fade->start) step = target_volume > fade->start ? 1 : -1;
    fade->step = int(step);
    if (sound->buffer != nullptr) {
        int32_t attenuation = 0;
        host_sound_buffer_get_volume(sound->buffer, &attenuation);
        int actual = volume_of(attenuation);
        if (std::abs(actual - sound->volume) > 20) {
            debug_printf(
                "Actual sound volume differs significantly from noted volume actual %x stored "
                "%x, diff %d.",
                unsigned(actual), unsigned(sound->volume), actual - sound->volume);
        }
    }
    sound->status |= kSoundStatusFading;
    if (!(sound->status & kSoundStatusPlaying)) play_sound(sound);
    // One timer serves all fades, so it is added only when none is running.
    if (g_timer_id == -1) {
        g_timer_id = host_timer_add(kFadePeriodMs, fade_tick, nullptr);
        // Other negative results are turned into -1, the value the rest of the code tests for.
        if (g_timer_id < 0) {
            g_timer_id = -1;
            return set_error(kSoundUnknownError);
        }
    }
    return set_error(kSoundNoError);
}

// May free the sound before returning, if it finished and is of the delete-when-done type.
int soundContinue(Sound* sound) {
    Guard guard(g_lock);
    int rc = continue_sound(sound);
    drain_deletes();
    return set_error(rc);
}

// The raised depth keeps each sound in memory until the walk is over, so the next links stay good
// while callbacks run. The last error afterwards is that of the last sound visited.
void soundContinueAll() {
    Guard guard(g_lock);
    ++g_defer_depth;
    for (Sound* s = g_sounds; s; s = s->next) set_error(continue_sound(s));
    --g_defer_depth;
    drain_deletes();
}

bool soundPlaying(Sound* sound) {
    return status_query(sound, kSoundStatusPlaying);
}
bool soundPaused(Sound* sound) {
    return status_query(sound, kSoundStatusPaused);
}
bool soundDone(Sound* sound) {
    return status_query(sound, kSoundStatusDone);
}

// Returns the play position in bytes, or an error code if the sound has no buffer. For a stream it
// adds the cursor's movement since the last refill to the position noted then, and the sum is not
// wrapped at data_size until the next refill.
int soundGetPosition(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    uint32_t play = 0, write = 0;
    host_sound_buffer_get_position(sound->buffer, &play, &write);
    if (!(sound->type & kSoundTypeStreamed)) return int(play);
    uint32_t ring = uint32_t(sound->chunk_count) * uint32_t(sound->chunk_size);
    uint32_t last = sound->last_play_cursor;
    uint32_t advance = play >= last ? play - last : ring - last + play;
    return sound->played_position + int(advance);
}

int soundSetPosition(Sound* sound, int bytes) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    // A streamed sound's position belongs to its ring; it is not set here.
    if (sound->type & kSoundTypeStreamed) return set_error(kSoundNotSupported);
    if (bytes < 0 ||
        host_sound_buffer_set_position(sound->buffer, uint32_t(bytes)) != kHostAudioOk) {
        return set_error(kSoundUnknownError);
    }
    return set_error(kSoundNoError);
}

// Whole seconds, rounded up: 100000 bytes at 44100 per second gives 3. Being based on the data
// size, it covers one pass and no repeats.
int soundLength(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, true)) return set_error(rc);
    int64_t per_second = sound->description.format->average_bytes_per_second;
    if (per_second <= 0) return 0;
    return int((int64_t(sound->data_size) + per_second - 1) / per_second);
}

int soundDelete(Sound* sound) {
    Guard guard(g_lock);
    if (int rc = check(sound, false)) return set_error(rc);
    if (g_defer_depth > 0) {
        // A callback or service runs for some sound: free once it is over.
        sound->delete_pending = true;
        return set_error(kSoundNoError);
    }
    delete_sound(sound);
    // The done callback run by the delete may have marked other sounds, which can go now.
    drain_deletes();
    return set_error(kSoundNoError);
}

void soundDeleteAll() {
    Guard guard(g_lock);
    if (!g_initialized) return;
    // Takes the head afresh each time, since a done callback may change the list.
    while (g_sounds) {
        if (g_defer_depth > 0) {
            // Inside a callback or service the sounds are all marked instead, and the drain that
            // follows frees them.
            for (Sound* s = g_sounds; s; s = s->next) s->delete_pending = true;
            return;
        }
        delete_sound(g_sounds);
    }
}

// -1 asks for the last recorded error. Other codes outside the table give the unknown error, which
// keeps the lookup in range.
const char* soundError(int code) {
    Guard guard(g_lock);
    if (code == -1) code = g_last_error;
    if (code < 0 || code > kSoundUnknownError) code = kSoundUnknownError;
    return kErrorTexts[code];
}

// Leaves out the master volume and reads no shared state, so it needs no lock.
int soundVolumeToAttenuation(int volume) {
    return attenuation_of(std::min(volume, kMaxVolume));
}
