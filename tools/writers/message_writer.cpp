/*
 * Builds the sample set's message texts in memory and hands them over as files for the master
 * archive, plus one loose file under the data folder. Lists of number, audio and text entries pass
 * through message_file_text, which turns them into one string, and for the archive bytes_of then
 * copies that string into the byte vector an entry yields. The word list skips the first of these
 * steps, and the loose map file skips the second because it is written as text. Numbers are looked
 * after by whoever edits the lists: no step here checks for a repeated number, and only the
 * prototype list is put in order before it is written.
 */
#include "writers/message_writer.h"
#include "writers/worldmap_writer.h"

#include <algorithm>

#include "writers/dat_writer.h"
#include "writers/editor_sample.h"
#include "writers/story_sample.h"
#include "writers/sample_data.h"

// Writes the entries in the order given, without sorting, checking or dropping repeats, so a
// caller that wants ascending numbers must sort first. An empty list gives an empty string, with
// no header or closing line. Callers can put a header line in front of the result, as is done for
// misc.msg and map.msg, because nothing here depends on being at the start of a file.
std::string message_file_text(const std::vector<MessageFixtureEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        // The three fields are always written, so an empty audio name still leaves its pair of
        // braces and the text stays in third place: number 487 becomes {487}{}{It is locked.}
        // followed by CR and LF. Nothing is escaped. A brace inside the audio name or the text
        // would therefore look like a field's end, and entries must keep braces out of both.
        text +=
            "{" + std::to_string(entry.number) + "}{" + entry.audio + "}{" + entry.text + "}\r\n";
    }
    return text;
}

// Puts the list together in three parts, the main table, the dialogue texts and the filler
// numbers, and sorts the whole at the end. Because of that sort a new entry may be added beside
// related texts without regard to its number, but the number must not occur in any of the three
// parts already.
std::vector<MessageFixtureEntry> proto_message_entries() {
    // Placeholders such as %s and %d go into the file as they stand, and so does the doubled %% of
    // 511 and 549; nothing in this code fills them in. The kill kinds form two runs of 19 that
    // must stay in step: names at 1450 to 1468, and each description 19 above its name, so Rats at
    // 1454 pairs with 1473. The runs touch, so a twentieth name would need 1469, which is already
    // the first description; adding a kind means moving the second run.
    std::vector<MessageFixtureEntry> entries = {
        {1, "", "item"},
        {2, "", "critter"},
        {3, "", "scenery"},
        {4, "", "wall"},
        {5, "", "tile"},
        {6, "", "misc"},
        {10, "", "Unknown"},
        {480, "", "You find no use for the %s."},
        {485, "", "You open the %s."},
        {486, "", "You close the %s."},
        {487, "", "It is locked."},
        {490, "", "You see: %s."},
        {491, "", "You see the remains of %s."},
        {492, "", "You see %s lying still."},
        {493, "", "You see nothing out of the ordinary."},
        {500, "", "dead"},
        {501, "", "barely standing"},
        {502, "", "badly hurt"},
        {503, "", "hurt"},
        {504, "", "unhurt"},
        {510, "", "Armour class change: %d."},
        {511, "", "Resistance change: %d%%."},
        {512, "", "Damage: times %d, divided by %d."},
        {518, "", "You are %s, and you carry an injury."},
        {519, "", "%s, with an injury."},
        {520, "", "You are %s."},
        {521, "", "%s."},
        {522, "", "He is %s"},
        {523, "", "She is %s"},
        {526, "", "Loaded: %d of %d, %s."},
        {540, "", "It weighs %d pounds."},
        {541, "", "It weighs %d pound."},
        {530, "", " Strangely hale for the wounds."},
        {531, "", " Crippled."},
        {532, "", " You feel strangely hale for the wounds."},
        {533, "", " You are crippled."},
        {535, "", "He has %d of %d hit points"},
        {536, "", "She has %d of %d hit points"},
        {537, "", "It has %d of %d hit points"},
        {544, "", ", and an injury."},
        {545, "", "."},
        {546, "", " and holds a %s."},
        {547, "", " and holds a %s with %d of %d rounds of %s."},
        {548, "", "An old car. It will not start."},
        {549, "", "The fuel gauge shows %d%%."},
        {550, "", "The health reading is out of range."},
        {581, "", "You use the %s on %s."},
        {582, "", "That does nothing."},
        {583, "", "It is too late for that."},
        {584, "", "Nothing can help now."},
        {585, "", "There is no life left there."},
        {586, "", "That would be a waste."},
        {588, "", "You light the flare."},
        {589, "", "You set the timer."},
        {590, "", "The timer is already running."},
        {595, "", "You pour the fuel into the tank."},
        {596, "", "The tank is full already."},
        {597, "", "Something is in the doorway."},
        {621, "", "%s You earn %d experience points."},
        {622, "", "Well fought."},
        {623, "", "That settles it."},
        {624, "", "The dust clears."},
        {625, "", "Another day survived."},
        {626, "", "Not a scratch on you."},
        {700, "", "Not enough action points."},
        {800, "", "You read the book from cover to cover."},
        {801, "", "You learn nothing you did not know."},
        {802, "", "You learn more about the ways of the wild."},
        {803, "", "You learn more about talking people round."},
        {804, "", "You learn more about first aid."},
        {805, "", "You learn more about small arms."},
        {806, "", "You learn more about machines."},
        {900, "", "The medical kit is used up."},
        {901, "", "The first aid kit is used up."},
        {902, "", "Not while in combat."},
        {905, "", "You cannot carry that."},
        {910, "", "The surgeon's kit is used up."},
        {911, "", "The field kit is used up."},
        // Kill kinds, names then descriptions (one name starts in lower case).
        {1450, "", "Men"},
        {1451, "", "Women"},
        {1452, "", "Children"},
        {1453, "", "Wolves"},
        {1454, "", "Rats"},
        {1455, "", "Boars"},
        {1456, "", "Crawlers"},
        {1457, "", "Hornets"},
        {1458, "", "Stalkers"},
        {1459, "", "Lizards"},
        {1460, "", "Bandits"},
        {1461, "", "Mutants"},
        {1462, "", "Golems"},
        {1463, "", "Wraiths"},
        {1464, "", "bears"},
        {1465, "", "Toads"},
        {1466, "", "Vultures"},
        {1467, "", "Snakes"},
        {1468, "", "Ghouls"},
        {1469, "", "Men you have slain."},
        {1470, "", "Women you have slain."},
        {1471, "", "Children you have slain."},
        {1472, "", "Wolves you have slain."},
        {1473, "", "Rats you have slain."},
        {1474, "", "Boars you have slain."},
        {1475, "", "Crawlers you have slain."},
        {1476, "", "Hornets you have slain."},
        {1477, "", "Stalkers you have slain."},
        {1478, "", "Lizards you have slain."},
        {1479, "", "Bandits you have slain."},
        {1480, "", "Mutants you have slain."},
        {1481, "", "Golems you have slain."},
        {1482, "", "Wraiths you have slain."},
        {1483, "", "bears you have slain."},
        {1484, "", "Toads you have slain."},
        {1485, "", "Vultures you have slain."},
        {1486, "", "Snakes you have slain."},
        {1487, "", "Ghouls you have slain."},
    };
    // Numbers the game reads but has nothing to say with.
    // The dialogue screen and its panels.
    const std::vector<MessageFixtureEntry> dialogue = {
        {650, "", "Farewell."},
        {655, "", "Uh... hm?"},
        {660, "", "You cannot reach that to talk."},
        {661, "", "Something is in the way."},
        {670, "", "Right away."},
        {671, "", "As you say."},
        {672, "", "Consider it done."},
        {673, "", "Fine by me."},
        {674, "", "If you insist."},
        {675, "", "I will keep that in mind."},
        {676, "", "Understood."},
        {677, "", "Grrr. Fine."},
        {678, "", "Hrmph. If I must."},
        {903, "", "I have nothing to trade."},
        {913, "", "I keep what I carry, friend."},
    };
    // These numbers, 650 to 678 along with 903 and 913, fall between numbers of the main table, so
    // after this append the list is out of order until the sort below.
    entries.insert(entries.end(), dialogue.begin(), dialogue.end());
    // Each of these numbers gets a filler text so that it is present in the file. They sit in gaps
    // of the two tables above, for instance 587 between 586 and 588. When one of them gets a real
    // text, take it out of this list, or the file will hold the number twice.
    for (int number : {488, 489, 587, 591, 592, 593, 594, 904, 906, 907, 908, 909}) {
        entries.push_back({number, "", "(unused)"});
    }
    // The main table is not in ascending order itself (530 to 537 come after 541), and the
    // dialogue and filler entries were added at the end, so the sort has to come after the last
    // insertion. It compares numbers only and std::sort is not stable: two entries with the same
    // number could come out in either order, which is one more reason to keep numbers unique.
    std::sort(entries.begin(), entries.end(),
              [](const MessageFixtureEntry& a, const MessageFixtureEntry& b) { return a.number < b.number; });
    return entries;
}

// The titles at 0 to 5 and the choices are tied by number: the choices of list n start at 100 x (n
// + 1). Distance is title 3, so its choices begin at 400 and run to 404. The lists differ in
// length, with six choices at 200 and 300 and five at the others, so the end of a block cannot be
// worked out from its start. The entries are written in ascending order already and are not
// sorted.
std::vector<MessageFixtureEntry> custom_message_entries() {
    return {
        // Titles of the six lists, the list window's buttons, an unset mode.
        {0, "", "Area attacks"},
        {1, "", "Run away"},
        {2, "", "Weapon of choice"},
        {3, "", "Distance"},
        {4, "", "Attack whom"},
        {5, "", "Drugs"},
        {10, "", "Done"},
        {11, "", "Cancel"},
        {99, "", "Nothing set"},
        {100, "", "Always"},
        {101, "", "Now and then"},
        {102, "", "When sure of missing me"},
        {103, "", "Carefully around me"},
        {104, "", "Only when certain"},
        {200, "", "At the first scratch"},
        {201, "", "When a finger hurts"},
        {202, "", "When bleeding"},
        {203, "", "When feeling poorly"},
        {204, "", "When near death"},
        {205, "", "Never"},
        {300, "", "Any weapon"},
        {301, "", "Close combat"},
        {302, "", "Close, then ranged"},
        {303, "", "Ranged, then close"},
        {304, "", "Ranged only"},
        {305, "", "Bare hands"},
        {400, "", "Stay close to me"},
        {401, "", "Charge"},
        {402, "", "Keep far off"},
        {403, "", "On your own"},
        {404, "", "Hold your ground"},
        {500, "", "Whoever attacks me"},
        {501, "", "The strongest"},
        {502, "", "The weakest"},
        {503, "", "Anyone"},
        {504, "", "The nearest"},
        {600, "", "No drugs"},
        {601, "", "Stims when slightly hurt"},
        {602, "", "Stims when badly hurt"},
        {603, "", "Drugs now and then"},
        {604, "", "Drugs whenever"},
    };
}

// Sample data: a few message files of the English text folder in the master
// archive, the bad-word list beside them, and one loose patch message file.
namespace {

// Copies the characters one for one into unsigned bytes. No terminating zero is added, so the file
// is exactly as long as the string, and a CR LF pair in the text stays two bytes. Taking the
// string by reference gives both iterators the same object even when the caller passes a
// temporary, which lives until the call has returned.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// The content is passed as something callable without arguments that returns the bytes, here a
// lambda and for editor.msg a plain function. The doubled backslashes are C++ escapes, so the
// archive path has single ones.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\misc.msg", true, [] {
    // The line starting with # stands outside the braces and is joined on before the entries, with
    // its own CR LF so that the first entry begins on a new line. The entries are written in the
    // order listed, which is not ascending: 7000 comes between 30 and 1000, and 100 to 102 follow
    // 3003. Text 8001 has a %s for a name where 8000 speaks to the player directly, so the two are
    // not interchangeable.
    return bytes_of("# Messages of the game shell.\r\n" +
                    message_file_text({{0, "", "Leave this game and go back to the main menu?"},
                                       {3, "", "Screenshot saved."},
                                       {4, "", "Quick load done."},
                                       {5, "", "Quick save done."},
                                       {7, "", "The wrist computer cannot be used in combat."},
                                       {8, "", "The screenshot could not be saved."},
                                       {9, "", "INTRO"},
                                       {10, "", "NEW GAME"},
                                       {11, "", "LOAD GAME"},
                                       {12, "", "OPTIONS"},
                                       {13, "", "CREDITS"},
                                       {14, "", "EXIT"},
                                       {15, "", "Action Pts"},
                                       {16, "", "Hit Pts"},
                                       {17, "", "You hold no motion sensor."},
                                       {18, "", "The motion sensor has no charge left."},
                                       {20, "", "Vantrel II sample game, made by its own writers"},
                                       {30, "", "Keep wandering the valley?"},
                                       {7000, "", "The wrist computer is not yours yet."},
                                       {1000, "", "You feel a little queasy."},
                                       {1001, "", "You feel sick."},
                                       {1002, "", "Your skin itches and your hair falls out."},
                                       {1003, "", "You are weak and your body aches."},
                                       {1004, "", "You are very sick: every move hurts."},
                                       {1005, "", "Radiation is eating you from the inside."},
                                       {1006, "", "The radiation killed you."},
                                       {1007, "", "That was a heavy dose of radiation."},
                                       {1008, "", "The counter clicks."},
                                       {1009, "", "The counter clicks wildly."},
                                       {3000, "", "You have been poisoned!"},
                                       {3001, "", "The poison hurts you."},
                                       {3002, "", "You feel the poison weaken."},
                                       {3003, "", "You are no longer poisoned."},
                                       {100, "", "Vantrel II"},
                                       {101, "", "Sample data set: no game data was given."},
                                       {102, "", "Press any key."},
                                       {2001, "", "The lock is jammed."},
                                       {4000, "", "The charge goes off too soon!"},
                                       {8000, "", "You carry too much to run."},
                                       {8001, "", "%s carries too much to run."}}));
});
// The list arrives here already sorted, so the file runs in ascending order from 1 to 1487.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\proto.msg", false,
                     [] { return bytes_of(message_file_text(proto_message_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\custom.msg", true,
                     [] { return bytes_of(message_file_text(custom_message_entries())); });
// Numbers count only within one file: 101 is YES here, LEVEL in intrface.msg and CANCEL in
// skilldex.msg. A text can't be moved to another file without checking whether its number is taken
// there.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\dbox.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "DONE"}, {101, "", "YES"}, {102, "", "NO"}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\intrface.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "SNEAK"},
                                       {101, "", "LEVEL"},
                                       {102, "", "ADDICT"},
                                       {103, "", "POISONED"},
                                       {104, "", "RADIATED"}}));
});

// Joins two sources into one file: the sheet's messages, which come from editor_sheet_messages,
// and the month names listed here. The months go last and nothing is sorted afterwards, so the
// sheet's entries keep the order in which they were returned.
static std::vector<unsigned char> editor_message_file() {
    std::vector<MessageFixtureEntry> entries = editor_sheet_messages();
    // Month m, counted from 1, has number 499 + m, so August is 507. The sheet's messages must
    // leave 500 to 511 free, since the two lists are joined without a check for repeats. The load
    // and save screen has its own month names in lsgame.msg under other numbers.
    const std::vector<MessageFixtureEntry> months = {{500, "", "JAN"}, {501, "", "FEB"},
                                       {502, "", "MAR"},
                                       {503, "", "APR"},
                                       {504, "", "MAY"},
                                       {505, "", "JUN"},
                                       {506, "", "JUL"},
                                       {507, "", "AUG"},
                                       {508, "", "SEP"},
                                       {509, "", "OCT"},
                                       {510, "", "NOV"},
                                       {511, "", "DEC"}};
    entries.insert(entries.end(), months.begin(), months.end());
    return bytes_of(message_file_text(entries));
}

// The function is passed by name, without a call, just as the other entries pass a lambda.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\editor.msg", true, editor_message_file);
// The title and the cancel button take 100 and 101, and the eight skill names follow without a gap
// from 102 to 109. A name's place is its number, so reordering the labels without their numbers
// would put a name under another skill's number.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\skilldex.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "SKILLDEX"},
                                       {101, "", "CANCEL"},
                                       {102, "", "STEALTH"},
                                       {103, "", "LOCKS"},
                                       {104, "", "PILFER"},
                                       {105, "", "SNARES"},
                                       {106, "", "PATCH UP"},
                                       {107, "", "MEDICINE"},
                                       {108, "", "LORE"},
                                       {109, "", "MENDING"}}));
});
// Numbers 0 to 32 run without a gap and 50 stands alone after them. The short labels at 0 to 6 go
// in the order ST, PE, EN, CH, IN, AG, LK, with CH ahead of IN. Text 29 is the one entry here with
// a placeholder, a single %d for the points earned.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\inventry.msg", true, [] {
    return bytes_of(message_file_text({{0, "", "ST"},
                                       {1, "", "PE"},
                                       {2, "", "EN"},
                                       {3, "", "CH"},
                                       {4, "", "IN"},
                                       {5, "", "AG"},
                                       {6, "", "LK"},
                                       {7, "", "Health"},
                                       {8, "", "Armour"},
                                       {9, "", "Normal"},
                                       {10, "", "Laser"},
                                       {11, "", "Fire"},
                                       {12, "", "Plasma"},
                                       {13, "", "Blast"},
                                       {14, "", "Empty hand"},
                                       {15, "", "Hits:"},
                                       {16, "", "Reach:"},
                                       {17, "", "Rounds:"},
                                       {18, "", "Worn, not wielded"},
                                       {19, "", "Not enough action points to look through your pack."},
                                       {20, "", "Load"},
                                       {21, "", "HOW MANY"},
                                       {22, "", "ALL"},
                                       {23, "", "SET TIMER"},
                                       {24, "", "Fists:"},
                                       {25, "", "You cannot take that."},
                                       {26, "", "That will not fit."},
                                       {27, "", "Deal."},
                                       {28, "", "That is not enough."},
                                       {29, "", "You lift it cleanly and earn %d experience points."},
                                       {30, "", "Weight:"},
                                       {31, "", "You cannot carry that much."},
                                       {32, "", "I cannot carry all of that."},
                                       {50, "", "There is nothing you may take from this one."}}));
});
// The months are at 117 to 128, so month m, counted from 1, has number 116 + m: August is 124 here
// but 507 in editor.msg. Longer notices are split over neighbouring numbers, as 107 and 108 make
// one sentence and 132 and 133 a heading with its explanation, so such pairs should be changed
// together.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\lsgame.msg", true, [] {
    return bytes_of(message_file_text({{100, "", "LOAD GAME"},
                                       {101, "", "QUICK LOAD"},
                                       {102, "", "SAVE GAME"},
                                       {103, "", "QUICK SAVE"},
                                       {104, "", "DONE"},
                                       {105, "", "CANCEL"},
                                       {106, "", "The saved games cannot be read."},
                                       {107, "", "Look at the folder"},
                                       {108, "", "and its files."},
                                       {109, "", "SAVE"},
                                       {110, "", "LOAD"},
                                       {111, "", "EMPTY"},
                                       {112, "", "BROKEN SAVE"},
                                       {113, "", "OLD SAVE"},
                                       {114, "", "Nothing saved here."},
                                       {115, "", "This save is broken."},
                                       {116, "", "Saved by an older game."},
                                       {117, "", "JAN"},
                                       {118, "", "FEB"},
                                       {119, "", "MAR"},
                                       {120, "", "APR"},
                                       {121, "", "MAY"},
                                       {122, "", "JUN"},
                                       {123, "", "JUL"},
                                       {124, "", "AUG"},
                                       {125, "", "SEP"},
                                       {126, "", "OCT"},
                                       {127, "", "NOV"},
                                       {128, "", "DEC"},
                                       {130, "", "Name this save"},
                                       {131, "", "Save over this game?"},
                                       {132, "", "Saving failed"},
                                       {133, "", "The game was not saved."},
                                       {134, "", "Loading failed"},
                                       {135, "", "The game could not be loaded."},
                                       {136, "", "This save cannot be loaded."},
                                       {140, "", "Game saved."},
                                       {141, "", "Game loaded."}}));
});
// This file is plain text with one word to a line and no braces or numbers, so it goes straight to
// bytes_of. The last word ends in CR LF like the first.
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\badwords.txt", false,
                     [] { return bytes_of("DARN\r\nHECK\r\n"); });

// map.msg: the sample map's texts and the world map's area names.
static std::vector<MessageFixtureEntry> map_messages() {
    std::vector<MessageFixtureEntry> entries = {{100, "", "Sample map"}, {101, "", "A quiet place."}};
    // Area a gets number 1500 + a, so the 49 areas fill 1500 to 1548. The count is written out
    // here, so wm_sample_area_name has to give a name for each index from 0 to 48, and a change in
    // the number of areas must be made here as well.
    for (int area = 0; area < 49; ++area) {
        entries.push_back({1500 + area, "", wm_sample_area_name(area)});
    }
    // The names of the mill's floors (200 + 3 x map + elevation), as the
    // wrist computer lists their plans.
    const char* floors[3] = {"Mill, ground floor", "Mill, middle floor", "Mill, top floor"};
    // The array above must have one name for each pass, as the elevation is also its index. Three
    // numbers are set aside per map, so neighbouring maps do not overlap: a map numbered 2 would
    // use 206 to 208 and map 3 would start at 209. For the mill's numbers to stay below the area
    // names at 1500, its map number can be at most 432, which gives 1496 to 1498.
    for (int elevation = 0; elevation < 3; ++elevation) {
        entries.push_back({200 + 3 * kStorySampleMillNumber + elevation, "", floors[elevation]});
    }
    return entries;
}

// Unlike the archive entries, this step receives the root folder and writes a loose file beneath
// it, which is why the path has forward slashes and starts at data. The value returned by the
// write is passed on as the step's own result. The header line is put before the entries as in
// misc.msg, and the entries follow in the order map_messages built them: the two sample texts, the
// areas, then the mill's floors.
SAMPLE_DATA_STEP("30-messages", [](const std::filesystem::path& root) {
    return sample_data_write_text(
        root, "data/text/english/game/map.msg",
        "# A loose patch file: found in the patch folder before the archives.\r\n" +
            message_file_text(map_messages()));
});
