/*
 * Supplies sample content for a character sheet: its numbered messages, two small text tables, and
 * the card pictures with the list that names them. The two tables register themselves in the
 * master archive, while the messages and card files are returned to the caller. The parts refer to
 * each other by number and by name: the tables hold message numbers from the sheet's entries, and
 * the list may name only pictures that the card builder makes.
 */
#include "writers/editor_sample.h"

#include <algorithm>
#include <string>

#include "writers/art_writer.h"
#include "writers/dat_writer.h"
#include "writers/rules_messages.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A card picture: 120 x 90, a light panel with a diamond of the card's
// colour; no dark pixel unless a dark column is asked for.
std::vector<unsigned char> card_picture(int colour, int dark_column) {
    // The callback returns a palette index for each pixel, with cube colours written as 36 r + 6 g
    // + b. Its tests run in order, and the first match decides the pixel.
    ArtFileLayout layout;
    layout.fps = 10;
    ArtFrameLayout frame = art_make_frame(120, 90, [&](int x, int y) {
        // Tested first, so the column runs the full height, through rim and diamond alike. Passing
        // -1 matches no column and leaves index 0 out of the picture.
        if (x == dark_column) return 0;
        // Two pixels on each side: 120 - 2 = 118 and 90 - 2 = 88.
        if (x < 2 || y < 2 || x >= 118 || y >= 88) return 36 * 4 + 6 * 4 + 4;  // light rim
        const int dx = x > 60 ? x - 60 : 60 - x;
        const int dy = y > 45 ? y - 45 : 45 - y;
        // The distances from the centre (60, 45) are added, which gives a diamond: on the middle
        // row it spans x = 31 to 89, where the sum is at most 29.
        if (dx + dy < 30) return colour;
        return 36 * 5 + 6 * 5 + 3;  // pale paper
    });
    layout.directions = {{frame}};
    const std::vector<uint8_t> bytes = art_write_frame_file(layout);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Cube indices 55, 115, 46 and 162: a green, a red, a blue and a yellow. None is 0, so a diamond
// never counts as dark.
constexpr int kCardColours[4] = {36 * 1 + 6 * 3 + 1, 36 * 3 + 6 * 1 + 1, 36 * 1 + 6 * 1 + 4,
                                 36 * 4 + 6 * 3 + 0};

}  // namespace

std::vector<MessageFixtureEntry> editor_sheet_messages() {
    // Many texts are tied together by their numbers. Names at 1004..1011 and 2000..2006 have their
    // descriptions 100 higher, and the conditions 312..318 are described by 400..406 in the same
    // order. An entry added to one range needs its partner in the other.
    std::vector<MessageFixtureEntry> entries = {
        {100, "", "DONE"},
        {101, "", "OPTIONS"},
        {102, "", "CANCEL"},
        {103, "", "PRINT"},
        {104, "", "AGE"},
        {107, "", "MALE"},
        {108, "", "FEMALE"},
        {109, "", "PERKS"},
        {110, "", "KARMA"},
        {111, "", "KILLS"},
        {112, "", "SKILL POINTS"},
        {113, "", "Level:"},
        {114, "", "Exp:"},
        {115, "", "Next Level:"},
        {116, "", "CHAR POINTS"},
        {117, "", "SKILLS"},
        {118, "", "Points left over"},
        {119, "", "Spend every character point first."},
        {120, "", "Character Points"},
        {121, "", "Points to share among the seven primary statistics."},
        {122, "", "Next Level"},
        {123, "", "The experience you need to reach the next level."},
        {124, "", "Perks"},
        {125, "", "Karma"},
        {126, "", "Kills"},
        {127, "", "The traits and perks your character holds."},
        {128, "", "Your standing in the eyes of the world."},
        {129, "", "The creatures you have slain, by kind."},
        {130, "", "Skill Points"},
        {131, "", "Points to spend on skills, gained with every level."},
        {132, "", "That skill is as high"},
        {133, "", "as it can go."},
        {134, "", "That skill cannot go"},
        {135, "", "any lower now."},
        {136, "", "No skill points are left to spend."},
        {137, "", "Base:"},
        {138, "", "TAGS LEFT"},
        {139, "", "OPTIONAL TRAITS"},
        {140, "", "Three skills are tagged"},
        {141, "", "Untag one to choose another."},
        {142, "", "Tags still to choose"},
        {143, "", "Tag three skills first."},
        {144, "", "Tag Skills"},
        {145, "", "Tagged skills grow faster and start higher."},
        {146, "", "Optional Traits"},
        {147, "", "Up to two traits, each with a gain and a cost."},
        {148, "", "Two traits are chosen"},
        {149, "", "Drop one to choose another."},
        {150, "", "Skills"},
        {151, "", "What your character knows how to do, in percent."},
        {152, "", "SELECT A PERK"},
        {153, "", "SELECT A NEW TRAIT"},
        {154, "", "SELECT A TRAIT TO DROP"},
        {155, "", "SELECT A SKILL TO TAG"},
        {156, "", "TRAITS"},
        {157, "", "A statistic is above 10"},
        {158, "", "Lower it to 10 or less."},
        {160, "", "Your name is still None."},
        {161, "", "Keep it?"},
        {175, "", "Next Lv:"},
        {199, "", "Nil"},
        {210, "", "Beyond"},
        {300, "", "Hit Points"},
        {301, "", "Action Pts"},
        {302, "", "Armor Class"},
        {304, "", "Melee Dmg"},
        {305, "", "Dmg Resist"},
        {306, "", "Poison Res"},
        {307, "", "Rad Resist"},
        {308, "", "Sequence"},
        {309, "", "Heal Rate"},
        {310, "", "Critical"},
        {311, "", "Carry Wgt"},
        {312, "", "Poisoned"},
        {313, "", "Radiated"},
        {314, "", "Eye Hurt"},
        {315, "", "Right Arm"},
        {316, "", "Left Arm"},
        {317, "", "Right Leg"},
        {318, "", "Left Leg"},
        {400, "", "Poison works in your blood and takes hit points."},
        {401, "", "Radiation sickness weakens you over time."},
        {402, "", "A damaged eye spoils your aim."},
        {403, "", "A crippled right arm cannot wield much."},
        {404, "", "A crippled left arm cannot wield much."},
        {405, "", "A crippled right leg slows you down."},
        {406, "", "A crippled left leg slows you down."},
        {1004, "", "Ferryman's Friend"},
        {1005, "", "Marked Outlaw"},
        {1006, "", "Lantern Bearer"},
        {1007, "", "Oathbreaker"},
        {1008, "", "Guild Member"},
        {1009, "", "Dust Walker"},
        {1010, "", "Well Keeper"},
        {1011, "", "Storm Caller"},
        {1104, "", "The river folk carry you for free."},
        {1105, "", "A price is on your head."},
        {1106, "", "You carried the lantern through the dark."},
        {1107, "", "You broke your word, and people know."},
        {1108, "", "The guild counts you among its own."},
        {1109, "", "You crossed the dust flats alone."},
        {1110, "", "You mended the old well."},
        {1111, "", "The storm answers you."},
        {2000, "", "Beloved"},
        {2001, "", "Trusted"},
        {2002, "", "Welcome"},
        {2003, "", "Unknown"},
        {2004, "", "Doubted"},
        {2005, "", "Despised"},
        {2006, "", "Hunted"},
        {2100, "", "The town loves you."},
        {2101, "", "The town trusts you."},
        {2102, "", "The town is glad to see you."},
        {2103, "", "Nobody here knows you."},
        {2104, "", "The town eyes you warily."},
        {2105, "", "The town despises you."},
        {2106, "", "The town wants you dead."},
        {3000, "", "Shining Hero"},
        {3001, "", "Good Soul"},
        {3002, "", "Wanderer"},
        {3003, "", "Rogue"},
        {3004, "", "Scourge"},
        {3100, "", "Helper of the Lost"},
        {3101, "", "You helped the lost find their way."},
        {4000, "", "Reputation"},
        {4001, "", "Marks"},
        {4100, "", "How the towns you know think of you."},
        {4101, "", "The deeds that follow your name."},
    };
    // The grade words of values 1 to 10 are the statistics' own.
    for (int value = 1; value <= 10; ++value) {
        // Value 1 gives number 200 and the first grade, value 10 gives 209 and the last. The
        // literal entries 199 and 210 hold the words just below and above that range.
        entries.push_back({199 + value, "", kRulesSampleGrades[value - 1]});
    }
    // The grades were appended last, and sorting moves them between 199 and 210. The sort is not
    // stable, which does not matter while each number occurs once.
    std::sort(entries.begin(), entries.end(),
              [](const MessageFixtureEntry& a, const MessageFixtureEntry& b) { return a.number < b.number; });
    return entries;
}

// Global 0 is the karma row; global 30 a reputation flag.
std::string editor_karmavar_text() {
    // The last two fields are message numbers of the sheet: 125 and 128 for karma, 3100 and 3101
    // for the flag. One row is split by commas and the other by tabs, so the sample covers both
    // separators.
    return "# global, picture, name, description\r\n"
           "0, 60, 125, 128\r\n"
           "30\t61\t3100\t3101\r\n";
}

std::string editor_genrep_text() {
    // Thresholds fall from 1000 to -100000 while the title numbers rise, from 3000 "Shining Hero"
    // to 3004 "Scourge". Both columns have to keep running in step.
    return "# threshold, title\r\n"
           "1000, 3000\r\n"
           "100, 3001\r\n"
           "-99, 3002\r\n"
           "-999, 3003\r\n"
           "-100000, 3004\r\n";
}

std::string editor_skilldex_list() {
    std::string list;
    for (int n = 0; n < kEditorCardLines; ++n) {
        list += n == kEditorDarkCard ? "cardcol.frm" : "card" + std::to_string(n % 4) + ".frm";
        list += "\r\n";
    }
    return list;
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\karmavar.txt", true,
                     [] { return bytes_of(editor_karmavar_text()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\genrep.txt", true,
                     [] { return bytes_of(editor_genrep_text()); });
// Gives pairs of archive path and file bytes, the list first.
std::vector<std::pair<std::string, std::vector<unsigned char>>> editor_card_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    files.emplace_back("art\\skilldex\\skilldex.lst", bytes_of(editor_skilldex_list()));
    // Must run over the same four names as the n % 4 in the list, or the list would point at a
    // picture that is not there.
    for (int n = 0; n < 4; ++n) {
        files.emplace_back("art\\skilldex\\card" + std::to_string(n) + ".frm",
                           card_picture(kCardColours[n], -1));
    }
    // Uses the colour of card0, so the two pictures differ only in the dark column.
    files.emplace_back("art\\skilldex\\cardcol.frm", card_picture(kCardColours[0], kEditorDarkColumn));
    return files;
}
