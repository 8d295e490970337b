// The game-test harness: the engine's own main loop, headless, on the sample
// data set, driven by a test script.
//
// GameSession writes the sample data set into a temporary folder and makes it
// the current folder, starts the host's manual clock, marks the application
// active and captures the debug log and message boxes while it lives.
//
// run_main runs main_run on the main thread; the script runs beside it in
// lock-step: every pump of the host's events (each input poll pumps) hands the
// turn to the script, which looks at the engine's state, injects keys and
// mouse actions through the host's test seam, advances the manual clock and
// hands the turn back with poll(). Only one side runs at a time.
//
// A loop that never ends fails the test: once the script has finished (or
// while it waits with wait_until), the engine gets a capped number of pumps;
// past the cap a failure is recorded and the run is abandoned: run_main returns
// kStuck after ending what the engine was in as it ends it (the game, the main
// menu) and then the engine. A run starts and ends without a quit request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "support/temp_folder.h"

class GameDriver;

struct CapturedBox {
    std::string caption;
    std::string text;
};

class GameSession {
  public:
    static constexpr int kStuck = -100;
    // Pumps the engine gets after the script has ended before it counts as stuck.
    static constexpr int kDefaultPumpCap = 20000;

    // with_data false: an empty folder (a test writes what it needs).
    explicit GameSession(bool with_data = true);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    bool ok() const { return ok_; }
    const TempFolder& folder() const { return folder_; }

    // Runs main_run with "vantrel2" and the extra arguments, driven by the
    // script; main_run's result, or kStuck. After a refused start-up (1) the
    // modules it started are shut down.
    int run_main(const std::function<void(GameDriver&)>& script,
                 const std::vector<std::string>& arguments = {}, int pump_cap = kDefaultPumpCap);

    // As run_main, through the program's entry (platform_main) instead of
    // main_run: its result is the process's exit status.
    int run_program(const std::function<void(GameDriver&)>& script,
                    const std::vector<std::string>& arguments = {},
                    int pump_cap = kDefaultPumpCap);

    // As run_main, with the script run inside a new game's loop (chosen on the
    // main menu, a blank character made in the selector and taken); afterwards
    // the game is left through the quit question and the menu closed.
    int run_in_new_game(const std::function<void(GameDriver&)>& script,
                        int pump_cap = kDefaultPumpCap,
                        const std::vector<std::string>& arguments = {});

    // Writes the archive of the sample set again without the named entry
    // (case-insensitive, '\' between folders); false when it had none.
    bool remove_archive_entry(const std::string& archive, const std::string& name);

    const std::string& log() const { return debug_.text(); }
    bool log_has(const std::string& needle) const { return debug_.contains(needle); }
    void clear_log() { debug_.clear(); }
    static const std::vector<CapturedBox>& boxes();
    // What went wrong in the harness (a wait that timed out, a stuck engine):
    // every test checks that it is empty.
    static const std::vector<std::string>& failures();

    // The lines the message monitor holds, oldest first, the newest last (at
    // most its 100; a message longer than a line is several lines, the first
    // one starting with the bullet, character 149).
    static std::vector<std::string> monitor_lines();
    // Whether a message on the monitor holds the text: the lines of a message
    // the monitor wrapped are joined again (with the blank it cut at).
    static bool monitor_has(const std::string& needle);

    // The composed screen (empty without a video mode).
    static std::vector<uint8_t> screen();
    static uint8_t pixel(int32_t x, int32_t y);

  private:
    int run(const std::function<void(GameDriver&)>& script,
            const std::vector<std::string>& arguments, int pump_cap, bool through_entry);

    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
    DebugCapture debug_;
    bool ok_ = false;
};

// The script's side of a run. Every call runs on the script's thread while the
// engine waits inside a pump.
class GameDriver {
  public:
    // Hands the turn back for n pumps.
    void poll(int n = 1);
    // Polls until the condition holds; false (and a recorded failure) after max_pumps.
    bool wait_until(const std::function<bool()>& condition, int max_pumps = 5000,
                    const char* what = "condition");
    // Advances the manual clock.
    void advance(uint32_t ms);

    // Keys by PC set-1 scan code: a press and a release.
    void tap(uint8_t scan_code);
    void press(uint8_t scan_code);
    void release(uint8_t scan_code);
    // A character typed on the US layout (Shift held for the shifted ones);
    // false when no key makes it.
    bool type(char c);
    // A key code of the engine: a character, Ctrl with a letter 1-26, Esc 27, Enter 13, F1-F10 315-324,
    // F12 390, the cursor keys; false when the harness knows no key for it.
    bool key(int32_t code);

    // Posts a call the engine's thread makes inside its next pump (after
    // the script's next poll); a modal screen it opens is driven by the
    // script like any other.
    void run_on_engine(std::function<void()> call);

    // Moves the mouse to the screen position.
    void move(int32_t x, int32_t y);
    // Moves there, presses the left button, polls, releases it.
    void click(int32_t x, int32_t y);
    void mouse_button(int32_t button, bool down);

    static std::vector<uint8_t> screen() { return GameSession::screen(); }
    static uint8_t pixel(int32_t x, int32_t y) { return GameSession::pixel(x, y); }

    // Pumps handed to the script so far.
    int64_t pumps() const { return pumps_; }

  private:
    friend class GameSession;
    friend struct GameRun;
    int64_t pumps_ = 0;
    void* run_ = nullptr;
};

// The PC set-1 scan code and Shift state of a character on the US layout; 0
// when none.
uint8_t game_scan_code_of(char c, bool* shifted);
