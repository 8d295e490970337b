/*
 * Builds the text of two settings files, one of combat behaviour packets and one of party members,
 * together with a short list of combat messages, and enters all three for master.dat. Every packet
 * section goes through one builder, which writes a fixed block of keys from plain values or the
 * caller's overrides and then the caller's remaining keys. The message ranges among the plain
 * values match the ids in the message list, so the two have to change together. Nothing is kept
 * between calls: each text is put together afresh when its entry's function runs.
 */
#include "writers/ai_sample.h"

#include "writers/dat_writer.h"

// Passed as a value, not as a key. It is compared by content, so a copy inside a std::string still
// counts, and the leading 0x01 byte keeps it apart from the readable values used here.
const char* const kAiOmitKey = "\x01omit";

namespace {

// The order here is the order in the written section. A key added here also needs a case in
// plain_value, or it is written as 0.
const char* const kRequiredKeys[] = {
    "packet_num",         "max_dist",          "min_to_hit",          "min_hp",
    "aggression",         "secondary_freq",    "called_freq",         "font",
    "color",              "outline_color",     "chance",              "run_start",
    "run_end",            "move_start",        "move_end",            "attack_start",
    "attack_end",         "miss_start",        "miss_end",            "hit_head_start",
    "hit_head_end",       "hit_left_arm_start", "hit_left_arm_end",   "hit_right_arm_start",
    "hit_right_arm_end",  "hit_torso_start",   "hit_torso_end",       "hit_right_leg_start",
    "hit_right_leg_end",  "hit_left_leg_start", "hit_left_leg_end",   "hit_eyes_start",
    "hit_eyes_end",       "hit_groin_start",   "hit_groin_end",
};

// The start and end pairs are message ids: run_start 100 and run_end 101 cover the two run
// messages in combatai_sample_entries.
std::string plain_value(const std::string& key, int packet_num) {
    if (key == "packet_num") return std::to_string(packet_num);
    if (key == "max_dist") return "8";
    if (key == "min_to_hit") return "20";
    if (key == "min_hp") return "5";
    if (key == "aggression") return "50";
    if (key == "secondary_freq" || key == "called_freq") return "4";
    if (key == "font") return "101";
    if (key == "color") return "215";
    if (key == "outline_color") return "0";
    if (key == "chance") return "30";
    if (key == "run_start") return "100";
    if (key == "run_end") return "101";
    if (key == "move_start") return "110";
    if (key == "move_end") return "111";
    if (key == "attack_start") return "120";
    if (key == "attack_end") return "121";
    if (key == "miss_start") return "130";
    if (key == "miss_end") return "131";
    // Tests for a prefix, so all the body parts share one range: hit_eyes_start gives 140 and
    // hit_eyes_end gives 141.
    if (key.rfind("hit_", 0) == 0) return key.find("_start") != std::string::npos ? "140" : "141";
    return "0";
}

// The first match wins when a key is given twice. The pointer refers into the caller's vector and
// is valid only while that vector is unchanged.
const char* find_key(const std::vector<std::pair<std::string, std::string>>& keys,
                     const std::string& key) {
    for (const auto& [name, value] : keys) {
        if (name == key) return value.c_str();
    }
    return nullptr;
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// A given value replaces the plain one in the fixed block, even packet_num, which then overrides
// the argument. With min_hp given as 14, that line reads min_hp=14 in its usual place and is not
// repeated among the extras.
std::string ai_section_text(const std::string& name, int packet_num,
                            const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[" + name + "]\r\n";
    for (const char* key : kRequiredKeys) {
        // Null means the key was not given and takes its plain value; an empty string counts as
        // given and writes "key=" with nothing after it.
        const char* given = find_key(keys, key);
        if (given != nullptr && std::string(given) == kAiOmitKey) continue;
        text += std::string(key) + "=" + (given != nullptr ? given : plain_value(key, packet_num)) +
                "\r\n";
    }
    // Extras keep the caller's order, and one given twice is written twice. Required keys are
    // skipped because the loop above has already written or omitted them.
    for (const auto& [key, value] : keys) {
        bool required = false;
        for (const char* name_of : kRequiredKeys) required = required || key == name_of;
        if (required || value == kAiOmitKey) continue;
        text += key + "=" + value + "\r\n";
    }
    return text + "\r\n";
}

std::string ai_sample_text() {
    std::string text = "; Combat behaviours, one section per packet.\r\n";
    // No overrides, so this section shows the plain values alone.
    text += ai_section_text("Player", 0);
    text += ai_section_text("Townsfolk", 1,
                            {{"hurt_too_much", "blind,crippled_legs"},
                             {"run_away_mode", "coward"},
                             {"best_weapon", "no_pref"},
                             {"distance", "on_your_own"},
                             {"attack_who", "whomever_attacking_me"},
                             {"chem_use", "clean"},
                             {"disposition", "none"},
                             {"body_type", "Biped"},
                             {"general_type", "Townsfolk"}});
    // A dockhand spoiling for a fight: it comes at its attacker with what it
    // has and stands until it drops.
    text += ai_section_text("Dockhand brawler", kAiSampleBrawlerPacket,
                            {{"min_hp", "0"},
                             {"min_to_hit", "5"},
                             {"area_attack_mode", "sometimes"},
                             {"run_away_mode", "never"},
                             {"best_weapon", "no_pref"},
                             {"distance", "charge"},
                             {"attack_who", "whomever_attacking_me"},
                             {"chem_use", "clean"},
                             {"disposition", "none"},
                             {"body_type", "Biped"},
                             {"general_type", "Townsfolk"}});
    // The three arrays run in parallel by index. For i = 2 the section is "Raider defensive",
    // packet 21, with run-away mode not_feeling_good and min_hp 14.
    const char* const kRaiders[5] = {"berserk", "aggressive", "defensive", "coward", "custom"};
    const char* const kRunAway[5] = {"never", "bleeding", "not_feeling_good", "tourniquet",
                                     "finger_hurts"};
    // The hit points each raider runs away below: what its run-away mode
    // leaves of the sample figure's 35 (never: 0, bleeding: 60 %, ...).
    const char* const kMinHp[5] = {"0", "21", "14", "9", "27"};
    // Packets 19 to 23. Only the first, berserk, charges and picks the strongest; the other four
    // share one distance and one target choice.
    for (int i = 0; i < 5; ++i) {
        text += ai_section_text(std::string("Raider ") + kRaiders[i], 19 + i,
                                {{"min_hp", kMinHp[i]},
                                 {"area_attack_mode", "be_sure"},
                                 {"run_away_mode", kRunAway[i]},
                                 {"best_weapon", "ranged_over_melee"},
                                 {"distance", i == 0 ? "charge" : "on_your_own"},
                                 {"attack_who", i == 0 ? "strongest" : "closest"},
                                 {"chem_use", "stims_when_hurt_lots"},
                                 {"chem_primary_desire", "40,144,273"},
                                 {"disposition", kRaiders[i]},
                                 {"body_type", "Biped"},
                                 {"general_type", "Raiders"}});
    }
    // Gives no min_hp, so the plain 5 stands whatever the run-away mode.
    text += ai_section_text("Companion custom", 30,
                            {{"area_attack_mode", "be_careful"},
                             {"run_away_mode", "not_feeling_good"},
                             {"best_weapon", "melee_over_ranged"},
                             {"distance", "stay_close"},
                             {"attack_who", "whomever_attacking_me"},
                             {"chem_use", "stims_when_hurt_little"},
                             {"disposition", "custom"},
                             {"body_type", "Biped"},
                             {"general_type", "Companions"}});
    // The party member's packet: its custom settings left out but for a
    // best weapon outside the player's list.
    text += ai_section_text("Companion aggressive", 27,
                            {{"best_weapon", "random"},
                             {"disposition", "aggressive"},
                             {"body_type", "Biped"},
                             {"general_type", "Companions"}});
    return text;
}

// The party: the player and one member that may not be made defensive nor
// told to snipe.
std::string party_sample_text() {
    // The best_weapon list has to stay without "random", since the "Companion aggressive" packet
    // relies on that value being outside it.
    return "[Party Member 0]\r\n"
           "party_member_pid=16777216\r\n"
           "\r\n"
           "[Party Member 1]\r\n"
           "party_member_pid=16777220\r\n"
           "area_attack_mode=always,sometimes,be_sure,be_careful,be_absolutely_sure\r\n"
           "run_away_mode=none,coward,finger_hurts,bleeding,not_feeling_good,tourniquet,never\r\n"
           "best_weapon=no_pref,melee,melee_over_ranged,ranged_over_melee,ranged,unarmed\r\n"
           "distance=stay_close,charge,on_your_own,stay\r\n"
           "attack_who=whomever_attacking_me,strongest,weakest,whomever,closest\r\n"
           "chem_use=clean,stims_when_hurt_little,stims_when_hurt_lots,sometimes,anytime\r\n"
           "disposition=custom,coward,aggressive,berserk\r\n"
           "\r\n";
}

// Ids come in pairs, one pair for each start and end range in plain_value; the 140 pair serves
// every hit location.
std::vector<MessageFixtureEntry> combatai_sample_entries() {
    return {
        {100, "", "Back off!"},
        {101, "", "I'm out of here!"},
        {110, "", "Hold still."},
        {111, "", "Coming for you."},
        {120, "", "Take that!"},
        {121, "", "Eat dust!"},
        {130, "", "Missed me!"},
        {131, "", "Too slow."},
        {140, "", "Ow!"},
        {141, "", "That stings."},
    };
}

// The lambdas are macro arguments, where braces do not shield commas: a comma in a body has to
// stand inside parentheses or it splits the argument.
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\ai.txt", true, [] { return bytes_of(ai_sample_text()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\party.txt", true, [] { return bytes_of(party_sample_text()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\combatai.msg", true,
                     [] { return bytes_of(message_file_text(combatai_sample_entries())); });
