#include "FileAvi.h"

#include "AutoLock.h"
#include "FileSearchJq.h"
#include "InfoPayload.h"
#include "LittleEndian.h"
#include "LogMgr.h"
#include "ReadProblemReport.h"
#include "SideData.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr int64_t kHeaderSize = 4096;
constexpr size_t kPeriodAt = 32;
constexpr size_t kFrameCountAt = 48;
constexpr size_t kVideoFourCcAt = 112;
constexpr int64_t kChunkHeadSize = 8;
constexpr int64_t kTimeChunkSize = 16;
constexpr size_t kIndexCountAt = 4;
constexpr size_t kAudioFourCcAt = 16;
constexpr size_t kEntriesAt = 32;
constexpr size_t kEntrySize = 16;
constexpr size_t kFirstPayloadBuffer = 2097152;
// The second value of a delivered media frame's record, as the recorder
// family's players expect it.
constexpr uint32_t kMediaFrameMark = 104;

bool Is(const uint8_t* tag, const char* text)
{
    return std::memcmp(tag, text, 4) == 0;
}

// The index's type of an entry tag: video, sound or side data.
int EntryType(const uint8_t* tag)
{
    if (Is(tag, "00db")) return REC_FRAME_KEY_VIDEO;
    if (Is(tag, "00wb") || Is(tag, "01wb")) return REC_FRAME_AUDIO;
    if (Is(tag, "00al") || Is(tag, "00bt")) return REC_FRAME_INFO;
    return -1;
}

int AudioCodecOf(const uint8_t* fourCc)
{
    if (Is(fourCc, "0pcm")) return AUDIO_CODEC_LINEAR_PCM;
    if (Is(fourCc, "711a")) return AUDIO_CODEC_G711_ALAW;
    if (Is(fourCc, "711u")) return AUDIO_CODEC_G711_MULAW;
    return AUDIO_CODEC_G726;
}

// Frames per second of a frame period in microseconds: 1,000,000 over the
// period less half a microsecond, 25 where that gives none.
int FrameRateOf(uint32_t periodUs)
{
    const int64_t divisor = static_cast<int64_t>(periodUs - 0.5);
    const int64_t rate = divisor > 0 ? 1000000 / divisor : 0;
    return rate > 0 ? static_cast<int>(std::min<int64_t>(rate, 1000000)) : 25;
}

} // namespace

CFileAvi::~CFileAvi()
{
    CloseFile();
}

int CFileAvi::DurationSeconds(const Layout& layout)
{
    return static_cast<int>(std::min<uint32_t>(layout.videoFrames / static_cast<uint32_t>(layout.frameRate), INT32_MAX));
}

std::optional<CFileAvi::Layout> CFileAvi::Parse(int fd, int64_t fileSize)
{
    uint8_t header[kHeaderSize];
    if (!ReadFileExactly(fd, 0, header, sizeof header) || !Is(header, "RIFF") || !Is(header + 8, "AVI ")) {
        return std::nullopt;
    }
    Layout layout;
    layout.videoCodec = Is(header + kVideoFourCcAt, "H265") ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
    layout.videoFrames = Le32(header + kFrameCountAt);
    layout.frameRate = FrameRateOf(Le32(header + kPeriodAt));

    // The data chunk, the first index chunk and the second one's head, each
    // inside the file.
    uint8_t head[kChunkHeadSize];
    if (!ReadFileExactly(fd, kHeaderSize, head, sizeof head)) return std::nullopt;
    const int64_t firstIndexAt = kHeaderSize + kChunkHeadSize + Le32(head + 4);
    if (firstIndexAt + kChunkHeadSize > fileSize || !ReadFileExactly(fd, firstIndexAt, head, sizeof head)) {
        return std::nullopt;
    }
    const int64_t secondIndexAt = firstIndexAt + kChunkHeadSize + Le32(head + 4);
    if (secondIndexAt + kChunkHeadSize > fileSize || !ReadFileExactly(fd, secondIndexAt, head, sizeof head)) {
        return std::nullopt;
    }
    const uint32_t contentSize = Le32(head + 4);
    if (contentSize < kEntriesAt || secondIndexAt + kChunkHeadSize + contentSize > fileSize) return std::nullopt;
    std::vector<uint8_t> content(contentSize);
    if (!ReadFileExactly(fd, secondIndexAt + kChunkHeadSize, content.data(), content.size())) return std::nullopt;

    layout.audioCodec = AudioCodecOf(content.data() + kAudioFourCcAt);
    const size_t count = std::min<size_t>(Le32(content.data() + kIndexCountAt), (contentSize - kEntriesAt) / kEntrySize);
    layout.entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = content.data() + kEntriesAt + i * kEntrySize;
        layout.entries.push_back({EntryType(entry), Le32(entry + 4), Le32(entry + 8), Le32(entry + 12)});
    }
    return layout;
}

int CFileAvi::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    off_t size = 0;
    m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!m_fd.IsOpen()) {
        ReportUnreadable(path, errno);
        return 1;
    }
    m_fileSize = size;
    std::optional<Layout> layout = Parse(m_fd.Get(), m_fileSize);
    if (!layout) {
        m_fd.Close();
        return 1;
    }
    m_layout = std::move(*layout);
    m_times.assign(m_layout.entries.size(), 0);
    m_timeKnown.assign(m_layout.entries.size(), false);
    std::snprintf(m_path, sizeof m_path, "%s", path);

    PartnerStart start;
    if (PartnerStartFromPath(path, ".avi", start)) m_fileInfo.start = ToSystemTime(start);
    m_fileInfo.durationMs = PartnerDurationMs(0, 0, DurationSeconds(m_layout));
    m_fileInfo.frameRate = static_cast<uint8_t>(std::min(m_layout.frameRate, 255));
    int nameRate = 0;
    if (GetFileSearchJq()->GetFileFrameRate(path, &nameRate) != 0) m_fileInfo.frameRate = static_cast<uint8_t>(nameRate);
    // The first key video frame's time, else the first frame's, starts the
    // recording's clock.
    std::optional<int64_t> begin;
    for (size_t i = 0; i < m_layout.entries.size() && !begin; ++i) {
        const Entry& entry = m_layout.entries[i];
        if (entry.type == REC_FRAME_KEY_VIDEO && entry.flags == 16) begin = EntryTime(i);
    }
    if (!begin && !m_layout.entries.empty()) begin = EntryTime(0);
    m_fileInfo.beginPts = begin.value_or(0);
    m_current = 0;
    SetWaveFormat(m_layout.audioCodec, 1, 8000, 16);
    return 0;
}

int CFileAvi::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_fd.Close();
    m_layout = Layout{};
    m_times.clear();
    m_timeKnown.clear();
    m_payload = {};
    m_info = {};
    return 0;
}

int CFileAvi::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    m_current = 0;
    return 0;
}

int CFileAvi::GetVideoDecode(int* videoCodec)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    if (videoCodec != nullptr) *videoCodec = m_layout.videoCodec;
    return 0;
}

std::optional<int64_t> CFileAvi::EntryTime(size_t index)
{
    if (m_timeKnown[index]) return m_times[index];
    const Entry& entry = m_layout.entries[index];
    const int64_t timeAt = entry.offset + kChunkHeadSize + entry.length;
    uint8_t time[kTimeChunkSize];
    if (timeAt + kTimeChunkSize > m_fileSize || !ReadFileExactly(m_fd.Get(), timeAt, time, sizeof time)) {
        return std::nullopt;
    }
    m_times[index] = LeI64(time + 8);
    m_timeKnown[index] = true;
    return m_times[index];
}

void CFileAvi::ReportDamage(int64_t offset, int64_t bytes, const char* what) const
{
    CLogMgr::GetInstance()->Write(2, "%s: skipped %lld bytes at %lld (%s)", m_path, static_cast<long long>(bytes),
                                  static_cast<long long>(offset), what);
}

int CFileAvi::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    while (m_current < m_layout.entries.size()) {
        const size_t index = m_current++;
        const Entry& entry = m_layout.entries[index];
        if (entry.type < 0) continue;
        uint8_t head[kChunkHeadSize];
        const int64_t end = entry.offset + kChunkHeadSize + entry.length + kTimeChunkSize;
        if (end > m_fileSize || !ReadFileExactly(m_fd.Get(), entry.offset, head, sizeof head)) {
            ReportDamage(entry.offset, entry.length, "beyond the end of the file");
            continue;
        }
        const int type = EntryType(head);
        if (type < 0 || Le32(head + 4) != entry.length) {
            ReportDamage(entry.offset, entry.length, "chunk head does not match the index");
            continue;
        }
        if (m_payload.size() < std::max<size_t>(entry.length, kFirstPayloadBuffer))
            m_payload.resize(std::max<size_t>(entry.length, kFirstPayloadBuffer));
        const auto time = EntryTime(index);
        if (!ReadFileExactly(m_fd.Get(), entry.offset + kChunkHeadSize, m_payload.data(), entry.length) || !time) {
            ReportDamage(entry.offset, entry.length, "cannot be read");
            continue;
        }
        frame->pts = *time;
        if (type == REC_FRAME_INFO) {
            std::printf("usDataType = %d\n", entry.length >= 2 ? Le16(m_payload.data()) : 0);
            m_info.resize(CInfoPayload::kMaxSize);
            const uint32_t length = ConvertSideData(m_payload.data(), entry.length, m_info.data());
            if (length == 0) {
                ReportDamage(entry.offset, entry.length, "side data shorter than its flags say");
                continue;
            }
            frame->data = m_info.data();
            frame->length = length;
        } else {
            frame->data = m_payload.data();
            frame->length = entry.length;
            frame->reserved = kMediaFrameMark;
        }
        frame->type = type == REC_FRAME_KEY_VIDEO && entry.flags == 0 ? REC_FRAME_VIDEO : type;
        return 0;
    }
    return 1;
}

int CFileAvi::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    const uint64_t second = static_cast<uint64_t>(pts) / 1000000;
    std::optional<size_t> lastKey;
    for (size_t i = 0; i < m_layout.entries.size(); ++i) {
        const Entry& entry = m_layout.entries[i];
        if (entry.type != REC_FRAME_KEY_VIDEO) continue;
        const auto time = EntryTime(i);
        if (!time) continue;
        if (entry.flags != 0) lastKey = i;
        if (static_cast<uint64_t>(*time) / 1000000 != second) continue;
        // Decoding starts at a key frame: the one of this frame's group.
        m_current = lastKey.value_or(i);
        return 0;
    }
    return 1;
}

int CFileAvi::BackwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}

int CFileAvi::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}

std::optional<CFileAvi::Summary> CFileAvi::ReadSummary(const char* path)
{
    off_t size = 0;
    const CFileDescriptor fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!fd.IsOpen()) return std::nullopt;
    const std::optional<Layout> layout = Parse(fd.Get(), size);
    if (!layout) return std::nullopt;
    Summary summary;
    summary.durationSeconds = DurationSeconds(*layout);
    PartnerStartFromPath(path, ".avi", summary.start);
    return summary;
}
