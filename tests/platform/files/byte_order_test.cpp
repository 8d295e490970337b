/*
 * Checks the helpers that load, store and append 16-bit and 32-bit numbers in big-endian and
 * little-endian order. Each table row gives a value with its bytes in both orders, and every
 * helper is held against those bytes, not against its counterpart, so two matching mistakes cannot
 * cancel out.
 */
#include "platform/files/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each value as it is stored in both orders; the top bits set so that sign
// extension or a narrow shift would show.
struct Case {
    uint32_t value;
    Bytes be, le;
};

TEST(ByteOrder, ThirtyTwoBitValuesBothWaysInBothOrders) {
    const Case cases[] = {
        {0x00000000u, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0x12345678u, {0x12, 0x34, 0x56, 0x78}, {0x78, 0x56, 0x34, 0x12}},
        {0xFEDCBA98u, {0xFE, 0xDC, 0xBA, 0x98}, {0x98, 0xBA, 0xDC, 0xFE}},
        {0x80000001u, {0x80, 0, 0, 1}, {1, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(load_be32(c.be.data()), c.value);
        EXPECT_EQ(load_le32(c.le.data()), c.value);
        Bytes be(4), le(4);
        store_be32(be.data(), c.value);
        store_le32(le.data(), c.value);
        EXPECT_EQ(be, c.be);
        EXPECT_EQ(le, c.le);
        // The byte already there shows that appending keeps what the vector holds: 0x12345678 must
        // give AA 12 34 56 78 78 56 34 12.
        Bytes appended{0xAA};
        append_be32(appended, c.value);
        append_le32(appended, c.value);
        Bytes expected{0xAA};
        expected.insert(expected.end(), c.be.begin(), c.be.end());
        expected.insert(expected.end(), c.le.begin(), c.le.end());
        EXPECT_EQ(appended, expected);
    }
    const uint8_t minus_two[] = {0xFF, 0xFF, 0xFF, 0xFE};
    // The loaders return unsigned values; a signed field is read by casting, here 0xFFFFFFFE to
    // -2.
    EXPECT_EQ(static_cast<int32_t>(load_be32(minus_two)), -2);
}

TEST(ByteOrder, SixteenBitValuesBothWaysInBothOrders) {
    const Case cases[] = {
        {0x0000, {0, 0}, {0, 0}},
        {0x1234, {0x12, 0x34}, {0x34, 0x12}},
        {0xFF80, {0xFF, 0x80}, {0x80, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Case holds 32 bits for both tests, so the value is narrowed here to the width under
        // test.
        const auto value = static_cast<uint16_t>(c.value);
        EXPECT_EQ(load_be16(c.be.data()), value);
        EXPECT_EQ(load_le16(c.le.data()), value);
        Bytes be(2), le(2);
        store_be16(be.data(), value);
        store_le16(le.data(), value);
        EXPECT_EQ(be, c.be);
        EXPECT_EQ(le, c.le);
        Bytes appended;
        append_be16(appended, value);
        append_le16(appended, value);
        Bytes expected = c.be;
        expected.insert(expected.end(), c.le.begin(), c.le.end());
        EXPECT_EQ(appended, expected);
    }
    const uint8_t minus_one[] = {0xFF, 0xFF};
    // The cast must be to the 16-bit type: 0xFFFF widened straight to int would be 65535.
    EXPECT_EQ(static_cast<int16_t>(load_le16(minus_one)), -1);
}

}  // namespace
