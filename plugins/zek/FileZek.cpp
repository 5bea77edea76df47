#include "FileZek.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "KeyFrameWalk.h"
#include "NameFields.h"
#include "ReadProblemReport.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "TextRecord.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr int kAudioFrameBytes = 3200;
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kHalfDayMs = kDayMs / 2;
// How far a recording's start may lie from its first frame, and its frames
// beyond the last second its index names.
constexpr int64_t kTimeSlackMs = 10 * 60 * 1000;
// Without an index, the end is looked for in this much of the file's tail.
constexpr int64_t kTailBytes = 4 << 20;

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
    const auto& index = m_file.Index();
    // The index's last second is a lower bound of the recording's length:
    // its frames run on to the last key frame's group of pictures.
    const int64_t indexSeconds = index.empty() ? 0 : std::max(0, index.back().second);
    m_reachMs = index.empty() ? kHalfDayMs : indexSeconds * 1000 + kTimeSlackMs;
    m_startMs = m_file.StartTimeOfDayMs();
    CheckStartTime();
    GetFileSearch()->GetFileBTime(path, &m_fileInfo.start);
    m_fileInfo.beginPts = int64_t{m_startMs} * 1000;
    FindEnd();
    m_fileInfo.alarm = FileNamePart(path).starts_with('P') ? 0 : 1;
    m_file.SetPosition(CHdtFile::kFramesOffset);
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

void CFileZek::CheckStartTime()
{
    // The first frame's time: where the frames begin, else at the first
    // key frame the index names that lies whole.
    std::optional<int32_t> firstMs = FrameTimeAt(CHdtFile::kFramesOffset);
    for (const CHdtFile::IndexEntry& entry : m_file.Index()) {
        if (firstMs) break;
        if (m_file.IsKeyFrameAt(entry.offset)) firstMs = FrameTimeAt(entry.offset);
    }
    if (!firstMs || TimeApartMs(*firstMs, m_startMs) <= kTimeSlackMs) return;
    // A start the recording's first frame contradicts is damage.
    m_damage.Skipped(m_filePath.c_str(), CHdtFile::kStartTimeOffset, CHdtFile::kStartTimeSize);
    m_startMs = *firstMs;
}

std::optional<int32_t> CFileZek::FrameTimeAt(int64_t offset)
{
    m_file.SetPosition(offset);
    CHdtFile::Frame frame;
    if (m_file.ReadFrame(frame) != CHdtFile::kOk || !IsFrame(frame) || frame.timeOfDayMs < 0 ||
        frame.timeOfDayMs >= kDayMs) {
        return std::nullopt;
    }
    return frame.timeOfDayMs;
}

void CFileZek::FindEnd()
{
    // From the last key frame the index names that lies whole, on to the
    // last whole frame.
    const auto& index = m_file.Index();
    const auto whole = std::find_if(index.rbegin(), index.rend(), [&](const CHdtFile::IndexEntry& entry) {
        return m_file.IsKeyFrameAt(entry.offset);
    });
    int64_t from = CHdtFile::kFramesOffset;
    if (whole != index.rend()) {
        from = whole->offset;
    } else if (m_file.FileSize() - kTailBytes > from) {
        // Without an index that leads there, from the first frame of the
        // file's tail.
        const int64_t tail =
            m_file.FindFrame(m_file.FileSize() - kTailBytes, [this](int32_t ms) { return TimeFits(ms); });
        if (tail >= 0) from = tail;
    }
    m_file.SetPosition(from);
    m_reporting = false;
    int64_t latestVideoPts = m_fileInfo.beginPts;
    int64_t lastVideoPts = m_fileInfo.beginPts;
    int64_t wholeEnd = from;
    CHdtFile::Frame frame;
    while (NextFrame(frame)) {
        if (frame.video) {
            lastVideoPts = FramePts(frame.timeOfDayMs);
            latestVideoPts = std::max(latestVideoPts, lastVideoPts);
        }
        wholeEnd = m_file.Position();
    }
    m_reporting = true;
    m_fileInfo.endPts = latestVideoPts;
    m_fileInfo.durationMs = DurationMs(m_fileInfo.beginPts, latestVideoPts);
    // The file ends inside a frame, or before key frames its index names:
    // cut short, where the recording's own latest frames end it.
    std::vector<int64_t> offsets;
    for (const CHdtFile::IndexEntry& entry : index)
        offsets.push_back(entry.offset);
    const bool indexRunsPast = IndexRunsPastEnd(offsets, m_file.FileSize());
    if (wholeEnd < m_file.FileSize() || indexRunsPast) {
        const bool cut = indexRunsPast || EndsInPlace(lastVideoPts, latestVideoPts);
        m_damage.Skipped(m_filePath.c_str(), wholeEnd, m_file.FileSize() - wholeEnd,
                         cut ? ReadReason{ReasonCode::CutShort, {int64_t{m_fileInfo.durationMs}}}
                             : ReadReason{});
    }
}

int CFileZek::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_file.Close();
    m_damage.Clear();
    m_order.Restart();
    return 0;
}

int64_t CFileZek::TimeApartMs(int32_t a, int32_t b)
{
    const int64_t apart = std::abs(int64_t{a} - b) % kDayMs;
    return std::min(apart, kDayMs - apart);
}

bool CFileZek::TimeFits(int32_t timeOfDayMs) const
{
    if (timeOfDayMs < 0 || timeOfDayMs >= kDayMs) return false;
    // Since the start, across midnight; a little before it too.
    const int64_t since = ((int64_t{timeOfDayMs} - m_startMs) % kDayMs + kDayMs) % kDayMs;
    return since <= m_reachMs || since >= kDayMs - kTimeSlackMs;
}

bool CFileZek::IsFrame(const CHdtFile::Frame& frame)
{
    return frame.length > 0 || frame.recordCount > 0;
}

int64_t CFileZek::FramePts(int32_t timeOfDayMs) const
{
    int64_t ms = timeOfDayMs;
    if (ms + kHalfDayMs < m_startMs) ms += kDayMs;
    return ms * 1000;
}

void CFileZek::Skipped(int64_t offset, int64_t bytes)
{
    if (m_reporting) m_damage.Skipped(m_filePath.c_str(), offset, bytes);
}

bool CFileZek::NextFrame(CHdtFile::Frame& frame)
{
    for (;;) {
        const int64_t damaged = m_file.Position();
        if (damaged >= m_file.FileSize()) return false;
        // A head whose time cannot be the recording's is damage (bytes
        // written over it), its length too: it may claim the frames behind.
        if (m_file.ReadFrame(frame) == CHdtFile::kOk && IsFrame(frame) && TimeFits(frame.timeOfDayMs)) return true;
        // Resume at the next frame behind the damage; nothing whole behind
        // it ends the file (a cut the open reported at the same place).
        const int64_t next = m_file.FindFrame(damaged + 1, [this](int32_t ms) { return TimeFits(ms); });
        Skipped(damaged, (next < 0 ? m_file.FileSize() : next) - damaged);
        if (next < 0) {
            m_file.SetPosition(m_file.FileSize());
            return false;
        }
        m_file.SetPosition(next);
    }
}

std::optional<CFileZek::Placed> CFileZek::NextHeadFrom(int64_t from, int64_t limit)
{
    // As reading goes, its bytes not read.
    const auto fits = [this](int32_t ms) { return TimeFits(ms); };
    for (int64_t at = from; at < limit;) {
        const std::optional<CHdtFile::FrameHead> head = m_file.HeadAt(at);
        if (head && head->length > 0 && TimeFits(head->timeOfDayMs)) return Placed{at, *head};
        at = m_file.FindFrame(at + 1, fits, limit);
        if (at < 0) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CFrameOrder::TimedFrame> CFileZek::TimedFrameFrom(int64_t from, int64_t limit)
{
    const std::optional<Placed> frame = NextHeadFrom(from, limit);
    if (!frame) return std::nullopt;
    return CFrameOrder::TimedFrame{frame->offset, frame->head.end, FramePts(frame->head.timeOfDayMs)};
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
    for (;;) {
        if (!NextFrame(read)) return 1;
        // Frames out of their place in time are passed over.
        const std::optional<int64_t> resume = m_order.OutOfPlaceUntil(
            {read.offset, m_file.Position(), FramePts(read.timeOfDayMs)},
            [this](int64_t from, int64_t limit) { return TimedFrameFrom(from, limit); });
        if (!resume) break;
        Skipped(read.offset, *resume - read.offset);
        m_file.SetPosition(*resume);
    }
    Deliver(read, frame, infoFrame);
    return 0;
}

int CFileZek::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    // Without an index the frames still lie where the header ends.
    m_file.SetPosition(m_file.Index().empty() ? CHdtFile::kFramesOffset : m_file.Index().front().offset);
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

int CFileZek::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    const int64_t seconds = pts < m_fileInfo.beginPts ? 0 : PtsDifference(pts, m_fileInfo.beginPts) / 1000000;
    DebugTrace("CFileAsf[%p]::SeekIFrame nMinSecond:%d, pts:%" PRId64, static_cast<void*>(this),
               static_cast<int>(std::min<int64_t>(seconds, std::numeric_limits<int>::max())), pts);
    if (!m_file.IsOpen()) return 1;
    // The index names a second's first key frame. From the last entry whose
    // key frame lies whole at or before the target (else the first frame)
    // the pictures are walked to the latest key frame at or before it, so
    // that key frames within the second, or behind an entry lost or
    // garbled, are found too.
    int64_t from = CHdtFile::kFramesOffset;
    const auto& index = m_file.Index();
    for (auto entry = index.rbegin(); entry != index.rend(); ++entry) {
        if (entry->second > seconds) continue;
        const std::optional<CHdtFile::FrameHead> head = m_file.HeadAt(entry->offset);
        if (!head || !head->key || !TimeFits(head->timeOfDayMs) || FramePts(head->timeOfDayMs) > pts)
            continue;
        from = entry->offset;
        break;
    }
    CKeyFrameWalk walk(pts);
    for (std::optional<Placed> frame = NextHeadFrom(from, m_file.FileSize()); frame;
         frame = NextHeadFrom(frame->head.end, m_file.FileSize())) {
        if (frame->head.video &&
            !walk.Take(frame->offset, FramePts(frame->head.timeOfDayMs), frame->head.key))
            break;
    }
    if (!walk.Chosen()) return 1;
    m_file.SetPosition(walk.Chosen()->offset);
    m_order.Restart();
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
            // A step's key frame starts the reading afresh.
            m_order.Restart(frame->pts);
            return 0;
        }
    }
    return 1;
}

int CFileZek::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}
