/*
 * Turns two text tables into the game's ending scenes and into the name of a death narration. The
 * slideshow takes its slides in table order, shows those whose global variable equals the slide's
 * value and hands one picture number to a panning loop, the others to a still one. Both loops
 * share a single narration state: it is set up first, started later, polled while the picture is
 * redrawn, and cleared before the next slide. The death endings need their table read at start-up;
 * a pick then writes the name into a static buffer that the getter returns. Slideshow and credits
 * put back the map, cursor and palette they changed.
 */
#include "screens/endgame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game/credits.h"
#include "game/dialog.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/sound/sound.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "screens/worldmap_query.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/text_table.h"

namespace {

constexpr const char* kSlidesFile = "data\\endgame.txt";
constexpr const char* kDeathFile = "data\\enddeath.txt";
constexpr const char* kNarratorFolder = "narrator\\";
constexpr size_t kSlideNameLength = 11;
constexpr size_t kDeathNameLength = 16;
// While this global variable is not 0, a death with reason 0 takes the row at kForcedDeathRow
// without a roll.
constexpr int kForcedDeathVar = 491;
// A zero-based index into the rows the reader kept. Lines with fewer than 7 fields are dropped
// before counting, so a broken line above shifts which row this means.
constexpr size_t kForcedDeathRow = 12;
constexpr int kTimeOutMovie = 8;
constexpr int kMaxSubtitleLines = 50;
constexpr double kSecondsPerCharacter = 0.08;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kSubtitleWidth = 540;
// Upper limit for a still slide that has neither speech nor subtitle lines.
constexpr uint32_t kStaticSlideLimitMs = 3000;
constexpr int kGoOnQuestion = 30;

std::vector<EndgameDeathEnding> death_endings;
// Handed out to callers as a plain pointer, so it must stay static. The 9 characters of the
// folder, at most 16 of the name and the NUL take 26 of the 64 bytes.
char death_name[64] = "narrator\\nar_5";

// ---------------------------------------------------------------- narration

struct Narration {
    bool subtitles_on = false;
    std::string subtitle_folder;
    bool speech_loaded = false;
    std::vector<std::string> lines;
    // Runs parallel to lines: ends[i] is the time in ms after start at which lines[i] expires.
    // Both are filled and cleared together.
    std::vector<uint32_t> ends;
    size_t current = 0;
    uint32_t start = 0;
    bool speech_ended = false;
    bool subtitles_done = false;
    // Keeps subtitles off the screen between set-up and start, which the panorama needs because it
    // loads its narration long before it begins.
    bool started = false;
};

Narration narration;

// Only raises a flag; the slide's own loop polls it and does the closing work.
void speech_ended(void*, int) {
    narration.speech_ended = true;
}

void free_subtitles() {
    narration.lines.clear();
    narration.ends.clear();
    narration.current = 0;
}

// Loads the speech without playing it, so that start_narration can begin at a chosen moment. The
// speech has to come before the subtitles because their end times are computed from its length.
void setup_narration(const std::string& name) {
    gsound_speech_stop();
    free_subtitles();
    const std::string speech = kNarratorFolder + name;
    narration.speech_loaded = gsound_speech_play(speech.c_str(), kGsoundLoadOnly, kGsoundStreamed,
                                                 kGsoundOnce) == 0;
    if (narration.subtitles_on) {
        const std::string path = narration.subtitle_folder + name + ".txt";
        if (File* file = db_open(path.c_str(), "rt"); file != nullptr) {
            char line[257];
            // The limit of 50 counts kept lines; lines without a colon are passed over and do not
            // use it up.
            while (static_cast<int>(narration.lines.size()) < kMaxSubtitleLines &&
                   db_gets(line, sizeof line, file) != nullptr) {
                // The text shown is what follows the first colon: "3:Hello" gives "Hello". Later
                // colons stay in the text.
                const char* colon = std::strchr(line, ':');
                if (colon == nullptr) continue;
                std::string text(colon + 1);
                const size_t end = text.find('\n');
                if (end != std::string::npos) text.erase(end);
                narration.lines.push_back(text);
            }
            db_close(file);
        }
        narration.ends = endgame_subtitle_end_times(
            narration.lines, narration.speech_loaded ? gsound_speech_length() : -1);
    }
}

// Clears the flags first, so that an end reported for an earlier speech cannot finish this one.
// The clock is read after the speech has begun, since the subtitle times count from there.
void start_narration() {
    narration.speech_ended = false;
    narration.subtitles_done = false;
    narration.current = 0;
    narration.started = true;
    if (narration.speech_loaded) gsound_speech_play_preloaded();
    narration.start = time_now();
}

void stop_narration() {
    gsound_speech_stop();
    free_subtitles();
    narration.started = false;
}

// Draws the current subtitle line at the foot of the window (or moves past
// an expired one).
void draw_subtitle(int32_t window) {
    if (!narration.subtitles_on || !narration.started) return;
    if (narration.current >= narration.lines.size()) {
        narration.subtitles_done = true;
        return;
    }
    // An expired line costs one call in which nothing is drawn; its successor appears at the next
    // call. The comparison is strict, so a line still shows in its last millisecond.
    if (time_elapsed_since(narration.start) > narration.ends[narration.current]) {
        ++narration.current;
        if (narration.current >= narration.lines.size()) narration.subtitles_done = true;
        return;
    }
    const std::string& text = narration.lines[narration.current];
    int16_t breaks[64];
    int16_t count = 0;
    // The breaks hold the start of each piece and the end of the last, so two entries are needed
    // for one piece of text.
    if (window_line_breaks(text.c_str(), kSubtitleWidth, breaks, &count) != 0 || count < 2) return;
    const int line_height = font_line_height();
    const int pieces = count - 1;
    // The block grows upwards from the bottom edge: three pieces of a font 10 high start at 450
    // and end at 480.
    int y = kScreenHeight - pieces * line_height;
    const int colour = color_rgb555_to_index((31 << 10) | (31 << 5) | 31);
    for (int piece = 0; piece < pieces; ++piece) {
        const int from = breaks[piece];
        int length = breaks[piece + 1] - from;
        // Offsets that do not lie within the text end the drawing before substr could throw.
        if (from < 0 || length < 0 || static_cast<size_t>(from + length) > text.size()) break;
        std::string part = text.substr(static_cast<size_t>(from), static_cast<size_t>(length));
        // A trailing blank from the break would count in the width and push the piece off centre.
        if (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
        const int width = font_string_width(part.c_str());
        const int x = (kScreenWidth - width) / 2;
        // The black box is only as wide as its piece, and the text is printed over it without a
        // fill of its own.
        win_fill_rect(window, x, y, width, line_height, color_rgb555_to_index(0));
        win_print_text(window, part.c_str(), 0, x, y, colour | kWindowTextNoFill);
        y += line_height;
    }
}

// ---------------------------------------------------------------- slides

Fid interface_art(int number) {
    return art_fid_make(kArtInterface, number, 0, 0, 0);
}

// The colour tables that go with an interface picture, when it has some.
void load_slide_palette(int picture) {
    char name[kArtNameSize] = {};
    if (art_list_entry_name(kArtInterface, picture, name) != 0) return;
    std::string base = name;
    const size_t dot = base.find('.');
    if (dot != std::string::npos) base.erase(dot);
    if (base.size() > 8) return;
    const std::string path = "art\\intrface\\" + base + ".pal";
    color_read_table_file(path.c_str());
}

// Copies up to 640 x 480 pixels starting at column from_x. The window must be 640 wide, since that
// is the row stride used, and from_x must not exceed the picture's width. A smaller picture leaves
// the rest of the window as it was.
void copy_picture(int32_t window, const unsigned char* pixels, int width, int height, int from_x) {
    unsigned char* buffer = win_get_buf(window);
    if (buffer == nullptr || pixels == nullptr) return;
    const int w = std::min(kScreenWidth, width - from_x);
    const int h = std::min(kScreenHeight, height);
    for (int y = 0; y < h; ++y) {
        std::memcpy(buffer + static_cast<size_t>(y) * kScreenWidth,
                    pixels + static_cast<size_t>(y) * width + from_x, static_cast<size_t>(w));
    }
}

// A button still held from the click that ended a slide would otherwise run on into the next one.
void wait_for_buttons_up() {
    constexpr int32_t kAnyButton =
        kMouseLeftPressed | kMouseRightPressed | kMouseLeftHeld | kMouseRightHeld;
    while ((mouse_button_flags() & kAnyButton) != 0) {
        input_get_event();
        input_idle_wait(kInputIdleFrameMs);
    }
}

// The picture is drawn while the palette is black and then faded in. It stays locked through the
// loop because each pass copies it again, which also wipes the previous subtitle.
void static_slide(int32_t window, const EndgameSlide& slide) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        art_lock_first_frame(interface_art(slide.picture), &handle, &width, &height);
    if (pixels == nullptr) return;
    copy_picture(window, pixels, width, height, 0);
    win_refresh(window);
    load_slide_palette(slide.picture);
    setup_narration(slide.name);
    // Decided before the loop: the time limit applies only if there is nothing to hear or read.
    const bool timed = !narration.speech_loaded && narration.lines.empty();
    palette_fade(color_loaded_palette());
    time_wait_with_input(500);
    start_narration();
    task_pause_all();
    bool keyed = false;
    for (;;) {
        if (input_get_event() != -1) {
            keyed = true;
            break;
        }
        if (narration.speech_ended || narration.subtitles_done) break;
        if (timed && time_elapsed_since(narration.start) >= kStaticSlideLimitMs) break;
        copy_picture(window, pixels, width, height, 0);
        draw_subtitle(window);
        win_refresh(window);
        soundContinueAll();
        input_idle_wait(kInputIdleFrameMs);
    }
    task_resume_all();
    stop_narration();
    art_unlock_handle(handle);
    // A key press skips this closing half second; a slide that ran out by itself lingers.
    if (!keyed) time_wait_with_input(500);
    palette_fade(palette_black());
    wait_for_buttons_up();
}

// Scales the 768 palette bytes with integer division: 63 at 1 / 2 becomes 31. The denominator must
// not be 0; endgame_pan_fade gives at least 1.
void show_palette_share(const uint8_t* saved, int numerator, int denominator) {
    uint8_t shown[768];
    for (int i = 0; i < 768; ++i) shown[i] = static_cast<uint8_t>(saved[i] * numerator / denominator);
    palette_switch(shown);
}

// Moves a 640-wide view over the picture one column per step. With a picture 1280 wide the shift
// is 640 and a quarter of it 160, so the narration starts at column 160 going right or at 480
// going left.
void panning_slide(int32_t window, const EndgameSlide& slide) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        art_lock_first_frame(interface_art(slide.picture), &handle, &width, &height);
    if (pixels == nullptr) return;
    const int shift = width - kScreenWidth;
    if (shift <= 0) {
        // Nothing to pan over: shown as a still picture.
        art_unlock_handle(handle);
        static_slide(window, slide);
        return;
    }
    win_fill_rect(window, 0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0));
    load_slide_palette(slide.picture);
    // The palette the picture is shown in is the loaded table's: the screen's
    // own is black after the fade.
    uint8_t saved[768];
    std::memcpy(saved, color_loaded_palette(), sizeof saved);
    palette_switch(palette_black());
    setup_narration(slide.name);
    const int delay = endgame_pan_delay(shift, narration.speech_loaded ? gsound_speech_length() * 1000 : 0);
    // Any value but -1 pans left to right.
    const int direction = slide.direction == -1 ? -1 : 1;
    const int q = std::max(1, shift / 4);
    const int narration_at = direction == 1 ? q : kScreenWidth - q;
    int x = direction == 1 ? 0 : shift;
    const int end = direction == 1 ? shift : 0;
    task_pause_all();
    uint32_t last = 0;
    bool first = true;
    for (;;) {
        if (input_get_event() != -1) {
            stop_narration();
            break;
        }
        // The first pass draws without waiting; later ones wait until the step delay has gone by.
        if (first || time_elapsed_since(last) >= static_cast<uint32_t>(delay)) {
            first = false;
            last = time_now();
            copy_picture(window, pixels, width, height, x);
            draw_subtitle(window);
            win_refresh(window);
            int numerator = 1;
            int denominator = 1;
            endgame_pan_fade(x, shift, &numerator, &denominator);
            if (numerator != denominator) show_palette_share(saved, numerator, denominator);
            else palette_switch(saved);
            // Tested after drawing, so the last column is shown and x never leaves 0..shift.
            if (x == end) break;
            x += direction;
            // Equality is enough because x changes by one column at a time, and for the same
            // reason the narration starts only once.
            if (x == narration_at) start_narration();
        }
        soundContinueAll();
        input_idle_wait(static_cast<uint32_t>(std::max(1, delay)));
    }
    task_resume_all();
    stop_narration();
    art_unlock_handle(handle);
    // Needed when a key broke off the pan in full colour.
    palette_fade(palette_black());
    win_fill_rect(window, 0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0));
    win_refresh(window);
    wait_for_buttons_up();
}

// ---------------------------------------------------------------- credits music

bool credits_music_ended = false;

// Leaves the change of music to credits_music_task, which runs as a background task and not inside
// the sound callback.
void credits_music_end(void*, int) {
    credits_music_ended = true;
}

// Waits for the first piece to end, then starts the looping one and removes itself. The callback
// is taken off first, so the second piece cannot raise the flag again.
void credits_music_task() {
    if (!credits_music_ended) return;
    credits_music_ended = false;
    gsound_background_callback_set(nullptr);
    gsound_background_play("10labone", kGsoundLimitFirst, kGsoundStreamed, kGsoundLoop);
    task_remove(credits_music_task);
}

std::string cut(const std::string& text, size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

}  // namespace

// ---------------------------------------------------------------- tables

bool endgame_read_slides(std::vector<EndgameSlide>* slides) {
    // Cleared before reading, so a failed read leaves the caller an empty list.
    slides->clear();
    std::vector<std::vector<std::string>> rows;
    if (!text_table_read(kSlidesFile, &rows)) return false;
    for (const auto& row : rows) {
        if (row.size() < 4) continue;
        EndgameSlide slide;
        slide.global_var = text_table_int(row[0]);
        slide.value = text_table_int(row[1]);
        slide.picture = text_table_int(row[2]);
        slide.name = cut(row[3], kSlideNameLength);
        // The fifth field may be missing; the slide then pans left to right.
        slide.direction = row.size() >= 5 ? text_table_int(row[4]) : 1;
        slides->push_back(slide);
    }
    return true;
}

bool endgame_read_death_endings(std::vector<EndgameDeathEnding>* rows) {
    rows->clear();
    std::vector<std::vector<std::string>> lines;
    if (!text_table_read(kDeathFile, &lines)) return false;
    for (const auto& line : lines) {
        if (line.size() < 7) continue;
        EndgameDeathEnding row;
        row.global_var = text_table_int(line[0]);
        row.bound = text_table_int(line[1]);
        row.known_area = text_table_int(line[2]);
        row.excluded_area = text_table_int(line[3]);
        row.min_level = text_table_int(line[4]);
        row.weight = text_table_int(line[5]);
        row.name = cut(line[6], kDeathNameLength);
        row.chosen = false;
        rows->push_back(row);
    }
    return true;
}

const std::vector<EndgameDeathEnding>& endgame_death_endings() {
    return death_endings;
}

// Gives each line a share of the time by its length and adds the shares up. Lines of 40 and 60
// characters over 25 seconds get 0.25 s a character and end at 10000 and 25000 ms. Fractions of a
// millisecond are dropped line by line.
std::vector<uint32_t> endgame_subtitle_end_times(const std::vector<std::string>& lines,
                                                 int speech_seconds) {
    size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    // Without speech, or with nothing to spread the speech over, a
    // character takes a fixed time.
    double per_character = kSecondsPerCharacter;
    if (speech_seconds >= 0 && total > 0) {
        per_character = static_cast<double>(speech_seconds) / static_cast<double>(total);
    }
    std::vector<uint32_t> ends;
    uint32_t sum = 0;
    for (const std::string& line : lines) {
        sum += static_cast<uint32_t>(static_cast<double>(line.size()) * per_character * 1000.0);
        ends.push_back(sum);
    }
    return ends;
}

// For a long speech the step is stretched: a shift of 640 with 20000 ms gives (16 * 320 + 20000) /
// 640 = 39 ms. At the threshold of 8 * shift the formula yields 16 as well, so the speed does not
// jump there.
int endgame_pan_delay(int shift, int speech_ms) {
    if (shift <= 0) return 16;
    if (speech_ms > 8 * shift) return (16 * (shift / 2) + speech_ms) / shift;
    return 16;
}

// Fades in over the first quarter of the shift and out towards column 640. For a shift of 640 the
// quarter is 160: column 40 gives 40 / 160, column 300 gives 1 / 1 and column 600 gives 40 / 160
// again. Where the two ranges overlap the second wins.
void endgame_pan_fade(int x, int shift, int* numerator, int* denominator) {
    const int q = std::max(1, shift / 4);
    *numerator = 1;
    *denominator = 1;
    if (x <= q) {
        *numerator = std::clamp(x, 0, q);
        *denominator = q;
    }
    if (x >= kScreenWidth - q) {
        *numerator = std::clamp(kScreenWidth - x, 0, q);
        *denominator = q;
    }
}

// ---------------------------------------------------------------- death endings

int endgameDeathEndingInit() {
    // Set before the read, so the name is usable even when the table fails.
    std::snprintf(death_name, sizeof death_name, "%snar_5", kNarratorFolder);
    if (!endgame_read_death_endings(&death_endings)) {
        death_endings.clear();
        return -1;
    }
    return 0;
}

void endgameDeathEndingExit() {
    death_endings.clear();
    death_endings.shrink_to_fit();
}

// Works in two passes: the first marks the rows whose conditions hold and sums their weights, the
// second walks the marked rows until the running sum reaches the roll. The marks stay in the
// table.
void endgameSetupDeathEnding(int reason) {
    if (death_endings.empty()) {
        debug_printf("\nError: endgameSetupDeathEnding: No endgame death info!");
        return;
    }
    const int level = stat_pc_value(PC_STAT_LEVEL);
    // Weights come from the data: a negative one counts as 0 and the sum
    // stays within one roll.
    auto weight = [](const EndgameDeathEnding& row) { return static_cast<int64_t>(std::max(row.weight, 0)); };
    int64_t total = 0;
    for (EndgameDeathEnding& row : death_endings) {
        row.chosen = (row.global_var == -1 || game_get_global_var(row.global_var) < row.bound) &&
                     (row.known_area == -1 || wmAreaIsKnown(row.known_area) != 0) &&
                     (row.excluded_area == -1 || wmAreaIsKnown(row.excluded_area) == 0) &&
                     level >= row.min_level;
        if (row.chosen) total = std::min<int64_t>(total + weight(row), INT32_MAX);
    }
    // The first row is the fallback when no row qualifies, whether or not its own conditions hold.
    size_t picked = 0;
    // The forced ending needs its row: a shorter table picks by chance.
    if (reason == 0 && game_get_global_var(kForcedDeathVar) != 0 &&
        death_endings.size() > kForcedDeathRow) {
        picked = kForcedDeathRow;
    } else {
        if (reason == 2) gmovie_play(kTimeOutMovie, 0x1 | 0x2 | 0x8);
        const int roll = roll_range(0, static_cast<int>(total));
        int64_t sum = 0;
        for (size_t i = 0; i < death_endings.size(); ++i) {
            if (!death_endings[i].chosen) continue;
            sum += weight(death_endings[i]);
            // With weights 50 and 30 a roll up to 50 takes the first and 51 to 80 the second. A
            // roll of 0 takes the first marked row, even one of weight 0.
            if (sum >= roll) {
                picked = i;
                break;
            }
        }
    }
    std::snprintf(death_name, sizeof death_name, "%s%s", kNarratorFolder,
                  death_endings[picked].name.c_str());
    debug_printf("\nendgameSetupDeathEnding: Death Filename Picked: %s", death_name);
}

// Returns the static buffer itself; the next pick or start-up overwrites it.
char* endgameGetDeathEndingFileName() {
    if (death_endings.empty()) {
        debug_printf("\nError: endgameSetupDeathEnding: No endgame death info!");
        std::snprintf(death_name, sizeof death_name, "%snar_4", kNarratorFolder);
    }
    debug_printf("\nendgameSetupDeathEnding: Death Filename: %s", death_name);
    return death_name;
}

// ---------------------------------------------------------------- slideshow and credits

void endgameRunSlideshow() {
    std::vector<EndgameSlide> slides;
    if (!endgame_read_slides(&slides)) return;

    gsound_background_stop();
    const bool map_ran = map_pause_background();
    cycle_disable();
    gmouse_set_cursor(kCursorMap);
    const bool cursor_hidden = mouse_is_hidden();
    if (cursor_hidden) mouse_cursor_on();
    const int previous_font = font_get_current();
    font_select(101);
    // The screen goes black before the window exists, so neither the empty window nor the first
    // picture shows early.
    palette_fade(palette_black());
    const int32_t window = win_add(0, 0, kScreenWidth, kScreenHeight, color_rgb555_to_index(0),
                                   kWindowOnTop);
    if (window != -1) {
        gsound_speech_callback_set(speech_ended);
        // Nothing of an earlier slideshow may carry over, such as its flags or its subtitle
        // folder.
        narration = Narration{};
        int subtitles = 0;
        char* language = nullptr;
        // Subtitles need both the preference and a language, since the language names the folder
        // they are read from.
        if (config_get_int(&game_config, "preferences", "subtitles", &subtitles) &&
            subtitles != 0 && config_get_string(&game_config, "system", "language", &language) &&
            language != nullptr) {
            narration.subtitles_on = true;
            narration.subtitle_folder = std::string("text\\") + language + "\\cuts\\";
        }
        for (const EndgameSlide& slide : slides) {
            if (game_get_global_var(slide.global_var) != slide.value) continue;
            if (slide.picture == kEndgamePanorama) {
                panning_slide(window, slide);
            } else {
                static_slide(window, slide);
            }
        }
        free_subtitles();
        narration.subtitles_on = false;
        gsound_speech_callback_set(nullptr);
        win_remove(window);
    }
    font_select(previous_font);
    if (cursor_hidden) mouse_cursor_off();
    gmouse_set_cursor(kCursorArrow);
    // The slides replaced the colour table, so the game's own is loaded before the screen fades
    // back in.
    color_read_table_file("color.pal");
    palette_fade(color_loaded_palette());
    cycle_enable();
    if (map_ran) map_resume_background();
}

void endgameRunCredits() {
    gsound_background_stop();
    const bool map_ran = map_pause_background();
    palette_fade(palette_black());
    credits_music_ended = false;
    task_add(credits_music_task);
    gsound_background_callback_set(credits_music_end);
    gsound_background_play("akiss", kGsoundPlay, kGsoundStreamed, kGsoundOnce);
    // The first piece plays over the black screen for three seconds before the text rolls.
    time_wait_with_input(3000);
    credits_roll("credits.txt", -1, 0);
    gsound_background_stop();
    gsound_background_callback_set(nullptr);
    // If the credits ended before the first piece did, the task is still waiting and must not
    // start music later.
    task_remove(credits_music_task);
    credits_music_ended = false;
    color_read_table_file("color.pal");
    palette_fade(color_loaded_palette());
    if (map_ran) map_resume_background();

    // Playing on is a choice.
    const bool paused = map_pause_background();
    const bool hex_shown = gmouse_hex_cursor_is_shown();
    if (hex_shown) gmouse_hex_cursor_hide();
    const bool cursor_hidden = mouse_is_hidden();
    if (cursor_hidden) mouse_cursor_on();
    MessageListItem item;
    item.number = kGoOnQuestion;
    if (message_search(&misc_message_list, &item)) {
        const int colour = color_rgb555_to_index((31 << 10) | (18 << 5) | 8);
        // Only the answer 0 asks to quit. When the message cannot be found there is no question
        // and the game goes on.
        if (dialog_out(item.text, nullptr, 0, 169, 117, colour, nullptr, colour, kDialogYesNo) == 0) {
            QuitRequest = 2;
        }
    }
    if (cursor_hidden) mouse_cursor_off();
    if (hex_shown) gmouse_hex_cursor_show();
    if (paused) map_resume_background();
}
