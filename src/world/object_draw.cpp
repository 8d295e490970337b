/*
 * Draws the map's objects into the 8-bit buffer of the map window and finds the objects under a
 * point. obj_render_init prepares the visiting orders, brightness tables and blend tables, and
 * until it has succeeded the drawing passes and the point search do nothing. A redraw calls
 * obj_render_pre_roof, which draws flat objects, then upright ones, and collects those with
 * outlines; obj_render_post_roof then draws these outlines, the floating texts and the objects off
 * the grid. The blitters take their lit colours from a cache that holds for one drawing pass. The
 * point search walks the same cells in the same order as drawing.
 */
#include "world/object_draw.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/memory/memory.h"
#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "world/art.h"
#include "world/light.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

constexpr int kOutlineListSize = 100;
// Steps of the see-through mask: 0 shows the object alone, 128 gives the screen behind it full
// weight.
constexpr int kMaskLevels = 128;
// The palette-animated colours are never darkened.
constexpr int kFirstCycledColour = 229;

// The hexes to visit for one centre parity: cell c lies drow rows and dcol
// columns from the first tile; order holds the cells by ascending tile offset.
struct DrawOrder {
    std::vector<int> drow;
    std::vector<int> dcol;
    std::vector<int> order;
    std::vector<int> grid_row;     // each cell's row and column in the walk grid
    std::vector<int> grid_column;
    bool built = false;
};

// One kind of tinted drawing. Colour and blend table are filled in by obj_render_init and handed
// back by release_blend_tables; a null blend means that nothing is held.
struct Translucency {
    int32_t flag;
    int r, g, b;
    bool table_b;     // brightness table B instead of A
    bool full_light;  // drawn at full light whatever the hex's light
    int colour = -1;  // palette index of the tint
    uint8_t* blend = nullptr;
};

struct State {
    bool ready = false;
    int columns = 0;
    int rows = 0;
    // Indexed by the parity of the centre tile, as the row and column steps to a cell differ
    // between even and odd centres.
    DrawOrder orders[2];
    // This and visited_tiles have room for every cell of an order, so the first pass can fill them
    // without checking the size.
    std::vector<ObjectListNode*> upright;  // pass-2 start of each visited cell
    std::vector<int> visited_tiles;        // and its tile
    uint8_t brightness_a[256] = {};
    uint8_t brightness_b[256] = {};
    // The order counts: translucency_of takes the first kind whose flag is set, and outline_style
    // refers to entries 0 and 1 by position.
    Translucency kinds[5] = {
        {OBJECT_TRANS_RED, 31, 0, 0, false, false},
        {OBJECT_TRANS_WALL, 24, 26, 31, false, true},
        {OBJECT_TRANS_GLASS, 9, 31, 31, true, false},
        {OBJECT_TRANS_STEAM, 31, 31, 31, false, false},
        {OBJECT_TRANS_ENERGY, 29, 31, 1, false, false},
    };
    // Filled before the roofs are drawn and read after them, so the objects must stay alive in
    // between.
    Object* outlines[kOutlineListSize] = {};
    int outline_count = 0;
};

State state;

int level_column(int32_t light) {
    // Light 65536 falls into column 128 and 32768 into 64. From 130560 upwards the light stays in
    // column 255, and negative light ends in column 0.
    return std::clamp(light >> 9, 0, 255);
}

// What a drawing pass keeps: each light level's lit colours (one row of 256
// per level column), and lit copies of whole frames drawn more than once at
// the same level.
struct LitCache {
    struct Copy {
        size_t offset;  // into arena, or kSeenOnce
        int w;
        int h;
    };
    // Marks a frame that has been met once in this pass but has no copy yet.
    static constexpr size_t kSeenOnce = ~size_t{0};
    // 4 MiB of lit copies per pass; beyond that, frames are drawn through the lit rows.
    static constexpr size_t kArenaLimit = size_t{4} << 20;

    // Nesting depth of the drawing passes; 0 means that no pass is running and nothing may be
    // reused.
    int depth = 0;
    uint64_t pass = 0;
    // Stamping rows with the pass number makes all of them stale at once when a new pass starts,
    // without clearing the table.
    uint64_t row_pass[256] = {};  // the pass a row was made in; 0 never
    uint8_t rows[256][256] = {};
    std::unordered_map<uint64_t, Copy> copies;
    std::vector<uint8_t> arena;
};

LitCache lit;

// Every colour lit to a level column (the cycled colours keep theirs).
const uint8_t* lit_row(int level) {
    // Outside a pass the row is made anew on every call and stamped 0. Pass numbers start at 1, so
    // a later pass will not mistake it for its own.
    if (lit.depth == 0 || lit.row_pass[level] != lit.pass) {
        const uint8_t* intensity = color_intensity_table();
        uint8_t* row = lit.rows[level];
        for (int p = 0; p < 256; ++p) {
            row[p] = p < kFirstCycledColour ? intensity[p * 256 + level] : static_cast<uint8_t>(p);
        }
        lit.row_pass[level] = lit.depth == 0 ? 0 : lit.pass;
    }
    return lit.rows[level];
}

bool has_zero_byte(uint64_t v) {
    // A zero byte borrows in the subtraction and gets its top bit set, while ~v drops bytes whose
    // top bit was set already. The borrow can mark a neighbouring byte wrongly, but only when
    // there is a real zero below it, so the yes or no is exact.
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// Lit rows applied with the processor's 64-byte table lookups where it has
// them: as fast as copying, so no lit copies are made then.
bool vector_rows_wanted = true;

bool vector_rows() {
    return vector_rows_wanted && obj_cpu_has_vector_bytes(true);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The compiler's own vector headers trip its uninitialised-value check.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
// A w x h block drawn 64 pixels at a time where the source is not 0: from
// copy (same pitch as the source) when given, else through a lit row with
// 64-byte lookups (each half of the row is a 128-entry table, the top bit of
// a colour picks the half).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void vector_lit_block(
    const uint8_t* source, const uint8_t* copy, int w, int h, int source_pitch, uint8_t* out,
    int destination_pitch, const uint8_t* row) {
    __m512i r0 = _mm512_setzero_si512();
    __m512i r1 = r0;
    __m512i r2 = r0;
    __m512i r3 = r0;
    // The row is null when a copy is given, so it may be loaded only in the other case.
    if (copy == nullptr) {
        r0 = _mm512_loadu_si512(row);
        r1 = _mm512_loadu_si512(row + 64);
        r2 = _mm512_loadu_si512(row + 128);
        r3 = _mm512_loadu_si512(row + 192);
    }
    // Lanes of the last, partly filled block. A width of 70 leaves 70 & 63 = 6 pixels and the mask
    // 0x3F; a multiple of 64 has a full last block.
    const __mmask64 tail = (w & 63) == 0 ? ~__mmask64{0} : (__mmask64{1} << (w & 63)) - 1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = source + y * source_pitch;
        uint8_t* o = out + y * destination_pitch;
        for (int c = 0; c < w; c += 64) {
            const __mmask64 lanes = w - c >= 64 ? ~__mmask64{0} : tail;
            // Lanes beyond the width are not read from memory and come in as 0, which the test
            // below takes for transparent.
            const __m512i s = _mm512_maskz_loadu_epi8(lanes, in + c);
            const __mmask64 opaque = _mm512_test_epi8_mask(s, s);
            if (opaque == 0) continue;
            __m512i lit_colours;
            if (copy != nullptr) {
                lit_colours = _mm512_maskz_loadu_epi8(opaque, copy + y * source_pitch + c);
            } else {
                // The lookup uses the low seven bits of a colour. Colour 200 has 72 there and its
                // top bit set, so the blend picks entry 72 of the upper half, which is row[200].
                const __m512i low = _mm512_permutex2var_epi8(r0, s, r1);
                const __m512i high = _mm512_permutex2var_epi8(r2, s, r3);
                lit_colours = _mm512_mask_blend_epi8(_mm512_movepi8_mask(s), low, high);
            }
            // A full block is read, mixed and written back whole. The last block uses a masked
            // store, because the bytes after it belong to pixels outside the drawn area.
            if (lanes == ~__mmask64{0}) {
                const __m512i d = _mm512_loadu_si512(o + c);
                _mm512_storeu_si512(o + c, _mm512_mask_blend_epi8(opaque, d, lit_colours));
            } else {
                _mm512_mask_storeu_epi8(o + c, opaque, lit_colours);
            }
        }
    }
}
#pragma GCC diagnostic pop
#endif

// One row through a lit row: out[c] = row[in[c]] where in[c] is not 0. Runs
// of eight opaque or eight transparent pixels are taken without a test per
// pixel.
void lit_span(const uint8_t* in, uint8_t* out, int w, const uint8_t* row) {
    int c = 0;
    for (; c + 8 <= w; c += 8) {
        uint64_t s = 0;
        // memcpy reads the eight bytes whatever their alignment.
        std::memcpy(&s, in + c, 8);
        if (s == 0) continue;
        if (!has_zero_byte(s)) {
            for (int k = 0; k < 8; ++k) out[c + k] = row[in[c + k]];
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            if (in[c + k] != 0) out[c + k] = row[in[c + k]];
        }
    }
    // The last w % 8 pixels, one at a time.
    for (; c < w; ++c) {
        if (in[c] != 0) out[c] = row[in[c]];
    }
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

// One row from a lit copy: out[c] = copy[c] where in[c] is not 0 (a lit
// colour may itself be 0, so the source decides what is transparent).
void copy_span(const uint8_t* in, const uint8_t* copy, uint8_t* out, int w) {
    int c = 0;
    for (; c + 16 <= w; c += 16) {
        Bytes16 s;
        Bytes16 l;
        Bytes16 d;
        std::memcpy(&s, in + c, 16);
        std::memcpy(&l, copy + c, 16);
        // Transparent pixels are written back with the value just read, so the destination must be
        // readable for the whole width.
        std::memcpy(&d, out + c, 16);
        const auto keep = (Bytes16)(s == 0);  // all ones where the source is 0
        d = (d & keep) | (l & ~keep);
        std::memcpy(out + c, &d, 16);
    }
    for (; c < w; ++c) {
        if (in[c] != 0) out[c] = copy[c];
    }
}

// The lit copy of a whole frame at a level column, made on the frame's second
// draw at that level in the pass; nullptr when there is none (yet).
const uint8_t* lit_copy(Fid fid, int frame, int direction, const uint8_t* pixels, int w, int h,
                        int level) {
    // The key has 16 bits for the frame and 8 for the direction. Larger or negative values would
    // run into other fields and bring up the wrong copy, so they get none.
    if (lit.depth == 0 || frame < 0 || frame > 0xFFFF || direction < 0 || direction > 0xFF) {
        return nullptr;
    }
    // Frame 2, direction 1 and level 128 of art 0x01000005 make the key 0x0100000500020180.
    const uint64_t key = (uint64_t{static_cast<uint32_t>(fid)} << 32) |
                         (static_cast<uint64_t>(frame) << 16) | (static_cast<uint64_t>(direction) << 8) |
                         static_cast<uint64_t>(level);
    // The first draw leaves only a note. Frames drawn once in a pass are common enough that a copy
    // is made only when it will be used at least once.
    const auto [it, fresh] = lit.copies.try_emplace(key, LitCache::Copy{LitCache::kSeenOnce, w, h});
    if (fresh) return nullptr;
    LitCache::Copy& copy = it->second;
    if (copy.w != w || copy.h != h) return nullptr;
    if (copy.offset == LitCache::kSeenOnce) {
        const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
        // A frame that does not fit keeps its seen-once mark and is drawn through the lit row. A
        // smaller frame may still fit later.
        if (lit.arena.size() + size > LitCache::kArenaLimit) return nullptr;
        // An offset is kept instead of a pointer because growing the arena may move it. For the
        // same reason the returned pointer holds only until the next call that adds a copy.
        copy.offset = lit.arena.size();
        lit.arena.resize(copy.offset + size);
        const uint8_t* row = lit_row(level);
        uint8_t* out = lit.arena.data() + copy.offset;
        for (size_t i = 0; i < size; ++i) out[i] = row[pixels[i]];
    }
    return lit.arena.data() + copy.offset;
}

int rgb555(int r, int g, int b) {
    // Components must lie in 0 to 31, as they are not masked here. Red 31 alone gives 31744.
    return (r << 10) | (g << 5) | b;
}

const Translucency* translucency_of(const Object* obj) {
    for (const Translucency& kind : state.kinds) {
        if (obj->flags & kind.flag) return &kind;
    }
    return nullptr;
}

bool rect_overlap(const Rect& a, const Rect& b, Rect* out) {
    return rect_intersect(&a, &b, out) == 0;
}

// The rectangle of a frame of w x h whose placement follows the tile-object
// rule at a tile, with the art's shift for a direction and an extra offset.
bool tile_frame_rect(int tile, int elevation, const ArtFile* art, int direction, int w, int h,
                     int offset_x, int offset_y, Rect* out) {
    int tx = 0;
    int ty = 0;
    if (tile_to_screen(tile, &tx, &ty, elevation) != 0) return false;
    int shift_x = 0;
    int shift_y = 0;
    art_get_dir_shift(art, direction, &shift_x, &shift_y);
    // The point 16 right and 8 down from the hex's screen position carries the frame: centred
    // across, with its lowest row on that line. For a hex at (100, 200) and a 40 x 60 frame
    // without shifts, x runs from 96 to 135 and y from 149 to 208.
    out->x0 = tx + 16 + shift_x + offset_x - w / 2;
    out->y1 = ty + 8 + shift_y + offset_y;
    out->x1 = out->x0 + w - 1;
    out->y0 = out->y1 - h + 1;
    return true;
}

// The object's current frame on the map window without the outline growth.
// False when the art cannot be had or the tile has no screen position.
bool frame_rect(Object* obj, const ArtFile* art, int w, int h, Rect* out) {
    // An object off the grid is placed by its own screen coordinates, without the art's shift.
    if (obj->tile == -1) {
        *out = {obj->sx, obj->sy, obj->sx + w - 1, obj->sy + h - 1};
        return true;
    }
    return tile_frame_rect(obj->tile, obj->elevation, art, obj->rotation, w, h, obj->x, obj->y, out);
}

// A locked frame of an object.
struct LockedFrame {
    // The lock holds for as long as this object lives, and the pixels may be used only that long.
    CacheEntry* handle = nullptr;
    ArtFile* art = nullptr;
    const uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    Fid fid;
    int frame;
    int direction;

    LockedFrame(Fid fid_, int frame_, int direction_) : fid(fid_), frame(frame_), direction(direction_) {
        art = art_lock_fid(fid, &handle);
        if (art == nullptr) return;
        if (art_get_frame_size(art, frame, direction, &w, &h) != 0) w = h = 0;
        pixels = art_get_frame_pixels(art, frame, direction);
        // A frame without usable size or pixels is reported through ok(), but its art remains
        // locked until the destructor runs.
        if (pixels == nullptr || w <= 0 || h <= 0) pixels = nullptr;
    }
    ~LockedFrame() {
        if (handle != nullptr) art_unlock_handle(handle);
    }
    // A copy would unlock the same cache entry a second time.
    LockedFrame(const LockedFrame&) = delete;
    LockedFrame& operator=(const LockedFrame&) = delete;
    bool ok() const { return pixels != nullptr; }
};

// Whether the player shows through a wall or scenery object (drawing rule).
bool player_behind(const Object* obj, int32_t extended) {
    const int o = obj->tile;
    const int p = obj_dude->tile;
    const uint32_t e = static_cast<uint32_t>(extended);
    const bool mask_end = (obj->flags & OBJECT_MASK_END) != 0;
    // The prototype's extended flags choose which of the two lines through the object decide.
    // OBJECT_MASK_END narrows the first and the last rule: a player who is also past the other
    // line is then not shown through.
    if (e & (0x80000000u | 0x08000000u)) {
        return tile_is_above_x_line(o, p) && !(tile_is_left_of_y_line(o, p) && mask_end);
    }
    if (e & 0x10000000u) return tile_is_above_x_line(o, p) || tile_is_left_of_y_line(p, o);
    if (e & 0x20000000u) return tile_is_above_x_line(o, p) && tile_is_left_of_y_line(p, o);
    return tile_is_left_of_y_line(p, o) && !(tile_is_above_x_line(p, o) && mask_end);
}

// The simpler rule of the hit test.
bool player_behind_for_hit(const Object* obj, int32_t extended) {
    const int o = obj->tile;
    const int p = obj_dude->tile;
    const uint32_t e = static_cast<uint32_t>(extended);
    // Without the OBJECT_MASK_END exception this accepts every position the drawing rule accepts,
    // and for objects with that flag some more.
    if (e & (0x80000000u | 0x08000000u)) return tile_is_above_x_line(o, p);
    if (e & 0x10000000u) return tile_is_above_x_line(o, p) || tile_is_left_of_y_line(p, o);
    if (e & 0x20000000u) return tile_is_above_x_line(o, p) && tile_is_left_of_y_line(p, o);
    return tile_is_left_of_y_line(p, o);
}

int32_t extended_flags(const Object* obj) {
    Proto* proto = nullptr;
    // No prototype means no flags, and the object falls under the last rule of player_behind.
    if (obj->pid == -1 || proto_ptr(obj->pid, &proto) == -1 || proto == nullptr) return 0;
    return proto->common.extended_flags;
}

bool wall_or_scenery(const Object* obj) {
    const int type = obj_art_type(obj);
    return type == kArtWalls || type == kArtScenery;
}

// The first tile of a draw walk: the hex under (x, y) as row and column, also
// off the grid, so that the cells still on the grid are found near its edges.
struct Origin {
    int row;
    int column;
};

Origin origin_under(int x, int y) {
    Origin o{};
    tile_screen_to_row_column(x, y, 0, &o.row, &o.column);
    return o;
}

// The tile of a cell, or -1 when it lies off the grid.
int cell_tile(const DrawOrder& order, const Origin& origin, int cell) {
    const int row = origin.row + order.drow[cell];
    const int column = origin.column + order.dcol[cell];
    // Row and column are checked separately. From the tile number alone, a cell just past the
    // right edge would pass for the first hex of the next row.
    if (row < 0 || row >= kTileGridHeight || column < 0 || column >= kTileGridWidth) return -1;
    return row * kTileGridWidth + column;
}

bool build_order(DrawOrder* order, int width, int height) {
    // The walk begins 320 pixels left of the window and 240 above it, so that large frames whose
    // hex lies outside can still reach in.
    const int first = tile_from_screen(-320, -240, 0);
    if (first == -1) return false;
    int fx = 0;
    int fy = 0;
    tile_to_screen(first, &fx, &fy, 0);
    // Sampling at the middle of a hex keeps the later lookups away from the borders between hexes.
    const int x = fx + 16;
    const int y = fy + 8;
    const int s = x > -320 ? -16 : 16;
    const int cells = state.columns * state.rows;
    std::vector<int> offsets(static_cast<size_t>(cells));
    order->drow.assign(static_cast<size_t>(cells), 0);
    order->dcol.assign(static_cast<size_t>(cells), 0);
    order->grid_row.assign(static_cast<size_t>(cells), 0);
    order->grid_column.assign(static_cast<size_t>(cells), 0);
    for (int r = 0; r < state.rows; ++r) {
        const int start = r == 0 ? x : (r % 2 == 1 ? x + s : x - s);
        for (int c = 0; c < state.columns; ++c) {
            const int tile = tile_from_screen(start + 32 * c, y + 12 * r, 0);
            // Every cell must be on the grid while the order is measured, since the steps are
            // derived from real tile numbers. A centre too close to the map's edge makes this
            // fail.
            if (tile == -1) return false;
            const int cell = r * state.columns + c;
            offsets[static_cast<size_t>(cell)] = tile - first;
            // Steps are stored as rows and columns, not as one tile offset, so that a later walk
            // may start off the grid and cell_tile can still tell which cells are on it.
            order->drow[static_cast<size_t>(cell)] = tile / kTileGridWidth - first / kTileGridWidth;
            order->dcol[static_cast<size_t>(cell)] = tile % kTileGridWidth - first % kTileGridWidth;
            order->grid_row[static_cast<size_t>(cell)] = r;
            order->grid_column[static_cast<size_t>(cell)] = c;
        }
    }
    order->order.resize(static_cast<size_t>(cells));
    std::iota(order->order.begin(), order->order.end(), 0);
    // Ascending tile numbers give the drawing order, so objects on higher tiles cover those on
    // lower ones. The stable sort keeps cells with equal offsets in grid order.
    std::stable_sort(order->order.begin(), order->order.end(),
                     [&](int a, int b) { return offsets[static_cast<size_t>(a)] < offsets[static_cast<size_t>(b)]; });
    order->built = true;
    return true;
}

void build_brightness() {
    for (int i = 0; i < 256; ++i) {
        const int v = color_index_to_rgb555(i);
        const int r = (v >> 10) & 31;
        const int g = (v >> 5) & 31;
        const int b = v & 31;
        // The weights add up to 10 and the result lies in 0 to 7: white gives 310 / 40 = 7, pure
        // green 186 / 40 = 4 here and 155 / 40 = 3 in table B.
        state.brightness_a[i] = static_cast<uint8_t>((3 * r + 6 * g + b) / 40);
        state.brightness_b[i] = static_cast<uint8_t>((r + 5 * g + 4 * b) / 40);
    }
    // Colour 0 is the transparent one and must select blend row 0, whatever its palette entry
    // looks like.
    state.brightness_a[0] = 0;
    state.brightness_b[0] = 0;
}

void release_blend_tables() {
    for (Translucency& kind : state.kinds) {
        // Only tables that are held go back, and the fields are reset, so this works after a
        // partly failed start and when called twice.
        if (kind.blend != nullptr) color_blend_table_release(kind.colour);
        kind.blend = nullptr;
        kind.colour = -1;
    }
}

// Draws the parts of r (clipped frame area) outside hole with the lit blitter.
void blit_around(const LockedFrame& f, const Rect& frame, const Rect& r, const Rect& hole,
                 uint8_t* buffer, int pitch, int32_t light) {
    // Strips above, left of, right of and below the hole. For an area of 0 to 99 both ways and a
    // hole of x 40 to 59, y 30 to 69, these are rows 0 to 29, columns 0 to 39 and 60 to 99 beside
    // the hole, and rows 70 to 99. The hole must lie inside r.
    const Rect parts[4] = {
        {r.x0, r.y0, r.x1, hole.y0 - 1},
        {r.x0, hole.y0, hole.x0 - 1, hole.y1},
        {hole.x1 + 1, hole.y0, r.x1, hole.y1},
        {r.x0, hole.y1 + 1, r.x1, r.y1},
    };
    for (const Rect& part : parts) {
        // A hole that touches an edge of the area leaves an empty strip there.
        if (part.x1 < part.x0 || part.y1 < part.y0) continue;
        obj_blit_lit_frame(f.fid, f.frame, f.direction, f.pixels, f.w, f.h, part.x0 - frame.x0,
                           part.y0 - frame.y0, part.x1 - part.x0 + 1, part.y1 - part.y0 + 1, buffer,
                           part.x0, part.y0, pitch, light);
    }
}

// Draws a wall or scenery object with the player's mask cut into it; false
// when the mask does not apply (the caller draws the object plainly).
bool render_see_through(Object* obj, const LockedFrame& f, const Rect& frame, const Rect& clipped,
                        int32_t light) {
    Object* mask = obj_dude_mask;
    if (mask == nullptr || mask->tile == -1) return false;
    if (!player_behind(obj, extended_flags(obj))) return false;
    LockedFrame m(mask->fid, 0, 0);
    if (!m.ok()) return false;
    Rect mask_rect{};
    if (!tile_frame_rect(mask->tile, mask->elevation, m.art, 0, m.w, m.h, mask->x, mask->y,
                         &mask_rect)) {
        return false;
    }
    // The mask is not drawn by itself, so its screen position is brought up to date here.
    mask->sx = mask_rect.x0;
    mask->sy = mask_rect.y0;
    Rect overlap{};
    if (!rect_overlap(clipped, mask_rect, &overlap)) return false;
    uint8_t* buffer = obj_window_buffer();
    const int pitch = obj_window_pitch();
    // Only the overlap goes through the mask; the rest of the visible part follows as a plain lit
    // drawing. The two areas do not meet, so no pixel is mixed twice.
    obj_blit_masked(f.pixels + (overlap.y0 - frame.y0) * f.w + (overlap.x0 - frame.x0),
                    overlap.x1 - overlap.x0 + 1, overlap.y1 - overlap.y0 + 1, f.w, buffer,
                    overlap.x0, overlap.y0, pitch,
                    m.pixels + (overlap.y0 - mask_rect.y0) * m.w + (overlap.x0 - mask_rect.x0), m.w,
                    light);
    blit_around(f, frame, clipped, overlap, buffer, pitch, light);
    return true;
}

int32_t light_at(int elevation, int tile, int32_t ambient) {
    // Ambient light is a lower limit: a dark hex is drawn no darker than that.
    return std::max(ambient, light_get_tile(elevation, tile));
}

void note_outline(Object* obj) {
    // The outline needs a kind and must not be hidden. Once the list holds 100 objects, further
    // ones go without an outline.
    if ((obj->outline & OUTLINE_KIND_MASK) == 0 || (obj->outline & OUTLINE_HIDDEN) != 0) return;
    if (state.outline_count < kOutlineListSize) state.outlines[state.outline_count++] = obj;
}

bool clip_to_window(const Rect* rect, Rect* clip) {
    if (!state.ready || rect == nullptr || !obj_initialised() || obj_window_buffer() == nullptr) {
        return false;
    }
    return rect_overlap(*rect, *obj_window_rect(), clip);
}

}  // namespace

// ---------------------------------------------------------------- start/end

int obj_render_init(int width, int height) {
    // Gives back what an earlier start still holds, so this may be called again for a new window
    // size.
    obj_render_exit();
    // Covers the window plus 320 pixels on both sides and 240 above and below. A 640 x 380 window
    // needs 1281 / 32 + 1 = 41 columns and 861 / 12 + 1 = 72 rows.
    state.columns = (width + 641) / 32 + 1;
    state.rows = (height + 481) / 12 + 1;
    for (int i = 0; i < 2; ++i) {
        // Moving the centre by one tile changes its parity, so the two rounds fill both orders.
        // The centre is not put back here.
        DrawOrder& order = state.orders[tile_center_tile & 1];
        if (!build_order(&order, width, height)) return -1;
        tile_set_center(tile_center_tile + 1, kTileCenterIgnoreLimits);
    }
    state.upright.assign(static_cast<size_t>(state.columns * state.rows), nullptr);
    state.visited_tiles.assign(static_cast<size_t>(state.columns * state.rows), -1);
    build_brightness();
    for (Translucency& kind : state.kinds) {
        kind.colour = color_rgb555_to_index(rgb555(kind.r, kind.g, kind.b));
        kind.blend = color_blend_table_acquire(kind.colour);
        if (kind.blend == nullptr) {
            // The kinds acquired before this one must be given back, since the caller sees a
            // failed start.
            release_blend_tables();
            return -1;
        }
    }
    state.outline_count = 0;
    // Set last: clip_to_window and the point search refuse to work until everything above is in
    // place.
    state.ready = true;
    return 0;
}

void obj_render_exit() {
    release_blend_tables();
    for (DrawOrder& order : state.orders) order = DrawOrder{};
    state.upright.clear();
    state.upright.shrink_to_fit();
    state.visited_tiles.clear();
    state.visited_tiles.shrink_to_fit();
    state.outline_count = 0;
    state.ready = false;
}

const uint8_t* obj_brightness_table_a() {
    return state.brightness_a;
}

const uint8_t* obj_brightness_table_b() {
    return state.brightness_b;
}

// ---------------------------------------------------------------- blitters

void obj_blit_lit_block(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                        int x, int y, int destination_pitch, int32_t light) {
    const int level = level_column(light);
    uint8_t* out = destination + y * destination_pitch + x;
    // Outside a pass a small block looks each pixel up: making the level's
    // row would cost more.
    if (lit.depth == 0 && w * h < 512) {
        const uint8_t* intensity = color_intensity_table();
        for (int row = 0; row < h; ++row) {
            const uint8_t* in = source + row * source_pitch;
            uint8_t* o = out + row * destination_pitch;
            for (int col = 0; col < w; ++col) {
                const uint8_t p = in[col];
                if (p != 0) o[col] = p < kFirstCycledColour ? intensity[p * 256 + level] : p;
            }
        }
        return;
    }
    const uint8_t* lit_colours = lit_row(level);
#if defined(__x86_64__) && defined(__GNUC__)
    if (vector_rows()) {
        vector_lit_block(source, nullptr, w, h, source_pitch, out, destination_pitch, lit_colours);
        return;
    }
#endif
    for (int row = 0; row < h; ++row) {
        lit_span(source + row * source_pitch, out + row * destination_pitch, w, lit_colours);
    }
}

void obj_blit_lit_frame(Fid fid, int frame, int direction, const uint8_t* pixels, int frame_w,
                        int frame_h, int fx, int fy, int w, int h, uint8_t* destination, int x, int y,
                        int destination_pitch, int32_t light) {
    if (w <= 0 || h <= 0) return;
    // The position (fx, fy) is relative to the whole frame. The lit copy also covers the whole
    // frame with the same pitch, so one offset serves both.
    const uint8_t* source = pixels + fy * frame_w + fx;
    const uint8_t* copy =
        vector_rows() ? nullptr : lit_copy(fid, frame, direction, pixels, frame_w, frame_h, level_column(light));
    // No copy is the normal case for a frame's first draw in a pass, outside a pass, with a full
    // arena, or when the vector lookups are in use.
    if (copy == nullptr) {
        obj_blit_lit_block(source, w, h, frame_w, destination, x, y, destination_pitch, light);
        return;
    }
    obj_blit_from_copy(source, copy + fy * frame_w + fx, w, h, frame_w, destination + y * destination_pitch + x,
                       destination_pitch);
}

void obj_blit_from_copy(const uint8_t* source, const uint8_t* copy, int w, int h, int pitch, uint8_t* destination,
                        int destination_pitch) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (vector_rows()) {
        // The row may be null here because a copy is given.
        vector_lit_block(source, copy, w, h, pitch, destination, destination_pitch, nullptr);
        return;
    }
#endif
    for (int row = 0; row < h; ++row) {
        copy_span(source + row * pitch, copy + row * pitch, destination + row * destination_pitch, w);
    }
}

bool obj_cpu_has_vector_bytes(bool table_lookups) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once and the answer kept. Table lookups count only together with the
    // byte operations, as vector_lit_block needs both.
    static const bool bytes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl");
    static const bool lookups = bytes && __builtin_cpu_supports("avx512vbmi");
    return table_lookups ? lookups : bytes;
#else
    return false;
#endif
}

bool obj_blit_vector_lookups(bool allowed) {
    // The former setting is returned so that a caller can restore it.
    const bool was = vector_rows_wanted;
    vector_rows_wanted = allowed;
    return was;
}

void obj_draw_pass_begin() {
    // An inner pass shares the cache of the outer one; only the outermost start makes it stale.
    if (lit.depth++ > 0) return;
    ++lit.pass;
    lit.copies.clear();
    lit.arena.clear();
}

void obj_draw_pass_end() {
    // An end without a matching start leaves the depth at 0.
    if (lit.depth > 0) --lit.depth;
}

void obj_blit_lit_blended(const uint8_t* source, int w, int h, int source_pitch,
                          uint8_t* destination, int x, int y, int destination_pitch, int32_t light,
                          const uint8_t* blend, const uint8_t* brightness) {
    const uint8_t* intensity = color_intensity_table();
    const int level = level_column(light);
    uint8_t* out = destination + y * destination_pitch + x;
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = source + row * source_pitch;
        uint8_t* o = out + row * destination_pitch;
        for (int col = 0; col < w; ++col) {
            const uint8_t p = in[col];
            if (p == 0) continue;
            // The object contributes only its brightness, which selects the blend row, and the
            // screen's colour selects the entry in it: brightness 5 over colour 40 reads entry 5 *
            // 256 + 40 = 1320. The light is applied afterwards to the mixed colour.
            const uint8_t t = blend[(brightness[p] & 15) * 256 + o[col]];
            o[col] = intensity[t * 256 + level];
        }
    }
}

void obj_blit_masked(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                     int x, int y, int destination_pitch, const uint8_t* mask, int mask_pitch,
                     int32_t light) {
    const uint8_t* intensity = color_intensity_table();
    const uint8_t* additive = color_additive_table();
    const int level = level_column(light);
    uint8_t* out = destination + y * destination_pitch + x;
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = source + row * source_pitch;
        const uint8_t* mrow = mask + row * mask_pitch;
        uint8_t* o = out + row * destination_pitch;
        for (int col = 0; col < w; ++col) {
            const uint8_t p = in[col];
            if (p == 0) continue;
            const uint8_t s = intensity[p * 256 + level];
            // Mask values come from a frame file: anything above 128 is full
            // see-through.
            const int m = std::min<int>(mrow[col], kMaskLevels);
            if (m == 0) {
                o[col] = s;
            } else {
                // Object and screen are weighted by intensity columns that add up to 128, then
                // summed through the additive table. A mask value of 32 takes the object at column
                // 32 and the screen at column 96.
                const uint8_t a = intensity[s * 256 + m];
                const uint8_t b = intensity[o[col] * 256 + (kMaskLevels - m)];
                o[col] = additive[a * 256 + b];
            }
        }
    }
}

void obj_blit_blended(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                      int x, int y, int destination_pitch, const uint8_t* blend,
                      const uint8_t* brightness) {
    uint8_t* out = destination + y * destination_pitch + x;
    for (int row = 0; row < h; ++row) {
        const uint8_t* in = source + row * source_pitch;
        uint8_t* o = out + row * destination_pitch;
        for (int col = 0; col < w; ++col) {
            // There is no test for colour 0 here: transparent pixels go through the blend table as
            // well, in the row that brightness[0] selects.
            o[col] = blend[(brightness[in[col]] & 15) * 256 + o[col]];
        }
    }
}

// ----------------------------------------------------------------- objects

void obj_screen_rect(Object* obj, Rect* out) {
    *out = Rect{0, 0, 0, 0};
    // The result has been zeroed already, so a null object, missing art or a tile without a screen
    // position all give 0, 0, 0, 0.
    if (obj == nullptr) return;
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art == nullptr) return;
    int w = 0;
    int h = 0;
    if (art_get_frame_size(art, obj->frame, obj->rotation, &w, &h) != 0) w = h = 0;
    Rect r{};
    const bool placed = frame_rect(obj, art, w, h, &r);
    // The art must stay locked until here, since frame_rect reads its direction shift.
    art_unlock_handle(handle);
    if (!placed) return;
    // Outlines are drawn one pixel outside the frame. Without the extra border, a redraw of this
    // area would leave their edges behind.
    if ((obj->outline & OUTLINE_KIND_MASK) != 0) {
        r.x0 -= 1;
        r.y0 -= 1;
        r.x1 += 1;
        r.y1 += 1;
    }
    *out = r;
}

void obj_render_object(Object* obj, const Rect* clip, int32_t light) {
    const int type = obj_art_type(obj);
    if (!art_type_shown(type)) return;
    LockedFrame f(obj->fid, obj->frame, obj->rotation);
    if (!f.ok()) return;
    Rect frame{};
    if (!frame_rect(obj, f.art, f.w, f.h, &frame)) return;
    // The position is stored even if the object then turns out to lie outside the clip. Objects
    // off the grid are skipped, as these fields are their position.
    if (obj->tile != -1) {
        obj->sx = frame.x0;
        obj->sy = frame.y0;
    }
    Rect clipped{};
    if (!rect_overlap(frame, *clip, &clipped)) return;
    uint8_t* buffer = obj_window_buffer();
    const int pitch = obj_window_pitch();
    const uint8_t* pixels = f.pixels + (clipped.y0 - frame.y0) * f.w + (clipped.x0 - frame.x0);
    const int w = clipped.x1 - clipped.x0 + 1;
    const int h = clipped.y1 - clipped.y0 + 1;

    // Interface art is copied with its own colours, without light.
    if (type == kArtInterface) {
        draw_blit_trans(pixels, w, h, f.w, buffer + clipped.y0 * pitch + clipped.x0, pitch);
        return;
    }
    const Translucency* kind = translucency_of(obj);
    // The player shows through only if he is visible and on a hex. Any flag in OBJECT_TRANS_MASK
    // rules this out, even one that matches no tint and so leaves the object drawn solid.
    if ((obj->flags & OBJECT_TRANS_MASK) == 0 && wall_or_scenery(obj) && obj->tile != -1 && obj_dude != nullptr &&
        (obj_dude->flags & OBJECT_HIDDEN) == 0 && obj_dude->tile != -1) {
        if (render_see_through(obj, f, frame, clipped, light)) return;
    }
    if (kind != nullptr) {
        obj_blit_lit_blended(pixels, w, h, f.w, buffer, clipped.x0, clipped.y0, pitch,
                             kind->full_light ? kLightFull : light, kind->blend,
                             kind->table_b ? state.brightness_b : state.brightness_a);
        return;
    }
    // The whole frame and the offset of the visible part are passed on, because the lit copy is
    // made of the whole frame and shared by draws that are clipped differently.
    obj_blit_lit_frame(obj->fid, obj->frame, obj->rotation, f.pixels, f.w, f.h, clipped.x0 - frame.x0,
                       clipped.y0 - frame.y0, w, h, buffer, clipped.x0, clipped.y0, pitch, light);
}

void obj_render_pre_roof(const Rect* rect, int elevation) {
    Rect clip{};
    if (!clip_to_window(rect, &clip)) return;
    const int32_t ambient = light_ambient_level();
    const Origin origin = origin_under(clip.x0 - 320, clip.y0 - 240);
    const DrawOrder& order = state.orders[tile_center_tile & 1];
    if (!order.built) return;
    const ObjDrawPass pass;
    // The outlines collected from here on belong to this redraw; obj_render_post_roof uses
    // whatever the latest call gathered.
    state.outline_count = 0;
    // The orders are made for the full window, so a small clip leaves out the cells it does not
    // need. A clip of 100 x 60 visits (59 + 481) / 12 = 45 rows and (99 + 641) / 32 = 23 columns.
    const int max_row = (clip.y1 - clip.y0 + 481) / 12;
    const int max_column = (clip.x1 - clip.x0 + 641) / 32;

    // Pass 1: the flat objects of each hex; remember where its upright ones start.
    size_t visited = 0;
    for (int cell : order.order) {
        if (order.grid_row[static_cast<size_t>(cell)] >= max_row ||
            order.grid_column[static_cast<size_t>(cell)] >= max_column) {
            continue;
        }
        const int tile = cell_tile(order, origin, cell);
        if (tile == -1) continue;
        ObjectListNode* node = obj_tile_list(tile);
        state.visited_tiles[visited] = tile;
        int32_t light = -1;  // looked up at the hex's first drawn object
        for (; node != nullptr; node = node->next) {
            Object* obj = node->obj;
            // The breaks rely on the order of a hex's list: ascending elevation, and flat objects
            // before upright ones within an elevation.
            if (obj->elevation > elevation) break;
            if (obj->elevation < elevation) continue;
            if ((obj->flags & OBJECT_FLAT) == 0) break;
            if ((obj->flags & OBJECT_HIDDEN) == 0) {
                if (light < 0) light = light_at(elevation, tile, ambient);
                obj_render_object(obj, &clip, light);
                note_outline(obj);
            }
        }
        // The node is null, the hex's first upright object, or an object of a higher elevation;
        // the second pass copes with all three.
        state.upright[visited++] = node;
    }

    // Pass 2: the upright objects, in the same order.
    for (size_t v = 0; v < visited; ++v) {
        ObjectListNode* node = state.upright[v];
        if (node == nullptr) continue;
        const int tile = state.visited_tiles[v];
        int32_t light = -1;
        for (; node != nullptr; node = node->next) {
            Object* obj = node->obj;
            // Lower elevations need no test here, since the remembered node already lies past
            // them.
            if (obj->elevation > elevation) break;
            if ((obj->flags & OBJECT_HIDDEN) == 0) {
                if (light < 0) light = light_at(elevation, tile, ambient);
                obj_render_object(obj, &clip, light);
                note_outline(obj);
            }
        }
    }
}

void obj_render_post_roof(const Rect* rect, int elevation) {
    Rect clip{};
    if (!clip_to_window(rect, &clip)) return;
    const ObjDrawPass pass;
    // What comes later lies on top: outlines first, then texts, then the objects off the grid,
    // which are drawn at full light.
    for (int i = 0; i < state.outline_count; ++i) obj_render_outline(state.outlines[i], &clip);
    text_object_draw(&clip);
    for (ObjectListNode* node = obj_offgrid_list(); node != nullptr; node = node->next) {
        if ((node->obj->flags & OBJECT_HIDDEN) == 0) obj_render_object(node->obj, &clip, kLightFull);
    }
}

namespace {

struct OutlineStyle {
    uint8_t colour;
    // -1 means one colour for the whole outline. In the banded kinds the colour changes with the
    // height.
    int band_base = -1;  // banded kinds: first colour and colour count
    int band_count = 0;
    int band_divisor = 0;
    const uint8_t* tint = nullptr;  // blend rows of the translucent outline
};

OutlineStyle outline_style(int kind) {
    OutlineStyle style{};
    // The kind is the masked outline word, compared as a whole, so two kind bits set together end
    // in the default colour.
    switch (kind) {
        case 1:
            style = {243, 243, 5, 5, nullptr};
            break;
        case 2:
            style.colour = color_rgb555_to_index(rgb555(31, 0, 0));
            // Kinds 2 and 16 borrow the blend table of the red tint and kind 4 that of the wall
            // tint, so these outlines need the tables of obj_render_init.
            style.tint = state.kinds[0].blend;
            break;
        case 4:
            style.colour = color_rgb555_to_index(rgb555(15, 15, 15));
            style.tint = state.kinds[1].blend;
            break;
        case 8:
            style = {229, 229, 4, 4, nullptr};
            break;
        case 16:
            style.colour = color_rgb555_to_index(rgb555(29, 29, 8));
            style.tint = state.kinds[0].blend;
            break;
        case 32:
            style.colour = 61;
            break;
        default:
            style.colour = color_rgb555_to_index(rgb555(31, 0, 31));
            break;
    }
    return style;
}

}  // namespace

void obj_render_outline(Object* obj, const Rect* rect) {
    if (obj == nullptr || rect == nullptr) return;
    LockedFrame f(obj->fid, obj->frame, obj->rotation);
    if (!f.ok()) return;
    Rect frame{};
    if (!frame_rect(obj, f.art, f.w, f.h, &frame)) return;
    // Outline pixels lie on the frame's box grown by one, inside the rect and the window.
    const Rect grown{frame.x0 - 1, frame.y0 - 1, frame.x1 + 1, frame.y1 + 1};
    Rect area{};
    if (!rect_overlap(grown, *rect, &area) || !rect_overlap(area, *obj_window_rect(), &area)) return;

    OutlineStyle style = outline_style(obj->outline & OUTLINE_KIND_MASK);
    // Kinds without a tint table are drawn solid even when the object asks for a translucent
    // outline.
    const bool blended = (obj->outline & OUTLINE_TRANSLUCENT) != 0 && style.tint != nullptr;
    int band_height = 0;
    // Can be 0 for a frame with fewer rows than the divisor. The bands are then skipped, which
    // also avoids a division by zero, and the outline has one colour.
    if (style.band_base >= 0) band_height = f.h / style.band_divisor;
    uint8_t* buffer = obj_window_buffer();
    const int pitch = obj_window_pitch();

    auto opaque = [&](int fx, int fy) {
        // Positions outside the frame count as transparent, so a frame filled up to its edge still
        // gets an outline around it.
        return fx >= 0 && fx < f.w && fy >= 0 && fy < f.h && f.pixels[fy * f.w + fx] != 0;
    };
    for (int y = area.y0; y <= area.y1; ++y) {
        const int fy = y - frame.y0;
        uint8_t colour = style.colour;
        if (band_height > 0) {
            // The rows just above and below the frame take the band of the nearest frame row. A
            // frame 52 high with five bands has bands of 10 rows: rows 0 to 9 get 243 + 1 = 244,
            // rows 40 to 49 get 243, and rows 50 and 51 get 244 again.
            const int band = std::clamp(fy, 0, f.h - 1) / band_height;
            colour = static_cast<uint8_t>(style.band_base + (band + 1) % style.band_count);
        }
        for (int x = area.x0; x <= area.x1; ++x) {
            const int fx = x - frame.x0;
            if (opaque(fx, fy)) continue;
            // Only the four direct neighbours count, so a pixel that touches the object at a
            // corner stays free.
            if (!opaque(fx - 1, fy) && !opaque(fx + 1, fy) && !opaque(fx, fy - 1) && !opaque(fx, fy + 1)) {
                continue;
            }
            uint8_t& pixel = buffer[y * pitch + x];
            pixel = blended ? style.tint[state.brightness_a[colour] * 256 + pixel] : colour;
        }
    }
}

// -------------------------------------------------------------- hit tests

int obj_hit_test_point(Object* obj, int x, int y) {
    if (obj == nullptr) return kObjHitNone;
    // The player's mask is tested even when hidden, because the see-through test below asks for it
    // through this same function.
    if ((obj->flags & OBJECT_HIDDEN) != 0 && obj != obj_dude_mask) return kObjHitNone;
    LockedFrame f(obj->fid, obj->frame, obj->rotation);
    if (!f.ok()) return kObjHitNone;
    Rect frame{};
    if (!frame_rect(obj, f.art, f.w, f.h, &frame)) return kObjHitNone;
    if (x < frame.x0 || x > frame.x1 || y < frame.y0 || y > frame.y1) return kObjHitNone;
    if (f.pixels[(y - frame.y0) * f.w + (x - frame.x0)] == 0) return kObjHitNone;
    if (obj->flags & OBJECT_TRANS_MASK) {
        return (obj->flags & OBJECT_TRANS_NONE) ? kObjHitOpaque : kObjHitTranslucent;
    }
    // Excluding the mask itself ends the recursion after one step. The mask is tested at the same
    // point, so only the part of a wall or scenery object that it covers counts as see-through.
    if (wall_or_scenery(obj) && obj_dude != nullptr && obj_dude_mask != nullptr &&
        obj_dude_mask != obj && obj->tile != -1 && obj_dude->tile != -1 &&
        player_behind_for_hit(obj, extended_flags(obj)) &&
        obj_hit_test_point(obj_dude_mask, x, y) != kObjHitNone) {
        return kObjHitSeeThrough;
    }
    return kObjHitOpaque;
}

int obj_list_under_point(int x, int y, int elevation, int art_type, ObjectHit** out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (!state.ready) return 0;
    const DrawOrder& order = state.orders[tile_center_tile & 1];
    if (!order.built) return 0;
    // The walk starts 320 pixels left of the point and 240 above it, the same margin as in
    // drawing, so the stored orders fit.
    const Origin origin = origin_under(x - 320, y - 240);
    std::vector<ObjectHit> hits;
    for (int cell : order.order) {
        // Limits the search to 30 rows of 12 pixels and 20 columns of 32, which reaches from 240
        // above the point to 120 below it and 320 to either side. With 41 columns, cell 90 is row
        // 2, column 8.
        if (cell / state.columns >= 30 || cell % state.columns >= 20) continue;
        const int tile = cell_tile(order, origin, cell);
        if (tile == -1) continue;
        for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
            Object* obj = node->obj;
            // The list of a hex is ordered by elevation, so nothing further on can match.
            if (obj->elevation > elevation) break;
            if (obj->elevation < elevation || obj == obj_dude_mask) continue;
            if (art_type != -1 && obj_art_type(obj) != art_type) continue;
            const int kind = obj_hit_test_point(obj, x, y);
            // Hits come in ascending tile order and, within a hex, in list order. Flat and upright
            // objects are not separated as in drawing, so a flat object may follow an upright one
            // that covers it.
            if (kind != kObjHitNone) hits.push_back({kind, obj});
        }
    }
    if (hits.empty()) return 0;
    // The caller owns the list and gives it back through obj_free_under_point_list. If the
    // allocation fails, the result is 0 with *out still null, the same as for no hits.
    auto* list = static_cast<ObjectHit*>(
        internal_malloc(static_cast<int32_t>(hits.size() * sizeof(ObjectHit))));
    if (list == nullptr) return 0;
    std::copy(hits.begin(), hits.end(), list);
    *out = list;
    return static_cast<int>(hits.size());
}

void obj_free_under_point_list(ObjectHit** list) {
    if (list == nullptr) return;
    // The caller's pointer is cleared after the release, so a second call with it does nothing.
    if (*list != nullptr) mem_free(*list);
    *list = nullptr;
}
