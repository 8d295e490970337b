/*
 * Carries out the built-in behaviour of looking, examining, taking, dropping, placing and
 * destroying, plus the choice of script and the charge of action points. Looking, examining,
 * picking up and dropping first go through obj_run_script_proc, and its result decides whether the
 * built-in part still happens. Steps that change what the map shows collect the affected rectangle
 * and redraw it once the change is made. Displayed texts are looked up by number in the shared
 * proto message list, and the examine functions pass them to an output procedure that may be null.
 */
#include "world/object_action.h"

#include <cstdio>
#include <cstring>

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "platform/memory/debug.h"
#include "platform/video/rect.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "screens/worldmap_query.h"
#include "screens/inven.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object_draw.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/message.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

namespace {

// Size of the buffers for finished lines, terminator included, so a line holds at most 259
// characters.
constexpr int kLineSize = 260;

// The text of a proto.msg message; null when it is missing.
const char* proto_text(int number) {
    // The item carries the number in and the text out. Callers hold several of these texts at the
    // same time and free none of them.
    MessageListItem item{};
    item.number = number;
    if (!message_search(&proto_main_message_list, &item)) return nullptr;
    return item.text;
}

void redraw_rect(const Rect& rect, int elevation) {
    tile_redraw_rect(&rect, elevation);
}

// Art ids: the list line, animation code and direction field stay, the
// weapon code changes.
Fid fid_with_weapon(Fid fid, int index, int weapon) {
    // The list index sits in the low 12 bits, the weapon code in bits 12 to 15, the animation in
    // 16 to 23 and the direction in 28 to 30. For 0x2100B005 that is index 5, weapon 0xB,
    // animation 0 and direction 2.
    const int anim = (fid >> 16) & 0xFF;
    const int direction_field = (fid >> 28) & 0x7;
    return art_fid_make(kArtCritters, index, anim, weapon, direction_field);
}

// Makes a record of the type for the object with the scripts-list index.
int attach_script(Object* obj, int type, int index, bool new_id, int32_t* sid) {
    // The sid is written on failure too: callers find -1 there whichever step went wrong.
    if (scr_create(sid, type) == -1) {
        *sid = -1;
        return -1;
    }
    ScriptRecord* record = nullptr;
    if (scr_ptr(*sid, &record) == -1) {
        *sid = -1;
        return -1;
    }
    record->list_index = index;
    if (type == kScriptTypeSpatial) {
        // A spatial script belongs to a place, so the record keeps one: elevation in the top three
        // bits, tile number below. Elevation 2 and tile 20100 give 0x40004E84. The casts keep the
        // shift unsigned, since it can reach the sign bit.
        record->tile_word = static_cast<int32_t>((static_cast<uint32_t>(obj->elevation) << 29) |
                                                static_cast<uint32_t>(obj->tile));
        record->radius = 3;
    }
    // The id has to be settled before the record copies it as owner_id, otherwise script and
    // object would not match. An existing id is kept unless the caller asks for a new one.
    if (new_id || obj->id == -1) obj->id = new_obj_id();
    record->owner_id = obj->id;
    record->self = scr_obj_ref(obj);
    // Needs list_index's script number, as the count of local variables belongs to the script and
    // not to the object.
    scr_load_local_var_count(index, *sid);
    return 0;
}


constexpr Pid kPidCar = 0x20003F1;
constexpr int kGvarCarOwned = 18;
constexpr int kCarFuelCapacity = 80000;
constexpr int kPerkMeasuringLook = 0;

void emit(ObjOutputProc output, const char* text) {
    // A null output lets a caller run an examination without showing its texts.
    if (output != nullptr) output(text);
}

// A text of the player's examine lines; a missing one is logged.
const char* required_text(int number) {
    const char* text = proto_text(number);
    if (text == nullptr) debug_printf("\nError: Can't find msg num!");
    return text;
}

// Appends a text to a line (cut at the line's size).
void append(char* line, size_t size, const char* text) {
    const size_t used = std::strlen(line);
    // At least one character must fit beside the terminator. With a size of 260, a line of 259
    // characters is full and stays as it is.
    if (used + 1 >= size) return;
    std::snprintf(line + used, size - used, "%s", text);
}

// The player's line about a critter's health (and weapon with the detailed
// examine perk). False when a text is missing.
bool examine_critter(Object* target, bool dead, ObjOutputProc output) {
    const int hp = stat_value(target, STAT_CURRENT_HIT_POINTS);
    const int max_hp = stat_value(target, STAT_MAX_HIT_POINTS);
    const bool injured = critter_has_injury(target);
    char line[kLineSize];
    line[0] = '\0';
    // The plain wording serves the player looking at himself, a looker without the perk, and a
    // dead target even with the perk.
    if (target == obj_dude || perk_get_rank(obj_dude, kPerkMeasuringLook) == 0 || dead) {
        int level;
        // The order of these tests matters: zero or negative hit points are settled first, then a
        // full reading, and the check on max_hp keeps the division below from dividing by zero.
        if (dead || hp < 1) {
            level = 0;
        } else if (hp == max_hp) {
            level = 4;
        } else if (max_hp <= 0) {
            level = 5;  // no sensible reading
        } else {
            // Splits the range into thirds above level 0. With a maximum of 30, 1 point gives 0 +
            // 1 = 1, 10 points give 2 and 29 points give 3. Points above the maximum can go
            // further: 40 of 30 gives 5. The product is taken in 64 bits so that it cannot
            // overflow.
            level = static_cast<int>(static_cast<int64_t>(hp) * 3 / max_hp) + 1;
        }
        // Such a reading has no health word. The text goes to the debug log, the output gets no
        // line, and the result still counts as success.
        if (level > 4) {
            const char* text = required_text(550);
            if (text == nullptr) return false;
            debug_printf("%s", text);
            return true;
        }
        // Levels 0 to 4 map to messages 500 to 504.
        const char* health = required_text(500 + level);
        if (health == nullptr) return false;
        if (target == obj_dude) {
            const char* format = required_text(injured ? 518 : 520);
            if (format == nullptr) return false;
            message_format(line, sizeof(line), format, health);
        } else {
            // For others the line is built in two steps: the health word goes into a subject text
            // chosen by gender, and that result goes into the outer text.
            const char* format = required_text(injured ? 519 : 521);
            const char* subject = required_text(522 + stat_value(target, STAT_GENDER));
            if (format == nullptr || subject == nullptr) return false;
            char state[kLineSize];
            message_format(state, sizeof(state), subject, health);
            message_format(line, sizeof(line), format, state);
        }
    } else {
        const char* first =
            required_text(critter_body_type(target) != 0 ? 537 : 535 + stat_value(target, STAT_GENDER));
        if (first == nullptr) return false;
        Object* weapon = inven_right_hand(target);
        if (weapon != nullptr && item_kind_of(weapon) == kItemWeapon) {
            // A weapon without a calibre has no load to report, so its text takes the name alone.
            const bool loads = item_ammo_caliber(weapon) != 0;
            const char* rest = required_text(loads ? 547 : 546);
            if (rest == nullptr) return false;
            char format[kLineSize * 2];
            // The two halves are joined before formatting because one argument list serves both:
            // the hit points fill the first half, the weapon's details the second.
            std::snprintf(format, sizeof(format), "%s%s", first, rest);
            if (loads) {
                message_format(line, sizeof(line), format, hp, max_hp, obj_display_name(weapon),
                               item_ammo_count(weapon), item_ammo_capacity(weapon),
                               proto_display_name(item_weapon_ammo_pid(weapon)));
            } else {
                message_format(line, sizeof(line), format, hp, max_hp, obj_display_name(weapon));
            }
        } else {
            // No weapon is named here, so the first half is formatted alone and the ending is
            // appended. Injured critters get their own ending because a further text follows
            // below.
            const char* rest = required_text(injured ? 544 : 545);
            if (rest == nullptr) return false;
            message_format(line, sizeof(line), first, hp, max_hp);
            append(line, sizeof(line), rest);
        }
    }
    if (injured) {
        const bool hale = hp > max_hp;
        const int number = target == obj_dude ? (hale ? 532 : 533) : (hale ? 530 : 531);
        const char* text = required_text(number);
        if (text == nullptr) return false;
        append(line, sizeof(line), text);
    }
    // Output happens once, after every needed text has been found, so a missing text does not
    // leave half a line on the monitor.
    emit(output, line);
    return true;
}

}  // namespace

int obj_run_script_proc(Object* obj, int proc, Object* source, Object* target, int32_t* return_value) {
    if (return_value != nullptr) *return_value = 0;
    // An object without a script counts as not overridden, so callers go on to the built-in
    // behaviour.
    if (obj == nullptr || obj->sid == -1) return 0;
    scr_set_source_target(obj->sid, source, target);
    exec_script_proc(obj->sid, proc);
    // The record is read after the run because the override word and the return value are what the
    // procedure leaves behind.
    ScriptRecord* record = nullptr;
    if (scr_ptr(obj->sid, &record) == -1) return -1;
    if (return_value != nullptr) *return_value = record->return_value;
    return record->overrides != 0 ? 1 : 0;
}

int obj_new_sid(Object* obj, int32_t* sid) {
    *sid = -1;
    if (obj == nullptr) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return -1;
    int32_t script;
    switch (pid_kind(obj->pid)) {
        case kProtoItem:
        case kProtoCritter:
        case kProtoScenery:
        case kProtoWall:
            script = proto->common.sid;
            break;
        // Tile prototypes keep their script word in their own structure, so the shared field must
        // not be read for them.
        case kProtoTile:
            script = proto->tile.sid;
            break;
        default:
            script = -1;
            break;
    }
    if (script == -1) return -1;
    // A script word of 0x0300002A means type 3 and list index 42.
    const int type = static_cast<int>((static_cast<uint32_t>(script) >> 24) & 0xFF);
    const int index = script & 0xFFFFFF;
    // Only *sid receives the new script; obj->sid stays as it was, and storing it is up to the
    // caller. The object's id is kept if it has one.
    if (attach_script(obj, type, index, false, sid) == -1) return -1;
    if (pid_kind(obj->pid) == kProtoCritter) obj->script_index = index;
    return 0;
}

int obj_new_sid_inst(Object* obj, int type, int index) {
    if (obj == nullptr || index == -1) return -1;
    int32_t sid = -1;
    // The local sid keeps a failure away from the object: obj->sid and the id change only after
    // the script record exists.
    if (attach_script(obj, type, index, true, &sid) == -1) return -1;
    obj->sid = sid;
    if (pid_kind(obj->pid) == kProtoCritter) obj->script_index = index;
    return 0;
}

int obj_sid(Object* obj, int32_t* sid) {
    if (obj == nullptr) return -1;
    *sid = obj->sid;
    return *sid == -1 ? -1 : 0;
}

int obj_remove_and_destroy(Object* obj) {
    if (obj == nullptr) return -1;
    // The owner must let go first, or its inventory would still point at a destroyed object. This
    // also takes a wielded item out of the owner's art.
    if (obj->owner != nullptr) obj_remove_from_inven(obj->owner, obj);
    // Tile and elevation are copied now because the object cannot be read after obj_destroy.
    const bool onMap = obj->tile != -1;
    const int elevation = obj->elevation;
    // Queued events refer to the object, so they have to go before it does.
    queue_remove(obj);
    Rect rect{};
    // The area depends on the object's art and position and must be measured while both still
    // exist. obj_screen_rect includes the border of an outline.
    if (onMap) obj_screen_rect(obj, &rect);
    if (obj_destroy(obj, nullptr) == -1) return -1;
    if (onMap) tile_redraw_rect(&rect, elevation);
    return 0;
}

int obj_look_at(Object* looker, Object* target) {
    return obj_look_at_func(looker, target, display_print);
}

int obj_look_at_func(Object* looker, Object* target, ObjOutputProc output) {
    if (target == nullptr || critter_is_slain(looker) || obj_art_type(target) == kArtTiles) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(target->pid, &proto) == -1) return -1;
    // Both an override and a failed script lookup end here, without the built-in line.
    if (obj_run_script_proc(target, kProcLookAt, looker, target) != 0) return -1;

    int number = 490;
    // A slain critter gets message 491 or 492 by chance, everything else 490.
    if (pid_kind(target->pid) == kProtoCritter && critter_is_slain(target)) number = 491 + roll_range(0, 1);
    const char* format = proto_text(number);
    if (format == nullptr) return -1;
    char line[kLineSize];
    message_format(line, sizeof(line), format, obj_display_name(target));
    if (output != nullptr) output(line);
    return -1;
}

int obj_examine(Object* looker, Object* target) {
    return obj_examine_func(looker, target, display_print);
}

int obj_examine_func(Object* looker, Object* target, ObjOutputProc output) {
    if (target == nullptr || critter_is_slain(looker) || obj_art_type(target) == kArtTiles) return -1;
    const int script = obj_run_script_proc(target, kProcDescription, looker, target);
    if (script == -1) return -1;
    const bool is_critter = pid_kind(target->pid) == kProtoCritter;
    const bool dead = is_critter && critter_is_slain(target);

    // An override replaces the description only; the player's extra lines further down are still
    // produced.
    if (script == 0) {
        const char* description = obj_description(target);
        const char* placeholder = proto_text(10);
        // Message 10 is the filler that stands for "no description". A description equal to it is
        // treated like an empty one and replaced by message 493.
        if (description != nullptr && placeholder != nullptr && std::strcmp(description, placeholder) == 0) {
            description = nullptr;
        }
        if (description == nullptr || *description == '\0') {
            const char* text = proto_text(493);
            if (text == nullptr) {
                debug_printf("\nError: Can't find msg num!");
            } else {
                emit(output, text);
            }
        } else if (!dead) {
            // The description of a dead critter is held back. Message 493 above is not, so a
            // corpse without a description still gets that text.
            emit(output, description);
        }
    }

    if (looker != obj_dude) return 0;
    char line[kLineSize];
    if (is_critter) {
        return examine_critter(target, dead, output) ? 0 : -1;
    }
    if (pid_kind(target->pid) == kProtoItem) {
        const int kind = item_kind_of(target);
        if (kind == kItemWeapon && item_ammo_caliber(target) != 0) {
            const char* format = required_text(526);
            if (format == nullptr) return -1;
            message_format(line, sizeof(line), format, item_ammo_count(target), item_ammo_capacity(target),
                           proto_display_name(item_weapon_ammo_pid(target)));
            emit(output, line);
        } else if (kind == kItemAmmo) {
            const char* ac = required_text(510);
            const char* dr = required_text(511);
            const char* damage = required_text(512);
            // The three texts are fetched before the first is shown, so the ammunition lines
            // appear together or not at all.
            if (ac == nullptr || dr == nullptr || damage == nullptr) return -1;
            message_format(line, sizeof(line), ac, item_ammo_ac_mod(target));
            emit(output, line);
            message_format(line, sizeof(line), dr, item_ammo_dr_mod(target));
            emit(output, line);
            message_format(line, sizeof(line), damage, item_ammo_dmg_mult(target), item_ammo_dmg_div(target));
            emit(output, line);
        }
        return 0;
    }
    if (target->pid == kPidCar) {
        if (game_get_global_var(kGvarCarOwned) != 0) {
            const char* format = required_text(549);
            if (format == nullptr) return -1;
            // Rounded down: 20000 units give 25 and 79999 give 99.
            const int percent = static_cast<int>(static_cast<int64_t>(wmCarFuel()) * 100 / kCarFuelCapacity);
            message_format(line, sizeof(line), format, percent);
            emit(output, line);
        } else {
            const char* text = required_text(548);
            if (text == nullptr) return -1;
            emit(output, text);
        }
    }
    return 0;
}

int obj_pickup(void* critter_parameter, Object* item) {
    auto* critter = static_cast<Object*>(critter_parameter);
    if (item == nullptr) return -1;
    const int script = obj_run_script_proc(item, kProcPickup, critter, item);
    if (script == -1) return -1;
    // The script has dealt with the item itself, so it is neither added to the inventory nor taken
    // off the map.
    if (script == 1) return 0;

    int result;
    if (item->pid == kPidMoney) {
        // A pile of money goes in as that many units. An empty pile counts as one, since there is
        // an object to pick up.
        int amount = item_money_amount(item);
        if (amount < 1) amount = 1;
        result = item_add_checked(critter, item, amount);
        // The amount now lives in the inventory count. Leaving it in the item as well would count
        // the money twice.
        if (result == 0) item_money_set_amount(item, 0);
    } else {
        result = item_add_checked(critter, item, 1);
    }
    if (result == 0) {
        // The elevation is read before the item leaves the map, as the redraw below still needs
        // the old one.
        const int elevation = item->elevation;
        Rect rect{};
        if (obj_take_off_map(item, &rect) == 0) redraw_rect(rect, elevation);
    } else {
        const char* text = proto_text(905);
        if (text != nullptr) display_print(text);
    }
    return 0;
}

int obj_drop(Object* critter, Object* item) {
    if (item == nullptr) return -1;
    // The critter's script is asked before the item's, and either can stop the drop. A null
    // critter passes this step, then fails in obj_remove_from_inven, and nothing is dropped.
    int script = obj_run_script_proc(critter, kProcIsDropping, item, nullptr);
    if (script == -1) return -1;
    if (script == 1) return 0;
    script = obj_run_script_proc(item, kProcDrop, critter, item);
    if (script == -1) return -1;
    if (script == 1) return 0;

    if (obj_remove_from_inven(critter, item) != 0) return 0;
    // The critter may itself be carried, and then has no place of its own on the map. The
    // outermost owner supplies tile and elevation.
    Object* where = obj_outermost_owner(critter);
    if (where == nullptr) where = critter;
    Rect rect{};
    if (obj_place_on_tile(item, where->tile, where->elevation, &rect) == 0) redraw_rect(rect, where->elevation);
    return 0;
}

int obj_remove_from_inven(Object* critter, Object* item) {
    if (critter == nullptr || item == nullptr) return -1;
    Rect rect{};
    bool changed = false;
    bool armour = false;
    if (pid_kind(critter->pid) == kProtoCritter) {
        // Hands and armour are compared before the item is removed, since afterwards it would be
        // in neither. The player's art shows the item of the hand chosen in the interface, where 0
        // is the left; other critters show the right.
        Object* shown = inven_right_hand(critter);
        if (critter == obj_dude && intface_get_current_hand() == 0) shown = inven_left_hand(critter);
        if (item == shown) {
            obj_set_fid(critter, fid_with_weapon(critter->fid, critter->fid & 0xFFF, 0), &rect);
            changed = true;
        } else if (critter == obj_dude && item == inven_worn(critter)) {
            Proto* proto = nullptr;
            const int index = proto_ptr(critter->pid, &proto) == -1 ? 1 : (proto->common.fid & 0xFFF);
            obj_set_fid(critter, fid_with_weapon(critter->fid, index, (critter->fid >> 12) & 0xF), &rect);
            changed = true;
            armour = true;
        }
    }
    const int result = item_remove_count(critter, item, 1);
    if (changed) redraw_rect(rect, critter->elevation);
    // The item panel is refreshed for the player except when armour came off.
    if (critter == obj_dude && !armour) intface_update_items(0, -1, -1);
    return result;
}

int obj_attempt_placement(Object* obj, int tile, int elevation, int radius) {
    if (obj == nullptr || tile == -1) return -1;
    int place = tile;
    // Without a blocker, or with a radius of 7 or more, the search is skipped and the tile is used
    // as given.
    if (radius < 7 && obj_blocker_at_tile(nullptr, tile, elevation) != nullptr) {
        int found = -1;
        int found_distance = 0;
        int last = tile;
        // Each round tries six hexes, d straight steps away in each direction, not the whole ring.
        for (int d = radius > 1 ? radius : 1; d <= 6 && found == -1; ++d) {
            for (int direction = 0; direction < 6; ++direction) {
                const int candidate = tile_step(tile, direction, d);
                last = candidate;
                if (obj_blocker_at_tile(nullptr, candidate, elevation) != nullptr) continue;
                // Hexes next to the tile are refused here, so the round with d = 1 finds nothing.
                // They get their chance in the fallback below.
                if (tile_hex_distance(tile, candidate) < 2) continue;
                // A path from the player must exist. Without a player no candidate passes.
                if (obj_dude == nullptr ||
                    anim_make_path(obj_dude, obj_dude->tile, candidate, nullptr, 0) == 0) {
                    continue;
                }
                found = candidate;
                found_distance = d;
                break;
            }
        }
        // A free neighbour beats a distant find: with radius 0, a hex found 3 steps out is given
        // up for one. Neighbours need only be unblocked, not reachable. If none is free, the
        // distant find stays; a radius of 1 skips this step.
        if (radius != 1 && (found == -1 || found_distance > radius + 2)) {
            for (int direction = 0; direction < 6; ++direction) {
                const int neighbour = tile_step(tile, direction, 1);
                if (obj_blocker_at_tile(nullptr, neighbour, elevation) == nullptr) {
                    found = neighbour;
                    break;
                }
            }
        }
        // With nothing found, the object goes to the last hex tried, even though that one was
        // rejected.
        place = found != -1 ? found : last;
    }

    Rect before{};
    obj_unhide(obj, &before);
    Rect after{};
    // The old and the new area are redrawn as one rectangle, and only if that elevation is on
    // view. A failed move still returns 0.
    if (obj_move_to_tile(obj, place, elevation, &after) == 0 && elevation == tile_current_elevation()) {
        Rect both{};
        rect_union(&before, &after, &both);
        redraw_rect(both, elevation);
    }
    return 0;
}

int obj_place_near_player(Object* obj, int tile, int elevation) {
    if (obj == nullptr || tile == -1) return -1;
    int place = tile;
    if (!wmTileFreeAndReachable(tile) && obj_dude != nullptr) {
        int walk = obj_dude->tile;
        for (int i = 1; i <= 100; ++i) {
            // The direction changes with every step (1, 2, 3, 4, 5, 0, then 1 again), and each
            // step starts from the hex the last one reached, not from the player.
            walk = tile_step(walk, i % 6, 1);
            if (wmTileFreeAndReachable(walk)) {
                place = walk;
                break;
            }
            if (tile_hex_distance(obj_dude->tile, walk) > 8) break;
        }
    }
    Rect before{};
    obj_unhide(obj, &before);
    Rect after{};
    if (obj_move_to_tile(obj, place, elevation, &after) == 0 && elevation == tile_current_elevation()) {
        Rect both{};
        rect_union(&before, &after, &both);
        redraw_rect(both, elevation);
    }
    return 0;
}

int obj_pay_action_points(void* actor_parameter, Object* object) {
    (void)object;
    auto* actor = static_cast<Object*>(actor_parameter);
    if ((combat_flags & COMBAT_RUNNING) == 0) return 0;
    if (actor == nullptr || pid_kind(actor->pid) != kProtoCritter) return 0;
    // A reference, so the subtraction below changes the critter itself. With 5 points one action
    // leaves 2, and the next is refused with the 2 points untouched.
    int32_t& points = actor->data.critter.ap;
    if (points < 3) {
        if (actor == obj_dude) {
            const char* text = proto_text(700);
            if (text != nullptr) display_print(text);
        }
        return -1;
    }
    points -= 3;
    if (actor == obj_dude) intface_update_move_points(points, combat_free_move);
    return 0;
}
