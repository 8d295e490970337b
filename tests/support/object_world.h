// A small world for object and prototype tests: a temporary data folder with
// the sample art lists, the sample prototypes and their message files, the
// rules' message files, "combat.msg" and a party table as loose files, the game
// configuration pointing at it, the data-file layer, the art lists, the rules
// the object system needs (skills, stats, party, perks, traits, critters) and
// (when asked) the object and prototype systems started. Everything is closed
// again, in reverse order, when the fixture goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"

class ObjectWorld {
  public:
    struct Options {
        bool start_protos = true;
        bool start_objects = true;
        // The text of "data\party.txt" (empty: one entry, the player).
        std::string party_txt;
    };
    ObjectWorld();
    explicit ObjectWorld(const Options& options);
    ~ObjectWorld();
    ObjectWorld(const ObjectWorld&) = delete;
    ObjectWorld& operator=(const ObjectWorld&) = delete;

    // True when every start step succeeded.
    bool ok() const { return ok_; }
    // Writes a file below the data folder (path with '\').
    void write(const std::string& path, const std::vector<unsigned char>& bytes) const;
    void write_text(const std::string& path, const std::string& text) const;
    // The bytes of a file below the data folder; empty when missing.
    std::vector<unsigned char> read(const std::string& path) const;
    const TempFolder& folder() const { return folder_; }

  private:
    void start(const Options& options);

    TempFolder folder_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(640 * 380);
    std::vector<std::vector<int32_t>> squares_ =
        std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(10000, (1 << 16) | 1));
    std::unique_ptr<ScopedCwd> cwd_;
    bool ok_ = false;
    bool db_ = false;
    bool art_ = false;
    bool rules_ = false;
    bool protos_ = false;
    bool objects_ = false;
};
