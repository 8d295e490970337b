// Prototype file reader on arbitrary bytes: the file is read through the
// data-file layer into a record; a record that reads is written back and must
// read again to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "world/proto_file.h"

namespace {

struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("proto_read_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "proto");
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
        std::ofstream out(folder.root / "proto" / "fuzz.pro", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Proto proto;
    std::memset(&proto, 0, sizeof(proto));
    File* file = db_open("proto\\fuzz.pro", "rb");
    if (file == nullptr) return 0;
    const int read = proto_read(&proto, file);
    db_close(file);
    if (read != 0 || pid_kind(proto.pid) == kProtoCritter) return 0;

    file = db_open("proto\\copy.pro", "wb");
    if (file == nullptr) return 0;
    const int written = proto_write(&proto, file);
    db_close(file);
    if (written != 0) std::abort();
    Proto again;
    std::memset(&again, 0, sizeof(again));
    file = db_open("proto\\copy.pro", "rb");
    if (file == nullptr || proto_read(&again, file) != 0) std::abort();
    db_close(file);
    if (std::memcmp(&again, &proto, sizeof(proto)) != 0) std::abort();
    return 0;
}
