#include "screens/inven_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/dialog.h"
#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/action.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/skill.h"
#include "rules/item.h"
#include "rules/item_drug.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/object_use.h"
#include "world/tile.h"
#include "script/scripts.h"

namespace {

// ---------------------------------------------------------------- layout

struct Layout {
    int art;
    int width;
    int height;
    int x;
    int y;
};
constexpr Layout kLayouts[6] = {
    {48, 499, 377, 80, 0},  {113, 292, 376, 80, 0}, {114, 537, 376, 80, 0},
    {111, 480, 180, 80, 290}, {305, 259, 162, 140, 80}, {305, 259, 162, 140, 80},
};

constexpr int kCellWidth = 64;
constexpr int kCellHeight = 48;
constexpr int kCellStep = 48;
constexpr int kSlotWidth = 90;
constexpr int kSlotHeight = 61;
constexpr int kLevels = 10;
constexpr int kPortraitWidth = 60;
constexpr int kPortraitHeight = 100;
constexpr uint32_t kPortraitStepMs = 165;
constexpr uint32_t kFrameMs = 41;

// Slots (window coordinates of the player screen).
constexpr int kRightHandX = 245;
constexpr int kLeftHandX = 154;
constexpr int kHandY = 286;
constexpr int kArmorX = 154;
constexpr int kArmorY = 183;

// The text area of the player screen.
constexpr int kTextX = 297;
constexpr int kTextY = 44;
constexpr int kTextWidth = 152;
constexpr int kTextHeight = 188;
constexpr int kTextLines = 17;

constexpr Pid kPidArmedExplosiveA = 206;
constexpr Pid kPidArmedExplosiveB = 209;
constexpr Pid kPidTemporaryHolder = 467;

// The action icons of the item menu beside the game mouse's own.
constexpr int kActionDrop = 1;
constexpr int kActionUnload = 7;

// Cursor arts, in this order.
enum CursorArt { kCursorNormal, kCursorAct, kCursorActItem, kCursorMenuCanvas, kCursorMenuOpen, kCursorArtCount };
constexpr int kCursorArtNumbers[kCursorArtCount] = {286, 250, 282, 283, 266};

int rgb(int r, int g, int b) { return color_rgb555_to_index((r << 10) | (g << 5) | b); }

struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

void release_image(Image& image) {
    if (image.handle != nullptr) art_unlock_handle(image.handle);
    image = Image {};
}

bool lock_interface(Image& image, int number) {
    release_image(image);
    image.pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0), &image.handle,
                                        &image.width, &image.height);
    if (image.pixels == nullptr) {
        image = Image {};
        return false;
    }
    return true;
}

// One side of a screen: the root and the containers opened inside it.
struct Side {
    Object* stack[kLevels] = {};
    int offset[kLevels] = {};
    int level = 0;

    Object* current() const { return stack[level]; }
    void reset(Object* root) {
        std::fill(std::begin(stack), std::end(stack), nullptr);
        std::fill(std::begin(offset), std::end(offset), 0);
        stack[0] = root;
        level = 0;
    }
};

struct State {
    // Texts and cursor arts.
    bool texts_loaded = false;
    MessageList messages {};
    Image cursors[kCursorArtCount];
    bool interface_was_disabled = false;

    // The open screen.
    int32_t window = -1;
    int kind = -1;
    Image background;
    std::vector<Image> button_arts;
    Side player;
    Side other;
    int cells = 6;
    int cursor_mode = kInvenCursorMove;
    int hovered = -1;
    Object* last_looked = nullptr;
    ObjOutputProc output = display_print;
    Fid display_look = -1;
    bool dropped_explosive = false;
    bool map_was_running = false;
    // Scroll buttons by column: the player's side, the other side and, in
    // barter, the player's table and the trader's table.
    int scroll_up[4] = {-1, -1, -1, -1};
    int scroll_down[4] = {-1, -1, -1, -1};
    int rotation = 0;
    uint32_t rotation_tick = 0;
    int text_line = 0;

    // Loot and steal.
    bool stealing = false;
    int experience = 0;
    bool caught = false;
    Object* target = nullptr;
    std::vector<Object*> bodies;
    int body_index = 0;

    // The quantity and timer box.
    int32_t box_window = -1;

    // Barter: the two offer tables (one level each), the dialogue panel
    // window the screen lives in, a copy of its pixels (the backgrounds of
    // the cells and portraits) and the portrait buttons added to it.
    Side tables[2];
    int32_t panel_window = -1;
    std::vector<uint8_t> panel_pixels;
    int panel_width = 0;
    int panel_height = 0;
    int32_t portrait_buttons[2] = {-1, -1};
    std::vector<uint8_t> barter_background;
};

State s;

const Layout& layout(int kind) { return kLayouts[std::clamp(kind, 0, 5)]; }

// ---------------------------------------------------------------- drawing helpers

uint8_t* window_buffer() { return win_get_buf(s.window); }
int window_pitch() { return win_get_width(s.window); }

// Copies a width x height area of an image at (x, y) to (x, y) of the window
// buffer; skipped when the image does not cover the area, clipped to the
// window.
void restore_from(const Image& image, int x, int y, int width, int height, int32_t window = -2) {
    if (window == -2) window = s.window;
    uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    if (buffer == nullptr || image.pixels == nullptr) return;
    if (x < 0 || y < 0 || x + width > image.width || y + height > image.height) return;
    for (int row = 0; row < height; ++row) {
        if (y + row >= rows) break;
        const int count = std::min(width, pitch - x);
        if (count <= 0) break;
        std::memcpy(buffer + (y + row) * pitch + x, image.pixels + (y + row) * image.width + x,
                    static_cast<size_t>(count));
    }
}

// An image copied into the window at (x, y), clipped to the window.
void blit(const unsigned char* pixels, int width, int height, int source_pitch, int x, int y,
          int32_t window, bool transparent) {
    uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    if (buffer == nullptr || pixels == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= rows) continue;
        for (int col = 0; col < width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= pitch) continue;
            const unsigned char pixel = pixels[row * source_pitch + col];
            if (transparent && pixel == 0) continue;
            buffer[ty * pitch + tx] = pixel;
        }
    }
}

// An item's inventory art scaled into a box of the window, clipped to it.
void draw_item_art(Object* item, int x, int y, int width, int height) {
    uint8_t* buffer = window_buffer();
    const int pitch = window_pitch();
    const int rows = win_get_height(s.window);
    if (buffer == nullptr || item == nullptr) return;
    if (x < 0 || y < 0 || x + width > pitch || y + height > rows) return;
    const Fid fid = item_inven_fid(item);
    if (fid == -1) return;
    art_draw_scaled_to_fit(fid, buffer + y * pitch + x, width, height, pitch);
}

void print(int32_t window, const char* text, int x, int y, int width, int colour) {
    uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    if (buffer == nullptr || text == nullptr) return;
    if (x < 0 || y < 0 || x >= pitch || y + font_line_height() > rows) return;
    font_draw(buffer + y * pitch + x, text, std::min(width, pitch - x), pitch, colour);
}

// ---------------------------------------------------------------- cursors

void set_cursor_art(CursorArt which, int hot_x, int hot_y) {
    const Image& image = s.cursors[which];
    if (image.pixels == nullptr) return;
    mouse_set_cursor_image(image.pixels, image.width, image.height, image.width, hot_x, hot_y, 0);
}

void set_plain_cursor(CursorArt which) {
    const Image& image = s.cursors[which];
    set_cursor_art(which, image.width / 2, image.height - 1);
}

void normal_cursor() { set_cursor_art(kCursorNormal, 0, 0); }

// ---------------------------------------------------------------- cells and inventories

int inventory_length(Object* owner) { return owner != nullptr ? owner->inventory.length : 0; }

// The list entry cell j of a column shows: newest first.
int entry_of_cell(Object* owner, int offset, int cell) {
    return inventory_length(owner) - 1 - (offset + cell);
}

// The side (or barter table) a cell code belongs to and the cell's number;
// null for a code that is not a cell of the open screen's columns.
Side* side_of_cell(int code, int* cell) {
    struct Column {
        int first;
        Side* side;
    };
    const Column columns[4] = {{kInvenCodePlayerCell, &s.player},
                               {kInvenCodeOtherCell, &s.other},
                               {kInvenCodePlayerTable, &s.tables[0]},
                               {kInvenCodeOtherTable, &s.tables[1]}};
    for (const Column& column : columns) {
        if (code >= column.first && code < column.first + s.cells) {
            if (column.first >= kInvenCodePlayerTable && s.kind != kInvenKindBarter) return nullptr;
            *cell = code - column.first;
            return column.side;
        }
    }
    return nullptr;
}

// The inventory a cell's item lies in (the current level of its column).
Object* owner_of_code(int code) {
    int cell = 0;
    Side* side = side_of_cell(code, &cell);
    if (side != nullptr) return side->current();
    return code >= kInvenCodeOtherCell ? s.other.current() : s.player.current();
}

int find_entry(Object* owner, Object* item) {
    if (owner == nullptr) return -1;
    for (int i = 0; i < owner->inventory.length; ++i) {
        if (owner->inventory.items[i].item == item) return i;
    }
    return -1;
}

Object* cell_item(int code, int* quantity, Object*** slot) {
    if (quantity != nullptr) *quantity = 0;
    if (slot != nullptr) *slot = nullptr;
    Object** held = nullptr;
    if (code == kInvenCodeRightHand) held = &i_rhand;
    if (code == kInvenCodeLeftHand) held = &i_lhand;
    if (code == kInvenCodeArmor) held = &i_worn;
    if (held != nullptr) {
        if (*held == nullptr) return nullptr;
        if (quantity != nullptr) *quantity = 1;
        if (slot != nullptr) *slot = held;
        return *held;
    }
    int cell = -1;
    Side* side = side_of_cell(code, &cell);
    if (side == nullptr) return nullptr;
    Object* owner = side->current();
    const int entry = entry_of_cell(owner, side->offset[side->level], cell);
    if (owner == nullptr || entry < 0 || entry >= owner->inventory.length) return nullptr;
    if (quantity != nullptr) *quantity = owner->inventory.items[entry].quantity;
    return owner->inventory.items[entry].item;
}

// The count a cell shows: ammunition as cartridges, other stacks as their
// quantity; a dragged item counts one less.
int shown_count(Object* item, int quantity, bool dragged) {
    if (item_kind_of(item) == kItemAmmo) {
        const int pack = std::max(0, item_ammo_capacity(item));
        int64_t count = static_cast<int64_t>(pack) * (quantity - 1);
        if (!dragged) count += std::max(0, item_ammo_count(item));
        return static_cast<int>(std::min<int64_t>(count, 99999));
    }
    return std::min(quantity - (dragged ? 1 : 0), 99999);
}

struct ColumnPlace {
    int x;
    int y;
    int up_code;
    int down_code;
};

// Columns by index: 0 the player's side, 1 the other side, 2 and 3 the
// barter tables (the player's, the trader's).
Side& column_side(int index) {
    switch (index) {
        case 1: return s.other;
        case 2: return s.tables[0];
        case 3: return s.tables[1];
        default: return s.player;
    }
}

ColumnPlace column_place(int side) {
    if (s.kind == kInvenKindBarter) {
        constexpr ColumnPlace kBarter[4] = {
            {29, 35, 328, 336}, {395, 35, 397, 401}, {165, 20, 329, 337}, {250, 20, 388, 374}};
        return kBarter[std::clamp(side, 0, 3)];
    }
    if (s.kind == kInvenKindLoot) {
        return side == 0 ? ColumnPlace {176, 37, 328, 336} : ColumnPlace {297, 37, 397, 401};
    }
    return {44, 35, 328, 336};
}

void refresh_rect(int x, int y, int width, int height) {
    Rect rect {x, y, x + width - 1, y + height - 1};
    win_refresh_rect(s.window, &rect);
}

// Redraws a column; dragged_cell (-1 none) shows one item less.
void draw_column(int side_index, int dragged_cell) {
    if (s.window == -1) return;
    Side& side = column_side(side_index);
    const ColumnPlace place = column_place(side_index);
    const int height = kCellStep * s.cells;
    restore_from(s.background, place.x, place.y, kCellWidth, height);
    Object* owner = side.current();
    const int offset = side.offset[side.level];
    const int length = inventory_length(owner);
    if (s.scroll_up[side_index] != -1) {
        if (offset > 0) {
            win_set_button_enabled(s.scroll_up[side_index]);
        } else {
            win_set_button_disabled(s.scroll_up[side_index]);
        }
    }
    if (s.scroll_down[side_index] != -1) {
        if (length - offset > s.cells) {
            win_set_button_enabled(s.scroll_down[side_index]);
        } else {
            win_set_button_disabled(s.scroll_down[side_index]);
        }
    }
    const int old_font = font_get_current();
    font_select(101);
    for (int cell = 0; cell < s.cells; ++cell) {
        const int entry = entry_of_cell(owner, offset, cell);
        if (entry < 0 || entry >= length) break;
        const InventoryItem& stack = owner->inventory.items[entry];
        const int y = place.y + kCellStep * cell;
        const bool dragged = cell == dragged_cell;
        if (dragged && stack.quantity <= 1 && item_kind_of(stack.item) != kItemAmmo) continue;
        draw_item_art(stack.item, place.x + 4, y + 4, 56, 40);
        const int count = shown_count(stack.item, stack.quantity, dragged);
        if (count > 1 || (item_kind_of(stack.item) == kItemAmmo && count > 0)) {
            char text[16];
            std::snprintf(text, sizeof text, "x%d", count);
            print(s.window, text, place.x + 3, y + 3, kCellWidth - 6, rgb(31, 31, 31));
        }
    }
    font_select(old_font);
    if (s.kind == kInvenKindPlayer && side_index == 0) {
        // The slots.
        restore_from(s.background, kArmorX, kArmorY, kSlotWidth, kSlotHeight);
        if (i_worn != nullptr) draw_item_art(i_worn, kArmorX, kArmorY, kSlotWidth, kSlotHeight);
        if (i_lhand != nullptr && i_lhand == i_rhand) {
            Image both;
            if (lock_interface(both, 32)) {
                blit(both.pixels, both.width, both.height, both.width, kLeftHandX - 2, kHandY - 2,
                     s.window, false);
                release_image(both);
            }
            draw_item_art(i_lhand, kLeftHandX, kHandY, 2 * kSlotWidth, kSlotHeight);
        } else {
            restore_from(s.background, kLeftHandX - 2, kHandY - 2, 2 * kSlotWidth + 8, kSlotHeight + 6);
            if (i_lhand != nullptr) draw_item_art(i_lhand, kLeftHandX, kHandY, kSlotWidth, kSlotHeight);
            if (i_rhand != nullptr) draw_item_art(i_rhand, kRightHandX, kHandY, kSlotWidth, kSlotHeight);
        }
    }
    win_refresh(s.window);
}

void draw_columns() {
    draw_column(0, -1);
    if (s.kind == kInvenKindLoot || s.kind == kInvenKindBarter) draw_column(1, -1);
    if (s.kind == kInvenKindBarter) {
        draw_column(2, -1);
        draw_column(3, -1);
    }
}

// ---------------------------------------------------------------- display look and portraits

void rebuild_display_look() {
    Object* dude = inven_dude;
    if (dude == nullptr) {
        s.display_look = -1;
        return;
    }
    if (pid_kind(dude->pid) != kProtoCritter) {
        s.display_look = dude->fid;
        return;
    }
    int index = art_player_body;
    if (i_worn != nullptr) {
        const int armor = stat_value(dude, STAT_GENDER) == 1 ? item_armor_female_fid(i_worn)
                                                             : item_armor_male_fid(i_worn);
        if (armor != -1) index = armor & 0xFFF;
    }
    Object* hand = intface_get_current_hand() == 1 ? i_rhand : i_lhand;
    const int code = hand != nullptr && item_kind_of(hand) == kItemWeapon ? item_weapon_anim_code(hand) : 0;
    s.display_look = art_fid_make(kArtCritters, index, 0, code, 0);
}

// Draws the art of a look (rotation, frame) centred into the 60 x 100 box at
// (x, y) of the window over the box's background.
void draw_portrait(Fid fid, int rotation, int frame_choice, int x, int y) {
    // Barter draws into the dialogue panel over its own saved pixels.
    const bool barter = s.kind == kInvenKindBarter;
    const int32_t window = barter ? s.panel_window : s.window;
    if (barter) {
        Image panel;
        panel.pixels = s.panel_pixels.empty() ? nullptr : s.panel_pixels.data();
        panel.width = s.panel_width;
        panel.height = s.panel_height;
        restore_from(panel, x, y, kPortraitWidth, kPortraitHeight, window);
    } else {
        Image box;
        if (lock_interface(box, 114)) {
            restore_from(box, x, y, kPortraitWidth, kPortraitHeight);
            release_image(box);
        }
    }
    if (fid != -1) {
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(fid, &handle);
        if (art != nullptr) {
            const int frames = art_get_frame_count(art);
            const int frame = frame_choice < 0 ? std::max(0, frames - 1) : std::min(frame_choice, std::max(0, frames - 1));
            int width = 0;
            int height = 0;
            unsigned char* pixels = art_get_frame_pixels(art, frame, rotation);
            if (pixels != nullptr && art_get_frame_size(art, frame, rotation, &width, &height) == 0 &&
                width > 0 && height > 0) {
                const int shown_width = std::min(width, kPortraitWidth);
                const int shown_height = std::min(height, kPortraitHeight);
                const int from_x = (width - shown_width) / 2;
                const int from_y = (height - shown_height) / 2;
                blit(pixels + from_y * width + from_x, shown_width, shown_height, width,
                     x + (kPortraitWidth - shown_width) / 2, y + (kPortraitHeight - shown_height) / 2,
                     window, true);
            }
            art_unlock_handle(handle);
        }
    }
    Rect rect {x, y, x + kPortraitWidth - 1, y + kPortraitHeight - 1};
    win_refresh_rect(window, &rect);
}

void draw_portraits() {
    if (s.window == -1) return;
    if (s.kind == kInvenKindLoot || s.kind == kInvenKindBarter) {
        const bool barter = s.kind == kInvenKindBarter;
        draw_portrait(s.display_look, 3, 0, barter ? 15 : 48, barter ? 25 : 39);
        Object* other = s.other.stack[0];
        if (other != nullptr) draw_portrait(other->fid, other->rotation, -1, barter ? 560 : 426, barter ? 25 : 39);
    } else {
        draw_portrait(s.display_look, s.rotation, 0, 176, 37);
    }
}

// Turns the player's portrait once every 165 ms.
void turn_portrait() {
    if (s.kind == kInvenKindLoot || s.kind == kInvenKindBarter) return;
    if (time_elapsed_since(s.rotation_tick) > kPortraitStepMs) {
        s.rotation_tick = time_now();
        s.rotation = (s.rotation + 1) % 6;
        draw_portrait(s.display_look, s.rotation, 0, 176, 37);
    }
}

// ---------------------------------------------------------------- the text area and statistics

int text_colour() { return rgb(0, 31, 0); }

void clear_text_area() {
    restore_from(s.background, kTextX, kTextY, kTextWidth, kTextHeight);
    s.text_line = 0;
}

void draw_statistics() {
    if (s.window == -1 || s.kind != kInvenKindPlayer) return;
    Object* root = s.player.stack[0];
    if (root == nullptr) return;
    const int old_font = font_get_current();
    font_select(101);
    clear_text_area();
    const int line = font_line_height();
    const int green = text_colour();
    char text[200];
    print(s.window, critter_display_name(root), kTextX, kTextY, kTextWidth, green);
    const int rule_y = kTextY + 3 * line / 2;
    win_draw_line(s.window, kTextX, rule_y, kTextX + kTextWidth - 8, rule_y, green);
    const bool critter = pid_kind(root->pid) == kProtoCritter;
    int y = kTextY + 2 * line;
    if (critter) {
        for (int stat = 0; stat < 7; ++stat) {
            print(s.window, inven_message(stat), kTextX, y + stat * line, 40, green);
            std::snprintf(text, sizeof text, "%d", stat_value(root, stat));
            print(s.window, text, kTextX + 24, y + stat * line, 16, green);
        }
        for (int row = 0; row < 7; ++row) {
            print(s.window, inven_message(7 + row), kTextX + 40, y + row * line, 64, green);
        }
        std::snprintf(text, sizeof text, "%d/%d", stat_value(root, STAT_CURRENT_HIT_POINTS),
                      stat_value(root, STAT_MAX_HIT_POINTS));
        print(s.window, text, kTextX + 104, y, 48, green);
        std::snprintf(text, sizeof text, "   %d", stat_value(root, STAT_ARMOR_CLASS));
        print(s.window, text, kTextX + 104, y + line, 48, green);
        const int types[5] = {0, 1, 2, 3, 6};
        for (int n = 0; n < 5; ++n) {
            std::snprintf(text, sizeof text, "%d/%d%%",
                          stat_value(root, STAT_DAMAGE_THRESHOLD + types[n]),
                          stat_value(root, STAT_DAMAGE_RESISTANCE + types[n]));
            print(s.window, text, kTextX + 104, y + (2 + n) * line, 48, green);
        }
        y += 7 * line + line / 2;
        win_draw_line(s.window, kTextX, y, kTextX + kTextWidth - 8, y, green);
        y += line / 2;
        for (int hand = 0; hand < 2; ++hand) {
            Object* item = hand == 0 ? i_lhand : i_rhand;
            const int mode = hand == 0 ? HIT_MODE_LEFT_WEAPON_PRIMARY : HIT_MODE_RIGHT_WEAPON_PRIMARY;
            if (item == nullptr) {
                print(s.window, inven_message(14), kTextX, y, kTextWidth, green);
                y += line;
                std::snprintf(text, sizeof text, "%s 1-%d", inven_message(24),
                              2 + stat_value(root, STAT_MELEE_DAMAGE));
                print(s.window, text, kTextX, y, kTextWidth, green);
                y += line;
            } else {
                print(s.window, obj_display_name(item), kTextX, y, kTextWidth, green);
                y += line;
                const int kind = item_kind_of(item);
                if (kind == kItemWeapon) {
                    int low = 0;
                    int high = 0;
                    item_weapon_damage_range(item, &low, &high);
                    const int attack_class = item_weapon_attack_class(item, mode);
                    if (attack_class == ATTACK_CLASS_UNARMED || attack_class == ATTACK_CLASS_MELEE) {
                        high += stat_value(root, STAT_MELEE_DAMAGE);
                    }
                    const int range = item_attack_range(root, mode);
                    if (attack_class == ATTACK_CLASS_RANGED || range > 1) {
                        std::snprintf(text, sizeof text, "%s %d-%d   %s %d", inven_message(15), low,
                                      high, inven_message(16), range);
                    } else {
                        std::snprintf(text, sizeof text, "%s %d-%d", inven_message(15), low, high);
                    }
                    print(s.window, text, kTextX, y, kTextWidth, green);
                    y += line;
                    if (item_ammo_capacity(item) > 0) {
                        const int loaded = item_ammo_count(item);
                        if (loaded > 0 && item->data.item.ammo_pid != -1) {
                            const char* ammo_name = proto_display_name(item->data.item.ammo_pid);
                            if (ammo_name == nullptr) ammo_name = "";
                            std::snprintf(text, sizeof text, "%s %d/%d %s", inven_message(17), loaded,
                                          item_ammo_capacity(item), ammo_name);
                        } else {
                            std::snprintf(text, sizeof text, "%s %d/%d", inven_message(17), loaded,
                                          item_ammo_capacity(item));
                        }
                        print(s.window, text, kTextX, y, kTextWidth, green);
                        y += line;
                    }
                } else if (kind == kItemArmor) {
                    print(s.window, inven_message(18), kTextX, y, kTextWidth, green);
                    y += line;
                }
            }
            y += line / 2;
        }
    }
    // The critter's slots are out of its list while the screen is open;
    // the total counts them already.
    const int weight = item_inven_weight(root);
    y = kTextY + kTextHeight - line;
    if (critter) {
        const int carry = stat_value(root, STAT_CARRY_WEIGHT);
        std::snprintf(text, sizeof text, "%s %d/%d", inven_message(20), weight, carry);
        print(s.window, text, kTextX, y, kTextWidth, weight > carry ? rgb(31, 0, 0) : green);
    } else {
        std::snprintf(text, sizeof text, "%s %d", inven_message(20), weight);
        print(s.window, text, kTextX, y, kTextWidth, green);
    }
    font_select(old_font);
    refresh_rect(kTextX, kTextY, kTextWidth, kTextHeight);
}

// ---------------------------------------------------------------- hover

void show_hover_look() {
    if (s.hovered == -1) return;
    Object* item = cell_item(s.hovered, nullptr, nullptr);
    if (item == nullptr) {
        set_plain_cursor(kCursorAct);
        s.last_looked = nullptr;
        return;
    }
    int mouse_x = 0;
    int mouse_y = 0;
    mouse_read_position(&mouse_x, &mouse_y);
    Rect rect {};
    win_get_rect(s.window, &rect);
    if (gmouse_build_action_icon(mouse_x, mouse_y, kActionLook, rect.x1 + 1, rect.y1 + 1) == 0) {
        int hot_x = 0;
        int hot_y = 0;
        gmouse_action_icon_offset(&hot_x, &hot_y);
        set_cursor_art(kCursorActItem, hot_x, hot_y);
    } else {
        set_plain_cursor(kCursorAct);
    }
    if (item != s.last_looked) {
        Object* root = s.player.stack[0];
        obj_look_at_func(root, item, s.output);
    }
    s.last_looked = item;
}

void cell_enter(int32_t, int32_t code) {
    s.hovered = code;
    if (s.cursor_mode == kInvenCursorAction) show_hover_look();
}

void cell_leave(int32_t, int32_t) {
    if (s.cursor_mode == kInvenCursorAction) set_plain_cursor(kCursorAct);
    s.hovered = -1;
}

// ---------------------------------------------------------------- building and closing

void button_press_sound(int32_t, int32_t) { gsound_button1_press(); }
void button_release_sound(int32_t, int32_t) { gsound_button1_release(); }

int32_t add_art_button(int x, int y, int up_art, int down_art, int code, int disabled_art = -1) {
    Image up;
    Image down;
    if (!lock_interface(up, up_art) || !lock_interface(down, down_art)) {
        release_image(up);
        release_image(down);
        return -1;
    }
    const int32_t button = win_add_button(s.window, x, y, up.width, up.height, -1, -1, -1, code,
                                          up.pixels, down.pixels, nullptr, kButtonTransparent);
    s.button_arts.push_back(up);
    s.button_arts.push_back(down);
    if (button == -1) return -1;
    win_set_button_sounds(button, button_press_sound, button_release_sound);
    if (disabled_art != -1) {
        Image disabled;
        if (lock_interface(disabled, disabled_art)) {
            win_set_button_disabled_images(button, disabled.pixels, disabled.pixels, nullptr);
            s.button_arts.push_back(disabled);
        }
    }
    return button;
}

void add_cell(int x, int y, int width, int height, int code) {
    const int32_t button = win_add_button(s.window, x, y, width, height, -1, -1, code, -1, nullptr,
                                          nullptr, nullptr, 0);
    if (button == -1) return;
    win_set_button_procs(button, cell_enter, cell_leave, nullptr, nullptr);
}

// Takes the root's hand and worn items out of its list into the slots.
void fill_slots(Object* root) {
    i_lhand = nullptr;
    i_rhand = nullptr;
    i_worn = nullptr;
    if (root == nullptr) return;
    for (int i = 0; i < root->inventory.length; ++i) {
        Object* item = root->inventory.items[i].item;
        if ((item->flags & OBJECT_IN_LEFT_HAND) != 0) {
            if ((item->flags & OBJECT_IN_RIGHT_HAND) != 0) i_rhand = item;
            i_lhand = item;
        } else if ((item->flags & OBJECT_IN_RIGHT_HAND) != 0) {
            i_rhand = item;
        } else if ((item->flags & OBJECT_WORN) != 0) {
            i_worn = item;
        }
    }
    for (Object* item : {i_lhand, i_rhand == i_lhand ? nullptr : i_rhand, i_worn}) {
        if (item != nullptr) item_remove_count(root, item, 1);
    }
}

// Puts the slots back into the root's list with their marks.
void empty_slots(Object* root) {
    inven_return_held(root, i_lhand, i_rhand, i_worn);
    i_lhand = nullptr;
    i_rhand = nullptr;
    i_worn = nullptr;
}

// Barter: keeps a copy of the dialogue panel's pixels; the screen's
// background is the part of it under the barter window.
bool copy_panel(const Layout& place) {
    uint8_t* pixels = win_get_buf(s.panel_window);
    Rect rect {};
    if (pixels == nullptr || win_get_rect(s.panel_window, &rect) != 0) return false;
    s.panel_width = win_get_width(s.panel_window);
    s.panel_height = win_get_height(s.panel_window);
    s.panel_pixels.assign(pixels, pixels + static_cast<size_t>(s.panel_width) * s.panel_height);
    s.barter_background.assign(static_cast<size_t>(place.width) * place.height, 0);
    const int from_x = place.x - rect.x0;
    const int from_y = place.y - rect.y0;
    for (int row = 0; row < place.height; ++row) {
        const int y = from_y + row;
        if (y < 0 || y >= s.panel_height) continue;
        for (int col = 0; col < place.width; ++col) {
            const int x = from_x + col;
            if (x < 0 || x >= s.panel_width) continue;
            s.barter_background[static_cast<size_t>(row) * place.width + col] =
                s.panel_pixels[static_cast<size_t>(y) * s.panel_width + x];
        }
    }
    s.background = Image {};
    s.background.pixels = s.barter_background.data();
    s.background.width = place.width;
    s.background.height = place.height;
    return true;
}

bool build_screen(int kind) {
    s.dropped_explosive = false;
    s.player.reset(inven_dude);
    s.cells = kind == kInvenKindBarter ? 3 : 6;
    s.kind = kind;
    s.cursor_mode = kInvenCursorMove;
    s.hovered = -1;
    s.last_looked = nullptr;
    s.output = display_print;
    std::fill(std::begin(s.scroll_up), std::end(s.scroll_up), -1);
    std::fill(std::begin(s.scroll_down), std::end(s.scroll_down), -1);
    s.rotation = 0;
    s.rotation_tick = time_now();
    const Layout& place = layout(kind);
    if (kind == kInvenKindBarter) {
        if (!copy_panel(place)) return false;
    } else if (!lock_interface(s.background, place.art)) {
        return false;
    }
    // Barter lives beside the dialogue panel's own buttons: not modal, but
    // above the panel (itself on top), or the panel would take its clicks.
    s.window = win_add(place.x, place.y, place.width, place.height, 256,
                       kind == kInvenKindBarter ? kWindowOnTop : kWindowModal | kWindowOnTop);
    if (s.window == -1) {
        release_image(s.background);
        return false;
    }
    restore_from(s.background, 0, 0, std::min(place.width, s.background.width),
                 std::min(place.height, s.background.height));

    if (kind == kInvenKindBarter) {
        for (int cell = 0; cell < 3; ++cell) {
            add_cell(29, 35 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodePlayerCell + cell);
            add_cell(165, 20 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodePlayerTable + cell);
            add_cell(250, 20 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodeOtherTable + cell);
            add_cell(395, 35 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodeOtherCell + cell);
        }
        s.scroll_up[0] = add_art_button(109, 56, 100, 101, 328);
        s.scroll_down[0] = add_art_button(109, 82, 93, 94, 336);
        s.scroll_up[2] = add_art_button(128, 113, 49, 50, 329);
        s.scroll_down[2] = add_art_button(128, 136, 51, 52, 337);
        s.scroll_up[3] = add_art_button(333, 113, 49, 50, 388);
        s.scroll_down[3] = add_art_button(333, 136, 51, 52, 374);
        s.scroll_up[1] = add_art_button(342, 56, 100, 101, 397);
        s.scroll_down[1] = add_art_button(342, 82, 93, 94, 401);
        for (int32_t button : s.scroll_up) {
            if (button != -1) win_set_button_disabled(button);
        }
        for (int32_t button : s.scroll_down) {
            if (button != -1) win_set_button_disabled(button);
        }
        s.portrait_buttons[0] = win_add_button(s.panel_window, 15, 25, kPortraitWidth, kPortraitHeight, -1, -1,
                                               kInvenCodePlayerPortrait, -1, nullptr, nullptr, nullptr, 0);
        s.portrait_buttons[1] = win_add_button(s.panel_window, 560, 25, kPortraitWidth, kPortraitHeight, -1, -1,
                                               kInvenCodeOtherPortrait, -1, nullptr, nullptr, nullptr, 0);
        fill_slots(inven_dude);
        rebuild_display_look();
        s.map_was_running = map_pause_background();
        gmouse_disable(0);
        return true;
    }

    // Cells.
    if (kind == kInvenKindLoot) {
        for (int cell = 0; cell < 6; ++cell) {
            add_cell(176, 37 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodePlayerCell + cell);
            add_cell(297, 37 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodeOtherCell + cell);
        }
    } else {
        for (int cell = 0; cell < 6; ++cell) {
            add_cell(44, 35 + kCellStep * cell, kCellWidth, kCellHeight, kInvenCodePlayerCell + cell);
        }
    }
    if (kind == kInvenKindPlayer) {
        add_cell(kRightHandX, kHandY, kSlotWidth, kSlotHeight, kInvenCodeRightHand);
        add_cell(kLeftHandX, kHandY, kSlotWidth, kSlotHeight, kInvenCodeLeftHand);
        add_cell(kArmorX, kArmorY, kSlotWidth, kSlotHeight, kInvenCodeArmor);
    }

    // Done.
    const int done[3][2] = {{437, 329}, {233, 328}, {476, 331}};
    add_art_button(done[kind][0], done[kind][1], 8, 9, 27);

    // Scrolling and portraits.
    s.scroll_up[0] = add_art_button(128, 39, 49, 50, 328, 53);
    s.scroll_down[0] = add_art_button(128, 62, 51, 52, 336, 54);
    if (kind == kInvenKindLoot) {
        s.scroll_up[1] = add_art_button(379, 39, 49, 50, 397, 53);
        s.scroll_down[1] = add_art_button(379, 62, 51, 52, 401, 54);
    }
    for (int32_t button : {s.scroll_up[0], s.scroll_down[0], s.scroll_up[1], s.scroll_down[1]}) {
        if (button != -1) win_set_button_disabled(button);
    }
    const int portrait_x = kind == kInvenKindLoot ? 44 : 176;
    const int portrait_y = kind == kInvenKindLoot ? 35 : 37;
    win_add_button(s.window, portrait_x, portrait_y, kPortraitWidth, kPortraitHeight, -1, -1,
                   kInvenCodePlayerPortrait, -1, nullptr, nullptr, nullptr, 0);
    if (kind == kInvenKindLoot) {
        win_add_button(s.window, 422, 35, kPortraitWidth, kPortraitHeight, -1, -1,
                       kInvenCodeOtherPortrait, -1, nullptr, nullptr, nullptr, 0);
    }
    if (!s.stealing) add_art_button(432, 204, 436, 437, 'A');

    fill_slots(inven_dude);
    rebuild_display_look();
    s.map_was_running = map_pause_background();
    gmouse_disable(0);
    return true;
}

void close_screen() {
    empty_slots(s.player.stack[0]);
    if (s.window != -1) win_remove(s.window);
    s.window = -1;
    for (int n = 0; n < 2; ++n) {
        int32_t& button = s.portrait_buttons[n];
        if (button == -1) continue;
        win_remove_button(button);
        button = -1;
        // The removed button's area back as the panel showed it.
        Image panel;
        panel.pixels = s.panel_pixels.empty() ? nullptr : s.panel_pixels.data();
        panel.width = s.panel_width;
        panel.height = s.panel_height;
        const int x = n == 0 ? 15 : 560;
        restore_from(panel, x, 25, kPortraitWidth, kPortraitHeight, s.panel_window);
        Rect rect {x, 25, x + kPortraitWidth - 1, 25 + kPortraitHeight - 1};
        win_refresh_rect(s.panel_window, &rect);
    }
    s.panel_window = -1;
    s.panel_pixels.clear();
    s.barter_background.clear();
    s.tables[0].reset(nullptr);
    s.tables[1].reset(nullptr);
    for (Image& image : s.button_arts) release_image(image);
    s.button_arts.clear();
    release_image(s.background);
    if (s.map_was_running) map_resume_background();
    s.map_was_running = false;
    gmouse_enable();
    if (s.dropped_explosive && obj_dude != nullptr) {
        // Everybody an explosion at the player's feet would reach notices the
        // dropped charge with a perception roll.
        AttackRecord attack {};
        combat_attack_init(&attack, obj_dude, nullptr, HIT_MODE_PUNCH, 3);
        attack.target_tile = obj_dude->tile;
        attack.attacker_flags = 0x100;
        compute_explosion_on_extras(&attack, 1, 0, 1);
        Object* first = nullptr;
        for (int n = 0; n < attack.extras_count; ++n) {
            Object* critter = attack.extras[n];
            if (critter == nullptr || critter == obj_dude) continue;
            if (critter->data.critter.team == obj_dude->data.critter.team) continue;
            if (stat_roll_check(critter, STAT_PERCEPTION, 0, nullptr) < 2) continue;
            critter_set_enemy(critter, obj_dude);
            if (first == nullptr) first = critter;
        }
        if (first != nullptr && !combat_is_running()) {
            CombatStart start {};
            start.attacker = first;
            start.defender = obj_dude;
            start.min_damage = 0;
            start.max_damage = 99999;
            scr_request_combat(&start);
        }
    }
    s.dropped_explosive = false;
    s.kind = -1;
    s.hovered = -1;
}

// ---------------------------------------------------------------- scrolling and containers

void scroll(Side& side, int side_index, int key) {
    int& offset = side.offset[side.level];
    const int length = inventory_length(side.current());
    const int last = std::max(0, length - s.cells);
    const int before = offset;
    switch (key) {
        case 327: offset = 0; break;
        case 328: case 397: if (offset > 0) --offset; break;
        case 329: offset = std::max(0, offset - s.cells); break;
        case 335: offset = last; break;
        case 336: case 401: if (offset + s.cells < length) ++offset; break;
        case 337: offset = std::min(offset + s.cells, last); break;
        default: break;
    }
    if (offset != before || key == 329 || key == 337) draw_column(side_index, -1);
}

void open_container(int side_index, Object* container) {
    Side& side = side_index == 0 ? s.player : s.other;
    if (side.level >= kLevels - 1) return;
    side.level += 1;
    side.stack[side.level] = container;
    side.offset[side.level] = 0;
    if (side_index == 0) inven_dude = container;
    draw_portraits();
    draw_column(side_index, -1);
}

void leave_container(int side_index) {
    Side& side = side_index == 0 ? s.player : s.other;
    if (side.level == 0) return;
    side.stack[side.level] = nullptr;
    side.level -= 1;
    if (side_index == 0) inven_dude = side.current();
    draw_portraits();
    draw_column(side_index, -1);
}

// ---------------------------------------------------------------- dragging

// Waits until the left button is released, the portrait turning; false
// when a quit request came.
void wait_for_release() {
    for (;;) {
        const uint32_t start = time_now();
        input_get_event();
        turn_portrait();
        const int32_t flags = mouse_button_flags();
        if ((flags & 0x10) != 0 || (flags & (0x1 | 0x4)) == 0) break;
        if (QuitRequest != 0) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }
}

// The cursor becomes the item's art while the button is held.
void drag_item(Object* item) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels = art_lock_first_frame(item_inven_fid(item), &handle, &width, &height);
    if (pixels != nullptr) mouse_set_cursor_image(pixels, width, height, width, width / 2, height / 2, 0);
    gsound_play_sfx_file("ipickup1");
    wait_for_release();
    gsound_play_sfx_file("iputdown");
    normal_cursor();
    if (handle != nullptr) art_unlock_handle(handle);
}

bool mouse_in(int x0, int y0, int x1, int y1) { return mouse_in_rect(x0, y0, x1, y1); }

// Slot lookup helpers for the player screen.
bool is_armor_slot(Object** slot) { return slot == &i_worn; }

// Empties a slot an item leaves (both hands for an item in both), taking
// the armour's protection off when it leaves the armour slot.
void vacate_slot(Object** slot, Object* item) {
    if (slot == nullptr) return;
    if (is_armor_slot(slot)) {
        inven_apply_armor_change(s.player.stack[0], item, nullptr);
        i_worn = nullptr;
        return;
    }
    if (i_lhand == item) i_lhand = nullptr;
    if (i_rhand == item) i_rhand = nullptr;
}

// Puts quantity of a dragged item into a container (asking how many for a
// stack); 0, or an error after which everything is where it was.
int put_into_container(Object* container, Object* item, Object** slot, int stack_quantity) {
    Object* root = s.player.current();
    int quantity = 1;
    if (stack_quantity > 1) {
        quantity = inven_ask_quantity(kInvenKindQuantity, item, stack_quantity);
        if (quantity == -1) return -1;
    }
    if (slot == nullptr) {
        if (item_remove_count(root, item, quantity) == -1) return -1;
    }
    const int result = item_add_checked(container, item, quantity);
    if (result != 0) {
        if (slot == nullptr) item_add(root, item, quantity);
        return result;
    }
    vacate_slot(slot, item);
    return 0;
}

// Loads a weapon with packs of ammunition from a cell or a slot; 0 when
// anything was loaded.
int reload_by_drop(Object* weapon, Object* ammo, Object** ammo_slot, int stack_quantity) {
    if (weapon == nullptr || ammo == nullptr) return -1;
    if (item_kind_of(weapon) != kItemWeapon || item_kind_of(ammo) != kItemAmmo) return -1;
    if (!item_weapon_ammo_fits(weapon, ammo)) return -1;
    int packs = 1;
    if (stack_quantity > 1) {
        packs = inven_ask_quantity(kInvenKindQuantity, ammo, stack_quantity);
        if (packs == -1) return -1;
    }
    Object* root = s.player.current();
    const bool weapon_listed = find_entry(root, weapon) != -1;
    if (weapon_listed) item_remove_count(root, weapon, 1);
    const int before = item_ammo_count(weapon);
    bool loaded = false;
    for (int pack = 0; pack < packs && ammo != nullptr; ++pack) {
        const int count_before = item_ammo_count(weapon);
        const int left = item_weapon_load_ammo(weapon, ammo);
        if (left == -1) break;
        if (item_ammo_count(weapon) != count_before) loaded = true;
        if (left != 0) break;
        // The pack is used up.
        if (ammo_slot != nullptr) {
            vacate_slot(ammo_slot, ammo);
            obj_destroy(ammo, nullptr);
            ammo = nullptr;
        } else {
            const int entry = find_entry(root, ammo);
            item_remove_count(root, ammo, 1);
            obj_destroy(ammo, nullptr);
            ammo = entry != -1 && entry < root->inventory.length ? root->inventory.items[entry].item : nullptr;
            if (ammo != nullptr && (ammo->pid != weapon->data.item.ammo_pid || item_kind_of(ammo) != kItemAmmo)) {
                ammo = nullptr;
            }
        }
    }
    if (weapon_listed) item_add(root, weapon, 1);
    if (!loaded && item_ammo_count(weapon) == before) return -1;
    const char* sound = gsound_build_weapon_sfx_name(0, weapon, HIT_MODE_RIGHT_WEAPON_PRIMARY, nullptr);
    if (sound != nullptr) gsound_play_sfx_file(sound);
    return 0;
}

// A dragged item dropped on a hand or the armour slot. from_slot: the slot
// it came from (null: the list).
void move_to_slot(Object* item, Object** from_slot, Object** target) {
    Object* root = s.player.stack[0];
    Object* old = *target;
    if (old == item) return;
    const bool to_armor = is_armor_slot(target);
    if (to_armor && item_kind_of(item) != kItemArmor) return;
    if (old != nullptr) {
        if (!to_armor && item_kind_of(old) == kItemWeapon && item_kind_of(item) == kItemAmmo) return;
        const bool both_hands = from_slot != nullptr && !is_armor_slot(from_slot) && i_lhand == i_rhand;
        const bool fits_source = from_slot != nullptr && !both_hands &&
                                 (!is_armor_slot(from_slot) || item_kind_of(old) == kItemArmor);
        if (fits_source) {
            if (is_armor_slot(from_slot)) {
                inven_apply_armor_change(root, item, old);
                *from_slot = old;
            } else {
                *from_slot = old;
            }
            if (to_armor) inven_apply_armor_change(root, old, item);
            *target = item;
            return;
        }
        if (item_add(root, old, 1) != 0) return;
        if (to_armor) inven_apply_armor_change(root, old, nullptr);
        // An item held in both hands empties both.
        if (i_lhand == old && i_rhand == old) {
            i_lhand = nullptr;
            i_rhand = nullptr;
        }
        *target = nullptr;
    }
    if (from_slot != nullptr) {
        vacate_slot(from_slot, item);
    } else if (item_remove_count(root, item, 1) != 0) {
        return;
    }
    if (to_armor) inven_apply_armor_change(root, nullptr, item);
    *target = item;
}

// Sets the light of the player by the item in its showing hand.
void follow_light() {
    if (inven_dude != obj_dude || obj_dude == nullptr) return;
    Object* shown = intface_get_current_hand() == 1 ? i_rhand : i_lhand;
    int radius = 4;
    if (shown != nullptr) radius = std::max(4, shown->light_radius);
    Rect rect {};
    obj_set_light_params(obj_dude, radius, 0x10000, &rect);
}

void player_drag(int code) {
    int quantity = 0;
    Object** slot = nullptr;
    Object* item = cell_item(code, &quantity, &slot);
    if (item == nullptr) return;
    Object* root = s.player.current();
    const bool shows = obj_dude != nullptr && inven_dude == obj_dude &&
                       item == (intface_get_current_hand() == 1 ? i_rhand : i_lhand);
    if (shows) {
        Rect rect {};
        obj_set_light_params(obj_dude, 4, 0x10000, &rect);
    }
    // The source shown emptied.
    if (slot != nullptr) {
        if (slot != &i_worn && i_lhand == i_rhand) {
            restore_from(s.background, kLeftHandX, kHandY, 2 * kSlotWidth, kSlotHeight);
        } else {
            const int x = slot == &i_worn ? kArmorX : (slot == &i_lhand ? kLeftHandX : kRightHandX);
            const int y = slot == &i_worn ? kArmorY : kHandY;
            restore_from(s.background, x, y, kSlotWidth, kSlotHeight);
        }
        win_refresh(s.window);
    } else {
        draw_column(0, code - kInvenCodePlayerCell);
    }
    drag_item(item);

    int mouse_x = 0;
    int mouse_y = 0;
    mouse_read_position(&mouse_x, &mouse_y);
    if (mouse_in(124, 35, 188, 35 + kCellStep * s.cells)) {
        const int cell = (mouse_y - 39) / kCellStep;
        Object* entry = cell >= 0 && cell < s.cells ? cell_item(kInvenCodePlayerCell + cell, nullptr, nullptr) : nullptr;
        bool done = false;
        if (entry != nullptr && entry != item) {
            if (item_kind_of(entry) == kItemContainer) {
                put_into_container(entry, item, slot, quantity);
                done = true;
            } else {
                done = reload_by_drop(entry, item, slot, quantity) == 0;
            }
        }
        if (!done && slot != nullptr) {
            const bool was_armor = is_armor_slot(slot);
            const bool both = !was_armor && i_lhand == item && i_rhand == item;
            if (item_add(root, item, 1) == 0) {
                if (was_armor) {
                    inven_apply_armor_change(s.player.stack[0], item, nullptr);
                    i_worn = nullptr;
                } else if (both) {
                    i_lhand = nullptr;
                    i_rhand = nullptr;
                } else {
                    *slot = nullptr;
                }
            }
        }
    } else if (mouse_in(234, 286, 324, 347) || mouse_in(325, 286, 415, 347)) {
        Object** hand = mouse_in(234, 286, 324, 347) ? &i_lhand : &i_rhand;
        Object* held = *hand;
        if (held != nullptr && held != item && item_kind_of(held) == kItemContainer) {
            put_into_container(held, item, slot, quantity);
        } else if (held == nullptr || held != item) {
            if (reload_by_drop(held, item, slot, quantity) != 0) move_to_slot(item, slot, hand);
        }
    } else if (mouse_in(234, 183, 324, 244)) {
        if (item_kind_of(item) == kItemArmor) move_to_slot(item, slot, &i_worn);
    } else if (mouse_in(256, 37, 316, 137)) {
        if (s.player.level > 0) {
            Object* up = s.player.stack[s.player.level - 1];
            if (up != item) put_into_container(up, item, slot, quantity);
        }
    }
    rebuild_display_look();
    draw_statistics();
    draw_column(0, -1);
    inven_set_cursor_mode(kInvenCursorMove);
    follow_light();
}

// ---------------------------------------------------------------- action menu

void describe_item(Object* item) {
    const int old_font = font_get_current();
    font_select(101);
    clear_text_area();
    inven_display_msg(obj_display_name(item));
    s.text_line += 1;
    const int y = kTextY + 3 * font_line_height() / 2 + 5;
    win_draw_line(s.window, kTextX, y, 440, y, text_colour());
    obj_examine_func(s.player.stack[0], item, inven_display_msg);
    const int weight = item_weight_of(item);
    if (weight != 0) {
        MessageListItem message {};
        message.number = weight == 1 ? 541 : 540;
        if (message_search(&proto_main_message_list, &message)) {
            char text[260];
            message_format(text, sizeof text, message.text, weight);
            inven_display_msg(text);
        } else {
            debug_printf("\nError: Couldn't find message!");
        }
    }
    font_select(old_font);
    refresh_rect(kTextX, kTextY, kTextWidth, kTextHeight);
}

void look_at(Object* item, int kind) {
    if (kind == kInvenKindPlayer) {
        describe_item(item);
    } else {
        obj_look_at_func(s.player.stack[0], item, s.output);
    }
    win_refresh(s.window);
}

bool owned_by_player(Object* item) {
    Object* holder = obj_outermost_owner(item);
    return holder == nullptr ? s.player.stack[0] == obj_dude : holder == obj_dude;
}

int menu_codes(Object* item, Object** slot, int kind, int* codes) {
    int count = 0;
    const int item_kind = item_kind_of(item);
    const bool players = kind == kInvenKindPlayer || owned_by_player(item) ||
                         (item->owner == nullptr && slot != nullptr);
    codes[count++] = kActionLook;
    if (item_kind == kItemWeapon && item_weapon_can_unload(item)) {
        codes[count++] = kActionUnload;
        if (players) codes[count++] = kActionDrop;
    } else if (kind == kInvenKindPlayer) {
        if (item_kind == kItemContainer && slot != nullptr) {
            codes[count++] = kActionDrop;
        } else {
            if (obj_can_be_used(item) || proto_allows_use_on(item->pid)) codes[count++] = kActionUse;
            codes[count++] = kActionDrop;
        }
    } else {
        if (item_kind == kItemContainer) codes[count++] = kActionUse;
        if (players) codes[count++] = kActionDrop;
    }
    codes[count++] = kActionCancel;
    return count;
}

}  // namespace

namespace {

void drop_item(Object* item, Object** slot, int quantity, int code) {
    Object* owner = owner_of_code(code);
    if (slot != nullptr) {
        if (is_armor_slot(slot)) inven_apply_armor_change(s.player.stack[0], item, nullptr);
        if (item_add(owner, item, 1) != 0) return;
        if (is_armor_slot(slot)) {
            i_worn = nullptr;
        } else {
            if (i_lhand == item) i_lhand = nullptr;
            if (i_rhand == item) i_rhand = nullptr;
        }
        quantity = 1;
    }
    if (item->pid == kPidMoney) {
        if (quantity > 1) {
            const int amount = inven_ask_quantity(kInvenKindQuantity, item, quantity);
            if (amount < 1) return;
            if (amount > 1) {
                // The coins taken off the stack go into the one object that
                // is dropped, which carries the whole amount.
                if (item_remove_count(owner, item, std::min(amount, quantity) - 1) != 0) return;
                obj_destroy(item, nullptr);
                item = cell_item(code, nullptr, nullptr);
                if (item == nullptr) return;
            }
            item_money_set_amount(item, amount);
        } else {
            item_money_set_amount(item, 1);
        }
        obj_drop(owner, item);
        return;
    }
    if (item->pid == kPidArmedExplosiveA || item->pid == kPidArmedExplosiveB) {
        s.dropped_explosive = true;
        obj_drop(owner, item);
        return;
    }
    if (quantity > 1) {
        const int count = inven_ask_quantity(kInvenKindQuantity, item, quantity);
        for (int n = 0; n < count; ++n) {
            Object* next = slot == nullptr ? cell_item(code, nullptr, nullptr) : item;
            if (next == nullptr) break;
            obj_drop(owner, next);
        }
        return;
    }
    obj_drop(owner, item);
}

void use_item(Object* item, Object** slot, int code) {
    Object* root = s.player.stack[0];
    Object* owner = owner_of_code(code);
    switch (item_kind_of(item)) {
        case kItemContainer: {
            // A container opens on its owner's side: the other column's and
            // the trader's table's on the other side.
            int cell = 0;
            const Side* side = side_of_cell(code, &cell);
            open_container(side == &s.other || side == &s.tables[1] ? 1 : 0, item);
            break;
        }
        case kItemDrug:
            if (item_use_drug(root, item) != 0) {
                if (slot != nullptr) {
                    vacate_slot(slot, item);
                } else {
                    item_remove_count(owner, item, 1);
                }
                obj_destroy(item, nullptr);
            }
            intface_update_hit_points(0);
            break;
        case kItemWeapon:
        case kItemMisc: {
            const bool listed = slot == nullptr;
            if (listed) item_remove_count(owner, item, 1);
            const int result = obj_can_be_used(item) ? obj_use_item(root, item) : obj_use_item_on(root, root, item);
            if (result == 1) {
                if (slot != nullptr) vacate_slot(slot, item);
                obj_destroy(item, nullptr);
            } else if (listed) {
                item_add(owner, item, 1);
            }
            break;
        }
        default:
            break;
    }
}

void unload_item(Object* item, Object** slot, int code) {
    Object* owner = owner_of_code(code);
    const bool listed = slot == nullptr;
    if (listed) item_remove_count(owner, item, 1);
    for (;;) {
        Object* ammo = item_weapon_unload(item);
        if (ammo == nullptr) break;
        if (item_add(owner, ammo, 1) != 0) {
            obj_destroy(ammo, nullptr);
            break;
        }
    }
    if (listed) item_add(owner, item, 1);
}

}  // namespace

// ---------------------------------------------------------------- the frame's interface

void inven_return_held(Object* critter, Object* left, Object* right, Object* worn) {
    if (critter == nullptr) return;
    if (left != nullptr) {
        left->flags |= OBJECT_IN_LEFT_HAND;
        if (left == right) left->flags |= OBJECT_IN_RIGHT_HAND;
        item_add(critter, left, 1);
    }
    if (right != nullptr && right != left) {
        right->flags |= OBJECT_IN_RIGHT_HAND;
        item_add(critter, right, 1);
    }
    if (worn != nullptr) {
        worn->flags |= OBJECT_WORN;
        item_add(critter, worn, 1);
    }
}

int inven_texts_load() {
    if (s.texts_loaded) return 0;
    if (!message_init(&s.messages)) return -1;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "inventry.msg");
    if (!message_load(&s.messages, path)) {
        message_exit(&s.messages);
        return -1;
    }
    for (int n = 0; n < kCursorArtCount; ++n) {
        if (!lock_interface(s.cursors[n], kCursorArtNumbers[n])) {
            for (Image& image : s.cursors) release_image(image);
            message_exit(&s.messages);
            return -1;
        }
    }
    s.interface_was_disabled = game_ui_is_disabled();
    if (s.interface_was_disabled) game_ui_enable();
    gmouse_hex_cursor_hide();
    gmouse_set_cursor(kCursorArrow);
    s.texts_loaded = true;
    s.hovered = -1;
    return 0;
}

void inven_texts_release() {
    if (!s.texts_loaded) return;
    for (Image& image : s.cursors) release_image(image);
    if (s.interface_was_disabled) game_ui_disable(0);
    s.interface_was_disabled = false;
    message_exit(&s.messages);
    s.texts_loaded = false;
}

bool inven_texts_loaded() { return s.texts_loaded; }

const char* inven_message(int number) {
    MessageListItem item {};
    item.number = number;
    if (!s.texts_loaded || !message_search(&s.messages, &item)) return "";
    return item.text;
}

void inven_set_cursor_mode(int mode) {
    s.cursor_mode = mode;
    if (mode == kInvenCursorMove) {
        normal_cursor();
    } else if (mode == kInvenCursorAction) {
        set_plain_cursor(kCursorAct);
        if (s.hovered != -1) {
            s.last_looked = nullptr;
            show_hover_look();
        }
    } else if (mode == kInvenCursorMenu) {
        set_plain_cursor(kCursorMenuOpen);
    }
}

int inven_cursor_mode() { return s.cursor_mode; }

void inven_toggle_cursor_mode(int kind) {
    if (s.cursor_mode == kInvenCursorMove) {
        inven_set_cursor_mode(kInvenCursorAction);
    } else {
        inven_set_cursor_mode(kInvenCursorMove);
        if (kind == kInvenKindPlayer) draw_statistics();
    }
}

Object* inven_cell_item(int code, int* quantity, Object*** slot) { return cell_item(code, quantity, slot); }

Object* inven_side_root(int side) { return (side == 0 ? s.player : s.other).stack[0]; }
Object* inven_side_current(int side) { return (side == 0 ? s.player : s.other).current(); }
int inven_side_offset(int side) {
    const Side& which = side == 0 ? s.player : s.other;
    return which.offset[which.level];
}
int32_t inven_window() { return s.window; }
int inven_screen_kind() { return s.kind; }
int32_t inven_box_window() { return s.box_window; }

int inven_display_msg(const char* text) {
    if (text == nullptr || s.window == -1) return 0;
    const int old_font = font_get_current();
    font_select(101);
    const int line_height = font_line_height();
    std::string rest = text;
    while (!rest.empty()) {
        // As many words as fit.
        size_t end = 0;
        size_t fit = std::string::npos;
        for (;;) {
            size_t next = rest.find(' ', end == 0 ? 0 : end + 1);
            if (next == std::string::npos) next = rest.size();
            if (font_string_width(rest.substr(0, next).c_str()) > kTextWidth) break;
            fit = next;
            if (next >= rest.size()) break;
            end = next;
        }
        s.text_line += 1;
        if (s.text_line > kTextLines) {
            debug_printf("\nError: inven_display_msg: out of bounds!");
            break;
        }
        if (fit == std::string::npos) {
            debug_printf("\nError: inven_display_msg: word too long!");
            break;
        }
        const std::string line = rest.substr(0, fit);
        print(s.window, line.c_str(), kTextX, kTextY + s.text_line * line_height, kTextWidth, text_colour());
        rest = fit < rest.size() ? rest.substr(fit + 1) : std::string();
    }
    font_select(old_font);
    return 0;
}

void inven_action_step(int code, int kind) {
    int quantity = 0;
    Object** slot = nullptr;
    Object* item = cell_item(code, &quantity, &slot);
    if (item == nullptr) return;

    // A release before the button counts as held is a look.
    for (;;) {
        const uint32_t start = time_now();
        input_get_event();
        if (kind == kInvenKindPlayer) turn_portrait();
        const int32_t flags = mouse_button_flags();
        if ((flags & 0x10) != 0 || (flags & (0x1 | 0x4)) == 0) {
            look_at(item, kind);
            return;
        }
        if ((flags & 0x4) != 0) break;
        if (QuitRequest != 0) return;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    inven_set_cursor_mode(kInvenCursorMenu);
    int codes[kActionMenuMax] = {};
    const int count = menu_codes(item, slot, kind, codes);
    int mouse_x = 0;
    int mouse_y = 0;
    mouse_read_position(&mouse_x, &mouse_y);
    Rect window_rect {};
    win_get_rect(s.window, &window_rect);
    int32_t menu_button = -1;
    Rect menu_rect {0, 0, -1, -1};
    int selected = kActionCancel;
    if (gmouse_build_action_menu(mouse_x, mouse_y, codes, count, window_rect.x1 + 1, window_rect.y1 + 1) == 0) {
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(art_fid_make(kArtInterface, 283, 0, 0, 0), &handle);
        if (art != nullptr) {
            int width = 0;
            int height = 0;
            int shift_x = 0;
            int shift_y = 0;
            art_get_frame_size(art, 0, 0, &width, &height);
            art_get_dir_shift(art, 0, &shift_x, &shift_y);
            unsigned char* pixels = art_get_frame_pixels(art, 0, 0);
            const int left = mouse_x - window_rect.x0 - width / 2 + shift_x;
            const int top = mouse_y - window_rect.y0 - height + 1 + shift_y;
            const int shown = std::min(height, win_get_height(s.window) - top);
            if (pixels != nullptr && shown > 0) {
                menu_button = win_add_button(s.window, left, top, width, shown, -1, -1, -1, -1, pixels,
                                             pixels, nullptr, kButtonTransparent);
                menu_rect = Rect {left, top, left + width - 1, top + shown - 1};
                win_refresh_rect(s.window, &menu_rect);
            }
            int reference_y = mouse_y;
            for (;;) {
                const uint32_t start = time_now();
                input_get_event();
                const int32_t flags = mouse_button_flags();
                if ((flags & 0x10) != 0 || (flags & (0x1 | 0x4)) == 0 || QuitRequest != 0) break;
                int x = 0;
                int y = 0;
                mouse_read_position(&x, &y);
                if (std::abs(y - reference_y) > 10) {
                    const int next = gmouse_action_menu_selected() + (y > reference_y ? 1 : -1);
                    reference_y = y;
                    if (gmouse_action_menu_highlight(next) == 0 && menu_button != -1) {
                        win_refresh_rect(s.window, &menu_rect);
                    }
                }
                const uint32_t spent = time_elapsed_since(start);
                if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
            }
            selected = codes[std::clamp(gmouse_action_menu_selected(), 0, count - 1)];
            if (menu_button != -1) win_remove_button(menu_button);
            if (menu_rect.x1 >= menu_rect.x0) {
                restore_from(s.background, std::max(0, menu_rect.x0), std::max(0, menu_rect.y0),
                             menu_rect.x1 - std::max(0, menu_rect.x0) + 1,
                             menu_rect.y1 - std::max(0, menu_rect.y0) + 1);
                win_refresh_rect(s.window, &menu_rect);
            }
            art_unlock_handle(handle);
        }
    }
    mouse_move_to(mouse_x, mouse_y);
    draw_column(0, -1);

    switch (selected) {
        case kActionLook:
            if (kind == kInvenKindPlayer) {
                describe_item(item);
            } else {
                obj_examine_func(s.player.stack[0], item, s.output);
            }
            break;
        case kActionDrop:
            drop_item(item, slot, quantity, code);
            break;
        case kActionUse:
            use_item(item, slot, code);
            break;
        case kActionUnload:
            unload_item(item, slot, code);
            break;
        default:
            break;
    }

    inven_set_cursor_mode(kInvenCursorAction);
    if (kind == kInvenKindPlayer && selected != kActionLook) {
        draw_statistics();
        rebuild_display_look();
    }
    if (kind == kInvenKindLoot || kind == kInvenKindBarter) draw_column(1, -1);
    draw_column(0, -1);
    if (kind == kInvenKindBarter) {
        draw_column(2, -1);
        draw_column(3, -1);
    }
    rebuild_display_look();
}

// ---------------------------------------------------------------- barter's frame

int inven_barter_open(int32_t panel_window, Object* trader, Object* player_table, Object* trader_table,
                      ObjOutputProc output) {
    if (s.window != -1 || win_get_buf(panel_window) == nullptr) return -1;
    s.panel_window = panel_window;
    s.other.reset(trader);
    s.tables[0].reset(player_table);
    s.tables[1].reset(trader_table);
    if (!build_screen(kInvenKindBarter)) {
        s.panel_window = -1;
        s.panel_pixels.clear();
        s.barter_background.clear();
        s.background = Image {};
        s.tables[0].reset(nullptr);
        s.tables[1].reset(nullptr);
        s.kind = -1;
        return -1;
    }
    s.output = output != nullptr ? output : display_print;
    draw_columns();
    draw_portraits();
    inven_set_cursor_mode(kInvenCursorMove);
    return 0;
}

void inven_barter_close() {
    if (s.kind != kInvenKindBarter) return;
    inven_dude = s.player.stack[0];
    close_screen();
    s.output = display_print;
}

void inven_draw_column(int column, int dragged_cell) {
    if (column < 0 || column > 3) return;
    draw_column(column, dragged_cell);
}

void inven_draw_all() {
    draw_columns();
    draw_portraits();
}

void inven_scroll_column(int column, int step) {
    if (s.window == -1 || column < 0 || column > 3) return;
    Side& side = column_side(column);
    int& offset = side.offset[side.level];
    const int length = inventory_length(side.current());
    if (step < 0 && offset > 0) {
        --offset;
    } else if (step > 0 && offset + s.cells < length) {
        ++offset;
    } else {
        return;
    }
    draw_column(column, -1);
}

void inven_leave_container(int side) {
    if (s.window == -1) return;
    leave_container(side == 0 ? 0 : 1);
}

void inven_write_text(int x, int y, int width, const char* text, int colour) {
    if (s.window == -1) return;
    const int old_font = font_get_current();
    font_select(101);
    restore_from(s.background, x, y, width, font_line_height());
    print(s.window, text, x, y, width, colour);
    font_select(old_font);
    refresh_rect(x, y, width, font_line_height());
}

bool inven_drag_cell(int code, int column) {
    int cell = 0;
    if (side_of_cell(code, &cell) == nullptr) return false;
    Object* item = cell_item(code, nullptr, nullptr);
    if (item == nullptr) return false;
    draw_column(column, cell);
    drag_item(item);
    return true;
}

// ---------------------------------------------------------------- the quantity and timer box

namespace {

constexpr int kBoxAll = 5000;
constexpr int kBoxPlus = 6000;
constexpr int kBoxMinus = 7000;
constexpr int kDigitWidth = 14;
constexpr int kDigitHeight = 24;

struct Box {
    int kind = kInvenKindQuantity;
    int value = 1;
    int lowest = 1;
    int highest = 1;
    Image digits;
    std::vector<Image> arts;
    std::vector<uint8_t> all_up;
    std::vector<uint8_t> all_down;
};

void box_digit(Box& box, int digit, int x, int y) {
    if (box.digits.pixels == nullptr) return;
    const int from = kDigitWidth * std::clamp(digit, 0, 9);
    if (from + kDigitWidth > box.digits.width || box.digits.height < kDigitHeight) return;
    blit(box.digits.pixels + from, kDigitWidth, kDigitHeight, box.digits.width, x, y, s.box_window, false);
}

void box_show(Box& box) {
    Rect rect {};
    if (box.kind == kInvenKindQuantity) {
        int value = box.value;
        for (int n = 4; n >= 0; --n) {
            box_digit(box, value % 10, 125 + kDigitWidth * n, 45);
            value /= 10;
        }
        rect = Rect {125, 45, 125 + 5 * kDigitWidth - 1, 45 + kDigitHeight - 1};
    } else {
        box_digit(box, box.value / 60, 133, 64);
        box_digit(box, box.value % 60 / 10, 161, 64);
        box_digit(box, box.value % 10, 175, 64);
        rect = Rect {133, 64, 175 + kDigitWidth - 1, 64 + kDigitHeight - 1};
    }
    win_refresh_rect(s.box_window, &rect);
}

int32_t box_button(Box& box, int x, int y, int up_art, int down_art, int down_code, int up_code) {
    Image up;
    Image down;
    if (!lock_interface(up, up_art) || !lock_interface(down, down_art)) {
        release_image(up);
        release_image(down);
        return -1;
    }
    const int32_t button = win_add_button(s.box_window, x, y, up.width, up.height, -1, -1, down_code,
                                          up_code, up.pixels, down.pixels, nullptr, kButtonTransparent);
    box.arts.push_back(up);
    box.arts.push_back(down);
    if (button != -1) win_set_button_sounds(button, button_press_sound, button_release_sound);
    return button;
}

void box_close(Box& box) {
    if (s.box_window != -1) win_remove(s.box_window);
    s.box_window = -1;
    for (Image& image : box.arts) release_image(image);
    box.arts.clear();
    release_image(box.digits);
}

bool box_build(Box& box, Object* item) {
    const int old_font = font_get_current();
    font_select(103);
    Image art;
    if (!lock_interface(art, 305)) {
        font_select(old_font);
        return false;
    }
    const Layout& place = layout(box.kind);
    s.box_window = win_add(place.x, place.y, place.width, place.height, 256, kWindowModal | kWindowOnTop);
    if (s.box_window == -1) {
        release_image(art);
        font_select(old_font);
        return false;
    }
    box.arts.push_back(art);
    restore_from(art, 0, 0, std::min(place.width, art.width), std::min(place.height, art.height), s.box_window);
    lock_interface(box.digits, 170);
    const char* title = inven_message(box.kind == kInvenKindQuantity ? 21 : 23);
    print(s.box_window, title, std::max(0, (place.width - font_string_width(title)) / 2), 9, place.width,
          rgb(20, 19, 3));
    if (box.kind == kInvenKindTimer) {
        Image clock;
        if (lock_interface(clock, 306)) {
            blit(clock.pixels, clock.width, clock.height, clock.width, 113, 34, s.box_window, false);
            box.arts.push_back(clock);
        }
    }
    uint8_t* buffer = win_get_buf(s.box_window);
    if (buffer != nullptr && item != nullptr) {
        const Fid fid = item_inven_fid(item);
        if (fid != -1) art_draw_scaled_to_fit(fid, buffer + 46 * place.width + 16, 90, 61, place.width);
    }
    const int plus_x = box.kind == kInvenKindQuantity ? 200 : 194;
    const int plus_y = box.kind == kInvenKindQuantity ? 46 : 64;
    box_button(box, plus_x, plus_y, 193, 194, kBoxPlus, kBoxPlus + 1);
    box_button(box, plus_x, plus_y + 12, 191, 192, kBoxMinus, kBoxMinus + 1);
    box_button(box, 98, 128, 8, 9, -1, 13);
    box_button(box, 148, 128, 8, 9, -1, 27);
    if (box.kind == kInvenKindQuantity) {
        Image up;
        Image down;
        if (lock_interface(up, 307) && lock_interface(down, 308)) {
            box.all_up.assign(up.pixels, up.pixels + up.width * up.height);
            box.all_down.assign(down.pixels, down.pixels + std::min(up.width * up.height, down.width * down.height));
            box.all_down.resize(box.all_up.size(), 0);
            const char* label = inven_message(22);
            const int x = std::max(0, (up.width - font_string_width(label)) / 2);
            if (4 + font_line_height() <= up.height) {
                font_draw(box.all_up.data() + 4 * up.width + x, label, up.width - x, up.width, rgb(20, 19, 3));
                font_draw(box.all_down.data() + 4 * up.width + x, label, up.width - x, up.width, rgb(18, 17, 1));
            }
            const int32_t all = win_add_button(s.box_window, 120, 80, up.width, up.height, -1, -1, -1, kBoxAll,
                                               box.all_up.data(), box.all_down.data(), nullptr, kButtonTransparent);
            if (all != -1) win_set_button_sounds(all, button_press_sound, button_release_sound);
        }
        release_image(up);
        release_image(down);
    }
    box_show(box);
    win_refresh(s.box_window);
    if (s.window != -1) inven_set_cursor_mode(kInvenCursorAction);
    font_select(old_font);
    return true;
}

// Waits ms on the clock, pumping input; false once the button is up.
bool box_hold(uint32_t ms, int up_code) {
    const uint32_t start = time_now();
    for (;;) {
        const int32_t code = input_get_event();
        const int32_t flags = mouse_button_flags();
        if (code == up_code || (flags & 0x10) != 0 || (flags & (0x1 | 0x4)) == 0 || QuitRequest != 0) return false;
        const uint32_t spent = time_elapsed_since(start);
        if (spent >= ms) return true;
        input_idle_wait(ms - spent);
    }
}

}  // namespace

int inven_ask_quantity(int kind, Object* item, int maximum) {
    if (s.box_window != -1) return -1;
    Box box;
    box.kind = kind == kInvenKindTimer ? kInvenKindTimer : kInvenKindQuantity;
    if (box.kind == kInvenKindQuantity) {
        box.value = 1;
        box.lowest = 1;
        box.highest = std::clamp(maximum, 1, 99999);
    } else {
        box.value = 60;
        box.lowest = 10;
        box.highest = std::max(10, maximum);
    }
    if (!box_build(box, item)) {
        box_close(box);
        return -1;
    }
    bool typed = false;
    int result = -1;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0) break;
        if (code == 13) {
            if (box.value >= box.lowest && box.value <= box.highest &&
                (box.kind == kInvenKindQuantity || box.value % 10 == 0)) {
                gsound_play_sfx_file("ib1p1xx1");
                result = box.value;
                break;
            }
            gsound_play_sfx_file("iisxxxx1");
        } else if (code == kBoxAll) {
            box.value = box.highest;
            typed = false;
            box_show(box);
        } else if (code == kBoxPlus || code == kBoxMinus) {
            typed = false;
            const int direction = code == kBoxPlus ? 1 : -1;
            const int step = box.kind == kInvenKindQuantity ? 1 : 10;
            auto can_step = [&] { return direction > 0 ? box.value < box.highest : box.value > box.lowest; };
            if (can_step()) {
                box.value = std::clamp(box.value + direction * step, box.lowest, box.highest);
                box_show(box);
                if (box.kind == kInvenKindQuantity) {
                    uint32_t delay = 99;
                    while (can_step() && box_hold(delay, code + 1)) {
                        box.value += direction;
                        box_show(box);
                        if (delay > 1) --delay;
                    }
                }
            }
        } else if (box.kind == kInvenKindQuantity && code >= '0' && code <= '9') {
            const int digit = code - '0';
            box.value = typed ? (box.value * 10) % 100000 + digit : digit;
            typed = true;
            box_show(box);
        } else if (box.kind == kInvenKindQuantity && code == 8) {
            box.value /= 10;
            typed = true;
            box_show(box);
        }
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }
    box_close(box);
    return result;
}

int inven_set_timer(Object* item) {
    const bool loaded_here = !s.texts_loaded;
    if (loaded_here && inven_texts_load() == -1) return -1;
    const int seconds = inven_ask_quantity(kInvenKindTimer, item, 180);
    if (loaded_here) inven_texts_release();
    return seconds;
}

// ---------------------------------------------------------------- the player's screen

namespace {

// One pass of the loop's pacing.
void pace(uint32_t start) {
    const uint32_t spent = time_elapsed_since(start);
    if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
}

bool right_pressed() { return (mouse_button_flags() & 0x2) != 0; }

}  // namespace

int inven_screen_player() {
    const bool in_combat = combat_is_running();
    if (in_combat && combat_current_combatant() != inven_dude) return -1;
    if (inven_texts_load() == -1) return -1;
    if (in_combat && inven_dude == obj_dude && obj_dude != nullptr) {
        const int cost = 4 - 2 * perk_get_rank(obj_dude, 48);
        if (cost > 0) {
            int32_t& points = obj_dude->data.critter.ap;
            if (points < cost) {
                display_print(inven_message(19));
                inven_texts_release();
                return -1;
            }
            points -= cost;
            intface_update_move_points(points, combat_free_move);
        }
    }
    Object* old_armor = inven_worn(inven_dude);
    if (!build_screen(kInvenKindPlayer)) {
        inven_texts_release();
        return -1;
    }
    if (inven_dude != nullptr) anim_clear(inven_dude);
    draw_statistics();
    draw_column(0, -1);
    draw_portraits();
    inven_set_cursor_mode(kInvenCursorMove);

    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0 || game_get_mode() == kGameModeDialogueRequested) break;
        turn_portrait();
        if (code == 17 || code == 24) {
            game_quit_with_confirm();
        } else if (code == 327 || code == 328 || code == 329 || code == 335 || code == 336 || code == 337) {
            scroll(s.player, 0, code);
        } else if (code == kInvenCodePlayerPortrait) {
            leave_container(0);
            draw_statistics();
        } else if (code == -2 && right_pressed()) {
            inven_toggle_cursor_mode(kInvenKindPlayer);
        } else if (code >= kInvenCodePlayerCell && code <= kInvenCodeArmor) {
            if (s.cursor_mode == kInvenCursorAction) {
                inven_action_step(code, kInvenKindPlayer);
            } else {
                player_drag(code);
            }
        }
        if (QuitRequest != 0) break;
        pace(start);
    }

    Object* root = s.player.stack[0];
    inven_dude = root;
    s.player.level = 0;
    rebuild_display_look();
    const bool armor_changed = i_worn != old_armor;
    if (root == obj_dude && obj_dude != nullptr && s.display_look != -1) {
        Rect rect {};
        // Made again for the player's rotation: a direction field only where
        // the art has a file of that direction.
        const Fid shown = s.display_look;
        const Fid look = art_fid_make((shown >> 24) & 0xF, shown & 0xFFF, (shown >> 16) & 0xFF, (shown >> 12) & 0xF,
                                      obj_dude->rotation + 1);
        if (obj_set_fid(obj_dude, look, &rect) == 0) tile_redraw_rect(&rect, obj_dude->elevation);
    }
    if (armor_changed) intface_update_ac(0);
    close_screen();
    inven_texts_release();
    if (root == obj_dude) intface_update_items(0, -1, -1);
    return 0;
}

// ---------------------------------------------------------------- the use-on screen

int inven_screen_use_on(Object* target) {
    if (inven_texts_load() == -1) return -1;
    if (!build_screen(kInvenKindUseOn)) {
        inven_texts_release();
        return -1;
    }
    draw_column(0, -1);
    draw_portraits();
    inven_set_cursor_mode(kInvenCursorMove);
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0) break;
        turn_portrait();
        if (code == 17 || code == 24) {
            game_quit_with_confirm();
        } else if (code == 327 || code == 328 || code == 329 || code == 335 || code == 336 || code == 337) {
            scroll(s.player, 0, code);
        } else if (code == kInvenCodePlayerPortrait) {
            leave_container(0);
        } else if (code == -2 && right_pressed()) {
            inven_toggle_cursor_mode(kInvenKindUseOn);
        } else if (code >= kInvenCodePlayerCell && code < kInvenCodePlayerCell + 6) {
            if (s.cursor_mode == kInvenCursorAction) {
                inven_action_step(code, kInvenKindUseOn);
            } else {
                Object* item = cell_item(code, nullptr, nullptr);
                if (item != nullptr && obj_dude != nullptr) {
                    if (!combat_is_running()) {
                        action_use_item_on(obj_dude, target, item);
                    } else if (obj_dude->data.critter.ap > 1) {
                        action_use_item_on(obj_dude, target, item);
                        obj_dude->data.critter.ap = std::max(0, obj_dude->data.critter.ap - 2);
                        intface_update_move_points(obj_dude->data.critter.ap, combat_free_move);
                    }
                }
                break;
            }
        }
        if (QuitRequest != 0) break;
        pace(start);
    }
    inven_dude = s.player.stack[0];
    close_screen();
    inven_texts_release();
    return 0;
}

// ---------------------------------------------------------------- loot and steal

namespace {

// A move of the loot screen: false when the thief was caught.
struct MoveResult {
    bool moved = false;
    bool caught = false;
};

MoveResult loot_move(int code) {
    MoveResult result;
    int quantity = 0;
    Object* item = cell_item(code, &quantity, nullptr);
    if (item == nullptr) return result;
    const bool taking = code >= kInvenCodeOtherCell;
    draw_column(taking ? 1 : 0, code - (taking ? kInvenCodeOtherCell : kInvenCodePlayerCell));
    drag_item(item);
    draw_columns();
    int mouse_x = 0;
    int mouse_y = 0;
    mouse_read_position(&mouse_x, &mouse_y);
    const int bottom = 37 + kCellStep * s.cells;
    const bool dropped = taking ? mouse_in(256, 37, 320, bottom) : mouse_in(377, 37, 441, bottom);
    if (!dropped) return result;
    int count = 1;
    if (quantity > 1) {
        count = inven_ask_quantity(kInvenKindQuantity, item, quantity);
        if (count == -1) return result;
    }
    Object* looter = s.player.stack[0];
    Object* from = taking ? s.other.current() : s.player.current();
    Object* to = taking ? s.player.current() : s.other.current();
    if (s.stealing && skill_steal_check(looter, s.other.stack[0], item, !taking) == 0) {
        result.caught = true;
        return result;
    }
    const bool was_right_hand = taking && (item->flags & OBJECT_IN_RIGHT_HAND) != 0;
    if (item_transfer_checked(from, to, item, count) == 0) {
        if (was_right_hand) {
            Object* target = s.other.stack[0];
            if (target != nullptr && pid_kind(target->pid) == kProtoCritter) {
                Rect rect {};
                const Fid plain = target->fid & ~(0xF << 12);
                if (obj_set_fid(target, plain, &rect) == 0) tile_redraw_rect(&rect, target->elevation);
            }
        }
        if (taking) item->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND | OBJECT_WORN);
        result.moved = true;
    } else {
        display_print(inven_message(taking ? 25 : 26));
    }
    return result;
}

void show_body(int index) {
    if (s.bodies.empty()) return;
    const int count = static_cast<int>(s.bodies.size());
    s.body_index = ((index % count) + count) % count;
    s.other.reset(s.bodies[static_cast<size_t>(s.body_index)]);
    draw_column(1, -1);
    draw_portraits();
}

// Items withheld from the thief: the target's hands and armour.
struct Withheld {
    Object* left = nullptr;
    Object* right = nullptr;
    Object* worn = nullptr;
};

}  // namespace

int inven_screen_loot(Object* looter, Object* target) {
    if (looter == nullptr || target == nullptr || looter != inven_dude) return -1;
    const int target_kind = pid_kind(target->pid);
    if (target_kind == kProtoCritter && critter_proto_flag(target->pid, 0x20) != 0) {
        const bool loaded_here = !s.texts_loaded;
        if (!loaded_here || inven_texts_load() == 0) {
            display_print(inven_message(50));
            if (loaded_here) inven_texts_release();
        }
        return -1;
    }
    if (target_kind == kProtoItem && item_kind_of(target) == kItemContainer) {
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(target->fid, &handle);
        const int frames = art != nullptr ? art_get_frame_count(art) : 0;
        if (handle != nullptr) art_unlock_handle(handle);
        if (frames > 1 && target->frame == 0) return -1;
    }
    if (!s.stealing && target->sid != -1) {
        scr_set_source_target(target->sid, looter, nullptr);
        exec_script_proc(target->sid, kProcPickup);
        ScriptRecord* record = nullptr;
        if (scr_ptr(target->sid, &record) == 0 && record != nullptr && record->overrides != 0) return 0;
    }
    if (inven_texts_load() == -1) return -1;
    s.other.reset(target);
    s.target = target;
    s.caught = false;
    Object* holder = nullptr;
    if (obj_create_from_pid(&holder, kPidTemporaryHolder) == -1 || holder == nullptr) {
        inven_texts_release();
        return -1;
    }
    item_move_hidden(target, holder);

    Withheld withheld;
    if (s.stealing) {
        withheld.left = inven_left_hand(target);
        withheld.right = inven_right_hand(target);
        withheld.worn = inven_worn(target);
        for (Object* item : {withheld.left, withheld.right == withheld.left ? nullptr : withheld.right,
                             withheld.worn}) {
            if (item != nullptr) item_remove_count(target, item, 1);
        }
    }

    if (!build_screen(kInvenKindLoot)) {
        item_move_hidden(holder, target);
        obj_destroy(holder, nullptr);
        inven_texts_release();
        return -1;
    }
    s.bodies.clear();
    s.body_index = 0;
    if (!s.stealing && target_kind == kProtoCritter) {
        Object** found = nullptr;
        const int count = obj_gather_of_type(target->tile, target->elevation, kProtoCritter, &found);
        // A critter that only lost its turn is looted too: it comes first.
        if ((target->data.critter.results & (DAM_DEAD | DAM_KNOCKED_OUT)) == 0) s.bodies.push_back(target);
        for (int n = 0; n < count; ++n) {
            Object* body = found[n];
            if ((body->data.critter.results & (DAM_DEAD | DAM_KNOCKED_OUT)) != 0) s.bodies.push_back(body);
        }
        if (found != nullptr) obj_free_gathered(found);
        if (s.bodies.size() >= 2) {
            add_art_button(436, 162, 122, 123, 329);
            add_art_button(456, 162, 124, 125, 337);
            for (size_t n = 0; n < s.bodies.size(); ++n) {
                if (s.bodies[n] == target) s.body_index = static_cast<int>(n);
            }
        } else {
            s.bodies.clear();
        }
    }
    draw_columns();
    draw_portraits();
    inven_set_cursor_mode(kInvenCursorMove);

    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || s.caught || QuitRequest != 0) break;
        if (code == 17 || code == 24 || code == 324) {
            game_quit_with_confirm();
        } else if ((code == 'A' || code == 'a') && !s.stealing) {
            Object* from = s.other.current();
            const int room = stat_value(looter, STAT_CARRY_WEIGHT) - item_inven_weight(looter);
            if (room < item_inven_weight(from)) {
                const char* body[] = {inven_message(31)};
                dialog_out(body[0], nullptr, 0, 169, 117, rgb(31, 18, 8), nullptr, rgb(31, 18, 8), 0);
            } else {
                item_move_all(from, looter);
                draw_columns();
            }
        } else if (code == 328 || code == 336) {
            scroll(s.player, 0, code);
        } else if (code == 397 || code == 401) {
            scroll(s.other, 1, code);
        } else if ((code == 329 || code == 337) && !s.bodies.empty()) {
            show_body(s.body_index + (code == 337 ? 1 : -1));
        } else if (code == kInvenCodePlayerPortrait) {
            leave_container(0);
        } else if (code == kInvenCodeOtherPortrait) {
            leave_container(1);
        } else if (code == -2 && right_pressed()) {
            inven_toggle_cursor_mode(kInvenKindLoot);
        } else if ((code >= kInvenCodePlayerCell && code < kInvenCodePlayerCell + 6) ||
                   (code >= kInvenCodeOtherCell && code < kInvenCodeOtherCell + 6)) {
            if (s.cursor_mode == kInvenCursorAction) {
                inven_action_step(code, kInvenKindLoot);
            } else if (cell_item(code, nullptr, nullptr) != nullptr) {
                const MoveResult moved = loot_move(code);
                inven_set_cursor_mode(kInvenCursorMove);
                if (moved.caught) {
                    s.caught = true;
                } else if (moved.moved) {
                    s.experience += 10 * skill_steal_moves();
                }
                draw_columns();
            }
        }
        if (s.caught || QuitRequest != 0) break;
        pace(start);
    }

    s.bodies.clear();
    Object* victim = s.other.stack[0] != nullptr && s.stealing ? s.other.stack[0] : target;
    if (s.stealing) inven_return_held(target, withheld.left, withheld.right, withheld.worn);
    item_move_hidden(holder, target);
    obj_destroy(holder, nullptr);
    if (s.stealing && !s.caught && s.experience > 0 && !partyMemberIsMember(target)) {
        const int cap = 300 - skill_value(looter, 10);
        const int gained = std::min(s.experience, cap);
        debug_printf("\n[[[%d]]]", cap);
        if (gained > 0) {
            char text[260];
            message_format(text, sizeof text, inven_message(29), gained);
            display_print(text);
            stat_pc_exp_gain(gained);
        }
    }
    inven_dude = s.player.stack[0];
    close_screen();
    inven_texts_release();
    if (s.stealing && s.caught && skill_steal_moves() > 0 && victim->sid != -1) {
        scr_set_source_target(victim->sid, looter, nullptr);
        exec_script_proc(victim->sid, kProcPickup);
    }
    s.target = nullptr;
    return 0;
}

int inven_screen_steal(Object* thief, Object* target) {
    if (thief == nullptr || target == nullptr || thief == target) return -1;
    s.stealing = pid_kind(thief->pid) == kProtoCritter && critter_can_act(target);
    // Each visit starts the move count the steal chance falls with afresh.
    skill_steal_begin();
    s.experience = 0;
    const int result = inven_screen_loot(thief, target);
    s.stealing = false;
    s.experience = 0;
    return result;
}
