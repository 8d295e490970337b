#include "screens/worldmap_encounter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/files/config.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "screens/worldmap_data.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/worldmap_world.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/anim.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kPlayerTile = 20100;
constexpr int32_t kMoneyPid = 41;

// The sample world with encounter types of the sample critter, the player on
// a clear map, and an encounter of table 0 pending.
class WorldMapEncounterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        w.rules().item_proto(kMoneyPid, kItemMisc);
        std::string vars = "GAME_GLOBAL_VARS:\n";
        for (int i = 0; i < 460; ++i) vars += "0;\n";
        w.world().write_text("data\\cellar7.gam", vars);
        ASSERT_EQ(game_load_info(), 0);
        const std::string critter = std::to_string(kSampleCritterPid);
        w.tiles.push_back({"Encounter: guards",
                           {{"type_00", "ratio:50%, pid:" + critter + ", item:(10) 41"},
                            {"type_01", "pid:" + critter + ", item:" +
                                            std::to_string(kSampleWeaponPid) + " {wielded}"},
                            {"team_num", "9"},
                            {"position", "wedge, spacing:2"}}});
        w.tiles.push_back({"Encounter: ring",
                           {{"type_00", "ratio:100%, pid:" + critter + ", distance:3"},
                            {"position", "surrounding"}}});
        for (const char* formation : {"straight_line", "double_line", "cone", "huddle"}) {
            w.tiles.push_back({std::string("Encounter: ") + formation,
                               {{"type_00", "ratio:100%, pid:" + critter},
                                {"position", std::string(formation) + ", spacing:1"}}});
        }
        // Types are read when an encounter table names them.
        wm_table_section(w.tiles, "Encounter Table 0")->set("enc_00", "chance:10, enc:guards and ring");
        wm_table_section(w.tiles, "Encounter Table 1")
            ->set("enc_00", "chance:50, enc:straight_line and double_line and cone and huddle");
        ASSERT_EQ(w.read(), 0);
        wmStateReset();
        ASSERT_TRUE(wmMessagesLoad());
        ASSERT_EQ(obj_move_to_tile(obj_dude, kPlayerTile, 0, nullptr), 0);
        map_elevation = 0;
        config_set_int(&game_config, "preferences", "game_difficulty", 1);
    }
    // Wielding critters got an animation each that never ran: end those
    // while the critters still exist, then destroy them.
    static void destroy_all(const std::vector<Object*>& critters) {
        anim_stop();
        for (Object* critter : critters) obj_destroy(critter, nullptr);
    }
    void TearDown() override {
        scr_requests_clear();
        // The posted fights name critters destroyed below.
        ai_forget_encounter_pair();
        destroy_all(made());
        perkGetLevelData(obj_dude)[kPerkFatPurse] = 0;
        w.world().write_text("data\\cellar7.gam", "GAME_GLOBAL_VARS:\n");
        game_load_info();
        wmMessagesFree();
    }
    // Sets the pending encounter to table 0's first entry with an "enc:" list.
    void pend(const std::string& entry) {
        wm_table_section(w.tiles, "Encounter Table 0")->set("enc_00", entry);
        ASSERT_EQ(w.read(), 0);
        wmState()->pending_map = 10;
        wmState()->pending_table = 0;
        wmState()->pending_entry = 0;
    }
    static int type_index(const char* name) {
        for (int t = 0; t < wmEncTypeCount(); ++t) {
            if (std::string(wmEncTypeRecord(t)->name) == name) return t;
        }
        return -1;
    }
    // The critters on the map other than the player, in creation order.
    static std::vector<Object*> made() {
        std::vector<Object*> critters;
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (obj != obj_dude && pid_kind(obj->pid) == kProtoCritter) critters.push_back(obj);
        }
        return critters;
    }

    WorldMapWorld w;
};

TEST_F(WorldMapEncounterTest, GroupsCountArmAndTeamTheirCritters) {
    const int guards = type_index("guards");
    ASSERT_NE(guards, -1);
    struct Case {
        int size;
        size_t critters;
    };
    // Ratio 50 of 3 is 1 (at least 1), of 4 is 2; the single line adds one.
    for (const Case c : {Case{3, 2}, Case{4, 3}, Case{1, 2}}) {
        SCOPED_TRACE(c.size);
        Object* leader = nullptr;
        ASSERT_EQ(wmSetupCritterObjs(guards, &leader, c.size), 0);
        const std::vector<Object*> critters = made();
        ASSERT_EQ(critters.size(), c.critters);
        // The leader is the first one made: the money line's.
        ASSERT_NE(leader, nullptr);
        EXPECT_EQ(item_count_pid_deep(leader, kMoneyPid), 10);
        size_t paid = 0;
        for (Object* critter : critters) paid += item_count_pid_deep(critter, kMoneyPid) == 10;
        EXPECT_EQ(paid, c.critters - 1);
        std::set<int> tiles;
        for (Object* critter : critters) {
            EXPECT_EQ(critter->data.critter.team, 9);
            EXPECT_EQ(critter->elevation, 0);
            EXPECT_NE(critter->tile, kPlayerTile);
            EXPECT_EQ(critter->rotation, tile_direction_to(critter->tile, kPlayerTile));
            tiles.insert(critter->tile);
        }
        EXPECT_EQ(tiles.size(), critters.size()) << "one critter a hex";
        destroy_all(critters);
    }

    // Money counts double with the perk; the weapon is carried.
    perkGetLevelData(obj_dude)[kPerkFatPurse] = 1;
    Object* leader = nullptr;
    ASSERT_EQ(wmSetupCritterObjs(guards, &leader, 1), 0);
    const std::vector<Object*> critters = made();
    ASSERT_EQ(critters.size(), 2u);
    Object* other = critters[0] == leader ? critters[1] : critters[0];
    EXPECT_EQ(item_count_pid_deep(leader, kMoneyPid), 20);
    EXPECT_EQ(item_count_pid_deep(other, kSampleWeaponPid), 1);

    // The player's own group makes nothing; an unknown type fails.
    EXPECT_EQ(wmSetupCritterObjs(-1, &leader, 3), 0);
    EXPECT_EQ(leader, nullptr);
    EXPECT_EQ(wmSetupCritterObjs(wmEncTypeCount(), &leader, 3), -1);
}

TEST_F(WorldMapEncounterTest, FormationsPlaceOnFreeReachableHexes) {
    // Groups of 6. The guards' lines make 3 + 1; a huddle of spacing 1 walks
    // round one hexagon back to the player, which holds only five.
    const struct {
        const char* name;
        size_t critters;
    } cases[] = {{"ring", 6},          {"guards", 4}, {"straight_line", 6},
                 {"double_line", 6},   {"cone", 6},   {"huddle", 5}};
    for (const auto& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        Object* leader = nullptr;
        ASSERT_EQ(wmSetupCritterObjs(type_index(name), &leader, 6), 0);
        const std::vector<Object*> critters = made();
        EXPECT_EQ(critters.size(), c.critters);
        std::set<int> tiles;
        for (Object* critter : critters) {
            EXPECT_GE(critter->tile, 0);
            EXPECT_LE(tile_hex_distance(critter->tile, kPlayerTile), 30);
            tiles.insert(critter->tile);
        }
        EXPECT_EQ(tiles.size(), critters.size());
        destroy_all(critters);
    }
}

TEST_F(WorldMapEncounterTest, RelationsPostTheFights) {
    // The guards ambush the player: their leader attacks.
    pend("chance:10, enc:(2) guards ambush player");
    {
        DiceQueue dice;
        dice.range(2, 2, 2).range(1, 1, 1);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
    }
    std::vector<Object*> critters = made();
    ASSERT_EQ(critters.size(), 2u);
    EXPECT_EQ(scr_request_word() & (kRequestCombat | kRequestEncounterCombat),
              kRequestCombat | kRequestEncounterCombat);
    CombatStart start{};
    scr_request_combat_data(&start);
    ASSERT_NE(start.attacker, nullptr);
    EXPECT_EQ(item_count_pid_deep(start.attacker, kMoneyPid), 10) << "the guards' leader";
    EXPECT_EQ(start.attacker->data.critter.who_hit_me, obj_dude);
    EXPECT_EQ(start.defender, obj_dude);
    EXPECT_EQ(start.max_damage, 500);
    EXPECT_EQ(start.min_damage, 0);
    destroy_all(critters);
    scr_requests_clear();

    // Two groups fighting each other target each other.
    pend("chance:10, enc:(1) guards fighting (1) ring");
    {
        DiceQueue dice;
        dice.range(1, 1, 1).range(1, 1, 1);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
    }
    critters = made();
    ASSERT_EQ(critters.size(), 3u);
    Object* first = nullptr;   // the guards' leader: the money line's critter
    Object* second = nullptr;  // the ring's only critter: nothing carried
    for (Object* critter : critters) {
        if (item_count_pid_deep(critter, kMoneyPid) > 0) first = critter;
        if (critter->inventory.length == 0) second = critter;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->data.critter.who_hit_me, second);
    EXPECT_EQ(second->data.critter.who_hit_me, first);
    scr_request_combat_data(&start);
    EXPECT_EQ(start.attacker, first);
    EXPECT_EQ(start.defender, second);
    destroy_all(critters);
    scr_requests_clear();

    // A fight with the player's own group has no second leader: nothing.
    pend("chance:10, enc:(1) guards fighting player");
    {
        DiceQueue dice;
        dice.range(1, 1, 1).range(1, 1, 1);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
    }
    EXPECT_EQ(scr_request_word() & kRequestCombat, 0);

    // A group of size 0 makes nothing and keeps the leader before it.
    destroy_all(made());
    pend("chance:10, enc:(1) guards ambush (0) ring and player");
    {
        DiceQueue dice;
        dice.range(1, 1, 1).range(0, 0, 0).range(1, 1, 1);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
    }
    critters = made();
    ASSERT_EQ(critters.size(), 2u) << "the guards only";
    for (Object* critter : critters) {
        if (item_count_pid_deep(critter, kMoneyPid) > 0) {
            EXPECT_EQ(critter->data.critter.who_hit_me, obj_dude);
        }
    }
    EXPECT_NE(scr_request_word() & kRequestEncounterCombat, 0);
}

TEST_F(WorldMapEncounterTest, TextsDifficultyAndBadScenery) {
    pend("chance:10, enc:(3) ring, scenery:heavy");
    // Hard: two more than rolled.
    config_set_int(&game_config, "preferences", "game_difficulty", 2);
    {
        DebugCapture log;
        DiceQueue dice;
        dice.range(3, 3, 3);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
        EXPECT_TRUE(log.contains("wmSetupRandomEncounter: Scenery Type: heavy"));
    }
    EXPECT_EQ(made().size(), 5u);
    destroy_all(made());

    // Easy: two fewer, not below the minimum.
    config_set_int(&game_config, "preferences", "game_difficulty", 0);
    pend("chance:10, enc:(2-5) ring");
    {
        DiceQueue dice;
        dice.range(2, 5, 3);
        ASSERT_EQ(wmSetupRandomEncounter(), 0);
    }
    EXPECT_EQ(made().size(), 2u);
    destroy_all(made());

    // Nothing pending: nothing done.
    wmState()->pending_map = -1;
    EXPECT_EQ(wmSetupRandomEncounter(), 0);

    // A scenery value outside the four: refused before any critter.
    pend("chance:10, enc:(1) ring");
    wmEncTableRecord(0)->entries[0].scenery = 4;
    DebugCapture log;
    EXPECT_EQ(wmSetupRandomEncounter(), -1);
    EXPECT_TRUE(log.contains("invalid Scenery Type!"));
    EXPECT_TRUE(made().empty());
}

}  // namespace
