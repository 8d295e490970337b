// The script tick, the game clock and calendar, and script timer events.
#include <climits>
#include <cstdio>

#include "game/game.h"
#include "game/gmovie.h"
#include "game/main.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "rules/combat.h"
#include "script/interpreter.h"
#include "script/obj_ref.h"
#include "rules/critter.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "world/door.h"
#include "world/map.h"
#include "world/object.h"
#include "world/queue.h"
#include "world/tile.h"
#include "screens/endgame.h"
#include "screens/gdialog.h"
#include "screens/worldmap_query.h"
#include "platform/ui/window_manager.h"

namespace {

// The clock counts ten ticks to a second, so a minute is 600 ticks. A year is a plain 365 days,
// with no leap days.
constexpr int32_t kTicksPerMinute = 600;
constexpr int32_t kTicksPerHour = 36000;
constexpr int32_t kTicksPerDay = 864000;
constexpr int32_t kTicksPerYear = 315360000;
constexpr uint32_t kLastYear = 13;
constexpr int kDeathEndingTimeRanOut = 2;
constexpr uint32_t kMapUpdateMs = 30000;
constexpr uint32_t kGameTickMs = 100;

// The story's timed movies and the globals they read.
constexpr int kGvarGameOver = 7;
constexpr int kGvarWaterDays = 47;
constexpr int kGvarStoryStage = 494;
constexpr int kMovieGameOver = 4;
constexpr int kMovieDay90 = 12;
constexpr int kMovieDay180 = 13;
constexpr int kMovieDay270 = 14;
constexpr int kMovieLastWarning = 15;
constexpr int kGameOverMovieFlags = 5;
constexpr int kStoryMovieFlags = 11;
constexpr int kAreaHome = 0;
constexpr int kAreaLastRefuge = 22;

// In ticks. The starting value is 8.4 hours, so scr_time_clock gives 824 and scr_time_date gives
// 25 July 2241.
int32_t g_time = 302400;
uint32_t g_lastMapUpdate = 0;
uint32_t g_lastTimeStep = 0;
int g_critterPosition = 0;
int32_t g_matchObject = 0;  // object reference
int32_t g_matchValue = 0;

// Milliseconds from then to now; a clock that went backwards (wrapped) counts
// as long elapsed.
uint32_t elapsed(uint32_t now, uint32_t then) {
    // INT_MAX is above both intervals tested here, 30000 and 100, so a wrapped clock makes a timer
    // fire at once and take a new stamp.
    return now < then ? static_cast<uint32_t>(INT_MAX) : now - then;
}

// Runs the critter procedure of at most one script per call, going round the list. The position
// moves on before it is used, so after a reset the second script in the list comes first.
void run_critter_proc() {
    int count = scr_count_type(kScriptTypeCritter);
    g_critterPosition += 1;
    if (g_critterPosition >= count) g_critterPosition = 0;
    if (count == 0) return;
    ScriptBlock* block = scr_type_list(kScriptTypeCritter)->first;
    for (int i = 0; i < g_critterPosition / kScriptBlockSize && block != nullptr; ++i) block = block->next;
    if (block == nullptr) return;
    int slot = g_critterPosition % kScriptBlockSize;
    if (slot >= block->count) return;
    exec_script_proc(block->records[slot].sid, kProcCritter);
}

bool map_loaded() {
    return map_header()->name[0] != '\0';
}

// Runs the due events until none is due.
void process_due_events() {
    while (!queue_is_empty() && queue_next_time() <= static_cast<uint32_t>(g_time)) queue_process();
}

// Queues the next midnight (to the minute) and, when a map is loaded, a map
// update in one game minute. A kind already waiting is not queued twice: map
// changes and saves ask for both several times.
int queue_midnight_and_update() {
    const int clock = scr_time_clock();
    // Minutes left in the day, in ticks. At 8:24 the clock is 824, so 60 * 16 - 24 = 936 minutes
    // or 561600 ticks, which from 302400 ends at 864000. At 0:00 the result is a full 1440
    // minutes, so the midnight event can queue its successor.
    const int delay = (60 * (24 - clock / 100) - clock % 100) * kTicksPerMinute;
    if (!queue_find(nullptr, EVENT_TYPE_MIDNIGHT) &&
        queue_add(delay, nullptr, nullptr, EVENT_TYPE_MIDNIGHT) == -1) {
        return -1;
    }
    if (map_loaded() && !queue_find(nullptr, EVENT_TYPE_MAP_UPDATE) &&
        queue_add(kTicksPerMinute, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE) == -1) {
        return -1;
    }
    return 0;
}

// The sum is made unsigned because signed overflow is undefined; past INT_MAX the clock wraps to
// negative.
void add_ticks(int32_t ticks) {
    g_time = static_cast<int32_t>(static_cast<uint32_t>(g_time) + static_cast<uint32_t>(ticks));
    // The end of the game's time: 13 years, or a clock that reads negative.
    const int32_t years = g_time / kTicksPerYear;
    // The cast lets one comparison catch a wrapped clock too: INT_MIN / 315360000 is -6, which as
    // unsigned is far above 13.
    if (static_cast<uint32_t>(years) >= kLastYear) {
        endgameSetupDeathEnding(kDeathEndingTimeRanOut);
        QuitRequest = 2;
    }
}

}  // namespace

void scr_time_reset_state() {
    uint32_t now = input_get_poll_time();
    g_lastMapUpdate = now;
    g_lastTimeStep = now;
    g_critterPosition = 0;
}

// Programs and the movie step go on during a conversation. The critter script, the map update, the
// clock and the due events wait for its end.
void scr_tick() {
    uint32_t now = input_get_poll_time();
    if (g_scr.running) programListRunTick();
    window_movie_step();
    // Critters wait while a conversation runs.
    if (!g_scr.running || !g_scr.critter_procs || gdialogIsActive()) return;
    bool inCombat = (combat_flags & COMBAT_RUNNING) != 0;
    if (!inCombat) run_critter_proc();
    now = input_get_poll_time();
    if (game_get_mode() != kGameModeDialogue && elapsed(now, g_lastMapUpdate) >= kMapUpdateMs) {
        g_lastMapUpdate = now;
        scr_exec_map_update_scripts(kProcMapUpdate);
    }
    if (elapsed(now, g_lastTimeStep) >= kGameTickMs) {
        g_lastTimeStep = now;
        // One tick at most per call, however late it comes: after a 350 ms stall the clock gains 1
        // tick, not 3. In combat the clock is not advanced here, but due events still run.
        if (!inCombat) add_ticks(1);
        process_due_events();
    } else if (!inCombat && game_get_mode() != kGameModeDialogue) {
        // Between clock steps too, since scripts may have moved the clock or queued an event that
        // is already due.
        process_due_events();
    }
}

// Stops more than the critter scripts: scr_tick returns early, so its map update, the clock and
// due events wait as well until scr_critter_procs_on.
void scr_critter_procs_off() {
    g_scr.critter_procs = false;
}

void scr_critter_procs_on() {
    g_scr.critter_procs = true;
}

int32_t scr_time_ticks() {
    return g_time;
}

// Zero is stored as 1. Unlike scr_time_add_ticks, setting the clock does not test for the end of
// the game's time.
void scr_time_set(int32_t ticks) {
    g_time = ticks == 0 ? 1 : ticks;
}

void scr_time_add_ticks(int32_t ticks) {
    add_ticks(ticks);
}

void scr_time_add_seconds(int32_t seconds) {
    add_ticks(static_cast<int32_t>(static_cast<uint32_t>(seconds) * 10u));
}

// Day 0 is 25 July, so the tables start with July and 24 days are added. Day 160 gives 184, which
// uses up July to December exactly and leaves 1 January; the year then goes from 2241 to 2242.
// Null outputs are skipped.
void scr_time_date(int* month, int* day, int* year) {
    static const int kMonthDays[12] = {31, 31, 30, 31, 30, 31, 31, 28, 31, 30, 31, 30};
    static const int kMonthNumber[12] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    // The clock read as unsigned: after the end of time the date still moves on.
    uint32_t days = static_cast<uint32_t>(g_time) / static_cast<uint32_t>(kTicksPerDay) + 24u;
    int y = 2241 + static_cast<int>(days / 365u);
    int d = static_cast<int>(days % 365u);
    int m = 0;
    while (d >= kMonthDays[m]) {
        d -= kMonthDays[m];
        m += 1;
    }
    if (kMonthNumber[m] < 7) y += 1;
    if (month != nullptr) *month = kMonthNumber[m];
    if (day != nullptr) *day = d + 1;
    if (year != nullptr) *year = y;
}

// Packs the time as hours times 100 plus minutes, 0 to 2359, so 14:05 is 1405; the value is not a
// count of minutes.
int scr_time_clock() {
    uint32_t t = static_cast<uint32_t>(g_time);
    int hours = static_cast<int>((t / kTicksPerHour) % 24u);
    int minutes = static_cast<int>((t / kTicksPerMinute) % 60u);
    return hours * 100 + minutes;
}

char* scr_time_string() {
    // Shared by all calls: the next one overwrites the text.
    static char text[16];
    int clock = scr_time_clock();
    snprintf(text, sizeof(text), "%d:%02d", clock / 100, clock % 100);
    return text;
}

int scr_timer_event(Object* object, void* data) {
    (void)object;
    if (data == nullptr) return 0;
    const auto* event = static_cast<const ScriptTimerEvent*>(data);
    ScriptRecord* record = nullptr;
    if (scr_ptr(event->sid, &record) == -1) return 0;
    // exec_script_proc gets only the script and the procedure, so the parameter travels in the
    // record and must be set first.
    record->fixed_param = event->fixed_param;
    exec_script_proc(event->sid, kProcTimedEvent);
    return 0;
}

void scr_timer_match_set(Object* object, int32_t value) {
    g_matchObject = scr_obj_ref(object);
    g_matchValue = value;
}

int scr_timer_match(Object* object, void* data) {
    if (data == nullptr || object == nullptr) return 0;
    const auto* event = static_cast<const ScriptTimerEvent*>(data);
    return scr_obj_deref(g_matchObject) == object && event->fixed_param == g_matchValue ? 1 : 0;
}

// The event block is handed over once queue_add succeeds; on failure it is freed here. The entry
// is filed under the script's own object.
int scr_add_timer_event(int32_t sid, int delay, int32_t fixed_param) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    auto* event = static_cast<ScriptTimerEvent*>(internal_malloc(sizeof(ScriptTimerEvent)));
    if (event == nullptr) return -1;
    event->sid = sid;
    event->fixed_param = fixed_param;
    if (queue_add(delay, scr_obj_deref(record->self), event, EVENT_TYPE_SCRIPT) == -1) {
        mem_free(event);
        return -1;
    }
    return 0;
}

int scr_add_time_events() {
    return queue_midnight_and_update();
}

int scr_midnight_event(Object* object, void* data) {
    (void)object;
    (void)data;
    debug_printf("\nQUEUE PROCESS: Midnight!");
    // The queue has taken this event off already: during a movie nothing more
    // happens tonight, but the next midnight and map update are queued all
    // the same, or the chain would end here.
    if (gmovie_is_playing()) {
        queue_clear_type(EVENT_TYPE_MIDNIGHT, nullptr);
        queue_midnight_and_update();
        return 0;
    }
    obj_unjam_all_locks();
    int movie = -1;
    if (!gdialogIsActive()) scr_check_timed_movies(&movie, -1);
    const int sickness = critter_check_rad_sickness(obj_dude);
    // Cleared first, because a midnight event still waiting would keep the next one from being
    // queued.
    queue_clear_type(EVENT_TYPE_MIDNIGHT, nullptr);
    queue_midnight_and_update();
    return movie != -1 ? 1 : sickness;
}

// Picks at most one movie per call, the latest stage reached: by the calendar alone, day 275
// selects the day-270 movie and passes over the two before it. movie_out gets -1 when no movie was
// due or the chosen one had been seen.
void scr_check_timed_movies(int* movie_out, int32_t window) {
    const int32_t days = static_cast<int32_t>(static_cast<uint32_t>(g_time) / static_cast<uint32_t>(kTicksPerDay));
    int movie = -1;
    int flags = kStoryMovieFlags;
    bool ends_game = false;
    if (game_get_global_var(kGvarGameOver) != 0) {
        movie = kMovieGameOver;
        flags = kGameOverMovieFlags;
        ends_game = true;
    } else if (days >= 360 || game_get_global_var(kGvarStoryStage) >= 3) {
        movie = kMovieLastWarning;
        // The areas change along with the first showing, because this test comes before the movie
        // is played and marked below.
        if (!gmovie_has_been_played(movie)) {
            wmAreaSetStartState(kAreaHome, 0, 1);
            wmAreaSetStartState(kAreaLastRefuge, 1, 1);
            wmAreaSetKnownState(kAreaLastRefuge, 2);
        }
    } else if (days >= 270) {
        movie = kMovieDay270;
    } else if (days >= 180) {
        movie = kMovieDay180;
    } else if (days >= 90) {
        movie = kMovieDay90;
    }

    int played = -1;
    if (movie != -1 && !gmovie_has_been_played(movie)) {
        if (window != -1) win_set_hidden(window);
        // A movie that cannot be shown still counts as seen, so that its
        // story effects below happen once and not every midnight.
        if (gmovie_play(movie, flags) == -1) gmovie_played_list[movie] = 1;
        if (window != -1) win_show_and_raise(window);
        played = movie;
        if (movie >= kMovieDay90 && movie <= kMovieLastWarning) {
            game_set_global_var(kGvarWaterDays, game_get_global_var(kGvarWaterDays) - 15);
        }
    }
    // The game-over movie ends the game whether or not it was seen before.
    if (ends_game) {
        QuitRequest = 2;
    } else {
        tile_redraw_all();
    }
    if (movie_out != nullptr) *movie_out = played;
}

// Runs as a chain: the scripts go first, leftover events are cleared, and the next update is
// queued one game minute on. Without a map the chain stops until queue_midnight_and_update starts
// it again.
int scr_map_update_event(Object* object, void* data) {
    (void)object;
    (void)data;
    scr_exec_map_update_scripts(kProcMapUpdate);
    queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
    if (!map_loaded()) return 0;
    return queue_add(kTicksPerMinute, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE) == -1 ? -1 : 0;
}
