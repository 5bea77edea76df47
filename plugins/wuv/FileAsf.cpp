#include "FileAsf.h"

#include "AutoLock.h"
#include "RecordingMath.h"
#include "WinTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace wuv;

namespace {

constexpr size_t kFrameBufferSize = 512000;
// Where the file information lies in the file, and its times within it.
constexpr int64_t kFileInfoAt = kFirstChunk + kChunkHeaderSize;
constexpr int64_t kVmaskField = 12;
constexpr int64_t kBeginPtsField = 1164;
constexpr int64_t kEndPtsField = 1172;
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

    if (!FindTimeRange()) {
        m_handle.reset();
        return -1;
    }
    // A file information that named no channel was wrong: the index told.
    if (handle->mask_from_index) ReportSkip(kFileInfoAt + kVmaskField, sizeof(uint64_t));
    const int64_t begin = m_fileInfo.beginPts;
    m_fileInfo.start = StartCalendar(begin / 1000000);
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

bool CFileAsf::FindTimeRange()
{
    ze_wuv_handle* handle = m_handle.get();
    const wuv_file_info& info = handle->file_info;
    // The first valid packet: where the packets begin, or behind damage there.
    ze_wuv_rewind(handle);
    WuvPacketHeader first;
    std::vector<ze_wuv_handle::skip> passed;
    const bool anyPacket = ze_wuv_next_packet(handle, &first, &passed) == 0;
    ze_wuv_rewind(handle);
    if (!anyPacket) return false;
    // The header's begin, unless the header update cleared it (or it was
    // never written) or the first packet contradicts it.
    int64_t begin = info.begin_pts();
    if (info.state() < 0 || begin == 0) {
        begin = first.pts;
    } else if (!PtsNear(first.pts, begin)) {
        ReportSkip(kFileInfoAt + kBeginPtsField, sizeof(int64_t));
        begin = first.pts;
    }
    // The recording ends with its latest picture of any channel whose time
    // can be one of its times (with its latest packet where it holds no
    // picture); the header's end only where it agrees.
    const ze_wuv_entry_filter timely = [begin](const WuvPacketHeader& packet) {
        return PtsNear(packet.pts, begin);
    };
    // Space a recorder took ahead behind the packets a closed file says it
    // used holds none.
    const int64_t used = info.used_size();
    const bool aheadOfUse =
        !handle->repaired && used > kDataStart && used < handle->file_size && ZerosFrom(used);
    ze_wuv_tail tail;
    if (!ze_wuv_read_tail(handle, aheadOfUse ? used : handle->file_size, timely, &tail) || !tail.latest_packet)
        return false;
    if (info.end_pts() != 0 && info.state() >= 0 && !PtsNear(info.end_pts(), begin))
        ReportSkip(kFileInfoAt + kEndPtsField, sizeof(int64_t));
    const int64_t end = std::max(begin, tail.latest_picture.value_or(*tail.latest_packet));
    m_fileInfo.beginPts = begin;
    m_fileInfo.endPts = end;
    m_fileInfo.durationMs = DurationMs(begin, end);
    // Packets that should follow the last whole one: a closed file whose
    // packets ran further than the file holds, or an unclosed one that ends
    // inside a packet, was cut short.
    const int64_t wholeEnd = tail.whole_end;
    const int64_t usedEnd =
        handle->repaired ? handle->file_size : std::max<int64_t>(info.used_size(), wholeEnd);
    if (wholeEnd < usedEnd && (!handle->repaired || !ZerosFrom(wholeEnd))) {
        m_damage.Skipped(handle->path.c_str(), wholeEnd, usedEnd - wholeEnd,
                         {ReasonCode::CutShort, {int64_t{m_fileInfo.durationMs}}});
    }
    return true;
}

bool CFileAsf::ZerosFrom(int64_t offset) const
{
    // A recorder that takes its file's space ahead leaves zeros behind its
    // last packet; the first header's worth tells.
    uint8_t bytes[kPacketHeaderSize] = {};
    const size_t got = ReadFileAt(m_handle->file.Get(), offset, bytes, sizeof bytes);
    return std::all_of(bytes, bytes + got, [](uint8_t b) { return b == 0; });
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
        std::vector<ze_wuv_handle::skip> passed;
        const int read = ze_wuv_next_packet(handle, &header, &passed);
        for (const ze_wuv_handle::skip& skip : passed)
            ReportSkip(skip.offset, skip.bytes);
        const int64_t at = handle->position - (read == 0 ? kPacketHeaderSize : 0);
        // Nothing whole from here on ends the file: damage, or the cut the
        // open reported at the same place.
        const auto endHere = [&] {
            if (at < handle->file_size) ReportSkip(at, handle->file_size - at);
            handle->position = handle->file_size;
            return 1;
        };
        if (read != 0) return endHere();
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
        if (loaded != 0) return endHere(); // the file ends inside the packet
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
