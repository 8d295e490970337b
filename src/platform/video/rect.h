// Rectangles with both corners inclusive, and singly linked rectangle lists
// whose nodes are recycled through one program-wide pool.
#pragma once

#include <cstdint>

// Columns x0..x1 and rows y0..y1, both ends included; empty when x1 < x0 or y1 < y0.
struct Rect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

struct RectNode {
    Rect rect;
    RectNode* next;
};

// out = a ∩ b and 0; when they do not overlap (touching is not overlapping),
// out = a and -1. out may be a or b.
int rect_intersect(const Rect* a, const Rect* b, Rect* out);
// out = the smallest rectangle holding both. out may be a or b.
void rect_union(const Rect* a, const Rect* b, Rect* out);

// A node from the pool, which is refilled with up to 10 nodes at a time when
// empty; null only when no memory is left.
RectNode* rect_node_alloc();
// Returns the node to the pool.
void rect_node_free(RectNode* node);
// Frees every pooled node (window-system exit).
void rect_pool_release();

// Removes r from the area that the list covers: each node overlapping r is
// replaced in place by its parts above, below, left and right of r.
void rect_list_subtract(RectNode** list, const Rect* r);
