// A ViewWorld whose item, scenery and misc art of list index 0 exists (the
// sample objects of writers/object_writer.h use it), with the small file
// steps the object persistence tests and fuzz targets share. Files are named
// below the data folder ("x.bin" is data/x.bin of the fixture's folder, which
// is the working folder while it lives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/file.h"
#include "support/view_world.h"

class ObjectFileWorld : public ViewWorld {
  public:
    ObjectFileWorld();

    static void put(const char* name, const uint8_t* data, size_t size);
    static std::vector<unsigned char> get(const char* name);
    // Opens the file with mode, runs op on it and closes it; -1 when it does
    // not open.
    static int run(const char* name, const char* mode, int (*op)(File*));
};
