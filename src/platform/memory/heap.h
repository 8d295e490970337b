// Movable-block heap: a fixed area of blocks held through integer handles.
// Unlocked blocks may be moved by any allocation to make room; a locked
// block's data stays where it is until it is unlocked. When the area cannot
// take a request even after compaction, the block can come from the general
// memory procedures instead (a system block).
//
// Blocks sit back to back at arbitrary byte offsets in the area: a header of
// four 32-bit words, the data, a 32-bit footer guard. Neither headers nor data
// addresses are aligned; read multi-byte values from block data with memcpy.
#pragma once

#include <cstdint>

constexpr uint32_t kHeapBlockGuard = 0xDEADC0DE;
constexpr uint32_t kHeapFooterGuard = 0xACDCACDC;
// Header (16 bytes) + footer guard (4 bytes).
constexpr int32_t kHeapBlockOverhead = 20;
constexpr int32_t kHeapBlockHeaderSize = 16;

// Block and handle states. The lock bit is 2.
constexpr int32_t kHeapStateFree = 0;
constexpr int32_t kHeapStateMoveable = 1;
constexpr int32_t kHeapStateLocked = 2;
constexpr int32_t kHeapStateSystem = 4;
constexpr int32_t kHeapStateLockedSystem = 6;
constexpr int32_t kHeapLockBit = 2;
// State of an unused handle slot.
constexpr int32_t kHeapHandleUnused = -1;

struct HeapBlockHeader {
    uint32_t guard;
    int32_t size;  // data bytes
    int32_t state;
    int32_t handle_index;  // -1 for a free block
};

struct HeapHandle {
    int32_t state;
    unsigned char* block;  // the block's header; follows the block when it moves
};

// The heap's own bookkeeping (its free blocks and the first unused handle),
// kept so that a search need not walk the whole area.
struct HeapIndex;

struct Heap {
    int32_t size;  // bytes of the data area
    int32_t free_blocks;
    int32_t moveable_blocks;
    int32_t locked_blocks;
    int32_t system_blocks;
    int32_t handle_count;
    int32_t free_size;
    int32_t moveable_size;
    int32_t locked_size;
    int32_t system_size;
    HeapHandle* handles;
    unsigned char* data;
    HeapIndex* index;
};

// Sets up a heap whose area holds size + size / 1024 bytes as one free block.
bool heap_init(Heap* heap, int32_t size);
// Frees the unlocked system blocks, the handle table and the area; zeroes the record.
bool heap_destroy(Heap* heap);
// A moveable block (or, unless no_system is 1, a system block) of size data bytes.
bool heap_allocate(Heap* heap, int32_t* handle, int32_t size, int32_t no_system);
// Frees an unlocked block.
bool heap_deallocate(Heap* heap, int32_t* handle);
// Locks the block and stores the address of its data, valid until the unlock.
bool heap_lock(Heap* heap, int32_t handle, unsigned char** data);
bool heap_unlock(Heap* heap, int32_t handle);
// Best-fit search with lazy merging of free neighbours, compaction of the
// cheapest run of free and moveable blocks, and the system-block fallback.
bool heap_find_free_block(Heap* heap, int32_t size, unsigned char** block, int32_t no_system);
