// Game opcodes: sound effects and their names, screen fades, the game
// interface switch and the end of the game.
#include <cstdint>

#include "game/game.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "screens/endgame.h"
#include "screens/gdialog.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object.h"

namespace {

// Actions of the door, scenery and weapon sound names.
constexpr int kSoundActionCount = 5;

// Gives null when the object is gone. The open and character names report that themselves, while
// the weapon name passes the null on to its builder.
Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

// Pushes a built name; a name that could not be built is an empty string,
// and an action out of range says so.
void push_name(ScriptProgram* program, const char* opcode_name, const char* name, int32_t action) {
    // The action is blamed only when the build has failed as well: a null name with action 5 is
    // reported, a null name with action 4 gives just the empty string, and a name that was built
    // is pushed whatever the action.
    if (name == nullptr && (action < 0 || action >= kSoundActionCount)) {
        intextra_soft_error(program, opcode_name, kReasonFollows);
        intextra_debug(" Sound action out of range!");
    }
    intextra_push_string(program, name != nullptr ? name : "");
}

// The builders of one text argument.
struct TextNameOpcode {
    // Passed to intextra_args by text_name, so it must be the number of the opcode whose handler
    // uses this row.
    int32_t opcode;
    // May return null for a name it cannot build; text_name turns that into an empty string.
    char* (*build)(const char*);
};

// Handlers pick their row by position (0 ambient, 1 interface, 2 item), so the order has to stay
// as it is. Rows 1 and 2 share a builder, which means item names are formed in the same way as
// interface names.
const TextNameOpcode kTextNames[] = {
    {0x813E, gsound_build_ambient_sfx_name},
    {0x813F, gsound_build_interface_sfx_name},
    {0x8140, gsound_build_interface_sfx_name},
};

// The index is used unchecked and must be from 0 to 2.
void text_name(ScriptProgram* program, int index) {
    const TextNameOpcode& row = kTextNames[index];
    OpArg a[1];
    if (!intextra_args(program, row.opcode, a)) return;
    const char* name = row.build(a[0].text.c_str());
    intextra_push_string(program, name != nullptr ? name : "");
}

// Fades to black (out) or to the game's palette (in) when asked.
void fade(ScriptProgram* program, int32_t opcode, const char* opcode_name, bool out) {
    OpArg a[1];
    if (!intextra_args(program, opcode, a)) return;
    // Zero starts no fade and is reported with the reason code otherwise used for null objects.
    // Any other value, negative ones included, starts the fade and has no further effect on it.
    if (a[0].value == 0) {
        intextra_soft_error(program, opcode_name, kReasonObjNull);
        return;
    }
    // The palette is looked up at the time of the call, so a fade in goes to the one loaded by
    // then.
    palette_fade(out ? palette_black() : color_loaded_palette());
}

}  // namespace

void op_play_sfx(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80A3, a)) return;
    gsound_play_sfx_file(a[0].text.c_str());
}

void op_sfx_build_ambient_name(ScriptProgram* program) {
    text_name(program, 0);
}

void op_sfx_build_interface_name(ScriptProgram* program) {
    text_name(program, 1);
}

void op_sfx_build_item_name(ScriptProgram* program) {
    text_name(program, 2);
}

void op_sfx_build_scenery_name(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8142, a)) return;
    const int32_t action = a[1].value;
    // The builder takes the script's arguments in reverse order. The action is handed to push_name
    // too, which needs it to explain a failed build.
    push_name(program, "sfx_build_scenery_name",
              gsound_build_scenery_sfx_name(a[2].value, action, a[0].text.c_str()), action);
}

void op_sfx_build_open_name(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80A5, a)) return;
    Object* obj = object_arg(a[0]);
    const int32_t action = a[1].value;
    // Dealt with here because push_name can only blame the action, not a missing object.
    if (obj == nullptr) {
        intextra_soft_error(program, "sfx_build_open_name", kReasonObjNull);
        intextra_push_string(program, "");
        return;
    }
    push_name(program, "sfx_build_open_name", gsound_build_open_sfx_name(obj, action), action);
}

void op_sfx_build_char_name(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x813D, a)) return;
    Object* obj = object_arg(a[0]);
    const char* name = nullptr;
    if (obj == nullptr) {
        intextra_soft_error(program, "sfx_build_char_name", kReasonObjNull);
    } else {
        name = gsound_build_character_sfx_name(obj, a[1].value, a[2].value);
    }
    // Does without push_name, as no action range applies here: a failed build and a missing object
    // both end in an empty string, and only the latter is reported.
    intextra_push_string(program, name != nullptr ? name : "");
}

void op_sfx_build_weapon_name(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x8141, a)) return;
    const int32_t action = a[0].value;
    // A null from either object reference is not reported here; what to make of it is left to the
    // builder.
    push_name(program, "sfx_build_weapon_name",
              gsound_build_weapon_sfx_name(action, object_arg(a[1]), a[2].value, object_arg(a[3])), action);
}

// Movies are played with a fade out before, a fade in after and the music
// paused; movie 11 is not faded back in.
void op_play_gmovie(ScriptProgram* program) {
    // Indexed by movie number. Entry 11 holds 9, which is 11 without the bit of value 2; that bit
    // is all that sets it apart from the other entries.
    static constexpr int kFlags[kGameMovieCount] = {11, 11, 11, 11, 11, 11, 11, 11, 11,
                                                   11, 11, 9,  11, 11, 11, 11, 11};
    IntextraBlocked blocked(program);
    OpArg a[1];
    if (!intextra_args(program, 0x8115, a)) return;
    const int movie = a[0].value;
    // The head is stopped for the length of the movie. No return lies between here and the
    // restart, so it starts again even when the movie fails.
    gdialogHeadAnimStop();
    // The range test keeps the index inside the table. A number outside it takes 11 and still
    // reaches gmovie_play, whose -1 is then logged.
    const int flags = movie >= 0 && movie < kGameMovieCount ? kFlags[movie] : 11;
    if (gmovie_play(movie, flags) == -1) intextra_debug("\nError playing movie %d!", movie);
    gdialogHeadAnimStart();
}

void op_gfade_out(ScriptProgram* program) {
    fade(program, 0x8136, "gfade_out", true);
}

void op_gfade_in(ScriptProgram* program) {
    fade(program, 0x8137, "gfade_in", false);
}

void op_game_ui_disable(ScriptProgram* program) {
    (void)program;
    game_ui_disable(0);
}

void op_game_ui_enable(ScriptProgram* program) {
    (void)program;
    game_ui_enable();
}

void op_game_ui_is_disabled(ScriptProgram* program) {
    intextra_push_int(program, game_ui_is_disabled() ? 1 : 0);
}

void op_endgame_request(ScriptProgram* program) {
    // Held until the handler returns, so it spans the whole request.
    IntextraBlocked blocked(program);
    scr_request_endgame();
}

void op_endgame_credits(ScriptProgram* program) {
    IntextraBlocked blocked(program);
    endgameRunCredits();
}
