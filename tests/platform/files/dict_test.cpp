/*
 * Checks a string-keyed dictionary whose records sit in one sorted array, from initialisation
 * through insertion, look-up and removal to release. Each test builds its own record, but the
 * memory procedures set with dict_set_mem_procs are shared by the whole process. A test that
 * replaces them therefore has to put the defaults back before it ends.
 */
#include "platform/files/dict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> keys_of(const Dict& dict) {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < dict.count; ++i) keys.emplace_back(dict.entries[i].key);
    return keys;
}

// Folding to lower case gives this order: backslash is 92 and underscore 95, both below 'a' at 97.
// Folding to upper case would put them after the letters, since 'Z' is 90.
TEST(Dict, KeepsKeysSortedCaseInsensitivelyWithBackslashAndUnderscoreBeforeLetters) {
    Dict dict;
    ASSERT_EQ(dict_init(&dict, 0, sizeof(int32_t)), 0);
    const char* inserted[] = {"beta", "Alpha", "a_b", "a\\b", "ab", "ZED", "a"};
    for (int32_t i = 0; i < 7; ++i)
        ASSERT_EQ(dict_insert(&dict, inserted[i], &i), 0) << inserted[i];
    EXPECT_EQ(keys_of(dict),
              (std::vector<std::string>{"a", "a\\b", "a_b", "ab", "Alpha", "beta", "ZED"}));
    EXPECT_GE(dict.capacity, dict.count);

    EXPECT_EQ(dict_insert(&dict, "BETA", nullptr), -1);  // equal under folding
    int index = dict_find(&dict, "zed");
    ASSERT_EQ(index, 6);
    // ZED was inserted when i was 5. The value still reads 5 after the loop, so the entry holds
    // its own copy and not the address of i.
    EXPECT_EQ(*static_cast<int32_t*>(dict.entries[index].value), 5);
    dict_free(&dict);
}

TEST(Dict, SearchGivesIndexOrInsertionPoint) {
    Dict dict;
    ASSERT_EQ(dict_init(&dict, 2, 0), 0);
    // 99 is no possible answer, so the 0 below shows that a miss writes the index even in an empty
    // dictionary.
    int32_t index = 99;
    EXPECT_EQ(dict_search(&dict, "x", &index), -1);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(dict_insert(&dict, "b", nullptr), 0);
    ASSERT_EQ(dict_insert(&dict, "d", nullptr), 0);
    EXPECT_EQ(dict.entries[0].value, nullptr);  // value size 0 keeps no value
    struct Case {
        const char* key;
        int result;
        int32_t index;
    } cases[] = {{"a", -1, 0}, {"B", 0, 0}, {"c", -1, 1}, {"d", 0, 1}, {"e", -1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(dict_search(&dict, c.key, &index), c.result) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    dict_free(&dict);
}

TEST(Dict, RemoveFreeAndTheMagicWord) {
    Dict dict;
    ASSERT_EQ(dict_init(&dict, 1, 4), 0);
    EXPECT_EQ(dict.magic, kDictMagic);
    // Each key doubles as its own 4-byte value; the shortest, "one", is exactly 4 bytes with its
    // terminator.
    for (const char* key : {"one", "two", "three", "four"})
        ASSERT_EQ(dict_insert(&dict, key, key), 0);
    EXPECT_EQ(dict.capacity, 4);  // 1 -> 4
    EXPECT_EQ(dict_remove(&dict, "TWO"), 0);
    EXPECT_EQ(dict_remove(&dict, "two"), -1);
    EXPECT_EQ(keys_of(dict), (std::vector<std::string>{"four", "one", "three"}));
    EXPECT_EQ(dict_free(&dict), 0);
    EXPECT_EQ(dict.magic, 0u);
    EXPECT_EQ(dict.entries, nullptr);
    // A record without the magic word is refused by everything.
    EXPECT_EQ(dict_insert(&dict, "x", nullptr), -1);
    EXPECT_EQ(dict_find(&dict, "x"), -1);
    EXPECT_EQ(dict_remove(&dict, "x"), -1);
    EXPECT_EQ(dict_free(&dict), -1);
}

int g_failing_after = 0;
// Grants as many allocations as g_failing_after says, then returns null for every later one until
// the counter is set again.
void* failing_malloc(int32_t size) {
    return g_failing_after-- > 0 ? std::malloc(size) : nullptr;
}
void* plain_realloc(void* ptr, int32_t size) {
    return std::realloc(ptr, size);
}
void plain_free(void* ptr) {
    std::free(ptr);
}

TEST(Dict, FailedValueCopyLeavesNoEntry) {
    dict_set_mem_procs(failing_malloc, plain_realloc, plain_free);
    g_failing_after = 1;  // the entry array
    Dict dict;
    ASSERT_EQ(dict_init(&dict, 4, 8), 0);
    g_failing_after = 1;  // the key copy, not the value
    EXPECT_EQ(dict_insert(&dict, "key", "12345678"), -1);
    EXPECT_EQ(dict.count, 0);
    // The entry array came from std::malloc through failing_malloc, so plain_free can still
    // release it after this switch.
    dict_set_mem_procs(nullptr, plain_realloc, plain_free);  // back to the runtime
    EXPECT_EQ(dict_insert(&dict, "key", "12345678"), 0);
    dict_free(&dict);
}

TEST(Dict, GameMemInitPointsTheDictionaryAtTheGuardedAllocator) {
    game_mem_init();
    Dict dict;
    ASSERT_EQ(dict_init(&dict, 1, 4), 0);
    ASSERT_EQ(dict_insert(&dict, "key", "abcd"), 0);
    uint32_t header = 0;
    // The guard word lies in the 4 bytes just before the block handed out.
    std::memcpy(&header, dict.entries[0].key - 4, 4);
    EXPECT_EQ(header, kMemHeaderGuard);
    dict_free(&dict);
    // Reset only after dict_free, so the blocks go back through the allocator that made them.
    dict_set_mem_procs(nullptr, nullptr, nullptr);
}

}  // namespace
