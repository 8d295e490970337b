// The party member's control and custom panels on the sample game: the
// disposition buttons, the best weapon and armour orders, the phrases and
// the list window of a custom setting.
#include "screens/gdialog_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "rules/ai_packet.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "screens/gdialog.h"
#include "screens/inven.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/interface_art.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kCoat = 1;
constexpr Pid kRifle = 10;  // takes the rounds

// The panel window of the dialogue screen: full width at the bottom.
constexpr int kPanelTop = 290;

// The list window: art 419 (280 x 192) centred on the screen; its rows
// start 42 pixels in.
constexpr int kListX = (640 - 280) / 2;
constexpr int kListY = (480 - 192) / 2;

Object* give(Object* owner, Pid pid) {
    Object* item = nullptr;
    if (obj_create_from_pid(&item, pid) != 0 || item == nullptr) return nullptr;
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    if (item_add(owner, item, 1) != 0) return nullptr;
    return item;
}

class PartyPanels : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string> {}); }

    // The sample party member beside the player, in the party, and a panel
    // window showing the art of the panel.
    Object* join() {
        Object* member = nullptr;
        if (obj_create_from_pid(&member, kSamplePartyMemberPid) != 0 || member == nullptr) return nullptr;
        if (obj_move_to_tile(member, obj_dude->tile + 2, obj_dude->elevation, nullptr) != 0) return nullptr;
        if (partyMemberAdd(member) != 0) return nullptr;
        return member;
    }
    static int32_t panel_window(int art) {
        const int32_t window = win_add(0, kPanelTop, 640, 190, 256, kWindowDontMoveTop);
        uint8_t* buffer = win_get_buf(window);
        if (buffer != nullptr) {
            std::fill(buffer, buffer + 640 * 190, interface_art_colour(art));
            win_refresh(window);
        }
        return window;
    }
    static void click(GameDriver& game, int x, int y) {
        game.click(x, y);
        game.poll(3);
    }
    // Presses the left button on a point and lets it go when the clock
    // shows when (at once for 0); the clock at the release.
    static uint32_t release_at(GameDriver& game, int x, int y, uint32_t when = 0) {
        game.move(x, y);
        game.poll(1);
        game.mouse_button(1, true);
        game.poll(1);
        if (when != 0 && when > time_now()) game.advance(when - time_now());
        const uint32_t released = time_now();
        game.mouse_button(1, false);
        game.poll(3);
        return released;
    }
    static int row_y(int row) {
        font_select(101);
        return kListY + 42 + row * font_line_height() + font_line_height() / 2;
    }
    // Opens the list window of a category on the engine's side.
    bool open_list(GameDriver& game, int category) {
        list_result_ = -2;
        game.run_on_engine([this, category] { list_result_ = gdialogCustomList(category); });
        return game.wait_until([] { return GameDriver::pixel(kListX + 250, kListY + 100) == interface_art_colour(419); },
                               200, "the list window");
    }
    bool list_closed(GameDriver& game) {
        return game.wait_until([this] { return list_result_ != -2; }, 200, "the list window closed");
    }

    GameSession session_;
    int list_result_ = -2;
};

TEST_F(PartyPanels, ControlPanelDispositionButtonsFollowThePartyLineAndThePacket) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* member = join();
        ASSERT_NE(member, nullptr);
        const int32_t window = panel_window(390);
        ASSERT_NE(window, -1);
        ASSERT_EQ(gdialogControlBuild(window, member), 0);
        game.poll(2);

        // Rows: berserk, aggressive, defensive (forbidden), coward, custom.
        // Each row shows its up art, the checked one its down art, the
        // forbidden one its disabled art.
        const int row_top[5] = {37, 67, 96, 126, 156};
        const int shown_art[5] = {397, 392, 405, 400, 403};
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            const int32_t button = gdialogControlDispositionButton(row);
            ASSERT_NE(button, -1);
            // The packet's disposition (aggressive) is on.
            EXPECT_EQ(win_button_is_checked(button), row == 1);
            EXPECT_EQ(GameDriver::pixel(438 + 3, kPanelTop + row_top[row] + 3), interface_art_colour(shown_art[row]));
        }
        // The forbidden one cannot be pressed: nothing changes.
        click(game, 438 + 50, kPanelTop + 96 + 12);
        EXPECT_FALSE(win_button_is_checked(gdialogControlDispositionButton(2)));
        EXPECT_TRUE(win_button_is_checked(gdialogControlDispositionButton(1)));
        gdialogControlRemove();

        // A packet with no disposition (or an unknown word) turns none on.
        AiPacket* packet = ai_packet_of(member);
        const int32_t kept = packet->disposition;
        for (int32_t value : {-1, -2}) {
            SCOPED_TRACE(value);
            packet->disposition = value;
            ASSERT_EQ(gdialogControlBuild(window, member), 0);
            for (int row = 0; row < 5; ++row) EXPECT_FALSE(win_button_is_checked(gdialogControlDispositionButton(row)));
            gdialogControlRemove();
        }
        packet->disposition = kept;
        EXPECT_EQ(gdialogControlDispositionButton(0), -1);
        win_remove(window);
        partyMemberRemove(member);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(PartyPanels, BestWeaponArmourAndThePhrases) {
    const int result = session_.run_in_new_game([&](GameDriver&) {
        Object* member = join();
        ASSERT_NE(member, nullptr);

        // The packet's preference ("random") takes no weapon at all: any.
        ASSERT_EQ(ai_packet_set_best_weapon(member, 0), 0);
        // The sample rifle as a gun the member's art can hold and fire:
        // single shots, the first weapon animations.
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kRifle, &proto), 0);
        const ItemProto kept = proto->item;
        proto->item.common.extended_flags = (proto->item.common.extended_flags & ~0xF) | 6;
        proto->item.data.weapon.animation_code = 1;
        struct Restore {
            Proto* proto;
            ItemProto item;
            ~Restore() { proto->item = item; }
        } restore {proto, kept};
        // No usable weapon: the hand stays empty.
        EXPECT_FALSE(gdialogControlWieldBest(member));
        EXPECT_EQ(inven_right_hand(member), nullptr);
        // With one it is wielded in the right hand.
        Object* rifle = give(member, kRifle);
        ASSERT_NE(rifle, nullptr);
        EXPECT_TRUE(gdialogControlWieldBest(member));
        EXPECT_EQ(inven_right_hand(member), rifle);

        // Armour is put on, except by the member kind that keeps its own.
        Object* coat = give(member, kCoat);
        ASSERT_NE(coat, nullptr);
        const Pid pid = member->pid;
        member->pid = pid_make(kProtoCritter, 161);
        gdialogControlWearBest(member);
        member->pid = pid;
        EXPECT_EQ(inven_worn(member), nullptr);
        gdialogControlWearBest(member);
        EXPECT_EQ(inven_worn(member), coat);

        // The phrases: five plain ones, two of the members who speak their
        // own way.
        auto proto_text = [](int number) {
            MessageListItem item {};
            item.number = number;
            return std::string(message_search(&proto_main_message_list, &item) ? item.text : "");
        };
        DiceQueue dice;
        dice.raw(5, 2);
        EXPECT_EQ(std::string(gdialogControlPhrase(member)), proto_text(672));
        member->pid = pid_make(kProtoCritter, 342);
        dice.raw(2, 1);
        EXPECT_EQ(std::string(gdialogControlPhrase(member)), proto_text(678));
        member->pid = pid;

        // Trading: the trader's prototype has the barter flag, the member's not.
        Object* trader = nullptr;
        ASSERT_EQ(obj_create_from_pid(&trader, kSampleTraderPid), 0);
        EXPECT_TRUE(gdialogMayTrade(trader));
        EXPECT_FALSE(gdialogMayTrade(member));
        partyMemberRemove(member);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(PartyPanels, CustomListPicksAllowedRowsByEnterOrDoubleClick) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* member = join();
        ASSERT_NE(member, nullptr);
        const int32_t window = panel_window(391);
        ASSERT_NE(window, -1);
        ASSERT_EQ(gdialogCustomBuild(window, member), 0);
        // The packet leaves the area attack mode out and names a best weapon
        // beyond the list.
        EXPECT_EQ(gdialogCustomValue(kCustomAreaAttack), -1);
        EXPECT_EQ(gdialogCustomValue(kCustomBestWeapon), 7);
        AiPacket* packet = ai_packet_of(member);

        struct Step {
            const char* what;
            int category;
            std::function<void()> input;
            int result;
            int value;  // the packet's value afterwards
        };
        const Step steps[] = {
            {"an unset mode selects nothing: Enter changes nothing", kCustomAreaAttack,
             [&] { game.key(13); }, -1, -1},
            {"row 6 is not a row", kCustomAreaAttack,
             [&] {
                 click(game, kListX + 60, row_y(6));
                 game.key(13);
             },
             -1, -1},
            {"a best weapon beyond the list selects nothing", kCustomBestWeapon, [&] { game.key(13); }, -1, 7},
            {"a click selects, Enter applies", kCustomBestWeapon,
             [&] {
                 click(game, kListX + 60, row_y(3));
                 game.key(13);
             },
             3, 3},
            {"a forbidden row cannot be selected", kCustomDistance,
             [&] {
                 click(game, kListX + 60, row_y(1));
                 game.advance(1000);
                 click(game, kListX + 60, row_y(2));
                 game.key(13);
             },
             1, 1},
            {"a click on the selected row 251 ms after the last does not apply, Esc leaves", kCustomDistance,
             [&] {
                 const uint32_t selected = release_at(game, kListX + 60, row_y(4));
                 const uint32_t again = release_at(game, kListX + 60, row_y(4), selected + 1000);
                 release_at(game, kListX + 60, row_y(4), again + 251);
                 game.key(27);
             },
             -1, 1},
            {"a second click 249 ms after the first applies", kCustomDistance,
             [&] {
                 const uint32_t selected = release_at(game, kListX + 60, row_y(4));
                 release_at(game, kListX + 60, row_y(4), selected + 249);
             },
             4, 4},
            {"the sixth distance row does not exist", kCustomDistance,
             [&] {
                 click(game, kListX + 60, row_y(5));
                 game.key(13);
             },
             4, 4},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            game.advance(1000);
            ASSERT_TRUE(open_list(game, step.category));
            step.input();
            ASSERT_TRUE(list_closed(game));
            EXPECT_EQ(list_result_, step.result);
            EXPECT_EQ(gdialogCustomValue(step.category), step.value);
            const int packet_value = step.category == kCustomAreaAttack   ? packet->area_attack_mode
                                     : step.category == kCustomBestWeapon ? packet->best_weapon
                                                                          : packet->distance;
            EXPECT_EQ(packet_value, step.value);
        }
        gdialogCustomRemove();
        win_remove(window);
        partyMemberRemove(member);
    });
    EXPECT_EQ(result, 0);
}

// The panels inside the dialogue screen: the control button's request
// brings the control panel, its custom button the custom panel, Enter
// goes back to control and Esc back to talking.
TEST_F(PartyPanels, ControlAndCustomPanelsComeAndGoThroughTheRequests) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* member = join();
        ASSERT_NE(member, nullptr);
        game.run_on_engine([member] {
            gdialog_set_talk_target(member);
            gdialogOpenWindow(-1, kGdMoodNeutral);
        });
        ASSERT_TRUE(game.wait_until([] { return gdialog_screen_mode() == kGdModeDialogue; }, 200, "the window"));
        auto panel_shows = [](int art) {
            return [art] { return GameDriver::pixel(620, 480 - 190 + 100) == interface_art_colour(art); };
        };
        bool loop_done = true;
        auto run_loop = [&](void (*loop)()) {
            loop_done = false;
            game.run_on_engine([&loop_done, loop] {
                loop();
                loop_done = true;
            });
            game.poll(2);
        };

        game.run_on_engine([] { gdialog_panel_event(GdPanelEvent::Control); });
        ASSERT_TRUE(game.wait_until(panel_shows(390), 500, "the control panel"));
        EXPECT_EQ(gdialog_screen_mode(), kGdModeControl);
        EXPECT_EQ(gdialog_pending_request(), kGdRequestControlRunning);
        run_loop(gdialogControlLoop);
        // The custom button.
        click(game, 438 + 50, 290 + 156 + 12);
        ASSERT_TRUE(game.wait_until([&] { return loop_done; }, 200, "the control loop's end"));
        EXPECT_EQ(ai_packet_disposition(member), 0);
        ASSERT_TRUE(game.wait_until(panel_shows(391), 500, "the custom panel"));
        EXPECT_EQ(gdialog_screen_mode(), kGdModeCustom);
        run_loop(gdialogCustomLoop);
        game.key(13);
        ASSERT_TRUE(game.wait_until([&] { return loop_done; }, 200, "the custom loop's end"));
        ASSERT_TRUE(game.wait_until(panel_shows(390), 500, "the control panel again"));
        run_loop(gdialogControlLoop);
        game.key(27);
        ASSERT_TRUE(game.wait_until([&] { return loop_done; }, 200, "the control loop's end"));
        ASSERT_TRUE(game.wait_until([] { return gdialog_pending_request() == kGdRequestNone; }, 500, "talking"));
        EXPECT_EQ(gdialog_screen_mode(), kGdModeDialogue);
        game.run_on_engine([] { gdialog_reset_for_tests(); });
        game.poll(2);
        partyMemberRemove(member);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
