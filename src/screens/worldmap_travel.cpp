#include "screens/worldmap_travel.h"

#include <algorithm>

#include "platform/memory/debug.h"
#include "platform/video/color.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_save.h"

namespace {

constexpr int kViewWidth = 450;
constexpr int kViewHeight = 443;
constexpr int kStartX = 173;
constexpr int kStartY = 122;

// The area circles' colour (0, 31, 0) and its blend table while held.
int32_t circle_colour = -1;

}  // namespace

int wmWorldMap_init() {
    wmStateReset();
    if (!wmMessagesLoad()) {
        debug_printf("\nwmWorldMap_init: couldn't load worldmap.msg");
        return -1;
    }
    if (wmConfigInit() == -1) {
        wmWorldMap_exit();
        return -1;
    }
    WmWorldState* state = wmState();
    state->view_max_x = std::max(0, wmWorldWidth() - kViewWidth);
    state->view_max_y = std::max(0, wmWorldHeight() - kViewHeight);
    circle_colour = color_rgb555_to_index(31 << 5);
    if (color_blend_table_acquire(circle_colour) == nullptr) {
        circle_colour = -1;
        wmWorldMap_exit();
        return -1;
    }
    wmRevealAround(kStartX, kStartY, wmRevealRadius());
    wmWorldMapKeepStart();
    return 0;
}

void wmWorldMap_exit() {
    wmConfigExit();
    wmMessagesFree();
    if (circle_colour != -1) {
        color_blend_table_release(circle_colour);
        circle_colour = -1;
    }
    wmWorldMapForgetStart();
    WmWorldState* state = wmState();
    state->view_max_x = 0;
    state->view_max_y = 0;
    wmStateReset();
}
