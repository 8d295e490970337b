// The talking head of the dialogue screen: fidgets, mood transitions and lip
// sync, drawn by a background task that also carries out the panel requests.
#include <algorithm>

#include "game/gsound.h"
#include "game/lips.h"
#include "platform/memory/debug.h"
#include "platform/sound/sound.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "rules/roll.h"
#include "screens/gdialog.h"
#include "screens/gdialog_internal.h"
#include "world/art.h"
#include "world/map.h"
#include "world/tile.h"

namespace gd {
Head g_head;
}  // namespace gd

using gd::g_head;
using gd::g_talk;

namespace {

// Lip frame of each phoneme.
constexpr int kLipFrames[42] = {0, 3, 1, 1, 3, 1, 1, 1, 7, 8, 7, 3, 1, 8, 1, 7, 7, 6, 6, 2, 2,
                                2, 2, 4, 4, 5, 5, 2, 2, 2, 2, 2, 6, 2, 2, 5, 8, 2, 2, 2, 2, 8};

constexpr int kHeadMapX = 126;
constexpr int kHeadMapY = 74;

int head_index(int32_t fid) { return fid & 0xFFF; }

int lip_animation_of(int mood) {
    if (mood == kGdMoodGood) return 9;
    if (mood == kGdMoodNeutral) return 10;
    return 11;
}

// With fidget null the head task stops after the panel request and play_transition returns at
// once, so a caller that wants the head to keep moving must choose a new fidget after this.
void release_fidget() {
    if (g_head.fidget_handle != nullptr) art_unlock_handle(g_head.fidget_handle);
    g_head.fidget_handle = nullptr;
    g_head.fidget = nullptr;
    g_head.fidget_fid = -1;
}

void release_lips() {
    if (g_head.lips_handle != nullptr) art_unlock_handle(g_head.lips_handle);
    g_head.lips_handle = nullptr;
    g_head.lips = nullptr;
    g_head.lips_animation = -1;
}

// Milliseconds per frame, rounded down: 12 frames a second give 83. Missing art counts as 10 a
// second (100 ms), and a rate below 1 counts as 1, which keeps the division from failing on zero.
uint32_t delay_of(const ArtFile* art) {
    const int fps = art != nullptr ? art_get_fps(art) : 10;
    return static_cast<uint32_t>(1000 / std::max(fps, 1));
}

// Draws an art frame with transparency into a buffer, clipped to the
// rectangle (inclusive).
void draw_clipped(const uint8_t* pixels, int width, int height, uint8_t* dest, int pitch, int x, int y,
                  const Rect& clip) {
    for (int row = 0; row < height; ++row) {
        const int to_y = y + row;
        if (to_y < clip.y0 || to_y > clip.y1) continue;
        for (int col = 0; col < width; ++col) {
            const int to_x = x + col;
            if (to_x < clip.x0 || to_x > clip.x1) continue;
            const uint8_t v = pixels[row * width + col];
            if (v != 0) dest[to_y * pitch + to_x] = v;
        }
    }
}

// Lays an overlay over the backdrop: each pixel picks a row of the colour's
// blend table for the pixel below it.
void draw_overlay(const gd::Picture& overlay, const uint8_t* blend, uint8_t* dest, int x, int y) {
    if (overlay.pixels == nullptr || blend == nullptr) return;
    for (int row = 0; row < overlay.height; ++row) {
        const int to_y = y + row;
        if (to_y < 0 || to_y >= 480) continue;
        for (int col = 0; col < overlay.width; ++col) {
            const int to_x = x + col;
            if (to_x < 0 || to_x >= 640) continue;
            const int v = overlay.pixels[row * overlay.width + col];
            // Higher overlay values pick lower rows: 1 gives 255 / 16 = row 15, 128 gives row 8,
            // 255 gives row 0. Value 0 would come out as row 16, past the others, so it is sent to
            // row 0.
            const int blend_row = v == 0 ? 0 : (256 - v) / 16;
            uint8_t& pixel = dest[to_y * 640 + to_x];
            pixel = blend[blend_row * 256 + pixel];
        }
    }
}

void draw_lip_frame(int frame) {
    if (g_head.lips == nullptr) return;
    // A lip frame the art lacks is skipped.
    if (frame < 0 || frame >= art_get_frame_count(g_head.lips)) return;
    gd::head_draw_frame(g_head.lips, frame);
    g_head.lip_frame_shown = frame;
}

// Plays one head animation to its end while the caller waits. The current fidget runs out first,
// so that the head does not jump in mid-movement. Afterwards no fidget is held; head_react chooses
// one for the new mood straight away.
void play_transition(int animation) {
    if (g_head.fidget == nullptr || g_talk.panel_window == -1) return;
    mouse_cursor_off();
    debug_printf("Starting transition...\n");
    debug_printf("Waiting for fidget to complete...\n");
    const int count = art_get_frame_count(g_head.fidget);
    while (g_head.frame < count) {
        gd::wait_since(g_head.last_frame_time, g_head.frame_delay);
        gd::head_draw_frame(g_head.fidget, g_head.frame);
        g_head.last_frame_time = time_now();
        ++g_head.frame;
    }
    g_head.frame = 0;
    release_fidget();

    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(art_fid_make(kArtHeads, head_index(g_head.fid), animation, 0, 0), &handle);
    if (art == nullptr) {
        debug_printf("\tError locking transition...\n");
    } else {
        const uint32_t delay = delay_of(art);
        const int frames = art_get_frame_count(art);
        uint32_t last = time_now();
        for (int frame = 0; frame < frames; ++frame) {
            if (frame > 0) gd::wait_since(last, delay);
            gd::head_draw_frame(art, frame);
            last = time_now();
        }
        art_unlock_handle(handle);
    }
    debug_printf("Finished transition...\n");
    mouse_cursor_on();
}

}  // namespace

// ---------------------------------------------------------------- pure rules

int gdialog_fidget_pick(int roll, int* boredom, int count) {
    // Half the boredom is added to the roll, so a head left idle for long tends to the higher
    // numbers. With two fidgets a roll of 60 gives the first, but with boredom 20 it becomes 70
    // and gives the second. With three, below 52 is the first, 52 to 76 the second, 77 up the
    // third, and boredom starts again from 0.
    int idle = boredom != nullptr ? *boredom : 0;
    const int r = roll + idle / 2;
    switch (count) {
        case 1:
            return 1;
        case 2:
            return r >= 68 ? 2 : 1;
        case 3:
            if (boredom != nullptr) *boredom = 0;
            if (r < 52) return 1;
            if (r >= 77) return 3;
            return 2;
        default:
            return count;
    }
}

int gdialog_lip_frame(int phoneme) {
    // Codes past the table stay in the lip data: the mouth rests for them.
    if (phoneme < 0 || phoneme >= static_cast<int>(std::size(kLipFrames))) return 0;
    return kLipFrames[phoneme];
}

// A good reaction (-1) moves the mood one step up and a bad one (1) one step down; at either end
// the mood stays but still has an animation. From neutral, -1 gives animation 3 and the good mood.
// The outputs are written only when it returns true.
bool gdialog_mood_transition(int mood, int reaction, int* animation, int* new_mood) {
    int anim = -1;
    int next = mood;
    if (reaction == -1) {
        if (mood == kGdMoodGood) anim = 0, next = kGdMoodGood;
        if (mood == kGdMoodNeutral) anim = 3, next = kGdMoodGood;
        if (mood == kGdMoodBad) anim = 6, next = kGdMoodNeutral;
    } else if (reaction == 1) {
        if (mood == kGdMoodGood) anim = 2, next = kGdMoodNeutral;
        if (mood == kGdMoodNeutral) anim = 5, next = kGdMoodBad;
        if (mood == kGdMoodBad) anim = 8, next = kGdMoodBad;
    }
    if (anim == -1) return false;
    if (animation != nullptr) *animation = anim;
    if (new_mood != nullptr) *new_mood = next;
    return true;
}

// ---------------------------------------------------------------- fidgets

void gdialog_choose_fidget(int32_t head_fid, int mood) {
    if (head_fid == -1) {
        release_fidget();
        release_lips();
        g_head.fid = -1;
        g_head.mood = -1;
        gd::head_draw_frame(nullptr, 0);
        return;
    }
    g_head.fid = head_fid;
    const int lip_animation = lip_animation_of(mood);
    // Only the lip animation is compared, not the head. head_close resets it to -1, so a head
    // opened after that locks its own lip art.
    if (lip_animation != g_head.lips_animation) {
        release_lips();
        g_head.lips = art_lock_fid(art_fid_make(kArtHeads, head_index(head_fid), lip_animation, 0, 0),
                                   &g_head.lips_handle);
        if (g_head.lips == nullptr) {
            debug_printf("failure!\n");
        } else {
            g_head.lips_animation = lip_animation;
        }
    }
    const int count = art_head_fidget_count(art_fid_make(kArtHeads, head_index(head_fid), mood, 0, 0));
    // The return comes before the old fidget is released and before the mood is stored, so both
    // stay as they were.
    if (count == -1) {
        debug_printf("\tError - No available fidgets for given frame id\n");
        return;
    }
    const int number = gdialog_fidget_pick(roll_range(1, 100), &g_head.boredom, count);
    debug_printf("Choosing fidget %d out of %d\n", number, count);
    release_fidget();
    g_head.fidget_fid = art_fid_make(kArtHeads, head_index(head_fid), mood, number, 0);
    g_head.fidget = art_lock_fid(g_head.fidget_fid, &g_head.fidget_handle);
    g_head.frame = 0;
    g_head.mood = mood;
    g_head.frame_delay = delay_of(g_head.fidget);
}

// ---------------------------------------------------------------- drawing

void gd::head_draw_frame(ArtFile* art, int frame) {
    // Composes the head area anew for each frame: background or map, then head, overlays and
    // border strips. Nothing is drawn while there is no backdrop window.
    uint8_t* dest = g_talk.backdrop != -1 ? win_get_buf(g_talk.backdrop) : nullptr;
    if (dest == nullptr) return;
    const Rect area = {kGdHeadX, kGdHeadY, kGdHeadX + kGdHeadWidth - 1, kGdHeadY + kGdHeadHeight - 1};
    if (art == nullptr) {
        if (g_head.map_redraw) {
            g_head.map_redraw = false;
            tile_redraw_all();
        }
        uint8_t* map = map_window != -1 ? win_get_buf(map_window) : nullptr;
        if (map != nullptr) {
            const int width = win_get_width(map_window);
            const int height = win_get_height(map_window);
            for (int row = 0; row < kGdHeadHeight && kHeadMapY + row < height; ++row) {
                for (int col = 0; col < kGdHeadWidth && kHeadMapX + col < width; ++col) {
                    dest[(kGdHeadY + row) * 640 + kGdHeadX + col] =
                        map[(kHeadMapY + row) * width + kHeadMapX + col];
                }
            }
        }
    } else {
        // The background is copied before every head frame: head pixels of colour 0 let it
        // through, and without a fresh copy parts of the previous frame would remain.
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        const uint8_t* back = art_lock_first_frame(art_fid_make(kArtBackgrounds, g_head.background, 0, 0, 0),
                                                   &handle, &width, &height);
        if (back == nullptr) {
            debug_printf("\tError locking background in display...\n");
        } else if (width < kGdHeadWidth || height < kGdHeadHeight) {
            // A picture smaller than the head area is not copied.
            debug_printf("\tError getting background data in display...\n");
        } else {
            for (int row = 0; row < kGdHeadHeight; ++row) {
                std::copy_n(back + row * width, kGdHeadWidth, dest + (kGdHeadY + row) * 640 + kGdHeadX);
            }
        }
        if (handle != nullptr) art_unlock_handle(handle);

        // Each frame's x offset is relative to the one before, so the sum is carried in running_x
        // and frame 0 restarts it. Fidgets and transitions must therefore be drawn in order from
        // frame 0, and drawing a later frame twice would add its offset twice.
        if (frame == 0) g_head.running_x = 0;
        int dx = 0;
        int dy = 0;
        if (art_get_frame_delta(art, frame, 0, &dx, &dy) == 0) g_head.running_x += dx;
        const uint8_t* pixels = art_get_frame_pixels(art, frame, 0);
        int frame_width = 0;
        int frame_height = 0;
        if (pixels == nullptr || art_get_frame_size(art, frame, 0, &frame_width, &frame_height) != 0) {
            debug_printf("\tError getting head data in display...\n");
        } else {
            int shift_x = 0;
            int shift_y = 0;
            art_get_dir_shift(art, 0, &shift_x, &shift_y);
            const int x = (kGdHeadWidth - frame_width) / 2 + shift_x + g_head.running_x;
            const int y = kGdHeadHeight - frame_height;
            // Frames larger than the head area stay inside it.
            draw_clipped(pixels, frame_width, frame_height, dest, 640, kGdHeadX + x, kGdHeadY + y, area);
        }
    }

    // The overlays mix with the pixels already there, so they must follow the head or map, and the
    // strips come last to lie on top. The second overlay is placed by its foot, just above row
    // 212.
    draw_overlay(g_talk.overlay_a, g_talk.blend_a, dest, 426, 15);
    draw_overlay(g_talk.overlay_b, g_talk.blend_b, dest, 129, 212 - g_talk.overlay_b.height);
    static constexpr Rect kStrips[gd::kStripCount] = {
        {126, 14, 152, 40},  {488, 14, 514, 40},  {126, 188, 152, 214}, {488, 188, 514, 214},
        {152, 14, 488, 24},  {152, 204, 488, 214}, {126, 40, 136, 188},  {504, 40, 514, 188},
    };
    const Rect screen = {0, 0, 639, 479};
    for (int k = 0; k < gd::kStripCount; ++k) {
        if (g_talk.strips[k] == nullptr) continue;
        const Rect& r = kStrips[k];
        draw_clipped(g_talk.strips[k], r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, dest, 640, r.x0, r.y0, screen);
    }
    Rect refresh = {kGdHeadX, kGdHeadY, kGdHeadX + kGdHeadWidth, kGdHeadY + kGdHeadHeight};
    win_refresh_rect(g_talk.backdrop, &refresh);
}

// ---------------------------------------------------------------- the head task

void gdialog_head_task() {
    // Panel requests come first, so they are carried out even with no head on show. Then speech
    // has priority over fidgets: while it is active, the fidget's frames stand still.
    gd::serve_panel_request();
    if (g_head.fidget == nullptr) return;
    if (g_head.speech_active) {
        lips_update_speech();
        if (lips_phoneme_changed()) {
            draw_lip_frame(gdialog_lip_frame(lips_current_phoneme()));
            lips_clear_phoneme_changed();
        }
        Sound* sound = lips_data()->sound;
        // The end of the sound ends the speech. The mouth goes to lip frame 0 and the head counts
        // as finished, so the next fidget waits for the idle delay. This branch does not move
        // last_frame_time, so after a long speech that delay may already be over.
        if (sound == nullptr || !soundPlaying(sound)) {
            gdialogStopSpeech();
            draw_lip_frame(0);
            g_head.finished = true;
            g_head.boredom = 3;
            g_head.frame = 0;
        }
        return;
    }
    const uint32_t now = time_now();
    if (!g_head.finished) {
        const int count = art_get_frame_count(g_head.fidget);
        // Past the last frame the head returns to frame 0 and rests; the idle delay then counts
        // from the last timed frame, not from this one.
        if (g_head.frame >= count) {
            gd::head_draw_frame(g_head.fidget, 0);
            g_head.finished = true;
        } else if (time_diff(now, g_head.last_frame_time) >= g_head.frame_delay) {
            gd::head_draw_frame(g_head.fidget, g_head.frame);
            g_head.last_frame_time = now;
            ++g_head.frame;
        }
        return;
    }
    if (time_diff(now, g_head.last_frame_time) >= g_head.idle_delay) {
        g_head.finished = false;
        // Boredom grows by the seconds just waited, so this line must come before the new delay is
        // rolled: the first wait of 10000 ms adds 10, and a roll of 2 makes the next wait 6000 ms.
        g_head.boredom += static_cast<int>(g_head.idle_delay / 1000);
        g_head.idle_delay = static_cast<uint32_t>((roll_range(0, 3) + 4) * 1000);
        gdialog_choose_fidget(g_head.fid, g_head.mood);
    }
}

void gd::head_task_add() {
    if (g_head.task_added) return;
    task_add(gdialog_head_task);
    g_head.task_added = true;
}

void gd::head_task_remove() {
    if (!g_head.task_added) return;
    task_remove(gdialog_head_task);
    g_head.task_added = false;
}

// The clock is set before the first fidget is chosen, so its first frame waits one delay. The task
// is added even for a head of -1, because it also serves the panel requests.
void gd::head_open(int32_t head_fid, int mood) {
    g_head.map_redraw = true;
    g_head.idle_delay = 10000;
    g_head.finished = false;
    g_head.last_frame_time = time_now();
    gd::head_task_add();
    gdialog_choose_fidget(head_fid, mood);
}

// The task goes first, so that it cannot run on art that has been given back.
void gd::head_close() {
    gd::head_task_remove();
    release_fidget();
    release_lips();
    g_head.fid = -1;
    g_head.mood = -1;
}

// Boredom is cleared for a neutral reaction too, though nothing else happens then. Otherwise the
// transition plays to its end before the new mood is stored, and the fidget for that mood follows.
void gd::head_react(int reaction) {
    g_head.boredom = 0;
    int animation = 0;
    int mood = 0;
    if (reaction == 0 || g_head.fid == -1) return;
    if (!gdialog_mood_transition(g_head.mood, reaction, &animation, &mood)) return;
    play_transition(animation);
    gdialog_choose_fidget(g_head.fid, mood);
}

// ---------------------------------------------------------------- reactions and speech

int gdialogShowReaction(int reaction) {
    debug_printf("Dialogue Reaction: ");
    if (reaction == -1) {
        debug_printf("Said Good\n");
    } else if (reaction == 0) {
        debug_printf("Said Neutral\n");
    } else if (reaction == 1) {
        debug_printf("Said Bad\n");
    } else {
        debug_printf("\n");
        return -1;
    }
    gd::head_react(reaction);
    return 0;
}

int32_t gdialog_head_fid() { return g_head.fid; }

void gdialogLoadSpeech(const char* name) {
    if (name == nullptr) {
        debug_printf("\nGDialog: Bleep!");
        gsound_play_sfx_file("censor");
        return;
    }
    char head[kArtNameSize + 1] = {};
    // The head's art name goes to the loader along with the speech name. speech_active is set only
    // after both steps succeed, so a failed load leaves the fidgets running.
    if (art_list_entry_name(kArtHeads, head_index(g_head.fid), head) == -1) return;
    if (lips_load_file(name, head) == -1) return;
    g_head.speech_active = true;
    lips_play_speech();
    debug_printf("Starting lipsynch speech");
}

void gdialogStopSpeech() {
    if (!g_head.speech_active) return;
    g_head.speech_active = false;
    debug_printf("Ending lipsynch system");
    lips_free_speech();
}

// Halts the panel requests as well as the head, since the same task serves them;
// gdialogHeadAnimStart sets both going again while the dialogue window is open.
void gdialogHeadAnimStop() {
    gd::head_task_remove();
}

void gdialogHeadAnimStart() {
    if (g_talk.window_open) gd::head_task_add();
}
