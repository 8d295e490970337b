#include "support/game_session.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <thread>

#include "game/display.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/movie/moviefx.h"
#include "platform/text/font_manager.h"
#include "platform/ui/mouse.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "screens/charselect.h"
#include "screens/editor.h"
#include "world/map.h"
#include "world/object.h"
#include "support/sample_folder.h"
#include "world/object_place.h"
#include "writers/dat_writer.h"
#include "writers/sample_data.h"

namespace {

std::vector<CapturedBox> g_boxes;
std::vector<std::string> g_failures;

void fail(const std::string& text) {
    std::fprintf(stderr, "game session: %s\n", text.c_str());
    g_failures.push_back(text);
}

void capture_box(HostMessageBoxKind, const char* caption, const char* text) {
    g_boxes.push_back({caption != nullptr ? caption : "", text != nullptr ? text : ""});
}

// Thrown from the pump when the engine is stuck; unwinds to run_main.
struct GameStuck {};
// Thrown on the script's thread when the engine has ended the run.
struct RunEnded {};

constexpr uint8_t kLeftShiftScan = 42;
constexpr uint8_t kLeftCtrlScan = 29;
// Fades of a few steps keep whole games fast.
constexpr int32_t kFadeSteps = 4;

}  // namespace

// The lock-step between the engine (main thread) and the script.
struct GameRun {
    std::mutex mutex;
    std::condition_variable changed;
    bool script_turn = false;
    bool script_done = false;
    bool engine_done = false;
    int pump_cap = GameSession::kDefaultPumpCap;
    int pumps_after_done = 0;
    // Whether the engine was inside a game's loop when it was found stuck.
    bool stuck_in_game = false;
    std::thread::id engine_thread;
    GameDriver driver;
    std::vector<std::function<void()>> engine_calls;

    // Engine side: hands the turn to the script and waits for it back.
    void engine_pump() {
        std::unique_lock<std::mutex> lock(mutex);
        if (script_done) {
            if (++pumps_after_done > pump_cap) {
                stuck_in_game = main_game_loop_is_running();
                throw GameStuck{};
            }
            return;
        }
        ++driver.pumps_;
        script_turn = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !script_turn; });
        // Calls the script posted run here, each free to pump again.
        while (!engine_calls.empty()) {
            std::function<void()> call = std::move(engine_calls.front());
            engine_calls.erase(engine_calls.begin());
            lock.unlock();
            call();
            lock.lock();
        }
    }

    // Script side: hands the turn back and waits for the next pump.
    void script_yield() {
        std::unique_lock<std::mutex> lock(mutex);
        script_turn = false;
        changed.notify_all();
        changed.wait(lock, [this] { return script_turn || engine_done; });
        if (!script_turn) throw RunEnded{};
    }

    void script_wait_first_turn() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return script_turn || engine_done; });
        if (!script_turn) throw RunEnded{};
    }

    void script_finish() {
        std::lock_guard<std::mutex> lock(mutex);
        script_done = true;
        script_turn = false;
        changed.notify_all();
    }

    void engine_finish() {
        std::lock_guard<std::mutex> lock(mutex);
        engine_done = true;
        changed.notify_all();
    }
};

namespace {

GameRun* g_run = nullptr;

// A run abandoned inside the engine skipped the ends of what it was in. They
// are done here as the engine does them, so that the next run starts as a new
// process would: the game's end (as after a game's loop), the menu's (its art
// and window let go while the art and windows still exist), then the rest.
void end_abandoned_run(bool in_game) {
    if (in_game) {
        if (obj_dude != nullptr) obj_hide(obj_dude, nullptr);
        map_screen_stop();
        game_reset();
    }
    main_menu_destroy();
    gsound_background_stop();
    game_exit();
    autorun_guard_release();
}

void pump_hook() {
    if (g_run == nullptr || std::this_thread::get_id() != g_run->engine_thread) return;
    g_run->engine_pump();
}

// Sets an environment variable for a scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

GameSession::GameSession(bool with_data) {
    g_boxes.clear();
    g_failures.clear();
    host_set_message_box_capture(capture_box);
    host_clock_set_manual(true);
    host_clock_set(10000);
    palette_test_set_fade_steps(kFadeSteps);
    if (with_data && !sample_data_copy_to(folder_.path())) return;
    cwd_ = std::make_unique<ScopedCwd>(folder_.path());
    ok_ = true;
}

GameSession::~GameSession() {
    host_test_set_pump_hook(nullptr);
    host_input_reset();
    host_clock_set_manual(false);
    palette_test_set_fade_steps(0);
    host_set_message_box_capture(nullptr);
    platform_set_app_active(false);
    cwd_.reset();
}

bool GameSession::remove_archive_entry(const std::string& archive, const std::string& name) {
    DatWriter writer = sample_archive_build(archive);
    std::vector<DatWriterEntry>& entries = writer.entries();
    const size_t before = entries.size();
    std::erase_if(entries, [&](const DatWriterEntry& entry) {
        return strcasecmp(entry.name.c_str(), name.c_str()) == 0;
    });
    if (entries.size() == before) return false;
    return writer.write(folder_.path() / archive);
}

const std::vector<CapturedBox>& GameSession::boxes() { return g_boxes; }

const std::vector<std::string>& GameSession::failures() { return g_failures; }

int GameSession::run_in_new_game(const std::function<void(GameDriver&)>& script, int pump_cap,
                                 const std::vector<std::string>& arguments) {
    return run_main(
        [&](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            game.key('n');
            if (!game.wait_until([] { return char_select_window() != -1; }, 500,
                                 "the premade selector")) {
                return;
            }
            // A blank character (Create, then Cancel in the editor): every
            // primary stat 5, no tags, no traits.
            // (A sheet that cannot be set up leaves the blank character too.)
            game.key('c');
            game.poll(5);
            if (char_edit_window() != -1) {
                game.key(27);
                if (!game.wait_until([] { return char_edit_window() == -1; }, 500, "the selector")) {
                    return;
                }
            }
            game.key('t');
            if (!game.wait_until([] { return main_game_loop_is_running(); }, 2000, "the game")) {
                return;
            }
            script(game);
            QuitRequest = 0;
            game.key(17);
            game.poll(10);
            game.key('y');
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            game.key(27);
            game.poll(5);
        },
        arguments, pump_cap);
}

std::vector<std::string> GameSession::monitor_lines() {
    std::vector<std::string> lines;
    const int write = display_write_index();
    for (int i = 0; i < kDisplayRingLines; ++i) {
        const char* line = display_ring_line((write + i) % kDisplayRingLines);
        if (line[0] != '\0') lines.emplace_back(line);
    }
    return lines;
}

bool GameSession::monitor_has(const std::string& needle) {
    // A message starts with the bullet; the lines after it without one are
    // the rest of it.
    std::vector<std::string> messages;
    for (const std::string& line : monitor_lines()) {
        if (messages.empty() || static_cast<unsigned char>(line[0]) == 149) {
            messages.push_back(line);
        } else {
            messages.back() += " " + line;
        }
    }
    for (const std::string& message : messages) {
        if (message.find(needle) != std::string::npos) return true;
    }
    return false;
}

std::vector<uint8_t> GameSession::screen() { return host_display_read_screen(); }

uint8_t GameSession::pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> shot = host_display_read_screen();
    if (shot.empty() || x < 0 || y < 0 || x >= host_display_width() || y >= host_display_height()) {
        return 0;
    }
    return shot[static_cast<size_t>(y) * host_display_width() + x];
}

int GameSession::run_main(const std::function<void(GameDriver&)>& script,
                          const std::vector<std::string>& arguments, int pump_cap) {
    return run(script, arguments, pump_cap, false);
}

int GameSession::run_program(const std::function<void(GameDriver&)>& script,
                             const std::vector<std::string>& arguments, int pump_cap) {
    return run(script, arguments, pump_cap, true);
}

int GameSession::run(const std::function<void(GameDriver&)>& script,
                     const std::vector<std::string>& arguments, int pump_cap,
                     bool through_entry) {
    // The single-instance guards live in the session's folder, so that runs in
    // parallel test processes do not see each other.
    ScopedEnv guards("VANTREL2_GUARD_DIR", folder_.path().string());
    font_managers_clear();
    // A new process starts without a quit request (one left set would end
    // the premade selector as soon as it opens).
    QuitRequest = 0;
    if (!host_start()) {
        fail("the host did not start");
        return -1;
    }
    platform_set_app_active(true);

    std::vector<std::string> words = {"vantrel2"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    GameRun run;
    run.pump_cap = pump_cap;
    run.engine_thread = std::this_thread::get_id();
    run.driver.run_ = &run;
    g_run = &run;
    host_test_set_pump_hook(pump_hook);

    std::thread script_thread([&run, &script] {
        try {
            run.script_wait_first_turn();
            script(run.driver);
        } catch (const RunEnded&) {
        }
        run.script_finish();
    });

    int result = kStuck;
    try {
        const int argc = static_cast<int>(words.size());
        result = through_entry ? platform_main(argc, argv.data()) : main_run(argc, argv.data());
    } catch (const GameStuck&) {
        fail("the engine did not end within " + std::to_string(pump_cap) +
             " pumps after the script (a loop that never ends)");
        host_test_set_pump_hook(nullptr);
        end_abandoned_run(run.stuck_in_game);
    }
    host_test_set_pump_hook(nullptr);
    // A refused start-up leaves its modules started (the process would end
    // now): shut them down so that the next run in this process starts clean.
    if (result == 1) {
        game_exit();
        autorun_guard_release();
    }
    // The entry's guard is given up by the window system's start; a start
    // that failed before it keeps it (the process would end now).
    if (through_entry) platform_close_entry_guard();
    run.engine_finish();
    script_thread.join();
    g_run = nullptr;
    // The process lives on after main_run: forget the font managers the run
    // registered, as a new process would start without them.
    font_managers_clear();
    moviefx_test_forget();
    // Nor in the mode the run's last conversation left (a new process starts
    // in the normal mode).
    if (game_get_mode() != kGameModeNormal) {
        game_request_mode(kGameModeNormal);
        game_commit_mode();
    }
    // Nor with the quit request of a run that was abandoned.
    QuitRequest = 0;
    // Nor with the header of the map the run played last (the next map load
    // would save that map's state first).
    *map_header() = MapHeader{};
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    // The game leaves the screen faded to black: show the colour table's
    // palette again, as the colour start-up does.
    color_set_palette(color_loaded_palette());
    host_input_reset();
    host_shutdown();
    platform_set_app_active(false);
    return result;
}

// ---------------------------------------------------------------- driver

void GameDriver::poll(int n) {
    auto* run = static_cast<GameRun*>(run_);
    for (int i = 0; i < n; ++i) run->script_yield();
}

bool GameDriver::wait_until(const std::function<bool()>& condition, int max_pumps,
                            const char* what) {
    for (int i = 0; i < max_pumps; ++i) {
        if (condition()) return true;
        poll();
    }
    if (condition()) return true;
    fail("waited " + std::to_string(max_pumps) + " pumps for " + what);
    return false;
}

void GameDriver::advance(uint32_t ms) { host_clock_advance(ms); }

void GameDriver::tap(uint8_t scan_code) {
    press(scan_code);
    release(scan_code);
}

void GameDriver::press(uint8_t scan_code) { host_test_inject_key(scan_code, true); }

void GameDriver::release(uint8_t scan_code) { host_test_inject_key(scan_code, false); }

bool GameDriver::type(char c) {
    bool shifted = false;
    const uint8_t scan = game_scan_code_of(c, &shifted);
    if (scan == 0) return false;
    if (shifted) press(kLeftShiftScan);
    tap(scan);
    if (shifted) release(kLeftShiftScan);
    return true;
}

bool GameDriver::key(int32_t code) {
    struct Special {
        int32_t code;
        uint8_t scan;
    };
    static constexpr Special kSpecial[] = {
        {27, 1},    {13, 28},   {8, 14},    {9, 15},    {315, 59},  {316, 60},  {317, 61},
        {318, 62},  {319, 63},  {320, 64},  {321, 65},  {322, 66},  {323, 67},  {324, 68},
        {389, 87},  {390, 88},  {327, 199}, {328, 200}, {329, 201}, {331, 203}, {333, 205},
        {335, 207}, {336, 208}, {337, 209}, {338, 210}, {339, 211},
    };
    for (const Special& special : kSpecial) {
        if (special.code == code) {
            tap(special.scan);
            return true;
        }
    }
    if (code >= 1 && code <= 26 && code != 8 && code != 9 && code != 13) {
        // Ctrl with a letter.
        bool shifted = false;
        const uint8_t scan = game_scan_code_of(static_cast<char>('a' + code - 1), &shifted);
        press(kLeftCtrlScan);
        tap(scan);
        release(kLeftCtrlScan);
        return true;
    }
    if (code > 0 && code < 128) return type(static_cast<char>(code));
    return false;
}

void GameDriver::move(int32_t x, int32_t y) {
    int32_t cx = 0;
    int32_t cy = 0;
    mouse_read_position(&cx, &cy);
    if (x != cx || y != cy) host_test_inject_mouse_motion(x - cx, y - cy);
}

void GameDriver::click(int32_t x, int32_t y) {
    move(x, y);
    poll();
    mouse_button(1, true);
    poll();
    mouse_button(1, false);
}

void GameDriver::run_on_engine(std::function<void()> call) {
    auto* run = static_cast<GameRun*>(run_);
    std::lock_guard<std::mutex> lock(run->mutex);
    run->engine_calls.push_back(std::move(call));
}

void GameDriver::mouse_button(int32_t button, bool down) {
    host_test_inject_mouse_button(button, down);
}

uint8_t game_scan_code_of(char c, bool* shifted) {
    static const char* const kRows[][2] = {
        // scan code of the first character, plain row, shifted row
        {"\x02", "1234567890-="},  {"\x02", "!@#$%^&*()_+"}, {"\x10", "qwertyuiop[]"},
        {"\x10", "QWERTYUIOP{}"},  {"\x1e", "asdfghjkl;'`"}, {"\x1e", "ASDFGHJKL:\"~"},
        {"\x2c", "zxcvbnm,./"},    {"\x2c", "ZXCVBNM<>?"},
    };
    *shifted = false;
    for (size_t row = 0; row < std::size(kRows); ++row) {
        const char* keys = kRows[row][1];
        for (int i = 0; keys[i] != '\0'; ++i) {
            if (keys[i] == c) {
                *shifted = (row % 2) == 1;
                return static_cast<uint8_t>(kRows[row][0][0] + i);
            }
        }
    }
    if (c == ' ') return 57;
    if (c == '\\') return 43;
    if (c == '|') {
        *shifted = true;
        return 43;
    }
    return 0;
}
