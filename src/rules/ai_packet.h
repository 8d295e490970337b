// AI packets: the table of combat behaviours read from "data\ai.txt" (one
// packet per section), the lookup of a critter's packet by its packet number,
// the getters and setters that party control and scripts use, dispositions,
// teams, the taunt message list "combatai.msg", and the save section of the
// custom packets of party members.
#pragma once

#include <cstdint>
#include <string>

struct Object;
struct MessageList;
struct File;

// One packet: 49 words, one per key of a section.
struct AiPacket {
    std::string name;           // 0: the section's name
    int32_t packet_num;         // 1
    int32_t max_dist;           // 2
    int32_t min_to_hit;         // 3
    int32_t min_hp;             // 4
    int32_t aggression;         // 5
    int32_t hurt_too_much;      // 6: result flags that make it flee
    int32_t secondary_freq;     // 7
    int32_t called_freq;        // 8
    int32_t font;               // 9
    int32_t color;              // 10
    int32_t outline_color;      // 11
    int32_t chance;             // 12: percent chance to taunt
    int32_t run[2];             // 13, 14: "combatai.msg" ranges by situation
    int32_t move[2];            // 15, 16
    int32_t attack[2];          // 17, 18
    int32_t miss[2];            // 19, 20
    int32_t hit[8][2];          // 21-36: by hit location 0-7
    int32_t area_attack_mode;   // 37: -1 unset
    int32_t run_away_mode;      // 38: -1 unset
    int32_t best_weapon;        // 39
    int32_t distance;           // 40
    int32_t attack_who;         // 41
    int32_t chem_use;           // 42
    int32_t chem_primary_desire[3];  // 43-45: drug pids, -1 unset
    int32_t disposition;        // 46: -1 none, -2 unknown word
    std::string body_type;      // 47: empty when absent
    bool has_body_type;
    std::string general_type;   // 48
    bool has_general_type;
};

// Values of the word lists.
enum AiAreaAttackMode { AI_AREA_ALWAYS, AI_AREA_SOMETIMES, AI_AREA_BE_SURE, AI_AREA_BE_CAREFUL,
                        AI_AREA_BE_ABSOLUTELY_SURE };
enum AiRunAwayMode { AI_RUN_COWARD, AI_RUN_FINGER_HURTS, AI_RUN_BLEEDING,
                     AI_RUN_NOT_FEELING_GOOD, AI_RUN_TOURNIQUET, AI_RUN_NEVER };
enum AiBestWeapon { AI_WEAPON_NO_PREF, AI_WEAPON_MELEE, AI_WEAPON_MELEE_OVER_RANGED,
                    AI_WEAPON_RANGED_OVER_MELEE, AI_WEAPON_RANGED, AI_WEAPON_UNARMED,
                    AI_WEAPON_UNARMED_OVER_THROWN, AI_WEAPON_RANDOM };
enum AiDistance { AI_DISTANCE_STAY_CLOSE, AI_DISTANCE_CHARGE, AI_DISTANCE_SNIPE,
                  AI_DISTANCE_ON_YOUR_OWN, AI_DISTANCE_STAY };
enum AiAttackWho { AI_ATTACK_WHOMEVER_ATTACKING_ME, AI_ATTACK_STRONGEST, AI_ATTACK_WEAKEST,
                   AI_ATTACK_WHOMEVER, AI_ATTACK_CLOSEST };
enum AiChemUse { AI_CHEM_CLEAN, AI_CHEM_STIMS_WHEN_HURT_LITTLE, AI_CHEM_STIMS_WHEN_HURT_LOTS,
                 AI_CHEM_SOMETIMES, AI_CHEM_ANYTIME, AI_CHEM_ALWAYS };
enum AiDisposition { AI_DISPOSITION_CUSTOM, AI_DISPOSITION_COWARD, AI_DISPOSITION_DEFENSIVE,
                     AI_DISPOSITION_AGGRESSIVE, AI_DISPOSITION_BERSERK };

// Start-up: loads "combatai.msg" (filtered when the language filter is on)
// and builds one packet per section of "data\ai.txt". -1 with "Error
// processing ai.txt" when a required key is missing or no packet was built;
// nothing stays loaded then.
int ai_init();
// Frees the packets and the message list.
void ai_exit();
// Filters or reloads the taunt list when the language filter preference
// changed since it was loaded.
void ai_check_language_filter();
// The taunt message list (empty before ai_init).
MessageList* ai_message_list();

// The packet of a number, or of a critter's packet number. A number no packet
// has logs "Missing AI Packet" and gives the first packet; with no packets at
// all a built-in packet (empty ranges, optional words unset). Never null.
AiPacket* ai_packet_by_number(int number);
AiPacket* ai_packet_of(Object* critter);
int ai_packet_count();

// Getters by critter. ai_packet_run_away_mode derives the mode from min_hp
// when the packet has none.
int ai_packet_area_attack_mode(Object* critter);
int ai_packet_attack_who(Object* critter);
int ai_packet_best_weapon(Object* critter);
int ai_packet_chem_use(Object* critter);
int ai_packet_disposition(Object* critter);  // 0 for no critter
int ai_packet_distance(Object* critter);
int ai_packet_run_away_mode(Object* critter);

// Setters: 0, or -1 for a value outside the list. They change the shared
// packet, so every critter of that packet changes.
int ai_packet_set_area_attack_mode(Object* critter, int mode);
int ai_packet_set_attack_who(Object* critter, int who);
int ai_packet_set_best_weapon(Object* critter, int weapon);
int ai_packet_set_chem_use(Object* critter, int use);
int ai_packet_set_distance(Object* critter, int distance);
int ai_packet_set_run_away_mode(Object* critter, int mode);
// The minimum hit points of a run-away mode 0-5 for the critter (logged with
// its hit points); -1 outside. The packet keeps what it holds.
int ai_run_away_min_hp(Object* critter, int mode);

// The percentage of maximum hit points a run-away mode 0-5 may lose (-1
// outside).
int ai_run_away_percentage(int mode);
// The five attack classes of a best_weapon value in order of preference
// (padded with 0); an unset or unknown value gives row 0. "random" (7) lists
// every class.
const int* ai_weapon_preference_row(int best_weapon);
// The distance after which a party member follows the player, by distance
// setting (5 for an unset one).
int ai_follow_threshold(int distance);

// Changes a critter's packet to the one of the same kind with disposition d
// (0-4). 0, or -1 when refused.
int ai_change_disposition(Object* critter, int disposition);
// Sets a critter's packet number (for a party member also its prototype's).
// -1 for no critter.
int ai_assign_packet(Object* critter, int number);
// Sets a critter's team, forgetting an enemy of the new team and its last
// target; in combat its outline takes the team's kind. -1 for an enemy word
// the loader left unresolved.
int ai_assign_team(Object* critter, int team);

// Save section of the custom (disposition 0) packets of the party's pids.
int combatai_save(File* file);
int combatai_load(File* file);
