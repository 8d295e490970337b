/*
 * Checks the character editor's rules by direct calls, with no dialog opened. The first group
 * feeds tables of inputs and expected results to functions that answer through return values, out
 * parameters or a small state struct, so those cases need no game data. The second group runs on a
 * fixture that makes a fresh critter the player through the global obj_dude, because saving,
 * loading and snapshots work on shared editor, skill, trait and stat state. That state has to be
 * set before the call under test and put back afterwards, or it would leak into the next test.
 */
#include "screens/editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "support/rules_world.h"
#include "world/object.h"

namespace {

// The points start from what is already unspent and gain 5 plus twice the intelligence, 2 for each
// rank of perk 18, and 5 more or less for the traits. With 10 points, intelligence 5 and two ranks
// that is 10 + 15 + 4 = 29. The cap of 99 applies to the total: 95 + 25 would be 120.
TEST(CharEditRules, LevelPointsAndPerkOffers) {
    struct Case {
        int points, intelligence, perk18;
        bool trait14, trait15;
        int expected;
    };
    const Case cases[] = {
        {0, 5, 0, false, false, 15},   // 5 + 2 x 5
        {0, 1, 0, false, false, 7},
        {10, 5, 2, false, false, 29},  // two ranks of perk 18: +4
        {0, 5, 0, true, false, 20},    // trait 14: +5
        {0, 5, 0, false, true, 10},    // trait 15: -5
        {0, 0, 0, false, true, 0},     // ... not below 0
        {95, 10, 0, false, false, 99}, // capped
        {99, 10, 3, true, false, 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(char_edit_level_points(c.points, c.intelligence, c.perk18, c.trait14, c.trait15),
                  c.expected)
            << c.points << " " << c.intelligence << " " << c.perk18;
    }
    // Every third level, every fourth with trait 14, never with 37 perks.
    EXPECT_TRUE(char_edit_level_gives_perk(3, 0, false));
    EXPECT_FALSE(char_edit_level_gives_perk(4, 0, false));
    EXPECT_TRUE(char_edit_level_gives_perk(4, 0, true));
    EXPECT_FALSE(char_edit_level_gives_perk(3, 0, true));
    // The limit counts perks already held: with 36 there is room for one more, with 37 the same
    // level gives nothing.
    EXPECT_TRUE(char_edit_level_gives_perk(6, 36, false));
    EXPECT_FALSE(char_edit_level_gives_perk(6, 37, false));
}

// Covers the places where a group needs its inner zeros, as in 100,010, and where the first group
// has one, two or three digits. A negative value gives an empty string.
TEST(CharEditRules, ThousandsFormatter) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},         {7, "7"},           {999, "999"},
        {1000, "1,000"},  {1234567, "1,234,567"}, {1000000, "1,000,000"},
        {12345678, "12,345,678"}, {100010, "100,010"}, {-5, ""},
    };
    for (const auto& [value, text] : cases) {
        char buffer[32];
        EXPECT_STREQ(CharEditFormatThousands(value, buffer), text) << value;
    }
}

TEST(CharEditRules, ReplaceExtCutsAtTheFirstDotAndNeverOverflows) {
    char buffer[32];
    EXPECT_STREQ(CharEditReplaceExt(buffer, sizeof buffer, "CELLAR.MAP", "sav"), "CELLAR.sav");
    EXPECT_STREQ(CharEditReplaceExt(buffer, sizeof buffer, "two.dots.map", "gam"), "two.gam");
    EXPECT_STREQ(CharEditReplaceExt(buffer, sizeof buffer, "nodot", "sav"), "nodot.sav");
    // A small destination: the name is cut so that ".sav" and the end fit.
    char small[9];
    // Filling with a non-zero byte makes a missing terminator show up in the string comparison.
    // Nine bytes leave four for the name, since ".sav" and the terminator take five, so LONGNAME
    // becomes LONG.
    std::memset(small, 'x', sizeof small);
    EXPECT_STREQ(CharEditReplaceExt(small, sizeof small, "LONGNAME.MAP", "sav"), "LONG.sav");
    char tiny[4] = {'x', 'x', 'x', 'x'};
    // Four bytes cannot hold ".sav" and its terminator, so the result is an empty string rather
    // than a cut extension.
    EXPECT_STREQ(CharEditReplaceExt(tiny, sizeof tiny, "A.MAP", "sav"), "");
    // The name may be the destination.
    char same[16] = "BASE.MAP";
    EXPECT_STREQ(CharEditReplaceExt(same, sizeof same, same, "sav"), "BASE.sav");
}

TEST(CharEditRules, NameCharacters) {
    for (char c : std::string("azAZ09#@!$`'~^&()-_=[]{}")) EXPECT_TRUE(CharEditIsNameChar(c)) << c;
    for (char c : std::string(" .,;:/\\\"*?<>|+%")) EXPECT_FALSE(CharEditIsNameChar(c)) << c;
    EXPECT_FALSE(CharEditIsNameChar(0));
    // The parameter takes values wider than a character, and one beyond the byte range must be
    // refused.
    EXPECT_FALSE(CharEditIsNameChar(300));
}

// One refusal is reported at a time, the lowest number first. The row with 1, 2, a stat of 11 and
// the name None breaks all four rules and yields 1; clearing the causes one by one uncovers 2, 3
// and then 4. The name is compared without regard to case.
TEST(CharEditRules, DoneRefusalsInOrder) {
    const int fine[7] = {5, 5, 5, 5, 5, 5, 5};
    const int high[7] = {5, 5, 11, 5, 5, 5, 5};
    EXPECT_EQ(char_edit_done_check(0, 0, fine, "Ayla"), 0);
    EXPECT_EQ(char_edit_done_check(1, 2, high, "None"), 1);
    EXPECT_EQ(char_edit_done_check(0, 2, high, "None"), 2);
    EXPECT_EQ(char_edit_done_check(0, 0, high, "None"), 3);
    EXPECT_EQ(char_edit_done_check(0, 0, fine, "NONE"), 4);
    EXPECT_EQ(char_edit_done_check(0, 0, fine, "none"), 4);
}

// Selections are numbers in one shared range, split into groups such as 0 to 6, 43 to 50, 51 to 60
// and 61 to 78. A click maps an area code and position to a number, Tab jumps to the start of
// another group, and the arrows wrap inside the group.
TEST(CharEditRules, SelectionByAreaTabAndArrows) {
    struct Area {
        int code, x, y;
        bool creating;
        int expected;
    };
    constexpr int h = 10;
    const Area areas[] = {
        {525, 50, 37, true, 0},    {525, 50, 32, true, 0},    {525, 50, 64, true, 0},
        {525, 50, 66, true, 1},    {525, 50, 257, true, 6},   {525, 50, 300, true, 3},  // none: kept
        {526, 40, 300, true, 7},   {526, 40, 291, false, 8},  {526, 40, 305, false, 9},
        {527, 40, 364, false, 10}, {527, 40, 386, false, 12}, {528, 200, 41, true, 43},
        {528, 200, 70, true, 45},  {529, 200, 175, true, 51}, {529, 200, 300, true, 60},
        {530, 400, 10, true, 80},  {531, 400, 27, true, 61},  {531, 400, 222, true, 78},
        {532, 400, 230, true, 79}, {533, 60, 330, true, 81},  {534, 60, 353, true, 82},
        {534, 200, 353, true, 90}, {534, 60, 367, true, 83},  {534, 60, 500, true, 89},
    };
    for (const Area& a : areas) {
        // The starting value -1 lies outside the valid lines, so the check for area 531 proves the
        // cursor was written. The 3 passed in is the current selection, which comes back when the
        // click hits no entry, as at y 300 in area 525.
        int cursor = -1;
        EXPECT_EQ(char_edit_area_selection(a.code, a.x, a.y, a.creating, h, 3, &cursor), a.expected)
            << a.code << " at " << a.x << "," << a.y;
        if (a.code == 531) {
            EXPECT_EQ(cursor, a.expected - 61);
        }
    }

    struct Tab {
        int from;
        bool creating;
        int folder, expected, folder_after;
    };
    const Tab tabs[] = {
        {3, false, 0, 7, 0},   {3, true, 0, 82, 0},   {8, false, 2, 10, 0}, {8, true, 0, 82, 0},
        {12, false, 0, 10, 1}, {10, false, 1, 10, 2}, {15, false, 2, 43, 2}, {45, true, 0, 51, 0},
        {55, true, 0, 61, 0},  {70, true, 0, 0, 0},   {81, true, 0, 0, 0},  {90, true, 0, 43, 0},
    };
    for (const Tab& t : tabs) {
        // The folder is both read and changed, so each case works on its own copy. Outside
        // creation, Tab from 12 steps folder 0 to 1 and stays at 10; from 15 with folder 2 it
        // leaves for 43 and the folder remains 2.
        int folder = t.folder;
        EXPECT_EQ(char_edit_tab_selection(t.from, t.creating, &folder), t.expected) << t.from;
        EXPECT_EQ(folder, t.folder_after) << t.from;
    }

    const int steps[][3] = {{0, -1, 6}, {6, 1, 0},   {7, -1, 9},   {43, -1, 50}, {50, 1, 43},
                            {51, -1, 60}, {78, 1, 61}, {61, -1, 78}, {97, 1, 82},  {80, 1, 81}};
    // Stepping past either end of a group wraps: 6 down goes to 0, 43 up to 50, and 97 down to 82.
    for (const auto& s : steps) EXPECT_EQ(char_edit_step_selection(s[0], s[1]), s[2]) << s[0];
}

TEST(CharEditRules, HoldToRepeatOnPasses) {
    CharEditRepeat repeat;
    uint32_t wait = 0;
    std::vector<int> acting;
    std::vector<uint32_t> waits;
    for (int pass = 1; pass <= 24; ++pass) {
        if (char_edit_repeat_pass(&repeat, 19.2, &wait)) acting.push_back(pass);
        waits.push_back(wait);
    }
    EXPECT_EQ(acting, (std::vector<int> {1, 20, 21, 22, 23, 24}));
    // The list counts from 0, so this is pass 2. Idle passes wait 1000 / 24 = 41 ms, the same as
    // at full speed; pass 20 waits 1000 / 5 = 200.
    EXPECT_EQ(waits[1], 41u);
    EXPECT_EQ(waits[19], 200u);  // rate 5
    EXPECT_EQ(waits[20], 166u);  // rate 6
    // The rate stops at 24.
    for (int pass = 0; pass < 40; ++pass) char_edit_repeat_pass(&repeat, 19.2, &wait);
    EXPECT_EQ(repeat.rate, 24);
    EXPECT_EQ(wait, 41u);
    // The shorter threshold: passes 2..14 idle.
    CharEditRepeat age;
    std::vector<int> age_acting;
    for (int pass = 1; pass <= 16; ++pass) {
        if (char_edit_repeat_pass(&age, 14.4, &wait)) age_acting.push_back(pass);
    }
    EXPECT_EQ(age_acting, (std::vector<int> {1, 15, 16}));
}

// Each result is the digit times 14, so 42 gives 4 x 14 = 56 and 2 x 14 = 28. The digits come from
// the first value, not the second, as 42 with 40 shows. A second value above 99 shows 99 whatever
// the first is, and -1 shows 00.
TEST(CharEditRules, CounterGlyphs) {
    const int cases[][4] = {{5, 5, 0, 70}, {99, 99, 126, 126}, {100, 100, 126, 126},
                            {7, 120, 126, 126}, {-1, -1, 0, 0}, {42, 40, 56, 28}};
    for (const auto& c : cases) {
        // No case expects -5, so an output left unwritten fails the comparison.
        int tens = -5;
        int ones = -5;
        char_edit_counter_glyphs(c[0], c[1], &tens, &ones);
        EXPECT_EQ(tens, c[2]) << c[0];
        EXPECT_EQ(ones, c[3]) << c[0];
    }
}

// The chosen entry is top + cursor, and the window shows 11 lines, so 30 entries scroll to a top
// of 19 at most. Two presses of 337 aim at entry 22: top stops at 19 and the cursor takes the
// remaining 3. When the list fits, 336 moves the cursor; when it is longer, the same key scrolls
// the top first. An empty list stays at 0, 0.
TEST(CharEditRules, ChooserKeysWithFewAndManyEntries) {
    struct Case {
        int count;
        std::vector<int> keys;
        int top, cursor;
    };
    const Case cases[] = {
        {5, {336, 336}, 0, 2},       {5, {335}, 0, 4},           {5, {335, 336}, 0, 4},
        {5, {328}, 0, 0},            {5, {337}, 0, 4},           {30, {336}, 1, 0},
        {30, {335}, 19, 10},         {30, {335, 328}, 18, 10},   {30, {337, 337}, 19, 3},
        {30, {335, 329}, 8, 10},     {30, {335, 327}, 0, 0},     {30, {335, 336}, 19, 10},
        {0, {336, 335, 328}, 0, 0},
    };
    for (const Case& c : cases) {
        CharEditChooserState state;
        for (int key : c.keys) char_edit_chooser_key(&state, key, c.count);
        EXPECT_EQ(state.top, c.top) << c.count << " " << c.keys.size();
        EXPECT_EQ(state.cursor, c.cursor) << c.count << " " << c.keys.size();
    }
}

// Tests both sides of each boundary. The message changes between -31 and -30, -16 and -15, -1 and
// 0, 0 and 14, 14 and 15, and 29 and 30; neighbouring messages can share a picture, so both
// outputs are checked.
TEST(CharEditRules, ReputationBoundaries) {
    const int cases[][3] = {{-31, 2006, 150}, {-30, 2005, 153}, {-16, 2005, 153},
                            {-15, 2004, 153}, {-1, 2004, 153},  {0, 2003, 141},
                            {14, 2002, 137},  {15, 2001, 137},  {29, 2001, 137},
                            {30, 2000, 135}};
    for (const auto& c : cases) {
        int message = 0;
        int picture = 0;
        char_edit_reputation(c[0], &message, &picture);
        EXPECT_EQ(message, c[1]) << c[0];
        EXPECT_EQ(picture, c[2]) << c[0];
    }
}

// ---------------------------------------------------------------- with the rules

// The fields in which two snapshots differ ("" when equal).
std::string snapshot_diff(const CharEditSnapshot& a, const CharEditSnapshot& b) {
    std::string out;
    // The stat block is compared as plain 32-bit words, so a difference is reported by its word
    // index. This relies on the block being at least kCritterProtoDataWords words long.
    const int32_t* wa = reinterpret_cast<const int32_t*>(&a.block);
    const int32_t* wb = reinterpret_cast<const int32_t*>(&b.block);
    for (int n = 0; n < kCritterProtoDataWords; ++n) {
        if (wa[n] != wb[n]) out += " block[" + std::to_string(n) + "]";
    }
    if (a.hit_points != b.hit_points) out += " hit points";
    if (std::strcmp(a.name, b.name) != 0) out += " name";
    if (a.last_level != b.last_level) out += " last level";
    for (int p = 0; p < kPerkCount; ++p) {
        if (a.perks[p] != b.perks[p]) out += " perk " + std::to_string(p);
    }
    if (a.perk_pending != b.perk_pending) out += " pending";
    if (a.unspent_skill_points != b.unspent_skill_points) out += " points";
    for (int n = 0; n < 4; ++n) {
        if (a.tags[n] != b.tags[n]) out += " tag " + std::to_string(n);
    }
    for (int n = 0; n < 2; ++n) {
        if (a.traits[n] != b.traits[n]) out += " trait " + std::to_string(n);
    }
    for (int n = 0; n < 18; ++n) {
        if (a.skills[n] != b.skills[n]) out += " skill " + std::to_string(n);
    }
    return out;
}

// Gives each test its own rules world and a new critter as the player. The previous obj_dude is
// kept in SetUp and put back in TearDown, which runs before the world member is destroyed. Traits
// and tags are cleared there too, since they are set through global calls and would otherwise
// reach later tests.
class CharEditState : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        CharEditInit();
        saved_dude_ = obj_dude;
        obj_dude = w.critter();
        ASSERT_NE(obj_dude, nullptr);
        critter_set_pc_name("Ayla");
    }
    void TearDown() override {
        trait_set_pair(-1, -1);
        const int none[4] = {-1, -1, -1, -1};
        skill_set_tags(none, 4);
        obj_dude = saved_dude_;
        CharEditInit();
    }
    RulesWorld w;
    Object* saved_dude_ = nullptr;
};

TEST_F(CharEditState, SaveSectionBytesAndARefusedLevel) {
    char_edit_last_level = 7;
    char_edit_perk_pending = 1;
    const std::string path = w.world().folder().at("editor.sav");
    File* out = db_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(CharEditSave(out), 0);
    db_close(out);
    // The section is five bytes: the level as four bytes, highest first, then one byte for the
    // perk owed.
    EXPECT_EQ(w.world().folder().read("editor.sav"),
              (std::vector<unsigned char> {0, 0, 0, 7, 1}));

    CharEditInit();
    File* in = db_open(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(CharEditLoad(in), 0);
    db_close(in);
    EXPECT_EQ(char_edit_last_level, 7);
    EXPECT_EQ(char_edit_perk_pending, 1);

    // Levels outside 1..99 and a short section are refused and change nothing.
    for (const std::vector<unsigned char>& bytes :
         {std::vector<unsigned char> {0x7F, 0xFF, 0xFF, 0xFF, 0},
          std::vector<unsigned char> {0, 0, 0, 0, 0}, std::vector<unsigned char> {0, 0, 0, 100, 0},
          std::vector<unsigned char> {0, 0, 0, 3}}) {
        // Each round overwrites the same file. The levels tried are 2147483647, 0 and 100; the
        // last section holds a valid level 3 but lacks the fifth byte, so the level may be stored
        // only after the whole section has been read.
        w.world().folder().write("editor.sav", bytes);
        File* bad = db_open(path.c_str(), "rb");
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(CharEditLoad(bad), -1);
        db_close(bad);
        EXPECT_EQ(char_edit_last_level, 7);
        EXPECT_EQ(char_edit_perk_pending, 1);
    }
}

TEST_F(CharEditState, RestoringTheSnapshotUndoesAVisitExactly) {
    const int tags[4] = {3, 7, 11, -1};
    skill_set_tags(tags, 4);
    trait_set_pair(2, -1);
    stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 10);
    char_edit_last_level = 2;
    // Must come before the entry snapshot, so that the snapshot holds up-to-date derived stats to
    // compare with after the restore.
    stat_derive_secondary(obj_dude);  // the game keeps them current
    const CharEditSnapshot entry = char_edit_take_snapshot();

    // A visit: skill points spent, a perk with stat effects, traits, age, sex,
    // name, tags, counters and hit points changed.
    ASSERT_EQ(skill_rank_inc(obj_dude, 3), 0);
    ASSERT_EQ(skill_rank_inc(obj_dude, 5), 0);
    constexpr int kMeleePerk = 2;  // melee damage +2
    // Read before the perk is added, so the test checks the change of 2 and does not depend on the
    // critter's own value.
    const int melee = stat_value(obj_dude, STAT_MELEE_DAMAGE);
    ASSERT_EQ(perk_add_force(obj_dude, kMeleePerk), 0);
    ASSERT_EQ(stat_value(obj_dude, STAT_MELEE_DAMAGE), melee + 2);
    trait_set_pair(5, 9);
    stat_base_assign(obj_dude, STAT_AGE, 31);
    stat_base_assign(obj_dude, STAT_GENDER, 1);
    stat_base_inc(obj_dude, STAT_STRENGTH);
    critter_set_pc_name("Changed");
    const int other[4] = {1, 2, 3, 4};
    skill_set_tags(other, 4);
    char_edit_last_level = 3;
    char_edit_perk_pending = 1;
    critter_hp_change(obj_dude, -3);
    // Shows that the visit really changed something; without this the equality after the restore
    // would prove little.
    EXPECT_FALSE(char_edit_take_snapshot() == entry);

    char_edit_restore_snapshot(entry);
    // Compared by field first, so a failure names what was not restored. The operator is then
    // checked separately, in case it covers something the list of fields does not.
    EXPECT_EQ(snapshot_diff(char_edit_take_snapshot(), entry), "");
    EXPECT_TRUE(char_edit_take_snapshot() == entry);
    EXPECT_EQ(stat_value(obj_dude, STAT_AGE), entry.block.base_stats[STAT_AGE] +
                                                  entry.block.bonus_stats[STAT_AGE]);
    EXPECT_STREQ(critter_get_pc_name(), "Ayla");
    EXPECT_EQ(perk_get_rank(obj_dude, kMeleePerk), 0);
    // Removing the perk's rank is not enough: its +2 on the stat must be gone as well.
    EXPECT_EQ(stat_value(obj_dude, STAT_MELEE_DAMAGE), melee);
}

}  // namespace
