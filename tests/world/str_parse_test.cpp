/*
 * Runs the comma-separated text parsers over small buffers and checks the stored value, the return
 * code and where the cursor stops. One cursor is carried from call to call, so a check depends on
 * what the calls before it consumed. The buffers are writable arrays because parsing lowercases
 * keys and names in place.
 */
#include "world/str_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/debug_capture.h"

namespace {

TEST(StrParse, IntReadsEachItemThenZeroAtTheEnd) {
    char text[] = "10, 20,30";
    char* cursor = text;
    int value = -1;
    // The last two zeros are reads past the final item. They still return 0, so a caller cannot
    // tell the end of the text from a real 0.
    for (int expected : {10, 20, 30, 0, 0}) {
        EXPECT_EQ(strParseInt(&cursor, &value), 0);
        EXPECT_EQ(value, expected);
    }
    EXPECT_STREQ(text, "10, 20,30");  // nothing cut is left cut
    // Null text also returns 0 but leaves the value alone, whereas exhausted text stores 0.
    char* null_text = nullptr;
    value = 5;
    EXPECT_EQ(strParseInt(&null_text, &value), 0);
    EXPECT_EQ(value, 5);
}

TEST(StrParse, KeyValueMatchesLowercasedKeysAndStopsOnTheComma) {
    char text[] = "Chance:40,pid:7";
    char* cursor = text;
    int value = -1;
    EXPECT_EQ(strParseKeyValue(&cursor, "chance", &value, ":"), 0);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(*cursor, ',');
    // A mismatch consumes nothing, so the next call can try another key on the same pair.
    EXPECT_EQ(strParseKeyValue(&cursor, "chance", &value, ":"), -1);  // pid is next
    EXPECT_EQ(value, 40);
    EXPECT_EQ(strParseKeyValue(&cursor, "pid", &value, ":"), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(strParseKeyValue(&cursor, "pid", &value, ":"), -1);  // the end
    EXPECT_STREQ(text, "chance:40,pid:7");

    char no_separator[] = "chance40";
    cursor = no_separator;
    EXPECT_EQ(strParseKeyValue(&cursor, "chance", &value, ":"), -1);
    EXPECT_EQ(cursor, no_separator);
}

TEST(StrParse, NameAndIntCopiesTheNameWithinItsBuffer) {
    char text[] = " Raider:3, AVeryLongNameIndeed:12";
    char* cursor = text;
    // Eight bytes hold seven characters and the terminator. The 12 after the cut name is still
    // read.
    char name[8];
    int value = 0;
    ASSERT_EQ(strParseNameAndInt(&cursor, name, sizeof(name), &value, ":"), 0);
    EXPECT_STREQ(name, "raider");
    EXPECT_EQ(value, 3);
    ASSERT_EQ(strParseNameAndInt(&cursor, name, sizeof(name), &value, ":"), 0);
    EXPECT_STREQ(name, "averylo");  // cut to the buffer
    EXPECT_EQ(value, 12);
    EXPECT_EQ(strParseNameAndInt(&cursor, name, sizeof(name), &value, ":"), -1);
}

// A match returns 0 and sets the result. Comparing with lowercase "city" works for "CITY" only
// because the parser lowercases first.
int lookup_city(const char* item, int* out) {
    if (std::strcmp(item, "city") != 0) return -1;
    *out = 77;
    return 0;
}

TEST(StrParse, StrFromListAndFromFuncMoveOnEvenWhenNothingMatches) {
    DebugCapture capture;
    const char* names[] = {"desert", "city"};
    char text[] = "Desert,Swamp,CITY";
    char* cursor = text;
    int index = 9;
    EXPECT_EQ(strParseStrFromList(&cursor, &index, names, 2), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(strParseStrFromList(&cursor, &index, names, 2), -1);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(
        capture.contains("\nstrParseStrFromList Error: Couldn't find match for string: swamp!"));
    // This item is lowercase before its own call, so earlier calls changed text beyond the item
    // they read.
    EXPECT_STREQ(cursor, "city");
    EXPECT_EQ(strParseStrFromFunc(&cursor, &index, lookup_city), 0);
    EXPECT_EQ(index, 77);

    char other[] = "nowhere";
    cursor = other;
    EXPECT_EQ(strParseStrFromFunc(&cursor, &index, lookup_city), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(*cursor, '\0');
    EXPECT_TRUE(
        capture.contains("\nstrParseStrFromFunc Error: Couldn't find match for string: nowhere!"));
}

}  // namespace
