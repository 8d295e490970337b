/*
 * Checks the AI packet module end to end: text is written into a temporary rules world, ai_init
 * parses it, and lookups, setters, assignment and the save section are then compared with known
 * numbers. The packet table is global state, so a test builds its own RulesWorld, writes the files
 * before calling ai_init, and registers ai_exit to run before that world goes. A critter holds
 * only a packet number, and lookups turn it into a pointer to the packet in the table. Writing
 * through that pointer or a setter therefore changes the behaviour of each critter with that
 * number.
 */
#include "rules/ai_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "rules/combat.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "world/object.h"
#include "world/proto.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

// 16777216 is 0x1000000, the pid whose prototype the save section test changes first. Worlds built
// without this text are for tests that need no party list.
const std::string kPartyTxt =
    "[Party Member 0]\r\nparty_member_pid=16777216\r\n"
    "[Party Member 1]\r\nparty_member_pid=16777217\r\n";

// The rules world with an "ai.txt" and the taunt list written into it.
void write_ai_files(RulesWorld& rules, const std::string& ai_txt) {
    // Both files have to be in place before ai_init runs, because it reads them from the world.
    rules.world().write_text("data\\ai.txt", ai_txt);
    rules.world().write_text("text\\english\\game\\combatai.msg",
                             message_file_text(combatai_sample_entries()));
}

TEST(AiPackets, SampleTableIsRead) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    // Declared after the world, so it is destroyed first: ai_exit runs while the world still
    // exists, even when a failed ASSERT leaves the test early.
    ScopeExit end_ai(ai_exit);
    EXPECT_EQ(ai_packet_count(), 10);

    AiPacket* player = ai_packet_by_number(0);
    EXPECT_EQ(player->name, "Player");
    EXPECT_EQ(player->hurt_too_much, 0);
    // Mode words that the text leaves out read as -1, which is distinct from 0, the first real
    // value of a list. Flags differ: hurt_too_much without a word is simply 0.
    EXPECT_EQ(player->area_attack_mode, -1);
    EXPECT_EQ(player->run_away_mode, -1);
    EXPECT_EQ(player->disposition, -1);
    EXPECT_EQ(player->chem_primary_desire[2], -1);
    EXPECT_FALSE(player->has_body_type);
    // Only the last location's end is raised on reading. Its text says 141 and is stored as 142,
    // while hit[6] keeps 141 as written.
    EXPECT_EQ(player->hit[7][0], 140);
    EXPECT_EQ(player->hit[7][1], 142);  // stored one past the written end
    EXPECT_EQ(player->hit[6][1], 141);

    AiPacket* town = ai_packet_by_number(1);
    EXPECT_EQ(town->hurt_too_much, 0x4C);
    EXPECT_EQ(town->run_away_mode, 0);
    EXPECT_EQ(town->distance, 3);
    EXPECT_EQ(town->disposition, -1);
    EXPECT_EQ(town->general_type, "Townsfolk");

    // The brawler stands until it drops and takes any weapon class.
    AiPacket* brawler = ai_packet_by_number(kAiSampleBrawlerPacket);
    EXPECT_EQ(brawler->min_hp, 0);
    EXPECT_EQ(brawler->run_away_mode, 5);
    EXPECT_EQ(brawler->best_weapon, 0);
    EXPECT_EQ(brawler->distance, 1);

    AiPacket* raider = ai_packet_by_number(20);
    EXPECT_EQ(raider->disposition, 3);
    EXPECT_EQ(raider->area_attack_mode, 2);
    EXPECT_EQ(raider->best_weapon, 3);
    EXPECT_EQ(raider->attack_who, 4);
    EXPECT_EQ(raider->chem_use, 2);
    EXPECT_EQ(raider->run_away_mode, 2);
    EXPECT_EQ(raider->chem_primary_desire[0], 40);
    EXPECT_EQ(raider->chem_primary_desire[2], 273);
    EXPECT_EQ(ai_packet_by_number(30)->disposition, 0);
    // The party member's packet leaves its custom settings out.
    AiPacket* member = ai_packet_by_number(27);
    EXPECT_EQ(member->area_attack_mode, -1);
    EXPECT_EQ(member->best_weapon, 7);
    EXPECT_EQ(member->disposition, 3);
    EXPECT_GT(ai_message_list()->count, 0);
}

TEST(AiPackets, WordsAndRefusals) {
    struct Case {
        const char* what;
        // Keys that replace the defaults of the generated section; kAiOmitKey as the value leaves
        // the key out altogether.
        std::vector<std::pair<std::string, std::string>> keys;
        int init;                 // ai_init's result
        const char* log;          // a line the reading logs, or null
        // Compared only when init is 0. A failing case leaves the loop body before these are read,
        // so its zeros are just filler.
        int hurt, disposition, run_away, area;
    };
    // Flag words are combined by bits: blind alone gives 0x40, so Crippled_Legs adds 0x0C to make
    // 0x4C, and crippled_arms adds 0x30 to make 0x70. An unknown flag is logged and skipped, and
    // the known ones are kept. Unknown mode words do not fail the reading either, but an unknown
    // disposition becomes -2, apart from the -1 of "None", while an unknown run_away_mode is plain
    // -1. Only a missing required key makes ai_init fail.
    const Case cases[] = {
        {"words in any case", {{"hurt_too_much", "Blind,Crippled_Legs"}}, 0, nullptr, 0x4C, -1, -1, -1},
        {"space separated", {{"hurt_too_much", "crippled_arms blind"}}, 0, nullptr, 0x70, -1, -1, -1},
        {"unknown flag", {{"hurt_too_much", "blind,sleepy"}}, 0, "Unrecognized flag: sleepy", 0x40, -1, -1, -1},
        {"unknown disposition", {{"disposition", "grumpy"}}, 0, nullptr, 0, -2, -1, -1},
        {"disposition none", {{"disposition", "None"}}, 0, nullptr, 0, -1, -1, -1},
        {"unknown run away", {{"run_away_mode", "sprint"}, {"area_attack_mode", "BE_SURE"}}, 0, nullptr, 0, -1, -1, 2},
        {"run away never", {{"run_away_mode", "never"}}, 0, nullptr, 0, -1, 5, -1},
        {"missing required", {{"chance", kAiOmitKey}}, -1, "Error processing ai.txt", 0, 0, 0, 0},
        {"missing last hit key", {{"hit_groin_end", kAiOmitKey}}, -1, "Error processing ai.txt", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RulesWorld rules;
        ASSERT_TRUE(rules.ok());
        // A good packet 7 comes before the one under test, so a failing case also shows what
        // happens to packets that were already read.
        write_ai_files(rules, ai_section_text("First", 7) + ai_section_text("Test", 9, c.keys));
        // The capture has to start before ai_init, or the lines logged while reading would be
        // missed.
        DebugCapture log;
        ASSERT_EQ(ai_init(), c.init);
        ScopeExit end_ai(ai_exit);
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log));
        }
        if (c.init != 0) {
            // The error is in the second section, yet packet 7 is gone too: a failed reading
            // leaves no partial table.
            EXPECT_EQ(ai_packet_count(), 0);
            continue;
        }
        AiPacket* packet = ai_packet_by_number(9);
        EXPECT_EQ(packet->hurt_too_much, c.hurt);
        EXPECT_EQ(packet->disposition, c.disposition);
        EXPECT_EQ(packet->run_away_mode, c.run_away);
        EXPECT_EQ(packet->area_attack_mode, c.area);
    }
}

TEST(AiPackets, EmptyTableFailsAndLookupsFallBack) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, "; nothing here\r\n");
    DebugCapture log;
    EXPECT_EQ(ai_init(), -1);
    EXPECT_TRUE(log.contains("Error processing ai.txt"));
    // Without packets every lookup answers the built-in packet.
    AiPacket* packet = ai_packet_of(obj_dude);
    ASSERT_NE(packet, nullptr);
    // The built-in packet has 0 for both ends of its run range and -1 for its distance, so callers
    // get a usable pointer and need no null check.
    EXPECT_EQ(packet->run[0], 0);
    EXPECT_EQ(packet->run[1], 0);
    EXPECT_EQ(packet->distance, -1);
    EXPECT_EQ(ai_packet_distance(obj_dude), -1);
    EXPECT_TRUE(log.contains("Missing AI Packet\n"));
}

TEST(AiPackets, MissingNumberUsesTheFirstPacket) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Object* critter = rules.critter();
    critter->data.critter.ai_packet = 77;
    DebugCapture log;
    AiPacket* packet = ai_packet_of(critter);
    // The number -5 is missing as well, so the inner call also falls back to the first packet.
    // Looking up that packet's own number must then give the same pointer that the critter with 77
    // received.
    EXPECT_EQ(packet, ai_packet_by_number(ai_packet_by_number(-5)->packet_num));
    EXPECT_TRUE(log.contains("Missing AI Packet\n"));
    // A null critter answers 0, which is also a real disposition, so the result alone does not
    // reveal the null.
    EXPECT_EQ(ai_packet_disposition(nullptr), 0);
}

TEST(AiPackets, SettersKeepToTheirLists) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Object* a = rules.critter();
    Object* b = rules.critter();
    // Both critters carry number 21, which lets the loop see whether a setter writes to the packet
    // or to the critter.
    a->data.critter.ai_packet = 21;
    b->data.critter.ai_packet = 21;
    struct Case {
        int (*set)(Object*, int);
        int (*get)(Object*);
        // Highest accepted value; the setters are expected to take top and to refuse both top + 1
        // and -1.
        int top;
    };
    const Case cases[] = {
        {ai_packet_set_area_attack_mode, ai_packet_area_attack_mode, 4},
        {ai_packet_set_attack_who, ai_packet_attack_who, 4},
        {ai_packet_set_best_weapon, ai_packet_best_weapon, 7},
        {ai_packet_set_chem_use, ai_packet_chem_use, 5},
        {ai_packet_set_distance, ai_packet_distance, 4},
        {ai_packet_set_run_away_mode, ai_packet_run_away_mode, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        // Kept to show that a refused value leaves the old one in place instead of being clamped
        // or stored as unset.
        const int before = c.get(a);
        EXPECT_EQ(c.set(a, c.top + 1), -1);
        EXPECT_EQ(c.set(a, -1), -1);
        EXPECT_EQ(c.get(a), before);
        EXPECT_EQ(c.set(a, c.top), 0);
        EXPECT_EQ(c.get(a), c.top);
        EXPECT_EQ(c.get(b), c.top);  // one packet shared by both
    }
}

TEST(AiPackets, RunAwayModeFromMinimumHitPoints) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Object* critter = rules.critter();
    critter->data.critter.ai_packet = 0;  // no run_away_mode word
    const int max_hp = stat_value(critter, STAT_MAX_HIT_POINTS);
    // The table below depends on this maximum; a different one would move each boundary.
    ASSERT_EQ(max_hp, 30);
    AiPacket* packet = ai_packet_of(critter);
    // The mode follows min_hp as a share of the maximum, and the pairs sit on either side of each
    // step. Of 30 hit points, 8 is 26% and gives mode 1 while 7 is 23% and gives 0; 12 is 40% and
    // gives 2; 18 is 60% and gives 3; 23 is 76% and gives 4 while 22 is 73% and gives 3. Mode 5
    // needs the full 30, larger values stay at 5, and negative ones give -1.
    const struct {
        int min_hp, mode;
    } cases[] = {{30, 5}, {40, 5}, {29, 4}, {23, 4}, {22, 3}, {18, 3}, {17, 2}, {12, 2},
                 {11, 1}, {8, 1},  {7, 0},  {0, 0},   {-1, -1}, {-8, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min_hp);
        packet->min_hp = c.min_hp;
        EXPECT_EQ(ai_packet_run_away_mode(critter), c.mode);
    }
    // The setter keeps the hit points a mode may not lose; read back from
    // min_hp that share gives the mode's mirror.
    for (int mode = 0; mode <= 5; ++mode) {
        ASSERT_EQ(ai_packet_set_run_away_mode(critter, mode), 0);
        EXPECT_EQ(ai_packet_run_away_mode(critter), mode);
        // A stored mode wins over min_hp, so it is cleared to make the getter work the mode out
        // from the hit points the setter left. Setting mode 1, for example, reads back as 4.
        packet->run_away_mode = -1;
        EXPECT_EQ(ai_packet_run_away_mode(critter), 5 - mode) << mode;
    }
    EXPECT_EQ(packet->min_hp, 0);  // mode 5: may lose everything
    // A maximum of 0 gives no mode.
    RulesWorld::block(critter)->base_stats[STAT_MAX_HIT_POINTS] = -100;
    ASSERT_LE(stat_value(critter, STAT_MAX_HIT_POINTS), 0);
    // The stored mode is still -1 from the last pass of the loop, so this goes by min_hp. The same
    // min_hp of 0 gave mode 0 when the maximum was 30.
    EXPECT_EQ(ai_packet_run_away_mode(critter), -1);
}

TEST(AiPackets, DispositionAndAssignment) {
    RulesWorld rules(kPartyTxt);
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Object* critter = rules.critter();
    critter->data.critter.ai_packet = 20;
    // Neighbouring packets differ by disposition in falling order, so the new number is the old
    // number plus the old disposition minus the new one. Packet 20 has disposition 3, so asking
    // for 1 gives 20 + 3 - 1 = 22; from there, asking for 4 gives 22 + 1 - 4 = 19.
    EXPECT_EQ(ai_change_disposition(critter, 1), 0);
    EXPECT_EQ(critter->data.critter.ai_packet, 22);
    EXPECT_EQ(ai_change_disposition(critter, 4), 0);
    EXPECT_EQ(critter->data.critter.ai_packet, 19);
    EXPECT_EQ(ai_change_disposition(critter, -1), -1);
    EXPECT_EQ(ai_change_disposition(critter, 5), -1);
    EXPECT_EQ(critter->data.critter.ai_packet, 19);

    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
    const int32_t proto_packet = proto->critter.ai_packet;
    EXPECT_EQ(ai_assign_packet(critter, 21), 0);
    EXPECT_EQ(critter->data.critter.ai_packet, 21);
    // Looked up again so that the comparison uses what proto_ptr gives after the assignment. The
    // number went into the critter object alone.
    ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
    EXPECT_EQ(proto->critter.ai_packet, proto_packet);  // not a party member
    EXPECT_EQ(ai_assign_packet(nullptr, 21), -1);
}

TEST(AiPackets, TeamChangeForgetsFriends) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Object* a = rules.critter();
    Object* b = rules.critter();
    b->data.critter.team = 5;
    a->data.critter.team = 1;
    a->data.critter.who_hit_me = b;
    // The enemy b is on team 5, so moving to team 3 keeps it as who_hit_me; joining team 5 makes
    // it a friend, and the pointer is cleared.
    EXPECT_EQ(ai_assign_team(a, 3), 0);
    EXPECT_EQ(a->data.critter.team, 3);
    EXPECT_EQ(a->data.critter.who_hit_me, b);
    EXPECT_EQ(ai_assign_team(a, 5), 0);
    EXPECT_EQ(a->data.critter.who_hit_me, nullptr);
    // An enemy the loader left as an unresolved combat id.
    a->data.critter.who_hit_me_pending = 4;
    DebugCapture log;
    // The -1 reports the bad id but does not mean that nothing happened: the pending id is reset
    // and the team is changed all the same.
    EXPECT_EQ(ai_assign_team(a, 6), -1);
    EXPECT_TRUE(log.contains("\nError: CombatData found with invalid who_hit_me!"));
    EXPECT_EQ(a->data.critter.who_hit_me_pending, -1);
    EXPECT_EQ(a->data.critter.team, 6);
}

TEST(AiPackets, CustomPartyPacketsSaveSection) {
    RulesWorld rules(kPartyTxt);
    ASSERT_TRUE(rules.ok());
    write_ai_files(rules, ai_sample_text());
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(0x1000000, &proto), 0);
    const int32_t player_packet = proto->critter.ai_packet;
    proto->critter.ai_packet = 0;  // no disposition: not saved
    ASSERT_EQ(proto_ptr(kSampleCritterPid, &proto), 0);
    const int32_t member_packet = proto->critter.ai_packet;
    // Packet 30 has disposition 0, which marks it as custom and gets it saved; the 0 given to the
    // other member has disposition -1.
    proto->critter.ai_packet = 30;  // custom
    // The tests change the prototypes themselves, so the old numbers are put back on any exit.
    // This is declared last and runs first, while the world is still there to look them up in.
    ScopeExit restore([&] {
        Proto* p = nullptr;
        if (proto_ptr(0x1000000, &p) == 0) p->critter.ai_packet = player_packet;
        if (proto_ptr(kSampleCritterPid, &p) == 0) p->critter.ai_packet = member_packet;
    });

    File* out = db_open("combatai.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(combatai_save(out), 0);
    db_close(out);
    const std::vector<unsigned char> bytes = rules.world().read("combatai.sav");
    // 45 words of four bytes, 180 in all, is exactly one packet, which proves that the member with
    // packet 0 wrote nothing.
    ASSERT_EQ(bytes.size(), 45u * 4);
    // Word 3 is min_hp and word 37 is best_weapon, the two fields changed before loading. Words 12
    // to 35 are start and end pairs of message ranges; the last pair ends in 142, so the raised
    // end is saved as stored and must not be raised again on loading.
    const int32_t expected[45] = {30,  8,   20,  5,   50,  0,   4,   4,   101, 215, 0,   30,
                                  100, 101, 110, 111, 120, 121, 130, 131, 140, 141, 140, 141,
                                  140, 141, 140, 141, 140, 141, 140, 141, 140, 141, 140, 142,
                                  3,   2,   0,   0,   1,   3,   -1,  -1,  -1};
    for (int i = 0; i < 45; ++i) {
        // Words are big-endian; the cast to a signed type makes 0xFFFFFFFF compare equal to -1.
        EXPECT_EQ(static_cast<int32_t>(load_be32(&bytes[i * 4])), expected[i]) << "word " << i;
    }

    AiPacket* packet = ai_packet_by_number(30);
    // Both fields are moved away from their saved values, so the checks after loading can pass
    // only if the section was really applied.
    packet->min_hp = 2;
    packet->best_weapon = 7;
    File* in = db_open("combatai.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(combatai_load(in), 0);
    db_close(in);
    EXPECT_EQ(packet->min_hp, 5);
    EXPECT_EQ(packet->best_weapon, 2);

    // Words outside their lists read as unset; a short section fails.
    std::vector<unsigned char> bad = bytes;
    // Byte 148 starts word 37, best_weapon, whose list ends at 7. The load still succeeds, so one
    // bad word does not cost the player the whole save.
    store_be32(&bad[37 * 4], 99);
    rules.world().write("bad.sav", bad);
    in = db_open("bad.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(combatai_load(in), 0);
    db_close(in);
    EXPECT_EQ(packet->best_weapon, -1);
    // One word short of a full packet, to show that a read failing at the very end is reported.
    bad.resize(44 * 4);
    rules.world().write("short.sav", bad);
    in = db_open("short.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(combatai_load(in), -1);
    db_close(in);
}

}  // namespace

namespace {

TEST(AiPackets, LanguageFilterFollowsThePreference) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    rules.world().write_text("data\\badwords.txt", "DARN\r\n");
    ASSERT_EQ(message_badwords_init(), 0);
    // Scope exits run in reverse order: the AI messages go first, then the preference is restored,
    // and the bad word list is dropped last.
    ScopeExit end_words(message_badwords_exit);
    rules.world().write_text("data\\ai.txt", ai_sample_text());
    rules.world().write_text("text\\english\\game\\combatai.msg",
                             message_file_text({{100, "", "Darn you!"}}));
    int saved = 0;
    config_get_int(&game_config, "preferences", "language_filter", &saved);
    ScopeExit restore([saved] {
        config_set_int(&game_config, "preferences", "language_filter", saved);
    });
    // Set before ai_init so that the first reading keeps the text unfiltered.
    config_set_int(&game_config, "preferences", "language_filter", 0);
    ASSERT_EQ(ai_init(), 0);
    ScopeExit end_ai(ai_exit);
    // Searches the list on each call and copies the text, so no pointer is kept across a
    // rereading; a missing entry gives an empty string.
    auto text = [] {
        MessageListItem item{};
        item.number = 100;
        return message_search(ai_message_list(), &item) ? std::string(item.text) : std::string();
    };
    EXPECT_EQ(text(), "Darn you!");
    config_set_int(&game_config, "preferences", "language_filter", 1);
    ai_check_language_filter();
    EXPECT_NE(text(), "Darn you!");
    // The filter masks letters in place, so the length stays the same while the original letters
    // are lost. That is why turning it off needs the message file again.
    EXPECT_EQ(text().size(), std::string("Darn you!").size());
    // Turned off again: the list is read anew.
    config_set_int(&game_config, "preferences", "language_filter", 0);
    ai_check_language_filter();
    EXPECT_EQ(text(), "Darn you!");
}

}  // namespace
