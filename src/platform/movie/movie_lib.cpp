/*
 * Decodes a movie stream made of chunks, each a run of opcodes. mveOpen checks the header and
 * loads the first chunk; mveStep then runs opcodes until one shows a frame, ends the stream or
 * fails. Opcodes build up pictures, palette and queued sound in g_movie, the sync opcode paces
 * them by the host clock and the sound cursor, and the show opcode hands the picture to a
 * callback. The settings in g_procs outlive a movie and must be in place before mveOpen. mveClose
 * gives back the buffers and can be called after a failed open too.
 */
#include "platform/movie/movie_lib.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/host/host_audio.h"
#include "platform/host/host_clock.h"
#include "platform/movie/movie_video.h"
#include "platform/files/byte_order.h"

namespace {

constexpr char kSignature[20] = "Brisquell MVE File\x1A";  // the terminating NUL is byte 20
// 20 signature bytes, three 16-bit words and the 4-byte header of the first chunk.
constexpr int kHeaderBytes = 30;
// One slot stays free to tell a full ring from an empty one, so at most 59 blocks are tracked.
constexpr int kRingSize = 60;
// Frames larger than this are refused; no movie comes near it.
constexpr int32_t kMaxFrameWidth = 2048;
// With both limits a surface takes at most 2048 * 2048 * 2 bytes, which is 8 MiB.
constexpr int32_t kMaxFrameHeight = 2048;
// A frame period longer than a second is not a movie's; it is capped so that a
// damaged timer opcode cannot stall the player.
constexpr int64_t kMaxPeriodUs = 1000000;
// Longest wait for the sound buffer to play out queued data.
constexpr int64_t kMaxAudioWaitUs = 2000000;

// The values are the type bytes found in the stream. Numbers missing here reach the default case
// of run_opcode and are skipped.
enum Opcode : uint8_t {
    kEndOfStream = 0,
    kEndOfChunk = 1,
    kCreateTimer = 2,
    kInitAudio = 3,
    kSync = 4,
    kInitVideo = 5,
    kShowFrame = 7,
    kAudioData = 8,
    kAudioSilence = 9,
    kGradientPalette = 11,
    kSetPalette = 12,
    kDoNotDraw = 14,
    kDecodingMap = 15,
    kVideoData = 17,
};

// Builds the steps that mveDecodeAudio adds to the running sample. Entries 0 to 43 equal their
// index, 44 to 127 come from kHigh, and the upper half mirrors the lower with the sign turned.
// Steps too large for 16 bits are stored wrapped: -29973 adds the same as 35563 modulo 65536.
constexpr std::array<int16_t, 256> make_step_table() {
    constexpr int16_t kHigh[84] = {
        47,    51,    56,    61,    66,     72,     79,     86,     94,     102,    112,   122,
        133,   145,   158,   173,   189,    206,    225,    245,    267,    292,    318,   348,
        379,   414,   452,   493,   538,    587,    640,    699,    763,    832,    908,   991,
        1081,  1180,  1288,  1405,  1534,   1673,   1826,   1993,   2175,   2373,   2590,  2826,
        3084,  3365,  3672,  4008,  4373,   4772,   5208,   5683,   6202,   6767,   7385,  8059,
        8794,  9597,  10472, 11428, 12471,  13609,  14851,  16206,  17685,  19298,  21060, 22981,
        25078, 27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1};
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 44; ++i) table[i] = static_cast<int16_t>(i);
    for (int i = 44; i < 128; ++i) table[i] = kHigh[i - 44];
    table[128] = 1;
    for (int i = 129; i < 256; ++i) table[i] = static_cast<int16_t>(-table[256 - i]);
    // The mirror rule would give -19 for 237 and -18 for 238; these two entries are the other way
    // round, and decoding depends on it.
    table[237] = -18;
    table[238] = -19;
    return table;
}

constexpr std::array<int16_t, 256> kStepTable = make_step_table();

struct Procs {
    MveAllocProc alloc = nullptr;
    MveFreeProc free = nullptr;
    MveReadProc read = nullptr;
    MvePaletteProc palette = nullptr;
    MveShowProc show = nullptr;
    bool sound = false;
    bool surfaces = false;
    int32_t screen_width = 640;
    int32_t screen_height = 480;
    bool blackout = true;
    int32_t volume = 0;
    int32_t scale = 4;
};

struct Movie {
    bool open = false;
    void* file = nullptr;
    // Read buffer: the current chunk's body followed by the next chunk's header.
    uint8_t* buffer = nullptr;
    int32_t capacity = 0;
    int32_t chunk_length = 0;
    int32_t position = 0;  // next opcode within the chunk
    // Kept apart from the buffer, since reading the next chunk overwrites or replaces that buffer.
    uint8_t next_header[4] = {};
    // Points into the chunk buffer, so it is valid only until the next chunk is read.
    const uint8_t* map = nullptr;
    int32_t map_length = 0;
    bool do_not_draw = false;

    // Timer, in microseconds of the host clock.
    bool timer_running = false;
    int64_t period = 0;
    int64_t deadline = 0;

    // Sound.
    HostSoundBuffer* sound = nullptr;
    uint32_t sound_size = 0;
    // Byte offset in the sound buffer where the next block goes; it wraps at sound_size.
    uint32_t write_position = 0;
    uint16_t stream_mask = 1;
    bool stereo = false;
    bool bits16 = false;
    bool compressed = false;
    uint32_t last_audio_length = 0;
    // Start offsets of the queued blocks. queue_audio adds at ring_write, and sync uses up one
    // entry at ring_read.
    uint32_t ring[kRingSize] = {};
    int ring_write = 0;
    int ring_read = 0;

    int32_t frames_shown = 0;
    int32_t frames_dropped = 0;
    // Set by sync and used by show_frame to drop a frame; just_dropped keeps the sync after a drop
    // from setting it again.
    bool late = false;
    bool just_dropped = false;

    // Video.
    std::vector<uint8_t> current;
    std::vector<uint8_t> previous;
    int32_t frame_width = 0;
    int32_t frame_height = 0;
    bool true_colour = false;
    int32_t region_x = 0, region_y = 0, region_width = 0, region_height = 0;

    // 256 entries of red, green and blue, each 0 to 63.
    uint8_t palette[768] = {};
    int32_t x = 0, y = 0;
};

Procs g_procs;
Movie g_movie;
const uint8_t kBlackPalette[768] = {};

// ---------------------------------------------------------------- clock

uint32_t g_last_ticks = 0;
int64_t g_clock_us = 0;
bool g_clock_started = false;

// A monotonic microsecond clock over the 32-bit millisecond tick.
int64_t now_us() {
    uint32_t ticks = host_ticks();
    if (!g_clock_started) {
        g_clock_started = true;
        g_last_ticks = ticks;
    }
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
    // ms, so 32000 is added. The first call adds 0.
    g_clock_us += static_cast<int64_t>(static_cast<uint32_t>(ticks - g_last_ticks)) * 1000;
    g_last_ticks = ticks;
    return g_clock_us;
}

void wait_until(int64_t when) {
    while (now_us() < when) host_delay(1);
}

void timer_wait() {
    if (!g_movie.timer_running) return;
    wait_until(g_movie.deadline);
    // Moves on from the old deadline, not from the present time, so small delays don't add up over
    // the movie.
    g_movie.deadline += g_movie.period;
}

// ---------------------------------------------------------------- chunks

bool read_chunk(int32_t length) {
    Movie& m = g_movie;
    // The buffer only grows, and growing drops its contents without copying, so pointers into it
    // must not be kept across this call.
    if (length > m.capacity) {
        if (m.buffer != nullptr && g_procs.free != nullptr) g_procs.free(m.buffer);
        m.buffer = nullptr;
        m.capacity = 0;
        if (g_procs.alloc == nullptr) return false;
        m.buffer = static_cast<uint8_t*>(g_procs.alloc(length + 100));
        if (m.buffer == nullptr) return false;
        // The 100 spare bytes save a new allocation when a later chunk is only slightly longer.
        m.capacity = length + 100;
    }
    if (g_procs.read == nullptr) return false;
    return g_procs.read(m.file, m.buffer, length);
}

// Reads the chunk announced by next_header, with the header of the one after.
bool next_chunk() {
    Movie& m = g_movie;
    int32_t length = load_le16(m.next_header);
    // The next chunk's header is read in the same call, so the last chunk also needs 4 bytes after
    // it or the read fails.
    if (!read_chunk(length + 4)) return false;
    m.chunk_length = length;
    m.position = 0;
    std::memcpy(m.next_header, m.buffer + length, 4);
    // The map pointed into the old contents, and a do-not-draw mark holds only for the chunk that
    // carries it.
    m.map = nullptr;
    m.map_length = 0;
    m.do_not_draw = false;
    return true;
}

// ---------------------------------------------------------------- sound

void release_sound() {
    Movie& m = g_movie;
    if (m.sound == nullptr) return;
    host_sound_buffer_stop(m.sound);
    host_sound_buffer_release(m.sound);
    m.sound = nullptr;
    m.sound_size = 0;
}

// Whether pos lies in the queued part from play up to write (wrapping).
bool in_queued_part(uint32_t pos, uint32_t play, uint32_t write) {
    // With play 900 and write 100 in a buffer of 1000, offsets 950 and 50 are queued and 500 is
    // not. Equal cursors mean that nothing is queued.
    if (play <= write) return pos >= play && pos < write;
    return pos >= play || pos < write;
}

bool sound_cursors(uint32_t* play, uint32_t* write, bool* playing) {
    uint32_t status = 0;
    if (host_sound_buffer_get_status(g_movie.sound, &status) != kHostAudioOk) return false;
    if (host_sound_buffer_get_position(g_movie.sound, play, write) != kHostAudioOk) return false;
    *playing = (status & kHostBufferPlaying) != 0;
    return true;
}

void init_audio(const uint8_t* data, int32_t length, uint8_t version) {
    Movie& m = g_movie;
    if (!g_procs.sound) return;
    release_sound();
    uint16_t flags = load_le16(data + 2);
    m.stereo = (flags & 1) != 0;
    m.bits16 = (flags & 2) != 0;
    m.compressed = version >= 1 && (flags & 4) != 0;
    m.ring_read = 0;
    m.ring_write = 0;
    uint32_t rate = load_le16(data + 4);
    // Version 1 and up can carry a 32-bit size, taken only if the opcode is long enough; otherwise
    // the 16-bit field is used.
    uint32_t minimum = version >= 1 && length >= 10 ? load_le32(data + 6) : load_le16(data + 6);
    // One and a half times the stated minimum, rounded down to a multiple of 4: 1001 gives 1501,
    // then 1500. The 64-bit sum can't overflow for a 32-bit minimum.
    uint64_t bytes = (static_cast<uint64_t>(minimum) + minimum / 2) & ~uint64_t{3};
    int frame_bytes = (m.stereo ? 2 : 1) * (m.bits16 ? 2 : 1);
    bytes -= bytes % frame_bytes;
    if (bytes == 0 || bytes > (64u << 20) || rate == 0) {
        debug_printf("mveOpen: audio buffer of %llu bytes at %u Hz refused\n",
                     static_cast<unsigned long long>(bytes), rate);
        // The movie goes on silently: with no buffer, queue_audio and sync_audio return early.
        return;
    }
    HostAudioFormat format{m.stereo ? 2 : 1, m.bits16 ? 16 : 8, static_cast<int>(rate)};
    m.sound = host_sound_buffer_create(format, static_cast<uint32_t>(bytes));
    if (m.sound == nullptr) return;
    host_sound_buffer_set_volume(m.sound, g_procs.volume);
    host_sound_buffer_set_pan(m.sound, 0);
    // The size is taken back from the host, because all offsets are computed modulo the real
    // buffer size.
    m.sound_size = host_sound_buffer_bytes(m.sound);
    m.write_position = 0;
}

void queue_audio(const uint8_t* data, int32_t length, bool silence) {
    Movie& m = g_movie;
    // Each block carries a mask of the tracks it belongs to; blocks for tracks other than the one
    // chosen in mveOpen are passed over.
    if (m.sound == nullptr || (load_le16(data + 2) & m.stream_mask) == 0) return;
    uint32_t bytes = load_le16(data + 4);
    // Finds the slot just before ring_read: with ring_read 0 the ring is full at ring_write 59,
    // with ring_read 5 at 4.
    int read_mark = m.ring_read == 0 ? kRingSize : m.ring_read;
    if (m.ring_write == read_mark - 1) return;  // ring full: drop
    // A block longer than the whole buffer would overwrite its own start.
    if (bytes == 0 || bytes > m.sound_size) return;
    uint32_t play = 0, write = 0;
    if (host_sound_buffer_get_position(m.sound, &play, &write) != kHostAudioOk) return;
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A block that crosses the end of the buffer comes back as two regions, which mveDecodeAudio
    // fills as one run.
    if (host_sound_buffer_lock(m.sound, m.write_position, bytes, &r1, &n1, &r2, &n2) !=
        kHostAudioOk) {
        return;
    }
    mveDecodeAudio(silence ? nullptr : data + 6, silence ? 0 : length - 6, m.stereo, m.bits16,
                   m.compressed, static_cast<uint8_t*>(r1), n1, static_cast<uint8_t*>(r2), n2);
    uint32_t old_position = m.write_position;
    m.write_position = (m.write_position + n1 + n2) % m.sound_size;
    host_sound_buffer_unlock(m.sound, r1, n1, r2, n2);
    m.last_audio_length = bytes;
    // The ring keeps where the block starts, and only after the block was really written, so a
    // dropped block leaves no entry.
    m.ring[m.ring_write] = old_position;
    m.ring_write = (m.ring_write + 1) % kRingSize;
}

void restart_timer() {
    Movie& m = g_movie;
    m.timer_running = true;
    // Leaves a period and a quarter from now, so time spent waiting for sound isn't counted as
    // lateness at the next sync.
    m.deadline = now_us() + m.period + m.period / 4;
}

// Ties the picture to the sound: it waits while the play cursor is too far behind the current
// block, starts a stopped buffer at that block, or stops playback that no longer fits it.
void sync_audio() {
    Movie& m = g_movie;
    uint32_t size = m.sound_size;
    uint32_t play = 0, write = 0;
    bool playing = false;
    if (m.sound == nullptr || size == 0 || !sound_cursors(&play, &write, &playing)) return;
    // One block length before the current block, wrapped. With size 1000, position 200 and length
    // 300 it is 900. Adding size first keeps the unsigned subtraction from going below zero.
    uint32_t target = (m.ring[m.ring_read] + size - m.last_audio_length % size) % size;
    bool waited = false;
    int64_t give_up = now_us() + kMaxAudioWaitUs;
    while (playing && in_queued_part(target, play, m.write_position)) {
        waited = true;
        // Ends the wait if the play cursor doesn't get there, so a stuck sound device can't hang
        // the player.
        if (now_us() >= give_up) break;
        host_delay(1);
        if (!sound_cursors(&play, &write, &playing)) return;
    }
    if (waited) restart_timer();

    uint32_t position = m.ring[m.ring_read];
    // Playback starts here and not in queue_audio, so the first sound begins together with its
    // frame.
    if (!playing) {
        if (in_queued_part(position, play, m.write_position)) {
            host_sound_buffer_set_position(m.sound, position);
            host_sound_buffer_play(m.sound, true);
        }
    } else {
        uint32_t end = (position + m.last_audio_length) % size;
        int64_t queued = static_cast<int64_t>(m.write_position) - play;
        if (queued < 0) queued += size;
        // How far behind the play cursor a block's end may lie and still fit: at most half the
        // buffer, and never so far that the range would wrap round past the write position.
        int64_t limit = std::min<int64_t>(size / 2, size - queued - 1);
        if (limit < 0) limit = 0;
        uint32_t from = static_cast<uint32_t>((play + size - limit % size) % size);
        // With size 1000, play 100 and write 400, the limit is 500 and from is 600. An end at 700
        // is accepted, an end at 500 stops the sound. An end equal to the write position is the
        // newest block and is fine.
        if (!in_queued_part(end, from, m.write_position) && end != m.write_position) {
            host_sound_buffer_stop(m.sound);
        }
    }
}

void sync() {
    Movie& m = g_movie;
    int64_t lateness = 0;
    if (m.timer_running) {
        // Waits a quarter period beyond the deadline. With a period of 66732 that is 16683
        // microseconds, and more than 33366 beyond that counts as late.
        int64_t due = m.deadline + m.period / 4;
        wait_until(due);
        lateness = now_us() - due;
        m.deadline += m.period;
    }
    // After a dropped frame the next one can't be marked late, so a slow machine still shows at
    // least every other frame.
    m.late = lateness > m.period / 2 && !m.just_dropped;
    m.just_dropped = false;
    sync_audio();
    // Comes after sync_audio, which still needs the entry at ring_read. An empty ring stays where
    // it is.
    if (m.ring_read != m.ring_write) m.ring_read = (m.ring_read + 1) % kRingSize;
}

// ---------------------------------------------------------------- video and palette

bool init_video(const uint8_t* data, int32_t length, uint8_t version) {
    Movie& m = g_movie;
    // Sizes are in blocks of 8 pixels: 80 by 60 with a count of 1 makes a frame of 640 by 480.
    int32_t width = load_le16(data);
    int32_t height = load_le16(data + 2);
    int32_t count = version >= 1 && length >= 6 ? load_le16(data + 4) : 1;
    if (count < 1) count = 1;
    m.true_colour = version >= 2 && length >= 8 && load_le16(data + 6) != 0;
    int64_t frame_width = int64_t{width} * 8;
    int64_t frame_height = int64_t{height} * count * 8;
    // The old surfaces go before the size check, so after a refusal show_frame and video_data find
    // no picture to work on.
    m.current.clear();
    m.previous.clear();
    m.frame_width = 0;
    m.frame_height = 0;
    m.region_x = m.region_y = m.region_width = m.region_height = 0;
    if (frame_width <= 0 || frame_height <= 0 || frame_width > kMaxFrameWidth ||
        frame_height > kMaxFrameHeight) {
        debug_printf("mveStep: frame of %lld x %lld refused\n", static_cast<long long>(frame_width),
                     static_cast<long long>(frame_height));
        return false;
    }
    size_t pixels = static_cast<size_t>(frame_width * frame_height) * (m.true_colour ? 2 : 1);
    m.current.assign(pixels, 0);
    m.previous.assign(pixels, 0);
    m.frame_width = static_cast<int32_t>(frame_width);
    m.frame_height = static_cast<int32_t>(frame_height);
    // The video decoder works through these pointers, so they have to be set again whenever the
    // vectors are reallocated or swapped.
    mveSetVideoSurfaces(m.current.data(), m.previous.data(), m.frame_width, m.frame_height);
    return true;
}

// Entries outside 0 to 255 are ignored and components are cut to 63, so stream values can't leave
// the table or the 6-bit range.
void set_entry(int entry, int red, int green, int blue) {
    if (entry < 0 || entry > 255) return;
    g_movie.palette[entry * 3] = static_cast<uint8_t>(std::min(red, 63));
    g_movie.palette[entry * 3 + 1] = static_cast<uint8_t>(std::min(green, 63));
    g_movie.palette[entry * 3 + 2] = static_cast<uint8_t>(std::min(blue, 63));
}

int gradient_part(int index, int steps) {
    // Spreads 0 to 63 evenly: index 3 of 8 steps gives 63 * 3 / 7 = 27. A single step would divide
    // by zero and gives 0.
    return steps <= 1 ? 0 : 63 * index / (steps - 1);
}

// Fills two colour grids from two 6-byte records. Rows raise red in the first grid and green in
// the second, while columns raise blue up to 63 * 5 / 8 = 39.
void gradient_palette(const uint8_t* data) {
    for (int part = 0; part < 2; ++part) {
        int first = load_le16(data + part * 6);
        int rows = load_le16(data + part * 6 + 2);
        int columns = load_le16(data + part * 6 + 4);
        for (int r = 0; r < rows && first + r * columns < 256; ++r) {
            for (int c = 0; c < columns; ++c) {
                int entry = first + r * columns + c;
                if (entry > 255) break;
                int shade = gradient_part(r, rows);
                int blue = gradient_part(c, columns) * 5 / 8;
                set_entry(entry, part == 0 ? shade : 0, part == 0 ? 0 : shade, blue);
            }
        }
    }
}

bool set_palette(const uint8_t* data, int32_t length) {
    int first = load_le16(data);
    int count = load_le16(data + 2);
    // Checked before any entry changes, so a bad range or a short opcode leaves the palette as it
    // was and ends the movie with a chunk error.
    if (first + count > 256 || 4 + count * 3 > length) return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* rgb = data + 4 + i * 3;
        set_entry(first + i, rgb[0], rgb[1], rgb[2]);
    }
    return true;
}

void video_data(const uint8_t* data, int32_t length) {
    Movie& m = g_movie;
    if (load_le16(data + 12) & 1) {
        // Swapping makes the last picture the previous one without copying pixels. The data
        // pointers change places with it, so the decoder has to be told.
        std::swap(m.current, m.previous);
        mveSetVideoSurfaces(m.current.data(), m.previous.data(), m.frame_width, m.frame_height);
    }
    // Needs a surface and a map from an earlier opcode of the same chunk; without either, the
    // block is skipped and the region stays as it was.
    if (m.true_colour || m.current.empty() || m.map == nullptr) return;
    int x = load_le16(data + 4), y = load_le16(data + 6), w = load_le16(data + 8), h = load_le16(data + 10);
    mveDecodeVideo(m.map, static_cast<size_t>(m.map_length), data + 14,
                   static_cast<size_t>(length - 14), x, y, w, h);
    // The region shown next, clipped to the frame.
    int left = std::min(x * 8, m.frame_width), top = std::min(y * 8, m.frame_height);
    m.region_x = left;
    m.region_y = top;
    // In a frame 640 wide, x 70 and w 20 give left 560 and a width of min(160, 80) = 80.
    m.region_width = std::min(w * 8, m.frame_width - left);
    m.region_height = std::min(h * 8, m.frame_height - top);
}

// Rounds down for negative values too, where the remainder is negative: -5 with step 4 has
// remainder -1 and gives -8.
int32_t floor_to(int32_t value, int32_t step) {
    int32_t r = value % step;
    return r < 0 ? value - r - step : value - r;
}

void show_frame(const uint8_t* data, int32_t length, uint8_t version) {
    Movie& m = g_movie;
    // Counts dropped and undrawn frames as well, so subtitle timing follows the stream and not
    // what reached the screen.
    ++m.frames_shown;
    int32_t first = std::min<int32_t>(load_le16(data), 256);
    // Keeps the range inside the palette: first 250 with count 20 is cut to 6 entries.
    int32_t count = std::min<int32_t>(load_le16(data + 2), 256 - first);
    bool do_not_show = version >= 1 && length >= 6 && load_le16(data + 4) != 0;
    // When colours change, the affected entries go black, the picture is shown, and the real
    // colours come last, so new pixels don't appear in the old palette.
    bool blackout_first = count > 0 && !m.do_not_draw && g_procs.blackout && !m.true_colour;
    if (g_procs.palette != nullptr) {
        if (blackout_first)
            g_procs.palette(kBlackPalette, first, count);
        else if (!m.true_colour)
            g_procs.palette(m.palette, first, count);
    }
    if (!blackout_first && m.do_not_draw) return;
    // Only a frame without palette changes is dropped, because losing one with changes would leave
    // later frames in the wrong colours.
    if (m.late && count == 0) {
        ++m.frames_dropped;
        m.just_dropped = true;
        return;
    }
    if (!do_not_show && g_procs.show != nullptr && !m.current.empty()) {
        int32_t x = m.x;
        int32_t y = m.y;
        // A negative x asks for centring. For a 640 frame on a 640 screen: 628 rounds down to 624,
        // plus 12 is 636, half the rest is 2, and the rounding to 4 below makes it 0.
        if (x < 0) x = (g_procs.screen_width - (floor_to(m.frame_width - 12, 16) + 12)) / 2;
        if (y < 0) y = (g_procs.screen_height - m.frame_height) / 2;
        x = floor_to(x, 4);
        g_procs.show(m.current.data(), m.frame_width, m.frame_height, m.region_x, m.region_y,
                     m.region_width, m.region_height, x, y);
    }
    if (blackout_first && g_procs.palette != nullptr) g_procs.palette(m.palette, first, count);
}

// Minimum data length of each opcode that has fields.
int32_t minimum_length(uint8_t type) {
    // The handlers read these fields without checks of their own, so run_opcode has to compare the
    // length first. Optional later fields are tested in the handlers.
    switch (type) {
        case kCreateTimer:
            return 6;
        case kInitAudio:
            return 8;
        case kInitVideo:
            return 4;
        case kShowFrame:
            return 4;
        case kAudioData:
        case kAudioSilence:
            return 6;
        case kGradientPalette:
            return 12;
        case kSetPalette:
            return 4;
        case kVideoData:
            return 14;
        default:
            return 0;
    }
}

// Runs one opcode. Returns 1 to go on, 0 after a shown frame, or a result < 0.
int run_opcode(uint8_t type, uint8_t version, const uint8_t* data, int32_t length) {
    Movie& m = g_movie;
    if (length < minimum_length(type)) {
        debug_printf("mveStep: opcode %d with %d data bytes\n", type, length);
        return kMveChunkError;
    }
    switch (type) {
        case kEndOfStream:
            return kMveEnd;
        case kEndOfChunk:
            // Replaces the buffer contents, so data is no longer valid after this call; mveStep
            // goes on from position 0 of the new chunk.
            if (!next_chunk()) return kMveChunkError;
            return 1;
        case kCreateTimer: {
            // The product plus half the second factor: 8341 and 8 give 66728 + 4 = 66732
            // microseconds, about 15 frames a second. 64 bits are needed, as the product of two
            // 16-bit values can pass the signed 32-bit range.
            int64_t period = int64_t{load_le32(data) & 0xFFFF} * load_le16(data + 4) + load_le16(data + 4) / 2;
            period = std::min(period, kMaxPeriodUs);
            // A repeated opcode with the same period must not move the deadline of a running
            // timer.
            if (m.timer_running && period == m.period) return 1;
            // Lets the current frame have its full time before the new period begins.
            timer_wait();
            m.period = period;
            m.timer_running = true;
            m.deadline = now_us() + period;
            return 1;
        }
        case kInitAudio:
            init_audio(data, length, version);
            return 1;
        case kSync:
            sync();
            return 1;
        case kInitVideo:
            return init_video(data, length, version) ? 1 : kMveChunkError;
        case kShowFrame:
            show_frame(data, length, version);
            return 0;
        case kAudioData:
        case kAudioSilence:
            queue_audio(data, length, type == kAudioSilence);
            return 1;
        case kGradientPalette:
            gradient_palette(data);
            return 1;
        case kSetPalette:
            return set_palette(data, length) ? 1 : kMveChunkError;
        case kDoNotDraw:
            m.do_not_draw = true;
            return 1;
        case kDecodingMap:
            m.map = data;
            m.map_length = length;
            return 1;
        case kVideoData:
            // Video data of a lower version is skipped without an error, so the last picture
            // stays.
            if (version >= 3) video_data(data, length);
            return 1;
        default:
            return 1;
    }
}

void fail_chunk() {
    // Also marks the movie as not open, so a further mveStep returns kMveNotOpen. The buffers stay
    // until mveClose.
    mveStopSound();
}

}  // namespace

// Change these only while no movie buffer is held, since a buffer is freed through whatever free
// procedure is set at that time.
void mveSetMemoryProcs(MveAllocProc alloc, MveFreeProc free) {
    g_procs.alloc = alloc;
    g_procs.free = free;
}
void mveSetReadProc(MveReadProc read) {
    g_procs.read = read;
}
void mveSetDirectSound(bool enabled) {
    g_procs.sound = enabled;
}
void mveSetDirectDraw(bool enabled) {
    g_procs.surfaces = enabled;
}
void mveSetPaletteProc(MvePaletteProc proc) {
    g_procs.palette = proc;
}
void mveSetShowProc(MveShowProc proc) {
    g_procs.show = proc;
}

void mveSetScreen(int32_t screen_width, int32_t screen_height, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t, int32_t blackout_off) {
    g_procs.screen_width = screen_width;
    g_procs.screen_height = screen_height;
    g_procs.blackout = blackout_off == 0;
}

void mveSetVolume(int32_t attenuation) {
    // Kept as well as applied, so that a sound buffer created later by init_audio starts at the
    // same volume.
    g_procs.volume = attenuation;
    if (g_movie.sound != nullptr) host_sound_buffer_set_volume(g_movie.sound, attenuation);
}

void mveSetScale(int32_t scale) {
    g_procs.scale = scale;
}

int mveOpen(void* file, int32_t x, int32_t y, int32_t track) {
    Movie& m = g_movie;
    if (!g_procs.surfaces) return kMveNoSurfaces;
    m.file = file;
    m.x = x;
    m.y = y;
    // Track 0 gives mask 1 and track 2 gives mask 4; only the low 4 bits of the track count.
    m.stream_mask = static_cast<uint16_t>(1u << (track & 15));
    if (m.stream_mask == 0) m.stream_mask = 1;
    if (!read_chunk(kHeaderBytes)) return kMveBadHeader;
    const uint8_t* header = m.buffer;
    if (std::memcmp(header, kSignature, 20) != 0 || load_le16(header + 20) != 26 ||
        load_le16(header + 22) != 0x0100 || load_le16(header + 24) != 0x1133) {
        return kMveBadHeader;
    }
    // The first chunk's header ends the file header, and next_chunk takes its length from here.
    std::memcpy(m.next_header, header + 26, 4);
    if (!next_chunk()) return kMveChunkError;
    m.open = true;
    // Reset only after the first chunk has loaded. The counts then last until the next successful
    // open, even past mveClose.
    m.frames_shown = 0;
    m.frames_dropped = 0;
    m.late = false;
    m.just_dropped = false;
    m.timer_running = false;
    m.ring_read = m.ring_write = 0;
    std::memset(m.palette, 0, sizeof(m.palette));
    return kMveOk;
}

int mveStep() {
    Movie& m = g_movie;
    if (!m.open) return kMveNotOpen;
    for (;;) {
        // Both bounds are checked before the bytes are used: first the 4-byte opcode header, then
        // the data length it states.
        if (m.position + 4 > m.chunk_length) {
            debug_printf("mveStep: opcode header past the end of its chunk\n");
            fail_chunk();
            return kMveChunkError;
        }
        const uint8_t* at = m.buffer + m.position;
        int32_t length = load_le16(at);
        uint8_t type = at[2];
        uint8_t version = at[3];
        if (m.position + 4 + length > m.chunk_length) {
            debug_printf("mveStep: opcode %d of %d bytes past the end of its chunk\n", type,
                         length);
            fail_chunk();
            return kMveChunkError;
        }
        // Advanced before the opcode runs, because an end-of-chunk opcode sets the position to 0
        // and a later addition would skip into the new chunk.
        m.position += 4 + length;
        int result = run_opcode(type, version, at + 4, length);
        if (result == 1) continue;
        if (result == kMveChunkError) fail_chunk();
        return result;
    }
}

void mveStopSound() {
    Movie& m = g_movie;
    if (!m.open) return;
    // Holds the last frame for the rest of its period before the movie is torn down.
    timer_wait();
    m.timer_running = false;
    release_sound();
    m.open = false;
}

void mveClose() {
    Movie& m = g_movie;
    mveStopSound();
    if (m.buffer != nullptr && g_procs.free != nullptr) g_procs.free(m.buffer);
    m.buffer = nullptr;
    // A capacity of 0 makes the next read_chunk allocate again instead of writing through the null
    // buffer.
    m.capacity = 0;
    m.map = nullptr;
    m.current.clear();
    // clear alone would keep the memory of the surfaces until the next movie.
    m.current.shrink_to_fit();
    m.previous.clear();
    m.previous.shrink_to_fit();
    m.frame_width = m.frame_height = 0;
    m.region_x = m.region_y = m.region_width = m.region_height = 0;
}

void mveFrameCounts(int32_t* shown, int32_t* dropped) {
    if (shown != nullptr) *shown = g_movie.frames_shown;
    if (dropped != nullptr) *dropped = g_movie.frames_dropped;
}

int16_t mveAudioStep(uint8_t delta) {
    return kStepTable[delta];
}

void mveDecodeAudio(const uint8_t* data, int32_t data_length, bool stereo, bool bits16,
                    bool compressed, uint8_t* region1, uint32_t bytes1, uint8_t* region2,
                    uint32_t bytes2) {
    uint8_t* regions[2] = {region1, region2};
    // A null region counts as empty, so the loops below leave it alone.
    uint32_t sizes[2] = {region1 != nullptr ? bytes1 : 0, region2 != nullptr ? bytes2 : 0};
    if (data == nullptr) {
        for (int r = 0; r < 2; ++r) {
            // Silence is 0 for signed 16-bit samples and 0x80, the midpoint, for unsigned 8-bit
            // ones.
            if (sizes[r] > 0) std::memset(regions[r], bits16 ? 0 : 0x80, sizes[r]);
        }
        return;
    }
    if (data_length < 0) data_length = 0;
    if (!compressed || !bits16) {
        int32_t used = 0;
        for (int r = 0; r < 2; ++r) {
            if (sizes[r] == 0) continue;
            // Input shorter than the output is filled up with silence: regions of 6 and 4 bytes
            // with 8 input bytes take 6 and 2, and the last 2 are silent.
            uint32_t n = std::min<uint32_t>(sizes[r], static_cast<uint32_t>(data_length - used));
            if (n > 0) std::memcpy(regions[r], data + used, n);
            std::memset(regions[r] + n, bits16 ? 0 : 0x80, sizes[r] - n);
            used += static_cast<int32_t>(n);
        }
        return;
    }
    // 16-bit deltas: the starting samples (one per channel) as they are, then
    // one delta byte per sample; the output never leaves the regions.
    int channels = stereo ? 2 : 1;
    int16_t running[2] = {0, 0};
    int32_t in = 0;
    int sample_index = 0;
    for (int r = 0; r < 2; ++r) {
        // sample_index isn't reset between regions, so left and right keep alternating across the
        // wrap. An odd last byte in a region is left unwritten.
        for (uint32_t out = 0; out + 2 <= sizes[r]; out += 2, ++sample_index) {
            int channel = sample_index % channels;
            int16_t sample = 0;
            if (sample_index < channels) {
                if (in + 2 <= data_length) sample = static_cast<int16_t>(load_le16(data + in));
                in += 2;
            } else if (in < data_length) {
                // The sum wraps at 16 bits on purpose: -20000 with byte 120, stored as -29973,
                // gives 15563, the same as adding 35563.
                sample = static_cast<int16_t>(static_cast<uint16_t>(running[channel]) +
                                              static_cast<uint16_t>(kStepTable[data[in]]));
                ++in;
            } else {
                // When the input runs out, each channel holds its last sample, which avoids a jump
                // to silence.
                sample = running[channel];
            }
            running[channel] = sample;
            store_le16(&regions[r][out], static_cast<uint16_t>(sample));
        }
    }
}
