// Script records, their per-type lists, scripts.lst and the life cycle of the
// script manager.
#include "script/scripts.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/ui/input.h"
#include "rules/party_member.h"
#include "script/export.h"
#include "script/interpreter.h"
#include "script/interpreter_lib.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts_internal.h"
#include "world/map.h"
#include "world/queue.h"

// Two flags here work together: scr_disable and scr_reenable switch running on and off, while
// initialised marks the stretch between scr_game_init and the next reset or exit, outside which
// scr_reenable refuses to act.
ScriptManagerState g_scr;
MessageList g_scr_message_list;
MessageList g_scr_dialog_lists[kScriptDialogLists];

// A name's position is its ScriptProc number, so the order is fixed. The "none_x_bad" entries at
// 9, 10, 19 and 20 fill numbers the enum leaves out; dropping one would shift every later name.
const char* const scr_proc_names[kScriptProcCount] = {
    "no_p_proc",          "start",          "spatial_p_proc",     "description_p_proc",
    "pickup_p_proc",      "drop_p_proc",    "use_p_proc",         "use_obj_on_p_proc",
    "use_skill_on_p_proc", "none_x_bad",    "none_x_bad",         "talk_p_proc",
    "critter_p_proc",     "combat_p_proc",  "damage_p_proc",      "map_enter_p_proc",
    "map_exit_p_proc",    "create_p_proc",  "destroy_p_proc",     "none_x_bad",
    "none_x_bad",         "look_at_p_proc", "timed_event_p_proc", "map_update_p_proc",
    "push_p_proc",        "is_dropping_p_proc", "combat_is_starting_p_proc",
    "combat_is_over_p_proc",
};

namespace {

// The size counts the terminator, so one read takes at most 259 characters. A longer line goes on
// as a further row and moves the numbers of the rows after it.
constexpr int kLstLineSize = 260;
// With its terminator such a name takes 14 bytes and fits the 16-byte name field of
// ScriptLstEntry.
constexpr size_t kLstNameMax = 13;

// The blocks of a list are kept full except the last. scr_create appends at the end and
// unlink_record refills a gap from the end, and both scr_count_type and the spatial walk rely on
// that.
ScriptTypeList g_lists[kScriptTypeCount];
ScriptLstEntry* g_lst = nullptr;
int32_t g_lstCount = 0;

// Records by sid: a slot per index up to the highest index scr_create gives,
// a map for the indexes of records read from files beyond it.
class SidIndex {
  public:
    // For example, sid 0x01000005 splits into type 1 and index 5 and reads slots_[1][5]. The shift
    // is done unsigned, so a negative sid gives a large type and goes to the map instead of a
    // negative array position.
    ScriptRecord* get(int32_t sid) const {
        uint32_t type = static_cast<uint32_t>(sid) >> 24;
        uint32_t index = static_cast<uint32_t>(sid) & 0xFFFFFF;
        if (type < kScriptTypeCount && index <= kScriptIndexMax) return slots_[type][index];
        auto found = others_.find(sid);
        return found == others_.end() ? nullptr : found->second;
    }
    // Putting null removes the entry. The map erases the key rather than storing null, so it holds
    // only sids that have a record.
    void put(int32_t sid, ScriptRecord* record) {
        uint32_t type = static_cast<uint32_t>(sid) >> 24;
        uint32_t index = static_cast<uint32_t>(sid) & 0xFFFFFF;
        if (type < kScriptTypeCount && index <= kScriptIndexMax) {
            slots_[type][index] = record;
        } else if (record != nullptr) {
            others_[sid] = record;
        } else {
            others_.erase(sid);
        }
    }
    void clear() {
        for (auto& type : slots_) {
            for (ScriptRecord*& slot : type) slot = nullptr;
        }
        others_.clear();
    }

  private:
    ScriptRecord* slots_[kScriptTypeCount][kScriptIndexMax + 1] = {};
    std::unordered_map<int32_t, ScriptRecord*> others_;
};

SidIndex g_bySid;
// The value is a sid and not a record pointer, because unlink_record moves records between slots
// and a stored pointer would go stale.
std::unordered_map<const ScriptProgram*, int32_t> g_byProgram;

// Spatial iteration.
ScriptBlock* g_spatialBlock = nullptr;
// The walk position is shared by all callers, so one walk can be under way at a time; calling
// scr_spatial_first inside a walk restarts it for the outer loop too.
int g_spatialSlot = 0;
int g_spatialElevation = 0;


int type_of(int32_t sid) {
    return static_cast<int>(static_cast<uint32_t>(sid) >> 24);
}

// The memset also zeroes procs, which scr_proc_exists reads as having no procedures. The fields
// set to -1 afterwards are those where 0 would be a valid value, such as a tile, a row of
// scripts.lst or a base in the map's variables.
void record_defaults(ScriptRecord* record, int32_t sid) {
    memset(record, 0, sizeof(*record));
    record->sid = sid;
    record->tile_word = -1;
    record->radius = -1;
    record->flags = 0;
    record->list_index = -1;
    record->program = nullptr;
    record->local_base = -1;
    record->local_count = 0;
    record->action_being_used = -1;
}

// The delete hook: a freed program leaves no dangling link in a record.
void program_deleted(ScriptProgram* program) {
    auto found = g_byProgram.find(program);
    if (found == g_byProgram.end()) return;
    // The sid may by now lead to a record that runs another program, so the link is cleared only
    // when it still names the program being deleted.
    ScriptRecord* rec = g_bySid.get(found->second);
    if (rec != nullptr && rec->program == program) rec->program = nullptr;
    g_byProgram.erase(found);
}

// The walk position points into a block. Once blocks may have been freed it has to be dropped;
// with a null block scr_spatial_next returns null until a new walk begins.
void spatial_reset() {
    g_spatialBlock = nullptr;
    g_spatialSlot = 0;
}

// Local variables of a removed record leave the map's array; the records
// behind them move down.
void remove_local_vars(ScriptRecord* record) {
    // With base 10 and count 4, variables 10 to 13 go and a record based at 14 then starts at 10.
    // Records without variables to remove, or without a base, return before anything changes.
    int32_t count = record->local_count;
    int32_t base = record->local_base;
    int32_t mapCount = map_local_var_count();
    if (count <= 0 || mapCount <= 0 || base < 0) return;
    // Both counts are positive here, so the subtraction cannot overflow as base + count could with
    // a damaged base.
    if (base > mapCount - count) {
        debug_printf("\nError: scr_remove_local_vars: variables %d..%d lie outside the map's %d!",
                     base, base + count - 1, mapCount);
        return;
    }
    if (map_remove_local_vars(base, count) == -2) {
        debug_printf("\nError in mem_realloc in scr_remove_local_vars!\n");
    }
    // Records of every type share the map's single variable array, so all the lists have to be
    // adjusted. A base of -1 never exceeds the removed base and stays as it is.
    for (ScriptTypeList& list : g_lists) {
        for (ScriptBlock* block = list.first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                ScriptRecord& other = block->records[i];
                if (&other != record && other.local_base > base) other.local_base -= count;
            }
        }
    }
}

// Takes record out of its block: the list's last record moves into its slot.
void unlink_record(ScriptTypeList* list, ScriptRecord* record) {
    // The list must not be empty and record must lie in it. Afterwards the pointer either holds a
    // different record or lies past the block's count, or its block has been freed, so callers
    // must not use it again.
    ScriptBlock* last = list->last;
    ScriptRecord* lastRecord = &last->records[last->count - 1];
    int32_t sid = record->sid;
    // The program entry is erased only when it still leads to this sid; it may have been taken
    // over by another record with the same program.
    if (record->program != nullptr && g_byProgram.count(record->program) != 0 &&
        g_byProgram[record->program] == sid) {
        g_byProgram.erase(record->program);
    }
    g_bySid.put(sid, nullptr);
    if (lastRecord != record) {
        *record = *lastRecord;
        // The moved record has a new address, so its index entry must follow it; otherwise scr_ptr
        // would return the slot that is about to leave the list.
        g_bySid.put(record->sid, record);
    }
    last->count -= 1;
    // A second record may carry the same sid (the index search stops at the
    // highest index): it becomes the one found.
    if (g_bySid.get(sid) == nullptr) {
        for (ScriptBlock* block = list->first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                if (block->records[i].sid == sid && g_bySid.get(sid) == nullptr) g_bySid.put(sid, &block->records[i]);
            }
        }
    }
    // Blocks are linked forwards only, so the new last block has to be found by walking from the
    // first. Freeing the emptied block at once keeps last->count above zero for the next removal.
    if (last->count == 0) {
        ScriptBlock* previous = nullptr;
        for (ScriptBlock* block = list->first; block != nullptr && block != last; block = block->next) {
            previous = block;
        }
        mem_free(last);
        list->block_count -= 1;
        list->last = previous;
        if (previous != nullptr) {
            previous->next = nullptr;
        } else {
            list->first = nullptr;
        }
    }
}

void free_lists() {
    for (ScriptTypeList& list : g_lists) {
        ScriptBlock* block = list.first;
        while (block != nullptr) {
            // The link is read before the block that holds it is freed.
            ScriptBlock* next = block->next;
            mem_free(block);
            block = next;
        }
        list.first = nullptr;
        list.last = nullptr;
        list.block_count = 0;
    }
    // Both indexes refer to the records just freed and have to be emptied with them. next_index is
    // left alone, so numbering continues after the lists are emptied.
    g_bySid.clear();
    g_byProgram.clear();
}

// Records can outlive their programs, so after the programs are freed the records are stripped of
// program pointers and procedure entries.
void free_all_programs() {
    programFreeAll();
    scr_forget_programs();
}

bool lst_read() {
    File* file = db_open("scripts\\scripts.lst", "rt");
    if (file == nullptr) return false;
    long length = db_filelength(file);
    if (length < 0) length = 0;
    auto* text = static_cast<char*>(internal_malloc(static_cast<int32_t>(length) + 1));
    if (text == nullptr) {
        db_close(file);
        return false;
    }
    size_t got = db_read(text, 1, static_cast<size_t>(length), file);
    db_close(file);
    // A text-mode read may return fewer characters than the file length, so the end is set by what
    // was read.
    text[got] = '\0';
    int badLine = 0;
    int result = scr_lst_parse(text, &badLine);
    mem_free(text);
    if (result != 0) {
        debug_printf("\nError: scripts.lst: line %d: a name of more than 13 characters!", badLine);
        return false;
    }
    return true;
}

const char* find_no_case(const char* text, const char* word) {
    size_t n = strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        if (strncasecmp(p, word, n) == 0) return p;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- index

void scr_index_put(ScriptRecord* record) {
    g_bySid.put(record->sid, record);
}

void scr_index_drop(int32_t sid) {
    g_bySid.put(sid, nullptr);
}

// When several records share a sid, the first in list order is the one found. When several share a
// program, the last one is recorded. Needed after records were changed without going through the
// index functions.
void scr_index_rebuild() {
    g_bySid.clear();
    g_byProgram.clear();
    for (ScriptTypeList& list : g_lists) {
        for (ScriptBlock* block = list.first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                ScriptRecord* record = &block->records[i];
                if (g_bySid.get(record->sid) == nullptr) g_bySid.put(record->sid, record);
                if (record->program != nullptr) g_byProgram[record->program] = record->sid;
            }
        }
    }
}

void scr_program_index_put(ScriptProgram* program, int32_t sid) {
    g_byProgram[program] = sid;
}

void scr_program_index_drop(ScriptProgram* program) {
    g_byProgram.erase(program);
}

// The records themselves stay, with their sid, owner and local variables; only what came from the
// loaded program is cleared.
void scr_forget_programs() {
    for (ScriptTypeList& list : g_lists) {
        for (ScriptBlock* block = list.first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                ScriptRecord& record = block->records[i];
                record.program = nullptr;
                record.flags &= ~kScriptLoaded;
                memset(record.procs, 0, sizeof(record.procs));
            }
        }
    }
    g_byProgram.clear();
}

// ---------------------------------------------------------------- records

ScriptBlock* scr_block_with_room(ScriptTypeList* list) {
    // The count is not raised here: the caller fills records[count] and then increments it, as
    // scr_create does. An empty block must not stay last, because unlink_record reads the record
    // at count - 1.
    ScriptBlock* block = list->last;
    if (block != nullptr && block->count < kScriptBlockSize) return block;
    auto* fresh = static_cast<ScriptBlock*>(internal_malloc(static_cast<int32_t>(sizeof(ScriptBlock))));
    if (fresh == nullptr) return nullptr;
    memset(fresh, 0, sizeof(*fresh));
    if (list->last != nullptr) {
        list->last->next = fresh;
    } else {
        list->first = fresh;
    }
    list->last = fresh;
    list->block_count += 1;
    return fresh;
}

// Numbers rise from next_index and skip those already held, for instance by records read from a
// map file. With type 1 and next_index 5 the first try is 0x01000005; if that is taken, 0x01000006
// is tried. The search stops at 32000, which is then given even when it is in use.
int scr_create(int32_t* sid, int type) {
    if (type < 0 || type >= kScriptTypeCount) return -1;
    ScriptTypeList* list = &g_lists[type];
    ScriptBlock* block = scr_block_with_room(list);
    if (block == nullptr) return -1;
    int32_t candidate = list->next_index++;
    if (candidate > kScriptIndexMax) candidate = kScriptIndexMax;
    ScriptRecord* taken = nullptr;
    while (candidate < kScriptIndexMax && scr_ptr((type << 24) | candidate, &taken) != -1) {
        candidate += 1;
    }
    int32_t newSid = (type << 24) | candidate;
    ScriptRecord* record = &block->records[block->count];
    record_defaults(record, newSid);
    block->count += 1;
    // With a shared highest index the earlier record stays the one found; the new one takes its
    // place in the index once the earlier is removed.
    if (g_bySid.get(newSid) == nullptr) g_bySid.put(newSid, record);
    if (sid != nullptr) *sid = newSid;
    return 0;
}

// The pointer handed out holds only until a record of that type is removed, since removal moves
// records; keep the sid and ask again. A null record argument turns the call into a plain test for
// existence.
int scr_ptr(int32_t sid, ScriptRecord** record) {
    if (record != nullptr) *record = nullptr;
    if (sid == -1) return -1;
    if (sid == kScriptUnsetId) {
        debug_printf("\nERROR: scr_ptr called with UN-SET id #!!!!");
        return -1;
    }
    ScriptRecord* found = g_bySid.get(sid);
    if (found == nullptr) return -1;
    if (record != nullptr) *record = found;
    return 0;
}

int scr_remove(int32_t sid) {
    if (sid == -1) return -1;
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    int type = type_of(sid);
    if (type < 0 || type >= kScriptTypeCount) return -1;
    // This comes before the test for kept records, so a kept record with this flag still loses its
    // program link.
    if ((record->flags & kScriptNoSpatial) != 0) {
        if (record->program != nullptr) g_byProgram.erase(record->program);
        record->program = nullptr;
    }
    // A kept record counts as success: 0 does not prove that the record is gone.
    if ((record->flags & kScriptNoRemove) != 0) return 0;
    // A fight its object was to start does not outlive the script.
    scr_request_withdraw_combat(record->self);
    remove_local_vars(record);
    // The order matters: the variables and the object's queued script events are found through the
    // record, and unlink_record then overwrites or frees it.
    Object* self = scr_obj_deref(record->self);
    if (self != nullptr) queue_remove_this(self, EVENT_TYPE_SCRIPT);
    unlink_record(&g_lists[type], record);
    return 0;
}

int scr_renumber(int32_t sid, int32_t new_sid) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    if (new_sid == sid) return 0;
    if (new_sid == -1 || new_sid == kScriptUnsetId || type_of(new_sid) != type_of(sid)) return -1;
    // The old entry goes and the record takes its new sid before the search below, so that the
    // search cannot find this same record again.
    g_bySid.put(sid, nullptr);
    record->sid = new_sid;
    // Another record may still carry the old sid: it becomes the one found.
    ScriptTypeList& list = g_lists[type_of(sid)];
    for (ScriptBlock* block = list.first; block != nullptr && g_bySid.get(sid) == nullptr; block = block->next) {
        for (int i = 0; i < block->count; ++i) {
            if (block->records[i].sid == sid) {
                g_bySid.put(sid, &block->records[i]);
                break;
            }
        }
    }
    g_bySid.put(new_sid, record);
    // The program index stores sids, so a loaded program would otherwise still lead to the old
    // number.
    if (record->program != nullptr) g_byProgram[record->program] = new_sid;
    return 0;
}

int32_t scr_find_sid_from_program(ScriptProgram* program) {
    if (program == nullptr) return -1;
    auto found = g_byProgram.find(program);
    if (found == g_byProgram.end()) return -1;
    return found->second;
}

bool scr_proc_exists(int32_t sid, int proc) {
    ScriptRecord* record = nullptr;
    if (proc < 0 || proc >= kScriptProcCount) return false;
    if (scr_ptr(sid, &record) == -1) return false;
    return record->procs[proc] != 0;
}

int scr_set_fixed_param(int32_t sid, int32_t value) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    record->fixed_param = value;
    return 0;
}

int scr_set_source_target(int32_t sid, Object* source, Object* target) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    record->source = scr_obj_ref(source);
    record->target = scr_obj_ref(target);
    return 0;
}

int scr_set_action_num(int32_t sid, int32_t value) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    record->action_being_used = value;
    return 0;
}

// The row comes from the list_index passed in, not from the one stored in the record. Only the
// count is set; local_base keeps its value.
int scr_load_local_var_count(int32_t list_index, int32_t sid) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    const ScriptLstEntry* row = scr_lst_entry(list_index);
    if (row == nullptr) return -1;
    record->local_count = row->local_vars;
    return 0;
}

ScriptRecord* scr_spatial_first(int elevation) {
    g_spatialElevation = elevation;
    g_spatialBlock = g_lists[kScriptTypeSpatial].first;
    g_spatialSlot = 0;
    if (g_spatialBlock == nullptr) return nullptr;
    // scr_spatial_next steps forward before it looks, so starting at -1 makes slot 0 the first one
    // examined.
    g_spatialSlot = -1;
    return scr_spatial_next();
}

ScriptRecord* scr_spatial_next() {
    while (g_spatialBlock != nullptr) {
        g_spatialSlot += 1;
        if (g_spatialSlot >= kScriptBlockSize || g_spatialSlot >= g_spatialBlock->count) {
            if (g_spatialSlot < kScriptBlockSize) {
                // The last block in use ends the walk.
                g_spatialBlock = nullptr;
                return nullptr;
            }
            // The slot has reached 16, so this block was full and the walk goes on in the next
            // one, again from -1.
            g_spatialBlock = g_spatialBlock->next;
            g_spatialSlot = -1;
            continue;
        }
        ScriptRecord* record = &g_spatialBlock->records[g_spatialSlot];
        if ((record->flags & kScriptNoSpatial) != 0) continue;
        // The top three bits are the elevation: tile word 0x20000064 means elevation 1, tile 100.
        // An unset word of -1 would read as elevation 7, hence its own test on the next line.
        int elevation = static_cast<int>(static_cast<uint32_t>(record->tile_word) >> 29);
        if (record->tile_word == -1 || elevation != g_spatialElevation) continue;
        return record;
    }
    return nullptr;
}

// ---------------------------------------------------------------- scripts.lst

int scr_lst_parse(const char* text, int* bad_line) {
    // The old rows are freed first, so pointers from an earlier scr_lst_entry call end here. After
    // a failure the rows read before the failing line remain.
    if (g_lst != nullptr) mem_free(g_lst);
    g_lst = nullptr;
    g_lstCount = 0;
    int32_t capacity = 0;
    const char* cursor = text;
    int line = 0;
    while (*cursor != '\0') {
        // One line as a 260-byte line reader takes it.
        char buffer[kLstLineSize];
        int used = 0;
        while (*cursor != '\0' && used < kLstLineSize - 1) {
            char c = *cursor++;
            buffer[used++] = c;
            if (c == '\n') break;
        }
        buffer[used] = '\0';
        line += 1;
        if (g_lstCount == capacity) {
            // Room grows by doubling, 64, 128, 256 and so on. A failed allocation also returns -1
            // with the current line number, just as a name that is too long does.
            int32_t grown = capacity == 0 ? 64 : capacity * 2;
            auto* rows = static_cast<ScriptLstEntry*>(
                mem_realloc(g_lst, grown * static_cast<int32_t>(sizeof(ScriptLstEntry))));
            if (rows == nullptr) {
                if (bad_line != nullptr) *bad_line = line;
                return -1;
            }
            g_lst = rows;
            capacity = grown;
        }
        ScriptLstEntry* row = &g_lst[g_lstCount];
        memset(row, 0, sizeof(*row));
        // The name is everything before the first ".int" in any letter case. A line without it
        // still becomes a row with an empty name, so row numbers keep step with the lines.
        const char* ext = find_no_case(buffer, ".int");
        if (ext != nullptr) {
            size_t length = static_cast<size_t>(ext - buffer);
            if (length > kLstNameMax) {
                if (bad_line != nullptr) *bad_line = line;
                return -1;
            }
            memcpy(row->name, buffer, length);
            row->name[length] = '\0';
        }
        const char* vars = strstr(buffer, "local_vars=");
        // The count is read only when the line also has a '#'. For example, "Door.int #
        // local_vars=3" gives name "Door" and 3 variables; without digits after the equals sign
        // strtol gives 0.
        if (strchr(buffer, '#') != nullptr && vars != nullptr) {
            row->local_vars = static_cast<int32_t>(strtol(vars + strlen("local_vars="), nullptr, 10));
        }
        g_lstCount += 1;
    }
    return 0;
}

int32_t scr_lst_count() {
    return g_lstCount;
}

const ScriptLstEntry* scr_lst_entry(int32_t list_index) {
    // Only the low 24 bits choose the row, so 0x01000005 and 5 give the same one; negative values,
    // such as the -1 of a fresh record, are refused.
    int32_t row = list_index & 0xFFFFFF;
    if (list_index < 0 || row >= g_lstCount) return nullptr;
    return &g_lst[row];
}

const char* scr_file_name(int32_t list_index) {
    // The buffer is shared by all calls, so a caller that needs the name for longer must copy it.
    // The longest result, 13 characters plus ".int" and the terminator, takes 18 bytes.
    static char name[32];
    name[0] = '\0';
    const ScriptLstEntry* row = scr_lst_entry(list_index);
    if (row == nullptr || row->name[0] == '\0') return name;
    snprintf(name, sizeof(name), "%s.int", row->name);
    return name;
}

ScriptTypeList* scr_type_list(int type) {
    if (type < 0 || type >= kScriptTypeCount) return nullptr;
    return &g_lists[type];
}

int scr_count_type(int type) {
    if (type < 0 || type >= kScriptTypeCount) return 0;
    const ScriptTypeList& list = g_lists[type];
    if (list.last == nullptr) return 0;
    // All blocks but the last are full, so only the last one's free slots are subtracted: 3 blocks
    // with 5 records in the last give 48 - 11 = 37.
    return 16 * list.block_count - (kScriptBlockSize - list.last->count);
}

int32_t scr_map_sid() {
    return g_scr.map_sid;
}

void scr_set_map_sid(int32_t sid) {
    g_scr.map_sid = sid;
}

bool scr_running() {
    return g_scr.running;
}

// ---------------------------------------------------------------- life cycle

int scr_remove_all_unkept() {
    queue_clear_type(EVENT_TYPE_SCRIPT, nullptr);
    scr_message_free();
    // The sids first: each removal moves the list's last record.
    std::vector<int32_t> doomed;
    for (const ScriptTypeList& list : g_lists) {
        for (ScriptBlock* block = list.first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                if ((block->records[i].flags & kScriptNoRemove) == 0) doomed.push_back(block->records[i].sid);
            }
        }
    }
    // Each removal looks its sid up afresh, so the moves made by earlier removals do no harm. Kept
    // records stay in their lists, but free_all_programs below takes their programs as well.
    for (int32_t sid : doomed) scr_remove(sid);
    spatial_reset();
    g_scr.map_sid = -1;
    free_all_programs();
    exportVarClearAll();
    return 0;
}

// Unlike scr_remove_all_unkept this drops kept records too. It frees whole blocks without calling
// scr_remove, so the map's variable array and pending combat requests are not touched.
int scr_free_all() {
    queue_clear_type(EVENT_TYPE_SCRIPT, nullptr);
    scr_message_free();
    free_lists();
    spatial_reset();
    g_scr.map_sid = -1;
    free_all_programs();
    exportVarClearAll();
    return 0;
}

// Must run before scr_game_init: it sets up the interpreter, the delete hook that clears program
// links, and the rows of scripts.lst. It fails when that list cannot be read.
int scr_init() {
    if (!message_init(&g_scr_message_list)) return -1;
    for (MessageList& list : g_scr_dialog_lists) message_init(&list);
    scr_remove_all_unkept();
    interpreterLibSetGameOpcodeRegistration(intextra_register_opcodes);
    interpreterInit();
    interpreterLibAddDeleteHook(program_deleted);
    scr_requests_clear();
    if (!lst_read()) return -1;
    return 0;
}

int scr_game_init() {
    if (!message_init(&g_scr_message_list)) {
        debug_printf("\nError initing script message file!");
        return -1;
    }
    for (MessageList& list : g_scr_dialog_lists) {
        if (!message_init(&list)) {
            debug_printf("\nERROR IN SCRIPT_DIALOG_MSGS!");
            return -1;
        }
    }
    if (!message_load(&g_scr_message_list, "game\\script.msg")) {
        debug_printf("\nError loading script message file!");
        return -1;
    }
    // Each failure return lies above this point, so a failed call neither sets the flags nor adds
    // the tick task.
    g_scr.running = true;
    g_scr.initialised = true;
    scr_time_reset_state();
    scr_time_set(302400);
    task_add(scr_tick);
    scr_set_dude_script();
    g_scr.spatial_on = true;
    // Spatial triggers start switched on with no pending switch-offs, whatever the previous game
    // left behind.
    g_scr.spatial_off_depth = 0;
    g_scr.request_word = 0;
    scr_requests_clear();
    return 0;
}

int scr_reset() {
    debug_printf("\nScripts: [Game Reset]");
    // The flags go down before anything is freed; scr_game_init further on raises them and adds
    // the tick task again, which is why the task is removed here first.
    g_scr.initialised = false;
    g_scr.running = false;
    g_scr.critter_procs = false;
    scr_message_free();
    scr_remove_all_unkept();
    free_all_programs();
    task_remove(scr_tick);
    message_exit(&g_scr_message_list);
    if (scr_clear_dude_script() == 0) scr_requests_clear();
    scr_game_init();
    scr_free_all();
    // scr_free_all has just dropped every record, including any made by the same call inside
    // scr_game_init, so the player's script is set once more.
    scr_set_dude_script();
    return 0;
}

int scr_game_reset() {
    // The running flags, the tick task and the message list stay as they are; this only empties
    // the records and requests between games.
    scr_remove_all_unkept();
    scr_requests_clear();
    // The party ends with its game: the members are no longer kept, so the
    // next map's emptying (or the object system's end) frees them.
    partyMemberRemoveAll();
    return 0;
}

int scr_game_exit() {
    g_scr.initialised = false;
    g_scr.running = false;
    g_scr.critter_procs = false;
    scr_message_free();
    scr_remove_all_unkept();
    free_all_programs();
    task_remove(scr_tick);
    message_exit(&g_scr_message_list);
    // A failure here is remembered and returned, but the requests are still cleared.
    int result = scr_clear_dude_script() == -1 ? -1 : 0;
    scr_requests_clear();
    return result;
}

int scr_exit() {
    g_scr.running = false;
    g_scr.critter_procs = false;
    int result = 0;
    if (!message_exit(&g_scr_message_list)) {
        debug_printf("\nError exiting script message file!");
        result = -1;
    }
    scr_remove_all_unkept();
    scr_free_all();
    interpreterExit();
    interpreterLibSetGameOpcodeRegistration(nullptr);
    free_all_programs();
    scr_requests_clear();
    if (g_lst != nullptr) mem_free(g_lst);
    g_lst = nullptr;
    g_lstCount = 0;
    // free_lists does not touch the counters, so they are reset here to let numbering begin at 0
    // after a new scr_init.
    for (ScriptTypeList& list : g_lists) list.next_index = 0;
    return result;
}

int scr_disable() {
    g_scr.running = false;
    return 0;
}

// Refused with -1 outside a game. It also switches critter procedures on, although scr_disable
// leaves that flag as it was.
int scr_reenable() {
    if (!g_scr.initialised) return -1;
    g_scr.running = true;
    g_scr.critter_procs = true;
    return 0;
}
