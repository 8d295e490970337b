// Movie effect files on arbitrary text: the bytes are the ".cfg" beside a
// movie, read by moviefx_start through the data-file layer.
#include <cstdint>
#include <vector>

#include "platform/files/db.h"
#include "platform/movie/moviefx.h"
#include "support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const TempFolder folder;
    folder.write("art/cuts/fx.cfg", std::vector<unsigned char>(data, data + size));
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) != 0) return 0;
    moviefx_init();
    moviefx_start("art\\cuts\\fx.mve");
    moviefx_exit();
    moviefx_test_forget();
    db_exit();
    return 0;
}
