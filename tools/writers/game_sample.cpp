// Sample data of the game shell: the global variables file, the splash
// picture, the palettes of the death and help screens and one self-running
// demo file.
#include <string>
#include <vector>

#include "writers/color_pal_writer.h"
#include "writers/dat_writer.h"
#include "writers/font_writer.h"
#include "writers/game_sample.h"

namespace {

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A palette tinted toward one colour (six-bit components).
std::vector<uint8_t> tinted_palette(int red, int green, int blue) {
    std::vector<uint8_t> palette = color_pal_sample_palette();
    for (size_t i = 0; i < palette.size(); i += 3) {
        palette[i] = static_cast<uint8_t>((palette[i] + red) / 2);
        palette[i + 1] = static_cast<uint8_t>((palette[i + 1] + green) / 2);
        palette[i + 2] = static_cast<uint8_t>((palette[i + 2] + blue) / 2);
    }
    return palette;
}

}  // namespace

std::string game_sample_global_vars() {
    std::string text =
        "// Global variables of the Vantrel II sample game.\r\n"
        "// Each line after the marker gives one variable; its index is its place.\r\n"
        "\r\n"
        "GAME_GLOBAL_VARS:\r\n"
        "GVAR_PLAYER_REPUTATION    :=0;     // (0) how the valley sees the player\r\n"
        "GVAR_CELLAR_DOOR_OPEN     :=1;     // (1)\r\n"
        "\r\n"
        "// the river quest\r\n"
        "GVAR_RIVER_QUEST          :=   -7;  // (2) a value after blanks\r\n"
        "GVAR_NO_VALUE_GIVEN;                // (3) no '=': the value is 0\r\n"
        "GVAR_LANTERN_COUNT        :=12;    // (4)\r\n";
    // The engine reads a few globals itself: the game-over flag, the water
    // days the story movies count down and the story's stage.
    for (int n = 5; n < kGameSampleGlobalVarCount; ++n) {
        if (n == 7) {
            text += "GVAR_GAME_OVER            :=0;     // (7)\r\n";
        } else if (n == 45) {
            text += "GVAR_LETTER_QUEST         :=0;     // (45) the pedlar's errand\r\n";
        } else if (n == 47) {
            text += "GVAR_WATER_DAYS           :=150;   // (47)\r\n";
        } else if (n == 494) {
            text += "GVAR_STORY_STAGE          :=0;     // (494)\r\n";
        } else {
            text += "GVAR_SAMPLE_" + std::to_string(n) + " :=" + std::to_string(n * 10) + ";\r\n";
        }
    }
    return text;
}

std::vector<unsigned char> game_sample_splash() {
    std::vector<unsigned char> file;
    const std::string header = "RIX3";
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), {0x80, 0x02, 0xE0, 0x01, 0xAF, 0x00});  // 640 x 480, unused
    // The palette: a ramp of blues with a warm band for the title.
    for (int i = 0; i < 256; ++i) {
        if (i < 192) {
            file.push_back(static_cast<unsigned char>(i / 12));
            file.push_back(static_cast<unsigned char>(i / 8));
            file.push_back(static_cast<unsigned char>(16 + i / 5));
        } else {
            file.push_back(63);
            file.push_back(static_cast<unsigned char>(40 + (i - 192) / 4));
            file.push_back(10);
        }
    }
    std::vector<unsigned char> pixels(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            pixels[static_cast<size_t>(y) * 640 + x] = static_cast<unsigned char>(y * 191 / 479);
        }
    }
    // The title in our pixel font, four times its size.
    const PixelFont font = sample_pixel_font();
    const std::string title = "VANTREL II";
    constexpr int kScale = 4;
    int width = 0;
    for (unsigned char c : title) width += (font.glyphs[c].width + 1) * kScale;
    int x = (640 - width) / 2;
    const int top = 200;
    for (unsigned char c : title) {
        const PixelGlyph& glyph = font.glyphs[c];
        for (int gy = 0; gy < kPixelFontHeight * kScale; ++gy) {
            for (int gx = 0; gx < glyph.width * kScale; ++gx) {
                if (glyph.ink(gx / kScale, gy / kScale)) {
                    pixels[static_cast<size_t>(top + gy) * 640 + x + gx] =
                        static_cast<unsigned char>(200 + gy);
                }
            }
        }
        x += (glyph.width + 1) * kScale;
    }
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\cellar7.gam", true,
                     [] { return bytes_of(game_sample_global_vars()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\splash\\splash0.rix", true, game_sample_splash);
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\intrface\\death.pal", true, [] {
    const std::vector<uint8_t> file = color_pal_file(tinted_palette(40, 0, 0));
    return std::vector<unsigned char>(file.begin(), file.end());
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "art\\intrface\\helpscrn.pal", true, [] {
    const std::vector<uint8_t> file = color_pal_file(tinted_palette(0, 30, 20));
    return std::vector<unsigned char>(file.begin(), file.end());
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "selfrun\\valley.sdf", false,
                     [] { return bytes_of("Vantrel II self-running demo: not played.\r\n"); });

// The list of compiled scripts and the script messages are written with the
// game's scripts (writers/script_sample.h).
