// The timed event queue.
#include "world/queue.h"

#include <algorithm>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gsound.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/action.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_drug.h"
#include "rules/perk.h"
#include "screens/inven.h"
#include "script/scripts.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"

namespace {

struct QueueEvent {
    uint32_t time;
    int32_t type;
    Object* object;
    void* data;
    QueueEvent* next;
    // Order among the events: the list is sorted by (time, order). A later
    // addition takes a larger number; loading numbers the list afresh. Lets a
    // settled event go back to its place whatever its neighbours did.
    uint64_t order;
};

void free_data(int type, void* data);

const QueueEventType kTypes[EVENT_TYPE_COUNT] = {
    // 0 drug
    {item_drug_event, mem_free, item_drug_event_read, item_drug_event_write, 1, item_drug_event_flush},
    // 1 knockout
    {critter_wake_event, nullptr, nullptr, nullptr, 1, critter_wake_now},
    // 2 withdrawal
    {perform_withdrawal_start, mem_free, item_withdrawal_event_read, item_withdrawal_event_write, 1,
     item_withdrawal_event_flush},
    // 3 script timer
    {scr_timer_event, mem_free, critter_event_pair_read, critter_event_pair_write, 1, nullptr},
    // 4 midnight
    {scr_midnight_event, nullptr, nullptr, nullptr, 1, nullptr},
    // 5 poison
    {critter_poison_event, nullptr, nullptr, nullptr, 0, nullptr},
    // 6 radiation effect
    {critter_rads_event, mem_free, critter_event_pair_read, critter_event_pair_write, 0, nullptr},
    // 7 object expiry (flares)
    {queue_destroy_event, nullptr, nullptr, nullptr, 1, queue_destroy_event},
    // 8 explosion
    {queue_explosion_event, nullptr, nullptr, nullptr, 1, queue_explosion_exit},
    // 9 device drain
    {item_device_drain_event, nullptr, nullptr, nullptr, 1, item_device_event_flush},
    // 10 sneak
    {critter_sneak_event, nullptr, nullptr, nullptr, 1, critter_sneak_event_end},
    // 11 explosion failure
    {queue_explosion_failure_event, nullptr, nullptr, nullptr, 1, queue_explosion_exit},
    // 12 map update
    {scr_map_update_event, nullptr, nullptr, nullptr, 1, nullptr},
    // 13 ambient sound
    {gsound_map_ambient_event, mem_free, nullptr, nullptr, 1, nullptr},
};

QueueEvent* g_head = nullptr;
// The event queue_find_first / queue_find_next returned last.
QueueEvent* g_cursor = nullptr;
uint64_t g_nextOrder = 1;

bool type_valid(int type) {
    return type >= 0 && type < EVENT_TYPE_COUNT;
}

void free_data(int type, void* data) {
    if (data == nullptr || !type_valid(type)) return;
    if (kTypes[type].free != nullptr) kTypes[type].free(data);
}

// Frees an event that is no longer linked, with its data.
void free_event(QueueEvent* event) {
    if (g_cursor == event) g_cursor = nullptr;
    free_data(event->type, event->data);
    mem_free(event);
}

bool before(const QueueEvent* a, const QueueEvent* b) {
    return a->time != b->time ? a->time < b->time : a->order < b->order;
}

// Links an event into the list at its (time, order) place.
void link_sorted(QueueEvent* event) {
    QueueEvent** link = &g_head;
    while (*link != nullptr && !before(event, *link)) link = &(*link)->next;
    event->next = *link;
    *link = event;
}

// Unlinks an event that is in the list.
void unlink(QueueEvent* event) {
    for (QueueEvent** link = &g_head; *link != nullptr; link = &(*link)->next) {
        if (*link == event) {
            *link = event->next;
            event->next = nullptr;
            return;
        }
    }
}

// Removes and frees every event the predicate picks. Data is freed after the
// event has left the list, so a free procedure sees a consistent queue.
template <typename Pred>
void remove_if(Pred pred) {
    QueueEvent** link = &g_head;
    while (*link != nullptr) {
        QueueEvent* event = *link;
        if (pred(event)) {
            *link = event->next;
            free_event(event);
        } else {
            link = &event->next;
        }
    }
}

// The object with that id, itself or inside an inventory at any depth, of the
// first object of the all-objects walk that has it; null when none.
Object* find_object_by_id(int32_t id) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        Object* found = inven_find_id(obj, id);
        if (found != nullptr) return found;
    }
    return nullptr;
}

void free_chain(QueueEvent* event) {
    while (event != nullptr) {
        QueueEvent* next = event->next;
        free_event(event);
        event = next;
    }
}

// Gives every event of the list a fresh order number, in list order.
void renumber() {
    g_nextOrder = 1;
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) event->order = g_nextOrder++;
}

}  // namespace

const QueueEventType* queue_event_type(int type) {
    return type_valid(type) ? &kTypes[type] : nullptr;
}

void queue_init() {
    g_head = nullptr;
    g_cursor = nullptr;
    g_nextOrder = 1;
}

void queue_clear() {
    QueueEvent* head = g_head;
    g_head = nullptr;
    g_cursor = nullptr;
    free_chain(head);
    g_nextOrder = 1;
}

int queue_add(int delay, Object* object, void* data, int type) {
    if (!type_valid(type)) return -1;
    auto* event = static_cast<QueueEvent*>(internal_malloc(sizeof(QueueEvent)));
    if (event == nullptr) return -1;
    event->time = static_cast<uint32_t>(scr_time_ticks()) + static_cast<uint32_t>(delay);
    event->type = type;
    event->object = object;
    event->data = data;
    event->next = nullptr;
    event->order = g_nextOrder++;
    if (object != nullptr) object->flags |= OBJECT_QUEUED;
    link_sorted(event);
    return 0;
}

int queue_remove(Object* object) {
    remove_if([object](const QueueEvent* event) { return event->object == object; });
    return 0;
}

int queue_remove_this(Object* object, int type) {
    remove_if([object, type](const QueueEvent* event) { return event->object == object && event->type == type; });
    return 0;
}

void queue_clear_type(int type, QueueTestProc test) {
    QueueEvent** link = &g_head;
    while (*link != nullptr) {
        QueueEvent* event = *link;
        if (event->type == type && (test == nullptr || test(event->object, event->data) == 1)) {
            // The test may have changed the list before this event: find the
            // event's link again.
            link = &g_head;
            while (*link != nullptr && *link != event) link = &(*link)->next;
            if (*link == nullptr) {
                link = &g_head;
                continue;
            }
            *link = event->next;
            free_event(event);
        } else {
            link = &event->next;
        }
    }
}

bool queue_find(Object* object, int type) {
    for (const QueueEvent* event = g_head; event != nullptr; event = event->next) {
        if (event->object == object && event->type == type) return true;
    }
    return false;
}

void* queue_find_first(Object* object, int type) {
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) {
        if (event->object == object && event->type == type) {
            g_cursor = event;
            return event->data;
        }
    }
    g_cursor = nullptr;
    return nullptr;
}

void* queue_find_next(Object* object, int type) {
    if (g_cursor == nullptr) return nullptr;
    for (QueueEvent* event = g_cursor->next; event != nullptr; event = event->next) {
        if (event->object == object && event->type == type) {
            g_cursor = event;
            return event->data;
        }
    }
    g_cursor = nullptr;
    return nullptr;
}

uint32_t queue_next_time() {
    return g_head != nullptr ? g_head->time : 0;
}

bool queue_is_empty() {
    return g_head == nullptr;
}

int queue_process() {
    const uint32_t now = static_cast<uint32_t>(scr_time_ticks());
    int result = 0;
    // The procedures may add and remove events: always take the current first.
    while (result == 0 && g_head != nullptr && now >= g_head->time) {
        QueueEvent* event = g_head;
        g_head = event->next;
        event->next = nullptr;
        if (g_cursor == event) g_cursor = nullptr;
        const QueueProcessProc process = kTypes[event->type].process;
        if (process != nullptr) result = process(event->object, event->data);
        free_event(event);
    }
    return result;
}

void queue_leaving_map() {
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        const QueueEventType& row = kTypes[type];
        if (row.clear_on_map_exit == 0) continue;
        // Events the procedures add meanwhile are not settled in this pass.
        const uint64_t lastOrder = g_nextOrder;
        QueueEvent* event = g_head;
        while (event != nullptr && !(event->type == type && event->order < lastOrder)) event = event->next;
        while (event != nullptr) {
            unlink(event);
            if (g_cursor == event) g_cursor = nullptr;
            bool keep = false;
            if (row.on_map_exit != nullptr) keep = row.on_map_exit(event->object, event->data) != 1;
            // The procedure may have removed any other event: the next one is
            // found again from the head, after this one's place.
            if (keep) link_sorted(event);
            QueueEvent* next = g_head;
            while (next != nullptr &&
                   !(next->type == type && next->order < lastOrder && before(event, next))) {
                next = next->next;
            }
            if (!keep) free_event(event);
            event = next;
        }
    }
}

int queue_save(File* file) {
    int32_t count = 0;
    for (const QueueEvent* event = g_head; event != nullptr; event = event->next) count += 1;
    if (db_write_int(file, count) == -1) return -1;
    for (const QueueEvent* event = g_head; event != nullptr; event = event->next) {
        const int32_t id = event->object != nullptr ? event->object->id : -2;
        if (db_write_int(file, static_cast<int32_t>(event->time)) == -1) return -1;
        if (db_write_int(file, event->type) == -1) return -1;
        if (db_write_int(file, id) == -1) return -1;
        const QueueWriteProc write = kTypes[event->type].write;
        if (write != nullptr && write(file, event->data) == -1) return -1;
    }
    return 0;
}

int queue_load(File* file) {
    int32_t count = 0;
    if (db_read_int(file, &count) == -1) return -1;
    // The events queued meanwhile wait aside until the loaded ones are in.
    QueueEvent* aside = g_head;
    g_head = nullptr;
    g_cursor = nullptr;

    QueueEvent* loaded = nullptr;
    QueueEvent** tail = &loaded;
    bool failed = count < 0;
    if (failed) debug_printf("\nqueue_load: bad event count %d", count);
    for (int32_t i = 0; !failed && i < count; ++i) {
        int32_t time = 0;
        int32_t type = 0;
        int32_t id = 0;
        if (db_read_int(file, &time) == -1 || db_read_int(file, &type) == -1 || db_read_int(file, &id) == -1) {
            failed = true;
            break;
        }
        if (!type_valid(type)) {
            debug_printf("\nqueue_load: bad event type %d", type);
            failed = true;
            break;
        }
        auto* event = static_cast<QueueEvent*>(internal_malloc(sizeof(QueueEvent)));
        if (event == nullptr) {
            failed = true;
            break;
        }
        event->time = static_cast<uint32_t>(time);
        event->type = type;
        event->object = id == -2 ? nullptr : find_object_by_id(id);
        event->data = nullptr;
        event->next = nullptr;
        event->order = 0;
        if (event->object != nullptr) event->object->flags |= OBJECT_QUEUED;
        const QueueReadProc read = kTypes[type].read;
        if (read != nullptr && read(file, &event->data) == -1) {
            event->data = nullptr;
            mem_free(event);
            failed = true;
            break;
        }
        *tail = event;
        tail = &event->next;
    }
    if (failed) {
        free_chain(loaded);
        loaded = nullptr;
    }

    // The loaded events in time order (a saved queue already is; a damaged
    // file must not break the order the list keeps), then the set-aside ones
    // each after the loaded events due at or before it.
    std::vector<QueueEvent*> events;
    for (QueueEvent* event = loaded; event != nullptr; event = event->next) events.push_back(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const QueueEvent* a, const QueueEvent* b) { return a->time < b->time; });
    g_head = nullptr;
    tail = &g_head;
    for (QueueEvent* event : events) {
        event->next = nullptr;
        *tail = event;
        tail = &event->next;
    }
    renumber();
    // The clock's own events (midnight, map update) exist once: the loaded
    // ones stand for those the map load queued again.
    const auto loaded_clock_event = [&events](int type) {
        for (const QueueEvent* event : events) {
            if (event->type == type && event->object == nullptr) return true;
        }
        return false;
    };
    const bool has_midnight = loaded_clock_event(EVENT_TYPE_MIDNIGHT);
    const bool has_update = loaded_clock_event(EVENT_TYPE_MAP_UPDATE);
    uint64_t order = g_nextOrder;
    while (aside != nullptr) {
        QueueEvent* event = aside;
        aside = aside->next;
        if (event->object == nullptr && ((event->type == EVENT_TYPE_MIDNIGHT && has_midnight) ||
                                         (event->type == EVENT_TYPE_MAP_UPDATE && has_update))) {
            free_event(event);
            continue;
        }
        event->order = order++;
        link_sorted(event);
    }
    renumber();
    return failed ? -1 : 0;
}

int queue_destroy_event(Object* object, void* data) {
    (void)data;
    obj_remove_and_destroy(object);
    return 1;
}

namespace {

constexpr Pid kPidSmallExplosive = 51;
constexpr Pid kPidSmallExplosiveArmed = 206;
constexpr int kExplosionRetryTicks = 50;
constexpr int kMiscExplodedEarly = 4000;

}  // namespace

int queue_explode(Object* item, int play) {
    // An event whose object was not found when the game was loaded.
    if (item == nullptr) return 0;
    const Object* holder = obj_outermost_owner(item);
    const Object* at = holder != nullptr ? holder : item;
    int minimum = 40;
    int maximum = 80;
    if (item->pid == kPidSmallExplosive || item->pid == kPidSmallExplosiveArmed) {
        minimum = 30;
        maximum = 50;
    }
    if (obj_dude != nullptr && perk_get_rank(obj_dude, kPerkBlastCraft) != 0) {
        minimum += 10;
        maximum += 10;
    }
    if (action_explode(at->tile, at->elevation, minimum, maximum, obj_dude, play) == -2) {
        // Another blast is being played: this one goes off a little later.
        queue_add(kExplosionRetryTicks, item, nullptr, EVENT_TYPE_EXPLOSION);
    } else {
        obj_remove_and_destroy(item);
    }
    return 1;
}

int queue_explosion_event(Object* object, void* data) {
    (void)data;
    return queue_explode(object, 1);
}

int queue_explosion_exit(Object* object, void* data) {
    (void)data;
    return queue_explode(object, 0);
}

int queue_explosion_failure_event(Object* object, void* data) {
    (void)data;
    if (object == nullptr) return 0;
    MessageListItem message{};
    message.number = kMiscExplodedEarly;
    if (message_search(&misc_message_list, &message)) display_print(message.text);
    return queue_explode(object, 1);
}
