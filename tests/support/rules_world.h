// The rules over a small object world: the sample prototypes and objects, the
// rules' message files, a party table, and the stat, skill, party, perk, trait
// and critter modules started; the player and a critter with every primary
// stat 5. Game time, the difficulty and the player stats go back when the
// fixture goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/object_world.h"

struct Object;
struct CritterProtoData;
union Proto;

class RulesWorld {
  public:
    // party_txt: the text of "data\party.txt" (empty: one entry, the player).
    explicit RulesWorld(const std::string& party_txt = "");
    ~RulesWorld();
    RulesWorld(const RulesWorld&) = delete;
    RulesWorld& operator=(const RulesWorld&) = delete;

    bool ok() const { return ok_; }
    ObjectWorld& world() { return *world_; }

    // A new critter of the sample critter prototype (all primaries 5).
    Object* critter();
    // The critter block of an object's prototype.
    static CritterProtoData* block(Object* critter);
    // Sets every primary stat of a block to value and the rest to defaults.
    static void reset_block(Object* critter, int primary);
    // An item of a sample pid added to an owner's inventory as one stack.
    Object* give(Object* owner, int32_t pid, int quantity = 1, int32_t flags = 0);
    // An item prototype at an item pid of the test's choice: lines past the
    // sample set are written into the world's item list on demand. A plain
    // record of the type (size 1, weight 1, price 10, every type word 0),
    // cached, for the test to set its words.
    Proto* item_proto(int32_t pid, int type);
    // A new object of a pid, held by nobody and in no list.
    Object* loose(int32_t pid);

  private:
    std::unique_ptr<ObjectWorld> world_;
    bool ok_ = false;
    int32_t saved_time_ = 0;
    int item_lines_ = 7;
};
