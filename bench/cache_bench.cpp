// Keyed cache against a plain hash map with an LRU list doing the same work:
// lock and unlock of present keys (hits), and a miss-heavy stream of keys
// whose items do not all fit, so most locks load and evict.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/memory/cache.h"

namespace {

constexpr int32_t kHitKeys = 1000;
constexpr int32_t kMissKeys = 4000;
constexpr int32_t kMissBudget = 1 << 20;  // about a third of the miss keys' bytes
constexpr size_t kStreamLength = 4096;

int32_t item_size(int32_t key) {
    return 64 + (key * 2654435761u >> 20) % 1400;
}

int bench_size(int32_t key, int32_t* size) {
    *size = item_size(key);
    return 0;
}

int bench_read(int32_t key, int32_t* size, unsigned char* data) {
    std::memset(data, key & 0xFF, static_cast<size_t>(*size));
    return 0;
}

std::vector<int32_t> key_stream(int32_t key_count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> pick(0, key_count - 1);
    std::vector<int32_t> keys(kStreamLength);
    for (int32_t& key : keys) key = pick(random);
    return keys;
}

// The baseline: hash map from key to a node of an LRU list; a node holds the
// item's bytes and a lock count, and locked nodes are skipped by eviction.
class LruCache {
  public:
    explicit LruCache(int64_t budget) : budget_(budget) {}
    ~LruCache() {
        for (Node& node : lru_) std::free(node.data);
    }

    unsigned char* lock(int32_t key) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            lru_.splice(lru_.begin(), lru_, found->second);
            found->second->locks += 1;
            return found->second->data;
        }
        int32_t size = 0;
        bench_size(key, &size);
        make_room(size);
        auto* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        bench_read(key, &size, data);
        lru_.push_front(Node{key, size, 1, data});
        index_.emplace(key, lru_.begin());
        used_ += size;
        return data;
    }

    void unlock(int32_t key) { index_.find(key)->second->locks -= 1; }

  private:
    struct Node {
        int32_t key;
        int32_t size;
        int32_t locks;
        unsigned char* data;
    };

    void make_room(int64_t need) {
        auto it = lru_.end();
        while (used_ + need > budget_ && it != lru_.begin()) {
            --it;
            if (it->locks > 0) continue;
            used_ -= it->size;
            std::free(it->data);
            index_.erase(it->key);
            it = lru_.erase(it);
        }
    }

    int64_t budget_;
    int64_t used_ = 0;
    std::list<Node> lru_;
    std::unordered_map<int32_t, std::list<Node>::iterator> index_;
};

void run_cache(benchmark::State& state, int32_t key_count, int32_t budget) {
    Cache cache;
    cache_init(&cache, bench_size, bench_read, nullptr, budget);
    std::vector<int32_t> keys = key_stream(key_count, 7);
    unsigned char* data = nullptr;
    CacheEntry* entry = nullptr;
    for (int32_t key = 0; key < key_count && key_count == kHitKeys; ++key) {
        cache_lock(&cache, key, &data, &entry);
        cache_unlock(&cache, entry);
    }
    for (auto _ : state) {
        for (int32_t key : keys) {
            cache_lock(&cache, key, &data, &entry);
            benchmark::DoNotOptimize(data[0]);
            cache_unlock(&cache, entry);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStreamLength);
    cache_exit(&cache);
}

void run_lru(benchmark::State& state, int32_t key_count, int64_t budget) {
    LruCache cache(budget);
    std::vector<int32_t> keys = key_stream(key_count, 7);
    for (int32_t key = 0; key < key_count && key_count == kHitKeys; ++key) {
        cache.lock(key);
        cache.unlock(key);
    }
    for (auto _ : state) {
        for (int32_t key : keys) {
            unsigned char* data = cache.lock(key);
            benchmark::DoNotOptimize(data[0]);
            cache.unlock(key);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kStreamLength);
}

// Every key present: the budget holds all of them.
void BM_CacheHits(benchmark::State& state) {
    run_cache(state, kHitKeys, 16 << 20);
}
void BM_LruHits(benchmark::State& state) {
    run_lru(state, kHitKeys, 16 << 20);
}
void BM_CacheMisses(benchmark::State& state) {
    run_cache(state, kMissKeys, kMissBudget);
}
void BM_LruMisses(benchmark::State& state) {
    run_lru(state, kMissKeys, kMissBudget);
}

BENCHMARK(BM_CacheHits)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LruHits)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_CacheMisses)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LruMisses)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
