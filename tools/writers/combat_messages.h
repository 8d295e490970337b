// "combat.msg" of the sample data set and for tests: the attack checks, the
// hit, miss and critical lines, the result phrases and the location names.
#pragma once

#include <vector>

#include "writers/message_writer.h"

std::vector<MessageFixtureEntry> combat_message_entries();
// The file's bytes.
std::vector<unsigned char> combat_message_file();
