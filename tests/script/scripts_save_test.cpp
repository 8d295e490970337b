// The script section of map files: exact words, the partition of unsaved
// records, fresh and saved maps, kept records, malformed sections; script
// local variables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files/db.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "world/map.h"

namespace {

// Checks the script section of map files word by word, and the local variables of scripts. Section
// starts with no records and with each type's next index at 0, so sids are predictable: type in
// the top byte, index from 0 below. A test makes records, save() turns them into a list of 32-bit
// words, and load() writes such a list, as saved or altered, back through scr_load. Record lists,
// script list and map header are shared by the whole program, so the destructor resets them.
struct Section : ::testing::Test {
    Section() {
        scr_free_all();
        for (int type = 0; type < kScriptTypeCount; ++type) scr_type_list(type)->next_index = 0;
        db_init(folder.path().string().c_str(), nullptr, nullptr, 0);
    }
    ~Section() override {
        scr_free_all();
        for (int type = 0; type < kScriptTypeCount; ++type) scr_type_list(type)->next_index = 0;
        scr_lst_parse("", nullptr);
        map_free_vars();
        *map_header() = MapHeader{};
        db_exit();
    }
    std::vector<int32_t> save() {
        File* out = db_open(folder.at("s.bin").c_str(), "wb");
        EXPECT_EQ(scr_save(out), 0);
        db_close(out);
        std::vector<unsigned char> bytes = folder.read("s.bin");
        std::vector<int32_t> words;
        // Words are stored with the high byte first. A tail of fewer than four bytes would be
        // dropped.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            // The top byte is widened to unsigned before the shift, because a value of 128 or more
            // would otherwise reach the sign bit of an int.
            words.push_back(static_cast<int32_t>((static_cast<uint32_t>(bytes[i]) << 24) | (bytes[i + 1] << 16) |
                                                 (bytes[i + 2] << 8) | bytes[i + 3]));
        }
        return words;
    }
    // Hands back the result of scr_load without checking it, since the malformed cases expect -1.
    int load(const std::vector<int32_t>& words) {
        std::vector<unsigned char> bytes;
        for (int32_t w : words) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
        }
        folder.write("l.bin", bytes);
        File* in = db_open("l.bin", "rb");
        int result = scr_load(in);
        db_close(in);
        return result;
    }
    // The returned pointer is a slot in a block. Saving can move records between slots, so keep
    // the sid and look the record up again afterwards.
    ScriptRecord* make(int type, int32_t flags = 0) {
        int32_t sid = -1;
        scr_create(&sid, type);
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        r->flags = flags;
        r->list_index = 7;
        // Makes each record recognisable after a load: index 0 carries 100, index 17 carries 117.
        r->fixed_param = 100 + (sid & 0xFFFF);
        return r;
    }
    TempFolder folder;
};

TEST_F(Section, SlotsOf16_17And18WordsAndThePartition) {
    ScriptRecord* m = make(kScriptTypeSystem);
    m->owner_id = 55;
    ScriptRecord* s = make(kScriptTypeSpatial);
    s->tile_word = (1 << 29) | 1234;
    s->radius = 3;
    ScriptRecord* t = make(kScriptTypeTimed);
    t->tile_word = 77;
    // The third item, index 2, is the one not to be saved, so 19 of the 20 are written.
    for (int i = 0; i < 20; ++i) make(kScriptTypeItem, i == 2 ? kScriptNoSave : 0);
    std::vector<int32_t> w = save();
    // Type 0: n, one block of 16 slots of 16 words, count, link.
    ASSERT_GE(w.size(), 1u + 16 * 16 + 2);
    EXPECT_EQ(w[0], 1);
    // Word 0 is the sid, word 3 the list_index 7, word 5 the owner_id 55 and word 10 the
    // fixed_param 100.
    const std::vector<int32_t> mapSlot = {0, 0, 0, 7, 0, 55, -1, 0, 0, 0, 100, -1, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(w.begin() + 1, w.begin() + 17), mapSlot);
    // The 15 unused slots of the block are still written, as 15 * 16 = 240 zero words.
    EXPECT_EQ(std::vector<int32_t>(w.begin() + 17, w.begin() + 257), std::vector<int32_t>(240, 0));
    size_t at = 257;
    EXPECT_EQ(w[at], 1);  // count
    EXPECT_EQ(w[at + 1], 0);
    at += 2;
    // Type 1: an 18-word slot with the tile word and radius after the reserved word.
    EXPECT_EQ(w[at], 1);
    EXPECT_EQ(w[at + 1], 1 << 24);
    EXPECT_EQ(w[at + 3], (1 << 29) | 1234);
    EXPECT_EQ(w[at + 4], 3);
    // Just the used slot is longer. The 15 empty ones keep 16 words, so this type takes 1 + 18 +
    // 240 + 2 = 261 words.
    at += 1 + 18 + 15 * 16 + 2;
    // Type 2: 17 words with the tile word.
    EXPECT_EQ(w[at], 1);
    EXPECT_EQ(w[at + 3], 77);
    at += 1 + 17 + 15 * 16 + 2;
    // Type 3: 19 of 20 records, a full block and a block of 3.
    EXPECT_EQ(w[at], 19);
    at += 1 + 16 * 16;
    EXPECT_EQ(w[at], 16);
    at += 2 + 16 * 16;
    EXPECT_EQ(w[at], 3);
    at += 2;
    // A type without records is its n of 0 alone, with no block after it.
    EXPECT_EQ(w[at], 0);  // type 4
    EXPECT_EQ(w.size(), at + 1);
    // In memory the unsaved record now stands behind the saved ones.
    ScriptBlock* second = scr_type_list(kScriptTypeItem)->first->next;
    // Slot 3 of the second block is position 19, the last of the 20. The record from position 2
    // went there, and the saved record with index 19 took its place. Both keep their sids, so
    // lookups still find them.
    EXPECT_EQ(second->records[3].flags & kScriptNoSave, kScriptNoSave);
    EXPECT_EQ(scr_type_list(kScriptTypeItem)->first->records[2].sid, (kScriptTypeItem << 24) | 19);
    ScriptRecord* moved = nullptr;
    ASSERT_EQ(scr_ptr((kScriptTypeItem << 24) | 2, &moved), 0);
    EXPECT_EQ(moved->flags, kScriptNoSave);
}

TEST_F(Section, RoundTripBehindKeptRecordsAndLocalCountsOfFreshMaps) {
    for (int i = 0; i < 18; ++i) {
        ScriptRecord* r = make(kScriptTypeCritter, kScriptLoaded | kScriptExecuted);
        r->local_count = 4;
        r->self = 123456;
    }
    std::vector<int32_t> w = save();
    scr_free_all();
    ScriptRecord* kept = make(kScriptTypeCritter, kScriptNoRemove | kScriptNoSave);
    // Copied now because loading adds records to the same list.
    int32_t keptSid = kept->sid;
    map_header()->flags = 0;
    ASSERT_EQ(load(w), 0);
    ASSERT_EQ(scr_count_type(kScriptTypeCritter), 19);
    ScriptBlock* first = scr_type_list(kScriptTypeCritter)->first;
    // The kept record stays in front and the 18 loaded ones follow in file order, which shifts the
    // first of them to slot 1.
    EXPECT_EQ(first->records[0].sid, keptSid);
    EXPECT_EQ(first->records[1].sid, kScriptTypeCritter << 24);
    // What belongs to the running program is reset on loading: the loaded flag and self go, while
    // the executed flag stays.
    EXPECT_EQ(first->records[1].flags, kScriptExecuted);
    EXPECT_EQ(first->records[1].local_count, 0);
    EXPECT_EQ(first->records[1].self, 0);
    EXPECT_EQ(first->records[1].fixed_param, 100);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr((kScriptTypeCritter << 24) | 17, &r), 0);
    EXPECT_EQ(r->fixed_param, 117);

    scr_free_all();
    // With this flag the map is a saved one and its local_count of 4 survives; the fresh map above
    // reset it to 0.
    map_header()->flags = kMapSavedState;
    ASSERT_EQ(load(w), 0);
    EXPECT_EQ(scr_type_list(kScriptTypeCritter)->first->records[0].local_count, 4);
}

TEST_F(Section, MalformedSectionsAreRefused) {
    make(kScriptTypeItem);
    make(kScriptTypeItem);
    std::vector<int32_t> good = save();
    scr_free_all();
    // Index of the first item slot: words 0 to 2 are the empty types and word 3 is the item count
    // n.
    const size_t typeThree = 4;  // n of types 0, 1, 2 are 0
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    };
    std::vector<Case> cases;
    {
        std::vector<int32_t> w = good;
        w[typeThree - 1] = -1;
        cases.push_back({"negative n", w});
    }
    {
        std::vector<int32_t> w = good;
        // The block's count follows its 256 slot words, at 4 + 256 = 260. It was 2, to match n.
        w[typeThree + 16 * 16] = 16;  // block count disagrees with n
        cases.push_back({"count", w});
    }
    {
        std::vector<int32_t> w = good;
        w[typeThree] = (kScriptTypeCritter << 24) | 1;  // a critter sid in the item list
        cases.push_back({"type", w});
    }
    // Forty words end in the middle of the item block, which runs from word 4 to word 259.
    cases.push_back({"short", std::vector<int32_t>(good.begin(), good.begin() + 40)});
    // No block follows this n, and rounding it up to whole blocks with n + 15 would not fit in 32
    // bits.
    cases.push_back({"huge n", {0, 0, 0, INT32_MAX}});
    for (const Case& c : cases) {
        DebugCapture log;
        EXPECT_EQ(load(c.words), -1) << c.what;
        // Clears records that may have been read before the refusal, so they don't count in the
        // next load.
        scr_free_all();
    }
    EXPECT_EQ(load(good), 0);
    EXPECT_EQ(scr_count_type(kScriptTypeItem), 2);
}

TEST_F(Section, LocalVariables) {
    int bad = 0;
    ASSERT_EQ(scr_lst_parse("map.int # local_vars=2\nitem.int # local_vars=3\nnone.int\n", &bad), 0);
    ScriptRecord* mapScript = make(kScriptTypeSystem);
    mapScript->list_index = 0;
    int32_t mapSid = mapScript->sid;
    ScriptRecord* a = make(kScriptTypeItem);
    a->list_index = 1;
    int32_t aSid = a->sid;
    ScriptRecord* none = make(kScriptTypeItem);
    none->list_index = 2;
    int32_t noneSid = none->sid;

    DebugCapture log;
    int32_t value = 5;
    // Refused for its type, although its list row declares two variables. The output is set to -1
    // as well.
    EXPECT_EQ(scr_local_var_get(mapSid, 0, &value), -1);
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(log.contains("\nError! System scripts/Map scripts not allowed local_vars! "));
    EXPECT_TRUE(log.contains(":map.int\n"));

    EXPECT_EQ(scr_local_var_set(aSid, 2, 9), 0);
    // Just the three variables of item.int are in the map's storage; the refused map script added
    // none.
    EXPECT_EQ(map_local_var_count(), 3);
    EXPECT_EQ(scr_local_var_get(aSid, 2, &value), 0);
    EXPECT_EQ(value, 9);
    value = 5;
    EXPECT_EQ(scr_local_var_get(noneSid, 0, &value), 0);
    EXPECT_EQ(value, 5);  // no variables: left as it was
    EXPECT_EQ(scr_local_var_set(noneSid, 0, 1), -1);
    // The top byte of 12345 is 0, so this is a map-type sid for which no record exists.
    EXPECT_EQ(scr_local_var_get(12345, 0, &value), -1);
    EXPECT_EQ(value, -1);
    // Beyond the script's count only the map's bounds apply.
    log.clear();
    // Valid indexes are 0 to 2. Index 3 also passes the end of the map's three variables, which
    // gives a value of 0 and a log line, yet the call returns 0.
    EXPECT_EQ(scr_local_var_get(aSid, 3, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(log.contains("ERROR: attempt to reference local var out of range: 3"));
}

}  // namespace
