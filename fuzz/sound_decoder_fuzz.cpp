/*
 * Drains the sound decoder over arbitrary bytes held in memory, with Source keeping the position
 * that read_source moves forward on each callback.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound/sound_decoder.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int read_source(void* user, void* buffer, unsigned int length) {
    auto* s = static_cast<Source*>(user);
    // pos stays within size, so the subtraction cannot wrap, and at the end n is 0.
    size_t n = length < s->size - s->pos ? length : s->size - s->pos;
    if (n > 0) std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return int(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Source source{data, size, 0};
    int channels = 0, rate = 0, count = 0;
    SoundDecoder* d = soundDecoderOpen(read_source, &source, &channels, &rate, &count);
    if (d == nullptr) return 0;
    // Read to the end in pieces of changing size (bounded); never more than
    // the stream's samples.
    std::vector<uint8_t> buffer(4099);
    int64_t total = 0;
    for (int round = 0; round < 8192; ++round) {
        // Gives 1, 614, 1227 and so on, at most 4099, which is the buffer's size.
        int want = 1 + (round * 613) % 4099;
        int n = soundDecoderRead(d, buffer.data(), want);
        if (n < 0 || n > want || (n & 1) != 0) __builtin_trap();
        total += n;
        // A sample takes two bytes: a count of 10 allows 20 bytes in all.
        if (total > 2 * int64_t(count)) __builtin_trap();
        if (n == 0) break;
    }
    soundDecoderClose(d);
    return 0;
}
