/*
 * Saves and restores the world map as one flat run of 32-bit integers: travel values, areas with
 * their entrances, fog, and the counters of limited encounters. block_values builds that run for
 * both the byte block and the save file, and read_block takes it back through a reader callback,
 * so both sources pass the same checks. A block taken at start-up is kept in memory and also
 * written to a working file. wmWorldMap_reset replays the copy in memory, then hides the fog and
 * reveals the starting point again.
 */
#include "screens/worldmap_save.h"

#include <functional>
#include <string>

#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_screen.h"
#include "world/gconfig.h"

namespace {

constexpr const char* kStartFile = "worldmap.dat";
// The world point whose surroundings are revealed after a reset.
constexpr int kStartX = 173;
constexpr int kStartY = 122;

// The new-game block kept from start-up.
std::vector<uint8_t> start_block;
// Set by wmWorldMapKeepStart and cleared by wmWorldMapForgetStart; a reset replays the block only
// while this is true.
bool have_start = false;

// The order of these values is the save format. read_block reads the same sequence, so the two
// must change together, and a changed order makes existing saves unreadable.
std::vector<int32_t> block_values() {
    const WmWorldState* state = wmState();
    std::vector<int32_t> values = {state->special_done,    state->area,
                                   state->x,               state->y,
                                   state->encounter_shown, state->pending_map,
                                   state->pending_table,   state->pending_entry,
                                   state->in_car != 0 ? 1 : 0, state->car_area,
                                   state->car_fuel};
    values.push_back(wmAreaCount());
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* area = wmAreaRecord(a);
        values.insert(values.end(), {area->x, area->y, area->start_state, area->known_state,
                                     area->entrance_count});
        // The entrance count is written just before the states, because the reader needs it to
        // know how many follow.
        for (int e = 0; e < area->entrance_count; ++e) values.push_back(area->entrances[e].state);
    }
    values.push_back(wmTileCount());
    values.push_back(wmTilesPerRow());
    for (int t = 0; t < wmTileCount(); ++t) {
        const WmTile* tile = wmTileRecord(t);
        for (const auto& row : tile->subtiles) {
            for (const WmSubTile& subtile : row) values.push_back(subtile.state);
        }
    }
    // Counted in a pass of its own because the number has to stand before the entries. A counter
    // of -1 marks an encounter without a limit, which is not saved.
    int32_t limited = 0;
    for (int t = 0; t < wmEncTableCount(); ++t) {
        const WmEncTable* table = wmEncTableRecord(t);
        for (int e = 0; e < table->entry_count; ++e) limited += table->entries[e].counter != -1;
    }
    values.push_back(limited);
    for (int t = 0; t < wmEncTableCount(); ++t) {
        const WmEncTable* table = wmEncTableRecord(t);
        for (int e = 0; e < table->entry_count; ++e) {
            if (table->entries[e].counter != -1) {
                values.insert(values.end(), {t, e, table->entries[e].counter});
            }
        }
    }
    return values;
}

using ReadInt = std::function<bool(int32_t*)>;

// Both ends are included. When high is below low nothing passes, so a table with no entries (0 to
// -1) rejects every entry index.
bool in_range(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// Reads a whole block, checks it against the loaded tables and only then
// puts it into the state. 0, -1.
int read_block(const ReadInt& read) {
    // The eleven travel values in the order block_values lists them; they are checked near the
    // end, once the rest has been read.
    int32_t head[11];
    for (int32_t& value : head) {
        if (!read(&value)) return -1;
    }
    int32_t area_count = 0;
    if (!read(&area_count)) return -1;
    // The areas have to match in number exactly, since they are stored by position alone.
    if (area_count != wmAreaCount()) {
        debug_printf("\nwmWorldMap_load: %d areas saved, %d loaded", area_count, wmAreaCount());
        return -1;
    }
    struct AreaRecord {
        int32_t x, y, start_state, known_state, entrance_count;
        int32_t entrances[kWmAreaEntrances];
    };
    std::vector<AreaRecord> areas(static_cast<size_t>(area_count));
    for (AreaRecord& area : areas) {
        if (!read(&area.x) || !read(&area.y) || !read(&area.start_state) ||
            !read(&area.known_state) || !read(&area.entrance_count)) {
            return -1;
        }
        // Has to precede the loop, which would otherwise write past the fixed array on a damaged
        // count.
        if (!in_range(area.entrance_count, 0, kWmAreaEntrances)) {
            debug_printf("\nwmWorldMap_load: bad entrance count %d", area.entrance_count);
            return -1;
        }
        for (int e = 0; e < area.entrance_count; ++e) {
            if (!read(&area.entrances[e])) return -1;
        }
    }
    int32_t tile_count = 0;
    int32_t per_row = 0;
    if (!read(&tile_count) || !read(&per_row)) return -1;
    // Fewer tiles than loaded are accepted, and the remaining ones keep their fog. The upper limit
    // also keeps a damaged count from asking for a huge buffer below.
    if (!in_range(tile_count, 0, wmTileCount())) {
        debug_printf("\nwmWorldMap_load: %d tiles saved, %d loaded", tile_count, wmTileCount());
        return -1;
    }
    constexpr int kSubtiles = kWmSubtileRows * kWmSubtileColumns;
    std::vector<int32_t> fog(static_cast<size_t>(tile_count) * kSubtiles);
    for (int32_t& value : fog) {
        if (!read(&value)) return -1;
        if (!in_range(value, kWmStateUnknown, kWmStateVisited)) {
            debug_printf("\nwmWorldMap_load: bad subtile state %d", value);
            return -1;
        }
    }
    int32_t limited = 0;
    if (!read(&limited)) return -1;
    int32_t entries = 0;
    for (int t = 0; t < wmEncTableCount(); ++t) entries += wmEncTableRecord(t)->entry_count;
    // There cannot be more limited encounters than entries in all the tables together; this bounds
    // the buffer below as well.
    if (!in_range(limited, 0, entries)) {
        debug_printf("\nwmWorldMap_load: bad counter count %d", limited);
        return -1;
    }
    // Three values per encounter: table, entry and counter. The step of 3 in both loops depends on
    // that layout.
    std::vector<int32_t> counters(static_cast<size_t>(limited) * 3);
    for (size_t i = 0; i < counters.size(); i += 3) {
        if (!read(&counters[i]) || !read(&counters[i + 1]) || !read(&counters[i + 2])) return -1;
        const WmEncTable* table = wmEncTableRecord(counters[i]);
        if (table == nullptr || !in_range(counters[i + 1], 0, table->entry_count - 1)) {
            debug_printf("\nwmWorldMap_load: bad encounter %d:%d", counters[i], counters[i + 1]);
            return -1;
        }
        // Only limited encounters are saved: their counters count down to 0.
        if (counters[i + 2] < 0) {
            debug_printf("\nwmWorldMap_load: bad counter %d of encounter %d:%d", counters[i + 2],
                         counters[i], counters[i + 1]);
            return -1;
        }
    }

    // The travel values.
    const int32_t area = head[1];
    const int32_t x = head[2];
    const int32_t y = head[3];
    const int32_t pending_map = head[5];
    const int32_t pending_table = head[6];
    const int32_t pending_entry = head[7];
    const int32_t car_area = head[9];
    const int32_t fuel = head[10];
    // For the area, the car's area and the pending map, table and entry, -1 means none. A pending
    // entry is accepted only with a table record to check it against, so an entry without its
    // table fails the load.
    const WmEncTable* table = wmEncTableRecord(pending_table);
    const bool travel_ok =
        in_range(area, -1, wmAreaCount() - 1) && in_range(car_area, -1, wmAreaCount() - 1) &&
        in_range(x, 0, wmWorldWidth() - 1) && in_range(y, 0, wmWorldHeight() - 1) &&
        in_range(pending_map, -1, wmMapCount() - 1) &&
        (pending_table == -1 || table != nullptr) &&
        (pending_entry == -1 || (table != nullptr && in_range(pending_entry, 0, table->entry_count - 1))) &&
        in_range(fuel, 0, kWmFuelMax);
    if (!travel_ok) {
        debug_printf("\nwmWorldMap_load: travel state outside the world");
        return -1;
    }

    // Everything has been read and checked by now and no step below returns an error, so a
    // rejected block leaves the running state untouched.
    WmWorldState* state = wmState();
    // Flags are reduced to 0 or 1, so any other nonzero value in the data reads as 1.
    state->special_done = head[0] != 0 ? 1 : 0;
    state->area = area;
    state->x = x;
    state->y = y;
    state->encounter_shown = head[4] != 0 ? 1 : 0;
    state->pending_map = pending_map;
    state->pending_table = pending_table;
    state->pending_entry = pending_entry;
    state->in_car = head[8] != 0 ? 1 : 0;
    state->car_area = car_area;
    state->car_fuel = fuel;
    for (int a = 0; a < area_count; ++a) {
        WmArea* record = wmAreaRecord(a);
        const AreaRecord& saved = areas[static_cast<size_t>(a)];
        record->x = saved.x;
        record->y = saved.y;
        record->start_state = saved.start_state;
        record->known_state = saved.known_state;
        for (int e = 0; e < saved.entrance_count; ++e) {
            record->entrances[e].state = saved.entrances[e];
        }
    }
    for (int t = 0; t < tile_count; ++t) {
        WmTile* tile = wmTileRecord(t);
        for (int s = 0; s < kSubtiles; ++s) {
            // Turns the flat position back into row and column, matching the row-by-row order of
            // block_values: position kWmSubtileColumns is row 1, column 0.
            tile->subtiles[s / kWmSubtileColumns][s % kWmSubtileColumns].state =
                fog[static_cast<size_t>(t) * kSubtiles + static_cast<size_t>(s)];
        }
    }
    // Encounters that are not in the block keep the counter they have.
    for (size_t i = 0; i < counters.size(); i += 3) {
        wmEncTableRecord(counters[i])->entries[counters[i + 1]].counter = counters[i + 2];
    }
    return 0;
}

// The working file in the patches folder (the first folder written to), as
// the data-file layer takes it without searching.
std::string start_file_path() {
    char* folder = nullptr;
    std::string path = "DATA";
    if (config_get_string(&game_config, "system", "master_patches", &folder) && folder != nullptr &&
        *folder != '\0') {
        path = folder;
    }
    // A plain relative name gets a leading dot, so DATA gives .\DATA\worldmap.dat. A path that
    // starts with a dot or a slash, or has a drive letter, stays as it is.
    if (!(path[0] == '.' || path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':'))) {
        path = ".\\" + path;
    }
    return path + "\\" + kStartFile;
}

// Writes the block to a temporary file beside the working file and renames
// it over the old one once every write and the close succeeded; on a failure
// the old file stays as it was and the temporary one goes.
void write_start_file(const std::vector<uint8_t>& block) {
    const std::string path = start_file_path();
    const std::string temporary = path + ".tmp";
    File* file = db_open(temporary.c_str(), "wb");
    if (file == nullptr) return;
    bool ok = db_write(block.data(), 1, block.size(), file) == block.size();
    // The close comes first in the expression so that the file is closed even after a failed
    // write.
    ok = db_close(file) == 0 && ok;
    // A failed rename falls through to the clean-up below, just like a failed write.
    if (ok && os_path_rename(temporary.c_str(), path.c_str()) == 0) return;
    os_path_remove(temporary.c_str());
    debug_printf("\nwmWorldMap_init: couldn't write %s", kStartFile);
}

}  // namespace

std::vector<uint8_t> wmWorldMapBlock() {
    std::vector<uint8_t> bytes;
    // Each value takes four bytes, high byte first, whatever the byte order of the machine.
    for (int32_t value : block_values()) append_be32(bytes, static_cast<uint32_t>(value));
    return bytes;
}

int wmWorldMapReadBlock(const uint8_t* data, size_t size) {
    size_t at = 0;
    return read_block([&](int32_t* value) {
        // Testing at against size first keeps the unsigned subtraction from wrapping. A block that
        // ends early fails here and changes nothing; bytes left over after the last value are
        // ignored.
        if (data == nullptr || at > size || size - at < 4) return false;
        *value = static_cast<int32_t>(load_be32(data + at));
        at += 4;
        return true;
    });
}

int wmWorldMap_save(File* file) {
    if (file == nullptr) return -1;
    // Stops at the first failed write, which leaves the values written so far in the file.
    for (int32_t value : block_values()) {
        if (db_write_int(file, value) != 0) return -1;
    }
    return 0;
}

int wmWorldMap_load(File* file) {
    if (file == nullptr) return -1;
    if (read_block([file](int32_t* value) { return db_read_int(file, value) == 0; }) != 0) {
        return -1;
    }
    // The marker's position may have changed, so the view is centred again, but only after a
    // successful load.
    wmCenterView();
    return 0;
}

void wmWorldMapKeepStart() {
    // Takes the state as it is now, so this has to run while the tables still hold their new-game
    // values. The copy in memory stays usable even if writing the file fails.
    start_block = wmWorldMapBlock();
    have_start = true;
    write_start_file(start_block);
}

void wmWorldMapForgetStart() {
    start_block.clear();
    // Clearing alone keeps the capacity; this asks for the memory to be given back.
    start_block.shrink_to_fit();
    have_start = false;
}

int wmWorldMap_reset() {
    WmWorldState* state = wmState();
    state->view_x = 0;
    state->view_y = 0;
    // The result is ignored: if the block is rejected, the fog is still reset below.
    if (have_start) wmWorldMapReadBlock(start_block.data(), start_block.size());
    // Follows the replay because the block brings its own fog back with it.
    for (int t = 0; t < wmTileCount(); ++t) {
        for (auto& row : wmTileRecord(t)->subtiles) {
            for (WmSubTile& subtile : row) subtile.state = kWmStateUnknown;
        }
    }
    wmStateReset();
    // Comes last, as the loop above would hide the revealed subtiles again.
    wmRevealAround(kStartX, kStartY, wmRevealRadius());
    return 0;
}
