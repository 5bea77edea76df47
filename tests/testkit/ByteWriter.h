#pragma once

// Little-endian byte writers for the fixture writers of recording formats.
// Every writer stores at a byte offset of a growable buffer: the buffer grows
// (zero-filled) when the value reaches past its end, so a fixture can lay out
// a header by offsets in any order or append with Append*.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

void Put8(Bytes& buffer, size_t offset, uint8_t value);
void Put16(Bytes& buffer, size_t offset, uint16_t value);
void Put32(Bytes& buffer, size_t offset, uint32_t value);
void Put64(Bytes& buffer, size_t offset, uint64_t value);
// The IEEE 754 bit pattern of the value, little-endian.
void PutDouble(Bytes& buffer, size_t offset, double value);
void PutBytes(Bytes& buffer, size_t offset, std::span<const uint8_t> data);
// A fixed-width text field: the text's bytes, then zeros up to `fieldSize`.
// A text that leaves no room for the terminating zero is an error
// (std::invalid_argument): fixtures say what they mean.
void PutText(Bytes& buffer, size_t offset, std::string_view text, size_t fieldSize);

inline void Append16(Bytes& buffer, uint16_t value)
{
    Put16(buffer, buffer.size(), value);
}
inline void Append32(Bytes& buffer, uint32_t value)
{
    Put32(buffer, buffer.size(), value);
}
inline void Append64(Bytes& buffer, uint64_t value)
{
    Put64(buffer, buffer.size(), value);
}
inline void AppendBytes(Bytes& buffer, std::span<const uint8_t> data)
{
    PutBytes(buffer, buffer.size(), data);
}

} // namespace testkit
