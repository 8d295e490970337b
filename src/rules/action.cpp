/*
 * Turns rule outcomes and player commands into animation sequences. A sequence is opened, filled
 * with steps and closed by anim_end; effects such as using, looting or applying damage are
 * callbacks among those steps, so they check their conditions again when they run. Attacks go from
 * action_attack_sequence to the melee or ranged builder, which registers the victims' reactions
 * and, once its own sequence is closed, one further sequence per bystander. Explosions and plain
 * damage fill an attack record and apply it at once or from a callback. Animated ones keep the
 * record in g_explosion or g_damage, because it is read after the call returns.
 */
#include "rules/action.h"

#include <cstring>

#include "game/display.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/combat_message.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/door.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/object_use.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

// Animation codes.
constexpr int kAnimClimb = 4;
constexpr int kAnimBendDown = 10;
constexpr int kAnimUse = 11;
constexpr int kAnimDodge = 13;
constexpr int kAnimHitFront = 14;
constexpr int kAnimHitBack = 15;
constexpr int kAnimPunch = 16;
constexpr int kAnimThrow = 18;
constexpr int kAnimFallBackAnim = 20;
constexpr int kAnimFallFront = 21;
constexpr int kAnimBigHole = 23;
constexpr int kAnimElectrified = 30;
constexpr int kAnimExploded = 31;
constexpr int kAnimBurnedDance = 33;
constexpr int kAnimFallBackBlood = 34;
constexpr int kAnimFallFrontBlood = 35;
constexpr int kAnimPutAway = 39;
constexpr int kAnimSwingClub = 41;
constexpr int kAnimStab = 42;
constexpr int kAnimRaise = 43;
constexpr int kAnimLower = 44;
constexpr int kAnimSingle = 45;
constexpr int kAnimSpray = 47;
constexpr int kAnimBurnedDead = 29;

// Death animations by damage type: severe (violence 3), moderate (2).
constexpr int kSevereDeath[7] = {25, 28, 33, 32, 30, 20, 31};
// Both tables are indexed by damage type, which must be 0..6. Type 5 has the plain backward fall
// (20) in both, so it has no special death; type 6 gives 23 when moderate and 31 when severe.
constexpr int kModerateDeath[7] = {26, 28, 25, 25, 27, 20, 23};

constexpr int kDamageTypePlasma = 3;
constexpr int kDamageTypeElectrical = 4;
constexpr int kDamageTypeEmp = 5;
constexpr int kDamageTypeExplosive = 6;

// Prototype critter flags.
constexpr int32_t kCritterNoDrop = 0x40;
constexpr int32_t kCritterBlocksDead = 0x800;
constexpr int32_t kCritterSpecialDeath = 0x1000;
constexpr int32_t kCritterNoKnockback = 0x4000;

// Character sound kinds.
constexpr int kSoundContact = 4;
// Weapon sound actions.
constexpr int kWeaponAttack = 1;
constexpr int kWeaponFlying = 3;
constexpr int kWeaponHit = 4;

constexpr int kMiscExplosion = 10;
constexpr int kSceneryDamageIndex = 501;
constexpr Pid kPidElectricity = 0x020001EB;
constexpr Pid kPidFlare = 79;
constexpr int kWeaponPerkFlameboy = 67;
constexpr int kTraitBloodyMess = 8;
constexpr Pid kPidFlamer = 159;

constexpr int kMiscMessageTooFar = 2000;
constexpr int kProtoMessageNoSkillInCombat = 902;
// A party member's spoken line: pale yellow.
constexpr int kSpeechColour = 0xD7;

// True from the start of an animated explosion until explosion_done_step or a failure clears it.
// It keeps a second animated explosion from overwriting g_explosion while steps still read it.
bool g_explosion_running = false;
AttackRecord g_explosion{};
// Who is to blame for the animated explosion; may be null. Cleared once the damage is applied.
Object* g_explosion_source = nullptr;
// The record of an animated action_damage; damage_apply_step reads it after that function has
// returned.
AttackRecord g_damage{};

bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }

// The animation code sits in bits 16..23 of an art id and the weapon code in bits 12..15:
// 0x010B5003 has animation 11 and weapon 5.
int fid_anim(Fid fid) { return (static_cast<uint32_t>(fid) >> 16) & 0xFF; }
int fid_weapon(Fid fid) { return (static_cast<uint32_t>(fid) >> 12) & 0xF; }

int violence_level() {
    int level = 3;
    // A missing setting counts as level 3, the most violent one.
    if (!config_get_int(&game_config, "preferences", "violence_level", &level)) level = 3;
    return level;
}

bool proto_flag(Object* critter, int32_t mask) {
    return critter != nullptr && critter_proto_flag(critter->pid, mask) != 0;
}

Fid anim_fid(Object* obj, int anim) {
    // Keeps the art kind, the low 12 bits and the weapon code of the current art, and swaps the
    // animation. Directions are stored one higher than the rotation, so rotation 0 asks for 1.
    return art_fid_make(obj_art_type(obj), obj->fid & 0xFFF, anim, fid_weapon(obj->fid), obj->rotation + 1);
}

bool has_anim(Object* obj, int anim) { return obj != nullptr && art_exists(anim_fid(obj, anim)); }

// The action frame of an object's animation; 0 when its art is missing.
int action_frame(Object* obj, int anim) {
    // The art stays locked just while its frame is read. Callers use the result as a delay, so
    // missing art and negative values become 0, meaning no wait.
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(anim_fid(obj, anim), &handle);
    int frame = 0;
    if (art != nullptr) {
        frame = art_get_action_frame(art);
        art_unlock_handle(handle);
    }
    return frame < 0 ? 0 : frame;
}

// Looks at the result flags alone; a null pointer or something that is no critter counts as not
// down.
bool down(Object* critter) {
    return is_critter(critter) && (critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN)) != 0;
}

bool dead(Object* critter) { return is_critter(critter) && (critter->data.critter.results & DAM_DEAD) != 0; }

void print_message(MessageList* list, int number) {
    MessageListItem item{};
    item.number = number;
    if (message_search(list, &item)) display_print(item.text);
}

Fid explosion_fid(int index) { return art_fid_make(kArtMisc, index, 0, 0, 0); }

// A hidden temporary object of art fid on a tile; null when none can be made.
Object* temporary(Fid fid, int tile, int elevation) {
    Object* obj = nullptr;
    if (obj_create(&obj, fid, -1) == -1) return nullptr;
    // Created hidden so that a later step can reveal it at the right frame by clearing the hidden
    // flag.
    obj_hide(obj, nullptr);
    obj->flags |= OBJECT_NO_SAVE;
    // Tile -1 skips the move and leaves the object off the map. A failed move destroys the object,
    // so the caller gets either a usable object or null.
    if (tile != -1 && obj_move_to_tile(obj, tile, elevation, nullptr) == -1) {
        obj_destroy(obj, nullptr);
        return nullptr;
    }
    return obj;
}

// ------------------------------------------------------------ step procedures

int attack_started_step(void*, Object*) {
    combat_attack_anim_started();
    return 0;
}

int attack_done_step(void*, Object*) {
    combat_attack_anim_done();
    return 0;
}

// Every attack sequence counts itself among the pending attack animations
// while it runs; the count drops also when it ends early.
int reg_attack_counters_begin() { return anim_reg_callback_always(nullptr, nullptr, attack_started_step, -1); }
// Belongs in the same sequence as its begin counterpart; without it the count of pending attack
// animations would stay too high.
int reg_attack_counters_end() { return anim_reg_callback_always(nullptr, nullptr, attack_done_step, -1); }

// The body of a dead critter: flat and passable, no outline, and after
// being blown or burnt to nothing it drops what it carried.
int death_step(void* anim_value, Object* critter) {
    // The animation code travels inside the pointer argument, because a step receives just two
    // pointers.
    const int anim = static_cast<int>(reinterpret_cast<intptr_t>(anim_value));
    if (critter == nullptr) return 0;
    Rect rect{};
    // A critter with this flag keeps blocking its hex and is not made flat. The flat test matters
    // because obj_flip_flat toggles: calling it on a body already flat would raise it again.
    if (!proto_flag(critter, kCritterBlocksDead)) {
        critter->flags |= OBJECT_NO_BLOCK;
        if ((critter->flags & OBJECT_FLAT) == 0) obj_flip_flat(critter, &rect);
    }
    obj_outline_clear(critter, &rect);
    // Just two final animations drop the inventory, and not for critters with a special death or
    // the no-drop flag. Other bodies keep their items.
    if ((anim == kAnimElectrified || anim == kAnimExploded) && !proto_flag(critter, kCritterSpecialDeath) &&
        !proto_flag(critter, kCritterNoDrop)) {
        item_drop_all(critter, critter->tile);
    }
    return 0;
}

int drop_weapon_step(void* weapon, Object* critter) {
    Object* item = static_cast<Object*>(weapon);
    // The step runs some time after it was registered, so it checks that the critter still holds
    // the item. If the item has changed hands, nothing happens.
    if (critter == nullptr || item == nullptr || item->owner != critter) return 0;
    obj_drop(critter, item);
    return 0;
}

int destroy_weapon_step(void* weapon, Object* critter) {
    Object* item = static_cast<Object*>(weapon);
    // Ownership is checked again here for the same reason as in drop_weapon_step.
    if (critter == nullptr || item == nullptr || item->owner != critter) return 0;
    obj_remove_and_destroy(item);
    return 0;
}

// The dropped weapon goes off on its holder's hex.
int explode_weapon_step(void* weapon, Object* critter) {
    Object* item = static_cast<Object*>(weapon);
    if (critter == nullptr || item == nullptr || item->owner != critter) return 0;
    // The place is noted before the item goes, and the blast is made from it afterwards. If no
    // blast object can be made, the weapon is still gone.
    const int tile = critter->tile;
    const int elevation = critter->elevation;
    obj_remove_and_destroy(item);
    Object* blast = temporary(explosion_fid(kMiscExplosion), tile, elevation);
    if (blast == nullptr) return 0;
    // The blast gets a sequence of its own, whose last step destroys it. When that sequence cannot
    // be opened or closed, the destroy call below does it instead, so the blast is not left
    // behind.
    if (anim_begin(ANIM_BEGIN_RESERVED) == 0) {
        anim_reg_play_sfx(blast, "whn1xxx1", 0);
        anim_reg_clear_flag(blast, OBJECT_HIDDEN, 0);
        anim_reg_animate(blast, 0, 0);
        anim_reg_hide_and_destroy(blast);
        if (anim_end() == 0) return 0;
    }
    obj_destroy(blast, nullptr);
    return 0;
}

// Back to the standing art of the critter's weapon.
int stand_step(void*, Object* critter) {
    if (critter != nullptr) anim_set_stand_frame(critter, critter->rotation, -1);
    return 0;
}

int refresh_hands_step(void*, Object* critter) {
    // Just the player has an interface bar to refresh; for other critters the step does nothing.
    if (critter == obj_dude) intface_update_items(0, -1, -1);
    return 0;
}

// The reach step of the walk-and-do actions (parameter: the actor).
int reach_step(void* actor_value, Object* target) {
    Object* actor = static_cast<Object*>(actor_value);
    if (actor == nullptr || target == nullptr) return -1;
    // A walk may end short of the target, for example when action points run out in combat, so the
    // distance is measured again. 0 or 1 hex counts as reached; -1 reports that the action cannot
    // go on. Just the player is told.
    if (obj_hex_distance(actor, target) < 2) return 0;
    if (actor == obj_dude) print_message(&misc_message_list, kMiscMessageTooFar);
    return -1;
}

// Steps that take more than two objects keep them in a small ring.
struct ActionArgs {
    Object* actor;
    Object* target;
    Object* item;
    int value;
};
// An entry is overwritten after 16 more calls of args, so a step may rely on its pointer only
// until then. Nothing is freed, because the ring is static.
constexpr int kArgsRing = 16;
ActionArgs g_args[kArgsRing];
int g_args_next = 0;

ActionArgs* args(Object* actor, Object* target, Object* item, int value) {
    ActionArgs* a = &g_args[g_args_next];
    g_args_next = (g_args_next + 1) % kArgsRing;
    *a = ActionArgs{actor, target, item, value};
    return a;
}

int use_step(void* actor, Object* target) {
    obj_use(static_cast<Object*>(actor), target);
    return 0;
}

int use_on_step(void* value, Object*) {
    const ActionArgs* a = static_cast<ActionArgs*>(value);
    const int result = obj_use_item_on(a->actor, a->target, a->item);
    // Result 1 is the one that consumes the item. It is taken out of the actor's inventory first
    // if it is still there, then destroyed, and the player's hands are redrawn. Other results
    // leave the item where it is.
    if (result == 1 && a->item != nullptr) {
        // Used up: it leaves the user's hands and is gone.
        if (a->item->owner == a->actor) obj_remove_from_inven(a->actor, a->item);
        obj_destroy(a->item, nullptr);
        if (a->actor == obj_dude) intface_update_items(0, -1, -1);
    }
    return 0;
}

int skill_step(void* value, Object*) {
    const ActionArgs* a = static_cast<ActionArgs*>(value);
    obj_use_skill_on(a->actor, a->target, a->value);
    return 0;
}

int loot_step(void* actor, Object* target) {
    scr_request_loot(static_cast<Object*>(actor), target);
    return 0;
}

int loot_if_open_step(void* actor, Object* container) {
    // Frames 0 and 1 allow looting; at a later frame no loot request is made.
    if (container != nullptr && (container->frame == 0 || container->frame == 1)) {
        scr_request_loot(static_cast<Object*>(actor), container);
    }
    return 0;
}

int talk_step(void* player, Object* critter) {
    Object* actor = static_cast<Object*>(player);
    if (actor == nullptr || critter == nullptr) return -1;
    // Talking needs a clear line and at most 8 hexes. Both are tested after the walk, since either
    // side may have moved or the walk may have ended early. The limit matches the one that
    // action_approach_and_talk uses to choose between running and walking.
    const bool blocked = combat_line_blocked(actor, actor->tile, critter->tile, critter, nullptr);
    if (blocked || obj_hex_distance(actor, critter) >= 9) {
        if (actor == obj_dude) print_message(&misc_message_list, kMiscMessageTooFar);
        return -1;
    }
    scr_request_dialogue(critter);
    return 0;
}

// ------------------------------------------------------------ helpers

// A taunt step of the attack's critter.
void taunt(Object* critter, AttackRecord* record, int kind, int delay) {
    combatai_msg(critter, record, kind, delay);
}

// The direction from one object to another, 0 when either is off the map.
int direction_to(Object* from, Object* to) {
    if (from == nullptr || to == nullptr || from->tile == -1 || to->tile == -1) return 0;
    return tile_direction_to(from->tile, to->tile);
}

bool hit_from_front(Object* attacker, Object* victim) {
    // With one of them missing, the hit counts as frontal.
    if (attacker == nullptr || victim == nullptr) return true;
    // Compares the two facings. Attacker 1 and victim 4 give (1 - 4 + 6) % 6 = 3: they face each
    // other, a frontal hit. Two equal rotations give 0, a hit from behind. Values 2, 3 and 4 are
    // frontal.
    const int turn = (attacker->rotation - victim->rotation + 6) % 6;
    return turn >= 2 && turn <= 4;
}

bool explosive_throw(int anim, int damage_type) {
    // These throws burst on impact; other throws leave the object lying on the map.
    return anim == kAnimThrow &&
           (damage_type == kDamageTypePlasma || damage_type == kDamageTypeEmp || damage_type == kDamageTypeExplosive);
}

int damage_type_of(Object* attacker, Object* weapon) {
    const int type = item_weapon_damage_type(attacker, weapon);
    // Types outside 0..6 become 0, so the result can index the death tables directly.
    return type >= 0 && type < 7 ? type : 0;
}

bool blocked_hex(Object* critter, int tile) {
    // The edge of the map blocks like an object does.
    return tile == -1 || obj_blocker_at_tile(critter, tile, critter->elevation) != nullptr;
}

void clear_anim_or_fail(Object* obj, bool* failed) {
    // Only -2 counts as failure. The flag is set and never reset here, so one flag can gather the
    // outcome for several objects.
    if (obj != nullptr && anim_clear(obj) == -2) *failed = true;
}

// The actor's walk to the target: stops the player's own walk; in combat at
// most its action points, outside combat walking or running past run_beyond
// hexes.
int reg_walk(Object* actor, Object* target, int run_beyond) {
    // On success the sequence is left open: the caller adds its own steps and must call anim_end.
    // On -1 the callers abort the build and return.
    if (actor == obj_dude) {
        const int anim = fid_anim(obj_dude->fid);
        if (anim == kAnimWalk || anim == kAnimRun) anim_clear(obj_dude);
    }
    if (combat_is_running()) {
        // In combat the actor moves by at most its action points and never runs.
        if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
        return anim_reg_move_to_obj(actor, target, actor->data.critter.ap, 0);
    }
    if (anim_begin(actor == obj_dude ? ANIM_BEGIN_RESERVED : ANIM_BEGIN_ORDINARY) == -1) return -1;
    // With run_beyond 4, an actor 5 hexes away runs and one 4 hexes away walks.
    if (obj_hex_distance(actor, target) > run_beyond) return anim_reg_run_to_obj(actor, target, -1, 0);
    return anim_reg_move_to_obj(actor, target, -1, 0);
}

// Puts the weapon in hand away before the action and takes it out after.
int weapon_code_in_hand(Object* actor) { return is_critter(actor) ? fid_weapon(actor->fid) : 0; }

void reg_put_away(Object* actor, int code) {
    // Code 0 means that no weapon art is shown, so there is nothing to put away. The caller reads
    // the code while building the sequence and gives the same value to reg_take_out, since the
    // critter's art may differ by then.
    if (code == 0) return;
    anim_reg_play_sfx(actor, gsound_build_character_sfx_name(actor, kAnimPutAway, 0), -1);
    anim_reg_animate(actor, kAnimPutAway, 0);
}

void reg_take_out(Object* actor, int code) {
    if (code != 0) anim_reg_take_out_weapon(actor, code, -1);
}

}  // namespace

// ------------------------------------------------------------ deaths and falls

int action_anim_if_violent(Object* critter, int anim, int min_violence, bool from_front) {
    // Returns the wanted animation if the violence setting allows it and the art exists. Otherwise
    // it returns a plain fall: backward after a frontal hit, forward after one from behind. The
    // backward fall is the last resort and is returned without looking for its art.
    if (violence_level() >= min_violence && has_anim(critter, anim)) return anim;
    if (from_front) return kAnimFallBackAnim;
    return has_anim(critter, kAnimFallFront) ? kAnimFallFront : kAnimFallBackAnim;
}

// Chooses the death animation from weapon, attack animation, damage, violence setting and side of
// the hit. Damage is compared with a moderate and a severe limit, which some weapons and perks
// lower first. An explosive blast of 50 at violence 3 passes 45 and gives 31 if the victim has
// that art; 20 points give 23, and so do 50 points at violence 2.
int action_death_anim(Object* attacker, Object* victim, Object* weapon, int anim, int damage, bool from_front) {
    int type = damage_type_of(attacker, weapon);
    int moderate = 15;
    int severe = 45;
    if (weapon != nullptr && weapon->pid == kPidFlamer) {
        // The flamer has fixed values, whatever damage type and animation were passed in. This
        // comes before the perk tests, so that they see type 2 and can lower its limits further.
        type = 2;
        anim = kAnimSingle;
        moderate = 5;
        severe = 15;
    }
    if (attacker == obj_dude && obj_dude != nullptr && perk_get_rank(obj_dude, kPerkKindler) > 0 && type == 2) {
        moderate = 1;
        severe = 1;
    }
    if (weapon != nullptr && item_weapon_perk(weapon) == kWeaponPerkFlameboy) {
        // Integer division: 15 and 45 become 5 and 15, the flamer's 5 and 15 become 1 and 5, and
        // limits already lowered to 1 become 0.
        moderate /= 3;
        severe /= 3;
    }
    const bool extreme = attacker == obj_dude && trait_is_chosen(kTraitBloodyMess);
    // These critters skip the tables. They get the exploded animation from violence 2 on, or a
    // plain fall below that or without the art.
    if (proto_flag(victim, kCritterSpecialDeath)) return action_anim_if_violent(victim, kAnimExploded, 2, from_front);

    const int violence = violence_level();
    int result;
    if ((anim == kAnimPunch && type == 0) || anim == kAnimKick || anim == kAnimSwingClub || anim == kAnimStab ||
        (anim == kAnimThrow && type != kDamageTypeExplosive)) {
        // Blows and throws that are not explosive ignore the amount of damage: just the player's
        // trait, together with full violence, opens a big hole.
        result = violence == 3 && extreme ? kAnimBigHole : kAnimFallBackAnim;
    } else if (anim == kAnimSingle && type == 0) {
        result = violence == 3 && (extreme || damage >= severe) ? kAnimBigHole : kAnimFallBackAnim;
    } else {
        result = kAnimFallBackAnim;
        if (violence >= 2 && (extreme || damage >= moderate)) {
            result = kModerateDeath[type];
            // A severe death needs full violence and existing art. Otherwise the moderate one
            // chosen above stands, and its art is checked by the final call.
            if (violence == 3 && (extreme || damage >= severe) && has_anim(victim, kSevereDeath[type])) {
                result = kSevereDeath[type];
            }
        }
    }
    // Plain falls are chosen as backward ones above and turned here for hits from behind. The last
    // call passes violence 0, so it tests the art without holding back a result already allowed.
    if (result == kAnimFallBackAnim && !from_front) result = kAnimFallFront;
    return action_anim_if_violent(victim, result, 0, from_front);
}

// Turns a fall around when one of the two hexes the body would cover is occupied: those ahead for
// a forward fall, those behind for a backward one. The new direction is not tested, so a critter
// hemmed in on both sides still falls. Animations other than the two plain falls pass through
// unchanged.
int action_fall_direction(Object* critter, int anim) {
    if (critter == nullptr) return anim;
    const int front = critter->rotation;
    const int back = (critter->rotation + 3) % 6;
    auto blocked_two = [&](int dir) {
        const int one = tile_step(critter->tile, dir, 1);
        const int two = tile_step(critter->tile, dir, 2);
        // Unlike in blocked_hex, a hex off the map does not count as blocked here.
        return (one != -1 && obj_blocker_at_tile(critter, one, critter->elevation) != nullptr) ||
               (two != -1 && obj_blocker_at_tile(critter, two, critter->elevation) != nullptr);
    };
    if (anim == kAnimFallFront) {
        if (blocked_two(front)) return kAnimFallBackAnim;
    } else if (anim == kAnimFallBackAnim) {
        // Turning to a forward fall needs its art; without it the critter falls backward despite
        // the obstacle.
        if (blocked_two(back) && has_anim(critter, kAnimFallFront)) return kAnimFallFront;
    }
    return anim;
}

// From violence 1 on, a plain fall is replaced by its bloody variant if the critter has one. The
// result is the animation really registered, which callers hand to death_step.
int action_violent_fall(Object* critter, int anim, int delay) {
    if (violence_level() > 0) {
        if (anim == kAnimFallBackAnim && has_anim(critter, kAnimFallBackBlood)) anim = kAnimFallBackBlood;
        else if (anim == kAnimFallFront && has_anim(critter, kAnimFallFrontBlood)) anim = kAnimFallFrontBlood;
    }
    anim_reg_animate(critter, anim, delay);
    return anim;
}

int action_knockback(Object* critter, int reaction, int hexes, int direction, int delay) {
    // Critters with the no-knockback flag get no step at all from here, so callers set their
    // knockback to 0 beforehand and take a branch that animates them in place.
    if (critter == nullptr || proto_flag(critter, kCritterNoKnockback)) return 0;
    if (reaction == kAnimFallFront && !has_anim(critter, kAnimFallFront)) reaction = kAnimFallBackAnim;
    int tile = critter->tile;
    for (int i = 0; i < hexes; ++i) {
        const int next = tile_step(tile, direction, 1);
        // The slide ends on the last free hex before an obstacle: for a knockback of 3 with the
        // third hex occupied, the critter slides 2. If the first hex is blocked, it falls where it
        // stands.
        if (blocked_hex(critter, next)) break;
        tile = next;
    }
    if (tile == critter->tile) return anim_reg_animate(critter, reaction, delay);
    return anim_reg_slide_to_tile_once(critter, tile, critter->elevation, reaction, delay);
}

// ------------------------------------------------------------ victims

int action_victim_reaction(Object* victim, int damage, int flags, Object* weapon, bool from_front, int knockback,
                           int direction, int anim, Object* attacker, int delay) {
    // Registers the steps for one victim in the sequence the caller has open. The branches go from
    // the gravest outcome to the mildest: death, knocked out or down, on fire, pushed back, simple
    // hit. Afterwards come what happens to the item in hand and, for a dying victim, the step that
    // turns it into a body.
    if (victim == nullptr) return -1;
    if (proto_flag(victim, kCritterNoKnockback)) knockback = 0;
    const bool dying = (flags & ATTACK_DEAD) != 0;

    if (critter_is_down(victim)) {
        // Someone already on the ground shows nothing unless this hit kills. A new death keeps the
        // side it lies on, forward or backward, and still gets its body step. The function ends
        // here, so the held item is not touched.
        if (!dying || dead(victim)) return 0;
        const int pose = fid_anim(victim->fid);
        const int fall = action_violent_fall(victim, pose == kAnimFallFront ? kAnimFallFront : kAnimFallBackAnim, delay);
        anim_reg_callback(reinterpret_cast<void*>(static_cast<intptr_t>(fall)), victim, death_step, -1);
        return 0;
    }

    int death = 0;
    if (dying) {
        if (attacker != nullptr && attacker->fid == explosion_fid(kMiscExplosion)) {
            death = action_anim_if_violent(victim, kAnimExploded, 3, from_front);
        } else if (attacker != nullptr && attacker->pid == kPidElectricity) {
            death = action_anim_if_violent(victim, kAnimElectrified, 3, from_front);
        } else if (attacker != nullptr && attacker->fid == art_fid_make(kArtScenery, kSceneryDamageIndex, 0, 0, 0)) {
            // For action_damage, anim is no attack animation but the severe death of the damage
            // type, which is used directly.
            death = action_anim_if_violent(victim, anim, 3, from_front);
        } else {
            death = action_death_anim(attacker, victim, weapon, anim, damage, from_front);
        }
        if (death == kAnimBurnedDance && has_anim(victim, kAnimBurnedDance)) {
            // The burning critter runs a few hexes in a random direction while
            // it plays, the longest clear line first, and ends in ashes.
            const int distance = roll_range(2, 5);
            const int dir = roll_range(0, 5);
            int end = -1;
            // Starts at the rolled distance and shortens it by one hex until the straight way is
            // clear. With distance 4 it tries 4, 3, 2 and 1, all in the one rolled direction.
            for (int n = distance; n > 0 && end == -1; --n) {
                const int tile = tile_step(victim->tile, dir, n);
                if (tile == -1) continue;
                // Starts as non-null, so a way counts as clear only if the path call has set it to
                // null.
                Object* blocker = victim;
                if (anim_make_straight_path(victim, victim->tile, tile, nullptr, &blocker, 4) != 0 &&
                    blocker == nullptr) {
                    end = tile;
                }
            }
            if (end != -1) {
                anim_reg_slide_to_tile_once(victim, end, victim->elevation, kAnimBurnedDance, delay);
            } else {
                // With no clear hex in that direction, the critter burns on the spot.
                anim_reg_animate(victim, kAnimBurnedDance, delay);
            }
            // The body step must be told the final pose, not the dance that came before it.
            death = kAnimBurnedDead;
            anim_reg_animate(victim, death, -1);
        } else if ((death == kAnimFallBackAnim || death == kAnimFallFront) && knockback > 0) {
            // Pushed bodies use the plain falls; the bloody variants are for bodies that drop
            // where they stand.
            action_knockback(victim, death, knockback, direction, delay);
        } else {
            death = action_fall_direction(victim, death);
            if (death == kAnimFallBackAnim || death == kAnimFallFront) {
                // The returned value replaces death, so that the body step sees the animation that
                // was really registered.
                death = action_violent_fall(victim, death, delay);
            } else {
                anim_reg_animate(victim, death, delay);
            }
        }
    } else if ((flags & (ATTACK_KNOCKED_OUT | ATTACK_KNOCKED_DOWN)) != 0) {
        // A frontal hit throws the victim on its back, one from behind on its face. No step to
        // stand up is added, so the victim stays down.
        const int fall = from_front ? kAnimFallBackAnim : kAnimFallFront;
        if (knockback > 0) {
            action_knockback(victim, fall, knockback, direction, delay);
        } else {
            anim_reg_animate(victim, action_fall_direction(victim, fall), delay);
        }
    } else if ((flags & ATTACK_ON_FIRE) != 0 && has_anim(victim, kAnimBurnedDance)) {
        // A survivor dances in flames on its own hex and then goes back to its standing art.
        anim_reg_animate(victim, kAnimBurnedDance, delay);
        anim_reg_callback(nullptr, victim, stand_step, -1);
    } else if (knockback > 0) {
        int fall = from_front ? kAnimFallBackAnim : kAnimFallFront;
        // action_knockback would make the same replacement but does not report it. It is made here
        // first so that the animation for getting up fits the fall.
        if (fall == kAnimFallFront && !has_anim(victim, kAnimFallFront)) fall = kAnimFallBackAnim;
        action_knockback(victim, fall, knockback, direction, delay);
        anim_reg_animate(victim, fall == kAnimFallBackAnim ? kAnimBackToStanding : kAnimProneToStanding, -1);
    } else {
        // The hit from behind needs its own art; without it the frontal reaction is shown.
        const int hit = !from_front && has_anim(victim, kAnimHitBack) ? kAnimHitBack : kAnimHitFront;
        anim_reg_play_sfx(victim, gsound_build_character_sfx_name(victim, hit, 0), delay);
        anim_reg_animate(victim, hit, 0);
    }

    // Item slot 2 is asked first and slot 0 only if that is empty, so at most one item is
    // affected.
    Object* held = is_critter(victim) ? item_hand_item(victim, 2) : nullptr;
    if (held == nullptr && is_critter(victim)) held = item_hand_item(victim, 0);
    if (held != nullptr) {
        // Exploding comes before destroying, and destroying before dropping: with several flags
        // set, just the first one counts.
        if (flags & ATTACK_EXPLODE) {
            anim_reg_callback(held, victim, explode_weapon_step, -1);
        } else if (flags & ATTACK_DESTROY) {
            anim_reg_callback(held, victim, destroy_weapon_step, -1);
        } else if (flags & ATTACK_DROP) {
            anim_reg_callback(held, victim, drop_weapon_step, -1);
        }
    }

    // Registered after the item's step. death_step may drop the whole inventory, and the item's
    // step does nothing once the critter no longer owns the item.
    if (dying) anim_reg_callback(reinterpret_cast<void*>(static_cast<intptr_t>(death)), victim, death_step, -1);
    return 0;
}

// Adds the reactions of the defender and, where it hurt itself, of the attacker to the open
// sequence. Bystanders are not animated here; this only registers the chain step that starts their
// sequences, which action_extras_react has to build after the caller's anim_end.
int action_victims_react(AttackRecord* record, int anim, int delay) {
    if (record == nullptr) return -1;
    bool chained = false;
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        if (is_critter(record->extras[i])) {
            chained = true;
            break;
        }
    }
    if (chained) {
        // The chain step takes over the delay, and the defender's reaction then uses 0, so that
        // both begin together instead of waiting twice.
        anim_reg_chain_sequence(ANIM_BEGIN_RESERVED, delay);
        delay = 0;
    }
    Object* attacker = record->attacker;
    if (record->attacker_flags & ATTACK_HIT) {
        Object* defender = record->defender;
        if (is_critter(defender)) {
            Object* from = attacker;
            // Front or back comes from the two facings, while the direction of the push comes from
            // the two positions.
            const bool front = hit_from_front(attacker, defender);
            action_victim_reaction(defender, record->defender_damage, record->defender_flags, record->weapon, front,
                                   record->defender_knockback, direction_to(from, defender), anim, attacker, delay);
        }
        // The weapon also turned on its user although the attack hit. The reaction has delay -1
        // and counts as frontal, without knockback.
        if ((record->attacker_flags & ATTACK_DUD) && is_critter(attacker)) {
            action_victim_reaction(attacker, record->attacker_damage, record->attacker_flags, record->weapon, true, 0,
                                   0, anim, attacker, -1);
        }
    } else if ((record->attacker_flags & (ATTACK_CRITICAL | ATTACK_BACKWASH)) && is_critter(attacker)) {
        // A miss animates the attacker alone, and just when it was critical or struck back; an
        // ordinary miss registers nothing here.
        action_victim_reaction(attacker, record->attacker_damage, record->attacker_flags, record->weapon, true, 0, 0,
                               anim, attacker, delay);
    }
    return 0;
}

// Builds one reserved sequence for each bystander that is a critter. It must run after the main
// sequence is closed, since each pass opens and closes its own. If one cannot be opened or closed,
// the remaining bystanders get no reaction and the result is -1.
int action_extras_react(AttackRecord* record) {
    if (record == nullptr) return -1;
    // The indexes are gathered first, so that the loop below can tell which critter is the last
    // one even if other objects stand between them in the record.
    int critters[kAttackExtrasMax];
    int count = 0;
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        if (is_critter(record->extras[i])) critters[count++] = i;
    }
    // The first sequence fills the slot the victims' chain step holds; each
    // one starts the next at once.
    for (int n = 0; n < count; ++n) {
        const int i = critters[n];
        Object* extra = record->extras[i];
        if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
        // The last sequence registers no chain step, as none follows it.
        if (n + 1 < count) anim_reg_chain_sequence(ANIM_BEGIN_RESERVED, 0);
        reg_attack_counters_begin();
        // Delay 0 and a counter pair of its own: the attack counts as pending until the last
        // bystander has finished.
        action_victim_reaction(extra, record->extras_damage[i], record->extras_flags[i], record->weapon,
                               hit_from_front(record->attacker, extra), record->extras_knockback[i],
                               direction_to(record->attacker, extra), 0, record->attacker, 0);
        reg_attack_counters_end();
        if (anim_end() == -1) return -1;
    }
    return 0;
}

// ------------------------------------------------------------ attacks

int action_attack_sequence(AttackRecord* record) {
    // Entry point for showing an attack whose result is already in the record. All participants'
    // running animations are cleared before anything is registered; if one of them cannot be
    // cleared, the attack is refused with -1.
    if (record == nullptr || record->attacker == nullptr) return -1;
    bool failed = false;
    clear_anim_or_fail(record->attacker, &failed);
    clear_anim_or_fail(record->defender, &failed);
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) clear_anim_or_fail(record->extras[i], &failed);
    if (failed) return -1;
    const int anim = item_attack_anim(record->attacker, record->hit_mode);
    // Codes above 44 are firing animations such as 45 and 47. Throwing is 18, below that limit, so
    // it is named separately.
    if (anim > kAnimLower || anim == kAnimThrow) return action_ranged_sequence(record, anim);
    return action_melee_sequence(record, anim);
}

// Shows a blow: turn to the defender, strike, and then a reaction, a dodge or nothing. The delays
// are chosen so that the contact sound or the dodge falls on the attacker's action frame.
int action_melee_sequence(AttackRecord* record, int anim) {
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    if (attacker == nullptr || defender == nullptr) return -1;
    const int frame = action_frame(attacker, anim);

    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    anim_set_uninterruptible(1);
    reg_attack_counters_begin();
    anim_reg_rotate_to_tile(attacker, defender->tile);

    const bool unarmed = anim == kAnimPunch || anim == kAnimKick;
    char sound[16] = {};
    const char* name = unarmed ? gsound_build_character_sfx_name(attacker, anim, 0)
                               : gsound_build_weapon_sfx_name(kWeaponAttack, record->weapon, record->hit_mode, defender);
    // Copied because the name builders are called again before this name is used, and a later call
    // could change the text. A null name leaves an empty string.
    if (name != nullptr) std::strncpy(sound, name, sizeof(sound) - 1);
    taunt(attacker, record, AI_TAUNT_ATTACK, 0);

    // A critical miss comes here too: action_victims_react then animates the attacker instead of
    // the defender.
    if (record->attacker_flags & (ATTACK_HIT | ATTACK_CRITICAL)) {
        anim_reg_play_sfx(attacker, sound, -1);
        anim_reg_animate(attacker, anim, 0);
        const char* hit = unarmed ? gsound_build_character_sfx_name(attacker, anim, kSoundContact)
                                  : gsound_build_weapon_sfx_name(kWeaponHit, record->weapon, record->hit_mode, defender);
        // Delayed to the action frame of the blow, so that the sound comes at contact.
        anim_reg_play_sfx(attacker, hit, frame);
        action_victims_react(record, anim, 0);
    } else if (down(defender) || !is_critter(defender)) {
        // A defender that lies down or is no critter cannot dodge, so the attacker just swings.
        anim_reg_play_sfx(attacker, sound, -1);
        anim_reg_animate(attacker, anim, 0);
    } else {
        const int dodge_frame = action_frame(defender, kAnimDodge);
        const char* dodge_sound = gsound_build_character_sfx_name(defender, kAnimDodge, 0);
        // Whoever needs longer to reach the action frame starts first. With 3 for the blow and 5
        // for the dodge, the attacker starts 2 frames after the defender; with 6 and 2, the dodge
        // starts 4 frames after the blow.
        if (frame < dodge_frame) {
            anim_reg_play_sfx(defender, dodge_sound, -1);
            anim_reg_animate(defender, kAnimDodge, 0);
            anim_reg_play_sfx(attacker, sound, dodge_frame - frame);
            anim_reg_animate(attacker, anim, 0);
        } else {
            anim_reg_play_sfx(attacker, sound, -1);
            anim_reg_animate(attacker, anim, 0);
            anim_reg_play_sfx(defender, dodge_sound, frame - dodge_frame);
            anim_reg_animate(defender, kAnimDodge, 0);
        }
    }

    // After a hit there is a remark just if the defender survives.
    if ((record->attacker_flags & ATTACK_HIT) == 0) {
        taunt(attacker, record, AI_TAUNT_MISS, -1);
    } else if ((record->defender_flags & ATTACK_DEAD) == 0) {
        taunt(attacker, record, AI_TAUNT_HIT, -1);
    }
    reg_attack_counters_end();
    if (anim_end() == -1) return -1;
    // Has to follow anim_end, because it opens sequences of its own. Its result is ignored: the
    // main sequence is already under way.
    action_extras_react(record);
    return 0;
}

// Shows shots, sprays and throws: raise the weapon, fire, let a projectile fly and perhaps burst,
// then the reactions, and lower the weapon. A thrown weapon is itself the projectile; other
// projectiles are temporary objects. If the sequence cannot be closed, temporaries are destroyed
// and a thrown weapon goes back to the thrower.
int action_ranged_sequence(AttackRecord* record, int anim) {
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    Object* weapon = record->weapon;
    if (attacker == nullptr) return -1;
    // A hit flies to the defender's hex, a miss to the hex noted in the record. Without a valid
    // hex nothing is built.
    const int target_tile = defender != nullptr && (record->attacker_flags & ATTACK_HIT) ? defender->tile
                                                                                        : record->target_tile;
    if (target_tile == -1) return -1;
    const int type = damage_type_of(attacker, weapon);
    const bool exploding_throw = explosive_throw(anim, type);
    const bool explosive = exploding_throw || type == kDamageTypeExplosive;
    const int frame = action_frame(attacker, anim);

    // Objects that the sequence destroys at its end. Eight slots are enough: a projectile or a
    // thrown weapon takes one and the blasts around the target up to six.
    Object* created[8] = {};
    int created_count = 0;
    Object* thrown = nullptr;
    Object* rest = nullptr;  // the rest of a thrown stack, left in the hand

    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    anim_set_uninterruptible(1);
    reg_attack_counters_begin();
    anim_reg_rotate_to_tile(attacker, target_tile);
    if (anim != kAnimThrow) anim_reg_animate(attacker, kAnimRaise, -1);
    taunt(attacker, record, AI_TAUNT_ATTACK, 0);

    const char* sound = fid_weapon(attacker->fid) != 0
                            ? gsound_build_weapon_sfx_name(kWeaponAttack, weapon, record->hit_mode, defender)
                            : gsound_build_character_sfx_name(attacker, anim, 0);
    anim_reg_play_sfx(attacker, sound, -1);
    anim_reg_animate(attacker, anim, 0);

    // Critical without a hit: neither a projectile nor a dodge is shown, just the attacker's own
    // mishap.
    const bool critical_miss = (record->attacker_flags & (ATTACK_HIT | ATTACK_CRITICAL)) == ATTACK_CRITICAL;
    Proto* projectile_proto = nullptr;
    const int projectile_pid = item_weapon_projectile_pid(weapon);
    // For a throw the prototype is not looked up, so projectile_proto stays null; the branches
    // below rely on that to tell the two kinds apart.
    const bool has_projectile = anim == kAnimThrow ||
                                (projectile_pid != -1 && proto_ptr(projectile_pid, &projectile_proto) == 0 &&
                                 projectile_proto != nullptr);

    if (anim != kAnimSpray && !critical_miss && !has_projectile) {
        // Without a visible projectile the dodge goes with the shot itself. A defender on the
        // ground does not dodge.
        if ((record->attacker_flags & ATTACK_HIT) == 0 && is_critter(defender) && !down(defender)) {
            anim_reg_play_sfx(defender, gsound_build_character_sfx_name(defender, kAnimDodge, 0), 0);
            anim_reg_animate(defender, kAnimDodge, 0);
        }
    } else if (anim != kAnimSpray && !critical_miss) {
        Object* projectile = nullptr;
        Fid own_fid = 0;
        if (anim == kAnimThrow && weapon != nullptr) {
            // One of the stack leaves the thrower's inventory and flies: the
            // weapon object itself; a copy of it holds the rest in the hand.
            const int quantity = item_quantity_in_inven(attacker, weapon);
            if (item_remove_count(attacker, weapon, 1) == 0) {
                thrown = weapon;
                if (quantity > 1) rest = item_hand_item(attacker, record->hit_mode);
            }
            if (thrown != nullptr) {
                // The flying object must no longer look held or worn, and has no owner while it is
                // on the map.
                thrown->flags &= ~(OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND | OBJECT_WORN);
                thrown->owner = nullptr;
                if (attacker == obj_dude) intface_update_items(0, -1, -1);
                // A flare is lit before it flies (only the one thrown).
                if (thrown->pid == kPidFlare) ai_use_light_item(attacker, thrown);
                own_fid = thrown->fid;
                projectile = thrown;
                // Hidden until the action frame of the throw, so that it does not show before the
                // hand releases it.
                obj_hide(projectile, nullptr);
                // Out of the inventory it lies in no list yet: put on the map.
                obj_place_on_tile(projectile, attacker->tile, attacker->elevation, nullptr);
            }
        } else if (projectile_proto != nullptr) {
            projectile = temporary(projectile_proto->common.fid, attacker->tile, attacker->elevation);
            if (projectile != nullptr) {
                // The light distance is set to 9 and the intensity kept.
                obj_set_light_params(projectile, 9, projectile->light_intensity, nullptr);
                created[created_count++] = projectile;
            }
        }
        if (projectile != nullptr) {
            // The flight starts one hex from the attacker towards the target. If that hex is off
            // the map, the projectile starts on the attacker's own.
            const int start = tile_step(attacker->tile, tile_direction_to(attacker->tile, target_tile), 1);
            if (start != -1) obj_move_to_tile(projectile, start, attacker->elevation, nullptr);
            obj_set_rotation(projectile, tile_direction_to(attacker->tile, target_tile), nullptr);
            // Shown at the action frame of the attack, when the shot or throw leaves the attacker.
            anim_reg_clear_flag(projectile, OBJECT_HIDDEN, frame);
            anim_reg_play_sfx(projectile, gsound_build_weapon_sfx_name(kWeaponFlying, weapon, record->hit_mode,
                                                                       defender),
                              0);
            anim_reg_slide_to_tile(projectile, target_tile, attacker->elevation, -1, 0);

            const char* impact = gsound_build_weapon_sfx_name(kWeaponHit, weapon, record->hit_mode, defender);
            // With the drop flag set, the projectile lands without bursting, even if its damage
            // type is explosive.
            if (explosive && (record->attacker_flags & ATTACK_DROP) == 0) {
                int index = kMiscExplosion;
                // The blast art is 10 for shot projectiles. For throws it is 31 with plasma, 2
                // with EMP and 29 with explosive damage.
                if (exploding_throw) index = type == kDamageTypePlasma ? 31 : type == kDamageTypeEmp ? 2 : 29;
                const Fid fid = explosion_fid(index);
                // The projectile itself becomes the blast in the centre; six more objects form the
                // ring around it.
                anim_reg_set_fid(projectile, fid, -1);
                anim_reg_play_sfx(projectile, impact, 0);
                anim_reg_animate_and_hide(projectile, 0, 0);
                for (int dir = 0; dir < 6; ++dir) {
                    Object* blast = temporary(fid, tile_step(target_tile, dir, 1), attacker->elevation);
                    // A ring blast that cannot be made is left out, and the others still play.
                    if (blast == nullptr) continue;
                    created[created_count++] = blast;
                    const int delay = dir == 0 ? (type == kDamageTypePlasma ? 4 : 2) : 0;
                    anim_reg_clear_flag(blast, OBJECT_HIDDEN, delay);
                    anim_reg_animate_and_hide(blast, 0, 0);
                }
                // A thrown weapon that bursts is used up, so it joins the objects to destroy. One
                // that does not burst stays on the map where it landed.
                if (thrown != nullptr) created[created_count++] = thrown;
            } else {
                anim_reg_play_sfx(projectile, impact, -1);
                // Gives a landed weapon the art it had before the throw.
                if (thrown != nullptr && own_fid != 0) anim_reg_set_fid(projectile, own_fid, 0);
            }
        }
    }

    action_victims_react(record, anim, 0);
    if ((record->attacker_flags & ATTACK_HIT) == 0) {
        taunt(defender, record, AI_TAUNT_MISS, -1);
    } else if ((record->defender_flags & ATTACK_DEAD) == 0) {
        taunt(defender, record, AI_TAUNT_HIT, -1);
    }

    for (int i = 0; i < created_count; ++i) anim_reg_hide_and_destroy(created[i]);
    // An attacker that is down or killed by its own attack neither lowers the weapon nor takes out
    // another.
    if (!down(attacker) && (record->attacker_flags & ATTACK_DEAD) == 0) {
        if (anim == kAnimThrow) {
            // The next piece of the stack is taken in hand if the thrower still owns it; otherwise
            // just the player's display is refreshed.
            if (rest != nullptr && rest->owner == attacker) {
                anim_reg_take_out_weapon(attacker, item_weapon_anim_code(rest), -1);
            } else {
                anim_reg_callback(nullptr, attacker, refresh_hands_step, -1);
            }
        } else {
            anim_reg_animate(attacker, kAnimLower, -1);
        }
    }
    reg_attack_counters_end();

    if (anim_end() == -1) {
        debug_printf("Something went wrong with a ranged attack sequence!\n");
        for (int i = 0; i < created_count; ++i) {
            // The thrown weapon is spared here even if it is on the list, because it is handed
            // back below.
            if (created[i] != thrown) obj_destroy(created[i], nullptr);
        }
        if (thrown != nullptr) {
            // The thrower keeps what it could not throw.
            obj_take_off_map(thrown, nullptr);
            item_add(attacker, thrown, 1);
        }
        return -1;
    }
    action_extras_react(record);
    return 0;
}

// ------------------------------------------------------------ explosions and damage

int action_blast_damage(int min_damage, int max_damage, Object* critter, int* knockback) {
    // Rolls blast damage, takes off the threshold and then the resistance in percent: a roll of 50
    // with threshold 10 and resistance 25 gives 40 - 10 = 30. The result is never negative. Each
    // full 10 points push the critter one hex, here 3, unless it fills several hexes. knockback
    // may be null.
    if (knockback != nullptr) *knockback = 0;
    if (critter == nullptr) return 0;
    int damage = roll_range(min_damage, max_damage) - stat_value(critter, STAT_DAMAGE_THRESHOLD + kDamageTypeExplosive);
    if (damage > 0) damage -= damage * stat_value(critter, STAT_DAMAGE_RESISTANCE + kDamageTypeExplosive) / 100;
    if (damage < 0) damage = 0;
    if (knockback != nullptr && (critter->flags & OBJECT_MULTIHEX) == 0) *knockback = damage / 10;
    return damage;
}

bool action_explosion_running() { return g_explosion_running; }

namespace {

// Damage of a type on a critter after its threshold and resistance.
int type_damage(int min_damage, int max_damage, Object* critter, int type, int* knockback) {
    *knockback = 0;
    // Same steps as in action_blast_damage for a free choice of damage type. Electrical damage and
    // critters with the no-knockback flag push nobody, and knockback must not be null here.
    int damage = roll_range(min_damage, max_damage) - stat_value(critter, STAT_DAMAGE_THRESHOLD + type);
    if (damage > 0) damage -= damage * stat_value(critter, STAT_DAMAGE_RESISTANCE + type) / 100;
    if (damage < 0) damage = 0;
    if ((critter->flags & OBJECT_MULTIHEX) == 0 && !proto_flag(critter, kCritterNoKnockback) &&
        type != kDamageTypeElectrical) {
        *knockback = damage / 10;
    }
    return damage;
}

// The result of an explosion: messages, damage, the survivors' grudge
// against its source, and experience for the player's kills.
void apply_explosion(AttackRecord* record, Object* source) {
    // Noted before the damage is applied; otherwise a body that was already lying there would earn
    // the player experience.
    const bool defender_was_dead = dead(record->defender);
    bool extra_was_dead[kAttackExtrasMax] = {};
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) extra_was_dead[i] = dead(record->extras[i]);
    combat_mark_deaths(record);
    combat_show_attack_messages(record);
    combat_apply_attack(record, 0);

    int experience = 0;
    if (source != nullptr) {
        Object* victim = nullptr;
        // Called for the defender and then for each bystander, skipping the source itself. New
        // kills count when the source is the player; survivors take the source as their enemy, and
        // the first of them is remembered.
        auto consider = [&](Object* critter, bool was_dead) {
            if (!is_critter(critter) || critter == source) return;
            if (dead(critter)) {
                if (source == obj_dude && !was_dead) experience += critter_kill_exp(critter);
            } else {
                critter_set_enemy(critter, source);
                if (victim == nullptr) victim = critter;
            }
        };
        consider(record->defender, defender_was_dead);
        for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
            consider(record->extras[i], extra_was_dead[i]);
        }
        // Outside combat the first survivor starts one against the source. During combat the
        // grudge alone is enough.
        if (victim != nullptr && !combat_is_running()) {
            CombatStart start{};
            start.attacker = victim;
            start.defender = source;
            start.max_damage = 0x7FFFFFFF;
            scr_request_combat(&start);
        }
    }
    // Ends the lock that action_explode put on the interface, both for the immediate and for the
    // animated way.
    game_ui_enable();
    if (source == obj_dude) combat_award_experience(experience);
}

int explosion_notice_step(void*, Object* centre) {
    // Reads the hex from the blast object, so it must run before the step that destroys that
    // object.
    if (centre != nullptr) scr_explosion_damage(centre, centre->tile, 3, centre->elevation);
    return 0;
}

int explosion_apply_step(void*, Object*) {
    apply_explosion(&g_explosion, g_explosion_source);
    g_explosion_source = nullptr;
    return 0;
}

int explosion_done_step(void*, Object*) {
    // Runs after explosion_apply_step. Only now may another animated explosion fill g_explosion
    // again.
    g_explosion_running = false;
    return 0;
}

int damage_apply_step(void* record_value, Object*) {
    AttackRecord* record = static_cast<AttackRecord*>(record_value);
    combat_show_attack_messages(record);
    combat_apply_attack(record, 0);
    // Ends the interface lock from action_damage.
    game_ui_enable();
    return 0;
}

// A record applied without animation: each critter it killed (alive before,
// marked dead by the record) takes its death pose. After the application, so
// that the kill is told, counted and paid for and the scripts hear of it first.
struct LivingVictims {
    bool defender = false;
    bool extras[kAttackExtrasMax] = {};
};

// Has to be called before the record is applied, since it reads the critters' present state.
LivingVictims living_victims(const AttackRecord* record) {
    LivingVictims living;
    living.defender = is_critter(record->defender) && !dead(record->defender);
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        living.extras[i] = is_critter(record->extras[i]) && !dead(record->extras[i]);
    }
    return living;
}

void lay_dead(const AttackRecord* record, const LivingVictims& living) {
    auto lay = [](Object* critter, bool was_living, int32_t flags) {
        // Bodies that were dead before are left alone, as are survivors.
        if (was_living && is_critter(critter) && (flags & ATTACK_DEAD) != 0) critter_kill(critter, -1, false);
    };
    lay(record->defender, living.defender, record->defender_flags);
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        lay(record->extras[i], living.extras[i], record->extras_flags[i]);
    }
}

}  // namespace

// Sets off an explosion on a hex, at once or as an animation. Returns -2 while another animated
// explosion runs, -1 when it cannot be made, and 0 otherwise. The animated way returns before the
// damage is applied; explosion_apply_step does that later.
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source, int animate) {
    if (animate && g_explosion_running) return -2;
    if (tile == -1) return -1;
    AttackRecord local{};
    AttackRecord* record = animate ? &g_explosion : &local;

    Object* blasts[7] = {};
    const Fid fid = explosion_fid(kMiscExplosion);
    // The centre blast is required, as it also acts as the attacker in the record: its art is what
    // makes action_victim_reaction choose the exploding death. The ring blasts may be null.
    blasts[0] = temporary(fid, tile, elevation);
    if (blasts[0] == nullptr) return -1;
    for (int dir = 0; dir < 6; ++dir) blasts[dir + 1] = temporary(fid, tile_step(tile, dir, 1), elevation);
    auto destroy_all = [&] {
        for (Object*& blast : blasts) {
            if (blast != nullptr) obj_destroy(blast, nullptr);
            blast = nullptr;
        }
    };

    Object* critter = obj_blocker_at_tile(nullptr, tile, elevation);
    // A body or a wall on the hex is no target, but bystanders around it are still looked for.
    if (!is_critter(critter) || dead(critter)) critter = nullptr;
    combat_attack_init(record, blasts[0], critter, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    record->target_tile = tile;
    record->attacker_flags = ATTACK_HIT;
    // From here on each way out has to enable the interface again: apply_explosion does so on
    // success, the failure branches do it themselves.
    game_ui_disable(1);
    if (critter != nullptr) {
        if (anim_clear(critter) == -2) debug_printf("Cannot clear target's animation for action_explode!\n");
        record->defender_damage = action_blast_damage(min_damage, max_damage, critter, &record->defender_knockback);
        record->defender_flags |= 0;
    }
    compute_explosion_on_extras(record, 0, 0, 1);
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        Object* extra = record->extras[i];
        if (anim_clear(extra) == -2) debug_printf("Cannot clear extra's animation for action_explode!\n");
        // Each bystander gets a roll of its own, so damage differs between them.
        record->extras_damage[i] = action_blast_damage(min_damage, max_damage, extra, &record->extras_knockback[i]);
    }
    combat_mark_deaths(record);

    if (!animate) {
        // The order counts: note who lives, apply the record, lay down the dead, tell the scripts.
        // The blasts go last because the centre one is passed to the script call.
        const LivingVictims living = living_victims(record);
        apply_explosion(record, source);
        lay_dead(record, living);
        scr_explosion_damage(blasts[0], tile, 3, elevation);
        destroy_all();
        return 0;
    }

    // Set before the sequence is built, as its steps depend on both values; each failure branch
    // below resets them.
    g_explosion_running = true;
    g_explosion_source = source;
    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) {
        g_explosion_running = false;
        g_explosion_source = nullptr;
        destroy_all();
        game_ui_enable();
        return -1;
    }
    anim_reg_play_sfx(blasts[0], "whn1xxx1", 0);
    anim_reg_clear_flag(blasts[0], OBJECT_HIDDEN, 0);
    anim_reg_animate(blasts[0], 0, 0);
    action_victims_react(record, 0, 1);
    for (int dir = 0; dir < 6; ++dir) {
        if (blasts[dir + 1] == nullptr) continue;
        anim_reg_clear_flag(blasts[dir + 1], OBJECT_HIDDEN, 0);
        anim_reg_animate(blasts[dir + 1], 0, 0);
    }
    // Must come before the steps that destroy the blasts, since it uses the centre one.
    anim_reg_callback_always(nullptr, blasts[0], explosion_notice_step, -1);
    for (Object* blast : blasts) {
        if (blast != nullptr) anim_reg_hide_and_destroy(blast);
    }
    // Registered to run even if the sequence is cut short. Otherwise the damage would be lost, the
    // interface stay locked and the running flag stay set.
    anim_reg_callback_always(nullptr, nullptr, explosion_apply_step, -1);
    anim_reg_callback_always(nullptr, nullptr, explosion_done_step, -1);
    if (anim_end() == -1) {
        g_explosion_running = false;
        g_explosion_source = nullptr;
        destroy_all();
        game_ui_enable();
        return -1;
    }
    action_extras_react(record);
    return 0;
}

// Damages whoever stands on a hex without an attacker; bystanders are not affected. With exact
// set, the critter loses max_damage without roll, threshold, resistance or knockback. An unknown
// damage type becomes 0.
int action_damage(int tile, int elevation, int min_damage, int max_damage, int damage_type, int animate, int exact) {
    if (tile == -1) return -1;
    if (damage_type < 0 || damage_type >= 7) damage_type = 0;
    AttackRecord local{};
    AttackRecord* record = animate ? &g_damage : &local;
    // Stands in as the attacker. action_victim_reaction knows it by this art and takes the death
    // animation straight from the argument.
    Object* source = temporary(art_fid_make(kArtScenery, kSceneryDamageIndex, 0, 0, 0), tile, elevation);
    if (source == nullptr) return -1;
    Object* defender = obj_blocker_at_tile(nullptr, tile, elevation);
    if (!is_critter(defender)) defender = nullptr;
    combat_attack_init(record, source, defender, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    record->target_tile = tile;
    record->attacker_flags = ATTACK_HIT;
    game_ui_disable(1);
    if (defender != nullptr) {
        anim_clear(defender);
        if (exact) {
            record->defender_damage = max_damage;
        } else {
            record->defender_damage =
                type_damage(min_damage, max_damage, defender, damage_type, &record->defender_knockback);
        }
    }
    combat_mark_deaths(record);

    if (animate) {
        if (anim_begin(ANIM_BEGIN_RESERVED) == 0) {
            anim_reg_play_sfx(source, "whc1xxx1", 0);
            action_victims_react(record, kSevereDeath[damage_type], 0);
            // The damage comes after the reactions, and the source object is removed after that.
            // The record must be g_damage here, because a local one would be gone by then.
            anim_reg_callback_always(record, nullptr, damage_apply_step, -1);
            anim_reg_hide_and_destroy(source);
            if (anim_end() == 0) return 0;
        }
        // The sequence did not start, so its steps will neither remove the source nor unlock the
        // interface.
        obj_destroy(source, nullptr);
        game_ui_enable();
        return -1;
    }
    // Taken before the record is applied, so that lay_dead can tell new deaths from old bodies.
    const LivingVictims living = living_victims(record);
    combat_show_attack_messages(record);
    combat_apply_attack(record, 0);
    lay_dead(record, living);
    game_ui_enable();
    obj_destroy(source, nullptr);
    return 0;
}

// ------------------------------------------------------------ walk-and-do actions

int action_use_item_on(Object* actor, Object* target, Object* item) {
    // A null item means plain use by hand. Both kinds walk to the target, check the distance, put
    // the weapon away, do the deed and take the weapon out again.
    if (actor == nullptr || target == nullptr) return -1;
    Proto* proto = nullptr;
    const bool scenery = pid_kind(target->pid) == kProtoScenery && proto_ptr(target->pid, &proto) == 0 && proto != nullptr;
    // Ladders leading up have their own sequence, but only for plain use; an item used on one goes
    // the normal way.
    if (item == nullptr && scenery && proto->scenery.type == kSceneryLadderUp) return action_climb(actor, target);

    if (reg_walk(actor, target, 4) == -1) {
        anim_abort_build();
        return -1;
    }
    anim_reg_callback(actor, target, reach_step, -1);
    // This step is added for plain use alone; with an item no payment is registered here.
    if (item == nullptr) anim_reg_callback(actor, target, obj_pay_action_points, -1);
    const int code = weapon_code_in_hand(actor);
    reg_put_away(actor, code);
    if (item != nullptr) {
        // Three objects are needed but a step takes two, so they travel in a ring entry.
        anim_reg_callback(args(actor, target, item, 0), target, use_on_step, -1);
    } else if (scenery && proto->scenery.type == kSceneryStairs) {
        // Stairs are used without a reaching animation.
        anim_reg_callback(actor, target, use_step, -1);
    } else {
        // The actor bends down for critters on the ground and for scenery whose prototype has bit
        // 0x1 set.
        const bool low = (is_critter(target) && critter_is_down(target)) ||
                         (scenery && (proto->common.extended_flags & 0x1) != 0);
        anim_reg_animate(actor, low ? kAnimBendDown : kAnimUse, -1);
        anim_reg_callback(actor, target, use_step, -1);
    }
    reg_take_out(actor, code);
    return anim_end();
}

int action_use_object(Object* actor, Object* target) { return action_use_item_on(actor, target, nullptr); }

// The actor goes to one fixed hex, the neighbour of the ladder in direction 2, then turns to the
// ladder, climbs and uses it. If that hex is off the map, nothing is built.
int action_climb(Object* actor, Object* target) {
    if (actor == nullptr || target == nullptr) return -1;
    const int tile = tile_step(target->tile, 2, 1);
    if (tile == -1) return -1;
    // In combat and for the player the sequence is a reserved one, as in reg_walk.
    const bool reserved = combat_is_running() || actor == obj_dude;
    if (anim_begin(reserved ? ANIM_BEGIN_RESERVED : ANIM_BEGIN_ORDINARY) == -1) return -1;
    if (!combat_is_running() && obj_hex_distance(actor, target) > 4) {
        anim_reg_run_to_tile(actor, tile, target->elevation, -1, 0);
    } else {
        // -1 sets no limit on the walk; in combat the action points do.
        anim_reg_move_to_tile(actor, tile, target->elevation, combat_is_running() ? actor->data.critter.ap : -1, 0);
    }
    anim_reg_callback(actor, target, reach_step, -1);
    anim_reg_rotate_to_tile(actor, target->tile);
    anim_reg_callback(actor, target, obj_pay_action_points, -1);
    const int code = weapon_code_in_hand(actor);
    reg_put_away(actor, code);
    anim_reg_play_sfx(actor, gsound_build_character_sfx_name(actor, kAnimClimb, 0), -1);
    anim_reg_animate(actor, kAnimClimb, 0);
    anim_reg_callback(actor, target, use_step, -1);
    reg_take_out(actor, code);
    return anim_end();
}

int action_pick_up(Object* actor, Object* item) {
    if (actor == nullptr || item == nullptr || obj_art_type(item) != kArtItems) return -1;
    if (reg_walk(actor, item, 4) == -1) {
        anim_abort_build();
        return -1;
    }
    anim_reg_callback(actor, item, reach_step, -1);
    anim_reg_callback(actor, item, obj_pay_action_points, -1);
    Proto* proto = nullptr;
    const bool container = item_kind_of(item) == kItemContainer;
    if (proto_ptr(item->pid, &proto) == -1) proto = nullptr;
    // Loose items and containers with prototype flag 0x8000 are picked up; other containers are
    // opened and looted where they stand.
    if (!container || (proto != nullptr && (proto->common.flags & 0x8000) != 0)) {
        anim_reg_animate(actor, kAnimBendDown, -1);
        const int frame = action_frame(actor, kAnimBendDown);
        char name[16] = {};
        if (art_list_entry_name(obj_art_type(item), item->fid & 0xFFF, name) == 0) {
            anim_reg_play_sfx(actor, name, frame);
        }
        // The item leaves the ground at the action frame of the bending, together with its sound.
        anim_reg_callback(actor, item, obj_pickup, frame);
    } else {
        const int code = weapon_code_in_hand(actor);
        reg_put_away(actor, code);
        const bool low = proto != nullptr && (proto->item.data.container.open_flags & 0x1) != 0;
        anim_reg_animate(actor, low ? kAnimBendDown : kAnimUse, -1);
        // A container already at frame 1 is not used again and goes straight to the loot step.
        if (item->frame != 1) anim_reg_callback(actor, item, obj_use_container, -1);
        reg_take_out(actor, code);
        // Tested now for the container's present frame and once more by the step itself, after it
        // may have been opened.
        if (item->frame == 0 || item->frame == 1) anim_reg_callback(actor, item, loot_if_open_step, -1);
    }
    return anim_end();
}

int action_loot_critter(Object* actor, Object* body) {
    if (actor == nullptr || !is_critter(body)) return -1;
    // Just walks, checks, pays and asks for the loot screen: there is no bending and no putting
    // away of weapons.
    if (reg_walk(actor, body, 4) == -1) {
        anim_abort_build();
        return -1;
    }
    anim_reg_callback(actor, body, reach_step, -1);
    anim_reg_callback(actor, body, obj_pay_action_points, -1);
    anim_reg_callback(actor, body, loot_step, -1);
    return anim_end();
}

// Returns -1 without a path, -2 at 13 hexes or more, and 0 when talking is possible. The path is
// tested first, so a far target that cannot be reached gives -1.
int action_talk_range_check(Object* critter, Object* target) {
    if (critter == nullptr || target == nullptr) return -1;
    if (anim_make_path(critter, critter->tile, target->tile, nullptr, 0) == 0) return -1;
    if (tile_hex_distance(critter->tile, target->tile) >= 13) return -2;
    return 0;
}

int action_approach_and_talk(Object* player, Object* critter) {
    if (player != obj_dude || !is_critter(critter)) return -1;
    const int anim = fid_anim(player->fid);
    if (anim == kAnimWalk || anim == kAnimRun) anim_clear(player);
    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    if (combat_is_running()) {
        // Outside combat the player runs when more than 8 hexes away or without a clear line, and
        // walks otherwise. talk_step tests both again on arrival.
        anim_reg_move_to_obj(player, critter, player->data.critter.ap, 0);
    } else if (obj_hex_distance(player, critter) > 8 ||
               combat_line_blocked(player, player->tile, critter->tile, critter, nullptr)) {
        anim_reg_run_to_obj(player, critter, -1, 0);
    } else {
        anim_reg_move_to_obj(player, critter, -1, 0);
    }
    anim_reg_callback(player, critter, talk_step, -1);
    return anim_end();
}

bool action_push_allowed(Object* actor, Object* critter) {
    if (actor == nullptr || !is_critter(critter) || critter == actor || dead(critter)) return false;
    // A push needs a path, at most 12 hexes, and a script with a push procedure.
    if (anim_make_path(actor, actor->tile, critter->tile, nullptr, 0) == 0) return false;
    if (obj_hex_distance(actor, critter) > 12) return false;
    if (critter->sid == -1 || !scr_proc_exists(critter->sid, kProcPush)) return false;
    if (combat_is_running() && is_critter(actor)) {
        const bool teammates = actor->data.critter.team == critter->data.critter.team;
        // During combat, teammates cannot push the one who hit them last, and nobody can push a
        // critter whose last attacker belongs to the pusher's team.
        if (teammates && critter == actor->data.critter.who_hit_me) return false;
        Object* grudge = critter->data.critter.who_hit_me;
        if (is_critter(grudge) && grudge->data.critter.team == actor->data.critter.team) return false;
    }
    return true;
}

int action_push_aside(Object* actor, Object* critter) {
    if (!action_push_allowed(actor, critter)) return -1;
    // The critter's script is asked first; any result but 0 stops the push before a hex is chosen.
    if (obj_run_script_proc(critter, kProcPush, actor, critter) != 0) return -1;
    const int away = tile_direction_to(actor->tile, critter->tile);
    // Turns tried relative to the direction away from the actor: straight on, the two beside it,
    // the next two, and back towards the actor last. For away = 4 the order is 4, 5, 3, 0, 2, 1.
    // The first free hex wins; with none free the result is -1.
    static const int kTurns[6] = {0, 1, 5, 2, 4, 3};
    int tile = -1;
    for (int turn : kTurns) {
        const int candidate = tile_step(critter->tile, (away + turn) % 6, 1);
        if (!blocked_hex(critter, candidate)) {
            tile = candidate;
            break;
        }
    }
    if (tile == -1) return -1;
    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    anim_reg_rotate_to_tile(critter, tile);
    anim_reg_move_to_tile(critter, tile, critter->elevation, combat_is_running() ? critter->data.critter.ap : -1, 0);
    return anim_end();
}

namespace {

bool skill_fits(Object* actor, Object* target, int skill) {
    const int kind = pid_kind(target->pid);
    const bool critter = kind == kProtoCritter;
    switch (skill) {
    case SKILL_LOCKPICK: return kind == kProtoItem || kind == kProtoScenery;
    // Stealing works on critters and items but not on oneself.
    case SKILL_STEAL: return (kind == kProtoItem || critter) && target != actor;
    case SKILL_TRAPS: return !critter;
    case SKILL_FIRST_AID:
    case SKILL_DOCTOR: return critter;
    case SKILL_SCIENCE:
    case SKILL_REPAIR: {
        if (!critter) return false;
        const int k = critter_kill_kind(target);
        // Repair takes critters of kill kind 10 alone, science those of kind 5 as well; other
        // kinds of target are refused for both.
        return k == 10 || (skill == SKILL_SCIENCE && k == 5);
    }
    default: return false;
    }
}

// The performer walks to the target, bends down or uses, and the skill runs.
int reg_skill(Object* performer, Object* target, int skill, bool line_first) {
    if (reg_walk(performer, target, 4) == -1) {
        anim_abort_build();
        return -1;
    }
    (void)line_first;
    anim_reg_callback(performer, target, reach_step, -1);
    const bool low = is_critter(target) && critter_is_down(target);
    anim_reg_animate(performer, low ? kAnimBendDown : kAnimUse, -1);
    // The skill number and both critters go through a ring entry, because the step needs three
    // values.
    anim_reg_callback(args(performer, target, nullptr, skill), target, skill_step, -1);
    return anim_end();
}

}  // namespace

int skill_use(Object* actor, Object* target, int skill) {
    // Numbers outside this range are refused before any of them is compared or used.
    if (skill < SKILL_FIRST_AID || skill > SKILL_REPAIR) {
        debug_printf("\nskill_use: invalid skill used.");
        return -1;
    }
    // Handled before the combat and target tests, since it needs no target and may be switched
    // during combat.
    if (skill == SKILL_SNEAK) {
        action_toggle_sneak(skill);
        return 0;
    }
    if (combat_is_running()) {
        if (actor == obj_dude) print_message(&proto_main_message_list, kProtoMessageNoSkillInCombat);
        return -1;
    }
    if (actor == nullptr || target == nullptr || !skill_fits(actor, target, skill)) return -1;

    Object* performer = actor;
    if (actor == obj_dude && skill != SKILL_STEAL) {
        Object* best = partyMemberWithBestSkill(skill);
        if (best != nullptr && best != obj_dude && partyMemberTopSkill(best) == skill) {
            // The companion takes over when the player is more than one hex from the target. Next
            // to it the player does the work, and the companion just says its line. Stealing is
            // never handed over.
            if (obj_hex_distance(obj_dude, target) > 1) performer = best;
            const char* line = skill_refusal_text(performer == best);
            if (line != nullptr) text_object_create(best, line, 101, kSpeechColour, 0, nullptr);
        }
    }
    return reg_skill(performer, target, skill, performer != actor);
}

int action_toggle_sneak(int skill) {
    if (skill != SKILL_SNEAK) return -1;
    // Stops what the player is doing before the flag changes.
    if (obj_dude != nullptr) anim_clear(obj_dude);
    critter_pc_flag_toggle(PC_FLAG_SNEAKING);
    return 0;
}
