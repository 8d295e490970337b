#include "screens/editor.h"

int32_t char_edit_unspent_points = 0;
int32_t char_edit_last_level = 1;

void CharEditResetPlayer() {
    char_edit_unspent_points = 5;
    char_edit_last_level = 1;
}
