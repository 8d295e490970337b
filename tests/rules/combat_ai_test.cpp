/*
 * Exercises the decisions critters make in combat: whom they notice and fight, when they flee or
 * join, what they say, and how they use weapons, ammunition, drugs and flares. Each test builds
 * its own AiWorld, places critters on hexes around one centre tile and sets their combat fields
 * directly before calling a single decision function. Several of those functions share a combatant
 * list and a stored encounter pair, which the fixture clears when the test ends. Random outcomes
 * are scripted with a DiceQueue in a narrow scope, and results visible only as text are read from
 * a DebugCapture.
 */
#include "rules/combat_ai.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/ai_packet.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"

namespace {

// Row 100, column 100 of a grid 200 tiles wide, which is tile 20100. It lies far enough from the
// edges for the longest step used here, 40 hexes.
constexpr int kCentre = 100 * 200 + 100;

// The rules world with the sample packets loaded.
class AiWorld {
  public:
    // saved_elevation_ is declared before rules_, so the old elevation is read before the rules
    // world is built. Keep that member order.
    AiWorld() : saved_elevation_(map_elevation) {
        map_elevation = 0;  // the critters stand on elevation 0
        if (!rules_.ok()) return;
        // Both files have to exist before ai_init runs. If the rules world or ai_init fails, ok_
        // stays false and the test stops at its first assertion.
        rules_.world().write_text("data\\ai.txt", ai_sample_text());
        rules_.world().write_text("text\\english\\game\\combatai.msg",
                                  message_file_text(combatai_sample_entries()));
        ok_ = ai_init() == 0;
    }
    // The body runs before the members are destroyed, so the AI is shut down while the rules world
    // still exists. Clearing the combatants and the encounter pair keeps one test's critters from
    // being reached through shared state in the next.
    ~AiWorld() {
        ai_clear_combatants();
        ai_forget_encounter_pair();
        ai_exit();
        map_elevation = saved_elevation_;
    }
    bool ok() const { return ok_; }
    // A critter standing on a tile, facing a direction, of a team.
    Object* critter_at(int tile, int rotation = 0, int team = 1) {
        // The team defaults to 1, so critters placed without one are teammates of each other.
        // Tests about enemies have to pass a different team.
        Object* critter = rules_.critter();
        if (critter == nullptr) return nullptr;
        obj_move_to_tile(critter, tile, 0, nullptr);
        obj_set_rotation(critter, rotation, nullptr);
        critter->data.critter.team = team;
        return critter;
    }
    RulesWorld& rules() { return rules_; }

  private:
    int32_t saved_elevation_;
    RulesWorld rules_;
    bool ok_ = false;
};

// Walks the target along one direction at a time and checks both sides of each limit. The observer
// faces direction 1, so directions 0, 1 and 2 count as in front, while 3 and 4 leave it to
// hearing. For a target hard to see, 25 / 2 rounds down to 12, so 12 hexes is noticed and 13 is
// not.
TEST(CombatAi, NoticeRanges) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* observer = ai.critter_at(kCentre, 1);
    Object* target = ai.critter_at(kCentre + 5);
    // Perception 5: sight 25 hexes in front (direction 1 +-1), hearing 5
    // around, 10 in combat; a target hard to see halves the sight.
    const struct {
        int direction, n;
        bool in_combat, hard_to_see, noticed;
    } cases[] = {
        {1, 25, false, false, true},  {1, 26, false, false, false}, {0, 25, false, false, true},
        {2, 25, false, false, true},  {3, 25, false, false, false}, {4, 5, false, false, true},
        {4, 6, false, false, false},  {4, 10, true, false, true},   {4, 11, true, false, false},
        {1, 12, false, true, true},   {1, 13, false, true, false},
    };
    // combat_flags is a global, so it is saved here and put back after the loop. The checks inside
    // are EXPECTs, which do not leave the function early and so cannot skip the restore.
    const int32_t saved_flags = combat_flags;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.n);
        obj_move_to_tile(target, tile_step(kCentre, c.direction, c.n), 0, nullptr);
        // The same target serves all rows, so the bit has to be cleared as well as set, or it
        // would carry over into later cases.
        target->flags = c.hard_to_see ? (target->flags | 0x20000) : (target->flags & ~0x20000);
        combat_flags = c.in_combat ? (saved_flags | COMBAT_RUNNING) : (saved_flags & ~COMBAT_RUNNING);
        EXPECT_EQ(ai_can_notice(observer, target), c.noticed);
    }
    combat_flags = saved_flags;
    EXPECT_FALSE(ai_can_notice(observer, nullptr));
}

// Places the player just inside and just outside each sneaking range. Two thirds of 25 rounds down
// to 16 and a quarter to 6, so the pairs are 16 and 17, then 6 and 7. The player first stands at
// 16 without sneaking, to show that the spot is visible as such.
TEST(CombatAi, SneakingPlayerIsHarderToNotice) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* observer = ai.critter_at(kCentre, 1);
    obj_move_to_tile(obj_dude, tile_step(kCentre, 1, 16), 0, nullptr);
    EXPECT_TRUE(ai_can_notice(observer, obj_dude));
    // Clears the sneaking flag however the test ends, including through the ASSERT further down.
    // It is declared after the AiWorld and therefore runs while that world still exists.
    ScopeExit stop_sneaking([] { critter_pc_flag_clear(PC_FLAG_SNEAKING); });
    {
        DiceQueue dice;
        // The roll is made while the flag is being set, so the dice are queued first and the scope
        // closes right after. A 100 fails, and the later 1 succeeds.
        dice.range(1, 100, 100);  // the sneak roll fails
        critter_pc_flag_set(PC_FLAG_SNEAKING);
    }
    // Merely sneaking: two thirds of 25.
    EXPECT_TRUE(ai_can_notice(observer, obj_dude));
    obj_move_to_tile(obj_dude, tile_step(kCentre, 1, 17), 0, nullptr);
    EXPECT_FALSE(ai_can_notice(observer, obj_dude));
    // Sneaking is switched off before it is switched on again, so the second start gets its own
    // scripted roll.
    critter_pc_flag_clear(PC_FLAG_SNEAKING);
    {
        DiceQueue dice;
        dice.range(1, 100, 1);  // the sneak roll succeeds
        critter_pc_flag_set(PC_FLAG_SNEAKING);
    }
    ASSERT_TRUE(critter_is_sneaking_well());
    // Sneaking well: a quarter of 25.
    obj_move_to_tile(obj_dude, tile_step(kCentre, 1, 6), 0, nullptr);
    EXPECT_TRUE(ai_can_notice(observer, obj_dude));
    obj_move_to_tile(obj_dude, tile_step(kCentre, 1, 7), 0, nullptr);
    EXPECT_FALSE(ai_can_notice(observer, obj_dude));
}

TEST(CombatAi, TeammatesAndOnlookersBecomeAware) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    // Four roles in one line of hexes. The near friend is 3 hexes from the victim and the far one
    // 40, beyond the 25 hexes of sight. The stranger is only 2 hexes away and faces the victim, so
    // what keeps it unaware at first is its team, not the distance.
    Object* hit = ai.critter_at(kCentre, 0, 1);
    Object* friend_near = ai.critter_at(tile_step(kCentre, 3, 3), 0, 1);
    Object* friend_far = ai.critter_at(tile_step(kCentre, 3, 40), 0, 1);
    Object* stranger = ai.critter_at(tile_step(kCentre, 0, 2), 3, 2);
    Object* list[] = {hit, friend_near, friend_far, stranger};
    ai_set_combatants(list, 4);
    ai_teammates_notice(hit);
    EXPECT_EQ(hit->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_NE(friend_near->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_EQ(friend_far->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_EQ(stranger->data.critter.combat_state & AI_STATE_AWARE, 0);

    // A death nobody can explain: the stranger moves away from the corpse
    // (only while combat keeps its slots).
    hit->data.critter.results |= DAM_DEAD;
    DebugCapture log;
    // No attacker is set on the victim, which leads to the logged line. The far friend stays
    // unaware here too, because 40 hexes is out of its range.
    ai_onlookers_notice(hit);
    EXPECT_NE(stranger->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_TRUE(log.contains("\nSomebody Died and I don't know why!  Run!!!"));
    EXPECT_EQ(friend_far->data.critter.combat_state & AI_STATE_AWARE, 0);

    ai_forget_critter(stranger);
    EXPECT_EQ(ai_combatant_count(), 3);
    // Sorting measures from the critter passed in, which is itself in the list at distance 0 and
    // so comes first. The near friend follows at 37 hexes and the victim is last at 40.
    ai_sort_by_distance(friend_far);
    EXPECT_EQ(ai_combatant(0), friend_far);
    EXPECT_EQ(ai_combatant(2), hit);
}

// Names one pair and expects their whole teams to be set on each other. a1 and b1 are 2 hexes
// apart, as are a2 and b2, while the crossed pairs are 12 apart, so the nearest enemy is
// unambiguous. The fifth critter belongs to neither team and must get no opponent.
TEST(CombatAi, EncounterFightPairsTheNearest) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* a1 = ai.critter_at(kCentre, 0, 3);
    Object* a2 = ai.critter_at(tile_step(kCentre, 0, 10), 0, 3);
    Object* b1 = ai.critter_at(tile_step(kCentre, 3, 2), 0, 4);
    Object* b2 = ai.critter_at(tile_step(kCentre, 0, 12), 0, 4);
    Object* other = ai.critter_at(tile_step(kCentre, 1, 2), 0, 5);
    ai_set_encounter_fight(a1, b1);
    // Naming the pair wakes the bystander of the third team as well, not just the two sides. The
    // player is left out.
    for (Object* critter : {a1, a2, b1, b2, other}) {
        EXPECT_NE(critter->data.critter.combat_state & AI_STATE_AWARE, 0);
    }
    EXPECT_EQ(obj_dude->data.critter.combat_state & AI_STATE_AWARE, 0);
    Object* list[] = {a1, a2, b1, b2, other};
    // A party member's friend roll would spare teammates; these are strangers.
    ai_apply_encounter_fight(list, 5);
    EXPECT_EQ(a1->data.critter.who_hit_me, b1);
    EXPECT_EQ(a2->data.critter.who_hit_me, b2);
    EXPECT_EQ(b1->data.critter.who_hit_me, a1);
    EXPECT_EQ(b2->data.critter.who_hit_me, a2);
    EXPECT_EQ(other->data.critter.who_hit_me, nullptr);
    // The pair is used once.
    a1->data.critter.who_hit_me = nullptr;
    ai_apply_encounter_fight(list, 5);
    EXPECT_EQ(a1->data.critter.who_hit_me, nullptr);
    // A pair that is not among the combatants sets nobody on anybody.
    ai_set_encounter_fight(a1, b1);
    Object* without_b1[] = {a1, a2, b2, other};
    // With b1 absent from the list nothing is assigned, even though a1 is there. The b2 still
    // found on a2 is left over from the first fight.
    ai_apply_encounter_fight(without_b1, 4);
    EXPECT_EQ(a1->data.critter.who_hit_me, nullptr);
    EXPECT_EQ(a2->data.critter.who_hit_me, b2);
}

TEST(CombatAi, TauntsPickTextsOfTheRange) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* raider = ai.critter_at(kCentre);
    // A critter speaks when the roll is at most the packet's chance: 31 against 30 is silent, 30
    // speaks. A second roll then picks the message number from the range for that kind of taunt.
    raider->data.critter.ai_packet = 20;  // chance 30, attack texts 120-121
    {
        DiceQueue dice;
        dice.range(1, 100, 31);  // above the chance: nothing
        EXPECT_EQ(combatai_msg(raider, nullptr, AI_TAUNT_ATTACK, 0), -1);
    }
    {
        DiceQueue dice;
        dice.range(1, 100, 30).range(120, 121, 121);
        DebugCapture log;
        combatai_msg(raider, nullptr, AI_TAUNT_ATTACK, 0);
        EXPECT_TRUE(log.contains("said message 121\n"));
    }
    {
        // Hit taunts by location; groin's range ends one past its last text.
        DiceQueue dice;
        // The first roll of 1 passes the chance, and the second picks 142, for which there is no
        // message. The call then logs an error and returns -1, the same value as for staying
        // silent, so the log is what tells the two apart.
        dice.range(1, 100, 1).range(140, 142, 142);
        DebugCapture log;
        AttackRecord groin{};
        groin.defender_location = HIT_LOCATION_GROIN;
        EXPECT_EQ(combatai_msg(raider, &groin, AI_TAUNT_HIT, 0), -1);
        EXPECT_TRUE(log.contains("\nERROR: combatai_msg: Couldn't find message # 142 for "));
    }
    // An uncalled location, or no record, has no hit taunts.
    AttackRecord uncalled{};
    uncalled.defender_location = HIT_LOCATION_UNCALLED;
    EXPECT_EQ(combatai_msg(raider, &uncalled, AI_TAUNT_HIT, 0), -1);
    EXPECT_EQ(combatai_msg(raider, nullptr, AI_TAUNT_HIT, 0), -1);
    // Nothing from the player, the dead, or with taunts off.
    EXPECT_EQ(combatai_msg(obj_dude, nullptr, AI_TAUNT_ATTACK, 0), -1);
    config_set_int(&game_config, "preferences", "combat_taunts", 0);
    EXPECT_EQ(combatai_msg(raider, nullptr, AI_TAUNT_ATTACK, 0), -1);
    // Taunts have to be on again before the next check, or the dead critter would be silent
    // because of the preference and not because it is dead.
    config_set_int(&game_config, "preferences", "combat_taunts", 1);
    raider->data.critter.results |= DAM_DEAD;
    EXPECT_EQ(combatai_msg(raider, nullptr, AI_TAUNT_ATTACK, 0), -1);
}

// The critter has 8 action points in both halves, so a lack of points cannot explain why it stays.
// With AI_DISTANCE_STAY the call fails with -1. With AI_DISTANCE_STAY_CLOSE it succeeds with 0
// without a step, as the other critter is 2 hexes away and only 1 was asked for.
TEST(CombatAi, MoveAwayRefusedWhenStaying) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* critter = ai.critter_at(kCentre);
    Object* from = ai.critter_at(tile_step(kCentre, 0, 2));
    critter->data.critter.ai_packet = 30;
    ASSERT_EQ(ai_packet_set_distance(critter, AI_DISTANCE_STAY), 0);
    critter->data.critter.ap = 8;
    EXPECT_EQ(ai_move_away(critter, from, 5), -1);
    EXPECT_EQ(critter->tile, kCentre);
    ASSERT_EQ(ai_packet_set_distance(critter, AI_DISTANCE_STAY_CLOSE), 0);
    // Already farther than asked: nothing to do.
    EXPECT_EQ(ai_move_away(critter, from, 1), 0);
    EXPECT_EQ(critter->tile, kCentre);
}

// The packet's max_dist of 8 is the dividing line. With the threat 8 hexes away the critter is
// marked as leaving, at 7 as fleeing. The mask covers both bits, so each check also proves that
// the other one is not set.
TEST(CombatAi, FleeOrLeaveByDistance) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* critter = ai.critter_at(kCentre);
    critter->data.critter.ai_packet = 20;  // max_dist 8
    Object* from = ai.critter_at(tile_step(kCentre, 0, 8));
    ai_flee(critter, from);
    EXPECT_EQ(critter->data.critter.combat_state & (AI_STATE_LEAVING | AI_STATE_FLEEING),
              AI_STATE_LEAVING);
    // The leaving bit from the first call has to go, or the second check would see both bits.
    critter->data.critter.combat_state = 0;
    critter->data.critter.ap = 0;  // no points: it only decides to flee
    obj_move_to_tile(from, tile_step(kCentre, 0, 7), 0, nullptr);
    ai_flee(critter, from);
    EXPECT_EQ(critter->data.critter.combat_state & (AI_STATE_LEAVING | AI_STATE_FLEEING),
              AI_STATE_FLEEING);
}

}  // namespace

namespace {

// Pids for items the tests define themselves. A prototype is registered through item_proto before
// an item with its pid is given or created.
constexpr Pid kKnife = 0x53;
constexpr Pid kPistol = 0x54;
constexpr Pid kClip = 0x55;
constexpr Pid kStim = 0x56;

TEST(CombatAi, ThreatAndWeapons) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Proto* knife = ai.rules().item_proto(kKnife, kItemWeapon);
    ASSERT_NE(knife, nullptr);
    knife->item.data.weapon.min_damage = 2;
    knife->item.data.weapon.max_damage = 40;
    Object* a = ai.critter_at(kCentre);
    Object* b = ai.critter_at(tile_step(kCentre, 0, 3));
    // An unarmed critter's threat is its melee damage plus armor class. With a weapon in hand the
    // weapon's maximum damage, here 40, takes the place of the melee damage.
    const int plain = stat_value(a, STAT_MELEE_DAMAGE) + stat_value(a, STAT_ARMOR_CLASS);
    EXPECT_EQ(ai_attack_threat(a), plain);
    ai.rules().give(b, kKnife, 1, OBJECT_IN_RIGHT_HAND);
    EXPECT_EQ(ai_attack_threat(b), 40 + stat_value(b, STAT_ARMOR_CLASS));
    EXPECT_EQ(ai_attack_threat(nullptr), 0);

    // A critter turns on the stronger attacker only.
    Object* c = ai.critter_at(tile_step(kCentre, 1, 3), 0, 2);
    // Both orders are tried with the same two attackers. b with the knife outweighs the unarmed a,
    // so a cannot displace b, while b displaces a.
    c->data.critter.who_hit_me = b;
    ai_consider_attacker(c, a);
    EXPECT_EQ(c->data.critter.who_hit_me, b);
    c->data.critter.who_hit_me = a;
    ai_consider_attacker(c, b);
    EXPECT_EQ(c->data.critter.who_hit_me, b);
    // Being knocked out brings the threat to 0 although the knife is still in hand.
    b->data.critter.results |= DAM_KNOCKED_OUT;
    EXPECT_EQ(ai_attack_threat(b), 0);

    // Both arms crippled: no weapon is usable.
    Object* held = ai.rules().give(a, kKnife);
    a->data.critter.results |= DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;
    // The second call passes no weapon at all and is refused too, so crippled arms rule out the
    // hit mode itself and not just the held item.
    EXPECT_FALSE(ai_weapon_usable(a, held, 2));
    EXPECT_FALSE(ai_weapon_usable(a, nullptr, 2));
}

TEST(CombatAi, ReloadsFromTheInventory) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Proto* pistol = ai.rules().item_proto(kPistol, kItemWeapon);
    ASSERT_NE(pistol, nullptr);
    // The caliber 3 has to match on both prototypes for the clip to count as ammunition for the
    // gun. The clip's quantity of 10 is only the prototype's figure, and the pack given below is
    // set to 3 rounds.
    pistol->item.data.weapon.caliber = 3;
    pistol->item.data.weapon.ammo_capacity = 6;
    pistol->item.data.weapon.ammo_pid = kClip;
    Proto* clip = ai.rules().item_proto(kClip, kItemAmmo);
    ASSERT_NE(clip, nullptr);
    clip->item.data.ammo.caliber = 3;
    clip->item.data.ammo.quantity = 10;
    Object* critter = ai.critter_at(kCentre);
    Object* gun = ai.rules().give(critter, kPistol, 1, OBJECT_IN_RIGHT_HAND);
    item_ammo_set_count(gun, 1);
    Object* ammo = ai.rules().give(critter, kClip);
    item_ammo_set_count(ammo, 3);
    Object* found = nullptr;
    EXPECT_TRUE(ai_find_ammo(critter, gun, &found));
    EXPECT_EQ(found, ammo);
    ai_refill_weapon_ammo(critter, 0);
    // The gun holds 1 of 6 rounds and has room for 5, but the pack has only 3, so it ends at 4.
    // The empty pack leaves the inventory, so just the gun remains.
    EXPECT_EQ(item_ammo_count(gun), 4);
    EXPECT_EQ(critter->inventory.length, 1) << "the emptied pack is gone";
    // A failed search also resets the output pointer, which still held the pack from the first
    // search.
    EXPECT_FALSE(ai_find_ammo(critter, gun, &found));
    EXPECT_EQ(found, nullptr);
}

TEST(CombatAi, NearbyWantedDrugs) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    ASSERT_NE(ai.rules().item_proto(kStim, kItemDrug), nullptr);
    Object* raider = ai.critter_at(kCentre);
    raider->data.critter.ai_packet = 20;  // wants pids 40, 144, 273
    AiPacket* packet = ai_packet_of(raider);
    // Slot 1 held 144. Putting the test's own pid there makes the raider want the item, and
    // writing 144 back below makes it lose interest while the items stay in place.
    packet->chem_primary_desire[1] = kStim;
    Object* near = nullptr;
    Object* far = nullptr;
    ASSERT_EQ(obj_create(&near, -1, kStim), 0);
    ASSERT_EQ(obj_create(&far, -1, kStim), 0);
    obj_move_to_tile(near, tile_step(kCentre, 2, 4), 0, nullptr);
    obj_move_to_tile(far, tile_step(kCentre, 5, 9), 0, nullptr);
    // Both drugs are within the reach of 10, at 4 and 9 hexes, so the nearer one wins. Once it is
    // moved to 11 the farther one is taken.
    EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), near);
    obj_move_to_tile(near, tile_step(kCentre, 2, 11), 0, nullptr);  // beyond 5 + 5
    EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), far);
    packet->chem_primary_desire[1] = 144;
    EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), nullptr);
    RulesWorld::block(raider)->body_type = 2;
    EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), nullptr);
}

// The reach is a ring of hexes, whichever column (odd or even) the searcher
// stands on: a drug 10 hexes away in any direction, on a corner of the ring
// or along its edge, is found; one hex farther it is not.
TEST(CombatAi, NearbyItemsToTheEdgeOfTheReach) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    ASSERT_NE(ai.rules().item_proto(kStim, kItemDrug), nullptr);
    Object* raider = ai.critter_at(kCentre);
    raider->data.critter.ai_packet = 20;
    ai_packet_of(raider)->chem_primary_desire[1] = kStim;
    Object* drug = nullptr;
    ASSERT_EQ(obj_create(&drug, -1, kStim), 0);
    // The neighbouring tile lies in the next column, so the pair covers both an even and an odd
    // one.
    for (int from : {kCentre, kCentre + 1}) {
        obj_move_to_tile(raider, from, 0, nullptr);
        for (int dir = 0; dir < 6; ++dir) {
            for (int along : {0, 4}) {
                SCOPED_TRACE(testing::Message() << "from " << from << ", direction " << dir << ", " << along);
                // With along at 4 the drug goes 6 hexes in one direction and 4 in the next one
                // round, which is still 10 hexes away but on the edge between two corners. The
                // assertion below confirms the distance before the search is judged.
                const int corner = tile_step(from, dir, 10 - along);
                const int at = along == 0 ? corner : tile_step(corner, (dir + 1) % 6, along);
                ASSERT_EQ(tile_hex_distance(from, at), 10);
                obj_move_to_tile(drug, at, 0, nullptr);
                EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), drug);
                // One more step in the outward direction makes the distance 11, just past the
                // reach.
                obj_move_to_tile(drug, tile_step(at, dir, 1), 0, nullptr);
                EXPECT_EQ(ai_find_nearby_item(raider, kItemDrug), nullptr);
            }
        }
    }
}

}  // namespace

namespace {

constexpr Pid kGrenade = 0x57;

TEST(CombatAi, FriendlyFireOfABlast) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Proto* grenade = ai.rules().item_proto(kGrenade, kItemWeapon);
    ASSERT_NE(grenade, nullptr);
    grenade->item.common.extended_flags = 5;  // thrown
    grenade->item.data.weapon.damage_type = 6;
    grenade->item.data.weapon.min_damage = 10;
    grenade->item.data.weapon.max_damage = 30;
    Object* shooter = ai.critter_at(kCentre, 0, 1);
    Object* target = ai.critter_at(tile_step(kCentre, 0, 6), 0, 2);
    Object* mate = ai.critter_at(tile_step(kCentre, 0, 7), 0, 1);
    Object* weapon = ai.rules().give(shooter, kGrenade, 1, OBJECT_IN_RIGHT_HAND);
    Object* list[] = {shooter, target, mate};
    ai_set_combatants(list, 3);
    // Starts at -1, a value none of the checks below expects, so it cannot pass for an answer.
    int back = -1;
    // A teammate one hex from the target is inside the blast (radius 2).
    EXPECT_TRUE(ai_friendly_fire_check(shooter, weapon, 2, target, &back));
    // The target stands at 6 hexes, so the mate moves from 1 hex beyond it to 3, outside the
    // radius of 2.
    obj_move_to_tile(mate, tile_step(kCentre, 0, 9), 0, nullptr);
    EXPECT_FALSE(ai_friendly_fire_check(shooter, weapon, 2, target, &back));
    EXPECT_EQ(back, 0);
    // A given friend counts whatever its team.
    Object* stranger = ai.critter_at(tile_step(kCentre, 1, 6), 0, 3);
    // Target and stranger are both 6 hexes from the shooter, in neighbouring directions, which
    // puts them 6 hexes apart. The expected answer is therefore false.
    EXPECT_EQ(ai_friendly_fire_for(shooter, target, stranger, weapon),
              tile_hex_distance(stranger->tile, target->tile) <= 2);
    // Standing inside its own blast: back off, or the test objects.
    obj_move_to_tile(target, tile_step(kCentre, 0, 2), 0, nullptr);
    // The target is now 2 hexes from the shooter, within the radius. With an output pointer the
    // caller is told to back off and the result is false. Without one, the result itself has to
    // report the danger and is true.
    EXPECT_FALSE(ai_friendly_fire_check(shooter, weapon, 2, target, &back));
    EXPECT_EQ(back, 1);
    EXPECT_TRUE(ai_friendly_fire_check(shooter, weapon, 2, target, nullptr));
    // Low intelligence shrinks the blast it expects.
    RulesWorld::block(shooter)->base_stats[STAT_INTELLIGENCE] = 3;
    EXPECT_FALSE(ai_friendly_fire_check(shooter, weapon, 2, target, &back));
    EXPECT_EQ(ai_friendly_fire_check(shooter, nullptr, 2, target, &back), false);
}

TEST(CombatAi, MoveTowardRefusals) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* critter = ai.critter_at(kCentre);
    Object* target = ai.critter_at(tile_step(kCentre, 0, 1));
    critter->data.critter.ai_packet = 30;
    critter->data.critter.ap = 8;
    EXPECT_EQ(ai_move_toward(critter, target, 0, 0), -1);
    EXPECT_EQ(ai_move_toward(critter, target, 3, 0), -1);  // already adjacent
    obj_move_to_tile(target, tile_step(kCentre, 0, 12), 0, nullptr);
    // The player is 6 hexes behind the critter and the target 12 ahead, so the target is 18 from
    // the player. Both are past the limit of 5, which is what makes the approach fail.
    obj_move_to_tile(obj_dude, tile_step(kCentre, 3, 6), 0, nullptr);
    // "Stay close": both more than 5 hexes from the player, too far to go.
    ASSERT_EQ(ai_packet_distance(critter), AI_DISTANCE_STAY_CLOSE);
    EXPECT_EQ(ai_move_toward(critter, target, 3, 0), -1);
    // The critter has points and a target 12 hexes off, yet under AI_DISTANCE_STAY it does not
    // move either.
    ASSERT_EQ(ai_packet_set_distance(critter, AI_DISTANCE_STAY), 0);
    EXPECT_EQ(ai_move_toward(critter, target, 3, 0), -1);
    EXPECT_EQ(critter->tile, kCentre);
    int tile = kCentre;
    EXPECT_EQ(ai_avoid_line_of_fire(critter, nullptr, &tile), -1);
}

}  // namespace

namespace {

constexpr Pid kClub = 0x58;
constexpr Pid kAxe = 0x59;
constexpr Pid kRifle = 0x5A;

// Registers a weapon with the figures that the choice between weapons depends on. The attack type
// goes into the extended flags. Null means the prototype could not be made, so callers assert on
// the result before using it.
Proto* weapon_proto(AiWorld& ai, Pid pid, int attack_type, int min_damage, int max_damage, int cost) {
    Proto* proto = ai.rules().item_proto(pid, kItemWeapon);
    if (proto == nullptr) return nullptr;
    proto->item.common.extended_flags = attack_type;
    proto->item.data.weapon.min_damage = min_damage;
    proto->item.data.weapon.max_damage = max_damage;
    proto->item.data.weapon.perk = -1;
    proto->item.cost = cost;
    return proto;
}

// Carries three weapons chosen so that cost and damage point in opposite directions. Half the
// damage spread gives the figures: (10 - 2) / 2 = 4 for the club, 6 for the axe and 14 for the
// rifle. The club is the dearest at 50 and the rifle the cheapest at 10.
TEST(CombatAi, PickingWeaponsAndHitModes) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    ASSERT_NE(weapon_proto(ai, kClub, 3, 2, 10, 50), nullptr);   // melee
    ASSERT_NE(weapon_proto(ai, kAxe, 3, 2, 14, 20), nullptr);    // melee
    ASSERT_NE(weapon_proto(ai, kRifle, 6, 2, 30, 10), nullptr);  // ranged
    Object* critter = ai.critter_at(kCentre);
    Object* target = ai.critter_at(tile_step(kCentre, 0, 4), 0, 2);
    critter->data.critter.ai_packet = 30;
    Object* club = ai.rules().give(critter, kClub);
    Object* axe = ai.rules().give(critter, kAxe);
    Object* rifle = ai.rules().give(critter, kRifle);

    // Without a weapon the mode falls back to a punch, with the club it is the primary attack of
    // the right hand.
    EXPECT_EQ(ai_pick_hit_mode(critter, nullptr, target), HIT_MODE_PUNCH);
    EXPECT_EQ(ai_pick_hit_mode(critter, club, target), HIT_MODE_RIGHT_WEAPON_PRIMARY);

    const struct {
        const char* what;
        int preference;
        Object* best;
        Object* candidate;
        Object* expected;
    } cases[] = {
        // Same rank, damage figures 4 and 6 apart by at most 5: the dearer.
        {"melee pair by cost", AI_WEAPON_MELEE, axe, club, club},
        {"melee pair by cost, other order", AI_WEAPON_MELEE, club, axe, club},
        // Different ranks: the lower rank wins.
        {"ranged first", AI_WEAPON_RANGED_OVER_MELEE, club, rifle, rifle},
        {"melee first", AI_WEAPON_MELEE_OVER_RANGED, rifle, club, club},
        // Neither in the row (same rank), figures more than 5 apart: damage.
        {"no preference", AI_WEAPON_UNARMED_OVER_THROWN, club, rifle, rifle},
        // Nothing in hand counts as unranked four hexes away.
        {"none against a club", AI_WEAPON_MELEE, nullptr, club, club},
    };
    // The melee pair is tried both ways round to show that the result does not depend on which
    // weapon is held. In the row without a preference the rifle costs least, so only its damage,
    // 14 against 4, can make it win.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ai_packet_set_best_weapon(critter, c.preference), 0);
        EXPECT_EQ(ai_better_weapon(critter, c.best, c.candidate, target), c.expected);
    }
    ASSERT_EQ(ai_packet_set_best_weapon(critter, AI_WEAPON_RANDOM), 0);
    {
        DiceQueue dice;
        // With the random preference a roll of 1 or 2 decides. A 2 takes the candidate, here the
        // axe, although the melee rule would have chosen the dearer club.
        dice.range(1, 2, 2);
        EXPECT_EQ(ai_better_weapon(critter, club, axe, target), axe);
    }
    // Only bipeds (body type 0 or 2) look for weapons.
    RulesWorld::block(critter)->body_type = 1;
    // The critter still carries all three weapons, so null comes from its body type and not from
    // an empty inventory.
    EXPECT_EQ(ai_find_best_weapon(critter, 0, target), nullptr);
}

// A gun drawn and fired with the critters' first weapon animations is usable
// by the preferences whose row holds ranged attacks; "random" takes any class.
TEST(CombatAi, WeaponUsableByPreference) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Proto* proto = weapon_proto(ai, kRifle, 6, 2, 30, 10);
    ASSERT_NE(proto, nullptr);
    proto->item.data.weapon.animation_code = 1;
    proto->item.data.weapon.ammo_capacity = 5;
    Object* critter = ai.critter_at(kCentre);
    critter->data.critter.ai_packet = 30;
    Object* target = ai.critter_at(tile_step(kCentre, 0, 4), 0, 2);
    Object* rifle = ai.rules().give(critter, kRifle);
    const struct {
        int preference;
        bool usable;
    } cases[] = {
        {AI_WEAPON_NO_PREF, true},       {AI_WEAPON_MELEE, false},
        {AI_WEAPON_MELEE_OVER_RANGED, true}, {AI_WEAPON_RANGED, true},
        {AI_WEAPON_UNARMED, false},      {AI_WEAPON_UNARMED_OVER_THROWN, false},
        {AI_WEAPON_RANDOM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        // The preference stays on the packet after the loop. The last row has to remain
        // AI_WEAPON_RANDOM, because the checks below rely on it.
        ASSERT_EQ(ai_packet_set_best_weapon(critter, c.preference), 0);
        EXPECT_EQ(ai_weapon_usable(critter, rifle, HIT_MODE_RIGHT_WEAPON_PRIMARY), c.usable);
    }
    // Loaded, it is the one the random critter readies.
    item_ammo_set_count(rifle, 1);
    EXPECT_EQ(ai_find_best_weapon(critter, 0, target), rifle);
    // Without the animations it is no use to anyone.
    proto->item.data.weapon.animation_code = 5;
    // The random preference takes any class and the gun is loaded, so the changed animation code
    // alone is what makes it unusable.
    EXPECT_FALSE(ai_weapon_usable(critter, rifle, HIT_MODE_RIGHT_WEAPON_PRIMARY));
}

}  // namespace

namespace {

TEST(CombatAi, DangerSourceJoinAndEnd) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* critter = ai.critter_at(kCentre, 0, 1);
    Object* near = ai.critter_at(tile_step(kCentre, 0, 3), 3, 2);
    Object* far = ai.critter_at(tile_step(kCentre, 0, 6), 3, 2);
    // The far enemy is listed before the near one, so taking the first match in the list would
    // give the wrong answer.
    Object* list[] = {critter, far, near};
    ai_set_combatants(list, 3);
    critter->data.critter.ai_packet = 20;

    // Nobody has attacked anybody yet, so enemies standing 3 and 6 hexes away are no danger in
    // themselves, and the critter is willing to stop.
    EXPECT_EQ(ai_danger_source(critter), nullptr);
    EXPECT_TRUE(ai_agrees_to_end_combat(critter));
    // Its own attacker comes first; without one, the nearest that fights it.
    critter->data.critter.who_hit_me = far;
    EXPECT_EQ(ai_danger_source(critter), far);
    critter->data.critter.who_hit_me = nullptr;
    far->data.critter.who_hit_me = critter;
    near->data.critter.who_hit_me = critter;
    EXPECT_EQ(ai_danger_source(critter), near);
    EXPECT_FALSE(ai_agrees_to_end_combat(critter));
    // The two enemies still fight it, but a fleeing critter agrees to end combat all the same. The
    // state is cleared afterwards so that it does not affect the next check.
    critter->data.critter.combat_state |= AI_STATE_FLEEING;
    EXPECT_TRUE(ai_agrees_to_end_combat(critter));
    critter->data.critter.combat_state = 0;
    // Dead attacker of another team: the nearest living critter of its team.
    far->data.critter.results |= DAM_DEAD;
    critter->data.critter.who_hit_me = far;
    EXPECT_EQ(ai_danger_source(critter), near);

    // Joining: hidden or down never; hurt this turn or aware always.
    obj_move_to_tile(obj_dude, tile_step(kCentre, 3, 2), 0, nullptr);
    near->data.critter.combat_state = 0;
    // The player stands 5 hexes away, straight ahead of this critter, yet without awareness or
    // damage it does not join.
    EXPECT_FALSE(ai_wants_to_join(near));
    near->data.critter.combat_state = AI_STATE_AWARE;
    EXPECT_TRUE(ai_wants_to_join(near));
    near->data.critter.damage_last_turn = 4;
    // The aware bit is cleared so that the damage alone has to bring it in. Being knocked out then
    // overrides that same damage.
    near->data.critter.combat_state = 0;
    EXPECT_TRUE(ai_wants_to_join(near));
    near->data.critter.results |= DAM_KNOCKED_OUT;
    EXPECT_FALSE(ai_wants_to_join(near));
}

}  // namespace

namespace {

// The four others each fail or pass for one reason. The defender is already being attacked, one
// stands behind, one is 4 hexes ahead and out of a punch's reach, and the last is adjacent in
// direction 2, within one step of the facing direction 1.
TEST(CombatAi, RandomTargetInFrontAndWithinReach) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    Object* attacker = ai.critter_at(kCentre, 1);
    attacker->data.critter.ap = 10;
    Object* defender = ai.critter_at(tile_step(kCentre, 1, 1));
    Object* behind = ai.critter_at(tile_step(kCentre, 4, 1));
    Object* far_ahead = ai.critter_at(tile_step(kCentre, 1, 4));
    Object* beside = ai.critter_at(tile_step(kCentre, 2, 1));
    Object* list[] = {attacker, defender, behind, far_ahead, beside};
    ai_set_combatants(list, 5);
    AttackRecord record{};
    record.attacker = attacker;
    record.defender = defender;
    record.hit_mode = HIT_MODE_PUNCH;
    // Wherever the search starts, only the neighbour in front that is not
    // the defender will do.
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        DiceQueue dice;
        // The roll picks the list index where the search begins, 0 to 4 for five combatants.
        // Trying all five shows that the search wraps round and that the result does not depend on
        // the start.
        dice.range(0, 4, start);
        EXPECT_EQ(ai_random_target(&record), beside);
    }
    beside->data.critter.results |= DAM_DEAD;
    {
        DiceQueue dice;
        dice.range(0, 4, 2);
        EXPECT_EQ(ai_random_target(&record), nullptr);
    }
    // With an empty list no die is scripted, and the answer is null, as it is for a missing
    // record.
    ai_clear_combatants();
    EXPECT_EQ(ai_random_target(&record), nullptr);
    EXPECT_EQ(ai_random_target(nullptr), nullptr);
}

}  // namespace

namespace {

constexpr Pid kHealingPid = 40;

// The limit is strict: with min_hp 5 the critter stays at 5 and flees at 4. The last two rows use
// packet 1 and 50 hit points, far above its minimum of 5, so only the injury can decide. Blindness
// is too much for that packet, a crippled arm is not.
TEST(CombatAi, FleesOnlyBelowItsMinimumHitPoints) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    obj_move_to_tile(obj_dude, tile_step(kCentre, 3, 3), 0, nullptr);
    Object* critter = ai.critter_at(kCentre);
    critter->data.critter.ai_packet = 0;  // min_hp 5, no run-away mode
    const struct {
        const char* what;
        int hp;
        int32_t results;
        int packet;
        bool flees;
    } cases[] = {
        {"at min_hp", 5, 0, 0, false},
        {"one below", 4, 0, 0, true},
        {"hurt too much: blinded", 50, DAM_BLIND, 1, true},
        {"crippled arm is bearable", 50, DAM_CRIP_ARM_LEFT, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One critter serves all rows, so each field the decision reads is written again,
        // including the state bits the last turn may have set.
        critter->data.critter.ai_packet = c.packet;
        critter->data.critter.hp = c.hp;
        critter->data.critter.results = c.results;
        critter->data.critter.combat_state = 0;
        critter->data.critter.ap = 0;  // it decides, it does not run
        // A new capture for each row, so a line logged in an earlier row cannot answer for this
        // one.
        DebugCapture log;
        combat_ai_turn(critter, nullptr);
        EXPECT_EQ((critter->data.critter.combat_state & AI_STATE_FLEEING) != 0, c.flees);
        EXPECT_EQ(log.contains("FLEEING: I'm Hurt!"), c.flees);
    }
}

// A turn of a critter whose packet names a run-away mode only logs the
// minimum hit points of that mode: the packet, shared by every critter of it,
// keeps the minimum it was read with, and that is what the critter flees by.
TEST(CombatAi, ATurnKeepsThePacketsMinimumHitPoints) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    obj_move_to_tile(obj_dude, tile_step(kCentre, 3, 3), 0, nullptr);
    Object* critter = ai.critter_at(kCentre);
    critter->data.critter.ai_packet = 1;  // a coward, min_hp 5
    AiPacket* packet = ai_packet_of(critter);
    ASSERT_EQ(packet->run_away_mode, AI_RUN_COWARD);
    const int min_hp = packet->min_hp;
    const int max_hp = stat_value(critter, STAT_MAX_HIT_POINTS);
    // The check needs hit points above the packet's own minimum and below the mode's, which is the
    // maximum here. If the turn used the mode's figure, min_hp + 1 would make the critter flee.
    ASSERT_LT(min_hp + 1, max_hp);
    critter->data.critter.hp = min_hp + 1;
    critter->data.critter.ap = 0;
    DebugCapture log;
    combat_ai_turn(critter, nullptr);
    EXPECT_EQ(packet->min_hp, min_hp);
    EXPECT_EQ(critter->data.critter.combat_state & AI_STATE_FLEEING, 0);
    EXPECT_TRUE(log.contains("minHp = " + std::to_string(max_hp) + "; curHp = " + std::to_string(min_hp + 1)));
}

TEST(CombatAi, HealingDrugsBelowTheThreshold) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    ASSERT_NE(ai.rules().item_proto(kHealingPid, kItemDrug), nullptr);
    Object* critter = ai.critter_at(kCentre);
    critter->data.critter.ai_packet = 30;  // stims when hurt a little: below 60 %
    const int max_hp = stat_value(critter, STAT_MAX_HIT_POINTS);
    ASSERT_GE(max_hp, 10);
    // The same integer arithmetic as a percentage threshold: with 30 hit points low is 18, so 18
    // takes nothing and 17 does. The assertion above keeps low - 1 at 5 or more, so the critter is
    // alive.
    const int low = 60 * max_hp / 100;
    const struct {
        const char* what;
        int hp, ap, stims;
        int ap_after, stims_after;
    } cases[] = {
        {"at the threshold", low, 5, 3, 5, 3},
        {"below it: two points a dose while more than one is left", low - 1, 5, 3, 1, 1},
        {"one point left", low - 1, 1, 3, 1, 3},
        {"no drugs", low - 1, 5, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the inventory between rows, as leftover doses would be added to the next row's
        // count. Each stack is taken out whole before the object is destroyed, so the inventory
        // does not keep a pointer to it, and removing it moves the loop towards its end.
        while (critter->inventory.length > 0) {
            Object* item = critter->inventory.items[0].item;
            item_remove_count(critter, item, critter->inventory.items[0].quantity);
            obj_destroy(item, nullptr);
        }
        if (c.stims > 0) ai.rules().give(critter, kHealingPid, c.stims);
        critter->data.critter.hp = c.hp;
        critter->data.critter.ap = c.ap;
        ai_use_chems(critter);
        EXPECT_EQ(critter->data.critter.ap, c.ap_after);
        EXPECT_EQ(item_count_pid_deep(critter, kHealingPid), c.stims_after);
    }
    // A packet that stays clean takes nothing.
    critter->data.critter.ai_packet = 1;
    critter->data.critter.ap = 5;
    ai_use_chems(critter);
    EXPECT_EQ(critter->data.critter.ap, 5);
}

}  // namespace

namespace {

constexpr Pid kPidFlare = 79;
constexpr Pid kPidFlareLit = 205;

// Flares are lit at an ambient level of 55704 and no longer at 55705. The third row is much
// darker, so there only the intelligence of 2 holds the critter back.
TEST(CombatAi, FlaresLitInTheDarkByTheWitty) {
    AiWorld ai;
    ASSERT_TRUE(ai.ok());
    ASSERT_NE(ai.rules().item_proto(kPidFlare, kItemMisc), nullptr);
    Object* critter = ai.critter_at(kCentre);
    const int32_t saved_light = light_ambient_level();
    // The ambient light is global, so it is put back on any way out, including a failed ASSERT in
    // the loop.
    ScopeExit restore_light([saved_light] { light_ambient_set(saved_light, false); });
    const struct {
        const char* what;
        int32_t light;
        int intelligence;
        bool lit;
    } cases[] = {
        {"dark, witty", 55704, 5, true},
        {"light enough", 55705, 5, false},
        {"dark, dull", 20000, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a flare of its own, because lighting one changes the pid of that same
        // object, and a lit one would spoil the next row.
        Object* flare = ai.rules().give(critter, kPidFlare);
        ASSERT_NE(flare, nullptr);
        RulesWorld::block(critter)->base_stats[STAT_INTELLIGENCE] = c.intelligence;
        light_ambient_set(c.light, false);
        ai_use_light_item(critter, flare);
        EXPECT_EQ(flare->pid == kPidFlareLit, c.lit);
        // Done for each flare, lit or not, so that nothing queued for it outlives its row.
        queue_remove(flare);
    }
    RulesWorld::block(critter)->base_stats[STAT_INTELLIGENCE] = 5;
}

}  // namespace
