// The interface bar: the 640 × 100 window along the bottom of the game
// screen with the message monitor, the screen buttons (inventory, options,
// skilldex, automap, wrist computer, character), the item button showing
// what the player holds in the current hand, the change-hand button, the
// hit-point and armour-class counters, the action-point lights, the
// ammunition bar, the combat panel and, above the bar, the indicator boxes
// of the player's conditions. Its buttons return key codes.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct File;
struct Object;

// One record per hand: 0 left, 1 right.
struct InterfaceHand {
    Object* item;           // null for an empty hand
    uint8_t blocked;        // a weapon the player cannot use
    uint8_t is_attack;      // a weapon or the empty hand
    int32_t primary_hit_mode;
    int32_t secondary_hit_mode;
    int32_t action;         // 0 use, 1 primary, 2 aimed primary, 3 secondary, 4 aimed secondary, 5 reload
    int32_t inven_fid;      // -1 for none
};

// The bar's section of a saved game: four 32-bit big-endian words.
struct InterfaceSaveState {
    int32_t buttons_enabled;
    int32_t hidden;
    int32_t current_hand;
    int32_t combat_panel_open;
};

constexpr int32_t kInterfaceHandLeft = 0;
constexpr int32_t kInterfaceHandRight = 1;
// The item button's code.
constexpr int32_t kInterfaceItemCode = -20;

// 0, or -1 (everything made so far removed) when the bar exists already or a
// window, art or button fails.
int intface_init();
void intface_exit();
void intface_reset();
void intface_show();
void intface_hide();
void intface_redraw();
void intface_disable();
void intface_enable();
bool intface_is_enabled();
// The bar's window, -1 when none.
int32_t intface_get_window();

int intface_update_items(int animate, int left_action, int right_action);
int intface_redraw_item_button();
int intface_update_ammo_bar();
// The item button (code -20): attack (starting combat outside it), reload,
// use, or the use-on mode, by the current hand's item and action.
void intface_use_item();
// Loads the current hand's weapon from the player's inventory; 0 when
// anything was loaded, else -1.
int intface_reload_weapon();
int intface_toggle_hand(int animate);
int intface_toggle_item_action();
// Puts the old weapon away and takes the new one out (weapon codes, 0 for
// none) as one animation, the bar and the game mouse disabled until it ends.
void intface_change_hand_anim(int old_weapon, int new_weapon);
int intface_get_current_hand();
// 0 with the current hand's item (null for an empty hand), -1 without a bar.
int intface_get_current_item(Object** item);
int intface_get_attack(int* hit_mode, int* aimed);
void intface_get_item_states(int* left_action, int* right_action);
// The hand records (for tests and the inventory screen); null outside 0..1.
const InterfaceHand* intface_hand(int hand);

// The unarmed hit mode of a hand (0 left, 1 right; secondary false/true)
// for unarmed skill u, agility a, strength s and level l.
int intface_unarmed_hit_mode(int hand, bool secondary, int u, int a, int s, int l);
// The ammunition bar's lit height for a count of a capacity: 0..70, even.
int intface_ammo_bar_height(int count, int capacity);

void intface_update_move_points(int points, int bonus);
void intface_update_hit_points(int animate);
void intface_update_ac(int animate);
void intface_draw_counter(int x, int y, int old_value, int new_value, int section, int delay);

void intface_begin_combat_panel(int animate);
void intface_end_combat_panel(int animate);
void intface_combat_lights_player();
void intface_combat_lights_other();
bool intface_combat_panel_is_open();

int intface_init_indicators();
int intface_update_indicators();
bool intface_indicators_on();
bool intface_indicators_off();
// The indicator window, -1 when none.
int32_t intface_indicator_window();

int intface_save(File* file);
int intface_load(File* file);
