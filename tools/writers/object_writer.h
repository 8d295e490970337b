// Writer of object records and object sections (maps, the player's section
// of a saved game) for tests and the sample data set. Objects are described
// word by word: the writer knows the file layout, not the prototypes, so the
// kind words after the inventory words are given in file order.
#pragma once

#include <cstdint>
#include <vector>

struct HeldObject;

struct ObjectFixture {
    int32_t id = 1;
    int32_t tile = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t sx = 0;
    int32_t sy = 0;
    int32_t frame = 0;
    int32_t rotation = 0;
    int32_t fid = 0;
    int32_t flags = 0;
    int32_t elevation = 0;
    int32_t pid = -1;
    int32_t cid = -1;
    int32_t light_radius = 0;
    int32_t light_intensity = 0;
    int32_t outline = 0;
    int32_t sid = -1;
    int32_t script_index = -1;
    // Written as the inventory count and capacity; -1 takes the number of
    // entries given.
    int32_t count = -1;
    int32_t capacity = -1;
    // The words after the reserved inventory word, in file order (a critter's
    // eleven, updated_flags and the type's words for other objects).
    std::vector<int32_t> kind_words = {0};
    std::vector<HeldObject> inventory;
};

// One entry of an object's inventory: how many, and the object held.
struct HeldObject {
    int32_t quantity = 1;
    ObjectFixture object;
};

// The words of a critter's kind data in file order: word 14, damage taken,
// combat state, action points, condition, AI packet, team, the combat id of
// who hit it, hit points, radiation, poison.
std::vector<int32_t> object_critter_words(int32_t hp, int32_t team, int32_t who_hit_me_cid);

// Record, kind data and inventory (recursively) of one object.
std::vector<unsigned char> object_bytes(const ObjectFixture& object);
// An objects section: the total, then per elevation the count and objects.
std::vector<unsigned char> object_section_bytes(const std::vector<ObjectFixture> (&elevations)[3]);

// The objects the sample map holds on elevation 0: a critter, a weapon with
// unset ammunition, a container holding a container holding an item, a lit
// lamp and an exit grid (sample prototypes of writers/proto_writer.h).
std::vector<ObjectFixture> object_sample_objects();
