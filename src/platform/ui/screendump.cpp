// The screendump: the screen is composed once more into a buffer of its own
// (every window and the cursor, through redirected screen procedures) and
// handed to the installed writer; the default writer makes an 8-bit BMP.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/ui/input.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/rect.h"
#include "platform/video/video.h"

namespace {

// Never null: screendump_set_writer puts the BMP writer back when it is given null.
ScreendumpWriter g_screendump_writer = screendump_write_bmp;

// The screendump's buffer while the screen is drawn into it.
uint8_t* g_dump_buffer = nullptr;
int32_t g_dump_width = 0;
int32_t g_dump_height = 0;

// Stands in for the window and cursor blits during a dump. It copies the block into g_dump_buffer,
// clipped to the buffer's bounds, and returns 0 even when there is nothing to copy. The source
// height is ignored because the clipped block sets the number of rows.
int32_t dump_blit(const uint8_t* source, int32_t source_pitch, int32_t, int32_t source_x,
                  int32_t source_y, int32_t width, int32_t height, int32_t destination_x,
                  int32_t destination_y) {
    Rect block = {destination_x, destination_y, destination_x + width - 1,
                  destination_y + height - 1};
    Rect whole = {0, 0, g_dump_width - 1, g_dump_height - 1};
    Rect part;
    if (g_dump_buffer == nullptr || rect_intersect(&block, &whole, &part) != 0) return 0;
    // Moves into the source by as much as clipping removed: a block placed at x -3 is read from
    // its fourth column on.
    const uint8_t* from =
        source + static_cast<ptrdiff_t>(source_pitch) * (source_y + part.y0 - destination_y) +
        source_x + part.x0 - destination_x;
    uint8_t* to = g_dump_buffer + static_cast<ptrdiff_t>(g_dump_width) * part.y0 + part.x0;
    for (int32_t row = part.y0; row <= part.y1; ++row) {
        std::memcpy(to, from, static_cast<size_t>(part.x1 - part.x0 + 1));
        from += source_pitch;
        to += g_dump_width;
    }
    return 0;
}

// The 1078 bytes before the pixels: file header, info header, palette.
std::vector<uint8_t> bmp_header(int32_t width, int32_t height, int32_t stride,
                                const uint8_t* palette) {
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes: 14 + 40 +
    // 1024 = 1078.
    constexpr uint32_t kPixelOffset = 1078;
    std::vector<uint8_t> out;
    out.reserve(kPixelOffset);
    append_le16(out, 0x4D42);
    // Size of the whole file: for 640x480 it is 307200 + 1078 = 308278.
    append_le32(out, static_cast<uint32_t>(stride) * static_cast<uint32_t>(height) + kPixelOffset);
    append_le32(out, 0);
    append_le32(out, kPixelOffset);
    append_le32(out, 40);
    append_le32(out, static_cast<uint32_t>(width));
    // A positive height means that the bottom row comes first, which is the order write_bmp uses.
    append_le32(out, static_cast<uint32_t>(height));
    append_le16(out, 1);
    append_le16(out, 8);
    for (int i = 0; i < 6; ++i) append_le32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = palette + i * 3;
        // BMP stores blue first, while the palette passed in starts with red. The shift widens
        // six-bit components, so 63 becomes 252.
        out.push_back(static_cast<uint8_t>(rgb[2] << 2));
        out.push_back(static_cast<uint8_t>(rgb[1] << 2));
        out.push_back(static_cast<uint8_t>(rgb[0] << 2));
        out.push_back(0);
    }
    return out;
}

bool file_exists(const char* name) {
    std::FILE* probe = std::fopen(name, "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

// Creates the first free dump name; never opens an existing file.
std::FILE* create_dump_file(char* name, size_t size) {
    for (int number = 0; number <= 99999; ++number) {
        std::snprintf(name, size, "scr%.5d.bmp", number);
        if (file_exists(name)) continue;
        // The x mode fails when the file exists, which covers a file that appeared after the probe
        // or could not be opened for reading. That case moves on to the next number; any other
        // error ends the search.
        std::FILE* file = std::fopen(name, "wbx");
        if (file != nullptr) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool write_bmp(std::FILE* file, int32_t width, int32_t height, const uint8_t* pixels,
               const uint8_t* palette) {
    // BMP rows are padded to a multiple of four bytes: 637 becomes 640, and 640 stays.
    int32_t stride = (width + 3) & ~3;
    std::vector<uint8_t> header = bmp_header(width, height, stride, palette);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
    // Starts as zeros and only the first width bytes are overwritten, so the padding is zero in
    // each row.
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), pixels + static_cast<ptrdiff_t>(y) * width,
                    static_cast<size_t>(width));
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    // Flushing here brings out write errors that buffering has held back.
    return std::fflush(file) == 0;
}

}  // namespace

void screendump_set_writer(ScreendumpWriter writer) {
    g_screendump_writer = writer != nullptr ? writer : screendump_write_bmp;
}

void screendump_take() {
    const Rect& screen = video_screen_rect();
    int32_t width = screen.x1 - screen.x0 + 1;
    int32_t height = screen.y1 - screen.y0 + 1;
    if (width <= 0 || height <= 0) return;
    auto* buffer = static_cast<uint8_t*>(internal_malloc(width * height));
    if (buffer == nullptr) return;
    // Pixels that no blit covers keep index 0.
    std::memset(buffer, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    g_dump_buffer = buffer;
    g_dump_width = width;
    g_dump_height = height;
    // A copy of the current procedures, needed to put them back once the windows have been drawn
    // into the buffer.
    VideoScreenProcs saved = video_screen_procs();
    VideoScreenProcs redirected = saved;
    redirected.window_blit = dump_blit;
    redirected.cursor_blit = dump_blit;
    redirected.cursor_blit_trans = nullptr;
    video_set_screen_procs(redirected);
    win_refresh_screen_rect(&screen);
    // The real procedures return before the writer runs, and clearing g_dump_buffer turns a later
    // dump_blit into a no-op.
    video_set_screen_procs(saved);
    g_dump_buffer = nullptr;
    // The buffer is freed right after this call, so a writer that needs the pixels longer must
    // copy them.
    g_screendump_writer(width, height, buffer, color_get_palette());
    mem_free(buffer);
}

int32_t screendump_write_bmp(int32_t width, int32_t height, const uint8_t* pixels,
                             const uint8_t* palette) {
    if (width <= 0 || height <= 0 || pixels == nullptr || palette == nullptr) return -1;
    char name[32];
    std::FILE* file = create_dump_file(name, sizeof(name));
    if (file == nullptr) {
        debug_printf("screendump: no file could be created\n");
        return -1;
    }
    bool written = write_bmp(file, width, height, pixels, palette);
    // The file is closed even after a failed write, and the result counts because closing can fail
    // too. An incomplete dump is then removed.
    bool closed = std::fclose(file) == 0;
    if (written && closed) return 0;
    std::remove(name);
    debug_printf("screendump: %s could not be written\n", name);
    return -1;
}
