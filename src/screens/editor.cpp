#include "screens/editor.h"

#include <cstring>

#include "platform/files/db.h"

int32_t char_edit_unspent_points = 0;
int32_t char_edit_last_level = 1;
uint8_t char_edit_perk_pending = 0;

void CharEditInit() {
    char_edit_unspent_points = 5;
    char_edit_last_level = 1;
    char_edit_perk_pending = 0;
}

void CharEditResetPlayer() {
    char_edit_unspent_points = 5;
    char_edit_last_level = 1;
}

int CharEditSave(File* file) {
    if (db_write_int(file, char_edit_last_level) == -1) return -1;
    if (db_write_byte(file, char_edit_perk_pending) == -1) return -1;
    return 0;
}

int CharEditLoad(File* file) {
    int32_t level = 0;
    uint8_t pending = 0;
    if (db_read_int(file, &level) == -1 || db_read_byte(file, &pending) == -1) return -1;
    char_edit_last_level = level;
    char_edit_perk_pending = pending != 0 ? 1 : 0;
    return 0;
}

char* CharEditReplaceExt(char* destination, const char* name, const char* extension) {
    const char* dot = std::strchr(name, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    std::memmove(destination, name, length);
    destination[length] = '.';
    std::strcpy(destination + length + 1, extension);
    return destination;
}
