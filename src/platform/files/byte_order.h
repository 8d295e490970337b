// Byte order of stored values: the one set of helpers that reads and writes
// 16- and 32-bit values in a given order from and to bytes in memory. Every
// file format, writer and test uses these; nobody shifts bytes by hand.
//   load_be32 (p)        the big-endian value at p
//   store_le16 (p, v)    v little-endian at p
//   append_be32 (out, v) v big-endian at the end of a byte vector
// Signed values go through the unsigned ones: static_cast<int32_t>(load_be32(p)).
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t load_be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
inline uint16_t load_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}

inline void store_be16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
inline void store_be32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}
inline void store_le16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void store_le32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void append_be16(std::vector<uint8_t>& out, uint16_t value) {
    out.resize(out.size() + 2);
    store_be16(out.data() + out.size() - 2, value);
}
inline void append_be32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    store_be32(out.data() + out.size() - 4, value);
}
inline void append_le16(std::vector<uint8_t>& out, uint16_t value) {
    out.resize(out.size() + 2);
    store_le16(out.data() + out.size() - 2, value);
}
inline void append_le32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    store_le32(out.data() + out.size() - 4, value);
}
