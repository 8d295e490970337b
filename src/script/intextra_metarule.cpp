// Game opcodes: the two multiplexing opcodes, metarule (one value) and
// metarule3 (three values), each a table of small queries and actions keyed
// by number. Numbers not in a table give 0 and do nothing.
#include <cstdint>

#include "game/game.h"
#include "game/intface.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "rules/ai_packet.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/skill.h"
#include "screens/inven.h"
#include "screens/worldmap_query.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

namespace {

// The container whose capacity metarules 52 and 53 reach.
constexpr Pid kCapacityPid = 455;
constexpr int32_t kCritterBarters = 0x2;
constexpr int32_t kQuitToMenu = 2;
// A non-item of this art (misc, index 10) does damage of type 6.
constexpr int kDamageArtType = 5;
constexpr int kDamageArtIndex = 10;
constexpr int kDamageArtDamageType = 6;

// Script integers stand for objects by reference, so they are resolved here and can come out null.
// In metarule this happens before the switch, even when the value is an area or skill number, so
// the cases that use the object test it for null or pass it to a helper that does.
Object* object_of(int32_t value) {
    return scr_obj_deref(value);
}

// A missing or unreadable preference counts as 0, so a script can't tell it from a setting stored
// as 0.
int preference(const char* key) {
    int value = 0;
    if (!config_get_int(&game_config, "preferences", key, &value)) return 0;
    return value;
}

// Reports a null object of a number that needs one; true when null.
bool null_object(ScriptProgram* program, const char* name, Object* obj) {
    if (obj != nullptr) return false;
    intextra_soft_error(program, name, kReasonObjNull);
    return true;
}

// The drop lands on the object's own tile. When the player drops, armor and held items can be
// among what goes, so both the item display and the armor class shown are refreshed; other
// critters have no interface bar to update.
int32_t drop_everything(ScriptProgram* program, Object* obj) {
    if (null_object(program, "metarule", obj)) return 0;
    const int32_t result = item_drop_all(obj, obj->tile);
    if (obj == obj_dude) {
        intface_update_items(0, -1, -1);
        intface_update_ac(0);
    }
    return result;
}

// The null test has to stay first, since critter_is_critter is reached only once it has passed.
// Both refusals give 0, but only the null object is reported.
int32_t put_away(ScriptProgram* program, Object* obj) {
    if (null_object(program, "metarule", obj) || !critter_is_critter(obj)) return 0;
    const bool player = obj == obj_dude;
    // The interface's current hand belongs to the player. Any other critter is unwielded from the
    // right hand.
    const int hand = player ? intface_get_current_hand() : kInterfaceHandRight;
    const int32_t result = inven_unwield_anim(obj, hand);
    if (player) {
        intface_update_items(game_ui_is_disabled() ? 0 : 1, -1, -1);
    } else {
        // The animation above was asked for the right hand only, so for a critter other than the
        // player a weapon in the left hand is released here by clearing its flag. Items there that
        // aren't weapons keep theirs.
        Object* left = inven_left_hand(obj);
        if (left != nullptr && item_kind_of(left) == kItemWeapon) left->flags &= ~OBJECT_IN_LEFT_HAND;
    }
    return result;
}

int32_t damage_type(ScriptProgram* program, Object* obj) {
    if (null_object(program, "metarule", obj)) return 0;
    if (pid_kind(obj->pid) == kProtoItem && item_kind_of(obj) == kItemWeapon) {
        return item_weapon_damage_type(nullptr, obj);
    }
    // The fid is compared whole, so only this art with animation, code and rotation all 0 matches.
    if (pid_kind(obj->pid) != kProtoItem && obj->fid == art_fid_make(kDamageArtType, kDamageArtIndex, 0, 0, 0)) {
        return kDamageArtDamageType;
    }
    // The reason text announces that more follows, and the next debug line supplies it, so the two
    // calls belong together in this order.
    intextra_soft_error(program, "metarule:w_damage_type", kReasonFollows);
    intextra_debug("Not a weapon!");
    return 0;
}

// Reads the flag from the critter's prototype, so critters sharing a pid get the same answer.
// Anything that isn't a critter, or has no prototype, gives 0 without a report.
int32_t barters(ScriptProgram* program, Object* obj) {
    if (null_object(program, "metarule", obj)) return 0;
    Proto* proto = nullptr;
    if (pid_kind(obj->pid) != kProtoCritter || proto_ptr(obj->pid, &proto) == -1) return 0;
    return (proto->critter.data.flags & kCritterBarters) != 0 ? 1 : 0;
}

// Works on the prototype itself rather than on one object: a value set by metarule 52 is what
// metarule 53 reads back. Setting answers 1, reading answers the stored word, and a prototype that
// can't be fetched gives 0 for both. The value is not range checked.
int32_t capacity_word(bool set, int32_t value) {
    Proto* proto = nullptr;
    if (proto_ptr(kCapacityPid, &proto) == -1) return 0;
    if (!set) return proto->item.data.words[0];
    proto->item.data.words[0] = value;
    return 1;
}

int32_t metarule(ScriptProgram* program, int32_t number, int32_t value) {
    Object* obj = object_of(value);
    int x = 0;
    int y = 0;
    switch (number) {
        case 13:
            // Only records the request; the script carries on and gets 0.
            QuitRequest = kQuitToMenu;
            return 0;
        case 14:
            // The bit is inverted for the script: map flags of 0 answer 1, flags with the lowest
            // bit set answer 0.
            return (map_header()->flags & 0x1) == 0 ? 1 : 0;
        case 15: {
            // The elevator is requested for the object that owns the running script, while value
            // is passed on as a plain number.
            Object* self = scr_find_obj_from_program(program);
            if (null_object(program, "metarule", self)) return 0;
            scripts_request_elevator(self, value);
            return 0;
        }
        case 16:
            return partyMemberCountActive();
        case 17:
            return wmAreaKnownState(value);
        case 18:
            return obj != nullptr && queue_find(obj, EVENT_TYPE_DRUG) ? 1 : 0;
        case 19:
            return wmMapIsKnown(value);
        case 22:
            return IsLoadingGame() ? 1 : 0;
        case 30:
            return wmCarArea();
        case 31:
            return wmCarEnter();
        case 32:
            return wmCarAddFuel(value);
        case 40:
            return skill_is_tagged(value) ? 1 : 0;
        case 42:
            return drop_everything(program, obj);
        case 43:
            return put_away(program, obj);
        case 44:
            wmGetPos(&x, &y);
            return x;
        case 45:
            wmGetPos(&x, &y);
            return y;
        case 46: {
            int area = 0;
            // If the lookup fails the problem is logged and the script still receives whatever
            // area holds, which starts at 0.
            if (wmGetCurrentArea(&area) == -1) {
                intextra_debug("\nIntextra: Error: metarule: current_town");
            }
            return area;
        }
        case 47:
            return preference("language_filter");
        case 48:
            return preference("violence_level");
        case 49:
            return damage_type(program, obj);
        case 50:
            return barters(program, obj);
        case 51:
            if (null_object(program, "metarule", obj)) return 0;
            return critter_kill_kind(obj);
        case 52:
            return capacity_word(true, value);
        case 53:
            return capacity_word(false, 0);
        default:
            return 0;
    }
}

// The first critter on the tile after `after` (the first of all for none).
Object* next_critter(int32_t tile, int32_t elevation, int32_t after) {
    // Checked before the tile iterator starts, as script numbers arrive here unfiltered.
    if (tile < 0 || tile >= kTileGridSize || elevation < 0 || elevation >= kElevationCount) return nullptr;
    // Lets a script walk a tile by passing back the last answer. With critters A and B there, 0
    // gives A, A's reference gives B, and B's gives null. If the critter named by after has left
    // the tile, seen never turns true and the walk ends with null.
    bool seen = after == 0;
    for (Object* obj = obj_iter_tile_first(elevation, tile); obj != nullptr; obj = obj_iter_tile_next()) {
        if (pid_kind(obj->pid) != kProtoCritter) continue;
        if (seen) return obj;
        if (scr_obj_ref(obj) == after) seen = true;
    }
    return nullptr;
}

int32_t set_art_index(ScriptProgram* program, Object* obj, int32_t index) {
    if (null_object(program, "metarule3", obj)) return 0;
    const Fid fid = obj->fid;
    // Rebuilds the fid with its parts kept and the low 12 bits replaced by index. A fid of
    // 0x21043005 splits into type 1, animation 4, code 3 and rotation 2, so only the 5 changes.
    const Fid changed = art_fid_make((fid >> 24) & 0xF, index, (fid >> 16) & 0xFF, (fid >> 12) & 0xF,
                                     (fid >> 28) & 0x7);
    Rect rect{};
    // The screen is redrawn only if the new art was accepted. The script gets 0 either way.
    if (obj_set_fid(obj, changed, &rect) == 0) tile_redraw_rect(&rect, map_elevation);
    return 0;
}

int32_t metarule3(ScriptProgram* program, int32_t number, int32_t a, int32_t b, int32_t c) {
    switch (number) {
        case 100:
            // The match must be set before the queue is cleared, because scr_timer_match is the
            // test handed to queue_clear_type and relies on the object and value stored here.
            scr_timer_match_set(object_of(a), b);
            queue_clear_type(EVENT_TYPE_SCRIPT, scr_timer_match);
            return 0;
        case 101:
            wmRevealAround(a, b, c);
            return 0;
        case 103:
            return critter_kill_count(a);
        case 104:
            return wmMapSetEntranceState(a, b, c);
        case 105:
            return wmGetSubTileState(a, b);
        case 106:
            return scr_obj_ref(next_critter(a, b, c));
        case 107:
            return set_art_index(program, object_of(a), b);
        case 108:
            return tile_set_center(a, 1);
        case 109: {
            Object* critter = object_of(a);
            if (null_object(program, "metarule3", critter)) return 0;
            return ai_packet_chem_use(critter);
        }
        case 110:
            return wmCarIsOutOfGas() ? 1 : 0;
        case 111:
            return map_current_area();
        default:
            return 0;
    }
}

}  // namespace

// When the arguments can't be fetched the opcode returns without pushing a result. Otherwise
// exactly one integer is pushed, including 0 for an unknown number. The first argument selects the
// query.
void op_metarule(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x810B, a)) return;
    intextra_push_int(program, metarule(program, a[0].value, a[1].value));
}

void op_metarule3(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x80E1, a)) return;
    intextra_push_int(program, metarule3(program, a[0].value, a[1].value, a[2].value, a[3].value));
}
