#include "writers/rules_messages.h"

#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "writers/sample_data.h"

namespace {

using Entries = std::vector<MessageFixtureEntry>;

const char* const kStatNames[38] = {
    "Brawn", "Wits", "Grit", "Presence", "Learning", "Nimbleness", "Fortune",
    "Hit Points", "Action Points", "Armor Class", "Reserve", "Melee Damage", "Carry Weight",
    "Sequence", "Healing Rate", "Critical Chance", "Critical Table Shift",
    "Normal Threshold", "Laser Threshold", "Fire Threshold", "Plasma Threshold",
    "Electrical Threshold", "Impact Threshold", "Blast Threshold",
    "Normal Resistance", "Laser Resistance", "Fire Resistance", "Plasma Resistance",
    "Electrical Resistance", "Impact Resistance", "Blast Resistance",
    "Radiation Resistance", "Poison Resistance", "Age", "Gender",
    "Current Hit Points", "Poison Level", "Radiation Level"};
const char* const kGrades[10] = {"Feeble", "Frail", "Weak", "Modest", "Fair",
                                 "Able", "Keen", "Strong", "Superb", "Peerless"};
const char* const kPcStats[5] = {"Unspent Skill Points", "Level", "Experience", "Standing",
                                 "Renown"};
const char* const kSkillNames[18] = {
    "Pistols", "Long Guns", "Heavy Arms", "Fists", "Blades", "Throwing", "Patch Up",
    "Medicine", "Stealth", "Locks", "Pilfer", "Snares", "Lore", "Mending", "Persuasion",
    "Haggling", "Dice", "Wilderness"};
const char* const kTraitNames[16] = {
    "Iron Belly", "Heavy Frame", "Slight Frame", "Lone Hand", "Keen Eye", "Jittery",
    "Wild Swing", "Quick Draw", "Grim Reaper", "Butterfingers", "Gifted Healer",
    "Chem Sponge", "Clean Living", "Night Owl", "Slow Learner", "All-Rounder"};

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

Entries stat_entries() {
    Entries e;
    for (int i = 0; i < 38; i++) e.push_back({100 + i, "", kStatNames[i]});
    for (int i = 0; i < 38; i++) {
        e.push_back({200 + i, "", std::string("What ") + kStatNames[i] + " means in Vantrel."});
    }
    for (int i = 0; i < 10; i++) e.push_back({301 + i, "", kGrades[i]});
    for (int i = 0; i < 5; i++) e.push_back({400 + i, "", kPcStats[i]});
    for (int i = 0; i < 5; i++) {
        e.push_back({500 + i, "", std::string("About ") + kPcStats[i] + "."});
    }
    e.push_back({600, "", "You have gained a level!"});
    return e;
}

Entries skill_entries() {
    Entries e;
    for (int i = 0; i < 18; i++) e.push_back({100 + i, "", kSkillNames[i]});
    for (int i = 0; i < 18; i++) {
        e.push_back({200 + i, "", std::string("The art of ") + kSkillNames[i] + "."});
    }
    for (int i = 0; i < 18; i++) e.push_back({300 + i, "", "Governed by the primary stats"});
    Entries uses = {
        {500, "", "You heal %d hit points."},
        {501, "", "You look healthy already."},
        {502, "", "%s looks healthy already."},
        {503, "", "You fail to do any healing (%d)."},
        {505, "", "You earn %d experience points for using your skill."},
        {510, "", "skill_apply_on: that skill cannot be used on anything."},
        {512, "", "There is nothing left to mend here."},
        {513, "", "It is too late for that."},
        {514, "", "No skill can help this one now."},
        {520, "", "You fix your %s."},
        {521, "", "You fix the %s."},
        {525, "", "You fail to fix your %s."},
        {526, "", "You fail to fix the %s."},
        {530, "", "eyes"},
        {531, "", "left arm"},
        {532, "", "right arm"},
        {533, "", "right leg"},
        {534, "", "left leg"},
        {551, "", "Use snares on a trap or an explosive instead."},
        {552, "", "Use lore on a terminal or a book instead."},
        {553, "", "Only machines can be mended."},
        {570, "", "You are caught taking the %s."},
        {571, "", "You take the %s."},
        {572, "", "You are caught planting the %s."},
        {573, "", "You plant the %s."},
        {590, "", "You are too tired to do that again."},
        {591, "", "You need rest before you try that again."},
        {592, "", "Your hands shake; rest first."},
        {1000, "", "Not now."},
        {1001, "", "Ask someone else."},
        {1002, "", "I would rather not."},
        {1003, "", "Do it yourself."},
        {1004, "", "Maybe later."},
        {1005, "", "No."},
        {1100, "", "I do not know how."},
        {1101, "", "It is beyond repair."},
        {1102, "", "That is not my trade."},
        {1103, "", "I would only make it worse."},
        {1104, "", "Find someone who knows."},
    };
    e.insert(e.end(), uses.begin(), uses.end());
    return e;
}

Entries trait_entries() {
    Entries e;
    for (int i = 0; i < 16; i++) e.push_back({100 + i, "", kTraitNames[i]});
    for (int i = 0; i < 16; i++) {
        e.push_back({200 + i, "", std::string("A trait of two sides: ") + kTraitNames[i] + "."});
    }
    return e;
}

Entries perk_entries() {
    Entries e;
    for (int i = 0; i < 119; i++) e.push_back({101 + i, "", "Knack " + std::to_string(i)});
    for (int i = 0; i < 119; i++) {
        e.push_back({1101 + i, "", "What knack " + std::to_string(i) + " gives."});
    }
    return e;
}

Entries item_entries() {
    return {
        {1, "", "You gain %d %s."},
        {2, "", "You lose %d %s."},
        {3, "", "The craving has passed."},
        {5, "", "The %s has no charge left."},
        {6, "", "You switch on the %s."},
        {7, "", "You switch off the %s."},
        {8, "", "The counter reads %d."},
        {9, "", "Pick it up first."},
        {10, "", "You feel no different."},
        {50, "", "It does nothing more for you right now."},
        {500, "", "There is not enough light to charge it."},
        {600, "", "%s could not take it."},
    };
}

}  // namespace

std::vector<std::pair<std::string, std::vector<unsigned char>>> rules_message_files() {
    return {
        {"text\\english\\game\\stat.msg", bytes_of(message_file_text(stat_entries()))},
        {"text\\english\\game\\skill.msg", bytes_of(message_file_text(skill_entries()))},
        {"text\\english\\game\\trait.msg", bytes_of(message_file_text(trait_entries()))},
        {"text\\english\\game\\perk.msg", bytes_of(message_file_text(perk_entries()))},
        {"text\\english\\game\\item.msg", bytes_of(message_file_text(item_entries()))},
    };
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\stat.msg", true,
                     [] { return bytes_of(message_file_text(stat_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\skill.msg", true,
                     [] { return bytes_of(message_file_text(skill_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\trait.msg", true,
                     [] { return bytes_of(message_file_text(trait_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\perk.msg", true,
                     [] { return bytes_of(message_file_text(perk_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\item.msg", true,
                     [] { return bytes_of(message_file_text(item_entries())); });
