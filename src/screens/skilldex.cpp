/*
 * Runs a small modal panel as one blocking call. The opening step gathers texts, pictures and
 * button faces into one static state, builds the window from them and pauses the map; a polling
 * loop then waits for a button or key code and turns it into an answer; the closing step gives
 * everything back. The faces are built from the locked pictures and the labels from the loaded
 * texts, so the order of the opening steps matters. The functions share that one state, so only
 * one panel can be open at a time.
 */
#include "screens/skilldex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "rules/skill.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"

// The position ties everything together: entry k gets the button in row k, the label text 102 + k,
// the code 501 + k and the answer k + 1. Reordering it means reordering the texts and changes what
// an answer stands for.
const int kSkilldexSkills[kSkilldexButtons] = {8, 9, 10, 11, 6, 7, 12, 13};

namespace {

constexpr int kCancelCode = 500;
constexpr int kFirstSkillCode = 501;
// Fixed palette entries for the labels: light on the up face, darker on the down one.
constexpr int kLabelColour = 215;
constexpr int kLabelDownColour = 129;

// Indexes both kPictureArt and State::pictures, so a new entry needs its art number at the same
// position in the table below.
enum Picture { kBackground, kFaceUp, kFaceDown, kCancelUp, kCancelDown, kDigits, kPictureCount };
constexpr int kPictureArt[kPictureCount] = {121, 120, 119, 8, 9, 170};

// Digit d starts at column 14 * d of the strip, so a 7 is cut from columns 98 to 111.
constexpr int kDigitWidth = 14;
constexpr int kDigitHeight = 24;
constexpr int kDigitStripWidth = 336;

// The pixels belong to the art lock behind handle and may be read only until release_pictures
// unlocks it.
struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct State {
    Image pictures[kPictureCount];
    MessageList messages {};
    bool messages_loaded = false;
    // Two buffers per button: the up face at 2 * k and the down face at 2 * k + 1.
    std::vector<std::vector<uint8_t>> faces;
    int32_t window = -1;
    int font = 0;
    bool map_was_running = false;
};

State s;

// Gives "" rather than null when the texts are not loaded or the number is missing, so results can
// go straight into the font and print calls.
const char* message_text(int number) {
    MessageListItem item {};
    item.number = number;
    if (!s.messages_loaded || !message_search(&s.messages, &item)) return "";
    return item.text;
}

void release_pictures() {
    // Clearing each entry after its unlock lets this run twice, or on the half-filled set of a
    // failed lock_pictures.
    for (Image& picture : s.pictures) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = Image {};
    }
}

void release_messages() {
    if (!s.messages_loaded) return;
    message_exit(&s.messages);
    s.messages_loaded = false;
}

bool load_messages() {
    if (!message_init(&s.messages)) return false;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "skilldex.msg");
    if (!message_load(&s.messages, path)) {
        // messages_loaded is still false here and release_messages would skip the list, so it has
        // to be given back on the spot.
        message_exit(&s.messages);
        return false;
    }
    s.messages_loaded = true;
    return true;
}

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

// Sixteen faces, the size of the down picture plus 512 bytes: up faces copy
// the up picture, down faces the down picture (as much as fits).
bool make_faces() {
    const Image& down = s.pictures[kFaceDown];
    const Image& up = s.pictures[kFaceUp];
    const size_t size = static_cast<size_t>(down.width) * down.height;
    const size_t up_size = std::min(size, static_cast<size_t>(up.width) * up.height);
    // Each button needs its own copies because its label is drawn into the pixels. Running out of
    // memory becomes a plain false, which open_panel answers by unlocking the pictures.
    try {
        s.faces.assign(2 * kSkilldexButtons, std::vector<uint8_t>(size + 512, 0));
    } catch (...) {
        s.faces.clear();
        return false;
    }
    for (int n = 0; n < 2 * kSkilldexButtons; ++n) {
        if (n % 2 == 0) {
            std::memcpy(s.faces[n].data(), up.pixels, up_size);
        } else {
            std::memcpy(s.faces[n].data(), down.pixels, size);
        }
    }
    return true;
}

void release_all() {
    s.faces.clear();
    release_pictures();
    release_messages();
}

// Copies a picture into the window at (x, y), clipped to the window.
void blit(const Image& picture, int sx, int width, int height, int x, int y) {
    uint8_t* buffer = win_get_buf(s.window);
    const int pitch = win_get_width(s.window);
    const int rows = win_get_height(s.window);
    if (buffer == nullptr || picture.pixels == nullptr) return;
    for (int row = 0; row < height && row < picture.height; ++row) {
        if (y + row < 0 || y + row >= rows) continue;
        for (int col = 0; col < width; ++col) {
            const int from = sx + col;
            const int to = x + col;
            if (from < 0 || from >= picture.width || to < 0 || to >= pitch) continue;
            buffer[(y + row) * pitch + to] = picture.pixels[row * picture.width + from];
        }
    }
}

// A level as three digits (hundreds, tens, ones), clamped to 0..999.
void draw_level(int level, int y) {
    level = std::clamp(level, 0, 999);
    // For example 87 gives 0, 8 and 7, drawn as 087 at x 110, 124 and 138.
    const int digits[3] = {level / 100, level / 10 % 10, level % 10};
    const Image& strip = s.pictures[kDigits];
    const int height = std::min(kDigitHeight, strip.height);
    for (int n = 0; n < 3; ++n) {
        const int sx = kDigitWidth * digits[n];
        if (sx + kDigitWidth > std::min(kDigitStripWidth, strip.width)) continue;
        blit(strip, sx, kDigitWidth, height, 110 + kDigitWidth * n, y);
    }
}

void label_face(std::vector<uint8_t>& face, const char* text, int colour) {
    const Image& down = s.pictures[kFaceDown];
    // Both faces are laid out with the down picture's width as their row length. On a face 80 wide
    // a 40 pixel text starts at 21; one 20 pixels too wide would start at -9, so it is moved to 0
    // and cut by the length passed to font_draw.
    const int x = std::max(0, (down.width - font_string_width(text)) / 2 + 1);
    const int y = std::max(0, (down.height - font_line_height()) / 2 + 1);
    if (y >= down.height || x >= down.width) return;
    font_draw(face.data() + y * down.width + x, text, down.width - x, down.width, colour);
}

void skill_press_sound(int32_t, int32_t) { gsound_play_sfx_file("ib3p1xx1"); }
void skill_release_sound(int32_t, int32_t) { gsound_play_sfx_file("ib3lu1x1"); }
void cancel_press_sound(int32_t, int32_t) { gsound_play_sfx_file("ib1p1xx1"); }
void cancel_release_sound(int32_t, int32_t) { gsound_play_sfx_file("ib1lu1x1"); }

bool open_panel() {
    // Saved before anything can fail, because skilldex_select puts the font back after a failed
    // opening as well.
    s.font = font_get_current();
    gmouse_hex_cursor_hide();
    gmouse_set_cursor(1);
    if (!load_messages()) return false;
    if (!lock_pictures()) {
        release_messages();
        return false;
    }
    if (!make_faces()) {
        release_pictures();
        release_messages();
        return false;
    }
    const Image& background = s.pictures[kBackground];
    s.window = win_add(636 - background.width, 373 - background.height, background.width,
                       background.height, 256, kWindowOnTop | kWindowModal);
    if (s.window == -1) {
        release_all();
        return false;
    }
    // The map and the cycling are stopped only once the window exists, so the failure returns
    // above have neither to restart.
    s.map_was_running = map_pause_background();
    cycle_disable();
    gmouse_set_cursor(1);

    blit(background, 0, background.width, background.height, 0, 0);
    font_select(103);
    win_print_text(s.window, message_text(100), 0, 55, 14, kLabelColour | kWindowTextNoFill);

    for (int k = 0; k < kSkilldexButtons; ++k) {
        // Without a player the panel still opens and shows 000 in each row.
        int level = obj_dude != nullptr ? skill_value(obj_dude, kSkilldexSkills[k]) : 0;
        if (level == -1) level = 0;
        draw_level(level, 48 + 36 * k);
    }

    const Image& down = s.pictures[kFaceDown];
    for (int k = 0; k < kSkilldexButtons; ++k) {
        const char* label = message_text(102 + k);
        label_face(s.faces[2 * k], label, kLabelColour);
        label_face(s.faces[2 * k + 1], label, kLabelDownColour);
        const int32_t button = win_add_button(s.window, 15, 45 + 36 * k, down.width, down.height,
                                              -1, -1, -1, kFirstSkillCode + k, s.faces[2 * k].data(),
                                              s.faces[2 * k + 1].data(), nullptr, kButtonTransparent);
        if (button != -1) win_set_button_sounds(button, skill_press_sound, skill_release_sound);
    }

    win_print_text(s.window, message_text(101), 0, 72, 337, kLabelColour | kWindowTextNoFill);
    const Image& cancel_up = s.pictures[kCancelUp];
    const int32_t cancel = win_add_button(s.window, 48, 338, cancel_up.width, cancel_up.height, -1,
                                          -1, -1, kCancelCode, cancel_up.pixels,
                                          s.pictures[kCancelDown].pixels, nullptr,
                                          kButtonTransparent);
    if (cancel != -1) win_set_button_sounds(cancel, cancel_press_sound, cancel_release_sound);
    win_refresh(s.window);
    return true;
}

void close_panel() {
    // The window goes first, since its buttons were created with pointers into the faces and
    // cancel pictures released next.
    win_remove(s.window);
    s.window = -1;
    release_all();
    font_select(s.font);
    if (s.map_was_running) map_resume_background();
    s.map_was_running = false;
    cycle_enable();
    gmouse_set_cursor(1);
}

}  // namespace

int32_t skilldex_select() {
    if (!open_panel()) {
        font_select(s.font);
        debug_printf("\n ** Error loading skilldex dialog data! **\n");
        return -1;
    }
    // Stays 0 for each way out of the loop other than a skill button.
    int32_t answer = 0;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || code == kCancelCode || QuitRequest != 0) break;
        if (code == 13) {
            gsound_play_sfx_file("ib1p1xx1");
            break;
        }
        // Only the eight buttons' codes answer.
        if (code >= kFirstSkillCode && code < kFirstSkillCode + kSkilldexButtons) {
            answer = code - 500;
            time_wait_busy(111);
            break;
        }
        // Sleeps only for what is left of the frame; the comparison also keeps the unsigned
        // subtraction from wrapping when a pass took longer.
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kInputIdleFrameMs) input_idle_wait(kInputIdleFrameMs - spent);
    }
    close_panel();
    return answer;
}

int32_t skilldex_window() {
    return s.window;
}
