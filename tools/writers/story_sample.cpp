/*
 * Builds the closing leg of the letter errand: a three-floor mill, the items, exits and hoists on
 * the town and mill maps, and the programs of the hoist and the miller. Exit grids carry the
 * player from the town to the mill, the hoists join its floors, and the miller waits on the top
 * one. The letter quest's global variable ties the talk together: it decides which reply she
 * gives, handing over the letter changes it, and the new value brings on the request for the
 * game's end. The entries at the bottom register the map, both programs and her messages for
 * master.dat.
 */
#include "writers/story_sample.h"

#include "world/art.h"
#include "world/object.h"
#include "writers/adventure_art.h"
#include "writers/dat_writer.h"
#include "writers/proto_writer.h"
#include "writers/script_assembler.h"
#include "writers/script_sample.h"

namespace {

// Tiles are numbered row by row, 200 to a row: column 98 of row 108 is 98 + 200 * 108 = 21698. A
// column of 200 or more would run on into the next row.
constexpr int32_t tile_at(int c, int r) {
    return c + 200 * r;
}

// The art is passed apart from the pid and nothing here ties the two, so the caller pairs them:
// the kettleroot goes out with the tonic's art.
ObjectFixture ground_item(int32_t tile, Pid pid, int art) {
    ObjectFixture o;
    o.tile = tile;
    o.fid = art_fid_make(kArtItems, art, 0, 0, 0);
    o.pid = pid;
    o.kind_words = {0};
    return o;
}

ObjectFixture exit_grid(int32_t tile, int32_t map, int32_t to_tile, int32_t rotation) {
    ObjectFixture grid;
    grid.tile = tile;
    grid.fid = art_fid_make(kArtMisc, kAdventureArtExitGrid, 0, 0, 0);
    grid.flags = OBJECT_FLAT | OBJECT_NO_BLOCK;
    grid.pid = kPidExitGridFirst;
    // The words are read by position: the target map, the tile there and the facing on arrival are
    // words 1, 2 and 4.
    grid.kind_words = {0, map, to_tile, 0, rotation};
    return grid;
}

// The hoist: a lift cage whose script asks for the panel of its kind.
ObjectFixture hoist(int32_t tile, int floor) {
    ObjectFixture o;
    o.tile = tile;
    o.fid = art_fid_make(kArtScenery, kAdventureArtHoist, 0, 0, 0);
    o.pid = kSampleElevatorPid;
    // The kind is the same constant the hoist's script pushes for its panel; the word after it is
    // the floor this cage stands on, counted from 0.
    o.kind_words = {0, kStorySampleHoistKind, floor};
    // The script type sits in the top byte and the lower 24 bits stay zero; which program runs is
    // told by the row in script_index.
    o.sid = kMapScriptTypeItem << 24;
    o.script_index = kStorySampleHoistRow;
    return o;
}

ObjectFixture miller() {
    ObjectFixture o;
    o.tile = kStorySampleMillerTile;
    o.rotation = 3;
    // The facing is given twice, in rotation and as the last argument here; change both together.
    o.fid = art_fid_make(kArtCritters, 1, 0, 0, 3);
    o.flags = OBJECT_LIGHT_THRU;
    o.pid = kSampleMillerPid;
    o.kind_words = object_critter_words(20, 1, -1);
    o.sid = kMapScriptTypeCritter << 24;
    o.script_index = kStorySampleMillerRow;
    return o;
}

}  // namespace

std::vector<SampleMapObject> story_sample_map_objects() {
    const int32_t town = kMapSampleTestNumber;
    const int32_t mill = kStorySampleMillNumber;
    std::vector<SampleMapObject> rows = {
        {town, 0, ground_item(kStorySampleRootTile, kSampleRootPid, kAdventureArtTonic),
         "a kettleroot in the street: chewed, it lends strength for an hour"},
        {town, 0, ground_item(kStorySampleMossTile, kSampleMossPid, kAdventureArtMoss),
         "bittermoss in the street: it sharpens the eyes, and the craving follows"},
        {mill, 2, miller(), "Maud the miller on the top floor; she takes the sealed letter"},
    };
    for (int floor = 0; floor < 3; ++floor) {
        rows.push_back({mill, floor, hoist(kStorySampleHoistTiles[floor], floor), "the mill's hoist"});
    }
    // Each pass lays one grid on either side, making two strips five tiles wide. For c = 98 the
    // town's is on tile 21698 and the mill's on column 100 of row 86, tile 17300.
    for (int c = 98; c <= 102; ++c) {
        rows.push_back({town, 0, exit_grid(tile_at(c, 108), mill, kStorySampleMillEntryTile, 0),
                        "the way to the mill of Oakmere"});
        // Out to the world map, the marker on Thornwick's area (which holds
        // the mill); an exit grid cannot name map 0 itself (0 asks for the
        // town map).
        rows.push_back({mill, 0, exit_grid(tile_at(c + 2, 86), -1, 0, 0), "the way out of the mill"});
    }
    return rows;
}

MapFixture story_sample_mill() {
    MapFixture map;
    // The archive entry below spells this name again; keep the two alike.
    map.name = "WM009.MAP";
    map.number = kStorySampleMillNumber;
    map.entry_tile = kStorySampleMillEntryTile;
    // Boards on every floor, a little darker the higher.
    for (int e = 0; e < 3; ++e) {
        // Each floor starts from a fresh empty set. Squares run 100 to a row, not 200 as tiles do,
        // so the first board, column 44 of row 30, is index 3044.
        std::vector<int32_t> squares = map_empty_squares_words();
        for (int r = 30; r < 63; ++r) {
            for (int c = 44; c < 60; ++c) squares[c + 100 * r] = map_square(e == 0 ? 2 : 1, 1);
        }
        map.squares[e] = squares;
    }
    map_sample_place_objects(map, 700);
    return map;
}

// The miller's script names these messages by number: 200 to 202 offer the letter, 210 is the
// reply without it, and 220 and 221 follow the handing over. 202 closes both forms of the talk.
std::vector<MessageFixtureEntry> story_sample_miller_messages() {
    return {
        {200, "", "You climbed all the way up here, past the grinding stones? What is it?"},
        {201, "", "A sealed letter from Hesk the pedlar."},
        {202, "", "Nothing. Farewell."},
        {210, "", "The stones grind and the flour flies. Mind the hoist on your way down."},
        {220, "", "Hesk's seal! The ford can be mended at last. The valley owes you, courier."},
        {221, "", "Farewell, Maud."},
    };
}

namespace {

using namespace sasm;

// Arguments are pushed in order before the opcode, and a result is left on the stack for the next
// one: push 45, read the global, push 1, Equal.
constexpr uint16_t kOpMetarule = 0x810B;
constexpr uint16_t kOpScriptOverrides = 0x80B9;
constexpr uint16_t kOpSelfObj = 0x80BC;
constexpr uint16_t kOpDudeObj = 0x80BF;
constexpr uint16_t kOpLocalVar = 0x80C1;
constexpr uint16_t kOpSetLocalVar = 0x80C2;
constexpr uint16_t kOpGlobalVar = 0x80C5;
constexpr uint16_t kOpSetGlobalVar = 0x80C6;
constexpr uint16_t kOpStartGdialog = 0x80DE;
constexpr uint16_t kOpGdialogClose = 0x80DF;
constexpr uint16_t kOpDestroyObject = 0x80F4;
constexpr uint16_t kOpCarryingPidObj = 0x810D;
constexpr uint16_t kOpGsayStart = 0x811C;
constexpr uint16_t kOpGsayEnd = 0x811D;
constexpr uint16_t kOpGsayReply = 0x811E;
constexpr uint16_t kOpGsayOption = 0x811F;
constexpr uint16_t kOpEndgameRequest = 0x8146;
// The metarule that asks for the elevator panel of a kind.
constexpr int kMetaruleElevator = 15;

std::vector<unsigned char> built(const Assembler& a) {
    std::vector<uint8_t> code = a.build();
    return std::vector<unsigned char>(code.begin(), code.end());
}

// The hoist: using it opens the elevator panel of its kind instead of what
// the engine would do.
std::vector<unsigned char> hoist_script() {
    Assembler a = script_sample_game_script(0);
    a.procedure("use_p_proc", "use");
    // The metarule leaves a result nobody needs; Pop takes it off so that the stack is level again
    // when the procedure ends.
    a.procBegin("use").pushInt(kMetaruleElevator).pushInt(kStorySampleHoistKind).op(kOpMetarule).op(Pop);
    a.op(kOpScriptOverrides).procEnd();
    return built(a);
}

// Maud the miller. Local variable 0 is 1 once the game's end was asked for.
// A courier with the letter may hand it over: the letter leaves the pack,
// the errand's global is done, and when the talk closes the game ends.
std::vector<unsigned char> miller_script() {
    constexpr int list = kStorySampleMillerRow + 1;
    constexpr int neutral = 50;
    Assembler a = script_sample_game_script(0);
    a.procedure("talk_p_proc", "talk");
    // The number is kept because the talk's option names its target by it, so the node must be
    // declared before the talk's body is assembled.
    const int deliver = a.procedure("node_deliver", "deliver");

    a.procBegin("talk");
    a.pushInt(0).op(kOpSelfObj).pushInt(4).pushInt(-1).pushInt(-1).op(kOpStartGdialog);
    a.op(kOpGsayStart);
    // Only a value of exactly 1 offers the letter. With 0, the errand not given, or once it is
    // delivered, Equal yields 0 and the branch goes to the plain reply.
    a.pushInt(kScriptSampleLetterQuest).op(kOpGlobalVar).pushInt(1).op(Equal).branchIfZero("plain");
    a.pushInt(list).pushInt(200).op(kOpGsayReply);
    a.pushInt(list).pushInt(201).pushInt(deliver).pushInt(neutral).op(kOpGsayOption);
    // Target 0 is the empty procedure every sample script starts with, so this answer brings no
    // further reply.
    a.pushInt(list).pushInt(202).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.jump("said");
    a.label("plain");
    a.pushInt(list).pushInt(210).op(kOpGsayReply);
    a.pushInt(list).pushInt(202).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.label("said");
    a.op(kOpGsayEnd);
    a.op(kOpGdialogClose);
    // The letter delivered: the end of the game, asked for once.
    a.pushInt(kScriptSampleLetterQuest).op(kOpGlobalVar).pushInt(kStorySampleLetterDelivered).op(Equal);
    a.branchIfZero("done");
    // On the first pass after delivery the local is 0 and the branch reaches the request; in later
    // talks it is 1 and the jump skips it.
    a.pushInt(0).op(kOpLocalVar).branchIfZero("ask_end");
    a.jump("done");
    a.label("ask_end");
    a.pushInt(0).pushInt(1).op(kOpSetLocalVar);
    a.op(kOpEndgameRequest);
    a.label("done");
    a.procEnd();

    a.procBegin("deliver");
    // The lookup leaves the letter object on the stack for the destroy call. It counts on the
    // letter being in the pack, which quest value 1 stands for.
    a.op(kOpDudeObj).pushInt(kSampleLetterPid).op(kOpCarryingPidObj).op(kOpDestroyObject);
    a.pushInt(kScriptSampleLetterQuest).pushInt(kStorySampleLetterDelivered).op(kOpSetGlobalVar);
    a.pushInt(list).pushInt(220).op(kOpGsayReply);
    a.pushInt(list).pushInt(221).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.procEnd();
    return built(a);
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM009.MAP", true,
                     [] { return map_file_bytes(story_sample_mill()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\hoist.int", true, hoist_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\oakmill.int", true, miller_script);
// The file shares its stem with the program oakmill.int; rename them together, along with the
// program's row in scripts.lst.
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\dialog\\oakmill.msg", true,
                     [] { return bytes_of(message_file_text(story_sample_miller_messages())); });
