/*
 * Turns packed art ids into data file paths, loads the frame files found there through a cache,
 * and hands out bounds-checked views of their frames. Start-up creates the cache first, then reads
 * the name lists, then fills the critter and head tables, whose lengths and line numbers come from
 * those lists. A lock passes the id to the cache, whose size and read procedures here work out the
 * same candidate paths and parse the big-endian file into one block. Frame accessors walk that
 * block from a direction's first frame, so a pointer they return belongs to the locked block.
 * Paths are built in one shared buffer, and a result lasts until the next id is turned into a
 * path.
 */
#include "world/art.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/cache.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/video/draw.h"
#include "world/gconfig.h"

int32_t art_body_table[2][2];
int32_t art_player_body;

namespace {

// ------------------------------------------------------------ frame files

// Big-endian reads from the bytes of a file.
class ByteReader {
  public:
    // Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
    ByteReader(const unsigned char* data, size_t size) : data_(data), left_(size) {}

    // The remaining length is tested before the bytes are touched, so a failed read leaves both
    // the output and the position as they were.
    bool read_short(int16_t* value) {
        if (left_ < 2) return false;
        *value = static_cast<int16_t>(load_be16(data_));
        advance(2);
        return true;
    }
    bool read_int(int32_t* value) {
        if (left_ < 4) return false;
        *value = static_cast<int32_t>(load_be32(data_));
        advance(4);
        return true;
    }
    bool read_bytes(unsigned char* out, int32_t count) {
        // The count comes from a signed field of the file, so a negative one is refused before the
        // conversion to size_t.
        if (count < 0 || left_ < static_cast<size_t>(count)) return false;
        std::memcpy(out, data_, static_cast<size_t>(count));
        advance(static_cast<size_t>(count));
        return true;
    }

  private:
    void advance(size_t count) {
        data_ += count;
        left_ -= count;
    }
    const unsigned char* data_;
    size_t left_;
};

template <typename Reader>
bool read_header(Reader& reader, ArtFile* header) {
    // Fields are read one at a time because the readers convert byte order, which makes the order
    // of these calls the file layout: 4 + 3 * 2 + 12 + 12 + 24 + 4 = 62 bytes. They pass through
    // locals because the header is packed and a pointer to one of its fields could be misaligned.
    int32_t i32 = 0;
    int16_t i16 = 0;
    if (!reader.read_int(&i32)) return false;
    header->version = i32;
    if (!reader.read_short(&i16)) return false;
    header->fps = i16;
    if (!reader.read_short(&i16)) return false;
    header->action_frame = i16;
    if (!reader.read_short(&i16)) return false;
    header->frame_count = i16;
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_short(&i16)) return false;
        header->shift_x[d] = i16;
    }
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_short(&i16)) return false;
        header->shift_y[d] = i16;
    }
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_int(&i32)) return false;
        header->offsets[d] = i32;
    }
    if (!reader.read_int(&i32)) return false;
    header->data_size = i32;
    return true;
}

// The header's sizes must describe a frame area inside the block.
bool header_fits(const ArtFile& header, int32_t block_size) {
    if (header.frame_count < 0 || header.data_size < 0) return false;
    // Added in 64 bits so that a data_size near INT32_MAX cannot wrap. With a block of 100 bytes
    // the largest data_size accepted is 38.
    if (int64_t{kArtFileHeaderSize} + header.data_size > block_size) return false;
    for (int d = 0; d < kArtDirections; ++d) {
        // An offset equal to data_size passes, which suits a file without frames. If there are
        // frames, frame_fits rejects that offset because no frame header fits after it.
        if (header.offsets[d] < 0 || header.offsets[d] > header.data_size) return false;
    }
    return true;
}

// A frame header read from the file or the block is sound when its pixel
// count is its area and the frame with its pixels lies in the frame area.
bool frame_fits(const ArtFrame& frame, int64_t position, int32_t data_size) {
    if (frame.width < 0 || frame.height < 0) return false;
    // The largest possible product, 32767 * 32767, still fits an int32_t.
    if (frame.size != int32_t{frame.width} * frame.height) return false;
    // A 10 by 4 frame has size 40 and takes 52 bytes, so at position 0 it needs a data_size of at
    // least 52.
    return position + kArtFrameHeaderSize + frame.size <= data_size;
}

template <typename Reader>
bool read_frame(Reader& reader, ArtFrame* frame) {
    // The order of reads is the 12-byte layout in the file, and the frame is assigned only after
    // all five reads succeed.
    int16_t width = 0, height = 0, x = 0, y = 0;
    int32_t size = 0;
    if (!reader.read_short(&width) || !reader.read_short(&height) || !reader.read_int(&size) ||
        !reader.read_short(&x) || !reader.read_short(&y)) {
        return false;
    }
    *frame = {width, height, size, x, y};
    return true;
}

unsigned char* frame_area(ArtFile* art) {
    // Adding 1 steps over one whole ArtFile, 62 bytes, to the first byte after the header.
    return reinterpret_cast<unsigned char*>(art + 1);
}
const unsigned char* frame_area(const ArtFile* art) {
    return reinterpret_cast<const unsigned char*>(art + 1);
}

ArtFrame frame_header_at(const ArtFile* art, int64_t position) {
    ArtFrame frame;
    // The caller must already have checked that 12 bytes lie in the frame area at this position.
    std::memcpy(&frame, frame_area(art) + position, sizeof frame);
    return frame;
}

// Position in the frame area of a frame, -1 when out of range or when the
// frames on the way do not lie in the frame area.
int64_t frame_position(const ArtFile* art, int frame, int direction) {
    if (art == nullptr || direction < 0 || direction >= kArtDirections) return -1;
    // With a frame_count of zero this refuses every frame number, so the accessors built on this
    // function fail for an empty file.
    if (frame < 0 || frame >= art->frame_count) return -1;
    const int32_t data_size = art->data_size;
    int64_t position = art->offsets[direction];
    // Frames differ in size and have no index, so reaching frame n means stepping over the n
    // before it. From offset 0 with sizes 40 and 24, frame 1 is at 0 + 12 + 40 = 52 and frame 2 at
    // 52 + 12 + 24 = 88.
    for (int n = 0;; ++n) {
        // The header itself must lie in the area before it can be copied out; frame_fits then
        // covers the pixels.
        if (position < 0 || position + kArtFrameHeaderSize > data_size) return -1;
        const ArtFrame header = frame_header_at(art, position);
        if (!frame_fits(header, position, data_size)) return -1;
        // Tested after frame_fits, so a returned position stands for a frame whose pixels are in
        // the area too.
        if (n == frame) return position;
        position += kArtFrameHeaderSize + header.size;
    }
}

// Every frame of every direction, as the accessors walk them afterwards.
bool frames_consistent(const ArtFile* art) {
    // Without this, a file with no frames would ask for frame -1 and be rejected.
    if (art->frame_count == 0) return true;
    for (int d = 0; d < kArtDirections; ++d) {
        // Finding the last frame checks all those before it, so one call covers the direction.
        if (frame_position(art, art->frame_count - 1, d) < 0) return false;
    }
    return true;
}

// Reads a frame file into the block: the header, then for each direction
// with its own offset all its frames in file order.
template <typename Reader>
int read_frame_file(Reader& reader, unsigned char* block, int32_t block_size) {
    ArtFile header;
    // The header is read into a local first, because the block may be shorter than 62 bytes until
    // header_fits has shown otherwise.
    if (!read_header(reader, &header) || !header_fits(header, block_size)) return -3;
    auto* art = reinterpret_cast<ArtFile*>(block);
    std::memcpy(art, &header, sizeof header);

    for (int d = 0; d < kArtDirections; ++d) {
        // Directions that share an offset share one run of frames, stored once in the file. With
        // six equal offsets only direction 0 is read; reading again would take bytes that belong
        // to something else or run off the end.
        if (d > 0 && header.offsets[d] == header.offsets[d - 1]) continue;
        // The offset decides where frames go in the block, while the reader simply continues
        // through the file, so the two positions advance separately.
        int64_t position = header.offsets[d];
        for (int n = 0; n < header.frame_count; ++n) {
            ArtFrame frame;
            // Checked before anything is copied, since size and position decide how far into the
            // block the next two writes reach.
            if (!read_frame(reader, &frame) || !frame_fits(frame, position, header.data_size)) {
                return -5;
            }
            unsigned char* at = frame_area(art) + position;
            std::memcpy(at, &frame, sizeof frame);
            if (!reader.read_bytes(at + kArtFrameHeaderSize, frame.size)) return -5;
            position += kArtFrameHeaderSize + frame.size;
        }
    }
    // Offsets may make the frames of two directions overlap, so that a later one overwrites an
    // earlier header. Walking the finished block catches a chain broken in that way.
    return frames_consistent(art) ? 0 : -5;
}

// Big-endian reads through the data-file layer.
class FileReader {
  public:
    // The file stays the property of whoever opened it; read_frame_file_at closes it.
    explicit FileReader(File* file) : file_(file) {}
    bool read_short(int16_t* value) { return db_read_short(file_, value) == 0; }
    bool read_int(int32_t* value) { return db_read_int(file_, value) == 0; }
    bool read_bytes(unsigned char* out, int32_t count) {
        if (count < 0) return false;
        // A frame without pixels succeeds without a call to db_read.
        return count == 0 ||
               db_read(out, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count);
    }

  private:
    File* file_;
};

// ------------------------------------------------------------ module state

struct ArtTypeInfo {
    // Serves both as the folder and as the list's file name, as in art\items\items.lst.
    char name[16];
    char* names;    // count entries of kArtNameSize bytes
    int32_t count;  // lines of the list
};

// Indexed by the type number taken from an art id, so the order must match ArtType.
ArtTypeInfo art_types[kArtTypeCount] = {
    {"items", nullptr, 0},    {"critters", nullptr, 0}, {"scenery", nullptr, 0},
    {"walls", nullptr, 0},    {"tiles", nullptr, 0},    {"misc", nullptr, 0},
    {"intrface", nullptr, 0}, {"inven", nullptr, 0},    {"heads", nullptr, 0},
    {"backgrnd", nullptr, 0}, {"skilldex", nullptr, 0},
};

// Types switched off (object iteration and drawing skip them).
bool art_type_hidden[kArtTypeCount];

int32_t* anon_alias = nullptr;                  // per critter line
int32_t* artCritterFidShouldRunData = nullptr;  // per critter line
HeadInfo* head_info = nullptr;                  // per head line

// Holds at most 31 characters, and is empty while art_language_folder is false.
char art_language[32];
bool art_language_folder = false;

Cache art_cache;
// True between a successful cache_init and art_exit. Locking, unlocking, searching and purging
// test it before they touch art_cache.
bool art_cache_ready = false;

// Result buffer of art_path_for_fid, overwritten by its next successful call; callers that need a
// path for longer copy it.
char art_path[260];

// The passes over a list file share this size so that they split the file into the same lines and
// their line numbers agree.
constexpr int kListLineSize = 200;

struct FidParts {
    int index, weapon, animation, type, direction_field;
};

FidParts fid_parts(Fid fid) {
    // Unsigned, so the shifts bring in no sign bits. For example 0x01015007 gives index 7, weapon
    // 5, animation 1, type 1 and direction_field 0.
    const auto bits = static_cast<uint32_t>(fid);
    return {static_cast<int>(bits & 0xFFF), static_cast<int>((bits >> 12) & 0xF),
            static_cast<int>((bits >> 16) & 0xFF), static_cast<int>((bits >> 24) & 0xF),
            static_cast<int>((bits >> 28) & 0x7)};
}

// Does no range check; callers compare the index with the list's count first. Entries are fixed
// records of 13 bytes, so entry 2 starts at byte 26.
const char* list_name(int type, int index) {
    return art_types[type].names + static_cast<ptrdiff_t>(index) * kArtNameSize;
}

// ------------------------------------------------------------------ lists

void free_list(ArtTypeInfo* info) {
    mem_free(info->names);
    // Pointer and count are reset together, because lookups rely on the count to tell whether
    // names can be read.
    info->names = nullptr;
    info->count = 0;
}

void free_tables() {
    for (ArtTypeInfo& info : art_types) free_list(&info);
    mem_free(anon_alias);
    mem_free(artCritterFidShouldRunData);
    mem_free(head_info);
    // Clearing the pointers lets art_exit run after a start that failed halfway, and run again
    // later.
    anon_alias = nullptr;
    artCritterFidShouldRunData = nullptr;
    head_info = nullptr;
}

void list_path(int type, char* out, size_t size) {
    // The longest result is 25 characters, for a type name of eight letters, so the callers'
    // 64-byte buffers have room.
    std::snprintf(out, size, "%s%s%s\\%s.lst", "", "art\\", art_types[type].name,
                  art_types[type].name);
}

// Reads a type's art list: the first word of each line, at most 12 characters.
int read_list(int type) {
    ArtTypeInfo* info = &art_types[type];
    // Drops an earlier list, so reading a type again does not leak it.
    free_list(info);
    char path[64];
    list_path(type, path, sizeof path);
    File* file = db_open(path, "rt");
    if (file == nullptr) return -1;

    char line[kListLineSize];
    // The first pass only counts lines, to size one block for the names; the second fills it after
    // the rewind.
    int64_t count = 0;
    while (db_gets(line, kListLineSize, file) != nullptr) ++count;
    db_rewind(file);
    // internal_malloc is given a 32-bit size, so a list needing more bytes than that is refused.
    if (count * kArtNameSize > INT32_MAX) {
        db_close(file);
        return -1;
    }
    // An empty list is valid: names stays null and the count of zero keeps lookups away from it.
    if (count > 0) {
        info->names =
            static_cast<char*>(internal_malloc(static_cast<int32_t>(count * kArtNameSize)));
        if (info->names == nullptr) {
            db_close(file);
            return -1;
        }
        // The zeros supply the terminator that strncpy leaves out for names of 12 characters or
        // more.
        std::memset(info->names, 0, static_cast<size_t>(count * kArtNameSize));
    }
    info->count = static_cast<int32_t>(count);
    for (int32_t i = 0; i < info->count && db_gets(line, kListLineSize, file) != nullptr; ++i) {
        // "hmjmps,11,1" becomes "hmjmps". A blank line keeps its entry with an empty name, so the
        // entries after it still match their line numbers in the file.
        line[std::strcspn(line, " ,;\r\t\n")] = '\0';
        std::strncpy(info->names + static_cast<ptrdiff_t>(i) * kArtNameSize, line,
                     kArtNameSize - 1);
    }
    db_close(file);
    return 0;
}

int find_line(int type, const char* name) {
    // Case is ignored, and of duplicate names the first line wins.
    for (int i = 0; i < art_types[type].count; ++i) {
        if (strcasecmp(list_name(type, i), name) == 0) return i;
    }
    return -1;
}

int line_or_zero(int type, const char* name) {
    const int line = find_line(type, name);
    return line < 0 ? 0 : line;
}

File* open_list_again(int type) {
    char path[64];
    list_path(type, path, sizeof path);
    File* file = db_open(path, "rt");
    if (file == nullptr) debug_printf("Unable to open %s in art_init\n", path);
    return file;
}

// Critter lines: "name,alias,run"; a line without a comma takes the player's
// body as alias and runs.
int read_critter_extras() {
    File* file = open_list_again(kArtCritters);
    if (file == nullptr) return -1;
    char line[kListLineSize];
    // Bounded by the count from read_list because both tables were allocated with that many
    // entries.
    for (int i = 0; i < art_types[kArtCritters].count; ++i) {
        // Entries not reached keep the zeros from allocate_table.
        if (db_gets(line, kListLineSize, file) == nullptr) break;
        const char* comma = std::strchr(line, ',');
        if (comma == nullptr) {
            // Copies the value current at loading, so art_init must set art_player_body first and
            // later changes to it do not reach this table.
            anon_alias[i] = art_player_body;
            artCritterFidShouldRunData[i] = 1;
            continue;
        }
        anon_alias[i] = config_atoi(comma + 1);
        const char* second = std::strchr(comma + 1, ',');
        // "name,11,1" gives alias 11 and run flag 1; "name,11" gives alias 11 and run flag 0.
        artCritterFidShouldRunData[i] = second ? config_atoi(second + 1) : 0;
    }
    db_close(file);
    return 0;
}

// Head lines: "name,fidgets,fidgets,fidgets", stored only with all three commas.
int read_head_extras() {
    File* file = open_list_again(kArtHeads);
    if (file == nullptr) return -1;
    char line[kListLineSize];
    for (int i = 0; i < art_types[kArtHeads].count; ++i) {
        if (db_gets(line, kListLineSize, file) == nullptr) break;
        const char* first = std::strchr(line, ',');
        // Each search starts after the comma before it and is skipped once one is missing, so
        // testing the third is enough.
        const char* second = first ? std::strchr(first + 1, ',') : nullptr;
        const char* third = second ? std::strchr(second + 1, ',') : nullptr;
        // The line keeps its zeros, which art_head_fidget_count reports as no fidgets.
        if (third == nullptr) continue;
        head_info[i].fidgets[0] = config_atoi(first + 1);
        head_info[i].fidgets[1] = config_atoi(second + 1);
        head_info[i].fidgets[2] = config_atoi(third + 1);
    }
    db_close(file);
    return 0;
}

// Zeroed array of count records; true for an empty one.
template <typename T>
bool allocate_table(T** table, int32_t count) {
    *table = nullptr;
    // The table stays null here; readers compare the index with the list's count, so they do not
    // reach it.
    if (count == 0) return true;
    if (int64_t{count} * static_cast<int64_t>(sizeof(T)) > INT32_MAX) return false;
    // The 64-bit test above guarantees that this 32-bit product does not overflow.
    const auto bytes = static_cast<int32_t>(count * static_cast<int32_t>(sizeof(T)));
    *table = static_cast<T*>(internal_malloc(bytes));
    if (*table == nullptr) return false;
    std::memset(*table, 0, static_cast<size_t>(bytes));
    return true;
}

void read_language() {
    // Reset first, so a second start does not keep the folder of the previous one.
    art_language_folder = false;
    art_language[0] = '\0';
    char* language = nullptr;
    if (!config_get_string(&game_config, "system", "language", &language)) return;
    // English art is looked for in the plain folders, the same as when the setting is missing.
    if (strcasecmp(language, "english") == 0) return;
    std::snprintf(art_language, sizeof art_language, "%s", language);
    art_language_folder = true;
}

// ---------------------------------------------------------------- the cache

// What the data files were found to hold for art ids while the data folders
// stood at change count found_changes: true, a file at the id's list path;
// false, no file at any of its paths. Without it every lock of an id whose
// art is not there (an object's, a roof mask's) and every art_exists of art
// not in the cache would look on disk again. Dropped when the folders change,
// at start and end.
constexpr size_t kFoundLimit = 4096;
std::unordered_map<Fid, bool> found;
uint32_t found_changes = 0;

void forget_found() {
    found.clear();
    // Clearing and stamping belong together: a new count on old entries would make stale answers
    // look current.
    found_changes = os_path_change_count();
}

// 1 known to be there, 0 known to be missing, -1 not known.
int known_found(Fid fid) {
    // Returns before the stamp is compared, so an empty map may carry an old count; note_found
    // therefore checks it again before it stores anything.
    if (found.empty()) return -1;
    if (found_changes != os_path_change_count()) {
        forget_found();
        return -1;
    }
    const auto it = found.find(fid);
    return it == found.end() ? -1 : it->second ? 1 : 0;
}

void note_found(Fid fid, bool there) {
    if (found_changes != os_path_change_count() || found.size() >= kFoundLimit) forget_found();
    found[fid] = there;
}

// The paths a frame file is looked for at: in the language folder first.
int candidate_paths(Fid fid, char paths[2][300]) {
    // The path is copied out below because it sits in the shared art_path buffer. An id that names
    // no file gives no candidates.
    const char* path = art_path_for_fid(fid);
    if (path == nullptr) return 0;
    int count = 0;
    // Starts at the first backslash and keeps it. With the language "french", art\critters\x.frm
    // gives art\french\critters\x.frm first and the plain path second.
    const char* rest = std::strchr(path, '\\');
    if (art_language_folder && rest != nullptr) {
        std::snprintf(paths[count++], 300, "art\\%s%s", art_language, rest);
    }
    std::snprintf(paths[count++], 300, "%s", path);
    return count;
}

int art_cache_size_proc(int32_t key, int32_t* size) {
    // Only a remembered miss helps here; for a file known to exist the size must still be asked
    // for.
    if (known_found(key) == 0) return -1;
    char paths[2][300];
    const int count = candidate_paths(key, paths);
    for (int i = 0; i < count; ++i) {
        if (db_file_size(paths[i], size) == 0) return 0;
    }
    // Reached once all candidates have failed, the language folder included, so the miss can be
    // recorded whether or not a language is set.
    note_found(key, false);
    return -1;
}

int read_frame_file_at(const char* path, unsigned char* block, int32_t block_size) {
    File* file = db_open(path, "rb");
    // Kept apart from the reader's -3 and -5 so the caller can tell a file that did not open from
    // one with bad contents.
    if (file == nullptr) return -2;
    FileReader reader(file);
    const int result = read_frame_file(reader, block, block_size);
    db_close(file);
    return result;
}

// Fills the block the cache sized by the file; the frame file must fit it.
int art_cache_read_proc(int32_t key, int32_t* size, unsigned char* data) {
    char paths[2][300];
    const int count = candidate_paths(key, paths);
    for (int i = 0; i < count; ++i) {
        const int result = read_frame_file_at(paths[i], data, *size);
        // Only a file that did not open leads on to the next path. One that opens but fails to
        // parse ends the load, even if the plain folder has another. The paths come in the same
        // order as in the size procedure, so the block size belongs to the first file found there.
        if (result == -2) continue;
        if (result != 0) debug_printf("art: %s is not a valid frame file (%d)\n", paths[i], result);
        return result == 0 ? 0 : -1;
    }
    return -1;
}

void art_cache_free_proc(void* data) {
    mem_free(data);
}

// ------------------------------------------------------------- file names

// File name letters of a critter animation with a weapon code ("c" + w is
// the letter w places after "c"); false when the combination has no file.
bool critter_letters(int animation, int weapon, char* first, char* second) {
    // Animations 13 and 18 are tested before the range 2 to 19 that contains them, so the order of
    // the branches matters. Animation 1 gives "ab" without a weapon and "gb" with weapon 4;
    // animation 50 falls to the last branch and gives "rc".
    const int a = animation;
    const int w = weapon;
    const auto letter = [](int base, int steps) { return static_cast<char>(base + steps); };
    // Weapon 10 gives the last first letter in use, 'm'.
    if (w < 0 || w > 10) return false;
    if (a == 0 || a == 1) {
        *first = w > 0 ? letter('c', w) : 'a';
        *second = letter('a', a);
    } else if (a == 13) {
        *first = w > 0 ? letter('c', w) : 'a';
        *second = w > 0 ? 'e' : 'n';
    } else if (a == 18) {
        *first = w == 1 ? 'd' : (w == 4 ? 'g' : 'a');
        *second = (w == 1 || w == 4) ? 'm' : 's';
    } else if (a >= 2 && a <= 19) {
        *first = 'a';
        *second = letter('a', a);
    } else if (a >= 20 && a <= 35) {
        *first = 'b';
        *second = letter('a', a - 20);
    } else if (a == 36 || a == 37) {
        *first = 'c';
        *second = a == 36 ? 'h' : 'j';
    } else if (a >= 38 && a <= 47) {
        // These animations take their first letter from the weapon, so without one there is no
        // name. Weapon 2 with animation 40 gives "ee".
        if (w == 0) return false;
        *first = letter('c', w);
        *second = letter('c', a - 38);
    } else if (a == 64) {
        *first = 'n';
        *second = 'a';
    } else {
        *first = 'r';
        *second = letter('a', a - 48);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- reading

int art_read_frame_bytes(const unsigned char* data, size_t size, unsigned char* block,
                         int32_t block_size) {
    // Null data with a size of 0 is let through and then fails as a short header with -3.
    if (block == nullptr || (data == nullptr && size != 0)) return -2;
    ByteReader reader(data, size);
    return read_frame_file(reader, block, block_size);
}

// ----------------------------------------------------------------- letters

int art_anim_letters(int animation, int weapon, char* first, char* second) {
    // Local letters leave the caller's outputs untouched when there is no such combination.
    char a = 0, b = 0;
    if (!critter_letters(animation, weapon, &a, &b)) return -1;
    *first = a;
    *second = b;
    return 0;
}

// -------------------------------------------------------------- accessors

int art_get_fps(const ArtFile* art) {
    if (art == nullptr || art->fps == 0) return 10;
    return art->fps;
}

int art_get_action_frame(const ArtFile* art) {
    return art ? art->action_frame : -1;
}

int art_get_frame_count(const ArtFile* art) {
    return art ? art->frame_count : -1;
}

int art_get_frame_width(const ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    return position < 0 ? -1 : frame_header_at(art, position).width;
}

int art_get_frame_height(const ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    return position < 0 ? -1 : frame_header_at(art, position).height;
}

int art_get_frame_size(const ArtFile* art, int frame, int direction, int* width, int* height) {
    const int64_t position = frame_position(art, frame, direction);
    if (position < 0) {
        // A failed lookup reports a size of 0 by 0, so callers that ignore the result still get
        // defined numbers.
        if (width) *width = 0;
        if (height) *height = 0;
        return -1;
    }
    const ArtFrame header = frame_header_at(art, position);
    if (width) *width = header.width;
    if (height) *height = header.height;
    return 0;
}

int art_get_frame_delta(const ArtFile* art, int frame, int direction, int* dx, int* dy) {
    const int64_t position = frame_position(art, frame, direction);
    // Unlike art_get_frame_size, a failure here leaves the outputs as they were.
    if (position < 0) return -1;
    const ArtFrame header = frame_header_at(art, position);
    if (dx) *dx = header.x;
    if (dy) *dy = header.y;
    return 0;
}

int art_get_dir_shift(const ArtFile* art, int direction, int* x, int* y) {
    // The shifts are in the file header, so no frames are walked and a file without frames still
    // answers.
    if (art == nullptr || direction < 0 || direction >= kArtDirections) return -1;
    if (x) *x = art->shift_x[direction];
    if (y) *y = art->shift_y[direction];
    return 0;
}

unsigned char* art_get_frame_pixels(ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    if (position < 0) return nullptr;
    // Rows follow each other without padding, so the pitch of these pixels is the frame's width.
    return frame_area(art) + position + kArtFrameHeaderSize;
}

// ------------------------------------------------------------ start and end

int art_init() {
    int megabytes = 8;
    if (!config_get_int(&game_config, "system", "art_cache_size", &megabytes)) megabytes = 8;
    // Computed in 64 bits and then capped: 8 gives 8388608, while 2048 would give 2147483648, one
    // more than INT32_MAX.
    int64_t budget = int64_t{megabytes} * 1048576;
    if (budget > INT32_MAX) budget = INT32_MAX;
    if (!cache_init(&art_cache, art_cache_size_proc, art_cache_read_proc, art_cache_free_proc,
                    static_cast<int32_t>(budget))) {
        debug_printf("cache_init failed in art_init\n");
        return -1;
    }
    // Set before the steps that can fail, so that art_exit, called by fail, also takes down the
    // cache.
    art_cache_ready = true;
    forget_found();
    read_language();

    const auto fail = []() {
        art_exit();
        return -1;
    };
    // The lists come before the tables below, which are sized by their counts and filled by their
    // line numbers.
    for (int type = 0; type < kArtTypeCount; ++type) {
        if (read_list(type) != 0) {
            debug_printf("art_read_lst failed in art_init\n");
            return fail();
        }
    }

    const int32_t critters = art_types[kArtCritters].count;
    if (!allocate_table(&anon_alias, critters)) {
        debug_printf("Out of memory for anon_alias in art_init\n");
        return fail();
    }
    if (!allocate_table(&artCritterFidShouldRunData, critters)) {
        debug_printf("Out of memory for artCritterFidShouldRunData in art_init\n");
        return fail();
    }

    art_body_table[0][0] = line_or_zero(kArtCritters, "hmwarr");
    art_body_table[0][1] = line_or_zero(kArtCritters, "hfprim");
    art_body_table[1][0] = line_or_zero(kArtCritters, "hmjmps");
    art_body_table[1][1] = line_or_zero(kArtCritters, "hfjmps");
    // Must precede read_critter_extras, which copies this value for lines without a comma.
    art_player_body = art_body_table[0][0];
    if (read_critter_extras() != 0) return fail();

    if (!allocate_table(&head_info, art_types[kArtHeads].count)) {
        debug_printf("Out of memory for head_info in art_init\n");
        return fail();
    }
    if (read_head_extras() != 0) return fail();
    return 0;
}

void art_exit() {
    if (art_cache_ready) cache_exit(&art_cache);
    // Locks and unlocks that arrive after this are ignored instead of reaching a cache that has
    // ended.
    art_cache_ready = false;
    free_tables();
    forget_found();
}

void art_purge_cache() {
    if (art_cache_ready) cache_flush(&art_cache);
    // Remembered misses go too, so a file added since is looked for again. The lists and tables
    // stay loaded.
    forget_found();
}

// ---------------------------------------------------------- ids and names

Fid art_fid_make(int type, int index, int animation, int weapon, int direction_field) {
    // The type is the one field not masked, so it must already lie in 0 to 15.
    const auto base = static_cast<int32_t>(
        (static_cast<uint32_t>(type) << 24) | ((static_cast<uint32_t>(animation) & 0xFF) << 16) |
        ((static_cast<uint32_t>(weapon) & 0xF) << 12) | (static_cast<uint32_t>(index) & 0xFFF));
    // Only these critter animations may be stored one direction per file; other ids are returned
    // without asking for any file.
    if (type != kArtCritters || animation < 20 || animation > 35 || animation == 33) return base;
    const auto with_direction = [base](int field) {
        return static_cast<int32_t>(static_cast<uint32_t>(base) |
                                    (static_cast<uint32_t>(field & 7) << 28));
    };
    // Tries the requested direction, then direction 1, then the file with all six. A
    // direction_field of 3 looks for .fr2, then .fr0, and otherwise settles for .frm, which is
    // returned without checking that it exists.
    const Fid one_direction = with_direction(direction_field);
    if (art_exists(one_direction)) return one_direction;
    if (direction_field != 1 && art_exists(with_direction(1))) return with_direction(1);
    return base;
}

char* art_path_for_fid(Fid fid) {
    FidParts id = fid_parts(fid);
    // The index is checked here as well as below because it is about to be used on anon_alias.
    if (id.type == kArtCritters && id.index < art_types[kArtCritters].count) {
        switch (id.animation) {
            case 27:
            case 29:
            case 30:
            case 33:
            case 55:
            case 57:
            case 58:
            case 64:
                // Only the list line changes, so the letters still come from the requested
                // animation and weapon. The mask keeps the alias in the range of an id's index,
                // and the test below then checks it against the list.
                id.index = anon_alias[id.index] & 0xFFF;
                break;
            default:
                break;
        }
    }
    // The type field can hold up to 15 but the table has 11 entries, so higher values are refused
    // before they index it.
    if (id.type >= kArtTypeCount || id.index >= art_types[id.type].count) return nullptr;
    const char* folder = art_types[id.type].name;
    const char* name = list_name(id.type, id.index);

    if (id.type == kArtCritters) {
        char first = 0, second = 0;
        if (!critter_letters(id.animation, id.weapon, &first, &second)) return nullptr;
        if (id.direction_field != 0) {
            // The field is the direction plus 1, so 1 gives .fr0 and 6 gives .fr5.
            std::snprintf(art_path, sizeof art_path, "art\\%.15s\\%.12s%c%c.fr%c", folder, name,
                          first, second, '0' + id.direction_field - 1);
        } else {
            std::snprintf(art_path, sizeof art_path, "art\\%.15s\\%.12s%c%c.frm", folder, name,
                          first, second);
        }
        return art_path;
    }
    if (id.type == kArtHeads) {
        // Moods and kinds of the twelve head animations.
        static const char kMood[] = "gggnnnbbbgnb";
        // The two strings are read in parallel by animation. Animation 4 has mood 'n' and kind
        // 'f', so with 2 in the weapon field the name ends in nf2.frm.
        static const char kKind[] = "vfngfbnfvppp";
        if (id.animation >= 12) return nullptr;
        const char mood = kMood[id.animation];
        const char kind = kKind[id.animation];
        if (kind == 'f') {
            std::snprintf(art_path, sizeof art_path, "art\\%.15s\\%.12s%cf%d.frm", folder, name,
                          mood, id.weapon);
        } else {
            std::snprintf(art_path, sizeof art_path, "art\\%.15s\\%.12s%c%c.frm", folder, name,
                          mood, kind);
        }
        return art_path;
    }
    // For the other types the list entry is used as the whole file name; animation, weapon and
    // direction play no part.
    std::snprintf(art_path, sizeof art_path, "art\\%.15s\\%.12s", folder, name);
    return art_path;
}

bool art_exists(Fid fid) {
    // A frame file held in the cache was read whole, so it is there; only a
    // miss asks the data files.
    int32_t index = 0;
    // The index is an output that cache_search requires; its value is not used here.
    if (art_cache_ready && cache_search(&art_cache, fid, &index)) return true;
    const int known = known_found(fid);
    if (known != -1) return known == 1;
    const char* path = art_path_for_fid(fid);
    // The size is not needed either; asking for it serves as the test for existence.
    int32_t size = 0;
    if (path != nullptr && db_file_size(path, &size) == 0) {
        note_found(fid, true);
        return true;
    }
    // Without a language folder this was the only path a file could be at.
    if (!art_language_folder) note_found(fid, false);
    return false;
}

bool art_file_exists_for_fid(Fid fid) {
    return art_exists(fid);
}

int art_list_entry_name(int type, int index, char* out) {
    if (type < 0 || type >= kArtTypeCount || out == nullptr) return -1;
    if (index < 0 || index >= art_types[type].count) return -1;
    // Copies the full 13-byte record with its terminator, so out must have room for kArtNameSize
    // bytes.
    std::memcpy(out, list_name(type, index), kArtNameSize);
    return 0;
}

bool art_type_shown(int type) {
    if (type < 0 || type >= kArtTypeCount) return true;
    return !art_type_hidden[type];
}

void art_set_type_shown(int type, bool shown) {
    // Stored inverted, so the zero-initialised array means that every type is shown.
    if (type >= 0 && type < kArtTypeCount) art_type_hidden[type] = !shown;
}

const char* art_type_name(int type) {
    if (type < 0 || type >= kArtTypeCount) return nullptr;
    return art_types[type].name;
}

int art_critter_alias(int index) {
    if (index < 0 || index >= art_types[kArtCritters].count) return -1;
    // This is the number as stored, without the mask to 12 bits that art_path_for_fid applies.
    return anon_alias[index];
}

int art_critter_run_flag(Fid fid) {
    const FidParts id = fid_parts(fid);
    // Ids of other types and lines past the list answer 0, the same as a critter whose flag is
    // off.
    if (id.type != kArtCritters || id.index >= art_types[kArtCritters].count) return 0;
    return artCritterFidShouldRunData[id.index];
}

int art_head_fidget_count(Fid fid) {
    const FidParts id = fid_parts(fid);
    if (id.type != kArtHeads || id.index >= art_types[kArtHeads].count) return 0;
    // Animations 1, 4 and 7 are the ones of kind 'f' in art_path_for_fid, whose file names carry a
    // fidget number.
    switch (id.animation) {
        case 1:
            return head_info[id.index].fidgets[0];
        case 4:
            return head_info[id.index].fidgets[1];
        case 7:
            return head_info[id.index].fidgets[2];
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- locking

ArtFile* art_lock_fid(Fid fid, CacheEntry** handle) {
    if (handle == nullptr) return nullptr;
    *handle = nullptr;
    // The handle is already null at this point, so callers can pass it to art_unlock_handle
    // whatever the outcome.
    if (!art_cache_ready) return nullptr;
    unsigned char* data = nullptr;
    // Success leaves a lock on the block, which the caller must give back through
    // art_unlock_handle.
    if (!cache_lock(&art_cache, fid, &data, handle)) return nullptr;
    return reinterpret_cast<ArtFile*>(data);
}

// A frame that is missing gives back its lock at once: a null result holds nothing.
unsigned char* art_lock_frame_pixels(Fid fid, int frame, int direction, CacheEntry** handle) {
    ArtFile* art = art_lock_fid(fid, handle);
    if (art == nullptr) return nullptr;
    unsigned char* pixels = art_get_frame_pixels(art, frame, direction);
    if (pixels == nullptr) {
        art_unlock_handle(*handle);
        *handle = nullptr;
    }
    return pixels;
}

unsigned char* art_lock_first_frame(Fid fid, CacheEntry** handle, int* width, int* height) {
    ArtFile* art = art_lock_fid(fid, handle);
    if (art == nullptr) return nullptr;
    unsigned char* pixels = art_get_frame_pixels(art, 0, 0);
    if (pixels == nullptr) {
        // A width of -1 marks a file that was locked but has no first frame. If the lock itself
        // fails, neither output is written.
        if (width) *width = -1;
        art_unlock_handle(*handle);
        *handle = nullptr;
        return nullptr;
    }
    // The pixels were found, so this lookup of the same frame succeeds and fills both outputs.
    art_get_frame_size(art, 0, 0, width, height);
    return pixels;
}

void art_unlock_handle(CacheEntry* handle) {
    // A null handle is accepted, so a caller may unlock after a failed lock without testing first.
    if (art_cache_ready && handle != nullptr) cache_unlock(&art_cache, handle);
}

// ---------------------------------------------------------------- drawing

void art_draw_scaled_to_fit(Fid fid, unsigned char* buffer, int width, int height, int pitch) {
    if (buffer == nullptr || width <= 0 || height <= 0) return;
    CacheEntry* handle = nullptr;
    int fw = 0, fh = 0;
    const unsigned char* pixels = art_lock_first_frame(fid, &handle, &fw, &fh);
    if (pixels == nullptr) return;
    if (fw <= width && fh <= height) {
        // A frame that fits keeps its size and is centred: 10 by 20 in a 50 by 40 box starts at
        // row 10, column 20.
        unsigned char* at =
            buffer + static_cast<ptrdiff_t>((height - fh) / 2) * pitch + (width - fw) / 2;
        draw_blit_trans(pixels, fw, fh, fw, at, pitch);
    } else if (height * fw < width * fh) {
        // The products compare the two scale factors without dividing, and this branch has height
        // as the tighter limit. A 100 by 200 frame in a 50 by 50 box gives 5000 < 10000, so it
        // becomes 25 wide with 12 columns left free before it. The comparison also rules out an fh
        // of zero.
        const int scaled_width = height * fw / fh;
        draw_blit_scaled_trans(pixels, fw, fh, fw, buffer + (width - scaled_width) / 2,
                               scaled_width, height, pitch);
    } else {
        // Width is the tighter limit here: 200 by 100 in a 50 by 50 box becomes 25 high and starts
        // at row 12. A zero fw cannot get this far, because one of the earlier branches would have
        // taken it.
        const int scaled_height = width * fh / fw;
        unsigned char* at = buffer + static_cast<ptrdiff_t>((height - scaled_height) / 2) * pitch;
        draw_blit_scaled_trans(pixels, fw, fh, fw, at, width, scaled_height, pitch);
    }
    // Comes after the last draw, since pixels points into the locked block.
    art_unlock_handle(handle);
}
