/*
 * Checks rectangle intersection and union, and the linked list of rectangles from which an area
 * can be cut out. Corners are inclusive throughout, so a rectangle from 0 to 9 is ten cells wide.
 * The list tests build a chain of pool nodes, subtract a cut and then look at the pieces either
 * one by one or as a count of covers per grid cell. Nodes go back to the pool before the pool
 * itself is released.
 */
#include "platform/video/rect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool same(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

std::string text(const Rect& r) {
    return "{" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) +
           "," + std::to_string(r.y1) + "}";
}

TEST(RectIntersect, OverlapTouchAndApart) {
    // Columns 0 to 9 and 10 to 19 share no cell, so the result is -1 and out receives the first
    // rectangle. Sharing the single cell (9,9) is already an overlap and gives 0.
    const struct {
        Rect a, b;
        int result;
        Rect out;
    } cases[] = {
        {{0, 0, 9, 9}, {10, 0, 19, 9}, -1, {0, 0, 9, 9}},  // touching is not overlapping
        {{0, 0, 9, 9}, {9, 9, 20, 20}, 0, {9, 9, 9, 9}},
        {{0, 0, 9, 9}, {2, 3, 4, 5}, 0, {2, 3, 4, 5}},
        {{5, 5, 15, 15}, {0, 10, 30, 12}, 0, {5, 10, 15, 12}},
        {{0, 0, 9, 9}, {0, 20, 9, 29}, -1, {0, 0, 9, 9}},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, 0, {-5, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        Rect out{};
        EXPECT_EQ(rect_intersect(&c.a, &c.b, &out), c.result) << text(c.a) << text(c.b);
        EXPECT_TRUE(same(out, c.out)) << text(out);
    }
    Rect a{0, 0, 9, 9};
    Rect b{5, 5, 20, 20};
    // The output aliases the second input, so the function must not read b again after it has
    // started to overwrite it.
    EXPECT_EQ(rect_intersect(&a, &b, &b), 0) << "out may be an input";
    EXPECT_TRUE(same(b, {5, 5, 9, 9}));
}

TEST(RectUnion, SmallestRectangleHoldingBoth) {
    Rect a{0, 5, 3, 9};
    Rect b{10, 0, 12, 2};
    Rect out{};
    rect_union(&a, &b, &out);
    EXPECT_TRUE(same(out, {0, 0, 12, 9}));
    // The same aliasing rule for the union, this time with the first input as the output.
    rect_union(&a, &b, &a);
    EXPECT_TRUE(same(a, {0, 0, 12, 9}));
}

class RectList : public ::testing::Test {
  protected:
    // The order matters: free_list hands its nodes back to the pool, so the pool must still exist
    // at that point.
    void TearDown() override {
        free_list();
        rect_pool_release();
    }
    void add(const Rect& r) {
        RectNode* node = rect_node_alloc();
        ASSERT_NE(node, nullptr);
        node->rect = r;
        node->next = nullptr;
        // Walking the address of the link rather than the node makes an empty list work without a
        // special case, since the first link is list_ itself.
        RectNode** tail = &list_;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = node;
    }
    std::vector<Rect> rects() const {
        std::vector<Rect> out;
        for (RectNode* n = list_; n != nullptr; n = n->next) out.push_back(n->rect);
        return out;
    }
    // How many list rectangles cover each cell of a 24 × 24 grid.
    std::vector<int> coverage() const {
        // Rectangles in the list must stay within 0 to 23, because the cells are indexed without a
        // bounds check. Counting instead of marking makes overlapping pieces visible as 2.
        std::vector<int> grid(24 * 24, 0);
        for (RectNode* n = list_; n != nullptr; n = n->next) {
            for (int y = n->rect.y0; y <= n->rect.y1; ++y) {
                for (int x = n->rect.x0; x <= n->rect.x1; ++x) ++grid[y * 24 + x];
            }
        }
        return grid;
    }
    void free_list() {
        while (list_ != nullptr) {
            // The link is read before the node is freed, as the pool may reuse the node's memory.
            RectNode* next = list_->next;
            rect_node_free(list_);
            list_ = next;
        }
    }
    RectNode* list_ = nullptr;
};

TEST_F(RectList, SubtractSplitsIntoPiecesInOrder) {
    add({0, 0, 9, 9});
    Rect cut{2, 2, 5, 5};
    rect_list_subtract(&list_, &cut);
    std::vector<Rect> pieces = rects();
    // The order is above, below, left, right. The upper and lower strips take the full width and
    // the side pieces only the rows of the cut: 20 + 40 + 8 + 16 = 84 cells, which is 100 less the
    // 16 cut out.
    const Rect expected[] = {{0, 0, 9, 1}, {0, 6, 9, 9}, {0, 2, 1, 5}, {6, 2, 9, 5}};
    ASSERT_EQ(pieces.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(same(pieces[i], expected[i])) << text(pieces[i]);
}

TEST_F(RectList, SubtractCoveringRectangleRemovesTheNode) {
    add({3, 3, 4, 4});
    add({10, 10, 12, 12});
    Rect cut{0, 0, 5, 5};
    // The node that disappears is the head, so the function has to change list_ itself, which is
    // why it takes the address.
    rect_list_subtract(&list_, &cut);
    std::vector<Rect> left = rects();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(same(left[0], {10, 10, 12, 12}));
}

TEST_F(RectList, SubtractLeavesExactlyTheAreaOutsideTheCut) {
    const std::vector<Rect> lists[] = {
        {{0, 0, 23, 23}},
        {{0, 0, 7, 7}, {8, 0, 23, 5}, {2, 10, 20, 20}},
        {{4, 4, 4, 4}, {0, 12, 23, 12}, {12, 0, 12, 23}},
    };
    // Some cuts reach past the grid or miss it entirely. That is harmless here, since a cut is
    // only compared with cells and never drawn into the grid.
    const Rect cuts[] = {{2, 2, 5, 5},     {0, 0, 23, 23},   {10, 3, 14, 30}, {-5, -5, 4, 4},
                         {12, 12, 12, 12}, {30, 30, 40, 40}, {6, 0, 8, 23}};
    for (const auto& start : lists) {
        for (const Rect& cut : cuts) {
            free_list();
            for (const Rect& r : start) add(r);
            std::vector<int> before = coverage();
            rect_list_subtract(&list_, &cut);
            std::vector<int> after = coverage();
            for (int y = 0; y < 24; ++y) {
                for (int x = 0; x < 24; ++x) {
                    bool in_cut = x >= cut.x0 && x <= cut.x1 && y >= cut.y0 && y <= cut.y1;
                    // Outside the cut the count must be unchanged, not merely nonzero. The
                    // crossing lines of the third list cover (12,12) twice, and a piece that was
                    // lost or duplicated would change a count.
                    EXPECT_EQ(after[y * 24 + x], in_cut ? 0 : before[y * 24 + x])
                        << "cell " << x << "," << y << " cut " << text(cut);
                }
            }
        }
    }
}

TEST_F(RectList, PoolRecyclesNodes) {
    RectNode* first = rect_node_alloc();
    ASSERT_NE(first, nullptr);
    rect_node_free(first);
    // A freed node is the next one handed out.
    EXPECT_EQ(rect_node_alloc(), first);
    rect_node_free(first);
    std::vector<RectNode*> many;
    // These nodes are all held at the same time, so recycling alone cannot satisfy the loop.
    for (int i = 0; i < 25; ++i) {
        many.push_back(rect_node_alloc());
        ASSERT_NE(many.back(), nullptr);
    }
    for (RectNode* node : many) rect_node_free(node);
    rect_node_free(nullptr);
}

}  // namespace
