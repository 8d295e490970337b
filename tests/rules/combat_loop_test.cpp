// The combat turn loop in a running game: the key that starts a fight, the
// player's turn waiting for input, Enter refused while someone still wants to
// fight, a late joiner taking its turn at once, and the end of the fight.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "support/game_session.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kAggressiveRaider = 20;
// The end-turn button of the interface bar's combat panel, on the screen.
constexpr int kEndTurnX = 609;
constexpr int kEndTurnY = 379 + 54;

void in_game(const std::function<void(GameDriver&)>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        // Only the critters a test makes take part: the start map's own go.
        map_clear_to_empty();
        intface_show();
        display_reset();
        game.poll(2);
        script(game);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// A critter of the sample prototype on a tile near the player.
Object* raider_at(int tile, int team) {
    Object* critter = nullptr;
    if (obj_create(&critter, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) return nullptr;
    obj_move_to_tile(critter, tile, obj_dude->elevation, nullptr);
    critter->data.critter.team = team;
    critter->data.critter.ai_packet = kAggressiveRaider;
    return critter;
}

bool players_turn(int round) {
    return combat_is_running() && combat_current_combatant() == obj_dude && combat_round() == round &&
           !game_ui_is_disabled();
}

TEST(CombatLoopGame, EnterRefusedWhileAJoinerWaitsThenTheFightEnds) {
    in_game([](GameDriver& game) {
        Object* raider = raider_at(tile_step(obj_dude->tile, 0, 4), 1);
        ASSERT_NE(raider, nullptr);
        const int32_t time_before = scr_time_ticks();

        ASSERT_TRUE(game.type('a'));
        ASSERT_TRUE(game.wait_until([] { return players_turn(0); }, 2000, "the player's first turn"));
        EXPECT_EQ(combat_active_count(), 1);
        EXPECT_EQ(combat_waiting_count(), 1);
        EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
        // Hurt while waiting: it would join, so combat goes on.
        raider->data.critter.damage_last_turn = 5;
        ASSERT_TRUE(game.key(13));
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Someone here still wants to"); },
                                    500, "message 103"));
        EXPECT_TRUE(players_turn(0));

        // Space ends the turn; the raider joins at the round's end and plays
        // at once, before the round is counted.
        ASSERT_TRUE(game.type(' '));
        ASSERT_TRUE(game.wait_until([&] { return combat_current_combatant() == raider; }, 2000, "the joiner's turn"));
        EXPECT_EQ(combat_round(), 0);
        EXPECT_EQ(combat_active_count(), 2);
        EXPECT_EQ(combat_waiting_count(), 0);

        ASSERT_TRUE(game.wait_until([] { return players_turn(1); }, 2000, "the second round"));
        EXPECT_EQ(scr_time_ticks() - time_before, 50);
        // "a" in combat starts nothing new.
        ASSERT_TRUE(game.type('a'));
        game.poll(5);
        EXPECT_TRUE(players_turn(1));
        EXPECT_EQ(combat_active_count(), 2);
        // Nobody the raider can see threatens it: it lets the fight end.
        ASSERT_TRUE(game.key(13));
        ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 2000, "the end of combat"));
        EXPECT_EQ(raider->cid, -1);
        EXPECT_EQ(raider->data.critter.damage_last_turn, 0);
        EXPECT_FALSE(game_ui_is_disabled());
        EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
        // Alone with a raider that has no reason to fight, the fight is over
        // after the player's turn, ended here by the bar's end-turn button.
        ASSERT_TRUE(game.type('a'));
        ASSERT_TRUE(game.wait_until([] { return players_turn(0); }, 2000, "a new fight"));
        game.move(kEndTurnX, kEndTurnY);
        game.poll();
        game.click(kEndTurnX, kEndTurnY);
        ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 2000, "the end of the second fight"));
    });
}

}  // namespace
