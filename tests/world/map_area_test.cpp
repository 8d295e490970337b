// Areas of maps through the world map's tables: names from map.msg, the
// running map's area, shared areas and pairs of kept maps.
#include <gtest/gtest.h>

#include "support/worldmap_world.h"
#include "world/map.h"
#include "writers/message_writer.h"

namespace {

class MapAreas : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        ASSERT_EQ(w.read(), 0);
        w.world().write_text("text\\english\\game\\map.msg",
                             message_file_text({{1500, "", "Low Farms"}, {1501, "", "Quarry"}}));
        saved_map_ = map_header()->number;
        map_screen_start();
    }
    void TearDown() override {
        map_screen_stop();
        map_header()->number = saved_map_;
    }
    WorldMapWorld w;
    int32_t saved_map_ = 0;
};

// The sample world: maps 0 and 1 lie in area 0, map 2 in area 1, map 10 (a
// random-encounter map, not kept) in none.
TEST_F(MapAreas, NamesAndSharedAreas) {
    EXPECT_STREQ(map_area_name(0), "Low Farms");
    EXPECT_STREQ(map_area_name(2), "Quarry");
    EXPECT_STREQ(map_area_name(10), "ERROR! F2");
    EXPECT_STREQ(map_area_name(-1), "ERROR! F2");
    EXPECT_STREQ(map_area_name_to_buf(1), "Low Farms");
    EXPECT_STREQ(map_area_name_to_buf(10), "");

    map_header()->number = 2;
    EXPECT_EQ(map_current_area(), 1);
    map_header()->number = 10;
    EXPECT_EQ(map_current_area(), -1);

    const struct {
        int a, b, common;
        bool saved_pair;
    } cases[] = {
        {0, 1, 0, true}, {1, 0, 0, true},     {0, 2, -1, false},
        {0, 10, -1, false}, {10, 10, -1, false}, {-1, 0, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_common_area(c.a, c.b), c.common) << c.a << "," << c.b;
        EXPECT_EQ(map_pair_saved_same_area(c.a, c.b), c.saved_pair) << c.a << "," << c.b;
    }
}

}  // namespace
