/*
 * Encodes audio streams bit by bit and holds a plain model of the synthesis to check decoders
 * against. A stream is one header followed by blocks, and each block codes its columns one after
 * another with a code chosen per column. The random stream generator writes such blocks and runs
 * the same indices through the model, which yields the bytes together with the samples expected
 * from them. The model carries state from block to block, so one instance must see the blocks in
 * stream order.
 */
#include "writers/audio_stream_writer.h"

#include <algorithm>
#include <cstdlib>

// Bits go in lowest first and fill each byte from bit 0 up: put(5, 3) on an empty writer sets bits
// 0 and 2 of the first byte. Unused high bits of the last byte stay 0.
void AudioBitWriter::put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= uint8_t(1u << (bit_count_ % 8));
        ++bit_count_;
    }
}

std::vector<uint8_t> AudioBitWriter::bytes() const {
    return bytes_;
}

void audio_write_header(AudioBitWriter& w, const AudioStreamHeader& h) {
    w.put(h.signature, 24);
    w.put(h.version, 8);
    w.put(h.sample_count & 0xFFFF, 16);
    w.put(h.sample_count >> 16, 16);
    w.put(h.channels, 16);
    w.put(h.rate, 16);
    w.put(h.levels, 4);
    w.put(h.rows, 12);
}

// The product wraps to a signed 16-bit value: 200 * 300 = 60000 gives -5536. Multiplying unsigned
// keeps an overflow well defined.
int32_t audio_amplitude(int index, int step) {
    return static_cast<int16_t>(static_cast<uint32_t>(index) * static_cast<uint32_t>(step));
}

namespace {

int index_of(const int* table, int size, int value) {
    for (int i = 0; i < size; ++i) {
        if (table[i] == value) return i;
    }
    return -1;
}

// A value's position in its table is the number written, so the order is part of the format; zero
// is absent because it has its own bit pattern.
constexpr int kTwo2[4] = {-2, -1, 1, 2};
constexpr int kTwo3[4] = {-3, -2, 2, 3};
constexpr int kThree4[8] = {-4, -3, -2, -1, 1, 2, 3, 4};

// Codes with "two zeros" take a following zero row along with one bit.
bool zero_pair(const std::vector<int>& v, size_t r) {
    return v[r] == 0 && (r + 1 == v.size() || v[r + 1] == 0);
}

// Packs each group of rows into one number, first row as the lowest digit. With base 3 and offset
// 1, the rows 1, 0, -1 become digits 2, 1, 0 and the number 2 + 3 + 0 = 5. A short last group is
// filled with zeros.
bool write_packed(AudioBitWriter& w, const std::vector<int>& v, int per, int base, int offset,
                  int bits) {
    for (size_t r = 0; r < v.size(); r += per) {
        int k = 0, scale = 1;
        for (int i = 0; i < per; ++i) {
            int value = r + i < v.size() ? v[r + i] : 0;
            int digit = value + offset;
            if (digit < 0 || digit >= base) return false;
            k += digit * scale;
            scale *= base;
        }
        w.put(uint32_t(k), bits);
    }
    return true;
}

// Returns false when an index can't be expressed in the column's code; the bits put before that
// point stay in the writer, so the stream is then of no use.
bool write_column(AudioBitWriter& w, const AudioColumn& c) {
    const auto& v = c.indices;
    w.put(uint32_t(c.code), 5);
    if (c.code >= 3 && c.code <= 16) {
        int bias = 1 << (c.code - 1);
        for (int x : v) {
            if (x < -bias || x >= bias) return false;
            w.put(uint32_t(x + bias), c.code);
        }
        return true;
    }
    switch (c.code) {
        case 0:
            return std::all_of(v.begin(), v.end(), [](int x) { return x == 0; });
        case 19:
            return write_packed(w, v, 3, 3, 1, 5);
        case 22:
            return write_packed(w, v, 3, 5, 2, 7);
        case 29:
            return write_packed(w, v, 2, 11, 5, 7);
        default:
            break;
    }
    bool pairs = c.code == 17 || c.code == 20 || c.code == 23 || c.code == 26;
    // These codes get their 5 bits and no rows, yet count as written, so that a stream can carry
    // them on purpose.
    if (c.code == 1 || c.code == 2 || c.code == 25 || c.code >= 28) return true;  // failing codes
    for (size_t r = 0; r < v.size(); ++r) {
        int x = v[r];
        if (pairs) {
            // In the pair codes, 0 stands for two zero rows, 10 for a single zero and 11 opens a
            // nonzero value. With code 17 the rows 0, 0, 1 become 0 and then 111. A zero in the
            // last row also takes the short form.
            if (zero_pair(v, r)) {
                w.put_bit(false);
                ++r;
                continue;
            }
            w.put_bit(true);
            if (x == 0) {
                w.put_bit(false);
                continue;
            }
            if (c.code != 23) w.put_bit(true);
        } else if (x == 0) {
            w.put_bit(false);
            continue;
        } else {
            w.put_bit(true);
        }
        int i = -1;
        switch (c.code) {
            case 17:
            case 18:
                if (x != 1 && x != -1) return false;
                w.put_bit(x == 1);
                break;
            case 20:
            case 21:
                if ((i = index_of(kTwo2, 4, x)) < 0) return false;
                w.put(uint32_t(i), 2);
                break;
            case 23:
            case 24:
                if (c.code == 23) w.put_bit(true);  // b1 = 1
                if (x == 1 || x == -1) {
                    w.put_bit(false);
                    w.put_bit(x == 1);
                } else {
                    if ((i = index_of(kTwo3, 4, x)) < 0) return false;
                    w.put_bit(true);
                    w.put(uint32_t(i), 2);
                }
                break;
            case 26:
            case 27:
                if ((i = index_of(kThree4, 8, x)) < 0) return false;
                w.put(uint32_t(i), 3);
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

// The number of columns isn't stored, so the block must hold exactly 1 << levels of them, all with
// the header's row count.
bool audio_write_block(AudioBitWriter& w, const AudioBlock& block) {
    w.put(uint32_t(block.power), 4);
    w.put(uint32_t(block.step), 16);
    for (const AudioColumn& c : block.columns) {
        if (!write_column(w, c)) return false;
    }
    return true;
}

AudioReferenceSynthesis::AudioReferenceSynthesis(int levels, int rows)
    : levels_(levels), rows_(rows), columns_(1 << levels) {
    // Two carried values per column of each pass: with 3 levels the passes are 4, 2 and 1 columns
    // wide, which makes 2 * 7 = 14.
    wrap_.assign(levels > 0 ? size_t(2 * (columns_ - 1)) : 0, 0);
}

// Sub-rows 2i and 2i+1 of a pass are paired column by column:
//   y0 = x0 + 2*w1 + w0,  y1 = 2*x0 - w1 - x1,  then (w0, w1) = (x0, x1).
void AudioReferenceSynthesis::pass(std::vector<int32_t>& v, size_t base, int len, int count,
                                   size_t wrap_index, bool narrow) {
    for (int j = 0; j < len; ++j) {
        int64_t w0 = wrap_[wrap_index + 2 * j];
        int64_t w1 = wrap_[wrap_index + 2 * j + 1];
        for (int i = 0; i < count; i += 2) {
            int64_t x0 = v[base + size_t(i) * len + j];
            int64_t x1 = v[base + size_t(i + 1) * len + j];
            v[base + size_t(i) * len + j] = int32_t(uint32_t(uint64_t(x0 + 2 * w1 + w0)));
            v[base + size_t(i + 1) * len + j] = int32_t(uint32_t(uint64_t(2 * x0 - w1 - x1)));
            // The carry takes the inputs, not the results just stored. Starting from zero carries,
            // inputs 5, 2 give 5, 8, and the next pair 1, 0 gives 1 + 4 + 5 = 10 and 2 - 2 - 0 =
            // 0.
            w0 = x0;
            w1 = x1;
        }
        // Narrowing happens only here, between calls, not between the pairs inside one. Inputs
        // from audio_amplitude already fit 16 bits and pass unchanged.
        wrap_[wrap_index + 2 * j] = narrow ? int16_t(w0) : int32_t(w0);
        wrap_[wrap_index + 2 * j + 1] = narrow ? int16_t(w1) : int32_t(w1);
    }
}

void AudioReferenceSynthesis::transform(std::vector<int32_t>& v) {
    if (levels_ == 0) return;
    int per = 2048 / columns_;
    // The group size decides how often the first pass narrows its carries; 8 columns give 2048 / 8
    // - 2 = 254 rows per group.
    int group_rows = per < 3 ? 1 : per - 2;
    for (int row = 0; row < rows_; row += group_rows) {
        int m = std::min(group_rows, rows_ - row);
        size_t base = size_t(row) * columns_;
        int len = columns_ / 2;
        pass(v, base, len, 2 * m, 0, true);
        for (int k = 0; k < 2 * m; ++k) {
            int32_t& x = v[base + size_t(k) * len];
            // Adds one to the first column of every half row, after the first pass and before the
            // narrower ones, which spread it further.
            x = int32_t(uint32_t(x) + 1u);
        }
        // The first pass used the first 2 * (columns_ / 2) carries. With 8 columns the later
        // passes start at 8 and 12.
        size_t wrap_index = size_t(columns_);
        int count = 2 * m;
        for (len /= 2; len >= 1; len /= 2) {
            count *= 2;
            pass(v, base, len, count, wrap_index, false);
            wrap_index += size_t(2 * len);
        }
    }
}

// Stores the samples without synthesis: zero levels means one column, and code 16 holds every
// 16-bit value, so writing a block can't fail. rows must be above 0, or the loop never advances,
// and must fit the header's 12 bits.
std::vector<uint8_t> audio_encode_pcm(const std::vector<int16_t>& samples, int channels, int rate,
                                      int rows) {
    AudioBitWriter w;
    AudioStreamHeader h;
    h.sample_count = uint32_t(samples.size());
    h.channels = uint32_t(channels);
    h.rate = uint32_t(rate);
    h.levels = 0;
    h.rows = uint32_t(rows);
    audio_write_header(w, h);
    for (size_t start = 0; start < samples.size(); start += size_t(rows)) {
        AudioBlock block;
        block.columns.resize(1);
        block.columns[0].code = 16;
        for (int r = 0; r < rows; ++r) {
            size_t i = start + size_t(r);
            // Fills up the last block; the header's sample count tells where the real samples end.
            block.columns[0].indices.push_back(i < samples.size() ? samples[i] : 0);
        }
        audio_write_block(w, block);
    }
    return w.bytes();
}

namespace {

// A random column whose indices fit the code and the block's power.
AudioColumn random_column(std::mt19937& rng, int rows, int power) {
    static constexpr int kCodes[] = {0, 3, 4, 5, 7, 9, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 29};
    AudioColumn c;
    for (;;) {
        c.code = kCodes[rng() % std::size(kCodes)];
        int low = 0, high = 0;
        if (c.code >= 3 && c.code <= 16) {
            high = (1 << (c.code - 1)) - 1;
            low = -(1 << (c.code - 1));
        } else if (c.code == 17 || c.code == 18 || c.code == 19) {
            low = -1, high = 1;
        } else if (c.code == 20 || c.code == 21 || c.code == 22) {
            low = -2, high = 2;
        } else if (c.code == 23 || c.code == 24) {
            low = -3, high = 3;
        } else if (c.code == 26 || c.code == 27) {
            low = -4, high = 4;
        } else if (c.code == 29) {
            low = -5, high = 5;
        }
        // Draws again when the code's range exceeds the power's: code 5 spans -16 to 15 and needs
        // power 4 or more. Code 0 always fits, so the loop can end.
        if (high > (1 << power) - 1 || low < -(1 << power)) continue;
        c.indices.clear();
        for (int r = 0; r < rows; ++r) {
            int x = low + int(rng() % uint32_t(high - low + 1));
            if (rng() % 3 == 0) x = 0;  // runs of zeros exercise the pair codes
            c.indices.push_back(x);
        }
        return c;
    }
}

}  // namespace

AudioRandomStream audio_random_stream(std::mt19937& rng, int levels, int rows, int sample_count,
                                      int channels) {
    AudioRandomStream out;
    AudioBitWriter w;
    AudioStreamHeader h;
    h.sample_count = uint32_t(sample_count);
    h.channels = uint32_t(channels);
    h.levels = uint32_t(levels);
    h.rows = uint32_t(rows);
    audio_write_header(w, h);
    int columns = 1 << levels;
    // Kept outside the loop because its carries must survive from one block to the next.
    AudioReferenceSynthesis ref(levels, rows);
    int left = sample_count;
    while (left > 0) {
        AudioBlock block;
        block.power = 3 + int(rng() % 5);
        block.step = 1 + int(rng() % 300);
        for (int c = 0; c < columns; ++c)
            block.columns.push_back(random_column(rng, rows, block.power));
        audio_write_block(w, block);
        std::vector<int32_t> values(size_t(rows) * columns);
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) {
                // Columns are coded one by one, but the synthesis expects the values row by row.
                values[size_t(r) * columns + c] =
                    audio_amplitude(block.columns[c].indices[r], block.step);
            }
        }
        ref.transform(values);
        // The last block is coded and transformed whole, and only its surplus is dropped: with 32
        // values per block, 50 samples take 18 from the second.
        int take = std::min(left, rows * columns);
        for (int i = 0; i < take; ++i) out.samples.push_back(ref.output(values[i], levels));
        left -= take;
    }
    out.bytes = w.bytes();
    return out;
}
