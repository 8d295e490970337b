/*
 * Keeps entries in one sorted array that is binary searched, and stores private copies of the keys
 * and values it is given. Insert and remove both find their slot through dict_search, then shift
 * the tail of the array by one place so it stays sorted and without gaps. A dictionary must go
 * through dict_init first, because the other calls that take one refuse a record without the magic
 * number. Memory comes from three replaceable procedures shared by all dictionaries.
 */
#include "platform/files/dict.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/memory/memory.h"

namespace {

MallocProc g_malloc = runtime_malloc;
ReallocProc g_realloc = runtime_realloc;
FreeProc g_free = runtime_free;

constexpr int32_t kMaxBytes = std::numeric_limits<int32_t>::max();

bool is_valid(const Dict* dict) {
    return dict != nullptr && dict->magic == kDictMagic;
}

// Bytes for n entries, or -1 when that does not fit the allocator's size type.
int32_t entry_bytes(int64_t n) {
    // The product is formed in 64 bits so it can be checked before it is narrowed. With 16-byte
    // entries, 134217727 of them need 2147483632 bytes and fit; one more gives 2147483648 and -1.
    int64_t bytes = n * static_cast<int64_t>(sizeof(DictEntry));
    return bytes > kMaxBytes ? -1 : static_cast<int32_t>(bytes);
}

char* copy_key(const char* key) {
    size_t length = std::strlen(key);
    // The terminator takes one more byte, so a length equal to the limit would already overflow
    // the int32_t size.
    if (length >= static_cast<size_t>(kMaxBytes)) return nullptr;
    auto* copy = static_cast<char*>(g_malloc(static_cast<int32_t>(length + 1)));
    if (copy != nullptr) std::memcpy(copy, key, length + 1);
    return copy;
}

int fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int grow(Dict* dict) {
    // The added 2 lets an array of capacity 0 grow at all: 0 becomes 2, then 6, then 14.
    int64_t capacity = static_cast<int64_t>(dict->capacity) * 2 + 2;
    if (capacity > std::numeric_limits<int32_t>::max()) return -1;
    int32_t bytes = entry_bytes(capacity);
    if (bytes < 0) return -1;
    auto* entries = static_cast<DictEntry*>(g_realloc(dict->entries, bytes));
    // The dictionary is changed only after success, so a failed call leaves it with its old array
    // and capacity.
    if (entries == nullptr) return -1;
    dict->entries = entries;
    dict->capacity = static_cast<int32_t>(capacity);
    return 0;
}

}  // namespace

int dict_compare_keys(const char* a, const char* b) {
    // Unsigned bytes make values from 0x80 up sort after ASCII, also where plain char is signed.
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    while (true) {
        int diff = fold(*x) - fold(*y);
        // With no difference so far, a NUL in x means both keys end here. A shorter key differs at
        // its terminator: "ab" against "abc" gives 0 - 'c', so it sorts first.
        if (diff != 0 || *x == '\0') return diff;
        ++x;
        ++y;
    }
}

int dict_init(Dict* dict, int32_t capacity, int32_t value_size) {
    if (dict == nullptr || capacity < 0 || value_size < 0) return -1;
    // The magic is cleared first and set last, so a failed init leaves a record the other calls
    // reject.
    dict->magic = 0;
    dict->count = 0;
    dict->capacity = 0;
    dict->value_size = value_size;
    dict->entries = nullptr;
    if (capacity > 0) {
        int32_t bytes = entry_bytes(capacity);
        if (bytes < 0) return -1;
        dict->entries = static_cast<DictEntry*>(g_malloc(bytes));
        if (dict->entries == nullptr) return -1;
    }
    dict->capacity = capacity;
    dict->magic = kDictMagic;
    return 0;
}

int dict_search(Dict* dict, const char* key, int32_t* index) {
    if (!is_valid(dict) || key == nullptr) return -1;
    int32_t low = 0;
    int32_t high = dict->count - 1;
    while (low <= high) {
        int32_t mid = low + (high - low) / 2;
        int cmp = dict_compare_keys(key, dict->entries[mid].key);
        if (cmp == 0) {
            if (index != nullptr) *index = mid;
            return 0;
        }
        if (cmp < 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    // low is now the first entry greater than the key. Searching "d" in a, c, e goes past index 1,
    // stops before index 2 and reports 2.
    if (index != nullptr) *index = low;
    return -1;
}

int dict_find(Dict* dict, const char* key) {
    int32_t index;
    return dict_search(dict, key, &index) == 0 ? index : -1;
}

int dict_insert(Dict* dict, const char* key, const void* value) {
    if (!is_valid(dict) || key == nullptr) return -1;
    int32_t index;
    if (dict_search(dict, key, &index) == 0) return -1;
    // Growing keeps the order, so index stays valid; if a later step fails, only spare capacity
    // remains.
    if (dict->count == dict->capacity && grow(dict) != 0) return -1;

    DictEntry entry{copy_key(key), nullptr};
    if (entry.key == nullptr) return -1;
    if (value != nullptr && dict->value_size > 0) {
        entry.value = g_malloc(dict->value_size);
        if (entry.value == nullptr) {
            g_free(entry.key);
            return -1;
        }
        std::memcpy(entry.value, value, static_cast<size_t>(dict->value_size));
    }
    // The ranges overlap, hence memmove. For a key that sorts last, index equals count and nothing
    // is moved.
    std::memmove(&dict->entries[index + 1], &dict->entries[index],
                 static_cast<size_t>(dict->count - index) * sizeof(DictEntry));
    dict->entries[index] = entry;
    dict->count++;
    return 0;
}

int dict_remove(Dict* dict, const char* key) {
    int32_t index;
    if (dict_search(dict, key, &index) != 0) return -1;
    g_free(dict->entries[index].key);
    g_free(dict->entries[index].value);
    std::memmove(&dict->entries[index], &dict->entries[index + 1],
                 static_cast<size_t>(dict->count - index - 1) * sizeof(DictEntry));
    dict->count--;
    return 0;
}

int dict_free(Dict* dict) {
    if (!is_valid(dict)) return -1;
    for (int32_t i = 0; i < dict->count; ++i) {
        g_free(dict->entries[i].key);
        g_free(dict->entries[i].value);
    }
    g_free(dict->entries);
    // Clearing the magic as well makes a second dict_free return -1 instead of freeing the blocks
    // again.
    std::memset(dict, 0, sizeof(*dict));
    return 0;
}

// The procedures are replaced as a set, never singly. Blocks are released through whichever set is
// current, so a switch belongs at a time when no dictionary holds memory from the former one.
void dict_set_mem_procs(MallocProc malloc_proc, ReallocProc realloc_proc, FreeProc free_proc) {
    if (malloc_proc == nullptr || realloc_proc == nullptr || free_proc == nullptr) {
        g_malloc = runtime_malloc;
        g_realloc = runtime_realloc;
        g_free = runtime_free;
        return;
    }
    g_malloc = malloc_proc;
    g_realloc = realloc_proc;
    g_free = free_proc;
}
