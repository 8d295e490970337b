/*
 * Loads the combat AI packets and their message list from game data, answers lookups on them, and
 * saves and restores those that can be customised. A critter holds only a packet number, so each
 * query or change goes through ai_packet_by_number, and critters with the same number share one
 * packet and see each other's changes. The lookup falls back to another packet and doesn't return
 * null. ai_init must run before real packets are available, and both it and ai_exit invalidate
 * packet pointers handed out earlier. combatai_save and combatai_load walk the party table in the
 * same order, because the stream carries no tags.
 */
#include "rules/ai_packet.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/stat.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

// Percent of maximum hit points for run-away modes 0 to 5. ai_run_away_min_hp subtracts this share
// from the maximum.
constexpr int kRunAwayPercentages[6] = {0, 25, 40, 60, 75, 100};
// One row per best_weapon value, in the order of kBestWeapons. Position matters: melee_over_ranged
// and ranged_over_melee hold the same classes 2 and 4 in opposite order.
constexpr int kWeaponPreferences[8][5] = {
    {4, 3, 2, 1, 0}, {2, 0, 0, 0, 0}, {2, 4, 0, 0, 0}, {4, 2, 0, 0, 0},
    {4, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 3, 0, 0, 0},
    // "random" takes every class (an empty row would leave it no weapon at
    // all); the pick between two weapons is then a coin toss.
    {4, 3, 2, 1, 0},
};
// Indexed by the distance setting in the order of kDistances, so the last entry, 50000, belongs to
// "stay".
constexpr int kFollowThresholds[5] = {5, 7, 7, 7, 50000};

// The position of a word is the number kept in the packet and written to saves, so reordering a
// list changes the meaning of existing saves and of the range checks in the setters.
const char* const kAreaAttackModes[] = {"always", "sometimes", "be_sure", "be_careful",
                                        "be_absolutely_sure"};
// Each of these lists is stored as index - 1.
const char* const kRunAwayModes[] = {"none",     "coward",     "finger_hurts", "bleeding",
                                     "not_feeling_good", "tourniquet", "never"};
// Stored as the plain index, unlike the run-away modes, and also the row number in
// kWeaponPreferences. The two tables must keep the same order and length.
const char* const kBestWeapons[] = {"no_pref", "melee",  "melee_over_ranged",
                                    "ranged_over_melee", "ranged", "unarmed",
                                    "unarmed_over_thrown", "random"};
// Stored as the plain index, which also selects the entry in kFollowThresholds.
const char* const kDistances[] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
const char* const kAttackWho[] = {"whomever_attacking_me", "strongest", "weakest", "whomever",
                                  "closest"};
const char* const kChemUses[] = {"clean",    "stims_when_hurt_little", "stims_when_hurt_lots",
                                 "sometimes", "anytime", "always"};
// Stored as index - 1, so "none" is -1, "custom" is 0 and "berserk" is 4. The value 0 decides
// which packets are written to a save.
const char* const kDispositions[] = {"none",      "custom",     "coward",
                                     "defensive", "aggressive", "berserk"};

// Takes the array by reference, so the length comes from its type and passing a mere pointer
// doesn't compile.
template <size_t N>
constexpr int count_of(const char* const (&)[N]) {
    return static_cast<int>(N);
}

// The row number is the index into the packet's hit array, and that array is saved in this order.
// read_packet also relies on the groin being row 7.
const char* const kHitKeys[8][2] = {
    {"hit_head_start", "hit_head_end"},
    {"hit_left_arm_start", "hit_left_arm_end"},
    {"hit_right_arm_start", "hit_right_arm_end"},
    {"hit_torso_start", "hit_torso_end"},
    {"hit_right_leg_start", "hit_right_leg_end"},
    {"hit_left_leg_start", "hit_left_leg_end"},
    {"hit_eyes_start", "hit_eyes_end"},
    {"hit_groin_start", "hit_groin_end"},
};

// Callers receive pointers to elements of this vector, so it is only replaced or cleared as a
// whole and must not grow after loading.
std::vector<AiPacket> g_packets;
// Handed out by ai_packet_by_number while no packets are loaded.
AiPacket g_default_packet;
bool g_loaded = false;
MessageList g_messages{};
bool g_messages_loaded = false;
// The language filter value last applied to g_messages. ai_check_language_filter compares against
// it to detect a change.
int g_filter_setting = 0;

// Value initialisation zeroes the ranges and numbers. The settings chosen from word lists start at
// -1, meaning unset, because 0 is a real choice in them.
AiPacket make_default_packet() {
    AiPacket packet{};
    packet.name = "default";
    packet.secondary_freq = 1;
    packet.called_freq = 1;
    packet.area_attack_mode = -1;
    packet.run_away_mode = -1;
    packet.best_weapon = -1;
    packet.distance = -1;
    packet.attack_who = -1;
    packet.chem_use = -1;
    for (int32_t& pid : packet.chem_primary_desire) pid = -1;
    packet.disposition = -1;
    return packet;
}

// The casts to unsigned char are needed because tolower is undefined for negative char values. The
// final comparison is true only when both strings ended together, so a prefix doesn't match.
bool equal_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    return *a == *b;
}

// Position of a value in a list, or -1.
template <size_t N>
int list_index(const char* const (&list)[N], const char* value) {
    for (size_t i = 0; i < N; ++i) {
        if (equal_ignoring_case(list[i], value)) return static_cast<int>(i);
    }
    return -1;
}

// Trims blanks around the value. When the key is missing it returns false and leaves *out alone,
// so callers keep the packet's default. A blank value returns true with an empty string.
bool get_text(Config* config, const char* section, const char* key, std::string* out) {
    char* value = nullptr;
    if (!config_get_string(config, section, key, &value) || value == nullptr) return false;
    std::string text = value;
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r\n");
    *out = start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    return true;
}

// Turns a list of words separated by commas, spaces or tabs into a bit mask, ignoring case.
// "crippled" (0x3C) is the union of crippled_legs (0x0C) and crippled_arms (0x30), so "blind,
// crippled_legs" gives 0x4C. An unknown word is logged and adds no bits.
int32_t read_hurt_flags(const std::string& value) {
    int32_t flags = 0;
    std::string word;
    auto finish = [&]() {
        // Consecutive separators, as in ", ", end up here with no word collected and must not be
        // logged as unknown.
        if (word.empty()) return;
        if (word == "blind") {
            flags |= 0x40;
        } else if (word == "crippled") {
            flags |= 0x3C;
        } else if (word == "crippled_legs") {
            flags |= 0x0C;
        } else if (word == "crippled_arms") {
            flags |= 0x30;
        } else {
            debug_printf("Unrecognized flag: %s\n", word.c_str());
        }
        word.clear();
    };
    for (char c : value) {
        if (c == ',' || c == ' ' || c == '\t') {
            finish();
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The last word has no separator after it, so it is handled here.
    finish();
    return flags;
}

// Reads one section into a packet; false when a required key is missing.
bool read_packet(Config* config, const char* section, AiPacket* packet) {
    *packet = make_default_packet();
    packet->name = section;
    // Writes the target only on success. The || chains below stop at the first missing key, and
    // that one failure makes ai_init reject the whole file.
    auto need = [&](const char* key, int32_t* out) {
        int value = 0;
        if (!config_get_int(config, section, key, &value)) return false;
        *out = value;
        return true;
    };
    if (!need("packet_num", &packet->packet_num) || !need("max_dist", &packet->max_dist) ||
        !need("min_to_hit", &packet->min_to_hit) || !need("min_hp", &packet->min_hp) ||
        !need("aggression", &packet->aggression)) {
        return false;
    }
    std::string text;
    // This key is optional, unlike its numeric neighbours: without it no flags are set.
    packet->hurt_too_much = get_text(config, section, "hurt_too_much", &text)
                                ? read_hurt_flags(text)
                                : 0;
    if (!need("secondary_freq", &packet->secondary_freq) ||
        !need("called_freq", &packet->called_freq) || !need("font", &packet->font) ||
        !need("color", &packet->color) || !need("outline_color", &packet->outline_color) ||
        !need("chance", &packet->chance) || !need("run_start", &packet->run[0]) ||
        !need("run_end", &packet->run[1]) || !need("move_start", &packet->move[0]) ||
        !need("move_end", &packet->move[1]) || !need("attack_start", &packet->attack[0]) ||
        !need("attack_end", &packet->attack[1]) || !need("miss_start", &packet->miss[0]) ||
        !need("miss_end", &packet->miss[1])) {
        return false;
    }
    for (int location = 0; location < 8; ++location) {
        if (!need(kHitKeys[location][0], &packet->hit[location][0]) ||
            !need(kHitKeys[location][1], &packet->hit[location][1])) {
            return false;
        }
    }
    // Only the end of the last hit range is raised by one; the INT_MAX test avoids signed
    // overflow. Saves store the raised value, and combatai_load puts it back without adding again.
    if (packet->hit[7][1] < INT_MAX) packet->hit[7][1] += 1;

    if (get_text(config, section, "area_attack_mode", &text)) {
        packet->area_attack_mode = list_index(kAreaAttackModes, text.c_str());
    }
    if (get_text(config, section, "run_away_mode", &text)) {
        int index = list_index(kRunAwayModes, text.c_str());
        // Both "none" and an unknown word become -1, while "coward" becomes 0 and "never" becomes
        // 5. ai_packet_run_away_mode then treats -1 as a mode to work out.
        packet->run_away_mode = index == -1 ? -1 : index - 1;
    }
    if (get_text(config, section, "best_weapon", &text)) {
        packet->best_weapon = list_index(kBestWeapons, text.c_str());
    }
    if (get_text(config, section, "distance", &text)) {
        packet->distance = list_index(kDistances, text.c_str());
    }
    if (get_text(config, section, "attack_who", &text)) {
        packet->attack_who = list_index(kAttackWho, text.c_str());
    }
    if (get_text(config, section, "chem_use", &text)) {
        packet->chem_use = list_index(kChemUses, text.c_str());
    }
    if (get_text(config, section, "chem_primary_desire", &text)) {
        size_t start = 0;
        // Takes at most three items by position, and a blank item keeps its -1: "81,,40" gives 81,
        // -1, 40. After the last item start is size + 1, which ends the loop; further items are
        // ignored.
        for (int i = 0; i < 3 && start <= text.size(); ++i) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) end = text.size();
            std::string item = text.substr(start, end - start);
            if (item.find_first_not_of(" \t") != std::string::npos) {
                packet->chem_primary_desire[i] = config_atoi(item.c_str());
            }
            start = end + 1;
        }
    }
    if (get_text(config, section, "disposition", &text)) {
        int index = list_index(kDispositions, text.c_str());
        // An unknown word becomes -2, which keeps it distinct from "none" and from a missing key,
        // both -1.
        packet->disposition = index == -1 ? -2 : index - 1;
    }
    if (get_text(config, section, "body_type", &text)) {
        packet->body_type = text;
        packet->has_body_type = true;
    }
    if (get_text(config, section, "general_type", &text)) {
        packet->general_type = text;
        packet->has_general_type = true;
    }
    return true;
}

// Loads the texts and applies the language filter if the preference is 1. On failure the list is
// released and g_messages_loaded stays false, so free_messages won't release it twice.
bool load_messages() {
    if (!message_init(&g_messages)) return false;
    if (!message_load(&g_messages, "game\\combatai.msg")) {
        message_exit(&g_messages);
        return false;
    }
    // Reset first, so that a missing preference counts as filter off rather than keeping the
    // previous value.
    g_filter_setting = 0;
    config_get_int(&game_config, "preferences", "language_filter", &g_filter_setting);
    if (g_filter_setting == 1) message_filter(&g_messages);
    g_messages_loaded = true;
    return true;
}

// Can be called repeatedly: the flag guards message_exit, and the list is left empty for anyone
// still holding the pointer from ai_message_list.
void free_messages() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    g_messages = MessageList{};
}

// Values of the save section outside their lists read as unset.
int32_t in_list(int32_t value, int count) { return value >= 0 && value < count ? value : -1; }

}  // namespace

// Drops any earlier data, then loads messages and packets. It returns 0, or -1 with neither loaded
// when a step fails, a section lacks a required key or there are no sections.
int ai_init() {
    ai_exit();
    g_default_packet = make_default_packet();
    if (!load_messages()) return -1;
    Config config;
    if (!config_init(&config)) {
        free_messages();
        return -1;
    }
    bool ok = config_load(&config, "data\\ai.txt", true);
    // Packets are collected locally and moved into g_packets only once every section has been
    // read, so a failure halfway leaves no partial set behind.
    std::vector<AiPacket> packets;
    if (ok) {
        for (int i = 0; i < config.count; ++i) {
            AiPacket packet;
            if (!read_packet(&config, config.entries[i].key, &packet)) {
                ok = false;
                break;
            }
            packets.push_back(std::move(packet));
        }
    }
    config_exit(&config);
    if (!ok || packets.empty()) {
        debug_printf("Error processing ai.txt");
        free_messages();
        return -1;
    }
    g_packets = std::move(packets);
    g_loaded = true;
    return 0;
}

// Also called at the start of ai_init, so it must work when nothing has been loaded. Packet
// pointers obtained earlier are invalid afterwards.
void ai_exit() {
    g_packets.clear();
    g_packets.shrink_to_fit();
    g_loaded = false;
    free_messages();
}

// Brings the loaded messages in line with the current preference; it does nothing before they are
// loaded or when the setting is unchanged.
void ai_check_language_filter() {
    if (!g_messages_loaded) return;
    int setting = 0;
    config_get_int(&game_config, "preferences", "language_filter", &setting);
    if (setting == g_filter_setting) return;
    if (setting == 1) {
        message_filter(&g_messages);
        g_filter_setting = setting;
        return;
    }
    // Filtering changes the loaded texts, so switching it off needs a fresh load from the file.
    // load_messages reads the preference again and updates g_filter_setting.
    free_messages();
    load_messages();
}

// The address stays the same for the whole run; loading and freeing replace the contents behind
// it.
MessageList* ai_message_list() { return &g_messages; }

// Linear search in which the first packet with the number wins. An unknown number yields the first
// loaded packet, so a setter called through such a critter changes that packet for its other users
// too.
AiPacket* ai_packet_by_number(int number) {
    for (AiPacket& packet : g_packets) {
        if (packet.packet_num == number) return &packet;
    }
    debug_printf("Missing AI Packet\n");
    if (g_packets.empty()) {
        // Rebuilt on each such call, so changes made through an earlier fallback pointer don't
        // persist.
        g_default_packet = make_default_packet();
        return &g_default_packet;
    }
    return &g_packets.front();
}

// A null critter is looked up as number -1, which normally ends in the fallback packet, so callers
// can use the result without a null check.
AiPacket* ai_packet_of(Object* critter) {
    return ai_packet_by_number(critter != nullptr ? critter->data.critter.ai_packet : -1);
}

int ai_packet_count() { return static_cast<int>(g_packets.size()); }

int ai_packet_area_attack_mode(Object* critter) { return ai_packet_of(critter)->area_attack_mode; }
int ai_packet_attack_who(Object* critter) { return ai_packet_of(critter)->attack_who; }
int ai_packet_best_weapon(Object* critter) { return ai_packet_of(critter)->best_weapon; }
int ai_packet_chem_use(Object* critter) { return ai_packet_of(critter)->chem_use; }
int ai_packet_distance(Object* critter) { return ai_packet_of(critter)->distance; }

int ai_packet_disposition(Object* critter) {
    // Null gives 0, the value of "custom", instead of the fallback packet's disposition as the
    // neighbouring getters would.
    if (critter == nullptr) return 0;
    return ai_packet_of(critter)->disposition;
}

// A stored mode wins. An unset one is worked out from min_hp and this critter's maximum hit points
// on each call and isn't written back, so it can differ between critters sharing a packet.
int ai_packet_run_away_mode(Object* critter) {
    AiPacket* packet = ai_packet_of(critter);
    if (packet->run_away_mode != -1) return packet->run_away_mode;
    const int max_hp = critter != nullptr ? stat_value(critter, STAT_MAX_HIT_POINTS) : 0;
    // Guards the division below; a null critter also ends here, with -1.
    if (max_hp <= 0) return -1;
    const long long pct = static_cast<long long>(packet->min_hp) * 100 / max_hp;
    if (pct < 0) return -1;
    for (int mode = 5; mode >= 1; --mode) {
        if (pct >= kRunAwayPercentages[mode]) return mode;
    }
    return 0;
}

// Like the setters below, refuses a value outside its word list with -1 and otherwise changes the
// shared packet. Since -1 is refused, a setting can't be returned to unset this way.
int ai_packet_set_area_attack_mode(Object* critter, int mode) {
    if (mode < 0 || mode > 4) return -1;
    ai_packet_of(critter)->area_attack_mode = mode;
    return 0;
}

int ai_packet_set_attack_who(Object* critter, int who) {
    if (who < 0 || who > 4) return -1;
    ai_packet_of(critter)->attack_who = who;
    return 0;
}

int ai_packet_set_best_weapon(Object* critter, int weapon) {
    if (weapon < 0 || weapon > 7) return -1;
    ai_packet_of(critter)->best_weapon = weapon;
    return 0;
}

int ai_packet_set_chem_use(Object* critter, int use) {
    if (use < 0 || use > 5) return -1;
    ai_packet_of(critter)->chem_use = use;
    return 0;
}

int ai_packet_set_distance(Object* critter, int distance) {
    if (distance < 0 || distance > 4) return -1;
    ai_packet_of(critter)->distance = distance;
    return 0;
}

// The hit points left after losing the mode's share of the maximum. With a maximum of 50, mode 1
// gives 50 - 50 * 25 / 100 = 50 - 12 = 38; mode 0 gives the full 50 and mode 5 gives 0. The
// product is 64-bit so that a large maximum can't overflow. A bad mode returns -1.
int ai_run_away_min_hp(Object* critter, int mode) {
    if (mode < 0 || mode > 5) return -1;
    const int max_hp = critter != nullptr ? stat_value(critter, STAT_MAX_HIT_POINTS) : 0;
    const int min_hp =
        static_cast<int>(max_hp - static_cast<int64_t>(max_hp) * kRunAwayPercentages[mode] / 100);
    debug_printf("\n%s minHp = %d; curHp = %d", critter != nullptr ? critter_display_name(critter) : "", min_hp,
                 critter != nullptr ? critter_hp(critter) : 0);
    return min_hp;
}

// Keeps run_away_mode and min_hp in step. The threshold comes from this critter's maximum hit
// points but lands in the packet, so it also applies to others using the same number.
int ai_packet_set_run_away_mode(Object* critter, int mode) {
    const int min_hp = ai_run_away_min_hp(critter, mode);
    if (min_hp == -1) return -1;
    AiPacket* packet = ai_packet_of(critter);
    packet->run_away_mode = mode;
    packet->min_hp = min_hp;
    return 0;
}

int ai_run_away_percentage(int mode) {
    return mode >= 0 && mode <= 5 ? kRunAwayPercentages[mode] : -1;
}

// Returns five entries of a static table. An unset or out-of-range preference uses row 0,
// "no_pref".
const int* ai_weapon_preference_row(int best_weapon) {
    return kWeaponPreferences[best_weapon >= 0 && best_weapon <= 7 ? best_weapon : 0];
}

// An unset or unknown distance gets 5, the same as "stay_close".
int ai_follow_threshold(int distance) {
    return distance >= 0 && distance <= 4 ? kFollowThresholds[distance] : 5;
}

// Switches the critter to a sibling packet instead of editing the shared one. This relies on
// siblings being numbered downwards as disposition rises: from packet 10 with disposition 3,
// asking for 1 gives 10 + 3 - 1 = 12. The new number isn't checked here; if it doesn't exist,
// later lookups use the fallback.
int ai_change_disposition(Object* critter, int disposition) {
    if (critter == nullptr || disposition < 0 || disposition > 4) return -1;
    AiPacket* packet = ai_packet_of(critter);
    critter->data.critter.ai_packet = packet->packet_num + packet->disposition - disposition;
    return 0;
}

// The number is stored without checking that such a packet exists.
int ai_assign_packet(Object* critter, int number) {
    if (!critter_is_critter(critter)) return -1;
    critter->data.critter.ai_packet = number;
    // For party members the proto must follow the critter, because combatai_save and combatai_load
    // find the packet through the proto's number.
    if (partyMemberIsMember(critter)) {
        Proto* proto = nullptr;
        if (proto_ptr(critter->pid, &proto) != -1 && proto != nullptr) {
            proto->critter.ai_packet = number;
        }
    }
    return 0;
}

// Moves a critter to a team and drops combat links that no longer fit. Returns 0, also for an
// object that isn't a critter, or -1 when an unresolved enemy id had to be discarded; the team is
// already changed by then, but the last target and outline are left as they were.
int ai_assign_team(Object* critter, int team) {
    if (!critter_is_critter(critter)) return 0;
    ObjectCritterData& data = critter->data.critter;
    data.team = team;
    if (data.who_hit_me == nullptr && data.who_hit_me_pending != -1) {
        // An enemy stored as a combat id that no load resolved.
        data.who_hit_me_pending = -1;
        critter_set_enemy(critter, nullptr);
        debug_printf("\nError: CombatData found with invalid who_hit_me!");
        return -1;
    }
    // An enemy who is now on the same team is forgotten, so the critter doesn't keep a teammate as
    // its enemy.
    if (data.who_hit_me != nullptr && data.who_hit_me->data.critter.team == team) {
        critter_set_enemy(critter, nullptr);
    }
    combat_set_last_target(critter, nullptr);
    if (combat_is_running()) {
        // Must be read before the outline is cleared. It lets the new outline be shown only if the
        // old one was visible, and hidden otherwise.
        const bool visible = (critter->outline & OUTLINE_KIND_MASK) != 0 &&
                             (critter->outline & OUTLINE_HIDDEN) == 0;
        obj_outline_clear(critter, nullptr);
        // The outline kind depends on the team: 2 when it matches that of obj_dude, 1 otherwise or
        // when obj_dude is null.
        obj_outline_set(critter, obj_dude != nullptr && team == obj_dude->data.critter.team ? 2 : 1, nullptr);
        if (visible) {
            Rect rect;
            obj_outline_show(critter, &rect);
            tile_redraw_rect(&rect, critter->elevation);
        } else {
            obj_outline_hide(critter, nullptr);
        }
    }
    return 0;
}

// Writes 45 integers for each party table entry whose packet has disposition 0 ("custom"). No
// count or id precedes a record, so combatai_load must skip exactly the same entries. A failure
// returns -1 with earlier records already written.
int combatai_save(File* file) {
    const int count = partyMemberTableCount();
    for (int i = 0; i < count; ++i) {
        const Pid pid = partyMemberTablePid(i);
        // Only pids whose top byte is 1 go on, as the code below reads the critter part of the
        // proto.
        if (pid == -1 || pid < 0x1000000 || pid > 0x1FFFFFF) continue;
        Proto* proto = nullptr;
        if (proto_ptr(pid, &proto) == -1 || proto == nullptr) return -1;
        AiPacket* packet = ai_packet_by_number(proto->critter.ai_packet);
        if (packet->disposition != 0) continue;
        // 12 single values, 4 ranges of 2, 8 hit ranges of 2, 6 settings and 3 desired pids: 12 +
        // 8 + 16 + 6 + 3 = 45. A new field must change this size, the writing order and both steps
        // in combatai_load, and it breaks older saves.
        int32_t words[45];
        int n = 0;
        words[n++] = packet->packet_num;
        words[n++] = packet->max_dist;
        words[n++] = packet->min_to_hit;
        words[n++] = packet->min_hp;
        words[n++] = packet->aggression;
        words[n++] = packet->hurt_too_much;
        words[n++] = packet->secondary_freq;
        words[n++] = packet->called_freq;
        words[n++] = packet->font;
        words[n++] = packet->color;
        words[n++] = packet->outline_color;
        words[n++] = packet->chance;
        for (const int32_t* pair : {packet->run, packet->move, packet->attack, packet->miss}) {
            words[n++] = pair[0];
            words[n++] = pair[1];
        }
        for (const auto& pair : packet->hit) {
            words[n++] = pair[0];
            words[n++] = pair[1];
        }
        words[n++] = packet->area_attack_mode;
        words[n++] = packet->best_weapon;
        words[n++] = packet->distance;
        words[n++] = packet->attack_who;
        words[n++] = packet->chem_use;
        words[n++] = packet->run_away_mode;
        for (int32_t pid_word : packet->chem_primary_desire) words[n++] = pid_word;
        for (int32_t word : words) {
            if (db_write_int(file, word) == -1) return -1;
        }
    }
    return 0;
}

// Reads back what combatai_save wrote. The protos must already carry the packet numbers they had
// when saving, because these decide which packets are custom and therefore how many records are
// read.
int combatai_load(File* file) {
    const int count = partyMemberTableCount();
    for (int i = 0; i < count; ++i) {
        const Pid pid = partyMemberTablePid(i);
        if (pid == -1 || pid < 0x1000000 || pid > 0x1FFFFFF) continue;
        Proto* proto = nullptr;
        if (proto_ptr(pid, &proto) == -1 || proto == nullptr) return -1;
        AiPacket* packet = ai_packet_by_number(proto->critter.ai_packet);
        if (packet->disposition != 0) continue;
        int32_t words[45];
        // The whole record is read before the packet is touched, so a short file leaves this
        // packet intact, though packets from earlier records are already replaced.
        for (int32_t& word : words) {
            if (db_read_int(file, &word) == -1) return -1;
        }
        int n = 0;
        packet->packet_num = words[n++];
        packet->max_dist = words[n++];
        packet->min_to_hit = words[n++];
        packet->min_hp = words[n++];
        packet->aggression = words[n++];
        packet->hurt_too_much = words[n++];
        packet->secondary_freq = words[n++];
        packet->called_freq = words[n++];
        packet->font = words[n++];
        packet->color = words[n++];
        packet->outline_color = words[n++];
        packet->chance = words[n++];
        for (int32_t* pair : {packet->run, packet->move, packet->attack, packet->miss}) {
            pair[0] = words[n++];
            pair[1] = words[n++];
        }
        for (auto& pair : packet->hit) {
            pair[0] = words[n++];
            pair[1] = words[n++];
        }
        // Settings are checked against their lists because they serve as table indexes or modes
        // later; a value outside becomes -1. The numbers above and the pids below are taken as
        // read.
        packet->area_attack_mode = in_list(words[n++], count_of(kAreaAttackModes));
        packet->best_weapon = in_list(words[n++], count_of(kBestWeapons));
        packet->distance = in_list(words[n++], count_of(kDistances));
        packet->attack_who = in_list(words[n++], count_of(kAttackWho));
        packet->chem_use = in_list(words[n++], count_of(kChemUses));
        // The limit is 6, not the list's length of 7, because modes are stored as index - 1 and
        // run from 0 to 5.
        packet->run_away_mode = in_list(words[n++], 6);
        for (int32_t& pid_word : packet->chem_primary_desire) pid_word = words[n++];
    }
    return 0;
}
