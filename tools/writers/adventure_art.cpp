#include "writers/adventure_art.h"

#include <cstdint>
#include <cstdlib>

#include "writers/art_writer.h"
#include "writers/font_writer.h"

namespace {

// Colours are indexes of the sample palette's 6 x 6 x 6 cube: 36 r + 6 g + b.
constexpr int cube(int r, int g, int b) { return 36 * r + 6 * g + b; }
constexpr int kOutline = 1;
constexpr int kGrey = 220;  // the grey ramp runs 216..228
constexpr int kLightGrey = 226;

// A shape drawn into a box of the given size: the colour of a pixel, 0 for
// none. Coordinates are scaled so that the box is 0..99 both ways. A plain
// function, so that the table of things below is filled in before any other
// file's start-up code reads it.
using Shape = int (*)(int x, int y);

struct Thing {
    const char* ground;     // file in art\items
    const char* inventory;  // file in art\inven
    const char* label;      // written under the inventory picture
    Shape shape;
};

bool inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

int pistol(int x, int y) {
    if (inside(x, y, 10, 25, 90, 50)) return y < 30 ? cube(2, 2, 2) : cube(1, 1, 1) + 1;  // barrel and slide
    if (inside(x, y, 15, 50, 40, 90)) return cube(2, 1, 0);                                 // grip
    if (inside(x, y, 42, 50, 55, 65)) return cube(1, 1, 1) + 1;                              // trigger guard
    return 0;
}

int rounds(int x, int y) {
    for (int n = 0; n < 4; ++n) {
        const int left = 8 + n * 23;
        if (inside(x, y, left, 15, left + 15, 35)) return cube(4, 2, 1);  // copper tip
        if (inside(x, y, left, 35, left + 15, 90)) return cube(5, 4, 0);  // brass case
    }
    return 0;
}

int tonic(int x, int y) {
    if (inside(x, y, 40, 5, 60, 15)) return cube(3, 2, 1);   // cork
    if (inside(x, y, 42, 15, 58, 35)) return cube(1, 4, 2);  // neck
    const int dx = x - 50, dy = y - 62;
    if (dx * dx + dy * dy <= 34 * 34) return dy < -18 ? cube(3, 5, 3) : cube(0, 4, 1);
    return 0;
}

int key(int x, int y) {
    const int dx = x - 25, dy = y - 50;
    const int d2 = dx * dx + dy * dy;
    if (d2 <= 22 * 22 && d2 >= 11 * 11) return cube(5, 4, 1);  // the ring
    if (inside(x, y, 45, 44, 95, 56)) return cube(5, 4, 1);     // the shaft
    if (inside(x, y, 75, 56, 82, 72) || inside(x, y, 87, 56, 94, 68)) return cube(5, 4, 1);
    return 0;
}

int coat(int x, int y) {
    if (y < 10 || y >= 95) return 0;
    const int half = 18 + (y - 10) / 4;
    if (std::abs(x - 50) > half) {
        // Sleeves down the sides.
        if (y < 70 && std::abs(x - 50) <= half + 12) return cube(2, 1, 0);
        return 0;
    }
    if (std::abs(x - 50) <= 1 && y > 20) return kOutline;  // the opening
    return cube(3, 2, 1);
}

int rifle(int x, int y) {
    if (inside(x, y, 5, 40, 95, 52)) return cube(1, 1, 1) + 1;  // barrel
    if (inside(x, y, 5, 52, 40, 75)) return cube(2, 1, 0);      // stock
    if (inside(x, y, 55, 52, 62, 70)) return cube(1, 1, 1) + 1; // magazine
    return 0;
}

int chest(int x, int y) {
    if (!inside(x, y, 5, 20, 95, 90)) return 0;
    if (y < 40) return cube(3, 2, 0);                         // lid
    if (inside(x, y, 45, 45, 55, 60)) return cube(5, 4, 1);   // clasp
    return (x / 15) % 2 ? cube(2, 1, 0) : cube(3, 1, 0);
}

int letter(int x, int y) {
    if (!inside(x, y, 5, 25, 95, 80)) return 0;
    const int dx = x - 50, dy = y - 50;
    if (dx * dx + dy * dy <= 9 * 9) return cube(4, 0, 0);          // the seal
    if (std::abs(std::abs(x - 50) - (y - 25) * 45 / 25) <= 1 && y <= 50) return cube(3, 3, 2);  // the flap
    return cube(5, 5, 4);
}

int marks(int x, int y) {
    const int centres[3][2] = {{30, 60}, {70, 60}, {50, 35}};
    for (const auto& c : centres) {
        const int dx = x - c[0], dy = y - c[1];
        const int d2 = dx * dx + dy * dy;
        if (d2 <= 20 * 20) return d2 >= 16 * 16 ? cube(3, 3, 3) : cube(4, 4, 4);
    }
    return 0;
}

int moss(int x, int y) {
    const int tufts[4][3] = {{30, 65, 22}, {62, 60, 26}, {45, 40, 18}, {75, 35, 14}};
    for (const auto& t : tufts) {
        const int dx = x - t[0], dy = y - t[1];
        if (dx * dx + dy * dy <= t[2] * t[2]) return (x / 6 + y / 6) % 2 ? cube(1, 3, 0) : cube(2, 4, 1);
    }
    return 0;
}

int lantern(int x, int y) {
    const int dx = x - 50, dy = y - 15;
    const int d2 = dx * dx + dy * dy;
    if (y < 20 && d2 <= 12 * 12 && d2 >= 8 * 8) return cube(2, 2, 2);  // the handle
    if (inside(x, y, 28, 20, 72, 30) || inside(x, y, 25, 85, 75, 95)) return cube(2, 2, 2);  // cap and foot
    if (inside(x, y, 30, 30, 70, 85)) {
        if (x < 34 || x >= 66) return cube(2, 2, 2);  // the frame
        return cube(5, 5, 2);                          // the light
    }
    return 0;
}

int charge(int x, int y) {
    for (int n = 0; n < 3; ++n) {
        const int left = 15 + n * 25;
        if (inside(x, y, left, 35, left + 20, 95)) return cube(4, 1, 0);  // the sticks
    }
    if (inside(x, y, 10, 55, 90, 62)) return cube(2, 2, 2);                // the band
    if (inside(x, y, 47, 5, 52, 35)) return cube(5, 5, 5);                 // the fuse
    return 0;
}

int sensor(int x, int y) {
    if (!inside(x, y, 15, 20, 85, 90)) return 0;
    const int dx = x - 50, dy = y - 50;
    if (dx * dx + dy * dy <= 22 * 22) return std::abs(dx) <= 1 && dy < 0 ? cube(5, 5, 5) : cube(0, 4, 0);
    if (inside(x, y, 25, 78, 75, 85)) return cube(4, 0, 0);  // the lamp
    return cube(2, 2, 3);
}

constexpr Thing kThings[] = {
    {nullptr, "ichest.frm", "CHEST", chest},
    {"pistol01.frm", "ipistol.frm", "PISTOL", pistol},
    {"rounds01.frm", "irounds.frm", "ROUNDS", rounds},
    {"tonic01.frm", "itonic.frm", "TONIC", tonic},
    {"key01.frm", "ikey.frm", "KEY", key},
    {"coat01.frm", "icoat.frm", "COAT", coat},
    {"rifle01.frm", "irifle.frm", "RIFLE", rifle},
    {"letter01.frm", "iletter.frm", "LETTER", letter},
    {"marks01.frm", "imarks.frm", "MARKS", marks},
    {"moss01.frm", "imoss.frm", "MOSS", moss},
    {"lantrn01.frm", "ilantrn.frm", "LANTERN", lantern},
    {"charge01.frm", "icharge.frm", "CHARGE", charge},
    {"sensor01.frm", "isensor.frm", "SENSOR", sensor},
};

std::vector<unsigned char> single(const ArtFrameLayout& frame) {
    ArtFileLayout layout;
    layout.directions = {{frame}};
    return art_write_frame_file(layout);
}

// The shape scaled into width x height, with an outline where it meets the
// background.
ArtFrameLayout draw_shape(const Shape& shape, int width, int height) {
    const auto at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return shape(x * 100 / width, y * 100 / height);
    };
    return art_make_frame(width, height, [&](int x, int y) {
        const int colour = at(x, y);
        if (colour != 0) return colour;
        if (at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1)) return kOutline;
        return 0;
    });
}

// The text in the pixel font, centred on row top of the frame.
void write_label(ArtFrameLayout& frame, const std::string& text, int top, int ink) {
    static const PixelFont font = sample_pixel_font();
    int width = 0;
    for (unsigned char c : text) width += font.glyphs[c].width + 1;
    int x = (frame.width - width) / 2;
    for (unsigned char c : text) {
        const PixelGlyph& glyph = font.glyphs[c];
        for (int gy = 0; gy < kPixelFontHeight; ++gy) {
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + gx, py = top + gy;
                if (glyph.ink(gx, gy) && px >= 0 && px < frame.width && py >= 0 && py < frame.height) {
                    frame.pixels[static_cast<size_t>(py) * frame.width + px] = static_cast<uint8_t>(ink);
                }
            }
        }
        x += glyph.width + 1;
    }
}

// An inventory picture: the shape above its name.
std::vector<unsigned char> inventory_picture(const Thing& thing) {
    constexpr int kWidth = 56, kHeight = 40, kShapeHeight = 30;
    const ArtFrameLayout shape = draw_shape(thing.shape, kWidth, kShapeHeight);
    ArtFrameLayout frame = art_make_frame(kWidth, kHeight, [&](int x, int y) {
        return y < kShapeHeight ? shape.pixels[static_cast<size_t>(y) * kWidth + x] : 0;
    });
    write_label(frame, thing.label, kShapeHeight + 1, kLightGrey);
    return single(frame);
}

// A ladder 30 x 70: two rails and rungs.
std::vector<unsigned char> ladder() {
    return single(art_make_frame(30, 70, [](int x, int y) {
        if (x < 3 || x >= 27) return x == 0 || x == 29 ? kOutline : cube(3, 2, 0);
        if (y % 12 < 3) return cube(2, 1, 0);
        return 0;
    }));
}

// A street lamp 16 x 70: a post with a glowing head.
std::vector<unsigned char> lamp() {
    return single(art_make_frame(16, 70, [](int x, int y) {
        const int dx = x - 8, dy = y - 8;
        if (dx * dx + dy * dy <= 36) return dx * dx + dy * dy >= 25 ? kOutline : cube(5, 5, 2);
        if (y >= 14 && std::abs(x - 8) <= 1) return kGrey;
        if (y >= 64 && std::abs(x - 8) <= 5) return kGrey - 2;
        return 0;
    }));
}

// A hoist 36 x 80: a cage of wooden slats on a rope, filled so that a click
// anywhere on it finds it.
std::vector<unsigned char> hoist() {
    return single(art_make_frame(36, 80, [](int x, int y) {
        if (y < 16) return std::abs(x - 18) <= 1 ? kGrey : 0;  // the rope
        if (x == 0 || x == 35 || y == 16 || y == 79) return kOutline;
        if ((x - 1) % 7 < 2 || (y - 16) % 16 < 2) return cube(3, 2, 0);
        return cube(1, 1, 0);
    }));
}

// Stairs 40 x 50: five steps going up to the right.
std::vector<unsigned char> stairs() {
    return single(art_make_frame(40, 50, [](int x, int y) {
        const int step = x / 8;
        const int top = 40 - step * 8;
        if (y < top) return 0;
        if (y == top || x % 8 == 0) return kOutline;
        return y < top + 3 ? kLightGrey : kGrey;
    }));
}

// A fence post 10 x 40.
std::vector<unsigned char> post() {
    return single(art_make_frame(10, 40, [](int x, int y) {
        if (x == 0 || x == 9 || y == 0 || y == 39) return kOutline;
        return y < 4 ? cube(3, 2, 1) : cube(2, 1, 0);
    }));
}

// A waymark: a small stake with a pale flag, flat on the floor.
std::vector<unsigned char> waymark() {
    return single(art_make_frame(16, 24, [](int x, int y) {
        if (std::abs(x - 4) <= 1) return cube(2, 1, 0);
        if (x > 5 && y < 8 && x - 5 < 10 - y) return cube(5, 5, 3);
        return 0;
    }));
}

// Remains 24 x 12 in ten frames: heaps of bones of a few shapes, the later
// frames larger.
std::vector<unsigned char> remains() {
    ArtFileLayout layout;
    std::vector<ArtFrameLayout> frames;
    for (int n = 0; n < 10; ++n) {
        const int spread = 6 + n;
        frames.push_back(art_make_frame(24, 12, [&](int x, int y) {
            const int dx = x - 12, dy = (y - 6) * 2;
            if (dx * dx + dy * dy > spread * spread) return 0;
            return (x + y + n) % 3 == 0 ? kOutline : kLightGrey;
        }));
    }
    layout.directions = {frames};
    return art_write_frame_file(layout);
}

// An exit grid: a hex-sized rhombus of green stripes, flat on the floor.
std::vector<unsigned char> exit_grid() {
    return single(art_make_frame(32, 16, [](int x, int y) {
        const int inside = 16 * 8 - std::abs(x - 16) * 8 - std::abs(y - 8) * 16;
        if (inside < 0) return 0;
        return (x + y) % 4 < 2 ? cube(0, 5, 1) : 0;
    }));
}

}  // namespace

std::string adventure_art_item_lines() {
    std::string lines;
    for (const Thing& thing : kThings) {
        if (thing.ground != nullptr) lines += std::string(thing.ground) + "\r\n";
    }
    return lines;
}

std::string adventure_art_inventory_lines() {
    std::string lines;
    for (const Thing& thing : kThings) lines += std::string(thing.inventory) + "\r\n";
    return lines;
}

std::string adventure_art_scenery_lines() {
    return "ladder01.frm\r\nlamp01.frm\r\nhoist01.frm\r\nstairs01.frm\r\npost01.frm\r\n";
}

std::string adventure_art_misc_lines() {
    return "reserved.frm\r\nexitgrid.frm\r\nwaymark.frm\r\nremains.frm\r\n";
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> adventure_art_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const Thing& thing : kThings) {
        if (thing.ground != nullptr) {
            files.emplace_back(std::string("art\\items\\") + thing.ground,
                               single(draw_shape(thing.shape, 28, 20)));
        }
        files.emplace_back(std::string("art\\inven\\") + thing.inventory, inventory_picture(thing));
    }
    files.emplace_back("art\\scenery\\ladder01.frm", ladder());
    files.emplace_back("art\\scenery\\lamp01.frm", lamp());
    files.emplace_back("art\\scenery\\hoist01.frm", hoist());
    files.emplace_back("art\\scenery\\stairs01.frm", stairs());
    files.emplace_back("art\\scenery\\post01.frm", post());
    files.emplace_back("art\\misc\\exitgrid.frm", exit_grid());
    files.emplace_back("art\\misc\\waymark.frm", waymark());
    files.emplace_back("art\\misc\\remains.frm", remains());
    return files;
}
