// Data archives: one file holding many named entries, stored or zlib-compressed,
// with a little-endian directory at the end. Entries open as read-only streams
// that behave like stdio streams. Reached through the search-path file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DatStream;

struct DatEntry {
    char* name;
    uint8_t compressed;  // 1: a zlib stream; anything else: stored as is
    uint32_t unpacked_size;
    uint32_t packed_size;
    uint32_t offset;  // from the archive's base
    // The entry's data does not lie in the data area, or a stored entry
    // claims more bytes than it holds: opening it fails.
    bool damaged;
};

struct DatArchive {
    char* path;     // as given
    char* os_path;  // the name on disk
    uint32_t base;
    uint32_t count;
    DatEntry* entries;
    DatStream* streams;
    // The reader of the last closed compressed entry (open file, inflater,
    // input buffer), kept for the next one: entries read one after another
    // need no new file handle or inflater each.
    DatStream* spare;
};

struct DatFindData {
    char name[260];
    char pattern[260];
    int32_t index;
};

// Stream flags.
constexpr uint32_t kDatStreamEnd = 0x2;
constexpr uint32_t kDatStreamError = 0x4;
constexpr uint32_t kDatStreamText = 0x8;
constexpr uint32_t kDatStreamHeld = 0x10;

DatArchive* dat_archive_open(const char* path);
bool dat_archive_close(DatArchive* archive);

DatStream* dat_stream_open(DatArchive* archive, const char* name, const char* mode);
int dat_stream_close(DatStream* stream);
size_t dat_stream_read(void* buffer, size_t size, size_t count, DatStream* stream);
int dat_stream_getc(DatStream* stream);
char* dat_stream_gets(char* buffer, int size, DatStream* stream);
int dat_stream_seek(DatStream* stream, long offset, int whence);
void dat_stream_rewind(DatStream* stream);
long dat_stream_tell(DatStream* stream);
int dat_stream_eof(DatStream* stream);
long dat_stream_size(DatStream* stream);
size_t dat_stream_write(const void* buffer, size_t size, size_t count, DatStream* stream);
uint32_t dat_stream_flags(DatStream* stream);

bool dat_find_first(DatArchive* archive, DatFindData* find, const char* pattern);
bool dat_find_next(DatArchive* archive, DatFindData* find);
