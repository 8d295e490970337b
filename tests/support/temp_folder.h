// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. ScopedCwd switches the current folder for a scope.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // root / relative as text.
    std::string at(const std::string& relative) const { return (path_ / relative).string(); }
    // Writes a file below the folder, creating folders on the way.
    void write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
    void write_text(const std::string& relative, const std::string& text) const;
    std::vector<unsigned char> read(const std::string& relative) const;

  private:
    std::filesystem::path path_;
};

class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& folder);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::filesystem::path previous_;
};
