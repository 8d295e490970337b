#include "platform/memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support/debug_capture.h"
#include "support/heap_model.h"

namespace {

HeapBlockHeader header_of(const Heap& heap, int32_t handle) {
    HeapBlockHeader header;
    std::memcpy(&header, heap.handles[handle].block, sizeof(header));
    return header;
}

// Size to give heap_init so that the area holds one free block of `data` bytes.
int32_t heap_size_for_free_block(int32_t data) {
    return data + kHeapBlockOverhead;
}

TEST(Heap, FreshHeapIsOneFreeBlockOverTheWholeArea) {
    Heap heap;
    ASSERT_TRUE(heap_init(&heap, 10240));
    EXPECT_EQ(heap.size, 10250);
    EXPECT_EQ(heap.free_blocks, 1);
    EXPECT_EQ(heap.free_size, 10230);
    EXPECT_EQ(heap.handle_count, 64);
    EXPECT_EQ(heap_check(heap), "");
    EXPECT_TRUE(heap_destroy(&heap));
    EXPECT_EQ(heap.data, nullptr);
    EXPECT_EQ(heap.handles, nullptr);
}

TEST(Heap, SizesThatCannotHoldAnAreaAreRefused) {
    for (int32_t size : {0, -1, 19, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::max() - 1000}) {
        Heap heap;
        EXPECT_FALSE(heap_init(&heap, size)) << size;
    }
    EXPECT_FALSE(heap_init(nullptr, 1000));
    Heap heap;
    ASSERT_TRUE(heap_init(&heap, 20));  // room for one empty free block
    EXPECT_EQ(heap.free_size, 0);
    heap_destroy(&heap);
}

TEST(Heap, AllocationSplitsOnlyWhenMoreThan148BytesAreLeft) {
    struct Case {
        int32_t free_data;
        int32_t request;
        int32_t block_size;
        int32_t free_blocks;
        int32_t free_size;
    };
    const Case cases[] = {
        {248, 100, 248, 0, 0},    // 148 left over: the block takes all of it
        {249, 100, 100, 1, 129},  // 149 left over: split
        {100, 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free_data);
        Heap heap;
        ASSERT_TRUE(heap_init(&heap, heap_size_for_free_block(c.free_data)));
        ASSERT_EQ(heap.free_size, c.free_data);
        int32_t handle = -1;
        ASSERT_TRUE(heap_allocate(&heap, &handle, c.request, 1));
        EXPECT_EQ(header_of(heap, handle).size, c.block_size);
        EXPECT_EQ(heap.moveable_size, c.block_size);
        EXPECT_EQ(heap.free_blocks, c.free_blocks);
        EXPECT_EQ(heap.free_size, c.free_size);
        EXPECT_EQ(heap_check(heap), "");
        heap_destroy(&heap);
    }
}

TEST(Heap, BadArgumentsFailWithoutTouchingTheHeap) {
    HeapModel model(4096);
    ASSERT_TRUE(model.ready());
    Heap& heap = model.heap();
    int32_t handle = -1;
    EXPECT_FALSE(heap_allocate(&heap, &handle, 0, 0));
    EXPECT_FALSE(heap_allocate(&heap, &handle, -5, 0));
    EXPECT_FALSE(heap_allocate(&heap, nullptr, 10, 0));
    EXPECT_FALSE(heap_allocate(nullptr, &handle, 10, 0));
    EXPECT_FALSE(heap_allocate(&heap, &handle, std::numeric_limits<int32_t>::max(), 0));

    DebugCapture capture;
    unsigned char* data = nullptr;
    for (int32_t bad : {-1, 0, 63, 64, 100000}) {  // no block was handed out yet
        handle = bad;
        EXPECT_FALSE(heap_lock(&heap, bad, &data)) << bad;
        EXPECT_FALSE(heap_unlock(&heap, bad)) << bad;
        EXPECT_FALSE(heap_deallocate(&heap, &handle)) << bad;
    }
    EXPECT_TRUE(capture.contains("Heap Error: Could not deallocate block.\n"));
    EXPECT_TRUE(capture.contains("Heap Error: Could not unlock block.\n"));
    EXPECT_TRUE(capture.contains("Heap Error: Could not lock block"));
    EXPECT_EQ(model.check(), "");
}

TEST(Heap, LockStatesAreEnforced) {
    HeapModel model(4096);
    ASSERT_EQ(model.allocate(100, 1), "");
    DebugCapture capture;
    ASSERT_EQ(model.lock(0), "");
    EXPECT_EQ(model.heap().locked_blocks, 1);
    EXPECT_EQ(model.heap().locked_size, 100);
    EXPECT_EQ(model.lock(0), "");  // the model expects the second lock to fail
    EXPECT_TRUE(capture.contains("Heap Error: Attempt to lock a previously locked block."));
    EXPECT_EQ(model.deallocate(0), "");  // refused while locked
    EXPECT_TRUE(capture.contains("Heap Error: Attempt to deallocate locked block.\n"));
    EXPECT_EQ(model.live(), 1u);
    EXPECT_EQ(model.unlock(0), "");
    EXPECT_EQ(model.unlock(0), "");  // refused: not locked
    EXPECT_TRUE(capture.contains("Heap Error: Attempt to unlock a previously unlocked block.\n"));
    EXPECT_EQ(model.check(), "");
    EXPECT_EQ(model.deallocate(0), "");
    EXPECT_EQ(model.live(), 0u);
    EXPECT_EQ(model.check(), "");
}

TEST(Heap, FreeNeighboursMergeAtTheNextSearch) {
    HeapModel model(4096);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(model.allocate(200, 1), "");
    ASSERT_EQ(model.deallocate(0), "");
    ASSERT_EQ(model.deallocate(0), "");
    EXPECT_EQ(model.heap().free_blocks, 3);  // two freed blocks and the tail
    EXPECT_EQ(model.check(), "");
    ASSERT_EQ(model.allocate(410, 1), "");  // needs both freed blocks merged
    EXPECT_EQ(model.heap().free_blocks, 1);
    EXPECT_EQ(model.heap().handles[model.handle(1)].block, model.heap().data);
    EXPECT_EQ(model.check(), "");
}

// Lays out free(100), moveable(50), free(100), locked(10), then a last block of
// `spare` bytes that is freed too, and the rest of the area locked.
class Compaction : public ::testing::Test {
  protected:
    void lay_out(int32_t spare) {
        for (int32_t size : {100, 50, 100, 10, spare}) ASSERT_EQ(model.allocate(size, 1), "");
        ASSERT_EQ(model.heap().free_blocks, 1);
        ASSERT_EQ(model.allocate(model.heap().free_size, 1), "");
        ASSERT_EQ(model.heap().free_blocks, 0);
        ASSERT_EQ(model.lock(3), "");
        ASSERT_EQ(model.lock(5), "");
        ASSERT_EQ(model.deallocate(4), "");
        ASSERT_EQ(model.deallocate(2), "");
        ASSERT_EQ(model.deallocate(0), "");
        moveable = model.handle(0);  // the 50-byte block
        ASSERT_EQ(model.check(), "");
    }

    HeapModel model{2000};
    int32_t moveable = -1;
};

TEST_F(Compaction, MovesTheMoveableBlockOutOfTheRun) {
    lay_out(60);
    Heap& heap = model.heap();
    unsigned char* run_start = heap.data;
    bool made = false;
    ASSERT_EQ(model.allocate(200, 1, &made), "");
    ASSERT_TRUE(made);
    EXPECT_EQ(heap.handles[model.handle(model.live() - 1)].block, run_start);
    // The 50-byte block took the 60-byte hole whole: 10 bytes are too few to split.
    HeapBlockHeader moved = header_of(heap, moveable);
    EXPECT_EQ(moved.size, 60);
    EXPECT_GT(heap.handles[moveable].block, run_start + 310);
    EXPECT_EQ(heap.system_blocks, 0);
    EXPECT_EQ(model.check(), "");  // the locked blocks and the moved one kept their data
}

TEST_F(Compaction, WithoutRoomOutsideTheRunFallsBackToASystemBlock) {
    lay_out(40);
    bool made = true;
    ASSERT_EQ(model.allocate(200, 1, &made), "");
    EXPECT_FALSE(made);
    EXPECT_EQ(model.check(), "");

    DebugCapture capture;
    ASSERT_EQ(model.allocate(200, 0, &made), "");
    EXPECT_TRUE(made);
    EXPECT_TRUE(capture.contains("Allocating block from system memory...\n"));
    EXPECT_TRUE(capture.contains("[Heap]\nTotal free blocks: 3\n"));
    EXPECT_EQ(model.heap().system_blocks, 1);
    EXPECT_EQ(model.heap().system_size, 200);
    size_t system = model.live() - 1;
    ASSERT_EQ(model.lock(system), "");
    EXPECT_EQ(model.heap().handles[model.handle(system)].state, kHeapStateLockedSystem);
    EXPECT_EQ(model.heap().locked_blocks, 2);  // a system block's lock changes no counter
    EXPECT_EQ(model.check(), "");
    ASSERT_EQ(model.unlock(system), "");
    ASSERT_EQ(model.deallocate(system), "");
    EXPECT_EQ(model.heap().system_blocks, 0);
    EXPECT_EQ(model.check(), "");
}

// Two free blocks, enough bytes in all but none big enough, and nothing
// moveable: no compaction is tried; the request fails, or comes from system
// memory when that is allowed.
TEST(Heap, TooFewLooseBlocksToCompactGoStraightToTheFallback) {
    HeapModel model(1000);
    for (int32_t size : {100, 10, 100}) ASSERT_EQ(model.allocate(size, 1), "");
    ASSERT_EQ(model.allocate(model.heap().free_size, 1), "");
    ASSERT_EQ(model.lock(1), "");
    ASSERT_EQ(model.lock(3), "");
    ASSERT_EQ(model.deallocate(2), "");
    ASSERT_EQ(model.deallocate(0), "");  // free(100), locked(10), free(100), locked(rest)
    DebugCapture capture;
    bool made = true;
    ASSERT_EQ(model.allocate(150, 1, &made), "");
    EXPECT_FALSE(made);
    EXPECT_TRUE(capture.contains("<[couldn't build moveable list]>\n"));
    EXPECT_TRUE(capture.contains("Heap Warning: Could not allocate block of 150 bytes.\n"));
    ASSERT_EQ(model.allocate(150, 0, &made), "");
    EXPECT_TRUE(made);
    EXPECT_EQ(model.heap().system_blocks, 1);
    EXPECT_EQ(model.check(), "");
}

// Two runs between locked blocks:
//   [free 100][moveable 60][free 100][locked 10][free 130][moveable 110][locked rest]
// The second run holds fewer bytes and is tried first, but its 110-byte block
// fits in no free block outside it; the first run's 60-byte block moves into
// the 130-byte hole (keeping all of it: 70 bytes are too few to split) and the
// new block takes the first run's whole span.
TEST(Heap, CompactionTakesTheSmallestRunWhoseBlocksCanAllMove) {
    HeapModel model(2000);
    for (int32_t size : {100, 60, 100, 10, 130, 110}) ASSERT_EQ(model.allocate(size, 1), "");
    ASSERT_EQ(model.allocate(model.heap().free_size, 1), "");
    ASSERT_EQ(model.lock(3), "");
    ASSERT_EQ(model.lock(6), "");
    ASSERT_EQ(model.deallocate(4), "");
    ASSERT_EQ(model.deallocate(2), "");
    ASSERT_EQ(model.deallocate(0), "");
    const int32_t small = model.handle(0);  // the 60-byte block
    const int32_t large = model.handle(2);  // the 110-byte block
    Heap& heap = model.heap();
    unsigned char* const large_at = heap.handles[large].block;
    ASSERT_EQ(model.check(), "");

    bool made = false;
    ASSERT_EQ(model.allocate(250, 1, &made), "");
    ASSERT_TRUE(made);
    const int32_t added = model.handle(model.live() - 1);
    EXPECT_EQ(heap.handles[added].block, heap.data);
    EXPECT_EQ(header_of(heap, added).size, 300) << "the span of three blocks less one overhead";
    constexpr ptrdiff_t kHoleOffset = (100 + 20) + (60 + 20) + (100 + 20) + (10 + 20);
    EXPECT_EQ(heap.handles[small].block, heap.data + kHoleOffset);
    EXPECT_EQ(header_of(heap, small).size, 130);
    EXPECT_EQ(heap.handles[large].block, large_at) << "the run that could not be cleared stays";
    EXPECT_EQ(heap.system_blocks, 0);
    EXPECT_EQ(model.check(), "");
}

TEST(Heap, DestroyFreesUnlockedSystemBlocks) {
    Heap heap;
    ASSERT_TRUE(heap_init(&heap, 256));
    int32_t handles[3];
    for (int32_t& handle : handles) ASSERT_TRUE(heap_allocate(&heap, &handle, 1000, 0));
    EXPECT_EQ(heap.system_blocks, 3);
    EXPECT_EQ(heap_check(heap), "");
    // The leak checker reports any block left behind.
    EXPECT_TRUE(heap_destroy(&heap));
    EXPECT_FALSE(heap_destroy(nullptr));
    EXPECT_TRUE(heap_destroy(&heap));  // a zeroed record destroys quietly
}

// A system block whose size word was overwritten: lock reports a bad guard
// end and fails instead of reading a footer far outside the block.
TEST(Heap, StompedSizeOfASystemBlockFailsTheLock) {
    Heap heap;
    ASSERT_TRUE(heap_init(&heap, 256));
    int32_t handle = -1;
    ASSERT_TRUE(heap_allocate(&heap, &handle, 1000, 0));
    ASSERT_EQ(heap.handles[handle].state, kHeapStateSystem);
    unsigned char* block = heap.handles[handle].block;
    int32_t size = 0;
    std::memcpy(&size, block + 4, 4);
    for (int32_t stomped : {0x7FFFFF00, 1000 + 64, -5}) {
        SCOPED_TRACE(stomped);
        std::memcpy(block + 4, &stomped, 4);
        DebugCapture capture;
        unsigned char* data = nullptr;
        EXPECT_FALSE(heap_lock(&heap, handle, &data));
        EXPECT_TRUE(capture.contains("Heap Error: Bad guard end detected during lock.\n"));
    }
    std::memcpy(block + 4, &size, 4);
    EXPECT_TRUE(heap_deallocate(&heap, &handle));
    EXPECT_TRUE(heap_destroy(&heap));
}

TEST(Heap, HandleTableGrowsBy64) {
    HeapModel model(100000);
    for (int i = 0; i < 65; ++i) ASSERT_EQ(model.allocate(8, 1), "");
    EXPECT_EQ(model.heap().handle_count, 128);
    EXPECT_EQ(model.check(), "");
    ASSERT_EQ(model.deallocate(10), "");
    ASSERT_EQ(model.allocate(8, 1), "");
    EXPECT_EQ(model.handle(model.live() - 1), 10);  // the first unused slot is reused
}

TEST(Heap, DamagedGuardsAreReported) {
    HeapModel model(4096);
    ASSERT_EQ(model.allocate(32, 1), "");
    ASSERT_EQ(model.allocate(32, 1), "");
    Heap& heap = model.heap();
    unsigned char* block = heap.handles[model.handle(0)].block;
    block[kHeapBlockHeaderSize + 32] ^= 0xFF;  // first footer byte

    DebugCapture capture;
    unsigned char* data = nullptr;
    EXPECT_FALSE(heap_lock(&heap, model.handle(0), &data));
    EXPECT_TRUE(capture.contains("Heap Error: Bad guard end detected during lock.\n"));

    block[0] ^= 0xFF;  // header guard
    int32_t handle = model.handle(0);
    EXPECT_TRUE(heap_deallocate(&heap, &handle));  // reported, and freed all the same
    EXPECT_TRUE(capture.contains("Heap Error: Bad guard begin detected during deallocate.\n"));
    EXPECT_TRUE(capture.contains("Heap Error: Bad guard end detected during deallocate.\n"));
    EXPECT_EQ(heap.free_blocks, 2);
}

TEST(Heap, DamagedBlockSizeIsNotFollowedOutOfTheArea) {
    HeapModel model(4096);
    ASSERT_EQ(model.allocate(32, 1), "");
    Heap& heap = model.heap();
    unsigned char* block = heap.handles[model.handle(0)].block;
    int32_t wild = 0x7FFFFF00;
    std::memcpy(block + 4, &wild, sizeof(wild));

    DebugCapture capture;
    unsigned char* data = nullptr;
    EXPECT_FALSE(heap_lock(&heap, model.handle(0), &data));
    EXPECT_TRUE(capture.contains("Heap Error: Bad guard end detected during lock.\n"));
    EXPECT_FALSE(heap_unlock(&heap, model.handle(0)));
    EXPECT_TRUE(capture.contains("Heap Error: Bad guard end detected during unlock.\n"));
}

// Long random sequences with the invariants checked after every step: blocks
// tile the area, counters add up, guards hold, locked data stays in place and
// every block keeps its contents through compaction.
// The full invariant check walks every block, so it runs every fourth step
// (and after the last): a broken invariant stays broken until it is seen.
TEST(Heap, RandomSequencesKeepTheInvariants) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::vector<uint8_t> bytes = seeded_bytes(seed, 6000);
        EXPECT_EQ(heap_run_ops(bytes.data(), bytes.size(), 4), "") << "seed " << seed;
    }
}

}  // namespace
