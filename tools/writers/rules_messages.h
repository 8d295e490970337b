// The message files of the rules ("stat.msg", "skill.msg", "trait.msg", "item.msg",
// "perk.msg") in the sample data set and for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The grade words of the primary statistics, values 1 to 10 ("stat.msg"
// 301-310); the character editor's table says the same.
extern const char* const kRulesSampleGrades[10];

// Each file as (path with '\' below the data folder, bytes).
std::vector<std::pair<std::string, std::vector<unsigned char>>> rules_message_files();
