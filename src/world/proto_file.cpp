/*
 * Turns prototype records into file bytes and back, and finds which file belongs to a Pid. The
 * Pid's kind picks a folder and its list, its line number picks a name in that list, and the two
 * together make the path. Reading and writing are mirror images: three shared words come first,
 * then a layout chosen by the kind held in the record's own pid, then for items and scenery a tail
 * chosen by their type. The field order in a file differs from the order in the structs, so a
 * change to a read step needs the same change in its write step. Saving takes the cached record,
 * writes it to a temporary file and renames that over the old one.
 */
#include "world/proto_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/db.h"
#include "platform/files/file_disk.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "rules/critter.h"

namespace {

// One line of a list is read with a buffer of this size.
constexpr int kListLineSize = 260;

int read_int(File* file, int32_t* value) {
    return db_read_int(file, value);
}

// Stops at the first failed read, so the values before it have already been overwritten. A count
// of 0 reads nothing and succeeds, which types without stored words rely on.
int read_ints(File* file, int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (db_read_int(file, &values[i]) == -1) return -1;
    }
    return 0;
}

int write_ints(File* file, const int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (db_write_int(file, values[i]) == -1) return -1;
    }
    return 0;
}

// Moves one byte rather than a four-byte word, so whatever follows it in the file is no longer
// word-aligned.
int read_byte_word(File* file, uint8_t* value) {
    return db_read_byte(file, value);
}

// Words 3..7 of the common part (light radius to script).
int read_common_rest(ProtoCommon* common, File* file, bool with_script) {
    // Tiles and misc records do not come through here: their words after the fid differ from the
    // common part, so their cases read them one by one.
    if (read_int(file, &common->light_radius) == -1) return -1;
    if (read_int(file, &common->light_intensity) == -1) return -1;
    if (read_int(file, &common->flags) == -1) return -1;
    if (read_int(file, &common->extended_flags) == -1) return -1;
    if (with_script && read_int(file, &common->sid) == -1) return -1;
    return 0;
}

int write_common_rest(const ProtoCommon* common, File* file, bool with_script) {
    if (db_write_int(file, common->light_radius) == -1) return -1;
    if (db_write_int(file, common->light_intensity) == -1) return -1;
    if (db_write_int(file, common->flags) == -1) return -1;
    if (db_write_int(file, common->extended_flags) == -1) return -1;
    if (with_script && db_write_int(file, common->sid) == -1) return -1;
    return 0;
}

// Scenery type words stored: 9 and 10 for doors, stairs and elevators, 9 alone
// for ladders and generic scenery, none for other types.
int scenery_word_count(int type) {
    // The range tests depend on the order of SceneryType: 0 to 2 give two words, 3 to 5 give one.
    // Ladder type 3, for example, gives 1, so word 10 is neither read nor written.
    if (type >= kSceneryDoor && type <= kSceneryElevator) return 2;
    if (type >= kSceneryLadderUp && type <= kSceneryGeneric) return 1;
    return 0;
}

}  // namespace

bool proto_list_path(int kind, char* out, int size) {
    if (kind < 0 || kind >= kProtoKindCount || out == nullptr) return false;
    const char* folder = art_type_name(kind);
    if (folder == nullptr) return false;
    const int n = std::snprintf(out, static_cast<size_t>(size), "proto\\%s\\%s.lst", folder, folder);
    // snprintf returns the length the full text needs without its terminator, so a result equal to
    // size already means it was cut. The 21 characters of "proto\items\items.lst" need a size of
    // at least 22.
    return n > 0 && n < size;
}

int proto_list_file_name(Pid pid, char* out) {
    if (pid == -1 || out == nullptr) return -1;
    char list_path[kProtoNameSize];
    if (!proto_list_path(pid_kind(pid), list_path, sizeof(list_path))) return -1;
    File* list = db_open(list_path, "rt");
    if (list == nullptr) return -1;

    const int wanted = pid_line(pid);
    char line[kListLineSize];
    int result = -1;
    for (int n = 1; wanted > 0; ++n) {
        if (db_gets(line, sizeof(line), list) == nullptr) break;
        char* end = std::strchr(line, '\n');
        // The last line of a list may lack its newline; reaching the end of the file marks it as
        // complete too.
        bool whole = end != nullptr || db_eof(list);
        if (end != nullptr) *end = '\0';
        if (!whole) {
            // A line longer than the buffer: skip the rest so that the lines
            // after it keep their numbers. Its name does not fit.
            int c;
            while ((c = db_getc(list)) != -1 && c != '\n') {
            }
        }
        if (n < wanted) continue;
        const size_t length = std::strlen(line);
        // The name is placed straight into a path by proto_file_path, so it must pass the name
        // check first. A blank or rejected line ends the search with -1; no later line is tried in
        // its place.
        if (whole && length > 0 && length < static_cast<size_t>(kProtoNameSize) &&
            os_path_is_safe_name(line)) {
            std::memcpy(out, line, length + 1);
            result = 0;
        }
        break;
    }
    db_close(list);
    return result;
}

// The buffer must hold kProtoNameSize bytes, since no size is passed in. The folder lookup repeats
// one that proto_list_path has already checked for null.
int proto_file_path(Pid pid, char* out) {
    char name[kProtoNameSize];
    if (proto_list_file_name(pid, name) == -1) return -1;
    const char* folder = art_type_name(pid_kind(pid));
    const int n = std::snprintf(out, kProtoNameSize, "proto\\%s\\%s", folder, name);
    return n > 0 && n < kProtoNameSize ? 0 : -1;
}

// Fills the union through its words array, which works because the members are plain 32-bit fields
// in file order. The counts must match the structs: armor has 1 + 7 + 7 + 3 = 18 words. An unknown
// type reads nothing, returns 0 and leaves the data as it was.
int proto_read_item_data(ItemTypeData* data, int type, File* file) {
    int32_t* words = data->words;
    switch (type) {
        case kItemArmor:
            return read_ints(file, words, 18);
        case kItemContainer:
            return read_ints(file, words, 2);
        case kItemDrug:
            return read_ints(file, words, 17);
        case kItemWeapon:
            // Words 9 to 24 are full integers, but the sound id after them is stored as a single
            // byte, so a count of 17 here would read three bytes too many.
            if (read_ints(file, words, 16) == -1) return -1;
            return read_byte_word(file, &data->weapon.sound_id);
        case kItemAmmo:
            return read_ints(file, words, 6);
        case kItemMisc:
            return read_ints(file, words, 3);
        case kItemKey:
            return read_ints(file, words, 1);
        default:
            return 0;
    }
}

int proto_write_item_data(const ItemTypeData* data, int type, File* file) {
    const int32_t* words = data->words;
    switch (type) {
        case kItemArmor:
            return write_ints(file, words, 18);
        case kItemContainer:
            return write_ints(file, words, 2);
        case kItemDrug:
            return write_ints(file, words, 17);
        case kItemWeapon:
            if (write_ints(file, words, 16) == -1) return -1;
            return db_write_byte(file, data->weapon.sound_id);
        case kItemAmmo:
            return write_ints(file, words, 6);
        case kItemMisc:
            return write_ints(file, words, 3);
        case kItemKey:
            return write_ints(file, words, 1);
        default:
            return 0;
    }
}

// The kind comes from the pid just read from the file, not from the caller, so the record needs
// room for a whole Proto. A failure part way leaves the record partly filled.
int proto_read(Proto* record, File* file) {
    if (record == nullptr || file == nullptr) return -1;
    if (read_int(file, &record->pid) == -1) return -1;
    if (read_int(file, &record->common.message_id) == -1) return -1;
    if (read_int(file, &record->common.fid) == -1) return -1;

    switch (pid_kind(record->pid)) {
        case kProtoItem: {
            ItemProto* item = &record->item;
            if (read_common_rest(&item->common, file, true) == -1) return -1;
            if (read_int(file, &item->type) == -1) return -1;
            // The words from material to the sound byte come before the type data in the file,
            // although the struct holds them after it. They take 14 words and one byte, so the
            // type data starts at byte 57.
            if (read_int(file, &item->material) == -1) return -1;
            if (read_int(file, &item->size) == -1) return -1;
            if (read_int(file, &item->weight) == -1) return -1;
            if (read_int(file, &item->cost) == -1) return -1;
            if (read_int(file, &item->inventory_fid) == -1) return -1;
            if (read_byte_word(file, &item->sound_id) == -1) return -1;
            return proto_read_item_data(&item->data, item->type, file);
        }
        case kProtoCritter: {
            CritterProto* critter = &record->critter;
            if (read_common_rest(&critter->common, file, true) == -1) return -1;
            // Head, AI packet and team precede the critter block in the file, the reverse of the
            // struct.
            if (read_int(file, &critter->head_fid) == -1) return -1;
            if (read_int(file, &critter->ai_packet) == -1) return -1;
            if (read_int(file, &critter->team) == -1) return -1;
            return critter_read_pc_block(file, &critter->data);
        }
        case kProtoScenery: {
            SceneryProto* scenery = &record->scenery;
            if (read_common_rest(&scenery->common, file, true) == -1) return -1;
            if (read_int(file, &scenery->type) == -1) return -1;
            if (read_int(file, &scenery->material) == -1) return -1;
            if (read_byte_word(file, &scenery->sound_id) == -1) return -1;
            // The type must be read before this point because it decides how many words follow.
            // For a door they start at byte 41, after ten words and the sound byte.
            return read_ints(file, scenery->data.words, scenery_word_count(scenery->type));
        }
        case kProtoWall: {
            WallProto* wall = &record->wall;
            if (read_common_rest(&wall->common, file, true) == -1) return -1;
            return read_int(file, &wall->material);
        }
        case kProtoTile: {
            // Tiles have no light words, so their flags sit in word 3, where the common part keeps
            // the light radius. Going through ProtoCommon here would mix up the fields.
            TileProto* tile = &record->tile;
            if (read_int(file, &tile->flags) == -1) return -1;
            if (read_int(file, &tile->extended_flags) == -1) return -1;
            if (read_int(file, &tile->sid) == -1) return -1;
            return read_int(file, &tile->material);
        }
        case kProtoMisc: {
            MiscProto* misc = &record->misc;
            if (read_int(file, &misc->light_radius) == -1) return -1;
            if (read_int(file, &misc->light_intensity) == -1) return -1;
            if (read_int(file, &misc->flags) == -1) return -1;
            return read_int(file, &misc->extended_flags);
        }
        default:
            return -1;
    }
}

// A failed write returns at once and leaves a partial file behind, which is why proto_save_pid
// writes to a temporary one.
int proto_write(const Proto* record, File* file) {
    if (record == nullptr || file == nullptr) return -1;
    if (db_write_int(file, record->pid) == -1) return -1;
    if (db_write_int(file, record->common.message_id) == -1) return -1;
    if (db_write_int(file, record->common.fid) == -1) return -1;

    switch (pid_kind(record->pid)) {
        case kProtoItem: {
            const ItemProto* item = &record->item;
            if (write_common_rest(&item->common, file, true) == -1) return -1;
            if (db_write_int(file, item->type) == -1) return -1;
            if (db_write_int(file, item->material) == -1) return -1;
            if (db_write_int(file, item->size) == -1) return -1;
            if (db_write_int(file, item->weight) == -1) return -1;
            if (db_write_int(file, item->cost) == -1) return -1;
            if (db_write_int(file, item->inventory_fid) == -1) return -1;
            if (db_write_byte(file, item->sound_id) == -1) return -1;
            // The type written above selects the tail, so a reader derives the same word count
            // from the file alone.
            return proto_write_item_data(&item->data, item->type, file);
        }
        case kProtoCritter: {
            const CritterProto* critter = &record->critter;
            if (write_common_rest(&critter->common, file, true) == -1) return -1;
            if (db_write_int(file, critter->head_fid) == -1) return -1;
            if (db_write_int(file, critter->ai_packet) == -1) return -1;
            if (db_write_int(file, critter->team) == -1) return -1;
            return critter_write_pc_block(file, &critter->data);
        }
        case kProtoScenery: {
            const SceneryProto* scenery = &record->scenery;
            if (write_common_rest(&scenery->common, file, true) == -1) return -1;
            if (db_write_int(file, scenery->type) == -1) return -1;
            if (db_write_int(file, scenery->material) == -1) return -1;
            if (db_write_byte(file, scenery->sound_id) == -1) return -1;
            return write_ints(file, scenery->data.words, scenery_word_count(scenery->type));
        }
        case kProtoWall: {
            const WallProto* wall = &record->wall;
            if (write_common_rest(&wall->common, file, true) == -1) return -1;
            return db_write_int(file, wall->material);
        }
        case kProtoTile: {
            const TileProto* tile = &record->tile;
            if (db_write_int(file, tile->flags) == -1) return -1;
            if (db_write_int(file, tile->extended_flags) == -1) return -1;
            if (db_write_int(file, tile->sid) == -1) return -1;
            return db_write_int(file, tile->material);
        }
        case kProtoMisc: {
            const MiscProto* misc = &record->misc;
            if (db_write_int(file, misc->light_radius) == -1) return -1;
            if (db_write_int(file, misc->light_intensity) == -1) return -1;
            if (db_write_int(file, misc->flags) == -1) return -1;
            return db_write_int(file, misc->extended_flags);
        }
        default:
            return -1;
    }
}

int proto_save_pid(Pid pid) {
    Proto* proto = nullptr;
    // The pointer lasts only until the next proto_ptr call, so no such call may be added before
    // proto_write is done with it.
    if (proto_ptr(pid, &proto) == -1) return -1;
    char path[kProtoNameSize];
    if (proto_file_path(pid, path) == -1) return -1;
    // Written beside the file it replaces under a temporary name, renamed over
    // it only when every write and the close succeeded: a failure keeps the
    // previous prototype.
    const std::string temporary = std::string(path) + ".tmp";
    File* file = db_open(temporary.c_str(), "wb");
    if (file == nullptr) return -1;
    // Taken while the file is still open, because the handle is gone after db_close and the rename
    // needs the real disk path.
    const std::string written = file_disk_path(file);
    int result = proto_write(proto, file);
    // Closing comes before the rename, and its result counts as well, since buffered data may
    // reach the disk only then.
    if (db_close(file) != 0) result = -1;
    if (written.empty()) return -1;
    // Drops the four characters of ".tmp", so "00000001.pro.tmp" becomes "00000001.pro" in the
    // same folder. The suffix above and this 4 must change together.
    const std::string target = written.substr(0, written.size() - 4);
    if (result == 0 && os_path_rename(written.c_str(), target.c_str()) != 0) result = -1;
    if (result != 0) {
        // Also reached when only the rename failed, so no temporary file stays beside the
        // prototype.
        os_path_remove(written.c_str());
        debug_printf("\nError: proto_save_pid: %s could not be written; the previous file is kept.\n",
                     path);
    }
    return result;
}
