/*
 * Starts enough of the game to draw a map into a plain memory buffer. The constructor writes a
 * data folder, loads the probe colour tables, then starts configuration, files, art, rules,
 * prototypes, grid and objects in that order, noting its progress in flags. It stops at the first
 * failure it checks for, with ok() still false. The destructor uses the flags to close what was
 * reached, then puts the process-wide grid, light and colour state back. Tests change squares or
 * objects, draw, and look at the buffer or at the recorded rectangles.
 */
#include "support/view_world.h"

#include <cstring>

#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/video/color.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/art_sample.h"
#include "writers/art_writer.h"
#include "writers/color_pal_writer.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"
#include "writers/rules_messages.h"

namespace {

// "art\tiles\floor.frm" becomes "data/art/tiles/floor.frm": the tables here use the game's
// backslash paths, while the host's folders need slashes.
std::string native(const std::string& path) {
    std::string out = "data/" + path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::vector<unsigned char> text(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

void record_blit(const Rect* rect) {
    ViewWorld::blits().push_back(*rect);
}

// The whole colour table state as a file: palette, inverse table and the
// three stored tables.
std::vector<uint8_t> current_tables() {
    std::vector<uint8_t> palette(color_loaded_palette(), color_loaded_palette() + kColorPaletteSize);
    std::vector<uint8_t> bytes = palette;
    bytes.insert(bytes.end(), color_inverse_table(), color_inverse_table() + kColorInverseSize);
    const uint32_t tag = kColorTablesTag;
    // The tag goes in low byte first: a value of 0x01020304 would be stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag >> (8 * i)));
    for (const uint8_t* table :
         {color_intensity_table(), color_additive_table(), color_multiplicative_table()}) {
        bytes.insert(bytes.end(), table, table + kColorMixSize);
    }
    return bytes;
}

// Loads twice. The first file carries only the palette and the tables that go with it; the three
// mix tables are then copied out, one intensity row is replaced, and a second file with all of
// them is loaded.
bool load_probe_tables() {
    const std::vector<uint8_t> palette = color_pal_sample_palette();
    const std::vector<uint8_t> plain = color_pal_file(palette);
    if (!color_read_table_bytes(plain.data(), plain.size())) return false;
    std::vector<uint8_t> intensity(color_intensity_table(), color_intensity_table() + kColorMixSize);
    // A row holds 256 entries, so with kProbe 1 level 200 is written at index 456.
    for (int level = 0; level < 256; ++level) intensity[ViewWorld::kProbe * 256 + level] = static_cast<uint8_t>(level);
    std::vector<uint8_t> additive(color_additive_table(), color_additive_table() + kColorMixSize);
    std::vector<uint8_t> multiplicative(color_multiplicative_table(),
                                        color_multiplicative_table() + kColorMixSize);
    const std::vector<uint8_t> file =
        color_pal_file_with_tables(palette, intensity, additive, multiplicative);
    return color_read_table_bytes(file.data(), file.size());
}

}  // namespace

// Takes the node out while the object still holds its old tile and elevation, and puts it back
// only after both are changed, so the insertion goes by the new place. An object without a node is
// left as it was.
void ViewWorld::put(Object* obj, int tile, int elevation) {
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return;
    obj_unlink_node(obj, node, prev);
    obj->tile = tile;
    obj->elevation = elevation;
    obj_insert_node(node);
}

// One list for the whole process, since the blit procedure given to the grid is a plain function
// and cannot know its fixture. The constructor and destructor both empty it.
std::vector<Rect>& ViewWorld::blits() {
    static std::vector<Rect> rects;
    return rects;
}

std::vector<unsigned char> ViewWorld::frame_file(int width, int height,
                                                 const std::vector<unsigned char>& pixels,
                                                 int shift_x, int shift_y) {
    ArtFrameLayout frame;
    frame.width = static_cast<int16_t>(width);
    frame.height = static_cast<int16_t>(height);
    frame.pixels = pixels;
    ArtFileLayout layout;
    layout.shift_x.fill(static_cast<int16_t>(shift_x));
    layout.shift_y.fill(static_cast<int16_t>(shift_y));
    layout.directions = {{frame}};
    return art_write_frame_file(layout);
}

std::vector<unsigned char> ViewWorld::solid_frame(int width, int height, uint8_t colour) {
    return frame_file(width, height, std::vector<unsigned char>(static_cast<size_t>(width * height), colour));
}

std::vector<unsigned char> ViewWorld::floor_frame(uint8_t colour) {
    return art_write_frame_file([&] {
        ArtFileLayout layout;
        layout.directions = {{art_make_frame(80, 36, [&](int x, int y) {
            // The centre (40, 18) gives 1440 and the side corner (0, 18) exactly 0, so both are
            // coloured; the frame's corner (0, 0) gives -1440 and stays 0, the transparent colour.
            return 36 * 40 - std::abs(x - 40) * 36 - std::abs(y - 18) * 80 >= 0 ? colour : 0;
        })}};
        return layout;
    }());
}

std::vector<unsigned char> ViewWorld::mask_frame() {
    ArtFileLayout layout;
    layout.directions = {{art_make_frame(40, 60, [](int x, int y) {
        const int dx = std::abs(x - 20);
        const int dy = std::abs(y - 30);
        if (dx >= 20 || dy >= 30) return 0;
        // The larger of the two scaled distances counts, so equal values form nested rectangles.
        // At dx 10 and dy 0 the edge is 64 and the mask 64; at dx 19 it is 121 and the mask 7.
        const int edge = std::max(dx * 128 / 20, dy * 128 / 30);
        return 128 - edge;
    })}};
    return art_write_frame_file(layout);
}

ArtFiles ViewWorld::default_files() {
    ArtFiles files = {
        {"art\\items\\items.lst", text("reserved.frm\r\n")},
        {"art\\critters\\critters.lst", text("hmwarr,0,1\r\n")},
        {"art\\scenery\\scenery.lst", text("reserved.frm\r\nscen.frm\r\n")},
        {"art\\walls\\walls.lst", text("reserved.frm\r\nwall.frm\r\n")},
        {"art\\tiles\\tiles.lst", text("reserved.frm\r\nempty.frm\r\nfloor.frm\r\nroof.frm\r\n")},
        {"art\\misc\\misc.lst", text("reserved.frm\r\n")},
        {"art\\intrface\\intrface.lst", text("reserved.frm\r\npanel01.frm\r\nmask.frm\r\n")},
        {"art\\inven\\inven.lst", text("reserved.frm\r\n")},
        {"art\\heads\\heads.lst", text("reserved,0,0,0\r\n")},
        {"art\\backgrnd\\backgrnd.lst", text("reserved.frm\r\n")},
        {"art\\skilldex\\skilldex.lst", text("reserved.frm\r\n")},
        {"art\\tiles\\floor.frm", floor_frame()},
        {"art\\tiles\\roof.frm", floor_frame()},
        {"art\\walls\\wall.frm", solid_frame(32, 48, kProbe)},
        {"art\\scenery\\scen.frm", solid_frame(20, 30, kProbe)},
        {"art\\critters\\hmwarraa.frm", art_sample_critter()},
        {"art\\intrface\\panel01.frm", solid_frame(16, 8, 0x48)},
        {"art\\intrface\\mask.frm", mask_frame()},
    };
    return files;
}

ViewWorld::ViewWorld(const ArtFiles& extra) {
    // Must come before the probe tables are loaded, or the destructor would put those back instead
    // of the earlier ones.
    saved_tables_ = current_tables();
    for (const auto& [path, bytes] : default_files()) folder_.write(native(path), bytes);
    for (const auto& [path, bytes] : proto_sample_files()) folder_.write(native(path), bytes);
    folder_.write_text(native("text\\english\\game\\proto.msg"),
                       message_file_text({{1, "", "item"}, {10, "", "Unknown"}}));
    for (const auto& [path, bytes] : rules_message_files()) folder_.write(native(path), bytes);
    folder_.write_text(native("text\\english\\game\\scrname.msg"), message_file_text({{101, "", "Tova"}}));
    folder_.write_text(native("data\\party.txt"), "[Party Member 0]\r\nparty_member_pid=16777216\r\n");
    // Written last, so a test's file replaces a default one with the same path.
    for (const auto& [path, bytes] : extra) folder_.write(native(path), bytes);
    blits().clear();

    if (!load_probe_tables()) return;
    if (!config_init(&game_config)) return;
    config_ = true;
    config_set_string(&game_config, "system", "language", "english");
    config_set_string(&game_config, "system", "master_patches", "data");
    // db_init gets the relative name "data", which is found only once the temporary folder is the
    // current one.
    cwd_ = std::make_unique<ScopedCwd>(folder_.path());
    if (db_init("data", nullptr, nullptr, 0) != 0) return;
    db_ = true;
    if (art_init() != 0) return;
    art_ = true;
    // Set before the rule modules start, so that the destructor also closes them when
    // partyMember_init or proto_init fails.
    rules_ = true;
    skill_init();
    stat_init();
    if (partyMember_init() != 0) return;
    perk_init();
    trait_init();
    critter_init();
    if (proto_init() != 0) return;
    protos_ = true;
    // The grid works directly on these three vectors, one for each elevation, and each holds the
    // 10000 squares of a 100 by 100 map. They have to outlive its use of them.
    int32_t* squares[3] = {squares_[0].data(), squares_[1].data(), squares_[2].data()};
    tile_scroll_limit_off();
    tile_scroll_blocking_off();
    if (tile_init(squares, 100, 100, 200, 200, buffer_.data(), kWidth, kHeight, kWidth, record_blit) != 0) {
        return;
    }
    if (obj_init(buffer_.data(), kWidth, kHeight, kWidth) != 0) return;
    objects_ = true;
    // Tile 20100 is 100 * 200 + 100, the middle of the 200 by 200 grid.
    tile_set_center(20100, kTileCenterIgnoreLimits);
    light_ambient_set(kLightFull, false);
    // A game that ran before leaves the map's redrawing off.
    tile_redraw_on();
    ok_ = true;
}

ViewWorld::~ViewWorld() {
    // The systems close in roughly the reverse order of their start: objects first, while the
    // prototypes, rules and art they were made with are still there.
    if (objects_) obj_exit();
    // Objects made from scripted prototypes left script records behind.
    if (objects_) {
        scr_free_all();
        // Record numbering starts from 0 again for each script type, so the next test does not
        // depend on how many scripts this one made.
        for (int type = 0; type < kScriptTypeCount; ++type) scr_type_list(type)->next_index = 0;
    }
    if (protos_) proto_exit();
    if (rules_) {
        // The AI's copy of the combatants names this world's critters.
        ai_clear_combatants();
        critter_exit();
        trait_exit();
        perk_exit();
        partyMember_exit();
        stat_exit();
        skill_exit();
        stat_reset();
    }
    if (art_) art_exit();
    if (db_) db_exit();
    // Leaves the temporary folder before folder_ is destroyed and removes it, and only after
    // db_exit, since the files were opened by relative paths.
    cwd_.reset();
    if (config_) config_exit(&game_config);
    // The grid forgets this fixture's buffer and squares.
    tile_init(nullptr, 100, 100, 200, 200, nullptr, kWidth, kHeight, kWidth, nullptr);
    light_ambient_set(kLightFull, false);
    tile_scroll_limit_on();
    tile_scroll_blocking_on();
    tile_redraw_on();
    // A test may have hidden some types of art; the next one expects to see them all.
    for (int type = 0; type < kArtTypeCount; ++type) art_set_type_shown(type, true);
    color_read_table_bytes(saved_tables_.data(), saved_tables_.size());
    blits().clear();
}
