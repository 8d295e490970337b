#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/host_audio.h"
#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "platform/movie/movie_lib.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t position;
};

bool read_input(void* file, void* buffer, int32_t length) {
    auto* in = static_cast<Input*>(file);
    if (length < 0 || in->position + static_cast<size_t>(length) > in->size) return false;
    if (length > 0) std::memcpy(buffer, in->data + in->position, static_cast<size_t>(length));
    in->position += static_cast<size_t>(length);
    return true;
}

void show(const uint8_t* surface, int32_t w, int32_t h, int32_t rx, int32_t ry, int32_t rw,
          int32_t rh, int32_t, int32_t) {
    // Touch the region the decoder claims to have drawn.
    volatile uint8_t sink = 0;
    for (int32_t y = ry; y < ry + rh; ++y) {
        for (int32_t x = rx; x < rx + rw; ++x) sink = sink + surface[y * w + x];
    }
    (void)h;
}

// The movie's sound goes to the host mixer on its manual clock: every step
// mixes a few frames, so queued audio, its buffer and the sync all run.
bool open_audio() {
    host_audio_set_manual(true);
    HostAudioFormat format{};
    return host_audio_open(22050, &format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool audio = open_audio();
    host_clock_set_manual(true);
    mveSetMemoryProcs(internal_malloc, mem_free);
    mveSetReadProc(read_input);
    mveSetDirectDraw(true);
    mveSetDirectSound(audio);
    mveSetShowProc(show);
    Input input{data, size, 0};
    std::vector<int16_t> mixed(2 * 256);
    if (mveOpen(&input, -1, -1, 0) == 0) {
        for (int i = 0; i < 10000 && mveStep() == 0; ++i) {
            if (audio) host_audio_mix(mixed.data(), 256);
            host_clock_advance(1);
        }
    }
    mveClose();
    return 0;
}
