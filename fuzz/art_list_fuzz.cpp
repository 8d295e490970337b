// Art lists on arbitrary text: the bytes are every type's list file
// ("art\<type>\<type>.lst", critter lines with their alias and run fields),
// read by the art start-up through the data-file layer; every line's name is
// then looked up.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/temp_folder.h"
#include "world/art.h"
#include "world/gconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const TempFolder folder;
    const std::vector<unsigned char> bytes(data, data + size);
    for (int type = 0; type < kArtTypeCount; ++type) {
        const std::string name = art_type_name(type);
        folder.write("art/" + name + "/" + name + ".lst", bytes);
    }
    if (!config_init(&game_config)) return 0;
    // The lists are what is read here; a small art cache keeps each start cheap.
    config_set_int(&game_config, "system", "art_cache_size", 1);
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) == 0) {
        if (art_init() == 0) {
            char entry[32];
            for (int type = 0; type < kArtTypeCount; ++type) {
                for (int index = -1; index < 300; ++index) art_list_entry_name(type, index, entry);
            }
            for (int index = -1; index < 300; ++index) (void)art_critter_alias(index);
            art_exit();
        }
        db_exit();
    }
    config_exit(&game_config);
    return 0;
}
