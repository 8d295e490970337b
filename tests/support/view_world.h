// A map view for drawing tests: a temporary data folder with art lists and
// frames of our own (each test may replace any file), the sample prototypes,
// colour tables whose intensity row of the probe colour is the identity (a
// probe pixel drawn at light L shows L >> 9), the grid over a 640 x 380
// buffer and the object system started. Everything is put back when the
// fixture goes, the colour tables included.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/video/rect.h"
#include "support/temp_folder.h"

using ArtFiles = std::vector<std::pair<std::string, std::vector<unsigned char>>>;

struct Object;

class ViewWorld {
  public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 380;
    // intensity[kProbe][level] == level.
    static constexpr uint8_t kProbe = 1;
    // Art list lines.
    static constexpr int kFloorIndex = 2;
    static constexpr int kRoofIndex = 3;
    static constexpr int kWallIndex = 1;
    static constexpr int kSceneryIndex = 1;
    static constexpr int kMaskIndex = 2;
    // The empty square: floor 1 and roof 1.
    static constexpr int32_t kEmptySquare = (1 << 16) | 1;

    // extra replaces or adds files (paths below the data folder, with '\').
    explicit ViewWorld(const ArtFiles& extra = {});
    ~ViewWorld();
    ViewWorld(const ViewWorld&) = delete;
    ViewWorld& operator=(const ViewWorld&) = delete;

    bool ok() const { return ok_; }
    uint8_t* buffer() { return buffer_.data(); }
    uint8_t pixel(int x, int y) const { return buffer_[static_cast<size_t>(y) * kWidth + x]; }
    int32_t* squares(int elevation) { return squares_[elevation].data(); }
    // Moves an object of the map into a tile's list (or off the grid for
    // -1) at the place the list order gives, without any other effect.
    static void put(Object* obj, int tile, int elevation = 0);

    // Rectangles handed to the blit procedure.
    static std::vector<Rect>& blits();

    // Our default art, also for tests that change one file.
    static ArtFiles default_files();
    static std::vector<unsigned char> frame_file(int width, int height,
                                                 const std::vector<unsigned char>& pixels,
                                                 int shift_x = 0, int shift_y = 0);
    // A one-colour frame file.
    static std::vector<unsigned char> solid_frame(int width, int height, uint8_t colour);
    // The floor: an 80 x 36 rhombus of the probe colour.
    static std::vector<unsigned char> floor_frame(uint8_t colour = kProbe);
    // The see-through mask: 40 x 60, value 128 in its middle falling off to 0.
    static std::vector<unsigned char> mask_frame();

  private:
    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<std::vector<int32_t>> squares_ =
        std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(10000, kEmptySquare));
    std::vector<uint8_t> saved_tables_;
    bool ok_ = false;
    bool config_ = false;
    bool db_ = false;
    bool art_ = false;
    bool protos_ = false;
    bool rules_ = false;
    bool objects_ = false;
};
