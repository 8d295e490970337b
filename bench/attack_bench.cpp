// Attack computation: combat_compute_attack over single shots, a 10-round
// burst and a grenade thrown among six critters on a map with objects,
// against replaying the straight-line traces those attacks make (recorded
// once through the attack's trace observer) in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "rules/attack.h"
#include "rules/item_weapon.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "support/rules_world.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

// Compares the cost of whole attack computations with the cost of their line traces alone. A Scene
// sets up weapons, critters and walls, then runs each of three attack kinds once with an observer
// attached, which stores the traces per kind. The timed loop in attacks either runs that kind
// again or only replays its stored traces. The traces point at the Scene's objects, so they are of
// use only while that Scene lives.
constexpr Pid kPistol = 0x00000014;
constexpr Pid kBurstGun = 0x00000015;
constexpr Pid kGrenade = 0x00000016;
constexpr Pid kAmmo = 0x00000017;
// Row 100, column 100 of a grid 200 hexes wide: tile 20100.
constexpr int kCentre = 100 * 200 + 100;

struct Trace {
    Object* mover;
    int from;
    int to;
    // The object handed to the trace as its initial blocker; the replay passes it in again.
    Object* held;
};

// Global because the observer is a plain function with no context argument; Scene empties it
// before each recording.
std::vector<Trace> g_traces;

void record_trace(Object* mover, int from, int to, Object* held) { g_traces.push_back({mover, from, to, held}); }

struct Scene {
    RulesWorld rules;
    Object* shooter = nullptr;
    Object* gunner = nullptr;
    Object* thrower = nullptr;
    std::vector<Object*> targets;
    Object* grenade_target = nullptr;
    std::vector<Trace> traces[3];

    Scene() {
        auto weapon = [&](Pid pid, int type, int min, int max, int damage_type, int magazine) {
            Proto* p = rules.item_proto(pid, kItemWeapon);
            p->item.common.extended_flags = type;
            p->item.data.weapon.min_damage = min;
            p->item.data.weapon.max_damage = max;
            p->item.data.weapon.damage_type = damage_type;
            p->item.data.weapon.max_range1 = 20;
            p->item.data.weapon.ammo_capacity = magazine;
            p->item.data.weapon.rounds = 10;
        };
        weapon(kPistol, 6, 2, 8, 0, 12);
        weapon(kBurstGun, 7, 2, 8, 0, 30);
        weapon(kGrenade, 5, 10, 20, 6, 0);
        Proto* ammo = rules.item_proto(kAmmo, kItemAmmo);
        ammo->item.data.ammo.quantity = 30;
        ammo->item.data.ammo.damage_multiplier = 1;
        ammo->item.data.ammo.damage_divisor = 1;

        auto critter = [&](int tile) {
            Object* c = rules.critter();
            c->data.critter.team = 1;
            obj_move_to_tile(c, tile, 0, nullptr);
            return c;
        };
        auto arm = [&](Object* owner, Pid pid, int rounds) {
            // The left hand has to agree with HIT_MODE_LEFT_WEAPON_PRIMARY, which run uses for all
            // three kinds.
            Object* w = rules.give(owner, pid, 1, OBJECT_IN_LEFT_HAND);
            // A weapon armed with no rounds, here the grenade, gets -1 in place of an ammo pid.
            w->data.item.ammo_pid = rounds > 0 ? kAmmo : -1;
            w->data.item.ammo_quantity = rounds;
        };
        shooter = critter(kCentre);
        gunner = critter(tile_step(kCentre, 3, 4));
        thrower = critter(tile_step(kCentre, 5, 4));
        arm(shooter, kPistol, 12);
        arm(gunner, kBurstGun, 30);
        arm(thrower, kGrenade, 0);
        // Eight targets in one direction, 3 to 10 steps from the shooter and so within the
        // weapons' range of 20.
        for (int i = 1; i <= 8; ++i) targets.push_back(critter(tile_step(kCentre, 1, i + 2)));
        // Walls around: the map has more than critters.
        for (int i = 0; i < 12; ++i) {
            Object* wall = nullptr;
            obj_create(&wall, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid);
            obj_move_to_tile(wall, tile_step(tile_step(kCentre, 2, 6), 1, i), 0, nullptr);
        }
        const int blast = tile_step(kCentre, 0, 8);
        grenade_target = critter(blast);
        // Six bystanders around the target, alternately 1 and 2 steps away.
        for (int dir = 0; dir < 6; ++dir) critter(tile_step(blast, dir, 1 + dir % 2));
        // Recording comes last, since the traces depend on everything placed above. The observer
        // is removed after each run so that timed attacks do not pay for recording.
        for (int kind = 0; kind < 3; ++kind) {
            g_traces.clear();
            attack_set_trace_observer(record_trace);
            run(kind);
            attack_set_trace_observer(nullptr);
            traces[kind] = g_traces;
        }
    }

    void run(int kind) {
        // Every run, the recorded one included, starts from the same point of the roll sequence;
        // without this the replayed traces could belong to other attacks than the timed ones.
        roll_seed(7);
        AttackRecord record;
        if (kind == 0) {
            // One run is eight separate attacks, with the record initialised again for each, so
            // this kind's time is not that of a single shot.
            for (Object* target : targets) {
                combat_attack_init(&record, shooter, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
                combat_compute_attack(&record);
            }
        } else if (kind == 1) {
            // The burst is aimed at the nearest target, with the other seven further out in the
            // same direction.
            combat_attack_init(&record, gunner, targets[0], HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
            combat_compute_attack(&record);
        } else {
            combat_attack_init(&record, thrower, grenade_target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
            combat_compute_attack(&record);
        }
        benchmark::DoNotOptimize(record.extras_count);
    }
};

void attacks(benchmark::State& state, int kind, bool replay) {
    Scene s;
    for (auto _ : state) {
        if (!replay) {
            s.run(kind);
            continue;
        }
        for (const Trace& t : s.traces[kind]) {
            // A fresh copy for each trace, because the call gets its address and could overwrite
            // the recorded value.
            Object* blocker = t.held;
            benchmark::DoNotOptimize(
                anim_make_straight_path_func(t.mover, t.from, t.to, nullptr, &blocker, 32, obj_shoot_blocker_at_tile));
        }
    }
    // Traces per iteration, reported in both modes, so that a time can be divided by it.
    state.counters["traces"] = static_cast<double>(s.traces[kind].size());
}

// In each pair the second benchmark replays only the lines of the first, so the gap between them
// is roughly the attack work outside tracing.
void BM_AttackSingleShots(benchmark::State& state) { attacks(state, 0, false); }
void BM_AttackSingleShotsTraces(benchmark::State& state) { attacks(state, 0, true); }
void BM_AttackBurst(benchmark::State& state) { attacks(state, 1, false); }
void BM_AttackBurstTraces(benchmark::State& state) { attacks(state, 1, true); }
void BM_AttackGrenade(benchmark::State& state) { attacks(state, 2, false); }
void BM_AttackGrenadeTraces(benchmark::State& state) { attacks(state, 2, true); }
BENCHMARK(BM_AttackSingleShots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackSingleShotsTraces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackBurst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackBurstTraces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackGrenade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackGrenadeTraces)->Unit(benchmark::kMicrosecond);

}  // namespace
