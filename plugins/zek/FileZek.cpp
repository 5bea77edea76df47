#include "FileZek.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "NameFields.h"
#include "ReadProblemReport.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "TextRecord.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <limits>

namespace {

constexpr int kAudioFrameBytes = 3200;
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHalfDayMs = kDayMs / 2;

} // namespace

CFileZek::CFileZek()
{
    m_audioCodec = AUDIO_CODEC_G711_ALAW;
    m_frameBytes = kAudioFrameBytes;
}

CFileZek::~CFileZek()
{
    CloseFile();
}

int CFileZek::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(MAX_PATH)) return 1;
    const CHdtFile::Result opened = m_file.Open(path);
    if (opened == CHdtFile::kNotOpened) ReportUnreadable(path, errno);
    if (opened != CHdtFile::kOk) return 1;
    m_filePath = path;
    std::strcpy(m_path, path);
    for (const int64_t place : m_file.ImpossibleIndexEntries())
        m_damage.Skipped(path, place, CHdtFile::kIndexEntrySize);
    // The last second the index names is the recording's length.
    const int64_t seconds = m_file.Index().empty() ? 0 : std::max(0, m_file.Index().back().second);
    GetFileSearch()->GetFileBTime(path, &m_fileInfo.start);
    m_fileInfo.beginPts = int64_t{m_file.StartTimeOfDayMs()} * 1000;
    m_fileInfo.durationMs =
        static_cast<int32_t>(std::min<int64_t>(seconds * 1000, std::numeric_limits<int32_t>::max()));
    m_fileInfo.endPts = m_fileInfo.beginPts + seconds * 1000000;
    m_fileInfo.alarm = FileNamePart(path).starts_with('P') ? 0 : 1;
    return 0;
}

int CFileZek::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_file.Close();
    m_damage.Clear();
    return 0;
}

int64_t CFileZek::FramePts(int32_t timeOfDayMs) const
{
    int64_t ms = timeOfDayMs;
    if (ms + kHalfDayMs < m_file.StartTimeOfDayMs()) ms += kDayMs;
    return ms * 1000;
}

bool CFileZek::NextFrame(CHdtFile::Frame& frame)
{
    for (;;) {
        const int64_t damaged = m_file.Position();
        if (m_file.ReadFrame(frame) == CHdtFile::kOk) {
            if (frame.timeOfDayMs >= 0 && frame.timeOfDayMs < kDayMs) return true;
            // A time of day that is none: damage, not a time.
            m_damage.Skipped(m_filePath.c_str(), frame.offset, m_file.Position() - frame.offset);
            continue;
        }
        // Resume at the next key frame the index names behind the damage.
        const auto& index = m_file.Index();
        const auto next = std::find_if(index.begin(), index.end(), [&](const CHdtFile::IndexEntry& entry) {
            return entry.offset > damaged && m_file.IsKeyFrameAt(entry.offset);
        });
        if (next == index.end()) return false;
        m_damage.Skipped(m_filePath.c_str(), damaged, next->offset - damaged);
        m_file.SetPosition(next->offset);
    }
}

void CFileZek::Deliver(const CHdtFile::Frame& frame, _tagFrameInfo* out, _tagFrameInfo* infoFrame)
{
    out->pts = FramePts(frame.timeOfDayMs);
    out->data = const_cast<uint8_t*>(frame.data);
    out->length = frame.length;
    out->type = !frame.video ? REC_FRAME_AUDIO : frame.key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
    if (!frame.video) return;
    infoFrame->pts = out->pts;
    infoFrame->data = m_info;
    infoFrame->type = REC_FRAME_INFO;
    infoFrame->length = frame.recordCount == 0
                            ? 0
                            : ConvertTextRecords(frame.records, frame.recordCount).Write(m_info, false);
}

int CFileZek::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    CHdtFile::Frame read;
    if (!NextFrame(read)) return 1;
    Deliver(read, frame, infoFrame);
    return 0;
}

int CFileZek::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    // Without an index the frames still lie where the header ends.
    m_file.SetPosition(m_file.Index().empty() ? CHdtFile::kFramesOffset : m_file.Index().front().offset);
    return 0;
}

int CFileZek::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    const int64_t seconds = pts < m_fileInfo.beginPts ? 0 : PtsDifference(pts, m_fileInfo.beginPts) / 1000000;
    DebugTrace("CFileAsf[%p]::SeekIFrame nMinSecond:%d, pts:%" PRId64, static_cast<void*>(this),
               static_cast<int>(std::min<int64_t>(seconds, std::numeric_limits<int>::max())), pts);
    const auto& index = m_file.Index();
    if (!m_file.IsOpen() || index.empty()) return 1;
    // The entry before the first that reaches the second: its key frame
    // lies at or before the time asked. Behind the index, its last entry.
    auto chosen = std::find_if(index.begin(), index.end(),
                               [&](const CHdtFile::IndexEntry& entry) { return entry.second >= seconds; });
    if (chosen != index.begin()) --chosen;
    m_file.SetPosition(chosen->offset);
    return 0;
}

int CFileZek::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    CHdtFile::Frame read;
    while (NextFrame(read)) {
        if (read.key) {
            Deliver(read, frame, infoFrame);
            return 0;
        }
    }
    return 1;
}

int CFileZek::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}
