// Ageing the critters of a map the player comes back to: healing by the hours
// away, remains for the dead after six days, debris cleared after two weeks.
#include <gtest/gtest.h>

#include "rules/critter.h"
#include "script/scripts.h"
#include "support/map_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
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

}  // namespace
