#include "AsfDataCheck.h"

#include "RegularFile.h"

#include <algorithm>
#include <cstring>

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
// How far the demuxer searches for a packet's sync bytes.
constexpr int64_t kDemuxerSearch = 32768;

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

std::optional<AsfPacketContent> CAsfDataCheck::PacketAt(int64_t pos) const
{
    const uint32_t size = m_header.packetSize;
    if (pos < m_header.firstPacketAt || pos > WholeEnd() - size) return std::nullopt;
    // Damage that begins inside a packet may leave its structure whole and
    // its bytes behind the damage's start foreign: the head of another
    // packet follows a whole one, unless the data ends there.
    const size_t head = std::min<size_t>(kLargestPacketHead, size);
    std::vector<uint8_t> bytes(size + head);
    const bool followed = pos + size < WholeEnd();
    if (!ReadFileExactly(m_fd, pos, bytes.data(), followed ? bytes.size() : size)) return std::nullopt;
    const std::span<const uint8_t> after(bytes.data() + size, head);
    if (!SyncedAt(bytes) || (followed && (!SyncedAt(after) || !AsfPacketHeadHolds(after, size))))
        return std::nullopt;
    auto content = ParseAsfPacket(std::span<const uint8_t>(bytes).first(size), size, m_isStream);
    if (content && m_header.playMs > 0 && content->sendMs > m_header.playMs + m_header.prerollMs + kDayMs)
        return std::nullopt;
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
        if (m_damageFrom < 0 && PacketAt(m_next)) {
            m_next += size;
            continue;
        }
        if (m_damageFrom < 0) m_damageFrom = m_next;
        const auto next = NextPacket(m_next + 1, limit);
        if (!next) {
            m_next = limit;
            return;
        }
        CloseDamage(*next);
        m_next = *next;
    }
}

void CAsfDataCheck::CloseDamage(int64_t end)
{
    if (m_damageFrom < 0) return;
    const bool known = std::any_of(m_damaged.begin(), m_damaged.end(),
                                   [this](const Range& r) { return r.offset == m_damageFrom; });
    if (end > m_damageFrom && !known) {
        const Range range{m_damageFrom, end - m_damageFrom};
        m_damaged.push_back(range);
        m_skipped.push_back(range);
    }
    m_damageFrom = -1;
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
        CloseDamage(*start);
        m_next = *start + m_header.packetSize;
    }
    return start;
}

void CAsfDataCheck::PassedOver(int64_t from, int64_t to)
{
    if (!Checking() || to <= from) return;
    if (m_next >= 0 && from > m_next) AccountUpTo(from);
    CloseDamage(from);
    m_damageFrom = from;
    CloseDamage(to);
    m_next = std::max(m_next, to);
}

bool CAsfDataCheck::WholeThrough(int64_t start, int64_t end) const
{
    const int64_t size = m_header.packetSize;
    for (int64_t at = start + size; Checking() && at < end; at += size) {
        if (!PacketAt(at)) return false;
    }
    return true;
}

std::optional<int64_t> CAsfDataCheck::WholePacketAfter(int64_t after) const
{
    return Checking() ? NextPacket(std::max(after + 1, m_header.firstPacketAt), WholeEnd()) : std::nullopt;
}

std::optional<CAsfDataCheck::TimedPacket> CAsfDataCheck::TimedPacketFrom(int64_t from, int64_t limit) const
{
    if (!Checking()) return std::nullopt;
    const int64_t size = m_header.packetSize;
    for (auto at = NextPacket(from, limit - 1); at; at = NextPacket(*at + size, limit - 1)) {
        const auto packet = PacketAt(*at);
        if (!packet || packet->payloads.empty()) continue;
        // A time the file cannot hold is damage, not a time.
        const int64_t ms = packet->payloads.front().presentationMs - m_header.prerollMs;
        if (TimeFits(ms)) return TimedPacket{*at, *at + size, ms};
    }
    return std::nullopt;
}

bool CAsfDataCheck::TimeFits(int64_t ms) const
{
    const int64_t lengthMs = m_header.playMs - m_header.prerollMs;
    return lengthMs <= 0 || (ms >= -kTimeSlackMs && ms <= lengthMs + kTimeSlackMs);
}

void CAsfDataCheck::FrameDamaged(int64_t pos)
{
    const auto start = Checking() ? Resolve(pos) : std::nullopt;
    if (!start) return;
    const int64_t end = *start + m_header.packetSize;
    if (m_damageFrom >= 0) return; // inside damage already open
    m_damageFrom = *start;
    CloseDamage(end);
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
    CloseDamage(end);
    m_next = std::max(m_next, end);
}

void CAsfDataCheck::Restart()
{
    // What is open stays damage up to where the reading went.
    CloseDamage(m_next);
    m_next = -1;
}

std::optional<CAsfDataCheck::Range> CAsfDataCheck::TakeSkipped()
{
    if (m_skipped.empty()) return std::nullopt;
    const Range range = m_skipped.front();
    m_skipped.pop_front();
    return range;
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
        if (found || from == m_header.firstPacketAt || lookBack >= kLongestLookBack) return found;
    }
}
