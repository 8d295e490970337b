/*
 * Runs the screen on which the player picks a premade character, changes one in the editor or
 * makes a new one. Showing a premade loads it into the player object itself, so accepting it needs
 * no further copying, and the texts are read back from that object by char_select_summary.
 * CharSelectRun opens the screen, turns keys and button codes into paging, editing or a result,
 * then fades out and tears everything down. The window, the locked pictures, a copy of the
 * background and the current index are shared through s.
 */
#include "screens/charselect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/options.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/critter.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "world/art.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

// The path has no extension: show_premade adds ".gcd" for the character and draw_biography adds
// ".bio" for the text. portrait is an interface art number.
struct Premade {
    const char* path;
    int portrait;
};
constexpr Premade kPremades[kCharSelectPremades] = {
    {"premade\\combat", 201},
    {"premade\\stealth", 202},
    {"premade\\diplomat", 203},
};

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kPanelX = 40;
constexpr int kPanelY = 30;
constexpr int kPanelWidth = 560;
constexpr int kPanelHeight = 300;
constexpr int kFont = 101;
// A 15-bit colour with five bits a channel: 31 << 5 is 0x03E0, full green.
constexpr int32_t kTextColour = 0x03E0;
constexpr int kBioX = 438;
constexpr int kBioY = 40;
// Reaches exactly to the window's right edge: 438 + 202 = 640.
constexpr int kBioWidth = 202;
constexpr int kBioBottom = 260;
constexpr int kBioLineSize = 256;

// The arrow buttons have codes apart from the arrow keys because their sound comes from the button
// itself, while the loop has to play one for the keys.
constexpr int kPreviousCode = 500;
constexpr int kNextCode = 501;
constexpr int kLeftKey = 331;
constexpr int kRightKey = 333;
constexpr int kF10 = 324;

// Both are non-zero because CharSelectRun loops while the result is 0, and 0 is also what it
// returns for a quit or a failed opening.
constexpr int kResultStart = 2;
constexpr int kResultBack = 3;

enum Picture {
    kBackground,
    kPreviousUp,
    kPreviousDown,
    kNextUp,
    kNextDown,
    kButtonUp,
    kButtonDown,
    kPictureCount
};
// Indexed by Picture, so the order must follow the enum.
constexpr int kPictureArt[kPictureCount] = {174, 122, 123, 124, 125, 8, 9};

struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct State {
    int32_t window = -1;
    Image pictures[kPictureCount];
    std::vector<uint8_t> panel;  // the background under the panel
    int index = 0;
    bool mouse_was_hidden = false;
};

State s;

// Resets each entry after unlocking it, which makes a repeated call harmless.
void release_pictures() {
    for (Image& picture : s.pictures) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = Image{};
    }
}

// Either locks the full set or releases what it had locked and returns false.
bool lock_pictures() {
    for (int n = 0; n < kPictureCount; ++n) {
        Image& picture = s.pictures[n];
        picture.pixels = art_lock_first_frame(art_fid_make(kArtInterface, kPictureArt[n], 0, 0, 0),
                                              &picture.handle, &picture.width, &picture.height);
        if (picture.pixels == nullptr) {
            release_pictures();
            return false;
        }
    }
    return true;
}

// Copies width x height pixels of a picture of the given pitch into the
// window at (x, y), clipped to the window and to the picture; transparent
// skips pixels of index 0.
void blit(const unsigned char* pixels, int pitch, int rows, int width, int height, int x, int y,
          bool transparent) {
    // Drawing goes straight into the window's buffer and shows after the next win_refresh.
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr || pixels == nullptr) return;
    const int window_width = win_get_width(s.window);
    const int window_height = win_get_height(s.window);
    for (int row = 0; row < height && row < rows; ++row) {
        const int to_y = y + row;
        if (to_y < 0 || to_y >= window_height) continue;
        // The pitch doubles as the picture's width, so it bounds the columns as rows bounds the
        // lines; a request larger than the picture copies just what is there.
        for (int col = 0; col < width && col < pitch; ++col) {
            const int to_x = x + col;
            if (to_x < 0 || to_x >= window_width) continue;
            const unsigned char pixel = pixels[static_cast<size_t>(row) * pitch + col];
            if (transparent && pixel == 0) continue;
            buffer[static_cast<size_t>(to_y) * window_width + to_x] = pixel;
        }
    }
}

// The part of the background under the panel, kept to clear it between
// characters (rows and columns the background lacks stay 0).
void keep_panel() {
    // Taken from the picture and not from the window, so text already drawn there can never get
    // into the copy.
    const Image& background = s.pictures[kBackground];
    s.panel.assign(static_cast<size_t>(kPanelWidth) * kPanelHeight, 0);
    for (int row = 0; row < kPanelHeight; ++row) {
        const int from_y = kPanelY + row;
        // Later rows lie further down still, so the loop can end here; the same holds for the
        // columns.
        if (from_y >= background.height) break;
        for (int col = 0; col < kPanelWidth; ++col) {
            const int from_x = kPanelX + col;
            if (from_x >= background.width) break;
            s.panel[static_cast<size_t>(row) * kPanelWidth + col] =
                background.pixels[static_cast<size_t>(from_y) * background.width + from_x];
        }
    }
}

void draw_text(const CharSelectText& text) {
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr || text.text.empty()) return;
    const int height = font_line_height();
    // Text that would stick out above or below is dropped whole, because font_draw gets a width
    // limit but no height limit.
    if (text.y < 0 || text.y + height > kScreenHeight) return;
    // The clipped width is also used for alignment, so a long text cut to max_width still ends or
    // centres on its anchor. A name 100 pixels wide centred on 318 starts at 268.
    const int width = std::min(font_string_width(text.text.c_str()), text.max_width);
    int x = text.x;
    if (text.align == CharSelectText::kRight) x -= width;
    if (text.align == CharSelectText::kCentre) x -= width / 2;
    x = std::max(x, 0);
    // After x has been moved to 0 or more, this keeps the text from running over the right edge
    // into the next row of the buffer.
    const int limit = std::min(width, kScreenWidth - x);
    if (limit <= 0) return;
    font_draw(buffer + static_cast<size_t>(text.y) * kScreenWidth + x, text.text.c_str(), limit,
              kScreenWidth, color_rgb555_to_index(kTextColour));
}

// Locks its picture just for the copy, since it changes with each character and is not part of
// s.pictures.
void draw_portrait(int art) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels =
        art_lock_first_frame(art_fid_make(kArtInterface, art, 0, 0, 0), &handle, &width, &height);
    if (pixels == nullptr) return;
    blit(pixels, width, height, width, height, 27, 23, true);
    art_unlock_handle(handle);
}

void draw_biography(const char* path) {
    char name[260];
    std::snprintf(name, sizeof name, "%s.bio", path);
    File* file = db_open(name, "rt");
    // The biography is optional: without the file the rest of the character is still shown.
    if (file == nullptr) return;
    uint8_t* buffer = win_get_buf(s.window);
    const int height = font_line_height();
    const int colour = color_rgb555_to_index(kTextColour);
    char line[kBioLineSize + 1];
    // The room is tested before the read, so the text ends with the last full line above
    // kBioBottom. With a line height of 10 that is 22 lines, at y 40 to 250.
    for (int y = kBioY; y + height <= kBioBottom && db_gets(line, sizeof line, file) != nullptr;
         y += height) {
        // db_gets leaves the line end in the buffer; it is cut off so that it is not drawn as
        // characters.
        line[std::strcspn(line, "\r\n")] = '\0';
        font_draw(buffer + static_cast<size_t>(y) * kScreenWidth + kBioX, line, kBioWidth,
                  kScreenWidth, colour);
    }
    db_close(file);
}

// Sets the player up from premade n and draws it; false when the set-up
// failed (nothing drawn).
bool show_premade(int n) {
    const Premade& premade = kPremades[n];
    char path[260];
    std::snprintf(path, sizeof path, "%s.gcd", premade.path);
    // Must come before the drawing: the summary reads its name, stats and skills from obj_dude.
    if (proto_dude_init(path) == -1) {
        debug_printf("\n ** Error in dude init! **\n");
        return false;
    }
    // Puts the clean background back over the panel, otherwise the new texts would be drawn on top
    // of the previous character's.
    blit(s.panel.data(), kPanelWidth, kPanelHeight, kPanelWidth, kPanelHeight, kPanelX, kPanelY,
         false);
    draw_portrait(premade.portrait);

    const int font = font_get_current();
    // Selected before char_select_summary is called, because font_line_height must measure the
    // font the rows are drawn in.
    font_select(kFont);
    for (const CharSelectText& text : char_select_summary(font_line_height())) draw_text(text);
    draw_biography(premade.path);
    font_select(font);
    win_refresh(s.window);
    return true;
}

void button2_press(int32_t, int32_t) {
    gsound_button2_press();
}
void button2_release(int32_t, int32_t) {
    gsound_button2_release();
}
void button1_press(int32_t, int32_t) {
    gsound_button1_press();
}
void button1_release(int32_t, int32_t) {
    gsound_button1_release();
}

// Takes the button's size from its up picture, so the down picture should have the same size. The
// code is what input_get_event later hands to the loop.
bool add_button(int x, int y, Picture up, Picture down, int code, bool arrow) {
    const Image& picture = s.pictures[up];
    const int32_t id =
        win_add_button(s.window, x, y, picture.width, picture.height, -1, -1, -1, code,
                       picture.pixels, s.pictures[down].pixels, nullptr, kButtonTransparent);
    if (id == -1) return false;
    if (arrow) {
        win_set_button_sounds(id, button2_press, button2_release);
    } else {
        win_set_button_sounds(id, button1_press, button1_release);
    }
    return true;
}

// Works at any stage of a failed opening: an absent window is skipped and unlocked pictures are
// passed over.
void tear_down() {
    // Removed before the pictures are released, since the buttons were given pointers to their
    // pixels.
    if (s.window != -1) win_remove(s.window);
    s.window = -1;
    release_pictures();
    s.panel.clear();
    s.panel.shrink_to_fit();
}

// Leaves nothing behind on failure: each step after the window is added ends in tear_down.
bool open_screen() {
    s.window = win_add(0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0),
                       kWindowModal | kWindowOnTop);
    if (s.window == -1) return false;
    if (!lock_pictures()) {
        tear_down();
        return false;
    }
    const Image& background = s.pictures[kBackground];
    blit(background.pixels, background.width, background.height, background.width,
         background.height, 0, 0, false);
    keep_panel();
    // The chain stops at the first button that cannot be added. Unlike in the automap, one failure
    // gives up the whole screen.
    const bool added = add_button(292, 320, kPreviousUp, kPreviousDown, kPreviousCode, true) &&
                       add_button(318, 320, kNextUp, kNextDown, kNextCode, true) &&
                       add_button(81, 323, kButtonUp, kButtonDown, 't', false) &&
                       add_button(435, 320, kButtonUp, kButtonDown, 'm', false) &&
                       add_button(80, 425, kButtonUp, kButtonDown, 'c', false) &&
                       add_button(461, 425, kButtonUp, kButtonDown, 27, false);
    if (!added) {
        tear_down();
        return false;
    }
    s.index = 0;
    // Needs the panel copy made by keep_panel, and loads the first premade, so the player object
    // is set up before any key is handled.
    if (!show_premade(s.index)) {
        tear_down();
        return false;
    }
    return true;
}

void page(int direction) {
    // Adding the count keeps the sum from going negative: from 0 back is (0 - 1 + 3) % 3 = 2, and
    // from 2 forward is 3 % 3 = 0.
    s.index = (s.index + direction + kCharSelectPremades) % kCharSelectPremades;
    show_premade(s.index);
}

// The character editor in creation mode: true after Done.
bool edit_character() {
    return CharEditRun(true) == 0;
}

// The name functions may give null, and building a std::string from null is undefined.
const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

std::string stat_line(int stat, int value) {
    char line[300];
    // Two digits at least, so 5 prints as "05" and the numbers line up in their column; a very
    // long name is cut by the buffer size.
    std::snprintf(line, sizeof line, "%s %02d", or_empty(stat_name_str(stat)), value);
    return line;
}

std::string grade_text(int value) {
    return std::string("  ") + or_empty(stat_grade_text(value));
}

std::string value_text(int value) {
    // The leading space parts the value from its label, as both meet at the same x.
    return " " + std::to_string(value);
}

std::string misc_text(int number) {
    MessageListItem item{};
    return getmsg(&misc_message_list, &item, number);
}

}  // namespace

// Only works out texts and places; nothing is drawn and the font is not touched, so the caller
// passes in the line height. Without a player object the list is empty.
std::vector<CharSelectText> char_select_summary(int line_height) {
    std::vector<CharSelectText> texts;
    if (obj_dude == nullptr) return texts;
    const char* name = obj_display_name(obj_dude);
    texts.push_back({or_empty(name), 318, 40, CharSelectText::kCentre, 160});

    // Leaves the name's line and two more: with a line height of 10 the first stat is at y 70.
    int y = 40 + 3 * line_height;
    for (int stat = STAT_STRENGTH; stat <= STAT_LUCK; ++stat) {
        const int value = stat_value(obj_dude, stat);
        // Two texts share the anchor at x 362: name and number end there and the grade starts
        // there, so the columns meet whatever their widths.
        texts.push_back({stat_line(stat, value), 362, y, CharSelectText::kRight});
        texts.push_back({grade_text(value), 362, y, CharSelectText::kLeft});
        y += line_height;
    }

    // A label ending at x 379 with its value after it.
    auto labelled = [&](const std::string& label, const std::string& value) {
        texts.push_back({label, 379, y, CharSelectText::kRight});
        texts.push_back({value, 379, y, CharSelectText::kLeft});
        y += line_height;
    };

    // An empty row between the blocks.
    y += line_height;
    char hit_points[64];
    std::snprintf(hit_points, sizeof hit_points, " %d/%d", critter_hp(obj_dude),
                  stat_value(obj_dude, STAT_MAX_HIT_POINTS));
    labelled(misc_text(16), hit_points);
    labelled(or_empty(stat_name_str(STAT_ARMOR_CLASS)),
             value_text(stat_value(obj_dude, STAT_ARMOR_CLASS)));
    labelled(misc_text(15), value_text(stat_value(obj_dude, STAT_MAX_ACTION_POINTS)));
    labelled(or_empty(stat_name_str(STAT_MELEE_DAMAGE)),
             value_text(stat_value(obj_dude, STAT_MELEE_DAMAGE)));

    y += line_height;
    // Prefilled with -1 so that a slot left unset is not taken for skill 0. Four are fetched but
    // only the first three are listed.
    int tags[4] = {-1, -1, -1, -1};
    skill_get_tags(tags, 4);
    for (int n = 0; n < 3; ++n) {
        const char* skill = skill_name_str(tags[n]);
        // Skipped before y moves, so an unused tag leaves no gap in the list.
        if (skill == nullptr) continue;
        char level[32];
        std::snprintf(level, sizeof level, " %d%%", skill_value(obj_dude, tags[n]));
        labelled(skill, level);
    }
    int traits[2] = {-1, -1};
    trait_get_pair(&traits[0], &traits[1]);
    // A trait has no value, so it takes one right-aligned text instead of a labelled pair; an
    // unused slot again takes no row.
    for (int trait : traits) {
        const char* text = trait_name_str(trait);
        if (text == nullptr) continue;
        texts.push_back({text, 379, y, CharSelectText::kRight});
        y += line_height;
    }
    return texts;
}

// Returns 2 to start the game with the character now in the player object, 3 to go back, and 0
// when the screen could not open or a quit was requested.
int32_t CharSelectRun() {
    if (!open_screen()) return 0;
    // Remembered so that the cursor is hidden again at the end only if it was hidden on entry.
    s.mouse_was_hidden = mouse_is_hidden();
    if (s.mouse_was_hidden) mouse_cursor_on();
    // The window is complete by now, so the fade-in reveals a finished picture.
    if (color_read_table_file("color.pal")) palette_fade(color_loaded_palette());

    int32_t result = 0;
    while (result == 0 && QuitRequest == 0) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        switch (code) {
            case kF10:
                game_quit_with_confirm();
                break;
            case 27:
            case 'B':
            case 'b':
                result = kResultBack;
                break;
            case '+':
            case '=':
                brightness_increase();
                break;
            case '-':
            case '_':
                brightness_decrease();
                break;
            case kLeftKey:
                gsound_play_sfx_file("ib2p1xx1");
                page(-1);
                break;
            case kPreviousCode:
                page(-1);
                break;
            case kRightKey:
                gsound_play_sfx_file("ib2p1xx1");
                page(1);
                break;
            case kNextCode:
                page(1);
                break;
            case 'T':
            case 't':
                result = kResultStart;
                break;
            case 'C':
            case 'c':
                // C resets the player before the editor opens, while M further down edits the
                // premade that show_premade loaded. In both cases only Done ends the screen;
                // otherwise the result stays 0 and the loop goes on.
                proto_dude_reset();
                if (edit_character()) result = kResultStart;
                break;
            case 'M':
            case 'm':
                if (edit_character()) result = kResultStart;
                break;
            default:
                break;
        }
        // Waits out the rest of the frame only if the loop continues, so a choice takes effect
        // without delay. The comparison first keeps the unsigned subtraction from wrapping round.
        if (result == 0 && QuitRequest == 0) {
            const uint32_t spent = time_elapsed_since(start);
            if (spent < kInputIdleFrameMs) input_idle_wait(kInputIdleFrameMs - spent);
        }
    }

    // Faded to black before the window is removed, so what lies beneath does not flash up.
    palette_fade(palette_black());
    tear_down();
    if (s.mouse_was_hidden) mouse_cursor_off();
    return result;
}

int32_t char_select_window() {
    return s.window;
}

int char_select_index() {
    // Stays at the last premade shown after the screen has closed; the next opening sets it back
    // to 0.
    return s.index;
}
