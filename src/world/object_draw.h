// Drawing the objects of the map window and finding them under the mouse.
//
// The objects of one elevation are drawn in two passes over a precomputed
// back-to-front order of hexes (flat objects first, then upright ones), each
// darkened by its hex's light, translucent kinds through tinted blend tables,
// walls and scenery in front of the player cross-faded through the player's
// see-through mask. After the roofs come the outlines, the floating texts
// and the off-grid objects.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Object;

// One object under a point: hit kind (obj_hit_test_point) and the object.
struct ObjectHit {
    int32_t kind;
    Object* obj;
};

// Hit kinds.
constexpr int kObjHitNone = 0;
constexpr int kObjHitOpaque = 1;
constexpr int kObjHitTranslucent = 2;
constexpr int kObjHitSeeThrough = 5;

// Start and end (called by the object system's start and exit): the draw-order
// tables for both centre parities (moves the view centre two tiles on), the
// brightness tables and the tint blend tables. 0, or -1 when a sample point of
// the draw-order grid falls off the hex grid or memory is out.
int obj_render_init(int width, int height);
void obj_render_exit();

// The two layers.
void obj_render_pre_roof(const Rect* rect, int elevation);
void obj_render_post_roof(const Rect* rect, int elevation);
void obj_render_object(Object* obj, const Rect* clip, int32_t light);
void obj_render_outline(Object* obj, const Rect* rect);

// The object's current frame on the map window (grown by one pixel on every
// side when it has an outline kind); all zero when its art cannot be locked
// or its tile has no screen position.
void obj_screen_rect(Object* obj, Rect* out);

// 0 miss, 1 hit, 2 hit on a translucent object, 5 hit on a wall or scenery
// object where the player's mask shows through.
int obj_hit_test_point(Object* obj, int x, int y);
// The objects under a point in drawing order (top-most last); art_type -1
// takes every type. The count; the list is allocated when it is above 0.
int obj_list_under_point(int x, int y, int elevation, int art_type, ObjectHit** out);
void obj_free_under_point_list(ObjectHit** list);

// Blitters: copy a w x h block from source (source pitch) to destination at
// (x, y) (destination pitch). Source pixel 0 is transparent except for
// obj_blit_blended.
void obj_blit_lit_block(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                        int x, int y, int destination_pitch, int32_t light);
void obj_blit_lit_blended(const uint8_t* source, int w, int h, int source_pitch,
                          uint8_t* destination, int x, int y, int destination_pitch, int32_t light,
                          const uint8_t* blend, const uint8_t* brightness);
void obj_blit_masked(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                     int x, int y, int destination_pitch, const uint8_t* mask, int mask_pitch,
                     int32_t light);
void obj_blit_blended(const uint8_t* source, int w, int h, int source_pitch, uint8_t* destination,
                      int x, int y, int destination_pitch, const uint8_t* blend,
                      const uint8_t* brightness);

// A w x h part of a frame (from column fx, row fy of its frame_w x frame_h
// pixels) drawn lit at (x, y): the same pixels as obj_blit_lit_block. Inside a
// drawing pass a frame drawn again at the same light level is copied from
// its lit copy.
void obj_blit_lit_frame(int32_t fid, int frame, int direction, const uint8_t* pixels, int frame_w,
                        int frame_h, int fx, int fy, int w, int h, uint8_t* destination, int x, int y,
                        int destination_pitch, int32_t light);

// A w x h block drawn from a lit copy: destination pixel = copy pixel where
// the source pixel is not 0 (source and copy share the pitch).
void obj_blit_from_copy(const uint8_t* source, const uint8_t* copy, int w, int h, int pitch, uint8_t* destination,
                        int destination_pitch);

// Whether the processor has the 512-bit byte instructions the blitters use
// (with table_lookups: also the 64-byte table lookups).
bool obj_cpu_has_vector_bytes(bool table_lookups);

// Whether lit rows may be applied with the processor's vector table lookups
// where it has them (the default; no lit copies are made then); returns the
// previous setting. Both ways give the same pixels.
bool obj_blit_vector_lookups(bool allowed);

// Drawing passes: between obj_draw_pass_begin() and the matching
// obj_draw_pass_end() the colour tables and the art stay as they are, so the
// lit colours of each light level and lit copies of frames are made once and
// reused. Passes nest; what was kept is dropped when an outermost one begins.
void obj_draw_pass_begin();
void obj_draw_pass_end();

// One pass over a scope.
class ObjDrawPass {
  public:
    ObjDrawPass() { obj_draw_pass_begin(); }
    ~ObjDrawPass() { obj_draw_pass_end(); }
    ObjDrawPass(const ObjDrawPass&) = delete;
    ObjDrawPass& operator=(const ObjDrawPass&) = delete;
};

// The brightness tables (256 entries, 0..7): A = (3r + 6g + b) / 40 and
// B = (r + 5g + 4b) / 40 of each palette colour's five-bit components.
const uint8_t* obj_brightness_table_a();
const uint8_t* obj_brightness_table_b();
