// The player's section of a saved game on arbitrary bytes, read over the
// player of a small world (sample prototypes, art of our own). A section that
// reads is written back; that copy must read again and write the same bytes.
#include <cstdint>
#include <cstdlib>

#include "support/object_file_world.h"
#include "world/object.h"
#include "world/object_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ObjectFileWorld world;
    if (!world.ok() || obj_dude == nullptr) std::abort();
    ObjectFileWorld::put("in.bin", data, size);
    if (ObjectFileWorld::run("in.bin", "rb", obj_load_dude) == 0) {
        if (ObjectFileWorld::run("once.bin", "wb", obj_save_dude) != 0) std::abort();
        if (ObjectFileWorld::run("once.bin", "rb", obj_load_dude) != 0) std::abort();
        if (ObjectFileWorld::run("twice.bin", "wb", obj_save_dude) != 0) std::abort();
        if (ObjectFileWorld::get("once.bin") != ObjectFileWorld::get("twice.bin")) std::abort();
    }
    return 0;
}
