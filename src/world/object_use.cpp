// Using objects and items.
#include "world/object_use.h"

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_drug.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven_screen.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "world/door.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

namespace {

// Bounds each formatted line. message_format is given the size of the buffer, so longer names need
// no other change here.
constexpr int kLineSize = 260;

constexpr Pid kPidFlare = 79;
constexpr Pid kPidFlareLit = 205;
// Queue delays are in tenths of a second, as arm_explosive's conversion shows, so 72000 ticks are
// 7200 seconds, or two hours.
constexpr int kFlareBurnTicks = 72000;
constexpr int kFlareLightRadius = 8;
constexpr int kFlareLightIntensity = 0x10000;

constexpr int kPerkAvidReader = 81;
constexpr int kStatIntelligence = 4;

// Misc message of a jammed lock.
constexpr int kMiscJammed = 2001;

// A book raises one skill. The message is the proto.msg number shown after reading when at least
// one rank was gained.
struct Book {
    Pid pid;
    int skill;
    int message;
};
// Pids must stay unique, because obj_use_book searches the whole table and a later duplicate would
// win.
constexpr Book kBooks[] = {
    {73, 12, 802}, {76, 13, 803}, {80, 6, 804}, {86, 17, 806}, {102, 0, 805},
};

constexpr Pid kPidFuelSmall = 38;
constexpr Pid kPidFuelLarge = 39;
constexpr int kCarFuelCapacity = 80000;

struct Healer {
    Pid pid;
    int skill;
    int bonus;
    int used_up_message;
};
// Two items can share a skill and differ only in bonus: 47 and 408 both apply skill 6, with 20 and
// 40. The last number is printed when the item is spent.
constexpr Healer kHealers[] = {
    {47, 6, 20, 901},
    {91, 7, 20, 900},
    {408, 6, 40, 911},
    {409, 7, 40, 910},
};

// The player's hands on the interface bar after an item left one: without a
// like item to take its place the emptied hand (both when it was in neither)
// has no action.
void refresh_hands(int32_t hands, bool replaced) {
    // The current states are read first so that a hand not affected by the use is written back
    // unchanged.
    int left = 0;
    int right = 0;
    intface_get_item_states(&left, &right);
    if (!replaced) {
        // With the left-hand flag set, only left becomes -1. With only the right-hand flag set,
        // only right does. With neither flag, both do.
        if ((hands & OBJECT_IN_LEFT_HAND) != 0) {
            left = -1;
        } else {
            right = -1;
            if ((hands & OBJECT_IN_RIGHT_HAND) == 0) left = -1;
        }
    }
    intface_update_items(0, left, right);
}

// The text of a proto.msg message; null when it is missing.
const char* proto_text(int number) {
    // The item serves as the search key. The caller gets the text pointer that the search stored
    // in it, so null has to be checked before formatting.
    MessageListItem item{};
    item.number = number;
    if (!message_search(&proto_main_message_list, &item)) return nullptr;
    return item.text;
}

void print_proto(int number) {
    const char* text = proto_text(number);
    if (text != nullptr) display_print(text);
}

bool in_combat() {
    return (combat_flags & COMBAT_RUNNING) != 0;
}

// Stairs and ladders: a map change, or a move on this map. False when there
// is no destination or the move failed.
bool climb(Object* user, Object* target, int scenery_type) {
    const int32_t map = target->data.stairs.destination_map;
    const int32_t destination = target->data.stairs.destination_built_tile;
    if (destination == -1) return false;
    // The destination packs three values: bits 29 to 31 hold the elevation, bits 26 to 28 the
    // rotation and the low 26 bits the tile. For example, 0x24003039 gives elevation 1, rotation 1
    // and tile 12345. The value -1 was ruled out above, since it means no destination rather than
    // a packed position.
    const auto word = static_cast<uint32_t>(destination);
    const int elevation = static_cast<int>((word >> 29) & 0x7);
    const int rotation = static_cast<int>((word >> 26) & 0x7);
    const int tile = static_cast<int>(word & 0x3FFFFFF);
    // Stairs take any map below 1 as this map, while ladders do so only for 0. A map of -1
    // therefore moves the user locally on stairs but requests a transition on a ladder.
    const bool other_map = scenery_type == kSceneryStairs ? map >= 1 : map != 0;
    if (other_map) {
        // The map change is only requested here, and it counts as success at once. The user is not
        // consulted, so a null user is accepted on this path.
        const MapTransition transition{map, elevation, tile, rotation};
        map_request_transition(&transition);
        wmMapSetEntranceState(map, elevation, 1);
        return true;
    }
    // A move on the same map needs a user and ignores the packed rotation. A failure returns
    // false, which makes obj_use go on to its "no use" message.
    if (user == nullptr || obj_move_to_tile(user, tile, elevation, nullptr) != 0) return false;
    tile_redraw_all();
    return true;
}

}  // namespace

int obj_use(Object* user, Object* target) {
    // Only scenery is handled. Anything else is an error for the player but a harmless 0 for other
    // critters.
    if (target == nullptr || obj_art_type(target) != kArtScenery) return user == obj_dude ? -1 : 0;
    Proto* proto = nullptr;
    if (proto_ptr(target->pid, &proto) == -1) return -1;
    const int type = proto->scenery.type;
    // Doors leave before the script call below, so obj_use_door is responsible for everything that
    // happens to a door.
    if (type == kSceneryDoor) return obj_use_door(user, target);

    const int script = obj_run_script_proc(target, kProcUse, user, target);
    if (script == -1) return -1;
    // The script has overridden the built-in behaviour. Map scripts still get their update, as
    // after a built-in use.
    if (script == 1) {
        scr_exec_map_update();
        return 0;
    }
    // The order matters: climb is tried only for these three types, and a false result is not an
    // error but falls through to the message below.
    if ((type == kSceneryStairs || type == kSceneryLadderUp || type == kSceneryLadderDown) &&
        climb(user, target, type)) {
        scr_exec_map_update();
        return 0;
    }
    if (user == obj_dude) {
        const char* format = proto_text(480);
        if (format == nullptr) return -1;
        char line[kLineSize];
        message_format(line, sizeof(line), format, obj_display_name(target));
        display_print(line);
    }
    scr_exec_map_update();
    return 0;
}

// The result feeds obj_use_item directly. There -1 means "not a book, try the next handler", while
// 0 and 1 end the use.
int obj_use_book(Object* item) {
    if (item == nullptr) return -1;
    const Book* book = nullptr;
    for (const Book& b : kBooks) {
        if (b.pid == item->pid) book = &b;
    }
    if (book == nullptr) return -1;
    // Returning 0 rather than -1 ends the use with the message shown and the book kept.
    if (in_combat()) {
        print_proto(902);
        return 0;
    }
    // One rank is given per ten points missing from 100, rounded down. Skill 45 gives (100 - 45) /
    // 10 = 5 ranks, and the perk makes that 5 * 150 / 100 = 7. Skill 95 gives 0, and a skill above
    // 100 never adds ranks because the loop does not run for a negative count.
    int ranks = (100 - skill_value(obj_dude, book->skill)) / 10;
    if (perk_get_rank(obj_dude, kPerkAvidReader) != 0) ranks = ranks * 150 / 100;
    int closing = book->message;
    // Nothing was learned, so text 801 replaces the book's own. The book is still used up and the
    // time still passes.
    if (ranks <= 0) closing = 801;
    for (int i = 0; i < ranks; ++i) skill_rank_add_free(obj_dude, book->skill);

    // The screen is black while the clock advances and the map scripts catch up, and it is faded
    // back in only afterwards.
    palette_fade(palette_black());
    // Reading takes 11 hours less one for each point of the stat: 5 gives 39600 - 18000 = 21600
    // seconds, or 6 hours, and 10 gives 1 hour.
    scr_time_add_seconds(39600 - 3600 * stat_value(obj_dude, kStatIntelligence));
    scr_exec_map_update();
    const uint8_t* palette = color_loaded_palette();
    if (palette != nullptr) palette_fade(palette);
    print_proto(800);
    print_proto(closing);
    return 1;
}

int obj_use_flare(Object* user, Object* item) {
    if (item == nullptr || item->pid != kPidFlare) return -1;
    // The queued flag keeps a flare from getting a second burn-out event. The pid changes together
    // with the light, so a later use of the same flare fails the pid test above and returns -1.
    if ((item->flags & OBJECT_QUEUED) == 0) {
        item->pid = kPidFlareLit;
        obj_set_light_params(item, kFlareLightRadius, kFlareLightIntensity, nullptr);
        queue_add(kFlareBurnTicks, item, nullptr, EVENT_TYPE_FLARE);
    }
    if (user == obj_dude) print_proto(588);
    return 0;
}

namespace {

// Items whose use always spends one of them. A script is optional, and only its failure to run
// prevents the item from being used up.
constexpr Pid kConsumables[] = {331, 431, 444, 499, 516, 523};
constexpr Pid kPidExplosiveA = 51;
constexpr Pid kPidExplosiveB = 85;
constexpr Pid kPidArmedExplosiveA = 206;
constexpr Pid kPidArmedExplosiveB = 209;
constexpr int kSkillTraps = 11;

// The armed pids belong here too, so that using an explosive that is already ticking reaches
// arm_explosive and gets its message.
bool is_explosive(Pid pid) {
    return pid == kPidExplosiveA || pid == kPidExplosiveB || pid == kPidArmedExplosiveA ||
           pid == kPidArmedExplosiveB;
}

// Arms an explosive with the timer the player sets; 2 (put down) whether or
// not a timer was set.
int arm_explosive(Object* item) {
    // An explosive with a pending event gets no second timer, but it is still put down.
    if ((item->flags & OBJECT_QUEUED) != 0) {
        print_proto(590);
        return 2;
    }
    const int seconds = inven_set_timer(item);
    // A timer of -1 means none was set. The pid stays unarmed, so putting the item down later
    // raises no alarm.
    if (seconds == -1) return 2;
    print_proto(589);
    // The armed pid is also what obj_use_item_in_hand looks for when it decides whether bystanders
    // should react.
    if (item->pid == kPidExplosiveA) item->pid = kPidArmedExplosiveA;
    if (item->pid == kPidExplosiveB) item->pid = kPidArmedExplosiveB;
    // Ten ticks make a second, so 30 seconds become 300 ticks. With the perk no roll is made and
    // that delay stands. Otherwise roll 0 queues the failure event with delay 0, roll 1 queues it
    // at half time, here 150 ticks, and higher rolls keep the normal event and the full delay.
    int delay = seconds * 10;
    int type = EVENT_TYPE_EXPLOSION;
    if (perk_get_rank(obj_dude, kPerkBlastCraft) == 0) {
        const int roll = skill_roll_check(obj_dude, kSkillTraps, 0, nullptr);
        if (roll == 0) {
            delay = 0;
            type = EVENT_TYPE_EXPLOSION_FAILURE;
        } else if (roll == 1) {
            delay /= 2;
            type = EVENT_TYPE_EXPLOSION_FAILURE;
        }
    }
    queue_add(delay, item, nullptr, type);
    return 2;
}

// Everybody an explosion at the player's hex would reach, not of the
// player's team, who notices it turns on the player; outside combat the
// first of them starts a fight.
void alarm_around_player() {
    if (obj_dude == nullptr) return;
    // This attack record is scratch space: the explosion computation fills its list of extras, and
    // only that list is read afterwards.
    AttackRecord attack{};
    combat_attack_init(&attack, obj_dude, nullptr, 4, 3);
    attack.target_tile = obj_dude->tile;
    attack.attacker_flags = 0x100;
    compute_explosion_on_extras(&attack, 1, 0, 1);
    Object* first = nullptr;
    for (int n = 0; n < attack.extras_count && n < kAttackExtrasMax; ++n) {
        Object* critter = attack.extras[n];
        if (critter == nullptr || critter == obj_dude) continue;
        if (critter->data.critter.team == obj_dude->data.critter.team) continue;
        // A roll below 2 means the critter did not notice, and it is left as it was.
        if (stat_roll_check(critter, 1, 0, nullptr) < 2) continue;
        critter_set_enemy(critter, obj_dude);
        // Every critter that noticed becomes an enemy, but a combat request names just one
        // attacker, so the first is remembered.
        if (first == nullptr) first = critter;
    }
    if (first != nullptr && !in_combat()) {
        CombatStart start{};
        start.attacker = first;
        start.defender = obj_dude;
        start.min_damage = 0;
        start.max_damage = 99999;
        scr_request_combat(&start);
    }
}

}  // namespace

// Handlers are tried from the most specific to the most general, and the first that accepts the
// item decides the result. An item with a script never reaches the built-in explosive or device
// code, whereas books, unlit flares and the listed consumables are recognised before that test.
int obj_use_item(Object* user, Object* item) {
    if (item == nullptr) return -1;
    const int kind = item_kind_of(item);
    // Drugs are refused without a message, because they need a target and are handled by
    // obj_use_item_on_default.
    if (kind == kItemDrug) return -1;
    if (kind != kItemWeapon && kind != kItemMisc) {
        print_proto(582);
        return -1;
    }
    const int book = obj_use_book(item);
    if (book != -1) return book;
    if (obj_use_flare(user, item) == 0) return 0;
    for (Pid pid : kConsumables) {
        if (item->pid != pid) continue;
        if (item->sid != -1 && obj_run_script_proc(item, kProcUse, obj_dude, item) == -1) return -1;
        return 1;
    }
    if (item->sid != -1) {
        if (obj_run_script_proc(item, kProcUse, obj_dude, item) == -1) return -1;
        return 0;
    }
    if (is_explosive(item->pid)) return arm_explosive(item);
    // A device that cannot be used falls through to the same refusal as an item with no use at
    // all.
    if (item_uses_charges(item) && item_use_device(user, item) == 0) return 0;
    print_proto(582);
    return -1;
}

int obj_use_item_in_hand(Object* user, Object* item) {
    int result = obj_use_item(user, item);
    if (result == 1 || result == 2) {
        // The holder is looked up before the item is removed, since its position is needed
        // afterwards to put the item down.
        Object* holder = obj_outermost_owner(item);
        if (holder != nullptr) {
            // The hand flags are saved before the removal, because both the replacement and the
            // interface bar depend on the hand the item was in.
            const int32_t hands = item->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
            if (item_remove_count(holder, item, 1) == 0) {
                Object* replacement = item_split_one_flagged(holder, item, hands);
                if (holder == obj_dude) refresh_hands(hands, replacement != nullptr);
            }
        }
        // A used-up item is destroyed even without a holder. Putting one down needs the holder's
        // tile, so without a holder nothing is placed.
        if (result == 1) {
            obj_remove_and_destroy(item);
        } else if (holder != nullptr) {
            Rect rect{};
            if (obj_place_on_tile(item, holder->tile, holder->elevation, &rect) == 0) {
                tile_redraw_rect(&rect, item->elevation);
            }
            // This test runs after the item has been placed. It passes for an explosive armed just
            // now and for one that was already ticking, but not when the timer was cancelled.
            if (item->pid == kPidArmedExplosiveA || item->pid == kPidArmedExplosiveB) alarm_around_player();
        }
        // The item has been dealt with, so callers must not see 1 or 2 and handle it again.
        result = 0;
    }
    scr_exec_map_update();
    return result;
}

int obj_use_skill_on(Object* critter, Object* target, int skill) {
    if (target == nullptr) return -1;
    Proto* proto = nullptr;
    // If the prototype cannot be had, the jam test is skipped and the skill is still tried.
    if (proto_ptr(target->pid, &proto) != -1) {
        const int kind = pid_kind(target->pid);
        // Containers and doors keep the jammed bit in different fields, so the prototype type must
        // be known before either is read.
        const bool jammed =
            (kind == kProtoItem && proto->item.type == kItemContainer &&
             (target->data.item.updated_flags & kLockJammed) != 0) ||
            (kind == kProtoScenery && proto->scenery.type == kSceneryDoor &&
             (target->data.door.open_flags & kLockJammed) != 0);
        if (jammed) {
            if (critter == obj_dude) {
                MessageListItem message{};
                message.number = kMiscJammed;
                if (message_search(&misc_message_list, &message)) display_print(message.text);
            }
            return -1;
        }
    }
    if (target->sid != -1) {
        // The skill number has to be stored before the script runs, since the procedure call
        // itself does not carry it.
        scr_set_action_num(target->sid, skill);
        const int script = obj_run_script_proc(target, kProcUseSkillOn, critter, target);
        if (script == -1) return -1;
        if (script == 1) return 0;
    }
    // The outcome of the skill is not passed on: 0 means that the attempt was made, not that it
    // succeeded.
    skill_apply_on(critter, target, skill, 0);
    return 0;
}

int obj_use_item_on(Object* user, Object* target, Object* item) {
    if (item == nullptr) return -1;
    // Healing items are handled before any script, so neither the item's script nor the target's
    // sees them.
    for (const Healer& healer : kHealers) {
        if (healer.pid != item->pid) continue;
        if (in_combat()) {
            if (user == obj_dude) print_proto(902);
            return -1;
        }
        // A nonzero result keeps the item and skips the wear roll. After a zero result, only a
        // roll of 1 in the range 1 to 10 uses the item up.
        if (skill_apply_on(user, target, healer.skill, healer.bonus) != 0) return 0;
        if (roll_range(1, 10) != 1) return 0;
        if (user == obj_dude) print_proto(healer.used_up_message);
        return 1;
    }

    // Without a script on the item, the target's script decides, and its return value goes
    // straight to the caller. A value of 1 makes obj_use_item_on_consume destroy the item.
    if (item->sid == -1) {
        if (target != nullptr && target->sid != -1) {
            int32_t value = 0;
            const int script = obj_run_script_proc(target, kProcUseObjOn, user, item, &value);
            if (script == -1) return -1;
            if (script == 1) return value;
        }
    } else {
        int32_t value = 0;
        if (obj_run_script_proc(item, kProcUseObjOn, user, target, &value) == -1) return -1;
        // The item's script goes first, and any nonzero value it returns is final. On 0 the
        // target's script is asked, but it can only stop the built-in use, with result 0.
        if (value != 0) return value;
        if (target != nullptr && target->sid != -1) {
            const int script = obj_run_script_proc(target, kProcUseObjOn, user, item);
            if (script == -1) return -1;
            if (script == 1) return 0;
        }
    }
    return obj_use_item_on_default(user, target, item);
}

int obj_use_item_on_default(Object* user, Object* target, Object* item) {
    if (item == nullptr) return -1;
    const int kind = item_kind_of(item);
    if (kind == kItemDrug) {
        if (target == nullptr || pid_kind(target->pid) != kProtoCritter) {
            if (user == obj_dude) print_proto(582);
            return -1;
        }
        // Drugs have no effect on the dead. The refusal is picked at random from the texts
        // starting at 583.
        if (critter_is_slain(target)) {
            print_proto(583 + roll_range(0, 3));
            return -1;
        }
        const int result = item_use_drug(target, item);
        if (user == obj_dude && target != obj_dude) {
            const char* format = proto_text(581);
            if (format != nullptr) {
                char line[kLineSize];
                message_format(line, sizeof(line), format, obj_display_name(item), obj_display_name(target));
                display_print(line);
            }
        }
        // The player's hit points may have changed, so the interface bar is brought up to date.
        if (target == obj_dude) intface_update_hit_points(1);
        return result;
    }
    if (kind == kItemAmmo) {
        if (item->pid != kPidFuelSmall && item->pid != kPidFuelLarge) {
            print_proto(582);
            return -1;
        }
        if (wmCarFuel() >= kCarFuelCapacity) {
            print_proto(596);
            return 1;
        }
        const int capacity = item_ammo_capacity(item);
        // The capacity is the divisor below, so zero or less is refused first.
        if (capacity <= 0) {
            print_proto(582);
            return -1;
        }
        // A full load of the small pid is worth 16000 and of the large one 40000, half of the
        // car's 80000. A partial load counts in proportion: 10 of 20 in the small one gives 16000
        // * 10 / 20 = 8000. The product is 64-bit, and multiplying before dividing keeps the
        // precision.
        const int64_t full = item->pid == kPidFuelSmall ? 16000 : 40000;
        const int64_t fuel = full * item_ammo_count(item) / capacity;
        if (wmCarAddFuel(static_cast<int>(fuel)) == -1) {
            print_proto(582);
            return -1;
        }
        print_proto(595);
        return 1;
    }
    if ((kind == kItemWeapon || kind == kItemMisc) && obj_use_flare(user, item) == 0) return 0;
    print_proto(582);
    return -1;
}

int obj_use_item_on_consume(Object* user, Object* target, Object* item) {
    int result = obj_use_item_on(user, target, item);
    if (result == 1) {
        // The flags are read while the user still holds the item, as in obj_use_item_in_hand. A
        // null user skips the inventory step, but the item is destroyed all the same.
        const int32_t hands = item->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
        if (user != nullptr && item_remove_count(user, item, 1) == 0) {
            Object* replacement = item_split_one_flagged(user, item, hands);
            if (user == obj_dude) refresh_hands(hands, replacement != nullptr);
        }
        obj_remove_and_destroy(item);
        result = 0;
    }
    scr_exec_map_update();
    return result;
}
