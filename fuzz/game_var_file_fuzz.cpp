// Variables-file reader on arbitrary bytes: read with and without the global
// marker, twice into the same array (the second read replaces the first).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/game.h"
#include "platform/files/db.h"
#include "platform/memory/memory.h"

namespace {

// Created once and shared by all inputs; the file layer is closed before its root folder is
// removed.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("game_var_file_fuzz_" + std::to_string(getpid()));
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
        // The inner block closes the stream, so the bytes are flushed before the loader opens the
        // file.
        std::ofstream out(folder.root / "fuzz.gam", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Both live outside the loop, so the second read is handed the first one's array and count.
    int32_t count = 0;
    int32_t* array = nullptr;
    for (const char* marker : {"GAME_GLOBAL_VARS:", static_cast<const char*>(nullptr)}) {
        if (game_load_var_file("fuzz.gam", marker, &count, &array) != 0) __builtin_trap();
        // No variables is a valid result and may come with a null array.
        if (count < 0 || (count > 0 && array == nullptr)) __builtin_trap();
        // Touches every element, so a count larger than the array shows up under a memory checker;
        // 64 bits keep the sum from overflowing.
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += array[i];
        (void)sum;
    }
    if (array != nullptr) mem_free(array);
    return 0;
}
