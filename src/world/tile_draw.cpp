#include "world/tile_draw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/tile.h"

namespace {

constexpr bool kRoofsShown = true;

struct Vertex {
    int x;
    int row;
    int even;  // hex offset from the anchor in an even column
    int odd;   // ... in an odd column
};

constexpr Vertex kVertices[10] = {
    {16, 0, -1, -201},  {48, 0, -2, -2},    {0, 12, 0, 0},      {32, 12, 199, -1},
    {64, 12, 198, 198}, {16, 24, 200, 200}, {48, 24, 399, 199}, {80, 24, 398, 398},
    {32, 36, 400, 400}, {64, 36, 599, 399},
};

// Triangles in fill order. Upward: left base a, right base b, apex p.
// Downward: left top a, apex p, right top b.
constexpr int kUpward[5][3] = {{2, 3, 0}, {3, 4, 1}, {5, 6, 3}, {6, 7, 4}, {8, 9, 6}};
constexpr int kDownward[5][3] = {{0, 3, 1}, {2, 5, 3}, {3, 6, 4}, {5, 8, 6}, {6, 9, 7}};
constexpr int kUpHalf[13] = {1, 1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 16};
constexpr int kDownInset[13] = {0, 0, 1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14};

constexpr int kLightEntries = kFloorLightWidth * kFloorLightRows;

// The light of the last interpolated floor cell, as intensity-table columns
// (level >> 9).
uint8_t floor_light[kLightEntries];

uint8_t column_of(int32_t level) {
    return static_cast<uint8_t>(std::clamp(level >> 9, 0, 255));
}

// Calls row(t, r, light_row, x0, x1) for each row r of each triangle t in
// fill order (upward triangles are 0..4, downward 5..9): the row covers
// entries x0 <= x < x1 (not clipped to the buffer) of a light row.
template <typename Row>
void for_each_triangle_row(Row row) {
    for (int t = 0; t < 5; ++t) {
        const Vertex& p = kVertices[kUpward[t][2]];
        for (int r = 0; r <= 12; ++r) row(t, r, p.row + r, p.x - kUpHalf[r], p.x + kUpHalf[r]);
    }
    for (int t = 0; t < 5; ++t) {
        const Vertex& a = kVertices[kDownward[t][0]];
        for (int r = 0; r <= 12; ++r) row(5 + t, r, a.row + r, a.x + kDownInset[r], a.x + 32 - kDownInset[r]);
    }
}

// The level along a triangle's rows: base at the start of row 0, growing by
// step_y each row and step_x each entry.
struct TriangleSlope {
    int32_t base[16];
    int32_t step_x[16];
    int32_t step_y[16];
};

TriangleSlope triangle_slopes(const int32_t levels[10]) {
    TriangleSlope s{};
    for (int t = 0; t < 5; ++t) {
        const int32_t la = levels[kUpward[t][0]];
        const int32_t lb = levels[kUpward[t][1]];
        const int32_t lp = levels[kUpward[t][2]];
        s.base[t] = lp;
        s.step_x[t] = (lb - la) / 32;
        s.step_y[t] = (la - lp) / 13;
    }
    for (int t = 0; t < 5; ++t) {
        const int32_t la = levels[kDownward[t][0]];
        const int32_t lp = levels[kDownward[t][1]];
        const int32_t lb = levels[kDownward[t][2]];
        s.base[5 + t] = la;
        s.step_x[5 + t] = (lb - la) / 32;
        s.step_y[5 + t] = (lp - la) / 13;
    }
    return s;
}

// Where each light-buffer entry takes its level: itself when a triangle
// covers it, else the nearest covered entry, so that a floor's light never
// depends on the tile drawn before it. Where a row's covered entries form one
// run, first and last bound it (else first > last and every entry of the row
// goes through source). Each entry's level is also
// base[t] + steps * step_x[t] + rows * step_y[t] of the triangle t that wrote
// it last (for an uncovered entry: its source's).
struct LightLayout {
    int16_t source[kLightEntries];
    int first[kFloorLightRows];
    int last[kFloorLightRows];
    uint8_t triangle[kLightEntries];
    uint8_t steps[kLightEntries];
    uint8_t rows[kLightEntries];
};

const LightLayout& light_layout() {
    static const LightLayout layout = [] {
        std::array<bool, kLightEntries> covered{};
        LightLayout l{};
        for_each_triangle_row([&](int t, int r, int light_row, int x0, int x1) {
            for (int x = std::max(x0, 0); x < std::min(x1, kFloorLightWidth); ++x) {
                const int e = light_row * kFloorLightWidth + x;
                covered[e] = true;
                l.triangle[e] = static_cast<uint8_t>(t);
                l.steps[e] = static_cast<uint8_t>(x - x0);
                l.rows[e] = static_cast<uint8_t>(r);
            }
        });
        for (int e = 0; e < kLightEntries; ++e) {
            l.source[e] = static_cast<int16_t>(e);
            if (covered[e]) continue;
            const int ex = e % kFloorLightWidth;
            const int ey = e / kFloorLightWidth;
            int best = 0;
            int best_distance = 1 << 30;
            for (int c = 0; c < kLightEntries; ++c) {
                if (!covered[c]) continue;
                const int dx = c % kFloorLightWidth - ex;
                const int dy = c / kFloorLightWidth - ey;
                const int distance = dx * dx + dy * dy;
                if (distance < best_distance) {
                    best_distance = distance;
                    best = c;
                }
            }
            l.source[e] = static_cast<int16_t>(best);
            l.triangle[e] = l.triangle[best];
            l.steps[e] = l.steps[best];
            l.rows[e] = l.rows[best];
        }
        for (int r = 0; r < kFloorLightRows; ++r) {
            const bool* row = covered.data() + r * kFloorLightWidth;
            int first = 0;
            while (first < kFloorLightWidth && !row[first]) ++first;
            int last = kFloorLightWidth - 1;
            while (last >= first && !row[last]) --last;
            const bool one_run = std::all_of(row + first, row + last + 1, [](bool b) { return b; });
            l.first[r] = one_run ? first : 1;
            l.last[r] = one_run ? last : 0;
        }
        return l;
    }();
    return layout;
}

// Entries x0 <= x < x1 of a light-buffer row (those inside it) along a line
// whose level is start at x0 and grows by step each entry.
void fill_run(uint8_t* row, int x0, int x1, int32_t start, int32_t step) {
    const int from = std::max(x0, 0);
    const int to = std::min(x1, kFloorLightWidth);
    if (from >= to) return;
    const int32_t first = start + (from - x0) * step;
    const int32_t last = first + (to - 1 - from) * step;
    uint8_t* out = row + from;
    const int n = to - from;
    if (std::min(first, last) >= 0 && std::max(first, last) < (256 << 9)) {
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((first + i * step) >> 9);
    } else {
        for (int i = 0; i < n; ++i) out[i] = column_of(first + i * step);
    }
}

// The covered entries of the light buffer for a cell's ten vertex levels
// (the others are read through light_layout().source).
void fill_floor_light(const TriangleSlope& s) {
    for_each_triangle_row([&](int t, int r, int light_row, int x0, int x1) {
        fill_run(floor_light + light_row * kFloorLightWidth, x0, x1, s.base[t] + r * s.step_y[t], s.step_x[t]);
    });
}

// Whether none of eight source pixels is transparent.
bool all_opaque8(const uint8_t* in) {
    uint64_t v = 0;
    std::memcpy(&v, in, 8);
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

// Whether all eight source pixels are transparent.
bool all_transparent8(const uint8_t* in) {
    uint64_t v = 0;
    std::memcpy(&v, in, 8);
    return v == 0;
}

// The level column of light-buffer entry e under a cell's slopes.
uint8_t entry_column(const LightLayout& l, const TriangleSlope& s, int e) {
    const int t = l.triangle[e];
    return column_of(s.base[t] + l.steps[e] * s.step_x[t] + l.rows[e] * s.step_y[t]);
}

// Floors lit through vector gathers where the processor has them: each
// pixel's level is worked out from its entry's triangle, sixteen at a time,
// giving the same pixels as the light buffer.
bool vector_floors_wanted = true;

#if defined(__x86_64__) && defined(__GNUC__)
// The compiler's own vector headers trip its uninitialised-value check.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
// Pixels 0 <= c < n of a floor row whose light entries start at entry: out[c]
// = intensity[in[c] * 256 + column] where in[c] is not 0.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void vector_floor_span(
    const uint8_t* in, uint8_t* out, int n, const LightLayout& l, int entry, const TriangleSlope& s,
    const uint8_t* intensity) {
    const __m512i base = _mm512_loadu_si512(s.base);
    const __m512i step_x = _mm512_loadu_si512(s.step_x);
    const __m512i step_y = _mm512_loadu_si512(s.step_y);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi32(255);
    const __m512i back = _mm512_set1_epi32(3);
    for (int c = 0; c < n; c += 16) {
        const __mmask16 lanes = n - c >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << (n - c)) - 1);
        const __m512i p = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, in + c));
        const __mmask16 opaque = _mm512_test_epi32_mask(p, p);
        if (opaque == 0) continue;
        const int e = entry + c;
        const __m512i t = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, l.triangle + e));
        const __m512i steps = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, l.steps + e));
        const __m512i rows = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, l.rows + e));
        __m512i level = _mm512_add_epi32(
            _mm512_permutexvar_epi32(t, base),
            _mm512_add_epi32(_mm512_mullo_epi32(steps, _mm512_permutexvar_epi32(t, step_x)),
                             _mm512_mullo_epi32(rows, _mm512_permutexvar_epi32(t, step_y))));
        level = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(level, 9), zero), top);
        // Each lane reads the four bytes ending at its table entry (colour 0
        // never reaches here, so the read starts inside the table).
        const __m512i index = _mm512_sub_epi32(_mm512_or_si512(_mm512_slli_epi32(p, 8), level), back);
        const __m512i words = _mm512_mask_i32gather_epi32(zero, opaque, index, intensity, 1);
        _mm_mask_storeu_epi8(out + c, opaque, _mm512_cvtepi32_epi8(_mm512_srli_epi32(words, 24)));
    }
}
#pragma GCC diagnostic pop
#endif

// Pixels 0 <= c < n of a floor row over light row light_row from entry fx0
// on, through the filled light buffer.
void buffered_floor_span(const uint8_t* in, uint8_t* out, int n, const LightLayout& layout, int light_row,
                         int fx0, const uint8_t* intensity) {
    const uint8_t* light = floor_light + light_row * kFloorLightWidth + fx0;
    const int16_t* source_of = layout.source + light_row * kFloorLightWidth + fx0;
    // Columns [run_start, run_end) read covered entries directly; the
    // others through the nearest covered entry.
    const int run_start = std::clamp(layout.first[light_row] - fx0, 0, n);
    const int run_end = std::clamp(layout.last[light_row] + 1 - fx0, run_start, n);
    auto through_source = [&](int from, int to) {
        for (int c = from; c < to; ++c) {
            if (c + 8 <= to && all_transparent8(in + c)) {
                c += 7;
                continue;
            }
            const uint8_t p = in[c];
            if (p != 0) out[c] = intensity[p * 256 + floor_light[source_of[c]]];
        }
    };
    through_source(0, run_start);
    int c = run_start;
    // Runs of eight opaque pixels without a test per pixel.
    for (; c + 8 <= run_end; c += 8) {
        if (all_opaque8(in + c)) {
            for (int k = 0; k < 8; ++k) out[c + k] = intensity[in[c + k] * 256 + light[c + k]];
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            if (in[c + k] != 0) out[c + k] = intensity[in[c + k] * 256 + light[c + k]];
        }
    }
    for (; c < run_end; ++c) {
        const uint8_t p = in[c];
        if (p != 0) out[c] = intensity[p * 256 + light[c]];
    }
    through_source(run_end, n);
}

// The drawable part of a w x h frame at (x, y): rect clamped to the window.
bool clip_frame(int x, int y, int w, int h, const Rect* rect, Rect* out) {
    const Rect box{x, y, x + w - 1, y + h - 1};
    Rect area{};
    if (rect_intersect(rect, tile_window_rect(), &area) != 0) return false;
    return rect_intersect(&box, &area, out) == 0;
}

struct LockedArt {
    CacheEntry* handle = nullptr;
    ArtFile* art = nullptr;
    const uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    LockedArt(Fid fid, int frame, int direction) {
        art = art_lock_fid(fid, &handle);
        if (art == nullptr) return;
        if (art_get_frame_size(art, frame, direction, &w, &h) != 0 || w <= 0 || h <= 0) return;
        pixels = art_get_frame_pixels(art, frame, direction);
    }
    ~LockedArt() {
        if (handle != nullptr) art_unlock_handle(handle);
    }
    LockedArt(const LockedArt&) = delete;
    LockedArt& operator=(const LockedArt&) = delete;
    bool ok() const { return pixels != nullptr; }
};

// A w x h part of a floor frame (source points at its column fx0 of row fy0;
// source_pitch is the frame's width) lit under a cell's slopes into out.
void light_floor(const uint8_t* source, int source_pitch, int fx0, int fy0, int w, int h, uint8_t* out,
                 int out_pitch, const TriangleSlope& slopes) {
    const LightLayout& layout = light_layout();
    const uint8_t* intensity = color_intensity_table();
    const bool vector = vector_floors_wanted && obj_cpu_has_vector_bytes(false);
    if (!vector) fill_floor_light(slopes);
    // Pixels beyond the light buffer (frames larger than a floor cell) take
    // the nearest entry's level.
    const int inside = std::clamp(kFloorLightWidth - fx0, 0, w);
    for (int r = 0; r < h; ++r) {
        const int light_row = std::clamp(fy0 + r + 2, 0, kFloorLightRows - 1);
        const uint8_t* in = source + r * source_pitch;
        uint8_t* o = out + r * out_pitch;
#if defined(__x86_64__) && defined(__GNUC__)
        if (vector) {
            vector_floor_span(in, o, inside, layout, light_row * kFloorLightWidth + fx0, slopes, intensity);
        } else
#endif
        {
            buffered_floor_span(in, o, inside, layout, light_row, fx0, intensity);
        }
        if (inside == w) continue;
        const uint8_t last = entry_column(layout, slopes, light_row * kFloorLightWidth + kFloorLightWidth - 1);
        for (int c = inside; c < w; ++c) {
            if (in[c] != 0) o[c] = intensity[in[c] * 256 + last];
        }
    }
}

// Floor cells under uneven light, lit whole and kept across refreshes: a cell
// is found by its art and its ten vertex levels, and used only while its
// frame's pixels and the intensity table are the ones it was lit with (the
// table is compared at each floor refresh, the pixels at each use).
struct LitCellKey {
    Fid fid;
    int32_t levels[10];
    bool operator==(const LitCellKey& o) const {
        return fid == o.fid && std::equal(levels, levels + 10, o.levels);
    }
};

struct LitCellHash {
    size_t operator()(const LitCellKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.fid);
        for (const int32_t level : k.levels) h = (h ^ static_cast<uint32_t>(level)) * 0x100000001B3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct LitCell {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> art;  // the frame's pixels it was lit from
    std::vector<uint8_t> lit;
};

struct LitCells {
    static constexpr size_t kLimit = size_t{4} << 20;  // bytes of art and lit pixels
    static constexpr size_t kCellLimit = 4096;
    std::unordered_map<LitCellKey, LitCell, LitCellHash> cells;
    size_t bytes = 0;
    std::vector<uint8_t> intensity;  // the table the cells were lit with
    bool open = false;               // inside a floor refresh, the table checked
};

LitCells lit_cells;

void drop_lit_cells() {
    lit_cells.cells.clear();
    lit_cells.bytes = 0;
}

// Opens the kept cells for one floor refresh: they are dropped when the
// intensity table differs from the one they were lit with.
void open_lit_cells() {
    const uint8_t* intensity = color_intensity_table();
    if (lit_cells.intensity.size() != kColorMixSize ||
        std::memcmp(lit_cells.intensity.data(), intensity, kColorMixSize) != 0) {
        drop_lit_cells();
        lit_cells.intensity.assign(intensity, intensity + kColorMixSize);
    }
    lit_cells.open = true;
}

// The whole frame lit under the cell's light, made on the cell's second draw
// and again when the frame's pixels changed; nullptr when there is none (the
// caller lights the part it draws).
const uint8_t* lit_cell(Fid fid, const int32_t levels[10], const LockedArt& f, const TriangleSlope& slopes) {
    LitCellKey key{fid, {}};
    std::copy(levels, levels + 10, key.levels);
    const size_t size = static_cast<size_t>(f.w) * static_cast<size_t>(f.h);
    if (2 * size > LitCells::kLimit) return nullptr;
    // Cells of light long gone pile up: start again past a limit.
    if (lit_cells.cells.size() >= LitCells::kCellLimit) drop_lit_cells();
    const auto [found, fresh] = lit_cells.cells.try_emplace(key);
    if (fresh) return nullptr;  // seen once: no copy yet
    LitCell& cell = found->second;
    if (cell.w == f.w && cell.h == f.h && std::memcmp(cell.art.data(), f.pixels, size) == 0) {
        return cell.lit.data();
    }
    lit_cells.bytes -= cell.art.size() + cell.lit.size();
    if (lit_cells.bytes + 2 * size > LitCells::kLimit) {
        drop_lit_cells();
        return nullptr;
    }
    cell.w = f.w;
    cell.h = f.h;
    cell.art.assign(f.pixels, f.pixels + size);
    cell.lit.assign(size, 0);
    light_floor(f.pixels, f.w, 0, 0, f.w, f.h, cell.lit.data(), f.w, slopes);
    lit_cells.bytes += 2 * size;
    return cell.lit.data();
}

void draw_floor_tile(Fid fid, int x, int y, const Rect* rect, int elevation) {
    LockedArt f(fid, 0, 0);
    if (!f.ok()) return;
    Rect clip{};
    if (!clip_frame(x, y, f.w, f.h, rect, &clip)) return;
    const int anchor = tile_from_screen(x, y + 13, elevation);
    if (anchor == -1) return;

    const int32_t ambient = light_ambient_level();
    const bool odd = (anchor % kTileGridWidth) & 1;
    int32_t levels[10];
    bool uniform = true;
    for (int k = 0; k < 10; ++k) {
        const int hex = anchor + (odd ? kVertices[k].odd : kVertices[k].even);
        levels[k] = std::max(ambient, light_get_tile(elevation, hex));
        if (levels[k] != levels[0]) uniform = false;
    }

    uint8_t* buffer = tile_window_buffer();
    const int pitch = tile_window_pitch();
    const int w = clip.x1 - clip.x0 + 1;
    const int h = clip.y1 - clip.y0 + 1;
    const int fx0 = clip.x0 - x;
    const int fy0 = clip.y0 - y;
    const uint8_t* source = f.pixels + fy0 * f.w + fx0;
    if (uniform) {
        obj_blit_lit_frame(fid, 0, 0, f.pixels, f.w, f.h, fx0, fy0, w, h, buffer, clip.x0, clip.y0, pitch,
                           levels[0]);
        return;
    }
    const TriangleSlope slopes = triangle_slopes(levels);
    if (lit_cells.open) {
        const uint8_t* lit = lit_cell(fid, levels, f, slopes);
        if (lit != nullptr) {
            obj_blit_from_copy(source, lit + fy0 * f.w + fx0, w, h, f.w, buffer + clip.y0 * pitch + clip.x0, pitch);
            return;
        }
    }
    light_floor(source, f.w, fx0, fy0, w, h, buffer + clip.y0 * pitch + clip.x0, pitch, slopes);
}

// The square range a rectangle covers, clamped to the grid.
struct SquareRange {
    int first_column, last_column, first_row, last_row;
};

SquareRange square_range(const Rect& r, int elevation, bool roofs) {
    auto convert = [&](int x, int y, int* column, int* row) {
        if (roofs) {
            tile_screen_to_roof_square(x, y, elevation, column, row);
        } else {
            tile_screen_to_floor_square(x, y, elevation, column, row);
        }
    };
    SquareRange range{};
    int ignore = 0;
    convert(r.x1, r.y0, &range.first_column, &ignore);
    convert(r.x0, r.y1, &range.last_column, &ignore);
    convert(r.x0, r.y0, &ignore, &range.first_row);
    convert(r.x1, r.y1, &ignore, &range.last_row);
    range.first_column = std::clamp(range.first_column, 0, kSquareGridWidth - 1);
    range.last_column = std::clamp(range.last_column, 0, kSquareGridWidth - 1);
    range.first_row = std::clamp(range.first_row, 0, kSquareGridHeight - 1);
    range.last_row = std::clamp(range.last_row, 0, kSquareGridHeight - 1);
    return range;
}

int32_t* square_word(int column, int row, int elevation) {
    int32_t* squares = tile_squares(elevation);
    if (squares == nullptr || column < 0 || column >= kSquareGridWidth || row < 0 ||
        row >= kSquareGridHeight) {
        return nullptr;
    }
    return &squares[row * kSquareGridWidth + column];
}

int roof_index(int32_t word) {
    return (word >> kSquareRoofShift) & 0xFFF;
}

// Flood fill over the squares of one roof: visits the squares 4-connected to
// the start that pass, and changes each.
template <typename Pass, typename Change>
void roof_fill(int column, int row, int elevation, Pass pass, Change change) {
    if (column < 0) return;
    std::vector<std::pair<int, int>> pending{{column, row}};
    while (!pending.empty()) {
        const auto [c, r] = pending.back();
        pending.pop_back();
        int32_t* word = square_word(c, r, elevation);
        if (word == nullptr || !pass(*word)) continue;
        change(word);
        pending.push_back({c - 1, r});
        pending.push_back({c + 1, r});
        pending.push_back({c, r - 1});
        pending.push_back({c, r + 1});
    }
}

}  // namespace

// -------------------------------------------------------------- refresh

bool tile_draw_layers(const Rect* rect, int elevation, bool clear, Rect* clip) {
    if (rect == nullptr || tile_window_buffer() == nullptr ||
        rect_intersect(rect, tile_window_rect(), clip) != 0) {
        return false;
    }
    const ObjDrawPass pass;
    if (clear) {
        draw_fill_rect(tile_window_buffer() + clip->y0 * tile_window_pitch() + clip->x0,
                       clip->x1 - clip->x0 + 1, clip->y1 - clip->y0 + 1, tile_window_pitch(), 0);
    }
    tile_draw_floors(clip, elevation);
    obj_render_pre_roof(clip, elevation);
    tile_draw_roofs(clip, elevation);
    obj_render_post_roof(clip, elevation);
    return true;
}

void tile_refresh_game(const Rect* rect, int elevation) {
    Rect clip{};
    if (tile_draw_layers(rect, elevation, false, &clip)) tile_window_blit(&clip);
}

void tile_refresh_mapper(const Rect* rect, int elevation) {
    Rect clip{};
    if (tile_draw_layers(rect, elevation, true, &clip)) tile_window_blit(&clip);
}

// ---------------------------------------------------------------- floors

void tile_draw_floors(const Rect* rect, int elevation) {
    int32_t* squares = tile_squares(elevation);
    if (rect == nullptr || squares == nullptr) return;
    const ObjDrawPass pass;
    open_lit_cells();
    const SquareRange range = square_range(*rect, elevation, false);
    for (int row = range.first_row; row <= range.last_row; ++row) {
        for (int column = range.first_column; column <= range.last_column; ++column) {
            const int square = row * kSquareGridWidth + column;
            const int32_t word = squares[square];
            if (word & kSquareFloorHidden) continue;
            int x = 0;
            int y = 0;
            tile_square_to_screen(square, &x, &y);
            draw_floor_tile(art_fid_make(kArtTiles, word & kSquareFloorIndexMask, 0, 0, 0), x, y + 96,
                            rect, elevation);
        }
    }
    lit_cells.open = false;
}

void tile_draw_floor_tile(Fid fid, int x, int y, const Rect* rect) {
    if (rect == nullptr || tile_window_buffer() == nullptr) return;
    draw_floor_tile(fid, x, y, rect, tile_current_elevation());
}

// ----------------------------------------------------------------- roofs

void tile_draw_roofs(const Rect* rect, int elevation) {
    int32_t* squares = tile_squares(elevation);
    if (!kRoofsShown || rect == nullptr || squares == nullptr) return;
    const SquareRange range = square_range(*rect, elevation, true);
    const int32_t ambient = light_ambient_level();
    const ObjDrawPass pass;
    for (int row = range.first_row; row <= range.last_row; ++row) {
        for (int column = range.first_column; column <= range.last_column; ++column) {
            const int square = row * kSquareGridWidth + column;
            const int32_t word = squares[square];
            if ((word & kSquareRoofHidden) || roof_index(word) == kSquareEmptyIndex) continue;
            int x = 0;
            int y = 0;
            tile_square_to_screen(square, &x, &y);
            tile_draw_roof_tile(art_fid_make(kArtTiles, roof_index(word), 0, 0, 0), x, y, rect, ambient);
        }
    }
}

void tile_draw_roof_tile(Fid fid, int x, int y, const Rect* rect, int32_t light) {
    if (rect == nullptr || tile_window_buffer() == nullptr) return;
    LockedArt roof(fid, 0, 0);
    if (!roof.ok()) return;
    Rect r{};
    if (!clip_frame(x, y, roof.w, roof.h, rect, &r)) return;
    uint8_t* buffer = tile_window_buffer();
    const int pitch = tile_window_pitch();
    auto plain = [&](const Rect& part) {
        if (part.x1 < part.x0 || part.y1 < part.y0) return;
        obj_blit_lit_frame(fid, 0, 0, roof.pixels, roof.w, roof.h, part.x0 - x, part.y0 - y, part.x1 - part.x0 + 1,
                           part.y1 - part.y0 + 1, buffer, part.x0, part.y0, pitch, light);
    };

    Object* mask = obj_dude_mask;
    if (mask == nullptr) {
        plain(r);
        return;
    }
    LockedArt m(mask->fid, 0, 0);
    if (!m.ok()) return;
    int mx = 0;
    int my = 0;
    if (tile_to_screen(mask->tile, &mx, &my, mask->elevation) != 0) {
        plain(r);
        return;
    }
    int shift_x = 0;
    int shift_y = 0;
    art_get_dir_shift(m.art, 0, &shift_x, &shift_y);
    Rect mr{};
    mr.x0 = mx + 16 + shift_x + mask->x - m.w / 2;
    mr.y1 = my + 8 + shift_y + mask->y;
    mr.y0 = mr.y1 - m.h + 1;
    mr.x1 = mr.x0 + m.w - 1;
    mask->sx = mr.x0;
    mask->sy = mr.y0;
    Rect hole{};
    if (rect_intersect(&r, &mr, &hole) != 0) {
        plain(r);
        return;
    }
    plain({r.x0, r.y0, r.x1, hole.y0 - 1});
    plain({r.x0, hole.y0, hole.x0 - 1, hole.y1});
    plain({hole.x1 + 1, hole.y0, r.x1, hole.y1});
    plain({r.x0, hole.y1 + 1, r.x1, r.y1});
    obj_blit_masked(roof.pixels + (hole.y0 - y) * roof.w + (hole.x0 - x), hole.x1 - hole.x0 + 1,
                    hole.y1 - hole.y0 + 1, roof.w, buffer, hole.x0, hole.y0, pitch,
                    m.pixels + (hole.y0 - mr.y0) * m.w + (hole.x0 - mr.x0), m.w, light);
}

void tile_drop_lit_floors() {
    drop_lit_cells();
}

bool tile_floor_vector_lookups(bool allowed) {
    const bool was = vector_floors_wanted;
    vector_floors_wanted = allowed;
    return was;
}

bool tile_roofs_shown() {
    return kRoofsShown;
}

void tile_roof_visibility_fill(int column, int row, int elevation, bool show) {
    if (show) {
        tile_roof_show_fill(column, row, elevation);
    } else {
        tile_roof_hide_fill(column, row, elevation);
    }
}

void tile_roof_hide_fill(int column, int row, int elevation) {
    roof_fill(
        column, row, elevation,
        [](int32_t word) {
            return roof_index(word) != kSquareEmptyIndex &&
                   (word & (kSquareRoofHidden | kSquareRoofFillBarrier)) == 0;
        },
        [](int32_t* word) { *word |= kSquareRoofHidden; });
}

void tile_roof_show_fill(int column, int row, int elevation) {
    roof_fill(
        column, row, elevation,
        [](int32_t word) { return roof_index(word) != kSquareEmptyIndex && (word & kSquareRoofHidden) != 0; },
        [](int32_t* word) { *word &= ~kSquareRoofHidden; });
}

bool tile_roof_pixel_at(int x, int y, int elevation) {
    if (!kRoofsShown) return false;
    int column = 0;
    int row = 0;
    tile_screen_to_roof_square(x, y, elevation, &column, &row);
    const int32_t* word = square_word(column, row, elevation);
    if (word == nullptr || (*word & kSquareRoofHidden) || roof_index(*word) == kSquareEmptyIndex) {
        return false;
    }
    LockedArt roof(art_fid_make(kArtTiles, roof_index(*word), 0, 0, 0), 0, 0);
    if (!roof.ok()) return false;
    int sx = 0;
    int sy = 0;
    tile_square_to_screen(row * kSquareGridWidth + column, &sx, &sy);
    const int fx = x - sx;
    const int fy = y - sy;
    if (fx < 0 || fx >= roof.w || fy < 0 || fy >= roof.h) return false;
    return roof.pixels[fy * roof.w + fx] != 0;
}
