#include "FileMOLK.h"

#include "AutoLock.h"
#include "ReadProblemReport.h"
#include "DebugTrace.h"
#include "LittleEndian.h"
#include "RecordingMath.h"

#include <algorithm>
#include <cstring>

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
constexpr size_t kHeaderMarker = 52;
constexpr int64_t kIndexOffset = 56;
constexpr size_t kIndexEntrySize = 16;
constexpr size_t kMaxIndexEntries = 4092;
constexpr int64_t kFrameAreaOffset = 0x10000;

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
    // An entry that points outside the frames is damage: it is left out.
    for (size_t at = 0; at < raw.size(); at += kIndexEntrySize) {
        const int64_t offset = Le32(raw.data() + at);
        if (offset >= kFrameAreaOffset && offset + static_cast<int64_t>(kFrameHeadSize) <= m_file.Size())
            m_index.push_back({offset, LeI64(raw.data() + at + 8), kIndexOffset + static_cast<int64_t>(at)});
    }
    std::strcpy(m_path, path);
    SetTimeRange(header);
    m_fileInfo.start = UtcCalendar(m_fileInfo.beginPts / 1000000);
    m_fileInfo.start.wDayOfWeek = 0;
    m_fileInfo.channel = LeI32(header + kHeaderChannel);
    const int32_t frameRate = LeI32(header + kHeaderFrameRate);
    m_fileInfo.frameRate = frameRate >= 0 && frameRate <= 255 ? static_cast<uint8_t>(frameRate) : 0;
    m_fileInfo.alarm = LeI32(header + kHeaderAlarm) != 0 ? 1 : 0;
    m_position = kFrameAreaOffset;
    m_keyIndex = 0;
    return 0;
}

void CFileMOLK::SetTimeRange(const uint8_t* header)
{
    int64_t beginPts = LeI64(header + kHeaderBeginPts);
    int64_t endPts = LeI64(header + kHeaderEndPts);
    const bool headerTimes = beginPts != 0 && endPts > beginPts && PtsNear(endPts, beginPts);
    if (!headerTimes && !m_index.empty()) {
        beginPts = m_index.front().pts;
    } else if (!headerTimes) {
        // Neither header times nor an index: the first frame's.
        const uint8_t* head = m_file.Bytes(kFrameAreaOffset, kFrameHeadSize);
        beginPts = head != nullptr ? LeI64(head + kHeadPts) : 0;
    }
    std::erase_if(m_index, [&](const IndexEntry& entry) {
        if (PtsNear(entry.pts, beginPts)) return false;
        m_damage.Skipped(m_path, entry.entryAt, kIndexEntrySize);
        return true;
    });
    if (!headerTimes) {
        endPts = beginPts;
        for (const IndexEntry& entry : m_index)
            endPts = std::max(endPts, entry.pts);
    }
    m_fileInfo.beginPts = beginPts;
    m_fileInfo.endPts = endPts;
    m_fileInfo.durationMs = DurationMs(beginPts, endPts);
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
    return 0;
}

int CFileMOLK::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    m_position = kFrameAreaOffset;
    m_keyIndex = 0;
    return 0;
}

CFileMOLK::ReadResult CFileMOLK::ReadAtPosition(_tagFrameInfo* frame)
{
    const uint8_t* head = m_file.Bytes(m_position, kFrameHeadSize);
    if (head == nullptr) return ReadResult::End;
    const int32_t kind = LeI32(head + kHeadKind);
    const bool key = LeI32(head + kHeadKey) != 0;
    const int32_t delivered = LeI32(head + kHeadDelivered);
    const int32_t stored = LeI32(head + kHeadStored);
    const int64_t pts = LeI64(head + kHeadPts);
    const int64_t dataOffset = m_position + static_cast<int64_t>(kFrameHeadSize);
    if (stored < 0 || stored > kFrameBufferSize || delivered < 0 || delivered > stored) return ReadResult::Damaged;
    // A frame cut by the file's end ends the data: the recorder stopped
    // while writing it.
    const uint8_t* data = m_file.Bytes(dataOffset, static_cast<size_t>(stored));
    if (data == nullptr) return ReadResult::End;
    const int64_t headAt = m_position;
    m_position = dataOffset + stored;
    if (!PtsNear(pts, m_fileInfo.beginPts)) {
        if (kind == kKindVideo && key) ++m_keyIndex;
        m_damage.Skipped(m_path, headAt, m_position - headAt);
        return ReadResult::Passed;
    }

    frame->pts = pts;
    frame->length = 0;
    switch (kind) {
    case kKindVideo:
        frame->type = key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
        if (key) ++m_keyIndex;
        frame->data = const_cast<uint8_t*>(data);
        frame->length = static_cast<uint32_t>(delivered);
        break;
    case kKindAudio:
        frame->type = REC_FRAME_AUDIO;
        frame->data = const_cast<uint8_t*>(data);
        frame->length = static_cast<uint32_t>(delivered);
        break;
    case kKindGps:
        frame->type = REC_FRAME_INFO;
        frame->data = m_infoBuffer;
        frame->length = ConvertGpsReading(data, static_cast<uint32_t>(delivered));
        break;
    default:
        break;
    }
    return ReadResult::Delivered;
}

bool CFileMOLK::ResumeAfterDamage()
{
    const auto next = std::find_if(m_index.begin(), m_index.end(),
                                   [&](const IndexEntry& entry) { return entry.offset > m_position; });
    const int64_t resumeAt = next != m_index.end() ? next->offset : m_file.Size();
    m_damage.Skipped(m_path, m_position, resumeAt - m_position);
    if (next == m_index.end()) {
        m_position = m_file.Size();
        return false;
    }
    m_position = next->offset;
    m_keyIndex = static_cast<size_t>(next - m_index.begin());
    return true;
}

int CFileMOLK::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    for (;;) {
        switch (ReadAtPosition(frame)) {
        case ReadResult::Delivered:
            return 0;
        case ReadResult::End:
            return 1;
        case ReadResult::Passed:
            break;
        case ReadResult::Damaged:
            if (!ResumeAfterDamage()) return 1;
            break;
        }
    }
}

int CFileMOLK::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    const auto entry =
        std::find_if(m_index.begin(), m_index.end(), [&](const IndexEntry& e) { return e.pts >= pts; });
    if (entry == m_index.end()) return 1;
    m_keyIndex = static_cast<size_t>(entry - m_index.begin());
    m_position = entry->offset;
    return 0;
}

bool CFileMOLK::ReadKeyFrame(size_t entry, _tagFrameInfo* frame)
{
    m_position = m_index[entry].offset;
    m_keyIndex = entry;
    return ReadAtPosition(frame) == ReadResult::Delivered && frame->type == REC_FRAME_KEY_VIDEO &&
           frame->length > 0;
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
