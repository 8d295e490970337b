/*
 * Hands out blocks of one large area by handle instead of by address, so that unlocked blocks can
 * be moved to gather free space. An allocation merges free neighbours and takes the smallest free
 * block that fits; failing that, it empties a run of adjacent blocks by moving its contents
 * elsewhere, and last it may use system memory. Callers lock a handle to get an address and unlock
 * it so that the block may move again. Handle slots, block headers, the free list and the counters
 * describe the same state, so each operation must update them together.
 */
#include "platform/memory/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"

namespace {

// The handle table starts with this many slots and grows by as many, so its size goes 64, 128, 192
// and so on; it does not shrink before the heap is destroyed.
constexpr int32_t kHandleStep = 64;
// An allocation splits a free block only when more than this is left over;
// compaction splits a destination when at least this much is left over.
constexpr int32_t kSplitLeftover = 148;
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
// Largest data size whose block (and system allocation) still fits a 32-bit size.
constexpr int64_t kMaxBlockData = kMaxInt32 - kHeapBlockOverhead - kMemGuardOverhead;

// Names a block by the address of its header, with its data size, which leaves out header and
// footer. It serves for the free list and also for the moveable blocks that a compaction is about
// to place.
struct FreeBlock {
    unsigned char* block;
    int32_t size;
};

}  // namespace

// Every free block of the area with its size, in no fixed order: deallocation
// adds to it, and the search merges neighbours and sorts it by size.
struct HeapIndex {
    std::vector<FreeBlock> free_list;
    // Position in `free` of the block the last search returned, or -1.
    int64_t found = -1;
    // No handle slot below this one is unused.
    int32_t first_unused = 0;
    // False once a deallocation may have put free blocks side by side. Splits
    // and compaction never do: what follows a merged free block is not free.
    bool merged = true;
};

namespace {

// A stretch of neighbouring blocks with no locked block between them, which compaction could turn
// into one free block. The data size leaves out the overhead of the blocks; run_span adds it.
struct Run {
    unsigned char* first;
    int32_t block_count;
    int32_t moveable_count;
    int64_t data_size;
};

// Scratch lists shared by every heap: made by the first heap_init and
// released by the last heap_destroy. The heap functions are not reentrant.
int32_t g_heap_count = 0;
std::vector<Run> g_runs;
std::vector<FreeBlock> g_moveable_blocks;
std::vector<int32_t> g_destinations;
std::vector<bool> g_chosen;

void reserve_scratch() {
    g_runs.reserve(64);
    g_moveable_blocks.reserve(64);
    g_destinations.reserve(64);
}

// Swapping with an empty temporary gives the storage back, whereas clear() would keep the capacity
// allocated.
void release_scratch() {
    std::vector<Run>().swap(g_runs);
    std::vector<FreeBlock>().swap(g_moveable_blocks);
    std::vector<int32_t>().swap(g_destinations);
    std::vector<bool>().swap(g_chosen);
}

// Block headers sit at arbitrary byte offsets: every access goes through memcpy.
HeapBlockHeader load_header(const unsigned char* block) {
    HeapBlockHeader header;
    std::memcpy(&header, block, sizeof(header));
    return header;
}

void store_header(unsigned char* block, const HeapBlockHeader& header) {
    std::memcpy(block, &header, sizeof(header));
}

// The footer's position follows from the size passed in, so a size taken from a header that may be
// damaged has to pass footer_intact first.
uint32_t load_footer(const unsigned char* block, int32_t size) {
    uint32_t guard;
    std::memcpy(&guard, block + kHeapBlockHeaderSize + size, sizeof(guard));
    return guard;
}

void store_footer(unsigned char* block, int32_t size) {
    std::memcpy(block + kHeapBlockHeaderSize + size, &kHeapFooterGuard, sizeof(kHeapFooterGuard));
}

// Writes a complete block, both guards included. The size is that of the data alone: the block
// covers size plus kHeapBlockOverhead bytes, and callers must have that much memory at this
// address.
void write_block(unsigned char* block, int32_t size, int32_t state, int32_t handle_index) {
    store_header(block, HeapBlockHeader{kHeapBlockGuard, size, state, handle_index});
    store_footer(block, size);
}

unsigned char* area_end(const Heap* heap) {
    return heap->data + heap->size;
}

bool in_area(const Heap* heap, const unsigned char* block) {
    return heap->data != nullptr && block >= heap->data && block < area_end(heap);
}

// True when a block of this size starting here ends inside the area.
bool fits_area(const Heap* heap, const unsigned char* block, int32_t size) {
    // Comparing against the space that remains, rather than adding the size to the address, keeps
    // a damaged huge size from overflowing. Negative sizes are refused first, which also lets
    // build_runs advance at every step.
    return size >= 0 && size <= area_end(heap) - block - kHeapBlockOverhead;
}

// The footer is only read where the recorded size keeps it inside the block's memory.
bool footer_intact(const Heap* heap, const unsigned char* block, const HeapBlockHeader& header) {
    if (header.size < 0) return false;
    if (in_area(heap, block)) {
        if (!fits_area(heap, block, header.size)) return false;
    } else if (static_cast<uint64_t>(header.size) + kHeapBlockOverhead >
               mem_guarded_capacity(block)) {
        return false;  // a system block's size word claims more than was allocated
    }
    return load_footer(block, header.size) == kHeapFooterGuard;
}

// Reports a damaged header or footer guard and a slot whose state differs from
// its block's, naming the operation. With stop_at_first only the first problem
// is reported. Returns the number of problems reported.
int report_damage(const Heap* heap, const HeapHandle& slot, const HeapBlockHeader& header,
                  const char* operation, bool stop_at_first) {
    int problems = 0;
    if (header.guard != kHeapBlockGuard) {
        debug_printf("Heap Error: Bad guard begin detected during %s.\n", operation);
        if (stop_at_first) return 1;
        problems += 1;
    }
    // The footer is checked even when the header guard was bad, so one call can report several
    // problems: with both guards damaged and the states equal the result is 2, or 1 with
    // stop_at_first.
    if (!footer_intact(heap, slot.block, header)) {
        debug_printf("Heap Error: Bad guard end detected during %s.\n", operation);
        if (stop_at_first) return 1;
        problems += 1;
    }
    if (slot.state != header.state) {
        debug_printf("Heap Error: Mismatched block states detected during %s.\n", operation);
        problems += 1;
    }
    return problems;
}

bool handle_in_use(const Heap* heap, int32_t handle) {
    return handle >= 0 && handle < heap->handle_count && heap->handles != nullptr &&
           heap->handles[handle].state != kHeapHandleUnused;
}

// The header comes by value and is written back whole, so a size the caller changed in its copy
// reaches the block here. The caller's own copy keeps its old state and handle.
void set_block_state(unsigned char* block, HeapBlockHeader header, int32_t state, int32_t handle) {
    header.state = state;
    header.handle_index = handle;
    store_header(block, header);
}

void release_slot(Heap* heap, int32_t handle) {
    heap->handles[handle] = HeapHandle{kHeapHandleUnused, nullptr};
    // Keeps the rule that no slot below first_unused is unused. With slots 0 to 4 taken, releasing
    // 2 lowers it to 2; the next allocation gets handle 2 again and moves it to 3.
    heap->index->first_unused = std::min(heap->index->first_unused, handle);
}

// Index of the first unused handle slot, growing the table by 64 when full; -1 on failure.
int32_t acquire_handle(Heap* heap) {
    for (int32_t i = heap->index->first_unused; i < heap->handle_count; ++i) {
        if (heap->handles[i].state == kHeapHandleUnused) {
            // The slot itself still reads as unused. The caller has to fill it in, or give it back
            // with release_slot, because later searches start behind it.
            heap->index->first_unused = i + 1;
            return i;
        }
    }
    // No slot was unused, so the table grows: with 64 slots the new count is 128 and the returned
    // handle is 64. Counting in 64 bits lets the size check work before anything is narrowed.
    int64_t count = static_cast<int64_t>(heap->handle_count) + kHandleStep;
    int64_t bytes = count * static_cast<int64_t>(sizeof(HeapHandle));
    if (bytes > kMaxBlockData) return -1;
    auto* grown = static_cast<HeapHandle*>(mem_realloc(heap->handles, static_cast<int32_t>(bytes)));
    if (grown == nullptr) return -1;
    for (int64_t i = heap->handle_count; i < count; ++i) {
        grown[i] = HeapHandle{kHeapHandleUnused, nullptr};
    }
    int32_t first = heap->handle_count;
    // The table may have moved, so a reference to a slot taken before this call must not be used
    // after it. The heap's fields change only once the growth has succeeded.
    heap->handles = grown;
    heap->handle_count = static_cast<int32_t>(count);
    heap->index->first_unused = first + 1;
    return first;
}

// Merges every free block with the free blocks directly behind it. Free
// neighbours are only merged here, at the search, never on deallocation.
void coalesce_free_blocks(Heap* heap) {
    if (heap->index->merged) return;
    heap->index->merged = true;
    std::vector<FreeBlock>& free_list = heap->index->free_list;
    // In address order a block's free neighbour is the next list entry, so one pass finds all of
    // them. This undoes the order by size, which the search restores afterwards.
    std::sort(free_list.begin(), free_list.end(),
              [](const FreeBlock& a, const FreeBlock& b) { return a.block < b.block; });
    size_t kept = 0;
    for (size_t i = 0; i < free_list.size(); ++i) {
        if (kept > 0) {
            FreeBlock& last = free_list[kept - 1];
            if (last.block + last.size + kHeapBlockOverhead == free_list[i].block) {
                // The second block's header and footer become data, which is why free_size grows
                // by one overhead. Neighbours of 100 and 60 bytes become one of 160 plus
                // kHeapBlockOverhead. The grown entry is compared with the next one, so longer
                // chains merge too.
                last.size += free_list[i].size + kHeapBlockOverhead;
                heap->free_blocks -= 1;
                heap->free_size += kHeapBlockOverhead;
                // Only the header needs writing: the footer of the absorbed block already sits
                // where the footer of the merged block belongs.
                store_header(last.block,
                             HeapBlockHeader{kHeapBlockGuard, last.size, kHeapStateFree, -1});
                continue;
            }
        }
        free_list[kept++] = free_list[i];
    }
    free_list.resize(kept);
}

bool by_size(const FreeBlock& a, const FreeBlock& b) {
    // Equal sizes are ordered by address, so the order is fully determined and the lowest of
    // several equally large blocks is taken first.
    return a.size != b.size ? a.size < b.size : a.block < b.block;
}

// Maximal sequences of adjacent free or moveable blocks.
void build_runs(const Heap* heap) {
    g_runs.clear();
    Run run{nullptr, 0, 0, 0};
    unsigned char* end = area_end(heap);
    for (unsigned char* block = heap->data; block < end;) {
        HeapBlockHeader header = load_header(block);
        // Without a plausible size the next header cannot be found, so the walk ends here. The
        // blocks behind this point take no part in the compaction.
        if (!fits_area(heap, block, header.size)) break;
        // The state is read from the header, not from the handle table. Locking must therefore
        // update the header as well, or a block whose address is in use could be moved.
        bool movable = header.state == kHeapStateFree || header.state == kHeapStateMoveable;
        if (movable) {
            if (run.first == nullptr) run = Run{block, 0, 0, 0};
            run.block_count += 1;
            run.moveable_count += header.state == kHeapStateMoveable ? 1 : 0;
            run.data_size += header.size;
        } else if (run.first != nullptr) {
            g_runs.push_back(run);
            run.first = nullptr;
        }
        block += header.size + kHeapBlockOverhead;
    }
    if (run.first != nullptr) g_runs.push_back(run);
}

int64_t run_span(const Run& run) {
    // Counts the overhead of every block in the run. Blocks of 100, 200 and 50 bytes span 350
    // bytes plus three overheads, and turned into one free block they offer 350 plus two.
    return run.data_size + static_cast<int64_t>(kHeapBlockOverhead) * run.block_count;
}

// Chooses, for every moveable block of the run (smallest first), the first free
// block of the size-sorted list that is large enough, lies outside the run and
// is not taken yet. False when some block cannot be placed.
bool place_run(const std::vector<FreeBlock>& free_list, const Run& run) {
    // Only plans and changes no block, so a run that fails can be dropped and the next one tried.
    // On success g_destinations[i] is the free list index for g_moveable_blocks[i].
    g_moveable_blocks.clear();
    unsigned char* block = run.first;
    for (int32_t i = 0; i < run.block_count; ++i) {
        HeapBlockHeader header = load_header(block);
        if (header.state == kHeapStateMoveable) g_moveable_blocks.push_back({block, header.size});
        block += header.size + kHeapBlockOverhead;
    }
    std::sort(g_moveable_blocks.begin(), g_moveable_blocks.end(), by_size);

    unsigned char* span_end = run.first + run_span(run);
    g_chosen.assign(free_list.size(), false);
    g_destinations.clear();
    for (const FreeBlock& moving : g_moveable_blocks) {
        // The back of the list is the largest free block, as the search sorted the list by size
        // before compacting. If that is too small, no other can do.
        if (free_list.empty() || moving.size > free_list.back().size) return false;
        auto it = std::lower_bound(
            free_list.begin(), free_list.end(), moving.size,
            [](const FreeBlock& candidate, int32_t size) { return candidate.size < size; });
        int32_t chosen = -1;
        for (auto index = it - free_list.begin(); index < static_cast<int64_t>(free_list.size());
             ++index) {
            const FreeBlock& candidate = free_list[index];
            // A free block inside the run is part of the space being emptied, so data moved there
            // would be lost when the span becomes one free block.
            bool inside = candidate.block >= run.first && candidate.block < span_end;
            if (!inside && !g_chosen[index]) {
                chosen = static_cast<int32_t>(index);
                break;
            }
        }
        if (chosen < 0) return false;
        // Each destination takes one block, even when it has room for more. Blocks of 50 and 90
        // bytes with free blocks of 60 and 100 outside the run go to 60 and 100.
        g_chosen[chosen] = true;
        g_destinations.push_back(chosen);
    }
    return true;
}

// Copies each moveable block of the run over its chosen free block, then turns
// the run's span into one free block.
unsigned char* move_run(Heap* heap, const Run& run) {
    std::vector<FreeBlock>& free_list = heap->index->free_list;
    for (size_t i = 0; i < g_moveable_blocks.size(); ++i) {
        const FreeBlock& moving = g_moveable_blocks[i];
        FreeBlock& target = free_list[g_destinations[i]];
        // Copies header, data and footer together, so the block arrives with its state and handle
        // index. The ranges cannot overlap, since destinations lie outside the run.
        std::memcpy(target.block, moving.block,
                    static_cast<size_t>(moving.size) + kHeapBlockOverhead);
        HeapBlockHeader header = load_header(target.block);
        // The handle now leads to the new place. Owners keep their handle, and no address handed
        // out by heap_lock is affected, because locked blocks are not part of a run.
        heap->handles[header.handle_index].block = target.block;
        int32_t rest = target.size - moving.size;
        // Moving 100 bytes into a free block of 300 leaves 200, enough to split off a free block
        // of 200 minus the overhead. Into one of 180 it leaves 80, so the moved block grows to 180
        // bytes instead.
        if (rest >= kSplitLeftover) {
            unsigned char* split = target.block + moving.size + kHeapBlockOverhead;
            write_block(split, rest - kHeapBlockOverhead, kHeapStateFree, -1);
            // The remainder takes over the list entry of its destination. Adding or removing
            // entries within this loop would shift the indices in g_destinations.
            target = FreeBlock{split, rest - kHeapBlockOverhead};
            heap->free_blocks += 1;
            heap->free_size -= kHeapBlockOverhead;
            continue;
        }
        if (rest > 0) {
            // The copied footer sits behind the old data size. The enlarged block needs a new one
            // at its real end, or the next guard check would report damage.
            header.size = target.size;
            store_header(target.block, header);
            store_footer(target.block, header.size);
            heap->free_size -= rest;
            heap->moveable_size += rest;
        }
        target.block = nullptr;  // taken whole
    }
    auto span = static_cast<int32_t>(run_span(run));
    unsigned char* span_end = run.first + span;
    // Drops the destinations that were used up and the free blocks inside the run, since the
    // single block written next covers the whole span.
    std::erase_if(free_list, [&](const FreeBlock& entry) {
        return entry.block == nullptr || (entry.block >= run.first && entry.block < span_end);
    });
    write_block(run.first, span - kHeapBlockOverhead, kHeapStateFree, -1);
    free_list.push_back(FreeBlock{run.first, span - kHeapBlockOverhead});
    heap->index->found = static_cast<int64_t>(free_list.size()) - 1;
    // Every block of the run costs one free block: a free one vanishes into the span, a moveable
    // one used up a destination. With two moveable and one free block the count changes by 1 - 3 =
    // -2; splits were added above.
    heap->free_blocks += 1 - run.block_count;
    // The moved data leaves the destinations and reappears as free space in the run, so it cancels
    // out. What remains is the overhead of all blocks but one.
    heap->free_size += kHeapBlockOverhead * (run.block_count - 1);
    return run.first;
}

// Compacts the cheapest run (smallest total data) that can take the request.
unsigned char* compact(Heap* heap, int32_t size) {
    build_runs(heap);
    // Trying the run with the least data first keeps the copying small; the address settles ties.
    std::sort(g_runs.begin(), g_runs.end(), [](const Run& a, const Run& b) {
        return a.data_size != b.data_size ? a.data_size < b.data_size : a.first < b.first;
    });
    for (const Run& run : g_runs) {
        // The finished block keeps one header and footer of its own, so the span has to hold the
        // request and one overhead.
        if (run_span(run) - kHeapBlockOverhead < size) continue;
        if (place_run(heap->index->free_list, run)) return move_run(heap, run);
    }
    return nullptr;
}

void print_heap_stats(const Heap* heap) {
    // Avoids building the text when nobody would receive it.
    if (debug_get_sink() == nullptr) return;
    char text[512];
    std::snprintf(text, sizeof(text),
                  "[Heap]\nTotal free blocks: %d\nTotal free size: %d\nTotal moveable blocks: "
                  "%d\nTotal moveable size: %d\nTotal locked blocks: %d\nTotal locked size: "
                  "%d\nTotal system blocks: %d\nTotal system size: %d\nTotal handles: %d\nTotal "
                  "heaps: %d",
                  heap->free_blocks, heap->free_size, heap->moveable_blocks, heap->moveable_size,
                  heap->locked_blocks, heap->locked_size, heap->system_blocks, heap->system_size,
                  heap->handle_count, g_heap_count);
    debug_printf("\n%s\n", text);
}

unsigned char* allocate_system_block(int32_t size) {
    debug_printf("Allocating block from system memory...\n");
    // The sum cannot overflow, because heap_find_free_block refuses sizes above kMaxBlockData,
    // which already leaves room for both kinds of overhead.
    auto* block = static_cast<unsigned char*>(internal_malloc(size + kHeapBlockOverhead));
    if (block == nullptr) {
        debug_printf("fatal error: internal_malloc() failed in heap_find_free_block()!\n");
        return nullptr;
    }
    // No handle exists yet, hence -1; heap_allocate enters the index once it has one.
    write_block(block, size, kHeapStateSystem, -1);
    return block;
}

// The free list's entry of a free block, usually the one the search just returned.
FreeBlock& listed_free_block(Heap* heap, const unsigned char* block) {
    std::vector<FreeBlock>& free_list = heap->index->free_list;
    int64_t found = heap->index->found;
    if (found >= 0 && found < static_cast<int64_t>(free_list.size()) &&
        free_list[found].block == block) {
        return free_list[found];
    }
    // The block must be in the list, as the result is dereferenced unchecked. That holds between a
    // successful search of the area and the moment the block is taken.
    return *std::find_if(free_list.begin(), free_list.end(),
                         [block](const FreeBlock& entry) { return entry.block == block; });
}

bool allocate_failed(int32_t size) {
    debug_printf("Heap Warning: Could not allocate block of %d bytes.\n", size);
    return false;
}

}  // namespace

bool heap_init(Heap* heap, int32_t size) {
    if (heap == nullptr) return false;
    // Adds one byte per 1024 to the size asked for: 1048576 bytes become 1049600. The sum is made
    // in 64 bits, so sizes near the 32-bit limit are refused below instead of wrapping.
    int64_t area = static_cast<int64_t>(size) + size / 1024;
    if (size < 0 || area < kHeapBlockOverhead || area > kMaxInt32 - kMemGuardOverhead) {
        debug_printf("Heap Error: Could not initialize heap of %d bytes.\n", size);
        return false;
    }
    if (g_heap_count == 0) reserve_scratch();

    *heap = Heap{};
    heap->handles = static_cast<HeapHandle*>(
        internal_malloc(kHandleStep * static_cast<int32_t>(sizeof(HeapHandle))));
    if (heap->handles == nullptr) {
        debug_printf("Heap Error : Could not initialize handles.\n");
        return false;
    }
    heap->data = static_cast<unsigned char*>(internal_malloc(static_cast<int32_t>(area)));
    heap->index = new (std::nothrow) HeapIndex;
    if (heap->data == nullptr || heap->index == nullptr) {
        mem_free(heap->handles);
        mem_free(heap->data);
        delete heap->index;
        *heap = Heap{};
        return false;
    }
    for (int32_t i = 0; i < kHandleStep; ++i)
        heap->handles[i] = HeapHandle{kHeapHandleUnused, nullptr};
    heap->handle_count = kHandleStep;
    heap->size = static_cast<int32_t>(area);
    // The area starts as one free block that spans all of it, so the walk in build_runs can step
    // from header to header right to the end.
    write_block(heap->data, heap->size - kHeapBlockOverhead, kHeapStateFree, -1);
    heap->free_blocks = 1;
    heap->free_size = heap->size - kHeapBlockOverhead;
    heap->index->free_list.push_back(FreeBlock{heap->data, heap->free_size});
    g_heap_count += 1;
    return true;
}

bool heap_destroy(Heap* heap) {
    if (heap == nullptr) return false;
    bool live = heap->data != nullptr;
    for (int32_t i = 0; i < heap->handle_count; ++i) {
        if (heap->handles[i].state == kHeapStateSystem) mem_free(heap->handles[i].block);
    }
    mem_free(heap->handles);
    mem_free(heap->data);
    delete heap->index;
    *heap = Heap{};
    // A record that was never set up (or is destroyed twice) does not count.
    if (live) {
        g_heap_count -= 1;
        if (g_heap_count == 0) release_scratch();
    }
    return true;
}

bool heap_find_free_block(Heap* heap, int32_t size, unsigned char** block, int32_t no_system) {
    // Does not take the block it finds: a block of the area stays free and listed until
    // heap_allocate claims it. A system block, by contrast, belongs to the caller at once.
    if (heap == nullptr || heap->index == nullptr || block == nullptr || size <= 0 ||
        size > kMaxBlockData) {
        return false;
    }
    std::vector<FreeBlock>& free_list = heap->index->free_list;
    heap->index->found = -1;
    if (heap->free_blocks > 0) {
        // Has to come before the size test, since merging adds overhead bytes to free_size and may
        // make the request fit.
        coalesce_free_blocks(heap);
        if (size <= heap->free_size) {
            std::sort(free_list.begin(), free_list.end(), by_size);
            if (!free_list.empty() && free_list.back().size >= size) {
                // The first block that is large enough is also the smallest such block, which
                // spares the large ones. For 120 bytes and free blocks of 50, 130 and 400 it picks
                // 130.
                auto it = std::lower_bound(free_list.begin(), free_list.end(), size,
                                           [](const FreeBlock& candidate, int32_t wanted) {
                                               return candidate.size < wanted;
                                           });
                heap->index->found = it - free_list.begin();
                *block = it->block;
                return true;
            }
            // With so few blocks no move can help. Free blocks alone are each too small, and a
            // moveable block whose space would do needs a free block at least as large as itself,
            // which would have held the request.
            if (heap->moveable_blocks + heap->free_blocks <= 2) {
                debug_printf("<[couldn't build moveable list]>\n");
            } else if (unsigned char* run = compact(heap, size); run != nullptr) {
                *block = run;
                return true;
            }
        }
    }
    print_heap_stats(heap);
    // Only the value 1 forbids system memory; heap_allocate maps every other value to 0.
    if (no_system == 1) return false;
    unsigned char* system = allocate_system_block(size);
    if (system == nullptr) return false;
    *block = system;
    return true;
}

bool heap_allocate(Heap* heap, int32_t* handle, int32_t size, int32_t no_system) {
    if (heap == nullptr || heap->index == nullptr || handle == nullptr || size <= 0) return false;
    if (size > kMaxBlockData) return allocate_failed(size);

    unsigned char* block = nullptr;
    if (!heap_find_free_block(heap, size, &block, no_system == 1 ? 1 : 0))
        return allocate_failed(size);

    HeapBlockHeader header = load_header(block);
    // The handle is acquired before the block is touched, so when that fails a block of the area
    // simply remains free. A system block has no owner yet and must be freed.
    int32_t index = acquire_handle(heap);
    if (index < 0) {
        debug_printf("Heap Error: Could not acquire handle for new block.\n");
        if (header.state == kHeapStateSystem) mem_free(block);
        return allocate_failed(size);
    }

    if (header.state == kHeapStateSystem) {
        set_block_state(block, header, kHeapStateSystem, index);
        heap->handles[index] = HeapHandle{kHeapStateSystem, block};
        heap->system_blocks += 1;
        heap->system_size += size;
        *handle = index;
        return true;
    }
    if (header.state != kHeapStateFree) {
        // Undoes the step that acquire_handle made, so that this unused slot is found again.
        release_slot(heap, index);
        debug_printf("Heap Error: Unknown block state during allocation.\n");
        debug_printf("Heap Error: Could not acquire handle for new block.\n");
        return allocate_failed(size);
    }

    FreeBlock& listed = listed_free_block(heap, block);
    // A request for 800 bytes from a free block of 1000 leaves 200 and splits it. A request for
    // 900 leaves only 100, so the caller's block keeps all 1000 bytes, and the counters below use
    // that size.
    if (header.size - size > kSplitLeftover) {
        unsigned char* rest = block + size + kHeapBlockOverhead;
        write_block(rest, header.size - size - kHeapBlockOverhead, kHeapStateFree, -1);
        listed = FreeBlock{rest, header.size - size - kHeapBlockOverhead};
        // Balanced by the decrement below: a split uses up one free block and creates another, so
        // the count ends unchanged.
        heap->free_blocks += 1;
        heap->free_size -= kHeapBlockOverhead;
        header.size = size;
        store_footer(block, size);
    } else {
        // Removes the entry by putting the last one in its place, without shifting the rest. The
        // order by size is lost, but each search sorts again.
        listed = heap->index->free_list.back();
        heap->index->free_list.pop_back();
    }
    heap->index->found = -1;
    set_block_state(block, header, kHeapStateMoveable, index);
    heap->handles[index] = HeapHandle{kHeapStateMoveable, block};
    heap->free_size -= header.size;
    heap->free_blocks -= 1;
    heap->moveable_blocks += 1;
    heap->moveable_size += header.size;
    *handle = index;
    return true;
}

bool heap_deallocate(Heap* heap, int32_t* handle) {
    if (heap == nullptr || handle == nullptr || !handle_in_use(heap, *handle)) {
        debug_printf("Heap Error: Could not deallocate block.\n");
        return false;
    }
    HeapHandle& slot = heap->handles[*handle];
    unsigned char* block = slot.block;
    HeapBlockHeader header = load_header(block);
    // Damage is only reported here, and the block is still released according to the state in its
    // handle slot.
    report_damage(heap, slot, header, "deallocate", false);

    // Someone may still use the address of a locked block, so the call fails and changes nothing.
    // It has to be unlocked first.
    if ((slot.state & kHeapLockBit) != 0) {
        debug_printf("Heap Error: Attempt to deallocate locked block.\n");
        return false;
    }
    if (slot.state == kHeapStateMoveable) {
        // The size and footer stay valid, so changing the state is enough to make this a free
        // block. Joining it to free neighbours waits for the next search, which the cleared flag
        // below tells to do so.
        set_block_state(block, header, kHeapStateFree, -1);
        heap->index->free_list.push_back(FreeBlock{block, header.size});
        heap->index->merged = false;
        heap->free_blocks += 1;
        heap->moveable_blocks -= 1;
        heap->free_size += header.size;
        heap->moveable_size -= header.size;
        release_slot(heap, *handle);
        return true;
    }
    if (slot.state == kHeapStateSystem) {
        mem_free(block);
        heap->system_blocks -= 1;
        heap->system_size -= header.size;
        release_slot(heap, *handle);
        return true;
    }
    debug_printf("Heap Error: Unknown block state during deallocation.\n");
    return false;
}

bool heap_lock(Heap* heap, int32_t handle, unsigned char** data) {
    if (heap == nullptr || data == nullptr || !handle_in_use(heap, handle)) {
        debug_printf("Heap Error: Could not lock block");
        return false;
    }
    HeapHandle& slot = heap->handles[handle];
    unsigned char* block = slot.block;
    HeapBlockHeader header = load_header(block);
    // Unlike unlocking and deallocating, locking refuses a block with any damage, so no address
    // into it is handed out.
    if (report_damage(heap, slot, header, "lock", true) > 0) return false;
    // Locks are not counted: a second one fails, and a single unlock releases the block. Users
    // that share a block have to count for themselves, as the cache does with lock_count.
    if ((slot.state & kHeapLockBit) != 0) {
        debug_printf("Heap Error: Attempt to lock a previously locked block.");
        return false;
    }
    if (slot.state == kHeapStateMoveable) {
        slot.state = kHeapStateLocked;
        heap->moveable_blocks -= 1;
        heap->locked_blocks += 1;
        heap->moveable_size -= header.size;
        heap->locked_size += header.size;
    } else if (slot.state == kHeapStateSystem) {
        // System blocks do not move, so locking one only changes its state; the locked counters
        // cover blocks of the area alone.
        slot.state = kHeapStateLockedSystem;
    } else {
        debug_printf("Heap Error: Unknown block state during lock.\n");
        return false;
    }
    // Header and slot must carry the same state: compaction reads the header, and the next
    // operation reports a difference as damage.
    set_block_state(block, header, slot.state, handle);
    *data = block + kHeapBlockHeaderSize;
    return true;
}

bool heap_unlock(Heap* heap, int32_t handle) {
    if (heap == nullptr || !handle_in_use(heap, handle)) {
        debug_printf("Heap Error: Could not unlock block.\n");
        return false;
    }
    HeapHandle& slot = heap->handles[handle];
    unsigned char* block = slot.block;
    HeapBlockHeader header = load_header(block);
    report_damage(heap, slot, header, "unlock", false);

    if (slot.state == kHeapStateLockedSystem) {
        slot.state = kHeapStateSystem;
    } else if (slot.state == kHeapStateLocked) {
        // From here on an allocation may move the block, so the address from heap_lock is no
        // longer valid; a new lock gives the current one.
        slot.state = kHeapStateMoveable;
        heap->locked_blocks -= 1;
        heap->moveable_blocks += 1;
        heap->locked_size -= header.size;
        heap->moveable_size += header.size;
    } else {
        debug_printf("Heap Error: Attempt to unlock a previously unlocked block.\n");
        debug_printf("Heap Error: Could not unlock block.\n");
        return false;
    }
    set_block_state(block, header, slot.state, handle);
    return true;
}
