// Sorted dictionary: a growable array of entries kept sorted by a
// case-insensitive key, each entry owning a copy of its key and of a
// fixed-size value.
#pragma once

#include <cstdint>

#include "platform/memory/memory.h"

// Set while a dictionary record is valid.
constexpr uint32_t kDictMagic = 0xFEBAFEBA;

struct DictEntry {
    char* key;    // owned, NUL-terminated
    void* value;  // owned block of value_size bytes, or null
};

struct Dict {
    uint32_t magic;
    int32_t count;
    int32_t capacity;
    int32_t value_size;
    DictEntry* entries;
};

int dict_init(Dict* dict, int32_t capacity, int32_t value_size);
// 0 with the entry's index, or -1 with the insertion point.
int dict_search(Dict* dict, const char* key, int32_t* index);
int dict_find(Dict* dict, const char* key);
int dict_insert(Dict* dict, const char* key, const void* value);
int dict_remove(Dict* dict, const char* key);
int dict_free(Dict* dict);
// Null for any of them restores the runtime's malloc, realloc and free.
void dict_set_mem_procs(MallocProc malloc_proc, ReallocProc realloc_proc, FreeProc free_proc);

// The key order: byte by byte after folding A-Z to lower case, so '\\' and
// '_' sort before letters.
int dict_compare_keys(const char* a, const char* b);
