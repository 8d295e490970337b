// Art ids, art lists and frame files.
//
// Every image of the game is a frame file: up to six directions of 8-bit
// frames (palette indexes, 0 transparent). An art id (Fid) packs the art type,
// the line of that type's art list, and for critters the weapon, animation and
// direction that select the file name. Loaded frame files live in the art
// cache; users lock an id, use the accessors on the locked ArtFile and unlock
// the handle.
#pragma once

#include <cstddef>
#include <cstdint>

struct CacheEntry;

// Art id: bits 0-11 list line, 12-15 weapon code (heads: fidget number),
// 16-23 animation, 24-27 art type, 28-30 direction + 1 of a one-direction
// critter file (0 for a file holding all six directions).
using Fid = int32_t;

enum ArtType : int {
    kArtItems = 0,
    kArtCritters = 1,
    kArtScenery = 2,
    kArtWalls = 3,
    kArtTiles = 4,
    kArtMisc = 5,
    kArtInterface = 6,
    kArtInventory = 7,
    kArtHeads = 8,
    kArtBackgrounds = 9,
    kArtSkilldex = 10,
    kArtTypeCount = 11,
};

constexpr int kArtDirections = 6;
// Length of a list entry: up to 12 characters and a terminating zero.
constexpr int kArtNameSize = 13;
// The header of a frame file, in the file and in memory.
constexpr int32_t kArtFileHeaderSize = 62;
// The header of each frame.
constexpr int32_t kArtFrameHeaderSize = 12;

// A frame file in memory: this header in host byte order directly followed by
// the frame area (frame n of direction d starts at offsets[d] in the frame
// area after n frames). Fields sit at their file offsets, so the record is
// packed; blocks of the cache may start at any address.
struct __attribute__((packed)) ArtFile {
    int32_t version;
    int16_t fps;           // 0 means 10
    int16_t action_frame;  // the frame at which an action takes effect
    int16_t frame_count;   // frames per direction
    int16_t shift_x[kArtDirections];
    int16_t shift_y[kArtDirections];
    int32_t offsets[kArtDirections];  // of each direction's first frame in the frame area
    int32_t data_size;                // size of the frame area
};
static_assert(sizeof(ArtFile) == kArtFileHeaderSize);

// One frame: this header followed by width * height pixels row by row.
struct __attribute__((packed)) ArtFrame {
    int16_t width;
    int16_t height;
    int32_t size;  // pixel count, width * height
    int16_t x;     // offset applied when the frame is shown
    int16_t y;
};
static_assert(sizeof(ArtFrame) == kArtFrameHeaderSize);

struct HeadInfo {
    int32_t fidgets[3];  // fidget counts of the three moods
};

// Critter list lines of the player's bodies, by outfit (0 plain, 1 jumpsuit)
// and sex (0 male, 1 female); 0 when the name is not in the list.
extern int32_t art_body_table[2][2];
// Critter list line of the player's current body.
extern int32_t art_player_body;

// Start and end.
int art_init();
void art_exit();
void art_purge_cache();

// Ids and names.
Fid art_fid_make(int type, int index, int animation, int weapon, int direction_field);
char* art_path_for_fid(Fid fid);
bool art_exists(Fid fid);
bool art_file_exists_for_fid(Fid fid);
int art_list_entry_name(int type, int index, char* out);
const char* art_type_name(int type);
int art_critter_alias(int index);
int art_critter_run_flag(Fid fid);
int art_head_fidget_count(Fid fid);
int art_anim_letters(int animation, int weapon, char* first, char* second);

// Locking.
ArtFile* art_lock_fid(Fid fid, CacheEntry** handle);
unsigned char* art_lock_frame_pixels(Fid fid, int frame, int direction, CacheEntry** handle);
unsigned char* art_lock_first_frame(Fid fid, CacheEntry** handle, int* width, int* height);
void art_unlock_handle(CacheEntry* handle);

// Accessors on a locked frame file.
int art_get_fps(const ArtFile* art);
int art_get_action_frame(const ArtFile* art);
int art_get_frame_count(const ArtFile* art);
int art_get_frame_width(const ArtFile* art, int frame, int direction);
int art_get_frame_height(const ArtFile* art, int frame, int direction);
int art_get_frame_size(const ArtFile* art, int frame, int direction, int* width, int* height);
int art_get_frame_delta(const ArtFile* art, int frame, int direction, int* dx, int* dy);
int art_get_dir_shift(const ArtFile* art, int direction, int* x, int* y);
unsigned char* art_get_frame_pixels(ArtFile* art, int frame, int direction);

// Art types switched off are left out by the object iterators and drawing;
// every type is shown at start. Types outside the table count as shown.
bool art_type_shown(int type);
void art_set_type_shown(int type, bool shown);

// Drawing.
void art_draw_scaled_to_fit(Fid fid, unsigned char* buffer, int width, int height, int pitch);

// The frame file reader over the bytes of a file: fills a block of block_size
// bytes with the frame file in memory. 0; -3 when the header is short or its
// sizes do not fit the block; -5 when a frame is short, its sizes disagree or
// it does not fit the frame area.
int art_read_frame_bytes(const unsigned char* data, size_t size, unsigned char* block,
                         int32_t block_size);
