// Writer of data archives (".dat"): entries stored as is or zlib-compressed, a
// little-endian directory sorted case-insensitively at the end, and the 8-byte
// trailer. Tests and the sample data set use it; other writers add their files
// to the sample archives through SAMPLE_ARCHIVE_ENTRY.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct DatWriterEntry {
    std::string name;                 // with '\' between folders
    std::vector<unsigned char> data;  // the bytes stored in the file (zlib stream when compressed)
    uint32_t unpacked_size = 0;
    uint8_t compression = 0;  // 1: zlib
};

class DatWriter {
  public:
    // Adds (or replaces, by case-insensitive name) an entry.
    void add(const std::string& name, const std::vector<unsigned char>& bytes,
             bool compress = false);
    void add_text(const std::string& name, const std::string& text, bool compress = false);

    // Entries in the order they will be written (sorted by build unless told not to).
    std::vector<DatWriterEntry>& entries() { return entries_; }

    // The archive file's bytes. `prefix` bytes come before the entry data (the
    // archive then lies appended to another file).
    std::vector<unsigned char> build(bool sort = true, size_t prefix = 0) const;
    bool write(const std::filesystem::path& path) const;

  private:
    std::vector<DatWriterEntry> entries_;
};

std::vector<unsigned char> dat_writer_compress(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> dat_writer_bytes(const std::string& text);

// Sample archives ("master.dat", "critter.dat"): producers registered here are
// called when the sample data set is written.
using SampleEntryProducer = std::function<std::vector<unsigned char>()>;
bool sample_archive_register(const std::string& archive, const std::string& name, bool compress,
                             SampleEntryProducer produce);
// The names (lower case, '\' between folders) registered more than once for
// the archive; writing the sample set fails while there is one.
std::vector<std::string> sample_archive_duplicates(const std::string& archive);
// Every entry registered for the archive, produced now.
DatWriter sample_archive_build(const std::string& archive);

#define SAMPLE_ARCHIVE_CONCAT2(a, b) a##b
#define SAMPLE_ARCHIVE_CONCAT(a, b) SAMPLE_ARCHIVE_CONCAT2(a, b)
// SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\misc.msg", true, [] { return ...; });
#define SAMPLE_ARCHIVE_ENTRY(archive, name, compress, fn)                      \
    static const bool SAMPLE_ARCHIVE_CONCAT(sample_archive_entry_, __LINE__) = \
        sample_archive_register(archive, name, compress, fn)
