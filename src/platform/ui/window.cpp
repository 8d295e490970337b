/*
 * Starts the window system in a chosen video mode, ending the program when that fails, and breaks
 * and prints text in windows. window_print_wrapped has window_split_lines cut a text into
 * allocated lines, prints them one below the other with window_print_line and releases them with
 * window_free_lines. window_line_breaks serves callers that want offsets into the text instead of
 * copies. Measuring and drawing both use the currently selected font, so the font must not change
 * between splitting a text and printing its lines.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/video/color.h"
#include "platform/files/db.h"
#include "platform/video/draw.h"
#include "platform/text/font_manager.h"
#include "platform/memory/memory.h"
#include "platform/ui/mouse.h"
#include "platform/movie/movie.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"

namespace {

// Size of the mode given to window_start; 0 when that mode is unknown.
int32_t g_mode_width = 0;
int32_t g_mode_height = 0;
// Text colour as five-bit components, 0 to 31.
int32_t g_red = 0;
int32_t g_green = 0;
int32_t g_blue = 0;
int32_t g_font = 0;
int32_t g_script_window = -1;

constexpr int32_t kPrintLineMax = 255;

bool is_blank(char c) {
    // std::isspace is undefined for negative values, which a plain char above 127 can have, hence
    // the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Scales 0..1 to 0..31 and drops the fraction: 0.5 gives 15. Values outside the range are held at
// its ends.
int32_t component(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 1.0f) return 31;
    return static_cast<int32_t>(value * 31.0f);
}

void start_failure_message(int32_t code, char* message, size_t size) {
    switch (code) {
        case kWinInitVideo:
            std::snprintf(message, size, "Error initializing video mode %dx%d\n", g_mode_width,
                          g_mode_height);
            return;
        case kWinInitMemory:
            std::snprintf(message, size, "Not enough memory to initialize video mode\n");
            return;
        case kWinInitFonts:
            std::snprintf(message, size, "Couldn't find/load text fonts\n");
            return;
        case kWinInitTwice:
            std::snprintf(message, size, "Attempt to initialize window system twice\n");
            return;
        case kWinNotInitialised:
            std::snprintf(message, size, "Window system not initialized\n");
            return;
        case kWinTooBigForMode:
            std::snprintf(message, size, "Current windows are too big for new resolution\n");
            return;
        case kWinDatabase:
            std::snprintf(message, size, "Error initializing default database.\n");
            return;
        case kWinInitAnotherInstance:
            std::snprintf(message, size, "Program already running.\n");
            return;
        case kWinInitNoTitle:
            std::snprintf(message, size, "Program title not set.\n");
            return;
        case kWinInitInput:
            std::snprintf(message, size, "Failure initializing input devices.\n");
            return;
        default:
            std::snprintf(message, size, "Unknown error code %d\n", code);
            return;
    }
}

// Makes a terminated copy of a piece of text. The copy belongs to whoever receives the array from
// window_split_lines.
char* copy_line(const char* text, size_t length) {
    auto* line = static_cast<char*>(mem_malloc_or_exit(length + 1, "window", __LINE__));
    std::memcpy(line, text, length);
    line[length] = '\0';
    return line;
}

}  // namespace

void window_start(int32_t mode, int32_t flags) {
    const VideoMode* entry = video_mode(mode);
    g_mode_width = entry != nullptr ? entry->width : 0;
    g_mode_height = entry != nullptr ? entry->height : 0;
    g_red = g_green = g_blue = 0;
    // An unknown mode still gets here, with a null start procedure, and leaves the outcome to
    // win_init.
    int32_t code = win_init(entry != nullptr ? entry->start : nullptr, video_release, flags);
    if (code == kWinInitOk) {
        g_font = kWindowTextFont;
        font_select(g_font);
        mouse_set_speed_factor(1.0);
        return;
    }
    // A quiet exit shows no message but ends the program with status 1 like the other failures, so
    // window_start returns only on success.
    if (code != kWinQuietExit) {
        char message[256];
        start_failure_message(code, message, sizeof(message));
        win_show_error(message);
    }
    std::exit(1);
}

void window_exit() {
    db_exit();
    win_exit();
}

int32_t window_get_width() {
    return g_mode_width;
}

int32_t window_get_height() {
    return g_mode_height;
}

int32_t window_movie_step() {
    stepMovie();
    return 1;
}

int32_t window_refresh_current() {
    if (!win_initialised()) return -1;
    win_refresh(g_script_window);
    return 0;
}

int32_t window_set_text_color(float red, float green, float blue) {
    g_red = component(red);
    g_green = component(green);
    g_blue = component(blue);
    return 1;
}

int32_t window_get_text_color() {
    // Packs red, green and blue into bits 10, 5 and 0 upwards: full red alone is 31 << 10 =
    // 0x7C00.
    return color_rgb555_to_index((g_red << 10) | (g_green << 5) | g_blue);
}

int32_t window_set_font(int32_t font) {
    g_font = font;
    font_select(font);
    return 1;
}

int32_t window_get_font() {
    return g_font;
}

// ---------------------------------------------------------------- line breaking

int32_t window_line_breaks(const char* text, int32_t width, int16_t* offsets, int16_t* count) {
    if (offsets == nullptr || count == nullptr) return -1;
    // Set before the other arguments are checked, so a caller that gets -1 for a bad text or width
    // still finds a single offset of 0 and -1 in the rest.
    offsets[0] = 0;
    for (int32_t i = 1; i < kWindowLineBreaksMax; ++i) offsets[i] = -1;
    *count = 1;
    if (text == nullptr || width < font_max_width()) return -1;
    size_t length = std::strlen(text);
    // The offsets are 16-bit: longer texts cannot be described.
    if (length > INT16_MAX) return -1;
    if (font_string_width(text) < width) {
        // Line k runs from offsets[k] up to offsets[k + 1], so one line needs two entries: its
        // start and the text length.
        offsets[1] = static_cast<int16_t>(length);
        *count = 2;
        return 0;
    }
    int64_t spacing = font_spacing();
    int64_t sum = 0;
    int64_t last_break = -1;
    size_t start = 0;
    size_t i = 0;
    while (i < length) {
        char c = text[i];
        // Spacing is counted after each character, the last one included. With characters 8 wide
        // and spacing 1, a width of 26 takes two, because the third brings the sum to 27.
        sum += font_char_width(static_cast<unsigned char>(c)) + spacing;
        if (sum <= width) {
            if (is_blank(c) || c == '-') last_break = static_cast<int64_t>(i);
            ++i;
            continue;
        }
        // The array holds kWindowLineBreaksMax entries, so a text with too many lines fails here
        // with the offsets found so far left in place.
        if (*count >= kWindowLineBreaksMax) return -1;
        // The blank or hyphen stays at the end of its line. If "ab cd" overflows at the d, the
        // break at index 2 makes the next line start at 3; without a break the overflowing
        // character starts it.
        size_t next = last_break >= 0 ? static_cast<size_t>(last_break) + 1 : i;
        // A line holds at least one character, so a word wider than the line is broken inside.
        if (next <= start) next = start + 1;
        offsets[(*count)++] = static_cast<int16_t>(next);
        sum = 0;
        last_break = -1;
        start = next;
        // Goes back to the line start, because the characters after the break must be measured
        // again for the new line.
        i = next;
    }
    if (*count >= kWindowLineBreaksMax) return -1;
    // The closing entry is the text length, the end of the last line.
    offsets[(*count)++] = static_cast<int16_t>(length);
    return 0;
}

// Returns an array of copied lines, to be released with window_free_lines, or null with a count of
// 0 for an empty text. Newlines force a break; otherwise lines end at the last blank that fits.
char** window_split_lines(const char* text, int32_t width, int32_t start_width, int32_t* count) {
    if (count != nullptr) *count = 0;
    if (text == nullptr || text[0] == '\0' || count == nullptr) return nullptr;
    std::vector<char*> lines;
    size_t length = std::strlen(text);
    int64_t spacing = font_spacing();
    // Room already taken on the first line; later lines start from 0.
    int64_t sum = start_width;
    size_t start = 0;
    while (start < length) {
        size_t i = start;
        size_t last_blank = start;
        bool has_blank = false;
        while (i < length && text[i] != '\n') {
            int64_t w = font_char_width(static_cast<unsigned char>(text[i]));
            // Spacing after the last character does not count against the width: with characters 8
            // wide and spacing 1, three fit into 26, since 18 + 8 is not more.
            if (sum + w > width) break;
            if (is_blank(text[i])) {
                last_blank = i;
                has_blank = true;
            }
            sum += w + spacing;
            ++i;
        }
        size_t end = i;
        size_t next = i;
        if (i >= length) {
            next = length;
        } else if (text[i] == '\n') {
            // Steps over the newline, so "a\n\nb" gives "a", an empty line and "b", while a
            // newline at the very end adds no further line.
            next = i + 1;
        } else {
            if (is_blank(text[i])) {
                end = i;  // the blank that does not fit ends the line
            } else if (has_blank && last_blank > start) {
                // Wraps before the word that does not fit: "ab cd" overflowing at the d ends at
                // index 2, and the blank is skipped so that the next line starts with "cd".
                // Without such a blank the word is cut at the overflowing character.
                end = last_blank;
            } else if (end == start) {
                end = start + 1;  // a character wider than the line goes on a line of its own
            }
            next = end;
            while (end > start && is_blank(text[end - 1])) --end;
            while (next < length && text[next] != '\n' && is_blank(text[next])) ++next;
        }
        lines.push_back(copy_line(text + start, end - start));
        start = next;
        sum = 0;
    }
    auto** array = static_cast<char**>(
        mem_malloc_or_exit(sizeof(char*) * std::max<size_t>(lines.size(), 1), "window", __LINE__));
    std::copy(lines.begin(), lines.end(), array);
    *count = static_cast<int32_t>(lines.size());
    return array;
}

// The count must be the one window_split_lines gave. Null is accepted, as that is its result for
// an empty text.
void window_free_lines(char** lines, int32_t count) {
    if (lines == nullptr) return;
    for (int32_t i = 0; i < count; ++i) mem_free_or_exit(lines[i], "window", __LINE__);
    mem_free_or_exit(lines, "window", __LINE__);
}

// ---------------------------------------------------------------- printing

void window_print_line(int32_t window_id, const char* text, int32_t max_chars, int32_t field_width,
                       int32_t bottom, int32_t x, int32_t y, int32_t flags, int32_t alignment) {
    uint8_t* buffer = win_get_buf(window_id);
    if (buffer == nullptr || text == nullptr || max_chars <= 0 || field_width <= 0) return;
    int32_t window_width = win_get_width(window_id);
    int32_t window_height = win_get_height(window_id);
    int32_t line_height = font_line_height();
    // A line is printed whole or not at all: with a height of 10 and bottom 100, y 90 prints and y
    // 91 does not. The 64-bit sum cannot overflow.
    if (int64_t{y} + line_height > bottom) return;

    char copy[kPrintLineMax + 1];
    // Cut to max_chars and to kPrintLineMax, which leaves room for the terminator in copy.
    size_t length = std::min<size_t>(std::strlen(text), std::min(max_chars, kPrintLineMax));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    int32_t w = font_string_width(copy);
    int32_t h = line_height;
    if (w <= 0 || h <= 0) return;
    if (flags & kFontShadow) {
        ++w;
        ++h;
    }
    // The text is drawn into a zeroed image of its own first, so alignment and clipping become a
    // choice of which block to copy.
    auto* image = static_cast<uint8_t*>(
        mem_calloc_or_exit(static_cast<size_t>(w) * h, 1, "window", __LINE__));
    font_draw(image, copy, w, w, flags);

    int32_t source_x = 0;
    // Text wider than the field is cut according to the alignment. For 100 pixels in a field of
    // 60, left starts at source column 0, right at 40 and centre at 20.
    int32_t copy_width = std::min(w, field_width);
    int64_t dest_x = x;
    if (alignment == kWindowAlignRight) {
        if (w > field_width) {
            source_x = w - field_width;
        } else {
            // Narrower text is moved inside the field instead: 40 pixels in a field of 60 at x 10
            // start at 30 for right and at 20 for centre.
            dest_x = int64_t{x} + field_width - w;
        }
    } else if (alignment == kWindowAlignCentre) {
        if (w > field_width) {
            source_x = (w - field_width) / 2;
        } else {
            dest_x = int64_t{x} + (field_width - w) / 2;
        }
    }
    // Keep the copy inside the window buffer.
    int64_t dest_y = y;
    int64_t source_y = 0;
    int64_t rows = h;
    if (dest_y < 0) {
        // Rows above the window are skipped in the source as well: y -3 with 12 rows starts at
        // source row 3 and leaves 9.
        source_y = -dest_y;
        rows += dest_y;
        dest_y = 0;
    }
    rows = std::min<int64_t>(rows, window_height - dest_y);
    int64_t columns = copy_width;
    if (dest_x < 0) {
        source_x += static_cast<int32_t>(-dest_x);
        columns += dest_x;
        dest_x = 0;
    }
    columns = std::min<int64_t>(columns, window_width - dest_x);
    // Either count is zero or negative when the text lies wholly outside the window.
    if (rows > 0 && columns > 0) {
        const uint8_t* source = image + source_y * w + source_x;
        uint8_t* target = buffer + dest_y * window_width + dest_x;
        // Without this flag the image's zero background is copied too and replaces what was under
        // the text. Only the window's buffer changes here; showing it takes a separate refresh.
        if (flags & kWindowTextNoFill) {
            draw_blit_trans(source, static_cast<int32_t>(columns), static_cast<int32_t>(rows), w,
                            target, window_width);
        } else {
            draw_blit(source, static_cast<int32_t>(columns), static_cast<int32_t>(rows), w, target,
                      window_width);
        }
    }
    mem_free_or_exit(image, "window", __LINE__);
}

void window_print_wrapped(int32_t window_id, const char* text, int32_t width, int32_t height,
                          int32_t x, int32_t y, int32_t flags, int32_t alignment) {
    int32_t count = 0;
    char** lines = window_split_lines(text, width, 0, &count);
    int32_t line_height = font_line_height();
    // Limited to the 32-bit range so that the cast for window_print_line keeps its value; the
    // check on line_y does the same for each line. Lines that would pass the bottom are dropped by
    // window_print_line.
    int64_t bottom = std::min<int64_t>(int64_t{y} + height, INT32_MAX);
    for (int32_t i = 0; i < count; ++i) {
        int64_t line_y = int64_t{y} + int64_t{i} * line_height;
        if (line_y > INT32_MAX) break;
        window_print_line(window_id, lines[i], kPrintLineMax, width, static_cast<int32_t>(bottom),
                          x, static_cast<int32_t>(line_y), flags, alignment);
    }
    window_free_lines(lines, count);
}
