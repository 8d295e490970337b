// The saved-game section of the preferences on arbitrary bytes: a section is
// taken or refused, and every value afterwards lies within its range.
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/options.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"

namespace {

// Passes each input of at most 4096 bytes through a scratch file to options_load, then traps if
// one of seven preferences is out of range. The set-up runs once and its result is kept, so after
// a failed start later inputs return at once. The result of options_load is ignored, because the
// ranges must hold after a refused section too.
bool start() {
    static const TempFolder folder;
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) != 0) return false;
    return config_init(&game_config);
}

const TempFolder& scratch() {
    static const TempFolder folder;
    return folder;
}

// Both bounds are inclusive: violence_level passes at 0 and at 3 but fails at 4. NaN fails.
bool within(const char* key, double low, double high) {
    const double value = preferences_value(key);
    return !std::isnan(value) && value >= low && value <= high;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = start();
    if (!started || size > 4096) return 0;
    const std::string path = (scratch().path() / "section.sav").string();
    scratch().write("section.sav", std::vector<unsigned char>(data, data + size));
    File* in = db_open(path.c_str(), "rb");
    if (in == nullptr) return 0;
    options_load(in);
    db_close(in);
    if (!within("violence_level", 0, 3) || !within("combat_speed", 0, 50) ||
        !within("text_base_delay", 1.0, 6.0) || !within("brightness", 1.0, 1.17999267578125) ||
        !within("mouse_sensitivity", 1.0, 2.5) || !within("master_volume", 0, 32767) ||
        !within("running", 0, 1)) {
        __builtin_trap();
    }
    return 0;
}
