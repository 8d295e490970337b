#include "writers/story_sample.h"

#include "world/art.h"
#include "writers/adventure_art.h"
#include "writers/proto_writer.h"

namespace {

ObjectFixture ground_item(int32_t tile, Pid pid, int art) {
    ObjectFixture o;
    o.tile = tile;
    o.fid = art_fid_make(kArtItems, art, 0, 0, 0);
    o.pid = pid;
    o.kind_words = {0};
    return o;
}

}  // namespace

std::vector<SampleMapObject> story_sample_map_objects() {
    const int32_t town = kMapSampleTestNumber;
    return {
        {town, 0, ground_item(kStorySampleRootTile, kSampleRootPid, kAdventureArtTonic),
         "a kettleroot in the street: chewed, it lends strength for an hour"},
    };
}
