#include "platform/memory/cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "support/debug_capture.h"
#include "support/heap_model.h"

namespace {

// The item source behind the test caches: sizes by key, a count of reads, and
// ways to make the procedures misbehave.
std::map<int32_t, int32_t> g_sizes;
int g_reads = 0;
bool g_read_fails = false;
int32_t g_read_size_delta = 0;

int test_size(int32_t key, int32_t* size) {
    auto it = g_sizes.find(key);
    if (it == g_sizes.end()) return -1;
    *size = it->second;
    return 0;
}

int test_read(int32_t key, int32_t* size, unsigned char* data) {
    g_reads += 1;
    if (g_read_fails) return -1;
    fill_pattern(data, *size, static_cast<uint32_t>(key));
    *size += g_read_size_delta;
    return 0;
}

class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_sizes.clear();
        g_reads = 0;
        g_read_fails = false;
        g_read_size_delta = 0;
    }

    void TearDown() override {
        if (ready) {
            EXPECT_EQ(cache_check(cache), "");
            cache_exit(&cache);
        }
    }

    void start(int32_t budget) {
        ASSERT_TRUE(ready = cache_init(&cache, test_size, test_read, nullptr, budget));
    }

    // Locks the key, checks its data, and returns its entry (still locked).
    CacheEntry* hold(int32_t key) {
        unsigned char* data = nullptr;
        CacheEntry* entry = nullptr;
        if (!cache_lock(&cache, key, &data, &entry)) return nullptr;
        EXPECT_EQ(entry->data, data);
        EXPECT_TRUE(has_pattern(data, entry->size, static_cast<uint32_t>(key))) << key;
        return entry;
    }

    // Locks and unlocks the key once.
    bool touch(int32_t key) {
        CacheEntry* entry = hold(key);
        return entry != nullptr && cache_unlock(&cache, entry);
    }

    bool cached(int32_t key) const {
        for (int32_t i = 0; i < cache.entry_count; ++i) {
            if (cache.entries[i]->key == key) return true;
        }
        return false;
    }

    std::set<int32_t> keys() const {
        std::set<int32_t> result;
        for (int32_t i = 0; i < cache.entry_count; ++i) result.insert(cache.entries[i]->key);
        return result;
    }

    Cache cache{};
    bool ready = false;
};

// A released item keeps its heap block locked (a hit then takes no heap lock)
// until a load needs movable blocks; it is still evicted like any unlocked item.
TEST_F(CacheTest, ReleasedItemKeepsItsBlockUntilALoadNeedsIt) {
    start(1000);
    g_sizes = {{1, 200}, {2, 600}, {3, 300}};
    auto heap_locked = [&](const CacheEntry* entry) {
        return (cache.heap.handles[entry->heap_handle].state & kHeapLockBit) != 0;
    };
    CacheEntry* one = hold(1);
    ASSERT_NE(one, nullptr);
    unsigned char* data = one->data;
    ASSERT_TRUE(cache_unlock(&cache, one));
    EXPECT_EQ(one->lock_count, 0);
    EXPECT_TRUE(heap_locked(one));
    EXPECT_EQ(cache.heap.locked_blocks, 1);
    EXPECT_EQ(hold(1), one);  // a hit on the held block
    EXPECT_EQ(one->data, data);
    EXPECT_EQ(one->hits, 1);
    ASSERT_TRUE(cache_unlock(&cache, one));
    ASSERT_TRUE(touch(2));  // the load makes the released block movable first
    EXPECT_FALSE(heap_locked(one));
    EXPECT_EQ(cache_check(cache), "");
    // Eviction order is unchanged: 2 (no hits, as large as the target of
    // 300 + 800 / 5) goes alone when 3 needs room.
    ASSERT_TRUE(touch(3));
    EXPECT_EQ(keys(), (std::set<int32_t>{1, 3}));
    EXPECT_TRUE(cache_flush(&cache));
    EXPECT_EQ(cache.entry_count, 0);
    EXPECT_EQ(cache.heap.locked_blocks, 0);
}

TEST_F(CacheTest, MissLoadsOnceThenHitsCountAndEveryLockNeedsAnUnlock) {
    start(10000);
    g_sizes = {{5, 300}, {-7, 200}, {2, 100}};
    CacheEntry* first = hold(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(first->hits, 0);
    CacheEntry* second = hold(5);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(first->lock_count, 2);

    ASSERT_TRUE(touch(-7));
    ASSERT_TRUE(touch(2));
    EXPECT_EQ(cache.used_size, 600);
    EXPECT_EQ(cache_check(cache), "");  // sorted by signed key: -7, 2, 5

    EXPECT_TRUE(cache_unlock(&cache, first));
    EXPECT_TRUE(cache_flush(&cache));
    EXPECT_TRUE(cached(5));  // one lock still held
    EXPECT_FALSE(cached(-7));
    EXPECT_TRUE(cache_unlock(&cache, first));
    EXPECT_FALSE(cache_unlock(&cache, first));  // no lock left
    EXPECT_TRUE(cache_flush(&cache));
    EXPECT_EQ(cache.entry_count, 0);
    EXPECT_EQ(cache.used_size, 0);
}

TEST_F(CacheTest, BadCallsAreRefused) {
    start(1000);
    unsigned char* data = nullptr;
    CacheEntry* entry = nullptr;
    EXPECT_FALSE(cache_lock(nullptr, 1, &data, &entry));
    EXPECT_FALSE(cache_lock(&cache, 1, nullptr, &entry));
    EXPECT_FALSE(cache_lock(&cache, 1, &data, nullptr));
    EXPECT_FALSE(cache_lock(&cache, 1, &data, &entry));  // the size procedure does not know key 1
    EXPECT_EQ(entry, nullptr);
    EXPECT_FALSE(cache_unlock(&cache, nullptr));
    EXPECT_FALSE(cache_unlock(nullptr, nullptr));
    EXPECT_FALSE(cache_flush(nullptr));
    EXPECT_FALSE(cache_exit(nullptr));

    Cache other;
    EXPECT_FALSE(cache_init(&other, test_size, test_read, nullptr, 0));
    EXPECT_FALSE(cache_init(&other, nullptr, test_read, nullptr, 1000));
    EXPECT_FALSE(cache_init(nullptr, test_size, test_read, nullptr, 1000));
    EXPECT_FALSE(cache_lock(&other, 1, &data, &entry));  // never set up
}

TEST_F(CacheTest, StatsText) {
    start(1000);
    char text[64];
    EXPECT_TRUE(cache_stats(&cache, text));
    EXPECT_STREQ(text, "Cache stats are disabled.\n");
    EXPECT_FALSE(cache_stats(nullptr, text));
    EXPECT_FALSE(cache_stats(&cache, nullptr));
}

// Items whose loads fail leave nothing behind: no entry, no heap block, no used bytes.
TEST_F(CacheTest, FailedLoadsLeaveNothingBehind) {
    struct Case {
        const char* name;
        int32_t size;
        bool read_fails;
        int32_t read_size_delta;
    };
    const Case cases[] = {
        {"larger than the budget", 1001, false, 0},
        {"empty item", 0, false, 0},
        {"negative size", -40, false, 0},
        {"read fails", 100, true, 0},
        {"read reports more than its block", 100, false, 1},
        {"read reports a negative size", 100, false, -101},
    };
    start(1000);
    g_sizes = {{1, 450}, {2, 450}};
    ASSERT_TRUE(touch(1));
    ASSERT_TRUE(touch(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_sizes[9] = c.size;
        g_read_fails = c.read_fails;
        g_read_size_delta = c.read_size_delta;
        unsigned char* data = nullptr;
        CacheEntry* entry = nullptr;
        EXPECT_FALSE(cache_lock(&cache, 9, &data, &entry));
        EXPECT_FALSE(cached(9));
        EXPECT_EQ(cache.heap.moveable_blocks + cache.heap.locked_blocks + cache.heap.system_blocks,
                  cache.entry_count);
        EXPECT_EQ(cache_check(cache), "");
    }
    g_read_fails = false;
    g_read_size_delta = 0;
}

TEST_F(CacheTest, OversizedItemEvictsNothing) {
    start(1000);
    g_sizes = {{1, 400}, {2, 400}, {3, 1001}};
    ASSERT_TRUE(touch(1));
    ASSERT_TRUE(touch(2));
    EXPECT_EQ(hold(3), nullptr);
    EXPECT_EQ(keys(), (std::set<int32_t>{1, 2}));
}

TEST_F(CacheTest, ReadMayReportFewerBytes) {
    start(1000);
    g_sizes = {{1, 400}};
    g_read_size_delta = -150;
    CacheEntry* entry = hold(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 250);
    EXPECT_EQ(cache.used_size, 250);
    cache_unlock(&cache, entry);
}

// Budget 1000, 900 bytes used, a miss of 300: the target is 480.
TEST_F(CacheTest, AnItemAsLargeAsTheTargetIsEvictedAlone) {
    struct Case {
        const char* name;
        int32_t hit_key;  // gets one hit, so the other one comes first
        std::set<int32_t> kept;
    };
    const Case cases[] = {
        {"large item first", 2, {2, 3}},
        // The smaller item comes first but is not enough; the large one that
        // follows is as large as the target and goes alone.
        {"small item first", 1, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1000);
        g_sizes = {{1, 500}, {2, 400}, {3, 300}};
        ASSERT_TRUE(touch(1));
        ASSERT_TRUE(touch(2));
        ASSERT_TRUE(touch(c.hit_key));
        ASSERT_EQ(cache.used_size, 900);
        ASSERT_TRUE(touch(3));
        EXPECT_EQ(keys(), c.kept);
        EXPECT_EQ(cache_check(cache), "");
        cache_exit(&cache);
        ready = false;
    }
}

// Nine items of 1050 bytes under a budget of 10000; a miss of 800 bytes must
// free 800 + 9450 / 5 = 2690 bytes: the first three in eviction order.
TEST_F(CacheTest, EvictionTakesFewestHitsThenOldestAndNeverLocked) {
    struct Case {
        const char* name;
        std::vector<int32_t> extra_touches;  // in order, after loading keys 1 to 9
        std::set<int32_t> evicted;
    };
    const Case cases[] = {
        {"fewest hits first", {1, 1, 1, 3, 5, 5, 7, 7, 7, 7, 7, 8, 9, 9, 9, 9}, {4, 6, 3}},
        {"older use first among equal hits",
         {1, 1, 1, 8, 5, 5, 7, 7, 7, 7, 7, 3, 9, 9, 9, 9},
         {4, 6, 8}},
        {"no hits: least recently used", {1, 3, 5}, {4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(10000);
        g_sizes.clear();
        for (int32_t key = 1; key <= 10; ++key) g_sizes[key] = key == 10 ? 800 : 1050;
        CacheEntry* held = nullptr;
        for (int32_t key = 1; key <= 9; ++key) {
            if (key == 2) {
                held = hold(2);  // locked, no hits: first by hits, yet never evicted
                ASSERT_NE(held, nullptr);
            } else {
                ASSERT_TRUE(touch(key));
            }
        }
        for (int32_t key : c.extra_touches) ASSERT_TRUE(touch(key));
        ASSERT_TRUE(touch(10));
        std::set<int32_t> evicted;
        for (int32_t key = 1; key <= 9; ++key) {
            if (!cached(key)) evicted.insert(key);
        }
        EXPECT_EQ(evicted, c.evicted);
        EXPECT_TRUE(cached(2));
        EXPECT_EQ(cache.heap.system_blocks, 0);
        cache_unlock(&cache, held);
        EXPECT_EQ(cache_check(cache), "");
        cache_exit(&cache);
        ready = false;
    }
}

TEST_F(CacheTest, LockedItemsAreNeverEvictedOrMoved) {
    start(4000);
    std::vector<CacheEntry*> held;
    std::vector<unsigned char*> addresses;
    for (int32_t key = 0; key < 40; ++key) g_sizes[key] = 90 + key * 7;
    for (int32_t key = 0; key < 40; key += 4) {
        held.push_back(hold(key));
        ASSERT_NE(held.back(), nullptr);
        addresses.push_back(held.back()->data);
    }
    for (int round = 0; round < 3; ++round) {
        for (int32_t key = 0; key < 40; ++key) {
            if (key % 4 != 0) touch(key);
        }
    }
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(cached(held[i]->key));
        EXPECT_EQ(held[i]->data, addresses[i]);
        EXPECT_TRUE(has_pattern(held[i]->data, held[i]->size, static_cast<uint32_t>(held[i]->key)));
    }
    EXPECT_EQ(cache_check(cache), "");
    EXPECT_TRUE(cache_flush(&cache));
    EXPECT_EQ(cache.entry_count, static_cast<int32_t>(held.size()));  // flush keeps locked items
    for (CacheEntry* entry : held) cache_unlock(&cache, entry);
}

TEST_F(CacheTest, FullCacheFallsBackToASystemBlock) {
    start(1000);
    // Twenty small locked items: 200 bytes used, 600 of the area taken up.
    std::vector<CacheEntry*> held;
    for (int32_t key = 0; key < 20; ++key) {
        g_sizes[key] = 10;
        held.push_back(hold(key));
        ASSERT_NE(held.back(), nullptr);
    }
    g_sizes[100] = 700;  // fits the budget, not the area
    CacheEntry* big = hold(100);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(cache.heap.system_blocks, 1);
    EXPECT_EQ(cache.used_size, 900);
    EXPECT_EQ(cache_check(cache), "");

    // Over the budget with everything locked: refused, nothing evicted.
    g_sizes[101] = 150;
    EXPECT_EQ(hold(101), nullptr);
    EXPECT_EQ(cache.entry_count, 21);

    cache_unlock(&cache, big);
    for (CacheEntry* entry : held) cache_unlock(&cache, entry);
    ASSERT_TRUE(touch(101));  // room made by evicting unlocked items
    EXPECT_TRUE(cached(101));
}

TEST_F(CacheTest, FragmentedHeapEmptiesTheCacheBeforeASystemBlock) {
    start(3000);
    // Small unlocked items between locked ones: enough bytes in total, no run free.
    std::vector<CacheEntry*> held;
    for (int32_t key = 0; key < 24; ++key) {
        g_sizes[key] = 60;
        if (key % 2 == 0) {
            held.push_back(hold(key));
        } else {
            ASSERT_TRUE(touch(key));
        }
    }
    g_sizes[100] = 1500;
    ASSERT_TRUE(touch(100));
    EXPECT_EQ(cache.entry_count, 13);  // the unlocked items went first
    EXPECT_EQ(cache.heap.system_blocks, 1);
    EXPECT_EQ(cache_check(cache), "");
    for (CacheEntry* entry : held) {
        EXPECT_TRUE(cached(entry->key));
        cache_unlock(&cache, entry);
    }
}

TEST_F(CacheTest, StampsAreRenumberedBeforeTheyRunOut) {
    start(10000);
    for (int32_t key = 1; key <= 4; ++key) g_sizes[key] = 100;
    for (int32_t key : {3, 1, 4, 2}) ASSERT_TRUE(touch(key));
    cache.stamp = 0xFFFFFFFEu;
    ASSERT_TRUE(touch(1));  // counter reaches 0xFFFFFFFF: renumber
    std::map<int32_t, uint32_t> stamps;
    for (int32_t i = 0; i < cache.entry_count; ++i)
        stamps[cache.entries[i]->key] = cache.entries[i]->stamp;
    EXPECT_EQ(stamps, (std::map<int32_t, uint32_t>{{3, 0}, {4, 1}, {2, 2}, {1, 3}}));
    EXPECT_EQ(cache.stamp, 4u);
    ASSERT_TRUE(touch(4));
    EXPECT_EQ(cache.entries[3]->stamp, 5u);
}

TEST_F(CacheTest, EntryArrayGrowsAndShrinksBy50) {
    start(100000);
    for (int32_t key = 0; key < 120; ++key) {
        g_sizes[key] = 16;
        ASSERT_TRUE(touch(key));
    }
    EXPECT_EQ(cache.capacity, 150);
    CacheEntry* held = hold(7);
    cache_flush(&cache);
    EXPECT_EQ(cache.entry_count, 1);
    EXPECT_EQ(cache.capacity, 51);
    cache_unlock(&cache, held);
}

// Many keys coming and going: a key that is cached is always found again
// (a hit, no read), and one that is not is loaded once.
TEST_F(CacheTest, ChurnFindsEveryCachedKey) {
    start(100000);
    std::mt19937 random(3);
    for (int step = 0; step < 20000; ++step) {
        auto key = static_cast<int32_t>(random() % 1000) - 300;
        g_sizes[key] = 300 + (key & 0xFF);
        bool present = cached(key);
        int reads = g_reads;
        ASSERT_TRUE(touch(key)) << "step " << step;
        ASSERT_EQ(g_reads, present ? reads : reads + 1) << "step " << step;
    }
    EXPECT_GT(cache.entry_count, 100);
}

// Keys whose probe sequences in the key table (256 slots at first, Fibonacci
// hashing) wrap from its last slot to its first.
std::vector<int32_t> keys_with_home(uint32_t home, size_t count) {
    std::vector<int32_t> keys;
    for (int32_t key = 0; keys.size() < count; ++key) {
        if ((static_cast<uint32_t>(key) * 0x9E3779B1u) >> 24 == home) keys.push_back(key);
    }
    return keys;
}

TEST_F(CacheTest, KeysStayFoundWhenAWrappedNeighbourIsEvicted) {
    start(100000);
    std::vector<int32_t> keys = keys_with_home(255, 3);
    for (int32_t key : keys_with_home(0, 2)) keys.push_back(key);
    std::vector<CacheEntry*> held;
    for (int32_t key : keys) {
        g_sizes[key] = 64;
        held.push_back(hold(key));
        ASSERT_NE(held.back(), nullptr);
    }
    for (size_t first = 0; first < keys.size(); ++first) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(cache_unlock(&cache, held[first]));
        ASSERT_TRUE(cache_flush(&cache));  // evicts that key alone
        int reads = g_reads;
        for (size_t other = first + 1; other < keys.size(); ++other)
            ASSERT_TRUE(touch(keys[other]));
        EXPECT_EQ(g_reads, reads);  // all hits
    }
}

int g_continues = 0;
void count_continue() {
    g_continues += 1;
}

TEST_F(CacheTest, EveryFourthMissGivesTheSoundLibraryTime) {
    start(100000);
    cache_set_sound_continue_proc(count_continue);
    g_continues = 0;
    for (int32_t key = 0; key < 8; ++key) {
        g_sizes[key] = 10;
        ASSERT_TRUE(touch(key));
        ASSERT_TRUE(touch(key));  // hits do not count
    }
    EXPECT_EQ(g_continues, 2);
    cache_set_sound_continue_proc(nullptr);
    for (int32_t key = 8; key < 12; ++key) {
        g_sizes[key] = 10;
        ASSERT_TRUE(touch(key));
    }
    EXPECT_EQ(g_continues, 2);
}

TEST_F(CacheTest, ExitReleasesLockedItems) {
    start(1000);
    g_sizes = {{1, 100}, {2, 2000}};
    ASSERT_NE(hold(1), nullptr);
    ASSERT_NE(hold(1), nullptr);
    EXPECT_TRUE(cache_exit(&cache));  // the leak checker finds anything left
    EXPECT_EQ(cache.entries, nullptr);
    ready = false;
}

// Random lock, unlock and flush sequences over items of many sizes, some
// failing to read, with every invariant checked after each step.
TEST(CacheSequences, RandomSequencesKeepTheInvariants) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::vector<uint8_t> bytes = seeded_bytes(seed, 6000);
        EXPECT_EQ(cache_run_ops(bytes.data(), bytes.size()), "") << "seed " << seed;
    }
}

}  // namespace
