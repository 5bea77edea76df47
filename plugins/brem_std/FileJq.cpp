/*
 * Reads one disk recording through the disk file layer for the player's file interface. OpenFile
 * parses the virtual name, opens the record on a partition, and fills the base's file, terminal,
 * IO-name and wave-format details. ReadFrame and the key-frame steps fetch frames from the layer
 * and pass them through Deliver, which copies each into m_frame, or converts an information record
 * into m_info, and stamps a pts. The reading and seeking methods take m_lock. m_readable stops
 * reads after an end or error until a seek or key-frame step sets it again.
 */
#include "FileJq.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "DiskNames.h"
#include "FileSearchJq.h"
#include "LogMgr.h"
#include "RecordingMath.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The frame buffer's starting size; Deliver grows it for a larger frame up to kMaxFrameBytes and
// never shrinks it.
constexpr size_t kFrameBufferBytes = 3 * 1024 * 1024;
// The disk reader delivers no frame above 16 MiB.
constexpr size_t kMaxFrameBytes = 16 * 1024 * 1024;
// An entry of the core's list of remembered passwords.
constexpr size_t kPasswordEntryBytes = 40;
// An opened file always names eight inputs, "IO_1" to "IO_8".
constexpr int kIONames = 8;

// Disk audio types 0 to 2 map to linear PCM, A-law and µ-law; every other value, negatives
// included, is taken as G.726.
int32_t AudioCodecOf(int32_t diskAudioType)
{
    switch (diskAudioType) {
    case 0:
        return AUDIO_CODEC_LINEAR_PCM;
    case 1:
        return AUDIO_CODEC_G711_ALAW;
    case 2:
        return AUDIO_CODEC_G711_MULAW;
    default:
        return AUDIO_CODEC_G726;
    }
}

// Copies the text up to its first NUL or `size` bytes, cut to leave room for a terminator; the
// rest of `out` is zeroed.
void CopyTerminalText(const char* text, size_t size, char (&out)[kTerminalTextLength])
{
    std::memset(out, 0, sizeof out);
    std::memcpy(out, text, std::min(strnlen(text, size), sizeof out - 1));
}

} // namespace

CFileJq::CFileJq() : m_frame(kFrameBufferBytes)
{
    // G.726 until an open sets the recording's own codec.
    m_audioCodec = AUDIO_CODEC_G726;
}

CFileJq::~CFileJq()
{
    CloseFile();
}

int CFileJq::OpenFile(const char* path, int channel, const char* password, int reserved, int checkPassword)
{
    // ChosenPartition returns a copy, so a later folder check cannot change the partition this
    // open uses.
    return OpenFile(GetFileSearchJq()->ChosenPartition(), path, channel, password, reserved, checkPassword);
}

int CFileJq::OpenFile(const DiskPartition& partition, const char* path, int channel, const char* password, int,
                      int checkPassword)
{
    CAutoLock lock(&m_lock);
    CLogMgr* log = CLogMgr::GetInstance();
    log->Write(2, "11OpenFile :%s", path);
    // Any earlier recording is closed first, so a failed open leaves the reader closed.
    CloseOpened();
    const std::optional<RecordItem_t> record = ParseDiskRecordingName(path);
    if (!record || !partition.Chosen()) return AVFILE_FAIL;
    // The password list's first entry, which need not be terminated.
    std::string passwordText;
    // Without checkPassword, or with a null list, the layer gets a null password.
    if (password != nullptr && checkPassword != 0) passwordText.assign(password, strnlen(password, kPasswordEntryBytes));
    const int opened = OpenDiskFile(partition, *record, password != nullptr && checkPassword != 0 ? passwordText.c_str() : nullptr,
                                    checkPassword, &m_open);
    // Layer result 1 means the password was refused; any other non-zero value is a plain failure.
    if (opened == 1) return AVFILE_LOCKED;
    if (opened != 0) return AVFILE_FAIL;

    m_ioName = _tagIOName{};
    m_ioName.count = kIONames;
    for (int i = 0; i < kIONames; ++i) std::snprintf(m_ioName.name[i], kIONameLength, "IO_%d", i + 1);
    m_channel = channel;
    log->Write(2, "22OpenFile :%s", path);

    _ST_REC_FILE_INFO_ info{};
    __TERMINAL_INFO_ terminal{};
    BREM_QOR_ReadFileInfo(m_open, info, terminal);

    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_fileInfo = _tagRecFileInfo{};
    // From the first picture to the last, as the search lists it; the
    // record's seconds where no picture can be read.
    const RecordingTimes times = TimesOf(*record, RecordingPictures(m_open));
    m_fileInfo.beginPts = times.beginPts;
    m_fileInfo.durationMs = times.durationMs;
    m_fileInfo.start = UtcCalendar(times.beginPts / 1000000);
    m_fileInfo.channel = channel;
    // pts are in microseconds, as beginPts / 1000000 above gives the start second. A durationMs of
    // 60000 puts endPts 60,000,000 after beginPts.
    m_fileInfo.endPts = m_fileInfo.beginPts + int64_t{m_fileInfo.durationMs} * 1000;
    // A frame rate outside 1 to 255 is recorded as 0.
    m_fileInfo.frameRate = info.frameRate > 0 && info.frameRate <= UINT8_MAX ? static_cast<uint8_t>(info.frameRate) : 0;
    m_videoCodec = info.videoType != 0 ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
    m_fileInfo.videoCodec = static_cast<uint8_t>(m_videoCodec);
    log->Write(2, "OpenFile (%p):%s", m_open, path);
    log->Write(2, "m_FileInfo.u64BegPts:%lld", static_cast<long long>(m_fileInfo.beginPts));
    DebugTrace("File:%s, VideoInfo.eCodeid = %d", path, m_videoCodec);

    // The third text is shown as the vehicle's plate.
    m_terminalInfo = _tagTerminalInfo{};
    CopyTerminalText(terminal.vehicleId, sizeof terminal.vehicleId, m_terminalInfo.text[0]);
    CopyTerminalText(terminal.vehicleNum, sizeof terminal.vehicleNum, m_terminalInfo.text[2]);

    const int32_t audioCodec = AudioCodecOf(info.audioType);
    // One audio channel is set; the rate and sample size come from the disk's file info.
    SetWaveFormat(audioCodec, 1, info.sampleRate, info.bitsPerSample);
    DebugTrace("jqFileInfo.stAudioInfo.eCodeid = %d", audioCodec);

    // Sound and information frames read before the first video frame take the recording's begin.
    m_lastVideoPts = m_fileInfo.beginPts;
    m_readable = true;
    return AVFILE_OK;
}

void CFileJq::CloseOpened()
{
    // Called with m_lock held; a second call does nothing.
    if (m_open == nullptr) return;
    BREM_QOR_CloseFile(m_open);
    m_open = nullptr;
    m_readable = false;
}

int CFileJq::CloseFile()
{
    CAutoLock lock(&m_lock);
    CloseOpened();
    return AVFILE_OK;
}

int CFileJq::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_open == nullptr) return AVFILE_FAIL;
    CLogMgr* log = CLogMgr::GetInstance();
    log->Write(2, "SeekBegin start");
    // Both the layer's rewind and the key-frame seek to beginPts are always tried; either one
    // succeeding is enough.
    const bool atStart = BREM_QOR_SeekBegin(m_open) == 0;
    log->Write(2, "SeekBegin end");
    const bool atKeyFrame = SeekIFrame(m_fileInfo.beginPts, 0) == AVFILE_OK;
    if (!atStart && !atKeyFrame) return AVFILE_FAIL;
    m_lastVideoPts = m_fileInfo.beginPts;
    m_readable = true;
    return AVFILE_OK;
}

int CFileJq::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    CLogMgr* log = CLogMgr::GetInstance();
    log->Write(2, "SeekIFrame start, %lld", static_cast<long long>(pts));
    // A negative pts is sought as 0, but m_lastVideoPts keeps the pts as given.
    const int result = m_open != nullptr ? BREM_QOR_SeekIFrame(m_open, static_cast<uint64_t>(std::max<int64_t>(pts, 0))) : -1;
    log->Write(2, "SeekIFrame end");
    if (result != 0) return AVFILE_FAIL;
    m_lastVideoPts = pts;
    m_readable = true;
    return AVFILE_OK;
}

int CFileJq::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_readable || m_open == nullptr) return AVFILE_FAIL;
    uint8_t* data = nullptr;
    _SFRAME_INFO info{};
    if (BREM_QOR_GetNextFrame(m_open, data, info) != 0) {
        // Later reads fail until a seek or key-frame step sets m_readable again; the layer's
        // buffer is freed whether or not it was filled.
        m_readable = false;
        BREM_QOR_FreeFrame(data);
        return AVFILE_FAIL;
    }
    return Deliver(data, info, frame);
}

int CFileJq::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    return StepKeyFrame(true, frame);
}

int CFileJq::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    return StepKeyFrame(false, frame);
}

int CFileJq::StepKeyFrame(bool forward, _tagFrameInfo* frame)
{
    CAutoLock lock(&m_lock);
    uint8_t* data = nullptr;
    _SFRAME_INFO info{};
    const auto step = forward ? BREM_QOR_GetNextIFrame : BREM_QOR_GetPrevIFrame;
    if (m_open == nullptr || step(m_open, data, info) != 0) {
        BREM_QOR_FreeFrame(data);
        return AVFILE_FAIL;
    }
    // A successful step makes the file readable again, even after ReadFrame reached the end.
    m_readable = true;
    return Deliver(data, info, frame);
}

int CFileJq::GetVideoDecode(int* videoCodec)
{
    CAutoLock lock(&m_lock);
    if (videoCodec != nullptr) *videoCodec = m_videoCodec;
    return AVFILE_OK;
}

int CFileJq::Deliver(uint8_t*& data, const _SFRAME_INFO& info, _tagFrameInfo* frame)
{
    // A negative layer length counts as 0, and a frame over 16 MiB is freed and refused.
    const size_t length = static_cast<size_t>(std::max(info.length, 0));
    if (length > kMaxFrameBytes) {
        BREM_QOR_FreeFrame(data);
        return AVFILE_FAIL;
    }
    if (length > m_frame.size()) m_frame.resize(length);
    if (length > 0) std::memcpy(m_frame.data(), data, length);
    BREM_QOR_FreeFrame(data);
    // frame->data points into m_frame and stays valid only until the next delivery.
    frame->data = m_frame.data();
    frame->length = static_cast<uint32_t>(length);

    int64_t pts = m_lastVideoPts;
    if (info.frameType == REC_FRAME_KEY_VIDEO || info.frameType == REC_FRAME_VIDEO) {
        const int64_t diskMs = info.timeMs; // a packed field: copied, never bound
        // Disk milliseconds become microsecond pts: timeMs 5000 gives 5,000,000, which later sound
        // frames reuse.
        pts = diskMs * 1000;
        m_lastVideoPts = pts;
    } else if (info.frameType == REC_FRAME_INFO) {
        // An information frame's bytes are replaced by the converted payload in m_info, at most
        // kDiskInfoPayloadBytes long; its pts stays the last video frame's.
        frame->length = ConvertDiskInfoRecord(m_frame.data(), length, m_info.data());
        frame->data = m_info.data();
    }
    frame->pts = pts;
    frame->type = info.frameType;
    return AVFILE_OK;
}
