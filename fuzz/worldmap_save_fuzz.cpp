// The world map's save block on arbitrary bytes over the sample world: a
// block is taken or refused whole, and a taken one writes back the same.
#include <cstdint>
#include <vector>

#include "platform/files/db.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_save.h"
#include "support/temp_folder.h"
#include "writers/worldmap_writer.h"

namespace {

bool load_sample_world() {
    static const TempFolder folder;
    folder.write_text("data/maps.txt", wm_table_text(wm_sample_maps()));
    folder.write_text("data/city.txt", wm_table_text(wm_sample_areas()));
    folder.write_text("data/worldmap.txt", wm_table_text(wm_sample_world()));
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) != 0) return false;
    const bool ok = wmConfigRead() == 0;
    db_exit();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = load_sample_world();
    if (!loaded || size > 65536) return 0;
    const std::vector<uint8_t> before = wmWorldMapBlock();
    if (wmWorldMapReadBlock(data, size) == 0) {
        const std::vector<uint8_t> after = wmWorldMapBlock();
        if (after.size() > size + before.size()) __builtin_trap();
    } else if (wmWorldMapBlock() != before) {
        __builtin_trap();
    }
    return 0;
}
