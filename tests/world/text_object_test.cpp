/*
 * Exercises floating texts in a window session: refusal, block size, drawing, placement, expiry,
 * replacement and held owners. The rectangle filled in by creation shows size and position, while
 * the count shows which texts are still alive. Time stands still until a test sets the clock and
 * runs the tasks, and expired or replaced texts leave the count on such a tick.
 */
#include "world/text_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "support/view_world.h"
#include "support/window_session.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

constexpr int kFont = 0;
constexpr int kCentre = 100 * 200 + 100;

// Floating texts over the map view, with the sample fonts of a running window
// system and the manual clock.
class TextObjects : public ::testing::Test {
  protected:
    // The font is selected before its line height is read, since the height belongs to the current
    // font. The clock starts at 20000, and the expiry checks count from there.
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        ASSERT_TRUE(world_.ok());
        font_select(kFont);
        line_height_ = font_line_height();
        ASSERT_GT(line_height_, 0);
        now(20000);
    }
    // The delays and the enabled state are set through free functions and would outlast the
    // fixture, so they are put back for the next test. The expiry times checked below rest on
    // these two delays.
    void TearDown() override {
        text_object_set_base_delay(3.5);
        text_object_set_line_delay(1.399993896484375);
        text_object_enable();
    }
    // Sets the poll time (tasks run once; the text tick among them).
    static void now(uint32_t t) {
        host_clock_set(t);
        task_run_all();
    }
    Object* critter(int tile) {
        Object* obj = nullptr;
        // EXPECT is used because a gtest ASSERT cannot return from a function that yields a value.
        EXPECT_EQ(obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), -1), 0);
        ViewWorld::put(obj, tile, 0);
        return obj;
    }

    // Members are built in this order and destroyed in reverse, so the session exists before the
    // world and outlives it.
    WindowSession session_;
    ViewWorld world_;
    int line_height_ = 0;
};

TEST_F(TextObjects, RefusesWhatItCannotShow) {
    Object* owner = critter(kCentre);
    EXPECT_EQ(text_object_create(owner, "", kFont, 5, -1, nullptr), -1);
    EXPECT_EQ(text_object_create(owner, nullptr, kFont, 5, -1, nullptr), -1);
    // Every text gets an owner of its own, because a second text for one owner replaces the first.
    // The clock does not move, so none expires while the table fills.
    for (int i = 0; i < kTextObjectMax; ++i) {
        ASSERT_EQ(text_object_create(critter(kCentre + i), "hi", kFont, 5, -1, nullptr), 0) << i;
    }
    EXPECT_EQ(text_object_count(), kTextObjectMax);
    EXPECT_EQ(text_object_create(owner, "hi", kFont, 5, -1, nullptr), -1) << "the 20th";
    // Reset empties the table at once, without waiting for a tick.
    text_object_reset();
    EXPECT_EQ(text_object_count(), 0);
}

TEST_F(TextObjects, BlockSizeWithAndWithoutOutline) {
    Rect plain{}, outlined{};
    ASSERT_EQ(text_object_create(nullptr, "Halt", kFont, 5, -1, &plain), 0);
    ASSERT_EQ(text_object_create(nullptr, "Halt", kFont, 5, 9, &outlined), 0);
    // Rectangle edges are inclusive, hence the + 1 in widths and heights.
    const int w = plain.x1 - plain.x0 + 1;
    const int h = plain.y1 - plain.y0 + 1;
    EXPECT_EQ(w, font_string_width("Halt"));
    EXPECT_EQ(h, line_height_ + 1);
    // An outline colour of -1 means no outline. With one, the block grows by 2 pixels each way,
    // room for a ring of one pixel on every side.
    EXPECT_EQ(outlined.x1 - outlined.x0 + 1, w + 2);
    EXPECT_EQ(outlined.y1 - outlined.y0 + 1, h + 2);
    EXPECT_EQ(font_get_current(), kFont);

    // A long text breaks at 200 pixels into lines.
    Rect lines{};
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    ASSERT_EQ(text_object_create(nullptr, words.c_str(), kFont, 5, -1, &lines), 0);
    EXPECT_LE(lines.x1 - lines.x0 + 1, 200);
    // Each line takes the font height plus 1, so a wrapped block is a whole multiple of that, and
    // more than one line here.
    EXPECT_EQ((lines.y1 - lines.y0 + 1) % (line_height_ + 1), 0);
    EXPECT_GT(lines.y1 - lines.y0 + 1, line_height_ + 1);
}

TEST_F(TextObjects, DrawnOverTheMapWithItsOutline) {
    // The buffer is cleared first so that the two colours counted below can only come from the
    // text.
    std::fill(world_.buffer(), world_.buffer() + ViewWorld::kWidth * ViewWorld::kHeight, 0);
    Rect r{};
    ASSERT_EQ(text_object_create(nullptr, "IIII", kFont, 0x30, 0x41, &r), 0);
    const Rect whole{0, 0, ViewWorld::kWidth - 1, ViewWorld::kHeight - 1};
    text_object_draw(&whole);
    int ink = 0, ring = 0;
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            ink += world_.pixel(x, y) == 0x30;
            ring += world_.pixel(x, y) == 0x41;
        }
    }
    EXPECT_GT(ink, 0);
    EXPECT_GT(ring, 0);
    for (int x = r.x0; x <= r.x1; ++x) EXPECT_NE(world_.pixel(x, r.y0), 0x30) << "one row lower";
}

// The first of the candidate places that lies wholly inside the window.
TEST_F(TextObjects, PlacedToFitTheWindow) {
    const char* words = "Edge text";
    const int w = font_string_width(words);
    const int h = line_height_ + 1;
    // Integer division matters for odd widths. With w = 61, half is 30: the centred text starts at
    // hx - 14, the left shift at hx - 44 and the right shift at hx + 17.
    const int half = w / 2;
    struct Case {
        int x, y;  // a point of the owner's hex
        int candidate;
    };
    const Case cases[] = {
        {320, 190, 1},  // above
        {630, 190, 2},  // shifted left
        {2, 190, 3},    // shifted right
        {320, 40, 4},   // beside, to the left
        {2, 40, 5},     // beside, to the right
        {320, 20, 6},   // below
        {630, 20, 7},
        {2, 20, 8},
        {320, 2, 9},    // nowhere: above all the same
    };
    for (const Case& c : cases) {
        const int tile = tile_from_screen(c.x, c.y, 0);
        ASSERT_NE(tile, -1);
        int hx = 0, hy = 0;
        // The hex position is read back because the case point may lie anywhere within the hex,
        // while placement works from the hex's own screen position.
        tile_to_screen(tile, &hx, &hy, 0);
        // Entries stand in the order they are tried. The ninth repeats the first, as the fallback
        // when none of the eight fits.
        const int places[9][2] = {
            {hx - half + 16, hy - h - 60},        {hx - half + 16 - half, hy - h - 60},
            {hx - half + 16 - half + w, hy - h - 60}, {hx - w - 16, hy - h - 16},
            {hx + 48, hy - h - 16},               {hx - half + 16, hy},
            {hx - half + 16 - half, hy},          {hx - half + 16 - half + w, hy},
            {hx - half + 16, hy - h - 60},
        };
        Object* owner = critter(tile);
        Rect r{};
        ASSERT_EQ(text_object_create(owner, words, kFont, 5, -1, &r), 0);
        EXPECT_EQ(r.x0, places[c.candidate - 1][0]) << c.x << "," << c.y;
        EXPECT_EQ(r.y0, places[c.candidate - 1][1]) << c.x << "," << c.y;
        EXPECT_EQ(r.x1 - r.x0 + 1, w);
        EXPECT_EQ(r.y1 - r.y0 + 1, h);
        text_object_reset();
    }
}

TEST_F(TextObjects, ExpireAfterTheirTime) {
    Object* owner = critter(kCentre);
    ASSERT_EQ(text_object_create(owner, "one line", kFont, 5, -1, nullptr), 0);
    // The default delays add up to just under 4.9 seconds for one line, so the text survives 4899
    // ms and is gone at 4900.
    now(20000 + 4899);
    EXPECT_EQ(text_object_count(), 1);
    now(20000 + 4900);
    EXPECT_EQ(text_object_count(), 0);

    // Paused expiry keeps the text until resumed.
    now(30000);
    ASSERT_EQ(text_object_create(owner, "one line", kFont, 5, -1, nullptr), 0);
    text_object_disable();
    // Ten seconds have passed, well over the lifetime, yet the text stays. Enabling alone removes
    // nothing; the next tick does.
    now(40000);
    EXPECT_EQ(text_object_count(), 1);
    text_object_enable();
    now(40001);
    EXPECT_EQ(text_object_count(), 0);

    // Preferences: 0.5 s counts as 1 s; the line delay takes 0.
    text_object_set_base_delay(0.5);
    text_object_set_line_delay(-3);
    now(50000);
    ASSERT_EQ(text_object_create(owner, "one line", kFont, 5, -1, nullptr), 0);
    // The lifetime is now 1000 ms with nothing added for the line. A text goes only once the
    // elapsed time exceeds it, so it is still there at exactly 1000.
    now(51000);
    EXPECT_EQ(text_object_count(), 1);
    now(51001);
    EXPECT_EQ(text_object_count(), 0);
}

TEST_F(TextObjects, ANewTextOfTheSameOwnerReplacesTheOld) {
    Object* a = critter(kCentre);
    Object* b = critter(kCentre + 5);
    ASSERT_EQ(text_object_create(a, "first", kFont, 5, -1, nullptr), 0);
    ASSERT_EQ(text_object_create(b, "other", kFont, 5, -1, nullptr), 0);
    ASSERT_EQ(text_object_create(a, "second", kFont, 5, -1, nullptr), 0);
    // The replaced text still counts until the next tick, so three become two at 20001. One
    // millisecond is far too short for expiry by time.
    EXPECT_EQ(text_object_count(), 3);
    now(20001);
    EXPECT_EQ(text_object_count(), 2);
    // b has a single text, so the 2 returned is not the number of its texts.
    EXPECT_EQ(text_object_remove(b), 2);
    now(20002);
    EXPECT_EQ(text_object_count(), 1);
}

TEST_F(TextObjects, HeldOwnersSpeakFromTheirHoldersHex) {
    Object* holder = critter(kCentre);
    // A held object is in no list.
    Object* item = nullptr;
    ASSERT_EQ(obj_new_defaults(&item), 0);
    item->owner = holder;
    Rect held{}, direct{};
    ASSERT_EQ(text_object_create(item, "ping", kFont, 5, -1, &held), 0);
    ASSERT_EQ(text_object_create(holder, "ping", kFont, 5, -1, &direct), 0);
    // Both texts have the same words and different owners, so neither replaces the other, and
    // equal corners mean the item used its holder's hex.
    EXPECT_EQ(held.x0, direct.x0);
    EXPECT_EQ(held.y0, direct.y0);
    // Without the holder the item has no position left, and creation fails. The test then frees
    // the item itself.
    item->owner = nullptr;
    EXPECT_EQ(text_object_create(item, "ping", kFont, 5, -1, nullptr), -1) << "no hex at all";
    obj_free(item);
}

}  // namespace
