/*
 * Wraps the File functions with big-endian reads and writes, progress reporting and sorted
 * wildcard lists. Start-up checks the master path and puts it on the search path before the
 * patches path; opening a file then goes through the file layer. Byte, short, line and block reads
 * feed one progress counter shared by all files, and each time it reaches the step the callback
 * runs. Lists given to callers are also recorded here, because freeing one needs its count as well
 * as the caller's pointer.
 */
#include "platform/files/db.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/dat.h"
#include "platform/memory/debug.h"
#include "platform/files/os_path.h"
#include "platform/files/byte_order.h"

namespace {

DbProgressProc progress_proc = nullptr;
int32_t progress_step = 0;
// Bytes read since the last callback. It carries over from one file to the next and across a
// change of callback; db_exit zeroes it.
int32_t progress_counter = 0;

// Lists callers still hold, looked up by their names pointer in db_free_file_list.
std::vector<FileList> handed_out;

bool counting() {
    // A negative step can be stored by db_set_progress_callback, but it counts as reporting off
    // here.
    return progress_proc != nullptr && progress_step > 0;
}

void count_byte() {
    if (!counting()) return;
    if (++progress_counter >= progress_step) {
        // Zeroed before the call, so reads made inside the callback start a new count.
        progress_counter = 0;
        progress_proc();
    }
}

int getc_counted(File* file) {
    const int c = file_getc(file);
    // The end-of-file result is not a byte, so it leaves the counter alone.
    if (c != -1) count_byte();
    return c;
}

// Reads bytes as one block, or in progress chunks while reporting is on: the
// first chunk fills the counter up to the step, later ones are whole steps, the
// rest is added to the counter. A short chunk ends the reading.
size_t read_counted(unsigned char* buffer, size_t bytes, File* file) {
    if (!counting()) return file_read(buffer, 1, bytes, file);
    // The counter can already be at or past the step when a smaller step was set midway. Without
    // this reset the subtraction below would give a zero chunk, or a huge one once cast to size_t.
    if (progress_counter >= progress_step) {
        progress_counter = 0;
        progress_proc();
    }
    size_t total = 0;
    size_t chunk = static_cast<size_t>(progress_step - progress_counter);
    // With step 100, counter 30 and 250 bytes, the chunks are 70 and 100, each followed by a
    // callback; the last 80 bytes are read below and leave the counter at 80.
    while (bytes - total >= chunk) {
        const size_t got = file_read(buffer + total, 1, chunk, file);
        total += got;
        if (got < chunk) {
            progress_counter += static_cast<int32_t>(got);
            return total;
        }
        progress_counter = 0;
        progress_proc();
        chunk = static_cast<size_t>(progress_step);
    }
    const size_t got = file_read(buffer + total, 1, bytes - total, file);
    progress_counter += static_cast<int32_t>(got);
    return total + got;
}

// Writes the lowest bytes of value, highest first: 0x1234 with bytes = 2 gives 0x12 at shift 8,
// then 0x34 at shift 0. On failure the bytes already put stay written.
int put_bytes_be(File* file, uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        if (file_putc(static_cast<int>((value >> shift) & 0xFF), file) == -1) return -1;
    }
    return 0;
}

// Leaves *value untouched unless all four bytes arrive. It reads directly, so words do not advance
// the progress counter.
int read_word(File* file, uint32_t* value) {
    unsigned char bytes[4];
    if (file_read(bytes, 4, 1, file) != 1) return -1;
    *value = load_be32(bytes);
    return 0;
}

// A master path is an existing folder or a valid archive; anything else is an
// error start-up reports.
bool master_path_usable(const char* path) {
    if (os_path_is_folder(path)) return true;
    if (!os_path_is_file(path)) {
        debug_printf("\nError: data file not found: %s\n", path);
        return false;
    }
    // Opened only to prove the archive is valid, then closed; db_init passes the path on to the
    // search path separately.
    DatArchive* archive = dat_archive_open(path);
    if (archive == nullptr) {
        debug_printf("\nError: not a valid data archive: %s\n", path);
        return false;
    }
    dat_archive_close(archive);
    return true;
}

const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        // Both separators count, so the result starts after the last of either kind. A path ending
        // in one gives an empty string.
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

}  // namespace

int db_init(const char* master_path, const char* reserved, const char* patches_path,
            int reserved2) {
    if (master_path == nullptr || *master_path == '\0') return -1;
    if (!master_path_usable(master_path) || !file_add_search_path(master_path)) return -1;
    // The result is not checked: a patches path that cannot be added does not make start-up fail.
    if (patches_path != nullptr && *patches_path != '\0') file_add_search_path(patches_path);
    return 0;
}

void db_exit() {
    file_clear_search_path();
    // A later start counts its progress from zero.
    progress_proc = nullptr;
    progress_step = 0;
    progress_counter = 0;
}

File* db_open(const char* path, const char* mode) {
    return file_open(path, mode);
}

int db_close(File* file) {
    return file_close(file);
}

size_t db_read(void* buffer, size_t size, size_t count, File* file) {
    // The zero test must come first, as the next line divides by size.
    if (size == 0 || count == 0 || buffer == nullptr) return 0;
    // Refuses a request whose size * count would wrap around.
    if (count > SIZE_MAX / size) return 0;
    if (!counting()) return file_read(buffer, size, count, file);
    // Only whole elements are reported: 10 bytes read with size 4 return 2, though the last 2
    // bytes are in the buffer and counted.
    return read_counted(static_cast<unsigned char*>(buffer), size * count, file) / size;
}

size_t db_write(const void* buffer, size_t size, size_t count, File* file) {
    return file_write(buffer, size, count, file);
}

int db_getc(File* file) {
    return getc_counted(file);
}

char* db_gets(char* buffer, int size, File* file) {
    char* line = file_gets(buffer, size, file);
    if (line == nullptr || !counting()) return line;
    progress_counter += static_cast<int32_t>(std::strlen(line));
    // One long line may cover several steps: with step 10, counter 4 and 27 characters, the total
    // of 31 makes three calls and leaves 1.
    while (progress_counter >= progress_step) {
        progress_proc();
        progress_counter -= progress_step;
    }
    return line;
}

int db_printf(File* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = file_vprintf(file, format, args);
    va_end(args);
    return result;
}

int db_seek(File* file, long offset, int whence) {
    return file_seek(file, offset, whence);
}
long db_tell(File* file) {
    return file_tell(file);
}
int db_rewind(File* file) {
    return file_rewind(file);
}
int db_eof(File* file) {
    return file_eof(file);
}
long db_filelength(File* file) {
    return file_filelength(file);
}

int db_read_file(const char* path, void* buffer) {
    File* file = db_open(path, "rb");
    if (file == nullptr) return -1;
    const long length = file_filelength(file);
    // An empty file or a null buffer skips the read and still returns 0.
    if (length > 0 && buffer != nullptr) {
        read_counted(static_cast<unsigned char*>(buffer), static_cast<size_t>(length), file);
    }
    db_close(file);
    return 0;
}

int db_file_size(const char* path, int32_t* size) {
    File* file = db_open(path, "rb");
    if (file == nullptr) return -1;
    const long length = file_filelength(file);
    db_close(file);
    // A length that does not fit int32_t is a failure, not a truncated size.
    if (length < 0 || length > INT32_MAX) return -1;
    if (size != nullptr) *size = static_cast<int32_t>(length);
    return 0;
}

int db_read_byte(File* file, uint8_t* value) {
    const int c = getc_counted(file);
    if (c == -1) return -1;
    *value = static_cast<uint8_t>(c);
    return 0;
}

int db_read_short(File* file, int16_t* value) {
    // Collected here first, so *value changes only when both bytes were read. The bytes 0x01 0x02
    // give 258.
    uint8_t bytes[2];
    for (uint8_t& byte : bytes) {
        const int c = getc_counted(file);
        if (c == -1) return -1;
        byte = static_cast<uint8_t>(c);
    }
    *value = static_cast<int16_t>(load_be16(bytes));
    return 0;
}

int db_read_int(File* file, int32_t* value) {
    uint32_t word = 0;
    if (read_word(file, &word) != 0) return -1;
    *value = static_cast<int32_t>(word);
    return 0;
}

int db_read_bool(File* file, uint8_t* value) {
    uint32_t word = 0;
    // A bool takes four bytes in the file, as db_write_bool writes it; any non-zero word becomes
    // 1.
    if (read_word(file, &word) != 0) return -1;
    *value = word != 0 ? 1 : 0;
    return 0;
}

int db_read_byte_array(File* file, uint8_t* buffer, int32_t length) {
    // Elements read before a failure stay in the buffer. A zero or negative length reads nothing
    // and succeeds.
    for (int32_t i = 0; i < length; ++i) {
        if (db_read_byte(file, &buffer[i]) != 0) return -1;
    }
    return 0;
}

int db_read_short_array(File* file, int16_t* array, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (db_read_short(file, &array[i]) != 0) return -1;
    }
    return 0;
}

int db_read_uint_array(File* file, uint32_t* array, int32_t count) {
    // Unlike the byte and short arrays, a negative count fails here; it must not reach the size_t
    // cast below.
    if (count <= 0) return count == 0 ? 0 : -1;
    const size_t bytes = static_cast<size_t>(count) * 4;
    // The raw file bytes land in the caller's array, and the loop below converts them in place.
    // After a short read the array may hold unconverted bytes.
    if (read_counted(reinterpret_cast<unsigned char*>(array), bytes, file) != bytes) return -1;
    for (int32_t i = 0; i < count; ++i) {
        array[i] = load_be32(reinterpret_cast<const uint8_t*>(&array[i]));
    }
    return 0;
}

int db_read_int_array(File* file, int32_t* array, int32_t count) {
    return db_read_uint_array(file, reinterpret_cast<uint32_t*>(array), count);
}

int db_write_byte(File* file, uint8_t value) {
    return file_putc(value, file) == -1 ? -1 : 0;
}

int db_write_short(File* file, int16_t value) {
    // The unsigned cast keeps the bit pattern: -2 becomes 0xFFFE and is written as 0xFF 0xFE.
    return put_bytes_be(file, static_cast<uint16_t>(value), 2);
}

int db_write_int(File* file, int32_t value) {
    return put_bytes_be(file, static_cast<uint32_t>(value), 4);
}

int db_write_uint(File* file, uint32_t value) {
    return put_bytes_be(file, value, 4);
}

int db_write_bool(File* file, int32_t value) {
    return put_bytes_be(file, value != 0 ? 1 : 0, 4);
}

int db_write_byte_array(File* file, const uint8_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (db_write_byte(file, data[i]) != 0) return -1;
    }
    return 0;
}

int db_write_short_array(File* file, const int16_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (db_write_short(file, data[i]) != 0) return -1;
    }
    return 0;
}

int db_write_int_array(File* file, const int32_t* data, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (db_write_int(file, data[i]) != 0) return -1;
    }
    return 0;
}

int32_t db_get_file_list(const char* pattern, char*** names) {
    if (pattern == nullptr || names == nullptr) return 0;
    FileList list{0, nullptr};
    if (!file_list_build(pattern, &list)) return 0;
    auto less = [](const char* a, const char* b) { return os_path_compare_nocase(a, b) < 0; };
    // Sorting without regard to case puts twins side by side, which the loop below relies on.
    // Being stable, it keeps the twin that file_list_build listed first.
    std::stable_sort(list.names, list.names + list.count, less);
    // A pattern starting with '*' names no folder, so names with a folder part are dropped.
    const bool top_only = pattern[0] == '*';
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        char* name = list.names[i];
        const bool twin = kept > 0 && os_path_compare_nocase(list.names[kept - 1], name) == 0;
        const bool nested = top_only && (std::strchr(name, '\\') || std::strchr(name, '/'));
        if (twin || nested) {
            std::free(name);
            continue;
        }
        // Compacts in place; kept never passes i, so no unread name is overwritten. For "*.txt",
        // the names A.TXT, a.txt and sub\b.txt leave only A.TXT.
        list.names[kept++] = name;
    }
    list.count = kept;
    // Cut to file names only once the twins are gone (the folder parts told them apart).
    for (int32_t i = 0; i < list.count; ++i) {
        char* name = list.names[i];
        const char* base = file_name_part(name);
        // Shifts the text within its own block, so the pointer can still be freed. The ranges may
        // overlap, hence memmove; the + 1 carries the terminator.
        std::memmove(name, base, std::strlen(base) + 1);
    }
    if (list.count == 0) {
        file_list_free(&list);
        *names = nullptr;
        return 0;
    }
    handed_out.push_back(list);
    *names = list.names;
    return list.count;
}

void db_free_file_list(char*** names, int32_t reserved) {
    if (names == nullptr || *names == nullptr) return;
    for (auto it = handed_out.begin(); it != handed_out.end(); ++it) {
        // A pointer that is not on record is ignored and left as it is.
        if (it->names != *names) continue;
        file_list_free(&*it);
        handed_out.erase(it);
        *names = nullptr;
        // The erase invalidated the iterator, so the loop must not go on.
        return;
    }
}

void db_set_progress_callback(DbProgressProc procedure, int32_t step) {
    // A null procedure or a zero step turns reporting off. The counter is kept either way.
    if (procedure != nullptr && step != 0) {
        progress_proc = procedure;
        progress_step = step;
    } else {
        progress_proc = nullptr;
        progress_step = 0;
    }
}
