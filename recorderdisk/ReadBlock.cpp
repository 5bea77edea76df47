#include "ReadBlock.h"

#include "PtsArithmetic.h"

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

bool CReadBlock::RepeatsEarlier(uint64_t position, const FrameHead& frame) const
{
    // The group of the latest key frame of its channel at or before its time
    // that lies before it.
    std::optional<KeyFrameItem> key;
    for (const KeyFrameItem& item : m_index.keys[frame.channel]) {
        if (item.pos < position && item.pts <= frame.pts && (!key || item.pts > key->pts)) key = item;
    }
    if (!key) return false;
    FrameHead earlier;
    for (uint64_t at = key->pos; at < position; at += kFrameHeadSize + earlier.length) {
        if (ReadHeadAt(at, earlier) != HeadRead::Valid || DamagedLength(at, earlier)) return false;
        if (earlier.channel != frame.channel || !IsVideoFrame(earlier.type)) continue;
        if (earlier.pts > frame.pts) return false;
        if (earlier.pts == frame.pts)
            return earlier.type == frame.type && earlier.length == frame.length &&
                   SamePayload(m_frames, at, position, frame.length);
    }
    return false;
}

bool CReadBlock::TornHead(uint64_t position, const FrameHead& frame) const
{
    // Only a head whose next frame lies more than a break from it in time
    // is weighed: in an intact unit that is a clock that jumps, rare.
    const uint64_t nextAt = position + kFrameHeadSize + frame.length;
    FrameHead next;
    if (ReadHeadAt(nextAt, next) != HeadRead::Valid ||
        (PtsDifference(next.pts, frame.pts) <= CFrameOrder::kBreakMicros &&
         PtsDifference(frame.pts, next.pts) <= CFrameOrder::kBreakMicros))
        return false;
    // The next frame's other copy, in the group of the latest indexed key
    // frame of its channel at or before its time, wherever that lies.
    std::optional<KeyFrameItem> key;
    for (const KeyFrameItem& item : m_index.keys[next.channel]) {
        if (item.pts <= next.pts && (!key || item.pts > key->pts)) key = item;
    }
    if (!key) return false;
    FrameHead before;
    std::optional<uint64_t> beforeAt;
    FrameHead walked;
    for (uint64_t at = key->pos;; at += kFrameHeadSize + walked.length) {
        if (ReadHeadAt(at, walked) != HeadRead::Valid || DamagedLength(at, walked)) return false;
        if (walked.channel == next.channel && IsVideoFrame(walked.type) && walked.pts > next.pts) return false;
        if (at != nextAt && walked.channel == next.channel && walked.type == next.type &&
            walked.pts == next.pts && walked.length == next.length && SamePayload(m_frames, at, nextAt, next.length)) {
            // The copy's first frame is the one before that copy with a
            // time it does not own: the frame before the other copy goes on
            // to it within a break.
            return beforeAt && before.channel == frame.channel && before.type == frame.type &&
                   before.length == frame.length && before.pts != frame.pts &&
                   PtsDifference(next.pts, before.pts) <= CFrameOrder::kBreakMicros &&
                   PtsDifference(before.pts, next.pts) <= CFrameOrder::kBreakMicros &&
                   SamePayload(m_frames, *beforeAt, position, frame.length);
        }
        before = walked;
        beforeAt = at;
    }
}

std::optional<uint64_t> CReadBlock::DamagedLength(uint64_t position, const FrameHead& frame) const
{
    return FrameHeadInside(m_frames, m_areaEnd, position, frame, m_head.recTime);
}

void CReadBlock::ReportSkipped(uint64_t position, uint64_t resume, const ReadReason& reason)
{
    m_damage.Skipped(m_frames.DevicePath().c_str(), static_cast<int64_t>(m_frames.Base() + position),
                     static_cast<int64_t>(resume - position), reason);
}

uint64_t CReadBlock::After(uint64_t position, const FrameHead& frame) const
{
    if (!m_plan) return position + kFrameHeadSize + frame.length;
    const size_t next = PlanIndex(position) + 1;
    return next < m_plan->Size() ? m_plan->At(next).pos : kPlanEnd;
}

size_t CReadBlock::PlanIndex(uint64_t position) const
{
    return m_plan->IndexOf(position).value_or(m_plan->Size());
}

size_t CReadBlock::PlanStart(const ReadWindow& window) const
{
    if (m_planStart && m_planStart->first == std::pair(window.s, window.spos)) return m_planStart->second;
    size_t start = m_plan->Size();
    for (size_t i = 0; i < m_plan->Size(); ++i) {
        const PlanFrame& frame = m_plan->At(i);
        if (IsVideoFrame(frame.type) && PtsSeconds(frame.pts) >= int64_t{window.s}) {
            start = i;
            break;
        }
    }
    start = std::min(start, PlanIndex(window.spos));
    m_planStart = {{window.s, window.spos}, start};
    return start;
}

const std::array<std::vector<KeyFrameItem>, kUnitChannels>& CReadBlock::Keys() const
{
    return m_plan ? m_plan->Keys() : m_index.keys;
}

bool CReadBlock::AtOrAfterStart(uint64_t position) const
{
    if (!m_plan) return position >= m_cursor.window.spos;
    return PlanIndex(position) >= PlanStart(m_cursor.window);
}

bool CReadBlock::EnterPlan()
{
    if (m_plan) return true;
    if (m_planFailed) return false;
    auto plan = std::make_unique<CFramePlan>();
    if (!plan->Build(m_frames, m_areaEnd, m_head.recTime)) {
        m_planFailed = true;
        return false;
    }
    m_plan = std::move(plan);
    // Reading goes on after the frame read last, at the frame the cursor
    // stands on, at the key frame of the seek that placed it, after the
    // latest picture read, or at the window's start.
    std::optional<size_t> at;
    if (m_cursor.lastRead) {
        if (const std::optional<size_t> last = m_plan->IndexOf(*m_cursor.lastRead)) at = *last + 1;
    }
    if (!at) at = m_plan->IndexOf(m_cursor.position);
    if (!at && m_cursor.seekTime) {
        if (const std::optional<uint64_t> key = KeyFrameFor(m_cursor.window, m_cursor.seekChannel, *m_cursor.seekTime))
            at = m_plan->IndexOf(*key);
    }
    if (!at && m_cursor.lastPicture) {
        for (size_t i = 0; i < m_plan->Size() && !at; ++i) {
            const PlanFrame& frame = m_plan->At(i);
            if (IsVideoFrame(frame.type) && frame.pts > *m_cursor.lastPicture) at = i;
        }
        if (!at) at = m_plan->Size();
    }
    if (!at) at = PlanStart(m_cursor.window);
    m_cursor.position = *at < m_plan->Size() ? m_plan->At(*at).pos : kPlanEnd;
    m_cursor.keysSynced = false;
    return true;
}

std::optional<int64_t> CReadBlock::RecordedEnd() const
{
    const ReadWindow& window = m_cursor.window;
    std::optional<int64_t> end;
    // The last second of the recording's segment, up to its last picture
    // at the channel's frame rate.
    if (window.e != UINT32_MAX) {
        const uint32_t channel = m_cursor.mode == 0 ? static_cast<uint32_t>(m_cursor.channel) : 0;
        const int rate = channel < kUnitChannels && m_head.prop[channel].frameRate > 0
                             ? m_head.prop[channel].frameRate
                             : 25;
        end = (int64_t{window.e} + 1) * 1000000 - 1000000 / rate;
    }
    for (uint32_t c = 0; c < kUnitChannels; ++c) {
        if (!Takes(c, m_cursor.lockMask)) continue;
        for (const KeyFrameItem& key : m_index.keys[c]) {
            const int64_t seconds = PtsSeconds(key.pts);
            if (seconds < int64_t{window.s} || seconds > int64_t{window.e}) continue;
            end = end ? std::max(*end, key.pts) : key.pts;
        }
    }
    return end;
}

bool CReadBlock::MoreRecorded() const
{
    const std::optional<int64_t> end = RecordedEnd();
    if (!end) return false;
    // Pictures of the last second the stream reached lie within it.
    const std::optional<int64_t> reached = m_cursor.lastPicture;
    return !reached || (PtsSeconds(*end) > PtsSeconds(*reached) && *end > *reached);
}

void CReadBlock::ReportEndLost()
{
    const std::optional<int64_t> end = RecordedEnd();
    const uint64_t from = m_cursor.readEnd;
    const uint64_t to = std::max(from, m_cursor.window.epos);
    // The recording ends early: so many ms of its pictures remain of so many.
    ReadReason reason;
    if (end && m_cursor.lastPicture && m_firstPicture)
        reason = {ReasonCode::CutShort,
                  {(*m_cursor.lastPicture - *m_firstPicture) / 1000, (*end - *m_firstPicture) / 1000}};
    ReportSkipped(from, to, reason);
}

bool CReadBlock::PicturesFrom(size_t index) const
{
    const ReadWindow& window = m_cursor.window;
    for (; index < m_plan->Size(); ++index) {
        const PlanFrame& frame = m_plan->At(index);
        if (!IsVideoFrame(frame.type) || !Takes(frame.channel, m_cursor.lockMask)) continue;
        const int64_t t = PtsSeconds(frame.pts);
        return t + 5 >= int64_t{window.s} && t <= int64_t{window.e};
    }
    return false;
}

void CReadBlock::ReportPlanSkips(size_t index)
{
    const std::vector<PlanSkip>& skips = m_plan->Skips();
    auto at = std::lower_bound(skips.begin(), skips.end(), index,
                               [](const PlanSkip& skip, size_t point) { return skip.point < point; });
    if (at == skips.end() || at->point != index) return;
    // Damage after the recording's last picture that the index says it
    // reaches beyond cut it short.
    if (!m_cut && !PicturesFrom(index) && MoreRecorded()) {
        ReportEndLost();
        return;
    }
    for (; at != skips.end() && at->point == index; ++at)
        ReportSkipped(at->offset, at->offset + at->bytes);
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
        if (m_plan) {
            const size_t index = PlanIndex(m_cursor.position);
            ReportPlanSkips(index);
            if (index == m_plan->Size()) {
                if (m_cut) {
                    m_ring.ReportCut(m_damage, RemainingMs());
                } else if (MoreRecorded()) {
                    ReportEndLost();
                }
                return HeadAt::None;
            }
            const PlanFrame& planned = m_plan->At(index);
            frame = FrameHead{planned.pts, kFrameSync, planned.type, planned.channel, planned.length};
            return HeadAt::Frame;
        }
        switch (ReadHeadAt(m_cursor.position, frame)) {
        case HeadRead::Unreadable:
            return HeadAt::Unreadable;
        case HeadRead::Invalid: {
            // Damage, when a frame further on is known: reading resumes
            // there. Else the unit's frames have run out: where the drive
            // ends inside the unit, that is the cut; where the index names
            // more of the recording, damage hid or moved it.
            const std::optional<uint64_t> resume = ResumeAfter(m_cursor.position);
            if (!resume) {
                if (m_cut) {
                    m_ring.ReportCut(m_damage, RemainingMs());
                    return HeadAt::None;
                }
                if (!MoreRecorded()) return HeadAt::None;
                if (EnterPlan()) continue;
                ReportEndLost();
                return HeadAt::None;
            }
            if (EnterPlan()) continue;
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
            if (EnterPlan()) continue;
            ReportSkipped(m_cursor.position, *damagedTo);
            m_cursor.position = *damagedTo;
            continue;
        }
        // A picture more than a break behind those read is a clock set back,
        // or a copy of frames that lie before it, which the plan passes over.
        if (IsVideoFrame(frame.type) && m_cursor.lastPicture &&
            frame.pts < PtsShift(*m_cursor.lastPicture, -CFrameOrder::kBreakMicros) &&
            RepeatsEarlier(m_cursor.position, frame) && EnterPlan())
            continue;
        // A head torn by a copy begun inside it is passed over by the plan.
        if (!m_planFailed && TornHead(m_cursor.position, frame) && EnterPlan()) continue;
        return HeadAt::Frame;
    }
}

ReadResult CReadBlock::ReadNext(uint32_t lockMask, FrameHead& frame, uint8_t** data, bool stopAtKeyFrame)
{
    const ReadWindow& window = m_cursor.window;
    if (!m_plan && m_cursor.position < window.spos) return ReadResult::Error;
    m_cursor.lockMask = lockMask;
    for (;;) {
        switch (NextHead(frame)) {
        case HeadAt::Unreadable:
            return ReadResult::Error;
        case HeadAt::None:
            return ReadResult::NoFrame;
        case HeadAt::Frame:
            break;
        }
        const uint64_t at = m_cursor.position;
        const uint64_t next = After(at, frame);
        if (!Takes(frame.channel, lockMask)) {
            m_cursor.lastRead = at;
            m_cursor.position = next;
            continue;
        }
        const int64_t t = PtsSeconds(frame.pts);
        const bool inside = t + 5 >= int64_t{window.s} && t <= int64_t{window.e};
        if (!inside && IsVideoFrame(frame.type)) return ReadResult::End;
        if (stopAtKeyFrame && frame.type == static_cast<uint32_t>(FrameType::KeyVideo))
            return ReadResult::End;
        if (data != nullptr && !ReadPayload(at + kFrameHeadSize, frame.length, data)) return ReadResult::Error;
        m_cursor.lastRead = at;
        m_cursor.readEnd = at + kFrameHeadSize + frame.length;
        m_cursor.position = next;
        m_cursor.keysSynced = false;
        if (IsVideoFrame(frame.type)) {
            m_cursor.lastPicture = m_cursor.lastPicture ? std::max(*m_cursor.lastPicture, frame.pts) : frame.pts;
            if (m_cursor.atStart) m_firstPicture = frame.pts;
            m_cursor.atStart = false;
        }
        return ReadResult::Frame;
    }
}

bool CReadBlock::SeekPos(const ReadWindow& window, uint64_t payloadBytes, bool keyOnly, uint32_t lockMask)
{
    uint64_t position = m_plan ? kPlanEnd : window.spos;
    if (m_plan) {
        const size_t start = PlanStart(window);
        if (start < m_plan->Size()) position = m_plan->At(start).pos;
    }
    uint64_t payload = 0;
    FrameHead frame;
    for (;;) {
        if (m_plan) {
            const size_t index = PlanIndex(position);
            if (index == m_plan->Size()) return false;
            const PlanFrame& planned = m_plan->At(index);
            frame = FrameHead{planned.pts, kFrameSync, planned.type, planned.channel, planned.length};
        } else {
            const HeadRead head = ReadHeadAt(position, frame);
            if (head == HeadRead::Unreadable) return false;
            std::optional<uint64_t> resume;
            if (head == HeadRead::Invalid) {
                resume = ResumeAfter(position);
                if (!resume) return false;
            } else {
                resume = DamagedLength(position, frame);
            }
            if (resume) {
                // Damage: the recording is read by the unit's plan (the
                // cursor placed in it where it stood).
                if (EnterPlan()) return SeekPos(window, payloadBytes, keyOnly, lockMask);
                position = *resume;
                continue;
            }
        }
        if (Takes(frame.channel, lockMask)) {
            const int64_t t = PtsSeconds(frame.pts);
            if (IsVideoFrame(frame.type) && (t < int64_t{window.s} || t > int64_t{window.e})) return false;
            payload += frame.length;
            const bool far = payloadBytes == 0 || payload > payloadBytes;
            if (far && (!keyOnly || frame.type == static_cast<uint32_t>(FrameType::KeyVideo))) {
                Place(window, position);
                m_cursor.atStart = payloadBytes == 0;
                return true;
            }
        }
        position = After(position, frame);
    }
}

std::optional<uint64_t> CReadBlock::KeyFrameFor(const ReadWindow& window, uint32_t keyChannel,
                                                int64_t timeUs) const
{
    if (keyChannel >= kUnitChannels) return std::nullopt;
    // The latest key frame at or before the time; the window's first where
    // the time lies before it.
    const KeyFrameItem* chosen = nullptr;
    for (const KeyFrameItem& key : Keys()[keyChannel]) {
        const int64_t seconds = PtsSeconds(key.pts);
        if (seconds < int64_t{window.s} || seconds > int64_t{window.e}) continue;
        if (chosen != nullptr && key.pts > timeUs) break;
        chosen = &key;
    }
    if (chosen == nullptr) return std::nullopt;
    if (m_plan ? PlanIndex(chosen->pos) < PlanStart(window) : chosen->pos < window.spos) return std::nullopt;
    return chosen->pos;
}

void CReadBlock::Place(ReadWindow window, uint64_t position)
{
    SetCursor(m_cursor.mode, m_cursor.channel);
    m_cursor.window = window;
    m_cursor.position = position;
}

bool CReadBlock::SeekTime(const ReadWindow& window, uint32_t keyChannel, int64_t timeUs)
{
    const std::optional<uint64_t> key = KeyFrameFor(window, keyChannel, timeUs);
    if (!key) return false;
    Place(window, *key);
    m_cursor.seekTime = timeUs;
    m_cursor.seekChannel = keyChannel;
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
        const auto& keys = Keys()[c];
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
    const auto& keys = Keys();
    auto inside = [&](uint32_t c) {
        const int64_t cursor = m_cursor.keyCursor[c];
        return cursor >= 0 && cursor < static_cast<int64_t>(keys[c].size()) &&
               AtOrAfterStart(keys[c][static_cast<size_t>(cursor)].pos);
    };
    for (;;) {
        std::optional<uint32_t> channel;
        for (uint32_t c = 0; c < kUnitChannels; ++c) {
            if (!Takes(c, lockMask) || !inside(c)) continue;
            const int64_t pts = keys[c][static_cast<size_t>(m_cursor.keyCursor[c])].pts;
            if (channel) {
                const int64_t best = keys[*channel][static_cast<size_t>(m_cursor.keyCursor[*channel])].pts;
                if (forward ? pts >= best : pts <= best) continue;
            }
            channel = c;
        }
        if (!channel) return ReadResult::End;
        int64_t& cursor = m_cursor.keyCursor[*channel];
        const uint64_t position = keys[*channel][static_cast<size_t>(cursor)].pos;
        cursor += forward ? 1 : -1;
        // An entry that names no key frame head is passed over.
        if (!m_plan) {
            FrameHead head;
            const HeadRead read = ReadHeadAt(position, head);
            if (read == HeadRead::Unreadable) return ReadResult::Error;
            if (read == HeadRead::Invalid || head.type != static_cast<uint32_t>(FrameType::KeyVideo)) continue;
        }
        const std::array<int64_t, kUnitChannels> cursors = m_cursor.keyCursor;
        Place(m_cursor.window, position);
        m_cursor.keyCursor = cursors;
        const ReadResult result = ReadNext(lockMask, frame, data, false);
        // The steps go on from the cursors (the plan's, where the read met
        // damage and the cursors must be set again).
        m_cursor.keysSynced = !m_plan || &keys == &m_plan->Keys();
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
