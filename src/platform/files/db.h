// Data-file layer: what every game module uses for its files. Sets up the search
// path, opens Files along it, reads and writes the game's big-endian values,
// lists files by wildcard and reports reading progress to a callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files/file.h"

using DbProgressProc = void (*)();

// Set-up. db_init adds the master path (an archive, or an existing folder) and
// then the patches path (a folder, created when missing) to the search path;
// -1 when the master path is missing or is a file that is not a valid archive.
int db_init(const char* master_path, const char* reserved, const char* patches_path, int reserved2);
void db_exit();

// Files.
File* db_open(const char* path, const char* mode);
int db_close(File* file);
size_t db_read(void* buffer, size_t size, size_t count, File* file);
size_t db_write(const void* buffer, size_t size, size_t count, File* file);
int db_getc(File* file);
char* db_gets(char* buffer, int size, File* file);
int db_printf(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int db_seek(File* file, long offset, int whence);
long db_tell(File* file);
int db_rewind(File* file);
int db_eof(File* file);
long db_filelength(File* file);
// Reads a whole file into a buffer of db_file_size bytes; 0 or -1.
int db_read_file(const char* path, void* buffer);
int db_file_size(const char* path, int32_t* size);

// Big-endian values; 0 on success, -1 on failure.
int db_read_byte(File* file, uint8_t* value);
int db_read_short(File* file, int16_t* value);
int db_read_int(File* file, int32_t* value);
int db_read_bool(File* file, uint8_t* value);
int db_read_byte_array(File* file, uint8_t* buffer, int32_t length);
int db_read_short_array(File* file, int16_t* array, int32_t count);
int db_read_int_array(File* file, int32_t* array, int32_t count);
int db_read_uint_array(File* file, uint32_t* array, int32_t count);

int db_write_byte(File* file, uint8_t value);
int db_write_short(File* file, int16_t value);
int db_write_int(File* file, int32_t value);
int db_write_uint(File* file, uint32_t value);
int db_write_bool(File* file, int32_t value);
int db_write_byte_array(File* file, const uint8_t* data, int32_t count);
int db_write_short_array(File* file, const int16_t* data, int32_t count);
int db_write_int_array(File* file, const int32_t* data, int32_t count);

// Lists and progress.
int32_t db_get_file_list(const char* pattern, char*** names);
void db_free_file_list(char*** names, int32_t reserved);
void db_set_progress_callback(DbProgressProc procedure, int32_t step);
