/*
 * Turns a byte string into a repeatable series of operations on a heap model or an item cache and
 * returns the first broken rule as text, with an empty string for success. Both runs take their
 * first word for the area size or budget, then draw each step's operation and arguments from the
 * same reader until the bytes end or 4096 steps are done. The cache run also keeps its own list of
 * held locks, against which it checks the cache's entries and data.
 */
#include <cstring>
#include <random>
#include <sstream>

#include "support/heap_model.h"

namespace {

class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    // Gives 0 once the bytes are used up, so a step cut short by the end of the input still gets
    // its arguments.
    uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() { return byte() | (byte() << 8); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// An empty problem stays empty, so callers can pass each result through here and still test for
// success.
std::string at_step(int step, const std::string& problem) {
    if (problem.empty()) return problem;
    std::ostringstream out;
    out << "step " << step << ": " << problem;
    return out.str();
}

std::string heap_step(HeapModel& model, ByteReader& in) {
    uint32_t op = in.byte() % 8;
    // Bounded so that the checks after every step stay quick.
    if (model.live() >= 256) op = 3;
    // An empty model must allocate, which also keeps the modulo below from dividing by zero. A
    // word of 2047 gives size 2048, or 16384 when op is 0.
    if (op <= 2 || model.live() == 0) {
        // Mostly small blocks, now and then one larger than the area.
        int32_t size = static_cast<int32_t>(in.word() % 2048) + 1;
        if (op == 0) size *= 8;
        return model.allocate(size, (in.byte() & 3) == 0 ? 0 : 1);
    }
    size_t which = in.byte() % model.live();
    if (op <= 4) return model.deallocate(which);
    if (op <= 6) return model.lock(which);
    return model.unlock(which);
}

// The made-up item source: every key has a fixed size; some keys fail to
// read, some read fewer bytes than asked.
int32_t item_size(int32_t key) {
    // Remainders keep the sign of the key, so adding 1500 lifts negative ones into range: key -8
    // gives -176, then 1324, and a size of 1325. Sizes run from 1 to 1500.
    return ((key * 397) % 1500 + 1500) % 1500 + 1;
}
bool item_fails(int32_t key) {
    // A negative key has no positive remainder, so it never fails; 16 and 33 do.
    return key % 17 == 16;
}
int32_t item_read_size(int32_t key) {
    // Never more than the item size: key 5 has size 486 and reads 244, key 0 has size 1 and reads
    // 1.
    return key % 5 == 0 ? item_size(key) / 2 + 1 : item_size(key);
}

int item_size_proc(int32_t key, int32_t* size) {
    *size = item_size(key);
    return 0;
}

int item_read_proc(int32_t key, int32_t* size, unsigned char* data) {
    if (item_fails(key) || *size != item_size(key)) return -1;
    *size = item_read_size(key);
    fill_pattern(data, *size, static_cast<uint32_t>(key));
    return 0;
}

struct Held {
    CacheEntry* entry;
    int32_t key;
    unsigned char* data;
};

std::string cache_lock_step(Cache& cache, std::vector<Held>& held, int32_t key) {
    unsigned char* data = nullptr;
    CacheEntry* entry = nullptr;
    bool ok = cache_lock(&cache, key, &data, &entry);
    // Tested before the room rule, since such a key must be refused however much room there is.
    if (item_fails(key)) return ok ? "a failing read was cached\n" : "";
    if (!ok) {
        // Refused only when the locked items leave no room for it.
        int64_t locked = 0;
        for (int32_t i = 0; i < cache.entry_count; ++i) {
            if (cache.entries[i]->lock_count > 0) locked += cache.entries[i]->size;
        }
        // An item above the whole budget may be refused with nothing locked: 0 + 1325 exceeds
        // 1024.
        return locked + item_size(key) > cache.budget ? "" : "lock refused with room left\n";
    }
    if (entry->key != key || entry->size != item_read_size(key)) return "wrong entry\n";
    if (!has_pattern(data, entry->size, static_cast<uint32_t>(key))) return "wrong data\n";
    // A key can be held several times; each record stands for one lock and goes with one unlock.
    held.push_back(Held{entry, key, data});
    return "";
}

std::string cache_step(Cache& cache, std::vector<Held>& held, ByteReader& in) {
    uint32_t op = in.byte() % 8;
    if (op <= 3 || held.empty()) {
        return cache_lock_step(cache, held, static_cast<int32_t>(in.byte() % 96) - 8);
    }
    if (op <= 6) {
        size_t which = in.byte() % held.size();
        if (!cache_unlock(&cache, held[which].entry)) return "unlock failed\n";
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
        return "";
    }
    return cache_flush(&cache) ? "" : "flush failed\n";
}

std::string check_held(const Cache& cache, const std::vector<Held>& held) {
    std::ostringstream out;
    out << cache_check(cache);
    for (const Held& h : held) {
        if (h.entry->data != h.data) out << "locked key " << h.key << " moved\n";
        if (!has_pattern(h.data, h.entry->size, static_cast<uint32_t>(h.key))) {
            out << "locked key " << h.key << " lost its data\n";
        }
    }
    return out.str();
}

}  // namespace

// check_every is a divisor and must not be 0. Step 0 is checked, and the last check covers the
// steps since the previous one.
std::string heap_run_ops(const uint8_t* data, size_t size, int check_every) {
    ByteReader in(data, size);
    HeapModel model(static_cast<int32_t>(in.word() % 16384) + 64);
    if (!model.ready()) return "heap_init failed\n";
    int step = 0;
    for (; in.more() && step < 4096; ++step) {
        std::string problem = heap_step(model, in);
        if (problem.empty() && step % check_every == 0) problem = model.check();
        if (!problem.empty()) return at_step(step, problem);
    }
    return at_step(step, model.check());
}

std::string cache_run_ops(const uint8_t* data, size_t size, int check_every) {
    ByteReader in(data, size);
    Cache cache;
    if (!cache_init(&cache, item_size_proc, item_read_proc, nullptr,
                    static_cast<int32_t>(in.word() % 16384) + 1024)) {
        return "cache_init failed\n";
    }
    std::vector<Held> held;
    std::string problem;
    int step = 0;
    for (; in.more() && step < 4096 && problem.empty(); ++step) {
        problem = cache_step(cache, held, in);
        if (problem.empty() && step % check_every == 0) problem = check_held(cache, held);
        // Labelled before step advances, so the text names the step that failed.
        problem = at_step(step, problem);
    }
    if (problem.empty()) problem = at_step(step, check_held(cache, held));
    cache_exit(&cache);
    return problem;
}

std::vector<uint8_t> seeded_bytes(uint32_t seed, size_t count) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}
