/*
 * Puts map objects into the per-tile lists, changes them in place and answers questions about
 * them. The changes that can affect list order share one path: find the node, unlink it while the
 * object still holds its old values, alter the object, then insert the node again. A move to a
 * tile wraps this in taking the object's light away first and adding it back at the new place.
 * Moving the player also updates a remembered square, which decides which roof is hidden and which
 * elevation critters are compared with. Failures return -1, and screen areas go back through an
 * optional Rect so callers can redraw.
 */
#include "world/object_place.h"

#include "game/gmouse.h"
#include "game/main.h"
#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "screens/worldmap_query.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object_draw.h"
#include "world/tile.h"
#include "world/tile_draw.h"

// This code sets it only while it is null and does not clear it, so one critter is let through per
// clearing, not per call.
Object* obj_passed_critter = nullptr;

namespace {

// The player's remembered square.
struct DudeSquare {
    int column = -1;
    int row = -1;
    int elevation = -1;
    bool no_roof = false;
    // While this is false the other fields describe no square, and each reader tests it before
    // using them.
    bool known = false;
};
// Written by update_dude_roof and obj_forget_dude_square; also read by obj_move_to_tile and
// obj_show_dude_roof.
DudeSquare dude_square;

// Also rejects -1, the tile of an object that is not on a tile.
bool tile_valid(int tile) {
    return tile >= 0 && tile < kObjTileCount;
}

bool elevation_valid(int elevation) {
    return elevation >= 0 && elevation < kObjElevationCount;
}

// Goes by the art type, not the pid. Art of other types, such as items and misc objects, does not
// block, whatever the object's flags say.
bool blocks_by_art(const Object* obj) {
    const int type = obj_art_type(obj);
    return type == kArtCritters || type == kArtScenery || type == kArtWalls;
}

// rect := a ∪ b, when rect is given.
void join(Rect* rect, const Rect& a, const Rect& b) {
    // Callers often pass *rect as one of the inputs too, so rect_union has to cope with an output
    // that is also a source.
    if (rect != nullptr) rect_union(&a, &b, rect);
}

Rect object_rect(Object* obj) {
    Rect r{};
    obj_screen_rect(obj, &r);
    return r;
}

// Takes the object's light away; the area it lit, or the object's own
// rectangle when it had no light in the map.
Rect remove_light(Object* obj) {
    Rect area{};
    // Without a lit area the object's own rectangle still has to be redrawn, so the caller gets a
    // usable area either way.
    if (obj_adjust_light(obj, true, &area) == -1) area = object_rect(obj);
    return area;
}

Rect add_light(Object* obj) {
    Rect area{};
    if (obj_adjust_light(obj, false, &area) == -1) area = object_rect(obj);
    return area;
}

// A change that only alters how the object looks: rect := before ∪ after.
template <typename Change>
int change_look(Object* obj, Rect* rect, Change change) {
    if (obj == nullptr) return -1;
    // Measured before the change runs, because afterwards the old extent can no longer be worked
    // out. With no rect the measuring is skipped.
    const Rect before = rect != nullptr ? object_rect(obj) : Rect{};
    // A refused change leaves the caller's rect untouched.
    if (change() == -1) return -1;
    if (rect != nullptr) join(rect, before, object_rect(obj));
    return 0;
}

// The square word of a square on an elevation; 0 when there are no squares.
int32_t square_word(int column, int row, int elevation) {
    const int32_t* squares = tile_squares(elevation);
    if (squares == nullptr || column < 0 || column >= kSquareGridWidth || row < 0 ||
        row >= kSquareGridHeight) {
        return 0;
    }
    return squares[row * kSquareGridWidth + column];
}

bool square_has_no_roof(int32_t word) {
    // Bits 16 to 27 hold the roof number and 1 means none. For example 0x10010000 gives 0x1001,
    // masked to 1, so no roof; 0x00020000 gives 2, a roof. The 0 that square_word returns for
    // missing squares does not count as "no roof".
    return ((word >> 16) & 0xFFF) == 1;
}

// The roof steps of moving the player onto a tile.
void update_dude_roof(int tile, int elevation, Rect* rect) {
    // A square covers two tiles by two, hence both halvings. With a grid width W, tile 2W + 5 lies
    // in column 5 / 2 = 2 and row (2W + 5) / 2W = 1.
    const int column = (tile % kTileGridWidth) / 2;
    const int row = tile / (2 * kTileGridWidth);
    if (dude_square.known && column == dude_square.column && row == dude_square.row &&
        elevation == dude_square.elevation) {
        return;
    }
    const int32_t word = square_word(column, row, elevation);
    const bool no_roof = square_has_no_roof(word);
    // Within one elevation a square of the same roof changes nothing; on
    // another elevation the roof the player left is shown again on its own
    // elevation, so that no roof stays hidden where the player no longer is.
    bool same = false;
    if (dude_square.known && dude_square.elevation == elevation) {
        const int32_t old_word = square_word(dude_square.column, dude_square.row, elevation);
        // Two squares belong to the same roof when both have one or both lack one and the top four
        // bits of their words agree. The unsigned casts keep the shift from dragging the sign bit
        // along.
        same = no_roof == dude_square.no_roof &&
               ((static_cast<uint32_t>(word) >> 28) == (static_cast<uint32_t>(old_word) >> 28));
    }
    if (!same) {
        // The old roof is shown before the new one is hidden. If both fills reach the same
        // squares, the hiding has the last word.
        if (dude_square.known && !dude_square.no_roof) {
            tile_roof_visibility_fill(dude_square.column, dude_square.row, dude_square.elevation,
                                      true);
        }
        if (!no_roof) tile_roof_visibility_fill(column, row, elevation, false);
        // The fills report no area, so the whole object window is added. This reads *rect, which
        // the caller must have filled already.
        if (rect != nullptr) join(rect, *rect, *obj_window_rect());
    }
    dude_square = DudeSquare{column, row, elevation, no_roof, true};
}

// The first multi-hex blocker standing on one of the six neighbours; with
// passing, the first critter met while obj_passed_critter is null is let
// through and stored there.
Object* neighbour_blocker(Object* except, int tile, int elevation, bool passing) {
    for (int direction = 0; direction < kRotationCount; ++direction) {
        const int neighbour = tile_step(tile, direction, 1);
        // A step from the map's edge can yield a tile outside the grid, which has no list to scan.
        if (!tile_valid(neighbour)) continue;
        for (ObjectListNode* node = obj_tile_list(neighbour); node != nullptr; node = node->next) {
            Object* obj = node->obj;
            // The tile lists are ordered by rising elevation, so the first object above the wanted
            // one ends the scan. The other scans that break here rely on the same order.
            if (obj->elevation > elevation) break;
            if (obj->elevation != elevation) continue;
            if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
            if ((obj->flags & OBJECT_MULTIHEX) == 0 || !blocks_by_art(obj)) continue;
            // Only the first critter passes. If the caller already stored one from the tile
            // itself, a multi-hex critter on a neighbour blocks.
            if (passing && obj_art_type(obj) == kArtCritters && obj_passed_critter == nullptr) {
                obj_passed_critter = obj;
                continue;
            }
            return obj;
        }
    }
    return nullptr;
}

}  // namespace

// The next move of the player then counts as entering a new square, with no earlier roof to show.
// Until that move, obj_move_to_tile compares critters with the player object's own elevation.
void obj_forget_dude_square() {
    dude_square = DudeSquare{};
}

// ------------------------------------------------------------ placement

int obj_node_place(ObjectListNode* node, int tile, int elevation, Rect* rect) {
    if (node == nullptr || node->obj == nullptr || !tile_valid(tile) || !elevation_valid(elevation)) {
        return -1;
    }
    Object* obj = node->obj;
    // Position and owner are set before the insertion, which is given only the node and so has to
    // find the place from the object. The pixel offsets restart at 0, and clearing the owner marks
    // the object as lying on the map, not in an inventory.
    obj->tile = tile;
    obj->elevation = elevation;
    obj->x = 0;
    obj->y = 0;
    obj->owner = nullptr;
    obj_insert_node(node);
    const Rect area = add_light(obj);
    if (rect != nullptr) *rect = area;
    return 0;
}

int obj_place_on_tile(Object* obj, int tile, int elevation, Rect* rect) {
    if (obj == nullptr || !tile_valid(tile) || !elevation_valid(elevation)) return -1;
    // An object may have only one node; a second would list it twice, and taking it off would
    // leave one behind.
    if (obj_find_node(obj, nullptr) != nullptr) return -1;
    auto* node = static_cast<ObjectListNode*>(internal_malloc(sizeof(ObjectListNode)));
    if (node == nullptr) return -1;
    node->obj = obj;
    node->next = nullptr;
    // The lists hold the node from here until obj_take_off_map frees it. The checks above cover
    // each reason obj_node_place has to refuse, so the new node cannot be left without a holder.
    return obj_node_place(node, tile, elevation, rect);
}

int obj_take_off_map(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return -1;
    // The light goes first, while the object still has the tile it was lit from.
    const Rect area = remove_light(obj);
    if (rect != nullptr) *rect = area;
    obj_unlink_node(obj, node, prev);
    mem_free(node);
    // The object itself is not freed. Its tile of -1 is what obj_move_to_screen later tests to
    // tell that it stands on no tile.
    obj->tile = -1;
    return 0;
}

int obj_move_to_tile(Object* obj, int tile, int elevation, Rect* rect) {
    // Everything that could make the placing fail is checked before the node is unlinked; past
    // that point a failure would leave the object in no list.
    if (obj == nullptr || !tile_valid(tile) || !elevation_valid(elevation)) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return -1;

    const int old_elevation = obj->elevation;
    const Rect old_area = remove_light(obj);
    obj_unlink_node(obj, node, prev);
    Rect new_area{};
    if (obj_node_place(node, tile, elevation, &new_area) == -1) return -1;

    // In combat a critter's target outline follows it to its new place.
    if ((combat_flags & COMBAT_RUNNING) != 0 && critter_is_critter(obj)) {
        combat_outline_critter(obj, obj->outline != 0 && (obj->outline & OUTLINE_HIDDEN) == 0);
    }

    // Must come before the player's steps, which widen *rect and so read what is stored here.
    join(rect, old_area, new_area);

    if (obj == obj_dude) {
        for (ObjectListNode* n = obj_tile_list(tile); n != nullptr; n = n->next) {
            Object* other = n->obj;
            if (other->elevation > elevation) break;
            if (other->elevation != elevation || obj_art_type(other) != kArtMisc) continue;
            // Misc art alone is not enough: the exit grid member of the data is meaningful only
            // for exit grid pids. The scan goes on after a match, so each exit grid on the tile
            // makes its own request.
            if (!pid_is_exit_grid(other->pid)) continue;
            const ObjectExitGridData& grid = other->data.exit_grid;
            MapTransition transition{grid.map, grid.elevation, grid.tile, grid.rotation};
            map_request_transition(&transition);
            // The player now knows the way in.
            wmMapSetEntranceState(grid.map, grid.elevation, 1);
        }

        // One bit per tile, eight tiles to a byte: tile 21 is byte 2, bit 5, mask 0x20.
        obj_visited_tiles()[tile >> 3] |= static_cast<uint8_t>(1 << (tile & 7));
        update_dude_roof(tile, elevation, rect);

        if (obj_dude_mask != nullptr) {
            Rect mask_area{};
            // The mask goes through this same function but is not obj_dude, so the call does not
            // recurse further. The remembered square already has the new elevation by now, so a
            // mask that is a critter does not count as having left the player's elevation.
            if (obj_move_to_tile(obj_dude_mask, tile, elevation, &mask_area) == 0 && rect != nullptr) {
                join(rect, *rect, mask_area);
            }
        }

        if (elevation != old_elevation) {
            map_set_elevation(elevation);
            tile_set_center(tile, kTileCenterRedraw | kTileCenterIgnoreLimits);
            if (combat_flags & 0x1) QuitRequest = 1;
        }
    } else if (critter_is_critter(obj)) {
        // A critter gone to another elevation than the player's (stairs, a
        // ladder, a script) leaves the fight.
        const int player_elevation = dude_square.known ? dude_square.elevation
                                     : obj_dude != nullptr ? obj_dude->elevation
                                                           : elevation;
        if (elevation != player_elevation) combat_remove_critter(obj);
    }
    return 0;
}

int obj_move_to_screen(Object* obj, int x, int y, int elevation, Rect* rect) {
    if (obj == nullptr) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = nullptr;
    Rect old_area{};
    // Three cases: an object on a tile loses its light and its tile and is linked again as a free
    // one; a free object staying on its elevation keeps its node where it is; a free object
    // changing elevation is relinked.
    if (obj->tile != -1) {
        node = obj_find_node(obj, &prev);
        if (node == nullptr) return -1;
        old_area = remove_light(obj);
        obj_unlink_node(obj, node, prev);
        obj->tile = -1;
        obj->elevation = elevation;
    } else if (obj->elevation == elevation) {
        old_area = object_rect(obj);
    } else {
        node = obj_find_node(obj, &prev);
        if (node == nullptr) return -1;
        old_area = object_rect(obj);
        obj_unlink_node(obj, node, prev);
        obj->elevation = elevation;
    }
    if (rect != nullptr) *rect = old_area;

    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art != nullptr) {
        int width = 0;
        int height = 0;
        art_get_frame_size(art, obj->frame, obj->rotation, &width, &height);
        // The point (x, y) is the middle of the frame's bottom row. A 40 by 60 frame put at (100,
        // 200) gets sx 80 and sy 141, so its last row is 141 + 59 = 200. If the art cannot be
        // locked, the old screen position stays.
        obj->sx = x - width / 2;
        obj->sy = y - height + 1;
        art_unlock_handle(handle);
    }
    // Inserted only after the new screen position is set. A null node means the object was never
    // unlinked.
    if (node != nullptr) obj_insert_node(node);
    if (rect != nullptr) join(rect, *rect, object_rect(obj));

    if (obj == obj_dude && obj_dude_mask != nullptr) {
        Rect mask_area{};
        if (obj_move_to_screen(obj_dude_mask, x, y, elevation, &mask_area) == 0 && rect != nullptr) {
            join(rect, *rect, mask_area);
        }
    }
    return 0;
}

int obj_shift_offset(Object* obj, int dx, int dy, Rect* rect) {
    if (obj == nullptr) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node == nullptr) return -1;
    Object* shown = obj == obj_dude && obj_dude_mask != nullptr ? obj_dude_mask : obj;
    const Rect before = rect != nullptr ? object_rect(shown) : Rect{};
    // The offsets change only while the node is out of its list, so the insertion works with the
    // new values. The tile stays the same and the light is not touched.
    obj_unlink_node(obj, node, prev);
    obj->x += dx;
    obj->sx += dx;
    obj->y += dy;
    obj->sy += dy;
    obj_insert_node(node);
    // The mask is shifted by the same amounts, so that it stays over the player.
    if (shown != obj) {
        ObjectListNode* mask_prev = nullptr;
        ObjectListNode* mask_node = obj_find_node(shown, &mask_prev);
        if (mask_node != nullptr) {
            obj_unlink_node(shown, mask_node, mask_prev);
            shown->x += dx;
            shown->sx += dx;
            shown->y += dy;
            shown->sy += dy;
            obj_insert_node(mask_node);
        }
    }
    if (rect != nullptr) {
        Rect after = before;
        after.x0 += dx;
        after.x1 += dx;
        after.y0 += dy;
        after.y1 += dy;
        // The object itself is measured again; for the mask the old rectangle, moved by dx and dy,
        // serves as the new one.
        if (shown == obj) after = object_rect(obj);
        join(rect, before, after);
    }
    return 0;
}

// Undoes the hiding done by update_dude_roof, but only on the elevation the player is on. The
// remembered square is left as it is.
void obj_show_dude_roof() {
    if (!dude_square.known || obj_dude == nullptr) return;
    if (dude_square.elevation != obj_dude->elevation) return;
    const int32_t word = square_word(dude_square.column, dude_square.row, dude_square.elevation);
    if (square_has_no_roof(word)) return;
    tile_roof_visibility_fill(dude_square.column, dude_square.row, dude_square.elevation, true);
}

// ------------------------------------------------------------ changes

int obj_set_rotation(Object* obj, int rotation, Rect* rect) {
    return change_look(obj, rect, [&]() {
        if (rotation < 0 || rotation >= kRotationCount) return -1;
        obj->rotation = rotation;
        return 0;
    });
}

int obj_rotate_clockwise(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    // The last rotation wraps to 0.
    return obj_set_rotation(obj, obj->rotation >= kRotationCount - 1 ? 0 : obj->rotation + 1, rect);
}

int obj_set_fid(Object* obj, Fid fid, Rect* rect) {
    return change_look(obj, rect, [&]() {
        // Only the art changes: frame and rotation carry over, so a caller switching to art with
        // fewer frames has to pick a valid frame itself.
        obj->fid = fid;
        return 0;
    });
}

namespace {

// Frames per direction of the object's art; -1 when it cannot be locked.
int frames_per_direction(const Object* obj) {
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(obj->fid, &handle);
    if (art == nullptr) return -1;
    const int frames = art_get_frame_count(art);
    art_unlock_handle(handle);
    return frames;
}

}  // namespace

int obj_set_current_frame(Object* obj, int frame, Rect* rect) {
    return change_look(obj, rect, [&]() {
        const int frames = frames_per_direction(obj);
        if (frames == -1 || frame < 0 || frame >= frames) return -1;
        obj->frame = frame;
        return 0;
    });
}

int obj_next_frame(Object* obj, Rect* rect) {
    return change_look(obj, rect, [&]() {
        const int frames = frames_per_direction(obj);
        if (frames == -1) return -1;
        // Wraps past the end: with 10 frames, 9 is followed by 0. A frame left beyond the count by
        // a change of art also returns to 0.
        obj->frame = obj->frame + 1 >= frames ? 0 : obj->frame + 1;
        return 0;
    });
}

int obj_prev_frame(Object* obj, Rect* rect) {
    return change_look(obj, rect, [&]() {
        const int frames = frames_per_direction(obj);
        if (frames == -1) return -1;
        // Wraps the other way: with 10 frames, 0 is followed by 9.
        obj->frame = obj->frame <= 0 ? frames - 1 : obj->frame - 1;
        return 0;
    });
}

int obj_flip_flat(Object* obj, Rect* rect) {
    return change_look(obj, rect, [&]() {
        ObjectListNode* prev = nullptr;
        ObjectListNode* node = obj_find_node(obj, &prev);
        if (node == nullptr) return -1;
        // The node is unlinked under the old flag and inserted under the new one, since flatness
        // affects where an object is kept.
        obj_unlink_node(obj, node, prev);
        obj->flags ^= OBJECT_FLAT;
        obj_insert_node(node);
        return 0;
    });
}

int obj_hide(Object* obj, Rect* rect) {
    if (obj == nullptr || (obj->flags & OBJECT_HIDDEN)) return -1;
    // The light is taken away before the hidden flag is set, and obj_unhide clears the flag before
    // adding it, so both light calls see an unhidden object.
    const Rect area = remove_light(obj);
    obj->flags |= OBJECT_HIDDEN;
    if (obj->outline & OUTLINE_KIND_MASK) obj->outline |= OUTLINE_HIDDEN;
    if (rect != nullptr) {
        *rect = area;
        if (obj == obj_dude && obj_dude_mask != nullptr) join(rect, *rect, object_rect(obj_dude_mask));
    }
    return 0;
}

int obj_unhide(Object* obj, Rect* rect) {
    if (obj == nullptr || (obj->flags & OBJECT_HIDDEN) == 0) return -1;
    // Cleared without a condition, so an outline hidden separately by obj_outline_hide shows again
    // too.
    obj->outline &= ~OUTLINE_HIDDEN;
    obj->flags &= ~OBJECT_HIDDEN;
    const Rect area = add_light(obj);
    if (rect != nullptr) {
        *rect = area;
        if (obj == obj_dude && obj_dude_mask != nullptr) join(rect, *rect, object_rect(obj_dude_mask));
    }
    return 0;
}

int obj_outline_set(Object* obj, int outline, Rect* rect) {
    if (obj == nullptr) return -1;
    // An existing outline is not replaced: the caller clears it first. Objects flagged against
    // highlighting refuse any outline.
    if ((obj->outline & OUTLINE_KIND_MASK) != 0 || (obj->flags & OBJECT_NO_HIGHLIGHT)) return -1;
    obj->outline = outline;
    // On a hidden object the outline waits, hidden as well, until obj_unhide reveals both.
    if (obj->flags & OBJECT_HIDDEN) obj->outline |= OUTLINE_HIDDEN;
    if (rect != nullptr) *rect = object_rect(obj);
    return 0;
}

int obj_outline_clear(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    // Measured while the outline is still set, so the area is that of the outlined object.
    if (rect != nullptr) *rect = object_rect(obj);
    obj->outline = 0;
    return 0;
}

int obj_outline_hide(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    // The kind bits stay, so obj_outline_show can bring the same outline back.
    if (obj->outline & OUTLINE_KIND_MASK) obj->outline |= OUTLINE_HIDDEN;
    if (rect != nullptr) *rect = object_rect(obj);
    return 0;
}

int obj_outline_show(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    obj->outline &= ~OUTLINE_HIDDEN;
    if (rect != nullptr) *rect = object_rect(obj);
    return 0;
}

int obj_light_on(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    if (obj->light_intensity <= 0) {
        obj->flags &= ~OBJECT_LIGHTING;
        return -1;
    }
    Rect area = object_rect(obj);
    // Light already switched on is not added a second time; the caller then just gets the object's
    // rectangle.
    if ((obj->flags & OBJECT_LIGHTING) == 0) {
        obj->flags |= OBJECT_LIGHTING;
        area = add_light(obj);
    }
    if (rect != nullptr) *rect = area;
    return 0;
}

int obj_light_off(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    if (obj->light_intensity <= 0) {
        obj->flags &= ~OBJECT_LIGHTING;
        return -1;
    }
    Rect area = object_rect(obj);
    if (obj->flags & OBJECT_LIGHTING) {
        // Removed while the lighting flag is still set, the reverse of the order in obj_light_on.
        area = remove_light(obj);
        obj->flags &= ~OBJECT_LIGHTING;
    }
    if (rect != nullptr) *rect = area;
    return 0;
}

int obj_set_light_params(Object* obj, int radius, int intensity, Rect* rect) {
    if (obj == nullptr) return -1;
    const bool had_light = obj->light_intensity > 0;
    Rect removed{};
    // The old light has to go before the fields change, because obj_adjust_light is given only the
    // object and must subtract the same radius and intensity that were added.
    const bool was_removed =
        (obj->flags & OBJECT_LIGHTING) != 0 && obj_adjust_light(obj, true, &removed) == 0;
    if (intensity <= 0) {
        obj->light_radius = 0;
        obj->light_intensity = 0;
        obj->flags &= ~OBJECT_LIGHTING;
        if (rect != nullptr && was_removed) *rect = removed;
        // Switching off a light that was not there reports -1, and rect is written only if light
        // was really removed.
        return had_light ? 0 : -1;
    }
    // The light spreading takes radii 0..8.
    obj->light_radius = radius > 8 ? 8 : (radius < 0 ? 0 : radius);
    obj->light_intensity = intensity;
    obj->flags |= OBJECT_LIGHTING;
    Rect added{};
    const bool was_added = obj_adjust_light(obj, false, &added) == 0;
    if (rect != nullptr) {
        if (was_removed) {
            *rect = removed;
            if (was_added) join(rect, *rect, added);
        } else if (was_added) {
            join(rect, *rect, added);
        }
    }
    return 0;
}

// ------------------------------------------------------------ queries

Object* obj_blocker_at_tile(Object* except, int tile, int elevation) {
    // A tile outside the map reports no blocker, so callers have to check the range themselves.
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation) continue;
        if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
        if (blocks_by_art(obj)) return obj;
    }
    // With the tile itself free, a multi-hex object on one of the six neighbours can still block
    // it.
    return neighbour_blocker(except, tile, elevation, false);
}

Object* obj_shoot_blocker_at_tile(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation || obj == except) continue;
        if (obj->flags & OBJECT_HIDDEN) continue;
        // A shot passes only when both flags are set; an object one can merely walk through still
        // stops it.
        if ((obj->flags & OBJECT_NO_BLOCK) && (obj->flags & OBJECT_SHOOT_THRU)) continue;
        if (blocks_by_art(obj)) return obj;
    }
    return neighbour_blocker(except, tile, elevation, false);
}

Object* obj_blocker_passing_critter(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation) continue;
        if ((obj->flags & (OBJECT_HIDDEN | OBJECT_NO_BLOCK)) != 0 || obj == except) continue;
        if (!blocks_by_art(obj)) continue;
        // The first critter is stored and skipped. Once obj_passed_critter is set, later critters
        // block, the stored one included if it is met again.
        if (obj_art_type(obj) == kArtCritters && obj_passed_critter == nullptr) {
            obj_passed_critter = obj;
            continue;
        }
        return obj;
    }
    return neighbour_blocker(except, tile, elevation, true);
}

// Only scenery and walls hide what is behind them, unless they let light through. Critters do not,
// and neighbouring tiles are not looked at.
Object* obj_sight_blocker_at_tile(Object* except, int tile, int elevation) {
    if (!tile_valid(tile)) return nullptr;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        Object* obj = node->obj;
        if (obj->elevation > elevation) break;
        if (obj->elevation != elevation || obj == except) continue;
        if (obj->flags & (OBJECT_HIDDEN | OBJECT_LIGHT_THRU)) continue;
        const int type = obj_art_type(obj);
        if (type == kArtScenery || type == kArtWalls) return obj;
    }
    return nullptr;
}

bool obj_tile_occupied_except(int tile, int elevation) {
    if (!tile_valid(tile)) return false;
    // The hex cursor's two objects lie where the mouse points: they occupy nothing.
    const Object* overlay = gmouse_overlay_object();
    const Object* label = gmouse_label_object();
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        const Object* obj = node->obj;
        if (obj->elevation == elevation && obj != overlay && obj != label) return true;
    }
    return false;
}

// Returns 0 when a scroll blocker is there and -1 when not, so the result must not be used as a
// truth value.
int obj_tile_has_scroll_blocker(int tile, int elevation) {
    if (tile <= 0 || tile >= kObjTileCount) return -1;
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        const Object* obj = node->obj;
        if (obj->elevation == elevation && obj->pid == kPidScrollBlocker) return 0;
    }
    return -1;
}

int obj_hex_distance(const Object* a, const Object* b) {
    if (a == nullptr || b == nullptr) return 0;
    return obj_hex_distance_tiles(a, a->tile, b, b->tile);
}

int obj_hex_distance_tiles(const Object* a, int tile_a, const Object* b, int tile_b) {
    if (a == nullptr || b == nullptr) return 0;
    // Each multi-hex object reaches one hex further, which shortens the gap by one: distance 5
    // with one such object gives 4, and distance 1 with two gives -1, raised to 0. The tiles are
    // passed separately, so a caller can ask about positions the objects do not hold.
    int distance = tile_hex_distance(tile_a, tile_b);
    if (a->flags & OBJECT_MULTIHEX) --distance;
    if (b->flags & OBJECT_MULTIHEX) --distance;
    return distance < 0 ? 0 : distance;
}

char* obj_display_name(Object* obj) {
    if (obj == nullptr) return proto_display_name(-1);
    switch (obj_art_type(obj)) {
        case kArtItems:
            return item_name_text(obj);
        case kArtCritters:
            return critter_display_name(obj);
        default:
            return proto_display_name(obj->pid);
    }
}

char* obj_description(Object* obj) {
    if (obj == nullptr) return proto_description_text(-1);
    if (obj_art_type(obj) == kArtItems) return item_desc_text(obj);
    return proto_description_text(obj->pid);
}

Object* obj_outermost_owner(Object* obj) {
    if (obj == nullptr) return nullptr;
    Object* owner = obj->owner;
    // An object nobody holds gives null, not itself. An item in a bag carried by a critter gives
    // the critter.
    if (owner == nullptr) return nullptr;
    while (owner->owner != nullptr) owner = owner->owner;
    return owner;
}

bool obj_can_be_talked_to(Object* obj) {
    if (obj == nullptr || !proto_allows_talk(obj->pid)) return false;
    return pid_kind(obj->pid) == kProtoCritter && critter_can_act(obj);
}

bool obj_can_be_used(Object* obj) {
    if (obj == nullptr) return false;
    // These three pids are refused whatever their prototype allows.
    if (obj->pid == 205 || obj->pid == 206 || obj->pid == 209) return false;
    return proto_allows_use(obj->pid);
}

bool obj_scenery_data_flag(Object* obj) {
    // The kind is checked first because the scenery part of the prototype is read below.
    if (obj == nullptr || pid_kind(obj->pid) != kProtoScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return false;
    return (proto->scenery.data.words[0] & 0x4) != 0;
}

int obj_light_level_seen(Object* obj) {
    if (obj == nullptr) return 0;
    int32_t level = light_get_tile_raw(obj->elevation, obj->tile);
    // The player's own light is left out, so carrying a light does not raise the result. A raw
    // level of 0x14000 with an intensity of 0x6000 gives 0xE000, while another object on that tile
    // is capped at 0x10000.
    if (obj == obj_dude) level -= obj->light_intensity;
    const int32_t ambient = light_ambient_level();
    // The ambient level is the floor, applied before the cap, so the result does not exceed
    // 0x10000 even with a higher ambient level.
    if (level < ambient) level = ambient;
    if (level > 0x10000) level = 0x10000;
    return level;
}
