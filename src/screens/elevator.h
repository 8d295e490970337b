// The elevator panel: the kind's picture with one button per level and an
// animated level indicator. The player picks a level with a button or a hot
// key; the indicator sweeps to it with the travel sound and the panel answers
// the level's destination. Moving the player is the caller's job.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kElevatorKinds = 24;
constexpr int kElevatorMaxLevels = 4;
// The indicator strip's frames (stacked vertically in one picture).
constexpr int kElevatorIndicatorFrames = 13;

struct ElevatorDestination {
    int32_t map;
    int32_t elevation;
    int32_t tile;
};

struct ElevatorDesc {
    int32_t panel_art;
    int32_t label_art;  // -1 none
    int32_t levels;     // 2..4
    char keys[kElevatorMaxLevels];  // hot keys; NUL ends the list early
    ElevatorDestination destinations[kElevatorMaxLevels];  // {0, 0, -1} past the levels
};

// The kind's description; null outside 0..23.
const ElevatorDesc* elevator_desc(int kind);

// The level the panel starts on for the current map and the start value the
// caller passes, kept within the kind's levels.
int elevator_start_level(int kind, int current_map, int start);
// The travel sound by number of levels and distance; "ERROR" for any other pair.
const char* elevator_travel_sound(int levels, int distance);
// The indicator frames the sweep from one level to another draws, in order
// (none when they are the same), and the delay of one step in ms.
std::vector<int> elevator_sweep_frames(int levels, int from, int to);
uint32_t elevator_step_delay(int levels);

// Runs the panel of a kind (0..23). In: the current map and a start value in
// the elevation slot. 0 after a choice, with the level's destination in the
// three slots; -1 for a kind outside 0..23, a failed set-up or Esc, with the
// slots left as they came.
int elevator_run_panel(int kind, int* map, int* elevation, int* tile);

// The panel's window while it is open, else -1 (for tests and tools).
int32_t elevator_window();
