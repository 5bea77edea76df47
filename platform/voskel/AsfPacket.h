#pragma once

// The structure of one ASF data packet, as far as telling a whole packet
// from damage needs it: its error-correction head, its parsing information
// and the head of every payload, each inside the packet.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

struct AsfPayload
{
    int stream = 0;              // 1 to 127
    bool key = false;
    uint32_t objectNumber = 0;   // of the media object, counting within its stream (modulo the field's size)
    uint32_t objectSize = 0;     // of the media object the payload carries a piece of
    uint32_t offset = 0;         // of the piece in its object
    uint32_t length = 0;         // of the piece
    uint32_t dataAt = 0;         // where the piece's bytes begin in the packet
    int64_t presentationMs = 0;  // stored time of the object, preroll included

    // The piece ends its object.
    bool EndsObject() const { return offset + length == objectSize; }
};

struct AsfPacketContent
{
    int64_t sendMs = 0;
    std::vector<AsfPayload> payloads; // a compressed payload gives one per object it holds
    uint32_t start = 0;               // where the first payload's head begins (of a packet's back: ParseAsfPacketBack)
    uint32_t end = 0;                 // where the bytes of the last payload end
};

// How a file's packets lay out their payloads' heads, as its whole packets
// tell: the sizes of their fields, and whether a packet holds several
// payloads, each with its length.
struct AsfPacketLayout
{
    uint32_t propertyFlags = 0;
    bool multiple = false;
    uint32_t payloadLengthType = 0;
};

// Whether `bytes` begin with a packet's head (its error-correction data and
// parsing information) that holds together for a packet of `packetSize`
// bytes.
bool AsfPacketHeadHolds(std::span<const uint8_t> bytes, uint32_t packetSize);

// The packet at the start of `bytes` (a packet is `packetSize` bytes; fewer
// bytes mean a packet cut short); none when its structure does not hold
// together or a payload names a stream `isStream` does not know.
std::optional<AsfPacketContent> ParseAsfPacket(std::span<const uint8_t> bytes, uint32_t packetSize,
                                               const std::function<bool(int)>& isStream);

// Of a packet whose bytes are foreign from some place on (damage that
// began inside it), the payloads that lie before that place as far as the
// packet tells: those whose head a later payload's head that holds
// together follows (the last payload read whole may run on into the
// foreign bytes). Fewer bytes than a packet's are a packet cut short: the
// payloads whose bytes are there. None where its head does not hold or no
// payload is left.
std::optional<AsfPacketContent> ParseAsfPacketFront(std::span<const uint8_t> bytes, uint32_t packetSize,
                                                    const std::function<bool(int)>& isStream);

// The layout the whole packet at the start of `bytes` uses.
std::optional<AsfPacketLayout> AsfPacketLayoutOf(std::span<const uint8_t> bytes, uint32_t packetSize);

// Of a packet whose front is foreign (damage that ended inside it), the
// payloads behind that place: the first run of payloads from `notBefore`
// on, laid out as the file's whole packets lay them out, that follow one
// another to the packet's end (or to its padding) and agree in their times.
// None where none are found (a packet of one payload tells nothing without
// its head).
std::optional<AsfPacketContent> ParseAsfPacketBack(std::span<const uint8_t> bytes, uint32_t packetSize,
                                                   const AsfPacketLayout& layout,
                                                   const std::function<bool(int)>& isStream, uint32_t notBefore);
