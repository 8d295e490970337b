// Prototype lookups that hit: a kind holding 512 cached records, looked up in
// a shuffled order through proto_ptr, against a std::unordered_map from pid to
// record doing the same lookups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/object_world.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

constexpr int kRecords = 512;
constexpr int kLookups = 1000000;

std::vector<Pid> lookup_order() {
    std::vector<Pid> pids;
    for (int line = 1; line <= kRecords; ++line) pids.push_back(pid_make(kProtoItem, line));
    std::vector<Pid> order;
    std::mt19937 random(17);
    while (order.size() < static_cast<size_t>(kLookups)) {
        std::shuffle(pids.begin(), pids.end(), random);
        order.insert(order.end(), pids.begin(), pids.end());
    }
    order.resize(kLookups);
    return order;
}

// One world for both benchmarks: 512 item prototypes, all cached.
struct CachedItems {
    ObjectWorld world;
    std::vector<Pid> order = lookup_order();
    CachedItems() {
        std::vector<std::string> names;
        for (int line = 1; line <= kRecords; ++line) {
            names.push_back(proto_sample_file_name(line));
            world.write("proto\\items\\" + names.back(),
                        proto_file_bytes(proto_make_item(line, line % 7)));
        }
        world.write_text("proto\\items\\items.lst", proto_list_text(names));
        proto_remove_all();
        Proto* proto = nullptr;
        for (int line = 1; line <= kRecords; ++line) proto_ptr(pid_make(kProtoItem, line), &proto);
    }
};

void BM_ProtoPtrHits(benchmark::State& state) {
    CachedItems items;
    for (auto _ : state) {
        uint32_t sum = 0;  // costs are large; let the sum wrap
        for (Pid pid : items.order) {
            Proto* proto = nullptr;
            proto_ptr(pid, &proto);
            sum += static_cast<uint32_t>(proto->item.cost);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ProtoPtrHits)->Unit(benchmark::kMillisecond);

// Baseline: the same pids looked up in a hash map holding the same records.
void BM_UnorderedMapHits(benchmark::State& state) {
    CachedItems items;
    std::unordered_map<int32_t, Proto*> map;
    for (int line = 1; line <= kRecords; ++line) {
        Proto* proto = nullptr;
        proto_ptr(pid_make(kProtoItem, line), &proto);
        map[pid_make(kProtoItem, line)] = proto;
    }
    for (auto _ : state) {
        uint32_t sum = 0;  // costs are large; let the sum wrap
        for (Pid pid : items.order) sum += static_cast<uint32_t>(map.find(pid)->second->item.cost);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UnorderedMapHits)->Unit(benchmark::kMillisecond);

}  // namespace
