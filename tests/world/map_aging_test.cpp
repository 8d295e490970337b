// Ageing the critters of a map the player comes back to: healing by the hours
// away, remains for the dead after six days, debris cleared after two weeks.
#include <gtest/gtest.h>

#include <vector>

#include "rules/critter.h"
#include "rules/item.h"
#include "support/dice_queue.h"
#include "script/scripts.h"
#include "support/map_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/art.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kRemains = 0x05000004;
constexpr Pid kDebris = 0x0500000B;
constexpr int32_t kHour = 36000;

Object* place(Pid pid, int tile) {
    Object* obj = nullptr;
    if (obj_create_from_pid(&obj, pid) != 0) return nullptr;
    obj_move_to_tile(obj, tile, 0, nullptr);
    return obj;
}

bool exists(Object* wanted) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj == wanted) return true;
    }
    return false;
}

Object* remains_on(int tile) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->pid == kRemains && obj->tile == tile) return obj;
    }
    return nullptr;
}

TEST(MapAging, HoursDecideHealingRemainsAndDebris) {
    const struct {
        int hours;
        bool healed;
        bool remains;
        bool debris_gone;
    } cases[] = {
        {0, false, false, false},
        {5, true, false, false},
        {145, true, true, false},
        {337, true, true, true},
    };
    const int32_t saved_time = scr_time_ticks();
    for (const auto& c : cases) {
        MapWorld w;
        ASSERT_TRUE(w.ok());
        Object* living = place(kSampleCritterPid, 20000);
        Object* dead = place(kSampleCritterPid, 20010);
        Object* debris = place(kDebris, 20020);
        ASSERT_NE(living, nullptr);
        ASSERT_NE(dead, nullptr);
        ASSERT_NE(debris, nullptr);
        living->data.critter.hp = 1;
        living->data.critter.combat_state = 0xFF;
        dead->data.critter.results |= DAM_DEAD;

        map_header()->time = 1000;
        scr_time_set(1000 + c.hours * kHour);
        EXPECT_EQ(map_age_critters(), 0) << c.hours;

        EXPECT_EQ(living->data.critter.hp > 1, c.healed) << c.hours;
        // Away for an hour or more, only the bit of 0x4 may stay.
        EXPECT_EQ(living->data.critter.combat_state & ~0x4, c.hours > 0 ? 0 : 0xFB) << c.hours;
        EXPECT_EQ(exists(dead), !c.remains) << c.hours;
        EXPECT_EQ(remains_on(20010) != nullptr, c.remains) << c.hours;
        EXPECT_EQ(exists(debris), !c.debris_gone) << c.hours;
    }
    scr_time_set(saved_time);
}

Object* item_on(int tile) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->pid == kSampleMiscItemPid && obj->tile == tile) return obj;
    }
    return nullptr;
}

// After six days away: which critters age at all (kill type 10 and critter
// flag 0x200 never do), what the dead leave on the ground (critter flag 0x40
// takes the belongings with the body) and the remains frame for the rolled r.
TEST(MapAging, TheDeadBecomeRemainsAndLeaveTheirBelongings) {
    const struct {
        const char* what;
        int kill_type;
        int32_t critter_flags;
        bool multihex;
        int roll;  // -1: no die is drawn
        int frame;  // of the remains; -1: none
        bool item_on_ground;
    } cases[] = {
        {"plain", 0, 0, false, 2, 5, true},
        {"kill type 7", 7, 0, false, 1, 1, true},
        {"kill type 12", 12, 0, false, 3, 3, true},
        {"multi-hex", 7, 0, true, 0, 6, true},
        {"keeps its belongings", 0, 0x40, false, 0, 3, false},
        {"kill type 10", 10, 0, false, -1, -1, false},
        {"critter flag 0x200", 0, 0x200, false, -1, -1, false},
    };
    const int32_t saved_time = scr_time_ticks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapWorld w;
        ASSERT_TRUE(w.ok());
        // The sample's remains art has the ten frames the remains frames need.
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
        proto->critter.data.kill_type = c.kill_type;
        proto->critter.data.flags = c.critter_flags;

        Object* living = place(kSampleCritterPid, 20000);
        Object* dead = place(kSampleCritterPid, 20010);
        Object* item = nullptr;
        ASSERT_NE(living, nullptr);
        ASSERT_NE(dead, nullptr);
        ASSERT_EQ(obj_create_from_pid(&item, kSampleMiscItemPid), 0);
        ASSERT_EQ(obj_take_off_map(item, nullptr), 0);
        ASSERT_EQ(item_add(dead, item, 1), 0);
        living->data.critter.hp = 1;
        dead->data.critter.results |= DAM_DEAD;
        if (c.multihex) dead->flags |= OBJECT_MULTIHEX;

        map_header()->time = 1000;
        scr_time_set(1000 + 145 * kHour);
        {
            DiceQueue dice;
            if (c.roll >= 0) dice.raw(4, c.roll);
            EXPECT_EQ(map_age_critters(), 0);
        }

        const bool ages = c.frame >= 0;
        EXPECT_EQ(living->data.critter.hp > 1, ages);
        EXPECT_EQ(exists(dead), !ages);
        Object* remains = remains_on(20010);
        ASSERT_EQ(remains != nullptr, ages);
        if (remains != nullptr) {
            EXPECT_EQ(remains->frame, c.frame);
        }
        Object* dropped = item_on(20010);
        EXPECT_EQ(dropped != nullptr, c.item_on_ground);
        if (dropped != nullptr) {
            EXPECT_EQ(dropped->owner, nullptr);
        }
    }
    scr_time_set(saved_time);
}

}  // namespace
