// The karma-variable table of the character sheet read from an arbitrary "data\\karmavar.txt": a readable file always loads (malformed lines skipped).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "screens/editor.h"

namespace {

struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("karmavar_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "data");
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
    if (size > 65536) return 0;
    {
        std::ofstream out(folder.root / "data" / "karmavar.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (CharEditLoadKarmaVars() != 0) __builtin_trap();
    return 0;
}
