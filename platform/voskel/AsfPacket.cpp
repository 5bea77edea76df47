#include "AsfPacket.h"

#include "LittleEndian.h"

namespace {

constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthMask = 0x0F;
constexpr uint8_t kErrorCorrectionLengthType = 0x60;
constexpr uint8_t kMultiplePayloads = 0x01;
constexpr uint8_t kPayloadCountMask = 0x3F;
constexpr uint8_t kStreamMask = 0x7F;
constexpr uint8_t kKeyFrame = 0x80;
// A media object of more bytes than this is no recording's frame.
constexpr uint32_t kLargestObject = 1 << 26;

// Reads the packet's fields in order, each inside the packet.
class CFields
{
public:
    CFields(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t At() const { return m_at; }
    bool Skip(size_t count)
    {
        if (count > m_bytes.size() - m_at) return false;
        m_at += count;
        return true;
    }
    bool Byte(uint32_t& value)
    {
        if (m_at >= m_bytes.size()) return false;
        value = m_bytes[m_at++];
        return true;
    }
    bool Word(uint32_t& value) { return Fixed(2, value); }
    bool DoubleWord(uint32_t& value) { return Fixed(4, value); }
    // A field of the size a two-bit length type gives: absent (the value
    // `otherwise`), a byte, a word or a double word.
    bool Sized(uint32_t type, uint32_t& value, uint32_t otherwise = 0)
    {
        switch (type & 3) {
        case 0:
            value = otherwise;
            return true;
        case 1:
            return Byte(value);
        case 2:
            return Word(value);
        default:
            return DoubleWord(value);
        }
    }

private:
    bool Fixed(size_t size, uint32_t& value)
    {
        if (size > m_bytes.size() - m_at) return false;
        value = size == 2 ? Le16(m_bytes.data() + m_at) : Le32(m_bytes.data() + m_at);
        m_at += size;
        return true;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// A packet's head, read up to its payloads.
struct PacketHead
{
    uint32_t lengthFlags = 0;
    uint32_t propertyFlags = 0;
    uint32_t sendMs = 0;
    size_t end = 0; // of its payloads, padding left out
};

std::optional<PacketHead> ReadHead(CFields& fields, uint32_t packetSize)
{
    uint32_t first = 0;
    if (!fields.Byte(first)) return std::nullopt;
    PacketHead head;
    head.lengthFlags = first;
    if ((first & kErrorCorrectionPresent) != 0) {
        // Error-correction data: its length in the flags, which name no
        // other length type.
        if ((first & kErrorCorrectionLengthType) != 0 || !fields.Skip(first & kErrorCorrectionLengthMask) ||
            !fields.Byte(head.lengthFlags)) {
            return std::nullopt;
        }
    }
    const uint32_t lengthFlags = head.lengthFlags;
    uint32_t packetLength = 0, sequence = 0, padding = 0, duration = 0;
    if (!fields.Byte(head.propertyFlags) || !fields.Sized(lengthFlags >> 5, packetLength, packetSize) ||
        !fields.Sized(lengthFlags >> 1, sequence) || !fields.Sized(lengthFlags >> 3, padding) ||
        !fields.DoubleWord(head.sendMs) || !fields.Word(duration)) {
        return std::nullopt;
    }
    // Stream numbers take one byte.
    if (packetLength == 0 || packetLength > packetSize || padding > packetLength || (head.propertyFlags >> 6) != 1)
        return std::nullopt;
    head.end = packetLength - padding;
    if (head.end < fields.At()) return std::nullopt;
    return head;
}

} // namespace

bool AsfPacketHeadHolds(std::span<const uint8_t> bytes, uint32_t packetSize)
{
    CFields fields(bytes);
    return ReadHead(fields, packetSize).has_value();
}

std::optional<AsfPacketContent> ParseAsfPacket(std::span<const uint8_t> bytes, uint32_t packetSize,
                                               const std::function<bool(int)>& isStream)
{
    if (bytes.size() > packetSize) bytes = bytes.first(packetSize);
    CFields fields(bytes);
    const std::optional<PacketHead> head = ReadHead(fields, packetSize);
    if (!head) return std::nullopt;
    const uint32_t lengthFlags = head->lengthFlags;
    const uint32_t propertyFlags = head->propertyFlags;
    const size_t end = head->end;

    AsfPacketContent content;
    content.sendMs = head->sendMs;
    uint32_t count = 1, payloadLengthType = 0;
    const bool multiple = (lengthFlags & kMultiplePayloads) != 0;
    if (multiple) {
        uint32_t payloadFlags = 0;
        if (!fields.Byte(payloadFlags)) return std::nullopt;
        count = payloadFlags & kPayloadCountMask;
        payloadLengthType = payloadFlags >> 6;
        if (count == 0 || payloadLengthType == 0) return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t streamByte = 0, objectNumber = 0, offset = 0, replicated = 0;
        if (!fields.Byte(streamByte) || !fields.Sized(propertyFlags >> 4, objectNumber) ||
            !fields.Sized(propertyFlags >> 2, offset) || !fields.Sized(propertyFlags, replicated)) {
            return std::nullopt;
        }
        AsfPayload payload;
        payload.stream = static_cast<int>(streamByte & kStreamMask);
        payload.key = (streamByte & kKeyFrame) != 0;
        if (!isStream(payload.stream)) return std::nullopt;
        uint32_t timeDelta = 0;
        const bool compressed = replicated == 1;
        if (replicated >= 8) {
            uint32_t size = 0, time = 0;
            if (!fields.DoubleWord(size) || !fields.DoubleWord(time) || !fields.Skip(replicated - 8)) return std::nullopt;
            payload.objectSize = size;
            payload.presentationMs = time;
        } else if (compressed) {
            // The offset field holds the first object's time.
            payload.presentationMs = offset;
            offset = 0;
            if (!fields.Byte(timeDelta)) return std::nullopt;
        } else if (replicated != 0) {
            return std::nullopt;
        }
        uint32_t length = 0;
        if (multiple) {
            if (!fields.Sized(payloadLengthType, length)) return std::nullopt;
        } else {
            length = static_cast<uint32_t>(end - fields.At());
        }
        const size_t start = fields.At();
        if (length > end - std::min(end, start)) return std::nullopt;
        if (compressed) {
            // Whole objects, each behind its one-byte length.
            CFields inner(bytes.subspan(start, length));
            for (int64_t k = 0; inner.At() < length; ++k) {
                uint32_t size = 0;
                if (!inner.Byte(size) || size == 0 || !inner.Skip(size)) return std::nullopt;
                AsfPayload object = payload;
                object.objectSize = object.length = size;
                object.dataAt = static_cast<uint32_t>(start + inner.At() - size);
                object.presentationMs = payload.presentationMs + k * timeDelta;
                content.payloads.push_back(object);
            }
        } else {
            // Without replicated data the piece tells no object size: it
            // ends where the piece ends.
            if (replicated == 0) payload.objectSize = offset + length;
            if (payload.objectSize > kLargestObject || offset > payload.objectSize ||
                length > payload.objectSize - offset) {
                return std::nullopt;
            }
            payload.offset = offset;
            payload.length = length;
            payload.dataAt = static_cast<uint32_t>(start);
            content.payloads.push_back(payload);
        }
        fields.Skip(length);
    }
    return content;
}
