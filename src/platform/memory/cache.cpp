#include "platform/memory/cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"

namespace {

constexpr int32_t kInitialCapacity = 100;
constexpr int32_t kCapacityStep = 50;
constexpr uint32_t kInitialTableBits = 8;
constexpr int32_t kLoadAttempts = 10;
constexpr int32_t kMissesPerSoundContinue = 4;
constexpr int64_t kMaxAllocation = std::numeric_limits<int32_t>::max() - kMemGuardOverhead;

// Misses over all caches, modulo 4: every fourth one gives the sound library time.
int32_t g_misses = 0;
CacheSoundContinueProc g_sound_continue = nullptr;
// Eviction and renumbering order; reused between calls.
std::vector<CacheEntry*> g_order;

bool is_locked(const CacheEntry* entry) {
    return entry->lock_count > 0;
}

// Really unlocks the heap block of a released entry that still holds it.
void settle(Cache* cache, CacheEntry* entry) {
    if ((entry->flags & kCacheEntryHeld) == 0) return;
    entry->flags &= ~kCacheEntryHeld;
    heap_unlock(&cache->heap, entry->heap_handle);
}

// Before the heap allocates, moves or frees blocks: every released entry's
// block becomes movable again.
void settle_all(Cache* cache) {
    for (int32_t i = 0; i < cache->entry_count; ++i) settle(cache, cache->entries[i]);
}

// ---------------------------------------------------------------- key table

uint32_t key_home(const CacheKeyTable* table, int32_t key) {
    return cache_key_home(table, key);
}

CacheEntry* table_find(const CacheKeyTable* table, int32_t key) {
    for (uint32_t at = key_home(table, key);; at = (at + 1) & table->mask) {
        const CacheKeySlot& slot = table->slots[at];
        if (slot.entry == nullptr || slot.key == key) return slot.entry;
    }
}

void table_place(CacheKeyTable* table, CacheEntry* entry) {
    uint32_t at = key_home(table, entry->key);
    while (table->slots[at].entry != nullptr) at = (at + 1) & table->mask;
    table->slots[at] = CacheKeySlot{entry->key, entry};
}

// Puts 2^bits empty slots in place of the table's slots; returns the old
// slots, or null (the table unchanged) when there is no memory.
CacheKeySlot* table_reset(CacheKeyTable* table, uint32_t bits, bool* made) {
    int64_t bytes = (int64_t{1} << bits) * static_cast<int64_t>(sizeof(CacheKeySlot));
    *made = false;
    if (bits >= 31 || bytes > kMaxAllocation) return nullptr;
    auto* slots = static_cast<CacheKeySlot*>(internal_malloc(static_cast<int32_t>(bytes)));
    if (slots == nullptr) return nullptr;
    std::memset(slots, 0, static_cast<size_t>(bytes));
    CacheKeySlot* old = table->slots;
    table->slots = slots;
    table->mask = (1u << bits) - 1;
    table->shift = 32 - bits;
    *made = true;
    return old;
}

CacheKeyTable* table_create() {
    auto* table = static_cast<CacheKeyTable*>(internal_malloc(sizeof(CacheKeyTable)));
    if (table == nullptr) return nullptr;
    *table = CacheKeyTable{nullptr, 0, 32};
    bool made = false;
    table_reset(table, kInitialTableBits, &made);
    if (made) return table;
    mem_free(table);
    return nullptr;
}

void table_destroy(CacheKeyTable* table) {
    if (table == nullptr) return;
    mem_free(table->slots);
    mem_free(table);
}

// Adds an entry to a table that holds count entries, doubling it first when it
// would become more than half full.
bool table_insert(CacheKeyTable* table, int32_t count, CacheEntry* entry) {
    uint32_t slot_count = table->mask + 1;
    if ((static_cast<int64_t>(count) + 1) * 2 > slot_count) {
        bool made = false;
        CacheKeySlot* old = table_reset(table, 33 - table->shift, &made);
        if (!made) return false;
        for (uint32_t i = 0; i < slot_count; ++i) {
            if (old[i].entry != nullptr) table_place(table, old[i].entry);
        }
        mem_free(old);
    }
    table_place(table, entry);
    return true;
}

// Removes a key, moving later slots of its probe sequence back into the gap.
void table_erase(CacheKeyTable* table, int32_t key) {
    uint32_t gap = key_home(table, key);
    while (table->slots[gap].entry != nullptr && table->slots[gap].key != key) {
        gap = (gap + 1) & table->mask;
    }
    if (table->slots[gap].entry == nullptr) return;
    for (uint32_t at = (gap + 1) & table->mask; table->slots[at].entry != nullptr;
         at = (at + 1) & table->mask) {
        // A slot stays when its home lies cyclically in (gap, at].
        uint32_t home = key_home(table, table->slots[at].key);
        bool stays = gap < at ? (home > gap && home <= at) : (home > gap || home <= at);
        if (!stays) {
            table->slots[gap] = table->slots[at];
            gap = at;
        }
    }
    table->slots[gap] = CacheKeySlot{0, nullptr};
}

// ---------------------------------------------------------------- entries

}  // namespace

// Binary search of the sorted entries: the entry's index when found, else the
// insertion index.
bool cache_search(const Cache* cache, int32_t key, int32_t* index) {
    int32_t low = 0;
    int32_t high = cache->entry_count;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        int32_t middle_key = cache->entries[middle]->key;
        if (middle_key == key) {
            *index = middle;
            return true;
        }
        if (middle_key < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *index = low;
    return false;
}

namespace {

bool resize_entries(Cache* cache, int64_t capacity) {
    int64_t bytes = capacity * static_cast<int64_t>(sizeof(CacheEntry*));
    if (capacity <= 0 || bytes > kMaxAllocation) return false;
    auto* resized =
        static_cast<CacheEntry**>(mem_realloc(cache->entries, static_cast<int32_t>(bytes)));
    if (resized == nullptr) return false;
    cache->entries = resized;
    cache->capacity = static_cast<int32_t>(capacity);
    return true;
}

}  // namespace

// Evicts every marked unlocked entry; a locked entry only loses its mark.
void cache_purge(Cache* cache) {
    int32_t kept = 0;
    for (int32_t i = 0; i < cache->entry_count; ++i) {
        CacheEntry* entry = cache->entries[i];
        if ((entry->flags & kCacheEntryMarked) != 0) {
            if (!is_locked(entry)) {
                settle(cache, entry);
                heap_deallocate(&cache->heap, &entry->heap_handle);
                table_erase(cache->key_table, entry->key);
                cache->used_size -= entry->size;
                mem_free(entry);
                continue;
            }
            entry->flags &= ~kCacheEntryMarked;
        }
        cache->entries[kept++] = entry;
    }
    cache->entry_count = kept;
}

namespace {

// Evicts every unlocked entry and gives back the entry slots beyond count + 50.
void evict_unlocked(Cache* cache) {
    for (int32_t i = 0; i < cache->entry_count; ++i) {
        if (!is_locked(cache->entries[i])) cache->entries[i]->flags |= kCacheEntryMarked;
    }
    cache_purge(cache);
    int64_t wanted = static_cast<int64_t>(cache->entry_count) + kCapacityStep;
    if (wanted < cache->capacity) resize_entries(cache, wanted);
}

// Unlocked before locked, then fewer hits, then older use.
bool evicts_before(const CacheEntry* a, const CacheEntry* b) {
    if (is_locked(a) != is_locked(b)) return !is_locked(a);
    if (a->hits != b->hits) return a->hits < b->hits;
    return a->stamp < b->stamp;
}

bool has_room(const Cache* cache, int64_t need) {
    return static_cast<int64_t>(cache->budget) - cache->used_size >= need;
}

// Marks the unlocked entries to evict so that need bytes fit, freeing a fifth
// of the used bytes beyond that: a single entry as large as the target alone,
// else the first entries in eviction order that add up to it.
void mark_for_room(Cache* cache, int64_t need) {
    g_order.assign(cache->entries, cache->entries + cache->entry_count);
    std::sort(g_order.begin(), g_order.end(), evicts_before);
    int64_t target = need + cache->used_size / 5;
    int64_t sum = 0;
    size_t end = 0;
    for (; end < g_order.size(); ++end) {
        CacheEntry* entry = g_order[end];
        if (is_locked(entry)) continue;
        if (entry->size >= target) {
            entry->flags |= kCacheEntryMarked;
            return;
        }
        sum += entry->size;
        if (sum >= target) break;
    }
    if (sum == 0) return;
    end = std::min(end, g_order.size() - 1);
    for (size_t i = 0; i <= end; ++i) {
        if (!is_locked(g_order[i])) g_order[i]->flags |= kCacheEntryMarked;
    }
}

}  // namespace

bool cache_make_room(Cache* cache, int64_t need) {
    if (need > cache->budget) return false;
    if (has_room(cache, need)) return true;
    mark_for_room(cache, need);
    cache_purge(cache);
    return has_room(cache, need);
}

namespace {

// A heap block for size bytes: evicts more (a quarter of the size each time)
// while the heap is too fragmented, then falls back to emptying the cache and
// finally to a system block.
bool allocate_block(Cache* cache, int32_t size, int32_t* handle) {
    int64_t need = size;
    for (int32_t attempt = 0; attempt < kLoadAttempts; ++attempt) {
        if (heap_allocate(&cache->heap, handle, size, 1)) return true;
        need += size / 4;
        if (need > cache->budget || !cache_make_room(cache, need)) break;
    }
    evict_unlocked(cache);
    return heap_allocate(&cache->heap, handle, size, 1) ||
           heap_allocate(&cache->heap, handle, size, 0);
}

// Fills the entry's block through the read procedure. The size it reports may
// be smaller than the block, never larger.
bool read_item(Cache* cache, CacheEntry* entry, int32_t key, int32_t size) {
    if (!heap_lock(&cache->heap, entry->heap_handle, &entry->data)) return false;
    int32_t read_size = size;
    int result = cache->read_proc(key, &read_size, entry->data);
    heap_unlock(&cache->heap, entry->heap_handle);
    if (result != 0) return false;
    if (read_size < 0 || read_size > size) {
        debug_printf("cache: read size %d of key %d does not fit its block of %d bytes\n",
                     read_size, key, size);
        return false;
    }
    entry->size = read_size;
    entry->key = key;
    return true;
}

bool insert_entry(Cache* cache, CacheEntry* entry, int32_t* index) {
    int32_t at = *index;
    bool fits = at >= 0 && at < cache->entry_count && entry->key < cache->entries[at]->key &&
                (at == 0 || cache->entries[at - 1]->key < entry->key);
    if (!fits && cache_search(cache, entry->key, &at)) return false;
    if (cache->entry_count >= cache->capacity - 1 &&
        !resize_entries(cache, static_cast<int64_t>(cache->capacity) + kCapacityStep)) {
        return false;
    }
    if (!table_insert(cache->key_table, cache->entry_count, entry)) return false;
    std::memmove(cache->entries + at + 1, cache->entries + at,
                 static_cast<size_t>(cache->entry_count - at) * sizeof(CacheEntry*));
    cache->entries[at] = entry;
    cache->entry_count += 1;
    cache->used_size += entry->size;
    *index = at;
    return true;
}

}  // namespace

// Loads a missing key: the entry, or null when it cannot be loaded.
CacheEntry* cache_load(Cache* cache, int32_t key, int32_t* index) {
    auto* entry = static_cast<CacheEntry*>(internal_malloc(sizeof(CacheEntry)));
    if (entry == nullptr) return nullptr;
    *entry = CacheEntry{};
    settle_all(cache);
    bool allocated = false;

    int32_t size = 0;
    bool loaded = cache->size_proc(key, &size) == 0 && size > 0 && cache_make_room(cache, size);
    if (loaded) loaded = allocated = allocate_block(cache, size, &entry->heap_handle);
    if (loaded) loaded = read_item(cache, entry, key, size);
    if (loaded) loaded = insert_entry(cache, entry, index);
    if (loaded) return entry;

    if (allocated) heap_deallocate(&cache->heap, &entry->heap_handle);
    mem_free(entry);
    return nullptr;
}

namespace {

void count_miss() {
    g_misses = (g_misses + 1) % kMissesPerSoundContinue;
    if (g_misses == 0 && g_sound_continue != nullptr) g_sound_continue();
}

// Gives the entries the stamps 0, 1, 2, ... in their order of use.
void renumber_stamps(Cache* cache) {
    g_order.assign(cache->entries, cache->entries + cache->entry_count);
    std::sort(g_order.begin(), g_order.end(),
              [](const CacheEntry* a, const CacheEntry* b) { return a->stamp < b->stamp; });
    for (size_t i = 0; i < g_order.size(); ++i) g_order[i]->stamp = static_cast<uint32_t>(i);
    cache->stamp = static_cast<uint32_t>(cache->entry_count);
}

void release(Cache* cache) {
    heap_destroy(&cache->heap);
    mem_free(cache->entries);
    table_destroy(cache->key_table);
    *cache = Cache{};
}

}  // namespace

bool cache_init(Cache* cache, CacheSizeProc size_proc, CacheReadProc read_proc,
                CacheFreeProc free_proc, int32_t budget) {
    if (cache == nullptr) return false;
    *cache = Cache{};
    if (size_proc == nullptr || read_proc == nullptr) return false;
    if (!heap_init(&cache->heap, budget)) return false;
    cache->key_table = table_create();
    if (cache->key_table == nullptr || !resize_entries(cache, kInitialCapacity)) {
        release(cache);
        return false;
    }
    cache->budget = budget;
    cache->size_proc = size_proc;
    cache->read_proc = read_proc;
    cache->free_proc = free_proc;
    return true;
}

bool cache_exit(Cache* cache) {
    if (cache == nullptr) return false;
    for (int32_t i = 0; i < cache->entry_count; ++i) {
        CacheEntry* entry = cache->entries[i];
        if (is_locked(entry)) {
            entry->lock_count = 0;
            heap_unlock(&cache->heap, entry->heap_handle);
        }
        settle(cache, entry);
    }
    evict_unlocked(cache);
    release(cache);
    return true;
}

bool cache_lock_slow(Cache* cache, int32_t key, unsigned char** data, CacheEntry** entry) {
    if (cache == nullptr || data == nullptr || entry == nullptr) return false;
    *entry = nullptr;
    // A record that was never set up, or was released, has no key table.
    if (cache->key_table == nullptr) return false;

    CacheEntry* item = table_find(cache->key_table, key);
    if (item != nullptr) {
        if (item->hits < std::numeric_limits<int32_t>::max()) item->hits += 1;
    } else {
        if (cache->entry_count == std::numeric_limits<int32_t>::max()) return false;
        // Loading may evict entries, so the insertion index is searched after it.
        int32_t index = -1;
        item = cache_load(cache, key, &index);
        if (item == nullptr) return false;
        count_miss();
    }

    if (item->lock_count == 0) {
        if ((item->flags & kCacheEntryHeld) != 0) {
            item->flags &= ~kCacheEntryHeld;  // its block never stopped being locked
        } else if (!heap_lock(&cache->heap, item->heap_handle, &item->data)) {
            return false;
        }
    }
    item->lock_count += 1;

    cache->stamp += 1;
    item->stamp = cache->stamp;
    if (cache->stamp == std::numeric_limits<uint32_t>::max()) renumber_stamps(cache);

    *data = item->data;
    *entry = item;
    return true;
}

bool cache_flush(Cache* cache) {
    if (cache == nullptr) return false;
    evict_unlocked(cache);
    return true;
}

bool cache_stats(Cache* cache, char* buffer) {
    if (cache == nullptr || buffer == nullptr) return false;
    std::sprintf(buffer, "Cache stats are disabled.%s", "\n");
    return true;
}

void cache_set_sound_continue_proc(CacheSoundContinueProc proc) {
    g_sound_continue = proc;
}
