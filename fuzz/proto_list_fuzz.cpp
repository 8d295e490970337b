// Prototype list lookup on arbitrary bytes: the bytes are the item list, and
// the first lines are looked up; a name found is a safe, terminated name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "world/proto_file.h"

namespace {

// Keeps one prototype folder for the whole process and overwrites its item list with each input.
// Item numbers 0 to 8 are then looked up, and a name that is reported as found is checked before
// its path is built. The destructor closes the data-file layer before it deletes the folder.
struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("proto_list_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "proto" / "items");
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
        std::ofstream out(folder.root / "proto" / "items" / "items.lst",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int line = 0; line <= 8; ++line) {
        char name[kProtoNameSize];
        // Filling the buffer with non-zero bytes exposes a missing terminator: strnlen then
        // returns sizeof(name), which the check below rejects, instead of stopping at a stray
        // zero.
        std::memset(name, 'x', sizeof(name));
        // A failed lookup is acceptable, for instance in an empty list; only a reported success
        // has to meet the checks.
        if (proto_list_file_name(pid_make(kProtoItem, line), name) != 0) continue;
        const size_t length = strnlen(name, sizeof(name));
        if (length == 0 || length >= sizeof(name) || !os_path_is_safe_name(name)) std::abort();
        char path[kProtoNameSize];
        if (proto_file_path(pid_make(kProtoItem, line), path) != 0) continue;
    }
    return 0;
}
