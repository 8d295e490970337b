// The character editor's shared state and drawing helpers, for its modules
// (sheet, panels, perk dialog, folders) only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/editor.h"
#include "world/message.h"

struct CacheEntry;

namespace char_edit {

// The 50 pictures locked with the sheet, by role (their list position).
enum PictureRole {
    kDigits = 0,
    kSlider = 1,
    kNamePlateUp = 2,
    kScrollDownUp = 3,
    kScrollDownDown = 4,
    kPlusUp = 5,
    kNamePlateDown = 6,
    kAgePlateUp = 7,
    kPlusDown = 8,
    kMinusUp = 9,
    kAgePlateDown = 10,
    kSexPlateUp = 11,
    kMinusDown = 12,
    kTagOff = 13,
    kTagOn = 14,
    kTraitOff = 15,
    kTraitOn = 16,
    kSliderPlusUp = 17,
    kSliderPlusDown = 18,
    kSliderMinusUp = 19,
    kSliderMinusDown = 20,
    kScrollUpUp = 21,
    kScrollUpDown = 22,
    kSmallUp = 23,
    kSmallDown = 24,
    kSexPlateDown = 25,
    kNameDialog = 26,
    kNameBox = 27,
    kAgeDialog = 28,
    kAgeLowerUp = 31,
    kAgeLowerDown = 32,
    kAgeRaiseUp = 33,
    kAgeRaiseDown = 34,
    kRadioOff = 35,
    kRadioOn = 36,
    kPerksTab = 44,
    kKarmaTab = 45,
    kKillsTab = 46,
    kSexDialog = 47,
    kPictureCount = 50,
};
extern const int kPictureArt[kPictureCount];

struct Picture {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;  // the private copy when there is one
    int width = 0;
    int height = 0;
    std::vector<uint8_t> copy;
};

// What the card shows.
struct Card {
    int picture = -1;
    std::string title;
    std::string suffix;
    std::string description;
};

struct KarmaVar {
    int32_t global;
    int32_t picture;
    int32_t name;
    int32_t description;
};
struct KarmaTitle {
    int32_t threshold;
    int32_t message;
};

// Module-wide state (lives across visits).
struct Persistent {
    int32_t selection = 0;
    int32_t skill_cursor = 0;
    int32_t slider_y = 27;
    int32_t folder = 0;
    int32_t traits[2] = {-1, -1};
};
extern Persistent g_keep;

// One visit.
struct Visit {
    bool running = false;
    bool creating = false;
    int32_t window = -1;
    Picture background;
    Picture pictures[kPictureCount];
    MessageList messages {};
    bool messages_loaded = false;
    int font = 0;
    bool map_was_running = false;
    bool indicators_were_on = false;
    int32_t tags[4] = {-1, -1, -1, -1};
    int32_t tags_left = 0;
    int32_t free_traits = 0;
    CharEditSnapshot snapshot {};
    // Card memory.
    int last_card_picture = -1;
    std::string last_card_title;
    bool card_shown = false;
    int card_wrap = 0;
    // The card a list (folder or traits) recorded for its highlighted line.
    Card record;
    // Folders.
    int32_t folder_top[3] = {0, 0, 0};
    int32_t folder_lines = 0;
    int32_t folder_y = 364;
    int32_t folder_drawn = 0;
    int32_t scroll_up_button = -1;
    int32_t scroll_down_button = -1;
    int32_t slider_plus_button = -1;
    int32_t slider_minus_button = -1;
    int32_t plus_buttons[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t minus_buttons[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t tag_buttons[18] = {};
    int32_t trait_buttons[16] = {};
    std::vector<KarmaVar> karma_vars;
    std::vector<KarmaTitle> karma_titles;
    // Perk dialog.
    int32_t perk_window = -1;
};
extern Visit g_visit;

// Role colours.
int colour_normal();
int colour_highlight();
int colour_tagged();
int colour_tagged_highlight();
int colour_dim();
int colour_dim_highlight();
int colour_warning();
int colour_label();
int colour_label_dim();
int colour_box();

// editor.msg text ("" when missing).
const char* msg(int number);
// Plays a sound effect.
void sound(const char* name);

// Drawing into a window: clipped copies and texts (font already chosen).
void blit(int32_t window, const uint8_t* pixels, int src_width, int src_height, int sx, int sy,
          int width, int height, int x, int y);
void blit_picture(int32_t window, const Picture& picture, int x, int y);
void draw_text(int32_t window, const char* text, int x, int y, int colour);
// The sheet's background under a rectangle.
void restore_background(int x, int y, int width, int height);
void refresh_sheet();

// Panels (sheet coordinates).
void draw_stat_rows(int animate_stat = -1, int old_value = 0);
void draw_points_box(int old_value, bool animate);
void draw_level_box();
void draw_hit_points();
void draw_derived();
void draw_skills(int old_counter, bool animate);
void draw_traits();
void draw_plates();
void draw_folder_tabs();
void draw_card();
void redraw_all();
void draw_frame_labels();
// The counter in any window (the sheet's or a dialog's).
void draw_counter_in(int32_t window, int x, int y, int value, int old_value, int flags);
int line_height_of(int font);
// The slider's two buttons at the slider position.
void place_slider_buttons();

// Panel actions (6.135) and their held repeats.
void stat_button_held(int stat, bool raise);
void toggle_tag(int skill);
void toggle_trait(int trait);
void skill_slider_step(bool raise, bool held);
void name_dialog();
void age_dialog();
void sex_dialog();
void count_tags_left();
void count_free_traits();

// The card of the current selection into the visit's card fields.
void card_for_selection(Card* card);
// The wrap width of a card picture (skilldex art) of a base width.
int card_wrap_width(int picture, int base);
// Draws a card at the given places in a window (the sheet's or the perk
// dialog's) and plays the change sound.
struct CardPlace {
    int32_t window;
    int x;            // title and rules from
    int rule_end;     // rules to
    int title_y;
    int text_y;
    int picture_x;
    int picture_y;
    int base_wrap;
};
void draw_card_at(const CardPlace& place, const Card& card, int* last_picture,
                  std::string* last_title, bool* shown, int* wrap_out);

// Pacing: waits the rest of a pass of ms since start.
void pace(uint32_t start, uint32_t ms);

}  // namespace char_edit
