/*
 * Checks a heap and a cache for broken structure and drives a heap beside a model of what it
 * should hold. The heap is examined from two sides: one pass steps through the blocks in the area,
 * the next goes through the handle table, and both add to one tally that is then compared with the
 * heap's own counters. The cache check runs the heap check first and then ties each entry to its
 * heap block. The model records handle, size, pattern seed and locked address per block, and
 * judges every heap answer against that record. Findings are returned as text, so an empty string
 * means nothing was found.
 */
#include "support/heap_model.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

HeapBlockHeader header_at(const unsigned char* block) {
    HeapBlockHeader header;
    std::memcpy(&header, block, sizeof(header));
    return header;
}

// The footer's place follows from the data size, so for a block in the area the size must be
// checked against the room left before this is called.
uint32_t footer_at(const unsigned char* block, int32_t size) {
    uint32_t guard;
    std::memcpy(&guard, block + kHeapBlockHeaderSize + size, sizeof(guard));
    return guard;
}

// Indexed by block state. System blocks, locked or not, are all counted under kHeapStateSystem.
struct Tally {
    int64_t blocks[7] = {};
    int64_t bytes[7] = {};
};

// A block that a handle slot points at must point back at the slot.
void check_owner(const Heap& heap, const unsigned char* block, const HeapBlockHeader& header,
                 std::ostringstream& out) {
    // The range test comes first because the index then subscripts the handle table.
    int32_t index = header.handle_index;
    if (index < 0 || index >= heap.handle_count) {
        out << "block at " << (block - heap.data) << " has handle " << index << "\n";
        return;
    }
    const HeapHandle& slot = heap.handles[index];
    if (slot.block != block) out << "handle " << index << " does not point at its block\n";
    if (slot.state != header.state) out << "handle " << index << " state differs from block\n";
}

// A block's size is the only way to the next one, so a bad guard is reported and the walk goes on,
// while a bad size or state ends it. After an early end the tally is short, and the counter
// comparisons will usually report differences too.
void walk_area(const Heap& heap, Tally& tally, std::ostringstream& out) {
    const unsigned char* block = heap.data;
    const unsigned char* end = heap.data + heap.size;
    while (block < end) {
        int64_t offset = block - heap.data;
        if (end - block < kHeapBlockOverhead) {
            out << "block at " << offset << " runs past the area\n";
            return;
        }
        HeapBlockHeader header = header_at(block);
        if (header.guard != kHeapBlockGuard) out << "bad header guard at " << offset << "\n";
        // Compared by subtraction, so no address past the area is formed. A lone block in a
        // 1000-byte area must have size 1000 - kHeapBlockOverhead; one byte more is rejected here.
        if (header.size < 0 || header.size > end - block - kHeapBlockOverhead) {
            out << "block at " << offset << " has size " << header.size << "\n";
            return;
        }
        if (footer_at(block, header.size) != kHeapFooterGuard) {
            out << "bad footer guard at " << offset << "\n";
        }
        if (header.state == kHeapStateFree) {
            if (header.handle_index != -1) out << "free block at " << offset << " has a handle\n";
        } else if (header.state == kHeapStateMoveable || header.state == kHeapStateLocked) {
            check_owner(heap, block, header, out);
        } else {
            out << "block at " << offset << " in state " << header.state << "\n";
            return;
        }
        tally.blocks[header.state] += 1;
        tally.bytes[header.state] += header.size;
        block += header.size + kHeapBlockOverhead;
    }
}

// Covers what the walk can't see: system blocks, which lie outside the area, and slots in use that
// no block refers to. If the counters add up to 5 blocks but 6 slots are in use, the last test
// reports it.
void check_handles(const Heap& heap, Tally& tally, std::ostringstream& out) {
    int64_t used = 0;
    for (int32_t i = 0; i < heap.handle_count; ++i) {
        const HeapHandle& slot = heap.handles[i];
        if (slot.state == kHeapHandleUnused) continue;
        used += 1;
        bool system = slot.state == kHeapStateSystem || slot.state == kHeapStateLockedSystem;
        bool in_area = slot.block >= heap.data && slot.block < heap.data + heap.size;
        // Equal values are the error: a system block inside the area, or any other block outside
        // it.
        if (system == in_area) {
            out << "handle " << i << " in state " << slot.state << " lies "
                << (in_area ? "inside" : "outside") << " the area\n";
            continue;
        }
        // Blocks in the area were tallied by walk_area; going on would count them twice.
        if (!system) continue;
        HeapBlockHeader header = header_at(slot.block);
        if (header.guard != kHeapBlockGuard) out << "bad system header guard, handle " << i << "\n";
        if (footer_at(slot.block, header.size) != kHeapFooterGuard) {
            out << "bad system footer guard, handle " << i << "\n";
        }
        check_owner(heap, slot.block, header, out);
        tally.blocks[kHeapStateSystem] += 1;
        tally.bytes[kHeapStateSystem] += header.size;
    }
    int64_t allocated =
        static_cast<int64_t>(heap.moveable_blocks) + heap.locked_blocks + heap.system_blocks;
    if (used != allocated) out << used << " handles in use for " << allocated << " blocks\n";
}

void compare(const char* what, int64_t counted, int64_t recorded, std::ostringstream& out) {
    if (counted != recorded)
        out << what << ": counted " << counted << ", recorded " << recorded << "\n";
}

// Data bytes of the largest run of adjacent free blocks once merged.
int64_t largest_free_span(const Heap& heap) {
    // Merging frees the inner headers and footers for data, so only one overhead is taken off the
    // run. Neighbours of 100 and 50 bytes give 150 + kHeapBlockOverhead.
    int64_t largest = 0;
    int64_t run = 0;  // bytes of the current run of free blocks, headers included
    const unsigned char* end = heap.data + heap.size;
    for (const unsigned char* block = heap.data; end - block >= kHeapBlockOverhead;) {
        HeapBlockHeader header = header_at(block);
        // A negative size could step backwards or stand still, and the loop might not end.
        if (header.size < 0) break;
        if (header.state == kHeapStateFree) {
            run += header.size + kHeapBlockOverhead;
            largest = std::max(largest, run - kHeapBlockOverhead);
        } else {
            run = 0;
        }
        block += header.size + kHeapBlockOverhead;
    }
    return largest;
}

}  // namespace

std::string heap_check(const Heap& heap) {
    std::ostringstream out;
    if (heap.data == nullptr || heap.handles == nullptr) return "heap not set up\n";
    Tally tally;
    walk_area(heap, tally, out);
    check_handles(heap, tally, out);
    compare("free blocks", tally.blocks[kHeapStateFree], heap.free_blocks, out);
    compare("free bytes", tally.bytes[kHeapStateFree], heap.free_size, out);
    compare("moveable blocks", tally.blocks[kHeapStateMoveable], heap.moveable_blocks, out);
    compare("moveable bytes", tally.bytes[kHeapStateMoveable], heap.moveable_size, out);
    compare("locked blocks", tally.blocks[kHeapStateLocked], heap.locked_blocks, out);
    compare("locked bytes", tally.bytes[kHeapStateLocked], heap.locked_size, out);
    compare("system blocks", tally.blocks[kHeapStateSystem], heap.system_blocks, out);
    compare("system bytes", tally.bytes[kHeapStateSystem], heap.system_size, out);
    return out.str();
}

std::string cache_check(const Cache& cache) {
    std::ostringstream out;
    out << heap_check(cache.heap);
    if (cache.entry_count > cache.capacity) out << "more entries than slots\n";
    int64_t used = 0;
    for (int32_t i = 0; i < cache.entry_count; ++i) {
        const CacheEntry* entry = cache.entries[i];
        // Keys must rise strictly, so a duplicate such as 4, 4 is reported as well.
        if (i > 0 && cache.entries[i - 1]->key >= entry->key)
            out << "entries out of order at " << i << "\n";
        used += entry->size;
        if (entry->lock_count < 0) out << "negative lock count, key " << entry->key << "\n";
        if ((entry->flags & kCacheEntryMarked) != 0)
            out << "entry left marked, key " << entry->key << "\n";
        int32_t handle = entry->heap_handle;
        if (handle < 0 || handle >= cache.heap.handle_count ||
            cache.heap.handles[handle].state == kHeapHandleUnused) {
            out << "entry " << entry->key << " has no heap block\n";
            continue;
        }
        bool heap_locked = (cache.heap.handles[handle].state & kHeapLockBit) != 0;
        const bool held = (entry->flags & kCacheEntryHeld) != 0;
        if (held && entry->lock_count > 0)
            out << "entry held and locked at once, key " << entry->key << "\n";
        // The cache counts locks, the heap only knows locked or not: a count of 3 and a held entry
        // both need a locked block, and a count of 0 without the held flag needs an unlocked one.
        if (heap_locked != (entry->lock_count > 0 || held))
            out << "lock state differs, key " << entry->key << "\n";
        // The address is compared only under lock, since an unlocked block may move and leave the
        // entry's pointer stale.
        if (heap_locked && entry->data != cache.heap.handles[handle].block + kHeapBlockHeaderSize) {
            out << "locked entry " << entry->key << " does not point at its block\n";
        }
    }
    compare("cache used bytes", used, cache.used_size, out);
    return out.str();
}

// The byte depends on the offset as well as the seed, so data shifted by a byte shows up: seed 1
// gives 132 at offset 0 and 139 at offset 1.
void fill_pattern(unsigned char* data, int32_t size, uint32_t seed) {
    for (int32_t i = 0; i < size; ++i) data[i] = pattern_byte(seed, i);
}

bool has_pattern(const unsigned char* data, int32_t size, uint32_t seed) {
    for (int32_t i = 0; i < size; ++i) {
        if (data[i] != pattern_byte(seed, i)) return false;
    }
    return true;
}

HeapModel::HeapModel(int32_t size) {
    ready_ = heap_init(&heap_, size);
}

// Locks the model still holds are released before the heap is destroyed.
HeapModel::~HeapModel() {
    if (!ready_) return;
    for (const Block& block : blocks_) {
        if (block.data != nullptr) heap_unlock(&heap_, block.handle);
    }
    heap_destroy(&heap_);
}

// With no_system 1 a failure is accepted if no run of adjacent free blocks could hold the size:
// 200 bytes against a largest run of 150 returns an empty text with made false, against 250 a
// problem. Callers need made to learn whether a block was added.
std::string HeapModel::allocate(int32_t size, int32_t no_system, bool* made) {
    int32_t handle = -1;
    bool ok = heap_allocate(&heap_, &handle, size, no_system);
    if (made != nullptr) *made = ok;
    if (!ok && no_system != 1) return "allocation with system fallback failed\n";
    if (!ok) {
        int64_t largest = largest_free_span(heap_);
        if (largest < size) return "";
        return "allocation of " + std::to_string(size) + " failed beside " +
               std::to_string(largest) + " free bytes in one piece\n";
    }
    // The lock is held just long enough to write the pattern; the block enters the model unlocked,
    // with a null data pointer.
    unsigned char* data = nullptr;
    if (!heap_lock(&heap_, handle, &data)) return "new block does not lock\n";
    uint32_t seed = next_seed_++;
    fill_pattern(data, size, seed);
    heap_unlock(&heap_, handle);
    blocks_.push_back(Block{handle, size, seed, nullptr});
    return "";
}

// The index must be below live(). The heap gets a copy of the handle, so the record stays intact
// if the call is refused, as it must be for a locked block. Erasing moves later blocks down: after
// removing 1, the former 2 is 1.
std::string HeapModel::deallocate(size_t which) {
    Block& block = blocks_[which];
    int32_t handle = block.handle;
    bool ok = heap_deallocate(&heap_, &handle);
    if (block.data != nullptr) return ok ? "a locked block was deallocated\n" : "";
    if (!ok) return "an unlocked block did not deallocate\n";
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(which));
    return "";
}

// Heap locks don't nest, so a second lock must be refused. The address goes to a local first,
// which keeps the recorded one unchanged in that case.
std::string HeapModel::lock(size_t which) {
    Block& block = blocks_[which];
    unsigned char* data = nullptr;
    bool ok = heap_lock(&heap_, block.handle, &data);
    if (block.data != nullptr) return ok ? "a locked block locked again\n" : "";
    if (!ok) return "an unlocked block did not lock\n";
    block.data = data;
    return "";
}

std::string HeapModel::unlock(size_t which) {
    Block& block = blocks_[which];
    bool ok = heap_unlock(&heap_, block.handle);
    if (block.data == nullptr) return ok ? "an unlocked block unlocked again\n" : "";
    if (!ok) return "a locked block did not unlock\n";
    block.data = nullptr;
    return "";
}

std::string HeapModel::check() const {
    std::ostringstream out;
    out << heap_check(heap_);
    for (const Block& block : blocks_) {
        // The address is read from the slot instead of by locking, so the check leaves the heap's
        // state as it was and also works on locked blocks.
        const HeapHandle& slot = heap_.handles[block.handle];
        const unsigned char* data = slot.block + kHeapBlockHeaderSize;
        if (block.data != nullptr && block.data != data)
            out << "locked block " << block.handle << " moved\n";
        if (!has_pattern(data, block.size, block.seed))
            out << "block " << block.handle << " lost its data\n";
    }
    return out.str();
}
