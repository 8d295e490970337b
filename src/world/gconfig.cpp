/*
 * Builds the one configuration that the rest of the program reads through game_config, in layers
 * where a later one replaces an earlier: built-in defaults, the file, the command line.
 * gconfig_init has to succeed before gconfig_save or gconfig_exit do anything, and both write to
 * the path it worked out. Since all layers share one Config, values set while the program runs,
 * such as the speed factor cycle_init stores, are saved along with the rest.
 */
#include "world/gconfig.h"

#include <cstring>
#include <string>

Config game_config;

namespace {

constexpr const char* kFileName = "vantrel2.cfg";

// True from a successful gconfig_init until gconfig_exit; the functions that save or free the
// configuration check it first.
bool g_initialised = false;
std::string g_path;

struct TextDefault {
    const char* section;
    const char* key;
    const char* value;
};

struct IntDefault {
    const char* section;
    const char* key;
    int value;
};

struct RealDefault {
    const char* section;
    const char* key;
    double value;
};

// The defaults in the order they are set. The file sorts them anyway; the
// order matters only when a setter fails.
bool set_defaults(Config* config) {
    // The tables are split by value type, because each type has its own setter. A new key goes
    // into a table of its type; one table may mix sections, as the next one does.
    const TextDefault system_texts[] = {
        {"system", "executable", "game"},      {"system", "master_dat", "master.dat"},
        {"system", "master_patches", "data"},  {"system", "critter_dat", "critter.dat"},
        {"system", "critter_patches", "data"}, {"system", "language", "english"},
    };
    const IntDefault system_ints[] = {
        {"system", "scroll_lock", 0},
        {"system", "interrupt_walk", 1},
        {"system", "art_cache_size", 8},
        {"system", "color_cycling", 1},
        {"system", "hashing", 1},
        {"system", "splash", 0},
        {"system", "free_space", 20480},
        {"preferences", "game_difficulty", 1},
        {"preferences", "combat_difficulty", 1},
        {"preferences", "violence_level", 3},
        {"preferences", "target_highlight", 2},
        {"preferences", "item_highlight", 1},
        {"preferences", "combat_looks", 0},
        {"preferences", "combat_messages", 1},
        {"preferences", "combat_taunts", 1},
        {"preferences", "language_filter", 0},
        {"preferences", "running", 0},
        {"preferences", "subtitles", 0},
        {"preferences", "combat_speed", 0},
        {"preferences", "player_speedup", 0},
    };
    const RealDefault preference_reals[] = {
        {"preferences", "text_base_delay", 3.5},
        {"preferences", "text_line_delay", 1.399994},
        {"preferences", "brightness", 1.0},
        {"preferences", "mouse_sensitivity", 1.0},
    };
    const IntDefault sound_ints[] = {
        {"sound", "initialize", 1},
        {"sound", "device", -1},
        {"sound", "port", -1},
        {"sound", "irq", -1},
        {"sound", "dma", -1},
        {"sound", "sounds", 1},
        {"sound", "music", 1},
        {"sound", "speech", 1},
        {"sound", "master_volume", 22281},
        {"sound", "music_volume", 22281},
        {"sound", "sndfx_volume", 22281},
        {"sound", "speech_volume", 22281},
        {"sound", "cache_size", 448},
    };
    const TextDefault trailing_texts[] = {
        {"sound", "music_path1", "sound\\music\\"},
        {"sound", "music_path2", "sound\\music\\"},
        {"debug", "mode", "environment"},
    };
    const IntDefault debug_ints[] = {
        {"debug", "show_tile_num", 0},
        {"debug", "show_script_messages", 0},
        {"debug", "show_load_info", 0},
        {"debug", "output_map_data_info", 0},
    };
    // Stops at the first setter that fails, leaving the earlier keys set; gconfig_init then throws
    // the whole configuration away.
    for (const auto& d : system_texts) {
        if (!config_set_string(config, d.section, d.key, d.value)) return false;
    }
    for (const auto& d : system_ints) {
        if (!config_set_int(config, d.section, d.key, d.value)) return false;
    }
    for (const auto& d : preference_reals) {
        if (!config_set_double(config, d.section, d.key, d.value)) return false;
    }
    for (const auto& d : sound_ints) {
        if (!config_set_int(config, d.section, d.key, d.value)) return false;
    }
    for (const auto& d : trailing_texts) {
        if (!config_set_string(config, d.section, d.key, d.value)) return false;
    }
    for (const auto& d : debug_ints) {
        if (!config_set_int(config, d.section, d.key, d.value)) return false;
    }
    return true;
}

// The program's folder (argument 0 up to its last backslash) and the file
// name; just the file name when argument 0 names no folder that way.
std::string file_path(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return kFileName;
    const char* last = std::strrchr(argv[0], '\\');
    // Only backslashes count, so a path written with forward slashes alone gives the bare file
    // name, which is looked up in the current directory.
    if (last == nullptr) return kFileName;
    // For C:\GAMES\game.exe the last backslash is at index 8, so the first 8 characters, C:\GAMES,
    // are kept and the separator is put back before the file name.
    return std::string(argv[0], static_cast<size_t>(last - argv[0])) + "\\" + kFileName;
}

}  // namespace

bool gconfig_init(int argc, char** argv) {
    // A second call without gconfig_exit between fails and leaves the running configuration alone.
    if (g_initialised) return false;
    if (!config_init(&game_config)) return false;
    if (!set_defaults(&game_config)) {
        // The flag is still false here, so gconfig_init may be tried again.
        config_exit(&game_config);
        return false;
    }
    g_path = file_path(argc, argv);
    // The result is not checked: when the file cannot be loaded, start-up goes on with the
    // defaults. Loading has to follow set_defaults, or the defaults would overwrite the player's
    // values.
    config_load(&game_config, g_path.c_str(), false);
    // Parsed last so that an argument wins over the file.
    config_cmd_line_parse(&game_config, argc, argv);
    g_initialised = true;
    return true;
}

bool gconfig_save() {
    if (!g_initialised) return false;
    return config_save(&game_config, g_path.c_str(), false);
}

bool gconfig_exit(bool save) {
    if (!g_initialised) return false;
    bool result = true;
    // A failed save is reported through the result, but the configuration is still freed below, so
    // the save cannot be tried again afterwards.
    if (save) result = config_save(&game_config, g_path.c_str(), false);
    config_exit(&game_config);
    g_initialised = false;
    return result;
}

const char* gconfig_path() {
    // The pointer belongs to g_path and may go stale when a later gconfig_init assigns it anew.
    // gconfig_exit does not clear the path.
    return g_path.c_str();
}
