// Game opcodes of inventories, items and money, run through script
// procedures against the real item rules.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/intface.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/proto_writer.h"

namespace {

// Runs inventory opcodes through a one-opcode script procedure and checks the item rules
// afterwards. SetUp provides two bare critters; further objects should come from make or item,
// since the made list is what TearDown works from. Tests that use obj_dude share the world's
// player, so looks they change on it have to be put back.
class InvenOpcodes : public ::testing::Test {
  protected:
    // The harness is given the runner, so runner has to stay declared before harness: members are
    // built in the order of their declaration.
    InvenOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        critter = make(kSampleCritterPid, kArtCritters);
        other = make(kSampleCritterPid, kArtCritters);
        ASSERT_NE(critter, nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        // Held items go with their holders.
        std::vector<Object*> roots;
        // The owners are all read before anything is destroyed, because destroying a holder also
        // frees its items and their pointers in made would then dangle. For the same reason an
        // object in made must still be alive when a test ends.
        for (Object* obj : made) {
            if (obj->owner == nullptr) roots.push_back(obj);
        }
        for (Object* obj : roots) obj_destroy(obj, nullptr);
    }
    // Builds the art id from the type alone, with index, animation and the other parts 0. Returns
    // null on failure, and only objects that were really created are recorded for TearDown.
    Object* make(int32_t pid, int art_type) {
        Object* obj = nullptr;
        if (obj_create(&obj, art_fid_make(art_type, 0, 0, 0, 0), pid) == -1) return nullptr;
        made.push_back(obj);
        return obj;
    }
    Object* item(int32_t pid = kSampleMiscItemPid) { return make(pid, kArtItems); }
    // Puts an item into an inventory as the opcodes do (off the map).
    static int hold(Object* owner, Object* thing, int quantity) {
        if (item_add(owner, thing, quantity) != 0) return -1;
        return obj_take_off_map(thing, nullptr);
    }
    // Checks on each call that the program ended neither in error nor blocked, so even a call with
    // no expectation after it tests something. The checks do not stop the test, hence a null
    // result can come back and run1 has to handle it.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results = 0) {
        ScriptProgram* p = harness.run(opcode, args, results);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        }
        return p;
    }
    // INT_MIN is a value no test here expects, so a program that could not run also fails the
    // caller's comparison.
    int32_t run1(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = run(opcode, args, 1);
        return p != nullptr ? harness.result(p) : INT_MIN;
    }
    // Scripts hold objects as integer references, not pointers. The tests write the null object as
    // I(0).
    static OpValue O(Object* obj) { return I(scr_obj_ref(obj)); }

    ScriptRunner runner;
    OpcodeHarness harness;
    Object* critter = nullptr;
    Object* other = nullptr;
    std::vector<Object*> made;
};

TEST_F(InvenOpcodes, AddingCounts) {
    struct Case {
        int32_t count;
        int added;
    };
    // Expected rule: a negative count adds one, 0 adds nothing, and anything above 99999 becomes
    // 500. The pair 99999 and 100000 sits on both sides of that limit, while INT_MAX and INT_MIN
    // show that extreme values follow the same rule.
    const Case cases[] = {{-5, 1}, {0, 0}, {7, 7}, {99999, 99999}, {100000, 500}, {INT_MAX, 500}, {INT_MIN, 1}};
    for (const Case& c : cases) {
        // A new critter for each case keeps the counts apart; on a shared one the 7 of the third
        // case would add to the 1 of the first.
        Object* who = make(kSampleCritterPid, kArtCritters);
        Object* thing = item();
        run(0x8116, {O(who), O(thing), I(c.count)});
        EXPECT_EQ(item_count_pid_deep(who, kSampleMiscItemPid), c.added) << c.count;
        // A count of 0 must not attach the item at all, so its owner stays null instead of
        // becoming a holder with an empty stack.
        EXPECT_EQ(thing->owner, c.added > 0 ? who : nullptr) << c.count;
    }
    Object* thing = item();
    run(0x80D8, {O(critter), O(thing)});
    EXPECT_EQ(thing->owner, critter);
    EXPECT_EQ(thing->tile, -1);
    // Null objects do nothing.
    run(0x80D8, {I(0), O(item())});
    run(0x8116, {O(critter), I(0), I(3)});
}

TEST_F(InvenOpcodes, AttachedItemsAreRefused) {
    Object* held = item();
    ASSERT_EQ(hold(other, held, 1), 0);
    Object* bag = item(kSampleContainerPid);
    Object* box = item(kSampleContainerPid);
    // The box now owns the bag, which sets up the cases that try to put the box into the bag. If
    // they succeeded, each container would hold the other.
    ASSERT_EQ(hold(box, bag, 1), 0);
    struct Case {
        const char* what;
        int32_t opcode;
        Object* who;
        Object* thing;
    };
    // Each reason for refusal is tried with both opcodes: 0x80D8, which adds one, and 0x8116,
    // which takes a count. An item owned by someone else, an object added to itself and a holder
    // added to its own content must all end the same way.
    const Case cases[] = {
        {"owned, one", 0x80D8, critter, held},
        {"owned, several", 0x8116, critter, held},
        {"itself", 0x80D8, critter, critter},
        {"itself, several", 0x8116, box, box},
        {"a container into what it holds", 0x80D8, bag, box},
        {"the same, several", 0x8116, bag, box},
    };
    for (const Case& c : cases) {
        DebugCapture log;
        // Taken before the call, because the right owner differs by case: held must stay with
        // other, while the box and the critter must stay without one.
        Object* owner_before = c.thing->owner;
        const int length_before = c.who->inventory.length;
        std::vector<OpValue> args = {O(c.who), O(c.thing)};
        // Only 0x8116 takes a third argument, so the count is pushed for that opcode alone and the
        // argument list fits each one.
        if (c.opcode == 0x8116) args.push_back(I(2));
        run(c.opcode, args);
        EXPECT_TRUE(log.contains(" Item was already attached to something else!")) << c.what << log.text();
        EXPECT_TRUE(log.contains(": follows")) << c.what;
        EXPECT_EQ(c.thing->owner, owner_before) << c.what;
        EXPECT_EQ(c.who->inventory.length, length_before) << c.what;
    }
}

TEST_F(InvenOpcodes, RemovingSeveral) {
    Object* stack = item();
    ASSERT_EQ(hold(critter, stack, 3), 0);
    // Zero and negative counts remove nothing and return 0, so the stack must still count 3 after
    // these three calls.
    EXPECT_EQ(run1(0x8117, {O(critter), O(stack), I(-5)}), 0);
    EXPECT_EQ(run1(0x8117, {O(critter), O(stack), I(0)}), 0);
    EXPECT_EQ(run1(0x8117, {O(critter), O(stack), I(INT_MIN)}), 0);
    EXPECT_EQ(item_count_pid_deep(critter, kSampleMiscItemPid), 3);
    // The result is the number really removed: 10 are asked for, 3 are held, so 3 come back and
    // the stack leaves the inventory.
    EXPECT_EQ(run1(0x8117, {O(critter), O(stack), I(10)}), 3);
    EXPECT_EQ(item_count_pid_deep(critter, kSampleMiscItemPid), 0);
    EXPECT_EQ(stack->owner, nullptr);
    // An item taken out by script is not left off the map: it is put on tile 1 of elevation 0.
    EXPECT_EQ(stack->tile, 1);
    EXPECT_EQ(stack->elevation, 0);
    // A part of a stack leaves the rest held.
    Object* more = item();
    ASSERT_EQ(hold(critter, more, 5), 0);
    EXPECT_EQ(run1(0x8117, {O(critter), O(more), I(2)}), 2);
    EXPECT_EQ(item_count_pid_deep(critter, kSampleMiscItemPid), 3);
    EXPECT_EQ(run1(0x8117, {I(0), O(more), I(2)}), 0);
    // An item the critter does not hold gives 0, the same answer as the null owner above.
    EXPECT_EQ(run1(0x8117, {O(critter), O(item()), I(2)}), 0);
}

TEST_F(InvenOpcodes, HandsWornAndEntries) {
    Object* armour = item(kSampleArmorPid);
    Object* right = item(kSampleWeaponPid);
    Object* left = item();
    for (Object* thing : {armour, right, left}) ASSERT_EQ(hold(critter, thing, 1), 0);
    // The marks are set by hand instead of by wielding, so the lookups below depend on these flags
    // alone and not on the wielding rules.
    armour->flags |= OBJECT_WORN;
    right->flags |= OBJECT_IN_RIGHT_HAND;
    left->flags |= OBJECT_IN_LEFT_HAND;
    struct Case {
        const char* what;
        Object* who;
        int32_t what_arg;
        int32_t expected;
        const char* log;
    };
    Object* dude_left = item();
    ASSERT_EQ(hold(obj_dude, dude_left, 1), 0);
    dude_left->flags |= OBJECT_IN_LEFT_HAND;
    Object* dude_right = item();
    ASSERT_EQ(hold(obj_dude, dude_right, 1), 0);
    dude_right->flags |= OBJECT_IN_RIGHT_HAND;
    // The two player cases below depend on this: for the player only the hand shown in the
    // interface is reported. With the left hand current, asking for the right one gives 0 although
    // dude_right is held there.
    ASSERT_EQ(intface_get_current_hand(), kInterfaceHandLeft);
    // The second argument picks the answer: -2 the number of entries, 0 the worn item, 1 the right
    // hand and 2 the left. Values just outside that set, -1 and 3, are logged as a wrong type and
    // give 0, as do a holder that is no critter and a null one.
    const Case cases[] = {
        {"entries", critter, -2, 3, nullptr},
        {"worn", critter, 0, scr_obj_ref(armour), nullptr},
        {"right hand", critter, 1, scr_obj_ref(right), nullptr},
        {"left hand", critter, 2, scr_obj_ref(left), nullptr},
        {"player's current (left) hand", obj_dude, 2, scr_obj_ref(dude_left), nullptr},
        {"player's other hand", obj_dude, 1, 0, nullptr},
        {"what -1", critter, -1, 0, "script error: scripts\\case.int: Error in critter_inven_obj -- wrong type!"},
        {"what 3", critter, 3, 0, "Error in critter_inven_obj -- wrong type!"},
        {"not a critter", armour, 0, 0, "  Not a critter!"},
        {"null", nullptr, 0, 0, "op_critter_inven_obj: obj is NULL"},
    };
    for (const Case& c : cases) {
        // A new capture per case, so a message logged by an earlier case cannot satisfy this one.
        DebugCapture log;
        EXPECT_EQ(run1(0x8106, {O(c.who), I(c.what_arg)}), c.expected) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text();
        }
    }

    // Command 13 fetches an entry by index counted from 0. The critter has three entries, so index
    // 3 is the first one past the end; it, a negative index and the other command tried, 12, all
    // give 0.
    EXPECT_EQ(run1(0x8109, {O(critter), I(13), I(1)}), scr_obj_ref(critter->inventory.items[1].item));
    EXPECT_EQ(run1(0x8109, {O(critter), I(13), I(3)}), 0);
    EXPECT_EQ(run1(0x8109, {O(critter), I(13), I(-1)}), 0);
    EXPECT_EQ(run1(0x8109, {O(critter), I(12), I(0)}), 0);
    DebugCapture log;
    EXPECT_EQ(run1(0x8109, {I(0), I(13), I(0)}), 0);
    EXPECT_TRUE(log.contains("op_inven_cmds: obj is NULL"));
}

// The money prototype (item pid 41) written into the world's item list.
void add_money_proto(ObjectWorld& world) {
    std::vector<std::string> names;
    // An item's number is its place in the list, so the list needs a name at each place up to the
    // money's, not just the last one.
    for (int n = 1; n <= kPidMoney; n++) names.push_back(proto_sample_file_name(n));
    world.write_text("proto\\items\\items.lst", proto_list_text(names));
    Proto record = proto_make_item(kPidMoney, kItemMisc);
    record.item.common.extended_flags = 0;
    record.item.size = 0;
    record.item.weight = 0;
    record.item.cost = 1;
    for (int32_t& word : record.item.data.words) word = 0;
    world.write("proto\\items\\" + proto_sample_file_name(kPidMoney), proto_file_bytes(record));
    // If the prototype can be fetched, its loaded copy is overwritten as well, so memory and the
    // written file agree.
    Proto* proto = nullptr;
    if (proto_ptr(kPidMoney, &proto) == 0) *proto = record;
}

TEST_F(InvenOpcodes, SearchesAndMoney) {
    add_money_proto(runner.world());
    Object* bag = item(kSampleContainerPid);
    Object* key = item(kSampleKeyPid);
    // The key lies two levels down, in a bag the critter carries, so both searches have to look
    // inside containers to find the key and count its 2 pieces.
    ASSERT_EQ(hold(bag, key, 2), 0);
    ASSERT_EQ(hold(critter, bag, 1), 0);
    EXPECT_EQ(run1(0x810D, {O(critter), I(kSampleKeyPid)}), scr_obj_ref(key));
    EXPECT_EQ(run1(0x810D, {O(critter), I(kSampleAmmoPid)}), 0);
    EXPECT_EQ(run1(0x80BA, {O(critter), I(kSampleKeyPid)}), 2);
    EXPECT_EQ(run1(0x80BA, {O(critter), I(kSampleAmmoPid)}), 0);

    EXPECT_EQ(run1(0x8139, {O(critter), I(50)}), 0);
    EXPECT_EQ(run1(0x8138, {O(critter)}), 50);
    // Taking more than is held must fail as a whole. Had the refused -60 taken anything, the later
    // total would not be 50 - 20 = 30.
    EXPECT_EQ(run1(0x8139, {O(critter), I(-60)}), -1);
    EXPECT_EQ(run1(0x8139, {O(critter), I(-20)}), 0);
    EXPECT_EQ(run1(0x8138, {O(critter)}), 30);

    DebugCapture log;
    EXPECT_EQ(run1(0x810D, {I(0), I(kSampleKeyPid)}), 0);
    EXPECT_EQ(run1(0x80BA, {I(0), I(kSampleKeyPid)}), 0);
    EXPECT_EQ(run1(0x8138, {I(0)}), 0);
    // The change of money reports a null object with -1, its failure value; the other three calls
    // give 0. All four write a log line under their own opcode name, which the loop checks.
    EXPECT_EQ(run1(0x8139, {I(0), I(5)}), -1);
    for (const char* name : {"obj_carrying_pid_obj", "obj_is_carrying_obj_pid", "item_caps_total", "item_caps_adjust"}) {
        EXPECT_TRUE(log.contains(std::string("op_") + name + ": obj is NULL")) << name;
    }
}

TEST_F(InvenOpcodes, RemovingOneFixesTheLook) {
    ASSERT_EQ(intface_get_current_hand(), kInterfaceHandLeft);
    // The player's weapon in the shown (left) hand: unarmed look after.
    Object* gun = item(kSampleWeaponPid);
    ASSERT_EQ(hold(obj_dude, gun, 1), 0);
    gun->flags |= OBJECT_IN_LEFT_HAND;
    // Kept so that the player's look can be restored between the parts and at the end; TearDown
    // destroys made objects but does not touch the player's fid.
    const Fid plain = obj_dude->fid;
    // Bits 12 to 15 of the fid hold the weapon code. Setting them to 3 by hand gives the removal
    // something to clear, and the check shifts them down again and expects 0.
    obj_dude->fid = static_cast<Fid>(plain | (3 << 12));
    run(0x80D9, {O(obj_dude), O(gun)});
    EXPECT_EQ(gun->owner, nullptr);
    EXPECT_EQ(gun->tile, 1);
    EXPECT_EQ(gun->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND), 0);
    EXPECT_EQ((obj_dude->fid >> 12) & 0xF, 0);
    // The hand that is not shown keeps the weapon look.
    Object* other_gun = item(kSampleWeaponPid);
    ASSERT_EQ(hold(obj_dude, other_gun, 1), 0);
    other_gun->flags |= OBJECT_IN_RIGHT_HAND;
    obj_dude->fid = static_cast<Fid>(plain | (3 << 12));
    run(0x80D9, {O(obj_dude), O(other_gun)});
    // The gun came from the right hand while the left one is shown, so the weapon code must still
    // be 3.
    EXPECT_EQ((obj_dude->fid >> 12) & 0xF, 3);
    obj_dude->fid = plain;
    // A critter's right hand is the shown one.
    Object* knife = item(kSampleWeaponPid);
    ASSERT_EQ(hold(critter, knife, 1), 0);
    knife->flags |= OBJECT_IN_RIGHT_HAND;
    critter->fid = static_cast<Fid>(critter->fid | (2 << 12));
    run(0x80D9, {O(critter), O(knife)});
    EXPECT_EQ((critter->fid >> 12) & 0xF, 0);
    // Worn armour: the player goes back to the base look.
    Object* armour = item(kSampleArmorPid);
    ASSERT_EQ(hold(obj_dude, armour, 1), 0);
    armour->flags |= OBJECT_WORN;
    // The low 12 bits choose the body art. Any body other than art_player_body will do here, and
    // the mask keeps the remaining fid bits as they were.
    obj_dude->fid = static_cast<Fid>((plain & ~0xFFF) | ((art_player_body + 1) & 0xFFF));
    run(0x80D9, {O(obj_dude), O(armour)});
    EXPECT_EQ(obj_dude->fid & 0xFFF, art_player_body & 0xFFF);
    obj_dude->fid = plain;
    // Not held: nothing.
    Object* loose = item();
    run(0x80D9, {O(critter), O(loose)});
    // Still off the map: had the removal gone ahead, the item would lie on tile 1 as the gun did.
    EXPECT_EQ(loose->tile, -1);
    run(0x80D9, {I(0), O(loose)});
}

TEST_F(InvenOpcodes, MovingEverything) {
    Object* box = item(kSampleContainerPid);
    ASSERT_EQ(hold(critter, item(), 2), 0);
    ASSERT_EQ(hold(critter, item(kSampleKeyPid), 1), 0);
    run(0x8147, {O(critter), O(box)});
    EXPECT_EQ(critter->inventory.length, 0);
    EXPECT_EQ(item_count_pid_deep(box, kSampleMiscItemPid), 2);
    EXPECT_EQ(item_count_pid_deep(box, kSampleKeyPid), 1);
    // Into itself: nothing moves.
    run(0x8147, {O(box), O(box)});
    // Both entries, the misc items and the key, must survive a move whose source and target are
    // the same.
    EXPECT_EQ(box->inventory.length, 2);
    // Into a bag it holds: the bag stays, the rest goes into it.
    Object* bag = item(kSampleContainerPid);
    ASSERT_EQ(hold(box, bag, 1), 0);
    run(0x8147, {O(box), O(bag)});
    // Three entries went in and one is left. Moving the bag as well would have put it inside
    // itself.
    ASSERT_EQ(box->inventory.length, 1);
    EXPECT_EQ(box->inventory.items[0].item, bag);
    EXPECT_EQ(item_count_pid_deep(bag, kSampleMiscItemPid), 2);
    EXPECT_EQ(bag->owner, box);
    DebugCapture log;
    run(0x8147, {I(0), O(box)});
    EXPECT_TRUE(log.contains("op_move_obj_inven_to_obj: obj is NULL"));
}

TEST_F(InvenOpcodes, WieldingAndDropping) {
    Object* armour = item(kSampleArmorPid);
    ASSERT_EQ(hold(critter, armour, 1), 0);
    run(0x80DA, {O(critter), O(armour)});
    EXPECT_NE(armour->flags & OBJECT_WORN, 0);
    // This capture lives to the end of the test, so the later log checks search everything written
    // since here.
    DebugCapture log;
    run(0x80DA, {O(armour), O(armour)});
    EXPECT_TRUE(log.contains(" Only works for critters!  ERROR ERROR ERROR!"));
    run(0x80DA, {I(0), O(armour)});
    EXPECT_TRUE(log.contains("op_wield_obj_critter: obj is NULL"));

    // Putting away: the script's own critter, its right hand.
    Object* knife = item();
    ASSERT_EQ(hold(critter, knife, 1), 0);
    knife->flags |= OBJECT_IN_RIGHT_HAND;
    // Called on the harness directly, because the setup has to name the script's own critter
    // before the program runs. The fixture's run has no such parameter, so its flag checks do not
    // apply here.
    harness.run(0x812C, {}, 0, true, [&](ScriptRecord* r) { r->self = scr_obj_ref(critter); });
    EXPECT_EQ(knife->flags & OBJECT_IN_RIGHT_HAND, 0);
    // With false the program has no script record behind it, so the opcode cannot find a critter
    // and only logs that.
    harness.run(0x812C, {}, 0, false);
    EXPECT_TRUE(log.contains("op_inven_unwield: can't match program to sid"));

    // Dropping: the script's target critter drops the item on its hex.
    obj_move_to_tile(critter, 20100, 0, nullptr);
    harness.run(0x80D7, {O(knife)}, 0, false);
    EXPECT_TRUE(log.contains("op_drop_obj: can't match program to sid"));
    EXPECT_EQ(knife->owner, critter);
    // Dropping reads the record's target, whereas unwielding above reads self; setting the wrong
    // one would leave the knife held.
    harness.run(0x80D7, {O(knife)}, 0, true, [&](ScriptRecord* r) { r->target = scr_obj_ref(critter); });
    EXPECT_EQ(knife->owner, nullptr);
    EXPECT_EQ(knife->tile, 20100);
    run(0x80D7, {I(0)});
}

}  // namespace
