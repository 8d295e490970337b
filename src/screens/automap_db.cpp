// The automap database: reading its header and entries, storing plans.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/lzss.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "screens/automap.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_io.h"

namespace {

// The largest database there can be: every slot with a stored plan.
constexpr size_t kLargestDatabase =
    kAutomapHeaderBytes +
    static_cast<size_t>(kAutomapSlots) * (kAutomapEntryHeaderBytes + kAutomapPackedBytes);

// Maps whose plans the wrist computer never offers.
constexpr struct {
    // Both ends belong to the range, so {127, 127} stands for a single map.
    int first;
    int last;
} kUnlisted[] = {{0, 2},     {52, 53},   {59, 60},   {68, 77},   {80, 91},   {94, 108},
                 {110, 125}, {127, 127}, {141, 146}, {149, 159}};

// The patches folder, written as an explicit path for the data-file layer.
std::string patches_folder() {
    // A plain relative name gets a leading ".\\", so "data" becomes ".\\data". Names that start
    // with a dot or a slash, or have a colon as second character as in "c:\\x", pass unchanged; an
    // unset or empty setting falls back to ".\\data".
    char* folder = nullptr;
    if (!config_get_string(&game_config, "system", "master_patches", &folder) ||
        folder == nullptr || *folder == '\0') {
        return ".\\data";
    }
    const std::string text = folder;
    if (text[0] == '.' || text[0] == '\\' || text[0] == '/' ||
        (text.size() > 1 && text[1] == ':')) {
        return text;
    }
    return ".\\" + text;
}

std::string maps_folder() { return patches_folder() + "\\MAPS"; }
std::string database_path() { return maps_folder() + "\\AUTOMAP.DB"; }
// Kept in the same folder as the database, so replacing the database is a rename and not a copy
// across folders.
std::string temporary_path() { return maps_folder() + "\\AUTOMAP.TMP"; }

// Just a header: 1 + 4 + 480 * 4 = 1925 bytes, which is also the length it records.
std::vector<uint8_t> empty_database() {
    std::vector<uint8_t> bytes;
    bytes.push_back(1);
    append_be32(bytes, static_cast<uint32_t>(kAutomapHeaderBytes));
    for (int slot = 0; slot < kAutomapSlots; ++slot) {
        // Slots 0 to 8 are maps 0 to 2 with three elevations each. Their -1 makes
        // automap_store_grid refuse them for good, while 0 lets a first plan be appended later.
        append_be32(bytes, static_cast<uint32_t>(slot < 9 ? -1 : 0));
    }
    return bytes;
}

// Writes the bytes to the temporary file and renames it over the database;
// the temporary file is removed when anything fails.
bool replace_database(const std::vector<uint8_t>& bytes, const char* create_error,
                      const char* write_error) {
    // The old database stays untouched until the final rename, so a failure at an earlier step
    // loses nothing. The two texts let each caller log its own message for a failed open and a
    // failed write.
    const std::string temporary = temporary_path();
    os_path_make_folders(maps_folder().c_str());
    File* file = db_open(temporary.c_str(), "wb");
    if (file == nullptr) {
        debug_printf("%s", create_error);
        return false;
    }
    bool ok = db_write(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first in the expression so that it runs even after a short write, and its
    // own failure counts as well.
    ok = db_close(file) == 0 && ok;
    if (!ok) {
        debug_printf("%s", write_error);
        os_path_remove(temporary.c_str());
        return false;
    }
    if (os_path_rename(temporary.c_str(), database_path().c_str()) != 0) {
        debug_printf("\nAUTOMAP: Error renaming database!\n");
        os_path_remove(temporary.c_str());
        return false;
    }
    return true;
}

// The whole database; false when it cannot be opened or read, or is larger
// than any database can be.
bool read_database(std::vector<uint8_t>* bytes) {
    // A read that stops early is not noticed here; parse_header catches it, because the recorded
    // length then differs from the number of bytes.
    bytes->clear();
    File* file = db_open(database_path().c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = true;
    try {
        uint8_t chunk[65536];
        for (;;) {
            const size_t got = db_read(chunk, 1, sizeof chunk, file);
            if (got == 0) break;
            bytes->insert(bytes->end(), chunk, chunk + got);
            // Stops a file that is far too big from filling memory. The limit is 1925 + 480 *
            // 11029 = 5295845 bytes, so sizes and offsets also fit in an int32.
            if (bytes->size() > kLargestDatabase) {
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Caught inside the function so that the file below is still closed.
        ok = false;
    }
    db_close(file);
    if (!ok) bytes->clear();
    return ok;
}

// Takes the header from the bytes; false when it is damaged.
bool parse_header(const std::vector<uint8_t>& bytes, AutomapHeader* header) {
    // Must come first: the loads below index the bytes without checks of their own.
    if (bytes.size() < static_cast<size_t>(kAutomapHeaderBytes)) return false;
    // The fields are filled in before they are judged, so after false the header holds values that
    // must not be used.
    header->version = bytes[0];
    header->length = static_cast<int32_t>(load_be32(&bytes[1]));
    for (int slot = 0; slot < kAutomapSlots; ++slot) {
        header->offsets[slot] = static_cast<int32_t>(load_be32(&bytes[5 + 4 * slot]));
    }
    if (header->version != 1) return false;
    // The recorded length has to match the real size exactly; this is how a cut or extended file
    // is found.
    if (header->length < kAutomapHeaderBytes ||
        static_cast<size_t>(header->length) != bytes.size()) {
        return false;
    }
    for (int32_t offset : header->offsets) {
        if (offset == -1 || offset == 0) continue;
        // Promises just that the five bytes of an entry header fit in the file. Whether the
        // entry's data fits too is left to entry_at, which runs when that entry is used.
        if (offset < kAutomapHeaderBytes || offset > header->length - kAutomapEntryHeaderBytes) {
            return false;
        }
    }
    return true;
}

// Overwrites the first 1925 bytes in place, so the vector must already be that long. The layout
// mirrors parse_header: slot n lies at byte 5 + 4 * n.
void store_header(const AutomapHeader& header, std::vector<uint8_t>* bytes) {
    (*bytes)[0] = header.version;
    store_be32(&(*bytes)[1], static_cast<uint32_t>(header.length));
    for (int slot = 0; slot < kAutomapSlots; ++slot) {
        store_be32(&(*bytes)[5 + 4 * slot], static_cast<uint32_t>(header.offsets[slot]));
    }
}

// Guards each use of map * 3 + elevation as an index: the highest pair, 159 and 2, gives slot 479,
// the last one.
bool valid_slot(int32_t map, int32_t elevation) {
    return map >= 0 && map < kAutomapMaps && elevation >= 0 && elevation < kAutomapElevations;
}

// The entry at an offset: its data length and flag, checked against the
// file: flag 0 holds exactly a grid, flag 1 at most a packed plan, nothing
// reaches past the end.
bool entry_at(const std::vector<uint8_t>& bytes, int32_t offset, int32_t* length,
              uint8_t* flag) {
    // Checked before the length and flag are read, so the function may be given any offset,
    // including 0 or -1.
    if (offset < kAutomapHeaderBytes ||
        static_cast<size_t>(offset) + kAutomapEntryHeaderBytes > bytes.size()) {
        return false;
    }
    *length = static_cast<int32_t>(load_be32(&bytes[static_cast<size_t>(offset)]));
    *flag = bytes[static_cast<size_t>(offset) + 4];
    if (*flag == 0) {
        if (*length != kAutomapGridBytes) return false;
    } else if (*flag == 1) {
        if (*length <= 0 || *length > kAutomapPackedBytes) return false;
    } else {
        return false;
    }
    // Summed as size_t so the sum cannot overflow. A stored plan at offset 1925 needs a file of at
    // least 1925 + 5 + 10000 = 11930 bytes.
    return static_cast<size_t>(offset) + kAutomapEntryHeaderBytes +
               static_cast<size_t>(*length) <= bytes.size();
}

// The seen walls and scenery of the current elevation.
void build_grid(uint8_t* grid) {
    // Cells without a wall or scenery stay 0, so grid must have room for all kAutomapGridBytes.
    std::memset(grid, 0, kAutomapGridBytes);
    // Brings the seen flags up to date first, since the loop below passes over objects without
    // OBJECT_SEEN.
    obj_mark_seen_near_visited();
    for (Object* obj = obj_iter_elev_first(map_elevation); obj != nullptr;
         obj = obj_iter_elev_next()) {
        if (obj->tile < 0 || obj->tile >= 40000 || (obj->flags & OBJECT_SEEN) == 0) continue;
        int value = 0;
        const int type = obj_art_type(obj);
        if (type == kArtScenery && obj->pid != 0x2000158) {
            value = 2;
        } else if (type == kArtWalls) {
            value = 1;
        } else {
            continue;
        }
        int byte = 0;
        int shift = 0;
        automap_cell_of_tile(obj->tile, &byte, &shift);
        // Clears the two bits before setting them. If a wall (1) and scenery (2) share a tile the
        // later object wins; a bare OR would leave 3, which automap_draw_entry does not draw.
        grid[byte] = static_cast<uint8_t>((grid[byte] & ~(3 << shift)) | (value << shift));
    }
}

}  // namespace

int automap_init() {
    automap_flags = 0;
    // A failure is logged and the function still returns 0, so the game starts without a new
    // database.
    if (!replace_database(empty_database(), "\nAUTOMAP: Error creating automap database file!\n",
                          "\nAUTOMAP: Error creating automap database file!\n")) {
        debug_printf("Error continued: automap_init: path: %s", database_path().c_str());
    }
    return 0;
}

void automap_exit() {
    os_path_remove(database_path().c_str());
}

// Reads the whole file to get at the header, because the length check in parse_header needs the
// real size.
int ReadAMList(AutomapHeader* header) {
    std::vector<uint8_t> bytes;
    if (!read_database(&bytes)) {
        debug_printf("\nAUTOMAP: Error opening database file for reading!\n");
        debug_printf("Error continued: ReadAMList: path: %s", database_path().c_str());
        return -1;
    }
    if (!parse_header(bytes, header)) {
        debug_printf("\nAUTOMAP: Error reading automap database header pt2!\n");
        return -1;
    }
    return 0;
}

// Writes to grid only after the entry has passed its checks, except that a failed decompression
// may leave it partly filled. The caller must supply kAutomapGridBytes of room.
int AM_ReadEntry(int32_t map, int32_t elevation, uint8_t* grid) {
    if (!valid_slot(map, elevation)) return -1;
    std::vector<uint8_t> bytes;
    if (!read_database(&bytes)) {
        debug_printf("\nAUTOMAP: Error opening automap database file!\n");
        debug_printf("Error continued: AM_ReadEntry: path: %s", database_path().c_str());
        return -1;
    }
    auto header = std::make_unique<AutomapHeader>();
    if (!parse_header(bytes, header.get())) {
        debug_printf("\nAUTOMAP: Error reading automap database header!\n");
        return -1;
    }
    const int32_t offset = header->offsets[map * kAutomapElevations + elevation];
    // Covers both 0 (nothing stored yet) and -1 (never stored); neither is a place in the file.
    if (offset <= 0) return -1;
    int32_t length = 0;
    uint8_t flag = 0;
    if (!entry_at(bytes, offset, &length, &flag)) {
        debug_printf("\nAUTOMAP: Error reading automap database entry data!\n");
        return -1;
    }
    const uint8_t* data = &bytes[static_cast<size_t>(offset) + kAutomapEntryHeaderBytes];
    // entry_at has already made sure that a flag 0 entry is exactly one grid long, so the
    // fixed-size copy stays inside the bytes.
    if (flag == 0) {
        std::memcpy(grid, data, kAutomapGridBytes);
        return 0;
    }
    if (lzss_decompress(data, length, grid, kAutomapGridBytes) != 0) {
        debug_printf("\nAUTOMAP: Error decompressing DB entry!\n");
        return -1;
    }
    return 0;
}

// Builds the new file in memory: old bytes, the new or exchanged entry, then a corrected header,
// written out in one go by replace_database. Cost is a full read and write of the database for
// each plan.
int automap_store_grid(int32_t map, int32_t elevation, const uint8_t* grid) {
    if (!valid_slot(map, elevation)) return 0;
    std::vector<uint8_t> bytes;
    if (!read_database(&bytes)) {
        debug_printf("\nAUTOMAP: Error opening automap database file!\n");
        debug_printf("Error continued: automap_tbx_save: path: %s", database_path().c_str());
        return -1;
    }
    auto header = std::make_unique<AutomapHeader>();
    if (!parse_header(bytes, header.get())) {
        debug_printf("\nAUTOMAP: Error reading automap database file header!\n");
        return -1;
    }
    const int slot = map * kAutomapElevations + elevation;
    const int32_t offset = header->offsets[slot];
    // A slot marked -1 is refused as nothing to store, which is not an error.
    if (offset < 0) return 0;
    debug_printf("\nAUTOMAP: Saving AutoMap DB index %d, level %d\n", map, elevation);

    std::vector<uint8_t> entry;
    try {
        // Sized for the largest packed plan and cut down to the real length once that is known.
        entry.resize(kAutomapEntryHeaderBytes + kAutomapPackedBytes);
    } catch (const std::bad_alloc&) {
        debug_printf("\nAUTOMAP: Error allocating data buffers!\n");
        return -1;
    }
    int32_t length = lzss_compress(grid, &entry[kAutomapEntryHeaderBytes], kAutomapGridBytes);
    uint8_t flag = 1;
    // Falls back to the plain plan when packing gave nothing or saved nothing. The flag has to
    // follow the choice, since entry_at demands a length of exactly 10000 for flag 0.
    if (length <= 0 || length >= kAutomapGridBytes) {
        std::memcpy(&entry[kAutomapEntryHeaderBytes], grid, kAutomapGridBytes);
        length = kAutomapGridBytes;
        flag = 0;
    }
    store_be32(&entry[0], static_cast<uint32_t>(length));
    entry[4] = flag;
    entry.resize(kAutomapEntryHeaderBytes + static_cast<size_t>(length));
    const int32_t entry_size = static_cast<int32_t>(entry.size());

    std::vector<uint8_t> result;
    try {
        if (offset == 0) {
            // A new plan goes to the end of the file.
            result = bytes;
            result.insert(result.end(), entry.begin(), entry.end());
            // The old length is where the new entry begins, so it must be taken before the length
            // grows. In an empty database the first plan gets offset 1925.
            header->offsets[slot] = header->length;
            header->length += entry_size;
        } else {
            // A replaced plan: the entries after it move by the difference.
            int32_t old_length = 0;
            uint8_t old_flag = 0;
            // The old entry's length decides where the tail begins, so a damaged entry ends the
            // save instead of shifting the others wrongly.
            if (!entry_at(bytes, offset, &old_length, &old_flag)) {
                debug_printf("\nAUTOMAP: Error reading database #1!\n");
                return -1;
            }
            const size_t old_end =
                static_cast<size_t>(offset) + kAutomapEntryHeaderBytes + static_cast<size_t>(old_length);
            result.assign(bytes.begin(), bytes.begin() + offset);
            result.insert(result.end(), entry.begin(), entry.end());
            result.insert(result.end(), bytes.begin() + static_cast<ptrdiff_t>(old_end), bytes.end());
            // With an entry at 1925 going from 3000 to 3200 data bytes, delta is 3205 - 3005 =
            // 200: an entry at 4930 moves to 5130 and the file grows by 200. A smaller plan gives
            // a negative delta.
            const int32_t delta = entry_size - (kAutomapEntryHeaderBytes + old_length);
            for (int32_t& other : header->offsets) {
                // Strictly greater, so the replaced entry keeps its own place; 0 and -1 are below
                // any real offset and stay as they are.
                if (other > offset) other += delta;
            }
            header->length += delta;
        }
    } catch (const std::bad_alloc&) {
        debug_printf("\nAUTOMAP: Error allocating data buffers!\n");
        return -1;
    }
    // The result still begins with the old header, copied along with the other bytes, so this must
    // follow the changes to offsets and length.
    store_header(*header, &result);
    if (!replace_database(result, "\nAUTOMAP: Error creating temp file!\n",
                          "\nAUTOMAP: Error writing automap database entry data!\n")) {
        return -1;
    }
    return 1;
}

int automap_tbx_save() {
    const int32_t map = map_current_number();
    if (!valid_slot(map, map_elevation)) return 0;
    // A map the database never keeps: nothing is gathered.
    {
        std::vector<uint8_t> bytes;
        auto header = std::make_unique<AutomapHeader>();
        // An unreadable or damaged database falls through on purpose of the flow:
        // automap_store_grid reads it again, logs the failure and returns -1.
        if (read_database(&bytes) && parse_header(bytes, header.get()) &&
            header->offsets[map * kAutomapElevations + map_elevation] < 0) {
            return 0;
        }
    }
    std::vector<uint8_t> grid(kAutomapGridBytes);
    build_grid(grid.data());
    return automap_store_grid(map, map_elevation, grid.data());
}

void automap_cell_of_tile(int32_t tile, int* byte, int* shift) {
    const int row = tile / 200;
    // Columns are mirrored, so tile 199 comes first in its row. Tile 20100 has row 100 and
    // position 99, which gives byte 100 * 50 + 24 = 5024 and shift 0. The tile must be in
    // 0..39999, as nothing is checked here.
    const int position = 199 - tile % 200;
    *byte = row * 50 + position / 4;
    *shift = 6 - 2 * (position % 4);
}

// Decides from the map number alone and does not look into the database, so true does not mean
// that a plan exists.
bool automap_tbx_listed(int32_t map) {
    if (map < 0 || map >= kAutomapMaps) return false;
    for (const auto& range : kUnlisted) {
        if (map >= range.first && map <= range.last) return false;
    }
    return true;
}
