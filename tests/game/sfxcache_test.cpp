/*
 * Treats the slots of the sound-effect cache as open files and checks what open, read, seek, tell,
 * length and close report. Every test starts from five equal files of 600 samples in a temporary
 * folder, with the data-file layer opened over them and the cache on top. The effect list that
 * turns a name into a handle is ready once sfxc_init has returned. Expected bytes come from the
 * same samples that were encoded, so a whole effect is 1200 known bytes.
 */
#include "game/sfxcache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/sfxlist.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "writers/audio_stream_writer.h"

namespace {

std::vector<int16_t> ramp(int count) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(int16_t(i * 7 - 900));
    return out;
}

// Low byte first, the order in which sfxc_read delivers decoded samples: -900 is 0xFC7C and
// becomes 7C FC.
std::vector<unsigned char> bytes_of(const std::vector<int16_t>& samples) {
    std::vector<unsigned char> out;
    for (int16_t s : samples) {
        out.push_back(uint8_t(uint16_t(s) & 0xFF));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

class SfxCacheTest : public ::testing::Test {
  protected:
    // The order matters: paths are relative, so the working folder is set first, and the effects
    // must exist before sfxc_init, because the list keeps the sizes they have then.
    void SetUp() override {
        cwd = std::make_unique<ScopedCwd>(folder.path());
        ASSERT_TRUE(config_init(&game_config));
        samples = ramp(600);
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            folder.write(std::string("data/sound/sfx/") + name + ".acm",
                         audio_encode_pcm(samples, 1, 22050, 16));
        }
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
        ASSERT_EQ(sfxc_init(0x80000, "sound\\sfx\\"), 0);
    }
    void TearDown() override {
        sfxc_exit();
        db_exit();
        config_exit(&game_config);
        cwd.reset();
    }
    static int open(const char* name) {
        return sfxc_open((std::string("sound\\sfx\\") + name + ".acm").c_str(), 0);
    }
    // A failed read and the end of the data both come back as an empty vector; a test that needs
    // the -1 calls sfxc_read itself.
    std::vector<unsigned char> read(int slot, unsigned n) {
        std::vector<unsigned char> out(n);
        int got = sfxc_read(slot, out.data(), n);
        out.resize(got < 0 ? 0 : size_t(got));
        return out;
    }

    TempFolder folder;
    std::unique_ptr<ScopedCwd> cwd;
    std::vector<int16_t> samples;
};

TEST_F(SfxCacheTest, TooSmallACacheIsRefused) {
    // Closes the cache SetUp opened, so that the smaller size can be tried. TearDown calls
    // sfxc_exit once more after the refusal.
    sfxc_exit();
    EXPECT_EQ(sfxc_init(0x40000, "sound\\sfx\\"), -1);
    EXPECT_FALSE(sfxc_is_enabled());
    EXPECT_EQ(open("a"), -1);
}

TEST_F(SfxCacheTest, ReadsDecodePiecewiseLikeOneRead) {
    int slot = open("a");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(sfxc_filelength(slot), 1200);
    // Each read takes 50 samples and moves the position on, so the two joined equal the first 200
    // bytes and leave 1000 for the oversized read.
    auto first = read(slot, 100);
    auto second = read(slot, 100);
    EXPECT_EQ(sfxc_tell(slot), 200);
    first.insert(first.end(), second.begin(), second.end());
    const auto all = bytes_of(samples);
    EXPECT_EQ(first, std::vector<unsigned char>(all.begin(), all.begin() + 200));
    // What is left, then nothing.
    EXPECT_EQ(read(slot, 5000).size(), 1000u);
    EXPECT_EQ(read(slot, 10).size(), 0u);
    EXPECT_EQ(sfxc_close(slot), 0);
    EXPECT_EQ(sfxc_close(slot), -1);
}

TEST_F(SfxCacheTest, SeekTable) {
    int slot = open("b");
    ASSERT_GE(slot, 0);
    struct Case {
        long offset;
        int whence;
        long want;
    };
    const Case cases[] = {
        {100, SEEK_SET, 100}, {50, SEEK_CUR, 150},  {-150, SEEK_CUR, 0},   {-1, SEEK_CUR, -1},
        {0, SEEK_END, 1200},  {10, SEEK_END, 1200}, {-200, SEEK_END, 1000}, {5000, SEEK_SET, 1200},
        {-1201, SEEK_END, -1}, {0, 7, -1},
    };
    // The cases share one slot and run in order, as SEEK_CUR starts from the result before: 100,
    // +50 gives 150, -150 gives 0, and one step further back is refused. Targets past the end stop
    // at 1200, while 1200 - 1201 falls below 0 and gives -1.
    for (const Case& c : cases) {
        EXPECT_EQ(sfxc_seek(slot, c.offset, c.whence), c.want) << c.offset << " " << c.whence;
    }
    sfxc_seek(slot, 0, SEEK_END);
    EXPECT_EQ(read(slot, 10).size(), 0u);
    sfxc_seek(slot, 1100, SEEK_SET);
    const auto all = bytes_of(samples);
    EXPECT_EQ(read(slot, 100), std::vector<unsigned char>(all.begin() + 1100, all.end()));
    sfxc_close(slot);
}

TEST_F(SfxCacheTest, AFifthOpenFailsAndLeavesItsEntryUnlocked) {
    std::vector<int> slots;
    for (const char* name : {"a", "b", "c", "d"}) slots.push_back(open(name));
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(open("e"), -1);
    // Its entry is not locked: a flush drops it and the open after works.
    sfxc_close(slots[0]);
    sfxc_flush();
    int slot = open("e");
    // Slot 0 was closed above and is the only free one, so it is handed out again.
    EXPECT_EQ(slot, 0);
    sfxc_close(slot);
    for (size_t i = 1; i < slots.size(); ++i) EXPECT_EQ(sfxc_close(slots[i]), 0);
    // Bad slots.
    for (int bad : {-1, 4, 0}) {
        // -1 and 4 lie outside the four slots; 0 is in range but closed by now. A bad slot has
        // length 0, where the other calls return -1.
        EXPECT_EQ(sfxc_read(bad, nullptr, 0), -1);
        EXPECT_EQ(sfxc_tell(bad), -1);
        EXPECT_EQ(sfxc_filelength(bad), 0);
        EXPECT_EQ(sfxc_seek(bad, 0, SEEK_SET), -1);
    }
    EXPECT_EQ(sfxc_open("sound\\sfx\\absent.acm", 0), -1);
}

TEST_F(SfxCacheTest, AFileThatChangedSizeSinceTheListFailsItsRead) {
    std::vector<unsigned char> grown = audio_encode_pcm(ramp(900), 1, 22050, 16);
    folder.write("data/sound/sfx/c.acm", grown);
    // The list still holds the size measured for 600 samples, and the file now encodes 900.
    EXPECT_EQ(open("c"), -1);
    int32_t size = 4096;
    std::vector<unsigned char> block(4096);
    int32_t handle = 0;
    ASSERT_EQ(sfxlist_find("sound\\sfx\\c.acm", &handle), 0);
    EXPECT_EQ(sfxc_cache_read(handle, &size, block.data()), -1);
    EXPECT_EQ(sfxc_cache_read(99, &size, block.data()), -1);
    int32_t listed = 0;
    // The size query still succeeds for this handle, although reading its data fails.
    EXPECT_EQ(sfxc_cache_size(handle, &listed), 0);
    EXPECT_EQ(sfxc_cache_size(99, &listed), -1);
    // The others still open.
    int slot = open("d");
    EXPECT_GE(slot, 0);
    sfxc_close(slot);
}

}  // namespace
