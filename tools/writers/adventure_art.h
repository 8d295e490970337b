// The pictures of the things lying about the sample adventure: each item on
// the ground and in the inventory (a shape in its own colours, the inventory
// picture with its name written under it), the ladder, the street lamp, the
// mill's hoist, stairs, a fence post, the exit grid, the remains the dead
// leave and the waymark of the other markers. The art lists name them at the list indexes below.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Item art and inventory art share their indexes: items.lst and inven.lst
// line n show the same thing.
enum AdventureItemArt {
    kAdventureArtChest = 1,
    kAdventureArtPistol = 2,
    kAdventureArtRounds = 3,
    kAdventureArtTonic = 4,
    kAdventureArtKey = 5,
    kAdventureArtCoat = 6,
    kAdventureArtRifle = 7,
    kAdventureArtLetter = 8,
    kAdventureArtMarks = 9,
    kAdventureArtMoss = 10,
    kAdventureArtLantern = 11,
    kAdventureArtCharge = 12,
    kAdventureArtSensor = 13,
};
constexpr int kAdventureArtLadder = 2;    // scenery.lst
constexpr int kAdventureArtLamp = 3;      // scenery.lst
constexpr int kAdventureArtHoist = 4;     // scenery.lst
constexpr int kAdventureArtStairs = 5;    // scenery.lst
constexpr int kAdventureArtPost = 6;      // scenery.lst
constexpr int kAdventureArtExitGrid = 33;  // misc.lst, past the indexes turned into others
constexpr int kAdventureArtWaymark = 34;   // misc.lst
constexpr int kAdventureArtRemains = 35;   // misc.lst: ten frames, the kinds of remains

// The lines each list gains after its existing ones: items after the chest
// (line 1), inventory after "reserved.frm", scenery after the door (line 1),
// misc after its 32 lines.
std::string adventure_art_item_lines();
std::string adventure_art_inventory_lines();
std::string adventure_art_scenery_lines();
std::string adventure_art_misc_lines();

// Every frame file as (path with '\', bytes).
std::vector<std::pair<std::string, std::vector<unsigned char>>> adventure_art_files();
