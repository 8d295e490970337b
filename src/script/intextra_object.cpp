// Game opcodes: questions about objects and their prototypes, light.
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

}  // namespace

void op_obj_pid(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8100, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "obj_pid", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->pid : -1);
}

void op_obj_type(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C8, a)) return;
    Object* obj = object_arg(a[0]);
    intextra_push_int(program, obj != nullptr ? (obj->fid >> 24) & 0xF : -1);
}

void op_tile_num(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80D4, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "tile_num", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->tile : -1);
}

void op_elevation(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80EC, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "elevation", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->elevation : 0);
}

void op_obj_art_fid(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8149, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "obj_art_fid", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->fid : 0);
}

void op_art_anim(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x814A, a)) return;
    intextra_push_int(program, (a[0].value >> 16) & 0xFF);
}

void op_proto_data(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8104, a)) return;
    ProtoDataMemberValue value{};
    int kind = proto_data_member(a[0].value, a[1].value, &value);
    if (kind == 1) {
        intextra_push_int(program, value.integer);
    } else if (kind == 2) {
        intextra_push_string(program, value.text);
    } else {
        intextra_push_int(program, 0);
    }
}

void op_obj_set_light_level(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8107, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "obj_set_light_level", kReasonObjNull);
        return;
    }
    int64_t intensity = static_cast<int64_t>(a[1].value) * 65636 / 100;
    if (intensity > INT32_MAX) intensity = INT32_MAX;
    if (intensity < INT32_MIN) intensity = INT32_MIN;
    Rect rect{};
    if (obj_set_light_params(obj, a[2].value, static_cast<int>(intensity), &rect) == -1) return;
    tile_redraw_rect(&rect, obj->elevation);
}
