// The map reader on arbitrary bytes: a whole map file read into the running
// map of a small world (art lists, prototypes, objects, scripts), written back
// when it loads, and the map emptied again.
#include <cstdint>
#include <vector>

#include "support/map_world.h"
#include "world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MapWorld world;
    if (!world.ok()) return 0;
    world.write_map("FUZZ.MAP", std::vector<unsigned char>(data, data + size));
    if (world.read_map("FUZZ.MAP") == 0) world.written();
    map_clear_to_empty();
    return 0;
}
