/*
 * Turns object pointers into integers for scripts and back. g_byObject finds the slot of a known
 * object and g_slots finds the object of a slot, so both must change together.
 * scr_obj_ref_forget() has to run when an object is freed, or its references would lead to dead
 * memory.
 */
#include "script/obj_ref.h"

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

// A reference is kObjRefBase + (generation << kSlotBits | slot).
constexpr int kSlotBits = 18;
constexpr int32_t kSlotMask = (1 << kSlotBits) - 1;
// 12 bits above the 18 slot bits keep a reference positive in 32 bits: the highest is 40000 +
// 1073741823.
constexpr uint32_t kGenerationMask = (1u << 12) - 1;

struct Slot {
    Object* object;
    uint32_t generation;
};

std::vector<Slot> g_slots;
// Freed slots wait in line and are reused oldest first, and only once many
// are waiting, so a slot's generation comes round again only after millions
// of frees.
constexpr size_t kReuseAfter = 1024;
std::deque<int32_t> g_free;
std::unordered_map<const Object*, int32_t> g_byObject;

// Slot 5 in generation 2 gives 40000 + 2 * 262144 + 5 = 564293.
int32_t make_ref(int32_t slot, uint32_t generation) {
    return kObjRefBase + static_cast<int32_t>((generation << kSlotBits) | static_cast<uint32_t>(slot));
}

}  // namespace

int32_t scr_obj_ref(Object* object) {
    if (object == nullptr) return kObjRefNone;
    auto found = g_byObject.find(object);
    if (found != g_byObject.end()) {
        int32_t slot = found->second;
        return make_ref(slot, g_slots[static_cast<size_t>(slot)].generation);
    }
    int32_t slot;
    // The second condition covers a table that has reached 262144 slots: it may no longer grow, so
    // even a short line is used.
    if (g_free.size() > kReuseAfter || (!g_free.empty() && g_slots.size() > static_cast<size_t>(kSlotMask))) {
        slot = g_free.front();
        g_free.pop_front();
    } else {
        if (g_slots.size() > static_cast<size_t>(kSlotMask)) return kObjRefNone;
        slot = static_cast<int32_t>(g_slots.size());
        g_slots.push_back(Slot{nullptr, 0});
    }
    g_slots[static_cast<size_t>(slot)].object = object;
    g_byObject.emplace(object, slot);
    return make_ref(slot, g_slots[static_cast<size_t>(slot)].generation);
}

Object* scr_obj_deref(int32_t ref) {
    if (ref < kObjRefBase) return nullptr;
    uint32_t bits = static_cast<uint32_t>(ref - kObjRefBase);
    size_t slot = bits & static_cast<uint32_t>(kSlotMask);
    uint32_t generation = bits >> kSlotBits;
    if (slot >= g_slots.size()) return nullptr;
    const Slot& entry = g_slots[slot];
    if (entry.generation != generation) return nullptr;
    return entry.object;
}

void scr_obj_ref_forget(Object* object) {
    if (object == nullptr) return;
    auto found = g_byObject.find(object);
    if (found == g_byObject.end()) return;
    int32_t slot = found->second;
    g_byObject.erase(found);
    Slot& entry = g_slots[static_cast<size_t>(slot)];
    entry.object = nullptr;
    // Raising the generation makes every old reference fail the comparison in scr_obj_deref(). It
    // wraps from 4095 to 0, which is why the slot goes to the back of the line.
    entry.generation = (entry.generation + 1) & kGenerationMask;
    g_free.push_back(slot);
}

int scr_obj_ref_count() {
    return static_cast<int>(g_byObject.size());
}
