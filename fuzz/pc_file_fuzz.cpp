// A character file (".gcd") on arbitrary bytes: the player is set up from it
// over a rules world and the selector's summary is laid out from whatever was
// read; the fixed words hold whatever the file said.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/critter.h"
#include "screens/charselect.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/proto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RulesWorld world;
    if (!world.ok() || obj_dude == nullptr) std::abort();
    world.world().write("premade\\fuzz.gcd", std::vector<unsigned char>(data, data + size));
    if (proto_dude_init("premade\\fuzz.gcd") != 0) std::abort();
    const CritterProtoData* block = RulesWorld::block(obj_dude);
    if (block == nullptr || block->base_stats[29] != 100 || block->body_type != 0 ||
        block->experience != 0 || block->kill_type != 0) {
        std::abort();
    }
    if (std::string(critter_get_pc_name()).size() > static_cast<size_t>(kPcNameMax)) std::abort();
    const std::vector<CharSelectText> texts = char_select_summary(12);
    if (texts.empty() || texts.size() > 1 + 14 + 8 + 3 * 2 + 2) std::abort();
    for (const CharSelectText& text : texts) {
        if (text.y < 40 || text.y > 40 + (3 + 7 + 1 + 4 + 1 + 5) * 12) std::abort();
    }
    return 0;
}
