// Keyed cache: data items identified by a 32-bit key, kept in the cache's own
// movable-block heap under a fixed byte budget. Locking a key gives a pointer
// to its data, loading it through the user's size and read procedures on a
// miss; unlocked items are evicted by fewest hits, then oldest use, when room
// is needed. Locked items are never evicted or moved. Item data addresses come
// from the heap and are not aligned: read multi-byte values with memcpy.
#pragma once

#include <cstdint>

#include "platform/memory/heap.h"

// Stores the byte size of the key's data; 0 on success.
using CacheSizeProc = int (*)(int32_t key, int32_t* size);
// Fills the block (of the size asked) with the key's data and may lower the
// size; 0 on success.
using CacheReadProc = int (*)(int32_t key, int32_t* size, unsigned char* data);
// Stored by cache_init; the cache never calls it.
using CacheFreeProc = void (*)(void* data);
// Gives streamed sounds time during long loads.
using CacheSoundContinueProc = void (*)();

constexpr uint32_t kCacheEntryMarked = 0x1;
// Released by every user, but its heap block is still locked (and its data
// address valid): the block is unlocked only when a load or an eviction needs
// movable blocks, so a hit on it takes no heap lock.
constexpr uint32_t kCacheEntryHeld = 0x2;

struct CacheEntry {
    int32_t key;
    int32_t size;
    unsigned char* data;  // set at each lock; valid while locked
    int32_t lock_count;
    int32_t hits;
    uint32_t flags;
    uint32_t stamp;  // access stamp: larger is more recent
    int32_t heap_handle;
};

struct CacheKeySlot {
    int32_t key;
    CacheEntry* entry;  // null for an empty slot
};

// Finds an entry by its key in one or two probes; kept beside the sorted array.
// Open addressing with linear probing, at most half full.
struct CacheKeyTable {
    CacheKeySlot* slots;
    uint32_t mask;   // slot count - 1
    uint32_t shift;  // 32 - log2(slot count)
};

// The slot where a key's probe starts.
inline uint32_t cache_key_home(const CacheKeyTable* table, int32_t key) {
    return (static_cast<uint32_t>(key) * 0x9E3779B1u) >> table->shift;
}

struct Cache {
    int32_t used_size;  // sum of the sizes of the cached items
    int32_t budget;     // also the size given to the heap
    int32_t entry_count;
    int32_t capacity;
    uint32_t stamp;
    CacheEntry** entries;  // sorted ascending by key
    CacheSizeProc size_proc;
    CacheReadProc read_proc;
    CacheFreeProc free_proc;
    Heap heap;
    CacheKeyTable* key_table;
};

bool cache_init(Cache* cache, CacheSizeProc size_proc, CacheReadProc read_proc,
                CacheFreeProc free_proc, int32_t budget);
// Unlocks every item, evicts everything and releases the heap and the entries.
bool cache_exit(Cache* cache);
// The key's data, loaded on a miss; stores the data address and the entry.
inline bool cache_lock(Cache* cache, int32_t key, unsigned char** data, CacheEntry** entry);
// Releases one lock.
inline bool cache_unlock(Cache* cache, CacheEntry* entry);
// Evicts every unlocked item.
bool cache_flush(Cache* cache);
// Writes the statistics text into the buffer (at least 32 characters).
bool cache_stats(Cache* cache, char* buffer);

// The steps cache_lock is made of. They expect an initialised cache.
// Binary search of the entries sorted by key: true and the entry's index when
// the key is cached, else false and the index where it would be inserted.
bool cache_search(const Cache* cache, int32_t key, int32_t* index);
// Loads a key that is not cached (size, room, block, read) and inserts its
// entry at index (searched again when index is not its place); the entry, or
// null when the key cannot be loaded or is already cached.
CacheEntry* cache_load(Cache* cache, int32_t key, int32_t* index);
// Makes room for need more bytes within the budget: when they do not fit,
// evicts unlocked items (fewest hits, then oldest use) for need plus a fifth
// of the used bytes. False when need still does not fit.
bool cache_make_room(Cache* cache, int64_t need);
// Evicts every marked unlocked item; a locked item only loses its mark.
void cache_purge(Cache* cache);

// Sets the procedure called after every fourth miss (the sound library's
// soundContinueAll); nullptr calls nothing.
void cache_set_sound_continue_proc(CacheSoundContinueProc proc);

// ---- the hit path, inline: every drawn object locks its art

// cache_lock of a key that is not cached, or whose block must be locked.
bool cache_lock_slow(Cache* cache, int32_t key, unsigned char** data, CacheEntry** entry);

inline bool cache_lock(Cache* cache, int32_t key, unsigned char** data, CacheEntry** entry) {
    if (cache == nullptr || data == nullptr || entry == nullptr || cache->key_table == nullptr) {
        return cache_lock_slow(cache, key, data, entry);
    }
    const CacheKeyTable* table = cache->key_table;
    CacheEntry* item;
    for (uint32_t at = cache_key_home(table, key);; at = (at + 1) & table->mask) {
        const CacheKeySlot& slot = table->slots[at];
        if (slot.entry == nullptr || slot.key == key) {
            item = slot.entry;
            break;
        }
    }
    // A hit on an item that is locked, or released with its block still held.
    if (item == nullptr || (item->lock_count == 0 && (item->flags & kCacheEntryHeld) == 0) ||
        item->hits == 0x7FFFFFFF || cache->stamp >= 0xFFFFFFFEu) {
        return cache_lock_slow(cache, key, data, entry);
    }
    item->hits += 1;
    item->flags &= ~kCacheEntryHeld;
    item->lock_count += 1;
    cache->stamp += 1;
    item->stamp = cache->stamp;
    *data = item->data;
    *entry = item;
    return true;
}

inline bool cache_unlock(Cache* cache, CacheEntry* entry) {
    if (cache == nullptr || entry == nullptr || entry->lock_count == 0) return false;
    entry->lock_count -= 1;
    // The heap block stays locked until the heap needs it movable.
    if (entry->lock_count == 0) entry->flags |= kCacheEntryHeld;
    return true;
}
