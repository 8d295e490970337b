// The AI packet table read from an arbitrary "data\ai.txt": start-up either
// builds packets from it or refuses it with nothing left loaded; every packet
// built is then looked up and read through the getters.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "rules/ai_packet.h"
#include "world/gconfig.h"

namespace {

// The order matters: the folders and message file exist before db_init opens the root, and the
// destructor closes the data layer before deleting them.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() / ("ai_txt_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "text" / "english" / "game");
        std::filesystem::create_directories(root / "data");
        std::ofstream(root / "text" / "english" / "game" / "combatai.msg") << "{100}{}{Ow!}\n";
        config_init(&game_config);
        // Must agree with the "english" folder that holds combatai.msg above.
        config_set_string(&game_config, "system", "language", "english");
        db_init(root.string().c_str(), nullptr, nullptr, 0);
    }
    ~Folder() {
        db_exit();
        config_exit(&game_config);
        std::filesystem::remove_all(root);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the whole process; later inputs replace only ai.txt.
    static Folder folder;
    if (size > 65536) return 0;
    {
        // The inner block closes the stream, so the bytes are flushed to disk before ai_init runs.
        std::ofstream out(folder.root / "data" / "ai.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (ai_init() == 0) {
        if (ai_packet_count() <= 0) __builtin_trap();
        // Runs from -1 to 63 whatever the packet count, so numbers with no packet are asked for
        // too, and the lookup must still return a packet.
        for (int i = -1; i < 64; ++i) {
            AiPacket* packet = ai_packet_by_number(i);
            if (packet == nullptr) __builtin_trap();
            ai_weapon_preference_row(packet->best_weapon);
            ai_follow_threshold(packet->distance);
            ai_run_away_percentage(packet->run_away_mode);
        }
        ai_packet_run_away_mode(nullptr);
    } else if (ai_packet_count() != 0) {
        __builtin_trap();
    }
    // Called after a refused start as well as a successful one.
    ai_exit();
    return 0;
}
