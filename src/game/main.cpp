/*
 * Runs the program from start to exit: it plays the opening movies, then loops over the main menu,
 * starting a new or loaded game, the options or the credits as chosen. main_run owns that outer
 * loop, menu_wait turns input into a choice, and new_game and load_game prepare the map screen,
 * enter main_game_loop and clean up through after_game. The menu window is destroyed before a game
 * and rebuilt hidden afterwards; menu_wait shows it again. QuitRequest ends the game loop, and
 * g_died carries a death from that loop to after_game, which then shows the death picture.
 */
#include "game/main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/credits.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/loadsave_screen.h"
#include "game/options.h"
#include "platform/app/entry.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/sound/sound.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/roll.h"
#include "screens/charselect.h"
#include "screens/endgame.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/message.h"

// Any non-zero value ends main_game_loop. new_game and load_game zero it before the loop, a death
// sets it to 2, and the menu resets a 2 it finds.
int32_t QuitRequest = 0;

namespace {

// Sizes the letter, choice and button arrays, which share one index: entry n is the button in row
// n from the top, labelled with message 9 + n.
constexpr int kMenuButtons = 6;
// DamageFlags of the player that end the game loop.
constexpr int32_t kDeadOrUnconscious = 0x80 | 0x1;
// Shared by all the menu buttons as their press code, so it can only trigger the click sound.
// Which button it was is known from the release code.
constexpr int32_t kMenuButtonPress = 1111;
// Ctrl with a letter gives the letter's place in the alphabet, and Q is the 17th.
constexpr int32_t kCtrlQ = 17;
constexpr int32_t kLeftButtonHeld = 0x4;
constexpr int kMenuMusicPlayType = 11;
constexpr uint32_t kMenuTimeoutMs = 120000;
// RGB555, five bits a channel: 0x5263 is red 20, green 19, blue 3. It is turned into a palette
// index before drawing.
constexpr int32_t kMenuTextColour = 0x5263;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr int kArtMenuBackground = 140;
constexpr int kArtMenuButtonUp = 299;
constexpr int kArtMenuButtonDown = 300;
constexpr int kArtDeath = 309;

// Rows of the game's movie list played here.
constexpr int kMovieLogo = 0;
constexpr int kMovieIntro = 1;
constexpr int kMovieNewGame = 2;
constexpr int kMovieCredits = 16;
constexpr uint32_t kDeathWaitMs = 3000;
constexpr int32_t kAnyMouseButton = 0x1 | 0x2 | 0x4 | 0x8;

// kChoiceNone keeps menu_wait looping. A value main_run has no case for ends the wait without an
// action, and the menu simply starts waiting again.
enum MenuChoice {
    kChoiceNone = -1,
    kChoiceIntro = 0,
    kChoiceNewGame = 1,
    kChoiceLoadGame = 2,
    kChoiceNothing = 3,
    kChoiceTimeout = 4,
    kChoiceCredits = 5,
    kChoiceQuotes = 6,
    kChoiceExit = 7,
    kChoiceNothingToo = 8,
    kChoiceOptions = 9,
};

// The buttons' release codes and the choice of each.
constexpr char kMenuLetters[kMenuButtons] = {'i', 'n', 'l', 'o', 'c', 'e'};
// Same order as kMenuLetters: the letter found at n selects entry n, so a change to one table
// needs the same change in the other.
constexpr int kMenuLetterChoices[kMenuButtons] = {kChoiceIntro,   kChoiceNewGame, kChoiceLoadGame,
                                                  kChoiceOptions, kChoiceCredits, kChoiceExit};

int32_t g_menu_window = -1;
// Set as soon as the window exists, before the images and buttons, so that main_menu_destroy also
// clears up a half-built menu.
bool g_menu_created = false;
// Means something only while g_menu_created is set; main_menu_destroy leaves it as it is and
// main_menu_create sets it again.
bool g_menu_hidden = false;
int32_t g_menu_buttons[kMenuButtons] = {-1, -1, -1, -1, -1, -1};
// Locks on the two button images, held from main_menu_create until main_menu_destroy has removed
// the buttons.
CacheEntry* g_button_up_handle = nullptr;
CacheEntry* g_button_down_handle = nullptr;
unsigned char* g_button_up = nullptr;
unsigned char* g_button_down = nullptr;

char** g_selfrun_names = nullptr;
int32_t g_selfrun_count = 0;
int32_t g_selfrun_next = 0;

// Set by main_game_loop and used up by after_game. It is cleared before each game so that an
// earlier death cannot bring up the picture again.
bool g_died = false;
// Set from the speech callback and polled by the waiting loop in ShowDeath.
bool g_death_speech_done = false;
bool g_in_game_loop = false;
// The window's close button was pressed outside a game: the menu leaves.
bool g_close_requested = false;

// The window's close button: in a game it asks as Ctrl+Q does (the code goes
// into the input queue, so whatever screen is open reads it as that key);
// elsewhere the menu leaves at its next pass, through the normal exit.
void window_close_requested() {
    if (g_in_game_loop) {
        input_dispatch_code(kCtrlQ);
    } else {
        // Stays set until it is read, so a close request during the opening movies takes effect
        // once the menu is waiting.
        g_close_requested = true;
    }
}

Fid interface_fid(int number) { return art_fid_make(kArtInterface, number, 0, 0, 0); }

// Copies a locked frame into a window buffer, clipped to both.
void copy_frame_to_window(int32_t window, const unsigned char* pixels, int width, int height) {
    unsigned char* buffer = win_get_buf(window);
    if (buffer == nullptr || pixels == nullptr) return;
    const int window_width = win_get_width(window);
    // The row length is clipped but each side keeps its own stride: a 700 pixel wide frame in a
    // 640 pixel window copies 640 bytes a row and still steps 700 in the source.
    const int w = width < window_width ? width : window_width;
    const int h = height < win_get_height(window) ? height : win_get_height(window);
    for (int y = 0; y < h; ++y) {
        std::memcpy(buffer + static_cast<size_t>(y) * window_width,
                    pixels + static_cast<size_t>(y) * width, static_cast<size_t>(w));
    }
}

// Leaves text untouched when the message is not found, so callers must test the result before
// using it.
bool misc_message(int number, const char** text) {
    MessageListItem item;
    item.number = number;
    if (!message_search(&misc_message_list, &item)) return false;
    *text = item.text;
    return true;
}

// Runs before the list is read as well as at exit; with no list there is nothing to free and only
// the counters are reset.
void free_selfrun_list() {
    if (g_selfrun_names != nullptr) selfrun_free_list(&g_selfrun_names);
    g_selfrun_count = 0;
    g_selfrun_next = 0;
}

constexpr uint8_t kLeftShiftScan = 42;
constexpr uint8_t kRightShiftScan = 54;

// Asks for the state of the keys now rather than looking at an input code, so Shift also counts
// when the credits button is clicked with the mouse.
bool shift_down() { return kb_key_down(kLeftShiftScan) || kb_key_down(kRightShiftScan); }

// Shows the menu and polls input until something sets a choice. The two-minute limit counts from
// entry and is not restarted by keys, so changing the brightness does not postpone it.
int menu_wait() {
    kb_reset_state();
    gsound_background_play_level_music("07desert", kMenuMusicPlayType);
    main_menu_show(true);
    mouse_cursor_on();
    uint32_t start = time_now();
    int choice = kChoiceNone;
    while (choice == kChoiceNone) {
        int32_t code = input_get_event();
        bool letter = false;
        for (int n = 0; n < kMenuButtons; ++n) {
            // Upper case lies 32 below lower case in ASCII: 'i' is 105 and 'I' is 73. A click
            // arrives here too, as the button's release code.
            if (code == kMenuLetters[n] || code == kMenuLetters[n] - 32) {
                gsound_play_sfx_file("nmselec1");
                choice = kMenuLetterChoices[n];
                if (choice == kChoiceCredits && shift_down()) choice = kChoiceQuotes;
                letter = true;
                break;
            }
        }
        // Leaves before the tests below, where a pending close request would replace the chosen
        // entry with exit.
        if (letter) break;
        if (code == 18) {
            choice = kChoiceNothingToo;
        } else if (code == '+' || code == '=') {
            brightness_increase();
        } else if (code == '-' || code == '_') {
            brightness_decrease();
        } else if (code == 'd' || code == 'D') {
            choice = kChoiceNothing;
        } else if (code == kMenuButtonPress) {
            // A press only makes a sound, and only while the held flag is clear; the choice
            // follows with the release code.
            if ((mouse_button_flags() & kLeftButtonHeld) == 0) gsound_play_sfx_file("nmselec0");
            continue;
        } else if (code == 27) {
            gsound_play_sfx_file("nmselec1");
            choice = kChoiceExit;
        } else if (g_close_requested) {
            choice = kChoiceExit;
        } else if (QuitRequest == 2) {
            QuitRequest = 0;
        } else if (time_elapsed_since(start) >= kMenuTimeoutMs) {
            choice = kChoiceTimeout;
        } else if (code == -1) {
            input_idle_wait(kInputIdleFrameMs);
        }
    }
    mouse_cursor_off();
    return choice;
}

// Common end of new_game and load_game, also when a load never reached the game loop. The menu it
// builds is still hidden; menu_wait fades it in.
void after_game() {
    if (obj_dude != nullptr) obj_hide(obj_dude, nullptr);
    map_screen_stop();
    game_reset();
    if (g_died) {
        // Comes after game_reset, so the ending picked by endgameSetupDeathEnding has to outlast
        // the reset for its file name to be read here.
        ShowDeath();
        g_died = false;
    }
    main_menu_create();
}

void new_game() {
    main_menu_hide(true);
    main_menu_destroy();
    // Only 2 starts a game. Any other result rebuilds the menu and returns without after_game,
    // since no map screen has been started yet.
    if (CharSelectRun() != 2) {
        main_menu_create();
        return;
    }
    gmovie_play(kMovieNewGame, kGameMovieStopMusic);
    roll_set_seed(-1);
    // A value left from the last game would end main_game_loop before its first pass.
    QuitRequest = 0;
    g_died = false;
    if (obj_dude != nullptr) {
        obj_dude->flags &= ~OBJECT_FLAT;
        // after_game hides the player object, so it has to be shown again for the next game.
        obj_unhide(obj_dude, nullptr);
    }
    mouse_cursor_off();
    // A black window over the whole screen that hides the map while it is set up and loaded.
    int32_t cover = win_add(0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0),
                            kWindowOnTop | kWindowModal);
    if (cover != -1) win_refresh(cover);
    color_read_table_file("color.pal");
    palette_fade(color_loaded_palette());
    map_screen_start();
    gmouse_set_cursor(kCursorMap);
    mouse_cursor_on();
    map_load_by_name(main_start_map_name());
    wmMapMusicStart();
    // The cover is removed while the screen is white, so the switch to the map is not seen; the
    // palette then fades back to the game's colours.
    palette_fade(palette_white());
    if (cover != -1) win_remove(cover);
    color_read_table_file("color.pal");
    palette_fade(color_loaded_palette());
    main_game_loop();
    palette_fade(palette_white());
    after_game();
}

// Puts the load screen between menu and game. The map screen is started before LoadGame, so the
// stop in after_game has its counterpart whether the load succeeds, fails or is cancelled.
void load_game() {
    int32_t cover = win_add(0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0),
                            kWindowOnTop | kWindowModal);
    if (cover != -1) win_refresh(cover);
    main_menu_hide(true);
    main_menu_destroy();
    gsound_background_stop();
    QuitRequest = 0;
    g_died = false;
    if (obj_dude != nullptr) {
        obj_dude->flags &= ~OBJECT_FLAT;
        obj_unhide(obj_dude, nullptr);
    }
    mouse_cursor_off();
    map_screen_start();
    gmouse_set_cursor(0);
    mouse_cursor_on();
    color_read_table_file("color.pal");
    palette_fade(color_loaded_palette());
    const int result = LoadGame(0);
    if (result == 1) {
        if (cover != -1) win_remove(cover);
        // Marks the cover as gone, so that it is not removed a second time after the game.
        cover = -1;
        main_game_loop();
    } else if (result == -1) {
        debug_printf("\n ** Error running LoadGame()! **\n");
    }
    palette_fade(palette_white());
    // Still there only when no game was played; it goes after the fade to white so that the bare
    // map screen does not show.
    if (cover != -1) win_remove(cover);
    after_game();
}

constexpr size_t kDeathTextSize = 512;
constexpr int kDeathTextWidth = 560;

// The death ending's subtitle under the picture: "text\<language>\cuts\"
// and the narration's file name with ".TXT", at most 511 characters, drawn
// as lines of at most 560 pixels on a black band at the bottom.
void draw_death_subtitle(int32_t window, const char* narration) {
    int subtitles = 0;
    config_get_int(&game_config, "preferences", "subtitles", &subtitles);
    if (subtitles == 0 || narration == nullptr) return;
    const char* slash = std::strrchr(narration, '\\');
    // Only the part after the last backslash is used: "a\b\nar_1" with the language "english"
    // gives "text\english\cuts\nar_1.TXT". A name without a backslash gets no subtitle.
    if (slash == nullptr) return;
    char* language = nullptr;
    if (!config_get_string(&game_config, "system", "language", &language) || language == nullptr) {
        debug_printf("MAIN: Error grabing language for ending. Defaulting to english.\n");
        language = const_cast<char*>("english");
    }
    char path[260];
    std::snprintf(path, sizeof path, "text\\%s\\cuts\\%s%s", language, slash + 1, ".TXT");
    File* file = db_open(path, "rt");
    if (file == nullptr) return;
    char text[kDeathTextSize];
    const size_t length = db_read(text, 1, kDeathTextSize - 1, file);
    db_close(file);
    text[length] = '\0';
    // Line ends become blanks, so the text is one paragraph whose lines are broken only by the
    // width.
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') *c = ' ';
    }
    debug_printf("\n((ShowDeath)): %s\n", text);
    main_death_subtitle_clean(text);

    int16_t starts[64];
    int16_t count = 0;
    if (window_line_breaks(text, kDeathTextWidth, starts, &count) != 0 || count < 2) return;
    // The breaks hold each line's start and then the end of the text: offsets 0, 40, 75 are a
    // count of 3 and make two lines, 0 to 39 and 40 to 74.
    const int lines = count - 1;
    // A line broken inside a word starts after the last blank before its break.
    for (int i = 1; i < lines; ++i) {
        // Searches back from the break, stopping before the previous line's start. With a break at
        // 14 and the last blank at 11, the line starts at 12; a break just after a blank stays,
        // and so does one in a word with no blank to go back to.
        for (int at = starts[i] - 1; at > starts[i - 1]; --at) {
            if (text[at] == ' ') {
                starts[i] = static_cast<int16_t>(at + 1);
                break;
            }
        }
    }
    const int height = font_line_height();
    // The band leaves a small margin round the text. Two lines of height 10 give a band from 451
    // to 472 and text rows from 452 to 471; across, it starts at 38 and is 564 wide, round text at
    // 40 that is 560 wide.
    win_fill_rect(window, 38, 471 - lines * height, 564, lines * height + 2, 0);
    unsigned char* buffer = win_get_buf(window);
    if (buffer == nullptr) return;
    const int colour = color_rgb555_to_index(0x7FFF);
    for (int i = 0; i < lines; ++i) {
        const int y = 472 - lines * height + i * height;
        // Lines are stacked upwards from row 472, so a very long text loses its first lines
        // instead of writing above the window buffer.
        if (y < 0 || y + height > kScreenHeight) continue;
        // font_draw takes a terminated string, so each line is cut out as a copy.
        const std::string line(text + starts[i], static_cast<size_t>(starts[i + 1] - starts[i]));
        font_draw(buffer + static_cast<size_t>(y) * kScreenWidth + 40, line.c_str(),
                  kDeathTextWidth, kScreenWidth, colour);
    }
}
}  // namespace

int main_run(int argc, char** argv) {
    if (!autorun_guard_acquire()) return 1;
    g_close_requested = false;
    // The hooks are read, changed and written back whole, which keeps the other hooks in place.
    PlatformWindowHooks hooks = platform_get_window_hooks();
    hooks.request_quit = window_close_requested;
    platform_set_window_hooks(hooks);
    if (game_init("VANTREL II", 0, 0, 0, argc, argv) == -1) return 1;

    free_selfrun_list();
    if (selfrun_get_list(&g_selfrun_names, &g_selfrun_count) != 0) g_selfrun_next = 0;

    // The maker's logo, the intro and the credits movie.
    gmovie_play(kMovieLogo, kGameMovieFadeOut);
    gmovie_play(kMovieIntro, 0);
    gmovie_play(kMovieCredits, 0);

    // If the menu cannot be built, the loop is skipped and the normal shutdown below still runs.
    if (main_menu_create() == 0) {
        for (;;) {
            int choice = menu_wait();
            // Tested outside the switch because a break in there would leave only the switch and
            // not the loop.
            if (choice == kChoiceExit) {
                main_menu_hide(true);
                main_menu_destroy();
                gsound_background_stop();
                break;
            }
            // Cases may leave the menu hidden: the next menu_wait shows it again with a fade and
            // starts the music and time limit afresh.
            switch (choice) {
                case kChoiceIntro:
                    main_menu_hide(true);
                    gmovie_play(kMovieIntro, kGameMoviePauseMusic);
                    gmovie_play(kMovieCredits, 0);
                    break;
                case kChoiceNewGame:
                    new_game();
                    break;
                case kChoiceLoadGame:
                    load_game();
                    break;
                case kChoiceTimeout:
                    debug_printf("Main menu timed-out\n");
                    break;
                case kChoiceOptions:
                    // Hidden and shown without fades. As the menu is already up when menu_wait
                    // begins, its own fading show does nothing.
                    main_menu_hide(false);
                    mouse_cursor_on();
                    options_menu_run(112);
                    gmouse_set_cursor(1);
                    mouse_cursor_on();
                    main_menu_show(false);
                    break;
                case kChoiceCredits:
                    main_menu_hide(true);
                    credits_roll("credits.txt", -1, 0);
                    break;
                case kChoiceQuotes:
                    main_menu_hide(true);
                    credits_roll("quotes.txt", -1, 1);
                    break;
                default:
                    break;
            }
        }
    }

    gsound_background_stop();
    free_selfrun_list();
    game_exit();
    hooks = platform_get_window_hooks();
    hooks.request_quit = nullptr;
    platform_set_window_hooks(hooks);
    g_close_requested = false;
    autorun_guard_release();
    return 0;
}

// Runs one game until QuitRequest is non-zero. Scripts are enabled and the cursor shown for the
// loop; afterwards scripts are disabled and the cursor hidden again if it was hidden before.
void main_game_loop() {
    const bool was_hidden = mouse_is_hidden();
    if (was_hidden) mouse_cursor_on();
    scr_reenable();
    g_in_game_loop = true;
    // The flag goes down also when the loop is left by an exception (a test
    // abandoning a run that never ends).
    struct LoopEnd {
        ~LoopEnd() { g_in_game_loop = false; }
    } loop_end;
    while (QuitRequest == 0) {
        int32_t code = input_get_event();
        game_handle_input(code, 0);
        scr_process_requests();
        map_process_transition();
        // Tested after input, scripts and map change, so a death caused by one of them ends the
        // game in the same pass.
        if (obj_dude != nullptr && (obj_dude->data.critter.results & kDeadOrUnconscious) != 0) {
            endgameSetupDeathEnding(0);
            g_died = true;
            QuitRequest = 2;
            break;
        }
        // The second test avoids a last idle wait when this pass has asked to quit.
        if (code == -1 && QuitRequest == 0) input_idle_wait(kInputIdleFrameMs);
    }
    g_in_game_loop = false;
    scr_disable();
    if (was_hidden) mouse_cursor_off();
}

// Shows the death picture with its subtitle and narration until a key, the end of the speech or,
// without speech, three seconds. If the window or the picture is not available, only the cursor
// and cycling are put back.
void ShowDeath() {
    art_purge_cache();
    cycle_disable();
    gmouse_set_cursor(kCursorMap);
    const bool was_hidden = mouse_is_hidden();
    if (was_hidden) mouse_cursor_on();

    const int32_t window = win_add(0, 0, kScreenWidth, kScreenHeight, 0, kWindowOnTop);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
    if (window != -1) {
        pixels = art_lock_first_frame(interface_fid(kArtDeath), &handle, &width, &height);
        if (pixels == nullptr) win_remove(window);
    }
    if (window != -1 && pixels != nullptr) {
        while ((mouse_button_flags() & kAnyMouseButton) != 0) input_get_event();
        // With the mouse buttons released, old keys and queued codes are dropped, so input from
        // the last moments of the game does not dismiss the picture at once.
        kb_reset_state();
        input_clear_queue();
        copy_frame_to_window(window, pixels, width, height);
        art_unlock_handle(handle);
        draw_death_subtitle(window, endgameGetDeathEndingFileName());

        win_refresh(window);
        color_read_table_file("art\\intrface\\death.pal");
        palette_fade(color_loaded_palette());

        // The death ending's narration; without it the picture stays for a
        // time limit.
        const char* narration = endgameGetDeathEndingFileName();
        // Must be cleared before the speech starts, or the end of an earlier narration would close
        // the picture immediately.
        g_death_speech_done = false;
        gsound_speech_callback_set([](void*, int) { main_death_speech_done(); });
        // True only if the speech was both loaded and started; the second call is not made when
        // loading fails.
        const bool speaking =
            gsound_speech_play(narration, kGsoundLoadOnly, kGsoundStreamed, kGsoundOnce) == 0 &&
            gsound_speech_play_preloaded() == 0;
        const uint32_t start = time_now();
        bool keyed = false;
        for (;;) {
            const int32_t code = input_get_event();
            if (code != -1) {
                keyed = true;
                break;
            }
            // While the speech plays there is no time limit: only the callback or an input code
            // ends the wait.
            if (g_death_speech_done || (!speaking && time_elapsed_since(start) >= kDeathWaitMs)) {
                break;
            }
            input_idle_wait(kInputIdleFrameMs);
        }
        gsound_speech_callback_set(nullptr);
        gsound_speech_stop();
        while ((mouse_button_flags() & kAnyMouseButton) != 0) input_get_event();
        // If nobody cut the ending short, the picture stays another half second.
        if (!keyed) time_wait_with_input(500);

        // The window is removed while the screen is black. The palette stays dark until
        // main_menu_show fades the menu in with the table read here.
        palette_fade(palette_black());
        color_read_table_file("color.pal");
        win_remove(window);
    }
    if (was_hidden) mouse_cursor_off();
    gmouse_set_cursor(kCursorArrow);
    cycle_enable();
}

const char* main_start_map_name() {
    char* name = nullptr;
    // A missing or empty setting falls back to the built-in map name.
    if (config_get_string(&game_config, "system", "start_map", &name) && name != nullptr &&
        name[0] != '\0') {
        return name;
    }
    return kStartMapName;
}

// Builds the menu in a hidden window; calling it again while the menu exists returns 0 and changes
// nothing. Each failure takes down what was built so far and returns -1.
int main_menu_create() {
    if (g_menu_created) return 0;
    color_read_table_file("color.pal");
    g_menu_window = win_add(0, 0, kScreenWidth, kScreenHeight, 0, kWindowOnTop | kWindowHidden);
    if (g_menu_window == -1) {
        main_menu_destroy();
        return -1;
    }
    g_menu_created = true;

    CacheEntry* background = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        art_lock_first_frame(interface_fid(kArtMenuBackground), &background, &width, &height);
    if (pixels == nullptr) {
        main_menu_destroy();
        return -1;
    }
    copy_frame_to_window(g_menu_window, pixels, width, height);
    art_unlock_handle(background);

    // Put back on each way out from here on, including the failures.
    const int previous_font = font_get_current();
    font_select(100);
    const int32_t colour = color_rgb555_to_index(kMenuTextColour);
    const char* footer = nullptr;
    if (misc_message(20, &footer)) {
        win_print_text(g_menu_window, footer, 0, 15, 460,
                       colour | kWindowTextNoFill | kWindowTextCutWidth);
    }
    char version[32];
    version_get_text(version);
    // Right-aligned to column 615: a text 60 pixels wide starts at 555.
    win_print_text(g_menu_window, version, 0, 615 - font_string_width(version), 460,
                   colour | kWindowTextNoFill | kWindowTextCutWidth);

    int up_width = 0;
    int up_height = 0;
    int down_width = 0;
    int down_height = 0;
    g_button_up = art_lock_first_frame(interface_fid(kArtMenuButtonUp), &g_button_up_handle,
                                       &up_width, &up_height);
    g_button_down = art_lock_first_frame(interface_fid(kArtMenuButtonDown), &g_button_down_handle,
                                         &down_width, &down_height);
    // The buttons are the size of their images, both read as blocks of that
    // size: the two must agree.
    if (g_button_up == nullptr || g_button_down == nullptr || up_width != down_width ||
        up_height != down_height) {
        if (g_button_up != nullptr && g_button_down != nullptr) {
            debug_printf("main_menu_create: the menu button images differ in size\n");
        }
        font_select(previous_font);
        main_menu_destroy();
        return -1;
    }
    for (int n = 0; n < kMenuButtons; ++n) {
        // Rows are 41 pixels apart, from 19 for the first button to 224 for the last.
        g_menu_buttons[n] = win_add_button(g_menu_window, 30, 19 + 41 * n, up_width, up_height,
                                           -1, -1, kMenuButtonPress, kMenuLetters[n],
                                           g_button_up, g_button_down, nullptr,
                                           kButtonTransparent);
        // Buttons not yet made are still -1, so main_menu_destroy removes only those that exist.
        if (g_menu_buttons[n] == -1) {
            font_select(previous_font);
            main_menu_destroy();
            return -1;
        }
        win_set_button_mask(g_menu_buttons[n], g_button_up);
    }

    font_select(104);
    unsigned char* buffer = win_get_buf(g_menu_window);
    for (int n = 0; n < kMenuButtons; ++n) {
        const char* label = nullptr;
        // A missing label leaves the button without text but still working.
        if (!misc_message(9 + n, &label)) continue;
        // Centred on column 126: a label 100 pixels wide runs from 76 to 175.
        const int x = 126 - font_string_width(label) / 2;
        const int y = 20 + 41 * n;
        // The text is written straight into the window buffer, so a label that would start or end
        // outside the row is left out.
        if (x < 0 || x + font_string_width(label) > kScreenWidth) continue;
        font_draw(buffer + static_cast<size_t>(y) * kScreenWidth + x, label, kScreenWidth - x,
                  kScreenWidth, colour);
    }
    font_select(previous_font);
    // Lets the first main_menu_show act, as it ignores a menu that is not marked hidden.
    g_menu_hidden = true;
    return 0;
}

// Takes down a complete or partly built menu, and does nothing when there is none. The buttons go
// first, then the locks on their images, then the window, and the variables are reset so that
// main_menu_create can start over.
void main_menu_destroy() {
    if (!g_menu_created && g_menu_window == -1) return;
    for (int32_t& button : g_menu_buttons) {
        if (button != -1) win_remove_button(button);
        button = -1;
    }
    if (g_button_down_handle != nullptr) art_unlock_handle(g_button_down_handle);
    if (g_button_up_handle != nullptr) art_unlock_handle(g_button_up_handle);
    g_button_down_handle = g_button_up_handle = nullptr;
    g_button_down = g_button_up = nullptr;
    if (g_menu_window != -1) win_remove(g_menu_window);
    g_menu_window = -1;
    g_menu_created = false;
}

// With a fade, the screen is black before the window disappears and stays so; whoever draws next
// has to fade the palette back in.
void main_menu_hide(bool fade) {
    if (!g_menu_created || g_menu_hidden) return;
    soundContinueAll();
    if (fade) {
        palette_fade(palette_black());
        soundContinueAll();
    }
    win_set_hidden(g_menu_window);
    g_menu_hidden = true;
}

void main_menu_show(bool fade) {
    if (!g_menu_created || !g_menu_hidden) return;
    // The window is raised before the fade, so after a fade to black the menu appears with the
    // colours.
    win_show_and_raise(g_menu_window);
    if (fade) {
        color_read_table_file("color.pal");
        palette_fade(color_loaded_palette());
    }
    g_menu_hidden = false;
}

// A search that finds no files is still a success with a count of 0; -1 means a null argument. The
// list must be given back with selfrun_free_list.
int selfrun_get_list(char*** names, int32_t* count) {
    if (names == nullptr || count == nullptr) return -1;
    *count = db_get_file_list("selfrun\\*.sdf", names);
    return 0;
}

int selfrun_free_list(char*** names) {
    if (names == nullptr) return -1;
    db_free_file_list(names, 0);
    return 0;
}

void main_death_speech_done() { g_death_speech_done = true; }

// Blanks each colon and the one character before it, in place and without changing the length:
// "1:One 2:Two" becomes "  One   Two". A text that begins with a colon is left as it is.
void main_death_subtitle_clean(char* text) {
    if (text == nullptr || text[0] == ':') return;
    for (size_t i = 1; text[i] != '\0'; ++i) {
        if (text[i] == ':') text[i - 1] = text[i] = ' ';
    }
}

int32_t main_menu_window() { return g_menu_window; }

// Gives -1 for a number outside 0 to 5 and also for a button that does not exist at the moment.
int32_t main_menu_button(int n) { return n >= 0 && n < kMenuButtons ? g_menu_buttons[n] : -1; }

bool main_menu_is_shown() { return g_menu_created && !g_menu_hidden; }

int32_t main_selfrun_count() { return g_selfrun_count; }

bool main_game_loop_is_running() { return g_in_game_loop; }
