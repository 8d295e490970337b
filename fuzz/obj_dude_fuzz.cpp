// The player's section of a saved game on arbitrary bytes, read over the
// player of a small world (sample prototypes, art of our own). A section that
// reads is written back; that copy must read again and write the same bytes,
// apart from the player's screen position (where it was last drawn: a move to
// another elevation between the two writes draws it anew).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/object_file_world.h"
#include "world/object.h"
#include "world/object_io.h"

namespace {

// The record's screen x and y words.
constexpr size_t kScreenWordsAt = 16;
constexpr size_t kScreenWordsEnd = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ObjectFileWorld world;
    if (!world.ok() || obj_dude == nullptr) std::abort();
    ObjectFileWorld::put("in.bin", data, size);
    if (ObjectFileWorld::run("in.bin", "rb", obj_load_dude) == 0) {
        if (ObjectFileWorld::run("once.bin", "wb", obj_save_dude) != 0) std::abort();
        if (ObjectFileWorld::run("once.bin", "rb", obj_load_dude) != 0) std::abort();
        if (ObjectFileWorld::run("twice.bin", "wb", obj_save_dude) != 0) std::abort();
        std::vector<unsigned char> once = ObjectFileWorld::get("once.bin");
        std::vector<unsigned char> twice = ObjectFileWorld::get("twice.bin");
        if (once.size() != twice.size() || once.size() < kScreenWordsEnd) std::abort();
        std::fill(once.begin() + kScreenWordsAt, once.begin() + kScreenWordsEnd, 0);
        std::fill(twice.begin() + kScreenWordsAt, twice.begin() + kScreenWordsEnd, 0);
        if (once != twice) std::abort();
    }
    return 0;
}
