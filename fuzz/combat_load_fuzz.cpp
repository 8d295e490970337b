// The combat section of a saved game on arbitrary bytes, read over a small
// map: the player and three critters on elevation 0 with the object ids and
// combat ids the object reader would have left them, one of them with a
// stored enemy. A section that loads runs combat with every critter in one
// place; it is written back, read again over the same map and must write the
// same bytes. Whatever happens, combat is torn down afterwards.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/files/db.h"
#include "platform/ui/input.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "support/rules_world.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"

namespace {

struct World {
    RulesWorld rules;
    std::vector<Object*> critters;  // the player first
    bool ok = false;
    World() {
        if (!rules.ok()) return;
        map_elevation = 0;
        rules.world().write_text("data\\ai.txt", ai_sample_text());
        rules.world().write_text("text\\english\\game\\combatai.msg",
                                 message_file_text(combatai_sample_entries()));
        if (ai_init() != 0) return;
        obj_move_to_tile(obj_dude, 20100, 0, nullptr);
        obj_dude->flags &= ~OBJECT_HIDDEN;
        obj_dude->id = 18000;
        critters.push_back(obj_dude);
        for (int i = 0; i < 3; ++i) {
            Object* critter = rules.critter();
            if (critter == nullptr) return;
            obj_move_to_tile(critter, 20100 + 3 + 2 * i, 0, nullptr);
            critter->id = 500 + i;
            critter->data.critter.team = i < 2 ? 1 : 2;
            critters.push_back(critter);
        }
        ok = true;
    }
    // The words the object reader leaves behind for the section to resolve.
    void as_read() {
        for (size_t i = 0; i < critters.size(); ++i) {
            critters[i]->cid = static_cast<int>(i);
            critters[i]->data.critter.who_hit_me = nullptr;
            critters[i]->data.critter.who_hit_me_pending = -1;
        }
        critters[3]->data.critter.who_hit_me_pending = 1;
    }
    int run(const char* path, const char* mode, int (*step)(File*)) {
        File* file = db_open(path, mode);
        if (file == nullptr) return -1;
        const int result = step(file);
        db_close(file);
        return result;
    }
    void tear_down() {
        if (combat_is_running()) combat_end_on_load();
        task_remove(anim_idle_tick);
        combat_clear_state();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (!world.ok) std::abort();
    if (size > 4096) return 0;
    world.rules.world().write("in.sav", std::vector<unsigned char>(data, data + size));
    world.as_read();
    const int loaded = world.run("in.sav", "rb", combat_load);
    if (loaded == 0 && combat_is_running()) {
        // Every critter of the map in one place, the player among them.
        if (combat_total_count() != 4) std::abort();
        std::vector<bool> seen(4, false);
        for (int i = 0; i < 4; ++i) {
            Object* c = combat_combatant(i);
            int at = -1;
            for (int k = 0; k < 4; ++k) {
                if (world.critters[static_cast<size_t>(k)] == c) at = k;
            }
            if (at == -1 || seen[static_cast<size_t>(at)]) std::abort();
            seen[static_cast<size_t>(at)] = true;
            // Slots are kept by combat id: no two critters share one.
            for (int k = 0; k < i; ++k) {
                if (combat_combatant(k)->cid == c->cid) std::abort();
            }
        }
        if (combat_active_count() + combat_waiting_count() > combat_total_count()) std::abort();
        if (world.run("once.sav", "wb", combat_save) != 0) std::abort();
        const std::vector<unsigned char> once = world.rules.world().read("once.sav");
        world.tear_down();
        world.as_read();
        if (world.run("once.sav", "rb", combat_load) != 0) std::abort();
        if (world.run("twice.sav", "wb", combat_save) != 0) std::abort();
        if (world.rules.world().read("twice.sav") != once) std::abort();
    } else if (loaded != 0 && combat_is_running()) {
        std::abort();  // a refused section leaves no combat behind
    }
    world.tear_down();
    return 0;
}
