// The timed event queue: everything that must happen at a later game time
// (drug effects and withdrawal, a knocked-out critter waking, poison and
// radiation ticks, script timers, the midnight tick, the periodic map update,
// sneak rolls, device drain, flares burning out, armed explosives, ambient
// sounds). Events are dated in game ticks (scr_time_ticks); the script tick,
// resting and travel run the due ones. One table of 14 event types gives each
// type's procedures: run, free its data, read and write its data, and what
// happens to it when the player leaves the map.
//
// The queue is part of the saved game; queue_load reads outside data.
#pragma once

#include <cstdint>

struct File;
struct Object;

enum QueueEventTypeId : int32_t {
    EVENT_TYPE_DRUG = 0,
    EVENT_TYPE_KNOCKOUT = 1,
    EVENT_TYPE_WITHDRAWAL = 2,
    EVENT_TYPE_SCRIPT = 3,
    EVENT_TYPE_MIDNIGHT = 4,
    EVENT_TYPE_POISON = 5,
    EVENT_TYPE_RADIATION = 6,
    EVENT_TYPE_FLARE = 7,  // object expiry
    EVENT_TYPE_EXPLOSION = 8,
    EVENT_TYPE_DEVICE_DRAIN = 9,
    EVENT_TYPE_SNEAK = 10,
    EVENT_TYPE_EXPLOSION_FAILURE = 11,
    EVENT_TYPE_MAP_UPDATE = 12,
    EVENT_TYPE_AMBIENT_SOUND = 13,
    EVENT_TYPE_COUNT = 14,
};

// Procedures of an event type. process and on_map_exit get the event's object
// (or null) and data (or null).
using QueueProcessProc = int (*)(Object* object, void* data);
using QueueFreeProc = void (*)(void* data);
using QueueReadProc = int (*)(File* file, void** data);
using QueueWriteProc = int (*)(File* file, void* data);
// A test for queue_clear_type: 1 removes the event.
using QueueTestProc = int (*)(Object* object, void* data);

struct QueueEventType {
    QueueProcessProc process;  // null: the event does nothing when due
    QueueFreeProc free;        // null: the data is not freed by the queue
    QueueReadProc read;        // null: the type saves no data
    QueueWriteProc write;
    int32_t clear_on_map_exit;
    // Run when the event is settled on leaving the map: 1 drops the event,
    // anything else keeps it in its place. Null: dropped without a call.
    QueueProcessProc on_map_exit;
};

// The table, by type (EVENT_TYPE_COUNT rows).
const QueueEventType* queue_event_type(int type);

// Empties the queue (game start-up).
void queue_init();
// Removes and frees every event (game reset and exit).
void queue_clear();

// Queues an event due delay ticks from now, after every event due at or
// before that time. The object (when given) gets OBJECT_QUEUED. The queue owns
// data from then on. 0, or -1 (nothing queued, data still the caller's) when
// there is no memory or the type is outside 0..13.
int queue_add(int delay, Object* object, void* data, int type);
// Removes every event of the object, freeing the data. 0.
int queue_remove(Object* object);
// Removes every event of the object with that type. 0.
int queue_remove_this(Object* object, int type);
// Removes the events of a type; with a test only those for which it returns 1.
void queue_clear_type(int type, QueueTestProc test);

bool queue_find(Object* object, int type);
// The data of the first and next event of the object with that type; null
// (and the cursor cleared) at the end.
void* queue_find_first(Object* object, int type);
void* queue_find_next(Object* object, int type);

// Due time of the first event; 0 when empty.
uint32_t queue_next_time();
bool queue_is_empty();

// Runs the due events in order until one returns non-zero. The last result,
// 0 when nothing ran.
int queue_process();

// Settles the events when the player leaves the map: poison and radiation
// stay, the other types are dropped or settled by their procedures.
void queue_leaving_map();

// The save section: a count, then per event its due time, type, object id
// (-2 for none) and the type's data. 0, or -1 on a write or read failure.
// Loading sets the already queued events aside and merges them back after
// the loaded ones.
int queue_save(File* file);
int queue_load(File* file);

// The procedures of the queue's own types. Object expiry destroys the
// object; 1.
int queue_destroy_event(Object* object, void* data);
// Sets off an armed explosive at its outermost holder's hex (or its own):
// 40 to 80 damage, 30 to 50 for the small charge, 10 more with the
// demolition perk; play 1 plays the blast, 0 applies it at once. The item is
// destroyed, or queued again 50 ticks later while another blast is playing.
// 1; 0 (nothing done) for a null item.
int queue_explode(Object* item, int play);
// Types 8 (played), map exit (applied at once) and 11 (message 4000 of the
// shell's messages first, then played).
int queue_explosion_event(Object* object, void* data);
int queue_explosion_exit(Object* object, void* data);
int queue_explosion_failure_event(Object* object, void* data);
