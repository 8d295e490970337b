/*
 * Keeps the travelling party: a table of possible members read from party.txt, the list of current
 * members, and their level progress. The three table vectors share one index, and a critter finds
 * its row through its prototype number. Slot 0 belongs to the player, so loops over companions
 * start at 1. A map change runs partyMemberPrepLoad, which sets scripts and their variables aside,
 * then partyMemberRecoverLoad, which makes them again; a save runs partyMemberPrepSave, then
 * partyMemberSaveEnd. The lock is held between the halves of each pair, and joining or leaving is
 * refused meanwhile. Loading a game rebuilds the list from saved object ids.
 */
#include "rules/party_member.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "game/loadsave.h"
#include "platform/memory/debug.h"
#include "platform/ui/window_title.h"
#include "game/display.h"
#include "game/game.h"
#include "rules/critter.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "screens/inven.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/message.h"
#include "world/queue.h"
#include "world/object_place.h"
#include "world/proto_file.h"
#include "world/text_object.h"
#include "world/tile.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

// Slots beyond the table's row count: a table of 10 rows gives 30 slots, and partyMemberAdd
// refuses once they are full.
constexpr int kExtraSlots = 20;
// The palette colour of the floating text of a member's level-up (the
// colour of the critters' spoken lines).
constexpr int kLevelUpColour = 0xD7;
// Member object ids and the low part of their script ids are this plus the prototype's line. Items
// start at 20000, so the two ranges stay apart for lines below 2000.
constexpr int32_t kMemberIdBase = 18000;
// Held by companions while they are in the party. partyMemberPrepSave takes these off so that
// members are written with the map, and partyMemberSaveEnd puts them back.
constexpr int32_t kKeepFlags = OBJECT_NO_REMOVE | OBJECT_NO_SAVE;

// In this and the following lists a name's position is the index of its flag in PartyMemberConfig,
// so reordering names changes what the stored values mean.
const char* const kAreaAttackModes[] = {"always", "sometimes", "be_sure", "be_careful",
                                        "be_absolutely_sure"};
// "none" stands at position 0, so lookups add 1 to the mode: mode -1 is "none" and mode 0 is
// "coward".
const char* const kRunAwayModes[] = {"none",     "coward",           "finger_hurts", "bleeding",
                                     "not_feeling_good", "tourniquet", "never"};
const char* const kBestWeapons[] = {"no_pref", "melee",  "melee_over_ranged",   "ranged_over_melee",
                                    "ranged",  "unarmed", "unarmed_over_thrown", "random"};
const char* const kDistances[] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
const char* const kAttackWho[] = {"whomever_attacking_me", "strongest", "weakest", "whomever",
                                  "closest"};
const char* const kChemUses[] = {"clean",     "stims_when_hurt_little", "stims_when_hurt_lots",
                                 "sometimes", "anytime",                "always"};
// Shifted by one like the run-away modes, but partyMemberAllowsDisposition refuses negative
// values, so "none" can be read from the file yet is not reported as allowed.
const char* const kDispositions[] = {"none", "custom", "coward", "defensive", "aggressive",
                                     "berserk"};

// Runs parallel to g_configs and g_levels: one index names the same table row in all three.
std::vector<Pid> g_pids;
std::vector<PartyMemberConfig> g_configs;
std::vector<PartyMemberLevelRow> g_levels;
// Slots 0 to g_member_count - 1 are in use, without gaps among the companions. The pointers are
// borrowed; an empty vector means the table is not loaded.
std::vector<Object*> g_members;  // N + 20 slots
// Includes the player's slot, so a party without companions counts 1.
int g_member_count = 0;
// True between the two halves of a save or a map change, when the slots must keep matching
// g_saved.
bool g_locked = false;
constexpr int32_t kItemScriptBase = 20000;
// The low part of the next remade item script's id. It is written to the save and taken back by
// partyMemberLoad, and partyMemberRemoveAll starts it over.
int32_t g_item_script_counter = kItemScriptBase;
// Carried items with scripts are numbered from here when they need an id.
constexpr int32_t kItemObjectIdBase = 20000;
// Not written to the save, so partyMemberItemSave tests each candidate against the ids already in
// use.
int32_t g_item_object_id = kItemObjectIdBase;
// Script flags of a member's script: not saved with the map, kept.
constexpr int32_t kScriptKeepFlags = kScriptNoSave | kScriptNoRemove;

// A script record and its local variables, set aside while the party moves
// between maps.
struct SavedScript {
    // Stays false for a member whose script could not be found; partyMemberRecoverLoad then skips
    // the slot.
    bool present = false;
    // A plain copy: its sid, program pointer and local_base still refer to the old map until
    // recreate_script replaces them.
    ScriptRecord record{};
    std::vector<int32_t> locals;
};
// Per member slot (N + 20).
std::vector<SavedScript> g_saved;
// The scripts of everything the members carry, in the order they were saved.
struct SavedItemScript {
    // Borrowed, so the item must live until partyMemberRecoverLoad writes the new script id into
    // it.
    Object* item;
    SavedScript script;
};
// Filled by partyMemberItemSave and emptied once partyMemberRecoverLoad has remade the scripts.
std::vector<SavedItemScript> g_item_scripts;

// Ends the program after the error box: the party cannot be carried on.
[[noreturn]] void fatal(const char* text) {
    debug_printf("%s", text);
    win_show_error(text);
    std::exit(1);
}

// The script id of a member: its kind byte and 18000 + its prototype's line.
int32_t member_sid(int32_t sid, Object* member) {
    return (sid & static_cast<int32_t>(0xFF000000u)) | (kMemberIdBase + pid_line(member->pid));
}

// Renumbers a member's script and gives it the keep flags and the owner id.
void keep_member_script(Object* member) {
    ScriptRecord* script = nullptr;
    if (member->sid == -1 || scr_ptr(member->sid, &script) == -1 || script == nullptr) return;
    const int32_t sid = member_sid(member->sid, member);
    // The critter takes the new number only when the renumbering worked, so its sid goes on naming
    // its record.
    if (scr_renumber(member->sid, sid) == 0) member->sid = sid;
    script->flags |= kScriptKeepFlags;
    // partyMemberAdd must assign the object id before calling this, or the record would keep the
    // critter's former id.
    script->owner_id = member->id;
}

// The local variables of a record, from the map's array (zeros where the map
// has none for it).
std::vector<int32_t> copy_locals(const ScriptRecord& record) {
    std::vector<int32_t> locals;
    if (record.local_base < 0 || record.local_count <= 0) return locals;
    // Sized before the map is asked, so the number of variables survives even when their values
    // cannot be read.
    locals.assign(static_cast<size_t>(record.local_count), 0);
    const int32_t count = map_local_var_count();
    if (count <= 0) {
        debug_printf("\nWarning: partyMemberPrepLoadInstance: No map_local_vars found, but script references them!");
        return locals;
    }
    for (int32_t i = 0; i < record.local_count; i++) {
        // Added in 64 bits so that a large base cannot overflow. With base 8, five variables and a
        // map array of 10, the first two are read from 8 and 9 and the other three stay zero.
        const int64_t n = static_cast<int64_t>(record.local_base) + i;
        if (n < count) locals[static_cast<size_t>(i)] = map_local_var_get(static_cast<int32_t>(n));
    }
    return locals;
}

// Gives a restored record a new place for its variables in this map.
void restore_locals(ScriptRecord* script, const std::vector<int32_t>& locals) {
    // The copied base points into the old map's array. It stays -1 when there are no variables or
    // no room for them.
    script->local_base = -1;
    if (locals.empty()) return;
    const int32_t base = map_add_local_vars(static_cast<int32_t>(locals.size()));
    if (base == -1) return;
    script->local_base = base;
    for (size_t i = 0; i < locals.size(); i++) {
        map_local_var_set(base + static_cast<int32_t>(i), locals[i]);
    }
}

// Whether an object on the map or an item in any inventory holds the id.
bool id_held_inside(const Object* holder, int32_t id) {
    // Only the contents are compared; the holder's own id is left to the caller. Containers inside
    // containers are searched by recursion.
    for (int i = 0; i < holder->inventory.length; i++) {
        const Object* item = holder->inventory.items[i].item;
        if (item == nullptr) continue;
        if (item->id == id || id_held_inside(item, id)) return true;
    }
    return false;
}

// Walks all map objects and their contents, so it is meant for handing out a new id rather than
// for frequent lookups.
bool id_in_use(int32_t id) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->id == id || id_held_inside(obj, id)) return true;
    }
    return false;
}

// Visits every item an object carries, nested contents after their holder.
template <typename Visit>
void each_carried(Object* holder, const Visit& visit) {
    // The length is read again on each pass and visit runs before the descent, so visit must not
    // add or remove items.
    for (int i = 0; i < holder->inventory.length; i++) {
        Object* item = holder->inventory.items[i].item;
        if (item == nullptr) continue;
        visit(item);
        each_carried(item, visit);
    }
}

// Changes only the flags, unlike keep_member_script, which also renumbers. Does nothing for a null
// member or one without a script record.
void set_script_keep(Object* member, bool keep) {
    ScriptRecord* script = nullptr;
    if (member == nullptr || member->sid == -1 || scr_ptr(member->sid, &script) == -1 || script == nullptr) return;
    if (keep) {
        script->flags |= kScriptKeepFlags;
    } else {
        script->flags &= ~kScriptKeepFlags;
    }
}

// Entry 0 is left out of the search, so it is never returned. When a prototype is listed twice,
// the earlier row wins.
int entry_of_pid(Pid pid) {
    for (size_t i = 1; i < g_pids.size(); i++) {
        if (g_pids[i] == pid) return static_cast<int>(i);
    }
    return -1;
}

// Sets the flag of every listed name of a key.
template <size_t N>
void read_flags(Config* config, const char* section, const char* key,
                const char* const (&names)[N], uint8_t* flags) {
    char* value = nullptr;
    // A missing key leaves the flags as they were, which during partyMember_init means all zero.
    if (!config_get_string(config, section, key, &value) || value == nullptr) return;
    std::string list = value;
    size_t start = 0;
    // Runs once more when start equals the length, which handles an empty list or a trailing comma
    // as an empty word; the step past the end then stops it.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string word = list.substr(start, end - start);
        size_t first = word.find_first_not_of(" \t");
        size_t last = word.find_last_not_of(" \t");
        // Trims blanks, so "always, sometimes" yields both names. A word of blanks alone becomes
        // empty and matches no name.
        word = first == std::string::npos ? "" : word.substr(first, last - first + 1);
        for (size_t i = 0; i < N; i++) {
            // Flags are only ever set here, so order and repeats do not matter, and unknown words
            // are passed over. Case is ignored.
            if (strcasecmp(word.c_str(), names[i]) == 0) flags[i] = 1;
        }
        start = end + 1;
    }
}

// Shows message number of "misc.msg" formatted with the member's name: on the
// monitor and in the debug log, or floating above the member. A missing
// message is not shown.
void level_up_message(Object* member, int number, bool floating) {
    MessageListItem item{};
    item.number = number;
    if (!message_search(&misc_message_list, &item)) return;
    char text[kMessageFieldMax];
    message_format(text, sizeof text, item.text, critter_display_name(member));
    if (!floating) {
        display_print(text);
        debug_printf("%s", text);
        return;
    }
    Rect rect{};
    if (text_object_create(member, text, 101, kLevelUpColour, 0, &rect) == 0) {
        tile_redraw_rect(&rect, member->elevation);
    }
}

// One member level-up; false when the pass must end.
bool shown_level_up(Object* member, int entry) {
    PartyMemberConfig& config = g_configs[entry];
    PartyMemberLevelRow& row = g_levels[entry];
    // Counted before the checks, so level_pids[0] is never applied. With three listed prototypes
    // the first level-up uses index 1, the second index 2, and the third leaves applied at 3 and
    // returns false.
    row.applied++;
    if (row.applied >= config.level_pids_count || row.applied >= 5) return false;
    Pid next = config.level_pids[row.applied];
    Proto* old_proto = nullptr;
    Proto* new_proto = nullptr;
    if (next == -1 || proto_ptr(next, &new_proto) == -1 || new_proto == nullptr) return false;
    // Copied by value, so the lookups and armour changes that follow cannot disturb the new form's
    // numbers.
    CritterProtoData fresh = new_proto->critter.data;
    if (proto_ptr(member->pid, &old_proto) == -1 || old_proto == nullptr) return false;
    // The worn armour's protection comes off the old form's bonus stats and
    // goes onto the new form's: the new form's stats replace the bonuses.
    Object* armor = inven_worn(member);
    if (armor != nullptr) inven_apply_armor_change(member, armor, nullptr);
    critter_hp_change(member, stat_value(member, STAT_MAX_HIT_POINTS));
    proto_ptr(member->pid, &old_proto);
    CritterProtoData& data = old_proto->critter.data;
    // Writes the new numbers into the member's present prototype. Its prototype number does not
    // change, so entry_of_pid still finds the same row, and partyMemberSaveProtos has to save the
    // altered prototype.
    for (int i = 0; i <= 32; i++) {
        data.base_stats[i] = fresh.base_stats[i];
        data.bonus_stats[i] = fresh.bonus_stats[i];
    }
    std::memcpy(data.skills, fresh.skills, sizeof(data.skills));
    // Read after the stats were replaced, so the member starts its new form with that form's full
    // hit points.
    member->data.critter.hp = stat_value(member, STAT_MAX_HIT_POINTS);
    if (armor != nullptr) inven_apply_armor_change(member, nullptr, armor);
    level_up_message(member, 9000, false);
    // Each table row has its own block of ten messages: row 2 at its first level-up gives 8999 + 1
    // + 20 = 9020, at its second 9021.
    level_up_message(member, 8999 + row.applied + 10 * entry, true);
    return true;
}

}  // namespace

// Reads the table in two passes, first counting the sections and then filling vectors of that
// size. On failure it returns -1 with the table empty.
int partyMember_init() {
    // Clears a table from an earlier call, so init can be repeated.
    partyMember_exit();
    Config config;
    if (!config_init(&config)) return -1;
    if (!config_load(&config, "data\\party.txt", true)) {
        config_exit(&config);
        return -1;
    }
    char section[32];
    int count = 0;
    for (;;) {
        std::snprintf(section, sizeof(section), "Party Member %d", count);
        int pid;
        // The first section without this key ends the count, so numbering must have no gaps: with
        // sections 0, 1 and 3 only 0 and 1 are read.
        if (!config_get_int(&config, section, "party_member_pid", &pid)) break;
        count++;
    }
    g_pids.assign(count, -1);
    g_configs.assign(count, PartyMemberConfig{});
    g_levels.assign(count, PartyMemberLevelRow{});
    g_members.assign(count + kExtraSlots, nullptr);
    g_saved.assign(count + kExtraSlots, SavedScript{});
    for (int i = 0; i < count; i++) {
        std::snprintf(section, sizeof(section), "Party Member %d", i);
        int pid = -1;
        config_get_int(&config, section, "party_member_pid", &pid);
        g_pids[i] = pid;
        PartyMemberConfig& entry = g_configs[i];
        read_flags(&config, section, "area_attack_mode", kAreaAttackModes, entry.area_attack_mode);
        read_flags(&config, section, "run_away_mode", kRunAwayModes, entry.run_away_mode);
        read_flags(&config, section, "best_weapon", kBestWeapons, entry.best_weapon);
        read_flags(&config, section, "distance", kDistances, entry.distance);
        read_flags(&config, section, "attack_who", kAttackWho, entry.attack_who);
        read_flags(&config, section, "chem_use", kChemUses, entry.chem_use);
        read_flags(&config, section, "disposition", kDispositions, entry.disposition);
        entry.level_pids[0] = -1;
        int every = 0;
        // Zero or a missing key means the member does not level up; the other level keys are then
        // not read, and partyMemberIncLevels skips the row before dividing by this value.
        if (config_get_int(&config, section, "level_up_every", &every) && every != 0) {
            entry.level_up_every = every;
            config_get_int(&config, section, "level_minimum", &entry.level_minimum);
            char* value = nullptr;
            if (config_get_string(&config, section, "level_pids", &value) && value != nullptr) {
                std::string list = value;
                size_t start = 0;
                // Takes at most five prototypes, the limit shown_level_up also keeps to. A
                // trailing comma adds nothing, since start then equals the length.
                while (start < list.size() && entry.level_pids_count < 5) {
                    size_t end = list.find(',', start);
                    if (end == std::string::npos) end = list.size();
                    entry.level_pids[entry.level_pids_count++] =
                        config_atoi(list.substr(start, end - start).c_str());
                    start = end + 1;
                }
            }
        }
    }
    config_exit(&config);
    // The player's slot counts from the start, even before partyMemberAdd has stored the player in
    // it.
    g_member_count = 1;
    return 0;
}

// Forgets level progress only. The table and the member list stay; emptying the party is
// partyMemberRemoveAll's work.
void partyMember_reset() {
    for (PartyMemberLevelRow& row : g_levels) row = PartyMemberLevelRow{};
}

// Drops the pointers without destroying the critters or taking off their keep flags.
void partyMember_exit() {
    g_pids.clear();
    g_configs.clear();
    g_levels.clear();
    g_members.clear();
    g_saved.clear();
    g_item_scripts.clear();
    g_member_count = 0;
    g_locked = false;
}

int partyMemberTableCount() { return static_cast<int>(g_pids.size()); }

Pid partyMemberTablePid(int entry) {
    return entry >= 0 && entry < static_cast<int>(g_pids.size()) ? g_pids[entry] : -1;
}

// Looks only at the prototype, so a critter outside the party gets its row too. The pointer is
// good until the next partyMember_init or partyMember_exit.
PartyMemberConfig* partyMemberConfigOf(Object* critter) {
    if (critter == nullptr) return nullptr;
    int entry = entry_of_pid(critter->pid);
    return entry == -1 ? nullptr : &g_configs[entry];
}

namespace {

// A conversation with the critter shows the party buttons only to members.
void refresh_dialogue_panel(Object* critter) {
    if (gdialogIsActive() && gdialog_talk_target() == critter) gdialogUpdatePartyStatus();
}

// What leaving the party undoes: the critter and its script are no longer
// kept over map changes, and its script timers go.
void let_go(Object* critter) {
    critter->flags &= ~kKeepFlags;
    // Needs the critter's sid to be its own, as the flags are cleared on whatever record that sid
    // names; drop_former_member clears a shared sid beforehand for this reason.
    set_script_keep(critter, false);
    queue_remove_this(critter, EVENT_TYPE_SCRIPT);
    refresh_dialogue_panel(critter);
}

}  // namespace

// Returns 0 for a critter already in the party, and -1 for null, an unloaded table, a full list or
// a locked party. The player is handled ahead of the lock and may be set at any time after init.
int partyMemberAdd(Object* critter) {
    if (critter == nullptr || g_members.empty()) return -1;
    // The player always stands in slot 0.
    if (critter == obj_dude) {
        g_members[0] = critter;
        if (g_member_count < 1) g_member_count = 1;
        critter->flags |= kKeepFlags;
        critter->id = kMemberIdBase + pid_line(critter->pid);
        return 0;
    }
    if (g_member_count >= static_cast<int>(g_members.size())) return -1;
    for (int i = 0; i < g_member_count; i++) {
        Object* member = g_members[i];
        // One member per prototype: object and script ids are built from the prototype's line, so
        // two of a kind would share them. A second one gets 0 without being added.
        if (member == critter || (member != nullptr && member->pid == critter->pid)) return 0;
    }
    if (g_locked) {
        debug_printf("\npartyMemberAdd DENIED: %s\n", critter_display_name(critter));
        return -1;
    }
    g_members[g_member_count++] = critter;
    critter->flags |= kKeepFlags;
    // Must precede keep_member_script, which copies this id into the script record.
    critter->id = kMemberIdBase + pid_line(critter->pid);
    keep_member_script(critter);
    if (critter_is_critter(critter)) critter->data.critter.team = 0;
    // Timers set for the script before the critter joined are dropped, just as let_go drops them
    // on leaving.
    queue_remove_this(critter, EVENT_TYPE_SCRIPT);
    refresh_dialogue_panel(critter);
    return 0;
}

// Takes out a companion; the player in slot 0 is not searched for and so gives -1, as does a
// critter outside the party.
int partyMemberRemove(Object* critter) {
    if (critter == nullptr || g_member_count <= 1) return -1;
    int slot = -1;
    for (int i = 1; i < g_member_count; i++) {
        if (g_members[i] == critter) slot = i;
    }
    if (slot == -1) return -1;
    if (g_locked) {
        debug_printf("\npartyMemberRemove DENIED: %s\n", critter_display_name(critter));
        return -1;
    }
    // The last member fills the gap, so order is not kept: removing A from player, A, B, C leaves
    // player, C, B. For the last slot this assigns it to itself before it is nulled.
    g_members[slot] = g_members[g_member_count - 1];
    g_members[--g_member_count] = nullptr;
    let_go(critter);
    return 0;
}

bool partyMemberIsMember(Object* object) {
    // The id test is only a quick way out. A critter that left the party keeps its id from
    // joining, so the list decides.
    if (object == nullptr || object->id < kMemberIdBase) return false;
    for (int i = 0; i < g_member_count; i++) {
        if (g_members[i] == object) return true;
    }
    return false;
}

// Reads the stored slot 0, not obj_dude, so the player is found only after partyMemberAdd has put
// them there.
Object* partyMemberFindByPid(Pid pid) {
    for (int i = 0; i < g_member_count; i++) {
        if (g_members[i] != nullptr && g_members[i]->pid == pid) return g_members[i];
    }
    return nullptr;
}

int partyMemberCount() { return g_member_count; }

Object* partyMemberAt(int slot) {
    // Answers with the current player object whatever slot 0 holds, and so may be null when there
    // is no player.
    if (slot == 0) return obj_dude;
    return slot > 0 && slot < g_member_count ? g_members[slot] : nullptr;
}

// Starts from 0 with a strict comparison, so a skill of 0 or less is never chosen and the result
// can be null. A tie goes to the lower slot, the player first.
Object* partyMemberWithBestSkill(int skill) {
    Object* best = nullptr;
    int best_value = 0;
    // The player is considered even before the table is loaded.
    int count = g_member_count < 1 ? 1 : g_member_count;
    for (int i = 0; i < count; i++) {
        Object* member = partyMemberAt(i);
        if (!critter_is_critter(member) || (member->flags & OBJECT_HIDDEN) != 0) continue;
        int value = skill_value(member, skill);
        if (value > best_value) {
            best = member;
            best_value = value;
        }
    }
    return best;
}

int partyMemberBestSkillLevel(int skill) {
    Object* best = partyMemberWithBestSkill(skill);
    return best != nullptr ? skill_value(best, skill) : 0;
}

// The lowest-numbered skill wins a tie. The result for a non-critter is also 0, the same as for a
// critter best at skill 0.
int partyMemberTopSkill(Object* critter) {
    if (!critter_is_critter(critter)) return 0;
    int top = 0;
    int top_value = skill_value(critter, 0);
    for (int skill = 1; skill < kSkillCount; skill++) {
        int value = skill_value(critter, skill);
        if (value > top_value) {
            top = skill;
            top_value = value;
        }
    }
    return top;
}

void partyMemberIncLevels() {
    for (int i = 1; i < g_member_count; i++) {
        Object* member = g_members[i];
        if (member == nullptr) continue;
        int entry = entry_of_pid(member->pid);
        // Ends the pass for all remaining members, unlike the skips below, which pass over one
        // member.
        if (entry == -1) return;
        if (!critter_is_critter(member)) continue;
        debug_printf("\npartyMemberIncLevels: %s", critter_display_name(member));
        PartyMemberConfig& config = g_configs[entry];
        PartyMemberLevelRow& row = g_levels[entry];
        // A member is left out with no level interval, while the player is below its minimum
        // level, or once its list of forms is used up. Its counter does not advance then.
        if (config.level_up_every == 0 ||
            stat_pc_value(PC_STAT_LEVEL) < config.level_minimum ||
            row.applied >= config.level_pids_count) {
            continue;
        }
        row.counter++;
        // The position within the current interval; 0 marks the call at which the level-up is due.
        int m = row.counter % config.level_up_every;
        debug_printf("pm: levelMod: %d, Lvl: %d, Early: %d, Every: %d", m, row.counter, row.early,
                     config.level_up_every);
        if (m == 0) {
            // The level-up of this interval already came early, so the due one is skipped and the
            // next interval starts afresh.
            if (row.early) {
                row.early = 0;
                continue;
            }
        } else {
            if (row.early) continue;
            // The chance grows towards the due call. With an interval of 4 the limits are 25, 50
            // and 75 for positions 1, 2 and 3. A success at 2 sets early, 3 is then skipped, and 0
            // clears it without a second level-up.
            if (roll_range(0, 100) > m * 100 / config.level_up_every) continue;
            row.early = 1;
        }
        // False, as when the list of forms has run out, also stops the members after this one for
        // this call.
        if (!shown_level_up(member, entry)) return;
    }
}

namespace {

// The flag of a value's position in one of a member's allowed-value lists.
template <size_t N>
bool allowed(Object* critter, uint8_t (PartyMemberConfig::*list)[N], int position) {
    // The list's own length bounds the position, so a value outside the names is refused rather
    // than read past the array.
    if (!critter_is_critter(critter) || position < 0 || position >= static_cast<int>(N)) return false;
    PartyMemberConfig* config = partyMemberConfigOf(critter);
    return config != nullptr && (config->*list)[position] != 0;
}

// A member slot holding a living, visible critter.
bool living_visible(Object* member) {
    return critter_is_critter(member) && (member->flags & OBJECT_HIDDEN) == 0 &&
           (member->data.critter.results & DAM_DEAD) == 0;
}

// The hit points a hurt member (slots 1 onward) lacks; 0 for the others.
int shortfall(Object* member) {
    // Hidden and dead members, and critters of kill kind 10, count as lacking nothing.
    if (!living_visible(member) || critter_kill_kind(member) == 10) return 0;
    // Subtracted in 64 bits, since a high maximum less a negative hit point count may not fit an
    // int; the result is then capped.
    const int64_t missing = static_cast<int64_t>(stat_value(member, STAT_MAX_HIT_POINTS)) - critter_hp(member);
    return missing > 0 ? static_cast<int>(missing > INT32_MAX ? INT32_MAX : missing) : 0;
}

}  // namespace

bool partyMemberAllowsAreaAttackMode(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::area_attack_mode, value);
}

bool partyMemberAllowsRunAwayMode(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::run_away_mode, value + 1);
}

bool partyMemberAllowsBestWeapon(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::best_weapon, value);
}

bool partyMemberAllowsDistance(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::distance, value);
}

bool partyMemberAllowsAttackWho(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::attack_who, value);
}

bool partyMemberAllowsChemUse(Object* critter, int value) {
    return allowed(critter, &PartyMemberConfig::chem_use, value);
}

bool partyMemberAllowsDisposition(Object* critter, int value) {
    // Without this test -1 would turn into position 0, the flag of "none".
    if (value < 0) return false;
    return allowed(critter, &PartyMemberConfig::disposition, value + 1);
}

// Counts the player as well, if alive and visible.
int partyMemberCountActive() {
    int count = 0;
    const int slots = g_member_count < 1 ? 1 : g_member_count;
    for (int i = 0; i < slots; i++) {
        if (living_visible(partyMemberAt(i))) count++;
    }
    return count;
}

bool partyMemberAnyHurt() {
    return partyMemberMostHurt() > 0;
}

// Starts at slot 1, so the player's own wounds are not counted here or in partyMemberAnyHurt.
int partyMemberMostHurt() {
    int most = 0;
    for (int i = 1; i < g_member_count; i++) {
        const int missing = shortfall(g_members[i]);
        if (missing > most) most = missing;
    }
    return most;
}

int partyMemberHealByTime(int hours) {
    // Only whole blocks of three hours heal: 8 hours are 2 periods, so a healing rate of 3 gives 6
    // hit points. Less than 3 hours gives nothing and returns 0.
    const int periods = hours / 3;
    if (periods == 0) return 0;
    const int slots = g_member_count < 1 ? 1 : g_member_count;
    for (int i = 0; i < slots; i++) {
        Object* member = partyMemberAt(i);
        // The dead stay dead.
        if (!critter_is_critter(member) || (member->data.critter.results & DAM_DEAD) != 0) continue;
        const int64_t gain = static_cast<int64_t>(stat_value(member, STAT_HEALING_RATE)) * periods;
        // The product is formed in 64 bits and held to the int range before it is passed on.
        critter_hp_change(member, static_cast<int>(gain > INT32_MAX ? INT32_MAX : (gain < INT32_MIN ? INT32_MIN : gain)));
    }
    return 1;
}

void partyMemberPlaceNearPlayer() {
    if (obj_dude == nullptr || obj_dude->tile == -1) return;
    int k = 0;
    for (int i = 1; i < g_member_count; i++) {
        Object* member = g_members[i];
        if (!critter_is_critter(member) || (member->flags & OBJECT_HIDDEN) != 0) continue;
        // Members alternate between two sides of the player, moving one tile further out per pair.
        // With rotation 1, k = 0 and 1 go to directions 5 and 3 at distance 1, and k = 2 and 3 to
        // the same directions at distance 2.
        const int direction = (obj_dude->rotation + (k % 2 == 0 ? 4 : 2)) % 6;
        const int tile = tile_step(obj_dude->tile, direction, (k + 2) / 2);
        Rect rect{};
        if (obj_move_to_tile(member, tile, obj_dude->elevation, &rect) == 0) {
            tile_redraw_rect(&rect, obj_dude->elevation);
        }
        // Counts visible critters, including one whose move failed, so its place is left free.
        // Hidden members use up no place.
        k++;
    }
}

int partyMemberRemoveAll() {
    // partyMemberRemove refuses while the party is locked, so the lock has to go first.
    g_locked = false;
    // Going from the back means the removed slot is the last one each time, so no member is moved
    // into a slot already passed.
    for (int i = g_member_count - 1; i >= 1; i--) partyMemberRemove(g_members[i]);
    g_member_count = g_members.empty() ? 0 : 1;
    // Comes after the removals, which have taken the keep flags off the members' scripts.
    scr_remove_all_unkept();
    g_item_scripts.clear();
    for (SavedScript& saved : g_saved) saved = SavedScript{};
    g_locked = false;
    g_item_script_counter = kItemScriptBase;
    return 0;
}

void partyMemberForgetPlayer() {
    // The count stays as it is, and partyMemberAt(0) goes on answering with obj_dude.
    if (!g_members.empty()) g_members[0] = nullptr;
}

// Must be followed by partyMemberSaveEnd, which restores the keep flags and unlocks the party.
int partyMemberPrepSave() {
    g_locked = true;
    // The members go into the map's state with their scripts. The player's
    // own script stays out: a loaded game gives the player a new one
    // (obj_load_dude), so a copy in the map would only pile up.
    for (int i = 1; i < g_member_count; i++) {
        Object* member = partyMemberAt(i);
        if (member == nullptr) continue;
        member->flags &= ~kKeepFlags;
        set_script_keep(member, false);
    }
    return 0;
}

int partyMemberSaveEnd() {
    for (int i = 0; i < g_member_count; i++) {
        Object* member = partyMemberAt(i);
        if (member == nullptr) continue;
        // The player's object flags were not touched by partyMemberPrepSave, so only companions
        // get theirs back here; the script flags are set for all slots.
        if (i > 0) member->flags |= kKeepFlags;
        set_script_keep(member, true);
    }
    g_locked = false;
    return 0;
}

// Needed because shown_level_up writes new stats and skills into the prototypes themselves. Entry
// 0 and entries of -1 are passed over, and the first failed write ends the work.
int partyMemberSaveProtos() {
    for (size_t i = 1; i < g_pids.size(); i++) {
        if (g_pids[i] == -1) continue;
        if (proto_save_pid(g_pids[i]) == -1) return -1;
    }
    return 0;
}

// Sets aside the script of an item and, by recursion, those of its contents. The records
// themselves stay in place; drop_former_item_script removes them later.
int partyMemberItemSave(Object* item) {
    if (item == nullptr) return -1;
    if (item->sid != -1) {
        ScriptRecord* script = nullptr;
        if (scr_ptr(item->sid, &script) == -1 || script == nullptr) {
            // An item that names a script without a record ends the program rather than lose its
            // state silently.
            fatal("\n  Error!: partyMemberItemSave: Can't find script!");
        }
        // An item below the range gets a number of its own: 20000 for the first, or 20001 if
        // something already holds 20000. The record's owner id must change along with it.
        if (item->id < kItemObjectIdBase) {
            int32_t id = g_item_object_id++;
            while (id_in_use(id)) id = g_item_object_id++;
            item->id = id;
            script->owner_id = id;
        }
        SavedItemScript node{item, SavedScript{}};
        node.script.present = true;
        node.script.record = *script;
        // Copied now because the values live in the current map's array, not in the record.
        node.script.locals = copy_locals(*script);
        g_item_scripts.push_back(std::move(node));
    }
    for (int i = 0; i < item->inventory.length; i++) {
        partyMemberItemSave(item->inventory.items[i].item);
    }
    return 0;
}

// First half of a map change. The party stays locked after it returns 0, until
// partyMemberRecoverLoad is done.
int partyMemberPrepLoad() {
    if (g_locked) return -1;
    g_locked = true;
    for (int slot = 0; slot < g_member_count; slot++) {
        SavedScript& saved = g_saved[static_cast<size_t>(slot)];
        // Clears what an earlier move left, so a slot whose script is missing now is not given an
        // old one.
        saved = SavedScript{};
        Object* member = partyMemberAt(slot);
        if (member == nullptr) {
            debug_printf("\n  Error!: partyMemberPrepLoadInstance: No Critter Object!");
            continue;
        }
        const bool critter = critter_is_critter(member);
        // This pointer may name a critter of the map being left.
        if (critter) member->data.critter.who_hit_me = nullptr;
        ScriptRecord* script = nullptr;
        if (member->sid == -1 || scr_ptr(member->sid, &script) == -1 || script == nullptr) {
            debug_printf("\n  Error!: partyMemberPrepLoadInstance: Can't find script!");
            debug_printf("\n          partyMemberPrepLoadInstance: script was: (%s)",
                         critter_display_name(member));
            continue;
        }
        saved.present = true;
        saved.record = *script;
        saved.locals = copy_locals(*script);
        for (int i = 0; i < member->inventory.length; i++) {
            partyMemberItemSave(member->inventory.items[i].item);
        }
        // The script goes with the old map; a fresh one is made in the next.
        script->flags &= ~kScriptKeepFlags;
        // Has to follow the copying of the record and its variables. The member's sid keeps its
        // old value until partyMemberRecoverLoad assigns the new one.
        scr_remove(member->sid);
        if (critter) anim_set_stand_frame(member, member->rotation, -1);
    }
    return 0;
}

// Marks the scripts of carried items, nested ones included, to be kept; partyMemberRecoverLoad
// clears the marks on the remade records.
int partyMemberPrepItemSaveAll() {
    for (int slot = 0; slot < g_member_count; slot++) {
        Object* member = partyMemberAt(slot);
        if (member == nullptr) continue;
        each_carried(member, [](Object* item) {
            if (item->sid == -1) return;
            ScriptRecord* script = nullptr;
            if (scr_ptr(item->sid, &script) == -1 || script == nullptr) {
                fatal("\n  Error!: partyMemberPrepItemSaveAll: Can't find script!");
            }
            script->flags |= kScriptKeepFlags;
        });
    }
    return 0;
}

namespace {

// Makes a record of a type filled from a saved one; the new sid.
int32_t recreate_script(int type, const SavedScript& saved, const char* create_error,
                        const char* find_error) {
    int32_t sid = -1;
    if (scr_create(&sid, type) == -1) fatal(create_error);
    ScriptRecord* script = nullptr;
    if (scr_ptr(sid, &script) == -1 || script == nullptr) fatal(find_error);
    *script = saved.record;
    // The copy above overwrote the new record's number with the old one, so it is put back.
    script->sid = sid;
    // The copied pointer belongs to the former record. The callers also clear the loaded and
    // executed flags, so the new record does not claim a running program.
    script->program = nullptr;
    // Replaces the copied base, which points into the old map's array, with a new block holding
    // the saved values.
    restore_locals(script, saved.locals);
    return sid;
}

// The record an item had before the map change stays kept over it; it goes
// once its copy is made again, or it would run beside the copy with its
// variables pointing into the old map's.
void drop_former_item_script(const SavedItemScript& node) {
    ScriptRecord* former = nullptr;
    if (scr_ptr(node.script.record.sid, &former) == -1 || former == nullptr) return;
    // The old number may by now name another object's script, so the record is removed only if it
    // still belongs to this item.
    if (scr_obj_deref(former->self) != node.item) return;
    former->flags &= ~kScriptKeepFlags;
    // Cleared before removal so that the record no longer names a block in the map's variable
    // array.
    former->local_base = -1;
    former->local_count = 0;
    scr_remove(node.script.record.sid);
}

}  // namespace

// Second half of a map change, accepted only while the party is locked. The lock has kept the
// slots unchanged, so slot i still matches g_saved[i].
int partyMemberRecoverLoad() {
    if (!g_locked) {
        debug_printf("\npartyMemberRecoverLoad DENIED");
        return -1;
    }
    for (int slot = 0; slot < g_member_count; slot++) {
        SavedScript& saved = g_saved[static_cast<size_t>(slot)];
        Object* member = partyMemberAt(slot);
        if (!saved.present || member == nullptr) {
            debug_printf("\n  Error!: partyMemberRecoverLoadInstance: No script!");
            continue;
        }
        const int type = critter_is_critter(member) ? kScriptTypeCritter : kScriptTypeItem;
        int32_t sid = recreate_script(type, saved, "\n  Error!: partyMemberRecoverLoad: Can't create script!",
                                      "\n  Error!: partyMemberRecoverLoad: Can't find script!");
        const int32_t wanted = member_sid(sid, member);
        // Gives the member its usual script number again; if that fails, the number from
        // scr_create stays in use.
        if (scr_renumber(sid, wanted) == 0) sid = wanted;
        ScriptRecord* script = nullptr;
        scr_ptr(sid, &script);
        // The copy carries the state of the old run, so both flags are cleared for a fresh start
        // in the new map.
        script->flags &= ~(kScriptLoaded | kScriptExecuted);
        script->flags |= kScriptKeepFlags;
        member->sid = sid;
        saved = SavedScript{};
    }
    for (const SavedItemScript& node : g_item_scripts) {
        // Done before the copy is made, so the item does not have two live records at once.
        drop_former_item_script(node);
        int32_t sid = recreate_script(kScriptTypeItem, node.script,
                                      "\n  Error!: partyMemberItemRecover: Can't create script!",
                                      "\n  Error!: partyMemberItemRecover: Can't find script!");
        // The type goes into the top byte and the counter below it, so the first item script of a
        // new game gets 20000 there.
        const int32_t wanted = (kScriptTypeItem << 24) | g_item_script_counter;
        if (scr_renumber(sid, wanted) == 0) sid = wanted;
        // Advances even when the renumbering failed, so no number is tried twice.
        g_item_script_counter++;
        ScriptRecord* script = nullptr;
        scr_ptr(sid, &script);
        script->target = 0;
        // Unlike a member's record, an item's also loses its keep flags here.
        script->flags &= ~(kScriptLoaded | kScriptExecuted | kScriptNoSave | kScriptNoRemove);
        node.item->sid = sid;
    }
    g_item_scripts.clear();
    g_locked = false;
    // While a saved game is loading, the member list is rebuilt afterwards by partyMemberLoad,
    // which calls partyMemberFixup itself.
    if (!IsLoadingGame()) partyMemberFixup();
    return 0;
}

// Destroys map objects that share a prototype with a companion but are not that companion, then
// points each member's script back at its object.
int partyMemberFixup() {
    debug_printf("\n\n\n[Party Members]:");
    int critters = 0;
    // The objects are taken first: destroying them would upset the walk.
    std::vector<Object*> doubles;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (pid_kind(obj->pid) == kProtoCritter) critters++;
        Object* member = nullptr;
        // Starts at slot 1, so objects sharing the player's prototype are left alone.
        for (int slot = 1; slot < g_member_count; slot++) {
            if (g_members[slot] != nullptr && g_members[slot]->pid == obj->pid) member = g_members[slot];
        }
        if (member == nullptr) continue;
        debug_printf("\n   PM: %s", critter_display_name(obj));
        if (obj == member) {
            debug_printf("\nError: Attempting to destroy evil critter doppleganger FAILED!");
            continue;
        }
        doubles.push_back(obj);
    }
    for (Object* obj : doubles) {
        debug_printf("\nDestroying evil critter doppleganger!");
        // A double that shares the member's script only lets go of it.
        Object* member = partyMemberFindByPid(obj->pid);
        // Removing a shared script would take it from the real member as well, so the double's sid
        // is only cleared. A script of its own is removed; with no script at all, just its timers
        // are.
        if (obj->sid != -1 && member != nullptr && member->sid == obj->sid) {
            obj->sid = -1;
        } else if (obj->sid != -1) {
            scr_remove(obj->sid);
            obj->sid = -1;
        } else if (queue_remove_this(obj, EVENT_TYPE_SCRIPT) == -1) {
            debug_printf("\nERROR Removing Timed Events on FIX remove!!\n");
        }
        obj_destroy(obj, nullptr);
    }
    for (int slot = 0; slot < g_member_count; slot++) {
        Object* member = partyMemberAt(slot);
        if (member == nullptr) continue;
        ScriptRecord* script = nullptr;
        if (member->sid == -1 || scr_ptr(member->sid, &script) == -1 || script == nullptr) {
            debug_printf("\nError: Failed to fix party member critter scripts!");
            continue;
        }
        // A remade record carries the object reference from its copy, so it is set afresh from the
        // member.
        script->self = scr_obj_ref(member);
    }
    debug_printf("\nTotal Critter Count: %d\n\n", critters);
    return 0;
}

// Writes the count, the item script counter, the ids of slots 1 onward, then three numbers per
// table row from row 1. A count of 3 with 4 table rows gives 2 + 2 + 9 = 13 integers.
// partyMemberLoad reads them in the same order.
int partyMemberSave(File* file) {
    if (db_write_int(file, g_member_count) == -1) return -1;
    if (db_write_int(file, g_item_script_counter) == -1) return -1;
    for (int i = 1; i < g_member_count; i++) {
        Object* member = g_members[i];
        // An empty slot still writes a number, so there are always count - 1 ids to read back.
        if (db_write_int(file, member != nullptr ? member->id : -1) == -1) return -1;
    }
    for (size_t i = 1; i < g_levels.size(); i++) {
        const PartyMemberLevelRow& row = g_levels[i];
        if (db_write_int(file, row.applied) == -1 || db_write_int(file, row.counter) == -1 ||
            db_write_int(file, row.early) == -1) {
            return -1;
        }
    }
    return 0;
}

namespace {

// The object a saved member id names on the loaded map. A member from before
// the load is kept over the map's reset and may hold the same id: the loaded
// map's object comes first, the former member only when the map has none.
Object* loaded_member(int32_t id, const std::vector<Object*>& former) {
    Object* kept = nullptr;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->id != id) continue;
        if (std::find(former.begin(), former.end(), obj) == former.end()) return obj;
        // Remembered but not returned yet, as the loaded map's own object may come later in the
        // walk.
        if (kept == nullptr) kept = obj;
    }
    return kept;
}

// A member from before the load that the loaded party does not name: what is
// left of the game before it goes. A script id it shares with the loaded
// member is only let go of; a script of its own goes with it.
void drop_former_member(Object* old) {
    ScriptRecord* script = nullptr;
    // The sid counts as its own only if the record it names refers back to this object.
    const bool own_script = old->sid != -1 && scr_ptr(old->sid, &script) == 0 && script != nullptr &&
                            scr_obj_deref(script->self) == old;
    // Cleared before let_go, which would otherwise take the keep flags off the loaded member's
    // script.
    if (!own_script) old->sid = -1;
    let_go(old);
    if (own_script) {
        scr_remove(old->sid);
        old->sid = -1;
    }
    obj_destroy(old, nullptr);
}

}  // namespace

// Reads and checks the whole block before touching the party, so a failed read or a bad value
// returns -1 with the current party and its level rows unchanged.
int partyMemberLoad(File* file) {
    int32_t count = 0;
    int32_t counter = 0;
    if (db_read_int(file, &count) == -1 || db_read_int(file, &counter) == -1) return -1;
    // At least 1 for the player, which also keeps count - 1 below from going negative. The upper
    // bound ensures that the members fit the slots.
    if (count < 1 || count > static_cast<int32_t>(g_members.size())) {
        debug_printf("\npartyMemberLoad: bad member count %d", count);
        return -1;
    }
    std::vector<int32_t> ids(static_cast<size_t>(count - 1));
    for (int32_t& id : ids) {
        if (db_read_int(file, &id) == -1) return -1;
    }
    // Sized by the table now loaded, so the save must come from a table with the same number of
    // rows.
    std::vector<PartyMemberLevelRow> rows(g_levels.size());
    for (size_t i = 1; i < rows.size(); i++) {
        PartyMemberLevelRow& row = rows[i];
        if (db_read_int(file, &row.applied) == -1 || db_read_int(file, &row.counter) == -1 ||
            db_read_int(file, &row.early) == -1) {
            return -1;
        }
        // applied may equal the list's length, since shown_level_up counts up before it finds the
        // list used up.
        if (row.applied < 0 || row.applied > g_configs[i].level_pids_count || row.counter < 0 ||
            (row.early != 0 && row.early != 1)) {
            debug_printf("\npartyMemberLoad: bad level row %d", static_cast<int>(i));
            return -1;
        }
    }

    g_item_script_counter = counter;
    // The old members are noted before the slots are cleared, both to tell them from the loaded
    // map's objects and to remove those left over.
    std::vector<Object*> former;
    for (int i = 1; i < g_member_count; i++) {
        if (g_members[i] != nullptr) former.push_back(g_members[i]);
    }
    for (Object*& slot : g_members) slot = nullptr;
    g_members[0] = obj_dude;
    g_member_count = 1;
    for (int32_t id : ids) {
        Object* member = loaded_member(id, former);
        if (member == nullptr) {
            debug_printf("Couldn't find party member on map...trying to load anyway.\n");
            continue;
        }
        // The same object in two slots would be counted and handled twice, so a repeated id is
        // skipped.
        if (std::find(g_members.begin(), g_members.begin() + g_member_count, member) !=
            g_members.begin() + g_member_count) {
            debug_printf("\npartyMemberLoad: member %d named twice", static_cast<int>(id));
            continue;
        }
        g_members[g_member_count++] = member;
    }
    // Runs once the new list is complete, so a former member that was taken over again is not
    // destroyed.
    for (Object* old : former) {
        if (std::find(g_members.begin(), g_members.begin() + g_member_count, old) ==
            g_members.begin() + g_member_count) {
            drop_former_member(old);
        }
    }
    // Used here to give the loaded members and their scripts the keep flags and to release the
    // lock.
    partyMemberSaveEnd();
    partyMemberFixup();
    // Row 0 is not in the save and keeps its present values.
    for (size_t i = 1; i < rows.size(); i++) g_levels[i] = rows[i];
    return 0;
}
