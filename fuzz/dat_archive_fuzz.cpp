// Feeds arbitrary bytes to the archive reader as an archive file, then reads
// every entry it accepts in every way the file layer does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/dat.h"

namespace {

char scratch[] = "/tmp/vantrel2-dat-fuzz-XXXXXX";

const char* scratch_path() {
    static const bool made = [] {
        const int fd = mkstemp(scratch);
        if (fd < 0) return false;
        close(fd);
        std::atexit([] { unlink(scratch); });
        return true;
    }();
    return made ? scratch : nullptr;
}

void exercise(DatArchive* archive, const DatEntry& entry) {
    static std::vector<unsigned char> buffer(1 << 16);
    for (const char* mode : {"rb", "rt"}) {
        DatStream* stream = dat_stream_open(archive, entry.name, mode);
        if (stream == nullptr) continue;
        dat_stream_read(buffer.data(), 1, buffer.size(), stream);
        dat_stream_rewind(stream);
        for (int i = 0; i < 4096 && dat_stream_getc(stream) != -1; ++i) {
        }
        dat_stream_seek(stream, 3, SEEK_SET);
        char line[64];
        for (int i = 0; i < 64 && dat_stream_gets(line, sizeof line, stream) != nullptr; ++i) {
        }
        dat_stream_seek(stream, -1, SEEK_END);
        dat_stream_seek(stream, 1, SEEK_SET);
        dat_stream_getc(stream);
        dat_stream_close(stream);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = scratch_path();
    if (path == nullptr) return 0;
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    DatArchive* archive = dat_archive_open(path);
    if (archive != nullptr) {
        for (uint32_t i = 0; i < archive->count && i < 64; ++i)
            exercise(archive, archive->entries[i]);
        DatFindData find;
        for (bool more = dat_find_first(archive, &find, "*"); more;
             more = dat_find_next(archive, &find)) {
        }
        // Left open on purpose: closing the archive closes it.
        dat_stream_open(archive, archive->count > 0 ? archive->entries[0].name : "x", "rb");
        dat_archive_close(archive);
    }
    return 0;
}
