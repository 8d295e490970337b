// Colour tables and the palette: "color.pal" (the game's palette, the inverse
// table from 15-bit RGB to the nearest palette index, the intensity table and
// the additive and multiplicative mix tables), the current palette with its
// gamma ramp, fades, per-colour blend tables and the module's file and memory
// procedures.
//
// Palettes are 256 entries of red, green, blue with six-bit components (768
// bytes). RGB555 values pack five-bit components as red × 1024 + green × 32 +
// blue; a palette component becomes five-bit by a right shift of one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory/memory.h"

// Sizes of the parts of a colour table file.
constexpr size_t kColorPaletteSize = 768;
constexpr size_t kColorInverseSize = 32768;
constexpr size_t kColorMixSize = 65536;
// The optional tag (little-endian) before the three stored tables.
constexpr uint32_t kColorTablesTag = 0x4E455743;
// A blend table: a 32-bit reference count followed by 16 rows of 256 bytes.
constexpr int32_t kColorBlendRows = 16;
constexpr int32_t kColorBlendTableSize = 4 + kColorBlendRows * 256;

// File procedures: open (path, flags) → handle or -1; read (handle, buffer,
// count) → bytes read (0 or less at the end or on failure); close (handle).
// Until set (and after a set with any of them null) the module reads through
// the data-file layer.
constexpr int32_t kColorOpenBinaryRead = 0x200;
using ColorOpenProc = intptr_t (*)(const char* path, int32_t flags);
using ColorReadProc = int32_t (*)(intptr_t handle, void* buffer, int32_t count);
using ColorCloseProc = int32_t (*)(intptr_t handle);

// Called during color_fade_palette when set.
using ColorFadeIdleProc = void (*)();

bool color_init();
// Undoes color_init and every setting: blend tables freed, tables and palette
// cleared, gamma 1.0, default file and memory procedures, no fade idle
// procedure. The next color_init starts over (the program starts the colour
// tables once; tests start them again and again).
void color_exit();
// Loads a colour table file through the file procedures. A file that ends
// inside the palette, the inverse table or the stored tables fails the load
// and leaves the current tables as they were.
bool color_read_table_file(const char* path);
// The same from bytes in memory (the file's whole contents).
bool color_read_table_bytes(const uint8_t* data, size_t size);

void color_set_palette(const uint8_t* palette);
// Entries first..last take the colours given; nothing when the range leaves 0..255.
void color_set_palette_range(const uint8_t* colours, int32_t first, int32_t last);
// The current palette (768 bytes, before the gamma ramp).
const uint8_t* color_get_palette();
void color_apply_gamma(double gamma);
// The gamma the palette is shown with (1.0 at start).
double color_gamma();
void color_fade_palette(const uint8_t* from, const uint8_t* to, int32_t steps);
void color_set_fade_idle_proc(ColorFadeIdleProc procedure);

// RGB555 of an entry of the loaded palette (0 for an index outside 0..255).
int32_t color_index_to_rgb555(int32_t index);
// The largest five-bit component of an entry of the loaded palette.
int32_t color_index_intensity(int32_t index);

// The 16 rows of the colour's blend table, built on first use (the cache
// keeps a reference of its own). Null for a colour outside 0..255 or when
// memory is out.
uint8_t* color_blend_table_acquire(int32_t colour);
void color_blend_table_release(int32_t colour);
void color_blend_tables_release_all();
// References held on a colour's table (0 when it has none).
int32_t color_blend_table_references(int32_t colour);

void color_set_io_procs(ColorOpenProc open, ColorReadProc read, ColorCloseProc close);
void color_set_mem_procs(MallocProc allocate, ReallocProc reallocate, FreeProc release);

// The tables, for drawing code that looks colours up.
// The palette index nearest to an RGB555 value (bits above 15 ignored).
uint8_t color_rgb555_to_index(int32_t rgb555);
// The palette read from the colour table file ("the colour table's palette").
const uint8_t* color_loaded_palette();
// 1 for an entry whose components were all at most 63 in the file.
bool color_index_valid(int32_t index);
// 32768 bytes by RGB555 value.
const uint8_t* color_inverse_table();
// 256 rows (palette index) × 256 levels; level 128 is the colour itself.
const uint8_t* color_intensity_table();
// 256 rows (first colour) × 256 columns (second colour).
const uint8_t* color_additive_table();
const uint8_t* color_multiplicative_table();
