/*
 * Gives a drug to a critter and runs what follows from it on the timed queue. item_use_drug is the
 * way in: it restarts withdrawals of the same group, applies the immediate changes, queues two
 * later sets and rolls for addiction. Later the queue's events come to item_drug_event, which
 * applies a set, and perform_withdrawal_start, which first adds the perk and queues its own end,
 * then removes the perk. Addiction is a global variable per table row plus one flag on the player,
 * so both must change together. Event blocks are allocated here and freed here only when queueing
 * or reading fails.
 */
#include "rules/item_drug.h"

#include <climits>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "world/message.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/queue.h"

namespace {

constexpr int kTicksPerMinute = 600;
// Seven days: 7 * 24 * 60 = 10080.
constexpr int kWithdrawalMinutes = 10080;
constexpr int kTraitChemReliant = 11;
constexpr int kTraitChemResistant = 12;
constexpr int kPerkClearBlood = 42;
constexpr Pid kPidCuredDrug = 259;

struct AddictionRow {
    Pid drug;
    int gvar;
    // Number of pending drug events at which a further dose has no effect; 0 means no limit.
    int dose_limit;
};

// Rows 124 and 125 share variable 26, so addiction to one counts as addiction to the other and
// clearing one clears both. The first row is also the one item_is_addicted consults for pid -1, so
// its place matters.
constexpr AddictionRow kAddictions[] = {
    {106, 21, 0}, {87, 22, 4}, {53, 23, 4}, {110, 24, 4}, {48, 25, 0},
    {124, 26, 0}, {125, 26, 0}, {259, 296, 4}, {304, 295, 0},
};

const AddictionRow* row_of(Pid drug) {
    for (const AddictionRow& row : kAddictions) {
        if (row.drug == drug) return &row;
    }
    return nullptr;
}

bool is_player(Object* critter) {
    return critter != nullptr && critter == obj_dude;
}

bool is_dead(Object* critter) {
    return (critter->data.critter.results & DAM_DEAD) != 0;
}

int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// Ticks of a delay in minutes, capped within the queue's range.
int ticks_of(int64_t minutes) {
    // Multiplied in 64 bits because the product can pass the int range: 4000000 minutes are
    // 2400000000 ticks, which the next line caps at INT_MAX.
    const int64_t ticks = minutes * kTicksPerMinute;
    return ticks < 0 ? 0 : clamp_int(ticks);
}

template <typename... Args>
void show_item_message(int number, const Args&... args) {
    MessageListItem entry{};
    entry.number = number;
    // A number that message_search does not find shows nothing.
    if (!message_search(&item_message_file, &entry)) return;
    char text[kMessageFieldMax];
    message_format(text, sizeof text, entry.text, args...);
    display_print(text);
}

bool valid_perk(int perk) {
    return perk >= 0 && perk < kPerkCount;
}

// The addiction group of a drug: its variable, or -1 for the drugs without a
// row (one group).
int group_of(Pid drug) {
    return item_addiction_gvar(drug);
}

// The withdrawals replaced by a new dose: set before queue_clear_type runs
// the test below.
struct Replacing {
    Object* critter = nullptr;
    int group = -1;
    // Copies of the matched events, so requeueing them does not depend on the queue's own blocks.
    std::vector<WithdrawalEvent> found;
};
// File-wide because the queue's test callback receives only the object and the event data, with no
// room for a context argument.
Replacing g_replacing;

// Returns 1 for a withdrawal of the critter and group being replaced and 0 for one to leave alone.
// It only records matches; item_use_drug queues the replacements after the queue walk is over.
int replace_test(Object* object, void* data) {
    if (object != g_replacing.critter || data == nullptr) return 0;
    auto* event = static_cast<WithdrawalEvent*>(data);
    if (group_of(event->drug) != g_replacing.group) return 0;
    // A withdrawal under way has already added its perk, so it is taken off before the restart.
    // One still pending has added nothing yet.
    if (event->start_pending == 0 && valid_perk(event->perk)) perform_withdrawal_end(object, event->perk);
    g_replacing.found.push_back(*event);
    return 1;
}

// Counts pending drug events, not swallowed doses. A dose whose two later sets both hold a nonzero
// amount adds two events, so a limit of 4 is reached after two such doses while all their events
// are still queued.
int count_doses(Object* critter, Pid drug) {
    int count = 0;
    for (void* data = queue_find_first(critter, EVENT_TYPE_DRUG); data != nullptr;
         data = queue_find_next(critter, EVENT_TYPE_DRUG)) {
        if (static_cast<DrugEvent*>(data)->drug == drug) count++;
    }
    return count;
}

}  // namespace

int item_addiction_gvar(Pid drug) {
    const AddictionRow* row = row_of(drug);
    return row != nullptr ? row->gvar : -1;
}

bool item_is_addicted(Pid drug) {
    // Pid -1 asks about the first table row; a drug without a row is reported as not addicted.
    const AddictionRow* row = drug == -1 ? &kAddictions[0] : row_of(drug);
    return row != nullptr && game_get_global_var(row->gvar) != 0;
}

void item_addiction_clear(Pid drug) {
    const AddictionRow* row = row_of(drug);
    if (row != nullptr) game_set_global_var(row->gvar, 0);
    // The player's flag covers every row, so it is dropped only when no addiction variable is left
    // set.
    for (const AddictionRow& other : kAddictions) {
        if (game_get_global_var(other.gvar) != 0) return;
    }
    critter_pc_flag_clear(PC_FLAG_ADDICTED);
}

// Slots holding -1 are unused. A -2 in the first slot makes the first two amounts the bounds of a
// roll for the second slot's stat: stats {-2, s, -1} with amounts {1, 10, 0} change s by
// roll_range(1, 10). The third slot works as usual in both forms.
void item_drug_apply(Object* critter, const int32_t stats[3], const int32_t amounts[3], bool report) {
    if (!critter_is_critter(critter)) return;
    bool told = false;
    const bool random_slot = stats[0] == -2;
    for (int i = random_slot ? 1 : 0; i < 3; i++) {
        const int stat = stats[i];
        if (stat == -1) continue;
        if (stat < 0 || stat >= kStatCount) continue;
        // Any hit point entry, healing or harm, ends the fleeing state.
        if (stat == STAT_CURRENT_HIT_POINTS) critter->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
        const int64_t amount = random_slot && i == 1 ? roll_range(amounts[0], amounts[1]) : amounts[i];
        const int before = stat_value(critter, stat);
        const int64_t bonus = static_cast<int64_t>(stat_bonus_value(critter, stat)) + amount;
        // A critter other than the player whose hit points would fall below 1 is killed here
        // instead of having its bonus lowered: 5 points and an amount of -5 give 0, so it dies.
        // The remaining slots are still processed.
        if (stat == STAT_CURRENT_HIT_POINTS && !is_player(critter) &&
            static_cast<int64_t>(critter_hp(critter)) + amount < 1) {
            MessageListItem entry{};
            entry.number = 600;
            char text[kMessageFieldMax] = "";
            if (message_search(&item_message_file, &entry)) {
                message_format(text, sizeof text, entry.text, critter_display_name(critter));
            }
            combat_kill_with_message(critter, text[0] != '\0' ? text : nullptr);
            continue;
        }
        stat_bonus_assign(critter, stat, clamp_int(bonus));
        if (!is_player(critter)) continue;
        if (stat == STAT_CURRENT_HIT_POINTS) intface_update_hit_points(0);
        // The stat is read again because the message reports the change in its value, not the
        // amount asked for. If the value did not move, nothing is told for this slot.
        const int after = stat_value(critter, stat);
        if (after != before) {
            const int change = after > before ? after - before : before - after;
            show_item_message(after > before ? 1 : 2, change, stat_name_str(stat));
            told = true;
        }
    }
    if (report && !told && is_player(critter) && !is_dead(critter)) show_item_message(10);
}

// The later changes travel as their own copy of stats and amounts, so the caller's arrays may go
// away. On success the queue holds the event.
int item_drug_event_queue(Object* critter, Object* drug, int delay, const int32_t stats[3],
                          const int32_t amounts[3]) {
    if (amounts[0] == 0 && amounts[1] == 0 && amounts[2] == 0) return -1;
    auto* event = static_cast<DrugEvent*>(internal_malloc(static_cast<int32_t>(sizeof(DrugEvent))));
    if (event == nullptr) return -1;
    event->drug = drug != nullptr ? drug->pid : 0;
    for (int i = 0; i < 3; i++) {
        event->stats[i] = stats[i];
        event->amounts[i] = amounts[i];
    }
    int ticks = ticks_of(delay);
    if (is_player(critter) && trait_is_chosen(kTraitChemResistant)) ticks /= 2;
    if (queue_add(ticks, critter, event, EVENT_TYPE_DRUG) == -1) {
        // The queue did not take the block, so nobody else would free it.
        mem_free(event);
        return -1;
    }
    return 0;
}

// The delay is used as given, with no trait or perk adjustment; perform_withdrawal_start shortens
// it beforehand where needed.
int item_withdrawal_event_queue(Object* critter, int start_pending, int delay, int perk, Pid drug) {
    auto* event = static_cast<WithdrawalEvent*>(internal_malloc(static_cast<int32_t>(sizeof(WithdrawalEvent))));
    if (event == nullptr) return -1;
    event->start_pending = start_pending;
    event->drug = drug;
    event->perk = perk;
    if (queue_add(ticks_of(delay), critter, event, EVENT_TYPE_WITHDRAWAL) == -1) {
        mem_free(event);
        return -1;
    }
    return 0;
}

int item_use_drug(Object* critter, Object* drug) {
    if (!critter_is_critter(critter) || drug == nullptr) return -1;
    if (is_dead(critter) || critter_body_type(critter) == 2) return -1;

    // With the addiction present, the antidote only ends the withdrawal and its own prototype
    // effects are skipped. Without it, the antidote goes on as an ordinary drug.
    if (drug->pid == kPidAntidoteDrug && item_is_addicted(kPidCuredDrug)) {
        perform_withdrawal_end(critter, kPerkNeverEndingWithdrawal);
        if (is_player(critter)) item_addiction_clear(kPidCuredDrug);
        return 0;
    }

    Proto* proto = nullptr;
    if (item_kind_of(drug) != kItemDrug || proto_ptr(drug->pid, &proto) == -1 || proto == nullptr) return -1;
    // Copied by value, so the calls below cannot disturb the numbers through a prototype pointer.
    const ItemDrugData data = proto->item.data.drug;

    // A new dose restarts the onset of the withdrawals of its group.
    g_replacing = Replacing{};
    g_replacing.critter = critter;
    g_replacing.group = group_of(drug->pid);
    queue_clear_type(EVENT_TYPE_WITHDRAWAL, replace_test);
    const Replacing replaced = g_replacing;
    // Reset before anything is queued, so no critter pointer outlives this dose in the shared
    // state.
    g_replacing = Replacing{};
    for (const WithdrawalEvent& old : replaced.found) {
        // The restarted withdrawal keeps its old perk and drug but waits the onset time of the
        // drug just taken.
        item_withdrawal_event_queue(critter, 1, data.withdrawal_onset, old.perk, old.drug);
    }

    const AddictionRow* row = row_of(drug->pid);
    // Reaching the limit blocks only the stat changes; the addiction roll below still takes place.
    if (row != nullptr && row->dose_limit > 0 && count_doses(critter, drug->pid) >= row->dose_limit) {
        if (is_player(critter)) show_item_message(50);
    } else {
        item_drug_apply(critter, data.stat, data.amount, true);
        // Both delays count from now, not one after the other. A set whose amounts are all 0
        // queues nothing, which is no error here.
        item_drug_event_queue(critter, drug, data.duration1, data.stat, data.amount1);
        item_drug_event_queue(critter, drug, data.duration2, data.stat, data.amount2);
    }

    // An existing addiction has its withdrawal handled above, so no second one is queued.
    if (item_is_addicted(drug->pid)) return 1;
    int64_t chance = data.addiction_chance;
    if (is_player(critter)) {
        // Adjustments apply in order with whole-number division: 25 becomes 50 with trait 11, 25
        // again with trait 12, and 12 with the perk.
        if (trait_is_chosen(kTraitChemReliant)) chance *= 2;
        if (trait_is_chosen(kTraitChemResistant)) chance /= 2;
        if (perk_get_rank(critter, kPerkClearBlood) > 0) chance /= 2;
    }
    // Addiction follows when the roll is at most the chance: 25 addicts on rolls 1 to 25, and 0
    // never does because the lowest roll is 1.
    if (chance < roll_range(1, 100)) return 1;

    item_withdrawal_event_queue(critter, 1, data.withdrawal_onset, data.withdrawal_effect, drug->pid);
    if (is_player(critter)) {
        if (row != nullptr) game_set_global_var(row->gvar, 1);
        critter_pc_flag_set(PC_FLAG_ADDICTED);
    }
    return 1;
}

int item_drug_event(Object* critter, void* data) {
    if (!critter_is_critter(critter) || data == nullptr) return 0;
    const auto* event = static_cast<DrugEvent*>(data);
    // Reporting is off, so a delayed set that changes nothing stays silent, while real changes are
    // still shown to the player.
    item_drug_apply(critter, event->stats, event->amounts, false);
    return is_dead(critter) ? 1 : 0;
}

// Events of party members are kept by returning 0. For others the pending changes are applied at
// once instead of being dropped.
int item_drug_event_flush(Object* critter, void* data) {
    if (partyMemberIsMember(critter)) return 0;
    item_drug_event(critter, data);
    return 1;
}

// Handles both phases of a withdrawal. With start_pending set it adds the perk and queues a second
// event with start_pending 0; when that one arrives, the perk and the addiction are removed.
int perform_withdrawal_start(Object* critter, void* data) {
    if (data == nullptr) return 0;
    const WithdrawalEvent event = *static_cast<WithdrawalEvent*>(data);
    if (!valid_perk(event.perk)) return 0;
    if (event.start_pending != 0) {
        if (!critter_is_critter(critter)) {
            debug_printf("\nERROR: perform_withdrawal_start: Was called on non-critter!");
            return 0;
        }
        perk_add_effect(critter, event.perk);
        int duration = kWithdrawalMinutes;
        if (is_player(critter)) {
            if (char* text = perk_desc_str(event.perk)) display_print(text);
            // The week can be halved twice for the player: 10080, then 5040, then 2520 minutes.
            if (trait_is_chosen(kTraitChemReliant)) duration /= 2;
            if (perk_get_rank(critter, kPerkClearBlood) > 0) duration /= 2;
        }
        item_withdrawal_event_queue(critter, 0, duration, event.perk, event.drug);
    } else if (event.perk != kPerkNeverEndingWithdrawal) {
        // Perk 70 is left out of this branch, so its second event passes without removing the perk
        // or the addiction.
        perform_withdrawal_end(critter, event.perk);
        if (is_player(critter)) item_addiction_clear(event.drug);
    }
    return is_player(critter) ? 1 : 0;
}

int item_withdrawal_event_flush(Object* critter, void* data) {
    if (partyMemberIsMember(critter)) return 0;
    const auto* event = static_cast<WithdrawalEvent*>(data);
    // Only a withdrawal under way has a perk to take back; a pending one can be dropped as it is.
    if (event != nullptr && event->start_pending == 0 && valid_perk(event->perk)) {
        perform_withdrawal_end(critter, event->perk);
    }
    return 1;
}

void perform_withdrawal_end(Object* critter, int perk) {
    if (!critter_is_critter(critter)) {
        debug_printf("\nERROR: perform_withdrawal_end: Was called on non-critter!");
        return;
    }
    if (valid_perk(perk)) perk_remove_effect(critter, perk);
    if (is_player(critter)) show_item_message(3);
}

// Reads the words in the order item_drug_event_write stores them. The caller's pointer is set only
// after both arrays are read, so a failure leaves it untouched.
int item_drug_event_read(File* file, void** data) {
    auto* event = static_cast<DrugEvent*>(internal_malloc(static_cast<int32_t>(sizeof(DrugEvent))));
    if (event == nullptr) return -1;
    event->drug = 0;
    if (db_read_int_array(file, event->stats, 3) == -1 || db_read_int_array(file, event->amounts, 3) == -1) {
        mem_free(event);
        return -1;
    }
    *data = event;
    return 0;
}

int item_drug_event_write(File* file, void* data) {
    const auto* event = static_cast<DrugEvent*>(data);
    if (db_write_int_array(file, event->stats, 3) == -1) return -1;
    return db_write_int_array(file, event->amounts, 3);
}

int item_withdrawal_event_read(File* file, void** data) {
    auto* event = static_cast<WithdrawalEvent*>(internal_malloc(static_cast<int32_t>(sizeof(WithdrawalEvent))));
    if (event == nullptr) return -1;
    // The order start_pending, drug, perk must match item_withdrawal_event_write, or saved events
    // are read back scrambled.
    if (db_read_int(file, &event->start_pending) == -1 || db_read_int(file, &event->drug) == -1 ||
        db_read_int(file, &event->perk) == -1) {
        mem_free(event);
        return -1;
    }
    *data = event;
    return 0;
}

int item_withdrawal_event_write(File* file, void* data) {
    const auto* event = static_cast<WithdrawalEvent*>(data);
    if (db_write_int(file, event->start_pending) == -1 || db_write_int(file, event->drug) == -1) return -1;
    return db_write_int(file, event->perk);
}
