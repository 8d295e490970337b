/*
 * Adds the reserved art to a view world and moves test files in and out of its data folder. put
 * and get use plain streams on a path relative to the working folder, while run goes through the
 * data-file layer, so a test can prepare or inspect the bytes that an operation reads or writes.
 */
#include "support/object_file_world.h"

#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/db.h"

namespace {

ArtFiles reserved_art() {
    return {{"art\\items\\reserved.frm", ViewWorld::solid_frame(10, 10, 3)},
            {"art\\scenery\\reserved.frm", ViewWorld::solid_frame(10, 10, 3)},
            {"art\\misc\\reserved.frm", ViewWorld::solid_frame(10, 10, 3)}};
}

std::string native(const char* name) {
    return std::string("data/") + name;
}

}  // namespace

ObjectFileWorld::ObjectFileWorld() : ViewWorld(reserved_art()) {}

void ObjectFileWorld::put(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(native(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<unsigned char> ObjectFileWorld::get(const char* name) {
    std::ifstream in(native(name), std::ios::binary);
    // A stream that failed to open yields no characters, so a missing file gives an empty vector.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

int ObjectFileWorld::run(const char* name, const char* mode, int (*op)(File*)) {
    File* file = db_open(name, mode);
    if (file == nullptr) return -1;
    const int result = op(file);
    db_close(file);
    return result;
}
