// The lines an attack prints, read back from the message monitor of a game
// run standing on its main menu.
#include "rules/combat_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "support/game_session.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

// Runs attack messages inside a live session and compares the text that reaches the monitor, along
// with the buffers the describe functions fill. over_menu starts the session, makes sure the
// combat message list is loaded and empties the monitor before it hands control to a test body.
// The bodies create their critters there and destroy them before returning, while the session is
// still up. After each printed attack, messages() turns the monitor's wrapped lines back into
// whole messages, so expected texts don't depend on the monitor's width.
constexpr char kBullet = static_cast<char>(149);

// The messages on the monitor, oldest first: wrapped lines joined again.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const std::string& line : GameSession::monitor_lines()) {
        // The marker opens a new message and is cut off; a line without it continues the last one
        // after a single space, so marker plus "You" and then "missed" give "You missed". Lines
        // ahead of the first marker belong to no message and are dropped.
        if (!line.empty() && line[0] == kBullet) {
            out.push_back(line.substr(1));
        } else if (!out.empty()) {
            out.back() += " " + line;
        }
    }
    return out;
}

// Runs the script over the main menu with "combat.msg" loaded and an empty
// monitor.
void over_menu(const std::function<void()>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        // An empty list is taken as combat_init not having run yet. The flag remembers this, so
        // shutdown below is called only for a start made here.
        const bool loaded_here = combat_message_list()->count == 0;
        if (loaded_here) {
            ASSERT_EQ(combat_init(), 0);
        }
        // Reset after loading, so nothing printed up to here is read as a message of the script.
        display_reset();
        script();
        // A failed ASSERT in the script returns from the script alone, so shutdown and the key
        // that follows are still reached.
        if (loaded_here) combat_shutdown();
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Both kinds of critter used here share one prototype and differ only in their art index. Returns
// null if creation fails; otherwise the caller must destroy the object before the session ends.
Object* critter(int art_index) {
    Object* obj = nullptr;
    if (obj_create(&obj, art_fid_make(kArtCritters, art_index, 0, 0, 0), kSampleCritterPid) == -1) return nullptr;
    obj->data.critter.hp = 20;
    obj->data.critter.results = 0;
    return obj;
}

TEST(CombatMessages, FlagPhrasesDamageAndLocations) {
    over_menu([] {
        Object* bandit = critter(0);
        ASSERT_NE(bandit, nullptr);
        const std::string name = obj_display_name(bandit);
        char buffer[kCombatMessageLength] = "";
        // Two phrases are joined by a comma and a final "and"; a single phrase, as in the next
        // check, gets only the "and".
        combat_describe_flags(buffer, ATTACK_KNOCKED_DOWN | ATTACK_CRIP_ARM_LEFT, bandit);
        const std::string own = stat_value(bandit, STAT_GENDER) != 0 ? "her" : "his";
        EXPECT_EQ(std::string(buffer), ", was knocked down and had " + own + " left arm crippled");
        buffer[0] = '\0';
        // Death replaces the other phrases: the knocked down bit is set too, yet leaves no text.
        combat_describe_flags(buffer, ATTACK_DEAD | ATTACK_KNOCKED_DOWN, bandit);
        EXPECT_STREQ(buffer, " and was killed");
        buffer[0] = '\0';
        combat_describe_flags(buffer, ATTACK_HIT | ATTACK_CRITICAL, bandit);
        EXPECT_STREQ(buffer, "") << "the hit and critical bits have no phrase";
        // The buffer is still empty from the check above. For the player the verb becomes "were".
        combat_describe_flags(buffer, ATTACK_KNOCKED_OUT, obj_dude);
        EXPECT_STREQ(buffer, " and were knocked out");

        // 0, 1 and 7 reach the three wordings: no damage, singular and plural. The buffer still
        // holds the last phrase on entry, so an exact match also shows that this function replaces
        // its contents.
        const std::vector<std::pair<int, std::string>> damage = {
            {0, name + " was hit for no damage"}, {1, name + " was hit for 1 point"}, {7, name + " was hit for 7 points"}};
        for (const auto& [points, text] : damage) {
            combat_describe_damage(buffer, bandit, points);
            EXPECT_EQ(std::string(buffer), text);
        }
        combat_describe_damage(buffer, obj_dude, 3);
        EXPECT_STREQ(buffer, "You were hit for 3 points");

        EXPECT_STREQ(combat_location_name(bandit, HIT_LOCATION_HEAD), "head");
        Object* beast = critter(1);
        // Same prototype as the bandit but other art, so the words for locations follow the art. A
        // location may have no name at all, and callers must expect null.
        EXPECT_STREQ(combat_location_name(beast, HIT_LOCATION_LEFT_ARM), "left claw");
        EXPECT_EQ(combat_location_name(beast, HIT_LOCATION_EYES), nullptr);
        obj_destroy(beast, nullptr);
        obj_destroy(bandit, nullptr);
    });
}

TEST(CombatMessages, AttackLines) {
    over_menu([] {
        Object* bandit = critter(0);
        Object* beast = critter(1);
        ASSERT_NE(bandit, nullptr);
        const std::string name = obj_display_name(bandit);
        auto record_on = [&](Object* defender, int location) {
            AttackRecord record;
            combat_attack_init(&record, obj_dude, defender, 4, location);
            return record;
        };
        struct Case {
            const char* name;
            std::function<void(AttackRecord&)> set;
            std::vector<std::string> lines;
        };
        // Each row changes only the fields it needs on a fresh record aimed at the bandit's torso.
        // The torso is not named in a hit line, while the head is.
        const std::vector<Case> cases = {
            {"plain torso hit",
             [&](AttackRecord& r) {
                 r.attacker_flags = ATTACK_HIT;
                 r.defender_damage = 5;
             },
             {name + " was hit for 5 points"}},
            {"critical head hit with its text",
             [&](AttackRecord& r) {
                 r.defender_location = HIT_LOCATION_HEAD;
                 r.attacker_flags = ATTACK_HIT | ATTACK_CRITICAL;
                 r.defender_damage = 12;
                 r.critical_message_id = 5001;
             },
             {name + " was critically hit in the head for 12 points and reels from the blow."}},
            {"critical kill: a second line",
             [&](AttackRecord& r) {
                 // With a critical text the line ends in that text, so the death phrase moves to a
                 // line of its own.
                 r.attacker_flags = ATTACK_HIT | ATTACK_CRITICAL;
                 r.defender_damage = 30;
                 r.defender_flags = ATTACK_DEAD;
                 r.critical_message_id = 5021;
             },
             {name + " was critically hit for 30 points and falls, struck through the heart.",
              name + " was killed"}},
            {"critical without text: the phrases",
             [&](AttackRecord& r) {
                 r.attacker_flags = ATTACK_HIT | ATTACK_CRITICAL;
                 r.defender_damage = 1;
                 r.defender_flags = ATTACK_BYPASS | ATTACK_KNOCKED_DOWN;
                 r.critical_message_id = 5000;
             },
             {name + " was critically hit for 1 point, was knocked down and found a gap in the armour"}},
            {"critical miss costing nothing",
             [&](AttackRecord& r) { r.attacker_flags = ATTACK_CRITICAL | ATTACK_LOSE_TURN; },
             {"You critically missed and lost the next turn"}},
            {"critical miss hurting the attacker",
             [&](AttackRecord& r) {
                 // Damage to the attacker adds "and took 4 points" ahead of the phrases; the row
                 // above has none and leaves that part out.
                 r.attacker_flags = ATTACK_CRITICAL | ATTACK_HIT_SELF;
                 r.attacker_damage = 4;
             },
             {"You critically missed and took 4 points and were struck by your own attack"}},
            {"plain miss", [&](AttackRecord&) {}, {"You missed"}},
        };
        for (const Case& c : cases) {
            display_reset();
            AttackRecord record = record_on(bandit, HIT_LOCATION_TORSO);
            c.set(record);
            combat_show_attack_messages(&record);
            EXPECT_EQ(messages(), c.lines) << c.name;
        }

        // A location without a name prints no hit line.
        display_reset();
        // The flags say hit and the damage is 3, so only the missing name for this critter's eyes
        // keeps the line away.
        AttackRecord eyes = record_on(beast, HIT_LOCATION_EYES);
        eyes.attacker_flags = ATTACK_HIT;
        eyes.defender_damage = 3;
        combat_show_attack_messages(&eyes);
        EXPECT_EQ(messages(), std::vector<std::string>{});

        // A shot that struck someone else, and an extra caught beside.
        display_reset();
        // The record is set up against the beast and its defender replaced afterwards. The
        // intended target stays known to the record, which is what produces the "instead of" line.
        AttackRecord stray = record_on(beast, HIT_LOCATION_TORSO);
        stray.defender = bandit;
        stray.attacker_flags = ATTACK_HIT;
        stray.defender_damage = 2;
        stray.extras_count = 1;
        // The extras arrays run in parallel: index 0 of each describes the same critter.
        stray.extras[0] = beast;
        stray.extras_damage[0] = 1;
        stray.extras_flags[0] = ATTACK_KNOCKED_DOWN;
        combat_show_attack_messages(&stray);
        const std::string beast_name = obj_display_name(beast);
        EXPECT_EQ(messages(), (std::vector<std::string>{name + " was hit instead of " + beast_name,
                                                         name + " was hit for 2 points",
                                                         beast_name + " was hit for 1 point and was knocked down"}));
        obj_destroy(beast, nullptr);
        obj_destroy(bandit, nullptr);
    });
}

}  // namespace
