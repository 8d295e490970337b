// The script section of a map file on arbitrary bytes: read into the script
// lists (fresh and saved maps), written back, and the lists freed.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "script/scripts.h"
#include "world/map.h"

namespace {

// Sets up a data folder once, then turns each input into a script section that is loaded and, if
// accepted, saved again. The script lists and the map header outlast a run, so both are reset at
// the end.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() / ("scr_load_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        db_init(root.string().c_str(), nullptr, nullptr, 0);
    }
    ~Folder() {
        db_exit();
        std::filesystem::remove_all(root);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    {
        std::ofstream out(folder.root / "section.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The input's size picks the kind of map: 101 bytes load as a saved map, 100 bytes as a fresh
    // one.
    map_header()->flags = (size & 1) != 0 ? kMapSavedState : 0;
    File* in = db_open("section.bin", "rb");
    if (in == nullptr) return 0;
    int result = scr_load(in);
    db_close(in);
    if (result == 0) {
        File* out = db_open((folder.root / "out.bin").string().c_str(), "wb");
        if (out != nullptr) {
            scr_save(out);
            db_close(out);
        }
    }
    // This runs after a refused section too, so scripts read before the failure do not stay for
    // the next input.
    scr_free_all();
    map_header()->flags = 0;
    return 0;
}
