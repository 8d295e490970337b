// The character editor: the player's full-screen character sheet, in creation
// mode (a new character: primary stats, tagged skills, traits, name, age, sex)
// and in game (level-ups, skill points, perks, the perks / karma / kills
// folders). Done keeps what the visit changed, Cancel puts back exactly what
// the player held when the sheet opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/proto.h"

struct File;

// Unspent character points and the last level whose level-up was processed.
extern int32_t char_edit_unspent_points;
extern int32_t char_edit_last_level;
// 1 while a perk is owed to the player.
extern uint8_t char_edit_perk_pending;

// The editor's state of a new game: 5 unspent points, last processed level 1,
// no perk pending, selection 0, perks folder.
void CharEditInit();
// A new player character: 5 unspent points, last processed level 1.
void CharEditResetPlayer();

// Runs the sheet; creating true for creation mode. 0 after Done, 1 after
// Cancel (everything the visit changed undone), -1 when it could not be set up
// (logged; nothing changed).
int32_t CharEditRun(bool creating);

// The editor's section of a saved game: the last processed level (int32)
// and the perk-pending flag (one byte). 0, or -1 when a write or read fails
// or the level is outside 1..99 (a failed read changes nothing). The file
// stays open.
int CharEditSave(File* file);
int CharEditLoad(File* file);

// Copies name up to, not including, its first '.' (or all of it) into
// destination, then '.' and extension, never writing more than size bytes
// (the name part is cut to fit); destination.
char* CharEditReplaceExt(char* destination, size_t size, const char* name, const char* extension);
// Alphanumeric or one of "#@!$`'~^&()-_=[]{}".
bool CharEditIsNameChar(int c);
// A non-negative value with ',' between groups of three digits ("0" for 0,
// "" for a negative value); buffer (at least 16 bytes).
char* CharEditFormatThousands(int32_t value, char* buffer);

// The one-line text entry: 0 accepted, -1 cancelled (Esc or a quit request).
// A non-empty text is copied back into text also after a cancel; an empty one
// leaves it. flags bit 0: only CharEditIsNameChar characters. max_length at
// most 255; text holds max_length + 1 bytes.
int CharEditTextEntry(int32_t window, int32_t accept_code, char* text, int max_length, int x,
                      int y, int text_colour, int background_colour, int flags);

// The two-digit counter from the digit strip at (x, y) of the sheet: flags 1
// animate from old_value, 2 the warning digits.
void CharEditDrawCounter(int x, int y, int value, int old_value, int flags);

// The perk dialog: 1 a perk was taken, 2 cancelled, 0 the chosen perk could
// not be given, -1 the dialog could not be set up (logged).
int32_t CharEditPerkDialog();
// The perk dialog's chooser over count entries; redraw redraws the list and
// card. 1 chosen (the entry is the chooser's top + cursor), 2 cancelled.
int32_t CharEditListChooser(int count, void (*redraw)());

// The folders (in game): draws the current tab and fills the card record;
// scrolls it by one line (-1 up, +1 down).
void CharEditDrawFolder();
void CharEditScrollFolder(int direction);
// Reads "data\karmavar.txt" (any earlier table freed): 0, or -1 when the file
// cannot be read.
int CharEditLoadKarmaVars();
// Reads "data\genrep.txt": 0 or -1.
int CharEditLoadKarmaTitles();

// ---------------------------------------------------------------- rules of the sheet

// What Cancel puts back: taken when the sheet opens.
struct CharEditSnapshot {
    CritterProtoData block;
    int32_t hit_points;
    char name[32];
    int32_t last_level;
    int32_t perks[119];
    uint8_t perk_pending;
    int32_t unspent_skill_points;
    int32_t tags[4];
    int32_t traits[2];
    int32_t skills[18];
    bool operator==(const CharEditSnapshot& other) const;
};
CharEditSnapshot char_edit_take_snapshot();
// Perks rank by rank, then the block, name, counters, tags, traits, derived
// stats and hit points.
void char_edit_restore_snapshot(const CharEditSnapshot& snapshot);

// One level's skill points: 5 + 2 intelligence + 2 per rank of perk 18, +5
// with trait 14, -5 with trait 15 (not below 0), the sum capped at 99.
int char_edit_level_points(int points, int intelligence, int perk18_rank, bool trait14,
                           bool trait15);
// Whether reaching level gives a perk: fewer than 37 held and level a multiple
// of 3 (4 with trait 14).
bool char_edit_level_gives_perk(int level, int perks_held, bool trait14);

// Selection from a click in sheet area code (525..534) at screen (x, y);
// skill_cursor follows a skill click. line_height is font 101's.
int char_edit_area_selection(int code, int x, int y, bool creating, int line_height, int current,
                             int* skill_cursor);
// Tab: the next group's first item; a folder line moves *folder on.
int char_edit_tab_selection(int selection, bool creating, int* folder);
// Up (-1) / Down (+1) inside the selection's group (folder lines excluded).
int char_edit_step_selection(int selection, int direction);

// Done in creation mode: 0 complete, 1 character points left, 2 tags left, 3 a
// stat above 10, 4 the name is "None" (ask).
int char_edit_done_check(int unspent_points, int tags_left, const int* stats_base_plus_bonus,
                         const char* name);

// Hold-to-repeat: passes counted from 1. Returns whether the pass acts and
// sets *wait_ms to what the pass waits (41 when idle, 1000 / rate when a
// later pass acts).
struct CharEditRepeat {
    int pass = 0;
    int rate = 4;
};
bool char_edit_repeat_pass(CharEditRepeat* repeat, double threshold, uint32_t* wait_ms);

// The glyph offsets in the digit strip of the counter's tens and ones.
void char_edit_counter_glyphs(int value, int old_value, int* tens, int* ones);

// The list chooser's keys (Home, End, Up, Down, PgUp, PgDn) over count entries.
struct CharEditChooserState {
    int top = 0;
    int cursor = 0;
};
void char_edit_chooser_key(CharEditChooserState* state, int code, int count);

// Karma folder pieces: the reputation title message and card picture of a
// town's global value.
void char_edit_reputation(int value, int* message, int* picture);

// ---------------------------------------------------------------- for tests

// The sheet's window while it runs (else -1), the perk dialog's, and the
// current selection, folder and folder top line.
int32_t char_edit_window();
int32_t char_edit_perk_window();
int32_t char_edit_selection();
int32_t char_edit_folder();
int32_t char_edit_folder_top();
// Lines the current tab counted at its last drawing.
int32_t char_edit_folder_lines();
// The working tags (4) and traits (2); tags still to choose.
const int32_t* char_edit_working_tags();
const int32_t* char_edit_working_traits();
int32_t char_edit_tags_left();
// The card's last title and the wrap width it used.
const char* char_edit_card_title();
int32_t char_edit_card_wrap_width();
