/*
 * Finds items in a critter's inventory and puts armour and hand items on or takes them off. What
 * is worn or held is recorded as flag bits on the items; for the critter in inven_dude, the shared
 * slot pointers are asked first. Wielding looks up the old item, moves the marks, adjusts light or
 * armour bonuses, and then changes the critter's picture, either at once or through a registered
 * animation sequence.
 */
#include "screens/inven.h"

#include <algorithm>
#include <climits>

#include "game/gsound.h"
#include "game/intface.h"
#include "platform/memory/debug.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

Object* inven_dude = nullptr;
Pid inven_pid = -1;
// The three slots count only for the critter in inven_dude. A null slot does not mean empty: the
// lookup then falls back to the item flags.
Object* i_lhand = nullptr;
Object* i_rhand = nullptr;
Object* i_worn = nullptr;

namespace {

// Looks at the top level only, not inside containers; if several items carry the flag, the lowest
// index wins.
Object* first_marked(Object* critter, int32_t flag) {
    if (critter == nullptr) return nullptr;
    const Inventory& inventory = critter->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item != nullptr && (item->flags & flag) != 0) return item;
    }
    return nullptr;
}

Object* slot_or_marked(Object* critter, Object* slot, int32_t flag) {
    if (critter != nullptr && critter == inven_dude && slot != nullptr) return slot;
    return first_marked(critter, flag);
}

}  // namespace

Object* inven_worn(Object* critter) {
    return slot_or_marked(critter, i_worn, OBJECT_WORN);
}

Object* inven_left_hand(Object* critter) {
    return slot_or_marked(critter, i_lhand, OBJECT_IN_LEFT_HAND);
}

Object* inven_right_hand(Object* critter) {
    return slot_or_marked(critter, i_rhand, OBJECT_IN_RIGHT_HAND);
}

// Adds the difference between the two armours to the critter's bonus stats, so bonuses from other
// sources survive. Going from armour class 5 to 20 turns a bonus of 10 into 25. Item flags are not
// touched here, and only party members gain or lose the armour's perk.
void inven_apply_armor_change(Object* critter, Object* old_armor, Object* new_armor) {
    if (critter == nullptr) return;
    auto move = [&](int stat, int64_t change) {
        if (change == 0) return;
        // Summed in 64 bits and clamped, so an extreme bonus stops at the int limits instead of
        // overflowing.
        int64_t value = static_cast<int64_t>(stat_bonus_value(critter, stat)) + change;
        value = value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value);
        stat_bonus_assign(critter, stat, static_cast<int>(value));
    };
    move(STAT_ARMOR_CLASS,
         static_cast<int64_t>(item_armor_class(new_armor)) - item_armor_class(old_armor));
    for (int type = 0; type < 7; type++) {
        // Relies on the seven resistance stats, and likewise the seven thresholds, being numbered
        // consecutively by damage type.
        move(STAT_DAMAGE_RESISTANCE + type,
             static_cast<int64_t>(item_armor_dr(new_armor, type)) - item_armor_dr(old_armor, type));
        move(STAT_DAMAGE_THRESHOLD + type,
             static_cast<int64_t>(item_armor_dt(new_armor, type)) - item_armor_dt(old_armor, type));
    }
    if (partyMemberIsMember(critter)) {
        if (old_armor != nullptr) {
            const int perk = item_armor_perk(old_armor);
            // A number outside the perk table means there is no perk to apply.
            if (perk >= 0 && perk < kPerkCount) perk_remove_effect(critter, perk);
        }
        if (new_armor != nullptr) {
            const int perk = item_armor_perk(new_armor);
            if (perk >= 0 && perk < kPerkCount) perk_add_effect(critter, perk);
        }
    }
}

// Depth first: the object itself is tested, then each item, and an item's contents are searched
// before its next neighbour.
Object* inven_find_id(Object* obj, int id) {
    if (obj == nullptr) return nullptr;
    if (obj->id == id) return obj;
    const Inventory& inventory = obj->inventory;
    for (int i = 0; i < inventory.length; ++i) {
        Object* item = inventory.items[i].item;
        if (item == nullptr) continue;
        if (item->id == id) return item;
        if (Object* found = inven_find_id(item, id)) return found;
    }
    return nullptr;
}

// Resumes one past the cursor, so a caller starts it at -1 and repeats until null. With matches at
// 0 and 3 among five items, the calls stop at 0, at 3, and then return null with the cursor at 5.
// Kind -1 accepts any item; without a cursor, each call gives the first match.
Object* inven_find_type(Object* obj, int kind, int* cursor) {
    int start = -1;
    int& at = cursor != nullptr ? *cursor : start;
    if (obj == nullptr) return nullptr;
    const Inventory& inventory = obj->inventory;
    if (at < -1) at = -1;
    for (at += 1; at < inventory.length; ++at) {
        Object* item = inventory.items[at].item;
        if (item == nullptr) continue;
        if (kind == -1 || item_kind_of(item) == kind) return item;
    }
    at = inventory.length;
    return nullptr;
}

Object* inven_index_ptr(Object* obj, int index) {
    if (obj == nullptr || index < 0 || index >= obj->inventory.length) return nullptr;
    return obj->inventory.items[index].item;
}

// Only the critter and its pid are set; the three slot pointers keep their values.
void inven_reset_dude() {
    inven_dude = obj_dude;
    inven_pid = obj_dude != nullptr ? obj_dude->pid : -1;
}

// ------------------------------------------------------------ wielding

namespace {

constexpr Pid kLightItemPid = 205;

// The weapon code sits in bits 12 to 15, so 0x3005 gives 3; the low 12 bits are the critter's art
// index.
int fid_weapon_code(Fid fid) { return static_cast<int>((static_cast<uint32_t>(fid) >> 12) & 0xF); }

// The hand whose item shows on the critter: the player's interface hand,
// the right hand for everybody else.
int showing_hand(Object* critter) { return critter == obj_dude ? intface_get_current_hand() : 1; }

Fid look(Object* critter, int index, int animation, int weapon) {
    return art_fid_make(kArtCritters, index, animation, weapon, critter->rotation + 1);
}

// Gives the critter back its own light once a light item leaves the hand: fixed values for the
// player, the prototype's for others. Without a prototype the light stays as it is.
void restore_light(Object* critter) {
    Rect rect;
    if (critter == obj_dude) {
        obj_set_light_params(critter, 4, 0x10000, &rect);
    } else {
        Proto* proto = nullptr;
        if (proto_ptr(critter->pid, &proto) == -1 || proto == nullptr) return;
        obj_set_light_params(critter, proto->critter.common.light_radius,
                             proto->critter.common.light_intensity, &rect);
    }
    tile_redraw_rect(&rect, critter->elevation);
}

// The put-away sound and animation of a critter that shows a weapon.
void register_put_away(Object* critter) {
    const char* sound = gsound_build_character_sfx_name(critter, 39, 0);
    if (sound != nullptr) anim_reg_play_sfx(critter, sound, 0);
    anim_reg_animate(critter, 39, 0);
}

}  // namespace

// Anything that is not armour goes to a hand. A missing picture returns -1 before any mark or
// light has changed, so the critter keeps what it held.
int inven_wield(Object* critter, Object* item, int hand, int animate) {
    if (critter == nullptr || item == nullptr) return -1;
    const bool running = !map_background_paused();
    // False also when the sequence cannot be started; a hand item then changes the picture
    // directly instead of failing.
    const bool sequence = animate != 0 && running && anim_begin(ANIM_BEGIN_RESERVED) == 0;
    const int index = critter->fid & 0xFFF;
    if (item_kind_of(item) == kItemArmor) {
        // Must be looked up before the new item is marked, or the search could return that item.
        // Clearing the old mark first also lets the same armour be put on again and end up worn.
        Object* old = inven_worn(critter);
        if (old != nullptr) old->flags &= ~OBJECT_WORN;
        item->flags |= OBJECT_WORN;
        int armor_index = stat_value(critter, STAT_GENDER) == 1 ? item_armor_female_fid(item)
                                                                 : item_armor_male_fid(item);
        // Armour that names no picture falls back to art index 1.
        if (armor_index == -1) armor_index = 1;
        // For the player only the picture is handled here; the bonus change is applied to other
        // critters alone.
        if (critter == obj_dude) {
            if (running && sequence) {
                anim_reg_set_fid(critter, look(critter, armor_index & 0xFFF, 0, fid_weapon_code(critter->fid)),
                                 0);
            }
        } else {
            inven_apply_armor_change(critter, old, item);
        }
    } else {
        const int shown = showing_hand(critter);
        const Fid wanted = look(critter, index, item_weapon_attack_anim(item, HIT_MODE_RIGHT_WEAPON_PRIMARY),
                                item_weapon_anim_code(item));
        if (!art_file_exists_for_fid(wanted)) {
            debug_printf("\ninven_wield failed!  ERROR ERROR ERROR!");
            // The sequence opened above must be closed on this early exit too.
            if (sequence) anim_abort_build();
            return -1;
        }
        const int32_t mark = hand == 0 ? OBJECT_IN_LEFT_HAND : OBJECT_IN_RIGHT_HAND;
        Object* old = hand == 0 ? inven_left_hand(critter) : inven_right_hand(critter);
        if (old != nullptr && old != item) {
            old->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
            if (old->pid == kLightItemPid) restore_light(critter);
        }
        item->flags |= mark;
        if (item->pid == kLightItemPid) {
            Rect rect;
            // The brighter value wins for radius and intensity separately: a critter at radius 4
            // holding an item of 8 gets 8.
            obj_set_light_params(critter, std::max(critter->light_radius, item->light_radius),
                                 std::max(critter->light_intensity, item->light_intensity), &rect);
            tile_redraw_rect(&rect, critter->elevation);
        }
        // An item in the other hand is marked but leaves the picture alone. A non-weapon has code
        // 0, the empty-handed look.
        if (hand == shown) {
            const int code = item_kind_of(item) == kItemWeapon ? item_weapon_anim_code(item) : 0;
            if (!sequence) {
                anim_set_stand_frame(critter, critter->rotation, look(critter, index, 0, code));
            } else {
                // Registered in playing order: a weapon already showing is put away before the new
                // one is taken out.
                if (fid_weapon_code(critter->fid) != 0) register_put_away(critter);
                if (code == 0) {
                    anim_reg_set_fid(critter, look(critter, index, 0, 0), -1);
                } else {
                    anim_reg_take_out_weapon(critter, code, -1);
                }
            }
        }
    }
    if (sequence) anim_end();
    return 0;
}

int inven_wield_anim(Object* critter, Object* item, int hand) { return inven_wield(critter, item, hand, 1); }

// The mark is cleared before any animation, so the hand is already empty even when -1 comes back
// because no sequence could begin. An empty hand is no error.
int inven_unwield(Object* critter, int hand, int animate) {
    if (critter == nullptr) return -1;
    const int shown = showing_hand(critter);
    Object* item = hand == 0 ? inven_left_hand(critter) : inven_right_hand(critter);
    if (item != nullptr) item->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND);
    // Nothing visible changes when the other hand is emptied or no weapon is showing.
    if (hand != shown || fid_weapon_code(critter->fid) == 0) return 0;
    const Fid unarmed = look(critter, critter->fid & 0xFFF, 0, 0);
    if (animate != 0 && !map_background_paused()) {
        if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
        register_put_away(critter);
        if (anim_reg_set_fid(critter, unarmed, -1) == -1) return -1;
        return anim_end();
    }
    anim_set_stand_frame(critter, critter->rotation, unarmed);
    return 0;
}

int inven_unwield_anim(Object* critter, int hand) { return inven_unwield(critter, hand, 1); }
