// The timed event queue: order of due events, stopping a run, finding and
// removing, settling on leaving the map, and the save section.
#include "world/queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "rules/action.h"
#include "rules/combat.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/script_runner.h"
#include "world/anim.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

using namespace sasm;

constexpr uint16_t kOpFixedParam = 0x80F7;

// "timed_event_p_proc" appends its fixed_param as a digit to global 1.
std::vector<uint8_t> timer_program() {
    Assembler a = scriptProgram(4);
    a.procedure("timed_event_p_proc", "timed");
    a.procBegin("timed")
        .pushInt(1)
        .op(FetchGlobal)
        .pushInt(10)
        .op(Multiply)
        .op(kOpFixedParam)
        .op(Add)
        .pushInt(1)
        .op(StoreGlobal)
        .procEnd();
    return a.build();
}

ScriptTimerEvent* timer_data(int32_t sid, int32_t value) {
    auto* data = static_cast<ScriptTimerEvent*>(internal_malloc(sizeof(ScriptTimerEvent)));
    data->sid = sid;
    data->fixed_param = value;
    return data;
}

// Moves an object from its list to a tile's (or the off-grid) list.
void move_listed(Object* obj, int tile) {
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return;
    obj_unlink_node(obj, node, prev);
    obj->tile = tile;
    obj->elevation = 0;
    obj_insert_node(node);
}

class QueueTest : public ::testing::Test {
  protected:
    QueueTest() : runner_("timer.int\n") { runner_.addProgram("timer", timer_program()); }
    void SetUp() override {
        ASSERT_TRUE(runner_.started());
        queue_init();
        scr_time_set(1000);
    }
    void TearDown() override {
        queue_clear();
        for (Object* obj : made_) obj_destroy(obj, nullptr);
    }
    // A plain misc object, freed at the end unless a test frees it first.
    Object* make() {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
        obj->id = next_id_++;
        made_.push_back(obj);
        return obj;
    }
    void forget(Object* obj) { std::erase(made_, obj); }
    // Listed on a tile or off the grid (compares pointers only).
    bool alive(Object* obj) {
        for (Object* o = obj_iter_all_first(); o != nullptr; o = obj_iter_all_next()) {
            if (o == obj) return true;
        }
        for (ObjectListNode* node = obj_offgrid_list(); node != nullptr; node = node->next) {
            if (node->obj == obj) return true;
        }
        return false;
    }
    int32_t digits(int32_t sid) {
        ScriptRecord* r = runner_.rec(sid);
        return r != nullptr && r->program != nullptr ? programGlobal(r->program, 1) : 0;
    }
    int32_t count() {
        int32_t n = 0;
        for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
            for (Object* obj : made_) n += queue_find(obj, type) ? 1 : 0;
        }
        return n;
    }
    ScriptRunner runner_;
    std::vector<Object*> made_;
    int32_t next_id_ = 500;
};

TEST_F(QueueTest, DueEventsRunInTimeThenAddedOrderAndANonZeroResultStops) {
    const int32_t sid = runner_.record(kScriptTypeItem, 0);
    ASSERT_NE(sid, -1);
    Object* flare = make();
    ASSERT_EQ(queue_add(5, nullptr, timer_data(sid, 2), EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(4, nullptr, timer_data(sid, 1), EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(5, nullptr, timer_data(sid, 3), EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(6, flare, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(queue_add(7, nullptr, timer_data(sid, 4), EVENT_TYPE_SCRIPT), 0);
    EXPECT_NE(flare->flags & OBJECT_QUEUED, 0);
    EXPECT_EQ(queue_next_time(), 1004u);

    // Nothing due yet.
    EXPECT_EQ(queue_process(), 0);
    EXPECT_EQ(digits(sid), 0);

    scr_time_set(1010);
    // The flare burns out (result 1): the run ends before the last timer.
    EXPECT_EQ(queue_process(), 1);
    EXPECT_EQ(digits(sid), 123);
    EXPECT_FALSE(alive(flare));
    forget(flare);
    EXPECT_EQ(queue_next_time(), 1007u);
    EXPECT_EQ(queue_process(), 0);
    EXPECT_EQ(digits(sid), 1234);
    EXPECT_TRUE(queue_is_empty());
    EXPECT_EQ(queue_next_time(), 0u);
}

TEST_F(QueueTest, FindWalksTheEventsOfAnObjectAndType) {
    Object* a = make();
    Object* b = make();
    auto* one = timer_data(1, 1);
    auto* two = timer_data(1, 2);
    ASSERT_EQ(queue_add(10, a, one, EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(10, b, timer_data(1, 9), EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(20, a, two, EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(queue_add(20, a, nullptr, EVENT_TYPE_POISON), 0);

    EXPECT_TRUE(queue_find(a, EVENT_TYPE_SCRIPT));
    EXPECT_FALSE(queue_find(b, EVENT_TYPE_POISON));
    EXPECT_EQ(queue_find_first(a, EVENT_TYPE_SCRIPT), one);
    EXPECT_EQ(queue_find_next(a, EVENT_TYPE_SCRIPT), two);
    EXPECT_EQ(queue_find_next(a, EVENT_TYPE_SCRIPT), nullptr);
    // The cursor is gone: no restart without queue_find_first.
    EXPECT_EQ(queue_find_next(a, EVENT_TYPE_SCRIPT), nullptr);

    // A removed event under the cursor ends the walk.
    EXPECT_EQ(queue_find_first(a, EVENT_TYPE_SCRIPT), one);
    queue_remove_this(a, EVENT_TYPE_SCRIPT);
    EXPECT_EQ(queue_find_next(a, EVENT_TYPE_SCRIPT), nullptr);
    EXPECT_TRUE(queue_find(a, EVENT_TYPE_POISON));
    EXPECT_TRUE(queue_find(b, EVENT_TYPE_SCRIPT));

    // Removal by type with a test: the script timers of b with value 9.
    ASSERT_EQ(queue_add(30, b, timer_data(1, 8), EVENT_TYPE_SCRIPT), 0);
    scr_timer_match_set(b, 9);
    queue_clear_type(EVENT_TYPE_SCRIPT, scr_timer_match);
    auto* left = static_cast<ScriptTimerEvent*>(queue_find_first(b, EVENT_TYPE_SCRIPT));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->fixed_param, 8);
    EXPECT_EQ(queue_find_next(b, EVENT_TYPE_SCRIPT), nullptr);

    queue_remove(a);
    EXPECT_FALSE(queue_find(a, EVENT_TYPE_POISON));
    EXPECT_EQ(queue_add(1, a, nullptr, -1), -1);
    EXPECT_EQ(queue_add(1, a, nullptr, EVENT_TYPE_COUNT), -1);
}

TEST_F(QueueTest, FreedObjectsTakeTheirEventsWithThem) {
    Object* box = make();
    Object* held = make();
    // Listed off the map and held by the box (as a pocket holds it).
    box->inventory = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
    box->inventory.items[0] = InventoryItem{held, 1};
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(held, &prev);
    ASSERT_NE(node, nullptr);
    obj_unlink_node(held, node, prev);
    mem_free(node);
    held->owner = box;
    forget(held);
    ASSERT_EQ(queue_add(5, held, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(queue_add(5, box, timer_data(1, 1), EVENT_TYPE_SCRIPT), 0);
    ASSERT_EQ(obj_destroy(box, nullptr), 0);
    forget(box);
    // Neither event is left to run on freed memory.
    EXPECT_TRUE(queue_is_empty());
}

TEST_F(QueueTest, LeavingTheMapKeepsPoisonAndRadiationOnly) {
    Object* critter = make();
    Object* flare = make();
    // Charges off the map: they go off where nothing is and are gone.
    Object* charge = make();
    Object* misfire = make();
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        Object* obj = type == EVENT_TYPE_FLARE ? flare : critter;
        if (type == EVENT_TYPE_EXPLOSION) obj = charge;
        if (type == EVENT_TYPE_EXPLOSION_FAILURE) obj = misfire;
        void* data = nullptr;
        if (type == EVENT_TYPE_SCRIPT) data = timer_data(1, 1);
        if (queue_event_type(type)->free == mem_free && data == nullptr) {
            // Zeroed blocks as large as any type's data.
            data = internal_malloc(64);
            std::memset(data, 0, 64);
        }
        ASSERT_EQ(queue_add(100 + type, obj, data, type), 0) << type;
    }
    queue_leaving_map();
    for (Object* gone : {flare, charge, misfire}) {
        forget(gone);
        EXPECT_FALSE(alive(gone));
    }
    for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
        const bool kept = type == EVENT_TYPE_POISON || type == EVENT_TYPE_RADIATION;
        EXPECT_EQ(queue_find(critter, type), kept) << type;
    }
    // Nothing ran: the survivors are still due later.
    EXPECT_EQ(queue_next_time(), 1105u);
}

// The section bytes of one file written through the data-file layer.
std::vector<uint8_t> saved(const ObjectWorld& world) {
    File* out = db_open("queue.sav", "wb");
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(queue_save(out), 0);
    db_close(out);
    return world.read("queue.sav");
}

int load(const ObjectWorld& world, const std::vector<uint8_t>& bytes) {
    world.write("queue.in", bytes);
    File* in = db_open("queue.in", "rb");
    EXPECT_NE(in, nullptr);
    const int result = queue_load(in);
    db_close(in);
    return result;
}

TEST_F(QueueTest, SaveWritesCountTimeTypeAndObjectId) {
    Object* critter = make();
    critter->id = 77;
    // On a tile, where the loader finds it again.
    move_listed(critter, 5001);
    ASSERT_EQ(queue_add(20, critter, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(10, nullptr, nullptr, EVENT_TYPE_MIDNIGHT), 0);
    // A script timer carries its script and fixed parameter.
    ASSERT_EQ(queue_add(30, critter, timer_data(0x3000007, 6), EVENT_TYPE_SCRIPT), 0);
    std::vector<uint8_t> expected;
    for (int32_t word : {3, 1010, 4, -2, 1020, 5, 77, 1030, 3, 77, 0x3000007, 6}) {
        append_be32(expected, static_cast<uint32_t>(word));
    }
    EXPECT_EQ(saved(runner_.world()), expected);

    // Read back, the timer has its data again.
    queue_clear();
    ASSERT_EQ(load(runner_.world(), expected), 0);
    const auto* timer = static_cast<const ScriptTimerEvent*>(queue_find_first(critter, EVENT_TYPE_SCRIPT));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->sid, 0x3000007);
    EXPECT_EQ(timer->fixed_param, 6);
    EXPECT_EQ(saved(runner_.world()), expected);
}

TEST_F(QueueTest, LoadFindsObjectsInsideInventoriesAndMergesTheQueuedOnes) {
    // A lit flare inside a bag in the player's pack.
    Object* bag = make();
    Object* flare = make();
    flare->id = 901;
    forget(bag);
    forget(flare);
    for (Object* obj : {bag, flare}) {
        ObjectListNode* prev = nullptr;
        ObjectListNode* node = obj_find_node(obj, &prev);
        ASSERT_NE(node, nullptr);
        obj_unlink_node(obj, node, prev);
        mem_free(node);
    }
    bag->inventory = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
    bag->inventory.items[0] = InventoryItem{flare, 1};
    flare->owner = bag;
    Inventory& pack = obj_dude->inventory;
    ASSERT_EQ(pack.length, 0);
    pack = Inventory{1, 1, static_cast<InventoryItem*>(internal_malloc(sizeof(InventoryItem)))};
    pack.items[0] = InventoryItem{bag, 1};
    bag->owner = obj_dude;
    // The loader looks through the objects on the map's tiles.
    move_listed(obj_dude, 5000);
    struct Unpack {
        ~Unpack() {
            move_listed(obj_dude, -1);
            Inventory& p = obj_dude->inventory;
            for (int i = 0; i < p.length; ++i) obj_free(p.items[i].item);
            mem_free(p.items);
            p = Inventory{0, 0, nullptr};
        }
    } unpack;

    ASSERT_EQ(queue_add(30, flare, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(queue_add(50, nullptr, nullptr, EVENT_TYPE_MIDNIGHT), 0);
    const std::vector<uint8_t> bytes = saved(runner_.world());
    queue_clear();
    flare->flags &= ~OBJECT_QUEUED;

    // Queued while the saved map loaded: one before, one between, one
    // at the same time as a loaded event (it goes after it).
    Object* early = make();
    Object* same = make();
    Object* late = make();
    ASSERT_EQ(queue_add(10, early, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(30, same, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(60, late, nullptr, EVENT_TYPE_POISON), 0);
    // The map load also queued the clock's events: the loaded midnight
    // stands for its own, the map update (none saved) stays.
    ASSERT_EQ(queue_add(40, nullptr, nullptr, EVENT_TYPE_MIDNIGHT), 0);
    ASSERT_EQ(queue_add(20, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE), 0);
    ASSERT_EQ(load(runner_.world(), bytes), 0);
    EXPECT_TRUE(queue_find(flare, EVENT_TYPE_FLARE));
    EXPECT_NE(flare->flags & OBJECT_QUEUED, 0);

    // Order: early (1010), map update (1020), flare (1030), same (1030),
    // midnight (1050), late.
    std::vector<uint8_t> expected;
    for (int32_t word : {6, 1010, 5, early->id, 1020, 12, -2, 1030, 7, 901, 1030, 5, same->id, 1050, 4, -2,
                         1060, 5, late->id}) {
        append_be32(expected, static_cast<uint32_t>(word));
    }
    EXPECT_EQ(saved(runner_.world()), expected);
}

TEST_F(QueueTest, FailedLoadsFreeWhatTheyReadAndKeepTheQueuedEvents) {
    Object* critter = make();
    critter->id = 640;
    ASSERT_EQ(queue_add(10, critter, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(20, nullptr, nullptr, EVENT_TYPE_MIDNIGHT), 0);
    ASSERT_EQ(queue_add(30, nullptr, nullptr, EVENT_TYPE_MAP_UPDATE), 0);
    const std::vector<uint8_t> good = saved(runner_.world());
    queue_clear();
    Object* waiting = make();
    ASSERT_EQ(queue_add(15, waiting, nullptr, EVENT_TYPE_POISON), 0);
    const std::vector<uint8_t> kept = saved(runner_.world());

    // Every truncation fails (the empty file and a whole count of events
    // aside), leaving just the queued event.
    for (size_t size = 0; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(load(runner_.world(), cut), -1) << size;
        EXPECT_EQ(saved(runner_.world()), kept) << size;
    }
    struct Case {
        const char* name;
        size_t offset;  // word to change
        int32_t value;
    };
    const Case cases[] = {
        {"type 14", 2, 14},
        {"type -1", 5, -1},
        {"negative count", 0, -3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        store_be32(bad.data() + c.offset * 4, static_cast<uint32_t>(c.value));
        EXPECT_EQ(load(runner_.world(), bad), -1) << c.name;
        EXPECT_EQ(saved(runner_.world()), kept) << c.name;
    }
    // An id nobody has gives an event without an object.
    std::vector<uint8_t> stray = good;
    store_be32(stray.data() + 3 * 4, 4242u);
    ASSERT_EQ(load(runner_.world(), stray), 0);
    EXPECT_FALSE(queue_find(critter, EVENT_TYPE_POISON));
    EXPECT_TRUE(queue_find(nullptr, EVENT_TYPE_POISON));
    EXPECT_TRUE(queue_find(waiting, EVENT_TYPE_POISON));
}

// Armed explosives on a small rules world: where and how hard they go off,
// and what happens to their events.
class QueueBlastTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        host_clock_set_manual(true);
        host_clock_set(100000);
        anim_init();
        if (combat_message_list()->count == 0) {
            ASSERT_EQ(combat_init(), 0);
            combat_loaded_ = true;
        }
        queue_init();
        perk_reset();
        for (Pid pid : {51, 85, 206, 209}) world_.item_proto(pid, kItemMisc);
        // The player far from every blast.
        obj_move_to_tile(obj_dude, 180 * 200 + 180, 0, nullptr);
    }
    void TearDown() override {
        anim_reset();
        queue_clear();
        perk_reset();
        if (combat_loaded_) combat_shutdown();
        host_clock_set_manual(false);
    }
    Object* critter_at(int tile) {
        Object* c = world_.critter();
        obj_move_to_tile(c, tile, 0, nullptr);
        return c;
    }
    Object* charge_at(Pid pid, int tile) {
        Object* charge = world_.loose(pid);
        EXPECT_EQ(obj_place_on_tile(charge, tile, 0, nullptr), 0);
        return charge;
    }
    static bool exists(const Object* obj) {
        for (Object* o = obj_iter_all_first(); o != nullptr; o = obj_iter_all_next()) {
            if (o == obj) return true;
        }
        return false;
    }
    // Runs the sequencer until the blast being played is over.
    static void play_out() {
        for (int i = 0; i < 400 && action_explosion_running(); ++i) {
            host_clock_advance(100);
            anim_tick();
        }
        ASSERT_FALSE(action_explosion_running());
    }
    RulesWorld world_;
    bool combat_loaded_ = false;
};

// Leaving the map sets every armed charge off at once: at its own hex or its
// holder's, 30 to 50 for the small charge, 40 to 80 for the others, 10 more
// with the demolition perk.
TEST_F(QueueBlastTest, LeavingTheMapSetsChargesOffAtOnce) {
    struct Case {
        const char* what;
        Pid pid;
        int type;
        bool held;
        bool perk;
        int low;
        int high;
    };
    const Case cases[] = {
        {"small charge", 206, EVENT_TYPE_EXPLOSION, false, false, 30, 50},
        {"small charge unarmed", 51, EVENT_TYPE_EXPLOSION, false, false, 30, 50},
        {"large charge", 209, EVENT_TYPE_EXPLOSION, false, false, 40, 80},
        {"large charge misfiring", 85, EVENT_TYPE_EXPLOSION_FAILURE, false, false, 40, 80},
        {"held by the victim", 209, EVENT_TYPE_EXPLOSION, true, false, 40, 80},
        {"small charge, demolition perk", 206, EVENT_TYPE_EXPLOSION, false, true, 40, 60},
        {"large charge, demolition perk", 209, EVENT_TYPE_EXPLOSION_FAILURE, false, true, 50, 90},
    };
    int row = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        perk_reset();
        if (c.perk) perk_add_force(obj_dude, 82);
        row += 10;
        Object* victim = critter_at(row * 200 + 50);
        // An explosive threshold of the low bound: the blast takes off what
        // the die rolls above it.
        RulesWorld::block(victim)->base_stats[STAT_DAMAGE_THRESHOLD + 6] = c.low;
        const int hp = victim->data.critter.hp;
        Object* charge = c.held ? world_.give(victim, c.pid) : charge_at(c.pid, victim->tile);
        ASSERT_NE(charge, nullptr);
        ASSERT_EQ(queue_add(100, charge, nullptr, c.type), 0);
        // A second event of the same charge goes with it.
        ASSERT_EQ(queue_add(200, charge, nullptr, EVENT_TYPE_EXPLOSION), 0);
        ASSERT_EQ(queue_add(100, victim, nullptr, EVENT_TYPE_POISON), 0);
        {
            DiceQueue dice;
            dice.range(c.low, c.high, c.low + 3);
            queue_leaving_map();
        }
        EXPECT_EQ(victim->data.critter.hp, hp - 3);
        RulesWorld::block(victim)->base_stats[STAT_DAMAGE_THRESHOLD + 6] = 0;
        EXPECT_FALSE(exists(charge));
        EXPECT_EQ(victim->inventory.length, 0);
        EXPECT_TRUE(queue_find(victim, EVENT_TYPE_POISON));
        queue_remove(victim);
        EXPECT_TRUE(queue_is_empty());
    }
}

// Charges going off on leaving the map destroy their items and kill
// critters: the other events of the walk stay sound. The dead victim's own
// events go with it; a bystander's stay.
TEST_F(QueueBlastTest, LeavingTheMapWithSeveralCharges) {
    Object* victim = critter_at(60 * 200 + 60);
    Object* bystander = critter_at(80 * 200 + 80);
    Object* first = charge_at(206, victim->tile);
    Object* second = charge_at(206, victim->tile);
    Object* flare = charge_at(206, 90 * 200 + 90);
    ASSERT_EQ(queue_add(10, first, nullptr, EVENT_TYPE_EXPLOSION), 0);
    ASSERT_EQ(queue_add(20, second, nullptr, EVENT_TYPE_EXPLOSION), 0);
    ASSERT_EQ(queue_add(30, first, nullptr, EVENT_TYPE_EXPLOSION), 0);
    ASSERT_EQ(queue_add(25, victim, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(25, bystander, nullptr, EVENT_TYPE_POISON), 0);
    ASSERT_EQ(queue_add(5, flare, nullptr, EVENT_TYPE_FLARE), 0);
    {
        DiceQueue dice;
        // The first kills the victim; the second finds no one standing.
        dice.range(30, 50, 40);
        queue_leaving_map();
    }
    EXPECT_LE(victim->data.critter.hp, 0);
    for (Object* gone : {first, second, flare}) EXPECT_FALSE(exists(gone));
    EXPECT_FALSE(queue_find(victim, EVENT_TYPE_POISON));
    EXPECT_TRUE(queue_find(bystander, EVENT_TYPE_POISON));
}

// While one blast plays another waits 50 ticks; an event whose charge was not
// found on loading does nothing.
TEST_F(QueueBlastTest, ABlastWaitsForThePlayingOne) {
    ASSERT_EQ(action_explode(100 * 200 + 30, 0, 1, 1, nullptr, 1), 0);
    ASSERT_TRUE(action_explosion_running());
    Object* charge = charge_at(209, 70 * 200 + 70);
    ASSERT_EQ(queue_add(0, charge, nullptr, EVENT_TYPE_EXPLOSION), 0);
    const uint32_t now = static_cast<uint32_t>(scr_time_ticks());
    EXPECT_EQ(queue_process(), 1);
    EXPECT_TRUE(exists(charge));
    EXPECT_TRUE(queue_find(charge, EVENT_TYPE_EXPLOSION));
    EXPECT_EQ(queue_next_time(), now + 50);
    play_out();

    scr_time_set(static_cast<int32_t>(now + 50));
    EXPECT_EQ(queue_process(), 1);
    EXPECT_FALSE(exists(charge));
    EXPECT_TRUE(action_explosion_running());
    play_out();
    EXPECT_TRUE(queue_is_empty());

    ASSERT_EQ(queue_add(0, nullptr, nullptr, EVENT_TYPE_EXPLOSION), 0);
    ASSERT_EQ(queue_add(0, nullptr, nullptr, EVENT_TYPE_EXPLOSION_FAILURE), 0);
    EXPECT_EQ(queue_process(), 0);
    EXPECT_TRUE(queue_is_empty());
    EXPECT_FALSE(action_explosion_running());
}

}  // namespace
