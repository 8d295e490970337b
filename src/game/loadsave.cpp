/*
 * Saves and loads the game in numbered slot folders. A save writes a header and then the sections
 * of kRows in order into a temporary folder beside the slot, and swaps that folder in once it is
 * complete; a load reads the header, resets the game and runs the same rows' load handlers on the
 * one open file. The state g carries the file, the target folder and the slot records between
 * these steps, so handlers depend on the caller having set them. Map states and changed prototypes
 * travel as separate files between the working folders and the slot. settle_slot repairs an
 * interrupted swap before a slot is used.
 */
#include "game/loadsave.h"
#include "game/options.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/loadsave_internal.h"
#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/automap.h"
#include "screens/editor.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_save.h"
#include "script/scripts.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_io.h"
#include "world/proto.h"
#include "world/proto_file.h"
#include "world/queue.h"
#include "world/tile.h"

namespace {

// Used when the configuration names no folder. The leading backslash makes patched take it as it
// stands.
constexpr const char* kDefaultPatches = "\\VANTREL\\CD\\DATA\\SAVEGAME";
constexpr const char* kMessageMissing = "\nError: Couldn't find LoadSave Message!";
constexpr int kSavedLine = 140;
constexpr int kLoadedLine = 141;

// Everything the save and load steps share. The rows receive just the file, so the slot being read
// and the folder being written reach them through here.
struct State {
    int slot = 0;
    int loading_slot = 0;  // the slot LoadSlot reads
    bool quick = false;
    bool loading = false;
    // The last LoadSlot failed in a section, after it had reset the game.
    bool load_reset_game = false;
    // 0 when the last header was good, 1 for another version, 2 for a wrong signature, 3 for a
    // file cut short, 4 while or after a header write has not succeeded.
    int header_status = 0;
    std::string patches = "data";
    File* file = nullptr;
    // While a save runs: the folder its files go to (the slot's temporary
    // folder); else the slot folder.
    std::string target;
    SaveSlotInfo slots[kSaveSlotCount] {};
    int status[kSaveSlotCount] {};
    // Both thumbnail pointers are borrowed: nothing here allocates or frees the pixels, so the
    // owner must set them to null before releasing them.
    uint8_t* save_thumbnail = nullptr;
    uint8_t* slot_thumbnail = nullptr;
    // The disk's change count right after ClearTempMapFiles removed every
    // working map state it found; unset after a removal failed.
    std::optional<uint32_t> maps_cleared_at;
    // Set when ClearTempSaveFiles removed every working file it found.
    bool save_files_cleared = false;
    // Set by this load's reset when it removed every working file.
    bool reset_cleared = false;
    // Set while a load's first row resets the game.
    bool resetting = false;
};

// There is one such record, so one save or load can run at a time.
State g;

// Fills a row's empty side: it moves no bytes and reports success, so the row keeps its number in
// the logs.
int nothing(File*) {
    return 0;
}

// The two handlers of a row must move the file by the same number of bytes, as no section length
// is stored. That is why the second copy of the global variables in row 4 has a load handler that
// skips it. Changing the order of rows changes the file format.
struct SaveLoadRow {
    SaveLoadHandler save;
    SaveLoadHandler load;
};

// The sections of a save, in file order.
const SaveLoadRow kRows[kSaveRowCount] = {
    {nothing, ResetForLoad},                          // 0
    {SavePlayerCombatId, LoadPlayerCombatId},         // 1
    {scr_save_global_vars, scr_load_global_vars},     // 2
    {GameMap2Slot, SlotMap2Game},                     // 3
    {scr_save_global_vars, scr_skip_global_vars},     // 4
    {obj_save_dude, obj_load_dude},                   // 5
    {critter_save, critter_load},                     // 6
    {critter_kills_save, critter_kills_load},         // 7
    {skill_tags_save, skill_tags_load},               // 8
    {nothing, nothing},                               // 9
    {perk_save, perk_load},                           // 10
    {combat_save, combat_load},                       // 11
    {combatai_save, combatai_load},                   // 12
    {stat_save, stat_load},                           // 13
    {nothing, nothing},                               // 14
    {trait_save, trait_load},                         // 15
    {automap_save, automap_load},                     // 16
    {options_save, options_load},                     // 17
    {CharEditSave, CharEditLoad},                     // 18
    {wmWorldMap_save, wmWorldMap_load},               // 19
    {nothing, nothing},                               // 20
    {gmovie_save, gmovie_load},                       // 21
    {skill_uses_save, skill_uses_load},               // 22
    {partyMemberSave, partyMemberLoad},               // 23
    {queue_save, queue_load},                         // 24
    {intface_save, intface_load},                     // 25
    {nothing, FinishLoad},                            // 26
};

bool valid_slot(int slot) {
    return slot >= 0 && slot < kSaveSlotCount;
}

// "SAVEGAME\SLOTnn" (relative to the patches folder).
std::string slot_folder(int slot) {
    char text[32];
    // Slots count from 0 in the code and from 1 on disk: slot 0 is SLOT01 and slot 9 is SLOT10.
    std::snprintf(text, sizeof text, "SAVEGAME\\SLOT%.2d", slot + 1);
    return text;
}

// A path below the patches folder, written so that the data-file layer takes
// it as it is instead of searching for it.
std::string patched(const std::string& relative) {
    const std::string& folder = g.patches;
    std::string base = folder;
    // A folder that starts with a dot, a slash or a drive letter is kept; "data" with "MAPS\A.SAV"
    // becomes ".\data\MAPS\A.SAV". The empty test must come first, as the others look at the first
    // character.
    if (base.empty() || !(base[0] == '.' || base[0] == '\\' || base[0] == '/' ||
                          (base.size() > 1 && base[1] == ':'))) {
        base = ".\\" + base;
    }
    return relative.empty() ? base : base + "\\" + relative;
}

bool is_folder(const std::string& relative) {
    return os_path_is_folder(patched(relative).c_str());
}

// A file name of a working map state: an 8.3 name ending ".SAV" (any case),
// nothing that leads out of the folder.
bool is_state_name(const char* name) {
    const size_t length = std::strlen(name);
    // Five characters is one letter plus ".SAV", twelve is eight plus ".SAV". Names also come from
    // the save file itself, so they are checked before they become part of a path.
    if (length < 5 || length > 12 || !os_path_is_safe_name(name)) return false;
    const char* dot = std::strchr(name, '.');
    // Needs exactly one dot with one to eight characters before it: "CAVE.SAV" passes, ".SAV" and
    // "A.B.SAV" do not.
    if (dot == nullptr || dot == name || dot - name > 8 || std::strchr(dot + 1, '.') != nullptr) {
        return false;
    }
    if (os_path_compare_nocase(dot, ".sav") != 0) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Refuses spaces, control characters, bytes outside ASCII, separators and wildcards.
        if (c <= ' ' || c >= 127 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') {
            return false;
        }
    }
    return true;
}

// Removes every file of the patches folder that matches {folder}*.{extension}
// (archives hold no working files); false when a removal failed.
bool erase_files(const char* folder, const char* extension) {
    // Nothing to match counts as success. The folder must end in a backslash, since the pattern
    // and the names are appended directly.
    if (folder == nullptr || extension == nullptr) return true;
    const std::string base = patched(folder);
    char** names = nullptr;
    const int32_t count = db_get_file_list((base + "*." + extension).c_str(), &names);
    bool removed = true;
    for (int32_t i = count - 1; i >= 0; --i) {
        // A failed removal does not stop the loop, so as many files as possible go. A name refused
        // by the check is left in place without counting as a failure.
        if (os_path_is_safe_name(names[i]) && os_path_remove((base + names[i]).c_str()) != 0) {
            removed = false;
        }
    }
    db_free_file_list(&names, 0);
    return removed;
}

// A monitor line of the load/save messages, or the log line when it is missing.
void print_line(int number) {
    MessageList* list = loadsave_message_list();
    MessageList own {};
    bool loaded = false;
    // Outside the load/save screen no shared list is set, so one is read for this single line. If
    // the loading fails, the search finds nothing and the log line is written instead.
    if (list == nullptr && message_init(&own)) {
        loaded = message_load(&own, "game\\lsgame.msg");
        list = &own;
    }
    MessageListItem item {};
    item.number = number;
    if (list != nullptr && message_search(list, &item)) {
        display_print(item.text);
    } else {
        debug_printf("%s", kMessageMissing);
    }
    // The borrowed list stays with its owner; the temporary one is released after its text has
    // been printed.
    if (list == &own) message_exit(&own);
    (void)loaded;
}

// Finishes or undoes a save of the slot that was interrupted between writing
// its folder aside and swapping it in; leftovers are removed.
void settle_slot(int slot) {
    const std::string folder = slot_folder(slot);
    const std::string temporary = folder + ".TMP";
    const std::string old = folder + ".OLD";
    bool has_slot = is_folder(folder);
    bool has_temporary = is_folder(temporary);
    bool has_old = is_folder(old);
    // The usual case: no save was interrupted, and the disk is not touched.
    if (!has_temporary && !has_old) return;
    // The old folder is moved aside only once the new one is complete.
    if (!has_slot && has_old && has_temporary &&
        os_path_rename(patched(temporary).c_str(), patched(folder).c_str()) == 0) {
        has_slot = true;
        has_temporary = false;
    }
    // With just the old folder left, or after the rename above failed, the former save gets its
    // name back.
    if (!has_slot && has_old && os_path_rename(patched(old).c_str(), patched(folder).c_str()) == 0) {
        has_old = false;
    }
    if (has_old) os_path_remove_tree(patched(old).c_str());
    // A temporary folder beside an existing slot, or with no old folder, may be half written or
    // hold the replaced save, so it is dropped.
    if (has_temporary) os_path_remove_tree(patched(temporary).c_str());
    os_path_sync(patched("SAVEGAME").c_str());
}

// The party's prototype files: pid and "PROTO\{kind}\{file}".
std::vector<std::string> party_proto_paths() {
    std::vector<std::string> paths;
    const int count = partyMemberTableCount();
    // Entry 0 is passed over, as are entries whose pid is -1 or -2 and those without a file name.
    // Save and load both build the list here, so they look for the same files.
    for (int entry = 1; entry < count; ++entry) {
        const Pid pid = partyMemberTablePid(entry);
        if (pid == -2 || pid == -1) continue;
        char name[260];
        if (proto_list_file_name(pid, name) == -1) continue;
        const char* kind = pid_kind(pid) == kProtoCritter ? "CRITTERS" : "ITEMS";
        paths.push_back(std::string("PROTO\\") + kind + "\\" + name);
    }
    return paths;
}

// Reads a NUL-terminated name of at most max - 1 characters; false at the
// end of the file or for a longer name.
bool read_name(File* file, char* out, size_t max) {
    for (size_t i = 0; i < max; ++i) {
        uint8_t c = 0;
        if (db_read_byte(file, &c) == -1) return false;
        out[i] = static_cast<char>(c);
        // The terminator is stored before the return, so a name that was accepted is complete; a
        // full buffer without one is refused.
        if (c == 0) return true;
    }
    return false;
}

// A text as long as the field fills it with no terminator, and a shorter one is padded with zeros.
// take_text is the counterpart that adds the end again.
void store_text(uint8_t* out, const char* text, size_t size) {
    std::memset(out, 0, size);
    if (text != nullptr) std::memcpy(out, text, strnlen(text, size));
}

void take_text(char* out, const uint8_t* in, size_t size) {
    std::memcpy(out, in, size);
    // The destination needs size + 1 bytes.
    out[size] = '\0';
}

// The header fields from the first kSaveHeaderBytes bytes (got of them
// present) into a record; the header status tells why it failed.
int parse_header(int slot, const uint8_t* bytes, size_t got, SaveSlotInfo* info) {
    // Short data is the default reason, so the length checks below can simply return; the
    // signature and version checks put in their own.
    g.header_status = 3;
    if (got < 24) return -1;
    // The comparison takes in the terminator, so a longer text that merely begins with the
    // signature fails.
    if (std::memcmp(bytes, kSaveSignature, std::strlen(kSaveSignature) + 1) != 0) {
        debug_printf("\nLOADSAVE: ** Invalid save file on load! **\n");
        g.header_status = 2;
        return -1;
    }
    if (got < 29) return -1;
    const int16_t major = static_cast<int16_t>(load_be16(bytes + 24));
    const int16_t minor = static_cast<int16_t>(load_be16(bytes + 26));
    const char letter = static_cast<char>(bytes[28]);
    // Bytes 24 to 28 must be 00 01 00 02 and 'R'. The version is checked before the full length,
    // so an older file is reported as older even if it is also shorter.
    if (major != 1 || minor != 2 || letter != 'R') {
        debug_printf("\nLOADSAVE: Load slot #%d Version: %d.%d%c\n", slot, major, minor, letter);
        g.header_status = 1;
        return -1;
    }
    // A file cut short inside the thumbnail is as broken as one cut earlier.
    if (got < static_cast<size_t>(kSaveHeaderBytes)) return -1;
    // The record is filled after every check has passed, so a bad header leaves it untouched.
    // Numbers are big-endian; the real date is stored day first, the game date month first.
    take_text(info->signature, bytes, 24);
    info->major_version = major;
    info->minor_version = minor;
    info->version_letter = letter;
    take_text(info->player_name, bytes + 29, kSaveNameBytes);
    take_text(info->comment, bytes + 61, kSaveCommentBytes);
    info->real_day = static_cast<int16_t>(load_be16(bytes + 91));
    info->real_month = static_cast<int16_t>(load_be16(bytes + 93));
    info->real_year = static_cast<int16_t>(load_be16(bytes + 95));
    info->real_time = static_cast<int32_t>(load_be32(bytes + 97));
    info->game_month = static_cast<int16_t>(load_be16(bytes + 101));
    info->game_day = static_cast<int16_t>(load_be16(bytes + 103));
    info->game_year = static_cast<int16_t>(load_be16(bytes + 105));
    info->game_ticks = load_be32(bytes + 107);
    info->elevation = static_cast<int16_t>(load_be16(bytes + 111));
    info->map = static_cast<int16_t>(load_be16(bytes + 113));
    take_text(info->map_file, bytes + 115, kSaveMapFileBytes);
    g.header_status = 0;
    return 0;
}

// Reads the header bytes of an open file; the count read.
size_t read_header_bytes(File* file, std::vector<uint8_t>& bytes) {
    bytes.assign(kSaveHeaderBytes, 0);
    // The buffer is zeroed to full size first, and the returned count says how much of it came
    // from the file.
    return db_read(bytes.data(), 1, bytes.size(), file);
}

// Writes the slot's SAVE.DAT into the target folder; 0 or -1 (logged).
int write_save_file(int slot) {
    const std::string path = g.target + "\\SAVE.DAT";
    debug_printf("\nLOADSAVE: Save name: %s\n", path.c_str());
    // The handle is kept in g because WriteSlotHeader takes it from there; each way out closes it
    // and sets it back to null.
    g.file = db_open(patched(path).c_str(), "wb");
    if (g.file == nullptr) {
        debug_printf("\nLOADSAVE: ** Error opening save game for writing! **\n");
        return -1;
    }
    if (WriteSlotHeader(slot) == -1) {
        debug_printf("\nLOADSAVE: ** Error writing save game header! **\n");
        debug_printf("LOADSAVE: Save file header size written: %d bytes.\n",
                     static_cast<int>(db_tell(g.file)));
        db_close(g.file);
        g.file = nullptr;
        return -1;
    }
    for (int row = 0; row < kSaveRowCount; ++row) {
        if (kRows[row].save == nullptr) continue;
        const long start = db_tell(g.file);
        // A row that fails ends the save at once; SaveSlot then throws away the temporary folder
        // with the unfinished file.
        if (kRows[row].save(g.file) == -1) {
            debug_printf("\nLOADSAVE: ** Error writing save function #%d data! **\n", row);
            db_close(g.file);
            g.file = nullptr;
            return -1;
        }
        debug_printf("LOADSAVE: Save function #%d data size written: %d bytes.\n", row,
                     static_cast<int>(db_tell(g.file) - start));
    }
    debug_printf("LOADSAVE: Total save data written: %ld bytes.\n", db_tell(g.file));
    // Closing can still fail while the last buffered bytes are written, so its result decides
    // whether the save counts.
    const int closed = db_close(g.file);
    g.file = nullptr;
    if (closed != 0) {
        debug_printf("\nLOADSAVE: ** Error closing save game file! **\n");
        return -1;
    }
    return 0;
}

// Makes the complete folder written aside the slot folder; 0 or -1 (the slot
// is then as it was).
int swap_in(int slot) {
    const std::string folder = patched(slot_folder(slot));
    const std::string temporary = folder + ".TMP";
    const std::string old = folder + ".OLD";
    // The new files must be on disk before any name changes, or a crash could leave the slot's
    // name on unfinished data.
    if (os_path_sync_tree(temporary.c_str()) != 0) return -1;
    // An empty slot has nothing to keep, so one rename is enough.
    if (!os_path_is_folder(folder.c_str())) {
        if (os_path_rename(temporary.c_str(), folder.c_str()) != 0) return -1;
    } else if (os_path_exchange(temporary.c_str(), folder.c_str()) == 0) {
        // After the exchange the temporary name holds the former save, which is no longer needed.
        os_path_remove_tree(temporary.c_str());
    } else {
        // No exchange on this file system: two renames, which start-up
        // finishes when they are interrupted.
        if (os_path_rename(folder.c_str(), old.c_str()) != 0) return -1;
        if (os_path_rename(temporary.c_str(), folder.c_str()) != 0) {
            // The second rename failed, so the former save goes back to its place and the slot is
            // as before.
            os_path_rename(old.c_str(), folder.c_str());
            return -1;
        }
        os_path_remove_tree(old.c_str());
    }
    // Makes the changed folder names themselves last; a failure here does not undo the save.
    os_path_sync(patched("SAVEGAME").c_str());
    return 0;
}

// Counts the .SAV files of the slot's current save for the log.
void log_backup(int slot) {
    // Despite the log text nothing is copied: the former save stays in its folder until swap_in
    // replaces it.
    debug_printf("\nLOADSAVE: Backing up save slot files..\n");
    char** names = nullptr;
    const int32_t count = db_get_file_list((patched(slot_folder(slot)) + "\\*.SAV").c_str(), &names);
    db_free_file_list(&names, 0);
    debug_printf("\nLOADSAVE: %d map files backed up.\n", count);
}

}  // namespace

// ----------------------------------------------------------- shared state

MessageList* loadsave_message_list_ptr = nullptr;

MessageList* loadsave_message_list() {
    return loadsave_message_list_ptr;
}

void loadsave_set_message_list(MessageList* list) {
    loadsave_message_list_ptr = list;
}

bool loadsave_quick_slot() {
    return g.quick;
}

void loadsave_set_quick_slot(bool quick) {
    g.quick = quick;
}

void loadsave_set_header_status(int status) {
    g.header_status = status;
}

int loadsave_current_slot() {
    return g.slot;
}

void loadsave_set_current_slot(int slot) {
    // Out-of-range numbers are clamped, so g.slot can index the slot records directly.
    g.slot = slot < 0 ? 0 : (slot >= kSaveSlotCount ? kSaveSlotCount - 1 : slot);
}

// The pointer leads into the shared record, so a comment written through it is the one the next
// save of that slot stores.
SaveSlotInfo* loadsave_slot_info(int slot) {
    return valid_slot(slot) ? &g.slots[slot] : nullptr;
}

int loadsave_slot_status(int slot) {
    return valid_slot(slot) ? g.status[slot] : kSlotEmpty;
}

int loadsave_header_status() {
    return g.header_status;
}

// Must run before any path is built, since patched puts this folder in front of each one.
void loadsave_read_patches_folder() {
    char* folder = nullptr;
    if (!config_get_string(&game_config, "system", "master_patches", &folder) ||
        folder == nullptr) {
        debug_printf("\nLOADSAVE: Error reading patches config variable! Using default.\n");
        g.patches = kDefaultPatches;
        return;
    }
    g.patches = folder;
}

const char* loadsave_patches_folder() {
    return g.patches.c_str();
}

File* loadsave_file() {
    return g.file;
}

void loadsave_set_file(File* file) {
    g.file = file;
}

// The caller owns the returned file and closes it; g.file is not touched.
File* loadsave_open_slot_file(int slot) {
    if (!valid_slot(slot)) return nullptr;
    return db_open(patched(slot_folder(slot) + "\\SAVE.DAT").c_str(), "rb");
}

void loadsave_set_save_thumbnail(uint8_t* pixels) {
    g.save_thumbnail = pixels;
}

uint8_t* loadsave_save_thumbnail() {
    return g.save_thumbnail;
}

void loadsave_set_slot_thumbnail(uint8_t* pixels) {
    g.slot_thumbnail = pixels;
}

uint8_t* loadsave_slot_thumbnail() {
    return g.slot_thumbnail;
}

// ----------------------------------------------------------- working files

void InitLoadSave() {
    // The patches folder is read before the slots are settled, as their paths depend on it.
    // Working files from an earlier run are removed last, so a new game does not meet old map
    // states or changed prototypes.
    g.slot = 0;
    g.quick = false;
    loadsave_read_patches_folder();
    for (int slot = 0; slot < kSaveSlotCount; ++slot) settle_slot(slot);
    EraseGameDirFiles("MAPS\\", "SAV");
    EraseGameDirFiles("PROTO\\CRITTERS\\", "PRO");
    EraseGameDirFiles("PROTO\\ITEMS\\", "PRO");
}

void ClearTempMapFiles() {
    // Forgotten first, so a failed removal cannot leave an old count that matches. The new count
    // is taken after the removals, which may change it themselves.
    g.maps_cleared_at.reset();
    if (erase_files("MAPS\\", "SAV")) g.maps_cleared_at = os_path_change_count();
}

void ClearTempSaveFiles() {
    // The map states are gone already when ClearTempMapFiles removed them all
    // and nothing on disk was created or removed since.
    bool cleared = g.maps_cleared_at == os_path_change_count() || erase_files("MAPS\\", "SAV");
    g.maps_cleared_at.reset();
    // The removal stands before the && so that it runs even when an earlier one failed; the other
    // order would skip it.
    cleared = erase_files("PROTO\\CRITTERS\\", "PRO") && cleared;
    cleared = erase_files("PROTO\\ITEMS\\", "PRO") && cleared;
    // ResetForLoad reads this to learn whether the reset left no working file behind.
    g.save_files_cleared = cleared;
}

// Reports 0 even if a file could not be removed; code that needs to know calls erase_files.
int EraseGameDirFiles(const char* folder, const char* extension) {
    erase_files(folder, extension);
    return 0;
}

int EraseGameDirFile(const char* folder, const char* name) {
    if (folder == nullptr || name == nullptr || !os_path_is_safe_name(name)) return -1;
    return os_path_remove(patched(std::string(folder) + name).c_str()) == 0 ? 0 : -1;
}

bool IsLoadingGame() {
    return g.loading;
}

bool IsResettingForLoad() {
    return g.resetting;
}

bool LoadSlotResetGame() {
    return g.load_reset_game;
}

// ----------------------------------------------------------- saving

int WriteSlotHeader(int slot) {
    if (!valid_slot(slot) || g.file == nullptr) return -1;
    // The status stays 4 on a failure below and returns to 0 once all the bytes are written.
    g.header_status = 4;
    std::vector<uint8_t> bytes(kSaveHeaderBytes, 0);
    store_text(bytes.data(), kSaveSignature, 24);
    store_be16(bytes.data() + 24, 1);
    store_be16(bytes.data() + 26, 2);
    bytes[28] = 'R';
    // Without a player object the name is stored empty. The offsets here must match those of
    // parse_header.
    store_text(bytes.data() + 29, obj_dude != nullptr ? critter_display_name(obj_dude) : "",
               kSaveNameBytes);
    store_text(bytes.data() + 61, g.slots[slot].comment, kSaveCommentBytes);

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    store_be16(bytes.data() + 91, static_cast<uint16_t>(local.tm_mday));
    // The C library counts months from 0 and years from 1900, so both are shifted to calendar
    // values.
    store_be16(bytes.data() + 93, static_cast<uint16_t>(local.tm_mon + 1));
    store_be16(bytes.data() + 95, static_cast<uint16_t>(local.tm_year + 1900));
    // Minutes since midnight: 14:30 is stored as 14 * 60 + 30 = 870.
    store_be32(bytes.data() + 97, static_cast<uint32_t>(local.tm_hour * 60 + local.tm_min));

    int month = 0;
    int day = 0;
    int year = 0;
    scr_time_date(&month, &day, &year);
    store_be16(bytes.data() + 101, static_cast<uint16_t>(month));
    store_be16(bytes.data() + 103, static_cast<uint16_t>(day));
    store_be16(bytes.data() + 105, static_cast<uint16_t>(year));
    store_be32(bytes.data() + 107, static_cast<uint32_t>(scr_time_ticks()));
    store_be16(bytes.data() + 111, static_cast<uint16_t>(map_elevation));
    store_be16(bytes.data() + 113, static_cast<uint16_t>(map_header()->number));

    char map_file[kMapNameBytes + 8] = {};
    char map_name[kMapNameBytes + 1] = {};
    // The name may fill its field in the map header, so the copy has one zeroed byte more to end
    // it.
    std::memcpy(map_name, map_header()->name, kMapNameBytes);
    // The map's state file is named here; SlotMap2Game later loads this name after copying the
    // states back.
    CharEditReplaceExt(map_file, sizeof map_file, map_name, "sav");
    store_text(bytes.data() + 115, map_file, kSaveMapFileBytes);
    // Without a picture the thumbnail bytes stay zero, and the header keeps its full length.
    if (g.save_thumbnail != nullptr) {
        std::memcpy(bytes.data() + kSaveThumbnailOffset, g.save_thumbnail, kSaveThumbnailBytes);
    }
    // The header goes out in one write, so a short count means the disk took just part of it.
    if (db_write(bytes.data(), 1, bytes.size(), g.file) != bytes.size()) return -1;
    g.header_status = 0;
    return 0;
}

int SaveSlot() {
    const int slot = g.slot;
    g.header_status = 0;
    gmouse_set_cursor(25);
    gsound_background_pause();

    // Removes or completes what an earlier interrupted save left, so that the temporary and old
    // names are free for this one.
    settle_slot(slot);
    const std::string folder = slot_folder(slot);
    const std::string temporary = folder + ".TMP";
    log_backup(slot);
    // Each step runs if the ones before it succeeded. The prototype folders are made in advance
    // because GameMap2Slot copies into them without creating any.
    bool ok = os_path_make_folders(patched("SAVEGAME").c_str()) &&
              os_path_remove_tree(patched(temporary).c_str()) == 0 &&
              os_path_make_folder(patched(temporary).c_str()) &&
              os_path_make_folder(patched(temporary + "\\proto").c_str()) &&
              os_path_make_folder(patched(temporary + "\\proto\\critters").c_str()) &&
              os_path_make_folder(patched(temporary + "\\proto\\items").c_str());
    if (!ok) debug_printf("\nLOADSAVE: ** Error creating the save folder! **\n");
    // The rows write their files to this folder while the real slot stays whole; the target is set
    // back before the swap.
    g.target = temporary;
    ok = ok && write_save_file(slot) == 0;
    g.target = folder;
    ok = ok && swap_in(slot) == 0;
    if (!ok) {
        debug_printf("\nLOADSAVE: Restoring save file backup...\n");
        // Dropping the temporary folder is the whole restoration, since the slot itself was not
        // written to.
        os_path_remove_tree(patched(temporary).c_str());
        // GameMap2Slot may have stopped after partyMemberPrepSave, so the party's saving state is
        // ended here; on success that row ends it itself.
        partyMemberSaveEnd();
        gsound_background_resume();
        return -1;
    }
    print_line(kSavedLine);
    gsound_background_resume();
    return 0;
}

int SavePlayerCombatId(File* file) {
    if (obj_dude == nullptr) return -1;
    // The id is stored by itself in row 1, and LoadPlayerCombatId puts it back before the later
    // rows run.
    return db_write_int(file, obj_dude->cid);
}

// Writes the number of map states, each name with its terminator, and the automap's length, while
// the files themselves go to the target folder. The party must be prepared and the map saved
// first, so that the listing below includes the current map.
int GameMap2Slot(File* file) {
    // The party goes into the map's state with the map; a failed save gives
    // the members their marks back in its failure tail.
    if (partyMemberPrepSave() == -1) return -1;
    if (map_save(false) == -1) return -1;
    const std::string slot = g.target;
    for (const std::string& path : party_proto_paths()) {
        // Only prototypes the game has changed have a working copy.
        if (!os_path_is_file(patched(path).c_str())) continue;
        if (file_copy_compress(patched(path).c_str(), patched(slot + "\\" + path).c_str()) != 0) {
            return -1;
        }
    }
    char** names = nullptr;
    const int32_t count = db_get_file_list(patched("MAPS\\*.SAV").c_str(), &names);
    // A save without any map state could not be loaded again, so a count of 0 fails here just as
    // it does in SlotMap2Game.
    if (db_write_int(file, count) == -1 || count == 0) {
        db_free_file_list(&names, 0);
        return -1;
    }
    EraseGameDirFiles((slot + "\\").c_str(), "SAV");
    EraseGameDirFile((slot + "\\").c_str(), "AUTOMAP.SAV");
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        // The length includes the terminator, which is how read_name finds the end: "CAVE.SAV"
        // takes 9 bytes.
        const int32_t length = static_cast<int32_t>(std::strlen(name)) + 1;
        if (!is_state_name(name) ||
            db_write_byte_array(file, reinterpret_cast<const uint8_t*>(name), length) == -1 ||
            file_copy_compress(patched(std::string("MAPS\\") + name).c_str(),
                               patched(slot + "\\" + name).c_str()) != 0) {
            if (!is_state_name(name)) debug_printf("\nLOADSAVE: bad map state name %s\n", name);
            db_free_file_list(&names, 0);
            return -1;
        }
    }
    db_free_file_list(&names, 0);
    // The automap is stored apart from the counted list and changes its name on the way, from
    // AUTOMAP.DB to AUTOMAP.SAV.
    const std::string automap = patched("MAPS\\AUTOMAP.DB");
    if (file_copy_compress(automap.c_str(), patched(slot + "\\AUTOMAP.SAV").c_str()) != 0) {
        return -1;
    }
    File* database = db_open(automap.c_str(), "rb");
    if (database == nullptr) return -1;
    // This is the length of the working file, not of the compressed copy.
    const long length = db_filelength(database);
    db_close(database);
    if (length == -1) return -1;
    if (db_write_int(file, static_cast<int32_t>(length)) == -1) return -1;
    return partyMemberSaveEnd();
}

// ----------------------------------------------------------- loading

int ReadSlotHeader(int slot) {
    // The file must stand at its start; afterwards it stands at the first row's data. A header
    // that fails leaves the slot's former record in place.
    if (!valid_slot(slot) || g.file == nullptr) return -1;
    std::vector<uint8_t> bytes;
    const size_t got = read_header_bytes(g.file, bytes);
    SaveSlotInfo info {};
    if (parse_header(slot, bytes.data(), got, &info) == -1) return -1;
    g.slots[slot] = info;
    return 0;
}

int ReadSlotList() {
    for (int slot = 0; slot < kSaveSlotCount; ++slot) {
        settle_slot(slot);
        const std::string path = patched(slot_folder(slot) + "\\SAVE.DAT");
        int32_t size = 0;
        // No save file means an empty slot. Its record may still hold old text, so the status has
        // to be asked before the record is used.
        if (db_file_size(path.c_str(), &size) != 0) {
            g.status[slot] = kSlotEmpty;
            continue;
        }
        File* file = db_open(path.c_str(), "rb");
        if (file == nullptr) {
            debug_printf("\nLOADSAVE: ** Error opening save  game for reading! **\n");
            // A file that exists but cannot be opened ends the whole listing, and the slots after
            // it keep their former status.
            return -1;
        }
        std::vector<uint8_t> bytes;
        const size_t got = read_header_bytes(file, bytes);
        db_close(file);
        SaveSlotInfo info {};
        if (parse_header(slot, bytes.data(), got, &info) == 0) {
            g.slots[slot] = info;
            g.status[slot] = kSlotValid;
        } else if (g.header_status == 1) {
            debug_printf("LOADSAVE: ** save file #%d is an older version! **\n", slot);
            g.status[slot] = kSlotOlder;
        } else {
            debug_printf("LOADSAVE: ** Save file #%d corrupt! **", slot);
            g.status[slot] = kSlotCorrupt;
        }
    }
    return kSaveSlotCount;
}

int LoadSlotThumbnail(int slot) {
    // A slot without a good header is no error: 0 is returned and the thumbnail buffer keeps what
    // it showed.
    if (!valid_slot(slot) || g.status[slot] != kSlotValid) return 0;
    const std::string path = slot_folder(slot) + "\\SAVE.DAT";
    debug_printf(" Filename %s\n", path.c_str());
    File* file = db_open(patched(path).c_str(), "rb");
    if (file == nullptr) {
        debug_printf("\nLOADSAVE: ** (A) Error reading thumbnail #%d! **\n", slot);
        return -1;
    }
    if (db_seek(file, kSaveThumbnailOffset, SEEK_SET) != 0) {
        debug_printf("\nLOADSAVE: ** (B) Error reading thumbnail #%d! **\n", slot);
        db_close(file);
        return -1;
    }
    // The pixels are read aside first, so a short file does not leave half a picture in the shared
    // buffer.
    std::vector<uint8_t> pixels(kSaveThumbnailBytes);
    if (g.slot_thumbnail == nullptr ||
        db_read(pixels.data(), kSaveThumbnailBytes, 1, file) != 1) {
        debug_printf("\nLOADSAVE: ** (C) Error reading thumbnail #%d! **\n", slot);
        db_close(file);
        return -1;
    }
    std::memcpy(g.slot_thumbnail, pixels.data(), pixels.size());
    db_close(file);
    return 0;
}

int LoadSlot(int slot) {
    // Cleared before the slot check, so a caller asking LoadSlotResetGame afterwards does not get
    // the answer of an earlier load.
    g.load_reset_game = false;
    if (!valid_slot(slot)) return -1;
    g.loading = true;
    g.loading_slot = slot;
    // A value left from an earlier load would make SlotMap2Game skip removing the working files.
    g.reset_cleared = false;
    debug_printf("\nLOADSAVE: Load name: %s\n", g.slots[slot].comment);
    settle_slot(slot);
    g.file = db_open(patched(slot_folder(slot) + "\\SAVE.DAT").c_str(), "rb");
    if (g.file == nullptr) {
        debug_printf("\nLOADSAVE: ** Error opening load game file for reading! **\n");
        g.loading = false;
        return -1;
    }
    // Nothing has changed yet: a bad header leaves the game as it is.
    if (ReadSlotHeader(slot) == -1) {
        debug_printf("\nLOADSAVE: ** Error reading save  game header! **\n");
        db_close(g.file);
        g.file = nullptr;
        g.loading = false;
        return -1;
    }
    debug_printf("LOADSAVE: Load file header size read: %d bytes.\n",
                 static_cast<int>(db_tell(g.file)));
    // A running combat ends only once the slot is known to be readable: a
    // load that fails before its first row leaves the game as it was.
    if ((combat_flags & COMBAT_RUNNING) != 0) {
        intface_end_combat_panel(0);
        combat_end_on_load();
        gmouse_set_cursor(25);
    }
    const std::string folder = slot_folder(slot);
    // SlotMap2Game takes the slot's files from here; during a save the same field points at the
    // temporary folder.
    g.target = folder;
    // The map window is drawn once, by the last row: the rows before it (the
    // reset, the map, the player's place) do not draw it.
    tile_redraw_hold();
    // Each row reads on from where the one before it stopped.
    long start = db_tell(g.file);
    for (int row = 0; row < kSaveRowCount; ++row) {
        if (row == kSaveRowCount - 1) tile_redraw_release();
        if (kRows[row].load == nullptr) continue;
        if (kRows[row].load(g.file) == -1) {
            // For the last row the hold was already released above, so releasing it here too would
            // upset the pairing.
            if (row < kSaveRowCount - 1) tile_redraw_release();
            debug_printf("\nLOADSAVE: ** Error reading load function #%d data! **\n", row);
            debug_printf("LOADSAVE: Load function #%d data size read: %d bytes.\n", row,
                         static_cast<int>(db_tell(g.file) - start));
            db_close(g.file);
            g.file = nullptr;
            // The rows before the failing one have already changed the game, so it is reset once
            // more. The flag tells the caller that the former game is gone.
            game_reset();
            g.load_reset_game = true;
            g.loading = false;
            return -1;
        }
        const long end = db_tell(g.file);
        debug_printf("LOADSAVE: Load function #%d data size read: %d bytes.\n", row,
                     static_cast<int>(end - start));
        start = end;
    }
    debug_printf("LOADSAVE: Total load data read: %ld bytes.\n", db_tell(g.file));
    db_close(g.file);
    g.file = nullptr;
    EraseGameDirFiles("MAPS\\", "BAK");
    proto_player_pick_art();
    print_line(kLoadedLine);
    g.loading = false;
    return 0;
}

// The first load row. It reads nothing from the file; it empties the game so that the later rows
// fill a fresh one.
int ResetForLoad(File*) {
    const uint32_t ticks = g.slots[g.loading_slot].game_ticks;
    // Cleared so that it turns true just when ClearTempSaveFiles runs inside this reset and
    // removes everything.
    g.save_files_cleared = false;
    // Raised around the reset alone, so that code called from it can tell it from an ordinary
    // reset through IsResettingForLoad.
    g.resetting = true;
    game_reset();
    g.resetting = false;
    g.reset_cleared = g.save_files_cleared;
    gmouse_set_cursor(25);
    map_header()->name[0] = '\0';
    // The clock comes from the header and is set after the reset, which could otherwise overwrite
    // it.
    scr_time_set(static_cast<int32_t>(ticks));
    return 0;
}

int LoadPlayerCombatId(File* file) {
    int32_t cid = 0;
    if (obj_dude == nullptr || db_read_int(file, &cid) == -1) return -1;
    obj_dude->cid = cid;
    return 0;
}

// Reads back what GameMap2Slot wrote, in the same order, and then loads the current map. The
// working folders must be empty of old states first, or maps from the game before could mix with
// those of the slot. The numbers in the log tell which step failed.
int SlotMap2Game(File* file) {
    debug_printf("LOADSAVE: in SlotMap2Game\n");
    int32_t count = 0;
    if (db_read_int(file, &count) == -1) {
        debug_printf("LOADSAVE: returning 1\n");
        return -1;
    }
    if (count <= 0) {
        debug_printf("LOADSAVE: returning 2\n");
        return -1;
    }
    // This load's reset removed them already unless a removal failed there:
    // nothing the load does until here writes map states or prototypes.
    if (!g.reset_cleared) {
        EraseGameDirFiles("PROTO\\CRITTERS\\", "PRO");
        EraseGameDirFiles("PROTO\\ITEMS\\", "PRO");
        EraseGameDirFiles("MAPS\\", "SAV");
    }
    // The knowledge is used once, since the copies made below put files into these folders again.
    g.reset_cleared = false;
    EraseGameDirFile("MAPS\\", "AUTOMAP.DB");
    const std::string slot = g.target;
    os_path_make_folders(patched("MAPS").c_str());
    // The working map states and prototypes share the slot's files where the
    // file system can link them: the map and prototype writers rename a new
    // file over the old name and a save writes a new slot folder, so no write
    // on either side reaches the other.
    for (const std::string& path : party_proto_paths()) {
        const std::string copy = patched(slot + "\\" + path);
        // A missing copy is normal: the save stored just the prototypes that had been changed.
        if (!os_path_is_file(copy.c_str())) continue;
        // Cuts the file name off, so "PROTO\ITEMS\A.PRO" gives the folder "PROTO\ITEMS".
        const std::string folder = patched(path.substr(0, path.rfind('\\')));
        if (!os_path_make_folders(folder.c_str()) ||
            file_link_or_copy(copy.c_str(), patched(path).c_str()) != 0) {
            debug_printf("LOADSAVE: returning 6\n");
            return -1;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[kSaveMapFileBytes] = {};
        // The name is checked before it is joined to a path. A failure leaves the files copied so
        // far, and LoadSlot resets the game.
        if (!read_name(file, name, sizeof name) || !is_state_name(name) ||
            file_link_or_copy(patched(slot + "\\" + name).c_str(),
                              patched(std::string("MAPS\\") + name).c_str()) != 0) {
            debug_printf("LOADSAVE: returning 7\n");
            return -1;
        }
    }
    // Needs a true copy instead of a link, as the slot's file is compressed and the working one is
    // not.
    if (file_copy_decompress(patched(slot + "\\AUTOMAP.SAV").c_str(),
                             patched("MAPS\\AUTOMAP.DB").c_str()) != 0) {
        debug_printf("LOADSAVE: returning 8\n");
        return -1;
    }
    int32_t length = 0;
    // The value is not used, but these four bytes must be read so that the next row starts at its
    // own data.
    if (db_read_int(file, &length) == -1) {
        debug_printf("LOADSAVE: returning 9\n");
        return -1;
    }
    const char* state = g.slots[g.loading_slot].map_file;
    // This name comes from the header, not from the list above, so it gets its own check. The load
    // must follow the copying, because the state is taken from the working folder.
    if (!is_state_name(state) || map_load_saved_copy(state) == -1) {
        debug_printf("LOADSAVE: returning 13\n");
        return -1;
    }
    return 0;
}

// Runs as the last row, with the map window released again, and brings the screen and music in
// line with the loaded data. The player's name comes from the slot header. combat_flags were read
// by row 11, so they already describe the saved game here.
int FinishLoad(File*) {
    wmMapMusicStart();
    critter_set_pc_name(g.slots[g.loading_slot].player_name);
    intface_redraw();
    intface_update_indicators();
    tile_redraw_all();
    // A combat that was running when the game was saved goes on.
    if ((combat_flags & COMBAT_RUNNING) != 0) scr_request_combat(nullptr);
    return 0;
}
