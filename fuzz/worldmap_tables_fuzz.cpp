// The world map's three tables on arbitrary text: the input holds
// "data\maps.txt", "data\city.txt" and "data\worldmap.txt" separated by NUL
// bytes. The tables are read as at start-up (without ending the program where
// start-up would), every record is looked at, and everything is freed.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files/db.h"
#include "screens/worldmap_data.h"
#include "support/temp_folder.h"

namespace {

void look_at_records() {
    // Each count is compared with the capacity of its array before a loop uses it as a bound, so a
    // count that is too large traps here instead of reading past the array.
    for (int m = 0; m < wmMapCount(); ++m) {
        const WmMap* map = wmMapRecord(m);
        if (std::strlen(map->map_name) >= kWmMapNameSize) __builtin_trap();
        if (map->ambient_count > kWmMapAmbientSounds) __builtin_trap();
        if (map->start_point_count > kWmMapStartPoints) __builtin_trap();
    }
    for (int a = 0; a < wmAreaCount(); ++a) {
        if (wmAreaRecord(a)->entrance_count > kWmAreaEntrances) __builtin_trap();
    }
    for (int t = 0; t < wmEncTableCount(); ++t) {
        const WmEncTable* table = wmEncTableRecord(t);
        if (table->entry_count > kWmEncTableEntries || table->map_count > kWmEncTableMaps) {
            __builtin_trap();
        }
        for (int e = 0; e < table->entry_count; ++e) {
            const WmEncEntry& entry = table->entries[e];
            if (entry.group_count > kWmEncGroups || entry.condition.count > kWmConditionTerms) {
                __builtin_trap();
            }
            for (int g = 0; g < entry.group_count; ++g) {
                const int type = entry.groups[g].type;
                // A group may carry -1 for its type; any other number must lead to a record.
                if (type != -1 && wmEncTypeRecord(type) == nullptr) __builtin_trap();
            }
        }
    }
    for (int t = 0; t < wmEncTypeCount(); ++t) {
        const EncBaseType* type = wmEncTypeRecord(t);
        if (type->critter_count > kWmEncCritters) __builtin_trap();
        for (int c = 0; c < type->critter_count; ++c) {
            if (type->critters[c].item_count > kWmEncItems) __builtin_trap();
        }
    }
    // The probes begin 50 before the map and run on past its far edges, so positions outside it
    // are tried as well.
    for (int y = -50; y < wmWorldHeight() + 50; y += 37) {
        for (int x = -50; x < wmWorldWidth() + 50; x += 41) wmSubTileAt(x, y, nullptr, nullptr, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    // One folder serves all inputs of the process; each input overwrites the three files.
    static const TempFolder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    size_t at = 0;
    for (std::string& part : parts) {
        if (at > input.size()) break;
        // Without a further NUL, find gives npos and min turns that into the input's size. For the
        // three bytes "a", NUL, "b" the parts are "a" and "b"; at is then 4, past the size, and
        // the third part stays empty.
        const size_t end = std::min(input.find('\0', at), input.size());
        part = input.substr(at, end - at);
        at = end + 1;
    }
    folder.write_text("data/maps.txt", parts[0]);
    folder.write_text("data/city.txt", parts[1]);
    folder.write_text("data/worldmap.txt", parts[2]);
    if (db_init(folder.path().string().c_str(), nullptr, nullptr, 0) == 0) {
        if (wmConfigRead() == 0) look_at_records();
        // Runs after a refused read too, so that nothing is carried over to the next input.
        wmConfigExit();
        db_exit();
    }
    return 0;
}
