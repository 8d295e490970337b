// Invariant checks for the movable-block heap and the keyed cache, and a model
// that drives a heap while remembering what every block must hold. Used by the
// heap and cache tests and by their fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory/cache.h"
#include "platform/memory/heap.h"

// Problems found in the heap's structure, one per line; empty when sound:
// the blocks tile the area, guards hold, every handle and block agree, and
// the counters add up.
std::string heap_check(const Heap& heap);

// The same for a cache: entries sorted by key, the used bytes add up, locked
// entries' data addresses are their heap blocks', plus heap_check.
std::string cache_check(const Cache& cache);

// The byte an item's pattern holds at an offset.
inline unsigned char pattern_byte(uint32_t seed, int64_t offset) {
    return static_cast<unsigned char>(seed * 131u + static_cast<uint32_t>(offset) * 7u + 1u);
}
void fill_pattern(unsigned char* data, int32_t size, uint32_t seed);
bool has_pattern(const unsigned char* data, int32_t size, uint32_t seed);

class HeapModel {
  public:
    explicit HeapModel(int32_t size);
    ~HeapModel();
    HeapModel(const HeapModel&) = delete;
    HeapModel& operator=(const HeapModel&) = delete;

    bool ready() const { return ready_; }
    Heap& heap() { return heap_; }
    size_t live() const { return blocks_.size(); }
    int32_t handle(size_t which) const { return blocks_[which].handle; }
    bool locked(size_t which) const { return blocks_[which].data != nullptr; }

    // Each operation returns an empty text when the heap answered as the model
    // expects (and, for an allocation, the block got its pattern).
    std::string allocate(int32_t size, int32_t no_system, bool* made = nullptr);
    std::string deallocate(size_t which);
    std::string lock(size_t which);
    std::string unlock(size_t which);

    // heap_check plus: every block's data still holds its pattern, every locked
    // block is where it was when locked.
    std::string check() const;

  private:
    struct Block {
        int32_t handle;
        int32_t size;
        uint32_t seed;
        unsigned char* data;  // while locked
    };
    Heap heap_{};
    bool ready_ = false;
    uint32_t next_seed_ = 1;
    std::vector<Block> blocks_;
};

// Bytes from a seeded generator, for the sequence runners in tests.
std::vector<uint8_t> seeded_bytes(uint32_t seed, size_t count);

// Interpret bytes as a sequence of operations (allocate, deallocate, lock,
// unlock for the heap; lock, unlock, flush for a cache over a made-up item
// source) and check the invariants after every check_every-th step and at
// the end (each operation's own result is checked every time). Return the
// first problem found, naming the step; empty when none.
std::string heap_run_ops(const uint8_t* data, size_t size, int check_every = 1);
std::string cache_run_ops(const uint8_t* data, size_t size, int check_every = 1);
