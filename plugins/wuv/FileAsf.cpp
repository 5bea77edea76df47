#include "FileAsf.h"

#include "AutoLock.h"
#include "RecordingMath.h"
#include "WinTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using namespace wuv;

namespace {

constexpr size_t kFrameBufferSize = 512000;
constexpr uint32_t kBothStreams = 3;

// The UTC calendar time of seconds since 1970, day of week and
// milliseconds 0; zero for a time outside the years 1970 to 9999.
SYSTEMTIME StartCalendar(int64_t seconds)
{
    constexpr int64_t kYear10000 = 253402300800;
    SYSTEMTIME time{};
    if (seconds < 0 || seconds >= kYear10000 || !UnixTimeToSystemTime(seconds, 0, false, &time))
        return SYSTEMTIME{};
    time.wDayOfWeek = 0;
    return time;
}

} // namespace

CFileAsf::CFileAsf(bool forPlayback) : m_forPlayback(forPlayback) {}

CFileAsf::~CFileAsf()
{
    CloseFile();
}

int CFileAsf::OpenFile(const char* path, int channel, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    m_handle.reset();
    if (path == nullptr) return -1;
    if (std::strlen(path) >= static_cast<size_t>(MAX_PATH)) {
        ReportUnreadable(path, ENAMETOOLONG);
        return -1;
    }
    m_damage.Clear();
    m_streamSelector = -1;
    m_holdPictures = false;
    ze_wuv_handle* handle = nullptr;
    const wuv_file_info* info = nullptr;
    const int result = ze_wuv_open(&handle, path, &info, ZE_WUV_REPAIR);
    if (result != 0) return result;
    m_handle.reset(handle);
    if (m_forPlayback) {
        for (const ze_wuv_handle::skip& skip : handle->repair_skips)
            ReportSkip(skip.offset, skip.bytes);
    }

    const int64_t begin = info->begin_pts();
    int64_t end = info->end_pts();
    if (!PtsNear(end, begin)) {
        // An end that cannot be the recording's: its last indexed time instead.
        end = begin;
        for (const WuvPacketHeader& entry : handle->idx_arr) {
            if (PtsNear(entry.pts, begin)) end = std::max(end, entry.pts);
        }
    }
    m_fileInfo.start = StartCalendar(begin / 1000000);
    m_fileInfo.beginPts = begin;
    m_fileInfo.endPts = end;
    m_fileInfo.durationMs = DurationMs(begin, end);
    m_fileInfo.channel = channel;
    m_fileInfo.alarm = info->state() == 1 ? AlarmFlags() : 0;
    // Both streams are told apart only where this channel has both: a
    // channel recorded in one stream plays it whatever the request.
    const uint64_t vmask = info->vmask();
    const int own = channel & 15;
    m_bothStreams =
        info->stream_mask() == kBothStreams && ((vmask >> own) & 1) != 0 && ((vmask >> (16 + own)) & 1) != 0;
    // The recorder's two texts; the record is still marked as not carried.
    std::memcpy(m_terminalInfo.text[0], info->first_text(), 16);
    std::memcpy(m_terminalInfo.text[2], info->second_text(), 16);
    std::strcpy(m_path, path);
    return 0;
}

int CFileAsf::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_handle.reset();
    return 0;
}

uint32_t CFileAsf::KeyFrameChannels() const
{
    uint32_t channels = 0;
    if (!m_handle) return channels;
    for (const WuvPacketHeader& entry : m_handle->idx_arr) {
        if (entry.frameType == WUV_KEY_FRAME) channels |= 1u << (entry.Channel() & 15);
    }
    return channels;
}

int CFileAsf::AlarmFlags() const
{
    int flags = 0;
    if (!m_handle) return flags;
    for (const WuvPacketHeader& entry : m_handle->idx_arr) {
        if (entry.frameType == WUV_ALARM_PACKET) flags |= AlarmFlagOfNumber(entry.chn);
    }
    return flags;
}

uint8_t* CFileAsf::FrameBuffer()
{
    if (!m_frameBuffer) m_frameBuffer = std::make_unique_for_overwrite<uint8_t[]>(kFrameBufferSize);
    return m_frameBuffer.get();
}

void CFileAsf::ReportSkip(int64_t offset, int64_t bytes)
{
    m_damage.Skipped(m_handle ? m_handle->path.c_str() : m_path, offset, bytes);
}

bool CFileAsf::Delivers(const WuvPacketHeader& header, uint32_t request)
{
    if ((header.Channel() & 15) != m_fileInfo.channel) return false;
    if (header.frameType == WUV_ALARM_PACKET) return false;
    const int wanted = request == REQ_READ_MAIN_CHANNEL ? 1 : 0;
    const int subStream = header.SubStream();
    // The selector value that delivers this packet's stream (1 the main
    // stream, sub-stream 0), -1 for a sub-stream of neither.
    const int stream = subStream == 0 ? 1 : subStream == 1 ? 0 : -1;
    if (m_streamSelector == -1) m_streamSelector = wanted;
    // The selector changes over at a key frame of the stream it changes to,
    // so the decoder never starts a stream on a picture it cannot show. A
    // key frame of the stream left on the way begins pictures that will not
    // be shown whole: from it, that stream's pictures are held back.
    if (header.frameType == WUV_KEY_FRAME && stream != -1) {
        if (stream == wanted) {
            m_streamSelector = wanted;
            m_holdPictures = false;
        } else if (stream == m_streamSelector) {
            m_holdPictures = true;
        }
    }
    if (!m_bothStreams || header.frameType == WUV_INFO_PACKET || stream == -1) return true;
    if (stream != m_streamSelector) return false;
    const bool picture = header.frameType == WUV_KEY_FRAME || header.frameType == WUV_VIDEO_FRAME;
    return !(picture && m_holdPictures);
}

bool CFileAsf::IsOwnKeyFrame(const WuvPacketHeader& entry) const
{
    if (entry.frameType != WUV_KEY_FRAME || (entry.Channel() & 15) != m_fileInfo.channel ||
        !PtsNear(entry.pts, m_fileInfo.beginPts)) {
        return false;
    }
    if (!m_bothStreams || m_streamSelector == -1) return true;
    return entry.SubStream() == (m_streamSelector == 1 ? 0 : 1);
}

void CFileAsf::Deliver(const WuvPacketHeader& header, _tagFrameInfo* frame)
{
    frame->pts = header.pts;
    frame->type = header.frameType;
    if (header.frameType == WUV_INFO_PACKET) {
        frame->data = m_infoFrame;
        frame->length =
            ConvertInfoRecord(m_frameBuffer.get(), static_cast<uint32_t>(header.frame_len), m_infoFrame);
    } else {
        frame->data = m_frameBuffer.get();
        frame->length = static_cast<uint32_t>(header.frame_len);
    }
}

int CFileAsf::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (!m_handle) return 1;
    ze_wuv_handle* handle = m_handle.get();
    const uint32_t request = static_cast<uint32_t>(infoFrame->type);
    uint8_t* buffer = FrameBuffer();
    for (;;) {
        WuvPacketHeader header;
        const int64_t at = handle->position;
        const int read = ze_wuv_read_frame_header(handle, &header);
        if (read == -1) return 1;
        if (read != 0) {
            int64_t skipped = 0;
            if (ze_wuv_resync(handle, &skipped) != 0) return 1;
            ReportSkip(at, skipped);
            continue;
        }
        if (!Delivers(header, request)) {
            ze_wuv_skip_frame(handle, header);
            continue;
        }
        if (!PtsNear(header.pts, m_fileInfo.beginPts)) {
            // Its time cannot be the recording's: damage, not a time.
            ze_wuv_skip_frame(handle, header);
            ReportSkip(at, kPacketHeaderSize + static_cast<int64_t>(header.frame_len));
            continue;
        }
        const int loaded = ze_wuv_read_frame_buffer(handle, header, buffer, kFrameBufferSize);
        if (loaded == -4) {
            // A packet beyond the frame buffer cannot be delivered.
            ReportSkip(at, kPacketHeaderSize + static_cast<int64_t>(header.frame_len));
            continue;
        }
        if (loaded != 0) return 1; // the file ends inside the packet
        Deliver(header, frame);
        return 0;
    }
}

int CFileAsf::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_handle) return 1;
    ze_wuv_rewind(m_handle.get());
    m_holdPictures = false;
    return 0;
}

int CFileAsf::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_handle) return 1;
    const ze_wuv_entry_filter own = [this](const WuvPacketHeader& e) { return IsOwnKeyFrame(e); };
    if (ze_wuv_seek(m_handle.get(), pts, own) != 0) return 1;
    m_holdPictures = false; // at a key frame of the selected stream
    return 0;
}

int CFileAsf::Step(_tagFrameInfo* frame, StepFunction step)
{
    CAutoLock lock(&m_lock);
    if (!m_handle) return 1;
    WuvPacketHeader header;
    const ze_wuv_entry_filter own = [this](const WuvPacketHeader& e) { return IsOwnKeyFrame(e); };
    if (step(m_handle.get(), own, &header, FrameBuffer(), kFrameBufferSize) != 0) return 1;
    Deliver(header, frame);
    return 0;
}

int CFileAsf::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    return Step(frame, ze_wuv_read_forward_iframe);
}

int CFileAsf::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    return Step(frame, ze_wuv_read_backward_iframe);
}
