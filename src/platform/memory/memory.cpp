/*
 * Puts guard words around heap allocations and offers two ways to reach them: calls that return
 * null on failure and calls that end the program instead. The first group goes through a constant
 * procedure table to the guarded allocator, which seals a block when it is made or resized and
 * checks it again before resizing or freeing. The exit-on-failure group goes through three
 * replaceable pointers, which start at the C runtime and which game_mem_init redirects into the
 * first group. A guarded address lies 8 bytes inside the runtime's block, so it must go back
 * through the guarded procedures and never straight to std::free.
 */
#include "platform/memory/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <malloc.h>

#include "platform/memory/debug.h"
#include "platform/files/dict.h"

namespace {

struct MemoryProcs {
    MallocProc malloc_proc;
    ReallocProc realloc_proc;
    FreeProc free_proc;
};

// The current set never changes during a run.
constexpr MemoryProcs kCurrentProcs{mem_guarded_malloc, mem_guarded_realloc, mem_guarded_free};

// These three change together: a block obtained through one set has to be resized and freed by a
// matching set, because only guarded blocks carry the 8-byte prefix that the guarded procedures
// step back over.
ExitMallocProc g_exit_malloc = std::malloc;
ExitReallocProc g_exit_realloc = std::realloc;
ExitFreeProc g_exit_free = std::free;

using MemorySink = void (*)(const char* text);
void memory_message_stdout(const char* text) {
    std::printf("%s", text);
}
MemorySink g_memory_sink = memory_message_stdout;
char g_memory_buffer[256];

// Header guard sits 4 bytes into the block, the footer right after the caller's bytes.
constexpr size_t kHeaderSize = 8;

// Goes through memcpy because the footer follows the caller's bytes directly and so may sit at an
// unaligned address.
uint32_t load_u32(const unsigned char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void store_u32(unsigned char* at, uint32_t value) {
    std::memcpy(at, &value, sizeof(value));
}

// Writes size, header guard and footer guard; returns the caller's address.
void* seal_block(unsigned char* block, int32_t size) {
    // For size 10 the size word holds 22, the header guard is at offset 4, the caller's bytes take
    // 8 to 17 and the footer takes 18 to 21. That is why check_guards finds the footer at total -
    // 4.
    store_u32(block, static_cast<uint32_t>(size + kMemGuardOverhead));
    store_u32(block + 4, kMemHeaderGuard);
    store_u32(block + kHeaderSize + size, kMemFooterGuard);
    return block + kHeaderSize;
}

bool size_is_valid(int32_t size) {
    // The upper limit, 2147483635, keeps size + kMemGuardOverhead within int32_t for the size
    // word.
    return size > 0 && size <= std::numeric_limits<int32_t>::max() - kMemGuardOverhead;
}

// Reports damaged guards; the operation carries on either way.
void check_guards(const unsigned char* block) {
    if (load_u32(block + 4) != kMemHeaderGuard) {
        debug_printf("Memory header stomped.\n");
    }
    // The recorded total is only trusted within what the runtime really
    // handed out; a stomped size word must not send the footer test to a
    // wild address.
    const int32_t total = static_cast<int32_t>(load_u32(block));
    const size_t usable = malloc_usable_size(const_cast<unsigned char*>(block));
    // A negative total fails the first test, which also runs before the cast to size_t could turn
    // it into a huge value.
    if (total < kMemGuardOverhead || static_cast<size_t>(total) > usable) {
        debug_printf("Memory footer stomped.\n");
        return;
    }
    if (load_u32(block + total - 4) != kMemFooterGuard) {
        debug_printf("Memory footer stomped.\n");
    }
}

unsigned char* block_of(void* ptr) {
    return static_cast<unsigned char*>(ptr) - kHeaderSize;
}

// Callers go on to use their pointer without a further null test, so this must not return.
[[noreturn]] void report_and_exit(const char* operation, size_t size, const char* file, int line) {
    memory_printf("%s: Error allocating block of size %ld (%lx), %s %d\n", operation,
                  static_cast<long>(size), static_cast<unsigned long>(size), file, line);
    std::fflush(stdout);
    std::exit(1);
}

void* forward_malloc(size_t size) {
    // Refuses sizes that the int32_t cast would turn negative or cut short; the null then makes
    // the exit layer end the program.
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
    return internal_malloc(static_cast<int32_t>(size));
}

void* forward_realloc(void* ptr, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
    return mem_realloc(ptr, static_cast<int32_t>(size));
}

void forward_free(void* ptr) {
    mem_free(ptr);
}

}  // namespace

void* internal_malloc(int32_t size) {
    return kCurrentProcs.malloc_proc(size);
}

void* mem_realloc(void* ptr, int32_t size) {
    return kCurrentProcs.realloc_proc(ptr, size);
}

void mem_free(void* ptr) {
    if (ptr == nullptr) return;
    kCurrentProcs.free_proc(ptr);
}

char* mem_strdup(const char* string) {
    if (string == nullptr) return nullptr;
    size_t length = std::strlen(string);
    // Leaves room for the terminator, so length + 1 still fits int32_t.
    if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
    char* copy = static_cast<char*>(internal_malloc(static_cast<int32_t>(length + 1)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, string, length + 1);
    return copy;
}

void* runtime_malloc(int32_t size) {
    return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
}

void* runtime_realloc(void* ptr, int32_t size) {
    if (size < 0) return nullptr;
    // Handled here because the result of std::realloc with size 0 depends on the implementation.
    if (size == 0) {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, static_cast<size_t>(size));
}

void runtime_free(void* ptr) {
    std::free(ptr);
}

void* mem_guarded_malloc(int32_t size) {
    if (!size_is_valid(size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 12));
    if (block == nullptr) return nullptr;
    return seal_block(block, size);
}

// Null with a negative or oversized size, or when the runtime has no memory, leaves the old block
// valid and still owned by the caller; null with size 0 means it has been freed.
void* mem_guarded_realloc(void* ptr, int32_t size) {
    if (ptr == nullptr) return kCurrentProcs.malloc_proc(size);
    unsigned char* block = block_of(ptr);
    // Has to come before the resize, which may move the block and, when shrinking, drop the old
    // footer.
    check_guards(block);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    if (!size_is_valid(size)) {
        debug_printf("%s,%u: ", "memory", 123u);
        debug_printf("Realloc failure.\n");
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, static_cast<size_t>(size) + 12));
    if (grown == nullptr) {
        debug_printf("%s,%u: ", "memory", 123u);
        debug_printf("Realloc failure.\n");
        return nullptr;
    }
    // The footer must move with the end of the data: growing from 10 to 20 bytes puts it at offset
    // 28, and the old one at 18 becomes part of the caller's new, unset bytes.
    return seal_block(grown, size);
}

void mem_guarded_free(void* ptr) {
    if (ptr == nullptr) return;
    unsigned char* block = block_of(ptr);
    check_guards(block);
    std::free(block);
}

size_t mem_guarded_capacity(const void* ptr) {
    if (ptr == nullptr) return 0;
    // Only the 8 bytes in front are subtracted, so the result also counts the footer guard and any
    // slack from the runtime; a 10-byte request gives at least 14.
    const size_t usable = malloc_usable_size(block_of(const_cast<void*>(ptr)));
    return usable > kHeaderSize ? usable - kHeaderSize : 0;
}

// With the forwarders installed, a size of 0 also comes back null and ends the program.
void* mem_malloc_or_exit(size_t size, const char* file, int line) {
    void* ptr = g_exit_malloc(size);
    if (ptr == nullptr) report_and_exit("malloc", size, file, line);
    return ptr;
}

void* mem_calloc_or_exit(size_t count, size_t size, const char* file, int line) {
    size_t total = 0;
    // Without this test a wrapped product would yield a block smaller than the caller expects. The
    // message reports the size of one element, not the product.
    if (__builtin_mul_overflow(count, size, &total)) report_and_exit("calloc", size, file, line);
    void* ptr = g_exit_malloc(total);
    if (ptr == nullptr) report_and_exit("calloc", size, file, line);
    std::memset(ptr, 0, total);
    return ptr;
}

void* mem_realloc_or_exit(void* ptr, size_t size, const char* file, int line) {
    void* grown = g_exit_realloc(ptr, size);
    if (grown == nullptr) report_and_exit("realloc", size, file, line);
    return grown;
}

char* mem_strdup_or_exit(const char* string, const char* file, int line) {
    size_t length = std::strlen(string) + 1;
    auto* copy = static_cast<char*>(g_exit_malloc(length));
    if (copy == nullptr) report_and_exit("strdup", length, file, line);
    std::memcpy(copy, string, length);
    return copy;
}

void mem_free_or_exit(void* ptr, const char* file, int line) {
    // Unlike mem_free, which ignores null, this layer treats it as a fatal error.
    if (ptr == nullptr) {
        memory_printf("free: free of a null ptr, %s %d\n", file, line);
        std::fflush(stdout);
        std::exit(1);
    }
    g_exit_free(ptr);
}

void mem_set_exit_procs(ExitMallocProc malloc_proc, ExitReallocProc realloc_proc,
                        ExitFreeProc free_proc) {
    g_exit_malloc = malloc_proc;
    g_exit_realloc = realloc_proc;
    g_exit_free = free_proc;
}

int memory_printf(const char* format, ...) {
    if (g_memory_sink == nullptr) return 0;
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off, yet the returned length is that of the full message.
    int length = std::vsnprintf(g_memory_buffer, sizeof(g_memory_buffer), format, args);
    va_end(args);
    if (length < 0) return -1;
    g_memory_sink(g_memory_buffer);
    return length;
}

int game_mem_init() {
    dict_set_mem_procs(internal_malloc, mem_realloc, mem_free);
    // The forwarders adapt the size_t signatures of this layer to the int32_t procedures. Blocks
    // taken from the exit layer before this call have no guards and must not be freed through it
    // afterwards.
    mem_set_exit_procs(forward_malloc, forward_realloc, forward_free);
    return 0;
}
