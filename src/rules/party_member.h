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
// The object system's end freed the player: slot 0 forgets it until the next
// player is added.
void partyMemberForgetPlayer();

// Map changes. Before the map is left the party locks and sets aside the
// scripts (records and local variables) of the members and of everything
// they carry; after the next map is in, the scripts are made again there (a
// member's script id is 18000 + its prototype's line, carried items are
// numbered from the saved item-script counter) and the party unlocks. -1
// when already locked (prepare) or not locked (recover). A missing script or
// no memory ends the program after an error box.
int partyMemberPrepLoad();
int partyMemberRecoverLoad();
// Sets aside the script of an item and of everything inside it, giving an
// item with a script an object id from 20000 up when it has a lower one.
int partyMemberItemSave(Object* item);
// Before the map is written: the scripts of everything the members carry are
// kept over the change and not written with the map.
int partyMemberPrepItemSaveAll();
// Destroys the doubles of the members (other objects of a member's
// prototype on the map) and points each member's script at its member.
int partyMemberFixup();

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
