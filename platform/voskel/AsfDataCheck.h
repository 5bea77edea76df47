#pragma once

// Tells whole ASF data packets from damage in the file a demuxer reads: the
// demuxer resumes after damage on its own but says nothing of it, and may
// make frames of damaged bytes. The check follows the packets the demuxer
// delivers from and accounts for every byte between them (whole packets,
// whose frames came earlier or later, or damage), so that the reader learns
// of damage where it meets it; it lists the whole packets of the file for
// the reader's plan (CReadingPlan) where data is damaged or out of its
// place. It also finds the last pictures of the file from its tail, where a
// cut or damaged file really ends.

#include "AsfHeader.h"
#include "AsfPacket.h"
#include "ReadingPlan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CAsfDataCheck
{
public:
    struct LastObjects
    {
        int64_t lastMs = 0;               // stored time of the latest object, preroll included
        std::optional<int64_t> beforeMs;  // of the latest one before it
    };

    // `fd` stays the caller's; `isStream` tells the stream numbers of the file.
    CAsfDataCheck(int fd, int64_t fileSize, const AsfHeader& header, std::function<bool(int)> isStream);

    // Packets are laid out alike (one size, no larger than a writer makes
    // them): only then is the data checked.
    bool Checking() const;
    // The header's data end lies past the end of the file.
    bool Cut() const { return m_header.dataEnd > m_fileSize; }
    // The file was cut inside a packet: bytes of it lie behind the whole ones.
    bool PartPacketAtEnd() const { return Checking() && Cut() && m_fileSize > WholeEnd(); }
    const AsfHeader& Header() const { return m_header; }

    // The demuxer delivered a frame that began in its packet at `pos` (where
    // it started to look for that packet): the bytes up to the packet are
    // accounted for. Answers where that packet starts (`pos` when the data
    // is not checked); none when the frame comes from no whole packet (it is
    // made of damaged bytes).
    std::optional<int64_t> Reached(int64_t pos);
    // Bytes that are no whole packet were met since the last restart.
    bool DamageMet() const { return m_damageMet; }
    // Where the whole packets the file holds end: the demuxer reads no
    // further in a file cut short.
    int64_t WholeEnd() const;
    // A frame time (as the demuxer gives it, preroll taken off) that the
    // file's play duration holds; any time where the header tells none.
    bool TimeFits(int64_t ms) const;
    // Whether the packets from the whole one at `start` on lie whole one
    // behind the other up to `end`: a frame begun at `start` whose last
    // piece ends at `end` is made of whole packets alone.
    bool WholeThrough(int64_t start, int64_t end) const;
    // The demuxer has no more frames: the rest of the data is accounted for.
    void ReachedEnd();
    // After a seek: the next packet reached starts the account again.
    void Restart();

    // A whole packet of the data: where it lies, the time of its first
    // payload (as the demuxer gives times, preroll taken off; the one before
    // it has where it has none) in microseconds, the digest of its bytes;
    // and the earliest time of a key frame of `keyStream` that begins in it.
    // A packet in which damage began keeps its front, as far as it holds
    // (the unit ends there); one in which damage ended keeps its back (the
    // unit begins where its payloads are found again).
    enum class Part
    {
        Whole,
        Front,
        Back,
    };
    struct WholePacket
    {
        CReadingPlan::Unit unit;
        std::optional<int64_t> keyStartMs;
        Part part = Part::Whole;
    };
    // Every whole packet of the data whose time the file holds, the front
    // of each packet behind one whose damage began inside it and the back of
    // each packet before one whose damage ended inside it, in file order.
    std::vector<WholePacket> WholePackets(int keyStream);
    // The packet, its bytes in `bytes`; none where it no longer holds (the
    // file changed).
    std::optional<AsfPacketContent> ReadPacket(const WholePacket& packet, std::vector<uint8_t>& bytes) const;

    // The latest objects of `stream` that end in the last whole packets;
    // none when the tail holds none (within a bounded look back).
    std::optional<LastObjects> LastObjectsOf(int stream) const;

private:
    // The whole packet at `pos`: its structure holds, and the head of
    // another packet follows it, unless the data ends there. Its bytes go
    // to `bytes` where given.
    std::optional<AsfPacketContent> PacketAt(int64_t pos, std::vector<uint8_t>* bytes = nullptr) const;
    // The front of the packet at `pos` in which damage began
    // (ParseAsfPacketFront), its bytes up to where it ends in `bytes`.
    std::optional<AsfPacketContent> PacketFrontAt(int64_t pos, std::vector<uint8_t>& bytes) const;
    // The back of the packet at `pos` in which damage ended
    // (ParseAsfPacketBack), found at or after `notBefore`; its bytes (from
    // `pos`) in `bytes`.
    std::optional<AsfPacketContent> PacketBackAt(int64_t pos, std::vector<uint8_t>& bytes, int64_t notBefore) const;
    // The bytes begin with the packets' sync bytes, where they have them.
    bool SyncedAt(std::span<const uint8_t> bytes) const;
    // The first sync bytes in [from, limit].
    std::optional<int64_t> FindSync(int64_t from, int64_t limit) const;
    // The whole packet a frame the demuxer delivered from `pos` came from.
    std::optional<int64_t> Resolve(int64_t pos);
    // The first position in [from, limit] where a whole packet starts.
    std::optional<int64_t> NextPacket(int64_t from, int64_t limit) const;
    void AccountUpTo(int64_t limit);

    const int m_fd;
    const int64_t m_fileSize;
    const AsfHeader m_header;
    const std::function<bool(int)> m_isStream;
    bool m_syncBytes = false; // packets begin with the error-correction bytes 82 00 00
    std::optional<AsfPacketLayout> m_layout; // of the payloads' heads, as the first whole packet lays them out

    // The reading thread's.
    int64_t m_next = -1;       // the first byte not yet accounted for; -1 after a restart
    bool m_damageMet = false;
    // The last positions resolved: frames of one packet come together.
    std::array<std::pair<int64_t, std::optional<int64_t>>, 8> m_resolved{};
    size_t m_nextResolved = 0;
};
