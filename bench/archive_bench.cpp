// Reading every entry of a large compressed archive through the data-file layer,
// against inflating the same zlib streams directly (from memory, and from the
// archive file with plain stdio reads) in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "writers/dat_writer.h"
#include "support/temp_folder.h"

namespace {

// Measures decompression throughput over one generated archive in three ways. The archive is built
// on first use and then shared: the file-layer benchmark finds entries by name, while the two raw
// ones take the compressed streams, or their sizes, from the writer that is kept beside the file.
// Each pass inflates 64 entries of 256 KiB, 16 MiB in all, into one reused buffer, and each
// benchmark reports uncompressed bytes so that the rates compare directly.
constexpr int kEntries = 64;
constexpr size_t kEntrySize = 256 * 1024;

std::vector<unsigned char> entry_bytes(int index) {
    std::vector<unsigned char> bytes(kEntrySize);
    // Seeding from the index gives each entry its own noise, yet the same bytes in every run.
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Frame-like data: runs of one colour with some noise.
        bytes[i] = static_cast<unsigned char>((i / 37) % 23 + ((x >> 28) == 0 ? x >> 24 : 0));
    }
    return bytes;
}

struct BenchArchive {
    TempFolder folder;
    DatWriter writer;
    std::vector<std::string> names;
    std::string path;

    BenchArchive() {
        for (int i = 0; i < kEntries; ++i) {
            char name[64];
            // Zero-padded, so that the directory keeps the order they are added in.
            std::snprintf(name, sizeof name, "art\\bench\\entry%03d.frm", i);
            names.push_back(name);
            writer.add(names.back(), entry_bytes(i), true);
        }
        path = folder.at("bench.dat");
        writer.write(path);
    }
};

BenchArchive& archive() {
    static BenchArchive instance;
    return instance;
}

void BM_ArchiveReadThroughFileLayer(benchmark::State& state) {
    BenchArchive& bench = archive();
    db_init(bench.path.c_str(), nullptr, nullptr, 0);
    std::vector<unsigned char> out(kEntrySize);
    for (auto _ : state) {
        for (const auto& name : bench.names) {
            File* file = db_open(name.c_str(), "rb");
            const size_t got = db_read(out.data(), 1, out.size(), file);
            db_close(file);
            if (got != out.size()) state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(out.data());
    }
    db_exit();
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ArchiveReadThroughFileLayer)->Unit(benchmark::kMillisecond);

void BM_RawInflateFromMemory(benchmark::State& state) {
    BenchArchive& bench = archive();
    std::vector<unsigned char> out(kEntrySize);
    for (auto _ : state) {
        for (const auto& entry : bench.writer.entries()) {
            // uncompress takes the buffer's capacity here and overwrites it with the size
            // produced, so it is set afresh for each entry.
            uLongf size = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &size, entry.data.data(),
                           static_cast<uLong>(entry.data.size())) != Z_OK) {
                state.SkipWithError("inflate failed");
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_RawInflateFromMemory)->Unit(benchmark::kMillisecond);

// The same streams read from the archive file with fread and inflated directly.
void BM_RawInflateFromFile(benchmark::State& state) {
    BenchArchive& bench = archive();
    std::vector<long> offsets;
    // Relies on the streams lying back to back from the start of the file in the order of
    // entries(): sizes 1000 and 1200 give offsets 0, 1000 and 2200.
    long at = 0;
    for (const auto& entry : bench.writer.entries()) {
        offsets.push_back(at);
        at += static_cast<long>(entry.data.size());
    }
    std::vector<unsigned char> out(kEntrySize);
    std::vector<unsigned char> input(16 * 1024);
    for (auto _ : state) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            FILE* in = std::fopen(bench.path.c_str(), "rb");
            std::fseek(in, offsets[i], SEEK_SET);
            // Zeroed fields make inflateInit use zlib's default allocators and start without
            // input.
            z_stream z{};
            inflateInit(&z);
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            size_t left = bench.writer.entries()[i].data.size();
            int result = Z_OK;
            while (result == Z_OK && left > 0) {
                // Capped by left so that the read stops at this stream's end: 40,000 bytes arrive
                // as 16,384, 16,384 and 7,232. An empty read ends the loop as well, since inflate
                // then makes no progress and returns Z_BUF_ERROR.
                const size_t got = std::fread(input.data(), 1, std::min(left, input.size()), in);
                left -= got;
                z.next_in = input.data();
                z.avail_in = static_cast<uInt>(got);
                result = inflate(&z, Z_NO_FLUSH);
            }
            inflateEnd(&z);
            std::fclose(in);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kEntries * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_RawInflateFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
