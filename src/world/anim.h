// The animation sequencer, its slides and its tickers. Every visible action of
// an object on the map (walking, running, sliding, playing an animation,
// turning, hiding, changing art or light, and code that must run when an
// animation is over) is a sequence: an ordered list of steps built in one go
// (anim_begin, step adders, anim_end) and run by the sequencer. Instant steps
// are carried out at once; steps that take time get a slide, whose frames the
// animation ticker advances. The idle ticker lets standing critters fidget.
// Fixed tables, nothing allocated.
#pragma once

#include <cstdint>

#include "world/anim_path.h"
#include "world/art.h"

struct Object;
struct CacheEntry;

// Limits.
constexpr int kAnimSequenceMax = 32;
constexpr int kAnimSequenceUnreservedMax = 20;
constexpr int kAnimStepMax = 55;
constexpr int kAnimSlideMax = 24;

// AnimSequenceFlags.
constexpr int32_t ANIM_SEQ_UNINTERRUPTIBLE = 0x1;
constexpr int32_t ANIM_SEQ_COMBAT = 0x2;
constexpr int32_t ANIM_SEQ_RESERVED = 0x4;
constexpr int32_t ANIM_SEQ_BUILDING = 0x8;
constexpr int32_t ANIM_SEQ_HELD = 0x10;
constexpr int32_t ANIM_SEQ_ENDED_IN_TICK = 0x20;
constexpr int32_t ANIM_SEQ_INTERRUPTIBLE = 0x40;
constexpr int32_t ANIM_SEQ_NO_STAND = 0x80;

// AnimBeginFlags.
constexpr int ANIM_BEGIN_ORDINARY = 0x1;
constexpr int ANIM_BEGIN_RESERVED = 0x2;
constexpr int ANIM_BEGIN_NO_STAND = 0x4;
constexpr int ANIM_BEGIN_SKIP_HELD = 0x100;
constexpr int ANIM_BEGIN_INTERRUPTIBLE = 0x200;

// The current step of a free slot.
constexpr int kAnimSlotFree = -1000;

// AnimStepKind.
enum AnimStepKind : int32_t {
    ANIM_KIND_MOVE_TO_OBJECT = 0,
    ANIM_KIND_MOVE_TO_TILE = 1,
    ANIM_KIND_SLIDE_TO_TILE = 2,
    ANIM_KIND_SLIDE_TO_TILE_ONCE = 3,
    ANIM_KIND_ANIMATE = 4,
    ANIM_KIND_ANIMATE_REVERSE = 5,
    ANIM_KIND_ANIMATE_AND_HIDE = 6,
    ANIM_KIND_ROTATE_TO_TILE = 7,
    ANIM_KIND_ROTATE_CLOCKWISE = 8,
    ANIM_KIND_ROTATE_COUNTER_CLOCKWISE = 9,
    ANIM_KIND_HIDE_AND_DESTROY = 10,
    ANIM_KIND_CALLBACK = 11,
    ANIM_KIND_CALLBACK_VALUE = 12,
    ANIM_KIND_CLEAR_FLAG = 15,
    ANIM_KIND_SET_FID = 17,
    ANIM_KIND_TAKE_OUT_WEAPON = 18,
    ANIM_KIND_SET_LIGHT = 19,
    ANIM_KIND_ANIMATE_FOREVER = 25,
    ANIM_KIND_CHAIN = 26,
    ANIM_KIND_NOTHING = 28,
};

// Animation codes the sequencer names.
constexpr int kAnimStand = 0;
constexpr int kAnimWalk = 1;
constexpr int kAnimJumpBegin = 2;
constexpr int kAnimRun = 19;
constexpr int kAnimFallBackSf = 20;
constexpr int kAnimProneToStanding = 36;
constexpr int kAnimBackToStanding = 37;
constexpr int kAnimTakeOut = 38;
constexpr int kAnimFallBack = 33;

// Step procedures: 0 finishes the step, -1 ends the sequence, anything else
// leaves the step open.
using AnimCallback = int (*)(void* parameter, Object* object);
using AnimCallbackValue = int (*)(void* parameter, Object* object, int value);

// Step flag: also call the procedure when the sequence ends before reaching
// the step.
constexpr int32_t ANIM_STEP_ALWAYS = 0x1;

struct AnimStep {
    int32_t kind;
    Object* object;
    union {
        Object* target;
        void* parameter;
        void* sound;
    };
    union {
        int32_t tile;
        Fid fid;
        int32_t light_radius;
        int32_t weapon;
    };
    int32_t elevation;
    int32_t anim;
    int32_t delay;
    AnimCallback callback;
    AnimCallbackValue callback_value;
    int32_t flags;
    int32_t extra;
    CacheEntry* art_handle;
};

struct AnimSequence {
    int32_t current;
    int32_t finished;
    int32_t count;
    int32_t flags;
    AnimStep steps[kAnimStepMax];
};

// AnimSlideFlags.
constexpr int32_t ANIM_SLIDE_BACKWARDS = 0x1;
constexpr int32_t ANIM_SLIDE_STRAIGHT = 0x2;
constexpr int32_t ANIM_SLIDE_KEEP_ART = 0x4;
constexpr int32_t ANIM_SLIDE_ONCE = 0x10;
constexpr int32_t ANIM_SLIDE_HIDE_AT_END = 0x40;
constexpr int32_t ANIM_SLIDE_LOOP = 0x80;

// Slide states.
constexpr int32_t kAnimSlideFree = -1000;
constexpr int32_t kAnimSlideRunning = -2000;

struct AnimSlide {
    int32_t flags;
    Object* object;
    Fid fid;
    int32_t anim;
    uint32_t last_frame_time;
    int32_t frame_ms;
    int32_t sequence;
    int32_t path_length;
    int32_t state;
    int32_t goal_tile;
    union {
        unsigned char directions[kPathMaxDirections];
        PathPoint points[kPathMaxPoints];
    };
};

// Building a sequence: anim_begin, step adders, anim_end. Each returns 0, or
// -1 (an adder's failure abandons the whole sequence being built).
int anim_begin(int flags);
int anim_end();
int anim_reg_move_to_obj(Object* object, Object* target, int cap, int delay);
int anim_reg_run_to_obj(Object* object, Object* target, int cap, int delay);
int anim_reg_move_to_tile(Object* object, int tile, int elevation, int cap, int delay);
int anim_reg_run_to_tile(Object* object, int tile, int elevation, int cap, int delay);
int anim_reg_slide_to_tile(Object* object, int tile, int elevation, int anim, int delay);
int anim_reg_slide_to_tile_once(Object* object, int tile, int elevation, int anim, int delay);
int anim_reg_animate(Object* object, int anim, int delay);
int anim_reg_animate_reverse(Object* object, int anim, int delay);
int anim_reg_animate_and_hide(Object* object, int anim, int delay);
int anim_reg_animate_forever(Object* object, int anim, int delay);
int anim_reg_rotate_to_tile(Object* object, int tile);
int anim_reg_rotate_clockwise(Object* object);
int anim_reg_rotate_counter_clockwise(Object* object);
int anim_reg_hide_and_destroy(Object* object);
int anim_reg_callback(void* parameter, Object* object, AnimCallback procedure, int delay);
int anim_reg_callback_always(void* parameter, Object* object, AnimCallback procedure, int delay);
int anim_reg_callback_value(void* parameter, Object* object, int value, AnimCallbackValue procedure, int delay);
int anim_reg_play_sfx(Object* object, const char* sound_name, int delay);
int anim_reg_clear_flag(Object* object, int mask, int delay);
int anim_reg_set_fid(Object* object, Fid fid, int delay);
int anim_reg_take_out_weapon(Object* object, int weapon, int delay);
int anim_reg_set_light(Object* object, int radius, int delay);
int anim_reg_chain_sequence(int flags, int delay);

// Ends the first running sequence that has a non-callback step for the
// object: 0; -2 when that sequence is uninterruptible (it goes on); -1 none.
int anim_clear(Object* object);
// -1 when the object takes part in a running sequence (other than the one
// being built, and other than a single step of anim 0); else 0.
int anim_busy(Object* object);
// Marks the sequence being built uninterruptible (flag non-zero): 0, else -1.
int anim_set_uninterruptible(int flag);

void anim_init();
void anim_reset();
void anim_exit();
// Ends every sequence (uninterruptible ones too) and frees every slide.
void anim_stop();

// The sequencer's inner steps.
int anim_find_free_sequence(int flags);
int anim_claim_object(Object* object);
void anim_abort_build();
int anim_run_steps(int index);
int anim_step_done(int index, bool start);
int anim_end_sequence(int index);

// Slides.
int anim_start_in_place(Object* object, int anim, int sequence, int flags_or_weapon);
int anim_start_walk(Object* object, int tile, int elevation, int cap, int anim, int sequence);
int anim_start_slide(Object* object, int tile, int elevation, int anim, int sequence, bool once);
int anim_frame_ms(Object* object, Fid fid);
void anim_walk_tick(AnimSlide* slide);
void anim_slide_tick(AnimSlide* slide);

// Background tasks.
void anim_tick();
void anim_idle_tick();

// Standing pose (fid -1: the object's own art in anim 0), getting up.
void anim_set_stand_frame(Object* object, int rotation, Fid fid);
int anim_get_up(Object* critter);

// The player's walk or run to the hex under the mouse (budget -1 outside
// combat; in combat the action points plus the free move).
int anim_dude_target_tile(int budget, int* reduced_budget);
int anim_dude_move(int budget);
int anim_dude_run(int budget);

// True when the critter may open the blocker, a closed door, on its way.
bool anim_can_open_door(Object* critter, Object* blocker);

// Read access for the tests and the debug views.
const AnimSequence* anim_sequence(int index);
const AnimSlide* anim_slide(int index);
int anim_slide_count();
int anim_building_index();
