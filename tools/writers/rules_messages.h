// The message files of the rules ("stat.msg", "skill.msg", "trait.msg", "item.msg",
// "perk.msg") in the sample data set and for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Each file as (path with '\' below the data folder, bytes).
std::vector<std::pair<std::string, std::vector<unsigned char>>> rules_message_files();
