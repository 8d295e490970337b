/*
 * Brings the game's subsystems up in a fixed order, resets them for a new game or a load, and
 * shuts them down at the end. Between those points each input code goes to game_handle_input,
 * which starts the matching screen, sound, scroll or player action. The code also keeps the
 * current mode, the lock on the interface and the array of global script variables, which start-up
 * loads from a text file and each reset loads again. Messages for the player come from one shared
 * list, so whatever shows them relies on start-up having filled it. The splash and help pictures
 * go through a black palette, so that pixels do not appear in the wrong colours.
 */
#include "game/game.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>

#include "game/dialog.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/display.h"
#include "game/loadsave.h"
#include "game/loadsave_screen.h"
#include "game/main.h"
#include "game/options.h"
#include "platform/app/entry.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/movie/movie.h"
#include "platform/movie/moviefx.h"
#include "platform/text/font_aaf.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/action.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/gdialog.h"
#include "screens/automap.h"
#include "screens/tbx.h"
#include "screens/editor.h"
#include "screens/endgame.h"
#include "screens/inven.h"
#include "screens/inven_screen.h"
#include "screens/skilldex.h"
#include "screens/worldmap_save.h"
#include "screens/worldmap_travel.h"
#include "script/scripts.h"
#include "platform/video/video.h"
#include "world/anim.h"
#include "world/cycle.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

// Holds the texts of game\misc.msg from the end of game_init until game_exit. The code here looks
// texts up by number and shows nothing when the number is not found.
MessageList misc_message_list;

namespace {

constexpr const char* kGlobalVarsFile = "data\\cellar7.gam";
constexpr const char* kGlobalVarsMarker = "GAME_GLOBAL_VARS:";
// Sixteen characters cover GAME_GLOBAL_VARS without its colon, so a heading line matches with or
// without one. The same length is applied to whatever marker a caller of game_load_var_file
// passes.
constexpr int kMarkerCompare = 16;
constexpr int kVarLineSize = 258;  // 257 characters and the terminator

constexpr int kSplashWidth = 640;
constexpr int kSplashHeight = 480;
constexpr int kSplashPaletteOffset = 10;
constexpr int kSplashPaletteSize = 768;
constexpr int kSplashPixels = kSplashWidth * kSplashHeight;
constexpr int kSplashFiles = 10;

constexpr int32_t kScreendumpKey = 390;

constexpr int kHelpWidth = 640;
constexpr int kHelpHeight = 480;
constexpr int kArtHelpScreen = 297;
constexpr int32_t kAnyMouseButton = 0x1 | 0x2 | 0x4 | 0x8;
// Sixteen steps from 0 reach 32752; a seventeenth is cut to the maximum of 32767.
constexpr int kVolumeStep = 2047;
constexpr int kMaxVolume = 0x7FFF;

// Changes in two stages: game_request_mode stores a requested value and game_commit_mode turns it
// into the mode itself.
int32_t g_game_mode = kGameModeNormal;
// A flag, not a counter: one game_ui_enable ends the lock however many times game_ui_disable was
// called.
bool g_ui_disabled = false;
int g_mapper = 0;

// Must match the length of g_globals, because the range checks in the get and set functions rest
// on it alone.
int32_t g_global_count = 0;
// Owned here: a block from mem_realloc that game_load_var_file replaces and free_globals releases.
// Null until the first load.
int32_t* g_globals = nullptr;
// Variables files found missing (a map without one).
OsPathMisses var_files_missing;

const char* const kMasterMissing =
    "Could not find the master datafile. Please make sure the VANTREL CD is in the drive and "
    "that you are running VANTREL from the directory you installed it to.";
const char* const kCritterMissing =
    "Could not find the critter datafile. Please make sure the VANTREL CD is in the drive and "
    "that you are running VANTREL from the directory you installed it to.";

// A configuration text, null when missing or empty.
char* config_text(const char* section, const char* key) {
    // An empty entry counts as missing, so callers need only one null test. They use the text
    // straight away and do not free it.
    char* value = nullptr;
    if (!config_get_string(&game_config, section, key, &value)) return nullptr;
    if (value == nullptr || *value == '\0') return nullptr;
    return value;
}

// Asks the operating system and not the opened data files, so a plain name such as patch000.dat is
// looked for in the working directory.
bool file_exists(const char* name) {
    struct stat info;
    return ::stat(name, &info) == 0;
}

// The comparison ignores case. A missing language, or one not listed here, leaves the layout as it
// was.
void select_keyboard_layout() {
    const char* language = config_text("system", "language");
    if (language == nullptr) return;
    if (strcasecmp(language, "french") == 0) {
        kb_select_layout(1);
    } else if (strcasecmp(language, "german") == 0) {
        kb_select_layout(2);
    } else if (strcasecmp(language, "italian") == 0) {
        kb_select_layout(3);
    } else if (strcasecmp(language, "spanish") == 0) {
        kb_select_layout(4);
    }
}

// Clears the count together with the pointer, so a later game_get_global_var fails its range check
// and returns 0 instead of reading freed memory.
void free_globals() {
    if (g_globals != nullptr) mem_free(g_globals);
    g_globals = nullptr;
    g_global_count = 0;
}

// The decimal value after the first '=' of a line (blanks allowed before it),
// saturated to 32 bits; 0 without '='.
int32_t var_line_value(const char* line) {
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return 0;
    const char* p = equals + 1;
    while (*p == ' ' || *p == '\t') ++p;
    // The sign is kept apart and applied after the digits, so that the lower limit, one further
    // from zero than the upper, can be reached.
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Capping at 2147483648 after each digit keeps the next multiplication far inside 64 bits,
        // however long the number is. That cap is also the size of the lowest 32-bit value:
        // -3000000000 is held at 2147483648 and negated to -2147483648, while 3000000000 ends at
        // 2147483647 through the later check.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// A start-up step that failed: its "Failed on" line (ending as given), and
// a box that names the step and the data files the game is read from.
int start_step_failed(const char* step, const char* line_end = "\n") {
    debug_printf("Failed on %s%s", step, line_end);
    const char* master = config_text("system", "master_dat");
    const char* critter = config_text("system", "critter_dat");
    char text[600];
    // A text longer than the buffer is cut, not overrun, which matters because the two file names
    // come from the configuration.
    std::snprintf(text, sizeof text,
                  "The game could not start: %s failed. A file of the game data (%s, %s) is "
                  "missing or damaged.",
                  step, master != nullptr ? master : "none", critter != nullptr ? critter : "none");
    win_show_error(text);
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- start-up, reset, exit

int game_init(const char* title, int mapper, int font, int video_flags, int argc, char** argv) {
    // The order counts: the configuration names the data files, the data files hold the pictures
    // and texts, and the window and palette must be ready before the splash. Move a step only
    // after checking what it reads.
    if (game_mem_init() == -1) return -1;
    gconfig_init(argc, argv);
    g_mapper = mapper;

    const char* master = config_text("system", "master_dat");
    const char* master_patches = config_text("system", "master_patches");
    if (db_init(master, nullptr, master_patches, 1) == -1) {
        win_show_error(kMasterMissing);
        gconfig_exit(false);
        return -1;
    }
    const char* critter = config_text("system", "critter_dat");
    const char* critter_patches = config_text("system", "critter_patches");
    if (db_init(critter, nullptr, critter_patches, 1) == -1) {
        win_show_error(kCritterMissing);
        gconfig_exit(false);
        return -1;
    }
    // Tries patch000.dat to patch999.dat in rising order. Each number is tested by itself, so gaps
    // do not end the search, and a patch that fails to open does not stop the start.
    for (int n = 0; n < 1000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "patch%03d.dat", n);
        if (file_exists(name)) db_init(name, nullptr, nullptr, 1);
    }

    win_set_title(title);
    window_start(1, video_flags);
    palette_init();
    select_keyboard_layout();
    // Skipped when mapper is nonzero. It has to follow window_start and palette_init, since it
    // fades the palette and copies pixels to the screen.
    if (mapper == 0) game_splash();

    font_aaf_init();
    font_add_manager(&font_aaf_manager);
    font_select(font);

    input_set_screendump_key(kScreendumpKey, game_screendump);
    input_set_pause_key(-1, nullptr);

    tile_redraw_off();

    roll_init();
    message_badwords_init();
    skill_init();
    stat_init();

    // From here on, a step whose result is checked ends the start with a box that names it; the
    // steps called without a check cannot stop it.
    if (partyMember_init() != 0) return start_step_failed("partyMember_init");

    perk_init();
    trait_init();
    item_init();
    queue_init();
    critter_init();
    // Without its packets (logged) the AI has none to give: the game still
    // starts.
    ai_init();
    inven_reset_dude();

    // Sound is optional: a failure is only logged, and the start goes on.
    if (gsound_init() != 0) debug_printf("Sound initialization failed.\n");
    debug_printf(">gsound_init\t");

    initMovie();
    debug_printf(">initMovie\t\t");

    if (gmovie_init() != 0) return start_step_failed("gmovie_init");
    debug_printf(">gmovie_init\t");

    if (moviefx_init() != 0) return start_step_failed("moviefx_init");
    debug_printf(">moviefx_init\t");

    if (iso_init() != 0) return start_step_failed("iso_init");
    debug_printf(">iso_init\t");

    if (gmouse_init() != 0) return start_step_failed("gmouse_init");
    debug_printf(">gmouse_init\t");

    if (proto_init() != 0) return start_step_failed("proto_init");
    debug_printf(">proto_init\t");

    anim_init();
    debug_printf(">anim_init\t");

    if (scr_init() != 0) return start_step_failed("scr_init");
    debug_printf(">scr_init\t");

    // Until this load the variable count is 0 and every index is out of range. The step fails only
    // when the file cannot be opened; a file without the marker line passes and gives no
    // variables.
    if (game_load_info() != 0) return start_step_failed("game_load_info");
    debug_printf(">game_load_info\t");

    if (scr_game_init() != 0) return start_step_failed("scr_game_init");
    debug_printf(">scr_game_init\t");

    if (wmWorldMap_init() != 0) return start_step_failed("wmWorldMap_init");
    debug_printf(">wmWorldMap_init\t");

    CharEditInit();
    debug_printf(">CharEditInit\t");
    debug_printf(">tbx_init\t\t");

    InitLoadSave();
    ClearTempMapFiles();
    debug_printf(">InitLoadSave\t");
    debug_printf(">gdialog_init\t");

    if (combat_init() != 0) return start_step_failed("combat_init");
    debug_printf(">combat_init\t");

    if (automap_init() != 0) return start_step_failed("automap_init");
    debug_printf(">automap_init\t");

    // The list must be initialised before message_load fills it; game_exit releases it.
    if (!message_init(&misc_message_list)) return start_step_failed("message_init");
    debug_printf(">message_init\t");

    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "misc.msg");
    if (!message_load(&misc_message_list, path)) return start_step_failed("message_load");
    debug_printf(">message_load\t");

    if (scr_disable() != 0) return start_step_failed("scr_disable");
    debug_printf(">scr_disable\t");
    if (init_options_menu() != 0) return start_step_failed("init_options_menu");
    debug_printf(">init_options_menu\n");

    // The empty line ending leaves this one failure message without a line break in the log.
    if (endgameDeathEndingInit() != 0) return start_step_failed("endgameDeathEndingInit", "");
    debug_printf(">endgameDeathEndingInit\n");
    return 0;
}

// Puts the running subsystems back to their starting state without closing the window, the data
// files or the configuration. The result is that of init_options_menu; the other steps' results
// are not looked at.
int game_reset() {
    tile_redraw_off();
    skill_reset();
    stat_reset();
    perk_reset();
    trait_reset();
    queue_clear();
    anim_reset();
    ClearTempMapFiles();
    critter_reset();
    inven_reset_dude();
    gsound_reset();
    stopMovie();
    moviefx_exit();
    gmovie_reset();
    iso_new_game_reset();
    gmouse_reset();
    proto_reset();
    scr_game_reset();
    // Reads the starting values from the file again and frees the old block, so a pointer kept
    // from game_global_vars is no longer valid after a reset.
    game_load_var_file(kGlobalVarsFile, kGlobalVarsMarker, &g_global_count, &g_globals);
    scr_reset();
    wmWorldMap_reset();
    partyMember_reset();
    CharEditInit();
    ClearTempSaveFiles();
    gdialogStopSpeech();
    combat_clear_state();
    // A request left over from the last game would end the new game's waits at once, for instance
    // the key loop of the help screen.
    QuitRequest = 0;
    // A dialogue requested in the last game's final pass names an object of
    // that game: the new game starts without it.
    if (g_game_mode == kGameModeDialogueRequested) g_game_mode = kGameModeNormal;
    // A load puts the slot's automap database in place of the working one
    // right after this reset, and a load that fails resets the game again, so
    // a fresh database is written only for a new game.
    if (IsResettingForLoad()) {
        // Only the flags are cleared here; the database is left to the load.
        automap_flags = 0;
    } else {
        automap_init();
    }
    return init_options_menu();
}

// The last four calls undo the first layers of game_init in exact reverse: fonts, window, data
// files, configuration. The subsystems built on those layers are closed before them.
void game_exit() {
    debug_printf("\nGame Exit\n");
    tile_redraw_off();
    message_exit(&misc_message_list);
    combat_shutdown();
    gdialogStopSpeech();
    scr_game_exit();
    free_globals();
    scr_exit();
    anim_exit();
    proto_exit();
    gmouse_exit();
    iso_shutdown();
    moviefx_exit();
    exitMovie();
    gsound_exit();
    ai_exit();
    critter_exit();
    item_exit();
    queue_clear();
    perk_exit();
    stat_exit();
    skill_exit();
    trait_exit();
    message_badwords_exit();
    automap_exit();
    wmWorldMap_exit();
    partyMember_exit();
    endgameDeathEndingExit();
    roll_exit();
    font_aaf_exit();
    window_exit();
    db_exit();
    gconfig_exit(true);
}

// ---------------------------------------------------------------- game mode and interface

int game_get_mode() { return g_game_mode; }

// Turns a plain mode into its requested form, so that the change waits for game_commit_mode; other
// values are stored as given. A second request before the commit replaces the first. Returns 0, or
// -1 when refused.
int game_request_mode(int mode) {
    if (mode == kGameModeNormal) {
        mode = kGameModeNormalRequested;
    } else if (mode == kGameModeAfterDialogue) {
        mode = kGameModeAfterDialogueRequested;
    } else if (mode == kGameModeDialogue) {
        mode = kGameModeDialogueRequested;
    }
    // A dialogue cannot be requested from inside a dialogue; the mode then stays as it is. The
    // test comes after the translation above, so it catches both the plain and the requested form.
    if (g_game_mode == kGameModeDialogue && mode == kGameModeDialogueRequested) return -1;
    g_game_mode = mode;
    return 0;
}

// Completes a waiting request and does nothing when there is none, so it may be called repeatedly.
void game_commit_mode() {
    if (g_game_mode == kGameModeNormalRequested) {
        g_game_mode = kGameModeNormal;
    } else if (g_game_mode == kGameModeAfterDialogueRequested) {
        g_game_mode = kGameModeAfterDialogue;
    } else if (g_game_mode == kGameModeDialogueRequested) {
        g_game_mode = kGameModeDialogue;
    }
}

// When the interface is already locked the call returns at once, so the keep_scrolling value of
// the first call stays in force until game_ui_enable.
void game_ui_disable(int keep_scrolling) {
    if (g_ui_disabled) return;
    gmouse_hex_cursor_hide();
    gmouse_disable(keep_scrolling);
    kb_suspend();
    intface_disable();
    g_ui_disabled = true;
}

// Undoes game_ui_disable in the reverse order, and does nothing when no lock is set.
void game_ui_enable() {
    if (!g_ui_disabled) return;
    intface_enable();
    kb_resume();
    kb_reset_state();
    gmouse_enable();
    gmouse_hex_cursor_show();
    g_ui_disabled = false;
}

bool game_ui_is_disabled() { return g_ui_disabled; }

// ---------------------------------------------------------------- keys

// A skilldex answer: button 1 toggles sneaking, buttons 2..8 put the mouse
// into their skill's use mode.
static void game_use_skilldex_choice(int choice) {
    // Indexed by button minus 2: button 2 gives mode 6, button 5 gives mode 4 and button 8 gives
    // mode 10. The range check on choice keeps the index within the seven entries.
    static constexpr int kModes[] = {6, 7, 8, 4, 5, 9, 10};
    if (choice == -1) {
        debug_printf("\n ** Error calling skilldex_select()! ** \n");
    } else if (choice == 1) {
        action_toggle_sneak(SKILL_SNEAK);
    } else if (choice >= 2 && choice <= 8) {
        gmouse_set_cursor(23);
        gmouse_set_mode(kModes[choice - 2]);
    }
}

// The wrist computer (p; z opens it on its rest page); refused in combat.
static void game_open_wrist_computer(int code, int in_combat) {
    // Instead of opening, combat plays another sound and shows message 7 in a box; without that
    // message only the sound remains.
    if (in_combat) {
        gsound_play_sfx_file("iisxxxx1");
        MessageListItem item;
        item.number = 7;
        if (message_search(&misc_message_list, &item)) {
            const int colour = color_rgb555_to_index(0x7E48);
            dialog_out(item.text, nullptr, 0, 192, 116, colour, nullptr, colour, 0);
        }
        return;
    }
    gsound_play_sfx_file("ib1p1xx1");
    tbx_open(code == 'z' || code == 'Z' ? 1 : 0);
}

// The build line: the version text, then the build stamp.
static void game_print_version() {
    gsound_play_sfx_file("ib1p1xx1");
    char version[64] = {};
    version_get_text(version);
    display_print(version);
    display_print("Dec 11 1998 16:54:30");
}

// Turns the player one facing (clockwise or not) as an animation sequence.
static void game_rotate_player(bool clockwise) {
    // A nonzero result from anim_begin means that no sequence was opened, so nothing may be
    // registered and anim_end must not be called.
    if (obj_dude == nullptr || anim_begin(0) != 0) return;
    if (clockwise) {
        anim_reg_rotate_clockwise(obj_dude);
    } else {
        anim_reg_rotate_counter_clockwise(obj_dude);
    }
    anim_end();
}

// The date line: month name, day/year and the time of day. The month names
// come from the editor's messages, loaded only for this line.
static void game_print_date() {
    gsound_play_sfx_file("ib1p1xx1");
    int month = 0;
    int day = 0;
    int year = 0;
    scr_time_date(&month, &day, &year);
    MessageList names;
    if (!message_init(&names)) return;
    if (message_load(&names, "game\\editor.msg")) {
        MessageListItem item;
        // Month 1 reads message 500 and month 12 reads message 511.
        item.number = 499 + month;
        if (message_search(&names, &item)) {
            char line[260];
            std::snprintf(line, sizeof line, "%s: %d/%d %s", item.text, day, year,
                          scr_time_string());
            display_print(line);
        }
    }
    // Reached whether or not the file or the month's message was found, so the temporary list is
    // released on each path after its set-up.
    message_exit(&names);
}

// The help screen (F1): a full-screen picture in its own palette until a key
// or a click, the map's background work and colour cycling paused meanwhile.
static void game_help_screen() {
    gsound_play_sfx_file("ib1p1xx1");
    // Both this state and the cycling state are remembered, so that leaving the screen restarts
    // only what was running before it opened.
    const bool was_running = map_pause_background();
    gmouse_hex_cursor_hide();
    gmouse_set_cursor(kCursorMap);
    const bool cycling = cycle_is_enabled();
    cycle_disable();
    // Created hidden, so that the picture can be copied in before the window is seen. If the
    // window or the picture is missing, the code falls through to the restoring steps at the end.
    const int32_t window = win_add(0, 0, kHelpWidth, kHelpHeight, 0, kWindowOnTop | kWindowHidden);
    if (window != -1) {
        uint8_t* buffer = win_get_buf(window);
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        const unsigned char* pixels =
            buffer != nullptr
                ? art_lock_first_frame(art_fid_make(kArtInterface, kArtHelpScreen, 0, 0, 0),
                                       &handle, &width, &height)
                : nullptr;
        if (pixels != nullptr) {
            // Black comes first: the picture's pixels are meant for its own palette and would show
            // in the map's colours if the window were raised now.
            palette_switch(palette_black());
            // The picture's size is data: copy what fits.
            const int w = std::min(width, kHelpWidth);
            const int h = std::min(height, kHelpHeight);
            for (int y = 0; y < h; ++y) {
                // The two sides have different row lengths. For a picture 800 wide, row 2 is read
                // from offset 1600 and written at offset 1280, and 640 bytes are copied.
                std::memcpy(buffer + static_cast<size_t>(y) * kHelpWidth,
                            pixels + static_cast<size_t>(y) * width, static_cast<size_t>(w));
            }
            art_unlock_handle(handle);
            win_show_and_raise(window);
            color_read_table_file("art\\intrface\\helpscrn.pal");
            palette_switch(color_loaded_palette());
            while (input_get_event() == -1 && QuitRequest == 0) input_idle_wait(kInputIdleFrameMs);
            // Waits until the buttons are released, so that the click which closed the screen is
            // not still held down when the map gets control back.
            while ((mouse_button_flags() & kAnyMouseButton) != 0) {
                if (input_get_event() == -1) input_idle_wait(kInputIdleFrameMs);
            }
            // Black again before the window goes, so that the map beneath is not shown in the help
            // picture's colours.
            palette_switch(palette_black());
        }
        win_remove(window);
    }
    // Runs on every path, since the loaded colour table may be that of the help picture.
    color_read_table_file("color.pal");
    palette_switch(color_loaded_palette());
    if (cycling) cycle_enable();
    gmouse_hex_cursor_show();
    if (was_running) map_resume_background();
}

// F2 and F3: the master volume one step down or up, within 0..0x7FFF.
static void game_step_master_volume(int step) {
    // Clamping the sum lets a step near either end land on the limit: 15 less one step gives 0,
    // not a negative volume.
    const int volume = std::clamp(gsound_master_volume_get() + step, 0, kMaxVolume);
    gsound_master_volume_set(volume);
}

// Home: the view on the player, on the player's elevation.
static void game_center_on_player() {
    if (obj_dude == nullptr) return;
    // The elevation is changed first, so that the centring that follows works on the level the
    // player stands on.
    if (obj_dude->elevation != map_elevation) map_set_elevation(obj_dude->elevation);
    if (g_mapper != 0) {
        tile_set_center(obj_dude->tile, kTileCenterRedraw);
    } else {
        tile_scroll_center_to(obj_dude->tile, kTileScrollRedraw);
    }
}

// Takes one code from the input loop and returns 0 in every case; quitting is signalled through
// QuitRequest. Many keys act only while the interface bar is enabled, but saving, loading,
// quitting, volume and scrolling do not ask for that.
int game_handle_input(int code, int in_combat) {
    // Comes before the test for no input, so a requested dialogue starts even on a pass without a
    // key.
    if (g_game_mode == kGameModeDialogueRequested) gdialogEnterPending();
    if (code == -1) return 0;
    // The code for mouse activity: the position and buttons are read now and passed on. It is
    // handled ahead of the scrolling test, so the mouse is still served while the view scrolls.
    if (code == -2) {
        int32_t x = 0;
        int32_t y = 0;
        mouse_read_position(&x, &y);
        gmouse_handle_event(x, y, mouse_button_flags());
        return 0;
    }
    // Key codes that arrive during mouse scrolling are dropped, not kept for later.
    if (gmouse_is_scrolling()) return 0;
    switch (code) {
        case kInterfaceItemCode:
            if (intface_is_enabled()) intface_use_item();
            break;
        case 315:  // F1
            game_help_screen();
            break;
        case 316:  // F2
            game_step_master_volume(-kVolumeStep);
            break;
        case 317:  // F3
            game_step_master_volume(kVolumeStep);
            break;
        case 327:  // Home
            game_center_on_player();
            break;
        case 328:  // Up
            map_scroll_view(0, -1);
            break;
        case 331:  // Left
            map_scroll_view(-1, 0);
            break;
        case 333:  // Right
            map_scroll_view(1, 0);
            break;
        case 336:  // Down
            map_scroll_view(0, 1);
            break;
        case 'a':
        case 'A':
            // The same key does nothing while combat is running, so a second combat cannot be
            // started inside the first.
            if (intface_is_enabled() && !combat_is_running()) combat_run(nullptr);
            break;
        case 'b':
        case 'B':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                intface_toggle_hand(1);
            }
            break;
        case 9:  // Tab: the automap
            if (intface_is_enabled() && !kb_key_down(56) && !kb_key_down(184)) {
                gsound_play_sfx_file("ib1p1xx1");
                automap_open(1, 0);
            }
            break;
        case 'm':
        case 'M':
            gmouse_cycle_mode();
            break;
        case 'n':
        case 'N':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                intface_toggle_item_action();
            }
            break;
        case 16:  // Ctrl+P
            gsound_play_sfx_file("ib1p1xx1");
            pause_window_run(false);
            break;
        case 'i':
        case 'I':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                inven_screen_player();
            }
            break;
        case 'p':
        case 'P':
        case 'z':
        case 'Z':
            if (intface_is_enabled()) game_open_wrist_computer(code, in_combat);
            break;
        case 'c':
        case 'C':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                // The map's background work stops while the character screen is open and restarts
                // only if it was running.
                const bool was_running = map_pause_background();
                CharEditRun(false);
                if (was_running) map_resume_background();
            }
            break;
        case 's':
        case 'S':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                game_use_skilldex_choice(skilldex_select());
            }
            break;
        // The number keys are the skilldex's buttons.
        case '1':
        case '!':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                gmouse_set_cursor(23);
                action_toggle_sneak(SKILL_SNEAK);
            }
            break;
        case '2':
        case '@':
        case '3':
        case '#':
        case '4':
        case '$':
        case '5':
        case '%':
        case '6':
        case '^':
        case '7':
        case '&':
        case '8':
        case '*': {
            static constexpr char kShifted[] = "@#$%^&*";
            const char* shifted = std::strchr(kShifted, code);
            // A shifted sign is found by its place in the list: '@' is at 0 and gives button 2,
            // '*' is at 6 and gives button 8. A digit is not in the list and gives its own value,
            // so '5' gives 5. The case labels keep out code 0, which strchr would match at the
            // terminator.
            const int choice = shifted != nullptr ? static_cast<int>(shifted - kShifted) + 2 : code - '0';
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                game_use_skilldex_choice(choice);
            }
            break;
        }
        case 17:   // Ctrl+Q
        case 24:   // Ctrl+X
        case 324:  // F10
            gsound_play_sfx_file("ib1p1xx1");
            game_quit_with_confirm();
            break;
        case 12:   // Ctrl+L
        case 319:  // F5
            gsound_play_sfx_file("ib1p1xx1");
            if (LoadGame(1) == -1) debug_printf("\n ** Error calling LoadGame()! **\n");
            break;
        case 19:   // Ctrl+S
        case 318:  // F4
            gsound_play_sfx_file("ib1p1xx1");
            if (SaveGame(1) == -1) debug_printf("\n ** Error calling SaveGame()! **\n");
            break;
        case 320:  // F6: quick save
        case 321:  // F7: quick load
        {
            gsound_play_sfx_file("ib1p1xx1");
            const bool save = code == 320;
            // Three outcomes are told apart: -1 is logged, 1 shows message 5 for a save or 4 for a
            // load, and other results pass silently.
            const int result = save ? SaveGame(2) : LoadGame(2);
            if (result == -1) {
                debug_printf(save ? "\n ** Error calling SaveGame()! **\n"
                                  : "\n ** Error calling LoadGame()! **\n");
            } else if (result == 1) {
                MessageListItem item;
                item.number = save ? 5 : 4;
                if (message_search(&misc_message_list, &item)) display_print(item.text);
            }
            break;
        }
        case 27:  // Esc
        case 'o':
        case 'O':
            if (intface_is_enabled()) {
                gsound_play_sfx_file("ib1p1xx1");
                options_menu_open();
            }
            break;
        case '+':
        case '=':
            brightness_increase();
            break;
        case '-':
        case '_':
            brightness_decrease();
            break;
        case 22:  // Ctrl+V
            game_print_version();
            break;
        case ',':
        case '<':
            game_rotate_player(false);
            break;
        case '.':
        case '>':
            game_rotate_player(true);
            break;
        case '/':
        case '?':
            game_print_date();
            break;
        default:
            break;
    }
    return 0;
}

// Returns the answer of the box, or -1 when its text was not found. The pointer and background
// state are saved first and restored on every path, whatever the answer.
int game_quit_with_confirm() {
    const bool was_running = map_pause_background();
    // The hex cursor is hidden, and later shown again, only if the map was running and the cursor
    // was visible.
    const bool hex_cursor = was_running && gmouse_hex_cursor_is_shown();
    if (hex_cursor) gmouse_hex_cursor_hide();
    const bool cursor_hidden = mouse_is_hidden();
    // A hidden pointer is switched on so that the box can be answered with the mouse, and switched
    // off again afterwards.
    if (cursor_hidden) mouse_cursor_on();
    const int cursor = gmouse_get_cursor();
    gmouse_set_cursor(kCursorArrow);
    int answer = -1;
    MessageListItem item;
    item.number = 0;
    if (message_search(&misc_message_list, &item)) {
        const int colour = color_rgb555_to_index(0x7E48);
        answer = dialog_out(item.text, nullptr, 0, 169, 117, colour, nullptr, colour,
                            kDialogYesNo);
        // Only a yes leaves: a box that could not be built (-1) keeps the game.
        if (answer == 1) QuitRequest = 2;
    }
    gmouse_set_cursor(cursor);
    if (cursor_hidden) mouse_cursor_off();
    if (hex_cursor) gmouse_hex_cursor_show();
    if (was_running) map_resume_background();
    return answer;
}

// ---------------------------------------------------------------- global variables

int game_load_info() {
    return game_load_var_file(kGlobalVarsFile, kGlobalVarsMarker, &g_global_count, &g_globals);
}

// Fills an array from the lines that follow the marker, in file order. Returns 0, also for a file
// with no values, or -1 when the file cannot be opened; the caller's old array and count are then
// left alone. On success the caller owns the new block.
int game_load_var_file(const char* path, const char* marker, int32_t* count, int32_t** array) {
    inven_reset_dude();
    // A map without a variables file is looked for at each of its loads.
    if (var_files_missing.known(path)) return -1;
    File* file = db_open(path, "rt");
    if (file == nullptr) {
        // Remembers the failure, so that the next request for this path returns before trying to
        // open it.
        var_files_missing.note(path);
        return -1;
    }
    // The old block is released only once the new file is open. From here on, a file without
    // marker or values leaves the caller with no variables.
    if (*count != 0) {
        if (*array != nullptr) mem_free(*array);
        *count = 0;
        *array = nullptr;
    }
    char line[kVarLineSize];
    // With a null marker the values start at the first line of the file.
    if (marker != nullptr) {
        bool found = false;
        while (db_gets(line, sizeof line, file) != nullptr) {
            if (std::strncmp(line, marker, kMarkerCompare) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            db_close(file);
            return 0;
        }
    }
    std::vector<int32_t> values;
    while (db_gets(line, sizeof line, file) != nullptr) {
        // Only empty lines and lines starting with // are passed over. Each other line takes the
        // next index, even one without '=', which counts as 0; adding or removing a line therefore
        // shifts the variables after it.
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '\0') continue;
        if (line[0] == '/' && line[1] == '/') continue;
        // The remark is cut off before the value is looked for, so an '=' inside it is not taken:
        // "A=5 ; B=7" gives 5, and "A ; B=7" gives 0.
        char* comment = std::strchr(line, ';');
        if (comment != nullptr) *comment = '\0';
        values.push_back(var_line_value(line));
    }
    db_close(file);
    if (values.empty()) return 0;
    // One block of the exact size, as the array has always been.
    auto* block = static_cast<int32_t*>(
        mem_realloc(nullptr, static_cast<int32_t>(sizeof(int32_t) * values.size())));
    // Running out of memory here ends the program; it is not reported to the caller.
    if (block == nullptr) std::exit(1);
    std::memcpy(block, values.data(), sizeof(int32_t) * values.size());
    *array = block;
    *count = static_cast<int32_t>(values.size());
    return 0;
}

// An index out of range is logged and reads as 0, which a caller cannot tell from a variable that
// holds 0.
int game_get_global_var(int n) {
    if (n < 0 || n >= g_global_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", n);
        return 0;
    }
    return g_globals[n];
}

// Returns -1 and changes nothing when the index is out of range; the array does not grow.
int game_set_global_var(int n, int value) {
    if (n < 0 || n >= g_global_count) {
        debug_printf("ERROR: attempt to reference global var out of range: %d", n);
        return -1;
    }
    g_globals[n] = value;
    return 0;
}

int32_t game_global_var_count() { return g_global_count; }

// Gives the live array, not a copy: writes through it change the variables without a range check.
// It is null before the first load, and the pointer must be fetched again after game_reset.
int32_t* game_global_vars() { return g_globals; }

// ---------------------------------------------------------------- screendump and splash

int32_t game_screendump(int32_t width, int32_t height, const uint8_t* pixels,
                        const uint8_t* palette) {
    // Installed by game_init as the handler of the screendump key. Message 3 reports success and 8
    // failure; a missing message does not change the returned result.
    const bool written = screendump_write_bmp(width, height, pixels, palette) == 0;
    MessageListItem item;
    item.number = written ? 3 : 8;
    if (message_search(&misc_message_list, &item)) display_print(item.text);
    return written ? 0 : -1;
}

void game_splash() {
    int n = 0;
    config_get_int(&game_config, "system", "splash", &n);
    // Also brings the stored counter round: after picture 9 the value 10 is saved, and the next
    // start turns it into 0.
    if (n < 0 || n >= kSplashFiles) n = 0;

    char folder[64];
    const char* language = config_text("system", "language");
    // The length limit keeps the folder within its buffer: 31 characters with the fixed parts make
    // 43, plus the terminator.
    if (language != nullptr && strcasecmp(language, "english") != 0 &&
        std::strlen(language) < 32) {
        std::snprintf(folder, sizeof folder, "art\\%s\\splash\\", language);
    } else {
        std::snprintf(folder, sizeof folder, "art\\splash\\");
    }

    File* file = nullptr;
    // Tries each number once, wrapping at the end: a start at 7 goes 7, 8, 9, 0 and on to 6. Gaps
    // in the set are thus passed over, and n is left at the picture found.
    for (int tries = 0; tries < kSplashFiles; ++tries) {
        char path[128];
        std::snprintf(path, sizeof path, "%ssplash%d.rix", folder, n);
        file = db_open(path, "rb");
        if (file != nullptr) break;
        ++n;
        if (n >= kSplashFiles) n = 0;
    }
    if (file == nullptr) return;

    auto* palette = static_cast<uint8_t*>(internal_malloc(kSplashPaletteSize));
    auto* pixels = static_cast<uint8_t*>(internal_malloc(kSplashPixels));
    // Either block may be the one that failed, so each is freed only if it was obtained.
    if (palette == nullptr || pixels == nullptr) {
        if (palette != nullptr) mem_free(palette);
        if (pixels != nullptr) mem_free(pixels);
        db_close(file);
        return;
    }
    palette_switch(palette_black());
    // The palette fills bytes 10 to 777 and the pixels follow directly, so a complete file has at
    // least 307978 bytes. A shorter one is not drawn.
    bool whole = db_seek(file, kSplashPaletteOffset, SEEK_SET) == 0 &&
                 db_read(palette, 1, kSplashPaletteSize, file) == kSplashPaletteSize &&
                 db_read(pixels, 1, kSplashPixels, file) == kSplashPixels;
    db_close(file);
    if (whole) {
        // Keeps each colour component within 0..63 whatever the file holds.
        for (int i = 0; i < kSplashPaletteSize; ++i) palette[i] &= 63;
        const VideoScreenProcs& screen = video_screen_procs();
        // The pixels are copied while the palette is still black, so the picture appears only
        // through the fade below.
        if (screen.window_blit != nullptr) {
            screen.window_blit(pixels, kSplashWidth, kSplashHeight, 0, 0, kSplashWidth,
                               kSplashHeight, 0, 0);
        }
        palette_fade(palette);
    }
    mem_free(palette);
    mem_free(pixels);
    // Stored even when the picture was too short to draw, so the next start moves on to another
    // one.
    config_set_int(&game_config, "system", "splash", n + 1);
}
