/*
 * Produces the numbered lines of the combat message file, partly from literal lists and partly
 * from templates filled in per speaker, and registers the resulting text as a compressed entry of
 * the master archive. Many numbers are computed: a speaker's base plus a flag bit, a base plus a
 * line offset, or 1000 plus ten times the alias plus the location. A phrase's or name's place in
 * its table is therefore part of its message number, and unused places are held by null pointers
 * instead of being closed up.
 */
#include "writers/combat_messages.h"

#include <string>

#include "writers/dat_writer.h"
#include "writers/sample_data.h"

namespace {

using Entries = std::vector<MessageFixtureEntry>;

// Result phrases by flag bit; "$" is his, her or your.
const char* const kPhrases[23] = {
    "was knocked out",
    "was knocked down",
    "had $ left leg crippled",
    "had $ right leg crippled",
    "had $ left arm crippled",
    "had $ right arm crippled",
    "was blinded",
    "was killed",
    nullptr,
    nullptr,
    "caught fire",
    "found a gap in the armour",
    "had $ weapon blow up",
    "had $ weapon break",
    "dropped $ weapon",
    "lost the next turn",
    "was struck by $ own attack",
    "spilled $ ammunition",
    "fumbled",
    "was hurt by $ own weapon",
    "struck someone else",
    "was lamed",
    "was caught in the blast",
};

// The bit must have a phrase, since a string cannot be built from a null pointer; the caller tests
// this first. Bit 16 for the player with "your" turns "was struck by $ own attack" into "were
// struck by your own attack".
std::string phrase(int bit, bool player, const char* possessive) {
    std::string text = kPhrases[bit];
    if (player) {
        // Searching backwards from position 0 can match only at the very start, so a "was" later
        // in a phrase would stay as it is.
        if (text.rfind("was ", 0) == 0) text = "were " + text.substr(4);
    }
    // Just the first "$" is replaced, which is enough while no phrase has more than one.
    const size_t at = text.find('$');
    if (at != std::string::npos) text.replace(at, 1, possessive);
    return text;
}

// Hit and miss lines of one speaker ("was" or "were").
void add_lines(Entries& e, int base, const std::string& was) {
    e.push_back({base + 8, "", "%s " + was + " hit instead of you"});
    e.push_back({base + 9, "", "%s " + was + " hit instead of %s"});
    e.push_back({base + 11, "", "%s " + was + " critically hit in the %s for %d points"});
    e.push_back({base + 12, "", "%s " + was + " hit in the %s for %d points"});
    e.push_back({base + 13, "", "%s " + was + " hit for %d points"});
    e.push_back({base + 14, "", "%s critically missed"});
    e.push_back({base + 15, "", "%s missed"});
    e.push_back({base + 20, "", "%s " + was + " critically hit for %d points"});
    // Offsets 21 to 24 spell out one point, to avoid "1 points", and 25 to 28 say no damage. Both
    // groups keep one order: critical with location, plain with location, plain, critical. The
    // lines with a point count have the same four kinds at 11, 12, 13 and 20.
    e.push_back({base + 21, "", "%s " + was + " critically hit in the %s for 1 point"});
    e.push_back({base + 22, "", "%s " + was + " hit in the %s for 1 point"});
    e.push_back({base + 23, "", "%s " + was + " hit for 1 point"});
    e.push_back({base + 24, "", "%s " + was + " critically hit for 1 point"});
    e.push_back({base + 25, "", "%s " + was + " critically hit in the %s for no damage"});
    e.push_back({base + 26, "", "%s " + was + " hit in the %s for no damage"});
    e.push_back({base + 27, "", "%s " + was + " hit for no damage"});
    e.push_back({base + 28, "", "%s " + was + " critically hit for no damage"});
    e.push_back({base + 33, "", "%s critically missed and took 1 point"});
    e.push_back({base + 34, "", "%s critically missed and took %d points"});
}

}  // namespace

// Entries come out group by group and not in numeric order: 7104, for example, stands before 6500.
// Each number has to stay unique across the literal lists and the computed ranges.
std::vector<MessageFixtureEntry> combat_message_entries() {
    Entries e = {
        {100, "", "You need %d action points."},
        {101, "", "Out of ammunition."},
        {102, "", "The target is out of range."},
        {103, "", "Someone here still wants to fight."},
        {104, "", "Something is in the way."},
        {105, "", "You cannot hold a weapon with both arms crippled."},
        {106, "", "You cannot hold a two-handed weapon with a crippled arm."},
        {107, "", "Your weapon is too heavy for you."},
        {108, "", " and "},
        {506, "", "You"},
        {556, "", "You"},
    };
    // Result phrases: 200 player (male), 250 player (female), 300 other
    // male, 400 other female; the killed lines are the phrases of bit 7.
    struct Speaker {
        // Number of the speaker's line for bit 0; the bit is added to it.
        int base;
        // Selects "were" in place of a leading "was".
        bool player;
        // Stands in for the "$" of a phrase.
        const char* possessive;
    };
    // The two player rows give identical wording under separate numbers, so 202 and 252 both read
    // "had your left leg crippled".
    const Speaker speakers[4] = {{200, true, "your"}, {250, true, "your"}, {300, false, "his"}, {400, false, "her"}};
    for (const Speaker& s : speakers) {
        for (int bit = 0; bit < 23; ++bit) {
            // Bits 8 and 9 have no phrase, so 208, 209 and their counterparts at the other bases
            // are left out. Each speaker gets 21 lines.
            if (kPhrases[bit] != nullptr) e.push_back({s.base + bit, "", phrase(bit, s.player, s.possessive)});
        }
    }
    add_lines(e, 500, "were");
    add_lines(e, 550, "were");
    add_lines(e, 600, "was");
    add_lines(e, 700, "was");
    // 515, 565, 615 and 715 are also the lines of a shot that struck
    // something other than a critter: "missed" reads right for both.

    // Location names: 1000 + critter alias x 10 + location. Alias 1 has no
    // eyes.
    const char* const kHuman[9] = {"head", "left arm", "right arm", "torso", "right leg",
                                   "left leg", "eyes", "groin", "body"};
    // Same location order as the human table, because both are read with one index. The null at
    // index 6 leaves 1016 unwritten, while 1006 is "eyes".
    const char* const kBeast[9] = {"head", "left claw", "right claw", "body", "right leg",
                                   "left leg", nullptr, "belly", "body"};
    for (int loc = 0; loc < 9; ++loc) {
        e.push_back({1000 + loc, "", kHuman[loc]});
        if (kBeast[loc] != nullptr) e.push_back({1010 + loc, "", kBeast[loc]});
    }

    // Critical texts (5000 is "no text": absent).
    const Entries criticals = {
        {5001, "", " and reels from the blow."},
        {5002, "", " and the blow slips past the helmet."},
        {5003, "", " and drops senseless."},
        {5005, "", " and sways, half-stunned."},
        {5006, "", " and is left seeing nothing."},
        {5007, "", " and the skull gives way."},
        {5021, "", " and falls, struck through the heart."},
        {5030, "", " and staggers, clutching the face."},
        {5031, "", " and sees no more."},
        {6000, "", " and blinks through the pain."},
        {6013, "", " and the eyes go dark."},
        {7103, "", " and loses the thread of the fight."},
        {7104, "", " and is thrown off balance."},
        {6500, "", " and your ears ring."},
        {6501, "", " and the blow finds a gap in your armour."},
        {6502, "", " and the world goes black."},
        {6503, "", " and knocks you off your feet."},
        {6504, "", " and your sight fails."},
        {6505, "", " and your skull gives way."},
        {6506, "", " and your arm goes numb."},
        {6507, "", " and your arm will not answer for a moment."},
        {6508, "", " and it hurts more than it should."},
        {6509, "", " and your arm hangs useless."},
        {6510, "", " through your armour, and the arm is ruined."},
        {6511, "", " through your armour, and the arm is ruined."},
        {6512, "", " and it hurts."},
        {6513, "", " and your heart stops."},
        {6514, "", " and your knee buckles."},
        {6515, "", " and your leg gives way."},
        {6516, "", " through your armour, and your leg is smashed."},
        {6517, "", " through your armour, and you fall senseless."},
        {6518, "", " and your eyes water."},
        {6519, "", " and the light goes."},
        {6520, "", " and you cannot see for a moment."},
        {6521, "", " and you cannot see at all."},
        {6522, "", " and that is the end of you."},
        {6523, "", " and you double over."},
        {6524, "", " and you fold to the ground."},
        {6525, "", " and you black out."},
        {6526, "", " and you black out at once."},
    };
    // These texts open with a space because they are worded as the tail of a sentence and carry on
    // from what stands before them.
    e.insert(e.end(), criticals.begin(), criticals.end());
    return e;
}

std::vector<unsigned char> combat_message_file() {
    const std::string text = message_file_text(combat_message_entries());
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The lambda is stored at registration and called when the archive is built, so the text is made
// only then.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\combat.msg", true, [] { return combat_message_file(); });
