#include "AsfDataCheck.h"

#include "RegularFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint8_t kSyncBytes[3] = {0x82, 0x00, 0x00};
// The most bytes a packet's head (error correction and parsing information)
// takes.
constexpr size_t kLargestPacketHead = 40;
// Packets larger than this are not checked: no writer makes them.
constexpr uint32_t kLargestPacket = 1 << 20;
// Send times run at most a day past the play duration.
constexpr int64_t kDayMs = 86400000;
// The look back for the last pictures starts with this many bytes and
// doubles up to the limit.
constexpr int64_t kFirstLookBack = 65536;
constexpr int64_t kLongestLookBack = int64_t{16} << 20;
constexpr size_t kScanBlock = 65536;
// Frame times stray this far outside the play duration at most.
constexpr int64_t kTimeSlackMs = 1000;
// The bytes of a packet's front (its head and first payloads) or of its back
// that tell a copy of it.
constexpr size_t kEdgeDigested = 64;
// How far the demuxer searches for a packet's sync bytes.
constexpr int64_t kDemuxerSearch = 32768;

// A piece of a frame by what its payload's head tells and where its bytes
// lie in the packet: a copy of a packet carries it alike.
uint64_t PieceKey(const AsfPayload& payload)
{
    const uint32_t fields[] = {static_cast<uint32_t>(payload.stream), payload.objectNumber, payload.offset,
                               static_cast<uint32_t>(payload.presentationMs), payload.length, payload.dataAt};
    return CReadingPlan::DigestOf(reinterpret_cast<const uint8_t*>(fields), sizeof fields);
}

} // namespace

CAsfDataCheck::CAsfDataCheck(int fd, int64_t fileSize, const AsfHeader& header, std::function<bool(int)> isStream)
    : m_fd(fd), m_fileSize(fileSize), m_header(header), m_isStream(std::move(isStream))
{
    // Told by the first packets (one of them may be damaged).
    for (int64_t at : {m_header.firstPacketAt, m_header.firstPacketAt + int64_t{m_header.packetSize}}) {
        uint8_t first[3] = {};
        m_syncBytes = m_syncBytes || (ReadFileExactly(m_fd, at, first, sizeof first) &&
                                      std::memcmp(first, kSyncBytes, sizeof first) == 0);
    }
    m_next = m_header.firstPacketAt;
    m_resolved.fill({-1, std::nullopt});
}

std::optional<AsfPacketContent> CAsfDataCheck::PacketAt(int64_t pos, std::vector<uint8_t>* bytes) const
{
    const uint32_t size = m_header.packetSize;
    if (pos < m_header.firstPacketAt || pos > WholeEnd() - size) return std::nullopt;
    // Damage that begins inside a packet may leave its structure whole and
    // its bytes behind the damage's start foreign: the head of another
    // packet follows a whole one, unless the data ends there.
    const size_t head = std::min<size_t>(kLargestPacketHead, size);
    std::vector<uint8_t> own;
    std::vector<uint8_t>& read = bytes != nullptr ? *bytes : own;
    read.resize(size + head);
    const bool followed = pos + size < WholeEnd();
    if (!ReadFileExactly(m_fd, pos, read.data(), followed ? read.size() : size)) return std::nullopt;
    const std::span<const uint8_t> after(read.data() + size, head);
    if (!SyncedAt(read) || (followed && (!SyncedAt(after) || !AsfPacketHeadHolds(after, size))))
        return std::nullopt;
    auto content = ParseAsfPacket(std::span<const uint8_t>(read).first(size), size, m_isStream);
    if (content && m_header.playMs > 0 && content->sendMs > m_header.playMs + m_header.prerollMs + kDayMs)
        return std::nullopt;
    read.resize(size);
    return content;
}

bool CAsfDataCheck::SyncedAt(std::span<const uint8_t> bytes) const
{
    return !m_syncBytes || std::memcmp(bytes.data(), kSyncBytes, sizeof kSyncBytes) == 0;
}

int64_t CAsfDataCheck::WholeEnd() const
{
    return WholePacketsEnd(m_header, m_fileSize);
}

std::optional<int64_t> CAsfDataCheck::FindSync(int64_t from, int64_t limit) const
{
    from = std::max(from, m_header.firstPacketAt);
    if (from > limit) return std::nullopt;
    // No larger than the bytes searched: it is searched once a frame.
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(kScanBlock, limit - from + 1)) +
                               sizeof kSyncBytes - 1);
    for (int64_t at = from; at <= limit;) {
        const size_t got = ReadFileAt(m_fd, at, block.data(), block.size());
        if (got < sizeof kSyncBytes) return std::nullopt;
        const size_t usable = std::min<size_t>(got - (sizeof kSyncBytes - 1), static_cast<size_t>(limit - at + 1));
        for (size_t i = 0; i < usable; ++i) {
            if (std::memcmp(block.data() + i, kSyncBytes, sizeof kSyncBytes) == 0) return at + static_cast<int64_t>(i);
        }
        at += static_cast<int64_t>(usable);
    }
    return std::nullopt;
}

std::optional<int64_t> CAsfDataCheck::NextPacket(int64_t from, int64_t limit) const
{
    const int64_t start = m_header.firstPacketAt;
    const int64_t size = m_header.packetSize;
    limit = std::min(limit, WholeEnd() - size);
    if (!m_syncBytes) {
        // Without sync bytes only the places of the packets the header lays
        // out can hold one.
        for (int64_t at = start + std::max<int64_t>(from - start + size - 1, 0) / size * size; at <= limit; at += size) {
            if (PacketAt(at)) return at;
        }
        return std::nullopt;
    }
    for (auto at = FindSync(from, limit); at; at = FindSync(*at + 1, limit)) {
        if (PacketAt(*at)) return at;
    }
    return std::nullopt;
}

void CAsfDataCheck::AccountUpTo(int64_t limit)
{
    const int64_t size = m_header.packetSize;
    while (m_next < limit) {
        if (PacketAt(m_next)) {
            m_next += size;
            continue;
        }
        m_damageMet = true;
        m_next = limit;
    }
}

std::optional<int64_t> CAsfDataCheck::Resolve(int64_t pos)
{
    for (const auto& [from, start] : m_resolved) {
        if (from == pos) return start;
    }
    // The first sync bytes within the demuxer's search, where it took its
    // packet from (without sync bytes, `pos`): a frame of a whole packet
    // there is no damage.
    const auto at = m_syncBytes ? FindSync(pos, pos + kDemuxerSearch) : std::optional(pos);
    const std::optional<int64_t> start = at && PacketAt(*at) ? at : std::nullopt;
    m_resolved[m_nextResolved] = {pos, start};
    m_nextResolved = (m_nextResolved + 1) % m_resolved.size();
    return start;
}

std::optional<int64_t> CAsfDataCheck::Reached(int64_t pos)
{
    if (!Checking()) return pos;
    const auto start = Resolve(pos);
    if (!start) return std::nullopt;
    if (m_next < 0) m_next = *start;
    if (*start >= m_next) {
        AccountUpTo(*start);
        m_next = *start + m_header.packetSize;
    }
    return start;
}

bool CAsfDataCheck::WholeThrough(int64_t start, int64_t end) const
{
    const int64_t size = m_header.packetSize;
    for (int64_t at = start + size; Checking() && at < end; at += size) {
        if (!PacketAt(at)) return false;
    }
    return true;
}

std::optional<AsfPacketContent> CAsfDataCheck::PacketFrontAt(int64_t pos, std::vector<uint8_t>& bytes) const
{
    const uint32_t size = m_header.packetSize;
    // The packet the file was cut inside ends with the file.
    const bool cut = pos == WholeEnd() && PartPacketAtEnd();
    if (pos < m_header.firstPacketAt || (pos > WholeEnd() - size && !cut)) return std::nullopt;
    bytes.resize(cut ? static_cast<size_t>(std::min<int64_t>(m_fileSize - pos, size)) : size);
    if (bytes.size() < sizeof kSyncBytes || !ReadFileExactly(m_fd, pos, bytes.data(), bytes.size()) ||
        !SyncedAt(bytes))
        return std::nullopt;
    auto content = ParseAsfPacketFront(bytes, size, m_isStream);
    if (content) bytes.resize(content->end);
    return content;
}

std::optional<AsfPacketContent> CAsfDataCheck::PacketBackAt(int64_t pos, std::vector<uint8_t>& bytes,
                                                          int64_t notBefore) const
{
    const uint32_t size = m_header.packetSize;
    if (!m_layout || pos < m_header.firstPacketAt || pos > WholeEnd() - size || notBefore >= pos + size)
        return std::nullopt;
    bytes.resize(size);
    if (!ReadFileExactly(m_fd, pos, bytes.data(), size)) return std::nullopt;
    return ParseAsfPacketBack(bytes, size, *m_layout, m_isStream, static_cast<uint32_t>(std::max<int64_t>(notBefore - pos, 1)));
}

std::vector<CAsfDataCheck::WholePacket> CAsfDataCheck::WholePackets(int keyStream)
{
    std::vector<WholePacket> packets;
    if (!Checking()) return packets;
    const int64_t size = m_header.packetSize;
    const int64_t end = WholeEnd();
    std::vector<uint8_t> bytes;
    std::optional<int64_t> lastMs;
    bool behindWhole = false; // `at` is where the whole packet before ends
    // The whole packets by their heads, and by each piece they carry.
    std::unordered_set<uint64_t> heads;
    std::unordered_map<uint64_t, int64_t> pieces;
    int64_t taken = m_header.firstPacketAt; // where the last packet (or part) taken ends
    // The packet's unit, its key frames and the times of the frames it
    // begins and ends; none where it holds no time the file can hold.
    const auto take = [&](int64_t at, const AsfPacketContent& content, Part part) -> std::optional<WholePacket> {
        std::optional<int64_t> ms = lastMs;
        if (!content.payloads.empty()) ms = content.payloads.front().presentationMs - m_header.prerollMs;
        // A time the file cannot hold is damage, not a time.
        if (!ms || !TimeFits(*ms)) return std::nullopt;
        const uint32_t from = part == Part::Back ? content.start : 0;
        const std::span<const uint8_t> own(bytes.data() + from, bytes.size() - from);
        WholePacket packet{{at + from, at + static_cast<int64_t>(bytes.size()), *ms * 1000,
                            CReadingPlan::DigestOf(own.data(), own.size())},
                           {},
                           part};
        const auto earliest = [](std::optional<int64_t>& kept, int64_t us) { kept = std::min(kept.value_or(us), us); };
        for (const AsfPayload& payload : content.payloads) {
            const int64_t payloadMs = payload.presentationMs - m_header.prerollMs;
            if (!TimeFits(payloadMs)) continue;
            if (payload.stream == keyStream && payload.key && payload.offset == 0) earliest(packet.keyStartMs, payloadMs);
            if (payload.offset == 0) earliest(packet.unit.firstBegun, payloadMs * 1000);
            if (payload.EndsObject())
                packet.unit.lastEnded = std::max(packet.unit.lastEnded.value_or(payloadMs * 1000), payloadMs * 1000);
        }
        lastMs = ms;
        taken = packet.unit.end;
        return packet;
    };
    for (int64_t at = m_header.firstPacketAt; at <= end - size;) {
        if (const auto whole = PacketAt(at, &bytes)) {
            if (!m_layout) m_layout = AsfPacketLayoutOf(bytes, static_cast<uint32_t>(size));
            if (const auto packet = take(at, *whole, Part::Whole)) {
                packets.push_back(*packet);
                heads.insert(CReadingPlan::DigestOf(bytes.data(), std::min(bytes.size(), kEdgeDigested)));
                for (const AsfPayload& payload : whole->payloads) pieces.emplace(PieceKey(payload), at);
                behindWhole = true;
                at += size;
                continue;
            }
        } else if (behindWhole) {
            // Where damage began inside the packet behind a whole one, its
            // front as far as it holds.
            if (const auto front = PacketFrontAt(at, bytes)) {
                if (const auto packet = take(at, *front, Part::Front)) packets.push_back(*packet);
            }
        }
        behindWhole = false;
        const std::optional<int64_t> next = NextPacket(at + 1, end);
        if (!next) break;
        // Where damage ended inside the packet before the next whole one,
        // its back as far as its payloads are found.
        if (*next - size >= m_header.firstPacketAt) {
            if (const auto back = PacketBackAt(*next - size, bytes, taken)) {
                if (const auto packet = take(*next - size, *back, Part::Back)) packets.push_back(*packet);
            }
        }
        at = *next;
    }
    // The packet the file was cut inside, as far as it holds.
    if (behindWhole && taken == end && PartPacketAtEnd()) {
        if (const auto front = PacketFrontAt(end, bytes)) {
            if (const auto packet = take(end, *front, Part::Front)) packets.push_back(*packet);
        }
    }
    // The front or the back of a packet that is whole elsewhere is the edge
    // of a copy: the packet is read there. A front tells it by its head, a
    // back by its first piece and the bytes from there to the packet's end.
    std::erase_if(packets, [&](const WholePacket& packet) {
        const int64_t length = packet.unit.end - packet.unit.offset;
        std::vector<uint8_t> own;
        if (packet.part == Part::Front) {
            own.resize(std::min<size_t>(kEdgeDigested, static_cast<size_t>(length)));
            return own.size() == kEdgeDigested && ReadFileExactly(m_fd, packet.unit.offset, own.data(), own.size()) &&
                   heads.count(CReadingPlan::DigestOf(own.data(), own.size())) > 0;
        }
        if (packet.part != Part::Back) return false;
        const auto back = ReadPacket(packet, own);
        const auto whole = back && !back->payloads.empty() ? pieces.find(PieceKey(back->payloads.front())) : pieces.end();
        if (whole == pieces.end()) return false;
        const uint32_t from = back->payloads.front().dataAt;
        std::vector<uint8_t> other(own.size() - from);
        return ReadFileExactly(m_fd, whole->second + from, other.data(), other.size()) &&
               std::equal(other.begin(), other.end(), own.begin() + from);
    });
    return packets;
}

std::optional<AsfPacketContent> CAsfDataCheck::ReadPacket(const WholePacket& packet, std::vector<uint8_t>& bytes) const
{
    switch (packet.part) {
    case Part::Front:
        return PacketFrontAt(packet.unit.offset, bytes);
    case Part::Back: {
        const int64_t at = packet.unit.end - m_header.packetSize;
        auto back = PacketBackAt(at, bytes, packet.unit.offset);
        return back && at + back->start == packet.unit.offset ? back : std::nullopt;
    }
    case Part::Whole:
        break;
    }
    return PacketAt(packet.unit.offset, &bytes);
}

bool CAsfDataCheck::TimeFits(int64_t ms) const
{
    const int64_t lengthMs = m_header.playMs - m_header.prerollMs;
    return lengthMs <= 0 || (ms >= -kTimeSlackMs && ms <= lengthMs + kTimeSlackMs);
}

bool CAsfDataCheck::Checking() const
{
    return m_header.packetSize > 0 && m_header.packetSize <= kLargestPacket;
}

void CAsfDataCheck::ReachedEnd()
{
    if (!Checking() || m_next < 0) return;
    const int64_t end = WholeEnd();
    AccountUpTo(end);
    m_next = std::max(m_next, end);
}

void CAsfDataCheck::Restart()
{
    m_next = -1;
    m_damageMet = false;
}

std::optional<CAsfDataCheck::LastObjects> CAsfDataCheck::LastObjectsOf(int stream) const
{
    const int64_t size = m_header.packetSize;
    if (!Checking()) return std::nullopt;
    const int64_t end = WholeEnd();
    for (int64_t lookBack = std::max(kFirstLookBack, 4 * size);; lookBack *= 2) {
        const int64_t from = std::max(m_header.firstPacketAt, end - lookBack);
        std::optional<LastObjects> found;
        auto take = [&](int64_t ms) {
            // A damaged time is none of the file's.
            if (!TimeFits(ms - m_header.prerollMs)) return;
            if (!found) {
                found = LastObjects{ms, std::nullopt};
            } else if (ms > found->lastMs) {
                found->beforeMs = found->lastMs;
                found->lastMs = ms;
            } else if (ms < found->lastMs && (!found->beforeMs || ms > *found->beforeMs)) {
                found->beforeMs = ms;
            }
        };
        for (auto at = NextPacket(from, end); at;) {
            const auto packet = PacketAt(*at);
            for (const AsfPayload& payload : packet->payloads) {
                if (payload.stream == stream && payload.EndsObject()) take(payload.presentationMs);
            }
            at = NextPacket(*at + size, end);
        }
        // And what of the packet the file was cut inside holds.
        std::vector<uint8_t> bytes;
        if (const auto cut = PartPacketAtEnd() ? PacketFrontAt(end, bytes) : std::nullopt) {
            for (const AsfPayload& payload : cut->payloads) {
                if (payload.stream == stream && payload.EndsObject()) take(payload.presentationMs);
            }
        }
        if (found || from == m_header.firstPacketAt || lookBack >= kLongestLookBack) return found;
    }
}
