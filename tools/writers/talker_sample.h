// The sample talker: Tovar the ferryman, scripts.lst row 7 ("talker.int"),
// whose talk procedure holds a whole conversation on the dialogue screen with
// his head, a spoken first line (with its lip-sync file and speech), options
// for clever and for dull characters, an inline option and a reply of 900
// characters; his dialogue file is "dialog\talker.msg".
#pragma once

#include <string>
#include <vector>

#include "writers/message_writer.h"

constexpr int kTalkerScriptRow = 7;
// Script message list of the talker (its scripts.lst row + 1).
constexpr int kTalkerList = kTalkerScriptRow + 1;
// The inline option of the first reply.
constexpr const char* kTalkerFarewell = "Farewell for now.";
// Local variable 0 counts finished conversations.

std::vector<MessageFixtureEntry> talker_messages();
std::vector<unsigned char> talker_script();
// The lip-sync file and speech of message 100 ("TOVAR1" of head "tovar").
std::vector<unsigned char> talker_lips();
std::vector<unsigned char> talker_speech();
