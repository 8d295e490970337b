// The save sections of the rules read from arbitrary bytes, one after another
// from one file as a saved game holds them: player stats, skill tags, skill
// uses, perk ranks, traits, the critter section and the kill counts. Every
// reader must stop cleanly at the first short read; values read are then used.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"

namespace {

struct Folder {
    std::filesystem::path root;
    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("rules_sections_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

void use_values() {
    for (int i = 0; i < kPcStatCount; i++) stat_pc_value(i);
    stat_pc_exp_next();
    int tags[kSkillTagCount];
    skill_get_tags(tags, kSkillTagCount);
    for (int tag : tags) skill_is_tagged(tag);
    for (int skill = 0; skill < kSkillCount; skill++) skill_use_slot(skill);
    int first = 0, second = 0;
    trait_get_pair(&first, &second);
    trait_is_chosen(first);
    trait_stat_mod(second);
    for (int perk = 0; perk < kPerkCount; perk++) perk_get_rank(nullptr, perk);
    for (int type = -1; type <= kKillTypeCount; type++) critter_kill_count(type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size > 65536) return 0;
    const std::string path = (folder.root / "sections.sav").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    perkGetLevelData(nullptr);  // one rank row, as before start-up
    File* file = db_open(path.c_str(), "rb");
    if (file == nullptr) return 0;
    if (stat_load(file) == 0 && skill_tags_load(file) == 0 && skill_uses_load(file) == 0 &&
        perk_load(file) == 0 && trait_load(file) == 0 && critter_load(file) == 0) {
        critter_kills_load(file);
    }
    db_close(file);
    use_values();
    stat_reset();
    skill_reset();
    perk_reset();
    trait_reset();
    critter_reset();
    return 0;
}
