// Floating text: short texts over an object on the map (taunts, remarks,
// script messages) or, with no object, at the middle of the view. Each is
// rendered once into its own pixel block, placed near its hex so that it fits
// the map window, drawn after the roofs and removed after a time that grows
// with its number of lines. A text stays at the hex where it was made.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Object;

constexpr int kTextObjectMax = 19;
// Text flags.
constexpr int32_t kTextObjectExpired = 0x1;
constexpr int32_t kTextObjectNoOwner = 0x2;

struct TextObject {
    int32_t flags;
    Object* owner;
    uint32_t start_time;  // poll time when it was made
    int32_t line_count;
    int32_t x;  // top-left corner relative to the hex's screen position
    int32_t y;
    int32_t tile;
    int32_t sx;  // last computed position on the map window
    int32_t sy;
    int32_t width;
    int32_t height;
    uint8_t* pixels;  // width x height, 0 transparent
};

// -1 when already started.
int text_object_init(uint8_t* buffer, int width, int height);
// 0, or -1 when refused (not started, 19 texts shown, empty text, the owner
// has no hex, no memory). outline_colour -1 draws no outline; rect (may be
// null) receives the text's screen rectangle.
int text_object_create(Object* owner, const char* text, int font, int colour, int outline_colour,
                       Rect* rect);
// Marks every text of the owner expired; the number of texts.
int text_object_remove(Object* owner);
void text_object_draw(const Rect* rect);
void text_object_tick();
// Frees every text and makes sure the tick task is there; -1 when not started.
int text_object_reset();
void text_object_exit();
void text_object_disable();
void text_object_enable();
int text_object_count();
void text_object_set_base_delay(double seconds);
void text_object_set_line_delay(double seconds);
