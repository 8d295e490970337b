// Search-path file layer: one ordered list of data archives and folders that
// every game file is found along, and File, a stdio-like handle over a plain
// file, an archive entry or a gzip-compressed plain file. Also the engine's
// wildcard matcher, the folder search and the (de)compressing file copies.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include <dirent.h>

struct File;

// Kinds of a File.
constexpr int32_t kFilePlain = 0;
constexpr int32_t kFileArchive = 1;
constexpr int32_t kFileGzip = 2;

// Kinds of a FileMatch.
constexpr uint8_t kFileMatchFile = 0;
constexpr uint8_t kFileMatchFolder = 1;
constexpr uint8_t kFileMatchEntry = 2;

struct FileMatch {
    char path[260];
    uint8_t kind;
    void* user;
};

using FileEnumProc = bool (*)(FileMatch* match);

struct FileList {
    int32_t count;  // -1 after a memory failure
    char** names;
};

// Folder search state (file_find_first / next / close).
struct FileFindData {
    DIR* dir = nullptr;
    std::string folder;   // the folder's name on disk
    std::string pattern;  // the name part of the pattern
    std::string name;     // the name found last
    bool is_folder = false;
};

// Search path. The element added last is searched first.
bool file_add_search_path(const char* path);
bool file_set_search_path(char* list);
void file_clear_search_path();

// Files.
File* file_open(const char* path, const char* mode);
int file_close(File* file);
size_t file_read(void* buffer, size_t size, size_t count, File* file);
size_t file_write(const void* buffer, size_t size, size_t count, File* file);
int file_getc(File* file);
int file_putc(int c, File* file);
char* file_gets(char* buffer, int size, File* file);
int file_vprintf(File* file, const char* format, va_list args);
// 0 on success, -1 on failure, whatever the kind.
int file_seek(File* file, long offset, int whence);
long file_tell(File* file);
int file_rewind(File* file);
int file_eof(File* file);
// The bytes the file yields (for gzip files the decompressed length); -1 on failure.
long file_filelength(File* file);
int32_t file_kind(File* file);

// Enumeration and lists.
void file_enumerate(const char* pattern, FileEnumProc procedure, void* user);
bool file_list_build(const char* pattern, FileList* list);
bool file_list_add(FileMatch* match);
void file_list_free(FileList* list);

// Wildcards: '?', '*' ('\' included), 0x1A (up to the next '.'), '[set]',
// '[!set]', '!' (negates the rest), backquote (literal). ASCII case-insensitive.
bool file_match_pattern(const char* pattern, const char* name);
bool file_match(const char* pattern, const char* name);

// Folder search: the pattern's folder part is a folder, its name part a wildcard.
bool file_find_first(const char* pattern, FileFindData* find);
bool file_find_next(FileFindData* find);
bool file_find_close(FileFindData* find);

// Copies between operating-system paths; 0 or -1.
int file_copy(const char* from, const char* to);
int file_copy_compress(const char* from, const char* to);
int file_copy_decompress(const char* from, const char* to);
// Gives `to` the bytes of `from`: another name of the same file where the file
// system can link the two, an exact copy where it cannot. Only for files that
// every writer replaces (writes a new file and renames it over the old name)
// and never writes in place, as then the two names never see each other's
// changes. An existing `to` is removed first; when it cannot be, it is written
// over in place only if no other name shares its file. 0 or -1; a failure
// leaves no target.
int file_link_or_copy(const char* from, const char* to);
