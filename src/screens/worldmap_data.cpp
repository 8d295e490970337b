/*
 * Loads the areas, terrains, encounter tables and world tiles from two text files into vectors,
 * and hands out records by index. wmConfigRead runs the loaders in a fixed order, because later
 * ones turn names into indices of what was read before: maps, areas, terrains, tables, tiles.
 * Encounter types have no pass of their own; they are read when a table entry first names them,
 * while the world file is still open. Loaders return 0, -1 or kFatal, and only wmConfigInit and
 * wmAreaInit turn kFatal into an exit. Record pointers end when the tables are freed or read
 * again. The message list and the world state live apart from this cycle.
 */
#include "screens/worldmap_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "world/art.h"
#include "world/message.h"
#include "world/str_parse.h"

namespace {

constexpr const char* kCityFile = "data\\city.txt";
constexpr const char* kWorldFile = "data\\worldmap.txt";
constexpr int kMaxAreaSections = 5000;
constexpr int kMaxTileSections = 9999;

// In these word lists the position of a word is the number stored in the records, so reordering
// one changes the meaning of loaded data. Several calls pass the length as a plain number, which
// must follow any change here.
constexpr const char* const kOffOn[] = {"off", "on"};
constexpr const char* const kSizes[] = {"small", "medium", "large"};
// Serves twice: as the keys in section "data" that fill the frequencies array, and as the words in
// a subtile. Both use the same index, so a subtile's stored frequency selects its entry in that
// array.
constexpr const char* const kFrequencyNames[] = {"none",   "rare",     "uncommon",
                                                  "common", "frequent", "forced"};
constexpr const char* const kFills[] = {"no_fill", "fill_n",  "fill_s",  "fill_e", "fill_w",
                                        "fill_nw", "fill_ne", "fill_sw", "fill_se"};
constexpr const char* const kSceneries[] = {"none", "light", "normal", "heavy"};
constexpr const char* const kFormations[] = {"surrounding", "straight_line", "double_line",
                                             "wedge",       "cone",          "huddle"};
constexpr const char* const kRelations[] = {"nothing", "ambush", "fighting", "and"};

int frequencies[kWmFrequencies];
std::vector<WmTerrain> terrains;
std::vector<WmArea> areas;
std::vector<WmTile> tiles;
int tiles_per_row = 0;
std::vector<WmEncTable> tables;
std::vector<EncBaseType> types;
// The table being read ("Encounter: NAME" sections are read from it on demand).
Config* reading = nullptr;

WmWorldState state;
// Changes whenever the tables are read or freed.
uint32_t config_generation = 1;

MessageList messages;
bool messages_loaded = false;

// The loaders' two ways out: -1 the load fails, -2 the program would end.
constexpr int kFatal = -2;

// Releases the config on every return path of the loaders. ok must be tested before use; when it
// is false the destructor leaves the config alone.
struct ConfigGuard {
    Config config;
    bool ok;
    ConfigGuard() : ok(config_init(&config)) {}
    ~ConfigGuard() {
        if (ok) config_exit(&config);
    }
};

void copy_name(char* out, const char* text) {
    std::snprintf(out, kWmMapNameSize, "%s", text);
}

bool same_name(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (os_path_fold(*a) != os_path_fold(*b)) return false;
    }
    // The loop ends when either text does, so this is true only if both ended together: "raid"
    // does not equal "raiders".
    return *a == *b;
}

// Compares case exactly, so the parsers that use it expect text already put in lower case.
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

char* skip_blanks(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

char* skip_separators(char* text) {
    while (*text == ' ' || *text == '\t' || *text == ',') ++text;
    return text;
}

void lower(char* text) {
    for (; *text != '\0'; ++text) *text = os_path_fold(*text);
}

// A null cursor counts as the end too, so callers can test the cursor after any parsing step
// without a check of their own.
bool at_end(char* cursor) {
    return cursor == nullptr || *skip_blanks(cursor) == '\0';
}

Fid interface_fid(int index) {
    // -1 stands for no picture and is passed on as it is instead of being built into an art id.
    return index == -1 ? -1 : art_fid_make(kArtInterface, index, 0, 0, 0);
}

// ---------------------------------------------------------------- name lookups

int map_lookup(const char* name, int* out) {
    // Compares with lookup_name, not with the map's file name. The function has the form
    // strParseStrFromFunc takes as a callback; a name not found writes -1, which some callers keep
    // as the value.
    for (int i = 0; i < wmMapCount(); ++i) {
        if (same_name(wmMapRecord(i)->lookup_name, name)) {
            *out = i;
            return 0;
        }
    }
    debug_printf("\nWorldMap Error: Couldn't find match for Map Index!");
    *out = -1;
    return -1;
}

// Gives useful results only after read_terrains, which is why the tiles are read later.
int terrain_lookup(const char* name, int* out) {
    for (size_t i = 0; i < terrains.size(); ++i) {
        if (same_name(terrains[i].name, name)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    debug_printf("WorldMap Error: Couldn't find match for Terrain Type!");
    *out = -1;
    return -1;
}

// Used by the subtiles, so every encounter table must be in place before read_tiles starts.
int table_lookup(const char* name, int* out) {
    for (size_t i = 0; i < tables.size(); ++i) {
        if (same_name(tables[i].lookup_name, name)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    debug_printf("WorldMap Error: Couldn't find match for Encounter Type!");
    *out = -1;
    return -1;
}

// An encounter type by name: "player" is -1, a known type its index, else the
// type is read now. 0, or -1 when it cannot be read.
int type_lookup(const char* name, int* out) {
    if (same_name(name, "player")) {
        *out = -1;
        return 0;
    }
    for (size_t i = 0; i < types.size(); ++i) {
        if (same_name(types[i].name, name)) {
            *out = static_cast<int>(i);
            return 0;
        }
    }
    // A successful read appends the type, so the next use of the name is found by the loop above
    // and the section is not read twice.
    return wmReadEncBaseType(name, out);
}

// ---------------------------------------------------------------- conditions

// The operator at the text: index of the first of "_", "==", "!=", "<", ">"
// it begins with, its length in *length; -1 for none.
int parse_operator(const char* text, int* length) {
    // The index into this list is stored as the term's op. For "> 5" the result is 4 with length
    // 1, and the caller reads the value from just after the operator.
    static const char* const kOperators[] = {"_", "==", "!=", "<", ">"};
    for (int i = 0; i < 5; ++i) {
        if (starts_with(text, kOperators[i])) {
            *length = static_cast<int>(std::strlen(kOperators[i]));
            return i;
        }
    }
    return -1;
}

// Past the ')' that closes the '(' at open (or the end of the text).
char* after_parenthesis(char* open) {
    // Counts nesting, since a term can hold parentheses of its own: in "if(rand(30)) and" the
    // depth goes 1, 2, 1, 0 and the result is the text after the second ')'.
    int depth = 0;
    for (char* p = open; *p != '\0'; ++p) {
        if (*p == '(') ++depth;
        if (*p == ')' && --depth == 0) return p + 1;
    }
    return open + std::strlen(open);
}

// Up to three "if(TERM)" items joined by "and" / "or".
void parse_condition(char** cursor, WmCondition* condition) {
    if (*cursor == nullptr) return;
    char* p = *cursor;
    while (condition->count < kWmConditionTerms) {
        p = skip_separators(p);
        // Text that does not start with "if" ends the condition; the terms found so far are kept
        // and the cursor stays at that text.
        if (!starts_with(p, "if")) break;
        char* open = std::strchr(p, '(');
        if (open == nullptr) break;
        char* term = skip_blanks(open + 1);
        WmConditionTerm parsed{};
        // Stays null for a term without a comparison, such as rand, whose op and value then remain
        // 0. Otherwise it marks where the operator is expected.
        char* rest = nullptr;
        if (starts_with(term, "rand(")) {
            parsed.kind = kWmCondRandom;
            parsed.argument = config_atoi(term + 5);
        } else if (starts_with(term, "global(")) {
            parsed.kind = kWmCondGlobal;
            parsed.argument = config_atoi(term + 7);
            // The number begins after the seven characters of "global(", but after_parenthesis
            // must start on the '(' itself, at offset 6. For "global(12) > 3" the argument is 12,
            // op 4 and value 3.
            rest = after_parenthesis(term + 6);
        } else if (starts_with(term, "player(level)")) {
            parsed.kind = kWmCondPlayerLevel;
            rest = term + 13;
        } else if (starts_with(term, "days_played")) {
            parsed.kind = kWmCondDaysPlayed;
            rest = term + 11;
        } else if (starts_with(term, "time_of_day")) {
            parsed.kind = kWmCondTimeOfDay;
            rest = term + 11;
        } else if (starts_with(term, "enctr(num_critters)")) {
            parsed.kind = kWmCondCritterCount;
            rest = term + 19;
        }
        if (rest != nullptr) {
            rest = skip_blanks(rest);
            int length = 0;
            const int op = parse_operator(rest, &length);
            // Leaves before the term is stored, so a comparison without a known operator drops
            // this term and all that follow it.
            if (op == -1) break;
            parsed.op = op;
            parsed.value = config_atoi(rest + length);
        }
        condition->terms[condition->count++] = parsed;
        p = after_parenthesis(open);
        // A link after the third term has no slot.
        if (condition->count == kWmConditionTerms) break;
        // The nearer link word joins the next term (searching "and" first
        // would take the "and" of a later "rand(" over a nearer "or").
        char* word_and = std::strstr(p, "and");
        char* word_or = std::strstr(p, "or");
        if (word_and != nullptr && word_or != nullptr) {
            if (word_or < word_and) {
                word_and = nullptr;
            } else {
                word_or = nullptr;
            }
        }
        if (word_and != nullptr) {
            // count was already raised for the term just stored, so links[0] joins terms 0 and 1,
            // and links[1] joins terms 1 and 2.
            condition->links[condition->count - 1] = kWmLinkAnd;
            p = word_and + 3;
        } else if (word_or != nullptr) {
            condition->links[condition->count - 1] = kWmLinkOr;
            p = word_or + 2;
        } else {
            break;
        }
    }
    *cursor = p;
}

// "(MIN-MAX)" or "(N)" at the text: fills min and max and returns the text
// after it; the text unchanged when it does not begin with '('.
char* parse_range(char* text, int32_t* min, int32_t* max) {
    if (*text != '(') return text;
    *min = config_atoi(text + 1);
    *max = *min;
    char* close = std::strchr(text, ')');
    char* dash = std::strchr(text, '-');
    // A dash counts only inside the parentheses: "(2-5)" gives 2 and 5, while in "(3) -1" the dash
    // comes after the ')' and max stays 3.
    if (dash != nullptr && (close == nullptr || dash < close)) *max = config_atoi(dash + 1);
    return close != nullptr ? close + 1 : text + std::strlen(text);
}

// ---------------------------------------------------------------- encounter types

// One "item:" value: an optional range, the pid, and wielded marks.
void parse_item(char* item, WmEncItem* out) {
    // An item without a range means exactly one. For "(2-4)41" the range becomes 2 to 4 and the
    // pid is read from what follows the ')'.
    out->min = 1;
    out->max = 1;
    char* p = parse_range(skip_blanks(item), &out->min, &out->max);
    p = skip_blanks(p);
    out->pid = config_atoi(p);
    // Worn and wielded, in either kind of bracket, set the same mark. The search runs to the end
    // of the text, so the caller has to cut the item off from its neighbours first.
    out->wielded = (std::strstr(p, "{wielded}") != nullptr || std::strstr(p, "(wielded)") != nullptr ||
                    std::strstr(p, "{worn}") != nullptr || std::strstr(p, "(worn)") != nullptr)
                       ? 1
                       : 0;
}

// Tries the fields once each in a fixed order: ratio, dead, pid, distance, tilenum, items, script,
// condition. An absent field keeps its value from default_critter. The text is changed for a
// moment while items are read, so it must be writable.
void parse_critter_line(char* text, WmEncCritter* critter) {
    char* p = text;
    // A given ratio clears single, so single stays 1 only on lines without one.
    if (strParseKeyValue(&p, "ratio", &critter->ratio, ":") == 0) critter->single = 0;
    p = skip_separators(p);
    if (starts_with(p, "dead,")) {
        critter->flags |= kWmCritterDead;
        p += 5;
    }
    // A pid written as 0 is stored as -1, the same value as no pid at all, so later code has one
    // case to test.
    if (strParseKeyValue(&p, "pid", &critter->pid, ":") == 0 && critter->pid == 0) {
        critter->pid = -1;
    }
    strParseKeyValue(&p, "distance", &critter->distance, ":");
    strParseKeyValue(&p, "tilenum", &critter->tile, ":");
    for (;;) {
        p = skip_separators(p);
        if (!starts_with(p, "item:")) break;
        // Ends the text at the comma while one item is parsed. Without this, in
        // "item:7,item:8{wielded}" the mark of the second item would also be found for the first.
        // The character is put back so the rest of the line can be read.
        char* end = p + std::strcspn(p, ",");
        const char saved = *end;
        *end = '\0';
        if (critter->item_count < kWmEncItems) {
            parse_item(p + 5, &critter->items[critter->item_count++]);
        } else {
            // Items past the limit are still stepped over, so the script and condition after them
            // are reached.
            debug_printf("\nwmConfigInit: too many items on an encounter critter, ignored");
        }
        *end = saved;
        p = end;
    }
    strParseKeyValue(&p, "script", &critter->script, ":");
    parse_condition(&p, &critter->condition);
}

// What a critter line means when it says nothing: single with ratio 100, and -1 for no pid, tile,
// team or script. The other fields start at zero, including the item and condition counts that the
// parsers add to.
WmEncCritter default_critter() {
    WmEncCritter critter{};
    critter.reserved = -1;
    critter.single = 1;
    critter.ratio = 100;
    critter.pid = -1;
    critter.tile = -1;
    critter.team = -1;
    critter.script = -1;
    return critter;
}

// ---------------------------------------------------------------- encounter tables

// "enc:" groups up to the next comma. -1 when a type cannot be read.
int parse_groups(char** cursor, WmEncEntry* entry) {
    // The cursor must stand on "enc:", whose four characters are skipped. It is moved past the
    // closing comma before the groups are parsed, so it has advanced even when a type cannot be
    // read.
    char* start = *cursor + 4;
    char* end = start + std::strcspn(start, ",");
    std::string segment(start, end);
    *cursor = *end == ',' ? end + 1 : end;

    std::vector<std::string> words;
    size_t at = 0;
    while (at < segment.size()) {
        const size_t from = segment.find_first_not_of(" \t", at);
        if (from == std::string::npos) break;
        // The last word has no blank after it, so the search returns npos and the minimum turns
        // that into the end of the segment.
        const size_t to = std::min(segment.find_first_of(" \t", from), segment.size());
        words.push_back(segment.substr(from, to - from));
        at = to;
    }

    WmEncGroup group{1, 1, -1, kWmRelNothing};
    bool has_range = false;
    // Needed because the type alone cannot tell: -1 is both the starting value and the result for
    // "player".
    bool has_type = false;
    bool warned = false;
    // Stores the pending group and starts a new one; without a type it does nothing, so it can be
    // called at any boundary. In "(2-4) raiders ambush player" the word "ambush" closes a group of
    // 2 to 4 raiders with that relation, and the call after the loop stores the player as a second
    // group with range 1 to 1.
    auto finish = [&] {
        if (!has_type) return;
        if (entry->group_count < kWmEncGroups) {
            entry->groups[entry->group_count++] = group;
        } else if (!warned) {
            debug_printf("\nwmConfigInit: more than %d groups in an encounter, ignored",
                         kWmEncGroups);
            warned = true;
        }
        group = {1, 1, -1, kWmRelNothing};
        has_range = false;
        has_type = false;
    };
    for (std::string& word : words) {
        if (word[0] == '(') {
            finish();
            parse_range(word.data(), &group.min, &group.max);
            has_range = true;
            continue;
        }
        int relation = -1;
        for (int i = 0; i < 4; ++i) {
            if (same_name(word.c_str(), kRelations[i])) relation = i;
        }
        // A relation word belongs to the group before it, so it counts as one only when that group
        // already has its type.
        if (relation != -1 && has_type) {
            group.relation = relation;
            finish();
            continue;
        }
        // Two types in a row without a relation word are two groups; the first keeps the relation
        // "nothing".
        if (has_type) finish();
        if (type_lookup(word.c_str(), &group.type) == -1) return -1;
        has_type = true;
    }
    (void)has_range;
    finish();
    return 0;
}

// Fills the entry from one line and reports no failure: at the first part it cannot follow it
// stops, and the entry keeps what was set so far. The line is put in lower case in place because
// the word tests are case-sensitive.
void parse_entry(char* text, WmEncEntry* entry) {
    char* p = text;
    lower(p);
    while (!at_end(p)) {
        char* before = p;
        strParseKeyValue(&p, "chance", &entry->chance, ":");
        strParseKeyValue(&p, "counter", &entry->counter, ":");
        if (std::strstr(p, "special") != nullptr) {
            entry->flags |= kWmEntrySpecial;
            // The step is capped by the remaining length, so p cannot pass the terminator near the
            // end of the line.
            p += std::min<size_t>(8, std::strlen(p));
        }
        if (char* map = std::strstr(p, "map:"); map != nullptr) {
            p = map + 4;
            strParseStrFromFunc(&p, &entry->map, map_lookup);
        }
        p = skip_separators(p);
        if (!starts_with(p, "enc:")) break;
        if (parse_groups(&p, entry) == -1) break;
        if (char* scenery = std::strstr(p, "scenery:"); scenery != nullptr) {
            p = scenery + 8;
            strParseStrFromList(&p, &entry->scenery, kSceneries, 4);
        }
        parse_condition(&p, &entry->condition);
        // A round that consumed nothing would repeat forever, so it ends the loop.
        if (p == before) break;
    }
}

// Scenery 2 is "normal" in kSceneries; -1 means no map named and no counter given.
WmEncEntry default_entry() {
    WmEncEntry entry{};
    entry.map = -1;
    entry.scenery = 2;
    entry.counter = -1;
    return entry;
}

int read_tables(Config* config) {
    for (int n = 0;; ++n) {
        char section[48];
        std::snprintf(section, sizeof section, "Encounter Table %d", n);
        char* text = nullptr;
        // The first absent number ends the list, so a table's position in the vector equals n,
        // which the entry loop below relies on when it stores by index.
        if (!config_get_string(config, section, "lookup_name", &text)) break;
        tables.emplace_back();
        WmEncTable& table = tables.back();
        table = WmEncTable{};
        copy_name(table.lookup_name, text);
        table.index = n;
        if (config_get_string(config, section, "maps", &text)) {
            char* p = text;
            // The count bounds the array and also the loop, whatever the parser does with the
            // cursor. A name that is not a known map still takes a slot.
            while (!at_end(p) && table.map_count < kWmEncTableMaps) {
                strParseStrFromFunc(&p, &table.maps[table.map_count++], map_lookup);
            }
        }
        for (int e = 0;; ++e) {
            char key[32];
            std::snprintf(key, sizeof key, "enc_%02d", e);
            if (!config_get_string(config, section, key, &text)) break;
            // Tested only once the key is found, so a table may fill all its entries; one more is
            // fatal instead of being dropped.
            if (e >= kWmEncTableEntries) {
                debug_printf("\nwmConfigInit::Error: Encounter Table: Too many table indexes!!");
                return kFatal;
            }
            // Type sections read on demand may grow the table array: refer by index.
            WmEncEntry entry = default_entry();
            parse_entry(text, &entry);
            WmEncTable& owner = tables[static_cast<size_t>(n)];
            owner.entries[e] = entry;
            owner.entry_count = e + 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- terrains and tiles

int read_terrains(Config* config) {
    char* text = nullptr;
    if (!config_get_string(config, "data", "terrain_types", &text)) {
        debug_printf("\nwmConfigInit::Error loading terrain types!");
        return -1;
    }
    char* p = text;
    while (!at_end(p)) {
        WmTerrain terrain{};
        char name[kStrParseNameSize];
        // A malformed item ends the list; the terrains before it are kept and the load goes on.
        if (strParseStrAndInt(&p, name, &terrain.difficulty, ":") == -1) break;
        copy_name(terrain.name, name);
        terrains.push_back(terrain);
        p = skip_separators(p);
    }
    for (WmTerrain& terrain : terrains) {
        char section[64];
        // The longest case fits: 13 characters of prefix, a name of at most 39 and the terminator
        // make 53 of 64 bytes.
        std::snprintf(section, sizeof section, "Random Maps: %s", terrain.name);
        for (int m = 0; m < kWmTerrainRandomMaps; ++m) {
            char key[32];
            std::snprintf(key, sizeof key, "map_%02d", m);
            if (!config_get_string(config, section, key, &text)) break;
            // The result is not checked: an unknown map name leaves -1 in its slot and is counted,
            // so readers of maps must expect -1.
            map_lookup(text, &terrain.maps[terrain.map_count++]);
        }
    }
    return 0;
}

// A subtile's terrain, fill and encounter table must be known (with no
// terrains at all the first subtile fails); a frequency word that is not is
// kept as -1.
int read_subtile(char* text, WmSubTile* subtile) {
    char* p = text;
    subtile->state = kWmStateUnknown;
    // The values come in the order terrain, fill, frequencies, table. at_end is tested before each
    // one, so a line that is too short fails here and the parser is not called on a spent cursor.
    if (at_end(p) || strParseStrFromFunc(&p, &subtile->terrain, terrain_lookup) == -1) return -1;
    if (at_end(p) || strParseStrFromList(&p, &subtile->fill, kFills, 9) == -1) return -1;
    for (int32_t& frequency : subtile->frequency) {
        if (at_end(p)) return -1;
        strParseStrFromList(&p, &frequency, kFrequencyNames, kWmFrequencies);
    }
    if (at_end(p) || strParseStrFromFunc(&p, &subtile->table, table_lookup) == -1) return -1;
    return 0;
}

int read_tiles(Config* config) {
    int per_row = 0;
    // At least one tile per row is required because wmWorldHeight divides by this number. On
    // failure tiles_per_row keeps the 0 that wmConfigExit gave it.
    if (!config_get_int(config, "Tile Data", "num_horizontal_tiles", &per_row) || per_row < 1) {
        debug_printf("\nwmConfigInit::Error loading tile data!");
        return -1;
    }
    tiles_per_row = per_row;
    for (int n = 0; n < kMaxTileSections; ++n) {
        char section[32];
        std::snprintf(section, sizeof section, "Tile %d", n);
        int art = 0;
        if (!config_get_int(config, section, "art_idx", &art)) break;
        // Zeroing leaves the art handle and the walk mask null until something loads them, so
        // free_tiles can run on tiles that were never shown.
        WmTile tile{};
        tile.art = interface_fid(art);
        config_get_int(config, section, "encounter_difficulty", &tile.encounter_difficulty);
        char* text = nullptr;
        if (config_get_string(config, section, "walk_mask_name", &text)) {
            copy_name(tile.walk_mask_name, text);
        }
        for (int row = 0; row < kWmSubtileRows; ++row) {
            for (int column = 0; column < kWmSubtileColumns; ++column) {
                char key[32];
                // The key names the column first but the array is indexed by row first: "1_2"
                // fills subtiles[2][1]. Each subtile of a tile must be present and valid, or the
                // whole load is fatal.
                std::snprintf(key, sizeof key, "%d_%d", column, row);
                if (!config_get_string(config, section, key, &text) ||
                    read_subtile(text, &tile.subtiles[row][column]) == -1) {
                    debug_printf("\nwmConfigInit::Error loading tiles!");
                    return kFatal;
                }
            }
        }
        tiles.push_back(tile);
    }
    return 0;
}

// ---------------------------------------------------------------- areas

int read_area(Config* config, const char* section, WmArea* area) {
    // Two grades of failure: a required area key that is absent or malformed gives kFatal, while a
    // malformed entrance gives -1. The label picture and lock_state may be absent; the caller's
    // starting values then stay.
    char* text = nullptr;
    int value = 0;
    if (config_get_int(config, section, "townmap_label_art_idx", &value)) {
        area->townmap_label_art = interface_fid(value);
    }
    if (!config_get_string(config, section, "area_name", &text)) return kFatal;
    copy_name(area->name, text);
    if (!config_get_string(config, section, "world_pos", &text)) return kFatal;
    char* p = text;
    if (at_end(p)) return kFatal;
    strParseInt(&p, &area->x);
    if (at_end(p)) return kFatal;
    strParseInt(&p, &area->y);
    if (!config_get_string(config, section, "start_state", &text)) return kFatal;
    p = text;
    if (strParseStrFromList(&p, &area->start_state, kOffOn, 2) == -1) return kFatal;
    if (config_get_string(config, section, "lock_state", &text)) {
        p = text;
        if (strParseStrFromList(&p, &area->lock_state, kOffOn, 2) == -1) return kFatal;
    }
    if (!config_get_string(config, section, "size", &text)) return kFatal;
    p = text;
    if (strParseStrFromList(&p, &area->size, kSizes, 3) == -1) return kFatal;

    for (int e = 0; e < kWmAreaEntrances; ++e) {
        char key[32];
        std::snprintf(key, sizeof key, "entrance_%d", e);
        // Entrances are numbered without gaps; the first absent key ends them.
        if (!config_get_string(config, section, key, &text)) break;
        WmAreaEntrance& entrance = area->entrances[e];
        p = text;
        if (at_end(p) || strParseStrFromList(&p, &entrance.state, kOffOn, 2) == -1) return -1;
        // An entrance line holds, in this order, state, x, y, map, elevation, tile and
        // orientation. All seven are required, and the two pointer arrays must keep the order of
        // the text.
        int32_t* const numbers[] = {&entrance.x, &entrance.y};
        for (int32_t* number : numbers) {
            if (at_end(p)) return -1;
            strParseInt(&p, number);
        }
        if (at_end(p) || strParseStrFromFunc(&p, &entrance.map, map_lookup) == -1) return -1;
        int32_t* const place[] = {&entrance.elevation, &entrance.tile, &entrance.orientation};
        for (int32_t* number : place) {
            if (at_end(p)) return -1;
            strParseInt(&p, number);
        }
        // Raised only after the whole line was read, so a counted entrance has all its fields.
        area->entrance_count = e + 1;
    }
    return 0;
}

int read_areas() {
    areas.clear();
    // The maps come first because entrances name them through map_lookup. Its -2 for a map without
    // a name has the same value as kFatal, so the result can be passed on unchanged.
    const int maps_result = wmMapRead();
    if (maps_result != 0) return maps_result;
    ConfigGuard guard;
    if (!guard.ok) return -1;
    int result = 0;
    if (config_load(&guard.config, kCityFile, true)) {
        for (int n = 0; n < kMaxAreaSections; ++n) {
            char section[32];
            std::snprintf(section, sizeof section, "Area %02d", n);
            int art = 0;
            if (!config_get_int(&guard.config, section, "townmap_art_idx", &art)) break;
            WmArea area{};
            area.index = n;
            area.size = 2;
            area.townmap_art = interface_fid(art);
            area.townmap_label_art = -1;
            result = read_area(&guard.config, section, &area);
            if (result == kFatal) {
                debug_printf("\nwmConfigInit::Error loading areas!");
                return kFatal;
            }
            if (result != 0) return result;
            areas.push_back(area);
        }
    }
    // The area loop stops quietly at the first absent section number, so a gap in the numbering
    // shows up here as a wrong count.
    if (areas.size() != static_cast<size_t>(kWmAreaCount)) {
        debug_printf("\nwmAreaInit::Error loading Cities!");
        return kFatal;
    }
    return 0;
}

// The vector destroys only the records; the locked art and the walk mask that each tile owns have
// to be released before it is cleared.
void free_tiles() {
    for (WmTile& tile : tiles) {
        if (tile.art_handle != nullptr) art_unlock_handle(tile.art_handle);
        mem_free(tile.walk_mask);
    }
    tiles.clear();
}

}  // namespace

int wmConfigRead() {
    // Frees the old tables first, so a load that fails does not mix old records with new ones.
    wmConfigExit();
    ++config_generation;
    const int area_result = read_areas();
    if (area_result != 0) return area_result;

    ConfigGuard guard;
    if (!guard.ok) return -1;
    // The result is not tested: with nothing loaded, read_terrains finds no terrain_types and
    // returns -1.
    config_load(&guard.config, kWorldFile, true);
    reading = &guard.config;
    // Runs on each return below. Being declared after guard it is destroyed before it, so reading
    // is null by the time the config it points to is released. The generation is raised again here
    // because the tables changed after the first increment.
    struct Done {
        ~Done() {
            reading = nullptr;
            ++config_generation;
        }
    } done;

    for (int i = 0; i < kWmFrequencies; ++i) {
        // Stops at the first absent name; the later frequencies keep the 0 set by wmConfigExit.
        if (!config_get_int(&guard.config, "data", kFrequencyNames[i], &frequencies[i])) break;
    }
    if (read_terrains(&guard.config) == -1) return -1;
    // Reading the tables also fills the encounter types. The tiles must come last, since their
    // subtiles refer to terrains and tables.
    const int table_result = read_tables(&guard.config);
    if (table_result != 0) return table_result;
    return read_tiles(&guard.config);
}

// Ends the program with code 1 on kFatal; a result of -1 comes back to the caller, who has to test
// it.
int wmConfigInit() {
    const int result = wmConfigRead();
    if (result == kFatal) std::exit(1);
    return result;
}

// Reads only the maps and areas, without touching terrains, tables or tiles.
int wmAreaInit() {
    const int result = read_areas();
    if (result == kFatal) std::exit(1);
    return result;
}

// Appends the type from section "Encounter: NAME" and gives its index. It works only while
// wmConfigRead has the world file open, and it does not look for an existing type of that name;
// type_lookup does that before calling.
int wmReadEncBaseType(const char* name, int* index) {
    if (reading == nullptr || name == nullptr || index == nullptr) return -1;
    char section[64];
    std::snprintf(section, sizeof section, "Encounter: %s", name);
    EncBaseType type{};
    copy_name(type.name, name);
    type.spacing = 1;
    type.distance = -1;
    char* text = nullptr;
    for (int n = 0;; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "type_%02d", n);
        if (!config_get_string(reading, section, key, &text)) break;
        if (n >= kWmEncCritters) {
            debug_printf("\nwmConfigInit: more than %d critter lines in %s, ignored",
                         kWmEncCritters, section);
            break;
        }
        // The critter parser tests for lower-case words such as "dead," and "item:".
        lower(text);
        WmEncCritter critter = default_critter();
        parse_critter_line(text, &critter);
        type.critters[type.critter_count++] = critter;
    }
    // A section that is absent or has no type_00 line ends here, so a misspelt type name is an
    // error and not an empty type.
    if (type.critter_count == 0) return -1;
    int team = 0;
    if (config_get_int(reading, section, "team_num", &team)) {
        for (int i = 0; i < type.critter_count; ++i) {
            WmEncCritter& critter = type.critters[i];
            // Only pids with 1 in the top byte get the team: 0x01000005 >> 24 is 1, while 5 >> 24
            // is 0. A critter without a pid keeps team -1.
            if (critter.pid != -1 && (critter.pid >> 24) == 1) critter.team = team;
        }
    }
    if (config_get_string(reading, section, "position", &text)) {
        char* p = text;
        strParseStrFromList(&p, &type.formation, kFormations, 6);
        // A formation the parser reports as -1 becomes the surrounding one, so the field holds a
        // usable value.
        if (type.formation == -1) type.formation = kWmSurrounding;
        // Spacing and distance are read from the rest of the position line, so without a
        // "position" key they keep their defaults 1 and -1.
        strParseKeyValue(&p, "spacing", &type.spacing, ":");
        strParseKeyValue(&p, "distance", &type.distance, ":");
    }
    types.push_back(type);
    *index = static_cast<int>(types.size()) - 1;
    return 0;
}

// Empties all tables, the maps included, and can be called when nothing is loaded. Record pointers
// held elsewhere are invalid afterwards; the raised generation is the sign for their holders.
// Messages and the world state are left as they are.
void wmConfigExit() {
    ++config_generation;
    for (int& frequency : frequencies) frequency = 0;
    terrains.clear();
    free_tiles();
    tiles_per_row = 0;
    tables.clear();
    types.clear();
    areas.clear();
    wmMapExit();
}

int wmFrequency(int index) {
    // The 0 for a bad index also covers the -1 that a subtile keeps for an unknown frequency word.
    return index >= 0 && index < kWmFrequencies ? frequencies[index] : 0;
}

int wmTerrainCount() {
    return static_cast<int>(terrains.size());
}

const WmTerrain* wmTerrainRecord(int terrain) {
    if (terrain < 0 || terrain >= wmTerrainCount()) return nullptr;
    return &terrains[static_cast<size_t>(terrain)];
}

int wmAreaCount() {
    return static_cast<int>(areas.size());
}

WmArea* wmAreaRecord(int area) {
    // The returned record is writable and belongs to the vector; callers can change it but must
    // not free it or hold it across a reload.
    if (area < 0 || area >= wmAreaCount()) return nullptr;
    return &areas[static_cast<size_t>(area)];
}

int wmTileCount() {
    return static_cast<int>(tiles.size());
}

int wmTilesPerRow() {
    return tiles_per_row;
}

WmTile* wmTileRecord(int tile) {
    if (tile < 0 || tile >= wmTileCount()) return nullptr;
    return &tiles[static_cast<size_t>(tile)];
}

int wmEncTableCount() {
    return static_cast<int>(tables.size());
}

WmEncTable* wmEncTableRecord(int table) {
    if (table < 0 || table >= wmEncTableCount()) return nullptr;
    return &tables[static_cast<size_t>(table)];
}

int wmEncTypeCount() {
    return static_cast<int>(types.size());
}

const EncBaseType* wmEncTypeRecord(int type) {
    // The index -1 that stands for the player has no record and gives null, so group types must be
    // tested before use.
    if (type < 0 || type >= wmEncTypeCount()) return nullptr;
    return &types[static_cast<size_t>(type)];
}

int wmWorldWidth() {
    return tiles_per_row > 0 ? tiles_per_row * kWmTileWidth : 0;
}

int wmWorldHeight() {
    // Divides before multiplying so that an unfinished last row does not count: 7 tiles at 3 per
    // row are 2 rows.
    return tiles_per_row > 0 ? wmTileCount() / tiles_per_row * kWmTileHeight : 0;
}

WmSubTile* wmSubTileAt(int x, int y, int* tile, int* column, int* row) {
    // Outputs the caller does not want are pointed at local slots, so the writes below need no
    // null checks. All three are -1 whenever null is returned.
    int unused[3];
    if (tile == nullptr) tile = &unused[0];
    if (column == nullptr) column = &unused[1];
    if (row == nullptr) row = &unused[2];
    *tile = *column = *row = -1;
    // With no tiles loaded the width is 0, so each x is refused here and tiles_per_row is above 0
    // from here on.
    if (x < 0 || y < 0 || x >= wmWorldWidth()) return nullptr;
    // The tile row lies in the world when a whole row more still fits the
    // tile count (y < wmWorldHeight() without its division); inside the world
    // x / kWmTileWidth is already below tiles_per_row.
    const int64_t tile_row = y / kWmTileHeight;
    // With 7 tiles at 3 per row, tile row 1 needs 6 and passes, while row 2 needs 9 and is
    // refused. The 64-bit type keeps the product from overflowing for a very large y.
    if ((tile_row + 1) * tiles_per_row > wmTileCount()) return nullptr;
    *tile = x / kWmTileWidth + static_cast<int>(tile_row) * tiles_per_row;
    *row = (y % kWmTileHeight) / kWmSubtileSize;
    *column = (x % kWmTileWidth) / kWmSubtileSize;
    return &tiles[static_cast<size_t>(*tile)].subtiles[*row][*column];
}

bool wmMessagesLoad() {
    // Drops a list loaded before, so repeated loads do not leak. If the file cannot be loaded the
    // new list is released and the flag stays false.
    wmMessagesFree();
    if (!message_init(&messages)) return false;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "worldmap.msg");
    if (!message_load(&messages, path)) {
        message_exit(&messages);
        return false;
    }
    messages_loaded = true;
    return true;
}

void wmMessagesFree() {
    // The flag makes a second call harmless and keeps message_exit away from a list that was not
    // set up.
    if (!messages_loaded) return;
    message_exit(&messages);
    messages_loaded = false;
}

const char* wmMessage(int number) {
    // Null means either that no messages are loaded or that the number is unknown; callers have to
    // expect both.
    if (!messages_loaded) return nullptr;
    MessageListItem item;
    item.number = number;
    if (!message_search(&messages, &item)) return nullptr;
    return item.text;
}

uint32_t wmConfigGeneration() {
    return config_generation;
}

const uint32_t* wmConfigGenerationCounter() {
    // The counter is static, so the address stays valid for the whole run. A caller can keep it
    // beside the value it last saw and compare the two to find out that its record pointers are
    // stale.
    return &config_generation;
}

WmWorldState* wmState() {
    return &state;
}

void wmStateReset() {
    // The assignment below clears the whole state, so the two view limits are saved first and put
    // back; they are the only values that outlive a reset.
    const int32_t max_x = state.view_max_x;
    const int32_t max_y = state.view_max_y;
    state = WmWorldState{};
    state.area = -1;
    state.x = 173;
    state.y = 122;
    state.pending_map = -1;
    state.pending_table = -1;
    state.pending_entry = -1;
    state.car_area = -1;
    state.car_fuel = kWmFuelMax;
    state.dest_x = -1;
    state.dest_y = -1;
    state.speed_phase = 1;
    state.icon = -1;
    state.view_max_x = max_x;
    state.view_max_y = max_y;
}
