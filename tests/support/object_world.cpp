/*
 * Builds a temporary data folder, starts the engine's modules on it in order of dependence, and
 * shuts them down again. start returns at the first failure with ok_ still false, and the stage
 * flags tell the destructor which modules to close. The modules keep global state and pointers
 * into this object's buffers, so the teardown must finish before the members are destroyed.
 */
#include "support/object_world.h"

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/art_sample.h"
#include "writers/combat_messages.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"
#include "writers/rules_messages.h"

namespace {

// For example, "proto\\items\\items.lst" becomes "data/proto/items/items.lst", relative to the
// temporary folder.
std::string native(const std::string& path) {
    std::string out = "data/" + path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

}  // namespace

ObjectWorld::ObjectWorld() : ObjectWorld(Options{}) {}

ObjectWorld::ObjectWorld(const Options& options) {
    start(options);
}

void ObjectWorld::start(const Options& options) {
    // Sequences an earlier fixture left behind name objects long gone: drop
    // them without touching those objects.
    anim_init();
    for (const auto& [path, bytes] : art_sample_files()) write(path, bytes);
    for (const auto& [path, bytes] : proto_sample_files()) write(path, bytes);
    write_text("text\\english\\game\\proto.msg", message_file_text(proto_message_entries()));
    for (const auto& [path, bytes] : rules_message_files()) write(path, bytes);
    write("text\\english\\game\\combat.msg", combat_message_file());
    write_text("text\\english\\game\\scrname.msg", message_file_text({{101, "", "Tova"}}));
    write_text("data\\party.txt", options.party_txt.empty()
                                      ? "[Party Member 0]\r\nparty_member_pid=16777216\r\n"
                                      : options.party_txt);

    if (!config_init(&game_config)) return;
    config_set_string(&game_config, "system", "language", "english");
    config_set_string(&game_config, "system", "master_patches", "data");
    // Must come before db_init, whose "data" is a relative path and has to resolve inside the
    // temporary folder.
    cwd_ = std::make_unique<ScopedCwd>(folder_.path());
    if (db_init("data", nullptr, nullptr, 0) != 0) return;
    db_ = true;
    if (art_init() != 0) return;
    art_ = true;
    // Set before the rules modules start, so that if the party table fails to load, the destructor
    // still runs their exits.
    rules_ = true;
    skill_init();
    stat_init();
    if (partyMember_init() != 0) return;
    perk_init();
    trait_init();
    item_init();
    critter_init();
    // Each of the three square tables holds 10000 entries for the 100 by 100 grid, and buffer_
    // holds the 640 by 380 window. The tile and object systems are given these addresses, not
    // copies made here.
    if (options.start_objects) {
        // The object system draws into the map window of the grid.
        int32_t* squares[3] = {squares_[0].data(), squares_[1].data(), squares_[2].data()};
        tile_init(squares, 100, 100, 200, 200, buffer_.data(), 640, 380, 640, nullptr);
        if (obj_init(buffer_.data(), 640, 380, 640) != 0) return;
        objects_ = true;
    }
    if (options.start_protos) {
        // Set before the call, unlike objects_, so proto_exit also runs after a proto_init that
        // failed halfway.
        protos_ = true;
        if (proto_init() != 0) return;
    }
    ok_ = true;
}

ObjectWorld::~ObjectWorld() {
    // Animations a test left running name this world's objects: end them
    // while those objects still exist.
    if (objects_) anim_stop();
    if (protos_) proto_exit();
    if (objects_) obj_exit();
    // Objects made from scripted prototypes left script records behind.
    if (objects_) {
        // Done after obj_exit, once the objects are gone. Index counters go back to 0 so that the
        // next fixture numbers its records from the same start.
        scr_free_all();
        for (int type = 0; type < kScriptTypeCount; ++type) scr_type_list(type)->next_index = 0;
    }
    if (rules_) {
        // The AI's copy of the combatants names this world's critters.
        ai_clear_combatants();
        critter_exit();
        item_exit();
        trait_exit();
        perk_exit();
        partyMember_exit();
        stat_exit();
        skill_exit();
        stat_reset();
    }
    if (art_) art_exit();
    // Takes the tile system's pointers away from squares_ and buffer_, which are freed when this
    // destructor ends.
    if (objects_) tile_init(nullptr, 100, 100, 200, 200, nullptr, 640, 380, 640, nullptr);
    if (db_) db_exit();
    // Leaves the temporary folder before folder_ is destroyed, after the modules that use relative
    // paths have closed.
    cwd_.reset();
    config_exit(&game_config);
    // Runs whichever stages were reached, so art types hidden by a test are shown again for the
    // next one.
    for (int type = 0; type < kArtTypeCount; ++type) art_set_type_shown(type, true);
}

void ObjectWorld::write(const std::string& path, const std::vector<unsigned char>& bytes) const {
    folder_.write(native(path), bytes);
}

void ObjectWorld::write_text(const std::string& path, const std::string& text) const {
    folder_.write_text(native(path), text);
}

std::vector<unsigned char> ObjectWorld::read(const std::string& path) const {
    return folder_.read(native(path));
}
