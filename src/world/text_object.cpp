/*
 * Keeps the short texts that float over the map, each rendered once into its own pixel buffer and
 * tied to a hex. Creating a text places it near that hex and marks the earlier text of the same
 * owner as expired. Drawing works out the screen position again from the hex and copies the
 * visible part into the window buffer. The tick alone retires single texts: it frees those that
 * are marked or too old and redraws the area they covered. All of it shares one state record,
 * which must be initialised before texts can be created.
 */
#include "world/text_object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/video/draw.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

constexpr int kLineWidth = 200;
constexpr int kLineBreaksMax = 64;

struct State {
    bool started = false;
    bool expiry = true;
    int count = 0;
    // Entries 0 to count - 1 are in use, without gaps and in order of creation. The table owns the
    // records and their pixels.
    TextObject* texts[kTextObjectMax] = {};
    uint8_t* buffer = nullptr;
    int width = 0;
    int height = 0;
    uint32_t base_delay = 3500;
    uint32_t line_delay = 1399;
};

State state;

void free_text(TextObject* text) {
    if (text == nullptr) return;
    mem_free(text->pixels);
    mem_free(text);
}

// Frees the records without redrawing where they stood.
void free_all() {
    for (int i = 0; i < state.count; ++i) free_text(state.texts[i]);
    std::fill(std::begin(state.texts), std::end(state.texts), nullptr);
    state.count = 0;
}

// Tests the last pixel covered, not the one after it: in a window 640 wide, a text 100 wide fits
// at x 540 but not at 541.
bool fits(int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x + w - 1 < state.width && y + h - 1 < state.height;
}

// Chooses the text's corner near its hex: above, then beside, then below.
void place(TextObject* text) {
    // The flags, tile and size of the record must be set before this call.
    int hx = 0;
    int hy = 0;
    tile_to_screen(text->tile, &hx, &hy, obj_dude != nullptr ? obj_dude->elevation : 0);
    const int w = text->width;
    const int h = text->height;
    const int half = w / 2;
    const int y0 = (text->flags & kTextObjectNoOwner) ? hy : hy - h - 60;
    // In order of preference. With the hex at 300,200 and an owned text of 100 by 20, the first
    // corner is 266,120, the next two are at x 216 and 316, and the fourth is 184,164.
    const int candidates[8][2] = {
        {hx - half + 16, y0},
        {hx - half + 16 - half, y0},
        {hx - half + 16 - half + w, y0},
        {hx - w - 16, hy - h - 16},
        {hx + 48, hy - h - 16},
        {hx - half + 16, hy},
        {hx - half + 16 - half, hy},
        {hx - half + 16 - half + w, hy},
    };
    // Used when no candidate fits: the text goes above the hex, even if part of it is then
    // clipped.
    int x = hx - half + 16;
    int y = hy - h - 60;
    for (const auto& c : candidates) {
        if (fits(c[0], c[1], w, h)) {
            x = c[0];
            y = c[1];
            break;
        }
    }
    // Kept relative to the hex, so that the text moves with the map when the view scrolls.
    text->x = x - hx;
    text->y = y - hy;
    text->sx = x;
    text->sy = y;
}

// The hex a text of this owner goes to: the owner's, or for a held owner its
// outermost holder's; -1 when there is none.
int owner_tile(Object* owner) {
    if (owner->tile != -1) return owner->tile;
    Object* holder = obj_outermost_owner(owner);
    return holder != nullptr ? holder->tile : -1;
}

// Renders the lines into a new text record; null when memory is out or the
// text cannot be broken into lines.
TextObject* render(const char* text, int colour, int outline_colour) {
    int16_t starts[kLineBreaksMax] = {};
    int16_t count = 0;
    if (window_line_breaks(text, kLineWidth, starts, &count) != 0) return nullptr;
    // Each line runs from one start to the next, so the last start only marks the end of the text.
    const int lines = count - 1;
    if (count < 2) debug_printf("**Error in text_object_create()\n");

    std::string line_texts[kLineBreaksMax];
    int width = 0;
    for (int i = 0; i < lines; ++i) {
        std::string line(text + starts[i], static_cast<size_t>(starts[i + 1] - starts[i]));
        // The blank at a line break would count towards the width and push the centred line to the
        // left.
        if (!line.empty() && line.back() == ' ') line.pop_back();
        width = std::max(width, font_string_width(line.c_str()));
        line_texts[i] = std::move(line);
    }
    const int line_height = font_line_height();
    // Each line takes one row more than the font height: 3 lines of a 10-row font need 33 rows, or
    // 35 with an outline.
    int height = lines * (line_height + 1);
    const bool outlined = outline_colour != -1;
    // Leaves a border of one pixel on each side for the outline to be drawn in.
    if (outlined) {
        width += 2;
        height += 2;
    }
    if (width <= 0 || height <= 0) return nullptr;

    auto* record = static_cast<TextObject*>(internal_malloc(sizeof(TextObject)));
    if (record == nullptr) return nullptr;
    std::memset(record, 0, sizeof *record);
    record->pixels = static_cast<uint8_t*>(internal_malloc(width * height));
    if (record->pixels == nullptr) {
        mem_free(record);
        return nullptr;
    }
    std::memset(record->pixels, 0, static_cast<size_t>(width * height));
    record->width = width;
    record->height = height;
    record->line_count = lines;
    for (int i = 0; i < lines; ++i) {
        // Centres the line in the full width: a line of 60 in a buffer of 102 starts at column 21.
        const int left = (width - font_string_width(line_texts[i].c_str())) / 2;
        const int top = i * (line_height + 1) + (outlined ? 1 : 0);
        font_draw(record->pixels + top * width + left, line_texts[i].c_str(), width - left, width,
                  colour);
    }
    if (outlined) {
        draw_outline(record->pixels, width, height, width, static_cast<uint8_t>(outline_colour));
    }
    return record;
}

}  // namespace

int text_object_init(uint8_t* buffer, int width, int height) {
    if (state.started) return -1;
    state.buffer = buffer;
    state.width = width;
    state.height = height;
    state.count = 0;
    task_add(text_object_tick);
    double base = 3.5;
    // The default is set again on failure, so the result doesn't depend on what the call left in
    // the variable.
    if (!config_get_double(&game_config, "preferences", "text_base_delay", &base)) base = 3.5;
    double line = 1.399993896484375;
    if (!config_get_double(&game_config, "preferences", "text_line_delay", &line)) {
        line = 1.399993896484375;
    }
    // Clamped before the cast, because converting a negative or too large double to an unsigned
    // integer is undefined. Seconds become milliseconds.
    state.base_delay = static_cast<uint32_t>(std::clamp(base * 1000.0, 0.0, 2147483647.0));
    state.line_delay = static_cast<uint32_t>(std::clamp(line * 1000.0, 0.0, 2147483647.0));
    state.expiry = true;
    state.started = true;
    return 0;
}

int text_object_create(Object* owner, const char* text, int font, int colour, int outline_colour,
                       Rect* rect) {
    if (!state.started || state.count >= kTextObjectMax || text == nullptr || text[0] == '\0') {
        return -1;
    }
    int tile = tile_center_tile;
    int32_t flags = kTextObjectNoOwner;
    if (owner != nullptr) {
        // The hex is taken once, here; a text doesn't follow an owner who walks on.
        tile = owner_tile(owner);
        if (tile == -1) return -1;
        flags = 0;
    }
    const int previous_font = font_get_current();
    // Measuring and drawing both use the current font, so it is selected before rendering and put
    // back before the result is tested.
    font_select(font);
    TextObject* record = render(text, colour, outline_colour);
    font_select(previous_font);
    if (record == nullptr) return -1;

    record->flags = flags;
    record->tile = tile;
    place(record);
    if (rect != nullptr) {
        *rect = {record->sx, record->sy, record->sx + record->width - 1,
                 record->sy + record->height - 1};
    }
    // Runs before the new record joins the table, or it would mark itself. The old texts are only
    // marked, since the tick has to redraw their area when it frees them.
    for (int i = 0; i < state.count; ++i) {
        TextObject* other = state.texts[i];
        const bool same = owner != nullptr ? other->owner == owner
                                           : (other->flags & kTextObjectNoOwner) != 0;
        if (same) other->flags |= kTextObjectExpired;
    }
    record->owner = owner;
    record->start_time = input_get_poll_time();
    state.texts[state.count++] = record;
    return 0;
}

// Takes effect at the next tick that may expire texts, so the count returned still includes the
// marked ones. A null owner matches the texts without an owner.
int text_object_remove(Object* owner) {
    for (int i = 0; i < state.count; ++i) {
        if (state.texts[i]->owner == owner) state.texts[i]->flags |= kTextObjectExpired;
    }
    return state.count;
}

void text_object_draw(const Rect* rect) {
    if (!state.started || rect == nullptr || state.buffer == nullptr) return;
    const int elevation = obj_dude != nullptr ? obj_dude->elevation : 0;
    for (int i = 0; i < state.count; ++i) {
        TextObject* text = state.texts[i];
        int hx = 0;
        int hy = 0;
        tile_to_screen(text->tile, &hx, &hy, elevation);
        text->sx = hx + text->x;
        text->sy = hy + text->y;
        const Rect area{text->sx, text->sy, text->sx + text->width - 1, text->sy + text->height - 1};
        Rect clip{};
        // A non-zero result means the two areas don't overlap.
        if (rect_intersect(&area, rect, &clip) != 0) continue;
        const Rect window{0, 0, state.width - 1, state.height - 1};
        if (rect_intersect(&clip, &window, &clip) != 0) continue;
        // Skips the clipped rows and columns of the source: if the text starts at row 100 and the
        // clip at 110, copying begins 10 rows into its pixels.
        draw_blit_trans(text->pixels + (clip.y0 - area.y0) * text->width + (clip.x0 - area.x0),
                        clip.x1 - clip.x0 + 1, clip.y1 - clip.y0 + 1, text->width,
                        state.buffer + clip.y0 * state.width + clip.x0, state.width);
    }
}

void text_object_tick() {
    if (!state.expiry || state.count == 0) return;
    const uint32_t now = input_get_poll_time();
    Rect dirty{};
    bool any = false;
    const int elevation = obj_dude != nullptr ? obj_dude->elevation : 0;
    int kept = 0;
    for (int i = 0; i < state.count; ++i) {
        TextObject* text = state.texts[i];
        // Two lines at the default delays last 3500 + 2 * 1399 = 6298 ms. The sum is 64-bit
        // because long configured delays times the line count can exceed 32 bits.
        const uint64_t lifetime = uint64_t{state.base_delay} + uint64_t{state.line_delay} *
                                                                    static_cast<uint64_t>(text->line_count);
        const bool expired = (text->flags & kTextObjectExpired) != 0 || time_diff(now, text->start_time) > lifetime;
        if (!expired) {
            // Moves survivors down over the freed entries; kept never passes i, so no unread entry
            // is overwritten.
            state.texts[kept++] = text;
            continue;
        }
        int hx = 0;
        int hy = 0;
        tile_to_screen(text->tile, &hx, &hy, elevation);
        const Rect area{hx + text->x, hy + text->y, hx + text->x + text->width - 1,
                        hy + text->y + text->height - 1};
        if (any) {
            rect_union(&dirty, &area, &dirty);
        } else {
            dirty = area;
            any = true;
        }
        free_text(text);
    }
    for (int i = kept; i < state.count; ++i) state.texts[i] = nullptr;
    state.count = kept;
    // Comes after the table is closed up, so that a redraw which draws the texts meets no freed
    // record.
    if (any) tile_redraw_rect(&dirty, elevation);
}

// The buffer, window size, delays and expiry setting all stay as they were.
int text_object_reset() {
    if (!state.started) return -1;
    free_all();
    task_add(text_object_tick);
    return 0;
}

void text_object_exit() {
    if (!state.started) return;
    free_all();
    task_remove(text_object_tick);
    state.started = false;
}

// Stops the tick from freeing anything, including texts already marked as expired. Start times
// aren't shifted, so texts that outlive their time meanwhile go at the first tick after enabling.
void text_object_disable() {
    state.expiry = false;
}

void text_object_enable() {
    state.expiry = true;
}

int text_object_count() {
    return state.count;
}

// At least one second. The tick works out lifetimes afresh, so texts already on screen are
// affected too.
void text_object_set_base_delay(double seconds) {
    state.base_delay = static_cast<uint32_t>(std::clamp(std::max(1.0, seconds) * 1000.0, 0.0, 2147483647.0));
}

// Zero is allowed here and gives every text the base delay alone, whatever its line count.
void text_object_set_line_delay(double seconds) {
    state.line_delay = static_cast<uint32_t>(std::clamp(std::max(0.0, seconds) * 1000.0, 0.0, 2147483647.0));
}
