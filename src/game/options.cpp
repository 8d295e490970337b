#include "game/options.h"

#include "platform/files/config.h"
#include "platform/video/color.h"
#include "world/gconfig.h"

namespace {

constexpr double kBrightnessMin = 1.0;
constexpr double kBrightnessMax = 1.17999267578125;
constexpr double kBrightnessStep = 0.01124954223632812;

double current_brightness() {
    double value = kBrightnessMin;
    config_get_double(&game_config, "preferences", "brightness", &value);
    return value;
}

void store_brightness(double value) {
    if (value < kBrightnessMin) value = kBrightnessMin;
    if (value > kBrightnessMax) value = kBrightnessMax;
    color_apply_gamma(value);
    config_set_double(&game_config, "preferences", "brightness", value);
    gconfig_save();
}

}  // namespace

void brightness_increase() {
    const double value = current_brightness();
    if (value < kBrightnessMax) store_brightness(value + kBrightnessStep);
}

void brightness_decrease() {
    const double value = current_brightness();
    if (value > kBrightnessMin) store_brightness(value - kBrightnessStep);
}
