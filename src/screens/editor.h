// The character editor's counters that live between its visits.
#pragma once

#include <cstdint>

struct File;

// Unspent character points and the last level whose level-up was processed.
extern int32_t char_edit_unspent_points;
extern int32_t char_edit_last_level;
// 1 while a perk is owed to the player.
extern uint8_t char_edit_perk_pending;

// The editor's state of a new game: 5 unspent points, last processed level 1,
// no perk pending.
void CharEditInit();
// A new player character: 5 unspent points, last processed level 1.
void CharEditResetPlayer();

// The editor's section of a saved game: the last processed level (int32)
// and the perk-pending flag (one byte). 0, or -1 when a write or read fails
// (a failed read changes nothing). The file stays open.
int CharEditSave(File* file);
int CharEditLoad(File* file);

// Copies name up to, not including, its first '.' (or all of it) into
// destination, then '.' and extension; destination.
char* CharEditReplaceExt(char* destination, const char* name, const char* extension);
