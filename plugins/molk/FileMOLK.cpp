#include "FileMOLK.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "KeyFrameWalk.h"
#include "LittleEndian.h"
#include "ReadProblemReport.h"
#include "RecordingMath.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The file's layout.
constexpr uint32_t kMagic = 0x68686868;
constexpr size_t kHeaderSize = 56;
constexpr size_t kHeaderChannel = 4;
constexpr size_t kHeaderFrameRate = 12;
constexpr size_t kHeaderAlarm = 20;
constexpr size_t kHeaderIndexCount = 28;
constexpr size_t kHeaderBeginPts = 32;
constexpr size_t kHeaderEndPts = 40;
constexpr int64_t kHeaderTimesSize = 16; // begin and end
constexpr size_t kHeaderMarker = 52;
constexpr int64_t kIndexOffset = 56;
constexpr size_t kIndexEntrySize = 16;
constexpr size_t kMaxIndexEntries = 4092;
constexpr int64_t kFrameAreaOffset = 0x10000;
// Without an index, the end is looked for in this much of the file's tail.
constexpr int64_t kTailBytes = 4 << 20;

// Marker words: a file not to be opened, and two that need an index.
constexpr uint32_t kMarkerClosed = 0x55AA55AA;
constexpr uint32_t kMarkerIndexed1 = 0xAA55AA55;
constexpr uint32_t kMarkerIndexed2 = 0xAAAA5555;

// Frame head: kind, key flag, the length delivered, the bytes stored behind
// the head, pts.
constexpr size_t kFrameHeadSize = 32;
constexpr size_t kHeadKind = 0;
constexpr size_t kHeadKey = 4;
constexpr size_t kHeadDelivered = 16;
constexpr size_t kHeadStored = 20;
constexpr size_t kHeadPts = 24;
constexpr int32_t kKindVideo = 1;
constexpr int32_t kKindAudio = 2;
constexpr int32_t kKindGps = 3;
constexpr int32_t kFrameBufferSize = 512000;

// The GPS reading: fix letter, speed-unit code, speed, latitude and
// longitude degrees and minutes, their remainders, course, hemispheres.
constexpr uint32_t kGpsReadingSize = 24;

} // namespace

CFileMOLK::CFileMOLK()
{
    m_audioCodec = AUDIO_CODEC_G726;
}

CFileMOLK::~CFileMOLK()
{
    CloseFile();
}

int CFileMOLK::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    uint8_t header[kHeaderSize];
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(MAX_PATH) ||
        !m_file.OpenWithHead(path, header, sizeof header)) {
        return 1;
    }
    if (Le32(header) != kMagic) {
        DebugTrace("%s %d RecordFileRead failed", "CFileMOLK::OpenFile", 65);
        CloseFile();
        return 1;
    }
    const uint32_t marker = Le32(header + kHeaderMarker);
    const int32_t count = LeI32(header + kHeaderIndexCount);
    if (marker == kMarkerClosed || ((marker == kMarkerIndexed1 || marker == kMarkerIndexed2) && count <= 0)) {
        CloseFile();
        return 1;
    }

    const size_t entries = static_cast<size_t>(std::clamp<int32_t>(count, 0, kMaxIndexEntries));
    std::vector<uint8_t> raw(entries * kIndexEntrySize);
    if (!m_file.Read(kIndexOffset, raw.data(), raw.size())) {
        CloseFile();
        return 1;
    }
    // An entry that points outside the frames is left out; the last ones
    // pointing behind the file's end tell that it was cut short.
    std::vector<int64_t> offsets;
    for (size_t at = 0; at < raw.size(); at += kIndexEntrySize) {
        const int64_t offset = Le32(raw.data() + at);
        offsets.push_back(offset);
        if (offset >= kFrameAreaOffset && offset + static_cast<int64_t>(kFrameHeadSize) <= m_file.Size())
            m_index.push_back({offset, LeI64(raw.data() + at + 8), kIndexOffset + static_cast<int64_t>(at)});
    }
    std::strcpy(m_path, path);
    SetTimeRange(header);
    FindEnd(IndexRunsPastEnd(offsets, m_file.Size()));
    m_fileInfo.start = UtcCalendar(m_fileInfo.beginPts / 1000000);
    m_fileInfo.start.wDayOfWeek = 0;
    m_fileInfo.channel = LeI32(header + kHeaderChannel);
    const int32_t frameRate = LeI32(header + kHeaderFrameRate);
    m_fileInfo.frameRate = frameRate >= 0 && frameRate <= 255 ? static_cast<uint8_t>(frameRate) : 0;
    m_fileInfo.alarm = LeI32(header + kHeaderAlarm) != 0 ? 1 : 0;
    m_position = kFrameAreaOffset;
    m_keyIndex = 0;
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

void CFileMOLK::SetTimeRange(const uint8_t* header)
{
    // The header's begin where its times can be right and the first frame
    // agrees; else the index's first entry or the first frame. The end is
    // the frames' (FindEnd).
    const int64_t headerBegin = LeI64(header + kHeaderBeginPts);
    const int64_t headerEnd = LeI64(header + kHeaderEndPts);
    const std::optional<FrameHead> first = HeadAt(kFrameAreaOffset);
    const bool knownFirst = first && first->kind >= kKindVideo && first->kind <= kKindGps;
    const bool agrees = !knownFirst || PtsNear(first->pts, headerBegin);
    const bool headerTimes =
        headerBegin != 0 && headerEnd > headerBegin && PtsNear(headerEnd, headerBegin) && agrees;
    // Times written that contradict each other or the first frame are damage.
    if (headerBegin != 0 && (!agrees || headerEnd < headerBegin || !PtsNear(headerEnd, headerBegin)))
        m_damage.Skipped(m_path, kHeaderBeginPts, kHeaderTimesSize);
    int64_t beginPts = headerBegin;
    if (!headerTimes) beginPts = !m_index.empty() ? m_index.front().pts : first ? first->pts : 0;
    std::erase_if(m_index, [&](const IndexEntry& entry) {
        if (PtsNear(entry.pts, beginPts)) return false;
        m_damage.Skipped(m_path, entry.entryAt, kIndexEntrySize);
        return true;
    });
    m_fileInfo.beginPts = beginPts;
}

void CFileMOLK::FindEnd(bool indexRunsPastEnd)
{
    // From the last key frame of the index that lies whole on to the last
    // whole frame: the recording ends with its last picture.
    const auto whole = std::find_if(m_index.rbegin(), m_index.rend(),
                                    [&](const IndexEntry& entry) { return WholeFrameAt(entry.offset); });
    m_position = kFrameAreaOffset;
    if (whole != m_index.rend()) {
        m_position = whole->offset;
    } else {
        // Without an index that leads there, from the first frame of the
        // file's tail.
        for (int64_t at = std::max(kFrameAreaOffset, m_file.Size() - kTailBytes); at < m_file.Size(); ++at) {
            if (!LooksLikeFrameAt(at)) continue;
            m_position = at;
            break;
        }
    }
    int64_t endPts = m_fileInfo.beginPts;
    int64_t lastPts = endPts;
    int64_t wholeEnd = m_position;
    m_reporting = false;
    for (;;) {
        const std::optional<FrameHead> head = NextWholeFrame();
        if (!head) break;
        if (head->kind == kKindVideo) {
            lastPts = head->pts;
            endPts = std::max(endPts, head->pts);
        }
        m_position += static_cast<int64_t>(kFrameHeadSize) + head->stored;
        wholeEnd = m_position;
    }
    m_reporting = true;
    m_fileInfo.endPts = endPts;
    m_fileInfo.durationMs = DurationMs(m_fileInfo.beginPts, endPts);
    // The file ends inside a frame, or before key frames its index names:
    // cut short, where the recording's own latest frames end it.
    if (wholeEnd < m_file.Size() || indexRunsPastEnd) {
        const bool cut = indexRunsPastEnd || EndsInPlace(lastPts, endPts);
        m_damage.Skipped(m_path, wholeEnd, m_file.Size() - wholeEnd,
                         cut ? ReadReason{ReasonCode::CutShort, {int64_t{m_fileInfo.durationMs}}}
                             : ReadReason{});
    }
}

int CFileMOLK::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_file.Close();
    m_damage.Clear();
    m_index.clear();
    m_index.shrink_to_fit();
    m_position = kFrameAreaOffset;
    m_keyIndex = 0;
    m_order.Restart();
    return 0;
}

int CFileMOLK::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    m_position = kFrameAreaOffset;
    m_keyIndex = 0;
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

std::optional<CFileMOLK::FrameHead> CFileMOLK::HeadAt(int64_t offset)
{
    const uint8_t* head = m_file.Bytes(offset, kFrameHeadSize);
    if (head == nullptr) return std::nullopt;
    return FrameHead{LeI32(head + kHeadKind), LeI32(head + kHeadKey) != 0, LeI32(head + kHeadDelivered),
                     LeI32(head + kHeadStored), LeI64(head + kHeadPts)};
}

bool CFileMOLK::IsWhole(int64_t offset, const FrameHead& head) const
{
    return head.stored >= 0 && head.stored <= kFrameBufferSize && head.delivered >= 0 &&
           head.delivered <= head.stored &&
           offset + static_cast<int64_t>(kFrameHeadSize) + head.stored <= m_file.Size() &&
           PtsNear(head.pts, m_fileInfo.beginPts);
}

bool CFileMOLK::WholeFrameAt(int64_t offset)
{
    const std::optional<FrameHead> head = HeadAt(offset);
    return head && IsWhole(offset, *head);
}

bool CFileMOLK::KeyFrameAt(int64_t offset)
{
    const std::optional<FrameHead> head = HeadAt(offset);
    return head && IsWhole(offset, *head) && head->kind == kKindVideo && head->key;
}

bool CFileMOLK::HasTime(const FrameHead& head)
{
    return head.kind >= kKindVideo && head.kind <= kKindGps;
}

int64_t CFileMOLK::FrameEnd(int64_t offset, const FrameHead& head)
{
    return offset + static_cast<int64_t>(kFrameHeadSize) + head.stored;
}

void CFileMOLK::MoveTo(int64_t offset)
{
    m_position = offset;
    const auto entry =
        std::find_if(m_index.begin(), m_index.end(), [&](const IndexEntry& e) { return e.offset >= offset; });
    m_keyIndex = static_cast<size_t>(entry - m_index.begin());
}

std::optional<CFrameOrder::TimedFrame> CFileMOLK::TimedFrameFrom(int64_t from, int64_t limit)
{
    // As reading goes: a whole frame where the last one ended, else on to
    // the next frame that looks whole.
    bool resumed = false;
    for (int64_t at = from; at < limit;) {
        const std::optional<FrameHead> head = HeadAt(at);
        if (!head) return std::nullopt;
        if (resumed ? !LooksLikeFrameAt(at) : !IsWhole(at, *head)) {
            resumed = true;
            ++at;
            continue;
        }
        if (HasTime(*head)) return CFrameOrder::TimedFrame{at, FrameEnd(at, *head), head->pts};
        at = FrameEnd(at, *head);
        resumed = false;
    }
    return std::nullopt;
}

bool CFileMOLK::LooksLikeFrameAt(int64_t offset)
{
    // A frame of a kind the recorders write, with bytes; behind it another,
    // or the file's end (or a head the file's end cuts).
    const std::optional<FrameHead> head = HeadAt(offset);
    if (!head || head->kind < kKindVideo || head->kind > kKindGps || head->stored == 0 ||
        !IsWhole(offset, *head))
        return false;
    const int64_t next = offset + static_cast<int64_t>(kFrameHeadSize) + head->stored;
    if (next + static_cast<int64_t>(kFrameHeadSize) > m_file.Size()) return true;
    const std::optional<FrameHead> following = HeadAt(next);
    return following && following->kind >= kKindVideo && following->kind <= kKindGps &&
           following->stored > 0 && IsWhole(next, *following);
}

std::optional<CFileMOLK::FrameHead> CFileMOLK::NextWholeFrame()
{
    for (;;) {
        if (m_position >= m_file.Size()) return std::nullopt;
        const std::optional<FrameHead> head = HeadAt(m_position);
        if (head && IsWhole(m_position, *head)) return head;
        // Damage: on to the next frame that looks whole, or to the end.
        int64_t next = m_position + 1;
        while (next < m_file.Size() && !LooksLikeFrameAt(next))
            ++next;
        if (m_reporting) m_damage.Skipped(m_path, m_position, next - m_position);
        MoveTo(next);
    }
}

bool CFileMOLK::ReadAtPosition(_tagFrameInfo* frame)
{
    std::optional<FrameHead> head;
    for (;;) {
        head = NextWholeFrame();
        if (!head) return false;
        if (!HasTime(*head)) break;
        // Frames out of their place in time are passed over.
        const std::optional<int64_t> resume = m_order.OutOfPlaceUntil(
            {m_position, FrameEnd(m_position, *head), head->pts},
            [this](int64_t from, int64_t limit) { return TimedFrameFrom(from, limit); });
        if (!resume) break;
        m_damage.Skipped(m_path, m_position, *resume - m_position);
        MoveTo(*resume);
    }
    const uint8_t* data =
        m_file.Bytes(m_position + static_cast<int64_t>(kFrameHeadSize), static_cast<size_t>(head->stored));
    m_position += static_cast<int64_t>(kFrameHeadSize) + head->stored;
    frame->pts = head->pts;
    frame->length = 0;
    switch (head->kind) {
    case kKindVideo:
        frame->type = head->key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
        if (head->key) ++m_keyIndex;
        frame->data = const_cast<uint8_t*>(data);
        frame->length = static_cast<uint32_t>(head->delivered);
        break;
    case kKindAudio:
        frame->type = REC_FRAME_AUDIO;
        frame->data = const_cast<uint8_t*>(data);
        frame->length = static_cast<uint32_t>(head->delivered);
        break;
    case kKindGps:
        frame->type = REC_FRAME_INFO;
        frame->data = m_infoBuffer;
        frame->length = ConvertGpsReading(data, static_cast<uint32_t>(head->delivered));
        break;
    default:
        break;
    }
    return true;
}

int CFileMOLK::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    return ReadAtPosition(frame) ? 0 : 1;
}

int CFileMOLK::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen() || pts > m_fileInfo.endPts) return 1;
    // From the last entry at or before the target that leads to a key frame
    // (else the first frame) the frames are walked to the latest key frame
    // at or before it, so that an entry the index lost or garbled hides none;
    // a target before every key frame takes the first.
    m_position = kFrameAreaOffset;
    for (size_t entry = m_index.size(); entry-- > 0;) {
        if (m_index[entry].pts > pts || !KeyFrameAt(m_index[entry].offset)) continue;
        m_position = m_index[entry].offset;
        break;
    }
    CKeyFrameWalk walk(pts);
    for (;;) {
        const std::optional<FrameHead> head = NextWholeFrame();
        if (!head || (head->kind == kKindVideo && !walk.Take(m_position, head->pts, head->key))) break;
        m_position = FrameEnd(m_position, *head);
    }
    if (!walk.Chosen()) {
        MoveTo(m_file.Size());
        return 1;
    }
    MoveTo(walk.Chosen()->offset);
    m_order.Restart();
    return 0;
}

bool CFileMOLK::ReadKeyFrame(size_t entry, _tagFrameInfo* frame)
{
    if (!WholeFrameAt(m_index[entry].offset)) return false;
    m_position = m_index[entry].offset;
    m_keyIndex = entry;
    // A step's key frame starts the reading afresh.
    m_order.Restart();
    return ReadAtPosition(frame) && frame->type == REC_FRAME_KEY_VIDEO && frame->length > 0;
}

int CFileMOLK::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    // An entry that does not lead to a key frame is passed over for the next.
    for (size_t entry = m_keyIndex; entry < m_index.size(); ++entry) {
        if (ReadKeyFrame(entry, frame)) return 0;
    }
    m_keyIndex = m_index.size();
    return 1;
}

int CFileMOLK::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen() || m_keyIndex <= 1) return 1;
    for (size_t entry = std::min(m_keyIndex, m_index.size() + 1) - 1; entry-- > 0;) {
        if (ReadKeyFrame(entry, frame)) return 0;
    }
    return 1;
}

uint32_t CFileMOLK::ConvertGpsReading(const uint8_t* reading, uint32_t length)
{
    if (length < kGpsReadingSize) return CInfoPayload().Write(m_infoBuffer, true);
    _tagGpsInfo gps{};
    if (reading[0] == 'A') {
        ReadRecorderFix(reading, gps);
        const uint16_t course = Le16(reading + 16);
        gps.course = static_cast<int16_t>(course > 360 ? course / 100 : course);
    }
    gps.speedUnit = reading[1];
    gps.speed = LeI16(reading + 2);
    CInfoPayload payload;
    payload.SetGps(gps);
    return payload.Write(m_infoBuffer, true);
}
