// Whole fights in a running game: the player starts combat (with his key, or
// with a punch on scripted dice) and ends each of his turns with space while
// two raiders of rival gangs, set on each other, fight it out on their
// packets with the dice of a fixed seed. The fight runs until one raider is
// dead, the player ends combat with Enter, and the monitor tells what
// happened. A fight quick-saved at the player's turn of its second round and
// quick-loaded resumes with the player's turn and ends as it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "game/loadsave.h"
#include "game/loadsave_internal.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "support/save_game_world.h"
#include "support/scope_exit.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kBerserkRaider = 19;  // never runs away, charges

Object* raider_at(int tile, int team, int rotation) {
    Object* critter = nullptr;
    if (obj_create(&critter, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) return nullptr;
    obj_move_to_tile(critter, tile, obj_dude->elevation, nullptr);
    obj_set_rotation(critter, rotation, nullptr);
    critter->data.critter.team = team;
    critter->data.critter.ai_packet = kBerserkRaider;
    return critter;
}

bool players_turn() {
    return combat_is_running() && combat_current_combatant() == obj_dude && !game_ui_is_disabled();
}

TEST(CombatFightGame, TwoRaidersFightItOutWhileThePlayerWaits) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    std::vector<int> rounds_seen;
    const int result = session.run_in_new_game([&](GameDriver& game) {
        // Only the critters the test makes fight: the start map's own go.
        map_clear_to_empty();
        intface_show();
        display_reset();
        game.poll(2);
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        const int here = obj_dude->tile;
        Object* strong = raider_at(tile_step(here, 1, 4), 1, 2);
        ASSERT_NE(strong, nullptr);
        Object* weak = raider_at(tile_step(strong->tile, 2, 1), 2, 5);
        ASSERT_NE(weak, nullptr);
        // Bare fists against the sample figure's thick hide do nothing: the
        // raiders of this fight wear none.
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
        const CritterProtoData kept = proto->critter.data;
        ScopeExit restore([&] { proto->critter.data = kept; });
        for (int stat = STAT_DAMAGE_THRESHOLD; stat < STAT_DAMAGE_RESISTANCE + 7; ++stat) {
            proto->critter.data.base_stats[stat] = 0;
            proto->critter.data.bonus_stats[stat] = 0;
        }
        strong->data.critter.hp = 60;
        weak->data.critter.hp = 6;
        ai_set_encounter_fight(strong, weak);
        roll_seed(4242);

        ASSERT_TRUE(game.type('a'));
        // The player waits out every turn until only one raider stands.
        for (int turn = 0; turn < 40 && !critter_is_slain(weak) && !critter_is_slain(strong); ++turn) {
            ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
            rounds_seen.push_back(combat_round());
            ASSERT_TRUE(game.type(' '));
            game.poll(2);
        }
        // With these dice the strong one lands two punches of 4 and the weak
        // one never hurts it; the monitor says so.
        EXPECT_TRUE(critter_is_slain(weak));
        EXPECT_FALSE(critter_is_slain(strong));
        EXPECT_EQ(strong->data.critter.hp, 60);
        const std::vector<std::string> expected = {
            "\x95" "Dockhand was hit for 4 points",
            "\x95" "Dockhand was hit for 4 points",
            "and was killed",
        };
        EXPECT_EQ(GameSession::monitor_lines(), expected);
        ASSERT_TRUE(critter_is_slain(weak) != critter_is_slain(strong)) << "one raider falls";
        ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn after the fall"));
        // The one left has nobody to fight: Enter ends combat.
        ASSERT_TRUE(game.key(13));
        ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 20000, "the end of combat"));
        EXPECT_EQ(strong->cid, -1);
        EXPECT_EQ(weak->cid, -1);
        EXPECT_FALSE(critter_is_slain(obj_dude));
        EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    EXPECT_FALSE(rounds_seen.empty());
    for (size_t i = 1; i < rounds_seen.size(); ++i) EXPECT_EQ(rounds_seen[i], rounds_seen[i - 1] + 1);
}

}  // namespace

namespace {

// The raiders of the fight below wear no hide: bare fists get through.
class ThinHides {
  public:
    // resistance: what the hides still stop of a punch, in percent.
    explicit ThinHides(int resistance = 0) : resistance_(resistance) {
        if (proto_ptr(kSampleCritterPid, &proto_) != 0 || proto_ == nullptr) return;
        kept_ = proto_->critter.data;
        apply();
    }
    ~ThinHides() {
        if (proto_ptr(kSampleCritterPid, &proto_) == 0 && proto_ != nullptr) proto_->critter.data = kept_;
    }
    ThinHides(const ThinHides&) = delete;
    ThinHides& operator=(const ThinHides&) = delete;
    bool ok() const { return proto_ != nullptr; }
    // Again after a load: the prototype is read anew from its file.
    void take_snapshot() {
        if (proto_ptr(kSampleCritterPid, &proto_) == 0 && proto_ != nullptr) snapshot_ = proto_->critter.data;
    }
    void restore_snapshot() {
        if (proto_ptr(kSampleCritterPid, &proto_) == 0 && proto_ != nullptr) proto_->critter.data = snapshot_;
    }
    void apply() {
        if (proto_ptr(kSampleCritterPid, &proto_) != 0 || proto_ == nullptr) return;
        for (int stat = STAT_DAMAGE_THRESHOLD; stat < STAT_DAMAGE_RESISTANCE + 7; ++stat) {
            proto_->critter.data.base_stats[stat] = 0;
            proto_->critter.data.bonus_stats[stat] = 0;
        }
        proto_->critter.data.base_stats[STAT_DAMAGE_RESISTANCE] = resistance_;
    }

  private:
    int resistance_ = 0;
    Proto* proto_ = nullptr;
    CritterProtoData kept_{};
    CritterProtoData snapshot_{};
};

// The player opens the fight with a punch on the weaker raider, on scripted
// dice (a hit for 2), and then ends each of his turns; the rest of the fight
// runs on the dice of a fixed seed. The weaker raider, hurt by the player
// and set on the stronger one, falls; the monitor tells the fight.
TEST(CombatFightGame, ThePlayerOpensWithAPunchOnScriptedDice) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    std::vector<std::string> lines;
    int player_hp_lost = -1;
    const int result = session.run_in_new_game([&](GameDriver& game) {
        // Only the critters the test makes fight: the start map's own go.
        map_clear_to_empty();
        intface_show();
        display_reset();
        game.poll(2);
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        const int player_hp = obj_dude->data.critter.hp;
        ThinHides hides;
        ASSERT_TRUE(hides.ok());
        const int here = obj_dude->tile;
        Object* strong = raider_at(tile_step(here, 1, 2), 1, 2);
        ASSERT_NE(strong, nullptr);
        Object* weak = raider_at(tile_step(here, 0, 1), 2, 3);
        ASSERT_NE(weak, nullptr);
        strong->data.critter.hp = 60;
        weak->data.critter.hp = 12;
        ai_set_encounter_fight(strong, weak);
        // Outside combat the player has his full action points (as the end
        // of a fight leaves them) to open one.
        obj_dude->data.critter.ap = stat_value(obj_dude, STAT_MAX_ACTION_POINTS);
        roll_seed(4242);
        {
            // Queued on the engine's side as the fight starts: the idle
            // animations outside combat draw dice of their own.
            DiceQueue dice;
            game.run_on_engine([weak, &dice] {
                dice.d100(1).range(1, 3, 2);
                combat_player_attack(weak);
            });
            ASSERT_TRUE(game.wait_until([] { return players_turn() && combat_pending_animations == 0; }, 20000,
                                        "the player's first turn"));
        }
        EXPECT_EQ(weak->data.critter.hp, 10);
        EXPECT_EQ(obj_dude->data.critter.ap, stat_value(obj_dude, STAT_MAX_ACTION_POINTS) - 3);
        for (int turn = 0; turn < 40 && !critter_is_slain(weak) && !critter_is_slain(strong); ++turn) {
            ASSERT_TRUE(game.type(' '));
            game.poll(2);
            ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
        }
        EXPECT_TRUE(critter_is_slain(weak));
        EXPECT_FALSE(critter_is_slain(strong));
        ASSERT_TRUE(game.key(13));
        ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 20000, "the end of combat"));
        lines = GameSession::monitor_lines();
        player_hp_lost = player_hp - obj_dude->data.critter.hp;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    // The scripted punch first; then the hurt raider turns on the player
    // (three punches, 10 points in all) before the stronger one beats it.
    const std::vector<std::string> expected = {
        "\x95" "Dockhand was hit for 2 points",
        "\x95" "You were hit for 4 points",
        "\x95" "You were hit for 4 points",
        "\x95" "You were hit for 2 points",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand was hit for 5 points",
        "\x95" "Dockhand was hit for 4 points",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand was hit for 4 points",
        "\x95" "Dockhand missed",
        "\x95" "Dockhand was hit for 3 points",
        "\x95" "Dockhand was hit for 5 points",
        "and was killed",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(player_hp_lost, 10);
}

}  // namespace

namespace {

// The stage of a fight that is saved and resumed: SAVEA.MAP (a save needs a
// named map) loaded on the engine's side, the interface bar shown, the
// monitor emptied, taunts off, thin hides on the raiders; the quick-save slot
// is put back when the stage goes.
class SavedFightStage {
  public:
    explicit SavedFightStage(GameDriver& game) : loaded_(load(game)) {}
    ~SavedFightStage() {
        loadsave_set_quick_slot(false);
        loadsave_set_current_slot(0);
    }
    SavedFightStage(const SavedFightStage&) = delete;
    SavedFightStage& operator=(const SavedFightStage&) = delete;
    bool ok() const { return loaded_ && hides_.ok(); }
    ThinHides& hides() { return hides_; }

  private:
    static bool load(GameDriver& game) {
        int loaded = -1;
        game.run_on_engine([&loaded] { loaded = map_load_by_name("SAVEA.MAP"); });
        if (!game.wait_until([&loaded] { return loaded != -1; }, 2000, "the map")) return false;
        if (loaded != 0) return false;
        intface_show();
        display_reset();
        game.poll(2);
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        return true;
    }

    bool loaded_;  // before the hides: the map comes first
    ThinHides hides_;
};

int hp_of(int id) {
    Object* critter = obj_find_by_id(id);
    return critter != nullptr ? critter->data.critter.hp : -1;
}

bool slain(int id) {
    Object* critter = obj_find_by_id(id);
    return critter == nullptr || critter_is_slain(critter);
}

// A fight on a map of our own (a save needs a named map): two raiders set on
// each other next to the player, who ends each turn. At the player's turn of
// the second round the game is quick-saved and the fight goes on to its end;
// the quick load brings the fight back with the player's turn, and with the
// same dice from there it ends the same way: the same hit points at every
// turn of the player and the same monitor lines.
TEST(CombatFightGame, AFightSavedInItsSecondRoundResumesAndEndsTheSameWay) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    save_game_write_maps(session.folder());
    struct Turn {
        int strong, weak, player;
        bool operator==(const Turn& o) const { return strong == o.strong && weak == o.weak && player == o.player; }
    };
    std::vector<Turn> first;
    std::vector<Turn> second;
    std::vector<std::string> first_lines;
    std::vector<std::string> second_lines;
    const int result = session.run_in_new_game([&](GameDriver& game) {
        SavedFightStage stage(game);
        ASSERT_TRUE(stage.ok());
        ThinHides& hides = stage.hides();
        const int here = obj_dude->tile;
        Object* strong = raider_at(tile_step(here, 1, 4), 1, 2);
        ASSERT_NE(strong, nullptr);
        Object* weak = raider_at(tile_step(strong->tile, 2, 1), 2, 5);
        ASSERT_NE(weak, nullptr);
        strong->data.critter.hp = stat_value(strong, STAT_MAX_HIT_POINTS);
        weak->data.critter.hp = stat_value(weak, STAT_MAX_HIT_POINTS);
        // Ids of their own: the load makes the objects anew.
        strong->id = 91001;
        weak->id = 91002;
        const int strong_id = strong->id;
        const int weak_id = weak->id;
        ai_set_encounter_fight(strong, weak);
        roll_seed(4242);
        // Plays the fight from a player's turn to its end: space at every
        // turn of the player, Enter once a raider has fallen.
        auto fight_on = [&](std::vector<Turn>* turns, std::vector<std::string>* lines) {
            const size_t seen = GameSession::monitor_lines().size();
            for (int turn = 0; turn < 60 && !slain(weak_id) && !slain(strong_id); ++turn) {
                ASSERT_TRUE(game.type(' '));
                game.poll(2);
                ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
                turns->push_back({hp_of(strong_id), hp_of(weak_id), obj_dude->data.critter.hp});
            }
            ASSERT_TRUE(slain(weak_id) != slain(strong_id)) << "one raider falls";
            ASSERT_TRUE(game.key(13));
            ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 20000, "the end of combat"));
            const std::vector<std::string> all = GameSession::monitor_lines();
            lines->assign(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        };

        ASSERT_TRUE(game.type('a'));
        ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's first turn"));
        while (combat_round() < 1) {
            ASSERT_TRUE(game.type(' '));
            game.poll(2);
            ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
            ASSERT_FALSE(slain(weak_id) || slain(strong_id)) << "the fight lasts into its second round";
        }
        loadsave_set_current_slot(0);
        loadsave_set_quick_slot(true);
        ASSERT_TRUE(game.key(320));  // F6: quick save
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Quick save done."); }, 2000,
                                    "the quick save"))
            << session.log();
        ASSERT_TRUE(players_turn());
        hides.take_snapshot();
        roll_seed(77);
        fight_on(&first, &first_lines);

        ASSERT_TRUE(game.key(321));  // F7: quick load
        ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn after the load"));
        EXPECT_EQ(combat_current_combatant(), obj_dude);
        // The prototype read anew holds the file's secondary stats; the
        // raiders made on the map had them worked out from their primaries:
        // the block as it was at the save.
        hides.restore_snapshot();
        // The load sets the preferences from the options it saved, which
        // knew nothing of the taunts turned off by hand above.
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        roll_seed(77);
        fight_on(&second, &second_lines);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first_lines, second_lines);
}

}  // namespace

namespace {

// The trace of a whole fight: every die drawn (bound and value), every attack
// applied (who, whom, the chance its roll was made against and what it did),
// whose turn it is as it changes, the player's turns with everyone's hit
// points, and the monitor's new lines at each of them. Kept by the observers
// of rolls and applied attacks, which the fixture sets and takes back.
std::vector<std::string> g_trace;
Object* g_last_combatant = nullptr;

std::string who(const Object* critter) {
    if (critter == nullptr) return "nobody";
    if (critter == obj_dude) return "player";
    switch (critter->id) {
        case 91001:
            return "raider A";
        case 91002:
            return "raider B";
        case 91003:
            return "ally";
        default:
            return "#" + std::to_string(critter->id);
    }
}

std::string hex(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", static_cast<unsigned>(value));
    return text;
}

void note_turn() {
    Object* current = combat_is_running() ? combat_current_combatant() : nullptr;
    if (current == g_last_combatant) return;
    g_last_combatant = current;
    g_trace.push_back("turn of " + who(current) + ", round " + std::to_string(combat_round()));
}

// Dice drawn outside the fight (idle animations, the map's ambience) are left out.
void trace_roll(int bound, int value) {
    if (!combat_is_running()) return;
    note_turn();
    g_trace.push_back("  roll " + std::to_string(value) + " of " + std::to_string(bound));
}

void trace_attack(const AttackRecord* record, int to_hit) {
    note_turn();
    g_trace.push_back("  attack " + who(record->attacker) + " -> " + who(record->defender) + " mode " +
                      std::to_string(record->hit_mode) + " at " + std::to_string(record->defender_location) +
                      ", to hit " + std::to_string(to_hit) + ": damage " + std::to_string(record->defender_damage) +
                      " flags " + hex(record->defender_flags) + ", attacker damage " +
                      std::to_string(record->attacker_damage) + " flags " + hex(record->attacker_flags) +
                      ", extras " + std::to_string(record->extras_count));
}

class TraceObservers {
  public:
    TraceObservers() {
        g_trace.clear();
        g_last_combatant = nullptr;
        roll_set_observer(trace_roll);
        combat_set_applied_attack_observer(trace_attack);
    }
    ~TraceObservers() {
        roll_set_observer(nullptr);
        combat_set_applied_attack_observer(nullptr);
        g_trace.clear();
        g_last_combatant = nullptr;
    }
    TraceObservers(const TraceObservers&) = delete;
    TraceObservers& operator=(const TraceObservers&) = delete;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The trace without its round numbers.
std::vector<std::string> without_rounds(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        const size_t at = line.find(", round ");
        if (at == std::string::npos) continue;
        size_t end = at + 8;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        line.erase(at, end - at);
    }
    return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The golden trace beside this file (the path as compiled; a relative one is
// taken from the folder the tests start in).
std::filesystem::path golden_path() {
    return std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() / "combat_fight_trace.txt");
}

// The player opens a fight on raider A with a punch (combat_player_attack)
// and then only ends his turns with space; his ally (a party member) and the
// two raiders of one gang fight on their packets, on the dice of a fixed
// seed, at game time 302400 (the first day: no critical hits), taunts off.
// The trace is compared line by line with the golden file beside this one.
// At the player's turn of the second round the game is quick-saved; after
// the fight the quick load resumes it there and it ends with the same trace,
// but for the round numbers: a save does not hold the round count, and the
// resumed fight counts on from the first.
//
// The first attacks of the golden file, worked out by hand (a roll line
// "roll v of 100" is the die v + 1; an attack hits when the die is at most its
// chance; hides of DT 0 and DR 0):
// - The player's punch on raider A (mode 4, uncalled). His unarmed skill:
//   30 + 2 x (ST 5 + AG 5) = 50. Raider A's armour class in combat: its own
//   10 plus the 12 action points it has not spent yet = 22. Full light, no
//   called-shot penalty: 50 - 22 = 28. Roll 93: die 94 > 28, a miss
//   ("You missed"), and no damage roll.
// - Raider A's first punch on the player. Its turn begins with the aimed-shot
//   roll (1..4, a shot is aimed on 1: roll 3 is 4, not aimed) and the kick
//   roll (1..4, a kick on 1: roll 1 is 2, a punch). Chance: its unarmed 73
//   less the player's armour class 5 and his 4 action points left (7 less the
//   punch's 3) = 64. Roll 58: die 59 <= 64, a hit. Damage: 1..(melee 3 + 2),
//   roll 2 of 5 = 3; 3 x 2 / 2 = 3, less DT 0 and DR 0: 3 ("You were hit for
//   3 points").
// - Its third attack: kick roll 0 of 4 is 1, a kick (mode 5).
// - The ally's first punch: aimed-shot roll 0 of 4 is 1, aimed; the location
//   roll 1 of 9 is 1, the left arm, whose penalty -30 counts half for a
//   blow: 73 - raider A's AC 10 (no action points left) - 15 = 48. Roll 82:
//   die 83 > 48, a miss.
TEST(CombatFightTrace, AWholeFightMatchesItsGoldenTraceAndResumesFromASaveTheSameWay) {
    std::ifstream golden_file(golden_path());
    std::stringstream golden_text;
    golden_text << golden_file.rdbuf();
    const std::vector<std::string> golden = lines_of(golden_text.str());
    const std::filesystem::path actual_path = std::filesystem::absolute("combat_fight_trace.actual.txt");

    GameSession session;
    ASSERT_TRUE(session.ok());
    save_game_write_maps(session.folder());
    std::vector<std::string> first;
    std::vector<std::string> after_save;
    std::vector<std::string> after_load;
    const int result = session.run_in_new_game([&](GameDriver& game) {
        SavedFightStage stage(game);
        ASSERT_TRUE(stage.ok());
        ThinHides& hides = stage.hides();
        const int here = obj_dude->tile;
        Object* a = raider_at(tile_step(here, 1, 1), 1, 4);
        ASSERT_NE(a, nullptr);
        Object* b = raider_at(tile_step(here, 2, 2), 1, 5);
        ASSERT_NE(b, nullptr);
        Object* ally = nullptr;
        ASSERT_EQ(obj_create_from_pid(&ally, kSamplePartyMemberPid), 0);
        ASSERT_EQ(obj_move_to_tile(ally, tile_step(here, 0, 1), obj_dude->elevation, nullptr), 0);
        ASSERT_EQ(partyMemberAdd(ally), 0);
        a->id = 91001;
        b->id = 91002;
        ally->id = 91003;
        a->data.critter.hp = 9;
        b->data.critter.hp = 9;
        ally->data.critter.hp = 90;
        obj_dude->data.critter.ap = stat_value(obj_dude, STAT_MAX_ACTION_POINTS);
        scr_time_set(302400);
        const auto over = [] { return slain(91001) && slain(91002); };
        size_t seen = GameSession::monitor_lines().size();
        // At the player's turn: everyone's hit points and the monitor's new lines.
        const auto at_players_turn = [&seen] {
            g_trace.push_back("player's turn, round " + std::to_string(combat_round()) + ": player " +
                              std::to_string(obj_dude->data.critter.hp) + ", ally " + std::to_string(hp_of(91003)) +
                              ", raider A " + std::to_string(hp_of(91001)) + ", raider B " +
                              std::to_string(hp_of(91002)));
            const std::vector<std::string> lines = GameSession::monitor_lines();
            for (size_t i = std::min(seen, lines.size()); i < lines.size(); ++i) g_trace.push_back("> " + lines[i]);
            seen = lines.size();
        };
        // From a player's turn to the end of the fight: space at each of his
        // turns, Enter once both raiders lie still.
        const auto fight_on = [&] {
            for (int turn = 0; turn < 30 && !over(); ++turn) {
                ASSERT_TRUE(game.type(' '));
                game.poll(2);
                ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
                at_players_turn();
            }
            ASSERT_TRUE(over()) << "both raiders fall";
            ASSERT_TRUE(game.key(13));
            ASSERT_TRUE(game.wait_until([] { return !combat_is_running(); }, 20000, "the end of combat"));
            g_trace.push_back("end of combat");
        };

        TraceObservers observers;
        roll_seed(4242);
        game.run_on_engine([a] { combat_player_attack(a); });
        ASSERT_TRUE(game.wait_until([] { return players_turn() && combat_pending_animations == 0; }, 20000,
                                    "the player's first turn"));
        at_players_turn();
        while (combat_round() < 1) {
            ASSERT_TRUE(game.type(' '));
            game.poll(2);
            ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn"));
            at_players_turn();
            ASSERT_FALSE(over()) << "the fight lasts into its second round";
        }
        loadsave_set_current_slot(0);
        loadsave_set_quick_slot(true);
        ASSERT_TRUE(game.key(320));  // F6: quick save
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Quick save done."); }, 2000,
                                    "the quick save"));
        ASSERT_TRUE(players_turn());
        hides.take_snapshot();
        seen = GameSession::monitor_lines().size();
        g_trace.push_back("saved");
        const size_t saved_at = g_trace.size();
        // Saves do not hold the generator: the test carries it over.
        roll_seed(77);
        fight_on();
        first = g_trace;
        after_save.assign(g_trace.begin() + static_cast<long>(saved_at), g_trace.end());

        g_trace.clear();
        ASSERT_TRUE(game.key(321));  // F7: quick load
        ASSERT_TRUE(game.wait_until(players_turn, 20000, "the player's turn after the load"));
        hides.restore_snapshot();
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        g_trace.clear();
        g_last_combatant = combat_current_combatant();
        seen = GameSession::monitor_lines().size();
        roll_seed(77);
        fight_on();
        after_load = g_trace;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    if (first != golden) {
        std::ofstream(actual_path) << text_of(first);
        ADD_FAILURE() << "the fight's trace differs from " << golden_path() << "; it is written to " << actual_path;
    }
    EXPECT_EQ(text_of(first), text_of(golden));
    EXPECT_FALSE(after_save.empty());
    EXPECT_EQ(text_of(without_rounds(after_load)), text_of(without_rounds(after_save)));
}

}  // namespace
