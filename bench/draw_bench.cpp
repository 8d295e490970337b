/*
 * Times draw_blit and draw_blit_trans against plain memcpy, for a full 640 × 480 screen and for an
 * 80 × 80 sprite, then the palette conversion and the presenting of a frame. The copy cases share
 * copy_into_screen, which builds source and screen once outside the timed loop and runs the case's
 * lambda inside it, so their byte rates compare directly. The conversion case works on plain
 * memory without starting a host, while the present case starts the host and shuts it down itself.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/video/draw.h"
#include "platform/host/host_display.h"
#include "platform/host/host_process.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kSprite = 80;

// A picture with about a third transparent pixels in short runs.
std::vector<uint8_t> picture(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Five zeros, then ten opaque pixels: i = 0 to 4 give 0, i = 5 gives 6, i = 14 gives 15, i
        // = 15 gives 0 again. The 1 + keeps opaque values in 1 to 251, so none turns transparent
        // by accident.
        pixels[i] = (i / 5) % 3 == 0 ? 0 : static_cast<uint8_t>(1 + i % 251);
    }
    return pixels;
}

// Copies a width × height picture into a 640 × 480 screen at (x, y) once per
// iteration; copy(source, screen position) does the work.
template <typename Copy>
void copy_into_screen(benchmark::State& state, int width, int height, int x, int y, Copy copy) {
    std::vector<uint8_t> source = picture(width, height);
    std::vector<uint8_t> screen(kScreenWidth * kScreenHeight);
    // For the sprite at (200, 100) this is offset 100 * 640 + 200 = 64200. Nothing clips, so the
    // picture must fit the screen from (x, y).
    uint8_t* at = screen.data() + y * kScreenWidth + x;
    for (auto _ : state) {
        copy(source.data(), at);
        // Together with the clobber this makes the written pixels count as used, so the compiler
        // can't drop the copy.
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    // Transparent pixels count too: a sprite is 6400 bytes per iteration in every case.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

void BM_MemcpyScreen(benchmark::State& state) {
    copy_into_screen(state, kScreenWidth, kScreenHeight, 0, 0, [](const uint8_t* in, uint8_t* out) {
        std::memcpy(out, in, kScreenWidth * kScreenHeight);
    });
}
BENCHMARK(BM_MemcpyScreen);

void BM_DrawBlitScreen(benchmark::State& state) {
    copy_into_screen(state, kScreenWidth, kScreenHeight, 0, 0, [](const uint8_t* in, uint8_t* out) {
        draw_blit(in, kScreenWidth, kScreenHeight, kScreenWidth, out, kScreenWidth);
    });
}
BENCHMARK(BM_DrawBlitScreen);

void BM_DrawBlitTransScreen(benchmark::State& state) {
    copy_into_screen(state, kScreenWidth, kScreenHeight, 0, 0, [](const uint8_t* in, uint8_t* out) {
        draw_blit_trans(in, kScreenWidth, kScreenHeight, kScreenWidth, out, kScreenWidth);
    });
}
BENCHMARK(BM_DrawBlitTransScreen);

// The sprite's bytes as one block.
void BM_MemcpySprite(benchmark::State& state) {
    copy_into_screen(state, kSprite, kSprite, 200, 100, [](const uint8_t* in, uint8_t* out) {
        // Writes 6400 consecutive bytes that run on across screen rows, not a square; it shows the
        // cost without any row stepping.
        std::memcpy(out, in, kSprite * kSprite);
    });
}
BENCHMARK(BM_MemcpySprite);

// The same bytes copied row by row into the screen (what a sprite blit has to do).
void BM_MemcpySpriteRows(benchmark::State& state) {
    copy_into_screen(state, kSprite, kSprite, 200, 100, [](const uint8_t* in, uint8_t* out) {
        for (int y = 0; y < kSprite; ++y) {
            std::memcpy(out + y * kScreenWidth, in + y * kSprite, kSprite);
        }
    });
}
BENCHMARK(BM_MemcpySpriteRows);

void BM_DrawBlitSprite(benchmark::State& state) {
    copy_into_screen(state, kSprite, kSprite, 200, 100, [](const uint8_t* in, uint8_t* out) {
        draw_blit(in, kSprite, kSprite, kSprite, out, kScreenWidth);
    });
}
BENCHMARK(BM_DrawBlitSprite);

void BM_DrawBlitTransSprite(benchmark::State& state) {
    copy_into_screen(state, kSprite, kSprite, 200, 100, [](const uint8_t* in, uint8_t* out) {
        draw_blit_trans(in, kSprite, kSprite, kSprite, out, kScreenWidth);
    });
}
BENCHMARK(BM_DrawBlitTransSprite);

void BM_HostPaletteConvert(benchmark::State& state) {
    std::vector<uint8_t> source = picture(kScreenWidth, kScreenHeight);
    std::vector<uint32_t> frame(source.size());
    uint32_t palette[256];
    // The product can carry past 24 bits (i = 255 gives 0x010100FD), but the OR keeps the top byte
    // at 0xFF.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010203u;
    for (auto _ : state) {
        host_display_convert(source.data(), kScreenWidth, kScreenWidth, kScreenHeight, palette,
                             frame.data(), kScreenWidth * 4);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostPaletteConvert);

// Conversion, upload and present of a changed 640 × 480 frame (dummy video driver).
void BM_HostPresentFrame(benchmark::State& state) {
    // Must come before host_start to affect the driver choice; the final 0 leaves a value already
    // in the environment alone.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!host_start() || !host_display_set_mode(kScreenWidth, kScreenHeight)) {
        state.SkipWithError("no host display");
        return;
    }
    for (auto _ : state) {
        int32_t pitch = 0;
        uint8_t* screen = host_display_lock(&pitch);
        // Flips one pixel so that each frame differs from the last. Offset 0 is the first pixel
        // whatever the pitch.
        screen[0] ^= 1;
        host_display_unlock();
        host_display_present();
    }
    host_shutdown();
}
BENCHMARK(BM_HostPresentFrame);

}  // namespace
