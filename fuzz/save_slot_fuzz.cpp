// SAVE.DAT of a slot on arbitrary bytes: the slot listing, the header reader
// and the thumbnail reader over a patches folder of their own.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/loadsave.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"

namespace {

// Creates a patches folder once and starts the save system on it; each input then becomes the
// first slot's SAVE.DAT. ReadSlotList must report the full slot count whatever the bytes are. A
// slot listed as valid must also give up its thumbnail, and ReadSlotHeader must succeed exactly
// when the slot is valid.
struct SaveWorld {
    TempFolder folder;
    // Declared after folder, so it is destroyed before the folder it was made from.
    std::unique_ptr<ScopedCwd> cwd;
    SaveWorld() {
        folder.write_text("data/readme.txt", "");
        // The working directory changes first because the "data" path given to db_init below is
        // relative.
        cwd = std::make_unique<ScopedCwd>(folder.path());
        if (!config_init(&game_config)) std::abort();
        config_set_string(&game_config, "system", "master_patches", "data");
        if (db_init("data", nullptr, nullptr, 0) != 0) std::abort();
        InitLoadSave();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SaveWorld world;
    world.folder.write("data/SAVEGAME/SLOT01/SAVE.DAT", std::vector<unsigned char>(data, data + size));
    if (ReadSlotList() != kSaveSlotCount) std::abort();
    const int status = loadsave_slot_status(0);
    if (status < kSlotEmpty || status > kSlotOlder) std::abort();
    std::vector<uint8_t> thumbnail(kSaveThumbnailBytes);
    loadsave_set_slot_thumbnail(thumbnail.data());
    const int read = LoadSlotThumbnail(0);
    // The thumbnail buffer is local to this call, so the pointer to it is withdrawn before it goes
    // away.
    loadsave_set_slot_thumbnail(nullptr);
    if (status == kSlotValid && read != 0) std::abort();

    File* file = db_open(".\\data\\SAVEGAME\\SLOT01\\SAVE.DAT", "rb");
    if (file == nullptr) std::abort();
    loadsave_set_file(file);
    const int header = ReadSlotHeader(0);
    loadsave_set_file(nullptr);
    db_close(file);
    if ((header == 0) != (status == kSlotValid)) std::abort();
    return 0;
}
