/*
 * Turns the result of an attack, held in an AttackRecord, into lines on the message monitor. Each
 * text is found by a number: a base chosen by who is spoken of (the player or another critter, by
 * gender) plus an offset chosen by damage, critical result and hit location. Lines are built in a
 * buffer of kCombatMessageLength bytes, first the hit text and then the phrases of the result
 * flags, and an empty line is not printed. The order is fixed: weapon too heavy, wrong target hit,
 * defender, attacker, then the other critters hit.
 */
#include "rules/combat_message.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/display.h"
#include "platform/files/config.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"

namespace {

enum Use { kLines, kPhrases, kKilled, kElsewhere };

bool female(Object* critter) { return stat_value(critter, STAT_GENDER) != 0; }

// The number base of a speaker for one use of the texts.
int base_of(Object* critter, Use use) {
    // The columns are player with gender 0, player with another gender, then the same two for
    // other critters. A non-player of gender 1 has column 2 + 1 = 3, so its hit lines start at
    // 700. The third row is the second plus 7, and the fourth is the first plus 15.
    static const int kBases[4][4] = {
        {500, 550, 600, 700},  // hit and miss lines
        {200, 250, 300, 400},  // result phrases
        {207, 257, 307, 407},  // killed line
        {515, 565, 615, 715},  // hit something else instead
    };
    const int column = (critter == obj_dude ? 0 : 2) + (female(critter) ? 1 : 0);
    return kBases[use][column];
}

// The text of a number; null when absent.
const char* text_of(int number) {
    // Null covers both an absent list and an absent number, so callers have to test the result
    // before using it.
    MessageList* list = combat_message_list();
    if (list == nullptr) return nullptr;
    MessageListItem item{};
    item.number = number;
    return message_search(list, &item) ? item.text : nullptr;
}

// The player is named by a text of the list, not by the name typed in for the character. Other
// names may share one buffer, so a caller that needs a name beyond the next lookup copies it.
const char* name_of(Object* critter) {
    if (critter == obj_dude) {
        const char* name = text_of(female(critter) ? 556 : 506);
        return name != nullptr ? name : "";
    }
    return obj_display_name(critter);
}

// The buffer must already hold a terminated string. Text that does not fit is cut: with 500
// characters used, at most 511 - 500 = 11 more are added, which leaves room for the terminator.
void append(char* buffer, const char* text) {
    if (text == nullptr) return;
    const size_t used = std::strlen(buffer);
    if (used + 1 >= static_cast<size_t>(kCombatMessageLength)) return;
    std::strncat(buffer, text, kCombatMessageLength - 1 - used);
}

template <typename... Args>
void format_number(char* buffer, int number, const Args&... args) {
    // Emptied first, so that a missing text leaves an empty line instead of the one built before
    // it.
    buffer[0] = '\0';
    const char* format = text_of(number);
    if (format == nullptr) return;
    message_format(buffer, kCombatMessageLength, format, args...);
}

void print_line(const char* buffer) {
    if (buffer[0] != '\0') display_print(buffer);
}

bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }

// The text for exactly 1 point is worded for it and takes no number; zero and negative damage
// share the "none" text.
int offset_by_damage(int damage, int none, int one, int more) {
    if (damage <= 0) return none;
    return damage == 1 ? one : more;
}

// "name ... damage" of an offset: the damage only when above 1.
void format_hit(char* buffer, int number, const char* name, int damage) {
    if (damage > 1) {
        format_number(buffer, number, name, damage);
    } else {
        format_number(buffer, number, name);
    }
}

// The arguments go in the order name, location, damage, which the texts' placeholders have to
// follow.
void format_hit_at(char* buffer, int number, const char* name, const char* where, int damage) {
    if (damage > 1) {
        format_number(buffer, number, name, where, damage);
    } else {
        format_number(buffer, number, name, where);
    }
}

}  // namespace

const char* combat_location_name(Object* critter, int location) {
    if (critter == nullptr) return nullptr;
    // The low 12 bits of the fid are the index of the critter's art. Its alias selects a block of
    // ten location names: alias 3 and location 2 give text 1032.
    const int alias = art_critter_alias(static_cast<int>(critter->fid & 0xFFF));
    if (alias < 0) return nullptr;
    return text_of(1000 + alias * 10 + location);
}

void combat_describe_damage(char* buffer, Object* critter, int damage) {
    if (buffer == nullptr) return;
    buffer[0] = '\0';
    if (critter == nullptr) return;
    // With base 500, damage 5 takes text 513, damage 1 takes 523 and damage 0 takes 527.
    format_hit(buffer, base_of(critter, kLines) + offset_by_damage(damage, 27, 23, 13), name_of(critter), damage);
}

void combat_describe_flags(char* buffer, int flags, Object* critter) {
    if (buffer == nullptr || critter == nullptr || flags == 0) return;
    const int pbase = base_of(critter, kPhrases);
    // Death outweighs every other result: only its phrase is added and the rest of the flags are
    // dropped.
    if (flags & ATTACK_DEAD) {
        append(buffer, text_of(108));
        append(buffer, text_of(pbase + 7));
        return;
    }
    int bits[32];
    int count = 0;
    for (int b = 0; b < 32; ++b) {
        // These two bits get no phrase, so flags made up of them alone add nothing to the line.
        if (b == 8 || b == 9) continue;
        if (static_cast<uint32_t>(flags) & (1u << b)) bits[count++] = b;
    }
    if (count == 0) return;
    // All phrases but the last follow a comma, and the last follows text 108. Bits 0, 2 and 4 give
    // ", " phrase 0, ", " phrase 2, then text 108 and phrase 4.
    for (int i = 0; i < count - 1; ++i) {
        append(buffer, ", ");
        append(buffer, text_of(pbase + bits[i]));
    }
    append(buffer, text_of(108));
    append(buffer, text_of(pbase + bits[count - 1]));
}

void combat_show_attack_messages(AttackRecord* record) {
    if (record == nullptr) return;
    char line[kCombatMessageLength];
    Object* attacker = record->attacker;
    Object* defender = record->defender;

    if (attacker != nullptr && attacker == obj_dude && record->weapon != nullptr) {
        int needed = item_weapon_min_strength(record->weapon);
        // The perk makes up for 3 points: a weapon that needs 7 is handled without the notice from
        // strength 4 on.
        if (perk_get_rank(obj_dude, kPerkFirmGrip) > 0) needed -= 3;
        if (needed > stat_value(obj_dude, STAT_STRENGTH)) {
            format_number(line, 107);
            print_line(line);
        }
    }

    const bool hit = (record->attacker_flags & ATTACK_HIT) != 0;
    const bool critical = (record->attacker_flags & ATTACK_CRITICAL) != 0;

    // The attack landed on something other than what was aimed at. For scenery and the like the
    // attacker is named; for a critter the wording depends on whether the player was the one aimed
    // at.
    if (defender != nullptr && record->aimed_target != nullptr && defender != record->aimed_target && hit) {
        if (!is_critter(defender)) {
            if (attacker != nullptr) format_number(line, base_of(attacker, kElsewhere), name_of(attacker));
        } else if (record->aimed_target == obj_dude) {
            format_number(line, base_of(defender, kLines) + 8, name_of(defender));
        } else {
            // The name of the aimed target is read into a copy: both names
            // may come from one shared buffer.
            char aimed[kCombatMessageLength];
            std::snprintf(aimed, sizeof(aimed), "%s", name_of(record->aimed_target));
            char name[kCombatMessageLength];
            std::snprintf(name, sizeof(name), "%s", name_of(defender));
            format_number(line, base_of(defender, kLines) + 9, name, aimed);
        }
        print_line(line);
    }

    const char* where = nullptr;
    if (hit && is_critter(defender) && record->defender_location != HIT_LOCATION_TORSO) {
        where = combat_location_name(defender, record->defender_location);
    }
    // This tests the critter's present state, while its death by this attack is read from the
    // record's flags. The messages must therefore be shown before the damage is applied to the
    // defender, or a killing blow goes unreported.
    if (hit && is_critter(defender) && !critter_is_slain(defender) &&
        (record->defender_location == HIT_LOCATION_TORSO || where != nullptr)) {
        const int damage = record->defender_damage;
        const int base = base_of(defender, kLines);
        char name[kCombatMessageLength];
        std::snprintf(name, sizeof(name), "%s", name_of(defender));
        line[0] = '\0';
        if (record->defender_location == HIT_LOCATION_TORSO) {
            if (critical) {
                format_hit(line, base + offset_by_damage(damage, 28, 24, 20), name, damage);
            } else {
                combat_describe_damage(line, defender, damage);
            }
        } else {
            // With base 600, a critical hit for 1 point takes text 621 and a plain hit for 7
            // points takes text 612.
            const int offset = critical ? offset_by_damage(damage, 25, 21, 11) : offset_by_damage(damage, 26, 22, 12);
            format_hit_at(line, base + offset, name, where, damage);
        }

        const char* critical_text = critical && record->critical_message_id != -1
                                        ? text_of(record->critical_message_id)
                                        : nullptr;
        int verbosity = 1;
        if (!config_get_int(&game_config, "preferences", "combat_messages", &verbosity)) verbosity = 1;
        // A critical effect text takes the place of the flag phrases; with any other setting, or
        // without such a text, the phrases are used.
        if (verbosity == 1 && critical_text != nullptr && critical_text[0] != '\0') {
            append(line, critical_text);
            if (record->defender_flags & ATTACK_DEAD) {
                // A death needs a second line, so the first goes out now and the buffer is reused
                // for the killed line, printed below. If that text is missing the buffer is
                // emptied, or the first line would appear twice.
                print_line(line);
                const char* killed = text_of(base_of(defender, kKilled));
                if (killed != nullptr) {
                    message_format(line, sizeof(line), "%s %s", name, killed);
                } else {
                    line[0] = '\0';
                }
            }
        } else {
            combat_describe_flags(line, record->defender_flags, defender);
        }
        print_line(line);
    }

    if (attacker != nullptr && is_critter(attacker) && !critter_is_slain(attacker)) {
        const int damage = record->attacker_damage;
        const int base = base_of(attacker, kLines);
        char name[kCombatMessageLength];
        std::snprintf(name, sizeof(name), "%s", name_of(attacker));
        // Set once a critical miss has told its damage within its own line, so that the
        // self-inflicted damage below is not told again.
        bool done = false;
        if (!hit) {
            if (critical) {
                format_hit(line, base + offset_by_damage(damage, 14, 33, 34), name, damage);
                done = true;
            } else {
                format_number(line, base + 15, name);
            }
            combat_describe_flags(line, record->attacker_flags, attacker);
            print_line(line);
        }
        // Reached by a plain miss or by a hit that also hurt the attacker; the damage then gets a
        // line of its own.
        if (!done && damage > 0) {
            combat_describe_damage(line, attacker, damage);
            combat_describe_flags(line, record->attacker_flags, attacker);
            print_line(line);
        }
    }

    // Bounded by the array as well as by the count. These critters get neither location names nor
    // critical texts.
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        Object* extra = record->extras[i];
        if (!is_critter(extra) || critter_is_slain(extra)) continue;
        combat_describe_damage(line, extra, record->extras_damage[i]);
        combat_describe_flags(line, record->extras_flags[i], extra);
        print_line(line);
    }
}
