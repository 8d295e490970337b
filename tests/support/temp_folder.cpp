/*
 * Gives each test a folder of its own to write and read files in, and a guard that restores the
 * current folder afterwards.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel2-XXXXXX").string();
    // mkdtemp replaces the six X's in place and creates the folder. When it fails, path_ stays
    // empty, and the destructor then removes nothing.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void TempFolder::write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::write_text(const std::string& relative, const std::string& text) const {
    write(relative, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> TempFolder::read(const std::string& relative) const {
    // A file that cannot be opened reads as an empty vector, just like an empty file.
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

ScopedCwd::ScopedCwd(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}
