#include "platform/sound/sound_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

struct SoundDecoder {
    SoundDecoderReadProc read;
    void* user;
    uint8_t* input;
    int input_size;
    int input_pos;
    int input_left;
    bool input_ended;  // the byte source delivered nothing: the rest reads as zero bits
    uint32_t bits;
    int bit_count;
    int levels;
    int columns;
    int rows;
    int block_size;
    int16_t* wrap16;  // first pass: one 16-bit pair per column
    int32_t* wrap32;  // further passes: N/4 pairs, N/8 pairs, ..., 1 pair
    int32_t* block;
    int rows_per_group;
    int group_advance;
    int channels;
    int rate;
    int samples_left;
    const int32_t* out;
    int out_left;
    // The amplitude table, kept as the steps that wrote it: entry i holds
    // i x S (16 bits) of the latest block whose range -2^P .. 2^P - 1 held i,
    // or 0 when no block's range did. A block's range covers the ranges of
    // every earlier block with a power not above its own, so only the blocks
    // whose power is above every later block's still show anywhere: at most
    // 16, powers falling, the current block last. A block costs no more than
    // its own values, however large its power.
    struct AmplitudeWrite {
        int power;
        uint32_t step;
    };
    AmplitudeWrite amplitude_writes[16];
    int amplitude_write_count;
};

namespace {

constexpr int kInputSize = 512;
constexpr uint32_t kSignature = 0x032897;
constexpr int kHeaderBytes = 14;

// Packing tables: the digits of k in base 3 (three values in 5 bits), base 5
// (three in 7 bits) and base 11 (two in 7 bits). Codes beyond the range give 0s.
struct PackTables {
    std::array<std::array<uint8_t, 3>, 32> three5{};
    std::array<std::array<uint8_t, 3>, 128> three7{};
    std::array<std::array<uint8_t, 2>, 128> two7{};
};

constexpr PackTables make_pack_tables() {
    PackTables t;
    for (int k = 0; k < 27; ++k) t.three5[k] = {uint8_t(k % 3), uint8_t(k / 3 % 3), uint8_t(k / 9)};
    for (int k = 0; k < 125; ++k) {
        t.three7[k] = {uint8_t(k % 5), uint8_t(k / 5 % 5), uint8_t(k / 25)};
    }
    for (int k = 0; k < 121; ++k) t.two7[k] = {uint8_t(k % 11), uint8_t(k / 11)};
    return t;
}

constexpr PackTables kPack = make_pack_tables();

// Maps of the small fixed-width selectors used by several unpackers.
constexpr int kTwoBit2[4] = {-2, -1, 1, 2};
constexpr int kTwoBit3[4] = {-3, -2, 2, 3};
constexpr int kThreeBit4[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

void refill_input(SoundDecoder* d) {
    int n = d->read(d->user, d->input, static_cast<unsigned int>(d->input_size));
    if (n <= 0) {
        // Past the end of the input every bit reads as zero, so a block cut
        // short by the end still decodes.
        std::memset(d->input, 0, static_cast<size_t>(d->input_size));
        n = d->input_size;
        d->input_ended = true;
    }
    d->input_pos = 0;
    d->input_left = std::min(n, d->input_size);
}

// Takes k bits (k <= 24), least significant first. This and the column
// writer's bits and amp are always inlined into the unpackers' loops (the
// optimiser at link time may leave them calls otherwise).
__attribute__((always_inline)) inline uint32_t get_bits(SoundDecoder* d, int k) {
    while (d->bit_count < k) {
        if (d->input_left == 0) refill_input(d);
        --d->input_left;
        d->bits |= uint32_t(d->input[d->input_pos++]) << d->bit_count;
        d->bit_count += 8;
    }
    uint32_t value = d->bits & ((1u << k) - 1);
    d->bits >>= k;
    d->bit_count -= k;
    return value;
}

inline int32_t wrap_add(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a + b);
}

void free_decoder(SoundDecoder* d) {
    if (d == nullptr) return;
    std::free(d->input);
    std::free(d->wrap16);
    std::free(d->wrap32);
    std::free(d->block);
    std::free(d);
}

// A block with power P and step S rewrites entries -2^P .. 2^P - 1.
void set_amplitudes(SoundDecoder* d, int power, uint32_t step) {
    int& count = d->amplitude_write_count;
    while (count > 0 && d->amplitude_writes[count - 1].power <= power) --count;
    d->amplitude_writes[count++] = SoundDecoder::AmplitudeWrite{power, step};
}

bool amplitude_in_range(int index, int power) {
    return index >= -(1 << power) && index < (1 << power);
}

// Entry `index` of the table: i x S of the latest write whose range holds it.
int32_t amplitude(const SoundDecoder* d, int index) {
    for (int k = d->amplitude_write_count - 1; k >= 0; --k) {
        const SoundDecoder::AmplitudeWrite& write = d->amplitude_writes[k];
        if (amplitude_in_range(index, write.power)) {
            return static_cast<int16_t>(uint32_t(index) * write.step);
        }
    }
    return 0;
}

// Writes one column; each unpacker stores rows r .. R-1 of column c.
class ColumnWriter {
  public:
    ColumnWriter(SoundDecoder* d, int column)
        : d_(d),
          cell_(d->block + column),
          stride_(d->columns),
          rows_left_(d->rows) {}
    bool done() const { return rows_left_ <= 0; }
    void put(int32_t value) {
        if (rows_left_ <= 0) return;  // values past the last row are dropped
        *cell_ = value;
        cell_ += stride_;
        --rows_left_;
    }
    __attribute__((always_inline)) void amp(int index) { put(amplitude(d_, index)); }
    void two_zeros() {
        put(0);
        put(0);
    }
    __attribute__((always_inline)) uint32_t bits(int k) { return get_bits(d_, k); }

  private:
    SoundDecoder* d_;
    int32_t* cell_;
    int stride_;
    int rows_left_;
};

void unpack_plain(ColumnWriter& w, const SoundDecoder* d, int code) {
    int bias = 1 << (code - 1);
    const SoundDecoder::AmplitudeWrite& current = d->amplitude_writes[d->amplitude_write_count - 1];
    if (code - 1 > current.power) {
        while (!w.done()) w.amp(int(w.bits(code)) - bias);
        return;
    }
    // Every value of the code lies in the current block's own range.
    while (!w.done()) w.put(static_cast<int16_t>(uint32_t(int(w.bits(code)) - bias) * current.step));
}

bool unpack_column(SoundDecoder* d, int column, int code) {
    ColumnWriter w(d, column);
    if (code >= 3 && code <= 16) {
        unpack_plain(w, d, code);
        return true;
    }
    switch (code) {
        case 0:
            while (!w.done()) w.put(0);
            return true;
        case 17:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.two_zeros();
                else if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(w.bits(1) ? 1 : -1);
            }
            return true;
        case 18:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(w.bits(1) ? 1 : -1);
            }
            return true;
        case 19:
            while (!w.done()) {
                const auto& digits = kPack.three5[w.bits(5)];
                for (uint8_t digit : digits) w.amp(digit - 1);
            }
            return true;
        case 20:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.two_zeros();
                else if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(kTwoBit2[w.bits(2)]);
            }
            return true;
        case 21:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(kTwoBit2[w.bits(2)]);
            }
            return true;
        case 22:
            while (!w.done()) {
                const auto& digits = kPack.three7[w.bits(7)];
                for (uint8_t digit : digits) w.amp(digit - 2);
            }
            return true;
        case 23:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.two_zeros();
                else if (w.bits(1) == 0)
                    w.put(0);
                else if (w.bits(1) == 0)
                    w.amp(w.bits(1) ? 1 : -1);
                else
                    w.amp(kTwoBit3[w.bits(2)]);
            }
            return true;
        case 24:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.put(0);
                else if (w.bits(1) == 0)
                    w.amp(w.bits(1) ? 1 : -1);
                else
                    w.amp(kTwoBit3[w.bits(2)]);
            }
            return true;
        case 26:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.two_zeros();
                else if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(kThreeBit4[w.bits(3)]);
            }
            return true;
        case 27:
            while (!w.done()) {
                if (w.bits(1) == 0)
                    w.put(0);
                else
                    w.amp(kThreeBit4[w.bits(3)]);
            }
            return true;
        case 29:
            while (!w.done()) {
                const auto& digits = kPack.two7[w.bits(7)];
                for (uint8_t digit : digits) w.amp(digit - 5);
            }
            return true;
        default:  // 1, 2, 25, 28, 30, 31
            return false;
    }
}

// Whether a block can start: some input is left. A block cut short by the end
// of the input is the last, so a header that claims more samples than the
// input holds does not decode them out of nothing.
bool input_left_for_block(SoundDecoder* d) {
    if (d->input_ended) return false;
    if (d->bit_count > 0 || d->input_left > 0) return true;
    refill_input(d);
    return !d->input_ended;
}

bool unpack_block(SoundDecoder* d) {
    int power = int(get_bits(d, 4));
    uint32_t step = get_bits(d, 16);
    set_amplitudes(d, power, step);
    for (int c = 0; c < d->columns; ++c) {
        if (!unpack_column(d, c, int(get_bits(d, 5)))) return false;
    }
    return true;
}

// One pass of the pair rule over `count` sub-rows of `len` values, one wrap
// pair per column.
template <typename WrapT>
void pair_pass(int32_t* g, int len, int count, WrapT* wrap) {
    for (int j = 0; j < len; ++j) {
        int32_t w0 = wrap[2 * j];
        int32_t w1 = wrap[2 * j + 1];
        int32_t* p = g + j;
        for (int i = 0; i + 1 < count; i += 2) {
            int32_t x0 = p[i * len];
            int32_t x1 = p[(i + 1) * len];
            p[i * len] = wrap_add(uint32_t(x0), 2u * uint32_t(w1) + uint32_t(w0));
            p[(i + 1) * len] = wrap_add(2u * uint32_t(x0), 0u - uint32_t(w1) - uint32_t(x1));
            w0 = x0;
            w1 = x1;
        }
        wrap[2 * j] = static_cast<WrapT>(w0);
        wrap[2 * j + 1] = static_cast<WrapT>(w1);
    }
}

void transform_group(SoundDecoder* d, int32_t* g, int m) {
    int half = d->columns / 2;
    int count = 2 * m;
    pair_pass(g, half, count, d->wrap16);
    for (int k = 0; k < count; ++k) g[k * half] = wrap_add(uint32_t(g[k * half]), 1u);
    int32_t* wrap = d->wrap32;
    for (int len = half / 2; len >= 1; len /= 2) {
        count *= 2;
        pair_pass(g, len, count, wrap);
        wrap += 2 * len;
    }
}

void transform_block(SoundDecoder* d) {
    if (d->levels == 0) return;
    int32_t* g = d->block;
    for (int left = d->rows; left > 0;) {
        int m = std::min(d->rows_per_group, left);
        transform_group(d, g, m);
        g += m * d->columns;
        left -= m;
    }
}

bool allocate_buffers(SoundDecoder* d) {
    if (d->levels > 0) {
        d->wrap16 = static_cast<int16_t*>(std::calloc(size_t(d->columns), sizeof(int16_t)));
        if (d->wrap16 == nullptr) return false;
        if (d->columns > 2) {
            d->wrap32 = static_cast<int32_t*>(std::calloc(size_t(d->columns - 2), sizeof(int32_t)));
            if (d->wrap32 == nullptr) return false;
        }
    }
    d->block = static_cast<int32_t*>(std::calloc(size_t(d->block_size), sizeof(int32_t)));
    // Every decoder has its own amplitudes, so streams decoded side by side
    // never see each other's.
    return d->block != nullptr;
}

bool read_header(SoundDecoder* d) {
    if (get_bits(d, 24) != kSignature || get_bits(d, 8) != 1) return false;
    uint32_t low = get_bits(d, 16);
    uint32_t count = low | (get_bits(d, 16) << 16);
    d->channels = int(get_bits(d, 16));
    d->rate = int(get_bits(d, 16));
    d->levels = int(get_bits(d, 4));
    d->rows = int(get_bits(d, 12));
    d->columns = 1 << d->levels;
    // A block without rows would never deliver a sample; a block or stream of
    // hundreds of megabytes is not a sound.
    if (d->rows == 0 || count > uint32_t(kSoundDecoderMaxSamples)) return false;
    if (int64_t(d->columns) * d->rows > kSoundDecoderMaxBlockValues) return false;
    d->samples_left = int(count);
    d->block_size = d->columns * d->rows;
    int per = 2048 / d->columns;
    d->rows_per_group = per < 3 ? 1 : per - 2;
    d->group_advance = d->columns * d->rows_per_group;
    return true;
}

}  // namespace

SoundDecoder* soundDecoderOpen(SoundDecoderReadProc read, void* user, int* channels, int* rate,
                               int* sample_count) {
    if (channels) *channels = 0;
    if (rate) *rate = 0;
    if (sample_count) *sample_count = 0;
    if (read == nullptr) return nullptr;
    auto* d = static_cast<SoundDecoder*>(std::calloc(1, sizeof(SoundDecoder)));
    if (d == nullptr) return nullptr;
    d->read = read;
    d->user = user;
    d->input_size = kInputSize;
    d->input = static_cast<uint8_t*>(std::malloc(kInputSize));
    if (d->input == nullptr || !read_header(d) || !allocate_buffers(d)) {
        free_decoder(d);
        return nullptr;
    }
    if (channels) *channels = d->channels;
    if (rate) *rate = d->rate;
    if (sample_count) *sample_count = d->samples_left;
    return d;
}

int soundDecoderRead(SoundDecoder* d, void* buffer, int length) {
    if (d == nullptr || buffer == nullptr || length <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int written = 0;
    while (length - written >= 2) {
        if (d->out_left == 0) {
            if (d->samples_left == 0) break;
            if (!input_left_for_block(d)) {
                d->samples_left = 0;
                break;
            }
            if (!unpack_block(d)) break;
            transform_block(d);
            int take = std::min(d->block_size, d->samples_left);
            d->out = d->block;
            d->out_left = take;
            d->samples_left -= take;
        }
        int n = std::min(d->out_left, (length - written) / 2);
        for (int i = 0; i < n; ++i) {
            int32_t v = d->out[i] >> d->levels;
            out[written] = uint8_t(v);
            out[written + 1] = uint8_t(v >> 8);
            written += 2;
        }
        d->out += n;
        d->out_left -= n;
    }
    return written;
}

int soundDecoderLimitInput(SoundDecoder* d, int64_t input_bytes) {
    if (d == nullptr) return 0;
    // Every block takes at least its power, step and column codes; a block
    // that starts before the end of the input is the last one that can.
    const int64_t bits = std::max<int64_t>(input_bytes - kHeaderBytes, 0) * 8;
    const int64_t least = 20 + 5 * int64_t(d->columns);
    const int64_t blocks = (bits + least - 1) / least;
    const int64_t most = blocks * d->block_size;
    if (d->samples_left > most) d->samples_left = int(most);
    return d->samples_left;
}

void soundDecoderClose(SoundDecoder* decoder) {
    free_decoder(decoder);
}
