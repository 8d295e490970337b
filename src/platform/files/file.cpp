/*
 * Opens files by name along a linked list of archives and folders, and gives the caller one handle
 * type whichever way the data is stored. file_open decides the handle's kind once: archive entry,
 * plain file, or gzip stream when a plain file turns out to carry the gzip signature. The read,
 * write and position calls then branch on that kind and bring the results of the three back ends
 * to common return values. Enumeration walks the same list in the same order and hands each match
 * to a callback, which file_list_build uses to collect names. The search path is global state
 * without locking, and it is cleared at exit.
 */
#include "platform/files/file.h"
#include "platform/files/file_internal.h"

#include <sys/stat.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/files/dat.h"
#include "platform/memory/debug.h"
#include "platform/files/file_disk.h"
#include "platform/files/os_path.h"

// Only the handle that belongs to kind is in use: plain, entry or gz. file_open creates the object
// and file_close deletes it together with that handle.
struct File {
    int32_t kind = kFilePlain;
    FILE* plain = nullptr;
    DatStream* entry = nullptr;
    gzFile gz = nullptr;
    bool text = false;    // plain file read in text mode: CR LF arrives as LF
    std::string os_path;  // plain and gzip files: the name on disk
    // -2 means not measured yet, which keeps it apart from -1, a measurement that failed; both
    // outcomes are kept for later calls.
    long gz_length = -2;  // gzip files: decompressed length once measured
    bool written = false; // something was written through it
};

namespace {

// A node owns its path copy and, when is_archive is set, its open archive. Nodes come from calloc,
// so they are released with free and not with delete.
struct SearchPathEntry {
    char* path;
    DatArchive* archive;
    bool is_archive;
    SearchPathEntry* next;
};

// Head of the list and the element searched first.
SearchPathEntry* search_path = nullptr;
// Keeps the exit handler from being registered again with each added element.
bool exit_registered = false;


bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The folder part of a path, up to and including its last separator.
std::string_view folder_part(std::string_view path) {
    const size_t last = path.find_last_of("\\/");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

// Reading path[1] is within bounds even for a one-character path, as the letter test has already
// ruled out an empty string.
bool has_drive(const char* path) {
    const char c = path[0];
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':';
}

// A path with a drive letter or whose folder part begins with '.', '/' or '\'
// is taken as given; any other is looked for along the search path.
bool is_explicit(const char* path) {
    if (has_drive(path)) return true;
    // Only the folder part counts, so ".cfg" without a separator is still searched for, while
    // ".\a.txt" and "..\a.txt" are taken as given.
    std::string_view folder = folder_part(path);
    return !folder.empty() && (folder[0] == '.' || is_separator(folder[0]));
}

bool has_parent_component(std::string_view path) {
    size_t start = 0;
    // The loop runs one step past the end so that the last component is tested too. In "a\..\b"
    // the parts are "a" and "..", which matches; a name such as "a..b" does not, since a whole
    // component must equal "..".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (path.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    }
    return false;
}

// A searched name must stay inside the element it is found in.
bool searchable(const char* path) {
    if (!has_parent_component(path)) return true;
    debug_printf("\nError: file name leaves the data folders: %s\n", path);
    return false;
}

std::string element_path(const SearchPathEntry* element, const char* path) {
    return std::string(element->path) + "\\" + path;
}

// True for modes such as "rb", "r+" and "w+"; a pure write or append mode has nothing to look at
// for a signature or for line ends.
bool mode_reads(const char* mode) {
    return mode[0] == 'r' || std::strchr(mode, '+') != nullptr;
}

bool open_plain(File* file, const char* path, const char* mode) {
    file->plain = os_path_fopen(path, mode, &file->os_path);
    file->kind = kFilePlain;
    return file->plain != nullptr;
}

// A plain file beginning with the gzip signature is reopened as a gzip stream.
bool open_gzip_if_signed(File* file, const char* mode) {
    if (!mode_reads(mode) || !file_starts_with_gzip_signature(file->plain)) return true;
    std::fclose(file->plain);
    file->plain = nullptr;
    // os_path is the name os_path_fopen reported for the file, so the same file is opened again
    // without another search.
    file->gz = gzopen(file->os_path.c_str(), mode);
    file->kind = kFileGzip;
    return file->gz != nullptr;
}

// Decompresses the whole file to count its bytes, so the cost grows with the file. It uses a
// stream of its own, which leaves the read position of the caller's open handle alone.
long gzip_length(const std::string& os_path) {
    gzFile gz = gzopen(os_path.c_str(), "rb");
    if (gz == nullptr) return -1;
    std::vector<unsigned char> block(kFileCopyBlock);
    long total = 0;
    for (;;) {
        const int got = gzread(gz, block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            total = -1;
            break;
        }
        if (got == 0) break;
        total += got;
    }
    gzclose(gz);
    return total;
}

int plain_text_getc(File* file) {
    const int c = std::fgetc(file->plain);
    if (c != '\r') return c;
    const int next = std::fgetc(file->plain);
    if (next == '\n') return '\n';
    // Only a CR directly before LF is dropped. In CR CR LF the second CR is pushed back, so the
    // next call can still pair it with the LF.
    if (next != EOF) std::ungetc(next, file->plain);
    return c;
}

char* plain_text_gets(char* buffer, int size, File* file) {
    if (size < 2) return nullptr;
    int stored = 0;
    // One place is kept for the terminator. Reading through plain_text_getc means a CR LF pair
    // takes one byte of the buffer, not two.
    while (stored < size - 1) {
        const int c = plain_text_getc(file);
        if (c == EOF) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

bool is_archive_element(const SearchPathEntry* element) {
    return element->is_archive;
}

// Creates the folder of a search-path element where it will be searched: every
// missing folder above it first (a failure there fails), then the folder itself.
bool make_element_folder(const char* path) {
    std::string_view text(path);
    // Starting at 1 keeps a leading separator from yielding an empty name, and the test of the
    // previous character skips doubled separators. For "a\b\c" this makes "a" and "a\b"; the full
    // path follows after the loop.
    for (size_t i = 1; i < text.size(); ++i) {
        if (!is_separator(text[i]) || is_separator(text[i - 1])) continue;
        const std::string part(text.substr(0, i));
        if (!os_path_is_folder(part.c_str()) && !os_path_make_folder(part.c_str())) return false;
    }
    os_path_make_folder(path);
    return true;
}

bool report_find(FileFindData* find, std::string_view prefix, FileEnumProc procedure, void* user) {
    FileMatch match{};
    match.user = user;
    match.kind = find->is_folder ? kFileMatchFolder : kFileMatchFile;
    // The path with its terminator must fit the 260 bytes of match.path, so 259 characters is the
    // longest reported. A longer one is skipped, and true keeps the enumeration running.
    if (prefix.size() + find->name.size() >= sizeof match.path) return true;
    std::memcpy(match.path, prefix.data(), prefix.size());
    std::memcpy(match.path + prefix.size(), find->name.c_str(), find->name.size() + 1);
    return procedure(&match);
}

// Reports every file and folder matching the search text; false when the
// procedure asked to stop.
bool enumerate_folder(const std::string& search, std::string_view prefix, FileEnumProc procedure,
                      void* user) {
    FileFindData find;
    bool more = file_find_first(search.c_str(), &find);
    bool going = true;
    while (more && going) {
        going = report_find(&find, prefix, procedure, user);
        // file_find_next is not called once the procedure has asked to stop; the folder is closed
        // below in either case.
        more = going && file_find_next(&find);
    }
    file_find_close(&find);
    return going;
}

bool enumerate_archive(DatArchive* archive, const char* pattern, FileEnumProc procedure,
                       void* user) {
    DatFindData find;
    for (bool more = dat_find_first(archive, &find, pattern); more;
         more = dat_find_next(archive, &find)) {
        FileMatch match{};
        match.kind = kFileMatchEntry;
        match.user = user;
        std::strcpy(match.path, find.name);
        if (!procedure(&match)) return false;
    }
    return true;
}

// Runs the operation that fits the file's kind; failed for a null file.
template <typename Result, typename OnArchive, typename OnGzip, typename OnPlain>
Result on_kind(File* file, Result failed, OnArchive archive, OnGzip gzip, OnPlain plain) {
    if (file == nullptr) return failed;
    switch (file->kind) {
        case kFileArchive:
            return archive(file->entry);
        case kFileGzip:
            return gzip(file->gz);
        default:
            return plain(file->plain);
    }
}

}  // namespace

bool file_starts_with_gzip_signature(FILE* stream) {
    unsigned char signature[2];
    const bool found =
        std::fread(signature, 1, 2, stream) == 2 && signature[0] == 0x1F && signature[1] == 0x8B;
    // Goes back to the start even after a short read, and clears the end-of-file mark, so the
    // caller can read the stream from its first byte.
    std::rewind(stream);
    return found;
}


bool file_add_search_path(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    if (!exit_registered) {
        std::atexit(file_clear_search_path);
        exit_registered = true;
    }
    // link points at the pointer that leads to the current element, so the head and inner elements
    // are unlinked the same way. A path already listed is moved to the front and not opened a
    // second time: adding "b" to the order c, b, a gives b, c, a.
    for (SearchPathEntry** link = &search_path; *link != nullptr; link = &(*link)->next) {
        SearchPathEntry* element = *link;
        if (os_path_compare_nocase(element->path, path) != 0) continue;
        *link = element->next;
        element->next = search_path;
        search_path = element;
        os_path_forget();
        return true;
    }
    // The path is tried as an archive first. If that fails it counts as a folder, which is created
    // when it does not exist.
    DatArchive* archive = dat_archive_open(path);
    if (archive == nullptr && !os_path_is_folder(path) && !make_element_folder(path)) {
        return false;
    }
    auto* element = static_cast<SearchPathEntry*>(std::calloc(1, sizeof(SearchPathEntry)));
    char* copy = strdup(path);
    // Either allocation may have failed alone, and free accepts null, so both are released without
    // asking which one it was.
    if (element == nullptr || copy == nullptr) {
        std::free(element);
        std::free(copy);
        dat_archive_close(archive);
        return false;
    }
    element->path = copy;
    element->archive = archive;
    element->is_archive = archive != nullptr;
    element->next = search_path;
    search_path = element;
    os_path_forget();
    return true;
}

// The list is cut up in place by strtok_r, so it must be writable. Each element goes to the front,
// so "a;b;c" is searched as c, b, a. The first element that cannot be added ends the work, and
// those before it stay on the path.
bool file_set_search_path(char* list) {
    file_clear_search_path();
    if (list == nullptr) return true;
    char* saved = nullptr;
    for (char* element = strtok_r(list, ";", &saved); element != nullptr;
         element = strtok_r(nullptr, ";", &saved)) {
        if (!file_add_search_path(element)) return false;
    }
    return true;
}

void file_clear_search_path() {
    if (search_path != nullptr) os_path_forget();
    while (search_path != nullptr) {
        SearchPathEntry* element = search_path;
        // The head moves on before the element is freed, as next can't be read afterwards.
        search_path = element->next;
        if (element->is_archive) dat_archive_close(element->archive);
        std::free(element->path);
        std::free(element);
    }
}

File* file_open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || *path == '\0') return nullptr;
    const bool explicit_path = is_explicit(path);
    if (!explicit_path && !searchable(path)) return nullptr;
    auto* file = new File;
    bool found = false;
    // An explicit path skips the loop and is opened directly below. The mode is passed on as it
    // is, so a write mode creates the file in the first folder element that accepts it.
    for (SearchPathEntry* element = explicit_path ? nullptr : search_path;
         element != nullptr && !found; element = element->next) {
        if (is_archive_element(element)) {
            file->entry = dat_stream_open(element->archive, path, mode);
            file->kind = kFileArchive;
            found = file->entry != nullptr;
        } else {
            found = open_plain(file, element_path(element, path).c_str(), mode);
        }
    }
    // The last resort is the path itself, relative to the current folder. open_plain also sets
    // kind back to plain, which matters after an archive element was tried and did not have the
    // file.
    if (!found) found = open_plain(file, path, mode);
    if (found && file->kind == kFilePlain) {
        // Set before the gzip check, but looked at only in the plain branches, so it has no effect
        // on a file reopened as gzip.
        file->text = mode_reads(mode) && std::strchr(mode, 't') != nullptr;
        found = open_gzip_if_signed(file, mode);
    }
    if (!found) {
        delete file;
        return nullptr;
    }
    return file;
}

int file_close(File* file) {
    if (file == nullptr) return -1;
    // A close that flushes written data is one of the disk-changing
    // operations the failing-operation seam counts.
    const bool refused = file->written && !os_path_operation_allowed();
    int result = -1;
    switch (file->kind) {
        case kFileArchive:
            result = dat_stream_close(file->entry);
            break;
        case kFileGzip:
            result = gzclose(file->gz) == Z_OK ? 0 : -1;
            break;
        default:
            result = std::fclose(file->plain) == 0 ? 0 : -1;
            break;
    }
    delete file;
    return refused ? -1 : result;
}

size_t file_read(void* buffer, size_t size, size_t count, File* file) {
    if (file == nullptr || size == 0) return 0;
    switch (file->kind) {
        case kFileArchive:
            return dat_stream_read(buffer, size, count, file->entry);
        case kFileGzip: {
            // gzread returns its byte count as an int, so the request is held to INT_MAX bytes.
            // With size 4 the count is cut to 536870911. Dividing first avoids an overflow in size
            // * count.
            if (count > INT_MAX / size) count = INT_MAX / size;
            const int got = gzread(file->gz, buffer, static_cast<unsigned>(size * count));
            // An error is a short read (nothing), never a huge count.
            return got < 0 ? 0 : static_cast<size_t>(got) / size;
        }
        default:
            return std::fread(buffer, size, count, file->plain);
    }
}

size_t file_write(const void* buffer, size_t size, size_t count, File* file) {
    if (file == nullptr || size == 0) return 0;
    if (file->kind != kFileArchive) {
        // Marked before permission is asked, so that even after a refused write the later close is
        // counted as an operation.
        file->written = true;
        if (!os_path_operation_allowed()) return 0;
    }
    switch (file->kind) {
        case kFileArchive:
            return dat_stream_write(buffer, size, count, file->entry);
        case kFileGzip: {
            if (count > INT_MAX / size) count = INT_MAX / size;
            const int put = gzwrite(file->gz, buffer, static_cast<unsigned>(size * count));
            // gzwrite reports failure as 0, and its count is in uncompressed bytes, so dividing by
            // size gives items as fwrite does.
            return put <= 0 ? 0 : static_cast<size_t>(put) / size;
        }
        default:
            return std::fwrite(buffer, size, count, file->plain);
    }
}

int file_getc(File* file) {
    // The plain branch needs the whole File for its text flag, so it captures file besides taking
    // the stream it is handed.
    return on_kind(file, -1, dat_stream_getc, gzgetc, [file](FILE* plain) {
        return file->text ? plain_text_getc(file) : std::fgetc(plain);
    });
}

int file_putc(int c, File* file) {
    return on_kind(
        file, -1, [](DatStream*) { return -1; }, [c](gzFile gz) { return gzputc(gz, c); },
        [c](FILE* plain) { return std::fputc(c, plain); });
}

char* file_gets(char* buffer, int size, File* file) {
    if (buffer == nullptr || size < 1) return nullptr;
    return on_kind(
        file, static_cast<char*>(nullptr),
        [=](DatStream* entry) { return dat_stream_gets(buffer, size, entry); },
        [=](gzFile gz) { return gzgets(gz, buffer, size); },
        [=](FILE* plain) {
            return file->text ? plain_text_gets(buffer, size, file)
                              : std::fgets(buffer, size, plain);
        });
}

int file_vprintf(File* file, const char* format, va_list args) {
    if (format == nullptr) return -1;
    return on_kind(
        file, -1, [](DatStream*) { return -1; },
        [&](gzFile gz) { return gzvprintf(gz, format, args); },
        [&](FILE* plain) { return std::vfprintf(plain, format, args); });
}

int file_seek(File* file, long offset, int whence) {
    // gzseek returns the new offset and fseek returns 0, so success is reduced to 0 here. zlib
    // does not support SEEK_END, so such a seek on a gzip file gives -1.
    return on_kind(
        file, -1,
        [=](DatStream* entry) { return dat_stream_seek(entry, offset, whence) == 0 ? 0 : -1; },
        [=](gzFile gz) { return gzseek(gz, offset, whence) < 0 ? -1 : 0; },
        [=](FILE* plain) { return std::fseek(plain, offset, whence) == 0 ? 0 : -1; });
}

long file_tell(File* file) {
    return on_kind(
        file, -1L, dat_stream_tell, [](gzFile gz) { return static_cast<long>(gztell(gz)); },
        [](FILE* plain) { return std::ftell(plain); });
}

int file_rewind(File* file) {
    return on_kind(
        file, -1,
        [](DatStream* entry) {
            dat_stream_rewind(entry);
            return 0;
        },
        [](gzFile gz) { return gzrewind(gz) == 0 ? 0 : -1; },
        [](FILE* plain) {
            std::rewind(plain);
            return 0;
        });
}

int file_eof(File* file) {
    // A null file counts as being at its end, which lets a loop that reads until end of file
    // finish.
    return on_kind(file, 1, dat_stream_eof, gzeof, [](FILE* plain) { return std::feof(plain); });
}

long file_filelength(File* file) {
    if (file == nullptr) return -1;
    switch (file->kind) {
        case kFileArchive:
            return dat_stream_size(file->entry);
        case kFileGzip:
            if (file->gz_length == -2) file->gz_length = gzip_length(file->os_path);
            return file->gz_length;
        default: {
            struct stat st {};
            // Buffered output is written out first, since fstat sees only what has reached the
            // file. The read or write position is not moved.
            std::fflush(file->plain);
            if (fstat(fileno(file->plain), &st) != 0) return -1;
            return static_cast<long>(st.st_size);
        }
    }
}

int32_t file_kind(File* file) {
    return file == nullptr ? -1 : file->kind;
}

// The string belongs to the File and ends with it at file_close. It is empty for an archive entry
// that was found before any plain file was opened.
const char* file_disk_path(File* file) {
    return file == nullptr ? "" : file->os_path.c_str();
}

void file_enumerate(const char* pattern, FileEnumProc procedure, void* user) {
    if (pattern == nullptr || procedure == nullptr || *pattern == '\0') return;
    const bool explicit_pattern = is_explicit(pattern);
    if (!explicit_pattern && !searchable(pattern)) return;
    // Folder matches are reported under the pattern's own folder part, without the search element
    // in front. "art\*.frm" found below any element gives "art\name.frm", a name that file_open
    // can search for again.
    const std::string prefix(folder_part(pattern));
    for (SearchPathEntry* element = explicit_pattern ? nullptr : search_path; element != nullptr;
         element = element->next) {
        const bool going =
            element->is_archive
                ? enumerate_archive(element->archive, pattern, procedure, user)
                : enumerate_folder(element_path(element, pattern), prefix, procedure, user);
        if (!going) return;
    }
    // Matches are not compared between elements, so a name present in several places is reported
    // once for each. This last pass takes the pattern as given, as file_open does with a path.
    enumerate_folder(pattern, prefix, procedure, user);
}

// New names are appended to what the list holds, so the caller must set up count and names
// beforehand, with 0 and null for an empty list.
bool file_list_build(const char* pattern, FileList* list) {
    if (list == nullptr) return false;
    file_enumerate(pattern, file_list_add, list);
    return list->count >= 0;
}

bool file_list_add(FileMatch* match) {
    if (match == nullptr) return false;
    // Folders are left out, but true lets the enumeration go on to the next match.
    if (match->kind == kFileMatchFolder) return true;
    auto* list = static_cast<FileList*>(match->user);
    if (list->count < 0) return false;
    char* copy = strdup(match->path);
    auto** grown =
        copy == nullptr
            ? nullptr
            : static_cast<char**>(std::realloc(list->names, sizeof(char*) * (list->count + 1)));
    if (grown == nullptr) {
        std::free(copy);
        file_list_free(list);
        // Set after file_list_free, which leaves 0 there. The -1 tells file_list_build of the
        // failure and makes further additions stop at once.
        list->count = -1;
        return false;
    }
    list->names = grown;
    list->names[list->count++] = copy;
    return true;
}

void file_list_free(FileList* list) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; ++i) std::free(list->names[i]);
    std::free(list->names);
    list->names = nullptr;
    list->count = 0;
}

bool file_find_first(const char* pattern, FileFindData* find) {
    if (pattern == nullptr || find == nullptr) return false;
    // An object used before may still hold an open folder. It must have been constructed, as dir
    // is read here.
    file_find_close(find);
    std::string_view text(pattern);
    std::string_view folder = folder_part(text);
    find->pattern = std::string(text.substr(folder.size()));
    std::string folder_text(folder);
    // "data\*.txt" becomes folder "data" and pattern "*.txt". A lone separator is kept because it
    // names the root, and a pattern without a folder part searches ".".
    if (folder_text.size() > 1) folder_text.pop_back();  // drop the trailing separator
    if (folder_text.empty()) folder_text.push_back('.');
    if (!os_path_resolve(folder_text.c_str(), find->folder)) return false;
    find->dir = opendir(find->folder.c_str());
    if (find->dir == nullptr) return false;
    return file_find_next(find);
}

// Returns the next match in the order readdir gives, which is not sorted. At the end the folder
// stays open until file_find_close or another file_find_first.
bool file_find_next(FileFindData* find) {
    if (find == nullptr || find->dir == nullptr) return false;
    while (struct dirent* entry = readdir(find->dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!file_match_pattern(find->pattern.c_str(), name.c_str())) continue;
        // Only folders and regular files are reported (links by what they
        // name); the entry's type comes from the folder where it gives one.
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
            struct stat st {};
            // stat follows links, so a link to a folder counts as a folder, and one whose target
            // is gone is skipped. Some file systems give no type in the entry, and those entries
            // are settled here too.
            if (stat((find->folder + "/" + name).c_str(), &st) != 0) continue;
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
            is_folder = S_ISDIR(st.st_mode);
        }
        find->name = name;
        find->is_folder = is_folder;
        return true;
    }
    return false;
}

bool file_find_close(FileFindData* find) {
    if (find != nullptr && find->dir != nullptr) {
        closedir(find->dir);
        find->dir = nullptr;
    }
    return true;
}
