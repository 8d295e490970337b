#include "writers/art_sample.h"

#include <cmath>
#include <cstdlib>

#include "writers/adventure_art.h"
#include "writers/art_writer.h"
#include "writers/dat_writer.h"
#include "writers/editor_sample.h"
#include "writers/interface_art.h"

namespace {

constexpr int kOutline = 1;

std::vector<unsigned char> text_bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The lists: tiles line 1 is the empty floor, line 2 our floor.
const char* const kLists[][2] = {
    {"items", "reserved.frm\r\nchest01.frm\r\n"},
    {"critters", "hmwarr,0,1\r\nnmcalm,1,0\r\n"},
    {"scenery", "reserved.frm\r\ndoor01.frm\r\n"},
    {"walls", "reserved.frm\r\nwall01.frm\r\n"},
    {"tiles", "reserved.frm\r\ngrid000.frm\r\nfloor01.frm\r\n"},
    {"misc", "reserved.frm\r\nbullet.frm\r\nempburst.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nexplode.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nreserved.frm\r\nfireball.frm\r\nreserved.frm\r\nplasmaex.frm\r\n"},
    {"inven", "reserved.frm\r\n"},
    // The sample heads and backgrounds (head_sample.h).
    {"heads", "reserved,0,0,0\r\ntovar,1,2,3\r\nbighead,1,1,1\r\n"},
    {"backgrnd", "reserved.frm\r\nreserved.frm\r\nbackyard.frm\r\n"},
};

ArtFileLayout single_frame(const ArtFrameLayout& frame) {
    ArtFileLayout layout;
    layout.directions = {{frame}};
    return layout;
}

}  // namespace

// A floor square's art box is 80 x 36: a flagstone with a dark rim, in the
// shape the squares tile the floor with (one square on is 48 pixels right
// and 12 up, one row on 32 right and 24 down): corners at 0,12, 48,0, 80,24
// and 32,36. A pixel belongs to the square its centre lies in, so the
// squares of a floor meet without a gap or an overlap.
std::vector<unsigned char> art_sample_floor() {
    return art_write_frame_file(single_frame(art_make_frame(80, 36, [](int x, int y) {
        // The centre in half pixels from the left corner, in both edge
        // directions (3072 across the square).
        const int cx = 2 * x + 1;
        const int cy = 2 * y + 1 - 24;
        const int along = 24 * cx - 32 * cy;
        const int down = 12 * cx + 48 * cy;
        if (along < 0 || along >= 3072 || down < 0 || down >= 3072) return 0;
        constexpr int kRim = 110;
        if (along < kRim || along >= 3072 - kRim || down < kRim || down >= 3072 - kRim) return kOutline;
        return 0x50 + ((x / 10 + y / 6) % 4);
    })));
}

// A wall block: 40 x 60, lighter on its top face.
std::vector<unsigned char> art_sample_wall() {
    ArtFrameLayout frame = art_make_frame(40, 60, [](int x, int y) {
        if (x == 0 || x == 39 || y == 59) return kOutline;
        if (y < 12) return 0x30;
        return 0x38 + (y / 8) % 2;
    });
    frame.y = 0;
    return art_write_frame_file(single_frame(frame));
}

// A figure 20 x 40 standing in each of the six directions: the direction
// shows as a mark on the head toward that side of the screen.
std::vector<unsigned char> art_sample_critter() {
    const int steps[6][2] = {{16, -12}, {32, 0}, {16, 12}, {-16, 12}, {-32, 0}, {-16, -12}};
    ArtFileLayout layout;
    layout.fps = 10;
    layout.action_frame = 1;
    for (int d = 0; d < 6; ++d) {
        std::vector<ArtFrameLayout> frames;
        for (int n = 0; n < 2; ++n) {
            const double length = std::hypot(steps[d][0], steps[d][1]);
            const int mark_x = 10 + static_cast<int>(std::lround(4 * steps[d][0] / length));
            const int mark_y = 7 + static_cast<int>(std::lround(4 * steps[d][1] / length));
            ArtFrameLayout frame = art_make_frame(20, 40, [&](int x, int y) {
                const int dx = x - 10, dy = y - 7;
                if (std::abs(x - mark_x) <= 1 && std::abs(y - mark_y) <= 1) return 0x20;
                if (dx * dx + dy * dy <= 36) return 0x60;                // head
                if (y >= 14 && y < 30 && x >= 4 && x < 16) return 0x70;  // body
                if (y >= 30 && (x == 6 + n || x == 7 + n || x == 12 - n || x == 13 - n)) {
                    return 0x78;  // legs, shifting between the frames
                }
                return 0;
            });
            frame.x = static_cast<int16_t>(n);
            frames.push_back(frame);
        }
        layout.directions.push_back(frames);
    }
    return art_write_frame_file(layout);
}

// An animation of the sample figure: frames of a 20 x 40 body in one colour
// per direction. A moving animation shifts each frame by a quarter of a hex
// step in its direction, so four frames cross into the next hex.
std::vector<unsigned char> art_sample_critter_anim(int frames, bool moving, int fps, int colour, int action_frame) {
    const int steps[6][2] = {{16, -12}, {32, 0}, {16, 12}, {-16, 12}, {-32, 0}, {-16, -12}};
    ArtFileLayout layout;
    layout.fps = static_cast<int16_t>(fps);
    layout.action_frame = static_cast<int16_t>(action_frame);
    for (int d = 0; d < 6; ++d) {
        std::vector<ArtFrameLayout> list;
        for (int n = 0; n < frames; ++n) {
            ArtFrameLayout frame = art_make_frame(20, 40, [&](int x, int y) {
                if (x == 0 || x == 19 || y == 39) return kOutline;
                return colour + (y / 10 + n) % 4;
            });
            if (moving) {
                frame.x = static_cast<int16_t>(steps[d][0] / 4);
                frame.y = static_cast<int16_t>(steps[d][1] / 4);
            }
            list.push_back(frame);
        }
        layout.directions.push_back(list);
    }
    return art_write_frame_file(layout);
}

// A blast: frames of a growing ball in one colour family, the action frame
// in the middle.
std::vector<unsigned char> art_sample_blast(int colour) {
    ArtFileLayout layout;
    layout.fps = 10;
    layout.action_frame = 2;
    std::vector<ArtFrameLayout> frames;
    for (int n = 0; n < 4; ++n) {
        const int r = 6 + n * 5;
        ArtFrameLayout frame = art_make_frame(2 * r + 1, 2 * r + 1, [&](int x, int y) {
            const int dx = x - r, dy = y - r;
            const int d2 = dx * dx + dy * dy;
            if (d2 > r * r) return 0;
            return colour + (d2 * 4 / (r * r + 1)) % 4;
        });
        frames.push_back(frame);
    }
    layout.directions.push_back(frames);
    return art_write_frame_file(layout);
}

// A bullet: a short streak 6 x 2.
std::vector<unsigned char> art_sample_bullet() {
    return art_write_frame_file(single_frame(art_make_frame(6, 2, [](int x, int) { return x < 2 ? 0x20 : 0x10; })));
}

// The called-shot picture of a critter: a 170 x 225 front view with the
// head, arms, body and legs in their own shades.
std::vector<unsigned char> art_sample_critter_portrait() {
    return art_write_frame_file(single_frame(art_make_frame(170, 225, [](int x, int y) {
        const int dx = x - 85;
        if (y < 50) return (dx * dx + (y - 28) * (y - 28) <= 22 * 22) ? 0x60 : 0;  // head
        if (y < 140 && std::abs(dx) <= 30) return 0x70;                              // body
        if (y < 130 && std::abs(dx) > 34 && std::abs(dx) <= 46) return 0x68;        // arms
        if (y >= 140 && (std::abs(dx - 14) <= 9 || std::abs(dx + 14) <= 9)) return 0x78;  // legs
        return 0;
    })));
}

// A door in a 40 x 60 frame: four frames, the wooden leaf swinging away
// from shut (frame 0) to open (frame 3).
std::vector<unsigned char> art_sample_door() {
    ArtFileLayout layout;
    layout.fps = 10;
    std::vector<ArtFrameLayout> frames;
    for (int n = 0; n < 4; ++n) {
        const int leaf = 36 - n * 11;  // width of the leaf still across the doorway
        ArtFrameLayout frame = art_make_frame(40, 60, [&](int x, int y) {
            if (x < 2 || x >= 38 || y < 2) return 0x30;  // the frame
            if (x - 2 < leaf) return (x - 2 == leaf - 1 || y == 59) ? kOutline : 0x90 + (x / 6) % 2;
            return 0;
        });
        frame.y = 0;
        frames.push_back(frame);
    }
    layout.directions.push_back(frames);
    return art_write_frame_file(layout);
}

// A chest 30 x 20 in three frames: shut, lid half up, open.
std::vector<unsigned char> art_sample_chest() {
    ArtFileLayout layout;
    layout.fps = 10;
    std::vector<ArtFrameLayout> frames;
    for (int n = 0; n < 3; ++n) {
        ArtFrameLayout frame = art_make_frame(30, 20, [&](int x, int y) {
            if (x == 0 || x == 29 || y == 19) return kOutline;
            if (y < 6 - n * 3) return 0;
            if (y < 8 - n * 2) return 0x98;  // the lid
            return n > 0 && y < 10 && x > 3 && x < 26 ? 0x20 : 0x94;
        });
        frames.push_back(frame);
    }
    layout.directions.push_back(frames);
    return art_write_frame_file(layout);
}

// A 100 x 60 interface panel with a bevelled border.
std::vector<unsigned char> art_sample_interface() {
    return art_write_frame_file(single_frame(art_make_frame(100, 60, [](int x, int y) {
        if (x < 2 || y < 2) return 0x10;
        if (x >= 98 || y >= 58) return 0x08;
        return 0x48 + (y / 4) % 2;
    })));
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> art_sample_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const auto& list : kLists) {
        std::string lines = list[1];
        // The things of the sample adventure follow the lines above.
        const std::string type = list[0];
        if (type == "items") lines += adventure_art_item_lines();
        if (type == "inven") lines += adventure_art_inventory_lines();
        if (type == "scenery") lines += adventure_art_scenery_lines();
        if (type == "misc") lines += adventure_art_misc_lines();
        files.emplace_back("art\\" + type + "\\" + type + ".lst", text_bytes(lines));
    }
    files.emplace_back("art\\tiles\\floor01.frm", art_sample_floor());
    files.emplace_back("art\\tiles\\grid000.frm", art_sample_floor());
    files.emplace_back("art\\walls\\wall01.frm", art_sample_wall());
    files.emplace_back("art\\scenery\\door01.frm", art_sample_door());
    files.emplace_back("art\\items\\chest01.frm", art_sample_chest());
    files.emplace_back("art\\critters\\hmwarraa.frm", art_sample_critter());
    // Walking, running, getting up (front and back), drawing weapon 1 (and
    // putting it away) and standing with it; the second critter walks but has no run.
    files.emplace_back("art\\critters\\hmwarrab.frm", art_sample_critter_anim(8, true, 10, 0x40));
    files.emplace_back("art\\critters\\hmwarrat.frm", art_sample_critter_anim(8, true, 20, 0x44));
    files.emplace_back("art\\critters\\hmwarrch.frm", art_sample_critter_anim(4, false, 10, 0x48));
    files.emplace_back("art\\critters\\hmwarrcj.frm", art_sample_critter_anim(4, false, 10, 0x4C));
    files.emplace_back("art\\critters\\hmwarrdc.frm", art_sample_critter_anim(3, false, 10, 0x64));
    // Putting weapon 1 away again (before using a thing with it drawn).
    files.emplace_back("art\\critters\\hmwarrdd.frm", art_sample_critter_anim(3, false, 10, 0x64));
    files.emplace_back("art\\critters\\hmwarrda.frm", art_sample_critter_anim(1, false, 10, 0x68));
    // Walking with weapon 1 in hand (the slug pistol out of combat).
    files.emplace_back("art\\critters\\hmwarrdb.frm", art_sample_critter_anim(8, true, 10, 0x40));
    // Fighting: dodge, hits, punch, kick, throw, bending down, using,
    // climbing, the falls and deaths, the dead poses, raising, lowering and
    // firing weapon 1 (single, burst, spray), and the called-shot picture.
    // The second critter lacks the kick, the forward fall and the burning.
    struct Anim {
        const char* letters;
        int frames;
        int colour;
        bool second;
    };
    static const Anim kFightAnims[] = {
        {"an", 4, 0x80, true},  {"de", 4, 0x80, true},  {"ao", 3, 0x84, true},  {"ap", 3, 0x84, true},
        {"aq", 4, 0x88, true},  {"ar", 4, 0x88, false}, {"as", 4, 0x8C, true},  {"dm", 4, 0x8C, true},
        {"ak", 4, 0x90, true},  {"al", 4, 0x90, true},  {"ae", 4, 0x94, true},  {"ba", 4, 0xA0, true},
        {"bb", 4, 0xA0, false}, {"bd", 4, 0xA4, true},  {"bf", 4, 0xA8, true},  {"bg", 4, 0xA8, true},
        {"bi", 4, 0xAC, true},  {"bj", 4, 0xAC, true},  {"bk", 4, 0xB0, true},  {"bl", 4, 0xB0, true},
        {"bm", 4, 0xB4, true},  {"bn", 4, 0xB4, false}, {"bo", 4, 0xB8, true},  {"bp", 4, 0xB8, true},
        {"ra", 1, 0xA0, true},  {"rb", 1, 0xA0, true},  {"dh", 3, 0x64, true},  {"di", 3, 0x64, true},
        {"dj", 4, 0x68, true},  {"dk", 4, 0x68, true},  {"dl", 4, 0x68, true},  {"bh", 4, 0xA4, true},
    };
    for (const Anim& anim : kFightAnims) {
        // The action frame halfway through.
        const std::vector<unsigned char> bytes =
            art_sample_critter_anim(anim.frames, false, 10, anim.colour, anim.frames / 2);
        files.emplace_back(std::string("art\\critters\\hmwarr") + anim.letters + ".frm", bytes);
        if (anim.second) files.emplace_back(std::string("art\\critters\\nmcalm") + anim.letters + ".frm", bytes);
    }
    files.emplace_back("art\\critters\\nmcalmch.frm", art_sample_critter_anim(4, false, 10, 0x48));
    files.emplace_back("art\\critters\\nmcalmcj.frm", art_sample_critter_anim(4, false, 10, 0x4C));
    files.emplace_back("art\\critters\\hmwarrna.frm", art_sample_critter_portrait());
    files.emplace_back("art\\critters\\nmcalmaa.frm", art_sample_critter());
    files.emplace_back("art\\critters\\nmcalmab.frm", art_sample_critter_anim(8, true, 10, 0x6C));
    files.emplace_back("art\\misc\\bullet.frm", art_sample_bullet());
    files.emplace_back("art\\misc\\explode.frm", art_sample_blast(0x90));
    files.emplace_back("art\\misc\\empburst.frm", art_sample_blast(0xC0));
    files.emplace_back("art\\misc\\fireball.frm", art_sample_blast(0x98));
    files.emplace_back("art\\misc\\plasmaex.frm", art_sample_blast(0xC8));
    for (auto& file : interface_art_files()) files.push_back(std::move(file));
    for (auto& file : editor_card_files()) files.push_back(std::move(file));
    for (auto& file : adventure_art_files()) files.push_back(std::move(file));
    return files;
}

// Critter art goes into the critter archive, the rest into the master archive.
static const bool art_sample_registered = [] {
    for (const auto& [name, bytes] : art_sample_files()) {
        const bool critter = name.rfind("art\\critters\\", 0) == 0;
        const std::vector<unsigned char> data = bytes;
        sample_archive_register(critter ? "critter.dat" : "master.dat", name, true,
                                [data] { return data; });
    }
    return true;
}();
