/*
 * Checks the elevator table and the panel that is driven by it. The plain tests call the lookups
 * directly and need no window: rows by kind, the start level, the sweep frames and the travel
 * sound. The fixture tests open the real panel over the sample data; since that call returns only
 * when the panel is done, a task run on input polls injects the keys and mouse events meanwhile. A
 * pick comes back through the map, elevation and tile slots, which the tests compare with the
 * values they held before.
 */
#include "screens/elevator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/host/host_input.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "support/debug_capture.h"
#include "support/game_session.h"
#include "support/window_session.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/tile.h"
#include "writers/proto_writer.h"
#include "writers/story_sample.h"
#include "writers/interface_art.h"

namespace {

TEST(ElevatorTable, RowsHoldTheirLevelsKeysAndDestinations) {
    // Kinds with a label, four levels and a late row.
    const ElevatorDesc* first = elevator_desc(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->panel_art, 143);
    EXPECT_EQ(first->label_art, -1);
    EXPECT_EQ(first->levels, 4);
    EXPECT_EQ(first->destinations[3].map, 15);
    EXPECT_EQ(first->destinations[3].tile, 21340);
    const ElevatorDesc* seventh = elevator_desc(7);
    EXPECT_EQ(seventh->label_art, 151);
    // The length is passed because only these three key bytes matter here; row 7 leaves its fourth
    // destination unused.
    EXPECT_EQ(std::string(seventh->keys, 3), "346");
    EXPECT_EQ(seventh->destinations[3].tile, -1);
    const ElevatorDesc* last = elevator_desc(23);
    EXPECT_EQ(last->destinations[1].map, 63);
    EXPECT_EQ(last->destinations[1].elevation, 1);
    EXPECT_EQ(last->destinations[1].tile, 17923);
    // Every row: 2..4 levels, unused destinations {0, 0, -1}.
    for (int kind = 0; kind < kElevatorKinds; ++kind) {
        const ElevatorDesc* desc = elevator_desc(kind);
        ASSERT_GE(desc->levels, 2);
        ASSERT_LE(desc->levels, 4);
        for (int k = desc->levels; k < kElevatorMaxLevels; ++k) {
            EXPECT_EQ(desc->destinations[k].tile, -1) << kind;
        }
    }
    // The indices just outside 0..23 give null, not a neighbouring row.
    EXPECT_EQ(elevator_desc(-1), nullptr);
    EXPECT_EQ(elevator_desc(24), nullptr);
}

// The sample mill's hoist: the panel of its kind sets the player down on
// each floor of the mill within two hexes of the hoist there.
TEST(ElevatorTable, TheSampleHoistStandsBesideWhereItsPanelSetsDown) {
    int hoists = 0;
    for (const SampleMapObject& row : story_sample_map_objects()) {
        if (row.object.pid != kSampleElevatorPid) continue;
        ++hoists;
        SCOPED_TRACE(row.elevation);
        // The second kind word is the row's elevator kind, so the size must be checked before it
        // is read.
        ASSERT_GE(row.object.kind_words.size(), 2u);
        const ElevatorDesc* desc = elevator_desc(row.object.kind_words[1]);
        ASSERT_NE(desc, nullptr);
        // The floor's elevation doubles as the level index into the destinations, so it has to lie
        // below the kind's level count.
        ASSERT_LT(row.elevation, desc->levels);
        const ElevatorDestination& there = desc->destinations[row.elevation];
        EXPECT_EQ(there.map, row.map);
        EXPECT_EQ(there.elevation, row.elevation);
        EXPECT_LE(tile_hex_distance(there.tile, row.object.tile), 2);
        EXPECT_EQ(there.tile, kStorySampleFloorTiles[row.elevation]);
    }
    // Without this count the test would pass even if no hoist were found and the loop checked
    // nothing.
    EXPECT_EQ(hoists, 3);
}

TEST(ElevatorTable, StartLevelByKindAndMap) {
    struct Case {
        int kind, map, start, level;
    };
    DebugCapture log;
    const Case cases[] = {
        {0, 14, 1, 1},   // first destination on the map: start + 0
        {0, 15, 0, 2},   // third destination: start + 2
        {0, 99, 3, 3},   // no destination on the map: the start unchanged
        {4, 99, 4, 2},   // kind 4: 4 becomes 2
        {5, 99, 3, 1},   // kind 5: two less from 2 on
        {5, 99, 1, 1},
        {11, 99, 2, 0},  // kind 11: two less, one back above 2
        {11, 99, 3, 1},
        {2, 99, 5, 2},   // above 3: three less
        {2, 99, 7, 2},   // still outside the levels: clamped
        {1, 99, -4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elevator_start_level(c.kind, c.map, c.start), c.level)
            << c.kind << " " << c.map << " " << c.start;
    }
    EXPECT_TRUE(log.contains("\n the start elev level 2\n"));
}

TEST(ElevatorTable, SweepsAndSoundsByLevelsAndDistance) {
    struct Case {
        int levels, from, to;
        const char* sound;
        size_t steps;
        int last;
    };
    // The last frame is 12 * to / (levels - 1): level 1 of 3 rests at 6, level 2 of 4 at 8. In
    // these rows the sound's two digits are the reduced fraction of the shaft travelled, so 2 of 3
    // intervals gives ELV2_3 and a full trip gives ELV1_1 for each level count.
    const Case cases[] = {
        {2, 0, 1, "ELV1_1", 144, 12}, {3, 0, 1, "ELV1_2", 36, 6},  {3, 2, 0, "ELV1_1", 72, 0},
        {4, 0, 3, "ELV1_1", 48, 12},  {4, 1, 2, "ELV1_3", 16, 8},  {4, 3, 1, "ELV2_3", 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " " << c.from << " " << c.to);
        EXPECT_STREQ(elevator_travel_sound(c.levels, std::abs(c.to - c.from)), c.sound);
        const std::vector<int> frames = elevator_sweep_frames(c.levels, c.from, c.to);
        ASSERT_EQ(frames.size(), c.steps);
        EXPECT_EQ(frames.back(), c.last);
        // A full sweep takes about 3.3 seconds whatever the levels.
        if (std::abs(c.to - c.from) == c.levels - 1) {
            // The step count and the delay balance out: 144 * 23, 72 * 46 and 48 * 69 all make
            // 3312 ms. Changing one without the other breaks this.
            EXPECT_NEAR(static_cast<double>(frames.size() * elevator_step_delay(c.levels)), 3300, 300);
        }
    }
    EXPECT_EQ(elevator_step_delay(2), 23u);
    EXPECT_EQ(elevator_step_delay(3), 46u);
    EXPECT_EQ(elevator_step_delay(4), 69u);
    // Two levels are at most one apart, so a distance of 2 has no sound and gives the error name.
    EXPECT_STREQ(elevator_travel_sound(2, 2), "ERROR");
    // Staying on a level yields no frames; it is kept out of the table above because back() needs
    // a non-empty vector.
    EXPECT_TRUE(elevator_sweep_frames(4, 2, 2).empty());
}

// The window system over the sample data set with the art lists.
class ElevatorPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(config_init(&game_config));
        config_ready = true;
        config_set_string(&game_config, "system", "language", "english");
        ASSERT_EQ(db_init("critter.dat", nullptr, nullptr, 1), 0);
        ASSERT_EQ(art_init(), 0);
        art_ready = true;
    }
    // A failed ASSERT leaves SetUp early but TearDown still runs, so the flags limit the release
    // to what was really started. The art goes before the config, the reverse of the setup.
    void TearDown() override {
        if (art_ready) art_exit();
        if (config_ready) config_exit(&game_config);
        QuitRequest = 0;
    }

    // Runs the panel with a procedure called on every input poll while the
    // panel is open, which plays the user; it gets the poll's number.
    static int run(int kind, int* map, int* elevation, int* tile,
                   const std::function<void(int)>& user) {
        // The task lambda captures nothing, so it reaches the user procedure and the poll count
        // through statics, both set afresh for each run.
        static const std::function<void(int)>* current = nullptr;
        static int polls = 0;
        current = &user;
        polls = 0;
        TaskProc task = [] {
            // Polls count only while the window exists, so poll 0 is the first one at which the
            // panel can take input.
            if (elevator_window() != -1) (*current)(polls++);
        };
        task_add(task);
        const int result = elevator_run_panel(kind, map, elevation, tile);
        // The task goes before the pointer is cleared, as it would otherwise call through null or
        // through a procedure that ended with its caller.
        task_remove(task);
        current = nullptr;
        return result;
    }
    static void tap(char c) {
        bool shifted = false;
        const uint8_t scan = game_scan_code_of(c, &shifted);
        // Shift is held around the whole key press, so 'G' arrives as a typed capital and 'g' as
        // the bare key.
        if (shifted) host_test_inject_key(0x2A, true);
        host_test_inject_key(scan, true);
        host_test_inject_key(scan, false);
        if (shifted) host_test_inject_key(0x2A, false);
    }

    WindowSession session;
    bool art_ready = false;
    bool config_ready = false;
};

TEST_F(ElevatorPanel, HotKeysPickTheirLevelInEitherCase) {
    for (char key : {'G', 'g'}) {
        SCOPED_TRACE(key);
        // The ride starts on the other map, so the changed map and tile prove that the slots were
        // written; the elevation is 0 at both ends.
        int map = 14, elevation = 0, tile = 0;
        ASSERT_EQ(run(1, &map, &elevation, &tile, [key](int poll) { if (poll == 0) tap(key); }), 0);
        EXPECT_EQ(map, 13);
        EXPECT_EQ(elevation, 0);
        EXPECT_EQ(tile, 20502);
        EXPECT_EQ(elevator_window(), -1);
    }
    int map = 13, elevation = 0, tile = 0;
    ASSERT_EQ(run(1, &map, &elevation, &tile, [](int poll) { if (poll == 0) tap('1'); }), 0);
    EXPECT_EQ(map, 14);
    EXPECT_EQ(tile, 14912);
}

TEST_F(ElevatorPanel, AButtonPicksItsLevel) {
    const InterfaceArtRow* panel = interface_art_row(144);
    const InterfaceArtRow* button = interface_art_row(142);
    // Aims at the middle of the button: the panel is centred in 640 by 379, and the buttons are 60
    // pixels apart, so the third lies 60 * 2 below the first.
    const int x = (640 - panel->width) / 2 + 13 + button->width / 2;
    const int y = (379 - panel->height) / 2 + 40 + 60 * 2 + button->height / 2;
    int map = 33, elevation = 0, tile = 0;
    // Onto the third button, a pass for it to see the mouse, then a click.
    const int result = run(2, &map, &elevation, &tile, [&](int poll) {
        if (poll == 0) {
            int32_t mx = 0, my = 0;
            mouse_read_position(&mx, &my);
            // Injected motion is relative, so the current position is subtracted from the target.
            host_test_inject_mouse_motion(x - mx, y - my);
        } else if (poll == 2) {
            host_test_inject_mouse_button(1, true);
        } else if (poll == 3) {
            // The release waits for a later poll so that the press is seen on its own first.
            host_test_inject_mouse_button(1, false);
        }
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(map, 34);
    EXPECT_EQ(elevation, 0);
    EXPECT_EQ(tile, 17312);
}

TEST_F(ElevatorPanel, EscAndBadKindsLeaveTheSlots) {
    int map = 42, elevation = 1, tile = 777;
    EXPECT_EQ(run(6, &map, &elevation, &tile, [](int poll) {
                  if (poll != 0) return;
                  host_test_inject_key(0x01, true);
                  host_test_inject_key(0x01, false);
              }), -1);
    for (int kind : {-2, 24}) {
        // Called without a user task: a bad kind must return by itself, since nobody would answer
        // a panel.
        EXPECT_EQ(elevator_run_panel(kind, &map, &elevation, &tile), -1);
    }
    EXPECT_EQ(map, 42);
    EXPECT_EQ(elevation, 1);
    EXPECT_EQ(tile, 777);
    EXPECT_EQ(elevator_window(), -1);
}

}  // namespace
