/*
 * Loads a colour table and keeps it beside a second, separate palette: the one currently shown,
 * which passes through a gamma ramp on its way to the video layer. A load is parsed into a staging
 * table and replaces the live one only when complete; the mix tables come from the file or are
 * computed from its palette and inverse table. Blend tables are built from the live table on
 * demand, cached per colour with a reference count, and rebuilt in place after a load. Loading
 * alone does not change the shown palette; color_init passes the loaded one to color_set_palette
 * itself.
 */
#include "platform/video/color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/video/video.h"
#include "platform/memory/memory.h"
#include "platform/files/byte_order.h"

namespace {

constexpr size_t kHeaderSize = kColorPaletteSize + kColorInverseSize;
constexpr size_t kStoredTablesSize = 3 * kColorMixSize;
// 33536 bytes of palette and inverse table, 4 of tag and 196608 of stored tables make 230148.
// Reading stops there, so anything further in a file is ignored.
constexpr size_t kLargestFile = kHeaderSize + 4 + kStoredTablesSize;
constexpr int32_t kReadChunk = 65536;

// The three mix tables are indexed as row × 256 + column. Entries with valid 0 have their palette
// bytes zeroed, so every stored component stays within 0..63.
struct ColorTable {
    uint8_t palette[kColorPaletteSize];
    uint8_t valid[256];
    uint8_t inverse[kColorInverseSize];
    uint8_t intensity[kColorMixSize];
    uint8_t additive[kColorMixSize];
    uint8_t multiplicative[kColorMixSize];
};

ColorTable g_table{};
// The shown palette before gamma, independent of g_table.palette: fades and palette changes write
// here and leave the lookup tables alone.
uint8_t g_current[kColorPaletteSize] = {};
double g_gamma = 1.0;
// All zero until build_ramp first runs, which would turn every palette black; color_init therefore
// builds it before sending anything.
uint8_t g_ramp[64];
bool g_initialised = false;
// Each pointer is the start of the block, where the count lies; callers of
// color_blend_table_acquire get the address 4 bytes further on.
uint8_t* g_blend[256] = {};
// The free procedure of the allocator each blend table came from.
FreeProc g_blend_free[256] = {};
ColorFadeIdleProc g_fade_idle = nullptr;

// The data-file layer, with a mode built from the open flags: 0x1 writes,
// else 0x10 appends, else reads; 0x100 adds text, else 0x200 binary.
intptr_t db_file_open(const char* path, int32_t flags) {
    char mode[3] = {(flags & 0x1) != 0 ? 'w' : (flags & 0x10) != 0 ? 'a' : 'r', '\0', '\0'};
    if ((flags & 0x100) != 0) {
        mode[1] = 't';
    } else if ((flags & 0x200) != 0) {
        mode[1] = 'b';
    }
    File* file = db_open(path, mode);
    // A null file becomes -1 because that is the failure value color_read_table_file tests for.
    return file == nullptr ? -1 : reinterpret_cast<intptr_t>(file);
}
int32_t db_file_read(intptr_t handle, void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(
        db_read(buffer, 1, static_cast<size_t>(count), reinterpret_cast<File*>(handle)));
}
int32_t db_file_close(intptr_t handle) {
    return db_close(reinterpret_cast<File*>(handle));
}

MallocProc g_malloc = runtime_malloc;
ReallocProc g_realloc = runtime_realloc;
FreeProc g_free = runtime_free;
ColorOpenProc g_open = db_file_open;
ColorReadProc g_read = db_file_read;
ColorCloseProc g_close = db_file_close;

// Each component must be within 0..31, or it spills into its neighbour's bits. For example (31, 0,
// 1) gives 31745.
int32_t rgb555(int32_t r, int32_t g, int32_t b) {
    return (r << 10) | (g << 5) | b;
}

// Five-bit components of an entry of a palette.
struct Rgb5 {
    int32_t r, g, b;
};
Rgb5 components(const uint8_t* palette, int32_t index) {
    const uint8_t* entry = palette + index * 3;
    return {entry[0] >> 1, entry[1] >> 1, entry[2] >> 1};
}

// The power is taken of the raw component 0..63, not of a fraction. Gamma 1.0 leaves values as
// they are, 0.5 turns 36 into 6, and 2.0 turns 7 into 49 and everything from 8 up into 63.
void build_ramp() {
    for (int i = 0; i < 64; ++i) {
        double value = std::pow(static_cast<double>(i), g_gamma);
        // Not a number (or below 0) counts as 0.
        g_ramp[i] = !(value > 0) ? 0 : value >= 63 ? 63 : static_cast<uint8_t>(value);
    }
}

void ramp_entries(const uint8_t* in, uint8_t* out, int32_t entries) {
    // The mask keeps the index inside the 64-entry ramp; a component of 64 would be shown like 0.
    for (int32_t i = 0; i < entries * 3; ++i) out[i] = g_ramp[in[i] & 63];
}

// The ramp is applied to a local copy, so g_current keeps its original values and repeated gamma
// changes do not add up.
void send_current() {
    uint8_t ramped[kColorPaletteSize];
    ramp_entries(g_current, ramped, 256);
    video_set_palette(ramped);
}

// Levels 0..127 run from black up to just below the colour, and 128..255 from the colour towards
// white. A component of 20 becomes 10 at level 64, 20 at 128, 25 at 192 and 30 at 255, so full
// white is not reached.
void compute_intensity(ColorTable& t) {
    for (int32_t c = 0; c < 256; ++c) {
        uint8_t* row = t.intensity + c * 256;
        if (t.valid[c] == 0) {
            std::memset(row, 0, 256);
            continue;
        }
        Rgb5 v = components(t.palette, c);
        for (int32_t k = 0; k < 128; ++k) {
            row[k] = t.inverse[rgb555(v.r * k / 128, v.g * k / 128, v.b * k / 128)];
            row[128 + k] = t.inverse[rgb555(v.r + (31 - v.r) * k / 128, v.g + (31 - v.g) * k / 128,
                                            v.b + (31 - v.b) * k / 128)];
        }
    }
}

// When a sum passes 31, the excess is taken off all three components and given back as a step
// towards white. (20, 10, 5) added to itself is (40, 20, 10): 9 over, so (31, 11, 1) is looked up
// and then read at intensity level 137. The excess is at most 31, which keeps the level at 159 or
// below.
uint8_t additive_entry(const ColorTable& t, Rgb5 a, Rgb5 j) {
    int32_t r = a.r + j.r;
    int32_t g = a.g + j.g;
    int32_t b = a.b + j.b;
    int32_t m = std::max({r, g, b});
    if (m <= 31) return t.inverse[rgb555(r, g, b)];
    int32_t over = m - 31;
    uint8_t index =
        t.inverse[rgb555(std::max(r - over, 0), std::max(g - over, 0), std::max(b - over, 0))];
    return t.intensity[index * 256 + 128 + over];
}

void compute_mix(ColorTable& t) {
    for (int32_t a = 0; a < 256; ++a) {
        Rgb5 va = components(t.palette, a);
        for (int32_t j = 0; j < 256; ++j) {
            uint8_t* add = &t.additive[a * 256 + j];
            uint8_t* mul = &t.multiplicative[a * 256 + j];
            // An invalid entry is neutral in both tables: the result is the other colour, or the
            // row's own index when both are invalid.
            if (t.valid[a] == 0) {
                *add = *mul = static_cast<uint8_t>(t.valid[j] != 0 ? j : a);
                continue;
            }
            if (t.valid[j] == 0) {
                *add = *mul = static_cast<uint8_t>(a);
                continue;
            }
            // The product is divided by 32, not 31, so even white times white drops from 31 to 30.
            Rgb5 vj = components(t.palette, j);
            *mul = t.inverse[rgb555(va.r * vj.r / 32, va.g * vj.g / 32, va.b * vj.b / 32)];
            *add = additive_entry(t, va, vj);
        }
    }
}

// Parses a whole colour table file into t; false when it ends too early.
bool parse_table(const uint8_t* data, size_t size, ColorTable& t) {
    // This check comes before anything is written, but the one on the stored tables comes after t
    // is partly filled. The caller must therefore pass a table it can throw away.
    if (data == nullptr || size < kHeaderSize) return false;
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* entry = data + i * 3;
        // One component above 63 marks the whole entry as invalid.
        bool valid = entry[0] <= 63 && entry[1] <= 63 && entry[2] <= 63;
        t.valid[i] = valid ? 1 : 0;
        for (int k = 0; k < 3; ++k) t.palette[i * 3 + k] = valid ? entry[k] : 0;
    }
    std::memcpy(t.inverse, data + kColorPaletteSize, kColorInverseSize);
    size_t rest = size - kHeaderSize;
    const uint8_t* tail = data + kHeaderSize;
    // With fewer than four bytes left the tag counts as 0, which differs from the real tag, so the
    // tables are computed.
    uint32_t tag = rest >= 4 ? load_le32(tail)
                             : 0;
    if (tag != kColorTablesTag) {
        // The intensity table must come first, because additive_entry reads it while the mix
        // tables are built.
        compute_intensity(t);
        compute_mix(t);
        return true;
    }
    // A matching tag proves that rest is at least 4, so the subtraction cannot wrap around.
    if (rest - 4 < kStoredTablesSize) return false;
    std::memcpy(t.intensity, tail + 4, kColorMixSize);
    std::memcpy(t.additive, tail + 4 + kColorMixSize, kColorMixSize);
    std::memcpy(t.multiplicative, tail + 4 + 2 * kColorMixSize, kColorMixSize);
    return true;
}

// Row 0 leaves the pixel j unchanged, and rows 1 to 7 move it towards colour c in sevenths, row 7
// being c itself. In row 3 a component of 7 blended with 28 gives (7 × 4 + 28 × 3) / 7 = 16.
void build_blend_rows(int32_t c, uint8_t* rows) {
    for (int32_t j = 0; j < 256; ++j) rows[j] = static_cast<uint8_t>(j);
    Rgb5 vc = components(g_table.palette, c);
    for (int32_t t = 1; t <= 7; ++t) {
        uint8_t* row = rows + t * 256;
        for (int32_t j = 0; j < 256; ++j) {
            Rgb5 vj = components(g_table.palette, j);
            row[j] = g_table.inverse[rgb555((vj.r * (7 - t) + vc.r * t) / 7,
                                            (vj.g * (7 - t) + vc.g * t) / 7,
                                            (vj.b * (7 - t) + vc.b * t) / 7)];
        }
    }
    // Rows 8 to 13 ignore the pixel underneath: each is filled with one index, colour c at a
    // rising intensity. The levels start at 127 for k = 0, then 146 and 164, and end at 219 for k
    // = 5.
    for (int32_t k = 0; k <= 5; ++k) {
        int32_t level = (65535 + 65536 * k / 7) / 512;
        std::memset(rows + (8 + k) * 256, g_table.intensity[c * 256 + level], 256);
    }
    // Rows 14 and 15 are not used.
    std::memset(rows + 14 * 256, 0, 2 * 256);
}

// The count sits in the first four bytes of a byte block, so it is copied in and out instead of
// being read through a cast pointer.
int32_t blend_count(const uint8_t* table) {
    int32_t count;
    std::memcpy(&count, table, 4);
    return count;
}

void set_blend_count(uint8_t* table, int32_t count) {
    std::memcpy(table, &count, 4);
}

bool palette_index(int32_t index) {
    return index >= 0 && index <= 255;
}

}  // namespace

bool color_init() {
    if (g_initialised) return true;
    g_initialised = true;
    g_gamma = 1.0;
    build_ramp();
    std::memset(g_current, 0, sizeof g_current);
    // Black is sent before the load, so it is what stays on show if the file cannot be read.
    send_current();
    if (!color_read_table_file("color.pal")) return false;
    color_set_palette(g_table.palette);
    return true;
}

// Frees blend tables whatever their count, so pointers still held from color_blend_table_acquire
// become invalid. Nothing is sent to the video layer.
void color_exit() {
    for (int32_t c = 0; c < 256; ++c) {
        if (g_blend[c] == nullptr) continue;
        // The block goes back through the procedure recorded when it was allocated, which may
        // differ from the current g_free.
        g_blend_free[c](g_blend[c]);
        g_blend[c] = nullptr;
        g_blend_free[c] = nullptr;
    }
    std::memset(&g_table, 0, sizeof g_table);
    std::memset(g_current, 0, sizeof g_current);
    g_gamma = 1.0;
    build_ramp();
    g_fade_idle = nullptr;
    color_set_io_procs(nullptr, nullptr, nullptr);
    color_set_mem_procs(nullptr, nullptr, nullptr);
    g_initialised = false;
}

bool color_read_table_file(const char* path) {
    intptr_t handle = g_open(path, kColorOpenBinaryRead);
    if (handle == -1) return false;
    std::vector<uint8_t> data;
    // Reads chunks of up to 64 KB until the size limit or a short read, which counts as the end of
    // the file.
    while (data.size() < kLargestFile) {
        size_t at = data.size();
        int32_t want = static_cast<int32_t>(std::min<size_t>(kReadChunk, kLargestFile - at));
        data.resize(at + static_cast<size_t>(want));
        int32_t got = g_read(handle, data.data() + at, want);
        // A negative result counts as no bytes and one above the request is cut to it, so the
        // vector holds no more than was asked for.
        data.resize(at + static_cast<size_t>(std::clamp(got, 0, want)));
        if (got < want) break;
    }
    g_close(handle);
    if (!color_read_table_bytes(data.data(), data.size())) {
        debug_printf("color_read_table_file: %s is too short or damaged\n", path);
        return false;
    }
    return true;
}

bool color_read_table_bytes(const uint8_t* data, size_t size) {
    // The table is about 225 KB, so the staging copy lives on the heap and not on the stack.
    auto staged = std::make_unique<ColorTable>();
    if (!parse_table(data, size, *staged)) return false;
    g_table = *staged;
    // Rebuilding inside the existing blocks keeps pointers held by callers valid, and starting 4
    // bytes in leaves the reference counts alone.
    for (int32_t c = 0; c < 256; ++c) {
        if (g_blend[c] != nullptr) build_blend_rows(c, g_blend[c] + 4);
    }
    return true;
}

void color_set_palette(const uint8_t* palette) {
    // The source may be g_current itself, as returned by color_get_palette, hence a move that
    // allows overlap.
    std::memmove(g_current, palette, sizeof g_current);
    send_current();
}

void color_set_palette_range(const uint8_t* colours, int32_t first, int32_t last) {
    if (first < 0 || last > 255 || first > last) return;
    int32_t count = last - first + 1;
    // The given colours start with the one for entry first, not with entry 0. A range of 10..12
    // copies 9 bytes to offset 30.
    std::memmove(g_current + first * 3, colours, static_cast<size_t>(count) * 3);
    uint8_t ramped[kColorPaletteSize];
    ramp_entries(g_current + first * 3, ramped, count);
    video_set_palette_range(ramped, first, count);
}

const uint8_t* color_get_palette() {
    return g_current;
}

void color_apply_gamma(double gamma) {
    g_gamma = gamma;
    build_ramp();
    send_current();
}

double color_gamma() {
    return g_gamma;
}

void color_fade_palette(const uint8_t* from, const uint8_t* to, int32_t steps) {
    uint8_t start[kColorPaletteSize];
    uint8_t target[kColorPaletteSize];
    // Both palettes are copied because either may point to g_current, which the loop overwrites.
    std::memcpy(start, from, sizeof start);
    std::memcpy(target, to, sizeof target);
    for (int32_t s = 0; s < steps; ++s) {
        for (size_t i = 0; i < kColorPaletteSize; ++i) {
            int32_t a = start[i];
            int32_t b = target[i];
            // Going from 40 to 0 in 4 steps shows 40, 30, 20 and 10; the exact target follows
            // after the loop. With steps of 0 or less the loop is skipped, so there is no division
            // by zero and the target appears at once.
            g_current[i] = static_cast<uint8_t>(a - (a - b) * s / steps);
        }
        send_current();
        // The idle procedure runs at step 0 and then at every 128th step.
        if (s % 128 == 0 && g_fade_idle != nullptr) g_fade_idle();
    }
    color_set_palette(target);
}

void color_set_fade_idle_proc(ColorFadeIdleProc procedure) {
    g_fade_idle = procedure;
}

int32_t color_index_to_rgb555(int32_t index) {
    if (!palette_index(index)) return 0;
    Rgb5 v = components(g_table.palette, index);
    return rgb555(v.r, v.g, v.b);
}

int32_t color_index_intensity(int32_t index) {
    if (!palette_index(index)) return 0;
    Rgb5 v = components(g_table.palette, index);
    return std::max({v.r, v.g, v.b});
}

uint8_t* color_blend_table_acquire(int32_t colour) {
    if (!palette_index(colour)) return nullptr;
    uint8_t*& table = g_blend[colour];
    if (table == nullptr) {
        table = static_cast<uint8_t*>(g_malloc(kColorBlendTableSize));
        if (table == nullptr) return nullptr;
        // Recorded now because color_set_mem_procs may change the allocator while this table is
        // alive.
        g_blend_free[colour] = g_free;
        // The 1 is the cache's own reference and the caller's is added below, so a first acquire
        // leaves 2 and the matching release leaves the table cached at 1.
        set_blend_count(table, 1);
        build_blend_rows(colour, table + 4);
    }
    set_blend_count(table, blend_count(table) + 1);
    return table + 4;
}

void color_blend_table_release(int32_t colour) {
    if (!palette_index(colour) || g_blend[colour] == nullptr) return;
    uint8_t* table = g_blend[colour];
    int32_t count = blend_count(table) - 1;
    set_blend_count(table, count);
    if (count > 0) return;
    g_blend_free[colour](table);
    g_blend[colour] = nullptr;
}

// Takes one reference from every cached table. Those at 1, held by the cache alone, are freed; one
// that a caller still holds once goes from 2 to 1 and stays.
void color_blend_tables_release_all() {
    for (int32_t c = 0; c < 256; ++c) color_blend_table_release(c);
}

int32_t color_blend_table_references(int32_t colour) {
    if (!palette_index(colour) || g_blend[colour] == nullptr) return 0;
    return blend_count(g_blend[colour]);
}

// The three are switched together, because a handle from one open procedure means something only
// to its own read and close.
void color_set_io_procs(ColorOpenProc open, ColorReadProc read, ColorCloseProc close) {
    bool complete = open != nullptr && read != nullptr && close != nullptr;
    g_open = complete ? open : db_file_open;
    g_read = complete ? read : db_file_read;
    g_close = complete ? close : db_file_close;
}

// As with the file procedures, one null restores all three defaults. Blend tables that already
// exist keep the free procedure recorded for them.
void color_set_mem_procs(MallocProc allocate, ReallocProc reallocate, FreeProc release) {
    bool complete = allocate != nullptr && reallocate != nullptr && release != nullptr;
    g_malloc = complete ? allocate : runtime_malloc;
    g_realloc = complete ? reallocate : runtime_realloc;
    g_free = complete ? release : runtime_free;
}

uint8_t color_rgb555_to_index(int32_t rgb) {
    return g_table.inverse[rgb & 0x7FFF];
}
// This pointer and those of the table getters below refer to one static table: they stay valid
// across loads, but the contents change.
const uint8_t* color_loaded_palette() {
    return g_table.palette;
}
bool color_index_valid(int32_t index) {
    return palette_index(index) && g_table.valid[index] != 0;
}
const uint8_t* color_inverse_table() {
    return g_table.inverse;
}
const uint8_t* color_intensity_table() {
    return g_table.intensity;
}
const uint8_t* color_additive_table() {
    return g_table.additive;
}
const uint8_t* color_multiplicative_table() {
    return g_table.multiplicative;
}
