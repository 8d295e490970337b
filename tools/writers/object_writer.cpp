/*
 * Turns object descriptions into the big-endian words of map and saved game records. Each public
 * writer starts an empty buffer and hands it to append_object, which calls itself for held
 * objects, so a container's whole contents follow its own words. The sample objects at the end are
 * plain descriptions that can be passed to these writers.
 */
#include "writers/object_writer.h"

#include "world/object.h"
#include "writers/proto_writer.h"

namespace {

void put(std::vector<unsigned char>& out, int32_t value) {
    // Shifting the unsigned value keeps the bits of negative numbers: -1 becomes FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void append_object(std::vector<unsigned char>& out, const ObjectFixture& o) {
    // The order of this list is the file order. With the three inventory words it makes 21 words,
    // or 84 bytes, before the kind words.
    for (int32_t word : {o.id, o.tile, o.x, o.y, o.sx, o.sy, o.frame, o.rotation, o.fid, o.flags,
                         o.elevation, o.pid, o.cid, o.light_radius, o.light_intensity, o.outline,
                         o.sid, o.script_index}) {
        put(out, word);
    }
    const auto entries = static_cast<int32_t>(o.inventory.size());
    // A count other than -1 is written as given, even if it differs from the number of entries
    // that follow.
    put(out, o.count == -1 ? entries : o.count);
    put(out, o.capacity == -1 ? entries : o.capacity);
    put(out, 0);
    for (int32_t word : o.kind_words) put(out, word);
    for (const auto& [quantity, held] : o.inventory) {
        put(out, quantity);
        append_object(out, held);
    }
}

}  // namespace

std::vector<int32_t> object_critter_words(int32_t hp, int32_t team, int32_t who_hit_me_cid) {
    // The result replaces the default kind_words entirely, so all eleven words must be here; team,
    // attacker and hit points are at indexes 6, 7 and 8.
    return {0, 0, 0, 0, 0, 1, team, who_hit_me_cid, hp, 0, 0};
}

std::vector<unsigned char> object_bytes(const ObjectFixture& object) {
    std::vector<unsigned char> out;
    append_object(out, object);
    return out;
}

std::vector<unsigned char> object_section_bytes(const std::vector<ObjectFixture> (&elevations)[3]) {
    std::vector<unsigned char> out;
    // The total counts top-level objects only, not held ones. Three empty elevations still give
    // four zero words, 16 bytes.
    put(out, static_cast<int32_t>(elevations[0].size() + elevations[1].size() +
                                  elevations[2].size()));
    for (const auto& objects : elevations) {
        put(out, static_cast<int32_t>(objects.size()));
        // The position in the array decides the group; the object's own elevation word is written
        // unchanged.
        for (const ObjectFixture& object : objects) append_object(out, object);
    }
    return out;
}

std::vector<ObjectFixture> object_sample_objects() {
    std::vector<ObjectFixture> objects;
    int32_t id = 100;

    ObjectFixture critter;
    critter.id = id++;
    critter.tile = 20100;
    critter.rotation = 2;
    critter.fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
    critter.flags = OBJECT_LIGHT_THRU;
    critter.pid = kSampleCritterPid;
    critter.kind_words = object_critter_words(30, 5, -1);
    objects.push_back(critter);

    ObjectFixture weapon;
    weapon.id = id++;
    weapon.tile = 20102;
    weapon.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    weapon.flags = OBJECT_FLAT;
    weapon.pid = kSampleWeaponPid;
    weapon.kind_words = {0, static_cast<int32_t>(0xCCCCCCCC), static_cast<int32_t>(0xCCCCCCCC)};
    objects.push_back(weapon);

    ObjectFixture key;
    key.id = id++;
    key.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    key.pid = kSampleKeyPid;
    key.kind_words = {0, 77};
    ObjectFixture inner;
    inner.id = id++;
    inner.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    inner.pid = kSampleContainerPid;
    // Inventories hold copies, so the nest is built from the inside out: the key must be complete
    // before it goes into inner, and inner before it goes into the chest.
    inner.inventory = {{1, key}};
    ObjectFixture chest;
    chest.id = id++;
    chest.tile = 20300;
    chest.fid = art_fid_make(kArtItems, 0, 0, 0, 0);
    chest.pid = kSampleContainerPid;
    // A quantity of 2 is one entry: the inner container's record is written once, after the number
    // 2.
    chest.inventory = {{2, inner}};
    objects.push_back(chest);

    ObjectFixture lamp;
    lamp.id = id++;
    lamp.tile = 20500;
    lamp.fid = art_fid_make(kArtScenery, 0, 0, 0, 0);
    lamp.flags = OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
    lamp.pid = kSampleLampPid;
    lamp.light_radius = 4;
    lamp.light_intensity = 0x10000;
    objects.push_back(lamp);

    ObjectFixture grid;
    grid.id = id++;
    grid.tile = 20700;
    grid.fid = art_fid_make(kArtMisc, 0, 0, 0, 0);
    grid.flags = OBJECT_FLAT | OBJECT_NO_BLOCK;
    grid.pid = 0x5000010;
    grid.kind_words = {0, 2, 12345, 0, 3};
    objects.push_back(grid);
    return objects;
}
