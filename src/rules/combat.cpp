#include "rules/combat.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "game/display.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/ui/input.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

int32_t combat_flags = COMBAT_PLAYER_MAY_ACT;
int32_t combat_free_move = 0;
int32_t combat_pending_animations = 0;

namespace {

constexpr int kPerkBonusMove = 3;
constexpr int kPerkQuickRecovery = 102;

struct CombatantSlot {
    Object* move_away;
    Object* last_target;
    Object* item_target;
    int32_t round_value;
};

MessageList g_messages{};
bool g_messages_loaded = false;

Object* g_current = nullptr;
CombatStart* g_start = nullptr;
// Every critter of the combat elevation: active, waiting, the rest.
Object** g_list = nullptr;
int g_active = 0;
int g_waiting = 0;
int g_total = 0;
// One slot per combat id; ids are given at the start of combat and stay.
std::vector<CombatantSlot> g_slots;
int g_round = 0;
int32_t g_kill_experience = 0;
Object* g_knocked_out_by = nullptr;
bool g_ended_by_load = false;

CombatantSlot* slot_of(Object* critter) {
    if (critter == nullptr || !combat_is_running()) return nullptr;
    const int id = critter->cid;
    if (id < 0 || id >= static_cast<int>(g_slots.size())) return nullptr;
    return &g_slots[id];
}

void free_list() {
    if (g_list != nullptr) obj_free_gathered(g_list);
    g_list = nullptr;
    g_slots.clear();
    g_slots.shrink_to_fit();
    g_active = g_waiting = g_total = 0;
}

int index_of(Object* critter) {
    for (int i = 0; i < g_total; ++i) {
        if (g_list[i] == critter) return i;
    }
    return -1;
}

}  // namespace

// ------------------------------------------------------------ start and state

int combat_init() {
    combat_clear_state();
    if (g_messages_loaded) combat_shutdown();
    if (!message_init(&g_messages)) return -1;
    if (!message_load(&g_messages, "game\\combat.msg")) {
        message_exit(&g_messages);
        g_messages = MessageList{};
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

void combat_clear_state() {
    free_list();
    g_round = 0;
    g_start = nullptr;
    g_current = nullptr;
    combat_flags = COMBAT_PLAYER_MAY_ACT;
    combat_free_move = 0;
    g_knocked_out_by = nullptr;
    combat_pending_animations = 0;
    g_kill_experience = 0;
    g_ended_by_load = false;
    if (obj_dude != nullptr) {
        obj_dude->data.critter.ap = stat_value(obj_dude, STAT_MAX_ACTION_POINTS);
    }
}

void combat_shutdown() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages = MessageList{};
    g_messages_loaded = false;
}

MessageList* combat_message_list() { return &g_messages; }

bool combat_is_running() { return (combat_flags & COMBAT_RUNNING) != 0; }

Object* combat_current_combatant() { return combat_is_running() ? g_current : nullptr; }

CombatStart* combat_start_record() { return combat_is_running() ? g_start : nullptr; }

int combat_find_combat_id(int start, int id, Object** objects, int count) {
    if (objects == nullptr) return count;
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        if (objects[i] != nullptr && objects[i]->cid == id) return i;
    }
    return count;
}

int combat_active_count() { return g_active; }
int combat_waiting_count() { return g_waiting; }
int combat_total_count() { return g_total; }
Object* combat_combatant(int index) {
    return index >= 0 && index < g_total ? g_list[index] : nullptr;
}
int combat_round() { return g_round; }

// ------------------------------------------------------------ slots

Object* combat_slot_move_away(Object* critter) {
    CombatantSlot* slot = slot_of(critter);
    return slot != nullptr ? slot->move_away : nullptr;
}

int combat_slot_set_move_away(Object* critter, Object* object) {
    CombatantSlot* slot = slot_of(critter);
    if (slot == nullptr || object == critter) return -1;
    slot->move_away = object;
    return 0;
}

Object* combat_slot_last_target(Object* critter) {
    CombatantSlot* slot = slot_of(critter);
    return slot != nullptr ? slot->last_target : nullptr;
}

int combat_set_last_target(Object* critter, Object* target) {
    CombatantSlot* slot = slot_of(critter);
    if (slot == nullptr || target == critter) return -1;
    slot->last_target = target != nullptr && critter_is_slain(target) ? nullptr : target;
    return 0;
}

Object* combat_slot_item_target(Object* critter) {
    CombatantSlot* slot = slot_of(critter);
    return slot != nullptr ? slot->item_target : nullptr;
}

int combat_slot_set_item_target(Object* critter, Object* item) {
    CombatantSlot* slot = slot_of(critter);
    if (slot == nullptr) return -1;
    slot->item_target = item;
    return 0;
}

int combat_slot_round_value(Object* critter) {
    CombatantSlot* slot = slot_of(critter);
    return slot != nullptr ? slot->round_value : 0;
}

int combat_slot_set_round_value(Object* critter, int value) {
    CombatantSlot* slot = slot_of(critter);
    if (slot == nullptr) return -1;
    slot->round_value = value;
    return 0;
}

// ------------------------------------------------------------ the fight

int combat_sequence_compare(Object* a, Object* b) {
    const int sa = stat_value(a, STAT_SEQUENCE);
    const int sb = stat_value(b, STAT_SEQUENCE);
    if (sa != sb) return sa > sb ? -1 : 1;
    const int la = stat_value(a, STAT_LUCK);
    const int lb = stat_value(b, STAT_LUCK);
    if (la != lb) return la > lb ? -1 : 1;
    return 0;
}

bool combat_is_over() {
    if (g_active <= 1) return true;
    bool player_active = false;
    for (int i = 0; i < g_active; ++i) player_active = player_active || g_list[i] == obj_dude;
    if (!player_active) return true;
    const int team = obj_dude->data.critter.team;
    for (int i = 0; i < g_active; ++i) {
        const ObjectCritterData& data = g_list[i]->data.critter;
        if (data.team != team) return false;
        if (data.who_hit_me != nullptr && data.who_hit_me->data.critter.team == team) return false;
    }
    return true;
}

// ------------------------------------------------------------ critters

void combat_remove_critter(Object* critter) {
    if (critter == nullptr || !combat_is_running()) return;
    const int at = index_of(critter);
    if (at == -1) return;
    for (int i = at; i < g_total - 1; ++i) g_list[i] = g_list[i + 1];
    g_list[g_total - 1] = critter;
    --g_total;
    if (at < g_active) {
        --g_active;
    } else if (at < g_active + g_waiting) {
        --g_waiting;
    }
    critter->cid = -1;
    critter->data.critter.ap = 0;
    obj_outline_clear(critter, nullptr);
    critter->data.critter.who_hit_me = nullptr;
    ai_forget_critter(critter);
}

void combat_clear_results(Object* critter) {
    if (critter == nullptr) return;
    critter->data.critter.results = 0;
    critter->data.critter.damage_last_turn = 0;
}

void combat_stand_up(Object* critter) {
    if (critter == nullptr) return;
    const int cost = critter == obj_dude && perk_get_rank(obj_dude, kPerkQuickRecovery) > 0 ? 1 : 3;
    ObjectCritterData& data = critter->data.critter;
    data.ap = std::max(0, data.ap - cost);
    if (critter == obj_dude) intface_update_move_points(data.ap, combat_free_move);
    anim_get_up(critter);
    combat_wait_for_animations();
}

void combat_wait_for_animations() {
    while (combat_pending_animations > 0) input_pump();
}

void combat_kill_with_message(Object* critter, const char* text) {
    if (critter == nullptr || critter == obj_dude) return;
    if (text != nullptr) display_print(text);
    if (critter->sid != -1) exec_script_proc(critter->sid, kProcDestroy);
    critter_kill(critter, -1, true);
}

void combat_award_experience(int amount) {
    if (amount <= 0 || obj_dude == nullptr || critter_is_slain(obj_dude)) return;
    stat_pc_exp_gain(amount);
    MessageListItem item{};
    item.number = 621;
    if (!message_search(&proto_main_message_list, &item)) return;
    const char* format = item.text;
    MessageListItem flavour{};
    flavour.number = 622 + roll_range(0, 3);
    if (stat_value(obj_dude, STAT_CURRENT_HIT_POINTS) == stat_value(obj_dude, STAT_MAX_HIT_POINTS) &&
        roll_range(0, 100) > 65) {
        flavour.number = 626;
    }
    const char* flavour_text = message_search(&proto_main_message_list, &flavour) ? flavour.text : "";
    char line[260];
    message_format(line, sizeof(line), format, flavour_text, amount);
    display_print(line);
}

void combat_add_kill_experience(int amount) {
    if (amount > 0 && g_kill_experience <= INT32_MAX - amount) g_kill_experience += amount;
}

void combat_set_knocked_out_by(Object* critter) { g_knocked_out_by = critter; }

int combat_get_knockout_team() {
    if (g_knocked_out_by == nullptr || obj_dude == nullptr || critter_is_slain(obj_dude)) return -1;
    return g_knocked_out_by->data.critter.team;
}

// ------------------------------------------------------------ saves

int combat_save(File* file) {
    if (db_write_int(file, combat_flags) == -1) return -1;
    if (!combat_is_running()) return 0;
    if (g_list == nullptr || g_slots.empty()) return -1;
    const int32_t words[] = {combat_pending_animations, combat_free_move, g_kill_experience,
                             g_active, g_waiting, g_total, obj_dude->cid};
    for (int32_t word : words) {
        if (db_write_int(file, word) == -1) return -1;
    }
    for (int i = 0; i < g_total; ++i) {
        if (db_write_int(file, g_list[i]->cid) == -1) return -1;
    }
    auto id_of = [](Object* object) { return object != nullptr ? object->id : -1; };
    for (int i = 0; i < g_total; ++i) {
        CombatantSlot* slot = slot_of(g_list[i]);
        const CombatantSlot empty{};
        if (slot == nullptr) slot = const_cast<CombatantSlot*>(&empty);
        const int32_t slot_words[] = {id_of(slot->move_away), id_of(slot->last_target),
                                      id_of(slot->item_target), slot->round_value};
        for (int32_t word : slot_words) {
            if (db_write_int(file, word) == -1) return -1;
        }
    }
    return 0;
}
