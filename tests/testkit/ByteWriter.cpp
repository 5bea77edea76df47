/*
 * Little-endian stores into a byte vector at a chosen offset. Each Put* grows the vector with zero
 * bytes when the value reaches past its end, and leaves every byte outside the written range as it
 * was. The fixed-width writers share one loop, and PutText clears its field before copying the
 * text through PutBytes.
 */
#include "ByteWriter.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace testkit {

namespace {

void PutLittleEndian(Bytes& buffer, size_t offset, uint64_t value, size_t width)
{
    if (buffer.size() < offset + width) buffer.resize(offset + width);
    // Byte i takes bits 8i to 8i+7, so 0x1234 at width 2 becomes 34 12.
    for (size_t i = 0; i < width; ++i)
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

void Put8(Bytes& buffer, size_t offset, uint8_t value)
{
    PutLittleEndian(buffer, offset, value, 1);
}

void Put16(Bytes& buffer, size_t offset, uint16_t value)
{
    PutLittleEndian(buffer, offset, value, 2);
}

void Put32(Bytes& buffer, size_t offset, uint32_t value)
{
    PutLittleEndian(buffer, offset, value, 4);
}

void Put64(Bytes& buffer, size_t offset, uint64_t value)
{
    PutLittleEndian(buffer, offset, value, 8);
}

void PutDouble(Bytes& buffer, size_t offset, double value)
{
    Put64(buffer, offset, std::bit_cast<uint64_t>(value));
}

void PutBytes(Bytes& buffer, size_t offset, std::span<const uint8_t> data)
{
    if (buffer.size() < offset + data.size()) buffer.resize(offset + data.size());
    std::copy(data.begin(), data.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutText(Bytes& buffer, size_t offset, std::string_view text, size_t fieldSize)
{
    // Equal length is refused too, so at least one zero byte always ends the field: "ABC" fits a
    // 4-byte field, "ABCD" does not.
    if (text.size() >= fieldSize) throw std::invalid_argument("text does not fit its field");
    if (buffer.size() < offset + fieldSize) buffer.resize(offset + fieldSize);
    // Clearing the whole field first leaves no bytes of an earlier, longer text behind.
    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(offset), fieldSize, uint8_t{0});
    PutBytes(buffer, offset, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

} // namespace testkit
