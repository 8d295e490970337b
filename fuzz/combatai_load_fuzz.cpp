// The custom party packets' save section on arbitrary bytes: a rules world
// whose party table names the player and the sample critter, the sample
// critter's prototype using the custom packet 30. Whatever loads is read
// through the getters, saved again and read back the same.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/files/db.h"
#include "rules/ai_packet.h"
#include "support/rules_world.h"
#include "world/proto.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

struct World {
    RulesWorld rules{"[Party Member 0]\r\nparty_member_pid=16777216\r\n"
                     "[Party Member 1]\r\nparty_member_pid=16777217\r\n"};
    bool ok = false;
    World() {
        if (!rules.ok()) return;
        rules.world().write_text("data\\ai.txt", ai_sample_text());
        rules.world().write_text("text\\english\\game\\combatai.msg",
                                 message_file_text(combatai_sample_entries()));
        Proto* proto = nullptr;
        if (proto_ptr(kSampleCritterPid, &proto) != 0) return;
        proto->critter.ai_packet = 30;
        ok = true;
    }
};

int run(const char* path, const char* mode, int (*step)(File*)) {
    File* file = db_open(path, mode);
    if (file == nullptr) return -1;
    const int result = step(file);
    db_close(file);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (!world.ok) std::abort();
    if (size > 4096) return 0;
    if (ai_init() != 0) std::abort();
    world.rules.world().write("in.sav", std::vector<unsigned char>(data, data + size));
    if (run("in.sav", "rb", combatai_load) == 0) {
        AiPacket* packet = ai_packet_by_number(30);
        ai_weapon_preference_row(packet->best_weapon);
        ai_follow_threshold(packet->distance);
        ai_run_away_percentage(packet->run_away_mode);
        if (run("once.sav", "wb", combatai_save) != 0) std::abort();
        const std::vector<unsigned char> once = world.rules.world().read("once.sav");
        if (run("once.sav", "rb", combatai_load) != 0) std::abort();
        if (run("twice.sav", "wb", combatai_save) != 0) std::abort();
        if (world.rules.world().read("twice.sav") != once) std::abort();
    }
    ai_exit();
    return 0;
}
