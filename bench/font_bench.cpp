// Drawing a 60-character line of text in the sample bitmap font (font 0) and
// the sample interface font (font 101) through the sample palette's blend
// tables, against filling the same line area.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/video/color.h"
#include "platform/text/font_aaf.h"
#include "platform/text/font_manager.h"
#include "writers/color_pal_writer.h"
#include "writers/font_writer.h"

namespace {

constexpr int kGlyphs = 60;
const std::string kLine = "The quick brown fox jumps over the lazy dog. 0123456789 ABCD";
// sizeof counts the closing NUL, hence the - 1. Editing the text without kGlyphs would skew the
// per-glyph times, so it fails to compile.
static_assert(sizeof("The quick brown fox jumps over the lazy dog. 0123456789 ABCD") - 1 ==
              kGlyphs);

// The setup is all in the constructor, so a static instance runs it once, outside the timed loop.
struct Fonts {
    Fonts() {
        const std::vector<uint8_t> table = color_pal_file(color_pal_sample_palette());
        color_read_table_bytes(table.data(), table.size());
        font_managers_clear();
        // Lives until the constructor ends, so both font inits must run within this scope.
        ScopedFontFiles served(sample_font_files());
        fon_init();
        font_aaf_init();
        font_add_manager(&font_aaf_manager);
    }
};

void per_glyph(benchmark::State& state) {
    // The rate is glyphs times iterations over elapsed time, and kInvert turns it into time per
    // glyph: a 600 ns line reports 10 ns.
    state.counters["per_glyph"] = benchmark::Counter(
        kGlyphs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void draw_line(benchmark::State& state, int font, int flags) {
    // Shared by the three drawing cases and built by whichever runs first.
    static Fonts fonts;
    // Selected before measuring, since the width and line height below depend on the current font.
    font_select(font);
    const int width = font_string_width(kLine.c_str());
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * font_line_height(), 40);
    for (auto _ : state) {
        // The buffer is exactly as wide as the text, so width is passed twice. It isn't refilled
        // between iterations, so later draws land on earlier ones.
        font_draw(buffer.data(), kLine.c_str(), width, width, 200 | flags);
        benchmark::ClobberMemory();
    }
    per_glyph(state);
}

void BM_BitmapFontLine(benchmark::State& state) {
    draw_line(state, 0, 0);
}
BENCHMARK(BM_BitmapFontLine);

void BM_AntiAliasedFontLine(benchmark::State& state) {
    draw_line(state, 101, 0);
}
BENCHMARK(BM_AntiAliasedFontLine);

void BM_AntiAliasedFontLineShadowUnderline(benchmark::State& state) {
    draw_line(state, 101, kFontShadow | kFontUnderline);
}
BENCHMARK(BM_AntiAliasedFontLineShadowUnderline);

// Baseline: filling the anti-aliased line's whole area once, row by row.
void BM_BaselineFillLineArea(benchmark::State& state) {
    // A separate instance from draw_line's, so the setup can run twice in a process; clearing the
    // managers first makes that a fresh start.
    static Fonts fonts;
    font_select(101);
    const int width = font_string_width(kLine.c_str());
    const int height = font_line_height();
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * height, 40);
    for (auto _ : state) {
        for (int y = 0; y < height; ++y) std::memset(buffer.data() + y * width, 200, width);
        benchmark::ClobberMemory();
    }
    // Divides the fill by the same 60 glyphs, so it compares directly with the drawing cases.
    per_glyph(state);
}
BENCHMARK(BM_BaselineFillLineArea);

}  // namespace
