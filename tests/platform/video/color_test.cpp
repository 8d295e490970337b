/*
 * These tests check the colour tables built from a palette file, the palette sent to the display,
 * and the blend and grey tables derived from them. The first group loads bytes directly and needs
 * no display. The second starts the host and an 8-bit video mode, and serves files from a map in
 * memory through the module's replaceable file procedures. Expected values follow from a sample
 * palette with a regular colour cube, so they can be worked out by hand. The module keeps its
 * state between calls, so both fixtures end with color_exit.
 */
#include "platform/video/color.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/app/entry.h"
#include "platform/video/grayscale.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_process.h"
#include "platform/video/palette.h"
#include "platform/video/video.h"
#include "writers/color_pal_writer.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "support/scope_exit.h"
#include "writers/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs five-bit components into 15 bits. Nothing is masked, so each must lie in 0..31; three
// times 31 gives 0x7FFF.
int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return (r << 10) | (g << 5) | b;
}

// Cube entries of the sample palette: index 36 r + 6 g + b, five-bit levels
// 0, 6, 12, 19, 25, 31.
constexpr int32_t cube(int32_t r, int32_t g, int32_t b) {
    // Each argument is a step from 0 to 5, not a colour level: cube(1, 3, 2) is 36 + 18 + 2 = 56,
    // with levels (6, 19, 12). The cube ends at cube(5, 5, 5) = 215, and the grey ramp starts at
    // 216.
    return 36 * r + 6 * g + b;
}

bool load(const Bytes& file) {
    return color_read_table_bytes(file.data(), file.size());
}

Bytes sample_file() {
    return color_pal_file(color_pal_sample_palette());
}

// Every test leaves the colour module as a program finds it.
class ColorTable : public ::testing::Test {
  protected:
    void TearDown() override { color_exit(); }
};

TEST_F(ColorTable, SampleTablesAtKnownEntries) {
    ASSERT_TRUE(load(sample_file()));
    EXPECT_EQ(color_index_to_rgb555(cube(1, 0, 0)), rgb(6, 0, 0));
    EXPECT_EQ(color_index_to_rgb555(255), 0x7FFF);
    // One past the last index gives 0 instead of reading beyond the table.
    EXPECT_EQ(color_index_to_rgb555(256), 0);
    // The intensity is the largest component: (6, 19, 12) gives 19, not the average of 12.
    EXPECT_EQ(color_index_intensity(cube(1, 3, 2)), 19);
    EXPECT_EQ(color_rgb555_to_index(rgb(12, 0, 0)), cube(2, 0, 0));
    // Bit 15 is no part of the colour and must not change the result.
    EXPECT_EQ(color_rgb555_to_index(0x8000 | rgb(12, 0, 0)), cube(2, 0, 0));

    const uint8_t* intensity = color_intensity_table();
    // The tables hold 256 rows of 256 entries, so colour times 256 picks the row. In the intensity
    // table the column is the level.
    const int32_t c = cube(1, 1, 1);
    EXPECT_EQ(intensity[c * 256 + 128], c) << "level 128 is the colour itself";
    EXPECT_EQ(intensity[c * 256 + 0], 0) << "level 0 is black";
    // (6, 6, 6) brightened at level 128 + 64: 6 + 25 × 64 / 128 = 18, the grey ramp's 224.
    EXPECT_EQ(intensity[c * 256 + 192], 224);
    // 25 × 64 / 128 is 12.5, cut to 12, which is exactly step 2 of the cube.
    EXPECT_EQ(intensity[cube(4, 4, 4) * 256 + 64], cube(2, 2, 2)) << "(25,25,25) × 64 / 128";

    const uint8_t* add = color_additive_table();
    const uint8_t* mul = color_multiplicative_table();
    // 6 + 6 = 12 stays within 31, so the sum needs no dimming.
    EXPECT_EQ(add[cube(1, 0, 0) * 256 + cube(1, 0, 0)], cube(2, 0, 0));
    // White + (6, 0, 0): sums (37, 31, 31), 6 over: (31, 25, 25) at level 134.
    EXPECT_EQ(add[cube(5, 5, 5) * 256 + cube(1, 0, 0)], cube(5, 4, 4));
    // (6, 0, 0) × white: (6 × 31 / 32, 0, 0) = (5, 0, 0), nearest (6, 0, 0).
    EXPECT_EQ(mul[cube(1, 0, 0) * 256 + cube(5, 5, 5)], cube(1, 0, 0));
}

TEST_F(ColorTable, EntryAbove63IsBlackAndInvalid) {
    Bytes palette = color_pal_sample_palette();
    // Palette components have six bits, so 64 is the first value out of range. One bad component
    // of the three makes the whole entry black and invalid.
    palette[200 * 3] = 64;
    ASSERT_TRUE(load(color_pal_file(palette)));
    EXPECT_FALSE(color_index_valid(200));
    EXPECT_TRUE(color_index_valid(199));
    EXPECT_EQ(color_loaded_palette()[200 * 3], 0);
    EXPECT_EQ(color_index_to_rgb555(200), 0);
    const uint8_t* intensity = color_intensity_table();
    for (int level = 0; level < 256; ++level) ASSERT_EQ(intensity[200 * 256 + level], 0) << level;
    const uint8_t* add = color_additive_table();
    const uint8_t* mul = color_multiplicative_table();
    for (int j : {0, 7, 199, 255}) {
        EXPECT_EQ(add[200 * 256 + j], j) << "the other colour where it is valid";
        EXPECT_EQ(mul[200 * 256 + j], j);
        EXPECT_EQ(add[j * 256 + 200], j) << "a valid row keeps its own colour";
        EXPECT_EQ(mul[j * 256 + 200], j);
    }
    // With both colours invalid the index still comes back unchanged, not as black.
    EXPECT_EQ(add[200 * 256 + 200], 200);
}

TEST_F(ColorTable, StoredTablesAfterTheTagAreTakenAsTheyAre) {
    Bytes intensity(65536), additive(65536), multiplicative(65536);
    for (size_t i = 0; i < 65536; ++i) {
        // Each table gets its own pattern, so tables that were swapped or computed afresh from the
        // palette would not match.
        intensity[i] = static_cast<uint8_t>(i * 3);
        additive[i] = static_cast<uint8_t>(i >> 8);
        multiplicative[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    Bytes file =
        color_pal_file_with_tables(color_pal_sample_palette(), intensity, additive, multiplicative);
    ASSERT_TRUE(load(file));
    EXPECT_EQ(0, std::memcmp(color_intensity_table(), intensity.data(), 65536));
    EXPECT_EQ(0, std::memcmp(color_additive_table(), additive.data(), 65536));
    EXPECT_EQ(0, std::memcmp(color_multiplicative_table(), multiplicative.data(), 65536));
}

TEST_F(ColorTable, ShortFilesFailAndKeepTheTablesLoadedBefore) {
    Bytes tables(65536, 7);
    Bytes tagged = color_pal_file_with_tables(color_pal_sample_palette(), tables, tables, tables);
    // The smallest file that loads: the palette followed by the inverse table. With it alone, the
    // other tables are computed.
    const size_t header = kColorPaletteSize + kColorInverseSize;
    // Sizes sit on both sides of each boundary. Up to three bytes after the header are no complete
    // tag, so the file loads as one without tables. From the fourth byte on the tag promises
    // stored tables, and a file that lacks even one byte of them fails.
    const struct {
        size_t size;
        bool loads;
    } cases[] = {
        {0, false},
        {767, false},
        {768, false},
        {header - 1, false},
        {header, true},
        {header + 3, true},
        {header + 4, false},
        {tagged.size() - 1, false},
        {tagged.size(), true},
    };
    Bytes other = color_pal_sample_palette();
    // Inverting each component, such as 0 to 63, makes a palette that is easy to tell from the one
    // in the tested file.
    for (uint8_t& component : other) component = static_cast<uint8_t>(63 - component);
    Bytes reference = color_pal_file(other);
    for (const auto& c : cases) {
        // Loaded again for each case, since a case that succeeds replaces the tables.
        ASSERT_TRUE(load(reference));
        // A copy is needed: the pointer leads to the module's own table, which a failing load
        // might have overwritten.
        Bytes before(color_intensity_table(), color_intensity_table() + 65536);
        Bytes truncated(tagged.begin(), tagged.begin() + static_cast<ptrdiff_t>(c.size));
        EXPECT_EQ(color_read_table_bytes(truncated.data(), truncated.size()), c.loads) << c.size;
        if (!c.loads) {
            EXPECT_EQ(0, std::memcmp(color_loaded_palette(), other.data(), 768)) << c.size;
            EXPECT_EQ(0, std::memcmp(color_intensity_table(), before.data(), 65536)) << c.size;
        }
    }
    EXPECT_FALSE(color_read_table_bytes(nullptr, 0));
}

// Files served from memory through the module's file procedures.
std::map<std::string, Bytes> g_files;
// An open file and its read position. It points into g_files without owning the bytes, so the map
// entry must stay until the file is closed.
struct OpenFile {
    const Bytes* bytes;
    size_t at;
};

// The handle is the address of a new OpenFile, which memory_close deletes. An unknown path or any
// other open mode gives -1.
intptr_t memory_open(const char* path, int32_t flags) {
    auto found = g_files.find(path);
    if (found == g_files.end() || flags != kColorOpenBinaryRead) return -1;
    return reinterpret_cast<intptr_t>(new OpenFile{&found->second, 0});
}
int32_t memory_read(intptr_t handle, void* buffer, int32_t count) {
    auto* file = reinterpret_cast<OpenFile*>(handle);
    // Limits the read to what is left, so a short file shows up as a short count: at offset 768 of
    // 1000 bytes, at most 232 are returned.
    size_t n = std::min(static_cast<size_t>(count), file->bytes->size() - file->at);
    std::memcpy(buffer, file->bytes->data() + file->at, n);
    file->at += n;
    return static_cast<int32_t>(n);
}
int32_t memory_close(intptr_t handle) {
    delete reinterpret_cast<OpenFile*>(handle);
    return 0;
}

// Runs the module against a started host, so tests can compare what it stores with what the
// display received.
class ColorDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host_start());
        platform_set_app_active(true);
        ASSERT_EQ(video_start(320, 200, 8), 0);
        color_set_io_procs(memory_open, memory_read, memory_close);
        g_files.clear();
        g_files["color.pal"] = sample_file();
        // At gamma 1.0 the ramp changes nothing, which is what lets the tests expect plain shifted
        // components.
        color_apply_gamma(1.0);
    }
    void TearDown() override {
        // The colour module goes first, while video and host are still up. The rest puts back
        // state that would otherwise reach later tests.
        color_exit();
        palette_set_sound_hooks({});
        host_clock_set_manual(false);
        video_release();
        host_shutdown();
        platform_set_app_active(false);
    }
    // Reads what the display really got: eight-bit components after the gamma ramp, whereas
    // color_get_palette gives six-bit ones from before it.
    static Bytes host_palette() {
        Bytes rgb(768);
        host_display_get_palette(rgb.data());
        return rgb;
    }
    // Widens six bits to eight as the display path does, without filling the low bits: 63 becomes
    // 252, not 255.
    static Bytes shifted(const uint8_t* six) {
        Bytes out(six, six + 768);
        for (uint8_t& component : out) component = static_cast<uint8_t>(component << 2);
        return out;
    }
};

TEST_F(ColorDisplay, InitLoadsColorPalOnceThroughTheFileProcedures) {
    ASSERT_TRUE(color_init());
    EXPECT_EQ(host_palette(), shifted(color_pal_sample_palette().data()));
    // With no files left, a second color_init can succeed only by not reading. The direct read
    // after it fails, which proves the file is gone.
    g_files.clear();
    EXPECT_TRUE(color_init()) << "later calls return at once";
    EXPECT_FALSE(color_read_table_file("color.pal"));
    // 1000 bytes cover the 768 of the palette but not the inverse table after it, so the load
    // fails part of the way through.
    g_files["short.pal"] = Bytes(1000, 1);
    DebugCapture capture;
    EXPECT_FALSE(color_read_table_file("short.pal"));
    EXPECT_TRUE(capture.contains("short.pal"));
    // Neither failed read has touched the palette on the display.
    EXPECT_EQ(host_palette(), shifted(color_pal_sample_palette().data()));
}

TEST_F(ColorDisplay, SetPaletteWholeAndByRangeThroughTheGammaRamp) {
    ASSERT_TRUE(color_read_table_file("color.pal"));
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
    color_set_palette(palette.data());
    EXPECT_EQ(host_palette(), shifted(palette.data()));
    EXPECT_EQ(0, std::memcmp(color_get_palette(), palette.data(), 768));

    const uint8_t colours[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Both ends belong to the range: 10 to 12 is three colours, nine bytes, starting at byte 30.
    color_set_palette_range(colours, 10, 12);
    std::memcpy(&palette[30], colours, 9);
    EXPECT_EQ(host_palette(), shifted(palette.data()));
    // Ranges outside the palette change nothing.
    color_set_palette_range(colours, 255, 257);
    color_set_palette_range(colours, -1, 1);
    color_set_palette_range(colours, 5, 4);
    // A bad range is refused whole. Index 255 in the first call and indices 0 and 1 in the second
    // lie inside the palette, yet keep their colours.
    EXPECT_EQ(0, std::memcmp(color_get_palette(), palette.data(), 768));

    color_apply_gamma(2.0);
    Bytes host = host_palette();
    for (int i = 0; i < 768; ++i) {
        int component = palette[i];
        // Gamma 2.0 squares the component and stops at 63: 7 gives 49, sent as 196, while 8 would
        // give 64 and is sent as 252.
        int sent = component >= 8 ? 63 : component * component;
        ASSERT_EQ(host[i], sent << 2) << i;
    }
    EXPECT_EQ(0, std::memcmp(color_get_palette(), palette.data(), 768)) << "before the ramp";
    // The display palette is worked out again from the stored components, so going back to 1.0
    // loses nothing, even for those that had been cut to 63.
    color_apply_gamma(1.0);
    EXPECT_EQ(host_palette(), shifted(palette.data()));
}

std::vector<Bytes> g_seen;
// The idle procedure takes no arguments and returns nothing, so each palette seen during a fade is
// collected in g_seen.
void record_palette() {
    Bytes seen(768);
    host_display_get_palette(seen.data());
    g_seen.push_back(seen);
}

TEST_F(ColorDisplay, FadesStepTowardsTheTargetAndEndOnIt) {
    g_seen.clear();
    color_set_fade_idle_proc(record_palette);
    color_fade_palette(palette_black(), palette_white(), 256);
    // The idle procedure runs at steps 0 and 128: 0 − (0 − 63) × 128 / 256 = 31.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0][0], 0);
    EXPECT_EQ(g_seen[1][0], 31 << 2);
    EXPECT_EQ(host_palette(), shifted(palette_white()));

    g_seen.clear();
    color_fade_palette(palette_white(), palette_black(), 0);
    EXPECT_TRUE(g_seen.empty()) << "0 steps: the target at once";
    EXPECT_EQ(host_palette(), shifted(palette_black()));
    // The target is the module's current palette, black since the fade before, so a negative step
    // count must leave the display black.
    color_fade_palette(palette_black(), color_get_palette(), -5);
    EXPECT_EQ(host_palette(), shifted(palette_black()));
}

TEST_F(ColorDisplay, BlendTablesAreCountedAndRebuiltOnLoad) {
    ASSERT_TRUE(color_read_table_file("color.pal"));
    const int32_t c = cube(2, 2, 2);
    uint8_t* rows = color_blend_table_acquire(c);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(color_blend_table_references(c), 2) << "the cache keeps one of its own";
    // Row 0 keeps the background j and row 7 is the colour alone; the rows between mix the two.
    // Rows 8 and 13 ignore j and take brighter or darker levels of the colour from the intensity
    // table.
    for (int j = 0; j < 256; ++j) {
        ASSERT_EQ(rows[j], j);
        ASSERT_EQ(rows[7 * 256 + j], c) << "row 7 is the colour itself";
        ASSERT_EQ(rows[8 * 256 + j], color_intensity_table()[c * 256 + 127]);
        ASSERT_EQ(rows[13 * 256 + j], color_intensity_table()[c * 256 + 219]);
    }
    // Black mixed 1 : 6 towards (12, 12, 12): (0 × 6 + 12) / 7 = 1 → black.
    // White mixed 4 : 3: (31 × 3 + 12 × 4) / 7 = 20, the grey ramp's 225.
    EXPECT_EQ(rows[1 * 256 + 0], 0);
    EXPECT_EQ(rows[4 * 256 + cube(5, 5, 5)], 225);

    Bytes other = color_pal_sample_palette();
    // Turns the very colour the table was built for into black.
    for (int i = 0; i < 3; ++i) other[c * 3 + i] = 0;
    g_files["other.pal"] = color_pal_file(other);
    ASSERT_TRUE(color_read_table_file("other.pal"));
    // The pointer from before the load still holds: the table is rebuilt in place, and row 7
    // changes from c to 0.
    EXPECT_EQ(rows[7 * 256 + 100], 0) << "rebuilt for the new palette";
    ASSERT_TRUE(color_read_table_file("color.pal"));

    color_blend_table_release(c);
    EXPECT_EQ(color_blend_table_references(c), 1);
    // Drops the cache's own reference, the last one left after the test has released its own.
    color_blend_tables_release_all();
    EXPECT_EQ(color_blend_table_references(c), 0);
    color_blend_table_release(c);
    EXPECT_EQ(color_blend_table_acquire(-1), nullptr);
    EXPECT_EQ(color_blend_table_acquire(256), nullptr);
}

TEST_F(ColorDisplay, ReadsThroughTheDataFileLayerUntilOtherProceduresAreSet) {
    // Null procedures bring back the reads through the data files, so the map in memory plays no
    // part here.
    color_set_io_procs(nullptr, nullptr, nullptr);
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_step("10-color-pal", folder.path()));
    ASSERT_EQ(db_init((folder.path() / "data").c_str(), nullptr, nullptr, 0), 0);
    // Closes the data files at the end of the test, even when an assertion leaves it early.
    ScopeExit end_db(db_exit);
    EXPECT_TRUE(color_read_table_file("COLOR.PAL"));
    EXPECT_EQ(0, std::memcmp(color_loaded_palette(), color_pal_sample_palette().data(), 768));
    EXPECT_FALSE(color_read_table_file("art\\intrface\\missing.pal"));
}

// The counters are global because only lambdas without captures convert to plain function
// pointers.
int g_allocations = 0;
int g_frees = 0;

TEST_F(ColorDisplay, BlendTablesUseTheMemoryProceduresTheyCameFrom) {
    ASSERT_TRUE(color_read_table_file("color.pal"));
    // Reset after the palette is loaded, so that only the blend table's own allocation is counted.
    g_allocations = g_frees = 0;
    color_set_mem_procs(
        [](int32_t size) {
            ++g_allocations;
            return std::malloc(size_t(size));
        },
        [](void* p, int32_t size) { return std::realloc(p, size_t(size)); },
        [](void* p) {
            ++g_frees;
            std::free(p);
        });
    ASSERT_NE(color_blend_table_acquire(9), nullptr);
    EXPECT_EQ(g_allocations, 1);
    // Changed while the table is still held: memory from the counting allocator must go back to
    // it, not to the one now set.
    color_set_mem_procs(internal_malloc, mem_realloc, mem_free);
    color_blend_table_release(9);
    // The first release gives up the test's reference, the second the cache's, and only then is
    // the table freed.
    color_blend_table_release(9);
    EXPECT_EQ(g_frees, 1) << "freed by the allocator it came from";
    color_set_mem_procs(nullptr, nullptr, nullptr);
}

TEST_F(ColorDisplay, GreyTableFromTheLoadedPalette) {
    ASSERT_TRUE(color_read_table_file("color.pal"));
    grayscale_build_table(0, 255);
    // (6, 0, 0): (6 + 0) × 240 / 510 = 2 → grey (2, 2, 2), the ramp's first entry.
    EXPECT_EQ(grayscale_entry(cube(1, 0, 0)), 216);
    // White: 62 × 240 / 510 = 29 → nearest the cube's white.
    EXPECT_EQ(grayscale_entry(255), cube(5, 5, 5));
    EXPECT_EQ(grayscale_entry(0), 0);

    uint8_t before = grayscale_entry(cube(1, 0, 0));
    // In this palette every colour is the same, so a table built from it could not keep the varied
    // entries from before.
    g_files["other.pal"] = color_pal_file(Bytes(768, 20));
    ASSERT_TRUE(color_read_table_file("other.pal"));
    // The three calls cover an end above 255, a start below 0 and an end before the start.
    grayscale_build_table(0, 300);
    grayscale_build_table(-1, 10);
    grayscale_build_table(10, 9);
    EXPECT_EQ(grayscale_entry(cube(1, 0, 0)), before) << "bad ranges build nothing";
    ASSERT_TRUE(color_read_table_file("color.pal"));

    // Two rows of two pixels, four bytes apart. Bytes 2 and 3 lie between the rows and must stay,
    // so the 99 survives, while byte 4 starts the second row. Nothing is needed after the last
    // row, so six bytes are enough.
    uint8_t area[6] = {cube(1, 0, 0), 255, 0, 99, cube(1, 0, 0), 255};
    grayscale_apply_rect(area, 2, 2, 4);
    EXPECT_EQ(area[0], 216);
    EXPECT_EQ(area[1], cube(5, 5, 5));
    EXPECT_EQ(area[3], 99);
    EXPECT_EQ(area[4], 216);
}

}  // namespace
