// The world map's life: start-up (tables, messages, the new-game state) and
// exit.
#pragma once

// Game start-up: the travel state at its start values, "worldmap.msg", the
// tables, the view limits, the circle colour's blend table, the start
// surroundings revealed and the new-game state kept (and written to
// "worldmap.dat"). 0, or -1 when a step fails.
int wmWorldMap_init();
// Game exit: frees the tables, the messages, the blend table and the
// new-game state.
void wmWorldMap_exit();
