// Items: kinds and the prototype words they read, weight, size and price,
// inventories (adding with stacking, removing, moving between owners,
// capacity and carry checks), searches and totals, money, hidden items, and
// the item message file.
#pragma once

#include <cstdint>

#include "world/message.h"

struct Object;

using Pid = int32_t;
using Fid = int32_t;

constexpr int32_t kItemHiddenFlag = 0x8000000;  // prototype extended flag
constexpr Pid kPidNotAnItem = 383;
constexpr Pid kPidMoney = 41;
constexpr Pid kPidRadCounterOff = 52;
constexpr Pid kPidRadCounterOn = 207;
constexpr Pid kPidStealthOff = 54;
constexpr Pid kPidStealthOn = 210;
constexpr Pid kPidSensor = 59;
constexpr Pid kPidLightWeapon = 390;

// Object flag of a critter holding a switched-on stealth device.
constexpr int32_t kObjectStealthGlow = 0x20000;

// "item.msg", from item_init to item_exit.
extern MessageList item_message_file;

int item_init();
void item_exit();

// ItemKind (item prototype word 8); 5 (misc) for no object and non-items.
int item_kind_of(Object* item);
int item_size(Object* item);
int item_weight_of(Object* item);
int item_cost(Object* item);
char* item_name_text(Object* item);
char* item_desc_text(Object* item);
// Inventory art; -1 for no object or a non-item.
Fid item_inven_fid(Object* item);

// Inventories. 0 on success; -1 a refusal (quantity below 1, an item that is
// or holds its owner, no room in the array), -5 an owner whose body takes no
// items, -6 no room (volume or carry weight).
int item_add(Object* owner, Object* item, int quantity);
int item_add_checked(Object* owner, Object* item, int quantity);
// Removes quantity copies of the stack headed by item (searching nested
// containers); -1 when it is not there, holds fewer or quantity is below 1.
int item_remove_count(Object* owner, Object* item, int quantity);
// Takes one copy of a stack that stacks with sample out, sets the object
// flags on it and adds it back as a stack of its own; null when none.
Object* item_split_one_flagged(Object* owner, Object* sample, int32_t flags);
// Removes and destroys every hidden item a critter carries.
void item_destroy_hidden(Object* critter);

// Moving between owners. A failed add puts the item back; when even that
// fails it is placed on the map at the owner's (or its carrier's) tile.
// 0, or -1.
int item_transfer(Object* from, Object* to, Object* item, int quantity);
int item_transfer_checked(Object* from, Object* to, Object* item, int quantity);
// Every stack, or every hidden stack, from one owner to another. 0, or -1
// when a stack did not move.
int item_move_all(Object* from, Object* to);
int item_move_hidden(Object* from, Object* to);
// Drops everything a critter carries onto a tile of its elevation (money as
// one object, everything else one object at a time); a critter that dropped
// what it wore or held takes its plain look. 0, or -1 when an object could
// not be placed (dropping stops there).
int item_drop_all(Object* critter, int tile);

// Searches (nested containers, depth first).
Object* item_find_pid_deep(Object* owner, Pid pid);
int item_count_pid_deep(Object* owner, Pid pid);
int item_quantity_in_inven(Object* owner, Object* item);
bool item_has_queued_events_deep(Object* obj);

// Totals of everything an owner carries.
int item_inven_weight(Object* owner);
int item_inven_value(Object* owner);

// Money (prototype 41): the stack quantity is the amount it counts.
int item_money_total(Object* owner);
// Adds (or, negative, takes) an amount; -1 when taking more than there is.
int item_money_adjust(Object* owner, int amount);
// The amount a money object holds (object word 15); -1 for other objects.
int item_money_amount(Object* money);
int item_money_set_amount(Object* money, int amount);

// Charges of misc items.
int item_charges(Object* item);
int item_max_charges(Object* item);
bool item_uses_charges(Object* item);
// One charge less (never above the maximum); -1 when empty.
int item_charge_use(Object* item);

// Powered devices: the radiation counter (52 off, 207 on), the stealth
// device (54 off, 210 on) and the sensor (59).
// A switched-on prototype with a drain event queued.
bool item_device_is_on(Object* item);
// Switches a device off or on, or spends a sensor's charge. 0.
int item_use_device(Object* user, Object* item);
// 0, or -1 when it lies on the map or has no charge.
int item_device_on(Object* item);
int item_device_off(Object* item);
// The device drain event (queue type 9): a charge per period, off when empty.
int item_device_drain_event(Object* item, void* data);
// The drain event on leaving the map: the device goes off; 1 (dropped).
int item_device_event_flush(Object* item, void* data);
