/*
 * Intersects, joins and subtracts rectangles with inclusive corners, and recycles list nodes
 * through g_pool. rect_list_subtract gives each overlapped node back to the pool and links up to
 * four pieces in its place, drawn from the same pool. A node must be out of its list before it is
 * freed, because the pool links nodes through the same next field.
 */
#include "platform/video/rect.h"

#include <algorithm>

#include "platform/memory/memory.h"

namespace {

constexpr int kPoolRefill = 10;

RectNode* g_pool = nullptr;

bool overlaps(const Rect& a, const Rect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

void refill_pool() {
    for (int i = 0; i < kPoolRefill; ++i) {
        auto* node = static_cast<RectNode*>(internal_malloc(sizeof(RectNode)));
        // Nodes pushed so far stay in the pool, so a partial refill still serves.
        if (node == nullptr) return;
        node->next = g_pool;
        g_pool = node;
    }
}

// Links a new node holding rect after *tail; false when no node is left.
bool insert_piece(RectNode**& tail, const Rect& rect) {
    RectNode* node = rect_node_alloc();
    if (node == nullptr) return false;
    node->rect = rect;
    node->next = *tail;
    *tail = node;
    tail = &node->next;
    return true;
}

// The parts of n outside r (r overlaps n), in the order above, below, left, right.
int split_pieces(const Rect& n, const Rect& r, Rect pieces[4]) {
    int count = 0;
    // Above and below take the full width and the sides just the shared rows, so no pieces
    // overlap: cutting {3,3,5,5} from {0,0,9,9} leaves {0,0,9,2}, {0,6,9,9}, {0,3,2,5} and
    // {6,3,9,5}.
    if (n.y0 < r.y0) pieces[count++] = {n.x0, n.y0, n.x1, r.y0 - 1};
    if (r.y1 < n.y1) pieces[count++] = {n.x0, r.y1 + 1, n.x1, n.y1};
    int32_t top = std::max(n.y0, r.y0);
    int32_t bottom = std::min(n.y1, r.y1);
    if (n.x0 < r.x0) pieces[count++] = {n.x0, top, r.x0 - 1, bottom};
    if (r.x1 < n.x1) pieces[count++] = {r.x1 + 1, top, n.x1, bottom};
    return count;
}

}  // namespace

int rect_intersect(const Rect* a, const Rect* b, Rect* out) {
    // Copied first because writing out may overwrite an input.
    Rect first = *a;
    Rect second = *b;
    if (!overlaps(first, second)) {
        *out = first;
        return -1;
    }
    *out = {std::max(first.x0, second.x0), std::max(first.y0, second.y0),
            std::min(first.x1, second.x1), std::min(first.y1, second.y1)};
    return 0;
}

void rect_union(const Rect* a, const Rect* b, Rect* out) {
    Rect first = *a;
    Rect second = *b;
    *out = {std::min(first.x0, second.x0), std::min(first.y0, second.y0),
            std::max(first.x1, second.x1), std::max(first.y1, second.y1)};
}

RectNode* rect_node_alloc() {
    if (g_pool == nullptr) refill_pool();
    RectNode* node = g_pool;
    if (node == nullptr) return nullptr;
    g_pool = node->next;
    node->next = nullptr;
    return node;
}

void rect_node_free(RectNode* node) {
    if (node == nullptr) return;
    node->next = g_pool;
    g_pool = node;
}

void rect_pool_release() {
    while (g_pool != nullptr) {
        RectNode* next = g_pool->next;
        mem_free(g_pool);
        g_pool = next;
    }
}

void rect_list_subtract(RectNode** list, const Rect* r) {
    // Copied because r may point into a node that is recycled below.
    Rect cut = *r;
    RectNode** link = list;
    while (*link != nullptr) {
        RectNode* node = *link;
        if (!overlaps(node->rect, cut)) {
            link = &node->next;
            continue;
        }
        Rect pieces[4];
        int count = split_pieces(node->rect, cut, pieces);
        *link = node->next;
        // Freed before the pieces are made, so the first piece can reuse this node. link ends
        // behind the last piece, so the pieces are not tested again.
        rect_node_free(node);
        for (int i = 0; i < count; ++i) {
            if (!insert_piece(link, pieces[i])) return;
        }
    }
}
