// Party members: the table of recruitable critters read from
// "data\party.txt", the list of current members (slot 0 is the player), and
// the queries the rules ask about them.
#pragma once

#include <cstdint>

struct File;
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

// AI settings the player may give a member (the flag of the value's name
// position; run-away modes -1..5 and dispositions 0..4 in their AI form).
bool partyMemberAllowsAreaAttackMode(Object* critter, int value);
bool partyMemberAllowsRunAwayMode(Object* critter, int value);
bool partyMemberAllowsBestWeapon(Object* critter, int value);
bool partyMemberAllowsDistance(Object* critter, int value);
bool partyMemberAllowsAttackWho(Object* critter, int value);
bool partyMemberAllowsChemUse(Object* critter, int value);
bool partyMemberAllowsDisposition(Object* critter, int value);

// Living, visible critter members with the player.
int partyMemberCountActive();
// A living, visible member (not the player, kill type other than 10) below
// its maximum hit points, and the largest such shortfall.
bool partyMemberAnyHurt();
int partyMemberMostHurt();
// Every living critter slot gains its healing rate per 3 hours; 1 when
// anything was due, else 0.
int partyMemberHealByTime(int hours);
// The visible members stand around the player, 1, 1, 2, 2, ... hexes away.
void partyMemberPlaceNearPlayer();
// Empties the party (the player stays) and removes the scripts not kept.
int partyMemberRemoveAll();

// Saving: members go with the map while a game is saved, then come back.
int partyMemberPrepSave();
int partyMemberSaveEnd();
// Writes the prototype of every party pid to the save folder.
int partyMemberSaveProtos();
// Save slot 23: count, item-script counter, member ids, level rows. Loading
// checks every value before anything changes; -1 on a failed read or a bad
// value.
int partyMemberSave(File* file);
int partyMemberLoad(File* file);
