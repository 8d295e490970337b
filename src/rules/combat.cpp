#include "rules/combat.h"

#include "rules/attack_flow.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/sound/sound.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "rules/action.h"
#include "rules/attack.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

int32_t combat_flags = COMBAT_PLAYER_MAY_ACT;
int32_t combat_free_move = 0;
int32_t combat_pending_animations = 0;

namespace {

constexpr int kPerkLongStride = 3;
constexpr int kPerkSpringUp = 102;
constexpr Pid kShapeShifterPid = 0x01000098;
// Combat ids read from a saved game stay below this.
constexpr int kLargestCombatId = 1 << 20;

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
// Set while a running combat is torn down for a saved game being loaded.
bool g_loading = false;
int g_elevation = 0;
int g_highlight = 2;

CombatantSlot* slot_of(Object* critter) {
    if (critter == nullptr || !combat_is_running()) return nullptr;
    const int id = critter->cid;
    if (id < 0 || id >= static_cast<int>(g_slots.size())) return nullptr;
    return &g_slots[id];
}

int read_highlight() {
    int value = 2;
    if (!config_get_int(&game_config, "preferences", "target_highlight", &value)) value = 2;
    return value;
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

// The same look with another art index (type, animation, weapon and
// direction kept).
Fid with_art_index(Fid fid, int index) {
    return static_cast<Fid>((static_cast<uint32_t>(fid) & ~0xFFFu) | static_cast<uint32_t>(index));
}

// One pass of a wait: the poll runs the animation ticker; a code that comes
// meanwhile is dropped (nobody reads input while animations play), so the
// idle wait can let the clock run.
void wait_pass() {
    input_get_event();
    input_idle_wait(kInputIdleFrameMs);
}

void wait_for_object_animation(Object* critter) {
    while (anim_busy(critter)) {
        wait_pass();
        if (QuitRequest != 0) break;
    }
}

// The shape-changing critter swaps its look between combat and peace.
void change_shape(int index) {
    if (g_loading) return;
    for (int i = 0; i < g_total; ++i) {
        Object* critter = g_list[i];
        if (critter->pid != kShapeShifterPid || critter_is_slain(critter)) continue;
        if (anim_begin(2) == -1) continue;
        anim_reg_animate(critter, 6, 0);
        anim_reg_set_fid(critter, with_art_index(critter->fid, index), -1);
        anim_end();
        wait_for_object_animation(critter);
    }
}

void set_script_context(Object* critter, int fixed_param) {
    if (critter->sid == -1) return;
    scr_set_source_target(critter->sid, nullptr, nullptr);
    scr_set_fixed_param(critter->sid, fixed_param);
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
    combat_attack_clear_pending();
    g_kill_experience = 0;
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

void combat_begin(Object* attacker) {
    combat_pending_animations = 0;
    anim_stop();
    task_remove(anim_idle_tick);
    g_elevation = map_elevation;
    if (combat_is_running()) return;

    g_round = 0;
    g_kill_experience = 0;
    free_list();
    Object** list = nullptr;
    const int count = obj_gather_of_type(-1, g_elevation, kArtCritters, &list);
    if (count < 0) return;
    g_list = list;
    g_total = g_waiting = count;
    g_active = 0;
    g_slots.assign(static_cast<size_t>(count), CombatantSlot{});
    for (int i = 0; i < count; ++i) {
        Object* critter = g_list[i];
        ObjectCritterData& data = critter->data.critter;
        data.combat_state &= 1;
        data.damage_last_turn = 0;
        data.who_hit_me = nullptr;
        data.who_hit_me_pending = -1;
        data.ap = 0;
        critter->cid = i;
        set_script_context(critter, 0);
    }
    combat_flags |= COMBAT_RUNNING;
    tile_redraw_all();
    game_ui_disable(1);
    gmouse_set_cursor(kCursorWait);
    g_knocked_out_by = nullptr;
    combat_ready_state(attacker);
    ai_apply_encounter_fight(g_list, g_total);
    intface_begin_combat_panel(1);
    gmouse_enable_scrolling();
    change_shape(100);
}

// ------------------------------------------------------------ rounds

namespace {

void swap_entries(int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= g_total || b >= g_total) return;
    std::swap(g_list[a], g_list[b]);
}

int action_points_of(Object* critter) {
    int points = stat_value(critter, STAT_MAX_ACTION_POINTS);
    if (g_start != nullptr) points += g_start->ap_bonus;
    return std::max(points, 0);
}

void print_combat_message(int number) {
    MessageListItem item{};
    item.number = number;
    if (message_search(&g_messages, &item)) display_print(item.text);
}

// Whether a critter would keep fighting the player: of another team, or
// hit by one of its own.
bool stands_against_player(Object* critter) {
    if (critter == obj_dude) return false;
    const ObjectCritterData& data = critter->data.critter;
    if (data.team != obj_dude->data.critter.team) return true;
    return data.who_hit_me != nullptr && critter_is_critter(data.who_hit_me) &&
           data.who_hit_me->data.critter.team == data.team;
}

// Enter in the player's turn: combat ends unless someone objects.
void player_asks_to_end() {
    if (obj_dude->elevation != g_elevation) {
        combat_flags |= COMBAT_PLAYER_ASKED_END;
        ai_forget_encounter_pair();
        return;
    }
    for (int i = 0; i < g_active + g_waiting; ++i) {
        Object* critter = g_list[i];
        if (!stands_against_player(critter)) continue;
        const bool objects = i < g_active ? !ai_agrees_to_end_combat(critter) : ai_wants_to_join(critter);
        if (objects) {
            print_combat_message(103);
            return;
        }
    }
    combat_flags |= COMBAT_PLAYER_ASKED_END;
    ai_forget_encounter_pair();
}

// An outline's change shown on the map.
void show_own_outline(Object* critter, bool show) {
    Rect rect;
    const int changed = show ? obj_outline_show(critter, &rect) : obj_outline_hide(critter, &rect);
    if (changed == 0) tile_redraw_rect(&rect, critter->elevation);
}

// The player's turn is over (or combat ends in it): the interface rests.
void player_turn_wrap_up() {
    game_ui_disable(1);
    gmouse_set_cursor(kCursorWait);
    intface_combat_lights_other();
    combat_hide_outlines();
    intface_update_move_points(-1, -1);
    intface_update_ac(0);
}

// The turn's steps after its start; free move points end with it.
int turn_steps(Object* critter, int resume) {
    ObjectCritterData& data = critter->data.critter;
    if ((data.results & (DAM_LOSE_TURN | DAM_KNOCKED_OUT | DAM_DEAD)) != 0) {
        data.results &= ~DAM_LOSE_TURN;
        return 0;
    }
    if (critter == obj_dude) {
        kb_reset_state();
        intface_update_ac(0);
        combat_free_move = 2 * perk_get_rank(obj_dude, kPerkLongStride);
        intface_update_move_points(data.ap, combat_free_move);
    } else {
        soundContinueAll();
    }
    bool overridden = false;
    if (critter->sid != -1) {
        set_script_context(critter, 4);
        exec_script_proc(critter->sid, kProcCombat);
        if (QuitRequest == 1) return -1;
        ScriptRecord* record = nullptr;
        overridden = scr_ptr(critter->sid, &record) != -1 && record != nullptr && record->overrides != 0;
    }
    if (!overridden) {
        if (resume == 0 && critter_is_down(critter)) combat_stand_up(critter);
        if (critter == obj_dude) {
            game_ui_enable();
            gmouse_refresh_hover();
            if (g_start != nullptr) combat_player_attack(g_start->defender);
            if (resume == 0) combat_flags |= COMBAT_PLAYER_MAY_ACT;
            intface_combat_lights_player();
            for (int i = 0; i < g_total; ++i) combat_outline_critter(g_list[i], false);
            if (g_highlight != 0) combat_show_outlines();
            if (combat_player_turn() == -1) {
                player_turn_wrap_up();
                obj_dude->data.critter.damage_last_turn = 0;
                return -1;
            }
        } else {
            show_own_outline(critter, true);
            combat_ai_turn(critter, g_start != nullptr ? g_start->defender : nullptr);
        }
    }
    combat_wait_for_animations();
    if (critter == obj_dude) {
        player_turn_wrap_up();
    } else {
        show_own_outline(critter, false);
    }
    return 0;
}

}  // namespace

int combat_turn(Object* critter, int resume) {
    if (critter == nullptr) return 0;
    g_current = critter;
    combat_attack_init(attack_main_record(), critter, nullptr, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    const int result = turn_steps(critter, resume);
    combat_free_move = 0;
    if (result == -1) return -1;
    if (critter_is_slain(obj_dude)) return -1;
    if (critter == obj_dude && obj_dude->elevation != g_elevation) return -1;
    return 0;
}

int combat_player_turn() {
    while ((combat_flags & COMBAT_PLAYER_MAY_ACT) != 0 && (combat_flags & COMBAT_PLAYER_ASKED_END) == 0) {
        if ((obj_dude->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD | DAM_LOSE_TURN)) != 0) break;
        if (QuitRequest != 0 || g_ended_by_load) break;
        const int code = input_get_event();
        if (action_explosion_running()) combat_wait_for_animations();
        if (obj_dude->data.critter.ap <= 0 && combat_free_move <= 0) break;
        if (code == ' ') break;
        if (code == 13) {
            player_asks_to_end();
        } else {
            scr_process_combat_requests();
            game_handle_input(code, 1);
        }
        if (code == kInputNone) input_idle_wait(kInputIdleFrameMs);
    }
    const bool quit = QuitRequest != 0;
    if (QuitRequest == 1) QuitRequest = 0;
    if ((combat_flags & COMBAT_PLAYER_ASKED_END) != 0) {
        combat_flags &= ~COMBAT_PLAYER_ASKED_END;
        return -1;
    }
    if (quit || g_ended_by_load) return -1;
    scr_process_combat_requests();
    return 0;
}

void combat_add_late_joiners() {
    if (!combat_is_running()) return;
    ai_teammates_notice(obj_dude);
    for (int i = g_active; i < g_active + g_waiting; ++i) {
        Object* critter = g_list[i];
        if (!ai_wants_to_join(critter)) continue;
        critter->data.critter.combat_state = 0;
        swap_entries(i, g_active);
        ++g_active;
        --g_waiting;
        critter->data.critter.ap = critter == obj_dude ? 0 : action_points_of(critter);
        if (critter == obj_dude && g_start != nullptr) critter->data.critter.ap += g_start->ap_bonus;
        combat_turn(critter, 0);
        if (!combat_is_running()) return;
    }
}

int combat_run(CombatStart* start) {
    if (start != nullptr) {
        const bool attacker_here = start->attacker == nullptr || start->attacker->elevation == map_elevation;
        const bool defender_here = start->defender == nullptr || start->defender->elevation == map_elevation;
        if (!attacker_here && !defender_here) return -1;
    }
    // A teardown by a load belongs to the run it ended.
    g_ended_by_load = false;
    const bool resumed = combat_is_running();
    combat_begin(nullptr);
    if (!combat_is_running()) return -1;

    int first = 0;
    bool fresh_round = true;
    bool stop = false;
    if (resumed) {
        g_start = nullptr;
        if (combat_turn(obj_dude, 1) == -1) {
            stop = true;
        } else {
            const int at = index_of(obj_dude);
            first = at != -1 && at < g_active ? at + 1 : g_active;
            fresh_round = false;
        }
    } else {
        int front = 0;
        auto to_front = [&front](Object* critter) {
            const int at = critter != nullptr ? index_of(critter) : -1;
            if (at < front) return;  // absent or placed already
            swap_entries(at, front);
            ++front;
        };
        if (start != nullptr) {
            to_front(start->attacker);
            to_front(start->defender);
        }
        to_front(obj_dude);
        g_active = front;
        g_waiting = g_total - front;
        if (start != nullptr && start->attacker != nullptr && start->defender != nullptr) {
            critter_set_enemy(start->attacker, start->defender);
            critter_set_enemy(start->defender, start->attacker);
        }
        g_start = start;
    }

    while (!stop) {
        if (fresh_round) {
            for (int i = 0; i < g_active; ++i) {
                g_list[i]->data.critter.ap = action_points_of(g_list[i]);
                combat_slot_set_round_value(g_list[i], 0);
            }
        }
        for (int i = first; i < g_active; ++i) {
            const int result = combat_turn(g_list[i], 0);
            g_start = nullptr;
            if (result == -1 || g_knocked_out_by != nullptr || !combat_is_running()) {
                stop = true;
                break;
            }
        }
        if (stop) break;
        combat_add_late_joiners();
        if (!combat_is_running()) break;
        // The dead leave the active group for the back.
        for (int i = 0; i < g_active;) {
            if ((g_list[i]->data.critter.results & DAM_DEAD) == 0) {
                ++i;
                continue;
            }
            swap_entries(i, g_active - 1);
            swap_entries(g_active - 1, g_active + g_waiting - 1);
            --g_active;
        }
        // The knocked out and those leaving wait outside the fight.
        for (int i = 0; i < g_active;) {
            Object* critter = g_list[i];
            ObjectCritterData& data = critter->data.critter;
            if (critter == obj_dude || ((data.results & DAM_KNOCKED_OUT) == 0 && data.combat_state != AI_STATE_LEAVING)) {
                ++i;
                continue;
            }
            data.combat_state &= ~AI_STATE_AWARE;
            swap_entries(i, g_active - 1);
            --g_active;
            ++g_waiting;
        }
        std::stable_sort(g_list, g_list + g_active,
                         [](Object* a, Object* b) { return combat_sequence_compare(a, b) < 0; });
        scr_time_add_seconds(5);
        ++g_round;
        if (combat_is_over()) break;
        first = 0;
        fresh_round = true;
    }

    if (g_ended_by_load) {
        game_ui_enable();
        gmouse_set_mode(0);
    } else if (combat_is_running()) {
        gmouse_disable_scrolling();
        intface_end_combat_panel(1);
        gmouse_enable_scrolling();
        combat_end();
        scr_exec_map_update_scripts(kProcMapUpdate);
    }
    if (QuitRequest == 1) QuitRequest = 0;
    g_ended_by_load = false;
    return 0;
}

void combat_ready_state(Object* attacker) {
    for (int i = 0; i < g_total; ++i) combat_outline_critter(g_list[i], false);
    combat_attack_init(attack_main_record(), attacker, nullptr, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    g_current = attacker;
    ai_set_combatants(g_list, g_total);
    g_highlight = read_highlight();
}

void combat_end() {
    if (QuitRequest == 0) {
        for (int i = 0; i < g_active; ++i) {
            if (g_list[i] != obj_dude) ai_refill_weapon_ammo(g_list[i], 0);
        }
    }
    task_add(anim_idle_tick);
    for (int i = 0; i < g_total; ++i) {
        Object* critter = g_list[i];
        ObjectCritterData& data = critter->data.critter;
        if (i < g_active + g_waiting) {
            data.damage_last_turn = 0;
            data.combat_state = 0;
        }
        data.ap = 0;
        obj_outline_clear(critter, nullptr);
        data.who_hit_me = nullptr;
        data.who_hit_me_pending = -1;
        set_script_context(critter, 0);
        critter->cid = -1;
    }
    change_shape(99);
    tile_redraw_all();
    intface_update_items(0, -1, -1);
    obj_dude->data.critter.ap = stat_value(obj_dude, STAT_MAX_ACTION_POINTS);
    intface_update_move_points(0, 0);
    if (QuitRequest == 0) combat_award_experience(g_kill_experience);
    g_kill_experience = 0;
    combat_flags &= ~COMBAT_RUNNING;
    combat_flags |= COMBAT_PLAYER_MAY_ACT;
    free_list();
    ai_clear_combatants();
    g_current = nullptr;
    g_start = nullptr;
    game_ui_enable();
    gmouse_set_mode(0);
    intface_update_ac(0);
    // A player knocked down or out in the fight gets up now, unless someone
    // is recorded as having knocked him out.
    if (critter_is_down(obj_dude) && !critter_is_slain(obj_dude) && g_knocked_out_by == nullptr) {
        queue_remove_this(obj_dude, EVENT_TYPE_KNOCKOUT);
        critter_wake_event(obj_dude, nullptr);
    }
}

void combat_end_on_load() {
    g_loading = true;
    if (combat_is_running()) combat_end();
    g_loading = false;
    combat_flags = 0;
    g_ended_by_load = true;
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
    const int cost = critter == obj_dude && perk_get_rank(obj_dude, kPerkSpringUp) > 0 ? 1 : 3;
    ObjectCritterData& data = critter->data.critter;
    data.ap = std::max(0, data.ap - cost);
    if (critter == obj_dude) intface_update_move_points(data.ap, combat_free_move);
    anim_get_up(critter);
    combat_wait_for_animations();
}

void combat_wait_for_animations() {
    while (combat_pending_animations > 0) wait_pass();
}

void combat_kill_with_message(Object* critter, const char* text) {
    if (critter == nullptr || critter == obj_dude) return;
    if (text != nullptr) display_print(text);
    if (critter->sid != -1) exec_script_proc(critter->sid, kProcDestroy);
    critter_kill(critter, -1, true);
}

void combat_reapply_highlight() {
    const int value = read_highlight();
    if (value == g_highlight) return;
    g_highlight = value;
    if (!combat_is_running()) return;
    if (value != 0) {
        combat_show_outlines();
    } else {
        combat_hide_outlines();
    }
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

// ------------------------------------------------------------ outlines

void combat_outline_critter(Object* critter, bool show) {
    if (critter == nullptr || critter == obj_dude || critter_is_slain(critter)) return;
    const int kind = critter->outline & OUTLINE_KIND_MASK;
    if (combat_line_blocked(obj_dude, obj_dude->tile, critter->tile, critter, nullptr)) {
        if (kind != 32) {
            obj_outline_clear(critter, nullptr);
            int reach = 5 * stat_value(obj_dude, STAT_PERCEPTION);
            if ((critter->flags & 0x20000) != 0) reach /= 2;
            if (tile_hex_distance(obj_dude->tile, critter->tile) <= reach) {
                obj_outline_set(critter, 32, nullptr);
            }
        }
    } else if (kind != 1 && kind != 8) {
        obj_outline_clear(critter, nullptr);
        obj_outline_set(critter, critter->data.critter.team == obj_dude->data.critter.team ? 8 : 1,
                        nullptr);
    }
    if (show) {
        obj_outline_show(critter, nullptr);
    } else {
        obj_outline_hide(critter, nullptr);
    }
}

void combat_show_outlines() {
    if (read_highlight() == 0 || game_ui_is_disabled()) return;
    if (combat_is_running()) {
        for (int i = 0; i < g_total; ++i) combat_outline_critter(g_list[i], true);
        for (int i = 0; i < g_total; ++i) combat_outline_critter(g_list[i], true);
    } else {
        Object** list = nullptr;
        const int count = obj_gather_of_type(-1, map_elevation, kArtCritters, &list);
        for (int i = 0; i < count; ++i) {
            if (list[i] != obj_dude && !critter_is_slain(list[i])) {
                combat_outline_critter(list[i], true);
            }
        }
        if (count > 0) obj_free_gathered(list);
    }
    tile_redraw_all();
}

void combat_hide_outlines() {
    if (combat_is_running()) {
        for (int i = 0; i < g_total; ++i) obj_outline_hide(g_list[i], nullptr);
    } else {
        Object** list = nullptr;
        const int count = obj_gather_of_type(-1, map_elevation, kArtCritters, &list);
        for (int i = 0; i < count; ++i) obj_outline_clear(list[i], nullptr);
        if (count > 0) obj_free_gathered(list);
    }
    tile_redraw_all();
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

int combat_load(File* file) {
    int32_t flags = 0;
    if (db_read_int(file, &flags) == -1) return -1;
    free_list();
    combat_flags = flags;
    if (!combat_is_running()) {
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (pid_kind(obj->pid) != kProtoCritter) continue;
            if (obj->data.critter.who_hit_me == nullptr) obj->data.critter.who_hit_me_pending = -1;
        }
        return 0;
    }
    auto fail = [](const char* why) {
        debug_printf("\ncombat_load: %s\n", why);
        free_list();
        combat_flags &= ~COMBAT_RUNNING;
        return -1;
    };
    int32_t words[7];
    for (int32_t& word : words) {
        if (db_read_int(file, &word) == -1) return fail("short file");
    }
    const int32_t total = words[5];
    if (words[3] < 0 || words[4] < 0 || total < 0 || words[3] > total || words[4] > total - words[3]) {
        return fail("bad group sizes");
    }
    Object** gathered = nullptr;
    int count = obj_gather_of_type(-1, map_elevation, kArtCritters, &gathered);
    if (count < 0) count = 0;
    // Critters taken out of this combat carry no id.
    std::vector<Object*> critters;
    for (int i = 0; i < count; ++i) {
        if (gathered[i]->cid != -1) critters.push_back(gathered[i]);
    }
    if (static_cast<int>(critters.size()) != total) {
        if (count > 0) obj_free_gathered(gathered);
        return fail("combatant count differs");
    }
    // The player's id comes with this section.
    obj_dude->cid = words[6];
    std::vector<int32_t> ids(static_cast<size_t>(total));
    for (int32_t& id : ids) {
        if (db_read_int(file, &id) == -1) {
            if (count > 0) obj_free_gathered(gathered);
            return fail("short file");
        }
    }
    // The saved ids must name every gathered critter once, each id its own
    // (the player's id, read above, may not be another critter's).
    {
        std::vector<int32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            if (count > 0) obj_free_gathered(gathered);
            return fail("combat id repeated");
        }
    }
    std::vector<Object*> order(static_cast<size_t>(total), nullptr);
    std::vector<bool> used(critters.size(), false);
    int32_t largest = -1;
    bool player_found = false;
    for (int i = 0; i < total; ++i) {
        int found = -1;
        for (size_t k = 0; k < critters.size(); ++k) {
            if (!used[k] && critters[k]->cid == ids[i]) {
                found = static_cast<int>(k);
                break;
            }
        }
        if (found == -1 || ids[i] < 0 || ids[i] >= kLargestCombatId) {
            if (count > 0) obj_free_gathered(gathered);
            return fail("combat id missing");
        }
        used[found] = true;
        order[i] = critters[found];
        largest = std::max(largest, ids[i]);
        player_found = player_found || order[i] == obj_dude;
    }
    if (!player_found) {
        if (count > 0) obj_free_gathered(gathered);
        return fail("player is no combatant");
    }
    // The array keeps its allocation; entries are the saved order.
    for (int i = 0; i < total; ++i) gathered[i] = order[i];
    for (int i = total; i < count; ++i) gathered[i] = nullptr;
    g_list = count > 0 ? gathered : nullptr;
    g_total = total;
    g_active = words[3];
    g_waiting = words[4];
    g_slots.assign(static_cast<size_t>(largest + 1), CombatantSlot{});
    for (int i = 0; i < total; ++i) {
        int32_t slot_words[4];
        for (int32_t& word : slot_words) {
            if (db_read_int(file, &word) == -1) return fail("short file");
        }
        Object* links[3] = {nullptr, nullptr, nullptr};
        for (int k = 0; k < 3; ++k) {
            if (slot_words[k] == -1) continue;
            links[k] = obj_find_by_id(slot_words[k]);
            if (links[k] == nullptr) return fail("slot object missing");
        }
        g_slots[g_list[i]->cid] = CombatantSlot{links[0], links[1], links[2], slot_words[3]};
    }
    // Enemies stored as combat ids.
    for (int i = 0; i < total; ++i) {
        ObjectCritterData& data = g_list[i]->data.critter;
        if (data.who_hit_me == nullptr && data.who_hit_me_pending != -1) {
            const int at = combat_find_combat_id(0, data.who_hit_me_pending, g_list, total);
            data.who_hit_me = at < total ? g_list[at] : nullptr;
        }
        data.who_hit_me_pending = -1;
    }
    // No attack animation survives a load: a saved count would keep every
    // wait on attacks pumping forever.
    combat_pending_animations = 0;
    combat_free_move = words[1];
    g_kill_experience = words[2];
    combat_ready_state(obj_dude);
    return 0;
}
