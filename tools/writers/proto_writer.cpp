/*
 * Makes the sample prototypes and writes them in the game's file layout, with their list and
 * message files. The proto_make functions start from a zeroed record and fill it with values
 * derived from its line number; proto_sample_set adjusts these for the sample adventure.
 * proto_sample_files then turns each record into bytes, names it by line and collects its list
 * entry and messages for each kind. A static initialiser at the end registers all the results in
 * the sample archive, so the files are generated at start-up.
 */
#include "writers/proto_writer.h"

#include <cstdio>
#include <cstring>

#include "writers/adventure_art.h"
#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "rules/item_weapon.h"

namespace {

// Collects a file's bytes in writing order, with words big-endian. Nothing is aligned: a word
// after a single byte follows it directly.
class Bytes {
  public:
    void word(int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        bytes_.push_back(static_cast<unsigned char>(v >> 24));
        bytes_.push_back(static_cast<unsigned char>(v >> 16));
        bytes_.push_back(static_cast<unsigned char>(v >> 8));
        bytes_.push_back(static_cast<unsigned char>(v));
    }
    void words(const int32_t* values, int count) {
        for (int i = 0; i < count; ++i) word(values[i]);
    }
    void byte(uint8_t value) { bytes_.push_back(value); }
    // Hands the buffer over without copying it, so this is the last call on the object.
    std::vector<unsigned char> take() { return std::move(bytes_); }

  private:
    std::vector<unsigned char> bytes_;
};

// Words 0..7 (or 0..6 without the script word).
void write_common(Bytes& out, const ProtoCommon& c, bool with_script) {
    out.word(c.pid);
    out.word(c.message_id);
    out.word(c.fid);
    out.word(c.light_radius);
    out.word(c.light_intensity);
    out.word(c.flags);
    out.word(c.extended_flags);
    if (with_script) out.word(c.sid);
}

// Writes 14 words and the sound byte, 57 bytes in all, then the part that depends on the type. An
// armour adds 18 words and ends at 129 bytes, a key adds one and ends at 61. An unknown type stops
// after the 57.
void write_item(Bytes& out, const ItemProto& item) {
    write_common(out, item.common, true);
    out.word(item.type);
    out.word(item.material);
    out.word(item.size);
    out.word(item.weight);
    out.word(item.cost);
    out.word(item.inventory_fid);
    out.byte(item.sound_id);
    const ItemTypeData& d = item.data;
    switch (item.type) {
        case kItemArmor:
            out.word(d.armor.armor_class);
            out.words(d.armor.damage_resistance, 7);
            out.words(d.armor.damage_threshold, 7);
            out.word(d.armor.perk);
            out.word(d.armor.male_fid);
            out.word(d.armor.female_fid);
            break;
        case kItemContainer:
            out.word(d.container.max_size);
            out.word(d.container.open_flags);
            break;
        case kItemDrug:
            // Three stats with an amount each come first; then two later stages, each a duration
            // followed by its own three amounts; then the three addiction words. That makes 17
            // words.
            out.words(d.drug.stat, 3);
            out.words(d.drug.amount, 3);
            out.word(d.drug.duration1);
            out.words(d.drug.amount1, 3);
            out.word(d.drug.duration2);
            out.words(d.drug.amount2, 3);
            out.word(d.drug.addiction_chance);
            out.word(d.drug.withdrawal_effect);
            out.word(d.drug.withdrawal_onset);
            break;
        case kItemWeapon: {
            const ItemWeaponData& w = d.weapon;
            // The array fixes the file order whatever the order in the struct. The count of 16
            // passed below must match it. The weapon's own sound byte follows, separate from the
            // item's.
            const int32_t fields[] = {w.animation_code, w.min_damage,   w.max_damage,
                                      w.damage_type,    w.max_range1,   w.max_range2,
                                      w.projectile_pid, w.min_strength, w.action_point_cost1,
                                      w.action_point_cost2, w.critical_fail_type, w.perk,
                                      w.rounds,         w.caliber,      w.ammo_pid,
                                      w.ammo_capacity};
            out.words(fields, 16);
            out.byte(w.sound_id);
            break;
        }
        case kItemAmmo:
            out.word(d.ammo.caliber);
            out.word(d.ammo.quantity);
            out.word(d.ammo.armor_class_mod);
            out.word(d.ammo.damage_resistance_mod);
            out.word(d.ammo.damage_multiplier);
            out.word(d.ammo.damage_divisor);
            break;
        case kItemMisc:
            out.word(d.misc.power_type_pid);
            out.word(d.misc.power_type);
            out.word(d.misc.charges);
            break;
        case kItemKey:
            out.word(d.key.key_code);
            break;
        default:
            break;
    }
}

// The three words of the critter itself stand between the common part and the data block. Base
// stats, bonus stats and skills are written as whole arrays.
void write_critter(Bytes& out, const CritterProto& critter) {
    write_common(out, critter.common, true);
    out.word(critter.head_fid);
    out.word(critter.ai_packet);
    out.word(critter.team);
    const CritterProtoData& d = critter.data;
    out.word(d.flags);
    out.words(d.base_stats, kCritterStatCount);
    out.words(d.bonus_stats, kCritterStatCount);
    out.words(d.skills, kCritterSkillCount);
    out.word(d.body_type);
    out.word(d.experience);
    out.word(d.kill_type);
    out.word(d.damage_type);
}

void write_scenery(Bytes& out, const SceneryProto& scenery) {
    write_common(out, scenery.common, true);
    out.word(scenery.type);
    out.word(scenery.material);
    out.byte(scenery.sound_id);
    // Types 0 to 2 have two words, 3 to 5 have one and the others none, so the files are 49, 45 or
    // 41 bytes long. proto_make_scenery fills the words by the same ranges, and both places must
    // change together.
    if (scenery.type >= 0 && scenery.type <= 5) out.word(scenery.data.words[0]);
    if (scenery.type >= 0 && scenery.type <= 2) out.word(scenery.data.words[1]);
}

// Clears the whole record, so a field that no maker sets is written as zero. The memset requires
// Proto to remain plain data.
Proto blank(Pid pid) {
    Proto proto;
    std::memset(&proto, 0, sizeof(proto));
    proto.common.pid = pid;
    return proto;
}

// Fields of the common part, derived from the pid.
void fill_common(ProtoCommon& c, Pid pid, Fid fid) {
    c.pid = pid;
    c.message_id = pid_line(pid) * 100;
    c.fid = fid;
    c.light_radius = 0;
    c.light_intensity = 0;
    // Flags and extended flags are reset here, so the makers set their own after this call.
    c.flags = 0;
    c.extended_flags = 0;
    c.sid = -1;
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Weapon attack types (low nibble primary, next secondary) of the extended
// flags.
constexpr int32_t kAttackSingle = 6;
// The rifle has single fire first and bursts second, so its low byte is 6 | (7 << 4) = 0x76. The
// pistol has 0x06 and no second attack.
constexpr int32_t kAttackBurst = 7;
constexpr int32_t kSlugCaliber = 1;

// What the sample adventure fights with: the slug pistol and rifle fire the
// slug rounds singly (the rifle also in bursts), drawn with the critters'
// first weapon animations; the quilted coat stops a little of everything.
void set_fighting_values(std::vector<Proto>& records) {
    // Records are found by their line, not by their position, and lines without a case are left
    // alone. The list must hold items only, because each record is used as one.
    for (Proto& proto : records) {
        ItemProto& item = proto.item;
        switch (pid_line(proto.pid)) {
            case 1: {
                // Starting from an empty struct removes the 100, 101, 102 and so on that
                // proto_make_item put into the type words.
                item.data.armor = ItemArmorData{};
                item.data.armor.armor_class = 8;
                for (int type = 0; type < 7; ++type) {
                    // Damage type 0 is resisted by 20 with a threshold of 2, the other six by 10
                    // with no threshold.
                    item.data.armor.damage_resistance[type] = type == 0 ? 20 : 10;
                    item.data.armor.damage_threshold[type] = type == 0 ? 2 : 0;
                }
                item.data.armor.perk = -1;
                item.data.armor.male_fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
                item.data.armor.female_fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
                break;
            }
            case 4:
            case 10: {
                // Both weapons share one case; this flag picks the rifle's values.
                const bool rifle = pid_line(proto.pid) == 10;
                item.common.extended_flags =
                    rifle ? (kWeaponTwoHandedFlag | kAttackSingle | (kAttackBurst << 4)) : kAttackSingle;
                ItemWeaponData& weapon = item.data.weapon;
                weapon = ItemWeaponData{};
                weapon.animation_code = 1;
                weapon.min_damage = rifle ? 6 : 4;
                weapon.max_damage = rifle ? 14 : 9;
                weapon.damage_type = 0;
                weapon.max_range1 = rifle ? 30 : 20;
                // The pistol has no second attack, so its second range and second action point
                // cost are zero.
                weapon.max_range2 = rifle ? 25 : 0;
                weapon.projectile_pid = -1;
                weapon.min_strength = rifle ? 5 : 3;
                weapon.action_point_cost1 = rifle ? 5 : 4;
                weapon.action_point_cost2 = rifle ? 6 : 0;
                weapon.critical_fail_type = 0;
                weapon.perk = -1;
                weapon.rounds = rifle ? 3 : 1;
                weapon.caliber = kSlugCaliber;
                weapon.ammo_pid = kSampleAmmoPid;
                weapon.ammo_capacity = 12;
                weapon.sound_id = 'P';
                break;
            }
            case 5: {
                ItemAmmoData& ammo = item.data.ammo;
                // The whole struct is replaced, so every field that the ammunition writer puts out
                // is set here on purpose.
                ammo = ItemAmmoData{};
                ammo.caliber = kSlugCaliber;
                ammo.quantity = 24;
                ammo.armor_class_mod = 0;
                ammo.damage_resistance_mod = 0;
                ammo.damage_multiplier = 1;
                ammo.damage_divisor = 1;
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

// The kind held in the pid decides which part of the record is written, so the pid must fit the
// fields that were filled. An unknown kind gives an empty result.
std::vector<unsigned char> proto_file_bytes(const Proto& proto) {
    Bytes out;
    switch (pid_kind(proto.pid)) {
        case kProtoItem:
            write_item(out, proto.item);
            break;
        case kProtoCritter:
            write_critter(out, proto.critter);
            break;
        case kProtoScenery:
            write_scenery(out, proto.scenery);
            break;
        case kProtoWall:
            write_common(out, proto.wall.common, true);
            out.word(proto.wall.material);
            break;
        case kProtoTile:
            // Tiles have no light words, so they can't go through write_common: seven words, 28
            // bytes.
            out.word(proto.tile.pid);
            out.word(proto.tile.message_id);
            out.word(proto.tile.fid);
            out.word(proto.tile.flags);
            out.word(proto.tile.extended_flags);
            out.word(proto.tile.sid);
            out.word(proto.tile.material);
            break;
        case kProtoMisc:
            // These are the common fields without a script word, again 28 bytes.
            out.word(proto.misc.pid);
            out.word(proto.misc.message_id);
            out.word(proto.misc.fid);
            out.word(proto.misc.light_radius);
            out.word(proto.misc.light_intensity);
            out.word(proto.misc.flags);
            out.word(proto.misc.extended_flags);
            break;
        default:
            break;
    }
    return out.take();
}

std::string proto_list_text(const std::vector<std::string>& names) {
    std::string text;
    // The last name gets a line break too, so an empty list gives an empty text.
    for (const std::string& name : names) text += name + "\r\n";
    return text;
}

std::string proto_sample_file_name(int line) {
    char name[16];
    // Pads the line to eight digits: 12 becomes "00000012.pro", which with its NUL takes 13 of the
    // 16 bytes.
    std::snprintf(name, sizeof(name), "%08d.pro", line);
    return name;
}

Proto proto_make_item(int line, int item_type) {
    const Pid pid = pid_make(kProtoItem, line);
    Proto proto = blank(pid);
    ItemProto& item = proto.item;
    fill_common(item.common, pid, art_fid_make(kArtItems, 0, 0, 0, 0));
    item.type = item_type;
    item.material = 1;
    item.size = 2 + line;
    item.weight = 3 + line;
    item.cost = 10 * line;
    item.inventory_fid = art_fid_make(kArtInventory, 0, 0, 0, 0);
    item.sound_id = static_cast<uint8_t>('A' + line % 26);
    // Distinct values in every type word.
    for (int i = 0; i < 18; ++i) item.data.words[i] = 100 * line + i;
    // The named fields share storage with the numbered words, so these values must be set after
    // the filler. What isn't named here keeps its filler value.
    switch (item_type) {
        case kItemWeapon:
            item.data.weapon.ammo_pid = kSampleAmmoPid;
            item.data.weapon.ammo_capacity = 12;
            item.data.weapon.max_range1 = 20;
            item.data.weapon.sound_id = 'P';
            break;
        case kItemAmmo:
            item.data.ammo.quantity = 24;
            break;
        case kItemMisc:
            item.data.misc.charges = 5;
            break;
        case kItemKey:
            // The same code as in the key object of object_sample_objects.
            item.data.key.key_code = 77;
            break;
        case kItemContainer:
            item.common.extended_flags = kProtoExtCanUse;
            break;
        case kItemDrug:
            item.common.extended_flags = kProtoExtCanUseOn;
            break;
        default:
            break;
    }
    return proto;
}

// Base stats count up from 5, bonus stats repeat 0, 1, 2 and skills count up from 10, so most
// neighbouring words differ. Callers that need a believable critter replace them.
Proto proto_make_critter(int line) {
    const Pid pid = pid_make(kProtoCritter, line);
    Proto proto = blank(pid);
    CritterProto& critter = proto.critter;
    fill_common(critter.common, pid, art_fid_make(kArtCritters, 0, 0, 0, 0));
    critter.common.flags = kProtoLightThru;
    critter.common.extended_flags = 0x6000;
    critter.head_fid = -1;
    critter.ai_packet = 3;
    critter.team = 5;
    CritterProtoData& d = critter.data;
    d.flags = 0x20;
    for (int i = 0; i < kCritterStatCount; ++i) {
        d.base_stats[i] = 5 + i;
        d.bonus_stats[i] = i % 3;
    }
    for (int i = 0; i < kCritterSkillCount; ++i) d.skills[i] = 10 + i;
    d.body_type = 0;
    d.experience = 60;
    d.kill_type = 2;
    d.damage_type = 1;
    return proto;
}

Proto proto_make_scenery(int line, int scenery_type) {
    const Pid pid = pid_make(kProtoScenery, line);
    Proto proto = blank(pid);
    SceneryProto& scenery = proto.scenery;
    fill_common(scenery.common, pid, art_fid_make(kArtScenery, 0, 0, 0, 0));
    scenery.type = scenery_type;
    scenery.material = 2;
    scenery.sound_id = static_cast<uint8_t>('a' + line % 26);
    if (scenery_type >= 0 && scenery_type <= 5) scenery.data.words[0] = 1000 + line;
    if (scenery_type >= 0 && scenery_type <= 2) scenery.data.words[1] = 2000 + line;
    return proto;
}

Proto proto_make_wall(int line, int32_t extended_flags) {
    const Pid pid = pid_make(kProtoWall, line);
    Proto proto = blank(pid);
    fill_common(proto.wall.common, pid, art_fid_make(kArtWalls, 1, 0, 0, 0));
    // Has to come after fill_common, which clears the extended flags.
    proto.wall.common.extended_flags = extended_flags;
    proto.wall.material = 3;
    return proto;
}

// Sets its fields directly because a tile has its own layout without light. The values 40, 41 and
// 43 are different, so that swapped words can be noticed.
Proto proto_make_tile(int line) {
    const Pid pid = pid_make(kProtoTile, line);
    Proto proto = blank(pid);
    proto.tile.pid = pid;
    proto.tile.message_id = line * 100;
    proto.tile.fid = art_fid_make(kArtTiles, 2, 0, 0, 0);
    proto.tile.flags = 40;
    proto.tile.extended_flags = 41;
    proto.tile.sid = -1;
    proto.tile.material = 43;
    return proto;
}

// The light fields are not set and stay zero from blank(); there is no script field to fill.
Proto proto_make_misc(int line) {
    const Pid pid = pid_make(kProtoMisc, line);
    Proto proto = blank(pid);
    proto.misc.pid = pid;
    proto.misc.message_id = line * 100;
    proto.misc.fid = art_fid_make(kArtMisc, 0, 0, 0, 0);
    proto.misc.flags = kProtoNoBlock | kProtoFlat;
    return proto;
}

std::vector<ProtoSampleKind> proto_sample_set() {
    std::vector<ProtoSampleKind> set;

    ProtoSampleKind items{kProtoItem, {}};
    // Type t goes to line t + 1 and to index t of the list. The container is picked by its type as
    // an index below, so nothing may be inserted before these records.
    for (int type = kItemArmor; type <= kItemKey; ++type) {
        items.records.push_back(proto_make_item(type + 1, type));
    }
    // The container shows the chest that opens and shuts.
    items.records[kItemContainer].item.common.fid = art_fid_make(kArtItems, 1, 0, 0, 0);
    // Items of the inventory screens: a hidden letter, a plain armour, money,
    // the motion sensor, explosives and their armed forms, the lit lantern,
    // the screens' temporary holder.
    Proto letter = proto_make_item(8, kItemMisc);
    // The flag is added to the extended flags; the charges and power type below replace the
    // filler, which would otherwise give the letter five charges.
    letter.item.common.extended_flags |= 0x8000000;
    letter.item.data.misc.charges = 0;
    letter.item.data.misc.power_type_pid = -1;
    items.records.push_back(letter);
    Proto vest = proto_make_item(9, kItemArmor);
    vest.item.data.armor = ItemArmorData{};
    vest.item.data.armor.armor_class = 5;
    for (int type = 0; type < 7; ++type) {
        // Resistances run from 10 to 16 and thresholds from 1 to 7, so each damage type has its
        // own pair.
        vest.item.data.armor.damage_resistance[type] = 10 + type;
        vest.item.data.armor.damage_threshold[type] = 1 + type;
    }
    vest.item.data.armor.perk = -1;
    vest.item.data.armor.male_fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
    vest.item.data.armor.female_fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
    items.records.push_back(vest);
    // A weapon that takes the sample rounds.
    Proto rifle = proto_make_item(10, kItemWeapon);
    items.records.push_back(rifle);
    set_fighting_values(items.records);
    // Kettleroot, chewed for strength: two points at once, taken back an
    // hour later by the drug event it queues; it never makes anyone hooked.
    Proto root = proto_make_item(11, kItemDrug);
    // Clearing the struct also sets the addiction chance to zero. The unused stat slots then need
    // -1, because a zero there would mean strength.
    root.item.data.drug = ItemDrugData{};
    root.item.data.drug.stat[0] = 0;  // strength
    root.item.data.drug.stat[1] = -1;
    root.item.data.drug.stat[2] = -1;
    root.item.data.drug.amount[0] = kSampleRootStrength;
    root.item.data.drug.duration1 = kSampleRootMinutes;
    // The later amount is the negative of the first, so the two cancel out.
    root.item.data.drug.amount1[0] = -kSampleRootStrength;
    root.item.data.drug.withdrawal_effect = -1;
    root.item.weight = 0;
    items.records.push_back(root);
    // Bittermoss, chewed for sharp eyes: perception +1 for an hour; it
    // always hooks, and the craving comes two hours after.
    Proto moss = proto_make_item(12, kItemDrug);
    moss.item.data.drug = ItemDrugData{};
    moss.item.data.drug.stat[0] = 1;  // perception
    moss.item.data.drug.stat[1] = -1;
    moss.item.data.drug.stat[2] = -1;
    moss.item.data.drug.amount[0] = 1;
    moss.item.data.drug.duration1 = 60;
    moss.item.data.drug.amount1[0] = -1;
    // A chance of 100 makes the addiction certain; the effect and its onset below say what follows
    // and when.
    moss.item.data.drug.addiction_chance = 100;
    moss.item.data.drug.withdrawal_effect = kSampleMossCravingPerk;
    moss.item.data.drug.withdrawal_onset = kSampleMossCravingMinutes;
    moss.item.weight = 0;
    items.records.push_back(moss);
    for (int line : {41, 51, 59, 205, 206, 209}) {
        Proto misc = proto_make_item(line, kItemMisc);
        misc.item.data.misc.charges = 0;
        misc.item.data.misc.power_type_pid = -1;
        misc.item.weight = line == 41 ? 0 : 1;
        // Money is worth its count.
        if (line == 41) misc.item.cost = 1;
        // Only the unarmed charge and the sensor can be used from here; the armed forms on 206 and
        // 209 don't get the flag.
        if (line == 51 || line == 59) misc.item.common.extended_flags |= kProtoExtCanUse;
        if (line == 205) {
            misc.item.common.light_radius = 6;
            misc.item.common.light_intensity = 0x10000;
        }
        items.records.push_back(misc);
    }
    Proto holder = proto_make_item(467, kItemContainer);
    // Replaces the filler size of 46700 with one large enough for whatever the screens put into
    // the holder.
    holder.item.data.container.max_size = 100000000;
    holder.item.weight = 0;
    items.records.push_back(holder);
    // The pictures of the things: the same index on the ground and in the
    // inventory. Every item has one, so that whatever is made from a
    // prototype (a stack split off, the trader's change, a thing a script
    // creates) has art that exists; the screens' holder looks like the chest.
    const std::pair<int, int> pictures[] = {
        {1, kAdventureArtCoat},      {2, kAdventureArtChest},    {3, kAdventureArtTonic},
        {4, kAdventureArtPistol},    {5, kAdventureArtRounds},   {6, kAdventureArtLantern},
        {7, kAdventureArtKey},       {8, kAdventureArtLetter},   {9, kAdventureArtCoat},
        {10, kAdventureArtRifle},    {11, kAdventureArtTonic},   {12, kAdventureArtMoss},
        {41, kAdventureArtMarks},    {51, kAdventureArtCharge},  {59, kAdventureArtSensor},
        {205, kAdventureArtLantern}, {206, kAdventureArtCharge}, {209, kAdventureArtSensor},
        {467, kAdventureArtChest},
    };
    // Runs after the last item is added, since it changes the records in the list. A new item
    // needs a row in pictures, or it keeps picture 0.
    for (Proto& proto : items.records) {
        for (const auto& [line, art] : pictures) {
            if (pid_line(proto.pid) != line) continue;
            proto.item.common.fid = art_fid_make(kArtItems, art, 0, 0, 0);
            proto.item.inventory_fid = art_fid_make(kArtInventory, art, 0, 0, 0);
        }
    }
    // The list is copied into the set here, so later changes to items would have no effect.
    set.push_back(items);

    // The second critter may be looted (no 0x20 flag).
    Proto lootable = proto_make_critter(2);
    lootable.critter.data.flags = 0;
    // A plain dockhand to fight: middling stats, seven action points, fists
    // that hurt a little, a hide that stops nothing.
    const int32_t dockhand[17] = {5, 5, 5, 5, 4, 5, 5, 12, 7, 5, 0, 1, 150, 6, 1, 5, 0};
    // Stats 0 to 16 come from the table, 17 to 30 become zero, and those above 30 keep the values
    // of proto_make_critter. Index 8 holds the seven action points.
    for (int stat = 0; stat <= 30; ++stat) {
        lootable.critter.data.base_stats[stat] = stat < 17 ? dockhand[stat] : 0;
        lootable.critter.data.bonus_stats[stat] = 0;
    }
    // A trader (the barter flag) and a party member of its own AI packet
    // (no barter flag: it does not trade); its custom packet is 30.
    Proto trader = proto_make_critter(3);
    trader.critter.data.flags = 0x20 | 0x2;
    // Replaces the filler value, which would be 10 + 15 = 25.
    trader.critter.data.skills[15] = 40;
    Proto member = proto_make_critter(4);
    member.critter.ai_packet = 27;
    // Team 0 instead of the 5 that the maker gives, so the member isn't on the side of the other
    // sample critters.
    member.critter.team = 0;
    member.critter.data.flags = 0x20;
    // The miller of the story: a plain townsman who is never fought.
    Proto miller = proto_make_critter(5);
    miller.critter.team = 1;
    // The records stand in line order, 1 to 5, which is also the order in which their messages are
    // written.
    set.push_back(ProtoSampleKind{kProtoCritter, {proto_make_critter(1), lootable, trader, member, miller}});

    ProtoSampleKind scenery{kProtoScenery, {}};
    // Each record is pushed first and then adjusted through back(), so the adjustments must stay
    // directly below their own push_back.
    scenery.records.push_back(proto_make_scenery(1, kSceneryDoor));
    scenery.records.back().scenery.common.extended_flags = kProtoExtCanUse;
    scenery.records.back().scenery.common.fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
    // A plain door, shut, unlocked, that the player may open on his way.
    scenery.records.back().scenery.data.words[0] = 0x4;
    scenery.records.push_back(proto_make_scenery(2, kSceneryStairs));
    scenery.records.back().scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtStairs, 0, 0, 0);
    scenery.records.push_back(proto_make_scenery(3, kSceneryLadderUp));
    scenery.records.back().scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtLadder, 0, 0, 0);
    scenery.records.push_back(proto_make_scenery(4, kSceneryLadderDown));
    scenery.records.back().scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtLadder, 0, 0, 0);
    scenery.records.push_back(proto_make_scenery(5, kSceneryElevator));
    scenery.records.back().scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtHoist, 0, 0, 0);
    // The lift is used (its script opens the elevator panel).
    scenery.records.back().scenery.common.extended_flags = kProtoExtCanUse;
    Proto lamp = proto_make_scenery(6, kSceneryGeneric);
    lamp.scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtLamp, 0, 0, 0);
    lamp.scenery.common.light_radius = 4;
    lamp.scenery.common.light_intensity = 0x10000;
    lamp.scenery.common.flags = kProtoLightThru;
    scenery.records.push_back(lamp);
    const int32_t orientations[] = {kProtoExtWallEastWest, kProtoExtWallNorthCorner,
                                    kProtoExtWallSouthCorner, kProtoExtWallEastCorner,
                                    kProtoExtWallWestCorner};
    int line = 7;
    for (int32_t bits : orientations) {
        Proto oriented = proto_make_scenery(line++, kSceneryGeneric);
        oriented.scenery.common.extended_flags = bits;
        oriented.scenery.common.fid = art_fid_make(kArtScenery, kAdventureArtPost, 0, 0, 0);
        scenery.records.push_back(oriented);
    }
    set.push_back(scenery);

    ProtoSampleKind walls{kProtoWall, {}};
    const int32_t wall_bits[] = {0, kProtoExtWallEastWest, kProtoExtWallNorthCorner,
                                 kProtoExtWallSouthCorner};
    line = 1;
    for (int32_t bits : wall_bits) walls.records.push_back(proto_make_wall(line++, bits));
    set.push_back(walls);

    set.push_back(ProtoSampleKind{kProtoTile, {proto_make_tile(1)}});

    // Misc 1..23: markers, the scroll blocker on line 12, exit grids on 16..23.
    ProtoSampleKind misc{kProtoMisc, {}};
    // Line 4 is what the dead leave when they age away.
    for (line = 1; line <= 23; ++line) {
        misc.records.push_back(proto_make_misc(line));
        const int art = line >= 16 ? kAdventureArtExitGrid : (line == 4 ? kAdventureArtRemains : kAdventureArtWaymark);
        misc.records.back().misc.fid = art_fid_make(kArtMisc, art, 0, 0, 0);
    }
    set.push_back(misc);
    return set;
}

namespace {

// Indexed by the prototype kind, so the order must follow the kind constants.
const char* const kKindNouns[kProtoKindCount] = {"item", "critter", "scenery",
                                                 "wall", "tile",    "marker"};

std::string sample_name(const Proto& proto) {
    const int kind = pid_kind(proto.pid);
    const int line = pid_line(proto.pid);
    if (kind == kProtoItem) {
        static const char* const kItems[] = {"Quilted coat", "Wicker chest", "Fennel tonic",
                                             "Slug pistol",  "Slug rounds",  "Lantern",
                                             "Iron key"};
        if (line >= 1 && line <= 7) return kItems[line - 1];
        switch (line) {
            case 8: return "Sealed letter";
            case 9: return "Leather vest";
            case 10: return "Slug rifle";
            case 11: return "Kettleroot";
            case 12: return "Bittermoss";
            case 41: return "Silver marks";
            case 51: return "Blasting charge";
            case 59: return "Motion sensor";
            case 205: return "Lit lantern";
            case 206: return "Armed charge";
            case 209: return "Armed mine";
            case 467: return "Holder";
            default: break;
        }
    }
    if (kind == kProtoCritter) {
        if (line == 3) return "Pedlar";
        if (line == 4) return "Wren";
        if (line == 5) return "Maud";
        return "Dockhand";
    }
    if (kind == kProtoScenery) {
        static const char* const kScenery[] = {"Door", "Stairs", "Ladder up", "Ladder down",
                                               "Lift", "Lamp post"};
        if (line >= 1 && line <= 6) return kScenery[line - 1];
        return "Fence post";
    }
    if (kind == kProtoWall) return "Stone wall";
    if (kind == kProtoTile) return "Flagstones";
    if (kind == kProtoMisc) {
        if (line == 12) return "Scroll blocker";
        if (line >= 16) return "Exit grid";
        return "Waymark";
    }
    return std::string("Sample ") + kKindNouns[kind] + " " + std::to_string(line);
}

}  // namespace

// Returns pairs of archive path and contents. For each kind the record files come first, then the
// list and the messages, which are complete only after the inner loop.
std::vector<std::pair<std::string, std::vector<unsigned char>>> proto_sample_files() {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    for (const ProtoSampleKind& kind : proto_sample_set()) {
        // The folder is looked up in the art types by prototype kind, so both numberings have to
        // agree. A null name is replaced by an empty text before the string is made.
        const std::string folder = art_type_name(kind.kind) ? art_type_name(kind.kind) : "";
        std::vector<std::string> names;
        std::vector<MessageFixtureEntry> messages;
        for (const Proto& proto : kind.records) {
            const std::string name = proto_sample_file_name(pid_line(proto.pid));
            // The list's line n names the record of line n; lines without a
            // record name no file.
            const size_t line = static_cast<size_t>(pid_line(proto.pid));
            if (names.size() < line) names.resize(line, "reserved.pro");
            names[line - 1] = name;
            files.emplace_back("proto\\" + folder + "\\" + name, proto_file_bytes(proto));
            const std::string title = sample_name(proto);
            messages.push_back({proto.common.message_id, "", title});
            messages.push_back({proto.common.message_id + 1, "", "You see: " + title + "."});
        }
        files.emplace_back("proto\\" + folder + "\\" + folder + ".lst",
                           bytes_of(proto_list_text(names)));
        // Only the first four letters of the folder go into the name: "scenery" gives
        // "pro_scen.msg".
        files.emplace_back("text\\english\\game\\pro_" + folder.substr(0, 4) + ".msg",
                           bytes_of(message_file_text(messages)));
    }
    return files;
}

// The value is of no interest; the variable exists so that its initialiser runs at start-up and
// registers the files.
static const bool proto_sample_registered = [] {
    for (const auto& [name, bytes] : proto_sample_files()) {
        // The function registered below outlives this list of files, so it needs its own copy of
        // the bytes. A named variable is used because a structured binding can't be captured
        // before C++20.
        const std::vector<unsigned char> data = bytes;
        sample_archive_register("master.dat", name, false, [data] { return data; });
    }
    return true;
}();
