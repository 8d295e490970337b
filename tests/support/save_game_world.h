// For saved-game tests inside a sample-game run: two small maps of our own
// (SAVEA.MAP and SAVEB.MAP, no objects) written into the session's data, and
// a world that loads SAVEA.MAP, first starting the map view and the object
// system (and the player's script) when the game's start-up has not. What
// the world started is closed again when it goes, and the game mouse gets its
// objects back as they were.
#pragma once

#include <cstdint>
#include <vector>

class TempFolder;

void save_game_write_maps(const TempFolder& folder);

class SaveGameWorld {
  public:
    SaveGameWorld();
    ~SaveGameWorld();
    SaveGameWorld(const SaveGameWorld&) = delete;
    SaveGameWorld& operator=(const SaveGameWorld&) = delete;
    bool ok() const { return ok_; }

  private:
    std::vector<std::vector<int32_t>> squares_ =
        std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(10000, (1 << 16) | 1));
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(640 * 380);
    bool grid_ = false;
    bool objects_ = false;
    bool ok_ = false;
};
