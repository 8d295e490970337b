/*
 * Draws a talking head, a plain oversized head and a backdrop from formulas, and registers the
 * resulting art files in master.dat together. A Face describes one pose; the fidget, transition
 * and lip builders vary its fields from frame to frame and have draw_face render each pose.
 * file_of then packs the frames into a file with a single direction. The file names join a head
 * name from the head list with letters for mood and kind, so lists, frame counts and names have to
 * be changed together.
 */
#include "writers/head_sample.h"

#include <cstdlib>

#include "writers/art_writer.h"
#include "writers/dat_writer.h"

namespace {

// Maps components of 0 to 5 to an index from 0 to 215: cube(4, 3, 2) is 144 + 18 + 2 = 164. A
// component above 5 would spill into the next one.
constexpr uint8_t cube(int r, int g, int b) { return static_cast<uint8_t>(36 * r + 6 * g + b); }

constexpr int kWidth = 180;
constexpr int kHeight = 190;
constexpr uint8_t kOutline = 1;

// The values serve as row numbers in kFidgetFrames, so their order matters.
enum Mood { kGood, kNeutral, kBad };

struct Face {
    Mood mood = kNeutral;
    int mouth = 0;      // mouth shape 0-8
    int look = 0;       // pupils left (-) or right (+)
    bool blink = false;
    int nod = 0;        // face drawn lower by this many pixels
    int brow = 0;       // extra brow slant
};

// Mouth shapes: width and height of the opening.
constexpr int kMouths[9][2] = {{40, 2}, {36, 6}, {30, 10}, {24, 14}, {20, 18},
                               {44, 8}, {16, 12}, {28, 4},  {34, 16}};

// The ellipse equation multiplied out, which avoids division; points on the edge count as inside.
// With radii 10 and 6, a point 10 to the side gives 3600 <= 3600.
bool inside_ellipse(int x, int y, int cx, int cy, int rx, int ry) {
    const long dx = x - cx;
    const long dy = y - cy;
    return dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry;
}

uint8_t skin(Mood mood) {
    if (mood == kGood) return cube(5, 4, 3);
    if (mood == kBad) return cube(4, 2, 2);
    return cube(4, 3, 2);
}

// An old ferryman: grey hair and beard, bushy brows, a mouth that takes the
// nine lip shapes; the mood shows in the skin, the brows and the mouth's curve.
ArtFrameLayout draw_face(const Face& face) {
    // Called per pixel, and the first test that matches decides the colour, so the order of the
    // tests is the layering from front to back.
    return art_make_frame(kWidth, kHeight, [&](int x, int y) -> int {
        // Shifting the sampled row moves the picture down: with nod 4, output row 50 shows row 46
        // of the drawing.
        y -= face.nod;
        const int cx = 90;
        const int cy = 100;
        // Tested before the head because the two overlap from row 170 to 182; the other way round,
        // the chin's outline would cut across the neck.
        if (y >= 170 && y < kHeight && x >= 70 && x < 110) return skin(face.mood);  // neck
        if (!inside_ellipse(x, y, cx, cy, 62, 82)) return 0;
        // The gap between the two ellipses leaves an outline 3 pixels wide.
        if (!inside_ellipse(x, y, cx, cy, 59, 79)) return kOutline;
        if (y < 48) return cube(3, 3, 3) + ((x / 3 + y / 2) % 2);  // hair
        // Eyes.
        for (int side : {-1, 1}) {
            const int ex = cx + side * 25;
            const int ey = 86;
            if (face.blink) {
                if (std::abs(y - ey) <= 1 && std::abs(x - ex) <= 10) return kOutline;
            } else if (inside_ellipse(x, y, ex, ey, 10, 6)) {
                if (inside_ellipse(x, y, ex + face.look, ey, 3, 3)) return cube(0, 0, 1);
                return cube(5, 5, 5);
            }
            // Brows: the bad mood draws them down towards the nose, the good
            // one up.
            const int slant = (face.mood == kBad ? 4 : face.mood == kGood ? -3 : 0) + face.brow;
            const int by = 72 + (side * (x - ex) * slant) / 12;
            if (std::abs(x - ex) <= 12 && y >= by - 2 && y <= by + 1) return cube(2, 2, 2);
        }
        // Nose.
        if (x >= 86 && x <= 94 && y >= 92 && y <= 116) return skin(face.mood) - 36;
        // Beard around the mouth.
        const int mw = kMouths[face.mouth][0] / 2;
        // Half sizes around the centre: shape 0, 40 by 2, gives mw 20 and mh 2, an opening 41 wide
        // and 5 high.
        const int mh = kMouths[face.mouth][1] / 2 + 1;
        // Shifts the mouth by a parabola: 20 pixels from the centre, 400 / 60 gives 6 rows, up for
        // the good mood and down for the bad.
        const int curve = face.mood == kGood ? -((x - cx) * (x - cx)) / 60 : face.mood == kBad ? ((x - cx) * (x - cx)) / 60 : 0;
        // Has to precede the beard test, which would otherwise cover the mouth.
        if (std::abs(x - cx) <= mw && std::abs(y - 138 - curve) <= mh) return cube(2, 0, 0);
        if (y > 124) return cube(4, 4, 4) - ((x + y) % 3 == 0 ? 1 : 0);  // beard
        return skin(face.mood);
    });
}

std::vector<unsigned char> file_of(const std::vector<ArtFrameLayout>& frames, int fps) {
    ArtFileLayout layout;
    layout.fps = static_cast<int16_t>(fps);
    layout.directions = {frames};
    const std::vector<uint8_t> bytes = art_write_frame_file(layout);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

Mood mood_of(int index) { return index == 0 ? kGood : index == 1 ? kNeutral : kBad; }

// Frames per mood (row) and fidget number less one (column); 0 means that the mood has no such
// fidget, and no file is made for it.
constexpr int kFidgetFrames[3][3] = {{4, 0, 0}, {3, 5, 0}, {3, 4, 6}};

std::vector<ArtFrameLayout> fidget(Mood mood, int number) {
    std::vector<ArtFrameLayout> frames;
    const int count = kFidgetFrames[mood][number - 1];
    for (int k = 0; k < count; ++k) {
        Face face;
        face.mood = mood;
        // The eyes close in the middle frame alone, k = 2 of 4.
        if (number == 1) face.blink = k == count / 2;                     // a blink
        if (number == 2) face.look = (k % 2 == 0 ? -4 : 4);              // a glance aside
        // Six frames give offsets 0, 2, 4, 6, 4, 2, so the head sinks and rises evenly and can
        // repeat without a jump.
        if (number == 3) face.nod = k < count / 2 ? k * 2 : (count - k) * 2;  // a grumbling nod
        if (number == 3) face.brow = k % 2;
        frames.push_back(draw_face(face));
    }
    return frames;
}

std::vector<ArtFrameLayout> transition(Mood from, Mood to) {
    std::vector<ArtFrameLayout> frames;
    for (int k = 0; k < kHeadSampleTransitionFrames; ++k) {
        Face face;
        // The new mood starts in frame 1, where the eyes are closed and the mouth is open, so the
        // blink covers the switch.
        face.mood = k == 0 ? from : to;
        face.mouth = k == 1 ? 2 : 0;
        face.blink = k == 1;
        frames.push_back(draw_face(face));
    }
    return frames;
}

std::vector<ArtFrameLayout> lips(Mood mood) {
    std::vector<ArtFrameLayout> frames;
    // The frame number equals the mouth shape. kMouths has nine rows and is indexed unchecked, so
    // the frame count mustn't exceed nine.
    for (int shape = 0; shape < kHeadSampleLipFrames; ++shape) {
        Face face;
        face.mood = mood;
        face.mouth = shape;
        frames.push_back(draw_face(face));
    }
    return frames;
}

// The river bank behind the ferryman: sky, the far shore, water and reeds.
std::vector<unsigned char> background() {
    ArtFrameLayout frame = art_make_frame(388, 200, [](int x, int y) -> int {
        if (y < 90) return cube(1 + y / 45, 2 + y / 45, 5);
        if (y < 110) return cube(1, 2 + (x / 20) % 2, 1);
        if (y < 160) return cube(0, 1 + ((x + y) / 7) % 2, 3);
        if ((x % 9) < 2 && y > 150) return cube(2, 3, 0);
        return cube(2, 2, 1);
    });
    return file_of({frame}, 10);
}

std::vector<unsigned char> big_frame() {
    ArtFrameLayout frame = art_make_frame(kHeadSampleBigWidth, kHeadSampleBigHeight, [](int x, int y) -> int {
        if (x < 3 || y < 3 || x >= kHeadSampleBigWidth - 3 || y >= kHeadSampleBigHeight - 3) return kOutline;
        return cube(5, 0, 5);
    });
    return file_of({frame}, 10);
}

}  // namespace

// Takes the fidget number from 1, and answers 0 for arguments out of range as well as for a fidget
// that doesn't exist.
int head_sample_fidget_frames(int mood_index, int number) {
    if (mood_index < 0 || mood_index > 2 || number < 1 || number > 3) return 0;
    return kFidgetFrames[mood_index][number - 1];
}

std::string head_sample_list() {
    // The numbers after tovar match the non-zero entries in the rows of kFidgetFrames: one good,
    // two neutral and three bad fidgets.
    return "reserved,0,0,0\r\ntovar,1,2,3\r\nbighead,1,1,1\r\n";
}

std::string head_sample_background_list() {
    // The backdrop is the third line, index 2 from zero, and its name must match the file added in
    // head_sample_files.
    return "reserved.frm\r\nreserved.frm\r\nbackyard.frm\r\n";
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> head_sample_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    const char moods[3] = {'g', 'n', 'b'};
    for (int m = 0; m < 3; ++m) {
        for (int number = 1; number <= 3; ++number) {
            if (kFidgetFrames[m][number - 1] == 0) continue;
            files.emplace_back(std::string("art\\heads\\tovar") + moods[m] + "f" + std::to_string(number) + ".frm",
                               file_of(fidget(mood_of(m), number), 8));
        }
        files.emplace_back(std::string("art\\heads\\tovar") + moods[m] + "p.frm", file_of(lips(mood_of(m)), 10));
    }
    // Transitions 0-8 by file letters: good to good "gv", good to neutral
    // "gn", neutral to good "ng", neutral to bad "nb", bad to neutral "bn",
    // bad to bad "bv".
    const struct {
        const char* letters;
        Mood from;
        Mood to;
    } kTransitions[] = {{"gv", kGood, kGood},       {"gn", kGood, kNeutral}, {"ng", kNeutral, kGood},
                        {"nb", kNeutral, kBad},     {"bn", kBad, kNeutral},  {"bv", kBad, kBad}};
    for (const auto& t : kTransitions) {
        files.emplace_back(std::string("art\\heads\\tovar") + t.letters + ".frm", file_of(transition(t.from, t.to), 10));
    }
    files.emplace_back("art\\heads\\bigheadnf1.frm", big_frame());
    files.emplace_back("art\\heads\\bigheadnp.frm", file_of(lips(kNeutral), 10));
    files.emplace_back("art\\backgrnd\\backyard.frm", background());
    return files;
}

// Initialising this constant performs the registrations as a side effect during static
// initialisation; the value itself isn't used.
static const bool head_sample_registered = [] {
    for (const auto& [name, bytes] : head_sample_files()) {
        // The callback outlives the list being looped over, so it captures its own copy of the
        // bytes. A named copy is needed because lambdas can't capture structured bindings before
        // C++20.
        const std::vector<unsigned char> data = bytes;
        sample_archive_register("master.dat", name, true, [data] { return data; });
    }
    return true;
}();
