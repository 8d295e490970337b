// Sample data of the wrist computer (tablix.msg, quests.msg, the Lorechip and
// quest tables).
#pragma once

#include <string>
#include <vector>

#include "writers/message_writer.h"

std::vector<MessageFixtureEntry> tbx_sample_messages();
std::string tbx_sample_lorechips();
std::string tbx_sample_quests();
