/*
 * Owns the running map's header and two heap arrays of 32-bit variables, one for the map and one
 * shared by its scripts. Each array is a pointer and a count that change together, with a null
 * pointer while the count is 0. Reads and writes by index are checked against the count. The
 * loader sizes both arrays, fills them through the raw data pointers and may then swap in another
 * map array.
 */
#include "world/map.h"
#include "world/map_internal.h"

#include <climits>
#include <cstring>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"

namespace {

// Largest array the allocator's 32-bit sizes can hold.
constexpr int32_t kMaxVars = (INT32_MAX - 64) / static_cast<int32_t>(sizeof(int32_t));

int32_t* g_mapVars = nullptr;
int32_t g_mapVarCount = 0;
int32_t* g_localVars = nullptr;
int32_t g_localVarCount = 0;
// The variable counts in here don't follow the arrays; map_write_file copies the live counts in
// before it writes the header.
MapHeader g_header{};

// Puts count zeroed variables in place of an array; -1 (nothing changed) when
// the count is out of range or there is no memory.
int replace_array(int32_t** array, int32_t* array_count, int32_t count) {
    if (count < 0 || count > kMaxVars) return -1;
    int32_t* vars = nullptr;
    if (count > 0) {
        vars = static_cast<int32_t*>(internal_malloc(count * static_cast<int32_t>(sizeof(int32_t))));
        if (vars == nullptr) return -1;
        memset(vars, 0, sizeof(int32_t) * static_cast<size_t>(count));
    }
    // The old array goes only once the new one exists, so a failed allocation leaves pointer and
    // count as they were.
    if (*array != nullptr) mem_free(*array);
    *array = vars;
    *array_count = count;
    return 0;
}

}  // namespace

int32_t map_elevation = 0;

MapHeader* map_header() {
    return &g_header;
}

// A bad index is logged and reads as 0, which a caller can't tell from a stored 0.
int32_t map_var_get(int32_t n) {
    if (n < 0 || n >= g_mapVarCount) {
        debug_printf("ERROR: attempt to reference map var out of range: %d", n);
        return 0;
    }
    return g_mapVars[n];
}

int map_var_set(int32_t n, int32_t value) {
    if (n < 0 || n >= g_mapVarCount) {
        debug_printf("ERROR: attempt to reference map var out of range: %d", n);
        return -1;
    }
    g_mapVars[n] = value;
    return 0;
}

int map_vars_alloc(int32_t count) {
    return replace_array(&g_mapVars, &g_mapVarCount, count);
}

int32_t map_var_count() {
    return g_mapVarCount;
}

int32_t map_local_var_get(int32_t n) {
    if (n < 0 || n >= g_localVarCount) {
        debug_printf("ERROR: attempt to reference local var out of range: %d", n);
        return 0;
    }
    return g_localVars[n];
}

int map_local_var_set(int32_t n, int32_t value) {
    if (n < 0 || n >= g_localVarCount) {
        debug_printf("ERROR: attempt to reference local var out of range: %d", n);
        return -1;
    }
    g_localVars[n] = value;
    return 0;
}

int32_t map_add_local_vars(int32_t count) {
    // Subtracting from kMaxVars keeps the test itself from overflowing, as adding the two counts
    // could.
    if (count < 0 || count > kMaxVars - g_localVarCount) return -1;
    int32_t first = g_localVarCount;
    if (count == 0) return first;
    int32_t total = g_localVarCount + count;
    auto* vars = static_cast<int32_t*>(mem_realloc(g_localVars, total * static_cast<int32_t>(sizeof(int32_t))));
    if (vars == nullptr) {
        debug_printf("\nError: Ran out of memory!");
        return -1;
    }
    // Only the new tail is cleared: with 5 variables and 3 added, first is 5 and indexes 5 to 7
    // become 0.
    memset(vars + first, 0, sizeof(int32_t) * static_cast<size_t>(count));
    g_localVars = vars;
    g_localVarCount = total;
    return first;
}

int32_t map_local_var_count() {
    return g_localVarCount;
}

// Later variables change index: removing 3 at base 2 from 10 moves 5..9 to 2..6 and leaves 7, so
// stored indexes above the range must drop by 3.
int map_remove_local_vars(int32_t base, int32_t count) {
    if (base < 0 || count < 0 || count > g_localVarCount || base > g_localVarCount - count) return -1;
    if (count == 0) return 0;
    int32_t remaining = g_localVarCount - count;
    if (base + count < g_localVarCount) {
        memmove(g_localVars + base, g_localVars + base + count,
                sizeof(int32_t) * static_cast<size_t>(g_localVarCount - base - count));
    }
    g_localVarCount = remaining;
    if (remaining == 0) {
        mem_free(g_localVars);
        g_localVars = nullptr;
        return 0;
    }
    auto* vars = static_cast<int32_t*>(mem_realloc(g_localVars, remaining * static_cast<int32_t>(sizeof(int32_t))));
    // The count is already lowered and g_localVars still points to the larger block, so the array
    // stays usable.
    if (vars == nullptr) return -2;
    g_localVars = vars;
    return 0;
}

void map_free_vars() {
    if (g_mapVars != nullptr) mem_free(g_mapVars);
    g_mapVars = nullptr;
    g_mapVarCount = 0;
    if (g_localVars != nullptr) mem_free(g_localVars);
    g_localVars = nullptr;
    g_localVarCount = 0;
}

int32_t* map_var_data() {
    return g_mapVars;
}

int32_t* map_local_var_data() {
    return g_localVars;
}

int map_local_vars_alloc(int32_t count) {
    return replace_array(&g_localVars, &g_localVarCount, count);
}

// Takes the block over without copying; it is later passed to mem_free, so it must suit that
// allocator.
void map_vars_adopt(int32_t* vars, int32_t count) {
    g_mapVars = vars;
    g_mapVarCount = vars != nullptr ? count : 0;
}
