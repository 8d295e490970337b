// List parsers on arbitrary text: the first byte picks the parser and its
// separators, the rest is the value walked item by item until it is used up.
#include <cstdint>
#include <cstring>
#include <string>

#include "world/str_parse.h"

namespace {

const char* const kNames[] = {"none", "low", "medium", "high", ""};

int lookup(const char* item, int* out) {
    if (item[0] >= 'a' && item[0] <= 'z' && item[1] == '\0') {
        *out = item[0] - 'a';
        return 0;
    }
    return -1;
}

int parse(uint8_t choice, char** cursor) {
    const char* separators = (choice & 4) != 0 ? ":" : ":=";
    int value = 0;
    char name[8];
    switch (choice & 3) {
        case 0:
            return strParseInt(cursor, &value);
        case 1:
            return (choice & 8) != 0
                       ? strParseKeyValue(cursor, "chance", &value, separators)
                       : strParseNameAndInt(cursor, name, sizeof(name), &value, separators);
        case 2:
            return strParseStrFromFunc(cursor, &value, lookup);
        default:
            return strParseStrFromList(cursor, &value, kNames, 5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // the parsers take text up to its first zero
    char* start = text.data();
    char* end = start + text.size();
    char* cursor = start;
    // Every call either advances or fails; a bounded walk also catches one
    // that does neither.
    for (size_t step = 0; step <= text.size() + 1; ++step) {
        char* before = cursor;
        int result = parse(data[0], &cursor);
        if (cursor < start || cursor > end) __builtin_trap();
        if (result != 0 || cursor == before) break;
    }
    if (std::strlen(start) != text.size()) __builtin_trap();  // nothing left cut
    return 0;
}
