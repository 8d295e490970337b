/*
 * Builds five English message files (stat, skill, trait, perk and item) from string tables written
 * out here. A builder per file turns its tables, or lines typed straight into it, into entries
 * whose message id is a fixed base plus the table index. The entries pass through
 * message_file_text, and bytes_of turns the text into file bytes. The same builders serve two
 * outlets: rules_message_files returns the whole set, and the archive entries at the end offer
 * each file for master.dat. The builders share no state that changes, so they can be called in any
 * order and any number of times.
 */
#include "writers/rules_messages.h"

#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "writers/sample_data.h"

// Stands outside the unnamed namespace, unlike the other tables. A const array at namespace scope
// is private to its source file unless an extern declaration comes before it, so the include of
// rules_messages.h has to stay above this definition if other sources are to link to it. The
// position fixes the message id: "Feeble" at index 0 becomes 301 and "Peerless" at index 9 becomes
// 310.
const char* const kRulesSampleGrades[10] = {"Feeble", "Frail", "Weak", "Modest", "Fair",
                                            "Able", "Keen", "Strong", "Superb", "Peerless"};

namespace {

using Entries = std::vector<MessageFixtureEntry>;

// The position in this table is the stat number, and it sets the message ids, so entries can't be
// reordered or inserted freely. Indexes 0 to 6 are the primary statistics, 17 to 23 the damage
// thresholds and 24 to 30 the resistances. Both damage groups list the damage types in the same
// order, which puts a resistance 7 places after its threshold: fire is 19 and 26, giving messages
// 119 and 126.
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
// A second group of stats that counts from 0 again and has its own id blocks, so it doesn't
// continue the 38 above. "Level" at index 1 is message 401, with its description at 501.
const char* const kPcStats[5] = {"Unspent Skill Points", "Level", "Experience", "Standing",
                                 "Renown"};
// The index is the skill number and ties three parallel tables together: this one,
// kSkillDescriptions and kSkillStats. Index 6 is "Patch Up" here, "Quick care of fresh wounds" in
// the descriptions and "Wits and Learning" in the statistics. A change of order has to be made in
// all three. The names also appear inside trait and perk descriptions as plain words, so renaming
// a skill means searching those texts too.
const char* const kSkillNames[18] = {
    "Pistols", "Long Guns", "Heavy Arms", "Fists", "Blades", "Throwing", "Patch Up",
    "Medicine", "Stealth", "Locks", "Pilfer", "Snares", "Lore", "Mending", "Persuasion",
    "Haggling", "Dice", "Wilderness"};
// Runs parallel to kTraitDescriptions. Nothing but the order links a name to its text, so swapping
// two names here without swapping the descriptions would give both traits the wrong explanation.
const char* const kTraitNames[16] = {
    "Iron Belly", "Heavy Frame", "Slight Frame", "Lone Hand", "Keen Eye", "Jittery",
    "Wild Swing", "Quick Draw", "Grim Reaper", "Butterfingers", "Gifted Healer",
    "Chem Sponge", "Clean Living", "Night Owl", "Slow Learner", "All-Rounder"};

// In the order of kStatNames, one sentence to a stat. Some sentences state rule numbers in words:
// radiation resistance is twice Grit and poison resistance five times Grit, so with Grit 6 a
// player expects 12 and 30 percent. These are fixed strings and nothing here computes them, so a
// change to such a rule needs the sentence edited by hand.
const char* const kStatDescriptions[38] = {
    "Raw strength: how hard you hit, how much you carry, your hit points.",
    "How much you notice: sequence in a fight, aim at range, first sight of trouble.",
    "Toughness of body: hit points, healing, resistance to poison and radiation.",
    "How people take to you: talk, trade and the goodwill of companions.",
    "Book sense and quick thinking: skill points each level and wiser answers in talk.",
    "Speed and balance: action points, armor class and most weapon skills.",
    "Plain good luck: critical hits and many small turns of chance.",
    "The harm you can take before you fall. Brawn and Grit raise it; so does every level.",
    "What you can do in one turn of a fight: every step, shot and blow costs some.",
    "How hard you are to hit. Nimbleness gives it; armour adds to it.",
    "A store kept for later use; nothing draws on it yet.",
    "Extra damage of your blows with fists and hand weapons, from Brawn.",
    "The weight you can bear in pounds before you slow down; Brawn sets it.",
    "Who acts first when a fight begins; twice your Wits.",
    "Hit points you win back each time your wounds mend while you rest.",
    "Your chance in percent that a hit turns critical; Fortune sets it.",
    "Added to the roll that decides how bad a critical hit is.",
    "Normal damage your armour stops outright on every hit.",
    "Laser damage your armour stops outright on every hit.",
    "Fire damage your armour stops outright on every hit.",
    "Plasma damage your armour stops outright on every hit.",
    "Electrical damage your armour stops outright on every hit.",
    "Impact damage your armour stops outright on every hit.",
    "Blast damage your armour stops outright on every hit.",
    "The share of normal damage, in percent, that your armour takes away.",
    "The share of laser damage, in percent, that your armour takes away.",
    "The share of fire damage, in percent, that your armour takes away.",
    "The share of plasma damage, in percent, that your armour takes away.",
    "The share of electrical damage, in percent, that your armour takes away.",
    "The share of impact damage, in percent, that your armour takes away.",
    "The share of blast damage, in percent, that your armour takes away.",
    "How much of a radiation dose you shrug off, in percent; twice your Grit.",
    "How much of a poison you shrug off, in percent; five times your Grit.",
    "Your age in years.",
    "Whether you are a man or a woman.",
    "The hit points you have left right now.",
    "How much poison is in your blood; it costs hit points until it wears off.",
    "The radiation you have soaked up; too much of it brings sickness."};
// Parallel to kPcStats, index by index.
const char* const kPcStatDescriptions[5] = {
    "Points to spend on your skills; every level brings more.",
    "Your level of experience. Each new one brings skill points and hit points.",
    "What you have learned by doing. Enough of it brings the next level.",
    "How the valley judges your deeds, good or bad.",
    "How far your name has travelled."};
// Parallel to kSkillNames. The size of 18 is written out, so an extra string would not compile. A
// forgotten one would compile, leave a null pointer in the last place and shift the strings after
// the gap onto the wrong skills.
const char* const kSkillDescriptions[18] = {
    "Hitting what you aim at with pistols and other small firearms.",
    "Shooting rifles and other guns held with both hands.",
    "Handling the big and heavy weapons: launchers, mounted guns and the like.",
    "Fighting with bare hands and feet: punches, kicks and dodging blows.",
    "Fighting with knives, clubs, spears and other hand weapons.",
    "Throwing knives, stones and charges where they are meant to go.",
    "Quick care of fresh wounds: a bandage, a splint, a swallow of water.",
    "Real doctoring: mending crippled limbs, healing the badly hurt.",
    "Moving without being seen or heard.",
    "Opening locks without their keys.",
    "Taking things from others, or slipping things onto them, unseen.",
    "Finding and disarming traps, and setting charges that go off on time.",
    "Knowledge of old machines, records and books.",
    "Repairing tools, machines and mechanical things.",
    "Talking people round to your way of seeing things.",
    "Striking good bargains when you buy and sell.",
    "Games of chance: dice, cards and wagers.",
    "Living off the land: food, shelter and safe paths in the wild."};
// The primary statistics a skill grows from.
const char* const kSkillStats[18] = {
    "Nimbleness",
    "Nimbleness",
    "Nimbleness",
    "Nimbleness and Brawn",
    "Nimbleness and Brawn",
    "Nimbleness",
    "Wits and Learning",
    "Wits and Learning",
    "Nimbleness",
    "Wits and Nimbleness",
    "Nimbleness",
    "Wits and Nimbleness",
    "Learning",
    "Learning",
    "Presence",
    "Presence",
    "Fortune",
    "Grit and Learning"};
// Parallel to kTraitNames. The effects name stats and skills by the words used in kStatNames and
// kSkillNames, so the wording here has to follow those tables. Amounts are written with the word
// "percent" and not the sign, which keeps the texts free of characters that a printf-style
// formatter would take for a placeholder.
const char* const kTraitDescriptions[16] = {
    "You heal 2 points faster, and your resistance to poison and radiation counts twice.",
    "Brawn +2, but you lose 2 action points.",
    "Nimbleness +1, but you carry far less.",
    "One-handed weapons +20 percent to hit; two-handed ones -40 percent.",
    "Critical chance +10 percent, but armour takes 30 percent more off your hits.",
    "Sequence +5, but your Nimbleness no longer adds to your armor class.",
    "Your blows do 4 more damage, but your critical hits are weaker.",
    "Long-range attacks cost 1 action point less, but you can never aim at a body part.",
    "Your kills are as bloody as the violence setting allows.",
    "Your misses may turn into fumbles.",
    "Patch Up, Medicine, Persuasion and Haggling +15 percent; weapon skills -10 percent.",
    "Twice as likely to get hooked on a drug, but cravings pass sooner.",
    "Half as likely to get hooked on a drug, but drugs wear off sooner.",
    "You come alive after dark and drag through the mornings.",
    "5 more skill points each level, but a new perk only every fourth level.",
    "Every primary statistic +1, but every skill -10 percent and fewer skill points per level."};

// Keeps a perk's name and description side by side, so the two can't drift apart as parallel
// arrays can. The position in kPerks is still the perk number: "Moss Craving" is at index 56, the
// value of kSampleMossCravingPerk, and inserting a row before it would make that constant point to
// another perk. The pointers refer to string literals, which live for the whole run, and nothing
// has to free them.
struct PerkText {
    const char* name;
    const char* description;
};

// Perks 0-118: what each one does, in the game's own words.
const PerkText kPerks[119] = {
    {"Measuring Look",
     "Looking a creature over shows its hit points and how loaded its weapon is."},
    {"Quick Knuckles",
     "Blows with fists or hand weapons cost 1 action point less."},
    {"Heavy Hand",
     "Each rank adds 2 to the damage of your blows."},
    {"Long Stride",
     "Each rank lets you walk 2 hexes a turn in a fight without spending action points."},
    {"Biting Shot",
     "Each rank adds 2 to the damage of every shot and throw."},
    {"Nimble Trigger",
     "Shots and throws cost 1 action point less."},
    {"First to Move",
     "Each rank raises your sequence by 2: you act sooner in a fight."},
    {"Mending Flesh",
     "Each rank raises your healing rate by 2."},
    {"Soft Spots",
     "Each rank raises your critical chance by 5 percent."},
    {"Dusk Sight",
     "Darkness hinders you less: the world around you looks brighter."},
    {"Warm Welcome",
     "Each rank leaves people you meet a little better disposed."},
    {"Tainted Blood",
     "Each rank adds 15 percent to your radiation resistance."},
    {"Weathered Skin",
     "Each rank adds 10 percent to your resistance to normal damage."},
    {"Broad Shoulders",
     "Each rank lets you carry 50 pounds more."},
    {"Long Eye",
     "You shoot as if your target stood 2 hexes nearer."},
    {"Soft Soles",
     "You can run while sneaking without giving yourself away."},
    {"Wild Wise",
     "Wilderness +25 percent."},
    {"Hard Bargain",
     "Traders ask a quarter less for their goods."},
    {"Quick Study",
     "Each rank gives you 2 more skill points at every level."},
    {"Gentle Hands",
     "Each rank adds 4 to 10 hit points to every healing with Patch Up or Medicine."},
    {"Fat Purse",
     "Purses found on the road hold twice the money."},
    {"Cruel Aim",
     "Your critical hits land harder: +20 on the roll of how bad they are."},
    {"Read the Room",
     "In talk you see which answers will please and which will anger."},
    {"Bone Breaker",
     "Every blow of yours that lands with fists or a hand weapon is a critical hit."},
    {"Thread the Needle",
     "A shot that hits turns critical when a roll of ten stays within your Fortune."},
    {"Quiet Knife",
     "While sneaking, a blow from behind does double damage to a foe you have not hurt yet."},
    {"Second Wind",
     "Each rank gives you 1 more action point."},
    {"Guarded Mind",
     "A quality some companions have; it cannot be learned."},
    {"Deep Reserves",
     "Each rank gives you 4 more hit points at every level."},
    {"Slippery",
     "Armor class +5."},
    {"Bitter Stomach",
     "Each rank adds 25 percent to your poison resistance."},
    {"Tinkerer",
     "Lore and Mending +10 percent."},
    {"Field Surgeon",
     "Patch Up and Medicine +10 percent."},
    {"Light Fingers",
     "Locks and Pilfer +15 percent."},
    {"Honeyed Words",
     "Persuasion +20 percent."},
    {"Long Throw",
     "Each rank lets you throw as far as if your Brawn were 2 higher."},
    {"Watchful Eye",
     "A quality some companions have; it cannot be learned."},
    {"Deft Lifter",
     "When you steal, neither the size of the thing nor the way your mark faces counts against you."},
    {"Plain Sight",
     "Stealth +20 percent where the light is bright."},
    {"Calm Bearing",
     "Your calm bearing takes the heat out of a quarrel."},
    {"Loyal Heart",
     "A quality some companions have; it cannot be learned."},
    {"Road Sense",
     "Meetings on the road tend to turn out better for you."},
    {"Clear Blood",
     "Half the chance of getting hooked on a drug, and cravings pass twice as fast."},
    {"Sure Footing",
     "Each rank makes rough country on the world map one step easier to cross."},
    {"Hunter's Patience",
     "A quality some companions have; it cannot be learned."},
    {"Wide Horizon",
     "You see farther around you on the world map, and meetings on the road favour you a little."},
    {"Fair Weather",
     "Small turns of luck tend to go your way."},
    {"Trailwise",
     "Wilderness +15 percent, and meetings on the road favour you a little."},
    {"Ready Pockets",
     "Each rank makes opening your pack in a fight cost 2 action points less."},
    {"Glib",
     "Each rank counts as 1 more point of Learning when you choose what to say."},
    {"Apt Pupil",
     "Each rank adds 5 percent to all the experience you earn."},
    {"Fourth Calling",
     "Tag one more skill: it grows faster from now on."},
    {"Second Nature",
     "Trade one of your traits for another, or take one you lacked."},
    {"Unsettled",
     "Something leaves you unsettled, though it does you no harm."},
    {"The Shakes",
     "A craving grips you: Brawn and Grit -2, Nimbleness -3."},
    {"Foggy Head",
     "A craving clouds you: Learning -3, Nimbleness -2."},
    {"Moss Craving",
     "You ache for bittermoss and your thoughts come slowly: Learning -2."},
    {"Tainted",
     "Radiation resistance -20 percent while it lasts."},
    {"Far Reach",
     "A weapon that stays true at long range."},
    {"True Barrel",
     "A weapon that hits more often: +20 percent to hit."},
    {"Armour Biter",
     "A weapon whose hits cut through most of an armour's stopping power."},
    {"Hammer Blow",
     "A weapon whose hits throw a foe far back."},
    {"Strength Frame",
     "Armour with a frame of its own: Brawn +3, radiation resistance +30 percent."},
    {"Lined Armour",
     "Armour lined against radiation: resistance +20 percent."},
    {"Glass Sight",
     "A weapon with a sight for far targets; close ones are harder to hit."},
    {"Quick Feed",
     "A weapon that takes only 1 action point to reload."},
    {"Lamp Sight",
     "A weapon whose aim darkness does not spoil."},
    {"Grisly",
     "A weapon whose kills are messier than most."},
    {"Braced Frame",
     "Armour with a stronger frame: Brawn +4, radiation resistance +60 percent."},
    {"Sealed Frame",
     "Armour sealed tight: Brawn +4, radiation resistance +75 percent."},
    {"Lasting Craving",
     "A craving that never passes on its own: Brawn, Wits and action points -1."},
    {"Aching Head",
     "Wits -2, Learning and Fortune -1 while it lasts."},
    {"Polished Look",
     "Presence +2 while it lasts."},
    {"Marked",
     "A mark of what you went through; by itself it changes nothing."},
    {"Toughened Skin",
     "Resistance to normal damage +5 percent."},
    {"Hardened Skin",
     "Resistance to normal damage +10 percent, Presence -1."},
    {"Heat Callus",
     "Resistance to laser, fire and plasma +5 percent."},
    {"Heat Scales",
     "Resistance to laser, fire and plasma +10 percent, Presence -1."},
    {"Hardy Blood",
     "Radiation and poison resistance +10 percent."},
    {"Cornered Strength",
     "While you are below half your hit points, Brawn +1."},
    {"Wary Traveller",
     "On the road you spot trouble sooner: meetings start farther off."},
    {"Avid Reader",
     "You learn half as much again from every book you read."},
    {"Blast Craft",
     "Your charges never go off too soon, and they do 10 more damage."},
    {"Loaded Dice",
     "Dice +20 percent."},
    {"Hardened Muscle",
     "Brawn +1."},
    {"Sharpened Senses",
     "Wits +1."},
    {"Tempered Body",
     "Grit +1."},
    {"Winning Manner",
     "Presence +1."},
    {"Ordered Mind",
     "Learning +1."},
    {"Light Limbs",
     "Nimbleness +1."},
    {"Fortune's Favour",
     "Fortune +1."},
    {"Innocent Face",
     "Pilfer +20 percent: nobody suspects someone of your good name."},
    {"Sudden Insight",
     "You gain at once the experience you still need for the next level."},
    {"Open Guard",
     "In a fight with empty hands, your unspent action points and your Fists guard you."},
    {"Thick Skull",
     "Little rattles you."},
    {"Easy Company",
     "People open up to you more readily."},
    {"Narrow Escapes",
     "Now and then harm seems to pass you by."},
    {"Knows Where It Hurts",
     "Medicine +10 percent, and your hits do 5 more damage to living things."},
    {"Plain Face",
     "You blend into a crowd."},
    {"Trader's Patter",
     "Persuasion and Haggling +10 percent."},
    {"Extra Straps",
     "You can carry 50 pounds more."},
    {"Kindler",
     "Your fire attacks do 5 more damage, and what they kill burns."},
    {"Spring Up",
     "Getting up after a fall costs you only 1 action point."},
    {"Coin Counter",
     "Haggling +20 percent."},
    {"Rooted",
     "Blows seldom throw you back: half the time not at all, and never as far."},
    {"Shadow Trade",
     "Stealth, Locks, Pilfer and Snares +10 percent."},
    {"Firm Grip",
     "You wield weapons as if your Brawn were 3 higher."},
    {"Infirmary Schooling",
     "Schooled care: Patch Up and Medicine +5 percent."},
    {"Tonic Glow",
     "Maximum hit points +2 while it lasts."},
    {"Tonic Bloom",
     "Maximum hit points +4 while it lasts."},
    {"Sickly",
     "Maximum hit points -2 while it lasts."},
    {"Wasting",
     "Maximum hit points -4 while it lasts."},
    {"Mended",
     "Maximum hit points +2."},
    {"Well Mended",
     "Maximum hit points +4."},
    {"Old Wound",
     "Maximum hit points -2."},
    {"Deep Wound",
     "Maximum hit points -4."},
    {"Town Schooling",
     "Persuasion +5 percent."},
    {"Stunning Weight",
     "A weapon whose hits can knock a foe senseless."},
    {"Ill Omen",
     "Bad luck hangs about you: in a fight, misses often turn into fumbles."}};

// Copies the characters one for one and adds no terminating zero, so the vector is exactly as long
// as the string and an empty string gives an empty vector. The result is a copy of its own, which
// is why callers can pass a temporary string. Characters above 127 keep their bit pattern: where
// char is signed, -23 becomes 233.
std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Fills the stat file block by block, with ids rising and none used twice: 100 to 137 names, 200
// to 237 stat descriptions, 301 to 310 grades, 400 to 404 and 500 to 504 the second stat group,
// and 600 alone. That makes 97 entries.
Entries stat_entries() {
    Entries e;
    // The bound repeats the size of kStatNames as a plain number. If the table grows, this bound
    // and the one in the description loop have to grow with it, or the new stat is left out
    // without any error.
    for (int i = 0; i < 38; i++) e.push_back({100 + i, "", kStatNames[i]});
    // A description sits exactly 100 above its name, so stat 13, "Sequence", has 113 and 213. The
    // blocks would only meet if the table reached 100 stats.
    for (int i = 0; i < 38; i++) {
        e.push_back({200 + i, "", kStatDescriptions[i]});
    }
    // This block starts at 301, not 300, so the id is one more than the index would suggest:
    // "Able" at index 5 is message 306.
    for (int i = 0; i < 10; i++) e.push_back({301 + i, "", kRulesSampleGrades[i]});
    for (int i = 0; i < 5; i++) e.push_back({400 + i, "", kPcStats[i]});
    for (int i = 0; i < 5; i++) {
        e.push_back({500 + i, "", kPcStatDescriptions[i]});
    }
    e.push_back({600, "", "You have gained a level!"});
    return e;
}

// Three table blocks come first, then the fixed lines. A skill has its name, description and
// statistics 100 apart: skill 17 is "Wilderness" at 117, its description is at 217 and "Grit and
// Learning" at 317.
Entries skill_entries() {
    Entries e;
    for (int i = 0; i < 18; i++) e.push_back({100 + i, "", kSkillNames[i]});
    for (int i = 0; i < 18; i++) {
        e.push_back({200 + i, "", kSkillDescriptions[i]});
    }
    // The statistics are finished phrases, not built from kStatNames, so renaming a stat there
    // leaves the old word in this block.
    for (int i = 0; i < 18; i++) e.push_back({300 + i, "", kSkillStats[i]});
    // Lines with ids of their own, starting well above the 317 where the tables end. Related lines
    // keep a fixed spacing: 520 and 521 report a repair, and the matching failures are 5 higher at
    // 525 and 526. In 530 to 534 the left arm comes before the right arm, but the right leg before
    // the left leg, so don't sort them into a neater order. %d stands for a number and %s for a
    // name, so code that formats a line has to pass the matching type.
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
    // Appending after the loops keeps the ids rising through the file. The iterators belong to
    // uses, not to e, so they stay valid even when e has to reallocate while it grows.
    e.insert(e.end(), uses.begin(), uses.end());
    return e;
}

// Names at 100 to 115 and descriptions at 200 to 215, 32 entries in all. Trait 15, "All-Rounder",
// gets 115 and 215.
Entries trait_entries() {
    Entries e;
    for (int i = 0; i < 16; i++) e.push_back({100 + i, "", kTraitNames[i]});
    for (int i = 0; i < 16; i++) {
        e.push_back({200 + i, "", kTraitDescriptions[i]});
    }
    return e;
}

// Perk ids count from 101, not 100, and descriptions lie 1000 above the names: perk 56 has 157 and
// 1157. The 100 spacing of the other files wouldn't fit 119 perks, because the name of perk 100
// has id 201, which would then also be the description of perk 0. The last perk, 118, ends at 219
// and 1219, so the blocks stay clear of each other.
Entries perk_entries() {
    Entries e;
    for (int i = 0; i < 119; i++) e.push_back({101 + i, "", kPerks[i].name});
    for (int i = 0; i < 119; i++) e.push_back({1101 + i, "", kPerks[i].description});
    return e;
}

// No table stands behind these lines, so the ids are typed by hand and have gaps, such as the
// unused 4. In 1 and 2 the amount comes before the name: 3 and "bottles" give "You gain 3
// bottles." Swapping the placeholders in the text would break code that passes the number first.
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

// Rebuilds all five files on each call and keeps nothing between calls, so the caller owns the
// result and may change it freely. The doubled backslashes in the source are single ones in the
// path.
std::vector<std::pair<std::string, std::vector<unsigned char>>> rules_message_files() {
    return {
        {"text\\english\\game\\stat.msg", bytes_of(message_file_text(stat_entries()))},
        {"text\\english\\game\\skill.msg", bytes_of(message_file_text(skill_entries()))},
        {"text\\english\\game\\trait.msg", bytes_of(message_file_text(trait_entries()))},
        {"text\\english\\game\\perk.msg", bytes_of(message_file_text(perk_entries()))},
        {"text\\english\\game\\item.msg", bytes_of(message_file_text(item_entries()))},
    };
}

// From here on the same five paths and builders are given once more, this time one by one for the
// archive. The two lists don't feed each other, so a new message file or a changed path has to be
// entered in both. The lambda captures nothing and builds its text only when it is called. The
// tables it reads hold just string literals and are set up before any dynamic initialisation, so
// they are ready even for a call made before main.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\stat.msg", true,
                     [] { return bytes_of(message_file_text(stat_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\skill.msg", true,
                     [] { return bytes_of(message_file_text(skill_entries())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\trait.msg", true,
                     [] { return bytes_of(message_file_text(trait_entries())); });
// The largest of the five, with 238 entries: a name and a description for each of the 119 perks.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\perk.msg", true,
                     [] { return bytes_of(message_file_text(perk_entries())); });
// Uses item_entries just as rules_message_files does, so an edit to the lines there reaches both
// outlets.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\item.msg", true,
                     [] { return bytes_of(message_file_text(item_entries())); });
