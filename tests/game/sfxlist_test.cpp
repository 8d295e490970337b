/*
 * Checks the effect list: how it is scanned from a folder, saved as SNDLIST.LST, taken again on a
 * later start, and searched by path. Tests put files on disk, open the data-file layer with
 * start(), then call sfxlist_init, which either accepts the saved list or scans the folder and
 * writes a new one. The captured debug log tells the two apart, since the "Reading SNDLIST.LST"
 * line appears only when the saved list is taken. Each sfxlist_init that succeeded is paired with
 * sfxlist_exit before the next one.
 */
#include "game/sfxlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/memory.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "writers/audio_stream_writer.h"

namespace {

// Only the length matters here. A sample decodes to two bytes, so effect(30) is listed with a
// decoded length of 60.
std::vector<unsigned char> effect(int samples) {
    return audio_encode_pcm(std::vector<int16_t>(size_t(samples), 100));
}

// A data folder "data" with an effects folder, the data-file layer over it.
class SfxListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd = std::make_unique<ScopedCwd>(folder.path());
        // Creates the effects folder even for a test without effects; a .txt file does not count
        // as one.
        folder.write("data/sound/sfx/readme.txt", {'x'});
    }
    // sfxlist_exit also runs after tests that already called it or whose init failed. The working
    // folder is restored last, once nothing uses the relative paths any more.
    void TearDown() override {
        sfxlist_exit();
        if (db_started) db_exit();
        cwd.reset();
    }
    // Kept out of SetUp so that a test can place its files first. A failed ASSERT leaves only this
    // helper, and db_started then stays false, which keeps TearDown from closing a layer that
    // never opened.
    void start() {
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
        db_started = true;
    }
    std::string list_text() const {
        auto bytes = folder.read("data/sound/sfx/SNDLIST.LST");
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder folder;
    std::unique_ptr<ScopedCwd> cwd;
    bool db_started = false;
    DebugCapture log;
};

TEST_F(SfxListTest, AScanWritesTheListInNameOrderAndTheNextStartReadsIt) {
    const auto zeta = effect(300), alpha = effect(100), mid = effect(200);
    folder.write("data/sound/sfx/zeta.acm", zeta);
    folder.write("data/sound/sfx/ALPHA.ACM", alpha);
    folder.write("data/sound/sfx/Mid.acm", mid);
    start();
    ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
    // The count comes first, then four lines an entry: name as spelled on disk, decoded length,
    // file size and a spare number, written as 0. The files were created in another order than
    // they are listed.
    EXPECT_EQ(list_text(), "3\nALPHA.ACM\n200\n" + std::to_string(alpha.size()) + "\n0\nMid.acm\n400\n" +
                               std::to_string(mid.size()) + "\n0\nzeta.acm\n600\n" +
                               std::to_string(zeta.size()) + "\n0\n");
    sfxlist_exit();

    // The next start reads the list while it agrees with the files.
    log.clear();
    ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
    EXPECT_TRUE(log.contains("Reading SNDLIST.LST Sound FX Count: 3"));
    EXPECT_EQ(sfxlist_count(), 3);
}

// A list that no longer agrees with the effect files (one added, one gone,
// one of another size) is built again and written anew.
TEST_F(SfxListTest, AStaleListIsBuiltAgain) {
    const auto one = effect(30), two = effect(40);
    folder.write("data/sound/sfx/one.acm", one);
    folder.write("data/sound/sfx/two.acm", two);
    start();
    ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
    sfxlist_exit();
    // The changes build on each other: the second removes the file the first added, and the third
    // grows two.acm from 40 samples to 400.
    const std::vector<std::function<void()>> changes = {
        [&] { folder.write("data/sound/sfx/extra.acm", effect(10)); },
        [&] { std::filesystem::remove(folder.path() / "data/sound/sfx/extra.acm"); },
        [&] { folder.write("data/sound/sfx/two.acm", effect(400)); },
    };
    for (size_t n = 0; n < changes.size(); ++n) {
        SCOPED_TRACE(n);
        changes[n]();
        log.clear();
        ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
        EXPECT_FALSE(log.contains("Reading SNDLIST.LST")) << "the stale list was taken";
        int32_t handle = 0;
        // Only the first round has extra.acm on disk; 1 means not found.
        EXPECT_EQ(sfxlist_find("sound\\sfx\\extra.acm", &handle), n == 0 ? 0 : 1);
        // Looked up anew each round because handles follow the position in the list: two.acm is
        // third while extra.acm exists and second afterwards.
        ASSERT_EQ(sfxlist_find("sound\\sfx\\two.acm", &handle), 0);
        int32_t size = 0;
        EXPECT_EQ(sfxlist_get_file_size(handle, &size), 0);
        EXPECT_EQ(size, int32_t(folder.read("data/sound/sfx/two.acm").size()));
        sfxlist_exit();
        // Written anew: the next start takes it.
        log.clear();
        ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
        EXPECT_TRUE(log.contains("Reading SNDLIST.LST"));
        sfxlist_exit();
    }
}

TEST_F(SfxListTest, FindsByFolderAndNameWithoutRegardToCase) {
    folder.write("data/sound/sfx/ABC.ACM", effect(50));
    folder.write("data/sound/sfx/thud.acm", effect(70));
    start();
    ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
    int32_t handle = 0;
    EXPECT_EQ(sfxlist_find("SOUND\\SFX\\abc.acm", &handle), 0);
    // Handles are even and start at 2, so the entry at position n, counted from 0, has handle 2 *
    // (n + 1): ABC.ACM gets 2 and thud.acm gets 4.
    EXPECT_EQ(handle, 2);
    EXPECT_EQ(sfxlist_find("sound\\sfx\\THUD.acm", &handle), 0);
    EXPECT_EQ(handle, 4);
    EXPECT_EQ(sfxlist_find("sound\\abc.acm", &handle), 1);
    EXPECT_EQ(sfxlist_find("sound\\sfx\\abd.acm", &handle), 1);
    // Shorter than the folder's own path, so the comparison with the folder must cope with a name
    // that ends early.
    EXPECT_EQ(sfxlist_find("sou", &handle), 1);

    struct Case {
        int32_t handle;
        bool valid;
    };
    // Zero, odd and negative handles are refused, and so is 6, which would be a third entry in a
    // list of two. The getters answer 2 for a bad handle, unlike the 1 of a failed search.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{-2, false},
                         Case{2, true}, Case{4, true}, Case{6, false}}) {
        EXPECT_EQ(sfxlist_is_valid_handle(c.handle), c.valid) << c.handle;
        int32_t size = -7;
        EXPECT_EQ(sfxlist_get_decoded_size(c.handle, &size), c.valid ? 0 : 2) << c.handle;
        EXPECT_EQ(sfxlist_get_file_size(c.handle, &size), c.valid ? 0 : 2) << c.handle;
        // A path that is handed out belongs to the caller and is released with mem_free; starting
        // from null shows whether there is one to release.
        char* path = nullptr;
        EXPECT_EQ(sfxlist_get_path(c.handle, &path), c.valid ? 0 : 2) << c.handle;
        if (path != nullptr) mem_free(path);
    }
    int32_t size = 0;
    sfxlist_get_decoded_size(4, &size);
    EXPECT_EQ(size, 140);
    char* path = nullptr;
    ASSERT_EQ(sfxlist_get_path(2, &path), 0);
    // The folder joined with the name as it is spelled on disk, whatever case a search used.
    EXPECT_STREQ(path, "sound\\sfx\\ABC.ACM");
    mem_free(path);
}

TEST_F(SfxListTest, AnEmptyFolderOrTooManyFilesFail) {
    start();
    EXPECT_EQ(sfxlist_init("sound\\sfx\\"), 1);
    EXPECT_EQ(sfxlist_count(), 0);
    // The bound is inclusive, which makes one file more than the list may hold.
    for (int i = 0; i <= kSfxListMaxEntries; ++i) {
        folder.write("data/sound/sfx/e" + std::to_string(i) + ".acm", {});
    }
    EXPECT_EQ(sfxlist_init("sound\\sfx\\"), 1);
    // A failed scan leaves no list behind for the next start to read.
    EXPECT_TRUE(folder.read("data/sound/sfx/SNDLIST.LST").empty());
}

TEST_F(SfxListTest, AFileThatCannotBeMeasuredFailsTheScan) {
    folder.write("data/sound/sfx/good.acm", effect(10));
    // With no bytes there is nothing to measure, and this one file fails the whole scan although
    // good.acm is fine.
    folder.write("data/sound/sfx/empty.acm", {});
    start();
    EXPECT_EQ(sfxlist_init("sound\\sfx\\"), 1);
}

TEST_F(SfxListTest, DamagedListsAreBuiltAgain) {
    const auto one = effect(30);
    folder.write("data/sound/sfx/one.acm", one);
    start();
    const std::string good = "1\none.acm\n60\n" + std::to_string(one.size()) + "\n0\n";
    const char* damaged[] = {
        "",                                // no count
        "-1\n",                            // negative count
        "10001\n",                         // more than the list can hold
        "2\none.acm\n60\n10\n0\n",         // a missing entry
        "1\none.acm\n60\n10\n",            // a missing line
        "1\none.acm\n60\n0\n0\n",          // a size below 1
        "1\none.acm\n-4\n10\n0\n",         // a negative decoded length
        "1\none.acm\nsixty\n10\n0\n",      // not a number
        "1\n..\\..\\x.acm\n60\n10\n0\n",   // a name outside the folder
        "1\n\n60\n10\n0\n",                // no name
    };
    // Damage is not an error to the caller: init still returns 0, and the file on disk is replaced
    // by the correct list.
    for (const char* text : damaged) {
        folder.write_text("data/sound/sfx/SNDLIST.LST", text);
        ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0) << text;
        EXPECT_EQ(list_text(), good) << text;
        sfxlist_exit();
    }
    // Line ends with carriage returns read as well.
    folder.write_text("data/sound/sfx/SNDLIST.LST",
                      "1\r\none.acm\r\n61\r\n" + std::to_string(one.size()) + "\r\n0\r\n");
    log.clear();
    ASSERT_EQ(sfxlist_init("sound\\sfx\\"), 0);
    EXPECT_TRUE(log.contains("Reading SNDLIST.LST"));
    int32_t size = 0;
    EXPECT_EQ(sfxlist_get_decoded_size(2, &size), 0);
    // The file really decodes to 60 bytes. Getting 61 proves that the value came from the list,
    // and that a differing decoded length alone does not make a list stale.
    EXPECT_EQ(size, 61);
}

TEST(SfxListParse, ReadsEveryEntry) {
    // The last line has no line end and its spare number is not 0; both must survive parsing.
    const std::string text = "2\nA.ACM\n10\n20\n0\nB.ACM\n30\n40\n7";
    std::vector<SfxListEntry> entries;
    ASSERT_TRUE(sfxlist_parse(text.data(), text.size(), &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "B.ACM");
    EXPECT_EQ(entries[1].decoded_length, 30);
    EXPECT_EQ(entries[1].file_size, 40);
    EXPECT_EQ(entries[1].spare, 7);
    const std::string long_line = "1\n" + std::string(300, 'n') + "\n10\n20\n0\n";
    EXPECT_FALSE(sfxlist_parse(long_line.data(), long_line.size(), &entries));
    // The vector still held the two entries of the first call, so a refused text must also clear
    // it.
    EXPECT_TRUE(entries.empty());
}

}  // namespace
