/*
 * Animates map objects through sequences of steps. A caller opens a build with anim_begin, adds
 * steps with the anim_reg functions and closes it with anim_end, which starts the sequence unless
 * a chain step is to start it later. Only one build is open at a time, and a failed registration
 * abandons it. Steps that take time put a slide in a shared table, and anim_tick advances the
 * slides; a slide that ends counts a finished step and lets its sequence go on. A sequence ends
 * through anim_end_sequence, which releases what its steps hold.
 */
#include "world/anim.h"

#include <cstring>

#include "game/display.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "world/door.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

constexpr int kKillTypeNoDoors = 15;
constexpr int kPerkSoftSoles = 15;
// Bit of a door prototype's first door-data word: the player may open it on
// the way.
constexpr int32_t kDoorPlayerMayPass = 0x4;
// Condition bits of a critter.
constexpr int32_t kCrippledLegs = 0x4 | 0x8;
constexpr int32_t kKnockedDown = 0x2;
// The player's flag bit for sneaking.
constexpr int kPcFlagSneak = 0;
// misc.msg: too heavy to run, for the player and for another party member.
constexpr int kMsgOverCarryPlayer = 8000;
constexpr int kMsgOverCarryMember = 8001;
// Set-1 scan codes of the two Ctrl keys.
constexpr uint8_t kScanLeftCtrl = 29;
constexpr uint8_t kScanRightCtrl = 157;
// Idle fidgets.
constexpr int kIdleCandidateMax = 100;
constexpr int kIdleNoFidgetMap = 97;
constexpr Pid kIdleNoFidgetPid = 0x10000FA;

// Walk thresholds per direction: the offset at which the walker crosses into
// the next hex (0 never triggers).
constexpr int kWalkThresholdX[6] = {16, 32, 16, -16, -32, -16};
constexpr int kWalkThresholdY[6] = {-12, 0, 12, 12, 0, -12};

// A slot is running from anim_end on, while current is not kAnimSlotFree. A slot under
// construction, or held but unbuilt, is not running and is told apart by its flags.
AnimSequence g_sequences[kAnimSequenceMax];
AnimSlide g_slides[kAnimSlideMax];
// Entries below this count may be freed ones: the holes stay until anim_tick packs the table, so
// indices hold for the whole tick.
int g_slide_count = 0;
int g_building = -1;
// Kept apart from the slot's own count, which stays 0 until anim_end, so half-built steps are not
// searched by anim_claim_object or anim_clear.
int g_building_steps = 0;
// True while anim_stop ends the sequences: anim_begin refuses, so a procedure called on the way
// cannot start a new one.
bool g_stopping = false;
// While set, an ended sequence keeps ANIM_SEQ_ENDED_IN_TICK, and its slot is not given out again
// until the tick is over.
bool g_in_tick = false;
// The held slot taken by anim_reg_chain_sequence, for the next anim_begin.
int g_chain_slot = -1;
uint32_t g_idle_last = 0;
uint32_t g_idle_delay = 0;
// No hex that reaches the comparison in anim_dude_move equals -2, so the first order after a reset
// walks.
int g_last_walk_tile = -2;

bool valid_index(int index) { return index >= 0 && index < kAnimSequenceMax; }
bool running(const AnimSequence& s) { return s.current != kAnimSlotFree; }
bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }
// A fid packs the anim in bits 16 to 23, the weapon code in bits 12 to 15 and the art index in the
// low 12 bits: 0x01012005 is anim 1, weapon 2, index 5.
int fid_anim(Fid fid) { return (static_cast<uint32_t>(fid) >> 16) & 0xFF; }
int fid_weapon(Fid fid) { return (static_cast<uint32_t>(fid) >> 12) & 0xF; }
int fid_index(Fid fid) { return fid & 0xFFF; }

// The object's art in another anim (its weapon code and rotation).
Fid fid_for(const Object* obj, int anim, int weapon) {
    return art_fid_make(obj_art_type(obj), fid_index(obj->fid), anim, weapon, obj->rotation + 1);
}
Fid fid_for(const Object* obj, int anim) { return fid_for(obj, anim, fid_weapon(obj->fid)); }

// Locks and releases a fid's art at once: true when it exists.
bool art_present(Fid fid) {
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(fid, &handle);
    if (art == nullptr) return false;
    art_unlock_handle(handle);
    return true;
}

void redraw(const Rect& rect, int elevation) { tile_redraw_rect(&rect, elevation); }

void redraw_union(const Rect& a, const Rect& b, int elevation) {
    Rect both{};
    rect_union(&a, &b, &both);
    tile_redraw_rect(&both, elevation);
}

Rect screen_rect(Object* obj) {
    Rect r{};
    obj_screen_rect(obj, &r);
    return r;
}

// Plays the effect a sound step loaded.
int play_sfx_step(void* sound, Object*) { return gsound_play_sfx_callback(static_cast<Sound*>(sound)); }

// A sound step is known by its procedure. Its loaded sound must be deleted by anim_abort_build or
// anim_end_sequence if the step is never reached.
bool is_sound_step(const AnimStep& step) {
    return step.kind == ANIM_KIND_CALLBACK && step.callback == play_sfx_step;
}

// A new step of the sequence being built, after claiming the object; null
// (with the build abandoned) when the claim fails.
AnimStep* new_step(Object* object, bool claim = true) {
    // Without a claim the same two limits are tested here: a build must be open and have room. The
    // step counts only after commit_step, so a caller may return before that and leave the build
    // as it was.
    if (claim ? anim_claim_object(object) == -1 : (g_building == -1 || g_building_steps >= kAnimStepMax)) {
        anim_abort_build();
        return nullptr;
    }
    AnimStep* step = &g_sequences[g_building].steps[g_building_steps];
    // Slots are used again and again; an old art handle left in the step would be released a
    // second time.
    std::memset(static_cast<void*>(step), 0, sizeof *step);
    step->object = object;
    step->extra = -1;
    return step;
}

void commit_step() { ++g_building_steps; }

int fail_build() {
    anim_abort_build();
    return -1;
}

// Walk instead of run: over the carry weight (with a message for party
// members), crippled legs, the player sneaking without the perk, no run art.
int run_or_walk(Object* critter) {
    if (!is_critter(critter)) return kAnimWalk;
    if (critter_over_carry(critter)) {
        if (partyMemberIsMember(critter)) {
            MessageListItem item{};
            item.number = critter == obj_dude ? kMsgOverCarryPlayer : kMsgOverCarryMember;
            if (message_search(&misc_message_list, &item)) {
                if (critter == obj_dude) {
                    display_print(item.text);
                } else {
                    char text[260];
                    message_format(text, sizeof text, item.text, critter_display_name(critter));
                    display_print(text);
                }
            }
        }
        return kAnimWalk;
    }
    if ((critter->data.critter.results & kCrippledLegs) != 0) return kAnimWalk;
    // An order to run given through dude_go has switched sneaking off before this test, so it
    // matters for runs that other callers register.
    if (critter == obj_dude && critter_pc_flag_test(kPcFlagSneak) && perk_get_rank(obj_dude, kPerkSoftSoles) == 0) {
        return kAnimWalk;
    }
    if (!art_exists(fid_for(critter, kAnimRun))) return kAnimWalk;
    return kAnimRun;
}

// Registers two steps, the move and then a turn towards the target, which waits for the arrival.
// Already on the target's hex, it adds nothing and still succeeds. A cap of 0 abandons the build,
// as it would allow no hex at all.
int add_move_to_obj(Object* object, Object* target, int cap, int delay, int anim) {
    if (cap == 0 || object == nullptr || target == nullptr) return fail_build();
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (object->tile == target->tile && object->elevation == target->elevation) return 0;
    step->kind = ANIM_KIND_MOVE_TO_OBJECT;
    step->target = target;
    step->tile = target->tile;
    step->elevation = target->elevation;
    step->anim = anim;
    step->delay = delay;
    step->extra = cap;
    commit_step();
    return anim_reg_rotate_to_tile(object, target->tile);
}

int add_move_to_tile(Object* object, int tile, int elevation, int cap, int delay, int anim) {
    if (cap == 0 || object == nullptr) return fail_build();
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (object->tile == tile && object->elevation == elevation) return 0;
    step->kind = ANIM_KIND_MOVE_TO_TILE;
    step->tile = tile;
    step->elevation = elevation;
    step->anim = anim;
    step->delay = delay;
    step->extra = cap;
    commit_step();
    return 0;
}

int add_slide(Object* object, int tile, int elevation, int anim, int delay, int kind) {
    if (object == nullptr) return fail_build();
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (object->tile == tile && object->elevation == elevation) return 0;
    // Art is tested at registration, so missing art fails the build before anything has moved. An
    // anim of -1 keeps the art the object shows.
    if (!art_present(anim == -1 ? object->fid : fid_for(object, anim))) return fail_build();
    step->kind = kind;
    step->tile = tile;
    step->elevation = elevation;
    step->anim = anim;
    step->delay = delay;
    commit_step();
    return 0;
}

int add_in_place(Object* object, int anim, int delay, int kind) {
    if (object == nullptr) return fail_build();
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (!art_present(fid_for(object, anim))) return fail_build();
    step->kind = kind;
    step->anim = anim;
    step->delay = delay;
    commit_step();
    return 0;
}

int add_instant(Object* object, int kind, int delay) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    step->kind = kind;
    step->delay = delay;
    commit_step();
    return 0;
}

int add_callback(void* parameter, Object* object, AnimCallback procedure, int delay, int32_t flags) {
    if (procedure == nullptr) return fail_build();
    // No claim: other sequences go on animating the object, and anim_claim_object, anim_clear and
    // anim_busy pass over plain callback steps.
    AnimStep* step = new_step(object, false);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_CALLBACK;
    step->parameter = parameter;
    step->callback = procedure;
    step->delay = delay;
    step->flags = flags;
    commit_step();
    return 0;
}

// Frees a slide; the table is packed at the end of the tick.
void free_slide(AnimSlide* slide) { slide->state = kAnimSlideFree; }

// A slide ended: it is freed and its sequence counts a finished step.
void end_slide(AnimSlide* slide) {
    int sequence = slide->sequence;
    free_slide(slide);
    // Counting the step can start further steps, call procedures, or end the sequence and destroy
    // its objects, so the tick functions redraw before they end their own slide.
    anim_step_done(sequence, true);
}

// Carries out a step as it starts: 0, or -1 when it fails (the caller ends the
// sequence).
int start_step(int index, AnimStep& step) {
    Object* obj = step.object;
    Rect rect{};
    switch (step.kind) {
    case ANIM_KIND_MOVE_TO_OBJECT:
    case ANIM_KIND_MOVE_TO_TILE: {
        if (obj == nullptr) return -1;
        int cut = 0;
        int slide_index = -1;
        if (step.kind == ANIM_KIND_MOVE_TO_OBJECT) {
            Object* target = step.target;
            if (target == nullptr) return -1;
            // The target does not block while its path is sought.
            const bool was_hidden = (target->flags & OBJECT_HIDDEN) != 0;
            target->flags |= OBJECT_HIDDEN;
            slide_index = anim_start_walk(obj, target->tile, target->elevation, -1, step.anim, index);
            if (!was_hidden) target->flags &= ~OBJECT_HIDDEN;
            // The path leads onto the target's hex; the walker stops one hex short of it, or two
            // when it is multihex.
            cut = (obj->flags & OBJECT_MULTIHEX) != 0 ? 2 : 1;
        } else {
            slide_index = anim_start_walk(obj, step.tile, step.elevation, -1, step.anim, index);
            // An occupied goal hex is not entered: the walk ends one hex before it.
            if (slide_index != -1 && obj_blocker_at_tile(obj, step.tile, step.elevation) != nullptr) cut = 1;
        }
        if (slide_index == -1) return -1;
        AnimSlide& slide = g_slides[slide_index];
        // The cap works after the cut: a path of 7 with a cut of 1 leaves 6, and a cap of 4 then
        // leaves 4.
        int length = slide.path_length - cut;
        if (step.extra != -1 && step.extra < length) length = step.extra;
        if (length <= 0) {
            // Already near enough: the slide just added is freed and the step counts as finished.
            // The false, here and in the other steps done on the spot, is there because the loop
            // in anim_run_steps goes on to the next step itself.
            free_slide(&slide);
            anim_step_done(index, false);
            return 0;
        }
        slide.path_length = length;
        // A cut walk aims at the end of its cut path.
        int goal = obj->tile;
        // anim_walk_tick seeks a new path to goal_tile when the way is blocked; without this it
        // would head for the hexes cut off here.
        for (int i = 0; i < length; ++i) goal = tile_step(goal, slide.directions[i], 1);
        slide.goal_tile = goal;
        return 0;
    }
    case ANIM_KIND_SLIDE_TO_TILE:
    case ANIM_KIND_SLIDE_TO_TILE_ONCE:
        return anim_start_slide(obj, step.tile, step.elevation, step.anim, index,
                                step.kind == ANIM_KIND_SLIDE_TO_TILE_ONCE);
    case ANIM_KIND_ANIMATE:
        return anim_start_in_place(obj, step.anim, index, 0);
    case ANIM_KIND_ANIMATE_REVERSE:
        return anim_start_in_place(obj, step.anim, index, ANIM_SLIDE_BACKWARDS);
    case ANIM_KIND_ANIMATE_FOREVER:
        return anim_start_in_place(obj, step.anim, index, ANIM_SLIDE_LOOP);
    case ANIM_KIND_ANIMATE_AND_HIDE:
        if (anim_start_in_place(obj, step.anim, index, ANIM_SLIDE_HIDE_AT_END) == -1) {
            // With no animation to play, the object is hidden straight away and the sequence goes
            // on.
            if (obj != nullptr && obj_hide(obj, &rect) == 0) redraw(rect, obj->elevation);
            anim_step_done(index, false);
        }
        return 0;
    case ANIM_KIND_TAKE_OUT_WEAPON:
        // The weapon code takes the place of the flags; anim_start_in_place knows this case by its
        // anim.
        return anim_start_in_place(obj, kAnimTakeOut, index, step.weapon);
    case ANIM_KIND_ROTATE_TO_TILE:
    case ANIM_KIND_ROTATE_CLOCKWISE:
    case ANIM_KIND_ROTATE_COUNTER_CLOCKWISE:
        if (obj != nullptr && !critter_is_down(obj)) {
            int rotation = obj->rotation;
            // Adding kRotationCount - 1 before the remainder turns back by one without going below
            // zero: rotation 0 becomes the last one.
            if (step.kind == ANIM_KIND_ROTATE_TO_TILE) rotation = tile_direction_to(obj->tile, step.tile);
            else if (step.kind == ANIM_KIND_ROTATE_CLOCKWISE) rotation = (rotation + 1) % kRotationCount;
            else rotation = (rotation + kRotationCount - 1) % kRotationCount;
            anim_set_stand_frame(obj, rotation, -1);
        }
        anim_step_done(index, false);
        return 0;
    case ANIM_KIND_HIDE_AND_DESTROY:
        // Only hidden here. anim_end_sequence destroys it, so other steps of the sequence can
        // still name the object.
        if (obj != nullptr && obj_hide(obj, &rect) == 0) redraw(rect, obj->elevation);
        anim_step_done(index, false);
        return 0;
    case ANIM_KIND_CALLBACK:
    case ANIM_KIND_CALLBACK_VALUE: {
        // The procedure steers the sequence: -1 ends it, 0 counts the step as finished, and
        // another value leaves the step open, so the sequence cannot run out until anim_step_done
        // is called for it.
        int result = step.kind == ANIM_KIND_CALLBACK ? step.callback(step.parameter, obj)
                                                     : step.callback_value(step.parameter, obj, step.extra);
        if (result == -1) return -1;
        if (result == 0) anim_step_done(index, false);
        return 0;
    }
    case ANIM_KIND_CLEAR_FLAG:
        if (obj != nullptr) {
            // The mask is compared whole. Light or hidden alone goes through the object functions,
            // which also give the area to redraw; other masks, combinations included, only clear
            // bits.
            if (step.flags == OBJECT_LIGHTING) {
                if (obj_light_off(obj, &rect) == 0) redraw(rect, obj->elevation);
            } else if (step.flags == OBJECT_HIDDEN) {
                if (obj_unhide(obj, &rect) == 0) redraw(rect, obj->elevation);
            } else {
                obj->flags &= ~step.flags;
            }
        }
        anim_step_done(index, false);
        return 0;
    case ANIM_KIND_SET_FID:
        if (obj != nullptr) {
            if (fid_anim(step.fid) != 0) {
                Rect before = screen_rect(obj);
                Rect after{};
                obj_set_fid(obj, step.fid, &after);
                obj_set_current_frame(obj, 0, &after);
                redraw_union(before, screen_rect(obj), obj->elevation);
            } else {
                anim_set_stand_frame(obj, obj->rotation, step.fid);
            }
        }
        anim_step_done(index, false);
        return 0;
    case ANIM_KIND_SET_LIGHT:
        if (obj != nullptr && obj_set_light_params(obj, step.light_radius, obj->light_intensity, &rect) == 0) {
            redraw(rect, obj->elevation);
        }
        anim_step_done(index, false);
        return 0;
    case ANIM_KIND_CHAIN: {
        int held = step.extra;
        if (!valid_index(held)) return -1;
        AnimSequence& chained = g_sequences[held];
        // Built (anim_end ran) and still held.
        if ((chained.flags & ANIM_SEQ_HELD) == 0 || (chained.flags & ANIM_SEQ_BUILDING) != 0 || !running(chained)) {
            // Not built yet: when it is, it runs on its own.
            if (!running(chained) && (chained.flags & ANIM_SEQ_HELD) != 0) chained.flags &= ~ANIM_SEQ_HELD;
            return -1;
        }
        chained.flags &= ~ANIM_SEQ_HELD;
        anim_step_done(index, false);
        // This is the first count, which anim_end left out for a held sequence: finished goes from
        // -1 to 0 and the first step starts. The sequence holding the chain step is counted
        // before, so it may already be over by then.
        anim_step_done(held, true);
        return 0;
    }
    case ANIM_KIND_NOTHING:
        anim_step_done(index, false);
        return 0;
    default:
        return -1;
    }
}

// Frees a held slot that was never built.
void release_unbuilt(int index) {
    if (!valid_index(index)) return;
    AnimSequence& s = g_sequences[index];
    if (!running(s) && (s.flags & ANIM_SEQ_HELD) != 0) s.flags = 0;
}

}  // namespace

// ---- Building ----

int anim_find_free_sequence(int flags) {
    int busy_unreserved = 0;
    int found = -1;
    for (int i = 0; i < kAnimSequenceMax; ++i) {
        const AnimSequence& s = g_sequences[i];
        // A held slot that has been built is running, so it is busy here; one not yet built is
        // caught by the ANIM_SEQ_HELD test below.
        if (running(s) || (s.flags & (ANIM_SEQ_BUILDING | ANIM_SEQ_ENDED_IN_TICK)) != 0) {
            if ((s.flags & ANIM_SEQ_RESERVED) == 0) ++busy_unreserved;
            continue;
        }
        // The scan goes through the whole table even after a slot is found, because the busy
        // unreserved ones must all be counted for the limit below.
        if (found != -1) continue;
        if ((flags & ANIM_BEGIN_SKIP_HELD) != 0 && (s.flags & ANIM_SEQ_HELD) != 0) continue;
        found = i;
    }
    if (found == -1) {
        if ((flags & ANIM_BEGIN_RESERVED) != 0) debug_printf("Unable to begin reserved animation!\n");
        return -1;
    }
    // Ordinary sequences stop at kAnimSequenceUnreservedMax even when slots are free; the rest are
    // kept for callers with ANIM_BEGIN_RESERVED.
    if ((flags & ANIM_BEGIN_RESERVED) == 0 && busy_unreserved >= kAnimSequenceUnreservedMax) return -1;
    return found;
}

// Fails while another build is open, so each successful begin must be followed by anim_end, or by
// a failed registration, before the next.
int anim_begin(int flags) {
    if (g_building != -1 || g_stopping) return -1;
    int index = -1;
    if (g_chain_slot != -1) {
        // The chained sequence goes into the slot its chain step names.
        index = g_chain_slot;
        g_chain_slot = -1;
    } else {
        // Held slots wait for their chain steps; nobody else takes them.
        index = anim_find_free_sequence(flags | ANIM_BEGIN_SKIP_HELD);
    }
    if (index == -1) return -1;
    AnimSequence& s = g_sequences[index];
    // Added rather than assigned, because a chain slot must keep ANIM_SEQ_HELD: anim_end reads it
    // to know that the sequence must wait.
    s.flags |= ANIM_SEQ_BUILDING;
    if ((flags & ANIM_BEGIN_RESERVED) != 0) s.flags |= ANIM_SEQ_RESERVED;
    if ((flags & ANIM_BEGIN_INTERRUPTIBLE) != 0) s.flags |= ANIM_SEQ_INTERRUPTIBLE;
    if ((flags & ANIM_BEGIN_NO_STAND) != 0) s.flags |= ANIM_SEQ_NO_STAND;
    s.count = 0;
    s.current = kAnimSlotFree;
    s.finished = -1;
    g_building = index;
    g_building_steps = 0;
    return 0;
}

// Makes the object free for the open build. Interruptible sequences using it are ended on the
// spot; one that is not interruptible makes the claim fail, and those ended earlier in the scan
// stay ended. A null object claims nothing and succeeds.
int anim_claim_object(Object* object) {
    if (g_building == -1 || g_building_steps >= kAnimStepMax) return -1;
    if (object == nullptr) return 0;
    for (int i = 0; i < kAnimSequenceMax; ++i) {
        if (i == g_building) continue;
        AnimSequence& s = g_sequences[i];
        if (!running(s) || s.count <= 0) continue;
        for (int j = 0; j < s.count; ++j) {
            const AnimStep& step = s.steps[j];
            if (step.object != object || step.kind == ANIM_KIND_CALLBACK) continue;
            if ((s.flags & ANIM_SEQ_INTERRUPTIBLE) == 0) return -1;
            anim_end_sequence(i);
            break;
        }
    }
    return 0;
}

// Gives back what the steps took when they were registered: art handles, loaded sounds and unbuilt
// chain slots. No registered procedure is called, not even one from anim_reg_callback_always.
// Without an open build it does nothing, so failing paths need not check first.
void anim_abort_build() {
    if (g_building == -1) return;
    AnimSequence& s = g_sequences[g_building];
    for (int j = 0; j < g_building_steps; ++j) {
        AnimStep& step = s.steps[j];
        if (step.art_handle != nullptr) {
            art_unlock_handle(step.art_handle);
            step.art_handle = nullptr;
        }
        if (is_sound_step(step)) gsound_delete_sfx(static_cast<Sound*>(step.sound));
        // Held slots this build took for its chains are free again.
        if (step.kind == ANIM_KIND_CHAIN) release_unbuilt(step.extra);
    }
    s.flags &= ~(ANIM_SEQ_BUILDING | ANIM_SEQ_HELD);
    s.count = 0;
    g_building = -1;
    g_building_steps = 0;
}

// Closes the build and, unless it is held, starts it. A build with no steps ends at once, since
// finished goes to 0 and count is 0.
int anim_end() {
    if (g_building == -1) return -1;
    int index = g_building;
    AnimSequence& s = g_sequences[index];
    s.count = g_building_steps;
    s.flags &= ~ANIM_SEQ_BUILDING;
    s.current = 0;
    s.finished = -1;
    if (s.count > 0) s.steps[0].delay = 0;
    if (combat_is_running()) s.flags |= ANIM_SEQ_COMBAT;
    g_building = -1;
    g_building_steps = 0;
    // A held sequence stays at finished -1 and step 0 until the chain step naming it counts it in
    // start_step.
    if ((s.flags & ANIM_SEQ_HELD) != 0) return 0;
    anim_step_done(index, true);
    return 0;
}

int anim_reg_move_to_obj(Object* object, Object* target, int cap, int delay) {
    return add_move_to_obj(object, target, cap, delay, kAnimWalk);
}

int anim_reg_run_to_obj(Object* object, Object* target, int cap, int delay) {
    if (object == nullptr) return fail_build();
    // Running or walking is settled now, not when the step starts; a load picked up in between
    // changes nothing.
    return add_move_to_obj(object, target, cap, delay, run_or_walk(object));
}

int anim_reg_move_to_tile(Object* object, int tile, int elevation, int cap, int delay) {
    return add_move_to_tile(object, tile, elevation, cap, delay, kAnimWalk);
}

int anim_reg_run_to_tile(Object* object, int tile, int elevation, int cap, int delay) {
    if (object == nullptr) return fail_build();
    return add_move_to_tile(object, tile, elevation, cap, delay, run_or_walk(object));
}

int anim_reg_slide_to_tile(Object* object, int tile, int elevation, int anim, int delay) {
    return add_slide(object, tile, elevation, anim, delay, ANIM_KIND_SLIDE_TO_TILE);
}

int anim_reg_slide_to_tile_once(Object* object, int tile, int elevation, int anim, int delay) {
    return add_slide(object, tile, elevation, anim, delay, ANIM_KIND_SLIDE_TO_TILE_ONCE);
}

int anim_reg_animate(Object* object, int anim, int delay) {
    return add_in_place(object, anim, delay, ANIM_KIND_ANIMATE);
}

int anim_reg_animate_reverse(Object* object, int anim, int delay) {
    return add_in_place(object, anim, delay, ANIM_KIND_ANIMATE_REVERSE);
}

int anim_reg_animate_and_hide(Object* object, int anim, int delay) {
    return add_in_place(object, anim, delay, ANIM_KIND_ANIMATE_AND_HIDE);
}

int anim_reg_animate_forever(Object* object, int anim, int delay) {
    return add_in_place(object, anim, delay, ANIM_KIND_ANIMATE_FOREVER);
}

// The delay of -1 makes the turn wait for all earlier steps; add_move_to_obj relies on it to face
// the target after the walk.
int anim_reg_rotate_to_tile(Object* object, int tile) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_ROTATE_TO_TILE;
    step->tile = tile;
    step->delay = -1;
    commit_step();
    return 0;
}

int anim_reg_rotate_clockwise(Object* object) { return add_instant(object, ANIM_KIND_ROTATE_CLOCKWISE, -1); }

int anim_reg_rotate_counter_clockwise(Object* object) {
    return add_instant(object, ANIM_KIND_ROTATE_COUNTER_CLOCKWISE, -1);
}

// The object lives until the sequence ends, and it is then destroyed even if the sequence ended
// before this step was reached.
int anim_reg_hide_and_destroy(Object* object) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_HIDE_AND_DESTROY;
    step->delay = -1;
    step->flags = ANIM_STEP_ALWAYS;
    commit_step();
    return 0;
}

int anim_reg_callback(void* parameter, Object* object, AnimCallback procedure, int delay) {
    return add_callback(parameter, object, procedure, delay, 0);
}

// If the sequence ends before this step, the procedure is called all the same, with its result
// ignored; one from anim_reg_callback is dropped.
int anim_reg_callback_always(void* parameter, Object* object, AnimCallback procedure, int delay) {
    return add_callback(parameter, object, procedure, delay, ANIM_STEP_ALWAYS);
}

// Does not claim the object at registration, yet unlike a plain callback the step counts as use of
// it in anim_claim_object, anim_clear and anim_busy.
int anim_reg_callback_value(void* parameter, Object* object, int value, AnimCallbackValue procedure, int delay) {
    if (procedure == nullptr) return fail_build();
    AnimStep* step = new_step(object, false);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_CALLBACK_VALUE;
    step->parameter = parameter;
    step->callback_value = procedure;
    step->extra = value;
    step->delay = delay;
    commit_step();
    return 0;
}

int anim_reg_play_sfx(Object* object, const char* sound_name, int delay) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    Sound* sound = nullptr;
    if (sound_name != nullptr) {
        // Loaded at registration and held by the step until play_sfx_step is given it.
        sound = gsound_load_sfx_volume(sound_name, object, gsound_compute_relative_volume(object));
    }
    step->delay = delay;
    if (sound != nullptr) {
        step->kind = ANIM_KIND_CALLBACK;
        // start_step hands step.parameter to the procedure, so the sound must lie in the same
        // storage as parameter.
        step->sound = sound;
        step->callback = play_sfx_step;
    } else {
        // A missing sound still makes a step, so the delays and order of the others stay as the
        // caller set them.
        step->kind = ANIM_KIND_NOTHING;
    }
    commit_step();
    return 0;
}

int anim_reg_clear_flag(Object* object, int mask, int delay) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_CLEAR_FLAG;
    step->flags = mask;
    step->delay = delay;
    commit_step();
    return 0;
}

int anim_reg_set_fid(Object* object, Fid fid, int delay) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (!art_present(fid)) return fail_build();
    step->kind = ANIM_KIND_SET_FID;
    step->fid = fid;
    step->delay = delay;
    commit_step();
    return 0;
}

int anim_reg_take_out_weapon(Object* object, int weapon, int delay) {
    if (object == nullptr) return fail_build();
    // Two steps: the sound with the caller's delay, then the animation with delay 0, which starts
    // in the same pass as the sound. If the sound step fails, the build is already abandoned.
    if (anim_reg_play_sfx(object, gsound_build_character_sfx_name(object, kAnimTakeOut, weapon), delay) == -1) {
        return -1;
    }
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    if (!art_present(fid_for(object, kAnimTakeOut, weapon))) return fail_build();
    step->kind = ANIM_KIND_TAKE_OUT_WEAPON;
    step->anim = kAnimTakeOut;
    step->weapon = weapon;
    step->delay = 0;
    commit_step();
    return 0;
}

int anim_reg_set_light(Object* object, int radius, int delay) {
    AnimStep* step = new_step(object);
    if (step == nullptr) return -1;
    step->kind = ANIM_KIND_SET_LIGHT;
    step->light_radius = radius;
    step->delay = delay;
    commit_step();
    return 0;
}

// Ties a second sequence to this one. The order is: register the chain, close this build, then
// begin, fill and close the second, which anim_begin puts in the slot held here. It waits there
// until the chain step starts it. The second build must be closed before that step is reached, or
// this sequence ends there.
int anim_reg_chain_sequence(int flags, int delay) {
    AnimStep* step = new_step(nullptr, false);
    if (step == nullptr) return -1;
    // Another chain of this build that was never begun gives its slot back.
    if (g_chain_slot != -1) release_unbuilt(g_chain_slot);
    g_chain_slot = -1;
    int held = anim_find_free_sequence(flags | ANIM_BEGIN_SKIP_HELD);
    if (held == -1) return fail_build();
    AnimSequence& s = g_sequences[held];
    s.flags = ANIM_SEQ_HELD;
    s.count = 0;
    g_chain_slot = held;
    step->kind = ANIM_KIND_CHAIN;
    step->extra = held;
    step->delay = delay;
    commit_step();
    return 0;
}

// ---- Running ----

int anim_run_steps(int index) {
    if (!valid_index(index)) return -1;
    AnimSequence& s = g_sequences[index];
    while (running(s)) {
        if (s.current >= s.count) break;
        AnimStep& step = s.steps[s.current];
        // finished counts steps done, not which ones, so finished >= current means everything
        // before this step is over and its delay no longer matters. Otherwise -1 waits for that, 0
        // starts alongside, and a positive delay loses one per call. With A, then B at 0 and C at
        // -1, B starts with A, and C waits until finished is 2.
        if (s.finished < s.current) {
            if (step.delay == -1) break;
            if (step.delay > 0) {
                --step.delay;
                break;
            }
        }
        // Moved on before the start, because a step can come back here through a procedure and
        // must not be started twice.
        ++s.current;
        if (start_step(index, step) == -1) {
            anim_end_sequence(index);
            return -1;
        }
    }
    return running(s) ? 0 : -1;
}

int anim_step_done(int index, bool start) {
    if (!valid_index(index)) return -1;
    AnimSequence& s = g_sequences[index];
    if (!running(s)) return -1;
    // Starts at -1, so the count from anim_end or a chain step brings it to 0, and a sequence of 3
    // steps ends on the fourth call.
    ++s.finished;
    if (s.finished >= s.count) {
        anim_end_sequence(index);
    } else if (start) {
        anim_run_steps(index);
    }
    return 0;
}

int anim_end_sequence(int index) {
    if (!valid_index(index)) return -1;
    AnimSequence& s = g_sequences[index];
    if (!running(s)) {
        release_unbuilt(index);
        return -1;
    }
    const int reached = s.current;
    const int count = s.count;
    // Mark the slot free first: a procedure called below that reaches this
    // sequence finds it over.
    s.current = kAnimSlotFree;
    s.finished = -1;

    for (int i = 0; i < g_slide_count; ++i) {
        if (g_slides[i].state != kAnimSlideFree && g_slides[i].sequence == index) free_slide(&g_slides[i]);
    }

    // Steps never reached: always-callbacks are called, loaded sounds deleted,
    // held sequences of chain steps ended; every art handle is released. This
    // runs before the objects of hide-and-destroy steps are destroyed, so no
    // procedure receives a freed object.
    for (int j = 0; j < count; ++j) {
        AnimStep& step = s.steps[j];
        if (step.art_handle != nullptr) {
            art_unlock_handle(step.art_handle);
            step.art_handle = nullptr;
        }
        // Steps below reached have been started and are not repeated; that includes a step that
        // failed, since current moves on before a step starts.
        if (j < reached) continue;
        if (is_sound_step(step)) {
            gsound_delete_sfx(static_cast<Sound*>(step.sound));
        } else if (step.kind == ANIM_KIND_CALLBACK && (step.flags & ANIM_STEP_ALWAYS) != 0) {
            step.callback(step.parameter, step.object);
        } else if (step.kind == ANIM_KIND_CALLBACK_VALUE && (step.flags & ANIM_STEP_ALWAYS) != 0) {
            step.callback_value(step.parameter, step.object, step.extra);
        } else if (step.kind == ANIM_KIND_CHAIN) {
            if (valid_index(step.extra) && (g_sequences[step.extra].flags & ANIM_SEQ_HELD) != 0) {
                if (running(g_sequences[step.extra])) {
                    // The chain step that would start the held sequence is gone, so that sequence
                    // is ended in turn, and its own always-callbacks are called.
                    g_sequences[step.extra].flags &= ~ANIM_SEQ_HELD;
                    anim_end_sequence(step.extra);
                } else {
                    release_unbuilt(step.extra);
                }
            }
        }
    }

    // Each object of a hide-and-destroy step is destroyed once.
    Object* destroyed[kAnimStepMax];
    int destroyed_count = 0;
    for (int j = 0; j < count; ++j) {
        const AnimStep& step = s.steps[j];
        if (step.kind != ANIM_KIND_HIDE_AND_DESTROY || step.object == nullptr) continue;
        bool seen = false;
        for (int k = 0; k < destroyed_count; ++k) seen = seen || destroyed[k] == step.object;
        if (seen) continue;
        destroyed[destroyed_count++] = step.object;
    }
    for (int k = 0; k < destroyed_count; ++k) {
        // Its slides go first: nothing may animate a freed object.
        for (int i = 0; i < g_slide_count; ++i) {
            if (g_slides[i].state != kAnimSlideFree && g_slides[i].object == destroyed[k]) free_slide(&g_slides[i]);
        }
        Rect rect{};
        int elevation = destroyed[k]->elevation;
        if (obj_destroy(destroyed[k], &rect) == 0) redraw(rect, elevation);
    }

    // Critters stand in their current rotation.
    Object* stood[kAnimStepMax];
    int stood_count = 0;
    for (int j = 0; j < count; ++j) {
        const AnimStep& step = s.steps[j];
        if (step.kind == ANIM_KIND_CALLBACK || step.kind == ANIM_KIND_CALLBACK_VALUE) continue;
        Object* obj = step.object;
        bool skip = obj == nullptr;
        // Destroyed objects must drop out before is_critter below, which would read freed memory.
        for (int k = 0; k < destroyed_count; ++k) skip = skip || destroyed[k] == obj;
        for (int k = 0; k < stood_count; ++k) skip = skip || stood[k] == obj;
        if (skip || !is_critter(obj)) continue;
        stood[stood_count++] = obj;
        for (int i = 0; i < g_slide_count; ++i) {
            if (g_slides[i].state != kAnimSlideFree && g_slides[i].object == obj) {
                free_slide(&g_slides[i]);
                break;
            }
        }
        // A critter that is down keeps its pose, and ANIM_SEQ_NO_STAND leaves critters as the last
        // step left them.
        if ((s.flags & ANIM_SEQ_NO_STAND) == 0 && !critter_is_down(obj)) anim_set_stand_frame(obj, obj->rotation, -1);
    }

    // Cleared last, as the steps and flags are read up to here; inside a tick the slot stays
    // closed until anim_tick ends.
    s.count = 0;
    s.flags = g_in_tick ? ANIM_SEQ_ENDED_IN_TICK : 0;
    return 0;
}

// Ends the first running sequence found using the object. 0 means one was ended, -1 that none was
// found, and -2 that the sequence may not be interrupted and goes on.
int anim_clear(Object* object) {
    for (int i = 0; i < kAnimSequenceMax; ++i) {
        AnimSequence& s = g_sequences[i];
        if (!running(s)) continue;
        for (int j = 0; j < s.count; ++j) {
            if (s.steps[j].object != object || s.steps[j].kind == ANIM_KIND_CALLBACK) continue;
            if ((s.flags & ANIM_SEQ_UNINTERRUPTIBLE) != 0) return -2;
            anim_end_sequence(i);
            return 0;
        }
    }
    return -1;
}

// Returns -1 when a running sequence uses the object and 0 when none does; the sequence being
// built is left out.
int anim_busy(Object* object) {
    if (object == nullptr) return 0;
    for (int i = 0; i < kAnimSequenceMax; ++i) {
        if (i == g_building) continue;
        const AnimSequence& s = g_sequences[i];
        if (!running(s)) continue;
        for (int j = 0; j < s.count; ++j) {
            if (s.steps[j].object != object || s.steps[j].kind == ANIM_KIND_CALLBACK) continue;
            // A sequence whose only step has anim 0 does not make its object busy.
            if (s.count == 1 && s.steps[0].anim == 0) break;
            return -1;
        }
    }
    return 0;
}

// Works only on the open build. anim_clear respects the mark; anim_claim_object goes by
// ANIM_SEQ_INTERRUPTIBLE instead.
int anim_set_uninterruptible(int flag) {
    if (g_building == -1 || flag == 0) return -1;
    g_sequences[g_building].flags |= ANIM_SEQ_UNINTERRUPTIBLE;
    return 0;
}

// Sets the tables to empty without releasing anything, so sequences that may still hold art,
// sounds or callbacks must go through anim_stop first, as anim_reset does.
void anim_init() {
    for (AnimSequence& s : g_sequences) {
        s.current = kAnimSlotFree;
        s.finished = -1;
        s.count = 0;
        s.flags = 0;
    }
    for (AnimSlide& slide : g_slides) slide.state = kAnimSlideFree;
    g_slide_count = 0;
    g_building = -1;
    g_building_steps = 0;
    g_chain_slot = -1;
    g_stopping = false;
    g_idle_last = 0;
    g_idle_delay = 0;
    g_last_walk_tile = -2;
}

void anim_stop() {
    g_stopping = true;
    anim_abort_build();
    g_chain_slot = -1;
    for (int i = 0; i < kAnimSequenceMax; ++i) anim_end_sequence(i);
    for (AnimSequence& s : g_sequences) {
        // Held slots that were never built go too.
        if (!running(s)) s.flags &= ANIM_SEQ_ENDED_IN_TICK;
    }
    g_stopping = false;
    for (AnimSlide& slide : g_slides) slide.state = kAnimSlideFree;
    g_slide_count = 0;
}

void anim_reset() {
    anim_stop();
    anim_init();
}

void anim_exit() { anim_stop(); }

const AnimSequence* anim_sequence(int index) { return valid_index(index) ? &g_sequences[index] : nullptr; }
const AnimSlide* anim_slide(int index) {
    return index >= 0 && index < g_slide_count ? &g_slides[index] : nullptr;
}
int anim_slide_count() { return g_slide_count; }
int anim_building_index() { return g_building; }

// ---- Slides ----

int anim_frame_ms(Object* object, Fid fid) {
    int fps = 10;
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(fid, &handle);
    if (art != nullptr) {
        fps = art_get_fps(art);
        art_unlock_handle(handle);
    }
    // A rate of 0 or below in a frame file counts as the default.
    if (fps <= 0) fps = 10;
    // In combat the speed setting is added for walks, for the player only with player_speedup at
    // 1: a rate of 10 with combat_speed 5 becomes 15, or 66 ms a frame.
    if (combat_is_running() && fid_anim(fid) == kAnimWalk) {
        int speed = 0;
        config_get_int(&game_config, "preferences", "combat_speed", &speed);
        int speedup = 0;
        config_get_int(&game_config, "preferences", "player_speedup", &speedup);
        if (object != obj_dude || speedup == 1) fps += speed;
    }
    // A negative setting could bring the rate to 0 or below, and the division needs at least 1.
    if (fps < 1) fps = 1;
    return 1000 / fps;
}

int anim_start_in_place(Object* object, int anim, int sequence, int flags_or_weapon) {
    if (object == nullptr || g_slide_count >= kAnimSlideMax) return -1;
    int flags = flags_or_weapon;
    int weapon = fid_weapon(object->fid);
    if (anim == kAnimTakeOut) {
        weapon = flags_or_weapon;
        flags = 0;
    }
    Fid fid = fid_for(object, anim, weapon);
    // Tested before a table entry is taken, so a failure leaves no slide behind.
    if (!art_file_exists_for_fid(fid)) return -1;
    AnimSlide& slide = g_slides[g_slide_count++];
    slide.flags = flags;
    slide.object = object;
    slide.fid = fid;
    slide.anim = anim;
    slide.last_frame_time = 0;
    slide.frame_ms = anim_frame_ms(object, fid);
    slide.sequence = sequence;
    // A length of 0 is how anim_tick tells an animation in place from a walk or slide.
    slide.path_length = 0;
    // State runs the other way round from a walk: here 0 means not begun and kAnimSlideRunning
    // begun, while walks and slides start at kAnimSlideRunning and then use state as their place
    // in the path.
    slide.state = 0;
    slide.goal_tile = -1;
    return 0;
}

namespace {

// The goal of the player's walk while its path is sought (-1 none).
int g_walk_goal = -1;

// What blocks the player's walk: what blocks anyone, and an exit grid that
// is not the goal, so that a walk elsewhere goes round the grids instead of
// leaving the map on the way.
Object* player_walk_blocker(Object* mover, int tile, int elevation) {
    Object* blocker = obj_blocker_at_tile(mover, tile, elevation);
    if (blocker != nullptr || tile == g_walk_goal) return blocker;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        // The scan relies on the list being in order of elevation: past the one asked for, nothing
        // further on can match.
        if (obj->elevation > elevation) break;
        if (obj->elevation == elevation && pid_is_exit_grid(obj->pid)) return obj;
    }
    return nullptr;
}

// A walker's path to the tile; the player's keeps off the exit grids on
// the way when it can.
int walk_path(Object* object, int to, unsigned char* directions, int goal_test) {
    if (object == obj_dude) {
        // player_walk_blocker is not passed the goal by the search, so it reads it from this
        // variable, which is reset straight after.
        g_walk_goal = to;
        const int length = anim_make_path_func(object, object->tile, to, directions, goal_test, player_walk_blocker);
        g_walk_goal = -1;
        // With no way round the exit grids, the search below is repeated with the ordinary test,
        // so the player may then cross one.
        if (length != 0) return length;
    }
    return anim_make_path_func(object, object->tile, to, directions, goal_test, obj_blocker_at_tile);
}

}  // namespace

int anim_start_walk(Object* object, int tile, int elevation, int cap, int anim, int sequence) {
    if (object == nullptr || g_slide_count >= kAnimSlideMax) return -1;
    // Filled in place past the end of the table; g_slide_count goes up only on success, so a
    // failed path search leaves nothing behind.
    AnimSlide& slide = g_slides[g_slide_count];
    int length = walk_path(object, tile, slide.directions, 0);
    if (length == 0) return -1;
    if (cap != -1 && cap < length) length = cap;
    slide.flags = 0;
    slide.object = object;
    slide.anim = anim;
    slide.fid = fid_for(object, anim);
    slide.last_frame_time = 0;
    slide.frame_ms = anim_frame_ms(object, slide.fid);
    slide.sequence = sequence;
    slide.path_length = length;
    slide.state = kAnimSlideRunning;
    slide.goal_tile = tile;
    (void)elevation;  // the path stays on the object's elevation
    return g_slide_count++;
}

int anim_start_slide(Object* object, int tile, int elevation, int anim, int sequence, bool once) {
    if (object == nullptr || g_slide_count >= kAnimSlideMax) return -1;
    AnimSlide& slide = g_slides[g_slide_count];
    int spacing = 32;
    if (is_critter(object)) spacing = fid_anim(object->fid) == kAnimJumpBegin ? 16 : 4;
    int count = anim_make_straight_path_func(object, object->tile, tile, slide.points, nullptr, spacing,
                                             obj_blocker_at_tile);
    if (count == 0) return -1;
    slide.flags = ANIM_SLIDE_STRAIGHT | (once ? ANIM_SLIDE_ONCE : 0) | (anim == -1 ? ANIM_SLIDE_KEEP_ART : 0);
    slide.object = object;
    slide.anim = anim;
    slide.fid = anim == -1 ? object->fid : fid_for(object, anim);
    slide.last_frame_time = 0;
    slide.frame_ms = anim_frame_ms(object, slide.fid);
    slide.sequence = sequence;
    slide.path_length = count;
    slide.state = kAnimSlideRunning;
    slide.goal_tile = tile;
    (void)elevation;  // the points stay on the object's elevation
    ++g_slide_count;
    return 0;
}

namespace {

void in_place_tick(AnimSlide* slide) {
    Object* obj = slide->object;
    if (slide->state == 0) {
        // A new animation in place replaces the object's running one and its
        // walks that have not taken their first step.
        for (int i = 0; i < g_slide_count; ++i) {
            AnimSlide& other = g_slides[i];
            if (&other == slide || other.object != obj || other.state != kAnimSlideRunning) continue;
            // Ending it counts a finished step, so the other sequence goes on to its next step
            // instead of hanging.
            end_slide(&other);
        }
        slide->state = kAnimSlideRunning;
    }
    const bool backwards = (slide->flags & ANIM_SLIDE_BACKWARDS) != 0;
    const bool loop = (slide->flags & ANIM_SLIDE_LOOP) != 0;
    Rect before = screen_rect(obj);
    Rect dirty{};
    // First visit with new art: the shift of the old art is added to the first frame's own offset,
    // so that the two pictures line up when the art changes.
    if (obj->fid != slide->fid) {
        int shift_x = 0;
        int shift_y = 0;
        CacheEntry* old_handle = nullptr;
        ArtFile* old_art = art_lock_fid(obj->fid, &old_handle);
        if (old_art != nullptr) {
            art_get_dir_shift(old_art, obj->rotation, &shift_x, &shift_y);
            art_unlock_handle(old_handle);
        }
        obj_set_fid(obj, slide->fid, &dirty);
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(slide->fid, &handle);
        int frame = 0;
        int dx = 0;
        int dy = 0;
        if (art != nullptr) {
            frame = backwards ? art_get_frame_count(art) - 1 : 0;
            art_get_frame_delta(art, frame, obj->rotation, &dx, &dy);
            art_unlock_handle(handle);
        }
        obj_set_current_frame(obj, frame, &dirty);
        obj_shift_offset(obj, dx + shift_x, dy + shift_y, &dirty);
        redraw_union(before, screen_rect(obj), obj->elevation);
        before = screen_rect(obj);
    }
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art == nullptr) {
        redraw(before, obj->elevation);
        return;
    }
    const int frames = art_get_frame_count(art);
    bool ended = false;
    if (!backwards) {
        // With 5 frames, the last move is from 3 to 4 and the animation ends on the visit after,
        // so frame 4 is shown for its full time. Looping goes from 4 back to 0.
        if (loop || obj->frame < frames - 1) {
            int frame = obj->frame + 1 >= frames ? 0 : obj->frame + 1;
            obj_set_current_frame(obj, frame, &dirty);
            int dx = 0;
            int dy = 0;
            art_get_frame_delta(art, frame, obj->rotation, &dx, &dy);
            obj_shift_offset(obj, dx, dy, &dirty);
        } else {
            ended = true;
            if ((slide->flags & ANIM_SLIDE_HIDE_AT_END) != 0) {
                Rect hidden{};
                obj_hide(obj, &hidden);
                redraw(hidden, obj->elevation);
            }
        }
    } else {
        if (loop || obj->frame != 0) {
            int dx = 0;
            int dy = 0;
            // Forwards, the offset of the frame being entered is added; backwards, that of the
            // frame being left is taken off, so a reverse run undoes a forward one.
            art_get_frame_delta(art, obj->frame, obj->rotation, &dx, &dy);
            obj_shift_offset(obj, -dx, -dy, &dirty);
            int frame = obj->frame == 0 ? frames - 1 : obj->frame - 1;
            obj_set_current_frame(obj, frame, &dirty);
        } else {
            ended = true;
        }
    }
    art_unlock_handle(handle);
    redraw_union(before, screen_rect(obj), obj->elevation);
    // Last, with the art unlocked and the object drawn, because it may start steps or destroy the
    // object.
    if (ended) end_slide(slide);
}

// Puts a walker on its own tile again, ready to take the first direction of
// its path.
void restart_walk(AnimSlide* slide, Rect* dirty) {
    Object* obj = slide->object;
    obj_move_to_tile(obj, obj->tile, obj->elevation, dirty);
    obj_set_current_frame(obj, 0, dirty);
    obj_set_rotation(obj, slide->directions[0], dirty);
    obj_set_fid(obj, art_fid_make(obj_art_type(obj), fid_index(obj->fid), slide->anim, fid_weapon(obj->fid),
                                  slide->directions[0] + 1),
                dirty);
    slide->state = 0;
}

// The threshold's sign gives the side: 16 is reached by 16 or more, -12 by -12 or less, and 0
// never.
bool reaches(int offset, int threshold) {
    if (threshold == 0) return false;
    return threshold > 0 ? offset >= threshold : offset <= threshold;
}

}  // namespace

void anim_walk_tick(AnimSlide* slide) {
    Object* obj = slide->object;
    Rect before = screen_rect(obj);
    Rect dirty{};
    if (slide->state == kAnimSlideRunning) {
        restart_walk(slide, &dirty);
    } else {
        obj_next_frame(obj, &dirty);
    }
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art != nullptr) {
        int dx = 0;
        int dy = 0;
        art_get_frame_delta(art, obj->frame, obj->rotation, &dx, &dy);
        art_unlock_handle(handle);
        obj_shift_offset(obj, dx, dy, &dirty);
    }

    bool ended = false;
    const int d = slide->directions[slide->state];
    // Either axis is enough. In direction 0 an offset of 18, -11 passes 16 on x, and the rest is
    // 2, 1; it is put back after the move, so the walker does not lose those pixels at the hex
    // border.
    if (reaches(obj->x, kWalkThresholdX[d]) || reaches(obj->y, kWalkThresholdY[d])) {
        const int rest_x = obj->x - kWalkThresholdX[d];
        const int rest_y = obj->y - kWalkThresholdY[d];
        const int next = tile_step(obj->tile, d, 1);
        Object* blocker = obj_blocker_at_tile(obj, next, obj->elevation);
        if (blocker != nullptr) {
            if (!anim_can_open_door(obj, blocker)) {
                // Something stands in the way: a new path to the goal is sought from the present
                // hex and overwrites the old one. With none, the walk ends where it is and counts
                // as finished, not failed.
                int length = walk_path(obj, slide->goal_tile, slide->directions, 1);
                if (length != 0) {
                    slide->path_length = length;
                    restart_walk(slide, &dirty);
                    redraw_union(before, screen_rect(obj), obj->elevation);
                } else {
                    redraw_union(before, screen_rect(obj), obj->elevation);
                    end_slide(slide);
                }
                return;
            }
            // A door the walker may open: it starts opening and the walk goes on.
            obj_use_door(obj, blocker);
        }
        obj_move_to_tile(obj, next, obj->elevation, &dirty);
        bool out_of_points = false;
        if (combat_is_running() && is_critter(obj)) {
            int cost = critter_leg_move_cost(obj, 1);
            // Free movement is spent before action points: a cost of 3 with 1 free and 5 points
            // leaves 0 free and 3 points. points is a reference, so the critter's own value
            // changes. With nothing left, the walk stops on the hex just entered.
            int from_free = cost < combat_free_move ? cost : combat_free_move;
            if (from_free < 0) from_free = 0;
            combat_free_move -= from_free;
            cost -= from_free;
            int& points = obj->data.critter.ap;
            points = points - cost < 0 ? 0 : points - cost;
            out_of_points = points + combat_free_move <= 0;
            if (obj == obj_dude) intface_update_move_points(points, combat_free_move);
        }
        ++slide->state;
        if (slide->state >= slide->path_length || out_of_points) {
            ended = true;
        } else {
            obj_set_rotation(obj, slide->directions[slide->state], &dirty);
            obj_shift_offset(obj, rest_x, rest_y, &dirty);
        }
    }
    redraw_union(before, screen_rect(obj), obj->elevation);
    if (ended) end_slide(slide);
}

void anim_slide_tick(AnimSlide* slide) {
    Object* obj = slide->object;
    Rect before = screen_rect(obj);
    Rect dirty{};
    if (slide->state == kAnimSlideRunning) {
        obj_set_fid(obj, slide->fid, &dirty);
        slide->state = 0;
    }
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art == nullptr) return;
    const int last = art_get_frame_count(art) - 1;
    art_unlock_handle(handle);
    const bool once = (slide->flags & ANIM_SLIDE_ONCE) != 0;
    // A slide played once stays on its last frame while it goes on moving.
    if ((slide->flags & ANIM_SLIDE_KEEP_ART) == 0 && !(once && obj->frame >= last)) obj_next_frame(obj, &dirty);
    if (slide->state < slide->path_length) {
        const PathPoint& point = slide->points[slide->state];
        obj_move_to_tile(obj, point.tile, point.elevation, &dirty);
        obj_shift_offset(obj, point.x - obj->x, point.y - obj->y, &dirty);
        ++slide->state;
    }
    bool ended = slide->state >= slide->path_length && (!once || obj->frame >= last);
    redraw_union(before, screen_rect(obj), obj->elevation);
    if (ended) end_slide(slide);
}

// ---- Tickers ----

void anim_tick() {
    if (g_slide_count == 0) return;
    g_in_tick = true;
    // The count is read each time round, so slides added by steps during the tick are visited in
    // the same tick.
    for (int i = 0; i < g_slide_count; ++i) {
        AnimSlide* slide = &g_slides[i];
        if (slide->state == kAnimSlideFree) continue;
        const uint32_t now = time_now();
        // Each slide keeps its own time, and a late visit advances it by one frame only.
        if (time_diff(now, slide->last_frame_time) < static_cast<uint32_t>(slide->frame_ms)) continue;
        slide->last_frame_time = now;
        // Also counts down the delay of the sequence's next step, once for each of its slides that
        // is due.
        if (anim_run_steps(slide->sequence) == -1) continue;
        if (slide->state == kAnimSlideFree) continue;
        if (slide->path_length < 1) {
            in_place_tick(slide);
        } else if ((slide->flags & ANIM_SLIDE_STRAIGHT) != 0) {
            anim_slide_tick(slide);
        } else {
            Object* obj = slide->object;
            const int tile = obj->tile;
            anim_walk_tick(slide);
            // A walk sets off spatial scripts only when it has reached a new hex; slides and
            // animations in place do not do so here.
            if (obj->tile != tile) scr_check_spatial_triggers(obj, obj->tile, obj->elevation);
        }
    }
    g_in_tick = false;
    for (AnimSequence& s : g_sequences) {
        if ((s.flags & ANIM_SEQ_ENDED_IN_TICK) != 0) s.flags = 0;
    }
    int kept = 0;
    for (int i = 0; i < g_slide_count; ++i) {
        if (g_slides[i].state == kAnimSlideFree) continue;
        // Packing keeps the order. It waits until now because pointers and indices into the table
        // are in use during the tick.
        if (kept != i) std::memcpy(static_cast<void*>(&g_slides[kept]), &g_slides[i], sizeof(AnimSlide));
        ++kept;
    }
    for (int i = kept; i < g_slide_count; ++i) g_slides[i].state = kAnimSlideFree;
    g_slide_count = kept;
}

void anim_idle_tick() {
    if (QuitRequest != 0 || combat_is_running() || input_get_record_mode() != 2) return;
    if (obj_dude == nullptr || (obj_dude->flags & OBJECT_HIDDEN) != 0) return;
    const uint32_t now = input_get_poll_time();
    if (time_diff(now, g_idle_last) <= g_idle_delay) return;
    g_idle_last = now;

    Object* candidates[kIdleCandidateMax];
    int n = 0;
    const Rect* window = obj_window_rect();
    const MapHeader* header = map_header();
    const int map_number = header != nullptr ? header->number : -1;
    for (Object* obj = obj_iter_elev_first(obj_dude->elevation); obj != nullptr && n < kIdleCandidateMax;
         obj = obj_iter_elev_next()) {
        if ((obj->flags & OBJECT_HIDDEN) != 0 || !is_critter(obj) || fid_anim(obj->fid) != kAnimStand) continue;
        if (critter_is_slain(obj)) continue;
        Rect r = screen_rect(obj);
        Rect overlap{};
        if (window == nullptr || rect_intersect(&r, window, &overlap) != 0) continue;
        if (map_number == kIdleNoFidgetMap && obj->pid == kIdleNoFidgetPid) continue;
        candidates[n++] = obj;
    }

    int k = 7;
    if (n > 0) {
        Object* chosen = candidates[roll_range(0, n - 1)];
        // The build is opened by hand with an interruptible slot, so a later order to the critter
        // simply ends the fidget. anim_begin would put it into a slot waiting in g_chain_slot.
        // With no slot free, the calls below fail without effect.
        if (g_building == -1 && !g_stopping) {
            int index = anim_find_free_sequence(ANIM_BEGIN_ORDINARY | ANIM_BEGIN_INTERRUPTIBLE | ANIM_BEGIN_SKIP_HELD);
            if (index != -1) {
                AnimSequence& s = g_sequences[index];
                s.flags = ANIM_SEQ_BUILDING | ANIM_SEQ_INTERRUPTIBLE;
                s.count = 0;
                s.current = kAnimSlotFree;
                s.finished = -1;
                g_building = index;
                g_building_steps = 0;
            }
        }
        // The player's fidget is given its sound. Others need an art name that starts with m and a
        // distance under twice the player's perception: with 6, fewer than 12 hexes.
        bool sound = chosen == obj_dude;
        if (!sound) {
            char name[kArtNameSize + 1] = {};
            if (art_list_entry_name(kArtCritters, fid_index(chosen->fid), name) == 0 &&
                (name[0] == 'm' || name[0] == 'M') &&
                obj_hex_distance(chosen, obj_dude) < 2 * stat_value(obj_dude, STAT_PERCEPTION)) {
                sound = true;
            }
        }
        if (sound) anim_reg_play_sfx(chosen, gsound_build_character_sfx_name(chosen, kAnimStand, 0), 0);
        anim_reg_animate(chosen, kAnimStand, 0);
        anim_end();
        // More critters mean shorter waits: 5 give k = 4, so 4 to 7 seconds; for 1 the 20 is held
        // to 7, and for 30 the 0 is raised to 1. With no candidate k stays 7, for 7 to 10 seconds.
        k = 20 / n;
        if (k < 1) k = 1;
        if (k > 7) k = 7;
    }
    g_idle_delay = static_cast<uint32_t>(roll_range(0, 3000) + k * 1000);
}

// ---- Poses ----

void anim_set_stand_frame(Object* object, int rotation, Fid fid) {
    if (object == nullptr) return;
    Rect before = screen_rect(object);
    Rect dirty{};
    obj_set_rotation(object, rotation, &dirty);
    int offset_x = 0;
    int offset_y = 0;
    if (fid == -1) {
        const int weapon = fid_weapon(object->fid);
        // An armed critter stands where its take-out animation would leave it: the offsets of all
        // its frames are added up, then the shift of the unarmed stand. With a fid given by the
        // caller, no offset is added.
        if (weapon != 0) {
            CacheEntry* handle = nullptr;
            ArtFile* art = art_lock_fid(fid_for(object, kAnimTakeOut, weapon), &handle);
            if (art != nullptr) {
                const int frames = art_get_frame_count(art);
                for (int frame = 0; frame < frames; ++frame) {
                    int dx = 0;
                    int dy = 0;
                    art_get_frame_delta(art, frame, object->rotation, &dx, &dy);
                    offset_x += dx;
                    offset_y += dy;
                }
                art_unlock_handle(handle);
                CacheEntry* stand_handle = nullptr;
                ArtFile* stand = art_lock_fid(fid_for(object, kAnimStand, 0), &stand_handle);
                if (stand != nullptr) {
                    int sx = 0;
                    int sy = 0;
                    art_get_dir_shift(stand, object->rotation, &sx, &sy);
                    offset_x += sx;
                    offset_y += sy;
                    art_unlock_handle(stand_handle);
                }
            }
        }
        const int anim = fid_anim(object->fid) == kAnimFallBack ? kAnimFallBack : kAnimStand;
        fid = fid_for(object, anim, weapon);
    }
    obj_set_fid(object, fid, &dirty);
    obj_move_to_tile(object, object->tile, object->elevation, &dirty);
    obj_set_current_frame(object, 0, &dirty);
    // Applied after the move to its own tile, so the offset counts from the hex and not from the
    // last pose.
    obj_shift_offset(object, offset_x, offset_y, &dirty);
    redraw_union(before, screen_rect(object), object->elevation);
}

namespace {

// Makes a reserved slot the sequence being built (flags 0x8 and 0x4), unless
// a sequence is being built already; false when none can be had.
bool begin_reserved() {
    if (g_building != -1) return true;
    if (g_stopping) return false;
    int index = anim_find_free_sequence(ANIM_BEGIN_RESERVED | ANIM_BEGIN_SKIP_HELD);
    if (index == -1) return false;
    AnimSequence& s = g_sequences[index];
    s.flags = ANIM_SEQ_BUILDING | ANIM_SEQ_RESERVED;
    s.count = 0;
    s.current = kAnimSlotFree;
    s.finished = -1;
    g_building = index;
    g_building_steps = 0;
    return true;
}

}  // namespace

int anim_get_up(Object* critter) {
    if (critter == nullptr) return -1;
    if (g_building == -1 && !g_stopping) begin_reserved();
    // The way up depends on how the critter lies: kAnimFallBackSf rises with kAnimBackToStanding,
    // every other pose with kAnimProneToStanding.
    anim_reg_animate(critter, fid_anim(critter->fid) == kAnimFallBackSf ? kAnimBackToStanding : kAnimProneToStanding,
                     0);
    int result = anim_end();
    // Cleared as soon as the animation is registered, not when it ends, and also when no sequence
    // could be had.
    critter->data.critter.results &= ~kKnockedDown;
    return result;
}

// Gives the hex under the mouse, or -1 when there is none or no points remain to walk.
// reduced_budget is written only on success.
int anim_dude_target_tile(int budget, int* reduced_budget) {
    int32_t x = 0;
    int32_t y = 0;
    mouse_read_position(&x, &y);
    const int tile = tile_from_screen(x, y, tile_current_elevation());
    if (tile == -1) return -1;
    if (!combat_is_running()) {
        unsigned char interrupt = 0;
        if (config_get_bool(&game_config, "system", "interrupt_walk", &interrupt) && interrupt != 0) {
            anim_clear(obj_dude);
        }
    } else if (budget != -1) {
        // Ctrl held: the walk leaves the points for the current attack.
        if (kb_key_down(kScanLeftCtrl) || kb_key_down(kScanRightCtrl)) {
            int hit_mode = 0;
            int aimed = 0;
            if (intface_get_attack(&hit_mode, &aimed) == 0) {
                // With 8 points and an attack of 5, the walk may cost 3; at 0 or less there is no
                // walk.
                budget -= item_hand_ap_cost(obj_dude, hit_mode, aimed != 0);
            }
        }
        if (budget <= 0) return -1;
    }
    if (reduced_budget != nullptr) *reduced_budget = budget;
    return tile;
}

namespace {

int dude_go(int tile, int budget, bool run) {
    if (obj_dude == nullptr) return -1;
    // Done before registering, because run_or_walk turns a run into a walk while the player sneaks
    // without the perk.
    if (run && perk_get_rank(obj_dude, kPerkSoftSoles) == 0) critter_pc_flag_clear(kPcFlagSneak);
    if (!begin_reserved()) return -1;
    int result = run ? anim_reg_run_to_tile(obj_dude, tile, obj_dude->elevation, budget, 0)
                     : anim_reg_move_to_tile(obj_dude, tile, obj_dude->elevation, budget, 0);
    if (result == -1) return -1;
    return anim_end();
}

}  // namespace

int anim_dude_move(int budget) {
    int reduced = budget;
    const int tile = anim_dude_target_tile(budget, &reduced);
    if (tile == -1) return -1;
    // A second order to the same hex makes the player run. The tile is not forgotten afterwards,
    // so further orders there run too.
    if (tile == g_last_walk_tile) return dude_go(tile, reduced, true);
    g_last_walk_tile = tile;
    return dude_go(tile, reduced, false);
}

int anim_dude_run(int budget) {
    int reduced = budget;
    const int tile = anim_dude_target_tile(budget, &reduced);
    if (tile == -1) return -1;
    return dude_go(tile, reduced, true);
}

// Judges what blocks the next hex: true lets anim_walk_tick use the door and go on, false makes it
// look for another path.
bool anim_can_open_door(Object* critter, Object* blocker) {
    if (critter == nullptr || blocker == nullptr) return false;
    if (obj_art_type(critter) != kArtCritters || obj_art_type(blocker) != kArtScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(blocker->pid, &proto) == -1 || proto == nullptr) return false;
    if (proto->scenery.type != kSceneryDoor) return false;
    const int32_t door_word = proto->scenery.data.door.open_flags;
    if (obj_is_locked(blocker)) return false;
    const int body = critter_body_type(critter);
    if (body != 0 && body != 2) return false;
    if (critter_kill_kind(critter) == kKillTypeNoDoors) return false;
    // The prototype bit is asked of the player only; other critters pass without it.
    if (critter == obj_dude && (door_word & kDoorPlayerMayPass) == 0) return false;
    return true;
}
