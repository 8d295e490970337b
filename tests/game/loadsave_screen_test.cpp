/*
 * Drives the load and save screens of a running game with keys and clicks, then checks the slot
 * files, the monitor messages and the game itself. Slots are either written beforehand as bare
 * headers or made through the save screen. Each test passes a lambda to run_in_new_game(); inside
 * it a key is sent and the driver polls until a condition on the windows or the current slot
 * holds, and only then does the next step follow. A box is told from the screen by which window
 * lies on top at one fixed point. The current slot and the armed disk failure are global, so the
 * fixture resets both after each test.
 */
#include "game/loadsave_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/loadsave.h"
#include "game/main.h"
#include "platform/files/os_path.h"
#include "platform/text/font_manager.h"
#include "platform/video/color.h"
#include "platform/ui/window_manager.h"
#include "script/scripts.h"
#include "support/game_session.h"
#include "support/save_game_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/tile.h"
#include "writers/map_writer.h"
#include "writers/save_writer.h"

namespace {

bool screen_open() {
    return loadsave_screen_window() != -1;
}

// A box over the screen (message box or comment box).
bool box_shown() {
    // The point must lie where both kinds of box cover the screen. The result is also false when
    // the screen itself is closed, so a wait for the box to go needs a separate screen_open()
    // check to show that the screen stayed.
    const int32_t top = win_at_point(250, 140);
    return screen_open() && top != -1 && top != loadsave_screen_window();
}

class SlotScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        save_game_write_maps(session_.folder());
    }
    void TearDown() override {
        // A test that stops early at an assertion may leave a disk failure armed, so it is
        // switched off before anything else.
        os_path_fail_operation(0);
        loadsave_set_current_slot(0);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    }
    // Slots count from 0 in the code and from 1 on disk: slot 3 is SLOT04.
    std::filesystem::path slot_file(int slot) const {
        char name[48];
        std::snprintf(name, sizeof name, "data/SAVEGAME/SLOT%.2d/SAVE.DAT", slot + 1);
        return session_.folder().path() / name;
    }
    void put_slot(int slot, const std::vector<unsigned char>& bytes) const {
        std::filesystem::create_directories(slot_file(slot).parent_path());
        std::ofstream out(slot_file(slot), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    std::string comment_of(int slot) const {
        std::ifstream in(slot_file(slot), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The comment field is the 30 bytes from 61 on, so a file must reach 61 + 30 = 91 bytes to
        // hold it. A comment may fill the field without a terminator, hence strnlen below.
        if (bytes.size() < 91) return "<none>";
        return std::string(bytes.data() + 61, strnlen(bytes.data() + 61, 30));
    }
    // A key, then polls until the condition holds.
    static bool key_until(GameDriver& game, int32_t code, const std::function<bool()>& condition,
                          const char* what) {
        // In these tests key 318 opens the save screen and 319 the load screen, 320 is quick save
        // and 321 quick load; 336 and 328 move the selection down and up.
        game.key(code);
        return game.wait_until(condition, 500, what);
    }

    GameSession session_;
};

// Bare headers are enough here, because the list judges a slot by its header and none of these
// slots gets as far as being loaded.
TEST_F(SlotScreens, TheLoadScreenRefusesEmptyCorruptAndOlderSlots) {
    SaveHeaderFixture bad;
    bad.signature = "BROKEN";
    put_slot(1, save_header_bytes(bad));
    SaveHeaderFixture older;
    older.minor = 1;
    put_slot(2, save_header_bytes(older));
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // A failed assertion inside the lambda leaves only the lambda; run_in_new_game() still
        // returns its result to the test.
        ASSERT_TRUE(key_until(game, 319, screen_open, "the load screen"));
        EXPECT_EQ(loadsave_slot_status(0), kSlotEmpty);
        EXPECT_EQ(loadsave_slot_status(1), kSlotCorrupt);
        EXPECT_EQ(loadsave_slot_status(2), kSlotOlder);
        // Enter on the empty slot does nothing.
        game.key(13);
        // When nothing should happen there is no condition to wait for, so a fixed number of polls
        // gives a wrong reaction time to show.
        game.poll(10);
        EXPECT_TRUE(screen_open());
        EXPECT_FALSE(box_shown());
        for (int slot : {1, 2}) {
            SCOPED_TRACE(slot);
            // The selection starts at 0, so one step down per pass reaches slot 1 and then slot 2.
            game.key(336);
            ASSERT_TRUE(game.wait_until([&] { return loadsave_current_slot() == slot; }, 200,
                                        "the next slot"));
            ASSERT_TRUE(key_until(game, 13, box_shown, "the load-error box"));
            ASSERT_TRUE(key_until(game, 13, [] { return !box_shown(); }, "the box closed"));
            EXPECT_TRUE(screen_open());
        }
        // Home and End clamp to the list.
        ASSERT_TRUE(key_until(game, 335, [] { return loadsave_current_slot() == 9; }, "End"));
        game.key(336);
        game.poll(5);
        EXPECT_EQ(loadsave_current_slot(), 9);
        ASSERT_TRUE(key_until(game, 327, [] { return loadsave_current_slot() == 0; }, "Home"));
        ASSERT_TRUE(key_until(game, 27, [] { return !screen_open(); }, "the screen closed"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SlotScreens, SavingAsksForACommentAndQuickKeysGoStraightToTheSlot) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Built inside the lambda because it needs the running game, and destroyed before the run
        // ends.
        SaveGameWorld world;
        ASSERT_TRUE(world.ok());
        // Quick save the first time: the screen, slot 4, a comment.
        ASSERT_TRUE(key_until(game, 320, screen_open, "the quick-save screen"));
        // Three steps from slot 0 reach index 3, which the screen shows as slot 4. The keys are
        // sent together and only the final position is awaited.
        for (int n = 0; n < 3; ++n) game.key(336);
        ASSERT_TRUE(game.wait_until([] { return loadsave_current_slot() == 3; }, 200, "slot 4"));
        ASSERT_TRUE(key_until(game, 13, box_shown, "the comment box"));
        // 29 characters at most; the 30th is refused.
        for (char c : std::string("Before the long bridge crossing")) game.type(c);
        ASSERT_TRUE(key_until(game, 13, [] { return !screen_open(); }, "saved"));
        // The typed text has 31 characters, so its last two, "ng", are missing.
        EXPECT_EQ(comment_of(3), "Before the long bridge crossi");
        EXPECT_TRUE(GameSession::monitor_has("Quick save done."));

        // The second time: no screen, the same slot and comment.
        std::filesystem::remove(slot_file(3));
        game.key(320);
        game.poll(20);
        EXPECT_FALSE(screen_open());
        EXPECT_EQ(comment_of(3), "Before the long bridge crossi");

        // The save screen: a used slot asks before it is overwritten; the
        // comment box starts with its comment, and Backspace as the first key
        // clears it all.
        ASSERT_TRUE(key_until(game, 318, screen_open, "the save screen"));
        EXPECT_EQ(loadsave_current_slot(), 3);
        ASSERT_TRUE(key_until(game, 13, box_shown, "the question"));
        game.key('y');
        // The question and the comment box both satisfy box_shown(), so waiting on it could not
        // tell one from the other. Fixed polls let the first give way to the second.
        game.poll(10);
        ASSERT_TRUE(box_shown());
        game.key(8);
        for (char c : std::string("Camp")) game.type(c);
        ASSERT_TRUE(key_until(game, 13, [] { return !screen_open(); }, "saved again"));
        EXPECT_EQ(comment_of(3), "Camp");

        // Esc in the comment box keeps the slot as it was.
        ASSERT_TRUE(key_until(game, 318, screen_open, "the save screen"));
        ASSERT_TRUE(key_until(game, 336, [] { return loadsave_current_slot() == 4; }, "slot 5"));
        ASSERT_TRUE(key_until(game, 13, box_shown, "the comment box"));
        game.type('x');
        ASSERT_TRUE(key_until(game, 27, [] { return !box_shown(); }, "cancelled"));
        // Slot 5 was empty, so keeping it as it was means that no file appears.
        EXPECT_FALSE(std::filesystem::exists(slot_file(4)));
        ASSERT_TRUE(key_until(game, 27, [] { return !screen_open(); }, "closed"));

        // Quick load goes to the quick slot without a screen once a screen
        // was used in quick mode: through F7's own screen the first time.
        ASSERT_TRUE(key_until(game, 321, screen_open, "the quick-load screen"));
        // Cancelling the comment dropped the save but not the selection, which is still on index
        // 4. One step up leads back to the slot that holds a save.
        EXPECT_EQ(loadsave_current_slot(), 4);
        game.key(328);
        ASSERT_TRUE(game.wait_until([] { return loadsave_current_slot() == 3; }, 200, "slot 4"));
        ASSERT_TRUE(key_until(game, 13, [] { return !screen_open(); }, "loaded"));
        EXPECT_TRUE(GameSession::monitor_has("Quick load done."));
        // The save was made on this map, and the load brings it back.
        EXPECT_STREQ(map_header()->name, "SAVEA.MAP");
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SlotScreens, ADoubleClickSavesOnlyWithinItsPasses) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        SaveGameWorld world;
        ASSERT_TRUE(world.ok());
        ASSERT_TRUE(key_until(game, 318, screen_open, "the save screen"));
        // The row height below depends on the font, so the font has to be selected before it is
        // measured.
        font_select(101);
        // A row is three text lines and 4 pixels. With a line height of 10 that is 34, and y
        // becomes 79 + 68 + 2 = 149, two pixels into the third row.
        const int row = 3 * font_line_height() + 4;
        const int y = 79 + 2 * row + 2;  // slot 3
        game.click(100, y);
        ASSERT_TRUE(game.wait_until([] { return loadsave_current_slot() == 2; }, 200, "slot 3"));
        // Far apart: both only select.
        game.poll(60);
        game.click(100, y);
        game.poll(10);
        EXPECT_FALSE(box_shown());
        // Close together: Done, which opens the comment box.
        game.click(100, y);
        ASSERT_TRUE(game.wait_until(box_shown, 200, "the comment box"));
        ASSERT_TRUE(key_until(game, 27, [] { return !box_shown(); }, "cancelled"));
        ASSERT_TRUE(key_until(game, 27, [] { return !screen_open(); }, "closed"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SlotScreens, AFailedQuickSaveSaysSoAndKeepsTheSlot) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        SaveGameWorld world;
        ASSERT_TRUE(world.ok());
        ASSERT_TRUE(key_until(game, 320, screen_open, "the quick-save screen"));
        ASSERT_TRUE(key_until(game, 13, box_shown, "the comment box"));
        // Enter with nothing typed is accepted: an empty comment does not stop the save.
        ASSERT_TRUE(key_until(game, 13, [] { return !screen_open(); }, "saved"));
        std::ifstream in(slot_file(0), std::ios::binary);
        const std::vector<char> before((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        // The message of the first save is still in the monitor, so its presence proves nothing
        // about the second; only a rising count would.
        auto done_lines = [] {
            int count = 0;
            for (const std::string& line : GameSession::monitor_lines()) {
                if (line.find("Quick save done.") != std::string::npos) ++count;
            }
            return count;
        };
        const int lines = done_lines();
        // A repeated quick save opens no screen, and box_shown() is false without one. The window
        // normally at this point is remembered instead, and a different one there means the error
        // box.
        const int32_t plain = win_at_point(250, 140);
        // The first disk operation of the next save fails.
        os_path_fail_operation(1);
        game.key(320);
        ASSERT_TRUE(game.wait_until([&] { return win_at_point(250, 140) != plain; }, 500,
                                    "the save-error box"));
        // Switched off before the box is closed, so that no later disk operation is affected.
        os_path_fail_operation(0);
        ASSERT_TRUE(key_until(game, 13, [&] { return win_at_point(250, 140) == plain; }, "closed"));
        EXPECT_EQ(done_lines(), lines);
        std::ifstream again(slot_file(0), std::ios::binary);
        // Compared byte for byte, since a changed header or a cut file would also count as a
        // damaged slot.
        EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(again)),
                                    std::istreambuf_iterator<char>()),
                  before);
    });
    EXPECT_EQ(result, 0);
}

// A slot that can no longer be read when it is loaded (garbled after the
// list was read): the load-error box, then the screen again, and the game
// as it was once the screen is left.
TEST_F(SlotScreens, ALoadThatFailsBeforeReadingLeavesTheGameAsItWas) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        SaveGameWorld world;
        ASSERT_TRUE(world.ok());
        ASSERT_TRUE(key_until(game, 318, screen_open, "the save screen"));
        ASSERT_TRUE(key_until(game, 13, box_shown, "the comment box"));
        ASSERT_TRUE(key_until(game, 13, [] { return !screen_open(); }, "saved"));
        // Copied into a string, because a load could overwrite the header that the name sits in.
        const std::string map = map_header()->name;

        ASSERT_TRUE(key_until(game, 319, screen_open, "the load screen"));
        // The list has read the slot while it was whole and goes on calling it valid, which is why
        // Enter below attempts the load at all.
        ASSERT_EQ(loadsave_slot_status(0), kSlotValid);
        {
            // Opening for both reading and writing keeps the contents, so only the first seven
            // bytes change. The stream's scope ends before the key is sent, which puts the bytes
            // on disk in time.
            std::fstream save(slot_file(0), std::ios::binary | std::ios::in | std::ios::out);
            ASSERT_TRUE(save.is_open());
            save.write("GARBLED", 7);
        }
        ASSERT_TRUE(key_until(game, 13, box_shown, "the load-error box"));
        ASSERT_TRUE(key_until(game, 13, [] { return !box_shown(); }, "the box closed"));
        game.poll(5);
        EXPECT_TRUE(screen_open());
        EXPECT_EQ(QuitRequest, 0);
        ASSERT_TRUE(key_until(game, 27, [] { return !screen_open(); }, "the screen closed"));
        game.poll(5);
        EXPECT_TRUE(main_game_loop_is_running());
        EXPECT_EQ(map_header()->name, map);
        // A tile of -1 would mean that the player had been taken off the map.
        EXPECT_NE(obj_dude->tile, -1);
    });
    EXPECT_EQ(result, 0);
}

// The information box of a valid slot ends with the place: the saved map's
// area and elevation names below the date; an older slot shows none.
TEST_F(SlotScreens, TheInformationBoxNamesThePlace) {
    put_slot(0, save_header_bytes(SaveHeaderFixture{}));
    SaveHeaderFixture older;
    older.minor = 1;
    put_slot(1, save_header_bytes(older));
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_TRUE(key_until(game, 319, screen_open, "the load screen"));
        // Measured while the screen is open, so it is the height of the font selected at that
        // time.
        const int line = font_line_height();
        // 0x03E0 has all five green bits set and no red or blue. The screen holds palette indices,
        // so the colour is converted before comparing.
        const uint8_t ink = static_cast<uint8_t>(color_rgb555_to_index(0x03E0));
        auto place_pixels = [&] {
            const std::vector<uint8_t> shot = GameDriver::screen();
            int count = 0;
            // Counts pixels of that colour in the third text line of the box. With a line height
            // of 10 these are rows 279 to 288, and columns 399 to 559.
            for (int y = 259 + 2 * line; y < 259 + 3 * line; ++y) {
                for (int x = 399; x < 396 + 164; ++x) count += shot[static_cast<size_t>(y) * 640 + x] == ink;
            }
            return count;
        };
        EXPECT_GT(place_pixels(), 0);
        ASSERT_TRUE(key_until(game, 336, [] { return loadsave_current_slot() == 1; }, "slot 2"));
        // The slot number can change before the box is redrawn, so a few polls pass before the
        // next screen is taken.
        game.poll(2);
        EXPECT_EQ(place_pixels(), 0);
        ASSERT_TRUE(key_until(game, 27, [] { return !screen_open(); }, "closed"));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
