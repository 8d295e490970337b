// The premade-character selector of a new game: one of three premade
// characters at a time (portrait, summary, biography); the player pages
// through them, takes one, modifies it or makes a new one in the character
// editor, or goes back to the main menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kCharSelectPremades = 3;

// 2 start the game with the player character as it now stands; 3 back to the
// main menu; 0 when a quit request ended the screen or it could not be set up.
int32_t CharSelectRun();

// One text of the summary panel: drawn from x (left), ending at x (right) or
// centred on x, at most max_width pixels wide.
struct CharSelectText {
    enum Align { kLeft, kRight, kCentre };
    std::string text;
    int x = 0;
    int y = 0;
    Align align = kLeft;
    int max_width = 640;
};

// The summary of the player as it now stands, laid out with the given line
// height: name, the primary stats with their grades, hit points, armour
// class, action points and melee damage, the first three tagged skills and the
// traits (an empty or unknown slot gives no line).
std::vector<CharSelectText> char_select_summary(int line_height);

// The screen's window while it runs (else -1) and the premade it shows.
int32_t char_select_window();
int char_select_index();
