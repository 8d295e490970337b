/*
 * Serves sound effects through file-style calls that read from compressed blocks held in memory.
 * sfxc_open turns a path into a list handle, locks that handle's block in the cache and ties it to
 * a slot, and the lock lasts until sfxc_close. Reads decode from the locked block, while seeks
 * only move a position counted in decoded bytes. The cache sizes and fills its blocks through
 * sfxc_cache_size and sfxc_cache_read, which look the handle up in the effect list. The slot calls
 * share g_sfxc and fail until sfxc_init has succeeded.
 */
#include "game/sfxcache.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/sfxlist.h"
#include "platform/files/db.h"
#include "platform/memory/cache.h"
#include "platform/memory/memory.h"
#include "platform/sound/sound_decoder.h"
#include "world/gconfig.h"

namespace {

// Two units meet here: decoded_length and position count decoded bytes, file_size and consumed
// count compressed ones. data points into the block that entry keeps locked, so it must not be
// used after the unlock.
struct SfxcSlot {
    bool used = false;
    CacheEntry* entry = nullptr;
    int32_t key = 0;
    int32_t decoded_length = 0;
    int32_t file_size = 0;
    int32_t position = 0;
    int32_t consumed = 0;
    const unsigned char* data = nullptr;
};

struct SfxCache {
    bool enabled = false;
    std::string folder;
    std::unique_ptr<Cache> cache;
    SfxcSlot slots[kSfxcSlotCount];
};
SfxCache g_sfxc;

void sfxc_cache_free(void* data) {
    mem_free(data);
}

// The open slot, or null when the index or its state is bad.
SfxcSlot* slot_of(int slot) {
    if (!g_sfxc.enabled || slot < 0 || slot >= kSfxcSlotCount) return nullptr;
    SfxcSlot* s = &g_sfxc.slots[slot];
    // A position equal to decoded_length is a valid slot at its end. The handle is checked again
    // because the list's entries can be freed while a slot is open.
    if (!s->used || s->decoded_length < s->position || !sfxlist_is_valid_handle(s->key)) {
        return nullptr;
    }
    return s;
}

// The decoder's byte source: the slot's compressed bytes from where the last
// call stopped.
int sfxc_decoder_read(void* user, void* buffer, unsigned int length) {
    auto* s = static_cast<SfxcSlot*>(user);
    int32_t left = s->file_size - s->consumed;
    if (left <= 0) return 0;
    // Comparing in 64 bits keeps a length above the int32_t range from turning negative; it is cut
    // to what is left.
    int32_t n = int64_t(length) < left ? int32_t(length) : left;
    std::memcpy(buffer, s->data + s->consumed, size_t(n));
    s->consumed += n;
    return n;
}

}  // namespace

int sfxc_init(int32_t bytes, const char* folder) {
    if (g_sfxc.enabled) sfxc_exit();
    int debug_level = 1;
    config_get_int(&game_config, "sound", "debug_sfxc", &debug_level);
    (void)debug_level;
    if (bytes <= 0x40000) return -1;
    g_sfxc.folder = folder != nullptr ? folder : "";
    // The list is loaded before the cache exists because the cache's procedures find sizes and
    // paths in it.
    if (sfxlist_init(g_sfxc.folder.c_str()) != 0) {
        g_sfxc.folder.clear();
        return -1;
    }
    for (SfxcSlot& s : g_sfxc.slots) s = SfxcSlot{};
    g_sfxc.cache = std::make_unique<Cache>();
    if (!cache_init(g_sfxc.cache.get(), sfxc_cache_size, sfxc_cache_read, sfxc_cache_free, bytes)) {
        g_sfxc.cache.reset();
        sfxlist_exit();
        g_sfxc.folder.clear();
        return -1;
    }
    g_sfxc.enabled = true;
    return 0;
}

void sfxc_exit() {
    if (!g_sfxc.enabled) return;
    // Blocks of slots still open go with the cache, so the slots are reset right after and their
    // old numbers fail from then on.
    cache_exit(g_sfxc.cache.get());
    g_sfxc.cache.reset();
    for (SfxcSlot& s : g_sfxc.slots) s = SfxcSlot{};
    sfxlist_exit();
    g_sfxc.folder.clear();
    g_sfxc.enabled = false;
}

void sfxc_flush() {
    if (g_sfxc.enabled) cache_flush(g_sfxc.cache.get());
}

bool sfxc_is_enabled() {
    return g_sfxc.enabled;
}

int sfxc_open(const char* path, int flags) {
    (void)flags;
    if (!g_sfxc.enabled || path == nullptr) return -1;
    int32_t key = 0;
    if (sfxlist_find(path, &key) != 0) return -1;
    unsigned char* data = nullptr;
    CacheEntry* entry = nullptr;
    if (!cache_lock(g_sfxc.cache.get(), key, &data, &entry)) return -1;
    int slot = 0;
    while (slot < kSfxcSlotCount && g_sfxc.slots[slot].used) ++slot;
    // The block was locked before a slot was sought, so with all four taken the lock has to be
    // given back, or nothing would ever release it.
    if (slot == kSfxcSlotCount) {
        cache_unlock(g_sfxc.cache.get(), entry);
        return -1;
    }
    SfxcSlot& s = g_sfxc.slots[slot];
    s = SfxcSlot{true, entry, key, 0, 0, 0, 0, data};
    sfxlist_get_decoded_size(key, &s.decoded_length);
    sfxlist_get_file_size(key, &s.file_size);
    // The cached block may be shorter than the list says only if the cache
    // lowered the size; never read past it.
    if (entry->size < s.file_size) s.file_size = entry->size;
    return slot;
}

int sfxc_close(int slot) {
    SfxcSlot* s = slot_of(slot);
    if (s == nullptr) return -1;
    // If the unlock fails the slot stays in use and keeps its entry.
    if (!cache_unlock(g_sfxc.cache.get(), s->entry)) return -1;
    *s = SfxcSlot{};
    return 0;
}

// No decoder is kept between reads. Each one decodes from the start of the block, throws away the
// first position bytes and then fills the buffer: at position 1000, a read of 500 decodes 1500
// bytes.
int sfxc_read(int slot, void* buffer, unsigned int length) {
    SfxcSlot* s = slot_of(slot);
    if (s == nullptr || buffer == nullptr) return -1;
    if (length == 0) return 0;
    int32_t left = s->decoded_length - s->position;
    if (left <= 0) return 0;
    int32_t n = int64_t(length) < left ? int32_t(length) : left;

    // The new decoder must see the block from its first byte, wherever the previous one stopped.
    s->consumed = 0;
    int channels = 0, rate = 0, samples = 0;
    SoundDecoder* decoder = soundDecoderOpen(sfxc_decoder_read, s, &channels, &rate, &samples);
    if (decoder == nullptr) return -1;
    if (s->position > 0) {
        std::vector<unsigned char> skipped(size_t(s->position));
        if (soundDecoderRead(decoder, skipped.data(), s->position) < s->position) {
            soundDecoderClose(decoder);
            return -1;
        }
    }
    int got = soundDecoderRead(decoder, buffer, n);
    soundDecoderClose(decoder);
    // A short decode fails the whole read and leaves position alone, though the buffer may already
    // have been written to.
    if (got < n) return -1;
    s->position += n;
    return n;
}

long sfxc_seek(int slot, long offset, int whence) {
    SfxcSlot* s = slot_of(slot);
    if (s == nullptr) return -1;
    long base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = s->position;
            break;
        case SEEK_END:
            base = s->decoded_length;
            break;
        default:
            return -1;
    }
    if (offset >= 0) {
        long room = long(s->decoded_length) - base;
        // A target past the end stops at the end. Comparing with the room left avoids adding a
        // huge offset to base: with length 1000, base 400 and offset 900, room is 600 and the
        // position becomes 1000.
        s->position = offset < room ? int32_t(base + offset) : s->decoded_length;
        return s->position;
    }
    if (-offset > base) return -1;
    s->position = int32_t(base + offset);
    return s->position;
}

long sfxc_tell(int slot) {
    SfxcSlot* s = slot_of(slot);
    return s == nullptr ? -1 : s->position;
}

long sfxc_filelength(int slot) {
    SfxcSlot* s = slot_of(slot);
    // A bad slot gives 0 here, whereas sfxc_tell gives -1.
    return s == nullptr ? 0 : s->decoded_length;
}

int sfxc_cache_size(int32_t key, int32_t* size) {
    return sfxlist_get_file_size(key, size) == 0 ? 0 : -1;
}

int sfxc_cache_read(int32_t key, int32_t* size, unsigned char* data) {
    int32_t listed = 0;
    if (size == nullptr || data == nullptr || sfxlist_get_file_size(key, &listed) != 0) return -1;
    char* path = nullptr;
    if (sfxlist_get_path(key, &path) != 0) return -1;
    File* file = db_open(path, "rb");
    mem_free(path);
    if (file == nullptr) return -1;
    // The file must still be what the list says: a grown or shrunk file
    // would not fit the block sized from the list.
    long length = db_filelength(file);
    // On entry *size is the room in data. The tests run left to right, so nothing is read into the
    // block unless the listed size fits it.
    bool ok = length == listed && listed <= *size &&
              db_read(data, 1, size_t(listed), file) == size_t(listed);
    db_close(file);
    if (!ok) return -1;
    *size = listed;
    return 0;
}
