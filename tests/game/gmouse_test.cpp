/*
 * Exercises the game mouse inside a running new game: cursor kinds, action icon and menu art, mode
 * cycling, click events, edge scrolling and hovering over objects. Apart from the test of refusals
 * before set-up, each test hands its script to in_game, which starts a session and passes in a
 * GameDriver. Some scripts call the mouse functions directly and read back getters or pixels of
 * interface art. Others act as the player, with moves, buttons and clock advances that take effect
 * at the polls after them. Mode, combat flags, scrolling and the background task are shared state,
 * so what a script changes is put back.
 */
#include "game/gmouse.h"

#include <gtest/gtest.h>

#include <string>

#include "game/intface.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "rules/combat.h"
#include "screens/inven_screen.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "writers/interface_art.h"
#include "writers/proto_writer.h"

namespace {

// A fatal ASSERT inside the script returns from the script's lambda alone, so the mode reset after
// it still runs. The same macro on the session returns from in_game before any game starts.
void in_game(const std::function<void(GameDriver&)>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.poll(2);
        script(game);
        // The mode is shared state, so a script that ends in act or attack mode does not leave it
        // set while the game closes.
        gmouse_set_mode(kMouseModeMove);
    });
    EXPECT_EQ(result, 0);
    // Comparing with an empty list, not checking its size, makes a mismatch print the recorded
    // failures themselves.
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// A canvas pixel (interface art, frame 0).
uint8_t canvas_pixel(int art, int x, int y) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    // The pixels belong to the art cache and are held by the lock, so the one byte is copied out
    // before the handle is unlocked.
    unsigned char* pixels =
        art_lock_first_frame(art_fid_make(kArtInterface, art, 0, 0, 0), &handle, &width, &height);
    if (pixels == nullptr) return 0;
    // Rows are width bytes apart. A point past the right or bottom edge reads as 0, the same value
    // as missing art, so a test that expects 0 cannot tell these cases from an empty pixel.
    const uint8_t pixel = x < width && y < height ? pixels[y * width + x] : 0;
    art_unlock_handle(handle);
    return pixel;
}

TEST(GmouseCursor, SameKindAgainIsRefusedExceptTheArrow) {
    in_game([](GameDriver&) {
        EXPECT_EQ(gmouse_set_cursor(5), 0);
        EXPECT_EQ(gmouse_set_cursor(5), -1);
        EXPECT_EQ(gmouse_get_cursor(), 5);
        EXPECT_EQ(gmouse_set_cursor(1), 0);
        EXPECT_EQ(gmouse_set_cursor(1), 0);
        // Kinds 27 and -1 are out of range. A refusal must leave the current kind alone, which is
        // why the arrow is still set afterwards.
        EXPECT_EQ(gmouse_set_cursor(27), -1);
        EXPECT_EQ(gmouse_set_cursor(-1), -1);
        EXPECT_EQ(gmouse_get_cursor(), 1);
    });
}

TEST(GmouseCursor, TheBusyCursorStepsAtItsFrameRate) {
    in_game([](GameDriver& game) {
        // The map screen's background task steps the busy cursor on every
        // poll; here the steps are asked for by hand.
        task_remove(gmouse_bk_process);
        // The task list is shared with the rest of the session, so the background process goes
        // back however the script ends.
        ScopeExit restore([] { task_add(gmouse_bk_process); });
        // 10 frames per second: at most one change every 100 ms (the poll
        // time only moves at a poll).
        game.advance(1000);
        game.poll();
        EXPECT_EQ(gmouse_set_cursor(kCursorBusy), 0);
        EXPECT_FALSE(gmouse_hex_cursor_is_shown());
        // No time has passed since the first frame was shown, so a second request in the same poll
        // is refused.
        EXPECT_EQ(gmouse_set_cursor(kCursorBusy), -1);
        int changes = 0;
        for (int i = 0; i < 6; ++i) {
            // One frame lasts 100 ms. In each round the first request steps the cursor and the
            // second, at the same poll time, does not. Six steps over four frames also take the
            // cycle past its last frame and round to the start.
            game.advance(100);
            game.poll();
            if (gmouse_set_cursor(kCursorBusy) == 0) ++changes;
            EXPECT_EQ(gmouse_set_cursor(kCursorBusy), -1);
        }
        EXPECT_EQ(changes, 6) << "the four frames cycle";
        gmouse_set_cursor(kCursorArrow);
        // Setting the busy cursor hid the hex cursor, so it is shown again for the rest of the
        // session.
        gmouse_hex_cursor_show();
    });
}

TEST(GmouseIcon, AtTheRightEdgeTheIconIsMirroredAndNearTheBottomRaised) {
    in_game([](GameDriver&) {
        const uint8_t icon = interface_art_colour(259);
        const uint8_t pointer = interface_art_colour(250);
        const uint8_t mirrored = interface_art_colour(285);
        int x = -1, y = -1;
        // Nothing reaches an edge here: 100 + 24 + 40 = 164 is well inside 640 and 100 + 40 = 140
        // inside 380. The pointer takes the first 24 columns and the 40 wide icon follows, hence
        // the sample at column 24 + 20.
        ASSERT_EQ(gmouse_build_action_icon(100, 100, kActionLook, 640, 380), 0);
        gmouse_action_icon_offset(&x, &y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(canvas_pixel(282, 12, 12), pointer);
        EXPECT_EQ(canvas_pixel(282, 24 + 20, 30), icon);

        // 620 + 64 = 684 is over the 640 limit, so the picture is flipped: the icon starts at
        // column 0, the pointer at column 40, and the offset becomes the whole width of 64.
        ASSERT_EQ(gmouse_build_action_icon(620, 100, kActionLook, 640, 380), 0);
        gmouse_action_icon_offset(&x, &y);
        EXPECT_EQ(x, 24 + 40);
        EXPECT_EQ(canvas_pixel(282, 20, 30), icon);
        EXPECT_EQ(canvas_pixel(282, 40 + 12, 12), mirrored);

        // 20 rows over the bottom: the icon stays at the top, the pointer moves down.
        ASSERT_EQ(gmouse_build_action_icon(100, 360, kActionLook, 640, 380), 0);
        gmouse_action_icon_offset(&x, &y);
        // 360 + 40 = 400 is 20 past the limit of 380, and the extra 1 makes the offset 21. The
        // pointer sample therefore moves from row 12 to row 33, and row 12 is left empty.
        EXPECT_EQ(y, 360 + 40 - 380 + 1);
        EXPECT_EQ(canvas_pixel(282, 12, 21 + 12), pointer);
        EXPECT_EQ(canvas_pixel(282, 12, 12), 0);

        // Action code 10 is refused with the same position and limits that worked for the look
        // action, so the code alone is the cause.
        EXPECT_EQ(gmouse_build_action_icon(100, 100, 10, 640, 380), -1);
    });
}

TEST(GmouseMenu, NineEntriesNearTheBottomAreRaisedAndEntriesLightUp) {
    in_game([](GameDriver&) {
        // Code 6 stands at both ends of the list, so a repeated action is accepted. The refused
        // calls below pass a count of 0, a count of 10 and a null list, which puts the valid
        // counts at 1 to 9.
        const int codes[9] = {6, 3, 2, 8, 0, 5, 4, 9, 6};
        EXPECT_EQ(gmouse_build_action_menu(100, 100, codes, 0, 640, 380), -1);
        EXPECT_EQ(gmouse_build_action_menu(100, 100, codes, 10, 640, 380), -1);
        EXPECT_EQ(gmouse_build_action_menu(100, 100, nullptr, 3, 640, 380), -1);

        ASSERT_EQ(gmouse_build_action_menu(100, 370, codes, 9, 640, 380), 0);
        int x = -1, y = -1;
        gmouse_action_menu_offset(&x, &y);
        EXPECT_EQ(x, 0);
        // Nine entries of 40 rows from 370 end at 730, so the offset is 730 - 380 + 1 = 351.
        EXPECT_EQ(y, 370 + 9 * 40 - 380 + 1);
        // Entry 0 lit, entry 1 plain.
        EXPECT_EQ(canvas_pixel(283, 24 + 20, 30), interface_art_colour(264));
        // Entry n fills the rows from 40 * n, so the same spot of entry 1 is at row 40 + 30 = 70.
        EXPECT_EQ(canvas_pixel(283, 24 + 20, 40 + 30), interface_art_colour(259));

        // With nine entries the valid indexes are 0 to 8, so -1 and 9 are the nearest refused
        // values on each side.
        for (int n : {-1, 9}) EXPECT_EQ(gmouse_action_menu_highlight(n), -1) << n;
        ASSERT_EQ(gmouse_action_menu_highlight(1), 0);
        EXPECT_EQ(gmouse_action_menu_selected(), 1);
        // Moving the highlight redraws both entries in the menu art: entry 0 goes from its lit
        // colour (264) to its plain one (265), and entry 1 from plain (259) to lit (258).
        EXPECT_EQ(canvas_pixel(283, 24 + 20, 30), interface_art_colour(265));
        EXPECT_EQ(canvas_pixel(283, 24 + 20, 40 + 30), interface_art_colour(258));
    });
}

TEST(GmouseMode, CyclingByCombat) {
    in_game([](GameDriver&) {
        const int32_t flags = combat_flags;
        // The loop below can leave the script through an ASSERT, so the flags are also put back on
        // scope exit.
        ScopeExit restore([flags] { combat_flags = flags; });
        // One step of the cycle: the mode to start from, whether combat runs, and the mode that
        // must follow.
        struct Case {
            int mode;
            bool combat;
            int next;
        };
        // An empty hand attacks unarmed.
        const Case cases[] = {{0, false, 1}, {1, false, 0}, {2, false, 0}, {3, false, 1},
                              {5, false, 0}, {0, true, 1},  {1, true, 2},  {2, true, 0},
                              {4, true, 2},  {10, true, 2}};
        // Outside combat the cycle is 0, 1, 0; in combat it is 0, 1, 2, 0. Modes outside these
        // rings join them: 3 goes to 1 and 5 to 0 outside combat, while 4 and 10 go to 2 in
        // combat.
        for (const Case& c : cases) {
            combat_flags = c.combat ? 1 : 0;
            gmouse_set_mode(c.mode);
            ASSERT_EQ(gmouse_get_mode(), c.mode);
            gmouse_cycle_mode();
            EXPECT_EQ(gmouse_get_mode(), c.next) << c.mode << " " << c.combat;
        }
        // The flags go back before the mode is set, so the return to move mode happens under the
        // session's own combat state.
        combat_flags = flags;
        gmouse_set_mode(kMouseModeMove);
    });
}

TEST(GmouseEvent, TheBarNeverClicksTheMapAndARightClickCycles) {
    in_game([](GameDriver&) {
        gmouse_set_mode(kMouseModeMove);
        gmouse_hex_cursor_show();
        // Row 380 is the first row of the bar and 479 the lowest one tried. The same event at row
        // 379 does cycle the mode further down, which fixes the border from both sides.
        gmouse_handle_event(100, 380, 0x2);
        gmouse_handle_event(100, 479, 0x2);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
        // The added 0x8 marks a button that is still down, so one long press does not run through
        // the modes.
        gmouse_handle_event(100, 379, 0x2 | 0x8);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeMove) << "a held right button";
        gmouse_handle_event(100, 379, 0x2);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeAct);
        gmouse_disable(0);
        gmouse_handle_event(100, 200, 0x2);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeAct) << "disabled";
        gmouse_enable();
        // The click sent while disabled was dropped, not kept: a single new click goes from act to
        // move, where a stored one as well would have ended on act again.
        gmouse_handle_event(100, 200, 0x2);
        EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
    });
}

TEST(GmouseBackground, OverTheBarTheAttackModeFallsBackOutsideCombat) {
    in_game([](GameDriver& game) {
        gmouse_set_mode(kMouseModeAttack);
        // Starting from the map kind makes the later change to the arrow visible.
        gmouse_set_cursor(kCursorMap);
        // Row 450 is below 380 and so lies on the bar.
        game.move(300, 450);
        game.poll(2);
        gmouse_bk_process();
        EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
        EXPECT_EQ(gmouse_get_cursor(), kCursorArrow);
        EXPECT_FALSE(gmouse_hex_cursor_is_shown());
    });
}

TEST(GmouseBackground, EdgesScrollWithTheirCursorKinds) {
    in_game([](GameDriver& game) {
        // The background process is run by hand after each move.
        task_remove(gmouse_bk_process);
        // The pointer leaves the edge before the task returns, otherwise the next poll could start
        // scrolling again.
        ScopeExit restore([&game] {
            game.move(300, 200);
            game.poll();
            task_add(gmouse_bk_process);
        });
        gmouse_set_cursor(kCursorMap);
        struct Case {
            int x, y, kind;
        };
        // The kinds run clockwise from the top left corner: 4 top left, 5 top, 6 top right, 7
        // right, 8 bottom right, 9 bottom, 10 bottom left, 11 left.
        const Case cases[] = {{0, 200, 11},   {639, 200, 7}, {300, 0, 5},  {0, 0, 4},
                              {639, 0, 6},    {300, 479, 9}, {0, 479, 10}, {639, 479, 8}};
        for (const Case& c : cases) {
            game.advance(50);  // past the scroll's 33 ms gap
            game.move(c.x, c.y);
            // The poll takes up both the new time and the new position, so it has to come before
            // the process is run.
            game.poll();
            gmouse_bk_process();
            // Without a map the view cannot move: the blocked kind.
            const int kind = gmouse_get_cursor();
            // Both forms pass: the left edge, for instance, may show 11 or 11 +
            // kCursorEdgeBlocked, depending on whether the view can move.
            EXPECT_TRUE(kind == c.kind || kind == c.kind + kCursorEdgeBlocked)
                << c.x << "," << c.y << " " << kind;
            EXPECT_TRUE(gmouse_is_scrolling());
        }
        // Away from the edge the kind shown before comes back.
        game.move(300, 200);
        game.poll();
        gmouse_bk_process();
        EXPECT_FALSE(gmouse_is_scrolling());
        EXPECT_NE(gmouse_get_cursor(), 4);
        EXPECT_LT(gmouse_get_cursor(), kCursorEdgeFirst);
        // Scrolling off: no edge kinds.
        gmouse_disable_scrolling();
        game.advance(50);
        game.move(0, 0);
        game.poll();
        gmouse_bk_process();
        EXPECT_LT(gmouse_get_cursor(), kCursorEdgeFirst);
        // The scrolling switch outlives the script's own steps, so it is turned on again.
        gmouse_enable_scrolling();
    });
}

// Runs without a session, so the game mouse has not been set up. The result of gmouse_set_mode is
// not looked at; its refusal shows in the mode still being move.
TEST(Gmouse, BeforeSetUpEverythingRefuses) {
    EXPECT_EQ(gmouse_set_cursor(kCursorArrow), -1);
    EXPECT_EQ(gmouse_reset(), -1);
    gmouse_set_mode(kMouseModeAct);
    EXPECT_EQ(gmouse_get_mode(), kMouseModeMove);
    EXPECT_EQ(gmouse_overlay_object(), nullptr);
}

}  // namespace

namespace {

// The action menu of a held press on the player: rotate, look, use an item
// on, skill, cancel. Dragging two steps down and letting go picks "use an
// item on", which opens the use-on screen for the player.
TEST(GmouseActionMenu, UseAnItemOnOpensTheUseOnScreen) {
    in_game([](GameDriver& game) {
        gmouse_set_mode(kMouseModeAct);
        Rect r{};
        obj_screen_rect(obj_dude, &r);
        const int x = (r.x0 + r.x1) / 2;
        const int y = (r.y0 + r.y1) / 2;
        game.move(x, y);
        game.poll(2);
        game.mouse_button(0, true);
        game.poll(2);
        // The press has to last longer than kMouseRepeatMs to count as held and open the menu; the
        // 50 ms are a margin.
        game.advance(kMouseRepeatMs + 50);
        game.poll(3);
        EXPECT_EQ(gmouse_action_menu_selected(), 0) << "the menu opens on its first entry";
        for (int step = 1; step <= 2; ++step) {
            // Each 11 pixels of downward drag moves the highlight by one entry, so 22 pixels lead
            // from rotate past look to entry 2.
            game.move(x, y + 11 * step);
            game.poll(3);
        }
        EXPECT_EQ(gmouse_action_menu_selected(), 2);
        game.mouse_button(0, false);
        // inven_window gives -1 while no such window is open. The wait is bounded, so a screen
        // that fails to open ends the test instead of hanging it.
        ASSERT_TRUE(game.wait_until([] { return inven_window() != -1; }, 200, "the use-on screen"));
        EXPECT_EQ(inven_screen_kind(), kInvenKindUseOn);
        // Key 27 is Escape. It closes the screen, so the script does not return with it still
        // open.
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 200, "the use-on screen closed"));
    });
}

}  // namespace

namespace {

// The object of the pid on the tile of the current map, or null.
Object* object_on(int tile, Pid pid) {
    // The walk's position is kept behind the iterator functions, so the loop body must not start
    // another walk. The first match wins if several objects fit.
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->tile == tile && obj->pid == pid) return obj;
    }
    return nullptr;
}

// Hovering an item in act mode outlines it; when the item is destroyed the
// game mouse forgets it, so the next move of the mouse leaves it alone.
TEST(GmouseHover, AHighlightedItemThatIsDestroyedIsForgotten) {
    in_game([](GameDriver& game) {
        // Tiles are numbered in rows of 200, so this is column 103 of row 102, tile 20503.
        Object* pistol = object_on(103 + 200 * 102, kSampleWeaponPid);
        ASSERT_NE(pistol, nullptr);
        Rect r{};
        obj_screen_rect(pistol, &r);
        const int x = (r.x0 + r.x1) / 2;
        const int y = (r.y0 + r.y1) / 2;
        game.move(x, y);
        game.poll(3);
        // The right click turns move mode into act mode, the mode in which resting on an item
        // outlines it.
        game.mouse_button(2, true);
        game.poll(2);
        game.mouse_button(2, false);
        game.poll(2);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeAct);
        // One pixel keeps the pointer on the item while still counting as a move; the clock is
        // then taken past the hover delay.
        game.move(x + 1, y);
        game.poll(2);
        game.advance(kGmouseHoverDelay + 50);
        game.poll(3);
        // The mask leaves only the kind of the outline, so other bits in the field cannot upset
        // the comparison.
        ASSERT_EQ(pistol->outline & OUTLINE_KIND_MASK, 16) << "the hover outlines the item";

        // The item is destroyed while the mouse still has it highlighted. The pistol pointer must
        // not be used from here on, which is why the last check searches by tile and pid.
        ASSERT_EQ(obj_destroy(pistol, nullptr), 0);
        // Leaving the spot would normally take the outline off the item, so a remembered pointer
        // would be followed here.
        game.move(x + 40, y);
        game.poll(3);
        EXPECT_EQ(object_on(103 + 200 * 102, kSampleWeaponPid), nullptr);
    });
}

}  // namespace

namespace {

// A right click over the map: the next mouse mode.
void right_click(GameDriver& game) {
    // Press and release each get their own polls, so the game sees them as two separate events.
    game.mouse_button(2, true);
    game.poll(2);
    game.mouse_button(2, false);
    game.poll(2);
}

// The middle of the object's picture.
void object_point(Object* object, int* x, int* y) {
    // The midpoint is rounded down: edges 10 and 25, for example, give 17.
    Rect r{};
    obj_screen_rect(object, &r);
    *x = (r.x0 + r.x1) / 2;
    *y = (r.y0 + r.y1) / 2;
}

// In act mode the pointer resting on an object prints its description once:
// resting on it again, after a move over the floor, says nothing new.
TEST(GmouseHover, ActModeDescribesTheObjectUnderThePointerOnce) {
    in_game([](GameDriver& game) {
        Object* pistol = object_on(103 + 200 * 102, kSampleWeaponPid);
        ASSERT_NE(pistol, nullptr);
        int x = 0;
        int y = 0;
        object_point(pistol, &x, &y);
        game.move(x, y);
        game.poll(3);
        right_click(game);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeAct);
        const std::string seen = std::string("You see: ") + obj_display_name(pistol);
        // The pointer already rested on the item in move mode, so this shows that neither that nor
        // the mode change printed the line.
        EXPECT_FALSE(GameSession::monitor_has(seen));
        game.move(x + 1, y);
        game.poll(2);
        game.advance(kGmouseHoverDelay + 50);
        game.poll(3);
        EXPECT_TRUE(GameSession::monitor_has(seen));
        const size_t lines = GameSession::monitor_lines().size();
        // The pointer goes one pixel further and rests for the full delay again. The line count is
        // compared, so any new message would fail the test, not only a repeated description.
        game.move(x + 2, y);
        game.poll(2);
        game.advance(kGmouseHoverDelay + 50);
        game.poll(3);
        EXPECT_EQ(GameSession::monitor_lines().size(), lines) << "the same object again";
    });
}

// While the action menu is open the map's background work stands still; once
// the button is let go it runs again (the first entry turns the player).
TEST(GmouseActionMenu, TheMapStandsStillWhileTheMenuIsOpen) {
    in_game([](GameDriver& game) {
        int x = 0;
        int y = 0;
        object_point(obj_dude, &x, &y);
        game.move(x, y);
        game.poll(3);
        right_click(game);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeAct);
        const int rotation = obj_dude->rotation;
        // The unpaused state is checked first, so that the pause seen later can only come from the
        // open menu.
        EXPECT_FALSE(map_background_paused());
        game.mouse_button(0, true);
        game.poll(2);
        game.advance(kMouseRepeatMs + 50);
        game.poll(3);
        // The overlay object changes to art 283, the picture the menu builder draws into.
        ASSERT_EQ(gmouse_overlay_object()->fid, art_fid_make(kArtInterface, 283, 0, 0, 0)) << "the menu";
        EXPECT_TRUE(map_background_paused());
        game.mouse_button(0, false);
        game.poll(3);
        EXPECT_FALSE(map_background_paused());
        EXPECT_TRUE(gmouse_is_enabled());
        // The button was let go without a drag, so entry 0 ran and turned the player by one of six
        // directions; 5 wraps round to 0.
        EXPECT_EQ(obj_dude->rotation, (rotation + 1) % 6);
    });
}

}  // namespace
