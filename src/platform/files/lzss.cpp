/*
 * Compresses and expands memory blocks by replacing repeated byte runs with references to absolute
 * positions in a ring of recent bytes. The compressor feeds input through a look-ahead area, finds
 * earlier matches through a search tree that insert_node and delete_node keep in step with the
 * ring, and gathers items in a Group before writing them. The expander needs no tree: it replays
 * the items into its own ring. Both sides must begin with the same ring contents and start
 * position, or the references would point at different bytes.
 */
#include "platform/files/lzss.h"

#include <cstring>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"

namespace {

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;
constexpr int kLongestMatch = 18;
// Matches this long or shorter go out as literals.
constexpr int kThreshold = 2;
// An index just past the ring, yet a real element of left, right and parent, so relinking may
// write parent[kNoNode] without testing for a missing child.
constexpr int kNoNode = kRingSize;
constexpr int kStart = kRingSize - kLongestMatch;
constexpr unsigned char kBlank = 0x20;

// The compressor's working set: the ring with mirror bytes behind its end so
// an 18-byte comparison never wraps, and the binary search tree over ring
// positions (256 roots, one per first byte, at kRingSize + 1 + byte).
struct Coder {
    unsigned char text[kRingSize + kLongestMatch - 1];
    // Roots have no left slot: their subtree hangs from right alone, which is why insert_node
    // starts with cmp = 1.
    int left[kRingSize + 1];
    int right[kRingSize + 257];
    // kNoNode here means the position is not in the tree.
    int parent[kRingSize + 1];
    // This and match_position describe the string inserted last; each insert_node call overwrites
    // the length.
    int match_length;
    int match_position;
};

void init_tree(Coder& c) {
    for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) c.right[i] = kNoNode;
    for (int i = 0; i < kRingSize; ++i) c.parent[i] = kNoNode;
}

// Adds the string at r and, on the way down, records the longest match among the strings it
// passes. A full 18-byte match ends the descent: the new string takes over the old node's place,
// as it will stay in the ring longer.
void insert_node(Coder& c, int r) {
    const unsigned char* key = &c.text[r];
    int p = kRingSize + 1 + key[0];
    int cmp = 1;
    c.right[r] = c.left[r] = kNoNode;
    c.match_length = 0;
    while (true) {
        int* child = cmp >= 0 ? &c.right[p] : &c.left[p];
        if (*child == kNoNode) {
            *child = r;
            c.parent[r] = p;
            return;
        }
        p = *child;
        // The root was chosen by the first byte, so that byte already matches.
        int i = 1;
        for (; i < kLongestMatch; ++i) {
            cmp = key[i] - c.text[p + i];
            if (cmp != 0) break;
        }
        if (i > c.match_length) {
            c.match_position = p;
            c.match_length = i;
            if (i >= kLongestMatch) break;
        }
    }
    // r replaces p, which leaves the tree.
    c.parent[r] = c.parent[p];
    c.left[r] = c.left[p];
    c.right[r] = c.right[p];
    c.parent[c.left[p]] = r;
    c.parent[c.right[p]] = r;
    if (c.right[c.parent[p]] == p) {
        c.right[c.parent[p]] = r;
    } else {
        c.left[c.parent[p]] = r;
    }
    c.parent[p] = kNoNode;
}

// Takes a position out before its bytes are overwritten. Positions that were never inserted, or
// were replaced by an equal string, are skipped.
void delete_node(Coder& c, int p) {
    if (c.parent[p] == kNoNode) return;
    int q;
    if (c.right[p] == kNoNode) {
        q = c.left[p];
    } else if (c.left[p] == kNoNode) {
        q = c.right[p];
    } else {
        // With two children, the replacement is the largest string of the left subtree, which
        // keeps the order. If it lies deeper than the left child, its own left subtree first moves
        // into its old place.
        q = c.left[p];
        if (c.right[q] != kNoNode) {
            do {
                q = c.right[q];
            } while (c.right[q] != kNoNode);
            c.right[c.parent[q]] = c.left[q];
            c.parent[c.left[q]] = c.parent[q];
            c.left[q] = c.left[p];
            c.parent[c.left[p]] = q;
        }
        c.right[q] = c.right[p];
        c.parent[c.right[p]] = q;
    }
    c.parent[q] = c.parent[p];
    if (c.right[c.parent[p]] == p) {
        c.right[c.parent[p]] = q;
    } else {
        c.left[c.parent[p]] = q;
    }
    c.parent[p] = kNoNode;
}

// A flag byte and up to eight items of at most two bytes.
struct Group {
    // One flag byte plus eight items of two bytes gives 17; size starts at 1 to leave room for the
    // flags.
    unsigned char bytes[17];
    int size = 1;
    unsigned char mask = 1;

    void reset() {
        bytes[0] = 0;
        size = 1;
        mask = 1;
    }
};

// Appends the group to the output; false when that would pass the limit.
bool flush_group(Group& group, unsigned char* output, int32_t& count, int32_t limit) {
    if (group.size > limit - count) return false;
    std::memcpy(output + count, group.bytes, static_cast<size_t>(group.size));
    count += group.size;
    group.reset();
    return true;
}

// The string being coded starts at r, and s is the next position to overwrite, 18 places ahead
// around the ring. len counts the real input bytes left in the look-ahead.
int32_t compress_with(Coder& c, const unsigned char* input, unsigned char* output, int32_t n) {
    init_tree(c);
    // Blanks before the start, and in the mirror of the ring's first bytes;
    // the look-ahead area starts zeroed so short inputs compare known bytes.
    std::memset(c.text, kBlank, sizeof(c.text));
    std::memset(c.text + kStart, 0, kLongestMatch);
    int32_t in = 0;
    int len = 0;
    for (; len < kLongestMatch && in < n; ++len) c.text[kStart + len] = input[in++];
    int r = kStart;
    int s = 0;
    // Puts strings starting in the blanks into the tree, so leading spaces can match at once. The
    // string at r goes in last because the loop reads its match result first.
    for (int i = 1; i <= kLongestMatch; ++i) insert_node(c, r - i);
    insert_node(c, r);

    Group group;
    group.reset();
    int32_t count = 0;
    while (len > 0) {
        // Near the end of the input a match can run into stale bytes beyond the look-ahead, so it
        // is cut to len.
        if (c.match_length > len) c.match_length = len;
        if (c.match_length <= kThreshold) {
            c.match_length = 1;
            group.bytes[0] |= group.mask;
            group.bytes[group.size++] = c.text[r];
        } else {
            group.bytes[group.size++] = static_cast<unsigned char>(c.match_position);
            // The upper four position bits share a byte with length - 3. Position 4060 (0xFDC)
            // with length 5 becomes 0xDC, 0xF2, which the expander reads as 220 + 240 * 16 = 4060
            // and 2 + 3 = 5.
            group.bytes[group.size++] = static_cast<unsigned char>(
                ((c.match_position >> 4) & 0xF0) | (c.match_length - (kThreshold + 1)));
        }
        group.mask = static_cast<unsigned char>(group.mask << 1);
        if (group.mask == 0 && !flush_group(group, output, count, n)) return -1;

        // Saved because the insertions below overwrite match_length.
        int coded = c.match_length;
        int i = 0;
        for (; i < coded && in < n; ++i) {
            // The old string must leave the tree while its bytes are still intact, since the
            // tree's order rests on them.
            delete_node(c, s);
            unsigned char byte = input[in++];
            c.text[s] = byte;
            if (s < kLongestMatch - 1) c.text[s + kRingSize] = byte;
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            insert_node(c, r);
        }
        // Input has run out: the window still advances, but the look-ahead shrinks until len
        // reaches 0 and ends the outer loop.
        for (; i < coded; ++i) {
            delete_node(c, s);
            s = (s + 1) & kRingMask;
            r = (r + 1) & kRingMask;
            if (--len != 0) insert_node(c, r);
        }
    }
    if (!flush_group(group, output, count, n)) return -1;
    return count;
}

}  // namespace

int32_t lzss_compress(const unsigned char* input, unsigned char* output, int32_t n) {
    if (n < 0 || (n > 0 && (input == nullptr || output == nullptr))) return -1;
    auto* coder = static_cast<Coder*>(internal_malloc(static_cast<int32_t>(sizeof(Coder))));
    if (coder == nullptr) {
        debug_printf("\nGRAPHLIB: Error allocating compression buffers!\n");
        return -1;
    }
    int32_t result = compress_with(*coder, input, output, n);
    mem_free(coder);
    return result;
}

int32_t lzss_decompress(const unsigned char* input, int32_t input_length, unsigned char* output,
                        int32_t n) {
    if (n < 0 || input_length < 0) return -1;
    if (n > 0 && (input == nullptr || output == nullptr)) return -1;
    auto* ring = static_cast<unsigned char*>(internal_malloc(kRingSize));
    if (ring == nullptr) {
        debug_printf("\nGRAPHLIB: Error allocating decompression buffer!\n");
        return -1;
    }
    std::memset(ring, kBlank, kStart);
    std::memset(ring + kStart, 0, kRingSize - kStart);
    int r = kStart;
    int32_t in = 0;
    int32_t produced = 0;
    unsigned int flags = 0;
    int items_left = 0;
    // Failures leave the loop through this flag so that the ring is freed in one place.
    bool truncated = false;
    auto put = [&](unsigned char byte) {
        output[produced++] = byte;
        ring[r] = byte;
        r = (r + 1) & kRingMask;
    };
    // Stops as soon as n bytes exist, so any further input is ignored and n = 0 succeeds without
    // reading.
    while (produced < n) {
        if (items_left == 0) {
            if (in >= input_length) {
                truncated = true;
                break;
            }
            flags = input[in++];
            items_left = 8;
        }
        if (flags & 1) {
            if (in >= input_length) {
                truncated = true;
                break;
            }
            put(input[in++]);
        } else {
            if (input_length - in < 2) {
                truncated = true;
                break;
            }
            int b1 = input[in++];
            int b2 = input[in++];
            int position = b1 + (b2 & 0xF0) * 16;
            int length = (b2 & 0x0F) + kThreshold + 1;
            // Copies byte by byte because a match may overlap its own output: a position one
            // behind r repeats the last byte. The check on n cuts a match that would pass the end.
            for (int k = 0; k < length && produced < n; ++k) put(ring[(position + k) & kRingMask]);
        }
        flags >>= 1;
        --items_left;
    }
    mem_free(ring);
    if (truncated) {
        debug_printf("\nGRAPHLIB: Compressed data ends before the expected length!\n");
        return -1;
    }
    return 0;
}
