// Game configuration on an arbitrary "vantrel2.cfg": the file is read over the
// defaults through the plain-file reader, every value read back typed, and the
// result written out again.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "world/gconfig.h"

namespace {

struct Folder {
    std::filesystem::path root;
    std::string program;
    Folder() {
        root =
            std::filesystem::temp_directory_path() / ("gconfig_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        program = root.string() + "\\vantrel2";
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

void read_every_value() {
    for (int32_t s = 0; s < game_config.count; ++s) {
        const char* section = game_config.entries[s].key;
        auto* keys = static_cast<Dict*>(game_config.entries[s].value);
        for (int32_t k = 0; k < keys->count; ++k) {
            const char* key = keys->entries[k].key;
            int list[3];
            int number;
            double real;
            config_get_int(&game_config, section, key, &number);
            config_get_double(&game_config, section, key, &real);
            config_get_int_list(&game_config, section, key, list, 3);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size > 65536) return 0;
    {
        std::ofstream out(folder.root / "vantrel2.cfg", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    config_reset_current_section();
    char* argv[] = {folder.program.data()};
    if (!gconfig_init(1, argv)) return 0;
    read_every_value();
    gconfig_exit(true);
    return 0;
}
