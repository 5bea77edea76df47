#pragma once

// Tells whole ASF data packets from damage in the file a demuxer reads: the
// demuxer resumes after damage on its own but says nothing of it, and may
// make frames of damaged bytes. The check follows the packets the demuxer
// delivers from, accounts for every byte between them (whole packets, whose
// frames came earlier or later, or damage) and keeps the damaged ranges for
// the reader to tell. It also finds the last pictures of the file from its
// tail, where a cut or damaged file really ends.

#include "AsfHeader.h"
#include "AsfPacket.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CAsfDataCheck
{
public:
    struct Range
    {
        int64_t offset = 0;
        int64_t bytes = 0;
    };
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
    const AsfHeader& Header() const { return m_header; }

    // The demuxer delivered a frame that began in its packet at `pos` (where
    // it started to look for that packet): the bytes up to the packet are
    // accounted for. Answers where that packet starts (`pos` when the data
    // is not checked); none when the frame comes from no whole packet (it is
    // made of damaged bytes).
    std::optional<int64_t> Reached(int64_t pos);
    // Where the whole packets the file holds end: the demuxer reads no
    // further in a file cut short.
    int64_t WholeEnd() const;
    // A frame time (as the demuxer gives it, preroll taken off) that the
    // file's play duration holds; any time where the header tells none.
    bool TimeFits(int64_t ms) const;
    // The frame the demuxer delivered from `pos` is damaged (its time is
    // none of the file's): its packet is a damaged range.
    void FrameDamaged(int64_t pos);
    // The packets in [from, to) are passed over as damage (data out of its
    // place): the range is told, and the account goes on at `to`.
    void PassedOver(int64_t from, int64_t to);
    // A whole packet and the time of its first payload (as the demuxer gives
    // times, preroll taken off).
    struct TimedPacket
    {
        int64_t offset = 0;
        int64_t end = 0;
        int64_t ms = 0;
    };
    // Whether the packets from the whole one at `start` on lie whole one
    // behind the other up to `end`: a frame begun at `start` whose last
    // piece ends at `end` is made of whole packets alone.
    bool WholeThrough(int64_t start, int64_t end) const;
    // The first whole packet that begins after `after`; none up to the end.
    std::optional<int64_t> WholePacketAfter(int64_t after) const;
    // The first whole packet with a payload that begins at or after `from`
    // and before `limit`, past damage; none up to there.
    std::optional<TimedPacket> TimedPacketFrom(int64_t from, int64_t limit) const;
    // The demuxer has no more frames: the rest of the data is accounted for.
    void ReachedEnd();
    // After a seek: the next packet reached starts the account again.
    void Restart();
    // The oldest damaged range not yet taken.
    std::optional<Range> TakeSkipped();

    // The latest objects of `stream` that end in the last whole packets;
    // none when the tail holds none (within a bounded look back).
    std::optional<LastObjects> LastObjectsOf(int stream) const;

private:
    // The whole packet at `pos`: its structure holds, and the head of
    // another packet follows it, unless the data ends there.
    std::optional<AsfPacketContent> PacketAt(int64_t pos) const;
    // The bytes begin with the packets' sync bytes, where they have them.
    bool SyncedAt(std::span<const uint8_t> bytes) const;
    // The first sync bytes in [from, limit].
    std::optional<int64_t> FindSync(int64_t from, int64_t limit) const;
    // The whole packet a frame the demuxer delivered from `pos` came from.
    std::optional<int64_t> Resolve(int64_t pos);
    // The first position in [from, limit] where a whole packet starts.
    std::optional<int64_t> NextPacket(int64_t from, int64_t limit) const;
    void AccountUpTo(int64_t limit);
    void CloseDamage(int64_t end);

    const int m_fd;
    const int64_t m_fileSize;
    const AsfHeader m_header;
    const std::function<bool(int)> m_isStream;
    bool m_syncBytes = false; // packets begin with the error-correction bytes 82 00 00

    // The reading thread's.
    int64_t m_next = -1;        // the first byte not yet accounted for; -1 after a restart
    int64_t m_damageFrom = -1;  // start of damage whose end is not yet found, or -1
    std::vector<Range> m_damaged; // closed ranges, each once
    std::deque<Range> m_skipped;  // not yet taken
    // The last positions resolved: frames of one packet come together.
    std::array<std::pair<int64_t, std::optional<int64_t>>, 8> m_resolved{};
    size_t m_nextResolved = 0;
};
