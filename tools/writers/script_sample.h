// The sample game's scripts ("scripts\scripts.lst" and the programs it
// names): what the maps, the tests and the README need to know of them.
#pragma once

#include <vector>

#include "writers/message_writer.h"
#include "writers/proto_writer.h"
#include "writers/script_assembler.h"

// Rows of scripts.lst (a script's message list is its row + 1).
constexpr int kScriptSampleCellarRow = 1;
constexpr int kScriptSampleMillerRow = 5;
constexpr int kScriptSampleTalkerRow = 7;
constexpr int kScriptSampleHouseDoorRow = 8;
constexpr int kScriptSamplePedlarRow = 9;
constexpr int kScriptSampleRoadsideRow = 10;
// Rows 11 and 12: the mill's hoist and its miller (writers/story_sample.h).
// Row 13, the map script of Thornwick's street (TEST.MAP): entering it makes
// Thornwick a visited place on the world map, whose town map opens from then
// on.
constexpr int kScriptSampleStreetRow = 13;
constexpr int kScriptSampleRowCount = 14;

// The global variable of the pedlar's errand: 0 not given, 1 the letter is
// carried (the wrist computer lists the errand under Thornwick from 1 on,
// done from 2: "data\quests.txt").
constexpr int kScriptSampleLetterQuest = 45;
// Taking the errand plays this game movie (the courier's gear); the wrist
// computer opens from then on.
constexpr int kScriptSampleErrandMovie = 3;
// The pedlar hands over the sealed letter (kSampleLetterPid); the iron key
// (kSampleKeyPid) opens the house door.
// How much the pedlar's reaction (his script's local variable 0) rises when
// the player takes his errand, and falls when a dull player grabs at it.
constexpr int kScriptSamplePedlarPleased = 20;

// What the house door says on the message monitor.
constexpr const char* kScriptSampleDoorLocked = "The door is locked.";
constexpr const char* kScriptSampleDoorUnlocked = "The iron key turns in the lock.";
constexpr const char* kScriptSampleDoorPicked = "The lock gives way to your picks.";
constexpr const char* kScriptSampleDoorHolds = "The lock holds.";

// The message of the roadside maps of the random encounters when entered (a
// message the monitor wraps onto two lines).
constexpr const char* kScriptSampleRoadside = "You leave the road and look about.";

// The start of every game script of the sample set: the globals base with
// n globals, then procedures 0 and 1 empty (the engine runs procedure 1 for
// every procedure a script lacks).
sasm::Assembler script_sample_game_script(int globals);
// The pedlar's dialogue file "dialog\pedlar.msg".
std::vector<MessageFixtureEntry> script_sample_pedlar_messages();
