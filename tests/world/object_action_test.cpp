// Object actions: looking, picking up, dropping, taking out of an inventory,
// destroying, placing near a hex and paying action points.
#include "world/object_action.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"

#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "support/rules_world.h"
#include "support/script_runner.h"
#include "world/anim.h"
#include "world/door.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

using namespace sasm;

// Numbers a hex row by row: the next column is one more, the next row kTileGridWidth more. So
// hex(10, 12) lies two past hex(10, 10).
int hex(int row, int column) { return row * kTileGridWidth + column; }

// The examine and look functions take a plain function pointer, which can hold no state of its
// own, so the lines land in this global. It has to be cleared before a reading that checks the
// whole list or its size, or lines from the call before would be counted too.
std::vector<std::string> g_lines;
int capture(const char* text) {
    g_lines.emplace_back(text);
    return 0;
}

class ObjectActionTest : public ::testing::Test {
  protected:
    // The world is checked before anything else because the lines after it go through obj_dude. A
    // fatal failure here skips the test's body.
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        g_lines.clear();
        // combat_flags is a global that outlives the test. A COMBAT_RUNNING bit left set would
        // make a later test pay action points it expects to keep.
        saved_combat_ = combat_flags;
        // No script manager runs here: the player has no script.
        saved_sid_ = obj_dude->sid;
        obj_dude->sid = -1;
        queue_init();
    }
    void TearDown() override {
        queue_clear();
        combat_flags = saved_combat_;
        obj_dude->sid = saved_sid_;
        g_lines.clear();
    }
    // Puts a new critter on elevation 0 at the given hex. With tile -1 the move is skipped, for
    // tests that need a target but not a place for it. A null critter is reported here and still
    // returned.
    Object* critter(int tile) {
        Object* obj = world_.critter();
        EXPECT_NE(obj, nullptr);
        if (obj != nullptr && tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    // Makes an obstacle for the placement tests, which need a hex or a ring of hexes that cannot
    // take an item.
    Object* wall(int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    Object* on_map(Pid pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, -1, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    // Being a member, the world is built before SetUp and goes away after TearDown, which still
    // writes to obj_dude.
    RulesWorld world_;
    int32_t saved_combat_ = 0;
    int32_t saved_sid_ = -1;
};

TEST_F(ObjectActionTest, LookNamesTheTargetAndTheDead) {
    Object* looker = critter(hex(10, 10));
    Object* target = critter(hex(10, 12));
    // The look gives -1 even though its line was written, so the result does not tell whether
    // anything was shown. The captured lines do.
    EXPECT_EQ(obj_look_at_func(looker, target, capture), -1);
    const std::string name = obj_display_name(target);
    EXPECT_EQ(g_lines, std::vector<std::string>{"You see: " + name + "."});

    g_lines.clear();
    target->data.critter.hp = 0;
    {
        // One roll is laid down for this look, so the wording for a dead target is the same on
        // each run. The braces end the queue before the looks that follow.
        DiceQueue dice;
        dice.range(0, 1, 1);
        obj_look_at_func(looker, target, capture);
    }
    EXPECT_EQ(g_lines, std::vector<std::string>{"You see " + name + " lying still."});

    // A dead looker sees nothing; tiles are not looked at.
    g_lines.clear();
    looker->data.critter.hp = 0;
    EXPECT_EQ(obj_look_at_func(looker, critter(-1), capture), -1);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(obj_look_at_func(nullptr, nullptr, capture), -1);
}

TEST_F(ObjectActionTest, ExamineReadsHealthByLevel) {
    const int max_hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
    // With more than three hit points the player's values stay apart: a maximum of 30 gives 30,
    // (30 + 2) / 3 = 10 and 29, which read as unhurt, badly hurt and hurt.
    ASSERT_GT(max_hp, 3);
    Object* other = critter(hex(12, 12));
    const int other_max = stat_value(other, STAT_MAX_HIT_POINTS);
    // One reading: the hit points and injury bits written into the target, and the last line
    // expected for them. Injuries are reported apart from hit points, so a critter at full health
    // can still be crippled.
    struct Case {
        const char* what;
        Object* target;
        int hp;
        int32_t results;
        const char* line;
    };
    const Case cases[] = {
        {"player unhurt", obj_dude, max_hp, 0, "You are unhurt."},
        {"player at a third", obj_dude, (max_hp + 2) / 3, 0, "You are badly hurt."},
        {"player crippled", obj_dude, max_hp - 1, DAM_CRIP_LEG_LEFT,
         "You are hurt, and you carry an injury. You are crippled."},
        {"another critter hurt", other, 1, 0, "He is barely standing."},
        {"another critter crippled", other, other_max, DAM_CRIP_ARM_LEFT, "He is unhurt, with an injury. Crippled."},
        {"another critter dead", other, 0, 0, "He is dead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fields are written for each case, so an injury from the case before does not carry
        // over to the same target.
        c.target->data.critter.hp = c.hp;
        c.target->data.critter.results = c.results;
        g_lines.clear();
        EXPECT_EQ(obj_examine_func(obj_dude, c.target, capture), 0);
        ASSERT_FALSE(g_lines.empty());
        // The description comes first and the health reading after it, so the last line is the one
        // to compare.
        EXPECT_EQ(g_lines.back(), c.line);
    }
    // The injury bits and the player's hit points go back to a healthy state, so that the readings
    // below depend on the hit points alone.
    other->data.critter.results = 0;
    obj_dude->data.critter.results = 0;
    obj_dude->data.critter.hp = max_hp;

    // Above full health the reading is only logged.
    other->data.critter.hp = other_max * 2;
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, other, capture), 0);
    EXPECT_EQ(g_lines.size(), 1u);  // the description alone

    // No maximum to measure against: as above full health.
    RulesWorld::block(other)->base_stats[STAT_MAX_HIT_POINTS] = -1000;
    // The base of -1000 has to outweigh whatever else is added to the maximum. This makes sure it
    // did, otherwise the reading below would be an ordinary one.
    ASSERT_LE(stat_value(other, STAT_MAX_HIT_POINTS), 0);
    other->data.critter.hp = 5;
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, other, capture), 0);
    EXPECT_EQ(g_lines.size(), 1u);
    // Brings back a usable maximum, since the base value was changed in the block itself.
    RulesWorld::reset_block(other, 5);

    // Another looker reads only the description.
    other->data.critter.hp = other_max;
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(other, obj_dude, capture), 0);
    EXPECT_EQ(g_lines.size(), 1u);
    // A dead looker examines nothing.
    other->data.critter.hp = 0;
    EXPECT_EQ(obj_examine_func(other, obj_dude, capture), -1);
}

TEST_F(ObjectActionTest, DetailedExamineNamesTheWeaponAndItsLoad) {
    // With this perk the reading gives hit points as numbers; in the test before, without it, the
    // same call answers in words such as "barely standing".
    ASSERT_EQ(perk_add_force(obj_dude, 0), 0);
    Object* other = critter(hex(12, 12));
    const int max_hp = stat_value(other, STAT_MAX_HIT_POINTS);
    // The critter is new and unhurt, so both numbers are its maximum: with 30 the text is "30 of
    // 30".
    const std::string hp = std::to_string(max_hp) + " of " + std::to_string(max_hp);
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, other, capture), 0);
    EXPECT_EQ(g_lines.back(), "He has " + hp + " hit points.");

    // The sample pistol takes cartridges: one line with its load.
    Object* pistol = world_.give(other, kSampleWeaponPid, 1, OBJECT_IN_RIGHT_HAND);
    // The line with the load depends on a caliber. Were it 0 here, the examine would take the
    // shorter wording that is checked further down.
    ASSERT_NE(item_ammo_caliber(pistol), 0);
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, other, capture), 0);
    EXPECT_EQ(g_lines.back(),
              "He has " + hp + " hit points and holds a Slug pistol with 12 of 12 rounds of Slug rounds.");
    // The player looking at the pistol itself.
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, pistol, capture), 0);
    EXPECT_EQ(g_lines.back(), "Loaded: 12 of 12, Slug rounds.");

    // Without a caliber: the weapon's name alone.
    Proto* proto = nullptr;
    // The prototypes are edited in place, so the pistol already in the critter's hand changes with
    // them. The caliber is cleared in the weapon's and in the ammunition's prototype, and the
    // assertion below confirms that none is left to be found.
    ASSERT_EQ(proto_ptr(kSampleWeaponPid, &proto), 0);
    proto->item.data.weapon.caliber = 0;
    ASSERT_EQ(proto_ptr(kSampleAmmoPid, &proto), 0);
    proto->item.data.ammo.caliber = 0;
    ASSERT_EQ(item_ammo_caliber(pistol), 0);
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, other, capture), 0);
    EXPECT_EQ(g_lines.back(), "He has " + hp + " hit points and holds a Slug pistol.");

    // Ammunition: three lines of its modifiers.
    Object* ammo = world_.give(other, kSampleAmmoPid, 1);
    g_lines.clear();
    EXPECT_EQ(obj_examine_func(obj_dude, ammo, capture), 0);
    // Index 0 is the description, so the modifiers are at 1 to 3.
    ASSERT_EQ(g_lines.size(), 4u);
    EXPECT_EQ(g_lines[1], "Armour class change: " + std::to_string(item_ammo_ac_mod(ammo)) + ".");
    EXPECT_EQ(g_lines[3], "Damage: times " + std::to_string(item_ammo_dmg_mult(ammo)) + ", divided by " +
                              std::to_string(item_ammo_dmg_div(ammo)) + ".");
}

TEST_F(ObjectActionTest, PickingUpMoneyAddsItsAmount) {
    Object* picker = critter(hex(20, 20));
    Object* money = on_map(kPidMoney, hex(20, 21));
    // The amount belongs to this object, so the total found on the picker afterwards can be traced
    // to it.
    ASSERT_EQ(item_money_set_amount(money, 250), 0);
    ASSERT_EQ(obj_pickup(picker, money), 0);
    EXPECT_EQ(item_money_total(picker), 250);
    // The 250 has moved to the picker and the object on the ground is left with 0, off the map.
    // Its amount must be emptied, or the same money could be counted twice.
    EXPECT_EQ(item_money_amount(money), 0);
    EXPECT_EQ(money->tile, -1);
    EXPECT_EQ(obj_tile_list(hex(20, 21)), nullptr);

    // Something too heavy to carry stays where it is.
    const Pid heavy = pid_make(kProtoItem, 40);
    world_.item_proto(heavy, kItemMisc)->item.weight = 5000;
    Object* item = on_map(heavy, hex(20, 22));
    // A refusal gives 0 just as a success does. Whether the item was taken shows in its tile and
    // owner, which stay as they were.
    EXPECT_EQ(obj_pickup(picker, item), 0);
    EXPECT_EQ(item->tile, hex(20, 22));
    EXPECT_EQ(item->owner, nullptr);
}

TEST_F(ObjectActionTest, DroppingPutsTheItemAtTheOutermostHoldersFeet) {
    Object* holder = critter(hex(30, 30));
    // Two are given so that the drop has a stack to split: the object passed in goes to the
    // ground, and one remains with the holder.
    Object* item = world_.give(holder, kSampleArmorPid, 2);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->tile, hex(30, 30));
    EXPECT_EQ(item->owner, nullptr);
    EXPECT_EQ(item_count_pid_deep(holder, kSampleArmorPid), 1);
    // Not held: nothing happens.
    EXPECT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->tile, hex(30, 30));
    // A missing item is an error, unlike an item that is merely not held, which gives 0.
    EXPECT_EQ(obj_drop(holder, nullptr), -1);
}

TEST_F(ObjectActionTest, AWieldedItemLeavingTakesTheWeaponOffTheArt) {
    Object* holder = critter(hex(30, 30));
    Object* gun = world_.give(holder, kSampleWeaponPid, 1, OBJECT_IN_RIGHT_HAND);
    ASSERT_EQ(inven_right_hand(holder), gun);
    // The weapon code, the fourth argument, is set to 3 by hand, so the 0 found after the removal
    // can come only from the removal itself.
    obj_set_fid(holder, art_fid_make(kArtCritters, 0, 0, 3, 0), nullptr);
    ASSERT_EQ(obj_remove_from_inven(holder, gun), 0);
    EXPECT_EQ(holder->fid, art_fid_make(kArtCritters, 0, 0, 0, 0));
    EXPECT_EQ(inven_right_hand(holder), nullptr);
    // The left hand does not show in another critter's art.
    Object* knife = world_.give(holder, kSampleWeaponPid, 1, OBJECT_IN_LEFT_HAND);
    obj_set_fid(holder, art_fid_make(kArtCritters, 0, 0, 3, 0), nullptr);
    // The art is set to 3 again, and this time it must stay: only the right hand counts for the
    // critter's picture.
    ASSERT_EQ(obj_remove_from_inven(holder, knife), 0);
    EXPECT_EQ(holder->fid, art_fid_make(kArtCritters, 0, 0, 3, 0));
    // The knife has already left the inventory, so a second removal fails.
    EXPECT_EQ(obj_remove_from_inven(holder, knife), -1);
    // Once taken out, the two weapons have no holder that would dispose of them, so the test does
    // it.
    obj_destroy(gun, nullptr);
    obj_destroy(knife, nullptr);
}

TEST_F(ObjectActionTest, DestroyingAHeldItemTakesItOutAndDropsItsEvents) {
    Object* holder = critter(hex(30, 30));
    Object* item = world_.give(holder, kSampleMiscItemPid, 1);
    // The event keeps a pointer to the item. If it stayed queued after the item was destroyed, it
    // would later run on freed memory.
    ASSERT_EQ(queue_add(100, item, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(obj_remove_and_destroy(item), 0);
    EXPECT_EQ(item_count_pid_deep(holder, kSampleMiscItemPid), 0);
    // This can ask for an entirely empty queue because SetUp starts a new one and nothing else is
    // added here.
    EXPECT_TRUE(queue_is_empty());
    EXPECT_EQ(obj_remove_and_destroy(nullptr), -1);
}

TEST_F(ObjectActionTest, PlacementSearchesAroundABlockedHex) {
    const int target = hex(50, 50);
    // The player's hex is fixed, so the hexes that count as reachable do not depend on where the
    // world happened to put him.
    ASSERT_EQ(obj_move_to_tile(obj_dude, hex(50, 40), 0, nullptr), 0);
    wall(target);
    struct Case {
        const char* what;
        int radius;
        int expected;
    };
    // Direction 0 is tried first, so the expected hexes lie straight out that way, at the larger
    // of 2 and the radius. At radius 7 the item lands on the wall's own hex and the call still
    // succeeds.
    const Case cases[] = {
        // The first free reachable hex at distance 2 or more.
        {"radius 1", 1, tile_step(target, 0, 2)},
        {"radius 3", 3, tile_step(target, 0, 3)},
        {"radius 7 keeps the hex", 7, target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* item = on_map(kSampleArmorPid, hex(10, 10));
        // The item is hidden first to show that placing it also makes it visible again.
        ASSERT_EQ(obj_hide(item, nullptr), 0);
        ASSERT_EQ(obj_attempt_placement(item, target, 0, c.radius), 0);
        EXPECT_EQ(item->tile, c.expected);
        EXPECT_EQ(item->flags & OBJECT_HIDDEN, 0);
        // The item is removed so that the next case finds the same hexes free.
        obj_destroy(item, nullptr);
    }
    // A free hex is kept.
    Object* item = on_map(kSampleArmorPid, hex(10, 10));
    ASSERT_EQ(obj_attempt_placement(item, hex(60, 60), 0, 1), 0);
    EXPECT_EQ(item->tile, hex(60, 60));
    EXPECT_EQ(obj_attempt_placement(item, -1, 0, 1), -1);
}

TEST_F(ObjectActionTest, PlacementTakesANeighbourWhenTheFoundHexIsTooFar) {
    const int target = hex(50, 50);
    ASSERT_EQ(obj_move_to_tile(obj_dude, hex(50, 30), 0, nullptr), 0);
    wall(target);
    // Rings 3 to 5 are blocked in every direction: the search for radius 3
    // ends at distance 6, farther than 5, so a free neighbour is taken.
    for (int d = 3; d <= 5; ++d) {
        // The search goes straight out from the target, so six walls at each distance are enough
        // to block it: 3 distances by 6 directions, 18 walls.
        for (int direction = 0; direction < 6; ++direction) wall(tile_step(target, direction, d));
    }
    Object* item = on_map(kSampleArmorPid, hex(10, 10));
    // The hex found at distance 6 is given up, and the first free neighbour, in direction 0, is
    // taken although it is nearer than the radius asked for.
    ASSERT_EQ(obj_attempt_placement(item, target, 0, 3), 0);
    EXPECT_EQ(item->tile, tile_step(target, 0, 1));
    // Radius 1 finds distance 2 first.
    ASSERT_EQ(obj_attempt_placement(item, target, 0, 1), 0);
    EXPECT_EQ(item->tile, tile_step(target, 0, 2));
}

TEST_F(ObjectActionTest, NearThePlayerABlockedHexGivesWayToOneOnAWalk) {
    const int start = hex(50, 50);
    ASSERT_EQ(obj_move_to_tile(obj_dude, start, 0, nullptr), 0);
    wall(hex(60, 60));
    Object* item = on_map(kSampleArmorPid, hex(10, 10));
    // Hidden beforehand, so the check of the flag below proves that this way of placing shows the
    // item too.
    ASSERT_EQ(obj_hide(item, nullptr), 0);
    // The walk's first step: one hex in direction 1 from the player.
    ASSERT_EQ(obj_place_near_player(item, hex(60, 60), 0), 0);
    EXPECT_EQ(item->tile, tile_step(start, 1, 1));
    EXPECT_EQ(item->flags & OBJECT_HIDDEN, 0);
    // A reachable hex is kept.
    ASSERT_EQ(obj_place_near_player(item, hex(55, 55), 0), 0);
    EXPECT_EQ(item->tile, hex(55, 55));
    EXPECT_EQ(obj_place_near_player(item, -1, 0), -1);
    EXPECT_EQ(obj_place_near_player(nullptr, hex(55, 55), 0), -1);
}

TEST_F(ObjectActionTest, ActionPointsAreTakenOnlyInCombat) {
    // Two points are one short of the cost: further down, a payment takes 5 to 2, which makes it
    // 3.
    obj_dude->data.critter.ap = 2;
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
    combat_flags |= COMBAT_RUNNING;
    // A refused payment takes nothing, so the points are still 2 afterwards.
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), -1);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
    obj_dude->data.critter.ap = 5;
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
}

constexpr uint16_t kOpScriptOverrides = 0x80B9;

// The scripts' say: a drop_p_proc that overrides keeps the item held; a
// pickup_p_proc that overrides leaves the item on the map.
std::vector<uint8_t> overriding_program() {
    // The three procedure names lead to the same body, whose one instruction says that the script
    // overrides. None of them does anything else, so what the tests see comes from the override
    // alone.
    Assembler a = scriptProgram(4);
    a.procedure("drop_p_proc", "keep");
    a.procedure("pickup_p_proc", "keep");
    a.procedure("look_at_p_proc", "keep");
    a.procBegin("keep").op(kOpScriptOverrides).procEnd();
    return a.build();
}

class ObjectActionScriptTest : public ::testing::Test {
  protected:
    // The list names one program, which makes it number 0, the number scripted() asks for. The
    // program is added here so that it is present before a test makes a record for it.
    ObjectActionScriptTest() : runner_("keep.int\n") { runner_.addProgram("keep", overriding_program()); }
    void SetUp() override {
        ASSERT_TRUE(runner_.started());
        g_lines.clear();
    }
    void TearDown() override { g_lines.clear(); }
    // Makes an object tied to a new record of the "keep" program. It is not moved to a hex; the
    // test does that where it needs to.
    Object* scripted(Pid pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, -1, pid), 0);
        obj->sid = runner_.record(kScriptTypeItem, 0);
        return obj;
    }
    ScriptRunner runner_;
};

TEST_F(ObjectActionScriptTest, OverridingScriptsKeepTheBuiltInBehaviourOut) {
    Object* holder = nullptr;
    ASSERT_EQ(obj_create_from_pid(&holder, kSampleCritterPid), 0);
    ASSERT_EQ(obj_move_to_tile(holder, hex(30, 30), 0, nullptr), 0);
    Object* item = scripted(kSampleArmorPid);
    ObjectListNode* prev = nullptr;
    // obj_create leaves the object in the lists of the map. It is taken out before it goes into an
    // inventory, so that it is not held in two places at once. Unlinking does not free the node,
    // which is done separately.
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    ASSERT_EQ(item_add(holder, item, 1), 0);
    // An override is not an error: the call gives 0, and the unchanged owner shows that the drop
    // did not take place.
    EXPECT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->owner, holder);

    Object* lying = scripted(kSampleArmorPid);
    ASSERT_EQ(obj_move_to_tile(lying, hex(30, 31), 0, nullptr), 0);
    EXPECT_EQ(obj_pickup(holder, lying), 0);
    EXPECT_EQ(lying->tile, hex(30, 31));
    // A look that prints gives -1 as well, so the empty list is what proves that the script kept
    // the text back.
    EXPECT_EQ(obj_look_at_func(holder, lying, capture), -1);
    EXPECT_TRUE(g_lines.empty());

    // A record that cannot be had.
    lying->sid = 0x7FFFFFF0;
    EXPECT_EQ(obj_pickup(holder, lying), -1);
    // The made-up number is cleared again so that nothing looks it up when the object goes away.
    lying->sid = -1;
}

// A spatial script made for an object watches the object's hex and
// elevation, three hexes around.
TEST_F(ObjectActionScriptTest, ASpatialScriptTakesTheObjectsHex) {
    Object* marker = nullptr;
    ASSERT_EQ(obj_create(&marker, -1, kSampleMarkerPid), 0);
    // Elevation 2 rather than 0, so that an elevation lost on the way would show.
    ASSERT_EQ(obj_move_to_tile(marker, hex(40, 41), 2, nullptr), 0);
    ASSERT_EQ(obj_new_sid_inst(marker, kScriptTypeSpatial, 0), 0);
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(marker->sid, &record), 0);
    // The elevation sits above bit 29 and the hex number in the bits below it: 2 << 29 is
    // 0x40000000, with the hex added in.
    EXPECT_EQ(record->tile_word, (2 << 29) | hex(40, 41));
    EXPECT_EQ(record->radius, 3);
    EXPECT_EQ(record->owner_id, marker->id);
}

// What the player reads on the message monitor, in a running game.
void in_game(const std::function<void(GameDriver&)>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        // The monitor is emptied after it is shown, so lines from the start of the game cannot
        // satisfy a check. The polls let the game settle before the test acts.
        intface_show();
        display_reset();
        game.poll(2);
        script(game);
    });
    EXPECT_EQ(result, 0);
    // Comparing with an empty list, rather than asking for its size, prints the failures
    // themselves when there are some.
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Puts an object on the player's elevation, wherever the new game started him. A failed creation
// gives null, which the caller has to check.
Object* placed(Fid fid, Pid pid, int tile) {
    Object* obj = nullptr;
    if (obj_create(&obj, fid, pid) == -1) return nullptr;
    obj_move_to_tile(obj, tile, obj_dude->elevation, nullptr);
    return obj;
}

TEST(ObjectActionGame, ThePlayerReadsWhatHappens) {
    in_game([](GameDriver& game) {
        // Kept because the player is moved into the doorway later and must come back.
        const int here = obj_dude->tile;
        Object* chest = placed(art_fid_make(kArtItems, 1, 0, 0, 0), kSampleContainerPid, tile_step(here, 1, 2));
        Object* door = placed(art_fid_make(kArtScenery, 1, 0, 0, 0), kSampleDoorPid, tile_step(here, 4, 3));
        ASSERT_NE(chest, nullptr);
        ASSERT_NE(door, nullptr);

        obj_look_at(obj_dude, chest);
        EXPECT_TRUE(GameSession::monitor_has("You see: Wicker chest."));

        // Too heavy to carry: it stays, and the player is told.
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kSampleContainerPid, &proto), 0);
        const int32_t weight = proto->item.weight;
        // The weight belongs to the prototype, which all chests of this kind share, so it is put
        // back right after the one call that needs it.
        proto->item.weight = 100000;
        EXPECT_EQ(obj_pickup(obj_dude, chest), 0);
        proto->item.weight = weight;
        EXPECT_TRUE(GameSession::monitor_has("You cannot carry that."));
        EXPECT_EQ(chest->owner, nullptr);

        ASSERT_EQ(obj_use_container(obj_dude, chest), 0);
        EXPECT_TRUE(GameSession::monitor_has("You open the Wicker chest."));
        // Opening is an animation that runs on after the call returns. The chest has to be at rest
        // before it is locked and used again.
        game.wait_until([&] { return anim_busy(chest) == 0; }, 2000, "the chest open");
        obj_lock(chest);
        EXPECT_EQ(obj_use_container(obj_dude, chest), -1);
        EXPECT_TRUE(GameSession::monitor_has("It is locked."));

        // The door open, the player in its doorway: it stays open.
        ASSERT_EQ(obj_use_door(obj_dude, door), 0);
        game.wait_until([&] { return anim_busy(door) == 0; }, 2000, "the door open");
        ASSERT_TRUE(obj_is_open(door));
        // The doorway is blocked by standing in it, which makes the second use, a closing, fail.
        obj_move_to_tile(obj_dude, door->tile, door->elevation, nullptr);
        EXPECT_EQ(obj_use_door(obj_dude, door), -1);
        EXPECT_TRUE(GameSession::monitor_has("Something is in the doorway."));
        obj_move_to_tile(obj_dude, here, door->elevation, nullptr);

        // Two action points in combat are not enough.
        const int32_t saved_flags = combat_flags;
        // There is no fixture here to restore the player, so the points and flags are saved and
        // put back by hand.
        const int32_t saved_points = obj_dude->data.critter.ap;
        combat_flags |= COMBAT_RUNNING;
        obj_dude->data.critter.ap = 2;
        EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), -1);
        EXPECT_TRUE(GameSession::monitor_has("Not enough action points."));
        combat_flags = saved_flags;
        obj_dude->data.critter.ap = saved_points;

        // The car: its fuel gauge once the player owns it.
        Object* car = nullptr;
        // The car is never put on the map: its number and art are written straight into a bare
        // object. That is why it ends with obj_free and not with a removal from the map.
        ASSERT_EQ(obj_new_defaults(&car), 0);
        car->pid = 0x20003F1;
        car->fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
        const int owned = game_get_global_var(18);
        const int fuel = wmCarFuel();
        ASSERT_EQ(game_set_global_var(18, 0), 0);
        g_lines.clear();
        EXPECT_EQ(obj_examine_func(obj_dude, car, capture), 0);
        ASSERT_FALSE(g_lines.empty());
        EXPECT_EQ(g_lines.back(), "An old car. It will not start.");
        ASSERT_EQ(game_set_global_var(18, 1), 0);
        // Adding the difference brings the fuel to exactly 40000 whatever it was: from 30000 it
        // adds 10000. The gauge reads that as 50%, so a full tank is 80000.
        wmCarAddFuel(40000 - fuel);
        g_lines.clear();
        EXPECT_EQ(obj_examine_func(obj_dude, car, capture), 0);
        ASSERT_FALSE(g_lines.empty());
        EXPECT_EQ(g_lines.back(), "The fuel gauge shows 50%.");
        // A negative amount takes fuel away: with 30000 at the start, 30000 - 40000 removes the
        // 10000 added above.
        wmCarAddFuel(fuel - wmCarFuel());
        game_set_global_var(18, owned);
        obj_free(car);

        obj_remove_and_destroy(chest);
        obj_remove_and_destroy(door);
    });
}

}  // namespace
