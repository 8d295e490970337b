// The endgame slide and death-ending tables on arbitrary bytes: both read from
// the same text, then a death ending picked from what was read.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "screens/endgame.h"

namespace {

// Holds the data folder for the whole process, with the process id in its name so that parallel
// runs stay apart. On the way out the endings are released and the file layer closed before the
// folder is deleted.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("endgame_tables_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "data");
        db_init(root.string().c_str(), nullptr, nullptr, 0);
    }
    ~Folder() {
        endgameDeathEndingExit();
        db_exit();
        std::filesystem::remove_all(root);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    // Both tables get the same bytes, replacing those of the last input. Each stream closes at the
    // end of its pass, so the data is on disk before the readers open it.
    for (const char* name : {"endgame.txt", "enddeath.txt"}) {
        std::ofstream out(folder.root / "data" / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<EndgameSlide> slides;
    if (!endgame_read_slides(&slides)) __builtin_trap();
    for (const EndgameSlide& slide : slides) {
        if (slide.name.size() > 11) __builtin_trap();
    }
    if (endgameDeathEndingInit() != 0) __builtin_trap();
    for (const EndgameDeathEnding& row : endgame_death_endings()) {
        if (row.name.size() > 16) __builtin_trap();
    }
    // Runs even when no row was read; the name must still begin with the narrator folder.
    endgameSetupDeathEnding(0);
    const std::string name = endgameGetDeathEndingFileName();
    if (name.rfind("narrator\\", 0) != 0) __builtin_trap();
    return 0;
}
