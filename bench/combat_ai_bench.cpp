// AI turns: combat_ai_turn for 30 critters in two teams on a map crossed by
// walls with gaps, 20 rounds, fixed seed. The critters have spent their
// action points, so a turn is the AI's decision work: whom to fight (the
// noticing tests and the reachability paths), whether to flee, drugs,
// weapons, where to stand. Half of them know their attacker; the others
// search for one. Every run starts from the crowd as it was set up, so each
// plays the same turns. Baseline in the same run: replaying the hex paths and
// straight lines those turns asked for (recorded once through the AI's path
// observer and the attack trace observer). Rounds and odds and ends lie about
// between the teams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "rules/ai_packet.h"
#include "rules/attack.h"
#include "rules/combat_ai.h"
#include "rules/roll.h"
#include "support/rules_world.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kCentre = 100 * 200 + 100;
constexpr int kRounds = 20;
constexpr int kPerTeam = 15;
// Turn times kept for the median and p95: the first hundred runs.
constexpr size_t kSamples = 100 * kRounds * 2 * kPerTeam;

struct PathCall {
    Object* mover;
    int from;
    int to;
};

struct LineCall {
    Object* mover;
    int from;
    int to;
    Object* held;
};

std::vector<PathCall> g_paths;
std::vector<LineCall> g_lines;

void record_path(Object* mover, int from, int to) { g_paths.push_back({mover, from, to}); }
void record_line(Object* mover, int from, int to, Object* held) { g_lines.push_back({mover, from, to, held}); }

struct Crowd {
    struct Start {
        int tile;
        int rotation;
        Object* who_hit_me;
        int combat_state;
    };
    RulesWorld rules;
    std::vector<Object*> critters;
    std::vector<Start> start;
    std::vector<PathCall> paths;
    std::vector<LineCall> lines;
    bool ok = false;

    Crowd() {
        map_elevation = 0;
        rules.world().write_text("data\\ai.txt", ai_sample_text());
        rules.world().write_text("text\\english\\game\\combatai.msg", message_file_text(combatai_sample_entries()));
        if (!rules.ok() || ai_init() != 0) return;
        // Two walls with gaps between the teams.
        for (int row = 0; row < 2; ++row) {
            for (int i = -12; i <= 12; ++i) {
                if (i % 5 == 0) continue;
                Object* wall = nullptr;
                if (obj_create(&wall, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid) == -1) return;
                obj_move_to_tile(wall, kCentre + i + row * 3 * 200, 0, nullptr);
            }
        }
        // Things lying about that nobody wants (rounds and odds and ends, no
        // weapon): the search for a weapon on the ground reads and passes
        // them over.
        for (int row : {-4, 1, 6}) {
            for (int i = -10; i <= 10; i += 3) {
                Object* item = nullptr;
                if (obj_create_from_pid(&item, (i / 3) % 2 == 0 ? kSampleAmmoPid : kSampleMiscItemPid) == -1) return;
                obj_move_to_tile(item, kCentre + row * 200 + i, 0, nullptr);
            }
        }
        for (int team = 0; team < 2; ++team) {
            for (int i = 0; i < kPerTeam; ++i) {
                Object* c = rules.critter();
                const int row = team == 0 ? -6 - (i % 3) * 2 : 9 + (i % 3) * 2;
                obj_move_to_tile(c, kCentre + row * 200 + (i / 3) * 4 - 8, 0, nullptr);
                obj_set_rotation(c, team == 0 ? 2 : 5, nullptr);
                c->data.critter.team = team + 1;
                c->data.critter.ai_packet = 20;
                critters.push_back(c);
            }
        }
        // Each critter of the first team knows the one it faces.
        for (int i = 0; i < kPerTeam; ++i) critters[i]->data.critter.who_hit_me = critters[kPerTeam + i];
        for (Object* c : critters) {
            start.push_back({c->tile, c->rotation, c->data.critter.who_hit_me, c->data.critter.combat_state});
        }
        ai_set_combatants(critters.data(), static_cast<int>(critters.size()));
        g_paths.clear();
        g_lines.clear();
        ai_set_path_observer(record_path);
        attack_set_trace_observer(record_line);
        std::vector<double> ignored;
        ignored.reserve(kSamples);
        run(&ignored);
        ai_set_path_observer(nullptr);
        attack_set_trace_observer(nullptr);
        paths = g_paths;
        lines = g_lines;
        ok = true;
    }

    ~Crowd() {
        ai_clear_combatants();
        ai_exit();
    }

    // Every critter's turn for the rounds; each turn's time in microseconds
    // while the samples have room (kept in place: growing the list would be
    // timed with the turns).
    void run(std::vector<double>* turn_us) {
        // Every run plays the same turns: the crowd as it was set up (a turn
        // makes its critter fight its target, which spares the next run the
        // search for one).
        for (size_t i = 0; i < critters.size(); ++i) {
            Object* c = critters[i];
            if (c->tile != start[i].tile) obj_move_to_tile(c, start[i].tile, 0, nullptr);
            if (c->rotation != start[i].rotation) obj_set_rotation(c, start[i].rotation, nullptr);
            c->data.critter.who_hit_me = start[i].who_hit_me;
            c->data.critter.combat_state = start[i].combat_state;
        }
        roll_seed(11);
        for (int round = 0; round < kRounds; ++round) {
            for (Object* c : critters) {
                c->data.critter.ap = 0;
                const auto start = std::chrono::steady_clock::now();
                combat_ai_turn(c, nullptr);
                const auto end = std::chrono::steady_clock::now();
                if (turn_us->size() < turn_us->capacity()) {
                    turn_us->push_back(std::chrono::duration<double, std::micro>(end - start).count());
                }
            }
        }
    }

    void replay() {
        for (const PathCall& p : paths) {
            benchmark::DoNotOptimize(anim_make_path(p.mover, p.from, p.to, nullptr, 0));
        }
        for (const LineCall& l : lines) {
            Object* blocker = l.held;
            benchmark::DoNotOptimize(
                anim_make_straight_path_func(l.mover, l.from, l.to, nullptr, &blocker, 32, obj_shoot_blocker_at_tile));
        }
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Each run builds its own crowd (and lets go of it): a world kept for the
// process would stand in the way of the other benchmarks' worlds.
void BM_AiTurns(benchmark::State& state) {
    Crowd c;
    if (!c.ok) {
        state.SkipWithError("the crowd could not be set up");
        return;
    }
    std::vector<double> turn_us;
    turn_us.reserve(kSamples);
    for (auto _ : state) c.run(&turn_us);
    state.counters["turn_median_us"] = percentile(turn_us, 0.5);
    state.counters["turn_p95_us"] = percentile(turn_us, 0.95);
    state.counters["turns"] = static_cast<double>(kRounds * c.critters.size());
}

void BM_AiTurnsPathAndLineReplay(benchmark::State& state) {
    Crowd c;
    if (!c.ok) {
        state.SkipWithError("the crowd could not be set up");
        return;
    }
    for (auto _ : state) c.replay();
    state.counters["paths"] = static_cast<double>(c.paths.size());
    state.counters["lines"] = static_cast<double>(c.lines.size());
}

BENCHMARK(BM_AiTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiTurnsPathAndLineReplay)->Unit(benchmark::kMillisecond);

}  // namespace
