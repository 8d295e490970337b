// The small-table line reader over an arbitrary table file: every line it
// gives back has at least one field, no field is empty or holds a separator,
// and the integer rows have exactly the fields asked for.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "world/text_table.h"

namespace {

struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("text_table_fuzz_" + std::to_string(getpid()));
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
        std::ofstream out(folder.root / "data" / "table.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::vector<std::string>> rows;
    if (!text_table_read("data\\table.txt", &rows)) __builtin_trap();
    for (const std::vector<std::string>& fields : rows) {
        if (fields.empty()) __builtin_trap();
        for (const std::string& field : fields) {
            if (field.empty() || field.size() > kTextTableLineLength) __builtin_trap();
            if (field.find_first_of(" \t,\r\n") != std::string::npos) __builtin_trap();
            text_table_int(field);
        }
    }
    std::vector<std::vector<int32_t>> numbers;
    if (!text_table_read_ints("data\\table.txt", 3, &numbers)) __builtin_trap();
    for (const std::vector<int32_t>& values : numbers) {
        if (values.size() != 3) __builtin_trap();
    }
    return 0;
}
