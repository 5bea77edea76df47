#include "AsfPacket.h"

#include "LittleEndian.h"

#include <algorithm>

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
// Payloads found without their packet's head are taken where so many of
// them follow one another to its end, within so many milliseconds.
constexpr int kChainedPayloads = 3;
constexpr int64_t kChainSpanMs = 1000;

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

namespace {

// Reads the payload at the fields' place into `content` (a compressed
// payload gives one per object it holds); false where it does not hold
// together, names a stream `isStream` does not know, or runs past `end`.
bool ReadPayload(CFields& fields, std::span<const uint8_t> bytes, const AsfPacketLayout& layout, size_t end,
                 const std::function<bool(int)>& isStream, AsfPacketContent& content)
{
    const uint32_t propertyFlags = layout.propertyFlags;
    uint32_t streamByte = 0, objectNumber = 0, offset = 0, replicated = 0;
    if (!fields.Byte(streamByte) || !fields.Sized(propertyFlags >> 4, objectNumber) ||
        !fields.Sized(propertyFlags >> 2, offset) || !fields.Sized(propertyFlags, replicated)) {
        return false;
    }
    AsfPayload payload;
    payload.stream = static_cast<int>(streamByte & kStreamMask);
    payload.key = (streamByte & kKeyFrame) != 0;
    payload.objectNumber = objectNumber;
    if (!isStream(payload.stream)) return false;
    uint32_t timeDelta = 0;
    const bool compressed = replicated == 1;
    if (replicated >= 8) {
        uint32_t size = 0, time = 0;
        if (!fields.DoubleWord(size) || !fields.DoubleWord(time) || !fields.Skip(replicated - 8)) return false;
        payload.objectSize = size;
        payload.presentationMs = time;
    } else if (compressed) {
        // The offset field holds the first object's time.
        payload.presentationMs = offset;
        offset = 0;
        if (!fields.Byte(timeDelta)) return false;
    } else if (replicated != 0) {
        return false;
    }
    uint32_t length = 0;
    if (layout.multiple) {
        if (!fields.Sized(layout.payloadLengthType, length)) return false;
    } else {
        length = static_cast<uint32_t>(end - std::min(end, fields.At()));
    }
    const size_t start = fields.At();
    if (length > end - std::min(end, start)) return false;
    const size_t first = content.payloads.size();
    if (compressed) {
        // Whole objects, each behind its one-byte length.
        CFields inner(bytes.subspan(start, length));
        for (int64_t k = 0; inner.At() < length; ++k) {
            uint32_t size = 0;
            if (!inner.Byte(size) || size == 0 || !inner.Skip(size)) {
                content.payloads.resize(first);
                return false;
            }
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
        if (payload.objectSize > kLargestObject || offset > payload.objectSize || length > payload.objectSize - offset)
            return false;
        payload.offset = offset;
        payload.length = length;
        payload.dataAt = static_cast<uint32_t>(start);
        content.payloads.push_back(payload);
    }
    fields.Skip(length);
    content.end = static_cast<uint32_t>(fields.At());
    return true;
}

// What of a packet is read: all of it, or the front of one in which
// foreign bytes begin somewhere, or where its bytes end (the file was cut
// there).
enum class Reach
{
    Whole,
    Front,
    ToTheCut,
};

// The packet's payloads in order; of a front, those read before the first
// that does not hold together, less the last of them (up to the cut, all of
// them).
std::optional<AsfPacketContent> ParsePayloads(std::span<const uint8_t> bytes, uint32_t packetSize,
                                              const std::function<bool(int)>& isStream, Reach reach)
{
    if (bytes.size() > packetSize) bytes = bytes.first(packetSize);
    const bool front = reach != Reach::Whole;
    CFields fields(bytes);
    const std::optional<PacketHead> head = ReadHead(fields, packetSize);
    if (!head) return std::nullopt;
    const size_t end = std::min(head->end, bytes.size());

    AsfPacketContent content;
    content.sendMs = head->sendMs;
    AsfPacketLayout layout{head->propertyFlags, (head->lengthFlags & kMultiplePayloads) != 0, 0};
    uint32_t count = 1;
    if (layout.multiple) {
        uint32_t payloadFlags = 0;
        if (!fields.Byte(payloadFlags)) return std::nullopt;
        count = payloadFlags & kPayloadCountMask;
        layout.payloadLengthType = payloadFlags >> 6;
        if (count == 0 || layout.payloadLengthType == 0) return std::nullopt;
    }
    // Where each payload's objects begin among the content's (and, once all
    // are read, where they end): the last payload read before the one that
    // broke off is taken back whole.
    std::vector<size_t> firstObject;
    const auto broken = [&]() -> std::optional<AsfPacketContent> {
        const size_t dropped = reach == Reach::ToTheCut ? 1 : 2;
        if (!front || firstObject.size() < dropped + 1) return std::nullopt;
        content.payloads.resize(firstObject[firstObject.size() - dropped]);
        if (content.payloads.empty()) return std::nullopt;
        content.end = 0;
        for (const AsfPayload& payload : content.payloads)
            content.end = std::max(content.end, payload.dataAt + payload.length);
        return content;
    };
    for (uint32_t i = 0; i < count; ++i) {
        firstObject.push_back(content.payloads.size());
        if (!ReadPayload(fields, bytes, layout, end, isStream, content)) return broken();
    }
    if (front) {
        // The whole packet read: its last payload may still run on into
        // foreign bytes.
        firstObject.push_back(content.payloads.size());
        return broken();
    }
    return content;
}

} // namespace

std::optional<AsfPacketContent> ParseAsfPacket(std::span<const uint8_t> bytes, uint32_t packetSize,
                                               const std::function<bool(int)>& isStream)
{
    return ParsePayloads(bytes, packetSize, isStream, Reach::Whole);
}

std::optional<AsfPacketContent> ParseAsfPacketFront(std::span<const uint8_t> bytes, uint32_t packetSize,
                                                    const std::function<bool(int)>& isStream)
{
    return ParsePayloads(bytes, packetSize, isStream, bytes.size() < packetSize ? Reach::ToTheCut : Reach::Front);
}


std::optional<AsfPacketLayout> AsfPacketLayoutOf(std::span<const uint8_t> bytes, uint32_t packetSize)
{
    CFields fields(bytes.first(std::min<size_t>(bytes.size(), packetSize)));
    const std::optional<PacketHead> head = ReadHead(fields, packetSize);
    if (!head) return std::nullopt;
    AsfPacketLayout layout{head->propertyFlags, (head->lengthFlags & kMultiplePayloads) != 0, 0};
    uint32_t payloadFlags = 0;
    if (layout.multiple) {
        if (!fields.Byte(payloadFlags) || (payloadFlags >> 6) == 0) return std::nullopt;
        layout.payloadLengthType = payloadFlags >> 6;
    }
    return layout;
}

std::optional<AsfPacketContent> ParseAsfPacketBack(std::span<const uint8_t> bytes, uint32_t packetSize,
                                                   const AsfPacketLayout& layout,
                                                   const std::function<bool(int)>& isStream, uint32_t notBefore)
{
    // Only payloads that tell their lengths can be found one behind the
    // other without the packet's head.
    if (!layout.multiple || bytes.size() < packetSize) return std::nullopt;
    bytes = bytes.first(packetSize);
    for (size_t from = std::max<uint32_t>(notBefore, 1); from + 2 < packetSize; ++from) {
        AsfPacketContent content;
        CFields fields(bytes);
        if (!fields.Skip(from)) break;
        int payloads = 0;
        while (fields.At() < packetSize && ReadPayload(fields, bytes, layout, packetSize, isStream, content)) ++payloads;
        // The payloads run on one behind the other to the packet's end, or
        // to its padding (zeros), and agree in their times.
        if (payloads < kChainedPayloads) continue;
        const bool padded = std::all_of(bytes.begin() + content.end, bytes.end(), [](uint8_t b) { return b == 0; });
        const auto [earliest, latest] = std::minmax_element(
            content.payloads.begin(), content.payloads.end(),
            [](const AsfPayload& a, const AsfPayload& b) { return a.presentationMs < b.presentationMs; });
        if (!padded || latest->presentationMs - earliest->presentationMs > kChainSpanMs) continue;
        content.start = static_cast<uint32_t>(from);
        return content;
    }
    return std::nullopt;
}
