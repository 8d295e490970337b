// Party members: the table of recruitable critters read from
// "data\party.txt", the list of current members (slot 0 is the player), and
// the queries the rules ask about them.
#pragma once

#include <cstdint>

struct Object;

using Pid = int32_t;

struct PartyMemberConfig {
    uint8_t area_attack_mode[5];
    uint8_t run_away_mode[7];
    uint8_t best_weapon[8];
    uint8_t distance[5];
    uint8_t attack_who[5];
    uint8_t chem_use[6];
    uint8_t disposition[6];
    int32_t level_minimum;
    int32_t level_up_every;
    int32_t level_pids_count;
    int32_t level_pids[5];
};

struct PartyMemberLevelRow {
    int32_t applied;
    int32_t counter;
    int32_t early;
};

int partyMember_init();
void partyMember_reset();
void partyMember_exit();

// Entries of the table (N; entry 0 stands for the player) and their pids.
int partyMemberTableCount();
Pid partyMemberTablePid(int entry);
PartyMemberConfig* partyMemberConfigOf(Object* critter);

int partyMemberAdd(Object* critter);
int partyMemberRemove(Object* critter);
bool partyMemberIsMember(Object* object);
Object* partyMemberFindByPid(Pid pid);
int partyMemberCount();
Object* partyMemberAt(int slot);

Object* partyMemberWithBestSkill(int skill);
int partyMemberBestSkillLevel(int skill);
int partyMemberTopSkill(Object* critter);

void partyMemberIncLevels();
