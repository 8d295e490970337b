/*
 * Walks a comma-separated list held in writable text, one item per call, through a cursor the
 * caller keeps between calls. Each parser lowercases what remains, ends the item for a moment by
 * writing a terminator over its comma, converts it and puts the comma back. The plain parsers
 * leave the cursor past the comma; the key:value ones leave it on the comma, which split_pair
 * skips on the next call.
 */
#include "world/str_parse.h"

#include <cstring>

#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "platform/files/dict.h"

namespace {

void lowercase(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + ('a' - 'A'));
    }
}

char* skip_blanks(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// Lowercases the rest of the text and returns the start of the next item.
char* item_start(char** cursor) {
    lowercase(*cursor);
    return skip_blanks(*cursor);
}

// Stops at the terminator when no comma follows, and is 0 for an empty item.
size_t item_length(const char* item) {
    return std::strcspn(item, ",");
}

// Past the item and its comma, or onto the end of the text.
char* after_item(char* item) {
    char* end = item + item_length(item);
    return *end == ',' ? end + 1 : end;
}

// Calls use(item) with the item cut out of the text, then puts the cut
// character back.
template <typename Use>
int with_item(char* item, Use use) {
    // For the last item this is the text's own terminator, so the cut and the restore change
    // nothing. The text must be writable in either case.
    char* end = item + item_length(item);
    char saved = *end;
    *end = '\0';
    // The item ends at its comma only during this call, so use has to copy whatever it wants to
    // keep.
    int result = use(item);
    *end = saved;
    return result;
}

// The key:value forms: one leading comma and blanks skipped, then the item
// split at its first separator. Returns the separator, or null.
char* split_pair(char** cursor, const char* separators, char** item) {
    char* text = item_start(cursor);
    if (*text == '\0') return nullptr;
    // The cursor moves past the comma even if no separator is found afterwards, so a failed call
    // leaves it at the item and another key can be tried there.
    if (*text == ',') {
        *cursor = text + 1;
        text = skip_blanks(*cursor);
    }
    *item = text;
    size_t length = item_length(text);
    size_t key_length = std::strcspn(text, separators);
    // A separator beyond the comma belongs to a later item: in "a,b:2" the item length is 1 and
    // the first colon is at 3, so the result is null.
    return key_length < length ? text + key_length : nullptr;
}

}  // namespace

int strParseInt(char** cursor, int* out) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* item = item_start(cursor);
    // At the end of the text the value is 0 and the call still succeeds, so the caller can't tell
    // a missing number from a zero by the result.
    if (*item == '\0') {
        *out = 0;
        *cursor = item;
        return 0;
    }
    with_item(item, [&](const char* text) {
        *out = config_atoi(text);
        return 0;
    });
    *cursor = after_item(item);
    return 0;
}

int strParseKeyValue(char** cursor, const char* key, int* out, const char* separators) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* item = nullptr;
    char* separator = split_pair(cursor, separators, &item);
    if (separator == nullptr) return -1;
    size_t key_length = static_cast<size_t>(separator - item);
    // Lengths are compared first so that a key which is only a prefix doesn't match. The text is
    // already lowercase, so key must be lowercase too. On -1 neither out nor the item is consumed.
    if (std::strlen(key) != key_length || std::strncmp(item, key, key_length) != 0) return -1;
    with_item(separator + 1, [&](const char* text) {
        *out = config_atoi(text);
        return 0;
    });
    *cursor = item + item_length(item);
    return 0;
}

int strParseNameAndInt(char** cursor, char* name, int name_size, int* out, const char* separators) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* item = nullptr;
    char* separator = split_pair(cursor, separators, &item);
    if (separator == nullptr || name == nullptr || name_size < 1) return -1;
    size_t length = static_cast<size_t>(separator - item);
    // Leaves room for the terminator: with a 40-byte buffer, a longer name keeps its first 39
    // characters.
    if (length >= static_cast<size_t>(name_size)) length = static_cast<size_t>(name_size) - 1;
    std::memcpy(name, item, length);
    name[length] = '\0';
    with_item(separator + 1, [&](const char* text) {
        *out = config_atoi(text);
        return 0;
    });
    *cursor = item + item_length(item);
    return 0;
}

int strParseStrAndInt(char** cursor, char* name, int* out, const char* separators) {
    return strParseNameAndInt(cursor, name, kStrParseNameSize, out, separators);
}

int strParseStrFromFunc(char** cursor, int* out, StrParseLookup lookup) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* item = item_start(cursor);
    int result = with_item(item, [&](const char* text) {
        if (lookup(text, out) == 0) return 0;
        debug_printf("\nstrParseStrFromFunc Error: Couldn't find match for string: %s!", text);
        *out = -1;
        // A failed lookup still advances the cursor below, so the caller can go on with the next
        // item.
        return -1;
    });
    *cursor = after_item(item);
    return result;
}

int strParseStrFromList(char** cursor, int* out, const char* const* names, int count) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    char* item = item_start(cursor);
    int result = with_item(item, [&](const char* text) {
        for (int i = 0; i < count; ++i) {
            // The first matching name wins, and its index is the value.
            if (dict_compare_keys(names[i], text) == 0) {
                *out = i;
                return 0;
            }
        }
        debug_printf("\nstrParseStrFromList Error: Couldn't find match for string: %s!", text);
        *out = -1;
        return -1;
    });
    *cursor = after_item(item);
    return result;
}
