#include "screens/worldmap_screen.h"

#include <algorithm>

#include "screens/worldmap_data.h"

int wmCenterView() {
    WmWorldState* state = wmState();
    state->view_x = std::clamp(state->x - 203, 0, std::max(0, state->view_max_x));
    state->view_y = std::clamp(state->y - 200, 0, std::max(0, state->view_max_y));
    return 0;
}
