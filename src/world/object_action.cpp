#include "world/object_action.h"

#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/queue.h"
#include "world/tile.h"

namespace {

// Makes a record of the type for the object with the scripts-list index.
int attach_script(Object* obj, int type, int index, bool new_id, int32_t* sid) {
    if (scr_create(sid, type) == -1) {
        *sid = -1;
        return -1;
    }
    ScriptRecord* record = nullptr;
    if (scr_ptr(*sid, &record) == -1) {
        *sid = -1;
        return -1;
    }
    record->list_index = index;
    if (type == kScriptTypeSpatial) {
        record->tile_word = static_cast<int32_t>((static_cast<uint32_t>(obj->elevation) << 29) |
                                                static_cast<uint32_t>(obj->tile));
        record->radius = 3;
    }
    if (new_id || obj->id == -1) obj->id = new_obj_id();
    record->owner_id = obj->id;
    record->self = scr_obj_ref(obj);
    scr_load_local_var_count(index, *sid);
    return 0;
}

}  // namespace

int obj_new_sid(Object* obj, int32_t* sid) {
    *sid = -1;
    if (obj == nullptr) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return -1;
    int32_t script;
    switch (pid_kind(obj->pid)) {
        case kProtoItem:
        case kProtoCritter:
        case kProtoScenery:
        case kProtoWall:
            script = proto->common.sid;
            break;
        case kProtoTile:
            script = proto->tile.sid;
            break;
        default:
            script = -1;
            break;
    }
    if (script == -1) return -1;
    const int type = static_cast<int>((static_cast<uint32_t>(script) >> 24) & 0xFF);
    const int index = script & 0xFFFFFF;
    if (attach_script(obj, type, index, false, sid) == -1) return -1;
    if (pid_kind(obj->pid) == kProtoCritter) obj->script_index = index;
    return 0;
}

int obj_new_sid_inst(Object* obj, int type, int index) {
    if (obj == nullptr || index == -1) return -1;
    int32_t sid = -1;
    if (attach_script(obj, type, index, true, &sid) == -1) return -1;
    obj->sid = sid;
    if (pid_kind(obj->pid) == kProtoCritter) obj->script_index = index;
    return 0;
}

int obj_sid(Object* obj, int32_t* sid) {
    if (obj == nullptr) return -1;
    *sid = obj->sid;
    return *sid == -1 ? -1 : 0;
}

int obj_remove_and_destroy(Object* obj) {
    if (obj == nullptr) return -1;
    if (obj->owner != nullptr) return -1;
    const bool onMap = obj->tile != -1;
    const int elevation = obj->elevation;
    queue_remove(obj);
    Rect rect{};
    if (onMap) obj_screen_rect(obj, &rect);
    if (obj_destroy(obj, nullptr) == -1) return -1;
    if (onMap) tile_redraw_rect(&rect, elevation);
    return 0;
}
