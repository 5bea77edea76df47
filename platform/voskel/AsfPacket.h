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
