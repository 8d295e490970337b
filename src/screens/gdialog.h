// The dialogue screen: a conversation driven by the talk procedure of a
// script. The screen shows a talking head (with fidgets, mood transitions and
// lip sync) over a backdrop, a reply window, an option window and a panel at
// the bottom (dialogue, barter, or a party member's control and custom
// panels), and a review window that lists the conversation so far.
//
// One conversation at a time: all state is module-wide.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Object;
struct ScriptProgram;

constexpr int kGdialogOptionMax = 30;
constexpr int kGdialogReviewMax = 80;
// Reply and option texts: at most 899 characters and the terminating zero.
constexpr int kGdialogTextSize = 900;
// The longest message or inline text an option shows after its bullet.
constexpr int kGdialogOptionTextMax = 897;

// Option lists: >= 0 a script message list, or one of these.
constexpr int kGdialogListDefault = -1;
constexpr int kGdialogListDone = -2;
constexpr int kGdialogListNoOption = -3;  // review entries: nothing chosen
constexpr int kGdialogListInline = -4;

constexpr int kGdialogReactionGood = 49;
constexpr int kGdialogReactionNeutral = 50;
constexpr int kGdialogReactionBad = 51;

// Screen modes.
constexpr int kGdModeClosed = 0;
constexpr int kGdModeDialogue = 1;
constexpr int kGdModeBarter = 4;
constexpr int kGdModeControl = 10;
constexpr int kGdModeCustom = 13;

// Pending panel requests.
constexpr int kGdRequestNone = 0;
constexpr int kGdRequestBack = 1;
constexpr int kGdRequestBarter = 2;
constexpr int kGdRequestBarterRunning = 3;
constexpr int kGdRequestControl = 8;
constexpr int kGdRequestControlRunning = 9;
constexpr int kGdRequestCustom = 11;
constexpr int kGdRequestCustomRunning = 12;

// Head moods and the heads' art animations.
constexpr int kGdMoodGood = 1;
constexpr int kGdMoodNeutral = 4;
constexpr int kGdMoodBad = 7;

// Screen places.
constexpr int kGdHeadX = 126;
constexpr int kGdHeadY = 14;
constexpr int kGdHeadWidth = 388;
constexpr int kGdHeadHeight = 200;
constexpr int kGdReplyX = 135;
constexpr int kGdReplyY = 225;
constexpr int kGdReplyWidth = 379;
constexpr int kGdReplyHeight = 58;
constexpr int kGdOptionX = 127;
constexpr int kGdOptionY = 335;
constexpr int kGdOptionWidth = 393;
constexpr int kGdOptionHeight = 117;

struct GdialogOption {
    int32_t list;
    int32_t number;
    int32_t reaction;
    int32_t procedure;  // 0 none
    int32_t button;     // -1 none
    int32_t top;
    int32_t bottom;
    char text[kGdialogTextSize];
};

struct GdialogReviewEntry {
    int32_t reply_list;
    int32_t reply_number;
    char* reply_text;  // own copy of an inline reply, else null
    int32_t option_list;
    int32_t option_number;
    char* option_text;  // own copy of an inline option, else null
};

// ---------------------------------------------------------------- screen mode and pending request
//
// The screen mode and the pending panel request move together. Buttons and the
// panel loops post a request; the head task carries it out on the next poll
// (swapping the panels) and the reply loop runs the panel's own loop.
struct GdialogPanels {
    int mode = kGdModeClosed;
    int request = kGdRequestNone;
};

enum class GdPanelEvent {
    Open,           // the window opens: mode 1
    Barter,         // barter wanted: request 2, mode 4
    Control,        // control panel wanted: request 8, mode 10
    Custom,         // custom panel wanted: request 11, mode 13
    CustomDone,     // back from the custom panel: request 8, mode 10
    Back,           // back to the dialogue panel: request 1, mode 1
    BarterDone,     // after the barter screen: request 1, mode 1 while the mode is still 4
    Close,          // refused while request 2, 8 or 11 is pending; else mode 0
};

// What the head task does for a pending request.
enum class GdPanelSwap {
    None,
    BarterToDialogue,   // request 1 -> 0
    DialogueToBarter,   // request 2 -> 3
    DialogueToControl,  // request 8 -> 9
    DialogueToCustom,   // request 11 -> 12
};

// Applies an event; false (and nothing changed) when it is refused.
bool gdialog_panels_apply(GdialogPanels* panels, GdPanelEvent event);
// Moves a pending request on for the head task and says which panels change.
GdPanelSwap gdialog_panels_advance(GdialogPanels* panels);

// The screen's own pair.
int gdialog_screen_mode();
int gdialog_pending_request();
bool gdialog_panel_event(GdPanelEvent event);

// ---------------------------------------------------------------- script-facing operations

// Opens the screen with a head (a heads art id, or -1 for none) in a mood.
// -1 while the screen mode is 1; 0.
int gdialogOpenWindow(int32_t head_fid, int mood);
// -1 (and nothing done) while a barter, control or custom request is pending.
int gdialogCloseWindow();
// Empties the review list and the option list. 0.
int gdialogSayStart();
int gdialogSetReplyMsg(ScriptProgram* program, int list, int number);
int gdialogSetReplyStr(ScriptProgram* program, int ignored, const char* text);
// Append an option; -1 when 30 are held.
int gdialogOptionMsgProc(int list, int number, int procedure, int reaction);
int gdialogOptionMsg(int list, int number, int ignored, int reaction);
int gdialogOptionStrProc(int ignored, const char* text, int procedure, int reaction);
int gdialogOptionStr(int ignored, const char* text, int ignored2, int reaction);
// Ends a reply block: runs the reply loop. The loop's result.
int gdialogSayEnd();
// Shows the current reply with only the default option.
int gdialogSayMessage();
// The head reacts: -1 good, 0 neutral, 1 bad.
int gdialogShowReaction(int reaction);
// -1 unless a conversation runs.
int gdialog_barter(int modifier);
void gdialogSetBarterMod(int modifier);
// -1 keeps the current background.
void gdialogSetBackground(int index);
bool gdialogIsActive();

// ---------------------------------------------------------------- game-side operations

void gdialogEnter(Object* target, int show_refusal);
void gdialogEnterPending();
void gdialogUpdatePartyStatus();
void gdialogShowMessage(const char* text);
// The barter screen's way back to talking.
void gdialogBarterEnd();

// Writes word-wrapped text: lines cut at the last blank that keeps them
// narrower than the rectangle; the first line (every line when indent_mode is
// not 1) starts 10 pixels from the buffer's left edge, later lines in indent
// mode 1 at the edge. Each line moves rect->y0 down by line_height. With a
// nonzero mode a line that would not fit above rect->y1 stops the writing and
// *position (when given) is left at the first unwritten character; it becomes
// 0 when everything was written (also after a word wider than the rectangle).
// Lines are never drawn below rect->y1. The new top.
int display_msg(uint8_t* buffer, Rect* rect, const char* text, int* position, int line_height,
                int pitch, int colour, int indent_mode);

// The background-copy steps of the script dialogue library.
void demo_copy_title(int window);
void demo_copy_options(int window);
// Restores the band of option i from the panel window.
void gDialogRefreshOptionsRect(int window, const Rect* band);

// ---------------------------------------------------------------- talking head

// The head art id of the open conversation (-1 none).
int32_t gdialog_head_fid();
void gdialogLoadSpeech(const char* name);
void gdialogStopSpeech();
void gdialogHeadAnimStop();
void gdialogHeadAnimStart();
// Chooses the next fidget of a head and mood (head -1 clears the head).
void gdialog_choose_fidget(int32_t head_fid, int mood);
// The fidget number for a roll of 1..100, the boredom and the fidget count;
// *boredom becomes 0 for three fidgets.
int gdialog_fidget_pick(int roll, int* boredom, int count);
// The lip frame of a phoneme (frame 0 for codes past the table).
int gdialog_lip_frame(int phoneme);
// The transition animation and new mood of a reaction (-1 good, 1 bad) in a
// mood; false when nothing changes.
bool gdialog_mood_transition(int mood, int reaction, int* animation, int* new_mood);
// The head task (a background task while the window is open).
void gdialog_head_task();

// ---------------------------------------------------------------- review window

// Opens the review window; returns when it closes. -1 when it cannot be made.
int gdialog_review();

// ---------------------------------------------------------------- for the barter and party panels

Object* gdialog_talk_target();
// The object a conversation asked for by a script is held with (the game
// loop's pending-dialogue step talks to it); null for none.
void gdialog_set_talk_target(Object* target);
int gdialog_barter_modifier();
bool gdialog_target_is_party_member();
// The bottom panel window (-1 none).
int32_t gdialog_panel_window();
// Makes the full-width panel window at the bottom with the interface art and
// slides it in (drawn at once on a conversation's first opening). The window
// id, -1 on failure.
int32_t gdialog_panel_open(int art_number);
// Slides the panel out and removes its window.
void gdialog_panel_close();
// The 14 x 14 small button faces (interface arts 96 up, 95 down), locked
// while the window is open.
uint8_t* gdialog_small_button_art(bool down);
void gdialog_reply_windows_hide();
void gdialog_reply_windows_show();
// The barter panel's two hidden containers (null outside the barter panel).
void gdialog_barter_tables(Object** player_table, Object** trader_table);

// ---------------------------------------------------------------- test seams
struct GdialogView {
    int option_count;
    const GdialogOption* options;
    int review_count;
    const GdialogReviewEntry* review;
    int reply_list;
    int reply_number;
    const char* reply_text;
    int reply_position;
    int loop_depth;
    bool window_open;
    int boredom;
    int mood;
    int32_t head_fid;
    int fidget_frame;
    bool fidget_finished;
    int idle_delay;
    bool speech_active;
    int lip_frame_shown;  // the last lip frame drawn, -1 none
    int page_count;
    int32_t music_volume_memory;
};
GdialogView gdialog_view();
// Ends what a test left open (windows, arts, review copies) and resets the
// module state.
void gdialog_reset_for_tests();
