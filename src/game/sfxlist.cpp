/*
 * Keeps a table of effect files with their sizes, and translates paths to handles and handles to
 * sizes or paths. sfxlist_init first tries the stored list and checks it against the folder; if
 * either step fails it scans the folder, measures each file with the sound decoder and writes a
 * new list. All lookups work on the shared g_list. A handle is only a position in that table, so
 * it means nothing once the table has been rebuilt in another order or emptied.
 */
#include "game/sfxlist.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/sound/sound_decoder.h"

namespace {

constexpr const char* kListName = "SNDLIST.LST";
constexpr int kLineLength = 255;

struct SfxList {
    // Set only when sfxlist_init succeeds. While it is false sfxlist_exit does nothing, so a
    // failing init has to clear the folder and entries itself.
    bool loaded = false;
    std::string folder;
    std::vector<SfxListEntry> entries;
};
SfxList g_list;

bool less_nocase(const SfxListEntry& a, const SfxListEntry& b) {
    return os_path_compare_nocase(a.name.c_str(), b.name.c_str()) < 0;
}

std::string list_path(const std::string& folder) {
    // The separator is added only when missing, so "fx" and "fx\" both give "fx\SNDLIST.LST".
    if (!folder.empty() && folder.back() == '\\') return folder + kListName;
    return folder + "\\" + kListName;
}

// Splits the text into lines the way a line reader with a 256-byte buffer
// would see them; a line longer than that is refused.
class LineReader {
  public:
    // The text is not copied and must outlive the reader.
    LineReader(const char* text, size_t size) : text_(text), size_(size) {}
    bool next(std::string* line) {
        // A newline at the very end does not start another line: "3\n" yields "3" and then false.
        if (at_ >= size_) return false;
        size_t end = at_;
        while (end < size_ && text_[end] != '\n') ++end;
        // The length is measured before carriage returns are dropped, so they count towards the
        // limit. The reader does not move on, and further calls fail on the same line.
        if (end - at_ > size_t(kLineLength)) return false;
        line->assign(text_ + at_, end - at_);
        // A last line without a newline is still accepted.
        at_ = end < size_ ? end + 1 : end;
        while (!line->empty() && line->back() == '\r') line->pop_back();
        return true;
    }

  private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
};

// Takes one whole decimal number with blanks or tabs around it: " 42 " gives 42, while an empty
// line, "42x" and "99999999999" are refused. out is written only on success.
bool parse_number(const std::string& line, int32_t* out) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    long value = std::strtol(p, &end, 10);
    // The explicit bounds matter where long is wider than 32 bits and strtol itself reports no
    // overflow.
    if (end == p || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    *out = int32_t(value);
    return true;
}

// The decoded length of one compressed file: sample count × 2, or -1.
int decoder_read(void* user, void* buffer, unsigned int length) {
    return int(db_read(buffer, 1, length, static_cast<File*>(user)));
}

// Gives -1 only when the file does not open. A file the decoder refuses gets length 0, which
// build_list accepts, so it stays listed and sfxc_read finds nothing to read in it.
int32_t decoded_length_of(const std::string& path) {
    File* file = db_open(path.c_str(), "rb");
    if (file == nullptr) return -1;
    int channels = 0, rate = 0, samples = 0;
    SoundDecoder* decoder = soundDecoderOpen(decoder_read, file, &channels, &rate, &samples);
    int32_t length = 0;
    if (decoder != nullptr) {
        const long file_length = db_filelength(file);
        // The sample count is taken again after the decoder learns how long its input is. 500
        // samples then give a length of 1000 bytes.
        if (file_length >= 0) samples = soundDecoderLimitInput(decoder, file_length);
        length = samples * 2;  // the decoder refuses counts that would overflow
        soundDecoderClose(decoder);
    }
    db_close(file);
    return length;
}

// Reads SNDLIST.LST whole; false when it does not open or is damaged.
bool read_list(const std::string& path, std::vector<SfxListEntry>* entries) {
    File* file = db_open(path.c_str(), "rt");
    if (file == nullptr) return false;
    std::string text;
    char buffer[4096];
    // A block that comes back less than full ends the loop. The size bound, 10001 × 4 × 257 =
    // 10281028 bytes, keeps a huge file from being taken into memory whole; what was read by then
    // still goes to the parser.
    for (;;) {
        size_t n = db_read(buffer, 1, sizeof buffer, file);
        text.append(buffer, n);
        if (n < sizeof buffer) break;
        // More than any list of the largest count could hold: damaged.
        if (text.size() > size_t(kSfxListMaxEntries + 1) * 4 * (kLineLength + 2)) break;
    }
    db_close(file);
    if (!sfxlist_parse(text.data(), text.size(), entries)) {
        debug_printf("SFXLIST: %s is damaged; building it again\n", path.c_str());
        return false;
    }
    return true;
}

// Whether the list names exactly the effect files of the folder, each with
// its size now: a file added, removed or changed since it was written makes
// it stale.
bool list_matches_files(const std::string& folder, const std::vector<SfxListEntry>& entries) {
    std::string pattern = folder + "*.ACM";
    char** names = nullptr;
    const int32_t count = db_get_file_list(pattern.c_str(), &names);
    // Only the number of names is needed here, so the array is released before any test can
    // return.
    db_free_file_list(&names, 0);
    // The loop below looks up listed names only, so a newly added file shows just through this
    // count.
    if (count < 0 || size_t(count) != entries.size()) return false;
    for (const SfxListEntry& entry : entries) {
        int32_t size = 0;
        if (db_file_size((folder + entry.name).c_str(), &size) != 0 || size != entry.file_size) {
            return false;
        }
    }
    return true;
}

bool build_list(const std::string& folder, std::vector<SfxListEntry>* entries) {
    std::string pattern = folder + "*.ACM";
    char** names = nullptr;
    int32_t count = db_get_file_list(pattern.c_str(), &names);
    // A folder without effects is a failure too, which makes sfxlist_init return 1.
    if (count <= 0 || count > kSfxListMaxEntries) {
        db_free_file_list(&names, 0);
        return false;
    }
    entries->clear();
    entries->reserve(size_t(count));
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        SfxListEntry entry{names[i], 0, 0, 0};
        std::string path = folder + entry.name;
        int32_t size = 0;
        // One file that is empty or cannot be measured fails the whole build. sfxlist_parse would
        // refuse a size below 1 when reading the list back.
        if (db_file_size(path.c_str(), &size) != 0 || size < 1) {
            ok = false;
            break;
        }
        entry.file_size = size;
        entry.decoded_length = decoded_length_of(path);
        if (entry.decoded_length < 0) ok = false;
        // An entry with a failed length is added as well, but the whole vector is cleared below.
        entries->push_back(std::move(entry));
    }
    db_free_file_list(&names, 0);
    if (!ok) {
        entries->clear();
        return false;
    }
    // Sorting comes before any handle is given out, since handles are positions, and sfxlist_find
    // searches in this order.
    if (entries->size() > 1) std::sort(entries->begin(), entries->end(), less_nocase);
    return true;
}

// The order of the lines must match what sfxlist_parse reads. Failing to open the file is only
// logged: the table in memory still serves, and a later init tries again.
void write_list(const std::string& path, const std::vector<SfxListEntry>& entries) {
    File* file = db_open(path.c_str(), "wt");
    if (file == nullptr) {
        debug_printf("SFXLIST: Can't open file for write %s\n", path.c_str());
        return;
    }
    db_printf(file, "%d\n", int(entries.size()));
    for (const SfxListEntry& e : entries) {
        db_printf(file, "%s\n", e.name.c_str());
        db_printf(file, "%d\n", e.decoded_length);
        db_printf(file, "%d\n", e.file_size);
        db_printf(file, "%d\n", e.spare);
    }
    db_close(file);
}

const SfxListEntry* entry_of(int32_t handle) {
    if (!sfxlist_is_valid_handle(handle)) return nullptr;
    // Handle 2 is entry 0 and handle 10 is entry 4. The pointer holds only while the entries stay
    // unchanged.
    return &g_list.entries[size_t(handle / 2 - 1)];
}

}  // namespace

bool sfxlist_parse(const char* text, size_t size, std::vector<SfxListEntry>* out) {
    out->clear();
    if (text == nullptr) return false;
    LineReader reader(text, size);
    std::string line;
    int32_t count = 0;
    if (!reader.next(&line) || !parse_number(line, &count)) return false;
    // The count is checked before it is used to reserve memory, so a damaged number cannot ask for
    // a huge block.
    if (count < 0 || count > kSfxListMaxEntries) return false;
    // Entries gather in a local vector and move to out only at the end, so a failure halfway
    // leaves out empty. Text after the last counted entry is ignored.
    std::vector<SfxListEntry> entries;
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        SfxListEntry e{};
        if (!reader.next(&e.name) || e.name.empty() || !os_path_is_safe_name(e.name.c_str())) {
            return false;
        }
        if (!reader.next(&line) || !parse_number(line, &e.decoded_length)) return false;
        if (!reader.next(&line) || !parse_number(line, &e.file_size)) return false;
        if (!reader.next(&line) || !parse_number(line, &e.spare)) return false;
        if (e.file_size < 1 || e.decoded_length < 0) return false;
        entries.push_back(std::move(e));
    }
    *out = std::move(entries);
    return true;
}

int sfxlist_init(const char* folder) {
    sfxlist_exit();
    g_list.folder = folder != nullptr ? folder : "";
    std::string path = list_path(g_list.folder);
    // A list that was read but is stale leaves its entries in place; build_list clears them before
    // filling the table again.
    if (read_list(path, &g_list.entries)) {
        if (list_matches_files(g_list.folder, g_list.entries)) {
            debug_printf("Reading SNDLIST.LST Sound FX Count: %d", int(g_list.entries.size()));
            g_list.loaded = true;
            return 0;
        }
        debug_printf("SFXLIST: %s disagrees with the effect files; building it again\n",
                     path.c_str());
    }
    if (!build_list(g_list.folder, &g_list.entries)) {
        g_list.entries.clear();
        g_list.folder.clear();
        return 1;
    }
    write_list(path, g_list.entries);
    g_list.loaded = true;
    return 0;
}

// After this every handle is invalid and sfxlist_find fails, although loaded stays true. Open
// cache slots are refused as well, because slot_of checks their handles.
void sfxlist_free_entries() {
    g_list.entries.clear();
    g_list.entries.shrink_to_fit();
}

void sfxlist_exit() {
    if (!g_list.loaded) return;
    sfxlist_free_entries();
    g_list.folder.clear();
    g_list.loaded = false;
}

int sfxlist_find(const char* path, int32_t* handle) {
    if (!g_list.loaded || path == nullptr || handle == nullptr) return 1;
    const std::string& folder = g_list.folder;
    size_t length = std::strlen(path);
    // This keeps the comparison below within the path's own characters.
    if (length < folder.size()) return 1;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (os_path_fold(path[i]) != os_path_fold(folder[i])) return 1;
    }
    // With the folder "fx\" the path "FX\door.acm" leaves "door.acm".
    const char* name = path + folder.size();
    // The binary search depends on the entries being in less_nocase order, the order build_list
    // sorts into and write_list preserves.
    auto it = std::lower_bound(g_list.entries.begin(), g_list.entries.end(), name,
                               [](const SfxListEntry& e, const char* n) {
                                   return os_path_compare_nocase(e.name.c_str(), n) < 0;
                               });
    // The search stops at the first name not below the wanted one, which may be a different name,
    // so equality needs its own test.
    if (it == g_list.entries.end() || os_path_compare_nocase(it->name.c_str(), name) != 0) {
        return 1;
    }
    *handle = int32_t(2 * (it - g_list.entries.begin() + 1));
    return 0;
}

int sfxlist_get_decoded_size(int32_t handle, int32_t* size) {
    const SfxListEntry* e = entry_of(handle);
    // An invalid handle leaves *size untouched.
    if (e == nullptr) return 2;
    *size = e->decoded_length;
    return 0;
}

int sfxlist_get_file_size(int32_t handle, int32_t* size) {
    const SfxListEntry* e = entry_of(handle);
    if (e == nullptr) return 2;
    *size = e->file_size;
    return 0;
}

int sfxlist_get_path(int32_t handle, char** out) {
    const SfxListEntry* e = entry_of(handle);
    if (e == nullptr) return 2;
    // Folder and name are joined with nothing between them, so the folder must bring its own
    // trailing separator.
    std::string path = g_list.folder + e->name;
    auto* text = static_cast<char*>(internal_malloc(int32_t(path.size() + 1)));
    if (text == nullptr) return 1;
    std::memcpy(text, path.c_str(), path.size() + 1);
    *out = text;
    return 0;
}

bool sfxlist_is_valid_handle(int32_t handle) {
    // With three entries the valid handles are 2, 4 and 6; 8 would be index 3 and is refused, as
    // are 0, negative and odd values. An emptied list makes every handle invalid without a look at
    // loaded.
    if (handle <= 0 || (handle & 1) != 0) return false;
    return size_t(handle / 2 - 1) < g_list.entries.size();
}

int32_t sfxlist_count() {
    return int32_t(g_list.entries.size());
}
