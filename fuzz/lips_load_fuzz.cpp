// The lip-sync reader on arbitrary bytes: loaded as a spoken line (its speech
// missing), started, followed a few ticks and freed.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/lips.h"
#include "platform/files/db.h"

namespace {

// Builds the nested speech folders the reader looks in and opens the file layer on their root,
// once per process.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("lips_load_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "SOUND" / "SPEECH" / "HEAD");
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
        // The folder and file name must match the "HEAD" and "FUZZ" passed to the load below.
        std::ofstream out(folder.root / "SOUND" / "SPEECH" / "HEAD" / "FUZZ.LIP",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A refused file is an accepted outcome; the checks and the playback apply only to one that
    // loaded.
    if (lips_load_file("FUZZ", "HEAD") == 0) {
        const LipsData* lips = lips_data();
        if (lips->phoneme_count < 0 || lips->marker_count < 0) __builtin_trap();
        // A null array is allowed only when its count is zero.
        if (lips->phoneme_count > 0 && lips->phonemes == nullptr) __builtin_trap();
        if (lips->marker_count > 0 && lips->markers == nullptr) __builtin_trap();
        lips_play_speech();
        for (int i = 0; i < 3; ++i) lips_update_speech();
    }
    // Called after a failed load too, so that nothing is carried over into the next input.
    lips_free_speech();
    return 0;
}
