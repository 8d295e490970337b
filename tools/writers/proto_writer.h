// Writer of prototype files and prototype lists for tests and the sample data
// set, and the sample prototypes themselves.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "world/proto.h"

// The bytes of a prototype file for a record (kind from its pid; items by
// their type). The layout is written here field by field on its own, apart
// from the engine's writer.
std::vector<unsigned char> proto_file_bytes(const Proto& proto);

// A list file naming the given files, one per line, CR LF line ends.
std::string proto_list_text(const std::vector<std::string>& names);

// The file name the sample set and the tests use for a line ("00000007.pro").
std::string proto_sample_file_name(int line);

// Records with every field set to a value derived from the pid, so that a
// round trip shows every field: one per item type, a critter, scenery of a
// type, a wall, a tile, a misc object.
Proto proto_make_item(int line, int item_type);
Proto proto_make_critter(int line);
Proto proto_make_scenery(int line, int scenery_type);
Proto proto_make_wall(int line, int32_t extended_flags);
Proto proto_make_tile(int line);
Proto proto_make_misc(int line);

// The sample prototypes: lines of each kind and their records.
struct ProtoSampleKind {
    int kind;
    std::vector<Proto> records;  // line n is records[n - 1]
};
std::vector<ProtoSampleKind> proto_sample_set();

// Every file of the sample prototypes as (path with '\', bytes): the six lists,
// the prototype files and the six kind message files.
std::vector<std::pair<std::string, std::vector<unsigned char>>> proto_sample_files();

// Sample pids by name.
constexpr Pid kSampleArmorPid = 0x00000001;
constexpr Pid kSampleContainerPid = 0x00000002;
constexpr Pid kSampleDrugPid = 0x00000003;
constexpr Pid kSampleWeaponPid = 0x00000004;
constexpr Pid kSampleAmmoPid = 0x00000005;
constexpr Pid kSampleMiscItemPid = 0x00000006;
constexpr Pid kSampleKeyPid = 0x00000007;
constexpr Pid kSampleLetterPid = 0x00000008;
// A drug with a timed effect: strength up by kSampleRootStrength, back down
// kSampleRootMinutes game minutes later.
constexpr Pid kSampleRootPid = 0x0000000B;
constexpr int kSampleRootStrength = 2;
constexpr int kSampleRootMinutes = 60;
// A drug that hooks whoever takes it: perception up by one for an hour, and
// kSampleMossCravingMinutes game minutes after it the craving (the withdrawal
// of perk kSampleMossCravingPerk: intelligence -2).
constexpr Pid kSampleMossPid = 0x0000000C;
constexpr int kSampleMossCravingMinutes = 120;
constexpr int kSampleMossCravingPerk = 56;
constexpr Pid kSampleMoneyPid = 0x00000029;
constexpr Pid kSampleCritterPid = 0x01000001;
constexpr Pid kSampleTraderPid = 0x01000003;
constexpr Pid kSamplePartyMemberPid = 0x01000004;
constexpr Pid kSampleMillerPid = 0x01000005;
constexpr Pid kSampleDoorPid = 0x02000001;
constexpr Pid kSampleStairsPid = 0x02000002;
constexpr Pid kSampleLadderUpPid = 0x02000003;
constexpr Pid kSampleLadderDownPid = 0x02000004;
constexpr Pid kSampleElevatorPid = 0x02000005;
constexpr Pid kSampleLampPid = 0x02000006;
// Scenery 7..11: one per orientation bit 0x08000000 .. 0x80000000.
constexpr Pid kSampleOrientedSceneryPid = 0x02000007;
// Walls 1..4: extended flags 0, 0x08000000, 0x10000000, 0x20000000.
constexpr Pid kSampleWallPid = 0x03000001;
constexpr Pid kSampleTilePid = 0x04000001;
constexpr Pid kSampleMarkerPid = 0x05000001;
