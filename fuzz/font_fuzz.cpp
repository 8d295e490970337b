// Loads arbitrary bytes as a bitmap and as an anti-aliased font and draws
// with every flag into a guard-padded destination of the font's line height
// (one row more for the shadow).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/font_aaf.h"
#include "platform/text/font_manager.h"
#include "writers/font_writer.h"

namespace {

// A destination taller than this is never made for a line of text.
constexpr int kMaxLineHeight = 512;

std::string every_byte() {
    std::string text;
    for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
    return text;
}

void exercise_current_font() {
    static const std::string texts[] = {"Hello, World!", " a b ", every_byte()};
    const int flag_sets[] = {0, kFontShadow | kFontUnderline,
                             kFontMonospaced | kFontShadow | kFontUnderline};
    for (const std::string& text : texts) {
        (void)font_string_width(text.c_str());
        (void)font_mono_width(text.c_str());
        (void)font_buffer_size(text.c_str());
        (void)font_char_width(text[0]);
        (void)font_max_width();
        (void)font_spacing();
        const int height = font_line_height();
        if (height < 0 || height > kMaxLineHeight) continue;
        for (int limit : {0, 7, 64, 300}) {
            for (int flags : flag_sets) {
                // A shadowed text has one row more than the line.
                GuardedCanvas canvas(limit, height + ((flags & kFontShadow) ? 1 : 0), 40, 8);
                font_draw(canvas.origin(), text.c_str(), limit, canvas.pitch(), 200 | flags);
                if (!canvas.guards_intact()) __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    font_managers_clear();
    ScopedTestFontColors colors;
    int bitmap = -1;
    int anti_aliased = -1;
    {
        ScopedFontFiles served({{"font0.fon", bytes}, {"font0.aaf", bytes}});
        bitmap = fon_init();
        anti_aliased = font_aaf_init();
    }
    if (bitmap == 0) {
        font_select(0);
        exercise_current_font();
    }
    if (anti_aliased == 0 && font_add_manager(&font_aaf_manager) == 0) {
        font_select(100);
        exercise_current_font();
    }
    font_aaf_exit();
    fon_exit();
    font_managers_clear();
    return 0;
}
