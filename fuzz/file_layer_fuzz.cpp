// The file layer on arbitrary input: a search-path list, a path to open, a
// wildcard and the bytes of a loose file, separated by NULs. Every input works
// in a fresh tree of its own: the path texts go through the list parser and
// the case-insensitive resolver, the loose file is opened plain and (when it
// carries the gzip signature, or as a valid gzip copy of itself) as a gzip
// stream and read, sought and measured, the wildcard lists a folder, and the
// bytes are copied compressed and back.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/os_path.h"
#include "support/temp_folder.h"

namespace {

// Takes the next NUL-ended field off the input.
std::string field(const uint8_t*& data, size_t& size) {
    std::string out;
    while (size > 0) {
        const char c = static_cast<char>(*data++);
        --size;
        if (c == '\0') break;
        out.push_back(c);
    }
    return out;
}

// Only relative names that stay inside the tree may become search-path
// elements or be opened (elements are created as folders when missing).
bool list_stays_inside(const std::string& list) {
    if (list.size() > 64) return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string element = list.substr(start, end - start);
        if (!element.empty() && !os_path_is_safe_name(element.c_str())) return false;
        start = end + 1;
    }
    return true;
}

void write_gzip(const std::string& path, const uint8_t* data, size_t size) {
    gzFile out = gzopen(path.c_str(), "wb");
    if (out == nullptr) return;
    if (size > 0) gzwrite(out, data, static_cast<unsigned>(size));
    gzclose(out);
}

void exercise(const char* path) {
    std::vector<unsigned char> buffer(4096);
    for (const char* mode : {"rb", "rt"}) {
        File* file = file_open(path, mode);
        if (file == nullptr) continue;
        const long size = file_filelength(file);
        while (file_read(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
        }
        (void)file_eof(file);
        for (long target : {size / 2, size, 1L, 0L}) {
            if (file_seek(file, target, SEEK_SET) == 0) (void)file_getc(file);
            (void)file_tell(file);
        }
        file_seek(file, 3, SEEK_CUR);
        char line[64];
        while (file_gets(line, sizeof line, file) != nullptr) {
        }
        file_rewind(file);
        (void)file_kind(file);
        file_close(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const TempFolder root;
    static const ScopedCwd cwd(root.path());
    std::string list = field(data, size);
    const std::string path = field(data, size);
    const std::string pattern = field(data, size);
    if (!list_stays_inside(list) || path.size() > 64 || pattern.size() > 64) return 0;
    if (!path.empty() && !os_path_is_safe_name(path.c_str())) return 0;

    std::error_code error;
    std::filesystem::remove_all(root.path() / "tree", error);
    os_path_forget();
    root.write("tree/Data/Loose.BIN", std::vector<unsigned char>(data, data + size));
    root.write("tree/data/Sub/Text.txt", {'a', '\r', '\n', 'b'});
    write_gzip(root.at("tree/Data/packed.gz"), data, size);
    ScopedCwd inside(root.path() / "tree");
    os_path_forget();

    if (file_set_search_path(list.data())) {
        if (!path.empty()) exercise(path.c_str());
        exercise("DATA\\loose.bin");
        exercise("data/PACKED.GZ");
        FileList names{};
        if (file_list_build(pattern.c_str(), &names)) file_list_free(&names);
        FileFindData find;
        const std::string in_data = "data\\" + pattern;
        for (bool found = file_find_first(in_data.c_str(), &find); found;
             found = file_find_next(&find)) {
        }
        file_find_close(&find);
    }
    file_copy_compress("data\\loose.bin", "copy.gz");
    file_copy_decompress("copy.gz", "copy.bin");
    file_copy_decompress("data\\packed.gz", "unpacked.bin");
    file_clear_search_path();
    return 0;
}
