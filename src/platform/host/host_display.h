// Host display: one window, an 8-bit shadow screen of the mode's size and a
// 256-entry palette, shown through a texture.
//
// The window is created by the first mode set: full-screen on the desktop with
// aspect-correct scaling, or a window of the mode's size when the environment
// variable VANTREL2_WINDOWED is set. Drawing goes into the shadow screen
// between host_display_lock and host_display_unlock; nothing is shown per
// drawing call. The picture reaches the window when the event pump runs, when
// the palette changes and in waits (host_display_present).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sets an 8-bit mode of width × height. The first call creates the window.
// A new mode starts with a black shadow screen and a grey-ramp palette
// (entry i = {i, i, i}). False when the window or the texture cannot be made;
// the display then has no mode.
bool host_display_set_mode(int32_t width, int32_t height);
// Drops the mode (shadow screen and texture); the window stays.
void host_display_release();
// Drops the mode and destroys the window (host_shutdown calls it).
void host_display_shutdown();

// Whether the game runs in a window (VANTREL2_WINDOWED set) rather than full
// screen.
bool host_display_windowed();
bool host_display_has_window();
bool host_display_has_mode();
int32_t host_display_width();
int32_t host_display_height();

// The window's caption; kept for a window created later.
void host_display_set_title(const char* title);

// Gives the shadow screen for drawing (null without a mode); pitch is its
// bytes per row. host_display_unlock marks the screen changed.
uint8_t* host_display_lock(int32_t* pitch);
void host_display_unlock();

// Palette of 8-bit components, {red, green, blue} per entry. Setting it shows
// the screen with the new colours at once when a colour the picture shows
// changed. Out-of-range entries are ignored.
void host_display_set_palette(const uint8_t* rgb768);
void host_display_set_palette_range(const uint8_t* rgb, int32_t first, int32_t count);
void host_display_get_palette(uint8_t* rgb768);

// Shows the shadow screen if it was drawn on since it was last shown and its
// picture differs from the one shown: an unchanged screen presents nothing.
void host_display_present();
// The window lost its picture: the next present shows the screen again.
void host_display_show_again();

// Converts 8-bit pixels to 32-bit ARGB through a palette of 256 ARGB words.
void host_display_convert(const uint8_t* source, int32_t source_pitch, int32_t width,
                          int32_t height, const uint32_t* palette, uint32_t* destination,
                          int32_t destination_pitch);

// Test seam: a copy of the shadow screen (empty without a mode) and the number
// of pictures shown since start.
std::vector<uint8_t> host_display_read_screen();
uint32_t host_display_present_count();
