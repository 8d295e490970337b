/*
 * Draws the 640 by 480 world map screen, its scrolling city list and the town map shown over it.
 * wmInterfaceInit locks the art, opens the window, adds the buttons and starts the edge-scrolling
 * task; wmInterfaceExit undoes this. A refresh locks the tiles in view, draws tiles, areas, fog
 * and markers, then lays the frame, list, dial, car or plain panel, and date over them. One shared
 * object holds the locked art, caches keyed by its addresses, and the written rectangles that tell
 * where the frame must be drawn again. View and marker positions live in wmState.
 */
#include "screens/worldmap_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/rect.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_travel.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"

namespace {

// Also the pitch of the window buffer: a pixel's offset is y * kScreenWidth + x throughout, so
// offsets kept in the run lists hold for this width alone.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Height of one city row in pixels. The button spacing, the label spacing and the scroll step all
// use it, so a label stays level with its button once the list is at rest.
constexpr int kCityRow = 27;
constexpr int kCityButtons = 7;
// The city buttons send kCityCodeFirst + i, so 350 to 356 for the seven of them.
constexpr int kCityCodeFirst = 350;
constexpr int kListUpCode = 397;
constexpr int kListDownCode = 401;
// One press of a list arrow moves 189 pixels, which is seven rows of 27: a full page of city
// buttons.
constexpr int kListStep = 189;
constexpr int kEntranceLeftCode = 2069;
constexpr uint32_t kEdgeScrollMs = 50;
constexpr int kEdgeScrollStep = 20;

// A locked interface art: its first frame, or every frame of an animation.
struct Art {
    // The handle is what keeps the art locked; file and pixels point into the locked art and go
    // stale once release unlocks it.
    CacheEntry* handle = nullptr;
    ArtFile* file = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    bool lock(int number) {
        // Releasing first lets a slot be locked again without leaking its earlier lock.
        release();
        const Fid fid = art_fid_make(kArtInterface, number, 0, 0, 0);
        file = art_lock_fid(fid, &handle);
        if (file == nullptr) return false;
        pixels = art_get_frame_pixels(file, 0, 0);
        width = art_get_frame_width(file, 0, 0);
        height = art_get_frame_height(file, 0, 0);
        // When the art locks but has no pixels, the handle stays set, so a later release still
        // gives the lock back.
        return pixels != nullptr;
    }
    // At least 1, even with no art locked, because callers use the count as a divisor for the
    // frame number.
    int frames() const { return file != nullptr ? std::max(1, art_get_frame_count(file)) : 1; }
    // Needs a locked art: file is used without a test. The size is returned per frame because
    // frames of one animation may differ in size.
    unsigned char* frame(int n, int* w, int* h) const {
        *w = art_get_frame_width(file, n, 0);
        *h = art_get_frame_height(file, n, 0);
        return art_get_frame_pixels(file, n, 0);
    }
    // May be called repeatedly: the handle is cleared, so a second call unlocks nothing.
    void release() {
        if (handle != nullptr) art_unlock_handle(handle);
        handle = nullptr;
        file = nullptr;
        pixels = nullptr;
        width = height = 0;
    }
};

// The order matters in two places: the circles are reached as kCircleSmall plus the area's size,
// the encounter icons as kEncounter0 plus the state's icon number. Keep those groups together and
// in step with kArtNumbers.
enum ArtSlot {
    kFrame,
    kCircleSmall,
    kCircleMedium,
    kCircleLarge,
    kMarker,
    kMarkerPressed,
    kMarkerWalking,
    kDestination,
    kEncounter0,
    kEncounter1,
    kEncounter2,
    kEncounter3,
    kCityStrip,
    kCityFrame,
    kDial,
    kCarPanel,
    kPanel,
    kCar,
    kButtonUp,
    kButtonDown,
    kListUpUp,
    kListUpDown,
    kListDownUp,
    kListDownDown,
    kMonths,
    kDigits,
    kArtSlots
};

// Interface art number for each ArtSlot, matched by position alone: a slot added or moved there
// needs the same change here.
constexpr int kArtNumbers[kArtSlots] = {136, 336, 337, 338, 168, 223, 138, 139, 154,
                                        155, 438, 439, 364, 367, 365, 363, 366, 433,
                                        8,   9,   200, 199, 182, 181, 129, 82};

// Everything the open screen holds. The caches inside compare pixel addresses to see whether art
// is still the same, so they must not outlive the locks on that art.
struct Screen {
    bool ready = false;
    int32_t window = -1;
    Art arts[kArtSlots];
    int previous_font = 0;
    // Area numbers in display order. It is built once when the screen opens, so an entry's index
    // stays put until the screen closes.
    std::vector<int> cities;
    int city_buttons[kCityButtons] = {-1, -1, -1, -1, -1, -1, -1};
    // Pixels the list has moved up. It starts at 0 and comes to rest on multiples of 189, so
    // scroll / 27 is the number of whole rows hidden above the first button.
    int scroll = 0;
    // Pixels per scroll step: 27 down, -27 up, 0 at rest. Being non-zero is also what marks a
    // scroll in progress.
    int scroll_speed = 0;
    int scroll_target = 0;
    int car_frame = 0;
    uint32_t last_edge_scroll = 0;
    // Blend table acquired for circle_colour, read as level * 256 + the index beneath. Level 3
    // over index 40, for example, is entry 808.
    uint8_t* blend = nullptr;
    // Palette index of the circle and text colour. The blend table is released by this same value,
    // so it must not change while the table is held.
    int32_t circle_colour = 0;
    bool paused_map = false;
    bool indicators_were_on = false;
    // The frame's opaque runs: (offset in the window, length), row by row.
    std::vector<std::pair<int, int>> frame_runs;
    // The first run of each row (kScreenHeight + 1 entries).
    std::vector<int> frame_row_runs;
    // Where the window was written since the frame was last drawn there
    // (inclusive rectangles); the view and the buttons always count, and the
    // whole window after the screen opened or while the town map is up. The
    // frame is drawn again only there.
    std::vector<Rect> frame_dirty;
    std::vector<Rect> always_dirty;
    // The frame's runs cut to always_dirty: (offset in the window, length).
    std::vector<std::pair<int, int>> always_runs;
    // The frame's runs cut to rectangles met before (most come back on
    // every refresh).
    struct FramePart {
        Rect rect;
        std::vector<std::pair<int, int>> runs;
    };
    std::vector<FramePart> frame_parts;
    bool frame_all_dirty = true;
    // While set, draw_frame ignores the dirty rectangles and copies the whole frame each time.
    bool town_map_up = false;
    // The colour indexes the area circles use, and each circle's non-zero
    // pixels: (offset in the window from its corner, pixel).
    std::vector<uint8_t> circle_indexes;
    std::vector<std::pair<int, uint8_t>> circle_points[3];
    // Each tile's art with its fog laid in, subtile by subtile: the art
    // (visited), the art shaded (known, or any other state) or black
    // (unknown). Kept with the art and the fog each subtile was made with,
    // while the shade table and the tables stay the same.
    struct Fogged {
        // Compared as an address to tell whether the tile was locked anew; the pixels are not read
        // through it.
        const unsigned char* from = nullptr;
        std::vector<uint8_t> pixels;
        // Values from fog_of, or -1 for a subtile not yet laid in. The zeros of a new entry do no
        // harm: its empty pixels make fogged_tile reset the table first.
        int8_t fog[kWmSubtileRows][kWmSubtileColumns] = {};
    };
    std::vector<Fogged> fogged_tiles;
    uint8_t fogged_with[256] = {};
    uint32_t fogged_generation = 0;
    // Each area's circle blended over the tile art beneath it, as runs
    // (offset from the circle's corner in the window, length) of blended
    // pixels; kept while the area, its circle, the art beneath and the blend
    // stay the same.
    struct Blended {
        int x = 0;
        int y = 0;
        const unsigned char* circle = nullptr;
        // The tile art under the circle's corners: top left, top right, bottom left, bottom right.
        const unsigned char* arts[4] = {};
        std::vector<std::pair<int, int>> runs;
        std::vector<uint8_t> pixels;
    };
    std::vector<Blended> blended_circles;
    // The opaque runs of the panel's art drawn with transparency (each frame
    // found on first use, kept while the screen holds the art).
    struct Run {
        // Row and start column count from the art's own corner, not the window's, so one list
        // serves wherever the art is drawn.
        int row;
        int start;
        int length;
    };
    struct OpaqueRuns {
        // The pixel address with the size is the key of the entry, which is why the list is
        // emptied when the arts are released.
        const unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        std::vector<Run> runs;
    };
    std::vector<OpaqueRuns> art_runs;
    uint8_t blend_levels[256] = {};
    std::vector<uint8_t> blend_rows;
    const uint8_t* blend_table = nullptr;
    uint32_t blended_generation = 0;
};

// The single instance used by the drawing code, the scroll task and the public functions alike.
Screen screen;

int circle_rgb() {
    // The middle five bits of a 5-5-5 colour at full, 992: pure green. It becomes a palette index
    // in wmInterfaceInit.
    return 31 << 5;
}

// Notes a written rectangle of the window (inclusive) for the next frame.
void mark_written(int left, int top, int right, int bottom) {
    // With the whole window already due there is nothing to add, which also keeps the list empty
    // in that state.
    if (screen.frame_all_dirty) return;
    // Past 64 rectangles a full redraw takes over, which bounds the list when much is drawn
    // between two frames.
    if (screen.frame_dirty.size() >= 64) {
        screen.frame_all_dirty = true;
        screen.frame_dirty.clear();
        return;
    }
    screen.frame_dirty.push_back(Rect{left, top, right, bottom});
}

// Copies pixels into the window at (x, y), clipped to the clip rectangle of
// the window (inclusive right and bottom); transparent leaves out index 0.
void blit(const unsigned char* pixels, int width, int height, int pitch, int x, int y,
          bool transparent, int clip_left = 0, int clip_top = 0, int clip_right = kScreenWidth - 1,
          int clip_bottom = kScreenHeight - 1) {
    // The buffer is fetched anew on each call. Without a window or pixels nothing is drawn and
    // nothing is marked.
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr || pixels == nullptr) return;
    // Right and bottom are inclusive, hence the - 1. An art 20 wide at x = -5 gives left 0 and
    // right 14: 15 pixels, read from column 5 on. The clip rectangle must itself lie in the
    // window, as no other bound is applied.
    const int left = std::max(x, clip_left);
    const int right = std::min(x + width - 1, clip_right);
    const int top = std::max(y, clip_top);
    const int bottom = std::min(y + height - 1, clip_bottom);
    if (left > right || top > bottom) return;
    // Marked after clipping, so only pixels really stored count as written.
    mark_written(left, top, right, bottom);
    const size_t count = static_cast<size_t>(right - left + 1);
    for (int ty = top; ty <= bottom; ++ty) {
        // Pitch is the length of the source's rows, which may exceed width: this is how one digit
        // or one part of the city strip is cut from a wider art.
        const unsigned char* from =
            pixels + static_cast<size_t>(ty - y) * pitch + static_cast<size_t>(left - x);
        unsigned char* to = buffer + static_cast<size_t>(ty) * kScreenWidth + left;
        if (!transparent) {
            std::memcpy(to, from, count);
            continue;
        }
        // Every byte is stored (its own value where transparent): the loop
        // runs as a vector blend.
        for (size_t i = 0; i < count; ++i) {
            const unsigned char pixel = from[i];
            to[i] = pixel != 0 ? pixel : to[i];
        }
    }
}

// Draws a frame of the screen's art with transparency at (x, y) by its
// opaque runs, clipped to the window.
void blit_opaque_runs(const unsigned char* pixels, int width, int height, int x, int y) {
    // The art's rows must be exactly width pixels long, since width serves as the pitch of the
    // source too.
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
    Screen::OpaqueRuns* found = nullptr;
    // A short linear search: the list only holds the few panel frames drawn so far. The size is
    // compared as well as the address because the runs depend on both.
    for (Screen::OpaqueRuns& runs : screen.art_runs) {
        if (runs.pixels == pixels && runs.width == width && runs.height == height) {
            found = &runs;
            break;
        }
    }
    if (found == nullptr) {
        // The reference into the vector stays valid to the end of the call, as nothing else is
        // added to it here.
        found = &screen.art_runs.emplace_back();
        found->pixels = pixels;
        found->width = width;
        found->height = height;
        for (int row = 0; row < height; ++row) {
            const unsigned char* line = pixels + static_cast<size_t>(row) * width;
            for (int column = 0; column < width;) {
                if (line[column] == 0) {
                    ++column;
                    continue;
                }
                // A run is a stretch of non-zero pixels: for the row 0 0 7 7 7 0 it starts at 2
                // and has length 3.
                const int start = column;
                while (column < width && line[column] != 0) ++column;
                found->runs.push_back(Screen::Run{row, start, column - start});
            }
        }
    }
    // The full box is marked, even where it leaves the window; frame_runs_within clips it when the
    // frame is next drawn.
    mark_written(x, y, x + width - 1, y + height - 1);
    // Art wholly inside the window needs no clipping per run.
    if (x >= 0 && y >= 0 && x + width <= kScreenWidth && y + height <= kScreenHeight) {
        unsigned char* corner = buffer + static_cast<size_t>(y) * kScreenWidth + x;
        for (const Screen::Run& run : found->runs) {
            std::memcpy(corner + run.row * kScreenWidth + run.start,
                        pixels + static_cast<size_t>(run.row) * width + run.start,
                        static_cast<size_t>(run.length));
        }
        return;
    }
    for (const Screen::Run& run : found->runs) {
        const int ty = y + run.row;
        if (ty < 0 || ty >= kScreenHeight) continue;
        // Here right is exclusive. A run of 20 from column 0 drawn at x = -5 becomes left 0, right
        // 15, and left - x gives source column 5.
        const int left = std::max(x + run.start, 0);
        const int right = std::min(x + run.start + run.length, kScreenWidth);
        if (left >= right) continue;
        std::memcpy(buffer + static_cast<size_t>(ty) * kScreenWidth + left,
                    pixels + static_cast<size_t>(run.row) * width + (left - x),
                    static_cast<size_t>(right - left));
    }
}

// Draws the first frame only; other frames of an animation go through Art::frame.
void blit_art(const Art& art, int x, int y, bool transparent) {
    blit(art.pixels, art.width, art.height, art.width, x, y, transparent);
}

// The frame's opaque runs within the window, found once per screen.
void find_frame_runs() {
    // Everything derived from the frame is dropped with the runs, since the cut parts hold pieces
    // of the old ones. always_dirty and always_runs end up empty here, so wmInterfaceInit must
    // fill them afterwards.
    screen.frame_runs.clear();
    screen.frame_dirty.clear();
    screen.always_dirty.clear();
    screen.always_runs.clear();
    screen.frame_parts.clear();
    screen.frame_all_dirty = true;
    screen.town_map_up = false;
    // One entry more than there are rows, so that row y's runs are those from entry y up to entry
    // y + 1, the last row included. All zeros, as left when there is no art, means every row is
    // empty.
    screen.frame_row_runs.assign(kScreenHeight + 1, 0);
    const Art& frame = screen.arts[kFrame];
    if (frame.pixels == nullptr) return;
    const int width = std::min(frame.width, kScreenWidth);
    const int height = std::min(frame.height, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        // Set before the height test, so rows below a short frame get an empty range instead of a
        // wrong one.
        screen.frame_row_runs[static_cast<size_t>(y)] = static_cast<int>(screen.frame_runs.size());
        if (y >= height) continue;
        const unsigned char* row = frame.pixels + static_cast<size_t>(y) * frame.width;
        for (int x = 0; x < width;) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && row[x] != 0) ++x;
            screen.frame_runs.emplace_back(y * kScreenWidth + start, x - start);
        }
    }
    // Closes the range of the last row.
    screen.frame_row_runs[kScreenHeight] = static_cast<int>(screen.frame_runs.size());
}

// The frame's runs cut to a rectangle (inclusive): each piece in turn.
template <typename Piece>
void frame_runs_within(const Rect& rect, Piece piece) {
    // Only the rows are clipped to the window here. The columns need no test, because the runs
    // themselves already lie inside it.
    const int top = std::max(rect.y0, 0);
    const int bottom = std::min(rect.y1, kScreenHeight - 1);
    for (int y = top; y <= bottom; ++y) {
        const int end = screen.frame_row_runs[static_cast<size_t>(y) + 1];
        for (int k = screen.frame_row_runs[static_cast<size_t>(y)]; k < end; ++k) {
            const auto [offset, length] = screen.frame_runs[static_cast<size_t>(k)];
            // Back from window offset to column. A run over columns 0 to 99 cut to a rectangle
            // from 90 to 200 gives a piece at 90 of length 10.
            const int x = offset - y * kScreenWidth;
            const int left = std::max(x, rect.x0);
            const int right = std::min(x + length - 1, rect.x1);
            if (left <= right) piece(y, left, right - left + 1);
        }
    }
}

// Copies the frame's runs given as (offset in the window, length).
void copy_frame_runs(unsigned char* buffer, const Art& frame,
                     const std::vector<std::pair<int, int>>& runs) {
    for (const auto& [offset, length] : runs) {
        // The row comes out of the offset: 1290 is row 2, column 10. The frame art has its own
        // width, so the source position is computed with that instead of 640.
        const int y = offset / kScreenWidth;
        std::memcpy(buffer + offset,
                    frame.pixels + static_cast<size_t>(y) * frame.width + (offset - y * kScreenWidth),
                    static_cast<size_t>(length));
    }
}

// The frame's runs copied where they meet a rectangle (inclusive).
void draw_frame_part(unsigned char* buffer, const Art& frame, const Rect& rect) {
    // Matched by all four edges. The result depends only on the frame's runs, so a stored part
    // stays right until find_frame_runs makes new ones.
    for (const Screen::FramePart& part : screen.frame_parts) {
        if (part.rect.x0 == rect.x0 && part.rect.y0 == rect.y0 && part.rect.x1 == rect.x1 &&
            part.rect.y1 == rect.y1) {
            copy_frame_runs(buffer, frame, part.runs);
            return;
        }
    }
    // Emptied as a whole at 64 entries, before the new one is added; clearing later would destroy
    // the part being filled.
    if (screen.frame_parts.size() >= 64) screen.frame_parts.clear();
    Screen::FramePart& part = screen.frame_parts.emplace_back();
    part.rect = rect;
    frame_runs_within(rect, [&](int y, int x, int length) {
        part.runs.emplace_back(y * kScreenWidth + x, length);
    });
    copy_frame_runs(buffer, frame, part.runs);
}

// The frame drawn with transparency at (0, 0): its opaque runs copied.
void draw_frame() {
    unsigned char* buffer = win_get_buf(screen.window);
    const Art& frame = screen.arts[kFrame];
    if (buffer == nullptr || frame.pixels == nullptr) return;
    // The full rectangle goes through the same store of parts, so after the first time even a
    // whole redraw is only a list of copies.
    if (screen.frame_all_dirty || screen.town_map_up) {
        draw_frame_part(buffer, frame, Rect{0, 0, kScreenWidth - 1, kScreenHeight - 1});
    } else {
        // The view and the buttons first, then whatever else was marked since the last frame.
        // Overlaps are harmless, as copying the same frame pixels twice changes nothing.
        copy_frame_runs(buffer, frame, screen.always_runs);
        for (const Rect& rect : screen.frame_dirty) draw_frame_part(buffer, frame, rect);
    }
    // Cleared at the end, so what the panel draws on top from here on is collected as the places
    // to restore next time.
    screen.frame_all_dirty = false;
    screen.frame_dirty.clear();
}

// The colour indexes the area circles use.
void find_circle_indexes() {
    // Serves to gather the indexes of all three circles, so circle_levels works out a blend level
    // only for colours that occur.
    bool used[256] = {};
    for (int slot = kCircleSmall; slot <= kCircleLarge; ++slot) {
        const Art& circle = screen.arts[slot];
        if (circle.pixels == nullptr) continue;
        const size_t count = static_cast<size_t>(circle.width) * circle.height;
        for (size_t i = 0; i < count; ++i) used[circle.pixels[i]] = true;
        // The slot's distance from kCircleSmall equals the area size, which is how draw_areas
        // picks its list.
        auto& points = screen.circle_points[slot - kCircleSmall];
        points.clear();
        for (int row = 0; row < circle.height; ++row) {
            for (int column = 0; column < circle.width; ++column) {
                const uint8_t pixel = circle.pixels[row * circle.width + column];
                // Offsets use the window's pitch, so a point is reached by adding it to the
                // circle's corner in the buffer. Row 2, column 5 is 1285.
                if (pixel != 0) points.emplace_back(row * kScreenWidth + column, pixel);
            }
        }
    }
    screen.circle_indexes.clear();
    // Starts at 1: index 0 is transparent in the circles and is not blended.
    for (int index = 1; index < 256; ++index) {
        if (used[index]) screen.circle_indexes.push_back(static_cast<uint8_t>(index));
    }
}

// Text starting outside the window, or whose line would pass its bottom, is left out whole; only
// the right side is cut. It uses the current font, which wmInterfaceInit sets to 0.
void draw_text(const char* text, int x, int y, int colour) {
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr || text == nullptr || x < 0 || y < 0 || x >= kScreenWidth ||
        y + font_line_height() > kScreenHeight) {
        return;
    }
    // The text may reach the window's right edge.
    mark_written(x, y, kScreenWidth - 1, y + font_line_height() - 1);
    font_draw(buffer + static_cast<size_t>(y) * kScreenWidth + x, text, kScreenWidth - x,
              kScreenWidth, colour);
}

// ---------------------------------------------------------------- the view

// Locks the art of every tile the view shows: -1 when one cannot be had.
int lock_view_tiles() {
    const WmWorldState* state = wmState();
    const int per_row = wmTilesPerRow();
    // No tiles loaded counts as success and also avoids dividing by zero below.
    if (per_row <= 0) return 0;
    const int rows = wmTileCount() / per_row;
    for (int t = 0; t < rows * per_row; ++t) {
        const int tx = (t % per_row) * kWmTileWidth;
        const int ty = (t / per_row) * kWmTileHeight;
        // Skips tiles that miss the view. One that ends exactly at the view's edge shares no pixel
        // with it, hence <= and >=.
        if (tx >= state->view_x + kWmViewWidth || tx + kWmTileWidth <= state->view_x ||
            ty >= state->view_y + kWmViewHeight || ty + kWmTileHeight <= state->view_y) {
            continue;
        }
        WmTile* tile = wmTileRecord(t);
        int width = 0, height = 0;
        // A tile stays locked once it has been seen, and release_arts unlocks it when the screen
        // closes. Scrolling back therefore locks nothing again.
        if (tile->art_pixels == nullptr) {
            tile->art_pixels = art_lock_first_frame(tile->art, &tile->art_handle, &width, &height);
            // Art smaller than a tile is refused, because the copying code reads a full tile's
            // width and height from it.
            if (tile->art_pixels != nullptr && (width < kWmTileWidth || height < kWmTileHeight)) {
                art_unlock_handle(tile->art_handle);
                tile->art_handle = nullptr;
                tile->art_pixels = nullptr;
            }
            if (tile->art_pixels == nullptr) {
                debug_printf("\nwmInterfaceRefresh: couldn't lock the art of tile %d", t);
                return -1;
            }
        }
    }
    return 0;
}

// Each colour index shaded to intensity 75: the fog over a known subtile.
void fog_shades(uint8_t shaded[256]) {
    const uint8_t* shades = color_intensity_table();
    // The table has 256 shades for each index, so index 2 is looked up at 2 * 256 + 75 = 587.
    for (int index = 0; index < 256; ++index) shaded[index] = shades[index * 256 + 75];
}

// How a subtile's state shows: 0 black, 1 shaded, 2 clear.
int8_t fog_of(int32_t state) {
    // A state other than unknown or visited counts as shaded, so the three results cover every
    // value.
    if (state == kWmStateUnknown) return 0;
    return state == kWmStateVisited ? 2 : 1;
}

// The art of tile t with its fog laid in (remade where a subtile's fog or the
// art changed).
const uint8_t* fogged_tile(int t, const WmTile* tile, const uint8_t shaded[256]) {
    const uint32_t generation = wmConfigGeneration();
    // Comparing the shade table itself catches a change of colours, while the generation catches
    // reloaded tables; either makes every prepared tile wrong.
    if (screen.fogged_generation != generation ||
        std::memcmp(screen.fogged_with, shaded, sizeof screen.fogged_with) != 0) {
        screen.fogged_tiles.clear();
        screen.fogged_generation = generation;
        std::memcpy(screen.fogged_with, shaded, sizeof screen.fogged_with);
    }
    // Sized for every tile at once, so entries do not move while draw_view holds pointers into
    // several of them.
    if (screen.fogged_tiles.size() < static_cast<size_t>(wmTileCount())) {
        screen.fogged_tiles.resize(static_cast<size_t>(wmTileCount()));
    }
    Screen::Fogged& copy = screen.fogged_tiles[static_cast<size_t>(t)];
    constexpr size_t kSize = static_cast<size_t>(kWmTileWidth) * kWmTileHeight;
    if (copy.from != tile->art_pixels || copy.pixels.size() != kSize) {
        copy.pixels.resize(kSize);
        copy.from = tile->art_pixels;
        // Every byte set gives -1, which fog_of does not return, so each subtile differs and is
        // laid in by the loop below.
        std::memset(copy.fog, -1, sizeof copy.fog);
    }
    for (int row = 0; row < kWmSubtileRows; ++row) {
        for (int column = 0; column < kWmSubtileColumns; ++column) {
            const int8_t fog = fog_of(tile->subtiles[row][column].state);
            // The usual case: unchanged subtiles cost one comparison, and only those whose fog
            // changed are copied again.
            if (copy.fog[row][column] == fog) continue;
            copy.fog[row][column] = fog;
            // Offset of the subtile's first pixel in the tile: whole subtile rows down, then
            // columns across. The same offset serves the art and the copy, as both use the tile
            // width as pitch.
            const size_t corner = static_cast<size_t>(row) * kWmSubtileSize * kWmTileWidth +
                                  static_cast<size_t>(column) * kWmSubtileSize;
            for (int y = 0; y < kWmSubtileSize; ++y) {
                const size_t at = corner + static_cast<size_t>(y) * kWmTileWidth;
                uint8_t* to = copy.pixels.data() + at;
                const unsigned char* from = tile->art_pixels + at;
                if (fog == 0) {
                    std::memset(to, 0, kWmSubtileSize);
                } else if (fog == 2) {
                    std::memcpy(to, from, kWmSubtileSize);
                } else {
                    for (int x = 0; x < kWmSubtileSize; ++x) to[x] = shaded[from[x]];
                }
            }
        }
    }
    return copy.pixels.data();
}

// A circle or name of an area to draw, in window coordinates.
struct AreaMark {
    int area;
    int x;
    int y;
    const Art* circle;
    int size;
    bool named;
    const char* message;  // the text when not the name below
    char name[kWmMapNameSize];
    int name_x;
    int name_y;
    int first_box;  // its boxes: the circle's, then the name's
};

// The areas the view shows: their circles and names, with the boxes they
// may touch (left, top, right, bottom; inclusive) in the window.
void collect_areas(std::vector<AreaMark>* marks, std::vector<Rect>* boxes) {
    const WmWorldState* state = wmState();
    const int line = font_line_height();
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* area = wmAreaRecord(a);
        // Size picks one of three circles, so any other value would reach a different art slot.
        if (area->start_state != 1 || area->size < 0 || area->size > 2) continue;
        const Art& circle = screen.arts[kCircleSmall + area->size];
        // An area's stored position already includes the view's offset in the window, so taking
        // off the scroll gives window coordinates directly. Markers, in contrast, have kWmViewX
        // and kWmViewY added when drawn.
        const int x = area->x - state->view_x;
        const int y = area->y - state->view_y;
        // Only circles that fit whole are kept, so the rest of the drawing need not clip them. One
        // 30 wide is dropped from x = 443 on.
        if (x < 0 || x > 472 - circle.width || y < 0 || y > 465 - circle.height) continue;
        AreaMark mark{a, x, y, &circle, area->size, false, nullptr, {}, 0, 0,
                      static_cast<int>(boxes->size())};
        // The circle's box goes in before the name's, and first_box was taken just before that. So
        // all boxes below first_box belong to earlier marks.
        boxes->push_back(Rect{x, y, x + circle.width - 1, y + circle.height - 1});
        // The name is left out when its line would not fit under the circle; the circle still
        // shows.
        if (circle.height + y + 1 < 464 - line) {
            const char* text = nullptr;
            if (area->known_state != kWmStateUnknown) {
                // The table's own name when map.msg has none.
                if (wmGetAreaName(a, mark.name) == -1) {
                    std::snprintf(mark.name, sizeof mark.name, "%s", area->name);
                }
                text = mark.name;
            } else {
                text = wmMessage(1004);
                // An unvisited name comes from the message table and is kept by pointer. A real
                // name is not: mark is copied into the vector, and a pointer to mark.name would
                // still point at this local one.
                mark.message = text;
            }
            if (text != nullptr) {
                mark.named = true;
                // Centred under the circle: one 30 wide at x = 100 with text 50 wide gives 100 +
                // 15 - 25 = 90.
                mark.name_x = x + circle.width / 2 - font_string_width(text) / 2;
                mark.name_y = y + circle.height + 1;
                // A margin around the text's box.
                const int width = font_string_width(text);
                boxes->push_back(Rect{mark.name_x - 4, mark.name_y - 4, mark.name_x + width + 4,
                                      mark.name_y + line + 4});
            }
        }
        // Pushed even without a name, so marks keep the order of the area table, which is also the
        // order they are drawn in.
        marks->push_back(mark);
    }
}

// The blend levels of the colours the circles use; the kept blended circles
// are dropped when the levels or the blend rows changed.
void circle_levels(uint8_t levels[256]) {
    // Entries for colours outside the circles stay 0, so the comparison below sees a fixed result
    // rather than leftovers.
    std::memset(levels, 0, 256);
    for (const uint8_t index : screen.circle_indexes) {
        // Half the colour's intensity, held to 0 to 15 because it selects a row of the blend
        // table: intensity 20 gives row 10, intensity 40 gives 15.
        levels[index] =
            static_cast<uint8_t>(std::clamp(color_index_intensity(index) / 2, 0, 15));
    }
    const uint32_t generation = wmConfigGeneration();
    const size_t rows = static_cast<size_t>(kColorBlendRows) * 256;
    // The table's contents are compared as well as its address, since the same memory may be
    // filled anew. The size test comes before the second comparison, so an empty copy is not read.
    if (screen.blend_table != screen.blend || screen.blended_generation != generation ||
        std::memcmp(screen.blend_levels, levels, sizeof screen.blend_levels) != 0 ||
        screen.blend_rows.size() != rows ||
        std::memcmp(screen.blend_rows.data(), screen.blend, rows) != 0) {
        screen.blended_circles.clear();
        screen.blend_table = screen.blend;
        screen.blended_generation = generation;
        std::memcpy(screen.blend_levels, levels, sizeof screen.blend_levels);
        screen.blend_rows.assign(screen.blend, screen.blend + rows);
    }
}

// Whether a box of an earlier mark meets this mark's circle.
bool circle_covers_earlier(const AreaMark& mark, const std::vector<Rect>& boxes) {
    // The mark's own circle is its first box. Earlier names count too, with their margin, because
    // the circle would have to blend over the text.
    const Rect& circle = boxes[static_cast<size_t>(mark.first_box)];
    for (int b = 0; b < mark.first_box; ++b) {
        const Rect& box = boxes[static_cast<size_t>(b)];
        if (box.x0 <= circle.x1 && circle.x0 <= box.x1 && box.y0 <= circle.y1 &&
            circle.y0 <= box.y1) {
            return true;
        }
    }
    return false;
}

// The world tile art under world point (x, y), or null outside the world or
// when not locked.
const unsigned char* art_at(int x, int y) {
    int t = -1;
    // A point outside the world has no subtile; t is only used when one was found.
    if (wmSubTileAt(x, y, &t, nullptr, nullptr) == nullptr) return nullptr;
    return wmTileRecord(t)->art_pixels;
}

// The circle of a mark blended over the tile art beneath it (the window there
// shows that art when the circle is drawn: it lies wholly in the view and no
// earlier mark touched it), made when first needed. Null when the circle
// reaches outside the world or past one tile's width or height.
const Screen::Blended* blended_circle(const AreaMark& mark, const uint8_t levels[256]) {
    const Art& circle = *mark.circle;
    // With this limit the circle touches at most two tiles each way, so the four corners name
    // every tile beneath it. Without it a tile in the middle could be unlocked or change
    // unnoticed.
    if (circle.width > kWmTileWidth || circle.height > kWmTileHeight) return nullptr;
    const WmWorldState* state = wmState();
    // The world point shown at the circle's corner.
    const int wx = mark.x + state->view_x - kWmViewX;
    // The inverse of what draw_view does: window position minus the view's offset plus the scroll.
    // Being a world point, it stays the same while the view scrolls, and so does the stored
    // result.
    const int wy = mark.y + state->view_y - kWmViewY;
    const unsigned char* arts[4] = {
        art_at(wx, wy), art_at(wx + circle.width - 1, wy), art_at(wx, wy + circle.height - 1),
        art_at(wx + circle.width - 1, wy + circle.height - 1)};
    // One missing corner is enough to fall back on blending from the window.
    for (const unsigned char* art : arts) {
        if (art == nullptr) return nullptr;
    }
    if (screen.blended_circles.size() < static_cast<size_t>(wmAreaCount())) {
        screen.blended_circles.resize(static_cast<size_t>(wmAreaCount()));
    }
    Screen::Blended& kept = screen.blended_circles[static_cast<size_t>(mark.area)];
    // The entry is reused only if nothing that shaped it has changed; the levels and blend rows
    // were already checked by circle_levels.
    if (kept.x == wx && kept.y == wy && kept.circle == circle.pixels &&
        std::equal(arts, arts + 4, kept.arts)) {
        return &kept;
    }
    kept.x = wx;
    kept.y = wy;
    kept.circle = circle.pixels;
    std::copy(arts, arts + 4, kept.arts);
    kept.runs.clear();
    kept.pixels.clear();
    for (int row = 0; row < circle.height; ++row) {
        const int py = wy + row;
        const unsigned char* line = circle.pixels + static_cast<size_t>(row) * circle.width;
        for (int column = 0; column < circle.width;) {
            if (line[column] == 0) {
                ++column;
                continue;
            }
            const int start = column;
            for (; column < circle.width && line[column] != 0; ++column) {
                const int px = wx + column;
                // Asked for each pixel, since a circle may cross a tile edge within a row. It
                // cannot be null here: the corners were tested and cover every tile touched.
                const unsigned char* art = art_at(px, py);
                const uint8_t under = art[static_cast<size_t>(py % kWmTileHeight) * kWmTileWidth +
                                          static_cast<size_t>(px % kWmTileWidth)];
                kept.pixels.push_back(screen.blend[levels[line[column]] * 256 + under]);
            }
            // Runs carry window offsets while the pixels are packed end to end, so the drawing
            // loop simply advances by each length.
            kept.runs.emplace_back(row * kScreenWidth + start, column - start);
        }
    }
    return &kept;
}

// Expects the plain tile art in the window under every circle that shows. draw_view sees to this
// before the call and lays the fog afterwards.
void draw_areas(const std::vector<AreaMark>& marks, const std::vector<Rect>& boxes) {
    if (marks.empty()) return;
    unsigned char* buffer = win_get_buf(screen.window);
    uint8_t levels[256];
    // Must come before the first blended_circle call, because it drops results made with other
    // levels.
    circle_levels(levels);
    for (const AreaMark& mark : marks) {
        unsigned char* corner = buffer + mark.y * kScreenWidth + mark.x;
        const Rect& box = boxes[static_cast<size_t>(mark.first_box)];
        mark_written(box.x0, box.y0, box.x1, box.y1);
        const Screen::Blended* kept = nullptr;
        // The prepared circle is blended over bare tile art, so it only fits where the window
        // shows just that: inside the view and clear of earlier circles and names.
        if (mark.x >= kWmViewX && mark.y >= kWmViewY &&
            mark.x + mark.circle->width <= kWmViewX + kWmViewWidth &&
            mark.y + mark.circle->height <= kWmViewY + kWmViewHeight &&
            !circle_covers_earlier(mark, boxes)) {
            kept = blended_circle(mark, levels);
        }
        if (kept != nullptr) {
            const uint8_t* pixels = kept->pixels.data();
            for (const auto& [offset, length] : kept->runs) {
                std::memcpy(corner + offset, pixels, static_cast<size_t>(length));
                pixels += length;
            }
        } else {
            // The general way: each point blends with what the window holds at that moment,
            // including an earlier circle or name.
            for (const auto& [offset, pixel] : screen.circle_points[mark.size]) {
                corner[offset] = screen.blend[levels[pixel] * 256 + corner[offset]];
            }
        }
        // Drawn straight after its own circle, so a later area's circle may fall over this name
        // and blends with it.
        if (mark.named) {
            draw_text(mark.message != nullptr ? mark.message : mark.name, mark.name_x, mark.name_y,
                      screen.circle_colour);
        }
    }
}

// The visible part of the subtile whose world corner is (sx, sy), in window
// coordinates: [left, right) x [top, bottom).
struct Piece {
    // Right and bottom are exclusive here, unlike in Rect. Converting from a Rect takes + 1.
    int left;
    int top;
    int right;
    int bottom;
};

// Cuts the subtile to the view before moving it to window coordinates. One wholly outside gives
// right <= left or bottom <= top, which callers must test.
Piece view_piece(int sx, int sy) {
    const WmWorldState* state = wmState();
    return Piece{std::max(sx, state->view_x) - state->view_x + kWmViewX,
                 std::max(sy, state->view_y) - state->view_y + kWmViewY,
                 std::min(sx + kWmSubtileSize, state->view_x + kWmViewWidth) - state->view_x +
                     kWmViewX,
                 std::min(sy + kWmSubtileSize, state->view_y + kWmViewHeight) - state->view_y +
                     kWmViewY};
}

// The box around every part of the piece a circle or name may touch
// (empty when none does).
Piece touched_part(const Piece& piece, const std::vector<Rect>& boxes) {
    // Starts inside out, with left at the right edge and so on: the first box that meets the piece
    // sets real bounds, and with none it stays empty.
    Piece part{piece.right, piece.bottom, piece.left, piece.top};
    for (const Rect& box : boxes) {
        const int left = std::max(piece.left, box.x0);
        const int top = std::max(piece.top, box.y0);
        // A box's last column is inclusive. A piece from 100 up to 150 and a box over 120 to 130
        // give left 120 and right 131.
        const int right = std::min(piece.right, box.x1 + 1);
        const int bottom = std::min(piece.bottom, box.y1 + 1);
        if (left >= right || top >= bottom) continue;
        part.left = std::min(part.left, left);
        part.top = std::min(part.top, top);
        part.right = std::max(part.right, right);
        part.bottom = std::max(part.bottom, bottom);
    }
    return part;
}

// Copies the rectangle part of a tile's pixels to the window.
void copy_tile_part(unsigned char* buffer, const unsigned char* pixels, const Piece& part) {
    const WmWorldState* state = wmState();
    // The tile's own coordinates of the part's corner.
    const int tile_x = (part.left - kWmViewX + state->view_x) % kWmTileWidth;
    // The remainder is taken once for the corner, so the part must lie within one tile. Parts cut
    // from a single subtile do.
    const int tile_y = (part.top - kWmViewY + state->view_y) % kWmTileHeight;
    const size_t count = static_cast<size_t>(part.right - part.left);
    for (int y = part.top; y < part.bottom; ++y) {
        std::memcpy(buffer + static_cast<size_t>(y) * kScreenWidth + part.left,
                    pixels + static_cast<size_t>(tile_y + y - part.top) * kWmTileWidth + tile_x,
                    count);
    }
}

// The view: tiles, area circles and names, then the fog (state 0 black,
// state 1 shaded, state 2 clear). The view is copied row by row from the
// tiles with their fog laid in; where a circle or name may fall on a subtile
// that is not clear, the art is copied before them and the fog laid after.
void draw_view() {
    const WmWorldState* state = wmState();
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr) return;
    std::vector<AreaMark> marks;
    std::vector<Rect> boxes;
    collect_areas(&marks, &boxes);
    uint8_t shaded[256];
    fog_shades(shaded);

    // The view's columns inside the world, cut at the tiles' edges.
    struct Span {
        int x;  // world x
        int length;
    };
    // The most tiles a view's width can touch: those that fit whole, one for the rounding and one
    // for a partial tile at an edge.
    Span spans[kWmViewWidth / kWmTileWidth + 2];
    int span_count = 0;
    const int right = std::min(state->view_x + kWmViewWidth, wmWorldWidth());
    for (int x = std::max(state->view_x, 0); x < right;) {
        // Each span ends at the next tile edge or the view's. Were tiles 100 wide, world columns
        // 250 up to 420 would give lengths 50, 100 and 20.
        const int end = std::min(right, (x / kWmTileWidth + 1) * kWmTileWidth);
        spans[span_count++] = Span{x, end - x};
        x = end;
    }
    const int per_row = wmTilesPerRow();
    const uint8_t* sources[std::size(spans)] = {};
    int source_row = -1;
    for (int y = std::max(state->view_y, 0); y < state->view_y + kWmViewHeight; ++y) {
        const int tile_row = y / kWmTileHeight;
        // The source tiles change only at a tile row, so the fog is brought up to date once per
        // tile and not per line.
        if (tile_row != source_row) {
            // Below the world: nothing more to copy.
            if ((static_cast<int64_t>(tile_row) + 1) * per_row > wmTileCount()) break;
            source_row = tile_row;
            for (int i = 0; i < span_count; ++i) {
                const int t = spans[i].x / kWmTileWidth + tile_row * per_row;
                // Needs the tile's art locked, which lock_view_tiles does for the whole view
                // before draw_view runs.
                sources[i] = fogged_tile(t, wmTileRecord(t), shaded);
            }
        }
        // Built so that adding a world x gives the window offset: the view's left edge is added
        // and the scroll taken off in advance.
        const int line = (y - state->view_y + kWmViewY) * kScreenWidth + kWmViewX - state->view_x;
        const size_t tile_line = static_cast<size_t>(y % kWmTileHeight) * kWmTileWidth;
        for (int i = 0; i < span_count; ++i) {
            std::memcpy(buffer + line + spans[i].x,
                        sources[i] + tile_line + static_cast<size_t>(spans[i].x % kWmTileWidth),
                        static_cast<size_t>(spans[i].length));
        }
    }

    // Fog still to lay after the areas: black and shaded parts.
    struct Fog {
        Piece piece;
        bool black;
    };
    std::vector<Fog> fog;
    // Only the subtiles a box meets (each once).
    const int first_x = state->view_x / kWmSubtileSize * kWmSubtileSize;
    const int first_y = state->view_y / kWmSubtileSize * kWmSubtileSize;
    constexpr int kColumns = kWmViewWidth / kWmSubtileSize + 2;
    constexpr int kRows = kWmViewHeight / kWmSubtileSize + 2;
    // Boxes overlap, and a subtile handled twice would be shaded twice and come out too dark.
    bool seen[kRows][kColumns] = {};
    for (const Rect& box : boxes) {
        // The box's world corners, as subtile steps from (first_x, first_y).
        const int c0 = std::max(0, (box.x0 - kWmViewX + state->view_x - first_x) / kWmSubtileSize);
        const int r0 = std::max(0, (box.y0 - kWmViewY + state->view_y - first_y) / kWmSubtileSize);
        // Held to the grid's last column; a box reaching past the view would otherwise index
        // outside seen.
        const int c1 = std::min(kColumns - 1,
                                (box.x1 - kWmViewX + state->view_x - first_x) / kWmSubtileSize);
        const int r1 =
            std::min(kRows - 1, (box.y1 - kWmViewY + state->view_y - first_y) / kWmSubtileSize);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                if (seen[r][c]) continue;
                seen[r][c] = true;
                const int sx = first_x + c * kWmSubtileSize;
                const int sy = first_y + r * kWmSubtileSize;
                if (sx >= state->view_x + kWmViewWidth || sy >= state->view_y + kWmViewHeight) {
                    continue;
                }
                int t = -1;
                const WmSubTile* subtile = wmSubTileAt(sx, sy, &t, nullptr, nullptr);
                // A clear subtile already shows plain art and needs no fog afterwards, so it is
                // left as copied.
                if (subtile == nullptr || subtile->state == kWmStateVisited) continue;
                const Piece piece = view_piece(sx, sy);
                if (piece.right <= piece.left || piece.bottom <= piece.top) continue;
                const Piece part = touched_part(piece, boxes);
                if (part.left >= part.right || part.top >= part.bottom) continue;
                const bool black = subtile->state == kWmStateUnknown;
                // The shaded copy from the first pass is replaced by plain art, so that circle and
                // art are darkened together, once. Black parts need no art, as they end up covered
                // anyway.
                if (!black) copy_tile_part(buffer, wmTileRecord(t)->art_pixels, part);
                // Kept for after the areas: the black or shade must fall over circles and names
                // too, or they would shine through unexplored land.
                fog.push_back(Fog{part, black});
            }
        }
    }
    draw_areas(marks, boxes);
    for (const Fog& part : fog) {
        const Piece& piece = part.piece;
        for (int y = piece.top; y < piece.bottom; ++y) {
            unsigned char* line = buffer + static_cast<size_t>(y) * kScreenWidth;
            if (part.black) {
                std::memset(line + piece.left, 0, static_cast<size_t>(piece.right - piece.left));
            } else {
                // Shades what the window now holds, circle and name pixels included, and not the
                // tile art.
                for (int x = piece.left; x < piece.right; ++x) line[x] = shaded[line[x]];
            }
        }
    }
}

// Draws an art centred on a world point when the point lies in the view.
void draw_centred(const Art& art, int wx, int wy) {
    const WmWorldState* state = wmState();
    // The centre decides whether the art shows at all; the clip to the view then cuts what sticks
    // out. A marker whose point has left the view vanishes whole.
    if (wx < state->view_x || wx >= state->view_x + kWmViewWidth || wy < state->view_y ||
        wy >= state->view_y + kWmViewHeight) {
        return;
    }
    blit(art.pixels, art.width, art.height, art.width,
         kWmViewX + wx - state->view_x - art.width / 2, kWmViewY + wy - state->view_y - art.height / 2,
         true, kWmViewX, kWmViewY, kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1);
}

// A destination above 0 on either axis means the marker is travelling: the walking marker and the
// destination are drawn. Otherwise the resting or pressed marker shows. An encounter icon takes
// the marker's place in both cases.
void draw_markers() {
    const WmWorldState* state = wmState();
    const bool encounter = state->encounter_shown != 0 && state->icon >= 0 && state->icon <= 3;
    // Clamped because the reference is taken even when no encounter shows and icon may be out of
    // range; encounter decides whether it is used.
    const Art& icon = screen.arts[kEncounter0 + std::clamp(state->icon, 0, 3)];
    if (state->dest_x > 0 || state->dest_y > 0) {
        draw_centred(encounter ? icon : screen.arts[kMarkerWalking], state->x, state->y);
        draw_centred(screen.arts[kDestination], state->dest_x, state->dest_y);
    } else if (encounter) {
        draw_centred(icon, state->x, state->y);
    } else {
        draw_centred(screen.arts[state->pressed_on_marker ? kMarkerPressed : kMarker], state->x,
                     state->y);
    }
}

// ---------------------------------------------------------------- the panel

void draw_digits(int value, int digits, int right, int y) {
    // Works from the last digit leftwards, 9 pixels each; right is the x just past the number.
    // 2241 with right 576 puts the 1 at 567 and the first 2 at 540. Short values get leading
    // zeros, surplus high digits are dropped. The value must not be negative.
    const Art& art = screen.arts[kDigits];
    for (int i = 0; i < digits; ++i) {
        const int digit = value % 10;
        value /= 10;
        blit(art.pixels + digit * 9, 9, std::min(art.height, 17), art.width, right - 9 * (i + 1), y,
             false);
    }
}

// The day is drawn as two digits with a leading zero, at 487 and 496; the year and the clock
// follow as four digits each.
void draw_date() {
    int month = 1, day = 1, year = 0;
    scr_time_date(&month, &day, &year);
    const Art& digits = screen.arts[kDigits];
    blit(digits.pixels + (day / 10 % 10) * 9, 9, std::min(digits.height, 17), digits.width, 487, 12,
         false);
    blit(digits.pixels + (day % 10) * 9, 9, std::min(digits.height, 17), digits.width, 496, 12,
         false);
    const Art& months = screen.arts[kMonths];
    // The months are stacked in one art, 15 rows apart with 14 drawn. March is m = 2 and starts at
    // row 30.
    const int m = std::clamp(month - 1, 0, 11);
    if ((m + 1) * 15 <= months.height) {
        blit(months.pixels + m * 15 * months.width, std::min(29, months.width), 14, months.width, 513,
             13, false);
    }
    draw_digits(year, 4, 576, 12);
    // The clock is hours times 100 plus minutes, so half past nine in the morning shows as 0930.
    draw_digits(scr_time_clock(), 4, 621, 12);
}

// Draws in three layers: the moving background strip, the city labels, and last the list's frame,
// whose opaque parts cover the edges.
void draw_city_list() {
    const Art& strip = screen.arts[kCityStrip];
    const int from = kCityRow + screen.scroll;
    // Near the strip's end fewer than 178 rows are left, and only those are copied. This matters
    // because a scroll down may go further than the strip reaches.
    const int rows = std::min(178, strip.height - from);
    const int columns = std::min(119, strip.width - 9);
    if (rows > 0 && columns > 0) {
        blit(strip.pixels + from * strip.width + 9, columns, rows, strip.width, 501, 135, false);
    }
    for (int k = 0; k < static_cast<int>(screen.cities.size()); ++k) {
        const WmArea* area = wmAreaRecord(screen.cities[static_cast<size_t>(k)]);
        CacheEntry* handle = nullptr;
        int width = 0, height = 0;
        unsigned char* label =
            art_lock_first_frame(area->townmap_label_art, &handle, &width, &height);
        if (label == nullptr) continue;
        // Label k moves up with the scroll: at scroll 189 label 7 stands at 138, where label 0
        // was. The clip keeps labels beyond the visible list from being drawn.
        blit(label, width, height, width, 530, 138 + kCityRow * k - screen.scroll, false, 501, 137,
             619, 312);
        // Each label is locked for this one draw only, so the list holds no locks between
        // refreshes.
        art_unlock_handle(handle);
    }
    const Art& frame = screen.arts[kCityFrame];
    blit_opaque_runs(frame.pixels, frame.width, frame.height, 501, 135);
}

void draw_fuel_gauge() {
    unsigned char* buffer = win_get_buf(screen.window);
    // The pixels are stored directly and not through blit, so the written column has to be noted
    // by hand.
    mark_written(500, 339, 500, 339 + 69);
    int n = wmCarFuel() * 70 / kWmFuelMax;
    // Rounded down to an even number so the lit rows pair with dark ones. Half a tank gives 35,
    // then 34: rows 36, 38 and on to 68 are lit, 17 in all.
    n -= n % 2;
    for (int row = 0; row < 70; ++row) {
        uint8_t colour = 14;
        if (row >= 70 - n && (row - (70 - n)) % 2 == 0) colour = 196;
        buffer[(339 + row) * kScreenWidth + 500] = colour;
    }
}

// Lists areas that are known, in their start state and have a label art. It runs only when the
// screen opens.
void build_city_list() {
    screen.cities.clear();
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* area = wmAreaRecord(a);
        if (area->known_state != kWmStateUnknown && area->start_state == 1 &&
            area->townmap_label_art != -1) {
            screen.cities.push_back(a);
        }
    }
    // A stable sort keeps areas with equal names in table order.
    std::stable_sort(screen.cities.begin(), screen.cities.end(), [](int a, int b) {
        const char* x = wmAreaRecord(a)->name;
        const char* y = wmAreaRecord(b)->name;
        for (; *x != '\0' && *y != '\0'; ++x, ++y) {
            if (os_path_fold(*x) != os_path_fold(*y)) return os_path_fold(*x) < os_path_fold(*y);
        }
        // Reached when one name is the start of the other: the shorter goes first. Equal names
        // give false both ways, as the sort requires.
        return *x == '\0' && *y != '\0';
    });
}

// ---------------------------------------------------------------- edge scrolling

void edge_scroll_task() {
    // Runs as a background task, so it may be called at a moment when the screen is not complete.
    if (!screen.ready) return;
    int32_t x = 0, y = 0;
    mouse_read_position(&x, &y);
    // The pointer stops at the window's border, so touching the outermost pixel is what asks for
    // scrolling.
    const int dx = x >= kScreenWidth - 1 ? 1 : (x <= 0 ? -1 : 0);
    const int dy = y >= kScreenHeight - 1 ? 1 : (y <= 0 ? -1 : 0);
    if (dx == 0 && dy == 0) {
        if (gmouse_get_cursor() != 1) gmouse_set_cursor(1);
        return;
    }
    // Cursor number by direction, row dy + 1 and column dx + 1. At the right edge, mid height,
    // that is row 1, column 2: cursor 7. The middle entry is the plain cursor.
    static const int kKinds[3][3] = {{4, 5, 6}, {11, 1, 7}, {10, 9, 8}};
    WmWorldState* state = wmState();
    const int old_x = state->view_x;
    const int old_y = state->view_y;
    const uint32_t now = time_now();
    bool moved = false;
    // Limits scrolling to one 20 pixel step per 50 ms, however often the task runs. The cursor
    // below is still updated on every call.
    if (time_diff(now, screen.last_edge_scroll) >= kEdgeScrollMs) {
        screen.last_edge_scroll = now;
        state->view_x = std::clamp(state->view_x + dx * kEdgeScrollStep, 0, state->view_max_x);
        state->view_y = std::clamp(state->view_y + dy * kEdgeScrollStep, 0, state->view_max_y);
        moved = state->view_x != old_x || state->view_y != old_y;
        if (moved) wmInterfaceRefresh();
    }
    // Blocked means the view stands at the limit in the wanted direction. Comparing with old_x
    // alone would not do, as the view also stands still between two timed steps.
    const bool blocked_x = dx != 0 && state->view_x == old_x &&
                           (dx < 0 ? state->view_x == 0 : state->view_x == state->view_max_x);
    const bool blocked_y = dy != 0 && state->view_y == old_y &&
                           (dy < 0 ? state->view_y == 0 : state->view_y == state->view_max_y);
    // The blocked form of each direction is 8 higher: right at the map's end is 7 + 8 = 15. One
    // blocked axis is enough, even if the other still moves.
    const int kind = kKinds[dy + 1][dx + 1] + (blocked_x || blocked_y ? 8 : 0);
    if (gmouse_get_cursor() != kind) gmouse_set_cursor(kind);
}

// Also unlocks the tiles that lock_view_tiles locked over the screen's whole time, which may be
// more than are in view now.
void release_arts() {
    for (Art& art : screen.arts) art.release();
    for (int t = 0; t < wmTileCount(); ++t) {
        WmTile* tile = wmTileRecord(t);
        if (tile->art_handle != nullptr) art_unlock_handle(tile->art_handle);
        tile->art_handle = nullptr;
        tile->art_pixels = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- building

void wmWorldMusicStart() {
    gsound_background_play_level_music(wmState()->in_car != 0 ? "20car" : "23world", 12);
}

// Opens the screen; 0 if it is already open. On failure everything done so far is undone through
// wmInterfaceExit and -1 returned, so the caller has nothing to close.
int wmInterfaceInit() {
    if (screen.ready) return 0;
    WmWorldState* state = wmState();
    state->last_check_time = time_now();
    screen.previous_font = font_get_current();
    font_select(0);
    map_save(true);
    wmWorldMusicStart();
    cycle_disable();
    // Remembered along with the indicators, so closing restores only what was really switched off
    // here.
    screen.paused_map = map_pause_background();
    screen.indicators_were_on = intface_indicators_off();
    gmouse_set_cursor(1);

    screen.circle_colour = color_rgb555_to_index(circle_rgb());
    screen.blend = color_blend_table_acquire(screen.circle_colour);
    screen.window = win_add(0, 0, kScreenWidth, kScreenHeight, kWindowBackgroundColour,
                            kWindowOnTop | kWindowModal);
    bool ok = screen.blend != nullptr && screen.window != -1;
    for (int i = 0; ok && i < kArtSlots; ++i) {
        if (!screen.arts[i].lock(kArtNumbers[i])) {
            debug_printf("\nwmInterfaceInit: couldn't lock interface art %d", kArtNumbers[i]);
            ok = false;
        }
    }
    if (ok) {
        // The first drawing is opaque, which fills every pixel of the window the frame covers, its
        // transparent ones included.
        blit_art(screen.arts[kFrame], 0, 0, false);
        const Art& up = screen.arts[kButtonUp];
        const Art& down = screen.arts[kButtonDown];
        ok = win_add_button(screen.window, 519, 439, up.width, up.height, -1, -1, -1, 'T',
                            up.pixels, down.pixels, nullptr, kButtonTransparent) != -1;
        // The buttons start at 138 and sit 27 apart, like the labels in draw_city_list.
        for (int i = 0; ok && i < kCityButtons; ++i) {
            screen.city_buttons[i] =
                win_add_button(screen.window, 508, 138 + kCityRow * i, up.width, up.height, -1, -1,
                               -1, kCityCodeFirst + i, up.pixels, down.pixels, nullptr,
                               kButtonTransparent);
            ok = screen.city_buttons[i] != -1;
        }
        const Art& list_up = screen.arts[kListUpUp];
        const Art& list_down = screen.arts[kListDownUp];
        ok = ok &&
             win_add_button(screen.window, 480, 137, list_up.width, list_up.height, -1, -1, -1,
                            kListUpCode, list_up.pixels, screen.arts[kListUpDown].pixels, nullptr,
                            kButtonTransparent) != -1 &&
             win_add_button(screen.window, 480, 152, list_down.width, list_down.height, -1, -1, -1,
                            kListDownCode, list_down.pixels, screen.arts[kListDownDown].pixels,
                            nullptr, kButtonTransparent) != -1;
    }
    if (!ok) {
        screen.ready = true;  // let the tear-down undo every step
        wmInterfaceExit();
        return -1;
    }
    // Must follow the locking of the arts and come before the first refresh, which draws the frame
    // from these runs.
    find_frame_runs();
    // The view and the buttons: written on every refresh.
    const Art& up = screen.arts[kButtonUp];
    const Art& list_up = screen.arts[kListUpUp];
    const Art& list_down = screen.arts[kListDownUp];
    // The third rectangle spans the whole column of city buttons: from 138 to the bottom of the
    // seventh, which starts at 138 + 27 * 6 = 300.
    screen.always_dirty = {
        Rect{kWmViewX, kWmViewY, kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1},
        Rect{519, 439, 519 + up.width - 1, 439 + up.height - 1},
        Rect{508, 138, 508 + up.width - 1, 138 + kCityRow * (kCityButtons - 1) + up.height - 1},
        Rect{480, 137, 480 + list_up.width - 1, 137 + list_up.height - 1},
        Rect{480, 152, 480 + list_down.width - 1, 152 + list_down.height - 1}};
    screen.always_runs.clear();
    screen.frame_parts.clear();
    // Cut once now, so each refresh copies these runs without searching for them.
    for (const Rect& rect : screen.always_dirty) {
        frame_runs_within(rect, [](int y, int x, int length) {
            screen.always_runs.emplace_back(y * kScreenWidth + x, length);
        });
    }
    screen.frame_all_dirty = true;
    screen.frame_dirty.clear();
    find_circle_indexes();
    task_add(edge_scroll_task);
    build_city_list();
    screen.scroll = 0;
    screen.scroll_speed = 0;
    // Set before the refresh, which draws nothing while it is false.
    screen.ready = true;
    // A failed refresh has already closed the screen itself, so only the result is passed on.
    if (wmInterfaceRefresh() == -1) return -1;
    win_show_and_raise(screen.window);
    scr_disable();
    scr_remove_all_unkept();
    return 0;
}

// Closes the screen and does nothing when it is not open. Each step tests what was really
// acquired, since wmInterfaceInit also calls this for a half-built screen.
int wmInterfaceExit() {
    if (!screen.ready) return 0;
    // Taken out first, so no scroll can redraw while the art is being released.
    task_remove(edge_scroll_task);
    release_arts();
    if (screen.window != -1) win_remove(screen.window);
    screen.window = -1;
    for (int& button : screen.city_buttons) button = -1;
    WmWorldState* state = wmState();
    state->encounter_shown = 0;
    // The pending map, table and entry are wiped here: a caller that still needs them must read
    // them before closing.
    state->pending_map = -1;
    state->pending_table = -1;
    state->pending_entry = -1;
    cycle_enable();
    if (screen.paused_map) map_resume_background();
    if (screen.indicators_were_on) intface_indicators_on();
    screen.paused_map = false;
    screen.indicators_were_on = false;
    font_select(screen.previous_font);
    if (screen.blend != nullptr) color_blend_table_release(screen.circle_colour);
    screen.blend = nullptr;
    screen.cities.clear();
    screen.frame_runs.clear();
    // These caches recognise art by address. The next opening may place other art at the same
    // address, so stale entries could be taken for valid ones.
    screen.fogged_tiles.clear();
    screen.blended_circles.clear();
    screen.art_runs.clear();
    screen.ready = false;
    scr_reenable();
    return 0;
}

// ---------------------------------------------------------------- drawing

int wmInterfaceRefresh() {
    if (!screen.ready) return 0;
    // Must come first, as the drawing uses the tiles' pixels without testing them. When it fails
    // the screen is closed, so callers must not use the window after -1.
    if (lock_view_tiles() == -1) {
        wmInterfaceExit();
        return -1;
    }
    draw_view();
    draw_markers();
    // The overlay comes last, since the frame has to cover the edges of the view.
    wmRefreshInterfaceOverlay(true);
    return 0;
}

// Draws what lies over the view. The frame goes first, wiping the old digits, dial and panel where
// it is opaque; then each is drawn afresh. With refresh false the result stays in the buffer, so a
// caller can add more before showing it.
void wmRefreshInterfaceOverlay(bool refresh) {
    if (!screen.ready) return;
    draw_frame();
    draw_city_list();
    const Art& dial = screen.arts[kDial];
    int width = 0, height = 0;
    // One dial frame per hour, shifted by 12. With 24 frames, 14:30 reads as 1430 and gives 14 +
    // 12 = 26, so frame 2; midnight gives frame 12.
    const int frame = (scr_time_clock() / 100 + 12) % dial.frames();
    unsigned char* pixels = dial.frame(frame, &width, &height);
    blit_opaque_runs(pixels, width, height, 532, 48);
    if (wmState()->in_car != 0) {
        const Art& car = screen.arts[kCar];
        pixels = car.frame(screen.car_frame % car.frames(), &width, &height);
        blit_opaque_runs(pixels, width, height, 514, 336);
        const Art& panel = screen.arts[kCarPanel];
        // The panel goes over the car so its opaque parts frame it, and the gauge is written onto
        // the panel last.
        blit_opaque_runs(panel.pixels, panel.width, panel.height, 499, 330);
        draw_fuel_gauge();
    } else {
        const Art& panel = screen.arts[kPanel];
        blit_opaque_runs(panel.pixels, panel.width, panel.height, 495, 330);
    }
    draw_date();
    if (refresh) win_refresh(screen.window);
}

int wmCenterView() {
    WmWorldState* state = wmState();
    // With the marker at 1000 the view starts at 797. The inner max keeps the upper bound from
    // falling below 0, which clamp does not allow. The view moves even while the screen is closed;
    // only the drawing is skipped then.
    state->view_x = std::clamp(state->x - 203, 0, std::max(0, state->view_max_x));
    state->view_y = std::clamp(state->y - 200, 0, std::max(0, state->view_max_y));
    wmInterfaceRefresh();
    return 0;
}

// Only advances the frame number; the car changes on screen at the next overlay. With no art
// locked the count is 1 and the number returns to 0.
void wmCarAnimate() {
    const int frames = screen.arts[kCar].frames();
    screen.car_frame = (screen.car_frame + 1) % std::max(1, frames);
}

// True from the end of a successful opening until the screen is closed.
bool wmInterfaceReady() {
    return screen.ready;
}

// The window's number, or -1 when there is none.
int32_t wmInterfaceWindow() {
    return screen.window;
}

// ---------------------------------------------------------------- city list

void wmCityListScrollStart(int direction) {
    // A press during a running scroll is ignored, so the target cannot move under way.
    if (!screen.ready || screen.scroll_speed != 0) return;
    const int strip = screen.arts[kCityStrip].height;
    if (direction < 0 && screen.scroll > 0) {
        // Going up stops at 0. Going down starts only while more than 230 rows of the strip remain
        // below the scroll position.
        screen.scroll_target = std::max(0, screen.scroll - kListStep);
        screen.scroll_speed = -kCityRow;
    } else if (direction > 0 && screen.scroll < strip - 230) {
        screen.scroll_target = screen.scroll + kListStep;
        screen.scroll_speed = kCityRow;
    } else {
        return;
    }
    // Disabled for the time of the scroll, because which city a button stands for depends on the
    // scroll position.
    for (int button : screen.city_buttons) win_set_button_disabled(button);
}

// Moves the list by one row and redraws. The caller has to call it repeatedly until the target is
// reached: 189 pixels at 27 each take seven steps.
void wmCityListScrollStep() {
    if (!screen.ready || screen.scroll_speed == 0) return;
    screen.scroll += screen.scroll_speed;
    if ((screen.scroll_speed < 0 && screen.scroll <= screen.scroll_target) ||
        (screen.scroll_speed > 0 && screen.scroll >= screen.scroll_target)) {
        // Set to the exact target, so an overshoot cannot leave the list between two rows.
        screen.scroll = screen.scroll_target;
        screen.scroll_speed = 0;
        for (int button : screen.city_buttons) win_set_button_enabled(button);
    }
    wmRefreshInterfaceOverlay(true);
}

int wmCityListCount() {
    return static_cast<int>(screen.cities.size());
}

// The area number of list entry n, or -1 past either end, as for a button below the last city.
int wmCityListArea(int n) {
    if (n < 0 || n >= wmCityListCount()) return -1;
    return screen.cities[static_cast<size_t>(n)];
}

int wmCityListScroll() {
    return screen.scroll;
}

// ---------------------------------------------------------------- town map

int wmTownMap(int* map) {
    if (map == nullptr) return -1;
    *map = -1;
    WmWorldState* state = wmState();
    WmArea* area = wmAreaRecord(state->area);
    // Fails before anything is changed when the screen is closed or the marker is at no area.
    if (!screen.ready || area == nullptr) return -1;
    CacheEntry* handle = nullptr;
    int width = 0, height = 0;
    unsigned char* town = art_lock_first_frame(area->townmap_art, &handle, &width, &height);
    if (town == nullptr) return -1;
    // Otherwise an edge scroll would redraw the world view over the town map.
    task_remove(edge_scroll_task);
    // Its names and entrance buttons may fall anywhere: the frame is drawn
    // whole while it is up.
    screen.town_map_up = true;

    const Art& marker = screen.arts[kMarker];
    std::vector<int> buttons;
    blit(town, width, height, width, kWmViewX, kWmViewY, false, kWmViewX, kWmViewY,
         kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1);
    // Not shown yet: the entrances and their names are still to be drawn, and one refresh after
    // the loop shows all of it.
    wmRefreshInterfaceOverlay(false);
    for (int e = 0; e < area->entrance_count; ++e) {
        const WmAreaEntrance& entrance = area->entrances[e];
        if (entrance.state != 1 || entrance.x == -1 || entrance.y == -1) continue;
        // Entrance e sends '1' + e, so the number keys and the buttons arrive as the same codes.
        const int id = win_add_button(screen.window, entrance.x, entrance.y, marker.width,
                                      marker.height, -1, kEntranceLeftCode, -1, '1' + e,
                                      marker.pixels, screen.arts[kMarkerPressed].pixels, nullptr,
                                      kButtonTransparent);
        if (id != -1) buttons.push_back(id);
        // Ten messages are set aside for each area: area 3, entrance 2 is message 232.
        const char* name = wmMessage(200 + 10 * area->index + e);
        if (name != nullptr) {
            draw_text(name, entrance.x + marker.width / 2 - font_string_width(name) / 2,
                      entrance.y + marker.height + 2, screen.circle_colour);
        }
    }
    win_refresh(screen.window);

    // Runs until a choice is made or the player leaves. Leaving without an entrance still returns
    // 0, with *map at -1, so the caller must look at both.
    for (bool done = false; !done;) {
        const int32_t code = input_get_event();
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        // Tested right after the quit question, so a confirmed quit ends the loop before the code
        // is looked at further.
        if (QuitRequest != 0 || code == 27) break;
        if (code >= '1' && code < '1' + area->entrance_count) {
            const WmAreaEntrance& entrance = area->entrances[code - '1'];
            *map = entrance.map;
            // Stores where on the map to arrive. Loading the map is left to the caller, which gets
            // its number through *map.
            map_set_arrival(entrance.elevation, entrance.tile, entrance.orientation);
            done = true;
        } else if (code == 'T' || code == 'W' || code == 't' || code == 'w') {
            done = true;
        } else if (code >= kCityCodeFirst && code < kCityCodeFirst + kCityButtons) {
            // Button number plus the rows scrolled away: code 352 at scroll 189 is 2 + 7 = entry
            // 9. An empty row gives -1, hence the null test below.
            const int city = wmCityListArea(code - kCityCodeFirst + screen.scroll / kCityRow);
            const WmArea* target = wmAreaRecord(city);
            // The walk starts only towards another known area; choosing the current one just
            // closes the town map.
            if (target != nullptr && target->start_state == 1 &&
                target->known_state != kWmStateUnknown && city != state->area) {
                wmStartWalk(target->x, target->y);
                state->pressed_on_marker = false;
            }
            done = true;
        } else if (code == kListUpCode || code == kListDownCode) {
            wmCityListScrollStart(code == kListUpCode ? -1 : 1);
        } else if (code == kEntranceLeftCode) {
            win_refresh(screen.window);
        } else if (code == -1) {
            // With no input waiting, the list scroll advances one step per idle frame, since this
            // loop is all that drives it here.
            wmCityListScrollStep();
            input_idle_wait(kInputIdleFrameMs);
        }
    }

    art_unlock_handle(handle);
    // The entrance buttons belong to the town map alone and would otherwise stay on the world
    // map's window.
    for (int id : buttons) win_remove_button(id);
    task_add(edge_scroll_task);
    screen.town_map_up = false;
    // Names may have been drawn over any part of the frame, so it is restored whole before the
    // world view returns.
    screen.frame_all_dirty = true;
    wmInterfaceRefresh();
    return 0;
}
