// Sample data: a small compiled script written by our own assembler. It keeps
// a visit counter in its first global and exports it as "sample_visits".
#include "writers/sample_data.h"
#include "writers/script_assembler.h"

namespace {

std::vector<unsigned char> sampleScript() {
    using namespace sasm;
    Assembler a;
    a.procedure("start", "start_proc");
    a.procedure("map_enter_p_proc", "map_enter");
    a.label("start").op(SetGlobalsBase).pushInt(0);
    a.pushIdentifier("sample_visits").op(ExportVar).op(Stop);
    a.procBegin("start_proc").procEnd();
    a.procBegin("map_enter").pushInt(0).op(FetchGlobal).pushInt(1).op(Add).op(Dup);
    a.pushInt(0).op(StoreGlobal).pushIdentifier("sample_visits").op(StoreExternal).procEnd();
    return a.build();
}

}  // namespace

SAMPLE_DATA_STEP("40-scripts", [](const std::filesystem::path& root) {
    return sample_data_write_file(root, "data/scripts/sample.int", sampleScript());
});

// ---------------------------------------------------------------- the game's scripts

#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "writers/script_sample.h"

namespace {

using namespace sasm;

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> built(const Assembler& a) {
    std::vector<uint8_t> code = a.build();
    return std::vector<unsigned char>(code.begin(), code.end());
}

// The start-up code of a game script: globals base and n globals, then stop;
// procedure 0 is an empty placeholder, and so is procedure 1, which the
// engine runs for every procedure a script lacks.
Assembler game_script(int globals) {
    Assembler a;
    a.procedure("no_p_proc", "no_proc");
    a.procedure("idle_p_proc", "idle_proc");
    a.label("start").op(SetGlobalsBase);
    for (int i = 0; i < globals; ++i) a.pushInt(0);
    a.label("idle").op(Stop).jump("idle");
    a.procBegin("no_proc").procEnd();
    a.procBegin("idle_proc").procEnd();
    return a;
}

// Game opcodes the sample scripts use.
constexpr uint16_t kOpScriptAction = 0x80C7;
constexpr uint16_t kOpLocalVar = 0x80C1;
constexpr uint16_t kOpSetLocalVar = 0x80C2;
constexpr uint16_t kOpSetGlobalVar = 0x80C6;
constexpr uint16_t kOpSetMapVar = 0x80C4;
constexpr uint16_t kOpDebugMsg = 0x8154;
constexpr uint16_t kOpMessageStr = 0x8105;
constexpr uint16_t kOpGameTime = 0x80EA;
constexpr uint16_t kOpCreateObject = 0x80B7;
constexpr uint16_t kOpMarkAreaKnown = 0x80B2;
constexpr uint16_t kOpDisplayMsg = 0x80B8;
constexpr uint16_t kOpScriptOverrides = 0x80B9;
constexpr uint16_t kOpSelfObj = 0x80BC;
constexpr uint16_t kOpDudeObj = 0x80BF;
constexpr uint16_t kOpObjBeingUsedWith = 0x80C0;
constexpr uint16_t kOpGlobalVar = 0x80C5;
constexpr uint16_t kOpAddObjToInven = 0x80D8;
constexpr uint16_t kOpStartGdialog = 0x80DE;
constexpr uint16_t kOpGdialogClose = 0x80DF;
constexpr uint16_t kOpObjPid = 0x8100;
constexpr uint16_t kOpGsayStart = 0x811C;
constexpr uint16_t kOpGsayEnd = 0x811D;
constexpr uint16_t kOpGsayReply = 0x811E;
constexpr uint16_t kOpGsayOption = 0x811F;
constexpr uint16_t kOpGsayMessage = 0x8120;
constexpr uint16_t kOpGiqOption = 0x8121;
constexpr uint16_t kOpGdialogBarter = 0x8129;
constexpr uint16_t kOpPlayGmovie = 0x8115;
constexpr uint16_t kOpObjIsLocked = 0x812D;
constexpr uint16_t kOpObjUnlock = 0x812F;
constexpr uint16_t kOpRollVsSkill = 0x80AC;
constexpr uint16_t kOpIsSuccess = 0x80AF;
constexpr uint16_t kOpActionBeingUsed = 0x80FA;
// The lockpicking skill.
constexpr int kLockpickSkill = 9;

// Row 0, the player: nothing to do yet.
std::vector<unsigned char> player_script() {
    Assembler a = game_script(0);
    a.procedure("start", "start_proc");
    a.procBegin("start_proc").procEnd();
    return built(a);
}

// Row 1, the cellar map: entering sets global 1 (the cellar door open) and
// map variable 0 to the game time.
std::vector<unsigned char> cellar_script() {
    Assembler a = game_script(0);
    a.procedure("map_enter_p_proc", "enter");
    a.procBegin("enter").pushInt(1).pushInt(1).op(kOpSetGlobalVar);
    a.pushInt(0).op(kOpGameTime).op(kOpSetMapVar).procEnd();
    return built(a);
}

// Rows 2 and 3, spatial triggers: a creaking floor (radius 3) and a loose
// stone (radius 0) that count their visitors in local variable 0.
std::vector<unsigned char> trap_script(const std::string& line) {
    Assembler a = game_script(0);
    a.procedure("spatial_p_proc", "step");
    a.procBegin("step").pushString(line).op(kOpDebugMsg);
    a.pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar).procEnd();
    return built(a);
}

// Row 4, the cellar door: each use counts in local variable 0.
std::vector<unsigned char> door_script() {
    Assembler a = game_script(0);
    a.procedure("use_p_proc", "use");
    a.procBegin("use").pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar);
    a.pushString("The cellar door creaks.").op(kOpDebugMsg).procEnd();
    return built(a);
}

// Row 5, the miller who talks: "talk_p_proc" prints line 100 of its dialogue
// file; local variable 1 remembers that it was said.
std::vector<unsigned char> miller_script() {
    Assembler a = game_script(0);
    a.procedure("talk_p_proc", "talk");
    a.procBegin("talk").pushInt(6).pushInt(100).op(kOpMessageStr).op(kOpDebugMsg);
    a.pushInt(1).pushInt(1).op(kOpSetLocalVar).procEnd();
    return built(a);
}

// Row 6, the clock: each timed event counts in local variable 0 and tells
// which procedure ran.
std::vector<unsigned char> clock_script() {
    Assembler a = game_script(0);
    a.procedure("timed_event_p_proc", "tick");
    a.procBegin("tick").pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar);
    a.op(kOpScriptAction).op(Pop).procEnd();
    return built(a);
}

// Row 8, the locked door of the house in Thornwick. Using the door while it
// is locked only says so; using the iron key on it unlocks it, and so does a
// successful roll of the player's lockpicking on it (a failed one says the
// lock holds). Each takes the place of what the engine would do.
std::vector<unsigned char> house_door_script() {
    Assembler a = game_script(0);
    a.procedure("use_p_proc", "use");
    a.procedure("use_obj_on_p_proc", "use_on");
    a.procedure("use_skill_on_p_proc", "pick");
    a.procBegin("use").op(kOpSelfObj).op(kOpObjIsLocked).branchIfZero("use_done");
    a.pushString(kScriptSampleDoorLocked).op(kOpDisplayMsg).op(kOpScriptOverrides);
    a.label("use_done").procEnd();
    a.procBegin("use_on").op(kOpObjBeingUsedWith).op(kOpObjPid).pushInt(kSampleKeyPid);
    a.op(Equal).branchIfZero("use_on_done");
    a.op(kOpSelfObj).op(kOpObjIsLocked).branchIfZero("use_on_done");
    a.op(kOpSelfObj).op(kOpObjUnlock);
    a.pushString(kScriptSampleDoorUnlocked).op(kOpDisplayMsg).op(kOpScriptOverrides);
    a.label("use_on_done").procEnd();
    a.procBegin("pick").op(kOpActionBeingUsed).pushInt(kLockpickSkill).op(Equal).branchIfZero("pick_done");
    a.op(kOpSelfObj).op(kOpObjIsLocked).branchIfZero("pick_done");
    a.op(kOpDudeObj).pushInt(kLockpickSkill).pushInt(0).op(kOpRollVsSkill).op(kOpIsSuccess);
    a.branchIfZero("pick_failed");
    a.op(kOpSelfObj).op(kOpObjUnlock);
    a.pushString(kScriptSampleDoorPicked).op(kOpDisplayMsg).op(kOpScriptOverrides).jump("pick_done");
    a.label("pick_failed").pushString(kScriptSampleDoorHolds).op(kOpDisplayMsg).op(kOpScriptOverrides);
    a.label("pick_done").procEnd();
    return built(a);
}

// Row 9, Hesk the pedlar. Local variable 0 is his reaction to the player; the
// global kScriptSampleLetterQuest is the errand he gives: 0 not asked, 1 the
// letter is carried. A clever player asks about the sealed letter he carries
// and may take it to the miller (the reaction rises, the letter goes into the
// player's pack); a dull one is sent away (the reaction falls); anyone may
// look at his wares.
std::vector<unsigned char> pedlar_script() {
    constexpr int list = kScriptSamplePedlarRow + 1;
    constexpr int good = 49;
    constexpr int neutral = 50;
    constexpr int bad = 51;
    Assembler a = game_script(0);
    a.procedure("talk_p_proc", "talk");
    const int letter = a.procedure("node_letter", "letter");
    const int take = a.procedure("node_take", "take");
    const int dull = a.procedure("node_dull", "dull");
    const int wares = a.procedure("node_wares", "wares");
    // Adds n to the reaction.
    auto react = [&](int n) {
        a.pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(n).op(Add).op(kOpSetLocalVar);
    };

    a.procBegin("talk");
    a.pushInt(0).op(kOpSelfObj).pushInt(4).pushInt(-1).pushInt(-1).op(kOpStartGdialog);
    a.op(kOpGsayStart);
    a.pushInt(kScriptSampleLetterQuest).op(kOpGlobalVar).branchIfZero("first_talk");
    a.pushInt(list).pushInt(105).op(kOpGsayReply);
    a.jump("common_options");
    a.label("first_talk");
    a.pushInt(list).pushInt(100).op(kOpGsayReply);
    a.pushInt(4).pushInt(list).pushInt(101).pushInt(letter).pushInt(good).op(kOpGiqOption);
    a.pushInt(-3).pushInt(list).pushInt(102).pushInt(dull).pushInt(bad).op(kOpGiqOption);
    a.label("common_options");
    a.pushInt(list).pushInt(103).pushInt(wares).pushInt(neutral).op(kOpGsayOption);
    a.pushInt(list).pushInt(104).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.op(kOpGsayEnd);
    a.op(kOpGdialogClose);
    a.procEnd();

    a.procBegin("letter");
    a.pushInt(list).pushInt(110).op(kOpGsayReply);
    a.pushInt(list).pushInt(111).pushInt(take).pushInt(good).op(kOpGsayOption);
    a.pushInt(list).pushInt(112).pushInt(0).pushInt(bad).op(kOpGsayOption);
    a.procEnd();

    a.procBegin("take");
    a.pushInt(kScriptSampleLetterQuest).pushInt(1).op(kOpSetGlobalVar);
    // The courier's gear: the story movie that opens the wrist computer.
    a.pushInt(kScriptSampleErrandMovie).op(kOpPlayGmovie);
    a.op(kOpDudeObj);
    a.pushInt(kSampleLetterPid).pushInt(0).pushInt(0).pushInt(-1).op(kOpCreateObject);
    a.op(kOpAddObjToInven);
    react(kScriptSamplePedlarPleased);
    a.pushInt(list).pushInt(113).op(kOpGsayReply);
    a.pushInt(list).pushInt(103).pushInt(wares).pushInt(neutral).op(kOpGsayOption);
    a.pushInt(list).pushInt(104).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.procEnd();

    a.procBegin("dull");
    react(-kScriptSamplePedlarPleased);
    a.pushInt(list).pushInt(120).pushInt(bad).op(kOpGsayMessage);
    a.procEnd();

    a.procBegin("wares");
    a.pushInt(0).op(kOpGdialogBarter);
    a.pushInt(list).pushInt(130).op(kOpGsayReply);
    a.pushInt(list).pushInt(104).pushInt(0).pushInt(neutral).op(kOpGsayOption);
    a.procEnd();
    return built(a);
}

// Row 10, the map script of the roadside maps of the random encounters (a
// map with a script is where the world map places the encounter's
// critters); entering one says so on the message monitor.
std::vector<unsigned char> roadside_script() {
    Assembler a = game_script(0);
    a.procedure("map_enter_p_proc", "enter");
    a.procBegin("enter").pushString(kScriptSampleRoadside).op(kOpDisplayMsg).procEnd();
    return built(a);
}

// Row 13, the map script of Thornwick's street: on every entry the town is
// marked visited (kind 0: an area; state 2). The first entry of a new game
// makes it known here and visited by the map's own load.
std::vector<unsigned char> street_script() {
    Assembler a = game_script(0);
    a.procedure("map_enter_p_proc", "enter");
    a.procBegin("enter").pushInt(0).pushInt(0).pushInt(2).op(kOpMarkAreaKnown).procEnd();
    return built(a);
}

}  // namespace

sasm::Assembler script_sample_game_script(int globals) {
    return game_script(globals);
}

std::vector<MessageFixtureEntry> script_sample_pedlar_messages() {
    return {
        {100, "", "Ribbons, tonics and news from the coast! What will it be, traveller?"},
        {101, "", "That sealed letter in your pack: who is it for?"},
        {102, "", "Shiny paper! Give!"},
        {103, "", "Show me your wares."},
        {104, "", "Farewell."},
        {105, "", "Safe roads, courier. Mind my letter reaches the mill."},
        {110, "", "For the miller of Oakmere. Carry it there and you have a friend on every road I walk."},
        {111, "", "I will carry it."},
        {112, "", "Not my errand."},
        {113, "", "Here. Keep it dry, and keep it shut."},
        {120, "", "Hands off, friend. Come back when you can read the seal."},
        {130, "", "Come back when your purse is heavier."},
    };
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\scripts.lst", true, [] {
    return bytes_of(
        "player.int    ; the player                 # local_vars=0\r\n"
        "cellar.int    ; the cellar map\r\n"
        "floor.int     ; creaking floor, radius 3   # local_vars=1\r\n"
        "stone.int     ; loose stone, radius 0      # local_vars=1\r\n"
        "celdoor.int   ; the cellar door            # local_vars=1\r\n"
        "miller.int    ; the miller of Oakmere      # local_vars=2\r\n"
        "clock.int     ; the mill clock             # local_vars=1\r\n"
        "talker.int    ; Tovar the ferryman         # local_vars=1\r\n"
        "housedr.int   ; the locked house door      # local_vars=0\r\n"
        "pedlar.int    ; Hesk the pedlar            # local_vars=1\r\n"
        "roadside.int  ; the roadside encounter maps # local_vars=0\r\n"
        "hoist.int     ; the hoist of the mill      # local_vars=0\r\n"
        "oakmill.int   ; Maud, the miller of Oakmere # local_vars=1\r\n"
        "thornwck.int  ; the street of Thornwick    # local_vars=0\r\n");
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\player.int", true, player_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\cellar.int", true, cellar_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\floor.int", true,
                     [] { return trap_script("The floorboards creak under your feet."); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\stone.int", true,
                     [] { return trap_script("A loose stone shifts."); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\celdoor.int", true, door_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\miller.int", true, miller_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\clock.int", true, clock_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\housedr.int", true, house_door_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\pedlar.int", true, pedlar_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\roadside.int", true, roadside_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\thornwck.int", true, street_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\dialog\\pedlar.msg", true,
                     [] { return bytes_of(message_file_text(script_sample_pedlar_messages())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\script.msg", true, [] {
    return bytes_of("# Messages of the script manager.\r\n" +
                    message_file_text({{100, "", "You see nothing special."},
                                       {101, "", "Nothing happens."},
                                       {102, "", "The mill wheel turns slowly."}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\dialog\\miller.msg", true, [] {
    return bytes_of(message_file_text({{100, "MILLER1", "Flour for the valley, stranger. What brings you?"},
                                       {101, "MILLER2", "The river has been low since spring."},
                                       {102, "", "Mind the stairs to the cellar."}}));
});
