// The automap database from an arbitrary file: the header and every entry it
// names are read or refused, then plans are stored over it. A store that
// succeeds leaves a database whose header reads and whose entry gives the
// stored plan back; a refused one leaves the file as it was.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "screens/automap.h"
#include "world/gconfig.h"

namespace {

struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("automap_db_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "MAPS");
        config_init(&game_config);
        config_set_string(&game_config, "system", "master_patches", root.string().c_str());
        db_init(root.string().c_str(), nullptr, nullptr, 0);
    }
    ~Folder() {
        db_exit();
        config_exit(&game_config);
        std::filesystem::remove_all(root);
    }
    std::vector<uint8_t> read() const {
        std::ifstream in(root / "MAPS" / "AUTOMAP.DB", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const uint8_t* data, size_t size) const {
        std::ofstream out(root / "MAPS" / "AUTOMAP.DB", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        os_path_forget();
    }
};

void store_and_check(const Folder& folder, int32_t map, int32_t elevation,
                     const std::vector<uint8_t>& grid) {
    const std::vector<uint8_t> before = folder.read();
    const int result = automap_store_grid(map, elevation, grid.data());
    if (result == 1) {
        auto header = std::make_unique<AutomapHeader>();
        if (ReadAMList(header.get()) != 0) __builtin_trap();
        std::vector<uint8_t> back(kAutomapGridBytes);
        if (AM_ReadEntry(map, elevation, back.data()) != 0 || back != grid) __builtin_trap();
    } else if (folder.read() != before) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size > 6 * 1024 * 1024) return 0;
    folder.write(data, size);
    std::vector<uint8_t> grid(kAutomapGridBytes);
    auto header = std::make_unique<AutomapHeader>();
    if (ReadAMList(header.get()) == 0) {
        for (int slot = 0; slot < kAutomapSlots; ++slot) {
            if (header->offsets[slot] > 0) AM_ReadEntry(slot / 3, slot % 3, grid.data());
        }
    } else {
        AM_ReadEntry(3, 0, grid.data());
    }
    // A plan that packs and one that does not, into a slot the data names.
    const int slot = size > 0 ? data[size - 1] % kAutomapSlots : 10;
    for (size_t n = 0; n < grid.size(); ++n) grid[n] = static_cast<uint8_t>(n % 97 == 0 ? 0x41 : 0);
    store_and_check(folder, slot / 3, slot % 3, grid);
    for (size_t n = 0; n < grid.size(); ++n) grid[n] = static_cast<uint8_t>((n * 2654435761u) >> 13);
    store_and_check(folder, slot / 3, slot % 3, grid);
    automap_tbx_save();
    return 0;
}
