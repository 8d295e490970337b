// Dialog boxes: a modal message box with an optional title, body lines and
// one button (DONE) or two (YES and NO, or DONE and the caller's label).
#pragma once

#include <cstdint>

constexpr int kDialogLarge = 0x01;
constexpr int kDialogNeverLarge = 0x02;
constexpr int kDialogLeftAlign = 0x04;
constexpr int kDialogFromTop = 0x08;
constexpr int kDialogYesNo = 0x10;
constexpr int kDialogNoFirstButton = 0x20;

// The box's top-left corner is (x, y) on the screen; colours are palette
// indexes. 1 for DONE, YES, Enter or y; 0 for NO, the second button, Esc or
// n; -1 when the box cannot be built.
int dialog_out(const char* title, const char** body, int body_count, int x, int y,
               int title_colour, const char* second_label, int body_colour, int flags);
