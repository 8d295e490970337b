// The wrist computer: a full-screen modal screen with four pages chosen by the
// buttons on its left (status with quests and Lorechips, the stored automap
// plans by area, the archive of story movies seen, the alarm clock for
// resting), the game date and clock at the top and an idle animation after two
// minutes without input. It opens only after story movie 3 was played.
#pragma once

#include <cstdint>
#include <vector>

// Codes a page procedure gets besides row numbers (1 and up; -1 no row).
constexpr int kTbxOpenPage = 1024;
constexpr int kTbxBack = 1025;
constexpr int kTbxNextPage = 1026;
constexpr int kTbxPreviousPage = 1027;

// A Lorechip of "data\lorechip.txt": listed while its global variable is not
// 0; title and first text line are tablix.msg numbers.
struct Lorechip {
    int32_t global_var = 0;
    int32_t title = 0;
    int32_t text_start = 0;
};

// A quest of "data\quests.txt": its place (map.msg number), description
// (quests.msg number), global variable, and the values from which it is
// shown and done.
struct QuestRecord {
    int32_t location = 0;
    int32_t description = 0;
    int32_t global_var = 0;
    int32_t display_threshold = 0;
    int32_t completed_threshold = 0;
};

// Runs the screen; rest mode 1 opens on the alarm page. 0 when closed (also
// when refused before story movie 3), -1 when it cannot be built.
int tbx_open(int rest_mode);

// The page procedures (codes above).
void tbx_status_page(int code);
void tbx_automaps_page(int code);
void tbx_archives_page(int code);
void tbx_alarm_page(int code);

// Reloads "game\quests.msg" and "data\quests.txt" (sorted by place): 0 / -1.
int tbx_load_quests();
// The quests and Lorechips read (for tests and the pages).
const std::vector<QuestRecord>& tbx_quests();
const std::vector<Lorechip>& tbx_lorechips();

// Rests hours and minutes (mode 0), until the player is healed (mode 12) or
// the party (mode 13): 1 when interrupted (Esc, a quit request, an event
// that asks to stop), else 0.
int tbx_rest(int hours, int minutes, int mode);

// The rest up to a target hour (8, 12 or 18; 0 for midnight) from a clock
// hhmm: hours and minutes to rest.
void tbx_rest_until(int clock, int target_hour, int* hours, int* minutes);

// How a rest is animated: frames of each part and minutes counted per frame
// of the hours part (20 frames a second over (total minutes / 1440) x 3.5 +
// 0.25 seconds, shared by the minutes and the hours part).
struct TbxRestPlan {
    int minute_frames = 0;
    int hour_frames = 0;
    int minutes_per_hour_frame = 0;
};
TbxRestPlan tbx_rest_plan(int hours, int minutes);

// The window's id while open, else -1; the page shown (0..4, -1 none).
int32_t tbx_window();
int tbx_current_page();
// Sets the idle animation's random source (numbers 0..32767).
void tbx_seed_idle(uint32_t seed);
// Runs the idle animation now (it also starts after 120 s without input).
void tbx_run_idle_animation();
// What the pages show, for tests: places and Lorechips listed on the status
// page, the Lorechip shown (-1 none) with its page and page count, the row
// buttons made, the line height, the automaps page's areas and plans.
struct TbxView {
    int places = 0;
    int lorechips = 0;
    int lorechip_shown = -1;
    int lorechip_page = 0;
    int lorechip_pages = 0;
    bool quest_list = false;
    int row_buttons = 0;
    int last_row_line = -1;
    bool back_button = false;
    int line_height = 0;
    int areas = 0;
    int plans = 0;
    int movies = 0;
    int rest_menu_length = 0;
};
TbxView tbx_view();
// The rest-minute counter (0 when the screen opens) and the exit flag an
// event that stops a rest sets.
int tbx_rest_minutes();
void tbx_set_rest_minutes(int minutes);
bool tbx_exit_requested();
