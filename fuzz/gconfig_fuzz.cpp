// Game configuration on an arbitrary "vantrel2.cfg" and command line: the
// input up to its first NUL byte is the file, every line after it one
// command-line word. The file is read over the defaults, the words applied,
// every value read back typed, and the result saved and read back the same.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/config_contents.h"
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
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(input.find('\0'), input.size());
    {
        std::ofstream out(folder.root / "vantrel2.cfg", std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(split));
    }
    std::vector<std::string> words;
    for (size_t at = split + 1; at < input.size();) {
        size_t end = std::min(input.find('\n', at), input.size());
        words.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv = {folder.program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    config_reset_current_section();
    if (!gconfig_init(static_cast<int>(argv.size()), argv.data())) return 0;
    read_every_value();
    if (gconfig_save()) {
        Config again;
        if (config_init(&again)) {
            config_load(&again, gconfig_path(), false);
            if (config_contents(&game_config) != config_contents(&again)) __builtin_trap();
            config_exit(&again);
        }
    }
    gconfig_exit(false);
    return 0;
}
