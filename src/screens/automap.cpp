#include "screens/automap.h"

#include <string>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "world/gconfig.h"

int32_t automap_flags = 0;

namespace {

// The patches folder, written as an explicit path for the data-file layer.
std::string patches_folder() {
    char* folder = nullptr;
    if (!config_get_string(&game_config, "system", "master_patches", &folder) ||
        folder == nullptr || *folder == '\0') {
        return ".\\data";
    }
    const std::string text = folder;
    if (text[0] == '.' || text[0] == '\\' || text[0] == '/' ||
        (text.size() > 1 && text[1] == ':')) {
        return text;
    }
    return ".\\" + text;
}

std::vector<uint8_t> empty_database() {
    std::vector<uint8_t> bytes;
    bytes.push_back(1);
    append_be32(bytes, static_cast<uint32_t>(kAutomapHeaderBytes));
    for (int slot = 0; slot < kAutomapSlots; ++slot) {
        append_be32(bytes, static_cast<uint32_t>(slot < 9 ? -1 : 0));
    }
    return bytes;
}

}  // namespace

int automap_init() {
    automap_flags = 0;
    const std::string maps = patches_folder() + "\\MAPS";
    const std::string path = maps + "\\AUTOMAP.DB";
    const std::string temporary = maps + "\\AUTOMAP.TMP";
    os_path_make_folders(maps.c_str());
    const std::vector<uint8_t> bytes = empty_database();
    bool ok = false;
    if (File* file = db_open(temporary.c_str(), "wb")) {
        ok = db_write(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = db_close(file) == 0 && ok;
        ok = ok && os_path_rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) os_path_remove(temporary.c_str());
    }
    if (!ok) debug_printf("\nAUTOMAP: Error creating automap database file!\n");
    return 0;
}

void automap_exit() {
    os_path_remove((patches_folder() + "\\MAPS\\AUTOMAP.DB").c_str());
}

int automap_save(File* file) {
    return db_write_int(file, automap_flags);
}

int automap_load(File* file) {
    int32_t flags = 0;
    if (db_read_int(file, &flags) == -1) return -1;
    automap_flags = flags;
    return 0;
}
