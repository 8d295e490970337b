// Drugs, addiction and withdrawal: taking a drug (up to three stat changes at
// once and twice more after delays), the addiction table kept in global
// variables with the player's addicted bit, and the drug and withdrawal
// events of the timed queue with their saved forms.
#pragma once

#include <cstdint>

struct File;
struct Object;

using Pid = int32_t;

constexpr Pid kPidAntidoteDrug = 260;  // cures the addiction to 259
constexpr int kPerkNeverEndingWithdrawal = 70;

// Event data of queue type 0. Saved as the three stats and the three
// amounts; a restored event carries drug pid 0.
struct DrugEvent {
    Pid drug;
    int32_t stats[3];
    int32_t amounts[3];
};

// Event data of queue type 2. Saved as these three words.
struct WithdrawalEvent {
    int32_t start_pending;  // 1: not begun yet; 0: under way
    Pid drug;
    int32_t perk;
};

// -1 (dead critter or body type 2), 0 (the addiction to 259 cured by 260),
// or 1.
int item_use_drug(Object* critter, Object* drug);
// One set of changes; with report on the player hears when nothing changed.
void item_drug_apply(Object* critter, const int32_t stats[3], const int32_t amounts[3], bool report);
// Queues a drug event delay game minutes ahead (half that for the player with
// trait 12); -1 and nothing queued when every amount is 0.
int item_drug_event_queue(Object* critter, Object* drug, int delay, const int32_t stats[3],
                          const int32_t amounts[3]);
int item_withdrawal_event_queue(Object* critter, int start_pending, int delay, int perk, Pid drug);

// The addiction table.
int item_addiction_gvar(Pid drug);
bool item_is_addicted(Pid drug);
void item_addiction_clear(Pid drug);

// Event procedures.
int item_drug_event(Object* critter, void* data);
int item_drug_event_flush(Object* critter, void* data);
int perform_withdrawal_start(Object* critter, void* data);
int item_withdrawal_event_flush(Object* critter, void* data);
void perform_withdrawal_end(Object* critter, int perk);
int item_drug_event_read(File* file, void** data);
int item_drug_event_write(File* file, void* data);
int item_withdrawal_event_read(File* file, void** data);
int item_withdrawal_event_write(File* file, void* data);
