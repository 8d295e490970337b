/*
 * Holds the player's two chosen traits and turns them into changes to stats and skills. Nothing is
 * written into the player's stats: the stat code asks trait_stat_mod for the change each time it
 * reads a value, so a new pair takes effect at the next read. The texts come from a message list
 * that trait_init opens and trait_exit closes.
 */
#include "rules/trait.h"

#include "platform/files/db.h"
#include "rules/stat.h"
#include "world/message.h"
#include "world/object.h"

namespace {

struct TraitInfo {
    char* name;
    char* description;
    int image;
};

TraitInfo g_traits[kTraitCount] = {
    {nullptr, nullptr, 55}, {nullptr, nullptr, 56}, {nullptr, nullptr, 57},
    {nullptr, nullptr, 58}, {nullptr, nullptr, 59}, {nullptr, nullptr, 60},
    {nullptr, nullptr, 61}, {nullptr, nullptr, 62}, {nullptr, nullptr, 63},
    {nullptr, nullptr, 64}, {nullptr, nullptr, 65}, {nullptr, nullptr, 66},
    {nullptr, nullptr, 67}, {nullptr, nullptr, 94}, {nullptr, nullptr, 69},
    {nullptr, nullptr, 70},
};

// -1 marks an empty slot. The order of the two does not matter to the rules, as trait_is_chosen
// looks at both.
int g_pair[2] = {-1, -1};
MessageList g_messages;
bool g_messages_loaded = false;

bool valid(int trait) { return trait >= 0 && trait < kTraitCount; }

// Must read the stored base and not stat_base_value, which calls trait_stat_mod and would recurse
// without end for armor class.
int player_base(int stat) { return obj_dude != nullptr ? stat_base_stored(obj_dude, stat) : 0; }

}  // namespace

int trait_init() {
    trait_reset();
    if (!message_init(&g_messages)) return -1;
    if (!message_load(&g_messages, "game\\trait.msg")) {
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    for (int i = 0; i < kTraitCount; i++) {
        MessageListItem item{};
        item.number = 100 + i;
        if (message_search(&g_messages, &item)) g_traits[i].name = item.text;
        item.number = 200 + i;
        if (message_search(&g_messages, &item)) g_traits[i].description = item.text;
    }
    // Success is 1 here, while stat_init returns 0, so callers should test for -1.
    return 1;
}

void trait_reset() {
    g_pair[0] = -1;
    g_pair[1] = -1;
}

void trait_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    for (TraitInfo& info : g_traits) {
        info.name = nullptr;
        info.description = nullptr;
    }
}

int trait_save(File* file) {
    if (db_write_int(file, g_pair[0]) == -1) return -1;
    return db_write_int(file, g_pair[1]) == -1 ? -1 : 0;
}

int trait_load(File* file) {
    // Both numbers are read before either is kept, so a short read leaves the current pair whole.
    int32_t pair[2];
    if (db_read_int(file, &pair[0]) == -1) return -1;
    if (db_read_int(file, &pair[1]) == -1) return -1;
    g_pair[0] = pair[0];
    g_pair[1] = pair[1];
    return 0;
}

char* trait_name_str(int trait) { return valid(trait) ? g_traits[trait].name : nullptr; }

char* trait_desc_str(int trait) { return valid(trait) ? g_traits[trait].description : nullptr; }

int trait_image_num(int trait) { return valid(trait) ? g_traits[trait].image : 0; }

void trait_set_pair(int first, int second) {
    g_pair[0] = first;
    g_pair[1] = second;
}

void trait_get_pair(int* first, int* second) {
    if (first != nullptr) *first = g_pair[0];
    if (second != nullptr) *second = g_pair[1];
}

bool trait_is_chosen(int trait) { return g_pair[0] == trait || g_pair[1] == trait; }

// Meant for the player alone; callers check that first. Effects add up, so traits 15 and 1
// together give strength +3.
int trait_stat_mod(int stat) {
    int mod = 0;
    switch (stat) {
    case 0:
        if (trait_is_chosen(15)) mod += 1;
        if (trait_is_chosen(1)) mod += 2;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        if (trait_is_chosen(15)) mod += 1;
        break;
    case 5:
        if (trait_is_chosen(15)) mod += 1;
        if (trait_is_chosen(2)) mod += 1;
        break;
    case 8:
        if (trait_is_chosen(1)) mod -= 2;
        break;
    case 9:
        // Cancels the stored base, so what remains of armor class comes from the bonus and later
        // steps.
        if (trait_is_chosen(5)) mod -= player_base(9);
        break;
    case 11:
        if (trait_is_chosen(6)) mod += 4;
        break;
    case 12:
        // A stored strength of 6 gives a carry weight of 25 + 150 = 175, and this takes off 60,
        // leaving 115.
        if (trait_is_chosen(2)) mod -= 10 * player_base(0);
        break;
    case 13:
        if (trait_is_chosen(5)) mod += 5;
        break;
    case 14:
        if (trait_is_chosen(0)) mod += 2;
        break;
    case 15:
        if (trait_is_chosen(4)) mod += 10;
        break;
    case 16:
        if (trait_is_chosen(6)) mod -= 30;
        break;
    case 31:
    case 32:
        if (trait_is_chosen(0)) mod += player_base(stat);
        break;
    default:
        break;
    }
    return mod;
}

// Trait 15 lowers every skill, and trait 10 shifts points between groups. With both, skill 0 gets
// -20, skill 7 gets +5 and skill 8 gets -10.
int trait_skill_mod(int skill) {
    int mod = trait_is_chosen(15) ? -10 : 0;
    if (trait_is_chosen(10)) {
        if (skill >= 0 && skill <= 5) mod -= 10;
        if (skill == 6 || skill == 7 || skill == 14 || skill == 15) mod += 15;
    }
    return mod;
}
