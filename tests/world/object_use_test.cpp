// Using objects and items: stairs and ladders, books, flares, skills on a
// jammed lock.
#include "world/object_use.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/intface.h"
#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "rules/action.h"
#include "rules/combat.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "screens/inven.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "support/rules_world.h"
#include "world/anim.h"
#include "world/door.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

int hex(int row, int column) { return row * kTileGridWidth + column; }

constexpr int32_t destination(int elevation, int rotation, int tile) {
    return static_cast<int32_t>((static_cast<uint32_t>(elevation) << 29) |
                                (static_cast<uint32_t>(rotation) << 26) | static_cast<uint32_t>(tile));
}

class ObjectUseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        saved_combat_ = combat_flags;
        queue_init();
        anim_init();
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }
    void TearDown() override {
        // The door's sequence ends while the door still exists.
        anim_reset();
        queue_clear();
        combat_flags = saved_combat_;
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }
    Object* on_map(Fid fid, Pid pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        if (obj != nullptr) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    Object* scenery(Pid pid, int tile) { return on_map(art_fid_make(kArtScenery, 1, 0, 0, 0), pid, tile); }
    // An item of a pid of its own (a misc item prototype made for the test).
    Object* item(Pid pid) {
        world_.item_proto(pid, kItemMisc);
        Object* obj = world_.loose(pid);
        EXPECT_NE(obj, nullptr);
        made_.push_back(obj);
        return obj;
    }
    RulesWorld world_;
    int32_t saved_combat_ = 0;
    std::vector<Object*> made_;

  public:
    ~ObjectUseTest() override {
        for (Object* obj : made_) obj_destroy(obj, nullptr);
    }
};

TEST_F(ObjectUseTest, StairsAndLaddersMoveTheUserOrChangeTheMap) {
    Object* user = world_.critter();
    ASSERT_EQ(obj_move_to_tile(user, hex(20, 20), 0, nullptr), 0);

    // Stairs to map 0: a move within this map.
    Object* stairs = scenery(kSampleStairsPid, hex(20, 21));
    stairs->data.stairs.destination_map = 0;
    stairs->data.stairs.destination_built_tile = destination(1, 2, hex(30, 30));
    EXPECT_EQ(obj_use(user, stairs), 0);
    EXPECT_EQ(user->tile, hex(30, 30));
    EXPECT_EQ(user->elevation, 1);
    EXPECT_EQ(map_pending_transition()->map, 0);

    // A ladder to map -1 posts a map change.
    Object* ladder = scenery(kSampleLadderUpPid, hex(22, 22));
    ladder->data.stairs.destination_map = -1;
    ladder->data.stairs.destination_built_tile = destination(2, 3, hex(40, 41));
    EXPECT_EQ(obj_use(user, ladder), 0);
    const MapTransition* pending = map_pending_transition();
    EXPECT_EQ(pending->map, -1);
    EXPECT_EQ(pending->elevation, 2);
    EXPECT_EQ(pending->rotation, 3);
    EXPECT_EQ(pending->tile, hex(40, 41));
    EXPECT_EQ(user->tile, hex(30, 30));

    // No destination: nothing moves.
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    ladder->data.stairs.destination_built_tile = -1;
    EXPECT_EQ(obj_use(user, ladder), 0);
    EXPECT_EQ(map_pending_transition()->map, 0);
    EXPECT_EQ(user->tile, hex(30, 30));
}

TEST_F(ObjectUseTest, OnlySceneryIsUsedAndDoorsOpen) {
    Object* user = world_.critter();
    Object* weapon = world_.loose(kSampleWeaponPid);
    made_.push_back(weapon);
    EXPECT_EQ(obj_use(obj_dude, weapon), -1);
    EXPECT_EQ(obj_use(user, weapon), 0);
    EXPECT_EQ(obj_use(obj_dude, nullptr), -1);
    Object* door = scenery(kSampleDoorPid, hex(25, 25));
    EXPECT_EQ(obj_use(user, door), 0);
    EXPECT_NE(door->data.door.open_flags & kDoorOpenMark, 0);
    // Plain scenery: the player is told it is of no use.
    EXPECT_EQ(obj_use(obj_dude, scenery(kSampleLampPid, hex(26, 26))), 0);
}

TEST_F(ObjectUseTest, BooksTeachAndTakeTime) {
    struct Case {
        const char* what;
        Pid pid;
        int skill;
        bool avid_reader;
        bool skilled;  // the skill raised to 95 or more first
        int result;
    };
    const Case cases[] = {
        {"pid 73", 73, 12, false, false, 1},
        {"pid 76", 76, 13, false, false, 1},
        {"pid 80 with the perk", 80, 6, true, false, 1},
        {"pid 86 at 95 teaches nothing", 86, 17, false, true, 1},
        {"pid 102", 102, 0, false, false, 1},
        {"not a book", 74, 0, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        perk_reset();
        if (c.avid_reader) perk_add_force(obj_dude, 81);
        if (c.skilled) {
            for (int i = 0; i < 300 && skill_value(obj_dude, c.skill) < 95; ++i) {
                skill_rank_add_free(obj_dude, c.skill);
            }
            ASSERT_GE(skill_value(obj_dude, c.skill), 95);
        }
        Object* book = item(c.pid);
        const int before = skill_value(obj_dude, c.skill);
        const int32_t time = scr_time_ticks();
        EXPECT_EQ(obj_use_book(book), c.result);
        if (c.result == -1) {
            EXPECT_EQ(scr_time_ticks(), time);
            continue;
        }
        // 11 hours less one per point of intelligence (5).
        EXPECT_EQ(scr_time_ticks() - time, (39600 - 3600 * 5) * 10);
        int ranks = (100 - before) / 10;
        if (c.avid_reader) ranks = ranks * 150 / 100;
        if (ranks < 0) ranks = 0;
        // The worth of one rank, measured with one more.
        const int after = skill_value(obj_dude, c.skill);
        skill_rank_add_free(obj_dude, c.skill);
        const int per_rank = skill_value(obj_dude, c.skill) - after;
        EXPECT_EQ(after - before, ranks * per_rank);
    }
    perk_reset();

    // In combat the book stays and no time passes.
    combat_flags |= COMBAT_RUNNING;
    Object* book = item(73);
    const int32_t time = scr_time_ticks();
    EXPECT_EQ(obj_use_book(book), 0);
    EXPECT_EQ(scr_time_ticks(), time);
}

TEST_F(ObjectUseTest, AFlareIsLitOnce) {
    Object* flare = item(79);
    item(205);
    EXPECT_EQ(obj_use_flare(obj_dude, flare), 0);
    EXPECT_EQ(flare->pid, 205);
    EXPECT_EQ(flare->light_radius, 8);
    EXPECT_EQ(flare->light_intensity, 0x10000);
    EXPECT_TRUE(queue_find(flare, EVENT_TYPE_FLARE));
    EXPECT_EQ(queue_next_time(), static_cast<uint32_t>(scr_time_ticks() + 72000));
    // Lit already: it is no unlit flare any more.
    EXPECT_EQ(obj_use_flare(obj_dude, flare), -1);

    // An unlit flare that already has events stays unlit.
    Object* other = item(79);
    ASSERT_EQ(queue_add(50, other, nullptr, EVENT_TYPE_SCRIPT), 0);
    EXPECT_EQ(obj_use_flare(obj_dude, other), 0);
    EXPECT_EQ(other->pid, 79);
    EXPECT_EQ(other->light_radius, 0);
    queue_remove(other);
    queue_remove(flare);
}

TEST_F(ObjectUseTest, ASkillOnAJammedLockDoesNothing) {
    Object* door = scenery(kSampleDoorPid, hex(25, 25));
    ASSERT_EQ(obj_jam_lock(door), 0);
    ASSERT_EQ(obj_lock(door), 0);
    const int32_t word = door->data.door.open_flags;
    EXPECT_EQ(obj_use_skill_on(obj_dude, door, 9), -1);
    EXPECT_EQ(door->data.door.open_flags, word);
    EXPECT_EQ(obj_use_skill_on(obj_dude, nullptr, 9), -1);
}

TEST_F(ObjectUseTest, ItemsUsedOnTargets) {
    Object* patient = world_.critter();
    ASSERT_EQ(obj_move_to_tile(patient, hex(20, 20), 0, nullptr), 0);
    const int fuel_before = wmCarFuel();
    // Fuel: pid 38 fills 16000 when full, pid 39 40000; the car holds 80000.
    auto fuel_can = [&](Pid pid, int capacity, int count) {
        Proto* proto = world_.item_proto(pid, kItemAmmo);
        proto->item.data.ammo.quantity = capacity;
        Object* can = world_.loose(pid);
        made_.push_back(can);
        can->data.item.ammo_quantity = count;
        return can;
    };
    auto set_fuel = [](int fuel) {
        wmCarAddFuel(-wmCarFuel());
        wmCarAddFuel(fuel);
    };
    struct Case {
        const char* what;
        int fuel;
        Pid pid;
        int capacity;
        int count;
        int result;
        int fuel_after;
    };
    const Case cases[] = {
        {"a full can into an empty tank", 0, 38, 10, 10, 1, 16000},
        {"half a large can", 1000, 39, 10, 5, 1, 21000},
        {"a full tank takes nothing but uses the can", 80000, 39, 10, 10, 1, 80000},
        {"the tank overflows", 70000, 39, 10, 10, 1, 80000},
        {"a can of no capacity", 0, 38, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_fuel(c.fuel);
        EXPECT_EQ(obj_use_item_on(obj_dude, patient, fuel_can(c.pid, c.capacity, c.count)), c.result);
        EXPECT_EQ(wmCarFuel(), c.fuel_after);
    }
    set_fuel(fuel_before);

    // Other ammunition does nothing.
    Object* rounds = world_.loose(kSampleAmmoPid);
    made_.push_back(rounds);
    EXPECT_EQ(obj_use_item_on(obj_dude, patient, rounds), -1);

    // Healing items are refused in combat.
    Object* kit = item(47);
    combat_flags |= COMBAT_RUNNING;
    EXPECT_EQ(obj_use_item_on(obj_dude, patient, kit), -1);
    combat_flags = saved_combat_;

    // A drug on scenery or on the dead does nothing.
    Object* tonic = world_.loose(kSampleDrugPid);
    made_.push_back(tonic);
    EXPECT_EQ(obj_use_item_on(obj_dude, scenery(kSampleLampPid, hex(30, 30)), tonic), -1);
    patient->data.critter.hp = 0;
    {
        DiceQueue dice;
        dice.range(0, 3, 2);
        EXPECT_EQ(obj_use_item_on(obj_dude, patient, tonic), -1);
    }
    // A flare used on something is lit.
    Object* flare = item(79);
    EXPECT_EQ(obj_use_item_on(obj_dude, patient, flare), 0);
    EXPECT_EQ(flare->pid, 205);
}

TEST_F(ObjectUseTest, UsedUpByScriptOpcodeLeavesTheHandRefilled) {
    // A full tank uses the can up: it leaves the inventory and is destroyed,
    // another can takes its hand.
    Proto* proto = world_.item_proto(39, kItemAmmo);
    proto->item.data.ammo.quantity = 10;
    const int fuel_before = wmCarFuel();
    wmCarAddFuel(80000);
    Object* holder = world_.critter();
    Object* can = world_.give(holder, 39, 1, OBJECT_IN_RIGHT_HAND);
    world_.give(holder, 39, 1);
    EXPECT_EQ(obj_use_item_on_consume(holder, holder, can), 0);
    Object* hand = inven_right_hand(holder);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->pid, 39);
    EXPECT_EQ(item_count_pid_deep(holder, 39), 1);
    wmCarAddFuel(-wmCarFuel());
    wmCarAddFuel(fuel_before);
}

// A charge that already ticks is put down from the hand (message 590): when
// armed, the critters around the player who notice it and are not of the
// player's team turn on the player and start a fight.
TEST_F(ObjectUseTest, PuttingDownAnArmedChargeAlarmsTheNeighbours) {
    struct Case {
        const char* what;
        Pid pid;
        int die;  // the guard's perception roll, 0 for none
        bool alarmed;
    };
    const Case cases[] = {
        {"armed and noticed", 206, 1, true},
        {"armed, not noticed", 209, 10, false},
        {"not armed", 51, 0, false},
    };
    Object* holder = world_.critter();
    ASSERT_EQ(obj_move_to_tile(obj_dude, hex(50, 50), 0, nullptr), 0);
    ASSERT_EQ(obj_move_to_tile(holder, tile_step(obj_dude->tile, 0, 1), 0, nullptr), 0);
    holder->data.critter.team = obj_dude->data.critter.team;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world_.item_proto(c.pid, kItemMisc);
        Object* guard = world_.critter();
        ASSERT_EQ(obj_move_to_tile(guard, tile_step(obj_dude->tile, 3, 1), 0, nullptr), 0);
        guard->data.critter.team = obj_dude->data.critter.team + 1;
        Object* charge = world_.give(holder, c.pid, 1, OBJECT_IN_RIGHT_HAND);
        ASSERT_EQ(queue_add(300, charge, nullptr, EVENT_TYPE_EXPLOSION), 0);
        {
            DiceQueue dice;
            if (c.die != 0) dice.range(1, 10, c.die);
            EXPECT_EQ(obj_use_item_in_hand(holder, charge), 0);
        }
        EXPECT_EQ(charge->owner, nullptr);
        EXPECT_EQ(charge->tile, holder->tile);
        EXPECT_EQ(holder->inventory.length, 0);
        EXPECT_TRUE(queue_find(charge, EVENT_TYPE_EXPLOSION));
        EXPECT_EQ(guard->data.critter.who_hit_me == obj_dude, c.alarmed);
        EXPECT_EQ(holder->data.critter.who_hit_me, nullptr);
        EXPECT_EQ((scr_request_word() & kRequestCombat) != 0, c.alarmed);
        scr_process_combat_requests();
        obj_remove_and_destroy(charge);
        obj_remove_and_destroy(guard);
    }
}

// The due time of an object's first event of a type, read from the saved
// queue (time, type, object id, then two words for the types with data the
// new game holds); -1 when the object has none.
int64_t saved_event_time(const GameSession& session, const Object* obj, int type) {
    File* out = db_open("queue_probe.sav", "wb");
    if (out == nullptr) return -1;
    const int written = queue_save(out);
    db_close(out);
    if (written != 0) return -1;
    std::vector<unsigned char> bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session.folder().path())) {
        if (entry.path().filename() == "queue_probe.sav") {
            bytes = session.folder().read(std::filesystem::relative(entry.path(), session.folder().path()).string());
        }
    }
    size_t at = 4;
    const auto word = [&](size_t i) { return static_cast<int32_t>(load_be32(bytes.data() + i)); };
    while (at + 12 <= bytes.size()) {
        const int32_t time = word(at);
        const int32_t event_type = word(at + 4);
        const int32_t id = word(at + 8);
        at += 12;
        if (event_type == type && id == obj->id) return time;
        if (event_type == EVENT_TYPE_SCRIPT || event_type == EVENT_TYPE_RADIATION) at += 8;
        if (event_type == EVENT_TYPE_DRUG || event_type == EVENT_TYPE_WITHDRAWAL) {
            ADD_FAILURE() << "a drug event in a new game";
            return -1;
        }
    }
    return -1;
}

// Arming a charge in a running game: the timer window offers 60 seconds, then
// the traps roll decides how the charge goes off; the demolition perk skips
// the roll, and a cancelled timer leaves the charge as it was. A charge that
// misfires at once tells the player before it goes off.
TEST(ObjectUseGame, ArmingCharges) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        intface_show();
        display_reset();
        game.poll(2);
        // Past the first day, when rolls may be critical.
        if (scr_time_ticks() < 864000) scr_time_set(864000 + 600);
        game.poll(2);
        const int chance = skill_value(obj_dude, 11);
        ASSERT_GT(chance, 0);
        ASSERT_LE(chance, 90);
        struct Case {
            const char* what;
            bool perk;
            std::vector<int> dice;  // percentile dice
            int32_t key;            // Enter or Esc in the timer window
            Pid pid;
            int type;  // -1: nothing queued
            int delay;
        };
        const Case cases[] = {
            // The second die decides whether the roll is critical.
            {"success", false, {1, 100}, 13, 206, EVENT_TYPE_EXPLOSION, 600},
            {"failure", false, {100, 100}, 13, 206, EVENT_TYPE_EXPLOSION_FAILURE, 300},
            {"critical failure", false, {100, 1}, 13, 206, EVENT_TYPE_EXPLOSION_FAILURE, 0},
            {"demolition perk", true, {}, 13, 206, EVENT_TYPE_EXPLOSION, 600},
            {"cancelled", false, {}, 27, 51, -1, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            display_reset();
            perk_reset();
            if (c.perk) perk_add_force(obj_dude, 82);
            // Lying far from everybody, where a blast hurts no one.
            Object* charge = nullptr;
            ASSERT_EQ(obj_create(&charge, -1, 51), 0);
            ASSERT_EQ(obj_move_to_tile(charge, tile_step(obj_dude->tile, 1, 12), obj_dude->elevation, nullptr), 0);
            // What the use left, taken on the engine's side before the game
            // loop can run a due event.
            int used = -100;
            Pid pid = 0;
            bool queued[2] = {false, false};
            int64_t due = -1;
            int32_t start = 0;
            int32_t end = 0;
            {
                DiceQueue dice;
                for (int die : c.dice) dice.d100(die);
                game.run_on_engine([&] {
                    start = scr_time_ticks();
                    const int result = obj_use_item(obj_dude, charge);
                    end = scr_time_ticks();
                    pid = charge->pid;
                    queued[0] = queue_find(charge, EVENT_TYPE_EXPLOSION);
                    queued[1] = queue_find(charge, EVENT_TYPE_EXPLOSION_FAILURE);
                    if (c.type != -1) due = saved_event_time(session, charge, c.type);
                    used = result;
                });
                game.poll(3);
                game.key(c.key);
                game.wait_until([&] { return used != -100; }, 200, "the timer window closed");
            }
            EXPECT_EQ(used, 2);
            EXPECT_EQ(pid, c.pid);
            EXPECT_EQ(GameSession::monitor_has("You set the timer."), c.type != -1);
            EXPECT_EQ(queued[0], c.type == EVENT_TYPE_EXPLOSION);
            EXPECT_EQ(queued[1], c.type == EVENT_TYPE_EXPLOSION_FAILURE);
            if (c.type != -1) {
                // Due the delay after the moment the timer was set, while the
                // window was open.
                EXPECT_GE(due, start + c.delay);
                EXPECT_LE(due, end + c.delay);
            }
            if (c.type == EVENT_TYPE_EXPLOSION_FAILURE && c.delay == 0) {
                // Due at once: the warning, then the blast, and the charge is gone.
                game.wait_until([&] { return !queue_find(charge, c.type); }, 2000, "the misfire");
                EXPECT_TRUE(GameSession::monitor_has("The charge goes off too soon!"));
                game.wait_until([] { return !action_explosion_running(); }, 2000, "the blast played");
            } else {
                obj_remove_and_destroy(charge);
            }
        }
        perk_reset();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
