// The called-shot window over the window system and the sample art: the
// chances drawn from the digit strip, a location picked by a click, Esc and
// Backspace.
#include "rules/called_shot.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/main.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/host/host_input.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/item_weapon.h"
#include "support/window_session.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/object.h"

namespace {

constexpr int kWindowX = 68;
constexpr int kWindowY = 20;

class CalledShot : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        ASSERT_TRUE(config_init(&game_config));
        config_ready_ = true;
        config_set_string(&game_config, "system", "language", "english");
        ASSERT_EQ(db_init("critter.dat", nullptr, nullptr, 1), 0);
        ASSERT_EQ(art_init(), 0);
        art_ready_ = true;
        target_.fid = art_fid_make(kArtCritters, 0, 0, 0, 1);
        target_.pid = -1;
    }
    void TearDown() override {
        if (art_ready_) art_exit();
        if (config_ready_) config_exit(&game_config);
        QuitRequest = 0;
    }

    // Runs the window with a procedure called on every input poll, which
    // plays the user; it gets the poll's number.
    static int run(Object* target, int* location, const std::function<void(int)>& user) {
        static const std::function<void(int)>* current = nullptr;
        static int polls = 0;
        current = &user;
        polls = 0;
        TaskProc task = [] { (*current)(polls++); };
        task_add(task);
        const int result = called_shot_select(target, location, HIT_MODE_PUNCH);
        task_remove(task);
        current = nullptr;
        return result;
    }
    static void key(uint8_t scan) {
        host_test_inject_key(scan, true);
        host_test_inject_key(scan, false);
    }

    // The digit strip's glyph at x, 9 x 17 (the dash is 6 wide).
    static std::vector<uint8_t> glyph(int x, int width) {
        CacheEntry* handle = nullptr;
        int w = 0;
        int h = 0;
        unsigned char* strip = art_lock_first_frame(art_fid_make(kArtInterface, 82, 0, 0, 0), &handle, &w, &h);
        std::vector<uint8_t> pixels;
        if (strip == nullptr) return pixels;
        for (int row = 0; row < 17; ++row) {
            for (int col = 0; col < width; ++col) pixels.push_back(strip[row * w + x + col]);
        }
        art_unlock_handle(handle);
        return pixels;
    }

    WindowSession session_;
    Object target_{};
    bool config_ready_ = false;
    bool art_ready_ = false;
};

// A chance draws its tens and units from the strip; a negative one two dashes.
TEST_F(CalledShot, ChanceDigits) {
    constexpr int kPitch = 40;
    ASSERT_FALSE(glyph(0, 9).empty());
    struct Case {
        int chance;
        int first_x;
        int second_x;
        int width;
    };
    for (const Case& c : {Case{95, 81, 45, 9}, Case{7, 0, 63, 9}, Case{-3, 108, 108, 6}}) {
        SCOPED_TRACE(c.chance);
        std::vector<uint8_t> buffer(kPitch * 20, 0xEE);
        // The window's art stays locked while it draws; here the test does it.
        called_shot_draw_chance(buffer.data(), kPitch, c.chance);
        const std::vector<uint8_t> first = glyph(c.first_x, c.width);
        const std::vector<uint8_t> second = glyph(c.second_x, c.width);
        for (int row = 0; row < 17; ++row) {
            for (int col = 0; col < c.width; ++col) {
                EXPECT_EQ(buffer[row * kPitch + col], first[row * c.width + col]);
                EXPECT_EQ(buffer[row * kPitch + 9 + col], second[row * c.width + col]);
            }
        }
    }
}

// A click on the fifth button (torso) picks it; Esc and Backspace pick
// nothing and leave the location; a target that is no critter needs no window.
TEST_F(CalledShot, ClickPicksEscCancels) {
    int location = HIT_LOCATION_UNCALLED;
    const int x = kWindowX + 341 + 64;
    const int y = kWindowY + 32 + 10;
    const int result = run(&target_, &location, [&](int poll) {
        if (poll == 0) {
            int32_t mx = 0, my = 0;
            mouse_read_position(&mx, &my);
            host_test_inject_mouse_motion(x - mx, y - my);
        } else if (poll == 2) {
            host_test_inject_mouse_button(1, true);
        } else if (poll == 3) {
            host_test_inject_mouse_button(1, false);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(location, HIT_LOCATION_TORSO);

    location = HIT_LOCATION_EYES;
    EXPECT_EQ(run(&target_, &location, [](int poll) {
                  if (poll == 0) key(0x0E);  // Backspace: nothing
                  if (poll == 3) key(0x01);  // Esc
              }),
              -1);
    EXPECT_EQ(location, HIT_LOCATION_EYES);

    Object door{};
    door.fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
    EXPECT_EQ(called_shot_select(&door, &location, HIT_MODE_PUNCH), 0);
    EXPECT_EQ(location, HIT_LOCATION_UNCALLED);
}

}  // namespace
