#include "ReadBlock.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

CReadBlock::CReadBlock(const CUnitRing& ring, uint32_t unit)
    : m_ring(ring), m_unit(unit),
      m_frames(ring.UnitReader(unit).Sub(ring.Layout().headSize, ring.Layout().FrameAreaSize())),
      m_areaEnd(WalkableFrameArea(ring.UnitReader(unit), ring.Layout())), m_cut(ring.IsCut(unit))
{
}

bool CReadBlock::Open(bool withIndex)
{
    const std::optional<BlockHead> head = m_ring.ReadHead(m_unit);
    std::optional<BlockTail> tail = m_ring.ReadTail(m_unit);
    // A unit the drive's end cuts has no tail: it is read as one being
    // written.
    if (!tail && m_cut) tail = BlockTail{};
    if (!head || !tail) return false;
    m_head = *head;
    m_tail = *tail;
    m_index = UnitIndex{};
    const UnitState state = ClassifyUnit(m_head, m_tail, false);
    if (withIndex && state != UnitState::Invalid && state != UnitState::Free) {
        const CRawReader unit = m_ring.UnitReader(m_unit);
        const unsigned parts = kIndexKeys | kIndexSegments | kIndexEvents;
        const bool indexed = (state == UnitState::Closed || state == UnitState::Checkpointed) &&
                             LoadUnitIndex(unit, m_ring.Layout(), m_head.mediaChnBitmap, parts, m_index);
        // Frames no index covers are found by walking them: after a
        // checkpoint, and in a unit without a usable index from its start.
        if (!indexed || state == UnitState::Checkpointed)
            ScanAfterCheckpoint(unit, m_ring.Layout(), m_head, m_index);
    }
    SetCursor(1, -1);
    return true;
}

std::optional<uint32_t> CReadBlock::FirstFrameSecond() const
{
    FrameHead frame;
    if (ReadHeadAt(0, frame) != HeadRead::Valid) return std::nullopt;
    const int64_t seconds = PtsSeconds(frame.pts);
    if (seconds < 0 || seconds > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(seconds);
}

void CReadBlock::SetCursor(int mode, int channel)
{
    m_cursor = Cursor{};
    m_cursor.mode = mode;
    m_cursor.channel = channel;
}

CReadBlock::HeadRead CReadBlock::ReadHeadAt(uint64_t position, FrameHead& frame) const
{
    if (position > m_areaEnd || m_areaEnd - position < kFrameHeadSize) return HeadRead::Invalid;
    uint8_t bytes[kFrameHeadSize];
    if (!m_frames.Read(position, sizeof bytes, bytes)) return HeadRead::Unreadable;
    frame = ParseFrameHead(bytes);
    return IsFrameHead(frame, position, m_areaEnd) ? HeadRead::Valid : HeadRead::Invalid;
}

std::optional<uint64_t> CReadBlock::ResumeAfter(uint64_t position) const
{
    for (const DamagedSpan& span : m_index.damaged) {
        if (position >= span.start && position < span.resume) return span.resume;
    }
    // The first indexed key frame after it whose head is whole (entries
    // inside the damage name none).
    std::vector<uint64_t> after;
    for (const std::vector<KeyFrameItem>& keys : m_index.keys) {
        for (const KeyFrameItem& key : keys) {
            if (key.pos > position) after.push_back(key.pos);
        }
    }
    std::sort(after.begin(), after.end());
    std::optional<uint64_t> next;
    for (const uint64_t pos : after) {
        FrameHead head;
        if (ReadHeadAt(pos, head) != HeadRead::Valid) continue;
        next = pos;
        break;
    }
    // The frame heads before that key frame: only the damaged bytes are lost.
    const std::optional<uint64_t> head =
        FindFrameHeadAfter(m_frames, m_areaEnd, position, m_head.recTime, next.value_or(UINT64_MAX));
    return head ? head : next;
}

std::optional<uint64_t> CReadBlock::DamagedLength(uint64_t position, const FrameHead& frame) const
{
    return FrameHeadInside(m_frames, m_areaEnd, position, frame, m_head.recTime);
}

void CReadBlock::ReportSkipped(uint64_t position, uint64_t resume)
{
    m_damage.Skipped(m_frames.DevicePath().c_str(), static_cast<int64_t>(m_frames.Base() + position),
                     static_cast<int64_t>(resume - position));
}

int64_t CReadBlock::RemainingMs() const
{
    return (m_index.lastVideoPts - m_index.firstVideoPts) / 1000;
}

bool CReadBlock::ReadPayload(uint64_t position, uint32_t length, uint8_t** data) const
{
    // realloc of 0 bytes may free the buffer; an empty payload keeps one byte.
    auto* grown = static_cast<uint8_t*>(std::realloc(*data, std::max<uint32_t>(length, 1)));
    if (grown == nullptr) return false;
    *data = grown;
    return m_frames.Read(position, length, grown);
}

bool CReadBlock::Takes(uint32_t channel, uint32_t lockMask) const
{
    if (m_cursor.mode == 0) return static_cast<int>(channel) == m_cursor.channel;
    return !((lockMask >> channel) & 1);
}

CReadBlock::HeadAt CReadBlock::NextHead(FrameHead& frame)
{
    for (;;) {
        switch (ReadHeadAt(m_cursor.position, frame)) {
        case HeadRead::Unreadable:
            return HeadAt::Unreadable;
        case HeadRead::Invalid: {
            // Damage, when a frame further on is known: reading resumes
            // there. Else the unit's frames have run out: where the drive
            // ends inside the unit, that is the cut.
            const std::optional<uint64_t> resume = ResumeAfter(m_cursor.position);
            if (!resume) {
                if (m_cut) m_ring.ReportCut(m_damage, RemainingMs());
                return HeadAt::None;
            }
            ReportSkipped(m_cursor.position, *resume);
            m_cursor.position = *resume;
            continue;
        }
        case HeadRead::Valid:
            break;
        }
        std::optional<uint64_t> damagedTo = DamagedLength(m_cursor.position, frame);
        if (!damagedTo && IsVideoFrame(frame.type))
            damagedTo =
                OutOfPlaceRun(m_cursor.order, m_frames, m_areaEnd, m_cursor.position, frame, m_head.recTime);
        if (damagedTo) {
            ReportSkipped(m_cursor.position, *damagedTo);
            m_cursor.position = *damagedTo;
            continue;
        }
        return HeadAt::Frame;
    }
}

ReadResult CReadBlock::ReadNext(uint32_t lockMask, FrameHead& frame, uint8_t** data, bool stopAtKeyFrame)
{
    const ReadWindow& window = m_cursor.window;
    if (m_cursor.position < window.spos) return ReadResult::Error;
    for (;;) {
        switch (NextHead(frame)) {
        case HeadAt::Unreadable:
            return ReadResult::Error;
        case HeadAt::None:
            return ReadResult::NoFrame;
        case HeadAt::Frame:
            break;
        }
        const uint64_t next = m_cursor.position + kFrameHeadSize + frame.length;
        if (!Takes(frame.channel, lockMask)) {
            m_cursor.position = next;
            continue;
        }
        const int64_t t = PtsSeconds(frame.pts);
        const bool inside = t + 5 >= int64_t{window.s} && t <= int64_t{window.e};
        if (!inside && IsVideoFrame(frame.type)) return ReadResult::End;
        if (stopAtKeyFrame && frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
            return ReadResult::End;
        if (data != nullptr && !ReadPayload(m_cursor.position + kFrameHeadSize, frame.length, data))
            return ReadResult::Error;
        m_cursor.position = next;
        m_cursor.keysSynced = false;
        return ReadResult::Frame;
    }
}

bool CReadBlock::SeekPos(const ReadWindow& window, uint64_t payloadBytes, bool keyOnly, uint32_t lockMask)
{
    uint64_t position = window.spos;
    uint64_t payload = 0;
    FrameHead frame;
    for (;;) {
        const HeadRead head = ReadHeadAt(position, frame);
        if (head == HeadRead::Unreadable) return false;
        if (head == HeadRead::Invalid) {
            const std::optional<uint64_t> resume = ResumeAfter(position);
            if (!resume) return false;
            position = *resume;
            continue;
        }
        if (const std::optional<uint64_t> inside = DamagedLength(position, frame)) {
            position = *inside;
            continue;
        }
        if (Takes(frame.channel, lockMask)) {
            const int64_t t = PtsSeconds(frame.pts);
            if (IsVideoFrame(frame.type) && (t < int64_t{window.s} || t > int64_t{window.e})) return false;
            payload += frame.length;
            const bool far = payloadBytes == 0 || payload > payloadBytes;
            if (far && (!keyOnly || frame.type == static_cast<uint32_t>(FrameType::KeyVideo))) {
                m_cursor.window = window;
                m_cursor.position = position;
                m_cursor.keysSynced = false;
                m_cursor.order.Restart();
                return true;
            }
        }
        position += kFrameHeadSize + frame.length;
    }
}

std::optional<uint64_t> CReadBlock::KeyFrameFor(const ReadWindow& window, uint32_t keyChannel,
                                                int64_t timeUs) const
{
    if (keyChannel >= kUnitChannels) return std::nullopt;
    // The latest key frame at or before the time; the window's first where
    // the time lies before it.
    const KeyFrameItem* chosen = nullptr;
    for (const KeyFrameItem& key : m_index.keys[keyChannel]) {
        const int64_t seconds = PtsSeconds(key.pts);
        if (seconds < int64_t{window.s} || seconds > int64_t{window.e}) continue;
        if (chosen != nullptr && key.pts > timeUs) break;
        chosen = &key;
    }
    if (chosen == nullptr || chosen->pos < window.spos) return std::nullopt;
    return chosen->pos;
}

bool CReadBlock::SeekTime(const ReadWindow& window, uint32_t keyChannel, int64_t timeUs)
{
    const std::optional<uint64_t> key = KeyFrameFor(window, keyChannel, timeUs);
    if (!key) return false;
    m_cursor.window = window;
    m_cursor.position = *key;
    m_cursor.keysSynced = false;
    m_cursor.order.Restart();
    return true;
}

bool CReadBlock::SyncKeyCursors(uint32_t lockMask, ReadResult& failure)
{
    FrameHead current;
    failure = ReadNext(lockMask, current, nullptr, false);
    // After the recording's last frame no key frame follows.
    if (failure == ReadResult::NoFrame) failure = ReadResult::End;
    if (failure != ReadResult::Frame) return false;
    bool any = false;
    for (uint32_t c = 0; c < kUnitChannels; ++c) {
        const auto& keys = m_index.keys[c];
        const auto after = std::find_if(keys.begin(), keys.end(),
                                        [&](const KeyFrameItem& key) { return key.pts > current.pts; });
        m_cursor.keyCursor[c] = after == keys.end() ? -1 : after - keys.begin();
        if (after != keys.end() && Takes(c, lockMask)) any = true;
    }
    failure = ReadResult::Error;
    if (!any) return false;
    m_cursor.keysSynced = true;
    return true;
}

ReadResult CReadBlock::Step(bool forward, uint32_t lockMask, FrameHead& frame, uint8_t** data)
{
    ReadResult failure = ReadResult::Error;
    if (!m_cursor.keysSynced && !SyncKeyCursors(lockMask, failure)) return failure;
    // The key frames before the recording's first frame are those of the
    // unit's earlier recordings: stepping back, the recording's first key
    // frame is its last.
    auto inside = [&](uint32_t c) {
        const int64_t cursor = m_cursor.keyCursor[c];
        return cursor >= 0 && cursor < static_cast<int64_t>(m_index.keys[c].size()) &&
               m_index.keys[c][static_cast<size_t>(cursor)].pos >= m_cursor.window.spos;
    };
    for (;;) {
        std::optional<uint32_t> channel;
        for (uint32_t c = 0; c < kUnitChannels; ++c) {
            if (!Takes(c, lockMask) || !inside(c)) continue;
            const int64_t pts = m_index.keys[c][static_cast<size_t>(m_cursor.keyCursor[c])].pts;
            if (channel) {
                const int64_t best =
                    m_index.keys[*channel][static_cast<size_t>(m_cursor.keyCursor[*channel])].pts;
                if (forward ? pts >= best : pts <= best) continue;
            }
            channel = c;
        }
        if (!channel) return ReadResult::End;
        int64_t& cursor = m_cursor.keyCursor[*channel];
        const uint64_t position = m_index.keys[*channel][static_cast<size_t>(cursor)].pos;
        cursor += forward ? 1 : -1;
        // An entry that names no key frame head is passed over.
        FrameHead head;
        const HeadRead read = ReadHeadAt(position, head);
        if (read == HeadRead::Unreadable) return ReadResult::Error;
        if (read == HeadRead::Invalid || head.type != static_cast<uint32_t>(FrameType::KeyVideo)) continue;
        m_cursor.position = position;
        m_cursor.order.Restart();
        const ReadResult result = ReadNext(lockMask, frame, data, false);
        m_cursor.keysSynced = true; // the steps go on from the cursors
        return result;
    }
}

ReadResult CReadBlock::ReadUnitFrame(uint32_t lockMask, FrameHead& frame, uint8_t** data)
{
    // The cursor of a unit stream takes every channel not locked, its window
    // every time.
    const ReadResult read = ReadNext(lockMask, frame, data, false);
    return read == ReadResult::NoFrame ? ReadResult::End : read;
}
