// Art lists, art ids and their file names, and frame files through the art cache.
#include "world/art.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/cache.h"
#include "support/debug_capture.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "writers/art_sample.h"
#include "writers/art_writer.h"
#include "writers/map_writer.h"
#include "writers/proto_writer.h"
#include "writers/sample_data.h"

namespace {

// Copies the characters without a closing zero, so a list file holds just its lines.
std::vector<unsigned char> text(const std::string& s) {
    return {s.begin(), s.end()};
}

// A frame file of one w x h frame of a single colour.
std::vector<unsigned char> plain_frame(int w, int h, int colour) {
    // One direction is enough, as the other five are served by the same frame. The colour then
    // tells a test which file its pixels came from.
    ArtFileLayout layout;
    layout.directions = {{art_make_frame(w, h, [colour](int, int) { return colour; })}};
    return art_write_frame_file(layout);
}

// Runs the art code on a temporary folder. SetUp writes the lists, a test adds the frame files it
// needs, and start() then opens the file layer and the art. Files that must be there at the first
// look have to be written before it.
class ArtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings must exist before start() stores the language and the cache size in them.
        ASSERT_TRUE(config_init(&game_config));
        write_lists();
    }

    void TearDown() override {
        // Undoes the setup in reverse, art first, since it reads through the file layer. This also
        // runs after tests that have already closed both or whose art_init failed.
        art_exit();
        db_exit();
        config_exit(&game_config);
    }

    // Loose art under the folder "data", used as the only search path element.
    void write(const std::string& path, const std::vector<unsigned char>& bytes) {
        std::string native = "data/" + path;
        // Tests spell paths with backslashes as the game's ids do; "art\tiles\a.frm" is written to
        // data/art/tiles/a.frm.
        for (char& c : native) {
            if (c == '\\') c = '/';
        }
        folder_.write(native, bytes);
    }

    void write_lists() {
        // These seven types need a list but no special lines. Together with the four below they
        // make the eleven types; art_init fails if one list is missing.
        const char* empty[] = {"items", "scenery",  "walls",   "misc",
                               "inven", "backgrnd", "skilldex"};
        for (const char* type : empty) {
            write(std::string("art\\") + type + "\\" + type + ".lst", text("reserved.frm\r\n"));
        }
        // The position of a line is the index used in ids, so new lines belong at the end. The
        // lines cover both numbers, no comma at all, one number, a comment between name and comma,
        // and a name in capitals.
        write("art\\critters\\critters.lst",
              text("hmwarr,0,1\r\nhfprim,1,1\r\nrobot\r\nmutant,7\r\nrat ; a comment,2,0\r\n"
                   "HMJMPS,2,1\r\n"));
        // The three numbers are fidget counts for three moods; "xyz" is one number short on
        // purpose.
        write("art\\heads\\heads.lst", text("abc,4,5,6\r\nxyz,1,2\r\n"));
        // Tests use index 2 for floor01, 3 for noframes and 4 for broken. Index 5 has 13 letters
        // before its extension, one more than a name keeps.
        write("art\\tiles\\tiles.lst",
              text("reserved.frm\r\ngrid000.frm\r\nfloor01.frm\r\nnoframes.frm\r\nbroken.frm\r\n"
                   "averylongname.frm\r\n"));
        write("art\\intrface\\intrface.lst", text("reserved.frm\r\npanel01.frm\r\n"));
    }

    // The order matters: the settings come before art_init, and the working folder comes before
    // db_init because "data" is a relative path. Without a language the setting is left as
    // config_init made it.
    void start(const char* language = nullptr, int cache_megabytes = 1) {
        if (language) config_set_string(&game_config, "system", "language", language);
        config_set_int(&game_config, "system", "art_cache_size", cache_megabytes);
        cwd_ = std::make_unique<ScopedCwd>(folder_.path());
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
        ASSERT_EQ(art_init(), 0);
    }

    TempFolder folder_;
    // Declared after folder_ and so destroyed before it, while the folder it was made for still
    // exists.
    std::unique_ptr<ScopedCwd> cwd_;
};

// Packs an id by hand, apart from art_fid_make, so that it can serve as the expected value. The
// index takes the low 12 bits, the weapon starts at bit 12, the animation at 16, the type at 24
// and the direction field at 28: type 1, animation 20 and direction field 3 give 0x31140000.
// Nothing is masked, so a value too large for its field spills into the next one.
Fid fid(int type, int index, int animation = 0, int weapon = 0, int direction_field = 0) {
    // The unsigned cast keeps a direction field of 8 or more from shifting into a sign bit.
    return static_cast<Fid>((static_cast<uint32_t>(direction_field) << 28) |
                            (static_cast<uint32_t>(type) << 24) |
                            (static_cast<uint32_t>(animation) << 16) |
                            (static_cast<uint32_t>(weapon) << 12) | static_cast<uint32_t>(index));
}

TEST_F(ArtTest, ListsAndTheirTables) {
    start();
    const char* names[] = {"items",    "critters", "scenery", "walls",    "tiles",   "misc",
                           "intrface", "inven",    "heads",   "backgrnd", "skilldex"};
    for (int type = 0; type < kArtTypeCount; ++type) EXPECT_STREQ(art_type_name(type), names[type]);
    EXPECT_EQ(art_type_name(11), nullptr);
    EXPECT_EQ(art_type_name(-1), nullptr);

    char name[kArtNameSize];
    ASSERT_EQ(art_list_entry_name(kArtCritters, 4, name), 0);
    EXPECT_STREQ(name, "rat");
    ASSERT_EQ(art_list_entry_name(kArtTiles, 5, name), 0);
    EXPECT_STREQ(name, "averylongnam");  // cut to 12 characters
    // The critter list has six lines, so 6 is the first index past its end.
    EXPECT_EQ(art_list_entry_name(kArtCritters, 6, name), -1);
    EXPECT_EQ(art_list_entry_name(kArtCritters, -1, name), -1);
    EXPECT_EQ(art_list_entry_name(12, 0, name), -1);

    // Body table by outfit and sex; a name not in the list gives 0.
    EXPECT_EQ(art_body_table[0][0], 0);
    // 1 and 5 are the list positions of hfprim and HMJMPS; capitals do not keep a name from being
    // found. As 0 is also the position of hmwarr, a 0 in the table does not tell a missing name
    // from the first line.
    EXPECT_EQ(art_body_table[0][1], 1);
    EXPECT_EQ(art_body_table[1][0], 5);
    EXPECT_EQ(art_body_table[1][1], 0);
    EXPECT_EQ(art_player_body, 0);

    // Aliases and run flags; "robot" has no comma: the player's body, runs.
    const int aliases[] = {0, 1, 0, 7, 2, 2};
    // "mutant,7" gives no second number and so does not run. Its alias 7 is kept as written,
    // though no such line exists.
    const int runs[] = {1, 1, 1, 0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(art_critter_alias(i), aliases[i]) << i;
        // The animation 3 in the id must make no difference: the flag depends on the index.
        EXPECT_EQ(art_critter_run_flag(fid(kArtCritters, i, 3)), runs[i]) << i;
    }
    EXPECT_EQ(art_critter_alias(6), -1);
    // An index past the list and an id of another type both count as not running.
    EXPECT_EQ(art_critter_run_flag(fid(kArtCritters, 6)), 0);
    EXPECT_EQ(art_critter_run_flag(fid(kArtItems, 0)), 0);

    // Head fidgets by mood; "xyz" has two commas only.
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 0, 1)), 4);
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 0, 4)), 5);
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 0, 7)), 6);
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 0, 2)), 0);
    // With a number missing the whole line counts as 0, even for the mood whose number is there.
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 1, 1)), 0);
    // Index 2 is past the two heads, and a critter id has no fidgets at all.
    EXPECT_EQ(art_head_fidget_count(fid(kArtHeads, 2, 1)), 0);
    EXPECT_EQ(art_head_fidget_count(fid(kArtCritters, 0, 1)), 0);
}

// No frame file is written here, so the paths come from the lists and the id alone. A path says
// nothing about whether its file exists.
TEST_F(ArtTest, PathsForIds) {
    start();
    struct Case {
        Fid id;
        const char* path;  // nullptr: no file
    };
    // A critter's path is its list name, the two animation letters and an extension: hmwarr with
    // animation 1 and weapon 3 gives hmwarrfb.frm. Direction field 0 means .frm, and field 3 means
    // .fr2, one less than the field. The rat's alias is 2, so animations 29 and 64 use robot's
    // name while 28 keeps its own. For head animation 4 the weapon field 2 becomes the digit in
    // "nf2".
    const Case cases[] = {
        {fid(kArtTiles, 2), "art\\tiles\\floor01.frm"},
        {fid(kArtInterface, 1), "art\\intrface\\panel01.frm"},
        {fid(kArtCritters, 4, 0, 0), "art\\critters\\rataa.frm"},
        {fid(kArtCritters, 0, 1, 3), "art\\critters\\hmwarrfb.frm"},
        {fid(kArtCritters, 0, 13, 0), "art\\critters\\hmwarran.frm"},
        {fid(kArtCritters, 0, 18, 4), "art\\critters\\hmwarrgm.frm"},
        {fid(kArtCritters, 0, 20, 0, 3), "art\\critters\\hmwarrba.fr2"},
        {fid(kArtCritters, 0, 40, 2), "art\\critters\\hmwarree.frm"},
        {fid(kArtCritters, 0, 38, 0), nullptr},
        {fid(kArtCritters, 0, 0, 11), nullptr},
        // Animations drawn with the alias critter's art.
        {fid(kArtCritters, 3, 27), nullptr},  // alias 7 lies past the list
        {fid(kArtCritters, 4, 29), "art\\critters\\robotbj.frm"},
        {fid(kArtCritters, 4, 64), "art\\critters\\robotna.frm"},
        {fid(kArtCritters, 4, 28), "art\\critters\\ratbi.frm"},
        {fid(kArtHeads, 0, 4, 2), "art\\heads\\abcnf2.frm"},
        {fid(kArtHeads, 0, 0), "art\\heads\\abcgv.frm"},
        {fid(kArtHeads, 1, 11), "art\\heads\\xyzbp.frm"},
        {fid(kArtHeads, 0, 12), nullptr},
        {fid(kArtTiles, 6), nullptr},
        {fid(11, 0), nullptr},
    };
    for (const Case& c : cases) {
        const char* path = art_path_for_fid(c.id);
        if (c.path == nullptr) {
            // Printed in hex, the type, animation, weapon and index can be read off the digits.
            EXPECT_EQ(path, nullptr) << std::hex << c.id;
        } else {
            ASSERT_NE(path, nullptr) << std::hex << c.id;
            EXPECT_STREQ(path, c.path) << std::hex << c.id;
        }
    }
}

TEST_F(ArtTest, IdPackingAndOneDirectionCritterFiles) {
    // These two files decide what art_fid_make answers below, so they are in place before start().
    // "ba" belongs to animation 20 and "bb" to animation 21.
    write("art\\critters\\hmwarrba.fr2", plain_frame(2, 2, 5));
    write("art\\critters\\hfprimbb.fr0", plain_frame(2, 2, 5));
    start();
    struct Case {
        int type, index, animation, weapon, direction_field;
        Fid expected;
    };
    // Oversized fields are cut to their width: 0x1FFF becomes 0xFFF, 0x1FF becomes 0xFF and 0x1F
    // becomes 0xF. A direction field is kept if its own file exists; otherwise it turns into 1 if
    // there is a .fr0, or else into 0. So field 4 gives 1 for hfprim and 0 for hmwarr.
    const Case cases[] = {
        {kArtTiles, 2, 0, 0, 0, fid(kArtTiles, 2)},
        {kArtTiles, 0x1FFF, 0x1FF, 0x1F, 0, fid(kArtTiles, 0xFFF, 0xFF, 0xF)},
        {kArtCritters, 0, 3, 4, 2, fid(kArtCritters, 0, 3, 4)},  // not a one-direction animation
        {kArtCritters, 0, 20, 0, 3, fid(kArtCritters, 0, 20, 0, 3)},  // .fr2 exists
        {kArtCritters, 0, 20, 0, 4, fid(kArtCritters, 0, 20)},        // no .fr3, no .fr0
        {kArtCritters, 1, 21, 0, 4, fid(kArtCritters, 1, 21, 0, 1)},  // falls back to .fr0
        {kArtCritters, 1, 21, 0, 1, fid(kArtCritters, 1, 21, 0, 1)},
        {kArtCritters, 0, 33, 0, 3, fid(kArtCritters, 0, 33)},  // 33 is never split
        {kArtHeads, 0, 4, 2, 0, fid(kArtHeads, 0, 4, 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(art_fid_make(c.type, c.index, c.animation, c.weapon, c.direction_field),
                  c.expected)
            << c.type << "/" << c.index << "/" << c.animation;
    }
    // The ids are packed by hand, so the direction field stays as given: 3 asks for the .fr2
    // written above and 4 for a .fr3 that is not there.
    EXPECT_TRUE(art_exists(fid(kArtCritters, 0, 20, 0, 3)));
    EXPECT_TRUE(art_file_exists_for_fid(fid(kArtCritters, 0, 20, 0, 3)));
    EXPECT_FALSE(art_exists(fid(kArtCritters, 0, 20, 0, 4)));
    // The tile list ends at index 5, so there is not even a name to look for.
    EXPECT_FALSE(art_exists(fid(kArtTiles, 9)));
}

TEST_F(ArtTest, LocksAndAccessors) {
    // The names match the ids used below: tiles 2 and 3, and critter 0 with animation and weapon
    // 0, whose letters are "aa".
    write("art\\tiles\\floor01.frm", art_sample_floor());
    write("art\\tiles\\noframes.frm", art_write_frame_file(ArtFileLayout{}));
    write("art\\critters\\hmwarraa.frm", art_sample_critter());
    start();

    CacheEntry* handle = nullptr;
    // A successful lock fills the handle and has to be given back with art_unlock_handle.
    ArtFile* art = art_lock_fid(fid(kArtCritters, 0), &handle);
    ASSERT_NE(art, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(art_get_frame_count(art), 2);
    EXPECT_EQ(art_get_fps(art), 10);
    EXPECT_EQ(art_get_action_frame(art), 1);
    for (int d = 0; d < 6; ++d) {
        int w = 0, h = 0, dx = 0, dy = 0;
        EXPECT_EQ(art_get_frame_size(art, 1, d, &w, &h), 0);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 40);
        EXPECT_EQ(art_get_frame_delta(art, 1, d, &dx, &dy), 0);
        EXPECT_EQ(dx, 1);
    }
    // From here on art must not be used: without a lock the cache may drop the frame file.
    art_unlock_handle(handle);

    int w = 0, h = 0;
    const unsigned char* pixels = art_lock_first_frame(fid(kArtTiles, 2), &handle, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 36);
    EXPECT_EQ(pixels[0], 0);             // corner outside the rhombus
    // Row 18 and column 40 of a picture 80 wide and 36 high, at position 1480.
    EXPECT_NE(pixels[18 * 80 + 40], 0);  // centre
    art_unlock_handle(handle);

    // Frame 1 and direction 5 are the last of both; 2 and 6 below are the first out of range.
    pixels = art_lock_frame_pixels(fid(kArtCritters, 0), 1, 5, &handle);
    ASSERT_NE(pixels, nullptr);
    art_unlock_handle(handle);
    // A frame out of range holds no lock.
    EXPECT_EQ(art_lock_frame_pixels(fid(kArtCritters, 0), 2, 0, &handle), nullptr);
    // The handle still held the value of the lock just released, so null shows that the failed
    // call reset it and leaves nothing to unlock.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(art_lock_frame_pixels(fid(kArtCritters, 0), 0, 6, &handle), nullptr);

    // A file without frames.
    w = 7;
    // The file itself loads, but there is no frame 0 to give. The width then turns from 7 into -1,
    // unlike art_get_frame_size, which gives 0.
    EXPECT_EQ(art_lock_first_frame(fid(kArtTiles, 3), &handle, &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(handle, nullptr);

    // Missing files and ids.
    EXPECT_EQ(art_lock_fid(fid(kArtTiles, 1), &handle), nullptr);
    EXPECT_EQ(art_lock_fid(fid(kArtTiles, 40), &handle), nullptr);
    // The file exists, but without a place for the handle the caller could not unlock it, so no
    // art is given.
    EXPECT_EQ(art_lock_fid(fid(kArtTiles, 2), nullptr), nullptr);
}

TEST_F(ArtTest, DrawScaledToFit) {
    write("art\\intrface\\panel01.frm", art_sample_interface());  // 100 x 60
    start();
    const Fid panel = fid(kArtInterface, 1);
    struct Case {
        int width, height;
        int x0, y0, x1, y1;  // the area drawn
    };
    // The corners are inclusive. At 200 x 100 the margins are (200 - 100) / 2 = 50 and (100 - 60)
    // / 2 = 20. At 50 x 50 the height becomes 50 * 60 / 100 = 30, which leaves 10 rows above. At
    // 120 x 30 the width becomes 30 * 100 / 60 = 50, which leaves 35 columns on the left.
    const Case cases[] = {
        {200, 100, 50, 20, 149, 79},  // fits: centred, unscaled
        {100, 60, 0, 0, 99, 59},      // fits exactly
        {50, 50, 0, 10, 49, 39},      // wider than high: full width, 30 rows
        {120, 30, 35, 0, 84, 29},     // too high: full height, 50 columns
    };
    for (const Case& c : cases) {
        // 0xAA marks a pixel as untouched, so the sample picture must not contain that colour.
        std::vector<unsigned char> buffer(static_cast<size_t>(c.width) * c.height, 0xAA);
        art_draw_scaled_to_fit(panel, buffer.data(), c.width, c.height, c.width);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                // Compares both ways: a gap inside the area fails just as a pixel drawn outside it
                // does.
                ASSERT_EQ(buffer[static_cast<size_t>(y) * c.width + x] != 0xAA, inside)
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
    // Nothing is drawn for a missing file or an empty area.
    std::vector<unsigned char> buffer(16, 0xAA);
    art_draw_scaled_to_fit(fid(kArtInterface, 0), buffer.data(), 4, 4, 4);  // no file
    art_draw_scaled_to_fit(panel, buffer.data(), 0, 4, 4);
    EXPECT_EQ(buffer, std::vector<unsigned char>(16, 0xAA));
}

TEST_F(ArtTest, MalformedFrameFileIsNotLoaded) {
    std::vector<unsigned char> bytes = art_sample_floor();
    // The count is big-endian and starts 4 bytes into the frame, so this is its second-highest
    // byte. The 80 x 36 floor has 2880 pixels; the count becomes 8325952 and no longer matches the
    // size.
    bytes[kArtFileHeaderSize + 5] = 0x7F;  // pixel count of the first frame
    write("art\\tiles\\broken.frm", bytes);
    start();
    DebugCapture capture;
    CacheEntry* handle = nullptr;
    EXPECT_EQ(art_lock_fid(fid(kArtTiles, 4), &handle), nullptr);
    EXPECT_EQ(handle, nullptr);
    // The message must name the file, so that a broken one can be found from the debug output.
    EXPECT_TRUE(capture.contains("broken.frm")) << capture.text();
}

TEST_F(ArtTest, CacheKeepsLockedFramesThroughAPurge) {
    write("art\\tiles\\floor01.frm", plain_frame(4, 4, 1));
    write("art\\intrface\\panel01.frm", plain_frame(4, 4, 1));
    start();
    // Two locks, one held across the purge and one given back before it, show which entries a
    // purge may drop.
    CacheEntry* kept = nullptr;
    CacheEntry* dropped = nullptr;
    ASSERT_NE(art_lock_fid(fid(kArtTiles, 2), &kept), nullptr);
    ASSERT_NE(art_lock_fid(fid(kArtInterface, 1), &dropped), nullptr);
    art_unlock_handle(dropped);

    // The files change on disk; only an evicted frame file is read again.
    write("art\\tiles\\floor01.frm", plain_frame(4, 4, 2));
    write("art\\intrface\\panel01.frm", plain_frame(4, 4, 2));
    art_purge_cache();

    CacheEntry* again = nullptr;
    const unsigned char* floor = art_lock_frame_pixels(fid(kArtTiles, 2), 0, 0, &again);
    ASSERT_NE(floor, nullptr);
    // Still the old colour: the lock in kept held the entry through the purge.
    EXPECT_EQ(floor[0], 1);
    // Releases the second lock alone; kept still holds its own on the same entry.
    art_unlock_handle(again);
    const unsigned char* panel = art_lock_frame_pixels(fid(kArtInterface, 1), 0, 0, &again);
    ASSERT_NE(panel, nullptr);
    // Nothing held the panel, so it was dropped and the new file is read.
    EXPECT_EQ(panel[0], 2);
    art_unlock_handle(again);

    // With the last lock gone the next purge may drop the floor too, and the new colour 2 appears.
    art_unlock_handle(kept);
    art_purge_cache();
    floor = art_lock_frame_pixels(fid(kArtTiles, 2), 0, 0, &again);
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor[0], 2);
    art_unlock_handle(again);
}

// What the data files hold for an id is kept until this program changes
// them: a file created, renamed or removed through the file layer, or a new
// search path, is seen at the next look; a file another program puts there
// meanwhile is not.
TEST_F(ArtTest, ArtIsLookedForAgainAfterTheDataFilesChange) {
    // Lies outside "data", where the art code does not look, until a step renames it into place.
    folder_.write("staged.frm", plain_frame(2, 2, 5));
    // A second tree with its own art folder, not searched until "more" is added as a search path.
    folder_.write("more/art/intrface/panel01.frm", plain_frame(2, 2, 6));
    start();
    const Fid floor = fid(kArtTiles, 2);
    const Fid panel = fid(kArtInterface, 1);
    // One change and what must be found after it. The steps run in order on the same files, so
    // moving or dropping one changes the ones after it.
    struct Step {
        const char* change;
        std::function<void()> make;
        Fid fid;
        bool there;
    };
    // The first step makes the art code look and remember that the floor is absent; the second
    // depends on that. It writes through the test's own folder, not the file layer, so the answer
    // stays false. The rename, the removal and the fopen for writing go through os_path functions
    // and make the next look a fresh one.
    const Step steps[] = {
        {"nothing yet", [] {}, floor, false},
        {"written by another program",
         [this] { write("art\\tiles\\floor01.frm", plain_frame(2, 2, 5)); }, floor, false},
        {"renamed into place",
         [] { ASSERT_EQ(os_path_rename("staged.frm", "data\\art\\tiles\\floor01.frm"), 0); }, floor,
         true},
        {"removed", [] { ASSERT_EQ(os_path_remove("data\\art\\tiles\\floor01.frm"), 0); }, floor,
         false},
        {"created through the file layer",
         [] {
             const std::vector<unsigned char> bytes = plain_frame(2, 2, 5);
             FILE* out = os_path_fopen("data\\art\\tiles\\floor01.frm", "wb");
             ASSERT_NE(out, nullptr);
             std::fwrite(bytes.data(), 1, bytes.size(), out);
             // Closed before the step ends, so the whole file is on disk when it is looked for.
             std::fclose(out);
         },
         floor, true},
        {"before its search path", [] {}, panel, false},
        {"its search path added", [] { ASSERT_TRUE(file_add_search_path("more")); }, panel, true},
    };
    for (const Step& step : steps) {
        step.make();
        // Asked twice: once of the files, once of what was found.
        EXPECT_EQ(art_exists(step.fid), step.there) << step.change;
        EXPECT_EQ(art_exists(step.fid), step.there) << step.change;
        // Locking must agree with art_exists: art reported as absent does not load either.
        if (!step.there) {
            CacheEntry* handle = nullptr;
            EXPECT_EQ(art_lock_fid(step.fid, &handle), nullptr) << step.change;
        }
    }
    CacheEntry* handle = nullptr;
    // Colour 6 was written under "more" alone, so the pixels come from the added path.
    const unsigned char* pixels = art_lock_frame_pixels(panel, 0, 0, &handle);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 6);
    art_unlock_handle(handle);
}

TEST_F(ArtTest, LanguageFolder) {
    write("art\\tiles\\floor01.frm", plain_frame(2, 2, 1));
    write("art\\german\\tiles\\floor01.frm", plain_frame(2, 2, 3));
    write("art\\english\\tiles\\floor01.frm", plain_frame(2, 2, 4));
    write("art\\intrface\\panel01.frm", plain_frame(2, 2, 1));
    struct Case {
        const char* language;
        int floor, panel;
    };
    // The English folder holds a floor of colour 4, yet 1 is expected: English in either spelling
    // means the common art. The panel has no German file and stays 1.
    const Case cases[] = {{"german", 3, 1}, {"English", 1, 1}, {"ENGLISH", 1, 1}};
    for (const Case& c : cases) {
        start(c.language);
        CacheEntry* handle = nullptr;
        const unsigned char* pixels = art_lock_frame_pixels(fid(kArtTiles, 2), 0, 0, &handle);
        ASSERT_NE(pixels, nullptr) << c.language;
        EXPECT_EQ(pixels[0], c.floor) << c.language;
        art_unlock_handle(handle);
        // Without a file in the language folder the common one is used.
        pixels = art_lock_frame_pixels(fid(kArtInterface, 1), 0, 0, &handle);
        ASSERT_NE(pixels, nullptr) << c.language;
        EXPECT_EQ(pixels[0], c.panel) << c.language;
        art_unlock_handle(handle);
        // Shuts down within the loop, as start() runs again for the next language.
        art_exit();
        db_exit();
        // Released by hand because the assignment in start() would build the new object before
        // destroying the old one, and the two would overlap.
        cwd_.reset();
    }
}

TEST_F(ArtTest, StartFailsOnAMissingList) {
    // One missing list out of eleven is enough to make art_init fail.
    std::filesystem::remove(folder_.path() / "data/art/skilldex/skilldex.lst");
    // Does the steps of start() by hand, since start() itself expects art_init to succeed.
    cwd_ = std::make_unique<ScopedCwd>(folder_.path());
    ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
    DebugCapture capture;
    EXPECT_EQ(art_init(), -1);
    EXPECT_TRUE(capture.contains("art_read_lst failed in art_init\n")) << capture.text();
    CacheEntry* handle = nullptr;
    // After a failed start, an id that is otherwise good gives neither art nor a path, rather than
    // working from half-read lists.
    EXPECT_EQ(art_lock_fid(fid(kArtTiles, 2), &handle), nullptr);
    EXPECT_EQ(art_path_for_fid(fid(kArtTiles, 2)), nullptr);
}

// The sample data set: every frame we draw loads through its art id from the
// sample archives.
TEST(ArtSample, SampleFramesLoadThroughTheirIds) {
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_all(folder.path()));
    ScopedCwd cwd(folder.path());
    ASSERT_TRUE(config_init(&game_config));
    // The scope guards run in reverse order of declaration: art, file layer, settings, then the
    // working folder and the temporary folder. They also run when an assertion leaves the test
    // early.
    ScopeExit end_config([] { config_exit(&game_config); });
    ASSERT_EQ(db_init("master.dat", nullptr, "data", 0), 0);
    ScopeExit end_db(db_exit);
    ASSERT_EQ(db_init("critter.dat", nullptr, "data", 0), 0);
    ASSERT_EQ(art_init(), 0);
    ScopeExit end_art(art_exit);
    struct Case {
        Fid id;
        int frames, width, height;
    };
    // Built after art_init, because art_fid_make and art_player_body depend on the lists it reads.
    const Case cases[] = {
        {art_fid_make(kArtTiles, 2, 0, 0, 0), 1, 80, 36},
        {art_fid_make(kArtWalls, 1, 0, 0, 0), 1, 40, 60},
        {art_fid_make(kArtCritters, art_player_body, 0, 0, 0), 2, 20, 40},
        {art_fid_make(kArtInterface, 1, 0, 0, 0), 1, 100, 60},
    };
    for (const Case& c : cases) {
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(c.id, &handle);
        ASSERT_NE(art, nullptr) << art_path_for_fid(c.id);
        EXPECT_EQ(art_get_frame_count(art), c.frames);
        for (int d = 0; d < 6; ++d) {
            EXPECT_EQ(art_get_frame_width(art, 0, d), c.width);
            // Looks at the last frame where the width check looks at the first, so the critter's
            // second frame is reached too.
            EXPECT_EQ(art_get_frame_height(art, c.frames - 1, d), c.height);
        }
        art_unlock_handle(handle);
    }
}

// Every prototype of the sample set has art that exists (an item its
// picture on the ground and in the pack, an armour its wearer's look), and so
// has every thing the sample maps hold: whatever a save writes of them loads
// again.
TEST(ArtSample, EveryPrototypeAndMapThingHasArt) {
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_all(folder.path()));
    ScopedCwd cwd(folder.path());
    ASSERT_TRUE(config_init(&game_config));
    ScopeExit end_config([] { config_exit(&game_config); });
    ASSERT_EQ(db_init("master.dat", nullptr, "data", 0), 0);
    ScopeExit end_db(db_exit);
    ASSERT_EQ(db_init("critter.dat", nullptr, "data", 0), 0);
    ASSERT_EQ(art_init(), 0);
    ScopeExit end_art(art_exit);
    const auto expect_art = [](Fid fid, const std::string& what) {
        EXPECT_TRUE(art_exists(fid)) << what << ": art id 0x" << std::hex << fid;
    };
    for (const ProtoSampleKind& kind : proto_sample_set()) {
        for (const Proto& proto : kind.records) {
            char what_text[24];
            // "pid 0x" and eight digits take 14 characters and a closing zero, well within the 24.
            std::snprintf(what_text, sizeof what_text, "pid 0x%08x", static_cast<unsigned>(proto.pid));
            const std::string what = what_text;
            // Tiles and misc records keep their art id in their own part of the record and have no
            // further art to check here, so they leave the loop early.
            if (kind.kind == kProtoTile) {
                expect_art(proto.tile.fid, what);
                continue;
            }
            if (kind.kind == kProtoMisc) {
                expect_art(proto.misc.fid, what);
                continue;
            }
            expect_art(proto.common.fid, what);
            // From here on items alone remain; the other kinds have just the one art id tested.
            if (kind.kind != kProtoItem) continue;
            expect_art(proto.item.inventory_fid, what + " in the pack");
            if (proto.item.type == kItemArmor) {
                // Both looks are checked, as the wearer may be male or female.
                expect_art(proto.item.data.armor.male_fid, what + " worn");
                expect_art(proto.item.data.armor.female_fid, what + " worn");
            }
        }
    }
    // A named std::function, since the lambda has to call itself for things held inside other
    // things. The label grows with the depth: something in a bag that a critter carries ends in ",
    // held, held".
    std::function<void(const ObjectFixture&, const std::string&)> expect_thing =
        [&](const ObjectFixture& object, const std::string& what) {
            expect_art(object.fid, what);
            // The quantity is not needed: a stack shares one fid.
            for (const auto& [quantity, held] : object.inventory) expect_thing(held, what + ", held");
        };
    for (const SampleMapObject& row : map_sample_objects()) {
        expect_thing(row.object, "map " + std::to_string(row.map) + ": " + row.what);
    }
}

}  // namespace
