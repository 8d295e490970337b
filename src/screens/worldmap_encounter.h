// Setting up a random encounter on the map the world map loaded for it: the
// encounter's texts in the message monitor, its critter groups created,
// armed and placed in their formation, and the fights between groups posted.
#pragma once

struct EncBaseType;
struct Object;
struct WmEncCritter;

// Called by the map loader once the map is up. 0 (also when no encounter is
// pending); -1 for a scenery value outside 0..3 or a group that could not be
// made (the world-map request is then posted).
int wmSetupRandomEncounter();
// Creates the critters of one group of an encounter type for a group size and
// places them in the type's formation; the first critter made is the leader
// (null when none was). Type -1 (the player's own group) makes nothing. 0, or
// -1 for an unknown type or formation, or when an object cannot be created or
// an item cannot be given.
int wmSetupCritterObjs(int type, Object** leader, int group_size);
// The next tile of the formation for a critter line: 0 with a free tile the
// player can reach, -1 after 26 tries (or once the formation has walked more
// than 25 hexes from its origin).
int wmSetupRndNextTileNum(const EncBaseType* type, const WmEncCritter* critter, int* tile);
