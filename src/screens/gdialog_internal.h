// The dialogue screen's shared state, for its modules (screen, talking head,
// review window) only.
#pragma once

#include <cstdint>

#include "screens/gdialog.h"

struct ArtFile;
struct CacheEntry;

namespace gd {

constexpr int kStripCount = 8;
constexpr int kPageMax = 10;

struct Picture {
    CacheEntry* handle = nullptr;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct Conversation {
    bool active = false;
    Object* target = nullptr;
    bool party_member = false;
    int barter_modifier = 0;
    GdialogPanels panels;
    bool window_open = false;
    int depth = 0;
    bool first_open = false;
    int saved_centre = -1;
    int start_tile = -1;
    bool restore_centre = false;
    int32_t music_memory = -1;
    bool indicators_were_on = false;
    bool mouse_was_disabled = false;
    int window_font = -1;
    int loop_font = -1;

    // The current reply.
    ScriptProgram* program = nullptr;
    int reply_list = -1;
    int reply_number = -1;
    char reply_text[kGdialogTextSize] = {};
    int reply_position = 0;
    // The review entry the current reply made (-1 none).
    int reply_entry = -1;

    GdialogOption options[kGdialogOptionMax] = {};
    int option_count = 0;
    GdialogReviewEntry review[kGdialogReviewMax] = {};
    int review_count = 0;

    // Windows.
    int32_t backdrop = -1;
    int32_t reply_window = -1;
    int32_t option_window = -1;
    int32_t panel_window = -1;
    int panel_kind = kGdModeClosed;  // whose panel the panel window holds
    Picture panel_art;
    uint8_t* strips[kStripCount] = {};
    Picture small_up;
    Picture small_down;
    Picture review_up;
    Picture review_down;
    Picture overlay_a;  // art 115
    Picture overlay_b;  // art 116
    int blend_colour_a = -1;
    int blend_colour_b = -1;
    uint8_t* blend_a = nullptr;
    uint8_t* blend_b = nullptr;
    int32_t title_window = -1;   // last window the library's reply step drew
    int32_t options_window = -1; // last window the library's options step drew
    int32_t reply_buttons[2] = {-1, -1};
    int32_t barter_button = -1;
    int32_t review_button = -1;
    int32_t control_button = -1;
    Object* player_table = nullptr;
    Object* trader_table = nullptr;

    // Paging of the reply.
    int pages[kPageMax] = {};
    int page_count = 0;
    int page_index = 0;
    bool paging = false;
    bool auto_paging = false;
    uint32_t page_time = 0;
    bool reply_cursor_set = false;
};

struct Head {
    int32_t fid = -1;
    int mood = -1;
    int32_t fidget_fid = -1;
    CacheEntry* fidget_handle = nullptr;
    ArtFile* fidget = nullptr;
    int frame = 0;
    uint32_t frame_delay = 100;
    uint32_t last_frame_time = 0;
    bool finished = false;
    uint32_t idle_delay = 10000;
    int boredom = 0;
    CacheEntry* lips_handle = nullptr;
    ArtFile* lips = nullptr;
    int lips_animation = -1;
    int running_x = 0;
    int background = 2;
    bool map_redraw = false;
    bool speech_active = false;
    bool task_added = false;
    int lip_frame_shown = -1;
};

extern Conversation g_talk;
extern Head g_head;

// Colour of a 5-bit RGB triple.
int colour_of(int r, int g, int b);
// Waits until ms have passed since start, keeping streamed sounds fed.
void wait_since(uint32_t start, uint32_t ms);

// The head (talking-head module).
void head_open(int32_t head_fid, int mood);
void head_close();
// Plays the reaction (-1 good, 0 neutral, 1 bad) without the log lines.
void head_react(int reaction);
void head_draw_frame(ArtFile* art, int frame);
void head_task_add();
void head_task_remove();

// Carries out a pending panel request (the head task's first step).
void serve_panel_request();

// The missing-text exit.
[[noreturn]] void fatal_text_error(const char* text);

}  // namespace gd
