// Writer of message files ("{number}{audio}{text}" entries, one per line) for
// tests and the sample data set.
#pragma once

#include <string>
#include <vector>

struct MessageFixtureEntry {
    int number;
    std::string audio;
    std::string text;
};

std::string message_file_text(const std::vector<MessageFixtureEntry>& entries);

// The entries of the prototype message file "game\proto.msg" of the sample
// data set (kind names, the placeholder description, and the texts of looking,
// examining, picking up, using and the doors).
std::vector<MessageFixtureEntry> proto_message_entries();
// The sample "game\custom.msg": the party member's combat settings by list.
std::vector<MessageFixtureEntry> custom_message_entries();
