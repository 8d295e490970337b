// Buttons and radio groups: rectangles inside a window with up to six images,
// codes and procedures for mouse enter, exit, left and right press and
// release, an optional hit mask, sounds and toggle behaviour. Once per input
// poll win_check_buttons runs each window's button state machine from the top
// window down and hands back the code it produced.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Window;
struct RadioGroup;

using ButtonProc = void (*)(int32_t button_id, int32_t code);

// Button flags.
constexpr uint32_t kButtonToggle = 0x1;
constexpr uint32_t kButtonToggleOnPress = 0x2;
constexpr uint32_t kButtonToggleLocked = 0x4;
constexpr uint32_t kButtonDisabled = 0x8;
constexpr uint32_t kButtonRaiseWindow = 0x10;
constexpr uint32_t kButtonTransparent = 0x20;
constexpr uint32_t kButtonReturnCodeWithProc = 0x40;
constexpr uint32_t kButtonCallerImages = 0x10000;
constexpr uint32_t kButtonChecked = 0x20000;
constexpr uint32_t kButtonRadio = 0x40000;
constexpr uint32_t kButtonRightButton = 0x80000;

constexpr int32_t kRadioGroupCount = 64;
constexpr int32_t kRadioGroupMembers = 64;

struct Button {
    int32_t id;
    uint32_t flags;
    Rect rect;  // window coordinates
    int32_t enter_code;
    int32_t exit_code;
    int32_t down_code;
    int32_t up_code;
    int32_t right_down_code;
    int32_t right_up_code;
    uint8_t* up_image;
    uint8_t* down_image;
    uint8_t* hover_image;
    uint8_t* disabled_up_image;
    uint8_t* disabled_down_image;
    uint8_t* disabled_hover_image;
    uint8_t* current_image;
    uint8_t* mask;
    ButtonProc enter_proc;
    ButtonProc exit_proc;
    ButtonProc down_proc;
    ButtonProc up_proc;
    ButtonProc right_down_proc;
    ButtonProc right_up_proc;
    ButtonProc press_sound;
    ButtonProc release_sound;
    RadioGroup* radio_group;
    Button* prev;
    Button* next;
};

struct RadioGroup {
    int32_t checked_count;
    int32_t member_count;
    Button* members[kRadioGroupMembers];
};

int32_t win_add_button(int32_t window_id, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t enter_code, int32_t exit_code, int32_t down_code, int32_t up_code,
                       uint8_t* up_image, uint8_t* down_image, uint8_t* hover_image, int32_t flags);
int32_t win_remove_button(int32_t id);
int32_t win_set_button_disabled_images(int32_t id, uint8_t* up, uint8_t* down, uint8_t* hover);
int32_t win_set_button_sounds(int32_t id, ButtonProc press_sound, ButtonProc release_sound);
int32_t win_set_button_mask(int32_t id, uint8_t* mask);
int32_t win_set_button_procs(int32_t id, ButtonProc enter, ButtonProc exit, ButtonProc down,
                             ButtonProc up);
int32_t win_set_button_right(int32_t id, int32_t right_down_code, int32_t right_up_code,
                             ButtonProc right_down, ButtonProc right_up);
int32_t win_set_button_disabled(int32_t id);
int32_t win_set_button_enabled(int32_t id);
// flags: 0x1 queue the code taken, 0x2 leave the image as it is.
int32_t win_set_button_checked(int32_t id, int32_t checked, int32_t flags);
bool win_button_is_checked(int32_t id);
int32_t win_press_button(int32_t id);
int32_t win_make_radio_group(int32_t count, const int32_t* ids);
int32_t win_check_buttons();
int32_t win_button_check(Window* window, int32_t* code);
void win_raise_on_press(Window* window);

// Draws image (one of the button's own) in its window: with redraw on the
// screen, else into the buffer clipped to clip (window coordinates, null for
// none); with sound, a change to the down or up image plays its sound.
void button_draw(Button* button, Window* window, uint8_t* image, bool redraw, const Rect* clip,
                 bool sound);

// ---------------------------------------------------------------- for the window manager

// Frees every button of the window (the window is going away).
void button_free_all(Window* window);
// Draws the window's buttons into its buffer within clip (window coordinates).
void button_draw_all(Window* window, const Rect* clip);
// Forgets everything about buttons (window-system start and end).
void button_reset_all();
