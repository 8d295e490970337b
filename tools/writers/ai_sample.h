// The combat AI's data: sections of "data\ai.txt" and the taunts of
// "combatai.msg", for the sample data set and for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "writers/message_writer.h"

// One section of "data\ai.txt": every required key with a plain value, then
// the given keys (a given required key replaces its plain value; a value of
// kAiOmitKey leaves the key out).
extern const char* const kAiOmitKey;
std::string ai_section_text(const std::string& name, int packet_num,
                            const std::vector<std::pair<std::string, std::string>>& keys = {});

// The packet of the sample adventure's hostile dockhand: it charges whoever
// attacks it and never runs (min_hp 0).
constexpr int kAiSampleBrawlerPacket = 2;

// The sample "data\ai.txt": the player's packet 0 (no optional words), the
// townsfolk packet 1 (hurt by blinding and crippled legs), the dockhand
// brawler (kAiSampleBrawlerPacket), the raiders'
// disposition family 19-23, the companions' custom packet 30 and the
// party member's packet 27 (custom settings left out, best weapon "random";
// its custom form is packet 30).
std::string ai_sample_text();
// The sample "data\party.txt": the player and the member of critter line 4
// (no "defensive" disposition, no "snipe" distance).
std::string party_sample_text();
// The sample "combatai.msg" entries (taunts 100-199).
std::vector<MessageFixtureEntry> combatai_sample_entries();
