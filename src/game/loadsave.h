// Saved games: ten slot folders SAVEGAME\SLOT01..SLOT10 in the patches
// folder, each with SAVE.DAT (a 30051-byte header with a thumbnail, then one
// section per row of the save table) and gzip copies of the working files
// (map states, the automap database, party prototypes).
//
// A save is written into a folder beside the slot (SLOTnn.TMP), every write,
// close and copy checked, synced to the disk, and then swapped with the slot
// folder; a failure or a kill at any point leaves the previous save whole.
// Start-up and the slot listing finish or undo a swap that was interrupted.
#pragma once

#include <cstdint>

struct File;

constexpr int kSaveSlotCount = 10;
constexpr int kSaveHeaderBytes = 30051;
constexpr int kSaveThumbnailWidth = 224;
constexpr int kSaveThumbnailHeight = 133;
constexpr int kSaveThumbnailBytes = kSaveThumbnailWidth * kSaveThumbnailHeight;
constexpr int kSaveThumbnailOffset = 131;
constexpr int kSaveRowCount = 27;
constexpr int kSaveCommentBytes = 30;
constexpr int kSaveNameBytes = 32;
constexpr int kSaveMapFileBytes = 16;
constexpr const char* kSaveSignature = "VANTREL SAVE FILE";

// Slot statuses.
constexpr int kSlotEmpty = 0;
constexpr int kSlotValid = 1;
constexpr int kSlotCorrupt = 2;
constexpr int kSlotOlder = 3;

// One slot's header fields. Every text field has one byte more than in the
// file, so it is always terminated.
struct SaveSlotInfo {
    char signature[24 + 1];
    int16_t major_version;
    int16_t minor_version;
    char version_letter;
    char player_name[kSaveNameBytes + 1];
    char comment[kSaveCommentBytes + 1];
    int16_t real_day;
    int16_t real_month;
    int16_t real_year;
    int32_t real_time;  // minutes since local midnight
    int16_t game_month;
    int16_t game_day;
    int16_t game_year;
    uint32_t game_ticks;
    int16_t elevation;
    int16_t map;
    char map_file[kSaveMapFileBytes + 1];
};

using SaveLoadHandler = int (*)(File* file);

// Start-up: slot 0, no quick slot, the patches folder, interrupted saves
// finished or undone, working map states and prototype copies deleted.
void InitLoadSave();
// Deletes MAPS\*.SAV.
void ClearTempMapFiles();
// Deletes MAPS\*.SAV, PROTO\CRITTERS\*.PRO and PROTO\ITEMS\*.PRO.
void ClearTempSaveFiles();
// Deletes every file db_get_file_list finds as {folder}*.{extension}, as
// {folder}{name} in the patches folder; folder ends with '\'. 0.
int EraseGameDirFiles(const char* folder, const char* extension);
// Removes {folder}{name} in the patches folder; 0, or -1 when that fails or
// the name is not a plain file name.
int EraseGameDirFile(const char* folder, const char* name);

// Saves the game into the current slot; 0, or -1 with the slot as it was.
int SaveSlot();
// Loads the game of a slot; 0, or -1. A failure before the first section
// leaves the game as it was; a failure in a section resets the game.
int LoadSlot(int slot);
// Reads the header from the open save file into the slot's record; 0 or -1.
// The file position is then the first section's.
int ReadSlotHeader(int slot);
// Writes the current save's header for the slot to the open save file; 0 or -1.
int WriteSlotHeader(int slot);
// Reads all ten headers and sets every slot's status; 10, or -1 when a
// slot's SAVE.DAT exists but does not open.
int ReadSlotList();
// Reads a valid slot's thumbnail into the slot thumbnail buffer (other
// statuses: 0 at once); 0 or -1.
int LoadSlotThumbnail(int slot);
// True while LoadSlot runs.
bool IsLoadingGame();
// True when the last LoadSlot failed in a section: the game was reset and
// is gone. False after a success and after a failure before the first
// section, which leaves the game as it was.
bool LoadSlotResetGame();
// True while a load resets the game before it reads the slot's rows: the
// slot's files replace the working ones a moment later.
bool IsResettingForLoad();

// Rows 0, 1, 3 and 26 of the save table.
int ResetForLoad(File* file);
int FinishLoad(File* file);
int SavePlayerCombatId(File* file);
int LoadPlayerCombatId(File* file);
int GameMap2Slot(File* file);
int SlotMap2Game(File* file);

// ----------------------------------------------------------- shared state

// The current slot 0..9 (clamped when set).
int loadsave_current_slot();
void loadsave_set_current_slot(int slot);
// The slot records and statuses (slot 0..9; null / kSlotEmpty outside).
SaveSlotInfo* loadsave_slot_info(int slot);
int loadsave_slot_status(int slot);
// The last header status: 3 reading, 2 bad signature, 1 older version, 4
// writing, 0 good.
int loadsave_header_status();
// The patches folder, read again from the configuration (a missing key logs
// and falls back to the default).
void loadsave_read_patches_folder();
const char* loadsave_patches_folder();
// The open save file the header functions read and write (SaveSlot and
// LoadSlot set it while they run; tests hand it one).
File* loadsave_file();
void loadsave_set_file(File* file);
// Opens a slot's SAVE.DAT for reading; null when it does not open.
File* loadsave_open_slot_file(int slot);
// The current save thumbnail WriteSlotHeader writes (zeros when null) and the
// buffer LoadSlotThumbnail fills; each kSaveThumbnailBytes, owned by the
// caller that sets them.
void loadsave_set_save_thumbnail(uint8_t* pixels);
uint8_t* loadsave_save_thumbnail();
void loadsave_set_slot_thumbnail(uint8_t* pixels);
uint8_t* loadsave_slot_thumbnail();
