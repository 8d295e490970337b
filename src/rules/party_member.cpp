#include "rules/party_member.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "rules/critter.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "world/object_place.h"
#include "world/proto_file.h"
#include "world/tile.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

constexpr int kExtraSlots = 20;
constexpr int32_t kMemberIdBase = 18000;
constexpr int32_t kKeepFlags = OBJECT_NO_REMOVE | OBJECT_NO_SAVE;

const char* const kAreaAttackModes[] = {"always", "sometimes", "be_sure", "be_careful",
                                        "be_absolutely_sure"};
const char* const kRunAwayModes[] = {"none",     "coward",           "finger_hurts", "bleeding",
                                     "not_feeling_good", "tourniquet", "never"};
const char* const kBestWeapons[] = {"no_pref", "melee",  "melee_over_ranged",   "ranged_over_melee",
                                    "ranged",  "unarmed", "unarmed_over_thrown", "random"};
const char* const kDistances[] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
const char* const kAttackWho[] = {"whomever_attacking_me", "strongest", "weakest", "whomever",
                                  "closest"};
const char* const kChemUses[] = {"clean",     "stims_when_hurt_little", "stims_when_hurt_lots",
                                 "sometimes", "anytime",                "always"};
const char* const kDispositions[] = {"none", "custom", "coward", "defensive", "aggressive",
                                     "berserk"};

std::vector<Pid> g_pids;
std::vector<PartyMemberConfig> g_configs;
std::vector<PartyMemberLevelRow> g_levels;
std::vector<Object*> g_members;  // N + 20 slots
int g_member_count = 0;
bool g_locked = false;
constexpr int32_t kItemScriptBase = 20000;
int32_t g_item_script_counter = kItemScriptBase;
// Script flags of a member's script: not saved with the map, kept.
constexpr int32_t kScriptKeepFlags = 0x18;

void set_script_keep(Object* member, bool keep) {
    ScriptRecord* script = nullptr;
    if (member == nullptr || member->sid == -1 || scr_ptr(member->sid, &script) == -1 || script == nullptr) return;
    if (keep) {
        script->flags |= kScriptKeepFlags;
    } else {
        script->flags &= ~kScriptKeepFlags;
    }
}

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
    if (!config_get_string(config, section, key, &value) || value == nullptr) return;
    std::string list = value;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string word = list.substr(start, end - start);
        size_t first = word.find_first_not_of(" \t");
        size_t last = word.find_last_not_of(" \t");
        word = first == std::string::npos ? "" : word.substr(first, last - first + 1);
        for (size_t i = 0; i < N; i++) {
            if (strcasecmp(word.c_str(), names[i]) == 0) flags[i] = 1;
        }
        start = end + 1;
    }
}

// One member level-up; false when the pass must end.
bool shown_level_up(Object* member, int entry) {
    PartyMemberConfig& config = g_configs[entry];
    PartyMemberLevelRow& row = g_levels[entry];
    row.applied++;
    if (row.applied >= config.level_pids_count || row.applied >= 5) return false;
    Pid next = config.level_pids[row.applied];
    Proto* old_proto = nullptr;
    Proto* new_proto = nullptr;
    if (next == -1 || proto_ptr(next, &new_proto) == -1 || new_proto == nullptr) return false;
    CritterProtoData fresh = new_proto->critter.data;
    if (proto_ptr(member->pid, &old_proto) == -1 || old_proto == nullptr) return false;
    critter_hp_change(member, stat_value(member, STAT_MAX_HIT_POINTS));
    proto_ptr(member->pid, &old_proto);
    CritterProtoData& data = old_proto->critter.data;
    for (int i = 0; i <= 32; i++) {
        data.base_stats[i] = fresh.base_stats[i];
        data.bonus_stats[i] = fresh.bonus_stats[i];
    }
    std::memcpy(data.skills, fresh.skills, sizeof(data.skills));
    member->data.critter.hp = stat_value(member, STAT_MAX_HIT_POINTS);
    return true;
}

}  // namespace

int partyMember_init() {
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
        if (!config_get_int(&config, section, "party_member_pid", &pid)) break;
        count++;
    }
    g_pids.assign(count, -1);
    g_configs.assign(count, PartyMemberConfig{});
    g_levels.assign(count, PartyMemberLevelRow{});
    g_members.assign(count + kExtraSlots, nullptr);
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
        if (config_get_int(&config, section, "level_up_every", &every) && every != 0) {
            entry.level_up_every = every;
            config_get_int(&config, section, "level_minimum", &entry.level_minimum);
            char* value = nullptr;
            if (config_get_string(&config, section, "level_pids", &value) && value != nullptr) {
                std::string list = value;
                size_t start = 0;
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
    g_member_count = 1;
    return 0;
}

void partyMember_reset() {
    for (PartyMemberLevelRow& row : g_levels) row = PartyMemberLevelRow{};
}

void partyMember_exit() {
    g_pids.clear();
    g_configs.clear();
    g_levels.clear();
    g_members.clear();
    g_member_count = 0;
    g_locked = false;
}

int partyMemberTableCount() { return static_cast<int>(g_pids.size()); }

Pid partyMemberTablePid(int entry) {
    return entry >= 0 && entry < static_cast<int>(g_pids.size()) ? g_pids[entry] : -1;
}

PartyMemberConfig* partyMemberConfigOf(Object* critter) {
    if (critter == nullptr) return nullptr;
    int entry = entry_of_pid(critter->pid);
    return entry == -1 ? nullptr : &g_configs[entry];
}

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
        if (member == critter || (member != nullptr && member->pid == critter->pid)) return 0;
    }
    if (g_locked) {
        debug_printf("\npartyMemberAdd DENIED: %s\n", critter_display_name(critter));
        return -1;
    }
    g_members[g_member_count++] = critter;
    critter->flags |= kKeepFlags;
    critter->id = kMemberIdBase + pid_line(critter->pid);
    if (critter_is_critter(critter)) critter->data.critter.team = 0;
    return 0;
}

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
    g_members[slot] = g_members[g_member_count - 1];
    g_members[--g_member_count] = nullptr;
    critter->flags &= ~kKeepFlags;
    return 0;
}

bool partyMemberIsMember(Object* object) {
    if (object == nullptr || object->id < kMemberIdBase) return false;
    for (int i = 0; i < g_member_count; i++) {
        if (g_members[i] == object) return true;
    }
    return false;
}

Object* partyMemberFindByPid(Pid pid) {
    for (int i = 0; i < g_member_count; i++) {
        if (g_members[i] != nullptr && g_members[i]->pid == pid) return g_members[i];
    }
    return nullptr;
}

int partyMemberCount() { return g_member_count; }

Object* partyMemberAt(int slot) {
    if (slot == 0) return obj_dude;
    return slot > 0 && slot < g_member_count ? g_members[slot] : nullptr;
}

Object* partyMemberWithBestSkill(int skill) {
    Object* best = nullptr;
    int best_value = 0;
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
        if (entry == -1) return;
        if (!critter_is_critter(member)) continue;
        debug_printf("\npartyMemberIncLevels: %s", critter_display_name(member));
        PartyMemberConfig& config = g_configs[entry];
        PartyMemberLevelRow& row = g_levels[entry];
        if (config.level_up_every == 0 ||
            stat_pc_value(PC_STAT_LEVEL) < config.level_minimum ||
            row.applied >= config.level_pids_count) {
            continue;
        }
        row.counter++;
        int m = row.counter % config.level_up_every;
        debug_printf("pm: levelMod: %d, Lvl: %d, Early: %d, Every: %d", m, row.counter, row.early,
                     config.level_up_every);
        if (m == 0) {
            if (row.early) {
                row.early = 0;
                continue;
            }
        } else {
            if (row.early) continue;
            if (roll_range(0, 100) > m * 100 / config.level_up_every) continue;
            row.early = 1;
        }
        if (!shown_level_up(member, entry)) return;
    }
}

namespace {

// The flag of a value's position in one of a member's allowed-value lists.
template <size_t N>
bool allowed(Object* critter, uint8_t (PartyMemberConfig::*list)[N], int position) {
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
    if (!living_visible(member) || critter_kill_kind(member) == 10) return 0;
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
    if (value < 0) return false;
    return allowed(critter, &PartyMemberConfig::disposition, value + 1);
}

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

int partyMemberMostHurt() {
    int most = 0;
    for (int i = 1; i < g_member_count; i++) {
        const int missing = shortfall(g_members[i]);
        if (missing > most) most = missing;
    }
    return most;
}

int partyMemberHealByTime(int hours) {
    const int periods = hours / 3;
    if (periods == 0) return 0;
    const int slots = g_member_count < 1 ? 1 : g_member_count;
    for (int i = 0; i < slots; i++) {
        Object* member = partyMemberAt(i);
        // The dead stay dead.
        if (!critter_is_critter(member) || (member->data.critter.results & DAM_DEAD) != 0) continue;
        const int64_t gain = static_cast<int64_t>(stat_value(member, STAT_HEALING_RATE)) * periods;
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
        const int direction = (obj_dude->rotation + (k % 2 == 0 ? 4 : 2)) % 6;
        const int tile = tile_step(obj_dude->tile, direction, (k + 2) / 2);
        Rect rect{};
        if (obj_move_to_tile(member, tile, obj_dude->elevation, &rect) == 0) {
            tile_redraw_rect(&rect, obj_dude->elevation);
        }
        k++;
    }
}

int partyMemberRemoveAll() {
    g_locked = false;
    for (int i = g_member_count - 1; i >= 1; i--) partyMemberRemove(g_members[i]);
    g_member_count = g_members.empty() ? 0 : 1;
    scr_remove_all_unkept();
    g_locked = false;
    g_item_script_counter = kItemScriptBase;
    return 0;
}

int partyMemberPrepSave() {
    g_locked = true;
    for (int i = 0; i < g_member_count; i++) {
        Object* member = partyMemberAt(i);
        if (member == nullptr) continue;
        if (i > 0) member->flags &= ~kKeepFlags;
        set_script_keep(member, false);
    }
    return 0;
}

int partyMemberSaveEnd() {
    for (int i = 0; i < g_member_count; i++) {
        Object* member = partyMemberAt(i);
        if (member == nullptr) continue;
        if (i > 0) member->flags |= kKeepFlags;
        set_script_keep(member, true);
    }
    g_locked = false;
    return 0;
}

int partyMemberSaveProtos() {
    for (size_t i = 1; i < g_pids.size(); i++) {
        if (g_pids[i] == -1) continue;
        if (proto_save_pid(g_pids[i]) == -1) return -1;
    }
    return 0;
}

int partyMemberSave(File* file) {
    if (db_write_int(file, g_member_count) == -1) return -1;
    if (db_write_int(file, g_item_script_counter) == -1) return -1;
    for (int i = 1; i < g_member_count; i++) {
        Object* member = g_members[i];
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

int partyMemberLoad(File* file) {
    int32_t count = 0;
    int32_t counter = 0;
    if (db_read_int(file, &count) == -1 || db_read_int(file, &counter) == -1) return -1;
    if (count < 1 || count > static_cast<int32_t>(g_members.size())) {
        debug_printf("\npartyMemberLoad: bad member count %d", count);
        return -1;
    }
    std::vector<int32_t> ids(static_cast<size_t>(count - 1));
    for (int32_t& id : ids) {
        if (db_read_int(file, &id) == -1) return -1;
    }
    std::vector<PartyMemberLevelRow> rows(g_levels.size());
    for (size_t i = 1; i < rows.size(); i++) {
        PartyMemberLevelRow& row = rows[i];
        if (db_read_int(file, &row.applied) == -1 || db_read_int(file, &row.counter) == -1 ||
            db_read_int(file, &row.early) == -1) {
            return -1;
        }
        if (row.applied < 0 || row.applied > g_configs[i].level_pids_count || row.counter < 0 ||
            (row.early != 0 && row.early != 1)) {
            debug_printf("\npartyMemberLoad: bad level row %d", static_cast<int>(i));
            return -1;
        }
    }

    g_item_script_counter = counter;
    for (Object*& slot : g_members) slot = nullptr;
    g_members[0] = obj_dude;
    g_member_count = 1;
    for (int32_t id : ids) {
        Object* member = obj_find_by_id(id);
        if (member == nullptr) {
            debug_printf("Couldn't find party member on map...trying to load anyway.\n");
            continue;
        }
        g_members[g_member_count++] = member;
    }
    partyMemberSaveEnd();
    for (size_t i = 1; i < rows.size(); i++) g_levels[i] = rows[i];
    return 0;
}
