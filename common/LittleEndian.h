/*
 * Assembles each value byte by byte, lowest byte first, so the result depends neither on the
 * host's byte order nor on the pointer's alignment.
 */
#pragma once

// Little-endian values at a byte position of a file's or a frame's bytes,
// read and written. The caller has checked that the bytes are there.

#include <bit>
#include <cstdint>

inline uint16_t Le16(const uint8_t* p)
{
    // p[1] is promoted to int before the shift, so the high byte survives until the cast narrows
    // the value to 16 bits.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Le64(const uint8_t* p)
{
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

inline int16_t LeI16(const uint8_t* p)
{
    return static_cast<int16_t>(Le16(p));
}

inline int32_t LeI32(const uint8_t* p)
{
    // The signed forms cast the unsigned value, which wraps since C++20, so the bytes FF FF FF FF
    // give -1.
    return static_cast<int32_t>(Le32(p));
}

inline int64_t LeI64(const uint8_t* p)
{
    return static_cast<int64_t>(Le64(p));
}

inline double LeDouble(const uint8_t* p)
{
    // std::bit_cast copies the 64 bits unchanged into the double.
    return std::bit_cast<double>(Le64(p));
}

inline void SetLe16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void SetLe32(uint8_t* p, uint32_t value)
{
    SetLe16(p, static_cast<uint16_t>(value));
    SetLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

inline void SetLe64(uint8_t* p, uint64_t value)
{
    SetLe32(p, static_cast<uint32_t>(value));
    SetLe32(p + 4, static_cast<uint32_t>(value >> 32));
}
