// Spatial trigger switch, script local variables and the script section of
// map files.
#include <cstring>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "world/map.h"

namespace {

// Words that a record of any type takes in the file; extra_words adds up to two more.
constexpr int kSlotWords = 16;

// The type in the sid's top byte decides the record's length in the file: 18 words for spatial, 17
// for timed and 16 for the others.
int extra_words(int32_t sid) {
    int type = static_cast<int>(static_cast<uint32_t>(sid) >> 24);
    if (type == kScriptTypeSpatial) return 2;
    if (type == kScriptTypeTimed) return 1;
    return 0;
}

// The record's local variables, made when they are first needed. 1 when the
// script has none, 0 with *base set, -1 when they cannot be had.
int local_base_of(int32_t sid, ScriptRecord** out) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    *out = record;
    // A count of 0 may just mean that it was not looked up yet, as after scr_load on a fresh map.
    if (record->local_count == 0) scr_load_local_var_count(record->list_index, sid);
    if (record->local_count <= 0) return 1;
    // A base of -1 means no variables have been set aside. The new base is kept in the record, so
    // this happens once, and it is saved with the record.
    if (record->local_base == -1) {
        int32_t base = map_add_local_vars(record->local_count);
        if (base == -1) return -1;
        record->local_base = base;
    }
    return 0;
}

// Added in 64 bits, since a base read from a file may be large: 2147483640 + 10 does not fit in 32
// bits and gives -1 instead of wrapping.
int32_t local_index(const ScriptRecord* record, int n) {
    int64_t index = static_cast<int64_t>(record->local_base) + n;
    if (index < INT32_MIN || index > INT32_MAX) return -1;
    return static_cast<int32_t>(index);
}

// The order of the words is the file format: read_record takes them back in the same order, so a
// change here needs the same change there.
int write_record(File* file, const ScriptRecord* record) {
    int32_t words[kSlotWords + 2];
    int k = 0;
    words[k++] = record->sid;
    words[k++] = record->reserved0;
    int extra = extra_words(record->sid);
    if (extra >= 1) words[k++] = record->tile_word;
    if (extra >= 2) words[k++] = record->radius;
    words[k++] = record->flags;
    words[k++] = record->list_index;
    // A pointer means nothing in a file, so 0 holds its place and read_record skips the word.
    words[k++] = 0;  // the program link
    words[k++] = record->owner_id;
    words[k++] = record->local_base;
    words[k++] = record->local_count;
    words[k++] = record->return_value;
    words[k++] = record->running_proc;
    words[k++] = record->fixed_param;
    words[k++] = record->action_being_used;
    words[k++] = record->overrides;
    words[k++] = record->reserved1;
    words[k++] = record->how_much;
    words[k++] = record->reserved2;
    for (int i = 0; i < k; ++i) {
        if (db_write_uint(file, static_cast<uint32_t>(words[i])) == -1) return -1;
    }
    return 0;
}

// Reads the sid first, because its type tells how many words follow. With fresh_map the stored
// variable count is dropped.
int read_record(File* file, ScriptRecord* record, bool fresh_map) {
    // Clears what the file does not hold, such as the procedure table, which the script's first
    // run fills.
    memset(record, 0, sizeof(*record));
    int32_t words[kSlotWords + 2];
    if (db_read_int(file, &words[0]) == -1) return -1;
    int total = kSlotWords + extra_words(words[0]);
    for (int i = 1; i < total; ++i) {
        if (db_read_int(file, &words[i]) == -1) return -1;
    }
    int k = 0;
    int extra = extra_words(words[0]);
    record->sid = words[k++];
    record->reserved0 = words[k++];
    // Types that have no such word in the file get -1.
    record->tile_word = extra >= 1 ? words[k++] : -1;
    record->radius = extra >= 2 ? words[k++] : -1;
    record->flags = words[k++];
    record->list_index = words[k++];
    k++;  // the program link
    record->owner_id = words[k++];
    record->local_base = words[k++];
    record->local_count = words[k++];
    record->return_value = words[k++];
    record->running_proc = words[k++];
    record->fixed_param = words[k++];
    record->action_being_used = words[k++];
    record->overrides = words[k++];
    record->reserved1 = words[k++];
    record->how_much = words[k++];
    record->reserved2 = words[k++];
    record->program = nullptr;
    // Object references are not in the file; owner_id is what remains of the link to the object.
    record->self = 0;
    record->source = 0;
    record->target = 0;
    // A count of 0 makes local_base_of look the number up again from the script list.
    if (fresh_map) record->local_count = 0;
    return 0;
}

// Moves the records to be saved to the front of the list; the number saved.
int partition(int type) {
    ScriptTypeList* list = scr_type_list(type);
    // Pointers to the slots in list order, so that the exchange below can work across blocks as if
    // they were one array.
    std::vector<ScriptRecord*> order;
    for (ScriptBlock* block = list->first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; ++i) order.push_back(&block->records[i]);
    }
    int n = 0;
    for (const ScriptRecord* record : order) {
        if ((record->flags & kScriptNoSave) == 0) n += 1;
    }
    // Each record not to be saved changes places with the last record behind
    // it that is to be saved.
    int front = 0;
    int back = static_cast<int>(order.size()) - 1;
    // With X for a record not to be saved, X1 A X2 B becomes B A X2 X1 and n is 2. The saved
    // records come first, but not in their old order.
    while (front < back) {
        if ((order[front]->flags & kScriptNoSave) == 0) {
            front += 1;
        } else if ((order[back]->flags & kScriptNoSave) != 0) {
            back -= 1;
        } else {
            ScriptRecord held = *order[front];
            *order[front] = *order[back];
            *order[back] = held;
            // The exchange moved both records to other addresses, so the index must learn the new
            // places or lookups by sid would reach the wrong record.
            scr_index_put(order[front]);
            scr_index_put(order[back]);
            front += 1;
            back -= 1;
        }
    }
    return n;
}

// Appends a record read from a file behind the list's records.
int append_record(int type, const ScriptRecord& record) {
    ScriptBlock* block = scr_block_with_room(scr_type_list(type));
    if (block == nullptr) return -1;
    ScriptRecord* slot = &block->records[block->count];
    *slot = record;
    // Raised once the slot is filled, so the count covers only complete records.
    block->count += 1;
    ScriptRecord* present = nullptr;
    // If the sid is already known, the earlier record stays the one found by lookup, though the
    // new one is in the list too.
    if (scr_ptr(record.sid, &present) == -1) scr_index_put(slot);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- spatial switch

void scr_spatial_triggers_off() {
    // The calls nest: after off, off, on the depth is 1 and the triggers are still off. Each call
    // needs its own scr_spatial_triggers_on.
    g_scr.spatial_off_depth += 1;
}

void scr_spatial_triggers_on() {
    // Stops at 0, so one call too many cannot cancel a later off.
    if (g_scr.spatial_off_depth > 0) g_scr.spatial_off_depth -= 1;
}

// Needs both the general switch and a depth of 0; the off and on calls do not touch the switch.
bool scr_spatial_triggers_enabled() {
    return g_scr.spatial_on && g_scr.spatial_off_depth == 0;
}

// ---------------------------------------------------------------- local variables

int scr_local_var_get(int32_t sid, int n, int32_t* value) {
    // Scripts of the system type get no local variables: the refusal is logged with the script's
    // name, and the value is -1.
    if (static_cast<int>(static_cast<uint32_t>(sid) >> 24) == kScriptTypeSystem) {
        ScriptRecord* record = nullptr;
        debug_printf("\nError! System scripts/Map scripts not allowed local_vars! ");
        const char* name = scr_ptr(sid, &record) == 0 ? scr_file_name(record->list_index) : "";
        debug_printf(":%s\n", name);
        if (value != nullptr) *value = -1;
        return -1;
    }
    ScriptRecord* record = nullptr;
    int state = local_base_of(sid, &record);
    if (state == -1) {
        if (value != nullptr) *value = -1;
        return -1;
    }
    // A script without local variables counts as success, but *value is left untouched, so the
    // caller should set it beforehand.
    if (state == 1) return 0;
    int32_t got = map_local_var_get(local_index(record, n));
    if (value != nullptr) *value = got;
    return 0;
}

// Unlike the getter, this gives -1 also when the script has no local variables. The first write
// may be what sets them aside.
int scr_local_var_set(int32_t sid, int n, int32_t value) {
    ScriptRecord* record = nullptr;
    if (local_base_of(sid, &record) != 0) return -1;
    map_local_var_set(local_index(record, n), value);
    return 0;
}

// ---------------------------------------------------------------- map section

int scr_save(File* file) {
    // Its sid of 0 has a type without extra words, so the filler takes the common length, and
    // read_record works out the same length from that sid.
    static const ScriptRecord kEmpty{};
    for (int type = 0; type < kScriptTypeCount; ++type) {
        // Must come before the writing, which takes the first n slots without looking at the
        // flags. That also relies on the blocks before the last being full.
        int n = partition(type);
        if (db_write_int(file, n) == -1) return -1;
        // A type with nothing to save leaves only its count of 0 in the file.
        if (n == 0) continue;
        int remaining = n;
        for (ScriptBlock* block = scr_type_list(type)->first; block != nullptr && remaining > 0;
             block = block->next) {
            // With kScriptBlockSize + 3 records, the first block is written full and the second
            // holds 3 records and filler for the rest.
            int count = remaining < kScriptBlockSize ? remaining : kScriptBlockSize;
            for (int i = 0; i < kScriptBlockSize; ++i) {
                if (i < count) {
                    if (write_record(file, &block->records[i]) == -1) return -1;
                } else {
                    // A slot past the count: sixteen zero words.
                    if (write_record(file, &kEmpty) == -1) return -1;
                }
            }
            if (db_write_int(file, count) == -1) return -1;
            // Holds the place of a link word, which scr_load reads and ignores.
            if (db_write_int(file, 0) == -1) return -1;
            remaining -= count;
        }
    }
    return 0;
}

// Reads what scr_save wrote and appends it behind whatever the lists already hold. On failure,
// types read before the bad one stay in their lists.
int scr_load(File* file) {
    bool freshMap = (map_header()->flags & kMapSavedState) == 0;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        int32_t n = 0;
        if (db_read_int(file, &n) == -1) return -1;
        if (n < 0) {
            debug_printf("\nError: scr_load: %d scripts of type %d!", n, type);
            return -1;
        }
        if (n == 0) continue;
        // Rounds up without first adding to n, which could overflow for a huge count from the
        // file.
        int32_t blocks = n / kScriptBlockSize + (n % kScriptBlockSize != 0 ? 1 : 0);
        // Collects the whole type first, so a bad block adds none of that type's records to the
        // list.
        std::vector<ScriptRecord> records;
        for (int32_t b = 0; b < blocks; ++b) {
            ScriptRecord slots[kScriptBlockSize];
            for (ScriptRecord& slot : slots) {
                // The unused slots have to be read as well, since their length is known only from
                // their own sids.
                if (read_record(file, &slot, freshMap) == -1) return -1;
            }
            int32_t count = 0;
            int32_t link = 0;
            if (db_read_int(file, &count) == -1 || db_read_int(file, &link) == -1) return -1;
            // Each block but the last must be full, and the last holds the rest; another count
            // means the file does not fit this layout.
            int32_t expected = b + 1 < blocks ? kScriptBlockSize : n - b * kScriptBlockSize;
            if (count != expected) {
                debug_printf("\nError: scr_load: block %d of type %d holds %d scripts, not %d!", b, type,
                             count, expected);
                return -1;
            }
            for (int32_t i = 0; i < count; ++i) {
                // The list a record sits in must match its sid's type, as lookups and record
                // lengths depend on that type.
                if ((static_cast<uint32_t>(slots[i].sid) >> 24) != static_cast<uint32_t>(type)) {
                    debug_printf("\nError: scr_load: script id 0x%x in the list of type %d!",
                                 static_cast<unsigned>(slots[i].sid), type);
                    return -1;
                }
                // The program is not in the file. With the flag left on, exec_script_proc would
                // skip the load and the script would not run.
                slots[i].flags &= ~kScriptLoaded;
                records.push_back(slots[i]);
            }
        }
        for (const ScriptRecord& record : records) {
            if (append_record(type, record) == -1) return -1;
        }
    }
    return 0;
}
