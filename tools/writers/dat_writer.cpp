/*
 * Packs named byte blocks into an archive and keeps the registry through which other sources add
 * entries to the sample archives. Registrations fill a map keyed by archive name during static
 * initialisation; the archive step later looks for repeated names, calls the producers and writes
 * each file. An archive is the entry data, then the directory, then two closing sizes, so the
 * offsets are known by the time the directory is written. Offsets and the total size leave out any
 * prefix.
 */
#include "writers/dat_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "platform/files/os_path.h"
#include "writers/sample_data.h"

namespace {

// Shifting makes the order little-endian on any host: 0x01020304 goes out as 04 03 02 01.
void put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Holds the producer and not its bytes, so nothing is generated until an archive is built.
struct Registered {
    std::string name;
    bool compress;
    SampleEntryProducer produce;
};

// A static inside a function is created on the first call. Registrations run in static
// initialisers of several sources, whose relative order is not fixed, and a map at namespace scope
// might not exist yet when the first one arrives.
std::map<std::string, std::vector<Registered>>& registry() {
    static std::map<std::string, std::vector<Registered>> archives;
    return archives;
}

bool write_sample_archives(const std::filesystem::path& root) {
    for (const char* archive : {"master.dat", "critter.dat"}) {
        // Two writers of one entry: only one copy could be read.
        const std::vector<std::string> twice = sample_archive_duplicates(archive);
        for (const std::string& name : twice) {
            std::fprintf(stderr, "%s: entry %s is written more than once\n", archive, name.c_str());
        }
        // All repeated names are printed before the step gives up. Without this stop, adding the
        // second copy would silently replace the first. When the fault is in critter.dat,
        // master.dat has already been written.
        if (!twice.empty()) return false;
        if (!sample_archive_build(archive).write(root / archive)) return false;
    }
    return true;
}

}  // namespace

std::vector<unsigned char> dat_writer_compress(const std::vector<unsigned char>& bytes) {
    // The bound is the worst case for this input; the call then puts the real length into the same
    // variable, and the resize cuts off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

std::vector<unsigned char> dat_writer_bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

void DatWriter::add(const std::string& name, const std::vector<unsigned char>& bytes,
                    bool compress) {
    DatWriterEntry entry;
    entry.name = name;
    // Taken from the input, before compression, while the stored size comes later from the entry's
    // data.
    entry.unpacked_size = static_cast<uint32_t>(bytes.size());
    entry.compression = compress ? 1 : 0;
    entry.data = compress ? dat_writer_compress(bytes) : bytes;
    for (auto& existing : entries_) {
        if (os_path_compare_nocase(existing.name.c_str(), name.c_str()) == 0) {
            // Replacing in place keeps the entry's position, which matters when build is told not
            // to sort. The return keeps the moved-from entry from being appended as well.
            existing = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

void DatWriter::add_text(const std::string& name, const std::string& text, bool compress) {
    add(name, dat_writer_bytes(text), compress);
}

std::vector<unsigned char> DatWriter::build(bool sort, size_t prefix) const {
    // Sorting a copy leaves the writer's own order untouched, so build can be called again with
    // other options.
    std::vector<DatWriterEntry> entries = entries_;
    if (sort) {
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return os_path_compare_nocase(a.name.c_str(), b.name.c_str()) < 0;
        });
    }
    std::vector<unsigned char> out(prefix, 0xEE);
    std::vector<uint32_t> offsets;
    for (const auto& entry : entries) {
        // Subtracting the prefix makes offsets relative to the archive's own start: the first
        // entry is at 0 whatever the prefix.
        offsets.push_back(static_cast<uint32_t>(out.size() - prefix));
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    const size_t directory_at = out.size();
    put32(out, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        put32(out, static_cast<uint32_t>(entry.name.size()));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.push_back(entry.compression);
        put32(out, entry.unpacked_size);
        put32(out, static_cast<uint32_t>(entry.data.size()));
        put32(out, offsets[i]);
    }
    // Measured before the closing values are added, so it covers the entry count and the records
    // but not the trailer.
    const auto directory_size = static_cast<uint32_t>(out.size() - directory_at);
    put32(out, directory_size);
    // The extra 4 counts this field itself, giving the whole archive length without the prefix. An
    // empty archive has a 4-byte directory and a total of 4 + 4 + 4 = 12.
    put32(out, static_cast<uint32_t>(out.size() + 4 - prefix));
    return out;
}

bool DatWriter::write(const std::filesystem::path& path) const {
    std::vector<unsigned char> bytes = build();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a late write error also gives false. A folder
    // that could not be created shows up here too, as a failed open.
    out.close();
    return static_cast<bool>(out);
}

// The constant true exists so that the macro can call this while initialising a static variable.
bool sample_archive_register(const std::string& archive, const std::string& name, bool compress,
                             SampleEntryProducer produce) {
    registry()[archive].push_back({name, compress, std::move(produce)});
    return true;
}

DatWriter sample_archive_build(const std::string& archive) {
    DatWriter writer;
    for (const auto& entry : registry()[archive]) {
        writer.add(entry.name, entry.produce(), entry.compress);
    }
    return writer;
}

std::vector<std::string> sample_archive_duplicates(const std::string& archive) {
    std::map<std::string, int> seen;
    for (const auto& entry : registry()[archive]) {
        std::string key = entry.name;
        for (char& c : key) {
            // Folding case and slashes makes "Text/A.txt" and "text\a.txt" one key. The cast to
            // unsigned char is needed because tolower is undefined for negative values other than
            // EOF.
            c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        seen[key] += 1;
    }
    std::vector<std::string> names;
    for (const auto& [name, count] : seen) {
        if (count > 1) names.push_back(name);
    }
    return names;
}

// The archives are written after the loose files of every earlier step.
SAMPLE_DATA_STEP("80-archives", write_sample_archives);

SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\readme.txt", false, [] {
    return dat_writer_bytes("Vantrel II sample data.\r\nMade by the engine's own writers.\r\n");
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\sample.txt", true,
                     [] { return dat_writer_bytes("a sample table\r\n1\r\n2\r\n3\r\n"); });
SAMPLE_ARCHIVE_ENTRY("critter.dat", "art\\critters\\readme.txt", true,
                     [] { return dat_writer_bytes("Critter art goes here.\r\n"); });
