/*
 * Keeps what objects carry: an owner has an array of stacks, each one head object with a quantity,
 * and items nest through containers. Weights, prices and counts are worked out afresh by walking
 * these arrays, with totals summed in 64 bits and clamped to int. Transfers, drops and splits are
 * built on item_add and item_remove_count; an object taken out has no owner until it is added
 * again, placed on a tile or destroyed. Devices swap between an on and an off pid and lose charges
 * through a queue event that queues its own successor. item_init has to succeed before the device
 * messages can be shown.
 */
#include "rules/item.h"

#include <climits>
#include <cstring>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "game/display.h"
#include "game/intface.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/stat.h"
#include "screens/automap.h"
#include "screens/inven.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"

// Holds the texts from a successful item_init until item_exit; show_message searches it for the
// device messages.
MessageList item_message_file;

namespace {

// item_weight_of halves these pids only when the prototype is armour as well. The division drops
// the remainder, so 35 becomes 17.
constexpr Pid kHalfWeightArmour[] = {3, 232, 348, 349};
constexpr int32_t kHandMarks = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
// item_remove_count clears these marks from what it takes out, so an item that goes back in
// afterwards is neither held nor worn until marked again.
constexpr int32_t kHeldMarks = kHandMarks | OBJECT_WORN;
// Objects with any of these never stack.
constexpr int32_t kNoStackMarks = kHeldMarks | OBJECT_QUEUED;
constexpr int kInventoryGrowth = 10;

// Lets item_exit run twice, or after a failed item_init, without releasing the message list again.
bool g_messages_loaded = false;

// Null for a null object, a pid of another kind, the excluded pid or a failed lookup. Callers turn
// that into a neutral answer such as size 0 or kind misc. The pointer leads to the prototype
// itself, not to a copy, so it must not be written through for the sake of one object.
ItemProto* item_proto(Object* item) {
    if (item == nullptr || pid_kind(item->pid) != kProtoItem || item->pid == kPidNotAnItem) {
        return nullptr;
    }
    Proto* proto = nullptr;
    if (proto_ptr(item->pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->item;
}

int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// The weight of the stacks of an inventory, in 64 bits.
int64_t stacks_weight(Object* owner) {
    int64_t total = 0;
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        const InventoryItem& stack = inventory.items[i];
        // item_weight_of calls back here for a container, so nested contents are included. The
        // recursion ends because item_add refuses to put an object inside itself. The cast comes
        // before the product to keep it from overflowing int.
        total += static_cast<int64_t>(item_weight_of(stack.item)) * stack.quantity;
    }
    return total;
}

// An ammunition prototype's pack size, weight and price; a pack below 1
// counts as 1.
bool ammo_pack(Pid pid, int* pack, int* weight, int* cost) {
    Proto* proto = nullptr;
    if (pid == -1 || pid_kind(pid) != kProtoItem || proto_ptr(pid, &proto) == -1 ||
        proto == nullptr) {
        // The three outputs stay unset here, so callers read them only after a true result.
        return false;
    }
    *pack = proto->item.data.ammo.quantity < 1 ? 1 : proto->item.data.ammo.quantity;
    *weight = proto->item.weight;
    *cost = proto->item.cost;
    return true;
}

int pack_size_of(Object* ammo) {
    ItemProto* proto = item_proto(ammo);
    if (proto == nullptr) return 1;
    return proto->data.ammo.quantity < 1 ? 1 : proto->data.ammo.quantity;
}

// Object words 14..18 (the kind data of a non-critter).
void kind_words(const Object* obj, int32_t out[5]) {
    // The words are copied raw whatever kind the object is, and the assertion keeps the copy from
    // running past the end of the data.
    static_assert(sizeof(ObjectData) >= 5 * sizeof(int32_t));
    std::memcpy(out, &obj->data, 5 * sizeof(int32_t));
}

// Whether two objects go into one stack.
bool stacks_with(Object* a, Object* b) {
    if (a->pid != b->pid || a->sid != b->sid) return false;
    // Merging destroys one of the two head objects, which would lose its hand or worn mark or
    // leave its queued event without an object.
    if (((a->flags | b->flags) & kNoStackMarks) != 0) return false;
    const int kind = item_kind_of(a);
    if (kind == kItemContainer) return false;
    // A stack keeps a single head, so the contents of a second object would have nowhere to go.
    if (a->inventory.length != 0 || b->inventory.length != 0) return false;
    int32_t wa[5];
    int32_t wb[5];
    kind_words(a, wa);
    kind_words(b, wb);
    // Ammunition and money differ in the count they hold (word 15).
    if (kind == kItemAmmo || a->pid == kPidMoney) wa[1] = wb[1] = 0;
    // The other words must agree bit for bit: two weapons of one pid with 5 and 6 rounds loaded
    // stay in separate stacks.
    return std::memcmp(wa, wb, sizeof wa) == 0;
}

// True when obj is owner or holds owner somewhere inside it.
bool holds_or_is(Object* obj, Object* owner) {
    // Climbs the owner links, so it relies on the outermost object having a null owner, and its
    // cost is the depth of nesting.
    for (Object* o = owner; o != nullptr; o = o->owner) {
        if (o == obj) return true;
    }
    return false;
}

void redraw_object(Object* obj) {
    // An object with tile -1 is not on the map, so there is no area to redraw.
    if (obj == nullptr || obj->tile == -1) return;
    Rect rect{};
    obj_screen_rect(obj, &rect);
    tile_redraw_rect(&rect, obj->elevation);
}

// The index of the stack headed by item in owner's own list, or -1.
int stack_index(Object* owner, Object* item) {
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        if (inventory.items[i].item == item) return i;
    }
    return -1;
}

// The object whose own list holds the stack headed by item (owner or a
// container inside it, depth first), or null.
Object* holder_of(Object* owner, Object* item, int* index) {
    int i = stack_index(owner, item);
    if (i != -1) {
        *index = i;
        return owner;
    }
    const Inventory& inventory = owner->inventory;
    for (int k = 0; k < inventory.length; k++) {
        Object* inner = inventory.items[k].item;
        // Only containers are searched, so an item inside a weapon or a misc item is not found
        // here, although item_find_pid_deep would reach it. The index is written only on success.
        if (item_kind_of(inner) != kItemContainer) continue;
        if (Object* found = holder_of(inner, item, index)) return found;
    }
    return nullptr;
}

// A new object starts in the off-grid list; one an owner holds lies in none.
void unlist(Object* obj) {
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(obj, &prev)) {
        obj_unlink_node(obj, node, prev);
        mem_free(node);
    }
}

bool grow(Inventory& inventory) {
    if (inventory.length < inventory.capacity) return true;
    if (inventory.capacity > INT_MAX - kInventoryGrowth) return false;
    const int capacity = inventory.capacity + kInventoryGrowth;
    void* grown = mem_realloc(inventory.items, sizeof(InventoryItem) * static_cast<size_t>(capacity));
    // A failed realloc leaves the old array valid, so the inventory is intact. After a success,
    // references into the old array are stale and must be taken again.
    if (grown == nullptr) return false;
    inventory.items = static_cast<InventoryItem*>(grown);
    inventory.capacity = capacity;
    return true;
}

// A nested container counts with its own size alone; what lies inside it takes no further room
// here.
int contents_size(Object* container) {
    int64_t total = 0;
    const Inventory& inventory = container->inventory;
    for (int i = 0; i < inventory.length; i++) {
        total += static_cast<int64_t>(item_size(inventory.items[i].item)) * inventory.items[i].quantity;
    }
    return clamp_int(total);
}

// Value of one stack: ammunition counts (quantity - 1) full packs at the base
// price and its head object; everything else value x quantity.
int64_t stack_value(const InventoryItem& stack) {
    ItemProto* proto = item_proto(stack.item);
    if (proto != nullptr && proto->type == kItemAmmo) {
        // Three packs of 20 at price 100 with 5 rounds in the head give 2 * 100 + 100 * 5 / 20 =
        // 225.
        return static_cast<int64_t>(stack.quantity - 1) * proto->cost + item_cost(stack.item);
    }
    return static_cast<int64_t>(item_cost(stack.item)) * stack.quantity;
}

// Adds to a total the hand and worn items of a critter that are not flagged
// as held or worn (the open inventory screen keeps them out of the list).
template <typename Measure>
int64_t unlisted_held(Object* owner, Measure measure) {
    // Other owners have no hands or armour to ask for.
    if (pid_kind(owner->pid) != kProtoCritter) return 0;
    int64_t total = 0;
    Object* held[3] = {inven_right_hand(owner), inven_left_hand(owner), inven_worn(owner)};
    constexpr int32_t kMarks[3] = {OBJECT_IN_RIGHT_HAND, OBJECT_IN_LEFT_HAND, OBJECT_WORN};
    for (int i = 0; i < 3; i++) {
        // An item in both hands is counted once.
        if (i == 1 && held[1] == held[0]) continue;
        // A marked item is in the list and was summed there, so adding it again would count it
        // twice.
        if (held[i] != nullptr && (held[i]->flags & kMarks[i]) == 0) total += measure(held[i]);
    }
    return total;
}

}  // namespace

int item_init() {
    if (!message_init(&item_message_file)) return -1;
    if (!message_load(&item_message_file, "game\\item.msg")) {
        // Released here because the loaded flag is still false and item_exit would skip it.
        message_exit(&item_message_file);
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

void item_exit() {
    if (g_messages_loaded) message_exit(&item_message_file);
    g_messages_loaded = false;
}

// An object that is no item also reads as misc, which is why item_charges and item_charge_use test
// the prototype as well.
int item_kind_of(Object* item) {
    ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->type : kItemMisc;
}

int item_size(Object* item) {
    ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->size : 0;
}

int item_weight_of(Object* item) {
    ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    // Returning before the contents are added makes a hidden container weigh nothing, whatever is
    // in it.
    if (proto->common.extended_flags & kItemHiddenFlag) return 0;
    int64_t weight = proto->weight;
    int type = proto->type;
    for (Pid pid : kHalfWeightArmour) {
        if (type == kItemArmor && item->pid == pid) weight /= 2;
    }
    if (type == kItemContainer) {
        weight += stacks_weight(item);
    } else if (type == kItemWeapon) {
        int cartridges = item->data.item.ammo_quantity;
        int pack, ammo_weight, ammo_cost;
        if (cartridges > 0 && ammo_pack(item->data.item.ammo_pid, &pack, &ammo_weight, &ammo_cost)) {
            // A begun pack weighs as much as a full one: 25 rounds in packs of 10 give 24 / 10 + 1
            // = 3 packs.
            int64_t packs = (static_cast<int64_t>(cartridges) - 1) / pack + 1;
            weight += packs * ammo_weight;
        }
    }
    return clamp_int(weight);
}

int item_cost(Object* item) {
    ItemProto* proto = item_proto(item);
    if (proto == nullptr) return 0;
    int64_t cost = proto->cost;
    switch (proto->type) {
    case kItemContainer: {
        const Inventory& inventory = item->inventory;
        for (int i = 0; i < inventory.length; i++) cost += stack_value(inventory.items[i]);
        break;
    }
    case kItemWeapon: {
        int pack, ammo_weight, ammo_cost;
        int cartridges = item->data.item.ammo_quantity;
        if (cartridges > 0 && ammo_pack(item->data.item.ammo_pid, &pack, &ammo_weight, &ammo_cost)) {
            // Unlike the weight, the price follows the single rounds: 25 rounds at 30 for a pack
            // of 10 cost 25 * 30 / 10 = 75. Multiplying first keeps the loss to one rounding at
            // the end.
            cost += static_cast<int64_t>(cartridges) * ammo_cost / pack;
        }
        break;
    }
    case kItemAmmo: {
        int pack = proto->data.ammo.quantity < 1 ? 1 : proto->data.ammo.quantity;
        // Prices one pack by how full it is; stack_value adds the full packs behind it.
        cost = cost * item->data.item.ammo_quantity / pack;
        break;
    }
    default:
        break;
    }
    return clamp_int(cost);
}

char* item_name_text(Object* item) {
    if (item == nullptr) return nullptr;
    return proto_display_name(item->pid);
}

char* item_desc_text(Object* item) {
    if (item == nullptr) return nullptr;
    return proto_description_text(item->pid);
}

Fid item_inven_fid(Object* item) {
    ItemProto* proto = item_proto(item);
    return proto != nullptr ? proto->inventory_fid : -1;
}

// On success the object passed in heads its stack, and an older head it merged with is destroyed.
// Callers may keep using their own pointer, but a pointer to the former head is dead. Ownership
// passes to owner.
int item_add(Object* owner, Object* item, int quantity) {
    if (owner == nullptr || item == nullptr || quantity < 1) return -1;
    // An item inside itself would make every nested walk endless.
    if (holds_or_is(item, owner)) return -1;

    Inventory& inventory = owner->inventory;
    int match = -1;
    for (int i = 0; i < inventory.length; i++) {
        if (stacks_with(inventory.items[i].item, item)) {
            match = i;
            break;
        }
    }

    if (match == -1) {
        if (!grow(inventory)) return -1;
        inventory.items[inventory.length++] = InventoryItem{item, quantity};
        // A hand mark keeps an item from stacking, so a stealth device put in with one reaches
        // this branch and the merging path below needs no such step.
        if (item->pid == kPidStealthOn && (item->flags & kHandMarks) != 0) {
            owner->flags |= kObjectStealthGlow;
            redraw_object(owner);
        }
        item->owner = owner;
        return 0;
    }

    InventoryItem& stack = inventory.items[match];
    // Going on would destroy the very object being added.
    if (stack.item == item) {
        debug_printf("Warning! Attempt to add same item twice in item_add()\n");
        return 0;
    }
    int64_t gained = quantity;
    if (item_kind_of(item) == kItemAmmo) {
        const int pack = pack_size_of(item);
        // The loose rounds of both heads are pooled. With packs of 20, 15 and 10 rounds make 25:
        // one pack is filled, the new head keeps 5 and the count rises by the full quantity. With
        // 5 and 10 the head holds 15 and the count rises by one less, as two part packs became
        // one.
        const int64_t total = static_cast<int64_t>(item->data.item.ammo_quantity) +
                              stack.item->data.item.ammo_quantity;
        if (total > pack) {
            item->data.item.ammo_quantity = static_cast<int32_t>(total - pack > pack ? pack : total - pack);
        } else {
            item->data.item.ammo_quantity = static_cast<int32_t>(total);
            gained = quantity - 1;
        }
    }
    if (stack.quantity + gained > INT_MAX) return -1;
    stack.quantity += static_cast<int32_t>(gained);
    // The new object replaces the old head, not the reverse, so that the pointer the caller holds
    // stays alive.
    Object* old_head = stack.item;
    old_head->owner = nullptr;
    obj_destroy(old_head, nullptr);
    stack.item = item;
    item->owner = owner;
    return 0;
}

// Returns -1 for bad arguments or an owner that cannot take the item, -5 for a critter whose body
// type is not 0, and -6 when size or weight is too great. Otherwise the result is that of
// item_add. An owner that is neither item nor critter is not limited.
int item_add_checked(Object* owner, Object* item, int quantity) {
    if (owner == nullptr || item == nullptr || quantity < 1) return -1;
    const int64_t weight = static_cast<int64_t>(item_weight_of(item)) * quantity;
    const int kind = pid_kind(owner->pid);
    if (kind == kProtoItem) {
        const int owner_kind = item_kind_of(owner);
        if (owner_kind == kItemContainer) {
            ItemProto* proto = item_proto(owner);
            const int64_t volume = proto != nullptr ? proto->data.container.max_size : 0;
            const int64_t size = static_cast<int64_t>(item_size(item)) * quantity;
            // The total must stay below the maximum: with room for 10 and 6 inside, a size of 4 is
            // refused.
            if (contents_size(owner) + size >= volume) return -6;
            Object* carrier = obj_outermost_owner(owner);
            // What goes into a carried bag burdens the critter at the top of the chain, so its
            // limit applies too. Reaching the carry weight exactly is allowed.
            if (carrier != nullptr && pid_kind(carrier->pid) == kProtoCritter &&
                item_inven_weight(carrier) + weight > stat_value(carrier, STAT_CARRY_WEIGHT)) {
                return -6;
            }
        } else if (owner_kind == kItemMisc) {
            ItemProto* proto = item_proto(owner);
            // A misc item takes nothing but the ammunition its prototype names as its power
            // source.
            if (proto == nullptr || item->pid != proto->data.misc.power_type_pid) return -1;
        } else {
            return -1;
        }
    } else if (kind == kProtoCritter) {
        if (critter_body_type(owner) != 0) return -5;
        if (item_inven_weight(owner) + weight > stat_value(owner, STAT_CARRY_WEIGHT)) return -6;
    }
    return item_add(owner, item, quantity);
}

// The object passed in is the one that leaves, for the whole stack or a part, and the caller then
// owns it and must add, place or destroy it. Containers inside owner are searched too, so the
// holder may be another object than owner. Asking for more than the stack has changes nothing.
int item_remove_count(Object* owner, Object* item, int quantity) {
    if (owner == nullptr || item == nullptr || quantity < 1) return -1;
    int index = -1;
    Object* holder = holder_of(owner, item, &index);
    if (holder == nullptr) return -1;
    Inventory& inventory = holder->inventory;
    InventoryItem& stack = inventory.items[index];
    if (stack.quantity < quantity) return -1;

    if (stack.quantity == quantity) {
        // Closing the gap keeps the order but moves later stacks down by one, so loops that remove
        // while walking must not step past the one that slid in.
        for (int i = index; i < inventory.length - 1; i++) inventory.items[i] = inventory.items[i + 1];
        inventory.length--;
    } else {
        Object* copy = nullptr;
        if (obj_duplicate(&copy, item) == -1 || copy == nullptr) return -1;
        copy->owner = holder;
        // The packs left behind are full; the removed object keeps the partial one.
        if (item_kind_of(item) == kItemAmmo) copy->data.item.ammo_quantity = pack_size_of(item);
        stack.item = copy;
        stack.quantity -= quantity;
    }

    // This has to come before the marks are cleared below, since it reads the hand marks to tell
    // whether the glow came from this device.
    if (item->pid == kPidStealthOn && (item->flags & kHandMarks) != 0) {
        holder->flags &= ~kObjectStealthGlow;
        redraw_object(holder);
    }
    item->flags &= ~kHeldMarks;
    item->owner = nullptr;
    return 0;
}

// Takes one unit out of a matching stack and puts it back flagged. With a flag that forbids
// stacking, a stack of 5 becomes a stack of 4 under a duplicate head and a new stack of 1 at the
// end of the list. The returned object is the former head, which need not be the sample.
Object* item_split_one_flagged(Object* owner, Object* sample, int32_t flags) {
    if (owner == nullptr || sample == nullptr) return nullptr;
    Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        Object* head = inventory.items[i].item;
        if (head == sample || stacks_with(head, sample)) {
            if (item_remove_count(owner, head, 1) == -1) return nullptr;
            // The flags go on after the removal, which would clear hand and worn marks, and before
            // the adding, which uses them to decide on stacking.
            head->flags |= flags;
            if (item_add(owner, head, 1) == -1) {
                // Without the flags the unit can merge into the stack it came from.
                head->flags &= ~flags;
                item_add(owner, head, 1);
                return nullptr;
            }
            return head;
        }
    }
    for (int i = 0; i < inventory.length; i++) {
        Object* inner = inventory.items[i].item;
        if (item_kind_of(inner) != kItemContainer) continue;
        if (Object* found = item_split_one_flagged(inner, sample, flags)) return found;
    }
    return nullptr;
}

void item_destroy_hidden(Object* critter) {
    if (critter == nullptr) return;
    Inventory& inventory = critter->inventory;
    // Walking backwards keeps the indexes still to be visited valid when a removal shifts the
    // later stacks down. Items inside containers are not looked at.
    for (int i = inventory.length - 1; i >= 0; i--) {
        Object* item = inventory.items[i].item;
        ItemProto* proto = item_proto(item);
        if (proto == nullptr || (proto->common.extended_flags & kItemHiddenFlag) == 0) continue;
        if (item_remove_count(critter, item, inventory.items[i].quantity) == 0) {
            obj_destroy(item, nullptr);
        }
    }
}

Object* item_find_pid_deep(Object* owner, Pid pid) {
    if (owner == nullptr) return nullptr;
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        Object* item = inventory.items[i].item;
        if (item->pid == pid) return item;
        // Goes into whatever an item holds, not just containers, and finishes one item's contents
        // before the next stack.
        if (Object* found = item_find_pid_deep(item, pid)) return found;
    }
    return nullptr;
}

// Sums quantities, not head objects. The owner itself is not counted, even if it has the pid.
int item_count_pid_deep(Object* owner, Pid pid) {
    if (owner == nullptr) return 0;
    int64_t total = 0;
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) {
        Object* item = inventory.items[i].item;
        if (item->pid == pid) total += inventory.items[i].quantity;
        total += item_count_pid_deep(item, pid);
    }
    return clamp_int(total);
}

// Reads 0 for an object that heads no stack in owner or in the containers within it.
int item_quantity_in_inven(Object* owner, Object* item) {
    if (owner == nullptr || item == nullptr) return 0;
    int index = -1;
    Object* holder = holder_of(owner, item, &index);
    return holder != nullptr ? holder->inventory.items[index].quantity : 0;
}

bool item_has_queued_events_deep(Object* obj) {
    if (obj == nullptr) return false;
    if (obj->flags & OBJECT_QUEUED) return true;
    const Inventory& inventory = obj->inventory;
    for (int i = 0; i < inventory.length; i++) {
        if (item_has_queued_events_deep(inventory.items[i].item)) return true;
    }
    return false;
}

int item_inven_weight(Object* owner) {
    if (owner == nullptr) return 0;
    int64_t total = stacks_weight(owner);
    total += unlisted_held(owner, [](Object* item) { return static_cast<int64_t>(item_weight_of(item)); });
    return clamp_int(total);
}

int item_inven_value(Object* owner) {
    if (owner == nullptr) return 0;
    int64_t total = 0;
    const Inventory& inventory = owner->inventory;
    for (int i = 0; i < inventory.length; i++) total += stack_value(inventory.items[i]);
    // Wrapping the item as a stack of one lets stack_value price it like a listed one.
    total += unlisted_held(owner, [](Object* item) { return stack_value(InventoryItem{item, 1}); });
    return clamp_int(total);
}

int item_money_total(Object* owner) {
    return item_count_pid_deep(owner, kPidMoney);
}

// A payment larger than the total held, bags included, is refused before anything is touched.
// Taking 70 from an owner with 50 of its own and 30 in a bag removes the whole stack of 50, then
// takes 20 from the bag.
int item_money_adjust(Object* owner, int amount) {
    if (owner == nullptr) return -1;
    // Negating in 64 bits keeps the lowest int from overflowing.
    if (amount < 0 && -static_cast<int64_t>(amount) > item_money_total(owner)) return -1;
    if (amount == 0) return 0;
    Inventory& inventory = owner->inventory;
    if (amount > 0) {
        for (int i = 0; i < inventory.length; i++) {
            InventoryItem& stack = inventory.items[i];
            if (stack.item->pid != kPidMoney) continue;
            if (stack.quantity > INT_MAX - amount) return -1;
            stack.quantity += amount;
            return 0;
        }
        Object* money = nullptr;
        if (obj_create_from_pid(&money, kPidMoney) == -1 || money == nullptr) return -1;
        // The new object is about to lie in an inventory, so its node in the off-grid list has to
        // go.
        unlist(money);
        if (item_add(owner, money, amount) == -1) {
            obj_destroy(money, nullptr);
            return -1;
        }
        return 0;
    }

    int64_t left = -static_cast<int64_t>(amount);
    // The index moves on only past other items; after a removal the next stack already stands at
    // it.
    for (int i = 0; i < inventory.length && left > 0;) {
        InventoryItem& stack = inventory.items[i];
        if (stack.item->pid != kPidMoney) {
            i++;
            continue;
        }
        if (stack.quantity > left) {
            stack.quantity -= static_cast<int32_t>(left);
            left = 0;
            break;
        }
        left -= stack.quantity;
        Object* money = stack.item;
        item_remove_count(owner, money, stack.quantity);
        obj_destroy(money, nullptr);
    }
    for (int i = 0; i < inventory.length && left > 0; i++) {
        Object* inner = inventory.items[i].item;
        const int held = item_money_total(inner);
        if (held <= 0) continue;
        const int take = left > held ? held : static_cast<int>(left);
        // The amount taken is at most what the inner object holds, so the recursive call passes
        // its own check of the total.
        if (item_money_adjust(inner, -take) == 0) left -= take;
    }
    return 0;
}

// This amount is kept in the object itself, as item_drop_all stores it for money on the ground. In
// an inventory the stack's quantity counts instead, and item_money_total sums that.
int item_money_amount(Object* money) {
    if (money == nullptr || money->pid != kPidMoney) return -1;
    return money->data.item.quantity;
}

int item_money_set_amount(Object* money, int amount) {
    if (money == nullptr || money->pid != kPidMoney) return -1;
    money->data.item.quantity = amount;
    return 0;
}

int item_charges(Object* item) {
    if (item_kind_of(item) != kItemMisc || item_proto(item) == nullptr) return 0;
    return item->data.item.charges;
}

int item_max_charges(Object* item) {
    ItemProto* proto = item_proto(item);
    if (proto == nullptr || proto->type != kItemMisc) return 0;
    return proto->data.misc.charges;
}

// Tests the prototype's capacity, so a drained device still counts as one that uses charges.
bool item_uses_charges(Object* item) {
    return item_max_charges(item) != 0;
}

int item_charge_use(Object* item) {
    if (item_kind_of(item) != kItemMisc || item_proto(item) == nullptr) return -1;
    int charges = item->data.item.charges;
    // The drain event takes this -1 as the sign to switch the device off.
    if (charges <= 0) return -1;
    charges--;
    const int max = item_max_charges(item);
    // Also brings an overfull item down to its capacity: 60 charges with a maximum of 50 become
    // 50, not 59.
    item->data.item.charges = charges > max ? max : charges;
    return 0;
}

namespace {

// Where an item that found no owner goes: the tile of the owner, or of the
// owner's outermost carrier.
void place_near(Object* owner, Object* item) {
    Object* carrier = owner;
    if (Object* outer = obj_outermost_owner(owner)) carrier = outer;
    Rect rect{};
    // An owner inside something else has no place of its own, hence the carrier's tile. When that
    // fails the item is destroyed, so that it does not linger without an owner.
    if (carrier == nullptr || obj_place_on_tile(item, carrier->tile, carrier->elevation, &rect) == -1) {
        debug_printf("\nitem_transfer: no place for the item, destroyed");
        obj_destroy(item, nullptr);
        return;
    }
    tile_redraw_rect(&rect, carrier->elevation);
}

// The item is taken out first, so a checked add does not count its weight twice when both sides
// belong to one critter. A refused item goes back without its hand and worn marks, or to the
// ground, or is destroyed, so after -1 the caller must not assume the pointer is still good.
int transfer(Object* from, Object* to, Object* item, int quantity, bool checked) {
    if (from == nullptr || to == nullptr || item == nullptr) return -1;
    if (item_remove_count(from, item, quantity) == -1) return -1;
    const int added = checked ? item_add_checked(to, item, quantity) : item_add(to, item, quantity);
    if (added == 0) return 0;
    if (item_add(from, item, quantity) == -1) place_near(from, item);
    return -1;
}

// Moves the stacks of from that pass the test; each original stack is tried
// once, a stack that comes back is not tried again.
template <typename Test>
int move_stacks(Object* from, Object* to, Test test) {
    if (from == nullptr || to == nullptr) return -1;
    int result = 0;
    int left = from->inventory.length;
    int i = 0;
    // A moved stack makes room for the next at the same index, and one that comes back lands
    // further on. If the first of A, B, C is refused, the list reads B, C, A, and the count stops
    // the loop before A is tried again.
    while (left-- > 0 && i < from->inventory.length) {
        // A copy, because the transfer rearranges the array the entry stands in.
        const InventoryItem stack = from->inventory.items[i];
        if (!test(stack.item)) {
            i++;
            continue;
        }
        if (transfer(from, to, stack.item, stack.quantity, false) != 0) result = -1;
    }
    return result;
}

// The pid alone is not enough: the device must also have its drain event queued.
bool is_stealth_on(Object* item) {
    return item != nullptr && item->pid == kPidStealthOn && item_device_is_on(item);
}

// Shows message number of "item.msg", formatted with the arguments; a missing
// one is not shown.
template <typename... Args>
void show_message(int number, const Args&... args) {
    MessageListItem entry{};
    entry.number = number;
    if (!message_search(&item_message_file, &entry)) return;
    char text[kMessageFieldMax];
    message_format(text, sizeof text, entry.text, args...);
    display_print(text);
}

// Ticks for one charge; the counter's charge lasts five times as long as that of the stealth
// device.
constexpr int kDrainTicksStealth = 600;
constexpr int kDrainTicksCounter = 3000;

}  // namespace

int item_transfer(Object* from, Object* to, Object* item, int quantity) {
    return transfer(from, to, item, quantity, false);
}

// Refusals for size, weight or body type come back as plain -1, not as the codes of
// item_add_checked.
int item_transfer_checked(Object* from, Object* to, Object* item, int quantity) {
    return transfer(from, to, item, quantity, true);
}

// One refused stack makes the result -1, but the remaining ones are still tried.
int item_move_all(Object* from, Object* to) {
    return move_stacks(from, to, [](Object*) { return true; });
}

int item_move_hidden(Object* from, Object* to) {
    return move_stacks(from, to, [](Object* item) {
        ItemProto* proto = item_proto(item);
        return proto != nullptr && (proto->common.extended_flags & kItemHiddenFlag) != 0;
    });
}

int item_drop_all(Object* critter, int tile) {
    if (critter == nullptr) return -1;
    Object* armour = inven_worn(critter);
    // The armour's effect is taken off before the items go, and put back after the loop if the
    // loop stopped before reaching the armour.
    if (armour != nullptr) inven_apply_armor_change(critter, armour, nullptr);

    bool held_dropped = false;
    bool armour_dropped = false;
    int result = 0;
    Inventory& inventory = critter->inventory;
    while (inventory.length > 0 && result == 0) {
        Object* head = inventory.items[0].item;
        const int quantity = inventory.items[0].quantity;
        // The marks are read now because the removal below clears them.
        if (head->flags & kHeldMarks) held_dropped = true;
        if (head->flags & OBJECT_WORN) armour_dropped = true;
        const bool money = head->pid == kPidMoney;
        // Money leaves as one object holding the amount; anything else one at a time.
        for (int n = money ? 1 : quantity; n > 0 && result == 0; n--) {
            // Read again on each pass, since taking one unit leaves a duplicate as the new head.
            Object* item = inventory.items[0].item;
            const int count = money ? quantity : 1;
            if (item_remove_count(critter, item, count) == -1) {
                result = -1;
                break;
            }
            // The quantity belongs to the stack and would be lost with it, so the object carries
            // the amount while on the ground. It is set back to 0 if the money returns to the
            // inventory.
            if (money) item->data.item.quantity = quantity;
            Rect rect{};
            if (obj_place_on_tile(item, tile, critter->elevation, &rect) == 0) {
                tile_redraw_rect(&rect, critter->elevation);
                continue;
            }
            if (money) item->data.item.quantity = 0;
            if (item_add(critter, item, count) == -1) obj_destroy(item, nullptr);
            result = -1;
        }
    }
    if (armour != nullptr && !armour_dropped) inven_apply_armor_change(critter, nullptr, armour);

    if (held_dropped && pid_kind(critter->pid) == kProtoCritter) {
        uint32_t fid = static_cast<uint32_t>(critter->fid);
        fid &= ~0xF000u;  // no weapon
        if (armour_dropped) {
            Proto* proto = nullptr;
            if (proto_ptr(critter->pid, &proto) == 0 && proto != nullptr) {
                // With the armour gone, the low 12 bits return to those of the critter's
                // prototype, while the bits above them are kept.
                fid = (fid & ~0xFFFu) | (static_cast<uint32_t>(proto->critter.common.fid) & 0xFFFu);
            }
        }
        Rect rect{};
        obj_set_fid(critter, static_cast<Fid>(fid), &rect);
        if (((fid >> 16) & 0xFF) == 0) tile_redraw_rect(&rect, critter->elevation);
    }
    return result;
}

bool item_device_is_on(Object* item) {
    if (item == nullptr) return false;
    if (item->pid != kPidRadCounterOn && item->pid != kPidStealthOn) return false;
    // A device with an on pid but no queued drain counts as off, so using it switches it on
    // afresh.
    return queue_find(item, EVENT_TYPE_DEVICE_DRAIN);
}

// The result is 0 whether or not the use worked. The sensor has no on state: each use that opens
// the map costs one charge.
int item_use_device(Object* /*user*/, Object* item) {
    if (item == nullptr) return 0;
    switch (item->pid) {
    case kPidRadCounterOff:
    case kPidRadCounterOn:
    case kPidStealthOff:
    case kPidStealthOn:
        if (item_device_is_on(item)) {
            item_device_off(item);
        } else {
            item_device_on(item);
        }
        break;
    case kPidSensor:
        if (item_charge_use(item) == -1) {
            show_message(5, item_name_text(item));
        } else {
            // The sensor shows the living critters on the automap.
            automap_open(1, 1);
        }
        break;
    default:
        break;
    }
    return 0;
}

int item_device_on(Object* item) {
    if (item == nullptr) return -1;
    Object* carrier = obj_outermost_owner(item);
    if (carrier == nullptr) {
        show_message(9);
        return -1;
    }
    if (item_charges(item) <= 0) {
        show_message(5, item_name_text(item));
        return -1;
    }
    const bool stealth = item->pid == kPidStealthOff || item->pid == kPidStealthOn;
    const bool counter = item->pid == kPidRadCounterOff || item->pid == kPidRadCounterOn;
    if (!stealth && !counter) return -1;
    // Switching on costs the first charge. A stealth device with 3 charges drops to 2 at once, to
    // 1 after 600 ticks and to 0 after 1200, and goes off at 1800.
    item_charge_use(item);
    // A leftover drain event would run beside the new one and use up charges faster.
    queue_remove_this(item, EVENT_TYPE_DEVICE_DRAIN);
    if (stealth) {
        item->pid = kPidStealthOn;
        if (queue_add(kDrainTicksStealth, item, nullptr, EVENT_TYPE_DEVICE_DRAIN) == -1) return -1;
        carrier->flags |= kObjectStealthGlow;
        redraw_object(carrier);
    } else {
        item->pid = kPidRadCounterOn;
        if (queue_add(kDrainTicksCounter, item, nullptr, EVENT_TYPE_DEVICE_DRAIN) == -1) return -1;
    }
    show_message(6, item_name_text(item));
    if (counter) show_message(8, critter_rads_level(carrier));
    return 0;
}

int item_device_off(Object* item) {
    if (item == nullptr) return -1;
    queue_remove_this(item, EVENT_TYPE_DEVICE_DRAIN);
    Object* carrier = obj_outermost_owner(item);
    if (item->pid == kPidStealthOn || item->pid == kPidStealthOff) {
        item->pid = kPidStealthOff;
        if (carrier != nullptr) {
            Object* hands[2] = {inven_left_hand(carrier), inven_right_hand(carrier)};
            bool other_on = false;
            for (Object* hand : hands) {
                // The glow belongs to the carrier, not to one device, so another active device in
                // either hand must keep it alight.
                if (hand != item && is_stealth_on(hand)) other_on = true;
            }
            if (!other_on) {
                carrier->flags &= ~kObjectStealthGlow;
                redraw_object(carrier);
            }
        }
    } else if (item->pid == kPidRadCounterOn) {
        item->pid = kPidRadCounterOff;
    }
    if (carrier != nullptr && carrier == obj_dude) {
        // The pid has changed by now, so the player sees the name of the off form, and the
        // interface is refreshed for items in hand.
        intface_update_items(0, -1, -1);
        show_message(7, item_name_text(item));
    }
    return 0;
}

// Each run pays for the next interval and queues it; when no charge is left it queues nothing, and
// item_device_off restores the off pid and the glow.
int item_device_drain_event(Object* item, void* /*data*/) {
    if (item == nullptr) return 0;
    if (item_charge_use(item) == 0) {
        const bool stealth = item->pid == kPidStealthOff || item->pid == kPidStealthOn;
        queue_add(stealth ? kDrainTicksStealth : kDrainTicksCounter, item, nullptr, EVENT_TYPE_DEVICE_DRAIN);
        return 0;
    }
    Object* carrier = obj_outermost_owner(item);
    if (carrier != nullptr && carrier == obj_dude) show_message(5, item_name_text(item));
    item_device_off(item);
    return 0;
}

// Switches the device off at once without spending a charge.
int item_device_event_flush(Object* item, void* /*data*/) {
    item_device_off(item);
    return 1;
}
