// Game opcodes: animation sequences built by scripts, the one-shot animation
// opcodes and floating text over objects.
#include <cstdint>

#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "platform/video/color.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

// Falls 20..35 each have a resting pose 28 higher: 20 ends on 48 and 35 on 63. The violent deaths
// 51..63 lie inside that pose range but above the last fall, so op_anim adds no pose after them.
constexpr int kAnimFallDown = 20;
constexpr int kAnimLastFall = 35;
constexpr int kAnimGetUpBack = 36;
constexpr int kAnimGetUpFront = 37;
constexpr int kAnimLyingBack = 48;
constexpr int kAnimLyingFront = 49;
constexpr int kAnimFirstViolentDeath = 51;
constexpr int kAnimLastViolentDeath = 63;
constexpr int kAnimLast = 64;
// These two are commands, not animations. They lie outside 0..64, so op_anim must test for them
// before its range check.
constexpr int kAnimRotate = 1000;
constexpr int kAnimSetFrame = 1010;
constexpr int32_t kBurningCritterPid = 0x100002F;
// Negative kinds are requests: -1 is replaced by the next number of the cycle before the style
// lookup, while -2 has a row of its own and also moves the view.
constexpr int kFloatNextColour = -1;
constexpr int kFloatPlayerAlert = -2;

// The program that began the sequence being built, while one is open.
ScriptProgram* g_builder = nullptr;
// The colour kind -1 stands for last.
int g_float_counter = 1;
// The kind of the last floating text asked for (tests).
int g_float_last_kind = 0;

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

bool in_combat() {
    return (combat_flags & COMBAT_RUNNING) != 0;
}

// False means the preference could not be read. Each caller then picks its own fallback: the death
// animations assume 3, the burning critter's fall is dropped.
bool violence_level(int* level) {
    return config_get_int(&game_config, "preferences", "violence_level", level);
}

// The critter frame file of an object's art with another animation.
Fid critter_fid(Object* obj, int anim) {
    // Keeps the low 12 bits and the four bits from bit 12 of the current fid. The art kind is
    // forced to critters whatever the object is.
    return art_fid_make(kArtCritters, obj->fid & 0xFFF, anim, (obj->fid >> 12) & 0xF, obj->rotation + 1);
}

// The object of a one-shot opcode: the argument, or the running script's
// own object when it is null (reason 2 without a script record).
Object* object_or_self(ScriptProgram* program, const OpArg& arg, const char* name) {
    Object* obj = object_arg(arg);
    if (obj != nullptr) return obj;
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        intextra_soft_error(program, name, kReasonNoSid);
        return nullptr;
    }
    // The record's stored reference is tried first, then a lookup by program. Both can fail, and
    // no soft error is raised for that, so the caller must still test for null.
    obj = scr_obj_deref(record->self);
    if (obj == nullptr) obj = scr_find_obj_from_program(program);
    return obj;
}

// Shared body of the two stand opcodes. The argument is popped before the combat test, so the
// script's stack stays in step even when nothing is played.
void stand(ScriptProgram* program, int32_t opcode, const char* name, bool reverse) {
    OpArg a[1];
    if (!intextra_args(program, opcode, a)) return;
    Object* obj = object_or_self(program, a[0], name);
    if (obj == nullptr || in_combat()) return;
    // On -1 no sequence was opened, so returning here also skips anim_end, which must only close a
    // sequence begun above.
    if (anim_begin(1) == -1) return;
    if (reverse) {
        anim_reg_animate_reverse(obj, kAnimStand, 0);
    } else {
        anim_reg_animate(obj, kAnimStand, 0);
    }
    anim_end();
}

// The step opcodes read (obj, anim or target or tile, delay); in combat they
// add nothing.
bool step_object(ScriptProgram* program, int32_t opcode, const char* name, OpArg* a, Object** obj) {
    // The arguments are popped first, so a step dropped in combat still leaves the stack right.
    // The array must have room for every argument of the opcode's row.
    if (!intextra_args(program, opcode, a)) return false;
    if (in_combat()) return false;
    *obj = object_arg(a[0]);
    // A true return guarantees a non-null object, which lets the step opcodes use it without a
    // test of their own.
    if (*obj == nullptr) {
        intextra_soft_error(program, name, kReasonObjNull);
        return false;
    }
    return true;
}

struct FloatColour {
    int kind;
    int font;
    int r, g, b;  // 0..31
};

// Kinds without a row, such as 0, 8 or 13, take the default style. The colour cycle runs through
// 8, so one of its twelve turns shows the default colour.
const FloatColour kFloatColours[] = {
    {kFloatPlayerAlert, 103, 31, 0, 0},
    {1, 101, 10, 10, 10},
    {2, 101, 31, 0, 0},
    {3, 101, 0, 31, 0},
    {4, 101, 0, 0, 31},
    {5, 101, 10, 10, 10},
    {6, 101, 20, 20, 20},
    {7, 101, 31, 10, 10},
    {9, 101, 31, 31, 31},
    {10, 101, 10, 10, 10},
    {11, 101, 8, 8, 8},
    {12, 101, 15, 15, 15},
};
const FloatColour kFloatDefault = {0, 101, 31, 31, 11};

}  // namespace

void intextra_float_style(int kind, int* font, int32_t* rgb555) {
    const FloatColour* style = &kFloatDefault;
    for (const FloatColour& row : kFloatColours) {
        if (row.kind == kind) style = &row;
    }
    if (font != nullptr) *font = style->font;
    // Five bits each, red highest. The default 31, 31, 11 becomes 31744 + 992 + 11 = 32747.
    // Components above 31 would spill into the next field.
    if (rgb555 != nullptr) *rgb555 = (style->r << 10) | (style->g << 5) | style->b;
}

int intextra_float_last_kind() {
    return g_float_last_kind;
}

void intextra_anim_reset() {
    g_builder = nullptr;
    g_float_counter = 1;
    g_float_last_kind = 0;
}

void intextra_program_failed(ScriptProgram* program) {
    // Only the program that began the open sequence may abandon it; an error in another program
    // leaves it alone.
    if (program == nullptr || program != g_builder) return;
    g_builder = nullptr;
    // The builder is forgotten even when nothing is being built any more; only a sequence still
    // under construction is aborted.
    if (anim_building_index() == -1) return;
    anim_abort_build();
    debug_printf("\nScript Error: %s: animation sequence left open by an error, abandoned", program->name);
}

int intextra_pick_death_anim(Object* critter, int anim, bool fall_back_only) {
    if (anim < kAnimFirstViolentDeath || anim > kAnimLastViolentDeath) return anim;
    int level = 3;
    // Set again after a failed read, so the result does not depend on what the call left in the
    // variable.
    if (!violence_level(&level)) level = 3;
    // With anim 55 and level 2 this test fails at once. The result is then 20 with fall_back_only,
    // otherwise 21 if its file exists and 20 if not. A null critter gives 20 in both cases.
    if (critter != nullptr && level >= 3 && art_file_exists_for_fid(critter_fid(critter, anim))) return anim;
    if (fall_back_only) return kAnimFallDown;
    if (critter != nullptr && art_file_exists_for_fid(critter_fid(critter, 21))) return 21;
    return kAnimFallDown;
}

// The second argument chooses the work: 1000 turns the object, 1010 sets its frame, 0..64 plays an
// animation. The third is the rotation, the frame number or, for an animation, the reverse switch.
void op_anim(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x810C, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t anim = a[1].value;
    int32_t parameter = a[2].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "anim", kReasonObjNull);
        return;
    }
    if (anim == kAnimRotate) {
        // A rotation outside 0..kRotationCount-1 is ignored without a message.
        if (parameter >= 0 && parameter < kRotationCount) {
            Rect rect{};
            obj_set_rotation(obj, parameter, &rect);
            tile_redraw_rect(&rect, map_elevation);
        }
        return;
    }
    if (anim == kAnimSetFrame) {
        Rect rect{};
        obj_set_current_frame(obj, parameter, &rect);
        tile_redraw_rect(&rect, map_elevation);
        return;
    }
    // Past this check the number fits the eight fid bits it is shifted into further down.
    if (anim > kAnimLast || anim < 0) {
        intextra_debug("\nScript Error: %s: op_anim: anim out of range", program->name);
        return;
    }
    if (anim >= kAnimFirstViolentDeath && anim <= kAnimLastViolentDeath) {
        int level = 3;
        if (!violence_level(&level)) level = 3;
        // Falls back to 20 without trying 21, as intextra_pick_death_anim does with
        // fall_back_only. Done before the sequence is built, so a replaced death also gets the
        // resting pose of a fall, 48.
        if (level < 3 || !art_file_exists_for_fid(critter_fid(obj, anim))) anim = kAnimFallDown;
    }
    const bool critter = critter_is_critter(obj);
    if (anim_begin(1) == -1) return;
    if (parameter != 0) {
        anim_reg_animate_reverse(obj, anim, 0);
        int shown = anim;
        // The picture left after a reversed 36 is 49, and after a reversed 37 it is 48. Other
        // animations keep their own number.
        if (anim == kAnimGetUpBack) shown = kAnimLyingFront;
        if (anim == kAnimGetUpFront) shown = kAnimLyingBack;
        // Swaps only bits 16..23, so the rest of the fid survives: 49 goes in as 0x310000.
        Fid fid = static_cast<Fid>((static_cast<uint32_t>(obj->fid) & ~0xFF0000u) |
                                   (static_cast<uint32_t>(shown) << 16));
        anim_reg_set_fid(obj, fid, -1);
        // Written at once, not as a step of the sequence, and only for critters, as the results
        // word belongs to critter data.
        if (critter) obj->data.critter.results |= DAM_KNOCKED_DOWN;
    } else {
        anim_reg_animate(obj, anim, 0);
        if (anim >= kAnimFallDown && anim <= kAnimLastFall) {
            Fid fid = art_fid_make(kArtCritters, obj->fid & 0xFFF, anim + 28, (obj->fid >> 12) & 0xF,
                                   (obj->fid >> 28) & 0x7);
            anim_reg_set_fid(obj, fid, -1);
        }
        if (critter) obj->data.critter.results &= ~DAM_KNOCKED_DOWN;
    }
    anim_end();
}

void op_anim_busy(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80E7, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t result = 0;
    if (obj == nullptr) {
        intextra_soft_error(program, "anim_busy", kReasonObjNull);
    } else {
        result = anim_busy(obj);
    }
    // A value is pushed on the error path too, because the script expects a result from this
    // opcode.
    intextra_push_int(program, result);
}

void op_anim_action_frame(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x813A, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t result = 0;
    if (obj == nullptr) {
        intextra_soft_error(program, "anim_action_frame", kReasonObjNull);
    } else {
        // Keeps the object's own art kind and index, but takes the animation from the script and
        // passes 0 for the field that critter_fid copies from bit 12.
        Fid fid = art_fid_make((obj->fid >> 24) & 0xF, obj->fid & 0xFFF, a[1].value, 0, obj->rotation);
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(fid, &handle);
        // Without art the result stays 0. A successful lock must be paired with the unlock, after
        // the action frame has been read.
        if (art != nullptr) {
            result = art_get_action_frame(art);
            art_unlock_handle(handle);
        }
    }
    intextra_push_int(program, result);
}

void op_animate_stand_obj(ScriptProgram* program) {
    stand(program, 0x80CC, "animate_stand_obj", false);
}

void op_animate_stand_reverse_obj(ScriptProgram* program) {
    stand(program, 0x80CD, "animate_stand_reverse_obj", true);
}

void op_animate_move_obj_to_tile(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80CE, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t tile = a[1].value;
    int32_t flags = a[2].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "animate_move_obj_to_tile", kReasonObjNull);
        return;
    }
    if (tile < 0) return;
    // The record itself is not used; a program without one is simply refused.
    if (intextra_record(program) == nullptr) {
        intextra_soft_error(program, "animate_move_obj_to_tile", kReasonNoSid);
        return;
    }
    if (!critter_can_act(obj) || in_combat()) return;
    // Bit 0x10 stops the current animation and is then removed, so the remaining bits alone choose
    // the gait: 0x10 walks, 0x11 leaves 1 and runs.
    if ((flags & 0x10) != 0) {
        anim_clear(obj);
        flags &= ~0x10;
    }
    if (anim_begin(1) == -1) return;
    if (flags != 0) {
        anim_reg_run_to_tile(obj, tile, obj->elevation, -1, 0);
    } else {
        anim_reg_move_to_tile(obj, tile, obj->elevation, -1, 0);
    }
    anim_end();
}

// Action 1 opens a sequence with the second argument as its flags, 2 clears the animations of the
// object given there, and 3 closes the sequence. The reg_anim opcodes add their steps between 1
// and 3.
void op_reg_anim_func(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x810E, a)) return;
    switch (a[0].value) {
    case 1:
        // The builder is noted only when the sequence really opened, so that
        // intextra_program_failed can abandon it if this program stops before action 3.
        if (anim_begin(a[1].value) == 0) g_builder = program;
        break;
    case 2: {
        Object* obj = object_arg(a[1]);
        if (obj != nullptr) anim_clear(obj);
        break;
    }
    case 3:
        // Forgotten on closing, so a later error in the same program does not count the finished
        // sequence as left open.
        if (g_builder == program) g_builder = nullptr;
        anim_end();
        break;
    default:
        break;
    }
}

void op_reg_anim_animate(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x810F, "reg_anim_animate", a, &obj)) return;
    int32_t anim = a[1].value;
    // This critter's fall is registered only from violence level 2 up; an unreadable preference
    // counts as too low.
    if (anim == kAnimFallDown && obj->pid == kBurningCritterPid) {
        int level = 0;
        if (!violence_level(&level) || level < 2) return;
    }
    anim_reg_animate(obj, anim, a[2].value);
}

void op_reg_anim_animate_reverse(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x8110, "reg_anim_animate_reverse", a, &obj)) return;
    anim_reg_animate_reverse(obj, a[1].value, a[2].value);
}

void op_reg_anim_animate_forever(ScriptProgram* program) {
    OpArg a[2];
    Object* obj = nullptr;
    if (!step_object(program, 0x8126, "reg_anim_animate_forever", a, &obj)) return;
    anim_reg_animate_forever(obj, a[1].value, -1);
}

void op_reg_anim_obj_move_to_obj(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x8111, "reg_anim_obj_move_to_obj", a, &obj)) return;
    anim_reg_move_to_obj(obj, object_arg(a[1]), -1, a[2].value);
}

void op_reg_anim_obj_run_to_obj(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x8112, "reg_anim_obj_run_to_obj", a, &obj)) return;
    anim_reg_run_to_obj(obj, object_arg(a[1]), -1, a[2].value);
}

void op_reg_anim_obj_move_to_tile(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x8113, "reg_anim_obj_move_to_tile", a, &obj)) return;
    // The elevation is the one the object has when the step is registered, not when it is played.
    anim_reg_move_to_tile(obj, a[1].value, obj->elevation, -1, a[2].value);
}

void op_reg_anim_obj_run_to_tile(ScriptProgram* program) {
    OpArg a[3];
    Object* obj = nullptr;
    if (!step_object(program, 0x8114, "reg_anim_obj_run_to_tile", a, &obj)) return;
    anim_reg_run_to_tile(obj, a[1].value, obj->elevation, -1, a[2].value);
}

void op_reg_anim_play_sfx(ScriptProgram* program) {
    OpArg a[3];
    // Reads its arguments without step_object, so a sound step is not dropped in combat.
    if (!intextra_args(program, 0x813B, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "reg_anim_play_sfx", kReasonObjNull);
        return;
    }
    anim_reg_play_sfx(obj, a[1].text.c_str(), a[2].value);
}

void op_float_msg(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x810A, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t kind = a[2].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "float_msg", kReasonObjNull);
        return;
    }
    const bool has_text = a[1].is_string() && !a[1].text.empty();
    // Text that is empty or not a string removes the object's floating text. This comes before the
    // elevation test, so it works on any elevation and ignores the kind.
    if (!has_text) {
        text_object_remove(obj);
        tile_redraw_all();
        return;
    }
    // Returning here leaves the colour cycle and the last kind untouched, as no text is made.
    if (obj->elevation != map_elevation) return;
    if (kind == kFloatNextColour) {
        // Raised before use: after a reset the first -1 gives 2, and 12 is followed by 1.
        g_float_counter += 1;
        if (g_float_counter >= 13) g_float_counter = 1;
        kind = g_float_counter;
    }
    g_float_last_kind = kind;
    int font = 101;
    int32_t rgb555 = 0;
    intextra_float_style(kind, &font, &rgb555);
    // The view centres on the player's tile, not on the object that carries the text.
    if (kind == kFloatPlayerAlert && obj_dude != nullptr) tile_set_center(obj_dude->tile, kTileCenterRedraw);
    Rect rect{};
    if (text_object_create(obj, a[1].text.c_str(), font, color_rgb555_to_index(rgb555), color_rgb555_to_index(0),
                           &rect) == 0) {
        tile_redraw_rect(&rect, obj->elevation);
    }
}
