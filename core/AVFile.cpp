/*
 * Wraps one plug-in file handle and forwards each query and read to the entity's FE calls with
 * that handle. Alongside, m_lost follows the reading. Each read feeds it the problems reported
 * during FEReadFrame, together with the frame. Close, seeks and key-frame steps restart it, and a
 * successful step seeds it with the key frame reached. While m_lost reports the recording unknown,
 * a read first gives it the recording's begin, end and frame rate.
 */
#include "AVFile.h"

#include "AVFileEntity.h"
#include "CoreLog.h"
#include "ReadProblems.h"

#include <cstring>
#include <strings.h>

namespace {

// Lengths start at 0, so a caller sees a length only where the entity sets one.
void ClearLengths(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    if (frame != nullptr) frame->length = 0;
    if (infoFrame != nullptr) infoFrame->length = 0;
}

} // namespace

CAVFile::CAVFile(void* handle, CAVFileEntity* entity) : m_handle(handle), m_entity(entity) {}

CAVFile::~CAVFile()
{
    // Close nulls the handle, so an explicit Close is not repeated here.
    if (m_handle != nullptr) Close();
}

int CAVFile::Close()
{
    m_lost.Restart();
    const int result = m_entity->FECloseFile(m_handle);
    m_handle = nullptr;
    return result;
}

int CAVFile::GetFileInfo(_tagRecFileInfo* info)
{
    return m_entity->FEGetFileInfo(m_handle, info);
}

int64_t CAVFile::GetBeginPts()
{
    _tagRecFileInfo info{};
    m_entity->FEGetFileInfo(m_handle, &info);
    return info.beginPts;
}

int CAVFile::GetDurationMs()
{
    _tagRecFileInfo info{};
    m_entity->FEGetFileInfo(m_handle, &info);
    return info.durationMs;
}

int CAVFile::GetWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam)
{
    // Local scratch: channel players and workers call this at the same time.
    WAVEFORMATEX scratchFormat{};
    int scratchFrameBytes = 0, scratchCodec = 0, scratchParam = 0;
    // A null out-pointer is replaced by local scratch, so the entity always has somewhere to
    // write.
    return m_entity->FEGetWaveFormat(m_handle, format != nullptr ? format : &scratchFormat,
                                     frameBytes != nullptr ? frameBytes : &scratchFrameBytes,
                                     audioCodec != nullptr ? audioCodec : &scratchCodec,
                                     codecParam != nullptr ? codecParam : &scratchParam);
}

int CAVFile::GetTerminalInfo(_tagTerminalInfo* info)
{
    return m_entity->FEGetTerminalInfo(m_handle, info);
}

int CAVFile::GetIOName(_tagIOName* names)
{
    return m_entity->FEGetIOName(m_handle, names);
}

int CAVFile::GetVideoDecode()
{
    int codec = 0;
    m_entity->FEGetVideoDecode(m_handle, &codec);
    return codec;
}

int CAVFile::SeekBegin()
{
    m_lost.Restart();
    GetCoreLog(1)->WriteStrInfoEx(2, "CAVFile::SeekBegin Hand:%X", HandleText(m_handle));
    return m_entity->FESeekBegin(m_handle);
}

int CAVFile::SeekIFrame(int64_t pts)
{
    m_lost.Restart();
    GetCoreLog(1)->WriteStrInfoEx(2, "CAVFile::SeekIFrame Hand:%X pts:%lld", HandleText(m_handle),
                                  static_cast<long long>(pts));
    return m_entity->FESeekIFrame(m_handle, pts);
}

int CAVFile::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    ClearLengths(frame, infoFrame);
    // Bounds are fetched only while m_lost reports them unknown, not on every read.
    if (!m_lost.Known()) {
        _tagRecFileInfo info{};
        m_entity->FEGetFileInfo(m_handle, &info);
        m_lost.SetRecording(info.beginPts, info.endPts, info.frameRate);
    }
    std::vector<ReadProblem> heard;
    int result = 1;
    {
        // The hold collects what is reported during the entity's read. m_lost receives it with the
        // frame, or with null when the read failed.
        CReadProblemHold hold;
        result = m_entity->FEReadFrame(m_handle, frame, infoFrame);
        heard = hold.Take();
    }
    m_lost.Read(std::move(heard), result == 0 ? frame : nullptr);
    return result;
}

int CAVFile::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    m_lost.Restart();
    ClearLengths(frame, infoFrame);
    const int result = m_entity->FEBackwardIFrame(m_handle, frame, infoFrame);
    // The reading goes on from the key frame stepped to.
    if (result == 0) m_lost.Read({}, frame);
    return result;
}

int CAVFile::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    m_lost.Restart();
    ClearLengths(frame, infoFrame);
    const int result = m_entity->FEForwardIFrame(m_handle, frame, infoFrame);
    if (result == 0) m_lost.Read({}, frame);
    return result;
}

int CAVFile::CheckWaterMark(const uint8_t* data, int length)
{
    // The entity's 0 becomes 1 here, and any other value becomes 0.
    return m_entity->CheckWaterMark(data, length) == 0 ? 1 : 0;
}

int CAVFile::HasWaterMarkFlag()
{
    _tagTerminalInfo info{};
    m_entity->FEGetTerminalInfo(m_handle, &info);
    // One byte of the terminal text is read as signed, so values above 127 come out negative.
    return static_cast<signed char>(info.text[4][10]);
}

int CAVFile::IsMp4File(const char* name)
{
    if (name == nullptr) return 0;
    const size_t length = std::strlen(name);
    // A name is needed before the extension, so "a.mp4" counts but ".mp4" alone does not; "X.MP4"
    // counts too.
    return length >= 5 && strcasecmp(name + length - 4, ".mp4") == 0 ? 1 : 0;
}

const char* CAVFile::GetPluginName() const
{
    return m_entity != nullptr ? m_entity->GetDllFileName() : nullptr;
}
