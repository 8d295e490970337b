// Memory wrappers: the program-wide allocation procedures over a guarded
// allocator, and the exit-on-failure layer used by the window system, the
// interpreter, sound and movies.
#pragma once

#include <cstddef>
#include <cstdint>

using MallocProc = void* (*)(int32_t size);
using ReallocProc = void* (*)(void* ptr, int32_t size);
using FreeProc = void (*)(void* ptr);

// Guard words around every guarded block.
constexpr uint32_t kMemHeaderGuard = 0xFEEDFACE;
constexpr uint32_t kMemFooterGuard = 0xBEEFCAFE;
// Size word + header guard + footer guard.
constexpr int32_t kMemGuardOverhead = 12;

// Program-wide procedures.
void* internal_malloc(int32_t size);
void* mem_realloc(void* ptr, int32_t size);
void mem_free(void* ptr);
char* mem_strdup(const char* string);

// The C runtime's allocator in the shape of the procedures above: what a
// module with its own memory procedures uses until it is handed others. The
// same rules as the guarded allocator: a size of 0 or below gives null; a
// reallocation to 0 frees the block and gives null; below 0 keeps it.
void* runtime_malloc(int32_t size);
void* runtime_realloc(void* ptr, int32_t size);
void runtime_free(void* ptr);

// The guarded allocator (the current procedures for the whole run).
void* mem_guarded_malloc(int32_t size);
void* mem_guarded_realloc(void* ptr, int32_t size);
void mem_guarded_free(void* ptr);
// Bytes the runtime really holds behind an address from internal_malloc (at
// least the size asked for): the bound for a size word read from the block.
size_t mem_guarded_capacity(const void* ptr);

// Exit-on-failure layer: file and line name the caller in messages.
void* mem_malloc_or_exit(size_t size, const char* file, int line);
void* mem_calloc_or_exit(size_t count, size_t size, const char* file, int line);
void* mem_realloc_or_exit(void* ptr, size_t size, const char* file, int line);
char* mem_strdup_or_exit(const char* string, const char* file, int line);
void mem_free_or_exit(void* ptr, const char* file, int line);

using ExitMallocProc = void* (*)(size_t size);
using ExitReallocProc = void* (*)(void* ptr, size_t size);
using ExitFreeProc = void (*)(void* ptr);
void mem_set_exit_procs(ExitMallocProc malloc_proc, ExitReallocProc realloc_proc,
                        ExitFreeProc free_proc);

// The exit-on-failure layer's message output (to standard output).
int memory_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// First step of game start-up: points the dictionary and the exit-on-failure
// layer at the program-wide procedures.
int game_mem_init();

#define MEM_MALLOC_OR_EXIT(size) mem_malloc_or_exit((size), __FILE__, __LINE__)
#define MEM_CALLOC_OR_EXIT(count, size) mem_calloc_or_exit((count), (size), __FILE__, __LINE__)
#define MEM_REALLOC_OR_EXIT(ptr, size) mem_realloc_or_exit((ptr), (size), __FILE__, __LINE__)
#define MEM_STRDUP_OR_EXIT(str) mem_strdup_or_exit((str), __FILE__, __LINE__)
#define MEM_FREE_OR_EXIT(ptr) mem_free_or_exit((ptr), __FILE__, __LINE__)
