/*
 * Keeps the state of critters: hit points, poison, radiation, injuries, enemies and death,
 * together with the player's name, kill counts and sneaking. Lasting effects run through the event
 * queue: a change sets the level and queues an event, and the event's handler applies the effect
 * and queues what follows. Hit points falling to zero and primary stats falling below 1 both end
 * in critter_kill, which settles pose, flags, script and redraw. The player's flags and base stats
 * live in the player's prototype block, which is saved and loaded as a whole. Loading reads into
 * local copies and checks them before the block is replaced.
 */
#include "rules/critter.h"

#include <climits>
#include <cstring>
#include <iterator>

#include "platform/files/db.h"
#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "rules/roll.h"
#include "screens/editor.h"
#include "screens/inven.h"
#include "screens/worldmap.h"
#include "world/anim.h"
#include "world/queue.h"
#include "world/tile.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/reaction.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_io.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

// One byte more than the longest name, for the terminator; critter_set_pc_name refuses anything
// longer.
char g_pc_name[kPcNameMax + 1] = "None";
int32_t g_kills[kKillTypeCount];
// The outcome of the last sneak roll, 1 for success. It counts only while the sneaking flag is
// set.
int32_t g_sneak_success = 0;
MessageList g_names;
bool g_names_loaded = false;
// Returned where there is no name to give. It is one shared buffer, so callers must not write to
// it.
char g_empty[] = "";

constexpr int kDeathAnimationLast = 63;
constexpr int kDeathAnimationFallback = 62;
// The most character points a premade character may leave to spend (the
// editor's counter shows two digits).
constexpr int32_t kCreationPointsMax = 99;

// Returns a pointer into the prototype itself, not a copy: a write through it changes what is read
// for every critter with that pid. Null for anything but a critter's pid.
CritterProtoData* block_of_pid(Pid pid) {
    if (pid == -1 || pid_kind(pid) != kProtoCritter) return nullptr;
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

CritterProtoData* player_block() { return block_of_pid(kPidPlayer); }

// Sums are made in 64 bits and brought back here, so that extreme amounts stop at the limits of
// int instead of wrapping round.
int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

int animation_of(Object* critter) { return (static_cast<uint32_t>(critter->fid) >> 16) & 0xFF; }

// Replaces bits 16 to 23 only and keeps the rest: 0x01140005 with animation 0x30 becomes
// 0x01300005.
Fid with_animation(Fid fid, int animation) {
    return static_cast<Fid>((static_cast<uint32_t>(fid) & ~0x00FF0000u) |
                            ((static_cast<uint32_t>(animation) & 0xFF) << 16));
}

// Covers both the falls and the poses of lying bodies. The death animations 62 and 63 lie in the
// second range, so a killed critter counts as down by its look alone.
bool showing_fall(Object* critter) {
    int a = animation_of(critter);
    return (a >= 0x14 && a <= 0x23) || (a >= 0x30 && a <= 0x3F);
}

}  // namespace

// ------------------------------------------------------------ life cycle

int critter_init() {
    critter_reset();
    if (!message_init(&g_names)) {
        debug_printf("\nError: Initing critter name message file!");
        return -1;
    }
    if (!message_load(&g_names, "game\\scrname.msg")) {
        debug_printf("\nError: Loading critter name message file!");
        // Released here because g_names_loaded is still false, so critter_exit would not do it.
        message_exit(&g_names);
        return -1;
    }
    g_names_loaded = true;
    return 0;
}

void critter_reset() {
    std::strcpy(g_pc_name, "None");
    for (int32_t& count : g_kills) count = 0;
}

// The flag makes a second call, or a call after a failed critter_init, do nothing to the list.
void critter_exit() {
    if (g_names_loaded) message_exit(&g_names);
    g_names_loaded = false;
}

// The sneak result comes before the block, and critter_load reads them in the same order.
int critter_save(File* file) {
    if (db_write_int(file, g_sneak_success) == -1) return -1;
    CritterProtoData* data = player_block();
    if (data == nullptr) return -1;
    return critter_write_pc_block(file, data);
}

namespace {

// The stats a character file sets: the primary stats, age and sex. Its other
// base words are worked out again from these once it is read.
constexpr int kCharacterStats[] = {0, 1, 2, 3, 4, 5, 6, 33, 34};

// Whether the player's block read from `what` holds the given base stats
// within their stats' ranges; the rules add to and multiply the stored bases,
// so a value beyond would overflow them.
bool base_stats_fit(const CritterProtoData& block, const int* stats, int count,
                    const char* what) {
    for (int i = 0; i < count; ++i) {
        // Without a list the stats 0 to count - 1 are checked in turn. Both ends of a stat's range
        // are allowed.
        const int stat = stats != nullptr ? stats[i] : i;
        const int32_t value = block.base_stats[stat];
        if (value < stat_min(stat) || value > stat_max(stat)) {
            debug_printf("\nError: %s: the player's base stat %d of %d is out of range\n", what,
                         stat, value);
            return false;
        }
    }
    return true;
}

}  // namespace

int critter_load(File* file) {
    int32_t sneak;
    if (db_read_int(file, &sneak) == -1) return -1;
    CritterProtoData* data = player_block();
    if (data == nullptr) return -1;
    CritterProtoData read{};
    if (critter_read_pc_block(file, &read) == -1) return -1;
    if (!base_stats_fit(read, nullptr, kStatSavedCount, "critter_load")) return -1;
    // Nothing is stored before this point, so a short file or a stat out of range leaves the
    // player as he was.
    g_sneak_success = sneak;
    critter_copy_pc_block(data, &read);
    return 0;
}

int critter_kills_save(File* file) {
    return db_write_int_array(file, g_kills, kKillTypeCount) == -1 ? -1 : 0;
}

int critter_kills_load(File* file) {
    // Read into a copy first, so that a file that ends early does not leave the counts half
    // replaced.
    int32_t kills[kKillTypeCount];
    if (db_read_int_array(file, kills, kKillTypeCount) == -1) return -1;
    std::memcpy(g_kills, kills, sizeof(g_kills));
    return 0;
}

// The last word may be missing: a block that ends one word early is accepted and that word becomes
// 0. The words are copied over the structure as they are, so its fields must keep their order and
// size.
int critter_read_pc_block(File* file, CritterProtoData* data) {
    int32_t words[kCritterProtoDataWords];
    if (db_read_int_array(file, words, kCritterProtoDataWords - 1) == -1) return -1;
    if (db_read_int(file, &words[kCritterProtoDataWords - 1]) == -1) {
        words[kCritterProtoDataWords - 1] = 0;
    }
    std::memcpy(data, words, sizeof(words));
    return 0;
}

int critter_write_pc_block(File* file, const CritterProtoData* data) {
    int32_t words[kCritterProtoDataWords];
    std::memcpy(words, data, sizeof(words));
    return db_write_int_array(file, words, kCritterProtoDataWords) == -1 ? -1 : 0;
}

void critter_copy_pc_block(CritterProtoData* destination, const CritterProtoData* source) {
    // memmove allows the two blocks to overlap or to be the same one.
    std::memmove(destination, source, sizeof(CritterProtoData));
}

// Reads a character file in its fixed order: block, name, tagged skills, traits, points. The
// block, name and points stay in locals until everything has been read and checked.
int critter_load_pc_file(const char* path) {
    File* file = db_open(path, "rb");
    if (file == nullptr) return -1;
    CritterProtoData read{};
    char name[kPcNameMax + 1] = {};
    int32_t points = 0;
    bool ok = critter_read_pc_block(file, &read) == 0 &&
              db_read_byte_array(file, reinterpret_cast<uint8_t*>(name), kPcNameMax) == 0 &&
              skill_tags_load(file) == 0 && trait_load(file) == 0 &&
              db_read_int(file, &points) == 0;
    db_close(file);
    if (!ok) return -1;
    if (points < 0 || points > kCreationPointsMax) {
        debug_printf("\ncritter_load_pc_file: %s: bad character points %d", path, points);
        return -1;
    }
    if (!base_stats_fit(read, kCharacterStats, int(std::size(kCharacterStats)), path)) return -1;
    CritterProtoData* data = player_block();
    if (data == nullptr) return -1;
    critter_copy_pc_block(data, &read);
    // The name fills a field of fixed length that need not hold a terminator, so one is put in the
    // extra byte.
    name[kPcNameMax] = '\0';
    critter_set_pc_name(name);
    // The last word is the character editor's pool of points to spend on a
    // new character, not skill points.
    char_edit_unspent_points = points;
    // These values are the same for every player character, whatever the file holds, so they are
    // set after the block has been copied.
    data->base_stats[29] = 100;
    data->body_type = 0;
    data->experience = 0;
    data->kill_type = 0;
    return 0;
}

// ------------------------------------------------------------ names

char* critter_display_name(Object* critter) {
    if (critter == nullptr) return g_empty;
    if (critter == obj_dude) return g_pc_name;
    // Looks for a name by script first and falls back to the prototype's name. The script's list
    // index is looked up once and then kept in the object, where -1 means not yet known.
    if (critter->sid != -1) {
        if (critter->script_index == -1) {
            ScriptRecord* record = nullptr;
            if (scr_ptr(critter->sid, &record) != -1 && record != nullptr) {
                critter->script_index = record->list_index;
            }
        }
        if (critter->script_index != -1 && g_names_loaded) {
            MessageListItem item{};
            // Script index 4 has its name in message 105. An absent or empty text falls through to
            // the prototype's name.
            item.number = 101 + critter->script_index;
            if (message_search(&g_names, &item) && item.text != nullptr && item.text[0] != '\0') {
                return item.text;
            }
        }
    }
    return proto_display_name(critter->pid);
}

int critter_set_pc_name(const char* name) {
    // A name of exactly kPcNameMax characters still fits; a refused name leaves the old one in
    // place.
    if (name == nullptr || std::strlen(name) > static_cast<size_t>(kPcNameMax)) return -1;
    std::strcpy(g_pc_name, name);
    return 0;
}

char* critter_get_pc_name() { return g_pc_name; }

char* critter_kill_kind_name(int type) {
    if (type < 0 || type >= kKillTypeCount) return g_empty;
    MessageListItem item{};
    // Names start at 1450 and descriptions at 1469, so kill type 3 has messages 1453 and 1472.
    item.number = 1450 + type;
    return message_search(&proto_main_message_list, &item) ? item.text : g_empty;
}

char* critter_kill_kind_desc(int type) {
    if (type < 0 || type >= kKillTypeCount) return g_empty;
    MessageListItem item{};
    item.number = 1469 + type;
    return message_search(&proto_main_message_list, &item) ? item.text : g_empty;
}

// ------------------------------------------------------------ queries

bool critter_is_critter(Object* obj) { return obj != nullptr && pid_kind(obj->pid) == kProtoCritter; }

int critter_hp(Object* critter) {
    return critter_is_critter(critter) ? critter->data.critter.hp : 0;
}

int critter_poison_level(Object* critter) {
    return critter_is_critter(critter) ? critter->data.critter.poison : 0;
}

int critter_rads_level(Object* critter) {
    return critter_is_critter(critter) ? critter->data.critter.radiation : 0;
}

// A result of 0 is also what null, a non-critter and a missing prototype give, so it cannot be
// told apart from a real body type 0.
int critter_body_type(Object* critter) {
    if (critter == nullptr) {
        debug_printf("\nError: critter_body_type: pobj was NULL!");
        return 0;
    }
    CritterProtoData* data = block_of_pid(critter->pid);
    return data != nullptr ? data->body_type : 0;
}

int critter_damage_type(Object* critter) {
    CritterProtoData* data = critter != nullptr ? block_of_pid(critter->pid) : nullptr;
    return data != nullptr ? data->damage_type : 0;
}

int critter_kill_exp(Object* critter) {
    CritterProtoData* data = critter != nullptr ? block_of_pid(critter->pid) : nullptr;
    return data != nullptr ? data->experience : 0;
}

int critter_kill_kind(Object* critter) {
    if (!critter_is_critter(critter)) return -1;
    // The player's kind follows the gender, because the block's kill_type is set to 0 when a
    // character file is loaded.
    if (critter == obj_dude) return stat_value(critter, STAT_GENDER) == 1 ? 1 : 0;
    CritterProtoData* data = block_of_pid(critter->pid);
    return data != nullptr ? data->kill_type : -1;
}

// A critter that is merely knocked down can still act; any one of the three tested results
// prevents it.
bool critter_can_act(Object* critter) {
    if (!critter_is_critter(critter)) return false;
    return (critter->data.critter.results & (DAM_DEAD | DAM_KNOCKED_OUT | DAM_LOSE_TURN)) == 0;
}

bool critter_has_injury(Object* critter) {
    return critter_is_critter(critter) && (critter->data.critter.results & DAM_INJURIES) != 0;
}

bool critter_is_slain(Object* critter) {
    if (!critter_is_critter(critter)) return false;
    // Both tests are needed: critter_hp_change lowers the hit points before critter_kill sets the
    // dead flag.
    return critter->data.critter.hp <= 0 || (critter->data.critter.results & DAM_DEAD) != 0;
}

bool critter_is_down(Object* critter) {
    if (!critter_is_critter(critter)) return false;
    if (critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN)) return true;
    // With neither result set, a critter whose art still shows a fall or a lying pose counts as
    // down too.
    return showing_fall(critter);
}

bool critter_is_fleeing(Object* critter) {
    return critter_is_critter(critter) &&
           (critter->data.critter.combat_state & COMBAT_STATE_FLEEING) != 0;
}

bool critter_over_carry(Object* critter) {
    if (!critter_is_critter(critter)) return false;
    // Carrying exactly the limit is still allowed.
    return item_inven_weight(critter) > stat_value(critter, STAT_CARRY_WEIGHT);
}

// One crippled leg multiplies the cost by 4, both by 8: a cost of 3 becomes 12 or 24.
int critter_leg_move_cost(Object* critter, int cost) {
    if (!critter_is_critter(critter)) return cost;
    int legs = critter->data.critter.results & (DAM_CRIP_LEG_LEFT | DAM_CRIP_LEG_RIGHT);
    int64_t v = cost;
    if (legs == (DAM_CRIP_LEG_LEFT | DAM_CRIP_LEG_RIGHT)) {
        v *= 8;
    } else if (legs != 0) {
        v *= 4;
    }
    return clamp_int(v);
}

int critter_proto_flag(Pid pid, int32_t mask) {
    CritterProtoData* data = block_of_pid(pid);
    // Gives the masked bits themselves rather than 1, so compare the result with 0.
    return data != nullptr ? (data->flags & mask) : 0;
}

// ------------------------------------------------------------ changes

int critter_hp_change(Object* critter, int amount) {
    // The sum is capped at the maximum but not at zero: 5 hit points and a change of -20 give -15,
    // and critter_kill then sets 0. The dead flag keeps a critter from being killed a second time.
    if (!critter_is_critter(critter)) return 0;
    int64_t hp = static_cast<int64_t>(critter->data.critter.hp) + amount;
    int max = stat_value(critter, STAT_MAX_HIT_POINTS);
    if (hp > max) hp = max;
    critter->data.critter.hp = clamp_int(hp);
    if (critter->data.critter.hp <= 0 && (critter->data.critter.results & DAM_DEAD) == 0) {
        critter_kill(critter, -1, true);
    }
    return 0;
}

int critter_heal_hours(Object* critter, int hours) {
    if (!critter_is_critter(critter)) return -1;
    if (critter->data.critter.hp < stat_value(critter, STAT_MAX_HIT_POINTS)) {
        // Only full blocks of three hours count: 7 hours heal 2 x 14 = 28 points. The integer
        // division must come before the multiplication for this.
        critter_hp_change(critter, clamp_int(static_cast<int64_t>(hours / 3) * 14));
    }
    // Rest ends fleeing even when there was nothing to heal.
    critter->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
    return 0;
}

namespace {

// Sickness effects by level 1..6 on stats 0, 1, 2, 3, 4, 5, 35 and 14.
constexpr int kSicknessStats[8] = {0, 1, 2, 3, 4, 5, STAT_CURRENT_HIT_POINTS, STAT_HEALING_RATE};
// One row for each level and one column for each entry of kSicknessStats. Level 1 changes nothing;
// level 3 takes 1 from stats 0 and 5 and 3 from the healing rate.
constexpr int kSicknessEffects[6][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},          {-1, 0, 0, 0, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0, -1, 0, -3},       {-2, 0, -1, 0, 0, -2, -5, -5},
    {-4, -3, -3, -3, -1, -5, -15, -10}, {-6, -5, -5, -5, -3, -6, -20, -10},
};
constexpr int kSicknessRecoveryTicks = 6048000;

// Shows message number of "misc.msg" on the monitor; a missing one is not shown.
template <typename... Args>
void show_misc_message(int number, const Args&... args) {
    MessageListItem entry{};
    entry.number = number;
    if (!message_search(&misc_message_list, &entry)) return;
    char text[kMessageFieldMax];
    message_format(text, sizeof text, entry.text, args...);
    display_print(text);
}

int poison_delay(int64_t level) {
    // Stronger poison acts more often: level 1 waits 5000 ticks, level 50 waits 2550, and from 101
    // on there is no wait.
    const int64_t ticks = (101 - level) * 50;
    return ticks < 0 ? 0 : clamp_int(ticks);
}

// Every change of the poison level passes through here, which keeps at most one poison event
// queued for the critter. A level of zero or less clears the poison and its event and shows the
// cured message.
void set_poison(Object* critter, int64_t level) {
    if (level <= 0) {
        critter->data.critter.poison = 0;
        queue_remove_this(critter, EVENT_TYPE_POISON);
        show_misc_message(3003);
        return;
    }
    critter->data.critter.poison = clamp_int(level);
    // The old event has to go before the new one is added, or the poison would act on two
    // schedules at once.
    queue_remove_this(critter, EVENT_TYPE_POISON);
    queue_add(poison_delay(level), critter, nullptr, EVENT_TYPE_POISON);
}

// Recovery applies the same row with the sign turned, so it cancels a sickness only when given the
// same level. The level must be 1 to 6, since it indexes the table; both callers check this.
void apply_sickness(Object* critter, int level, bool recovery) {
    const int sign = recovery ? -1 : 1;
    for (int i = 0; i < 8; i++) {
        const int effect = kSicknessEffects[level - 1][i] * sign;
        if (effect == 0) continue;
        const int stat = kSicknessStats[i];
        // For current hit points the effect itself is handed over; for the other stats it is added
        // to the bonus they already have.
        if (stat == STAT_CURRENT_HIT_POINTS) {
            stat_bonus_assign(critter, stat, effect);
        } else {
            stat_bonus_assign(critter, stat, clamp_int(static_cast<int64_t>(stat_bonus_value(critter, stat)) + effect));
        }
    }
}

// The pending sickness of the critter the queue test below looks at.
Object* g_sick = nullptr;

// The test has no parameter for the critter wanted, so critter_rads_event passes it through
// g_sick. A queued recovery means that its penalties are in force now; as that event will no
// longer run, they are given back here. An event for a sickness that has not started needs no
// undoing.
int drop_sickness(Object* object, void* data) {
    if (object != g_sick || data == nullptr) return 0;
    const auto* event = static_cast<RadEffectEvent*>(data);
    if (event->recovery != 0 && event->level >= 1 && event->level <= 6) {
        apply_sickness(object, event->level, true);
    }
    return 1;
}

}  // namespace


int critter_poison_change(Object* critter, int amount) {
    if (critter == nullptr || critter != obj_dude) return -1;
    int64_t change = amount;
    if (change > 0) {
        // Resistance weakens only a rise: 20 points against 30 percent become 20 - 6 = 14. Cures
        // work in full.
        change -= change * stat_value(critter, STAT_POISON_RESISTANCE) / 100;
    } else if (critter->data.critter.poison == 0) {
        // Leaves early so that a cure taken without poison does not show the cured message.
        return 0;
    }
    const int64_t level = critter->data.critter.poison + change;
    set_poison(critter, level);
    // At zero or below set_poison has already shown its own message.
    if (level > 0) show_misc_message(amount < 0 ? 3002 : 3000);
    intface_update_indicators();
    return 0;
}

int critter_rads_change(Object* critter, int amount) {
    if (critter == nullptr || critter != obj_dude) return -1;
    int64_t change = amount;
    if (change > 0) {
        change -= change * stat_value(critter, STAT_RADIATION_RESISTANCE) / 100;
    }
    if (change > 0) {
        // Asks for a sickness roll, which critter_check_rad_sickness makes later. A dose that
        // resistance brings down to nothing does not get this far.
        critter_pc_flag_set(PC_FLAG_RAD_CHECK);
        Object* hands[2] = {inven_right_hand(critter), inven_left_hand(critter)};
        for (Object* item : hands) {
            if (item == nullptr || (item->pid != kPidRadCounterOff && item->pid != kPidRadCounterOn)) continue;
            if (!item_device_is_on(item)) continue;
            show_misc_message(change > 5 ? 1009 : 1008);
            // One counter is enough: with a working one in each hand the message still appears
            // once.
            break;
        }
    }
    // Judged by the dose after resistance, not by the amount passed in.
    if (change >= 10) show_misc_message(1007);
    const int64_t level = critter->data.critter.radiation + change;
    critter->data.critter.radiation = level < 0 ? 0 : clamp_int(level);
    intface_update_indicators();
    return 0;
}

// Does one roll for the radiation gained since the last call: the flag set by critter_rads_change
// is required at the start and cleared at the end.
int critter_check_rad_sickness(Object* critter) {
    if (critter == nullptr || critter != obj_dude || !critter_pc_flag_test(PC_FLAG_RAD_CHECK)) return 0;
    int pending = 0;
    for (void* data = queue_find_first(critter, EVENT_TYPE_RADIATION); data != nullptr;
         data = queue_find_next(critter, EVENT_TYPE_RADIATION)) {
        const auto* event = static_cast<RadEffectEvent*>(data);
        // Looks for a sickness that is queued but has not begun; recoveries are passed over.
        if (event->recovery == 0) {
            pending = event->level;
            break;
        }
    }
    const int radiation = critter->data.critter.radiation;
    int level = 0;
    if (radiation >= 1000) {
        level = 5;
    } else if (radiation >= 600) {
        level = 4;
    } else if (radiation >= 400) {
        level = 3;
    } else if (radiation >= 200) {
        level = 2;
    } else if (radiation >= 100) {
        level = 1;
    }
    constexpr int kModifiers[6] = {2, 0, -2, -4, -6, -8};
    // A failed Endurance roll makes the sickness one level worse. Radiation 450 gives level 3 with
    // a modifier of -4, and a failure makes it 4. From 1000 on the result is 5 or 6, which is the
    // table's last row.
    if (stat_roll_check(critter, STAT_ENDURANCE, kModifiers[level], nullptr) < ROLL_SUCCESS) level++;
    // Only a sickness worse than the waiting one is queued. The waiting one stays, and whichever
    // comes due first drops the other in critter_rads_event. Level 0 never gets past this test.
    if (level > pending) {
        auto* event = static_cast<RadEffectEvent*>(internal_malloc(static_cast<int32_t>(sizeof(RadEffectEvent))));
        if (event != nullptr) {
            event->level = level;
            event->recovery = 0;
            // The delay is the roll times 36000, so a roll of 4 waits 144000 ticks. The event
            // belongs to the queue once it is added; if that fails it is freed here.
            if (queue_add(roll_range(4, 18) * 36000, critter, event, EVENT_TYPE_RADIATION) == -1) mem_free(event);
        }
    }
    critter_pc_flag_clear(PC_FLAG_RAD_CHECK);
    return 0;
}

// Turns a critter into a corpse: out of the party, into a lying pose, passable and unlit, then
// marked dead and stripped of its script and drug events. A negative death_animation asks for the
// default one. The screen is redrawn once at the end, over all the areas that changed.
void critter_kill(Object* critter, int death_animation, bool redraw) {
    if (!critter_is_critter(critter)) return;
    partyMemberRemove(critter);

    bool down = (critter->data.critter.results & (DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN)) != 0;
    int current = animation_of(critter);
    Fid fid = critter->fid;
    // Only a critter still upright gets a death animation. One already down keeps its pose, except
    // that the falls 0x14 and 0x15 become the matching poses 0x30 and 0x31.
    if (!down && !showing_fall(critter)) {
        int code = death_animation < 0 ? kDeathAnimationLast : death_animation;
        if (code > kDeathAnimationLast) {
            debug_printf("\nError: Critter Kill: death_frame out of range!");
            code = kDeathAnimationLast;
        }
        fid = with_animation(critter->fid, code);
        obj_apply_violence_level(&fid);
        // Tested after the violence level has been applied, since that may have changed the fid.
        // The fallback starts again from the critter's own fid.
        if (!art_exists(fid)) {
            debug_printf("\nError: Critter Kill: Can't match fid!");
            fid = with_animation(critter->fid, kDeathAnimationFallback);
            obj_apply_violence_level(&fid);
        }
    } else if (current == 0x14) {
        fid = with_animation(critter->fid, 0x30);
    } else if (current == 0x15) {
        fid = with_animation(critter->fid, 0x31);
        if (!art_exists(fid)) fid = with_animation(critter->fid, 0x30);
    }
    // The area whose look changes: the new pose, the flattened body and the
    // light switched off.
    Rect changed{};
    bool any_change = false;
    // The first area is copied rather than joined, because a union with the zeroed rectangle would
    // stretch the redraw to the origin.
    auto add = [&](const Rect& rect) {
        if (any_change) {
            rect_union(&changed, &rect, &changed);
        } else {
            changed = rect;
            any_change = true;
        }
    };
    Rect rect{};
    if (obj_set_fid(critter, fid, &rect) == 0) add(rect);
    // The old frame number belonged to the previous animation.
    critter->frame = 0;

    // Critters whose prototype says that they block when dead stay solid and are not flattened.
    if (critter_proto_flag(critter->pid, CRITTER_FLAG_BLOCKS_WHEN_DEAD) == 0) {
        critter->flags |= OBJECT_NO_BLOCK;
        // The call flips the state, so it is made only for an object that is not flat yet.
        if ((critter->flags & OBJECT_FLAT) == 0 && obj_flip_flat(critter, &rect) == 0) add(rect);
    }
    if (obj_set_light_params(critter, critter->light_radius, 0, &rect) == 0) add(rect);

    critter->data.critter.results |= DAM_DEAD;
    // Set directly: going through critter_hp_change is not needed here, and the dead flag is
    // already in place.
    critter->data.critter.hp = 0;
    if (critter->sid != -1) {
        scr_remove(critter->sid);
        // With no script id left, critter_display_name does not look up the script that was just
        // removed and uses the prototype's name.
        critter->sid = -1;
    }
    queue_remove_this(critter, EVENT_TYPE_DRUG);
    item_destroy_hidden(critter);
    if (redraw && any_change) tile_redraw_rect(&changed, critter->elevation);
    if (critter == obj_dude) QuitRequest = 2;
}

// A result of 0 does not mean that the enemy was set: it also covers a critter that refuses to
// turn on its own side. Only a null critter and an enemy without critter art give -1.
int critter_set_enemy(Object* critter, Object* enemy) {
    if (critter == nullptr) return -1;
    if (enemy == nullptr) {
        if (critter_is_critter(critter)) critter->data.critter.who_hit_me = nullptr;
        return 0;
    }
    if (obj_art_type(enemy) != kArtCritters) return -1;
    if (!critter_is_critter(critter)) return 0;
    if (critter->data.critter.team == enemy->data.critter.team) {
        // Against a teammate a successful Intelligence roll at -1 keeps the peace. After a failed
        // roll two party members still do not become enemies, while other teammates do.
        if (stat_roll_check(critter, STAT_INTELLIGENCE, -1, nullptr) >= 2) return 0;
        if (partyMemberIsMember(critter) && partyMemberIsMember(enemy)) return 0;
    }
    critter->data.critter.who_hit_me = enemy;
    if (enemy == obj_dude) reaction_set_value(critter, -3);
    return 0;
}

// ------------------------------------------------------------ kills

int critter_kill_count(int type) {
    return type >= 0 && type < kKillTypeCount ? g_kills[type] : 0;
}

int critter_kill_count_inc(int type) {
    if (type < 0 || type >= kKillTypeCount) return -1;
    // The count stops at INT_MAX instead of overflowing.
    if (g_kills[type] < INT_MAX) g_kills[type]++;
    return 0;
}

// ------------------------------------------------------------ player state

bool critter_pc_flag_test(int bit) {
    CritterProtoData* data = player_block();
    if (data == nullptr || bit < 0 || bit > 31) return false;
    return (data->flags & (1 << bit)) != 0;
}

// The flags are a word of the player's prototype block, so critter_save stores them with it.
// Setting the sneaking flag also rolls at once and starts the chain of sneak events.
void critter_pc_flag_set(int bit) {
    CritterProtoData* data = player_block();
    if (data == nullptr || bit < 0 || bit > 30) return;
    data->flags |= 1 << bit;
    if (bit == PC_FLAG_SNEAKING && obj_dude != nullptr) {
        // Sneaking starts with a roll; its event rolls again when it is due.
        queue_remove_this(obj_dude, EVENT_TYPE_SNEAK);
        queue_add(critter_sneak_roll(), obj_dude, nullptr, EVENT_TYPE_SNEAK);
    }
}

// Clearing the sneaking flag here leaves its event in the queue; critter_sneak_event finds the
// flag clear and does not queue another.
void critter_pc_flag_clear(int bit) {
    CritterProtoData* data = player_block();
    if (data == nullptr || bit < 0 || bit > 30) return;
    data->flags &= ~(1 << bit);
}

void critter_pc_flag_toggle(int bit) {
    if (critter_pc_flag_test(bit)) {
        critter_pc_flag_clear(bit);
    } else {
        critter_pc_flag_set(bit);
    }
}

bool critter_is_sneaking_well() {
    return critter_pc_flag_test(PC_FLAG_SNEAKING) && g_sneak_success == 1;
}

// Stores the outcome and returns the ticks until the next roll. A success holds for 600 ticks.
// After a failure a better skill tries again sooner: 180 waits 150 ticks, 90 waits 400 and 80 or
// less waits 600.
int critter_sneak_roll() {
    if (skill_roll_check(obj_dude, 8, 0, nullptr) >= 2) {
        g_sneak_success = 1;
        return 600;
    }
    g_sneak_success = 0;
    int value = skill_value(obj_dude, 8);
    if (value > 250) return 100;
    if (value > 200) return 120;
    if (value > 170) return 150;
    if (value > 135) return 200;
    if (value > 100) return 300;
    if (value > 80) return 400;
    return 600;
}

// One bout of poison: the level falls by 2, one hit point is lost, and set_poison queues the next
// bout while any poison is left. Level 5 goes to 3, then 1, then is cured, which costs 3 hit
// points in all. The result is 1 when 5 hit points or fewer remain.
int critter_poison_event(Object* critter, void* /*data*/) {
    if (critter == nullptr || critter != obj_dude) return 0;
    if (critter->data.critter.poison <= 0) return 0;
    const int64_t level = static_cast<int64_t>(critter->data.critter.poison) - 2;
    set_poison(critter, level);
    if (level > 0) show_misc_message(3002);
    critter_hp_change(critter, -1);
    intface_update_hit_points(0);
    show_misc_message(3001);
    intface_update_indicators();
    return critter_hp(critter) <= 5 ? 1 : 0;
}

int critter_rads_event(Object* critter, void* data) {
    if (critter == nullptr || data == nullptr) return 0;
    // Copied because the queue is cleared and added to below while the values are still needed.
    const RadEffectEvent event = *static_cast<RadEffectEvent*>(data);
    if (event.level < 1 || event.level > 6) return 0;
    // A sickness that begins first drops the critter's other radiation events, undoing any
    // penalties in force, so sicknesses do not add up. It then queues a recovery of the same
    // level, which later gives back exactly what is taken now.
    if (event.recovery == 0) {
        g_sick = critter;
        queue_clear_type(EVENT_TYPE_RADIATION, drop_sickness);
        g_sick = nullptr;
        auto* recovery = static_cast<RadEffectEvent*>(internal_malloc(static_cast<int32_t>(sizeof(RadEffectEvent))));
        if (recovery != nullptr) {
            recovery->level = event.level;
            recovery->recovery = 1;
            if (queue_add(kSicknessRecoveryTicks, critter, recovery, EVENT_TYPE_RADIATION) == -1) mem_free(recovery);
        }
    }
    apply_sickness(critter, event.level, event.recovery != 0);
    // Level 1 shows message 1000 and level 6 shows 1005, for the onset and for the recovery alike.
    if (critter == obj_dude) show_misc_message(999 + event.level);
    if (critter_is_critter(critter) && (critter->data.critter.results & DAM_DEAD) == 0) {
        for (int stat = 0; stat <= STAT_AGILITY; stat++) {
            // A primary stat whose base and bonus fall below 1 is fatal: a base of 6 in stat 0
            // does not survive the -6 of level 6. The loop stops at the first such stat, so the
            // critter is killed once.
            if (static_cast<int64_t>(stat_base_value(critter, stat)) + stat_bonus_value(critter, stat) < 1) {
                critter_kill(critter, -1, true);
                break;
            }
        }
    }
    if (critter == obj_dude && (critter->data.critter.results & DAM_DEAD) != 0) show_misc_message(1006);
    return 1;
}

// Reads two words in the order critter_event_pair_write puts them. On success the block belongs to
// the caller; on a failed read it is freed and the caller's pointer is left alone.
int critter_event_pair_read(File* file, void** data) {
    auto* pair = static_cast<int32_t*>(internal_malloc(2 * static_cast<int32_t>(sizeof(int32_t))));
    if (pair == nullptr) return -1;
    if (db_read_int(file, &pair[0]) == -1 || db_read_int(file, &pair[1]) == -1) {
        mem_free(pair);
        return -1;
    }
    *data = pair;
    return 0;
}

int critter_event_pair_write(File* file, void* data) {
    const auto* pair = static_cast<const int32_t*>(data);
    if (pair == nullptr) return -1;
    if (db_write_int(file, pair[0]) == -1) return -1;
    return db_write_int(file, pair[1]);
}

// A critter that comes round is still on the ground: knocked out turns into knocked down. In
// combat it is only marked as engaged, while outside combat it gets up at once.
int critter_wake_event(Object* critter, void* /*data*/) {
    if (!critter_is_critter(critter) || (critter->data.critter.results & DAM_DEAD) != 0) return 0;
    critter->data.critter.results &= ~DAM_KNOCKED_OUT;
    critter->data.critter.results |= DAM_KNOCKED_DOWN;
    if (combat_is_running()) {
        critter->data.critter.combat_state |= COMBAT_STATE_ENGAGED;
    } else {
        anim_get_up(critter);
    }
    return 0;
}

// Skips the stages of critter_wake_event: both results are cleared together and the standing art,
// animation 0, is shown without a getting-up animation. The dead are left as they are.
int critter_wake_now(Object* critter, void* /*data*/) {
    if (!critter_is_critter(critter) || (critter->data.critter.results & DAM_DEAD) != 0) return 1;
    critter->data.critter.results &= ~(DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN);
    Rect rect{};
    obj_set_fid(critter, with_animation(critter->fid, 0), &rect);
    tile_redraw_rect(&rect, critter->elevation);
    return 1;
}

int critter_sneak_event(Object* /*critter*/, void* /*data*/) {
    if (obj_dude == nullptr || !critter_pc_flag_test(PC_FLAG_SNEAKING)) return 0;
    // Clears any other sneak event before queuing the next, so that a single chain of rolls runs.
    // The chain ends when the flag is found clear.
    queue_remove_this(obj_dude, EVENT_TYPE_SNEAK);
    queue_add(critter_sneak_roll(), obj_dude, nullptr, EVENT_TYPE_SNEAK);
    return 0;
}

// Ends sneaking: once the flag is clear and the event is gone, no further roll is made.
int critter_sneak_event_end(Object* /*critter*/, void* /*data*/) {
    critter_pc_flag_clear(PC_FLAG_SNEAKING);
    if (obj_dude != nullptr) queue_remove_this(obj_dude, EVENT_TYPE_SNEAK);
    intface_update_indicators();
    return 1;
}

bool critter_can_rest_here() {
    if (obj_dude == nullptr) return false;
    const int elevation = obj_dude->elevation;
    const bool map_allows = wmMapCanRestHere(elevation);
    for (Object* obj = obj_iter_elev_first(elevation); obj != nullptr; obj = obj_iter_elev_next()) {
        if (obj == obj_dude || !critter_is_critter(obj)) continue;
        if ((obj->data.critter.results & DAM_DEAD) != 0) continue;
        // A living critter whose enemy is the player prevents rest even where the map allows it.
        if (obj->data.critter.who_hit_me == obj_dude) return false;
        // Where the map does not allow rest, any living critter of another team prevents it. With
        // only teammates or corpses on the elevation the player may still rest there.
        if (!map_allows && obj->data.critter.team != obj_dude->data.critter.team) return false;
    }
    return true;
}
