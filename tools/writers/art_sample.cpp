#include "writers/art_sample.h"

#include <cmath>
#include <cstdlib>

#include "writers/art_writer.h"
#include "writers/dat_writer.h"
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
    {"misc", "reserved.frm\r\n"},
    {"inven", "reserved.frm\r\n"},
    {"heads", "reserved,0,0,0\r\n"},
    {"backgrnd", "reserved.frm\r\n"},
    {"skilldex", "reserved.frm\r\n"},
};

ArtFileLayout single_frame(const ArtFrameLayout& frame) {
    ArtFileLayout layout;
    layout.directions = {{frame}};
    return layout;
}

}  // namespace

// A floor square's art box is 80 x 36: a flagstone rhombus with a dark rim.
std::vector<unsigned char> art_sample_floor() {
    return art_write_frame_file(single_frame(art_make_frame(80, 36, [](int x, int y) {
        const int inside = 36 * 40 - std::abs(x - 40) * 36 - std::abs(y - 18) * 80;
        if (inside < 0) return 0;
        if (inside < 160) return kOutline;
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
std::vector<unsigned char> art_sample_critter_anim(int frames, bool moving, int fps, int colour) {
    const int steps[6][2] = {{16, -12}, {32, 0}, {16, 12}, {-16, 12}, {-32, 0}, {-16, -12}};
    ArtFileLayout layout;
    layout.fps = static_cast<int16_t>(fps);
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
        files.emplace_back(std::string("art\\") + list[0] + "\\" + list[0] + ".lst",
                           text_bytes(list[1]));
    }
    files.emplace_back("art\\tiles\\floor01.frm", art_sample_floor());
    files.emplace_back("art\\tiles\\grid000.frm", art_sample_floor());
    files.emplace_back("art\\walls\\wall01.frm", art_sample_wall());
    files.emplace_back("art\\scenery\\door01.frm", art_sample_door());
    files.emplace_back("art\\items\\chest01.frm", art_sample_chest());
    files.emplace_back("art\\critters\\hmwarraa.frm", art_sample_critter());
    // Walking, running, getting up (front and back), drawing weapon 1 and
    // standing with it; the second critter walks but has no run.
    files.emplace_back("art\\critters\\hmwarrab.frm", art_sample_critter_anim(8, true, 10, 0x40));
    files.emplace_back("art\\critters\\hmwarrat.frm", art_sample_critter_anim(8, true, 20, 0x44));
    files.emplace_back("art\\critters\\hmwarrch.frm", art_sample_critter_anim(4, false, 10, 0x48));
    files.emplace_back("art\\critters\\hmwarrcj.frm", art_sample_critter_anim(4, false, 10, 0x4C));
    files.emplace_back("art\\critters\\hmwarrdc.frm", art_sample_critter_anim(3, false, 10, 0x64));
    files.emplace_back("art\\critters\\hmwarrda.frm", art_sample_critter_anim(1, false, 10, 0x68));
    files.emplace_back("art\\critters\\nmcalmaa.frm", art_sample_critter());
    files.emplace_back("art\\critters\\nmcalmab.frm", art_sample_critter_anim(8, true, 10, 0x6C));
    for (auto& file : interface_art_files()) files.push_back(std::move(file));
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
