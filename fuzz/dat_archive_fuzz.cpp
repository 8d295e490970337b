// Feeds arbitrary bytes to the archive reader as an archive file, then reads
// every entry it accepts the ways the game does: through the data-file layer
// (whole reads, seeks into compressed entries, tell, end of file, size, the
// typed readers, lines) and straight from the archive (wildcard walk).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/dat.h"
#include "platform/files/db.h"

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

// Bytes read per input, over all entries, so that a directory of many huge
// entries stays quick.
constexpr long kReadBudget = 8 << 20;

void exercise(const char* name, long* budget) {
    static std::vector<unsigned char> buffer(1 << 16);
    for (const char* mode : {"rb", "rt"}) {
        File* file = db_open(name, mode);
        if (file == nullptr) continue;
        const long size = db_filelength(file);
        // The whole entry in blocks.
        while (*budget > 0) {
            const size_t got = db_read(buffer.data(), 1, buffer.size(), file);
            *budget -= static_cast<long>(got) + 1;
            if (got < buffer.size()) break;
        }
        (void)db_eof(file);
        (void)db_tell(file);
        // Seeks into the middle and near the end (a compressed entry inflates
        // up to there), back again, and relative steps.
        for (long target : {size / 2, size - 1, size, 1L, 0L}) {
            if (db_seek(file, target, SEEK_SET) == 0) {
                // In text mode a CR LF counts two: a seek may end one past.
                const long at = db_tell(file);
                if (at != target && (mode[1] != 't' || at != target + 1)) __builtin_trap();
                db_getc(file);
            }
            *budget -= target > 0 ? target : 1;
        }
        db_seek(file, 5, SEEK_CUR);
        db_seek(file, -2, SEEK_CUR);
        db_seek(file, -1, SEEK_END);
        db_rewind(file);
        int32_t number = 0;
        int16_t half = 0;
        uint8_t byte = 0;
        db_read_int(file, &number);
        db_read_short(file, &half);
        db_read_byte(file, &byte);
        int32_t numbers[4];
        db_read_int_array(file, numbers, 4);
        char line[64];
        for (int i = 0; i < 64 && db_gets(line, sizeof line, file) != nullptr; ++i) {
        }
        (void)db_eof(file);
        db_close(file);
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
    if (archive == nullptr) return 0;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < archive->count; ++i) names.emplace_back(archive->entries[i].name);
    DatFindData find;
    for (bool more = dat_find_first(archive, &find, "*"); more;
         more = dat_find_next(archive, &find)) {
    }
    // Left open on purpose: closing the archive closes it.
    dat_stream_open(archive, archive->count > 0 ? archive->entries[0].name : "x", "rb");
    dat_archive_close(archive);

    if (db_init(path, nullptr, nullptr, 0) != 0) return 0;
    long budget = kReadBudget;
    for (const std::string& name : names) {
        if (budget <= 0) break;
        exercise(name.c_str(), &budget);
    }
    char** list = nullptr;
    const int32_t count = db_get_file_list("*", &list);
    if (count > 0) db_free_file_list(&list, 0);
    db_exit();
    return 0;
}
