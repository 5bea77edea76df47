/*
 * Reads one recording through its own CFF_VorskApi object. OpenFile takes the library's file
 * description and derives the start, begin and end times, codec and alarm from it. Reads go
 * through CallRead, which grows the shared frame buffer when a frame does not fit. Deliver then
 * turns the library's frame record into the contract's frame and converts information frames into
 * m_info. Every public call takes m_lock and answers 1 while no handle is open.
 */
#include "FileParse.h"

#include "AutoLock.h"
#include "FrameInfo.h"
#include "InfoPayload.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

namespace {

constexpr size_t kFirstBuffer = 524288;
constexpr size_t kLargestFrame = 16 * 1024 * 1024;

// The start's microseconds from 1970 (the recorder's clock read as UTC); 0
// for no date.
int64_t StartPts(const stFF_FileInfo_t& info)
{
    using namespace std::chrono;
    const year_month_day date{year(info.year), month(info.month), day(info.day)};
    // year_month_day::ok() refuses impossible dates such as February 30, and the clock fields are
    // range-checked, so a bad date gives 0 instead of a wrapped time. 1970-01-02 00:00:01 gives
    // 86401 s, which is 86,401,000,000 µs.
    if (!date.ok() || info.hour > 23 || info.minute > 59 || info.second > 59) return 0;
    const auto start = sys_days(date) + hours(info.hour) + minutes(info.minute) + seconds(info.second);
    return duration_cast<microseconds>(start.time_since_epoch()).count();
}

} // namespace

CFileParse::CFileParse()
    : m_library(std::make_unique<CFF_VorskApi>(1, 16, 1)), m_buffer(kFirstBuffer), m_info(CInfoPayload::kMaxSize)
{
}

CFileParse::~CFileParse()
{
    // Releases the library handle before the library object is destroyed with the member.
    CloseFile();
}

int CFileParse::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    m_handle = m_library->Open(path, 0, nullptr);
    if (m_handle == nullptr) return 1;
    stFF_FileInfo_t info{};
    if (m_library->GetFileInfoByHandle(m_handle, &info) < 0) return 1;
    // snprintf cuts a path longer than m_path instead of overrunning it.
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_fileInfo.start = SYSTEMTIME{info.year, info.month, 0, info.day, info.hour, info.minute, info.second, 0};
    // std::min takes references, which cannot bind to a packed member, so the value is copied
    // first.
    const uint32_t durationMs = info.durationMs; // a packed field
    // The clamp keeps a huge unsigned duration from turning negative in the int32 field:
    // 0xFFFFFFFF becomes 2147483647.
    m_fileInfo.durationMs = static_cast<int32_t>(std::min<uint32_t>(durationMs, INT32_MAX));
    m_fileInfo.channel = info.channel;
    if (info.frameRate != 0) m_fileInfo.frameRate = info.frameRate;
    // The high nibble 1 marks an alarm and the low nibble 1 marks H.265: 0x11 is an alarm H.265
    // file, and 0x20 is an H.264 file without alarm.
    m_fileInfo.alarm = (info.codecFlags >> 4) == 1 ? 1 : 0;
    m_fileInfo.videoCodec = (info.codecFlags & 0x0F) == 1 ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
    m_startPts = StartPts(info);
    const uint32_t firstMs = info.firstMs; // a packed field
    // The library's time 0 is the name's start, so firstMs 1500 puts the first picture 1,500,000
    // µs after it.
    m_fileInfo.beginPts = m_startPts + int64_t{firstMs} * 1000;
    m_fileInfo.endPts = m_fileInfo.beginPts + int64_t{m_fileInfo.durationMs} * 1000;
    m_channel = info.channel;
    SetWaveFormat(6, 1, 8000, 16);
    return 0;
}

int CFileParse::CloseFile()
{
    CAutoLock lock(&m_lock);
    if (m_handle != nullptr) m_library->Close(m_handle);
    // Clearing the handle makes a second close, including the one from the destructor, do nothing.
    m_handle = nullptr;
    return 0;
}

int CFileParse::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_handle == nullptr) return 1;
    // The library's answer is not checked, so an open reader always reports 0.
    m_library->SeekFrameByPts(m_handle, m_channel, 0);
    return 0;
}

int CFileParse::CallRead(const std::function<int()>& read)
{
    for (;;) {
        // The fields are set again on every attempt because the library writes into m_frame and
        // the buffer may have moved.
        m_frame.channel = static_cast<uint8_t>(m_channel);
        m_frame.buffer = m_buffer.data();
        m_frame.bufferSize = static_cast<uint32_t>(m_buffer.size());
        const int result = read();
        // The read is retried only when the library reports a frame larger than the current buffer
        // and no larger than 16 MiB. A 700000-byte frame grows the 524288-byte buffer to 700000; a
        // larger one goes back to the caller as a failure.
        if (result != FF_FRAME_TOO_LARGE || m_frame.length <= m_buffer.size() || m_frame.length > kLargestFrame)
            return result;
        m_buffer.resize(m_frame.length);
    }
}

bool CFileParse::Deliver(_tagFrameInfo* frame, bool asKey)
{
    // frame->data points into m_buffer or m_info and stays valid only until the next read, because
    // a resize can move the buffer.
    frame->pts = m_startPts + m_frame.timeMs * 1000;
    frame->data = m_buffer.data();
    frame->length = m_frame.length;
    // Key-frame steps force the key type whatever the library reports, so with asKey set Deliver
    // always answers true.
    if (asKey) {
        frame->type = REC_FRAME_KEY_VIDEO;
        return true;
    }
    switch (m_frame.type) {
    case FF_FRAME_KEY:
        frame->type = REC_FRAME_KEY_VIDEO;
        return true;
    case FF_FRAME_VIDEO:
        frame->type = REC_FRAME_VIDEO;
        return true;
    case FF_FRAME_AUDIO:
        frame->type = REC_FRAME_AUDIO;
        return true;
    case FF_FRAME_INFO: {
        const uint32_t length = ConvertFrameInfo(m_buffer.data(), m_frame.length, m_info.data());
        // A payload too short to convert is passed over like an unknown type.
        if (length == 0) return false;
        frame->data = m_info.data();
        frame->length = length;
        frame->type = REC_FRAME_INFO;
        return true;
    }
    default:
        return false;
    }
}

int CFileParse::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_handle == nullptr) return 1;
    // Frames of a type the contract does not know are passed over.
    while (CallRead([&] { return m_library->ReadFrame(m_handle, &m_frame); }) == 0) {
        if (Deliver(frame, false)) return 0;
    }
    return 1;
}

int CFileParse::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (m_handle == nullptr) return 1;
    // The time is turned into library milliseconds from the start: start + 2,000,000 µs seeks to
    // 2000.
    return m_library->SeekFrameByPts(m_handle, m_channel, (pts - m_startPts) / 1000) == 0 ? 0 : 1;
}

int CFileParse::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_handle == nullptr) return 1;
    if (CallRead([&] { return m_library->ReadNextIFrame(m_handle, &m_frame, 1); }) != 0) return 1;
    // Deliver's answer is ignored because with asKey it is always true.
    Deliver(frame, true);
    return 0;
}

int CFileParse::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_handle == nullptr) return 1;
    if (CallRead([&] { return m_library->ReadPreIFrame(m_handle, &m_frame, 1); }) != 0) return 1;
    Deliver(frame, true);
    return 0;
}
