#include "AVFile.h"

#include "AVFileEntity.h"
#include "CoreLog.h"

#include <cstring>
#include <strings.h>

namespace {

void ClearLengths(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    if (frame != nullptr) frame->length = 0;
    if (infoFrame != nullptr) infoFrame->length = 0;
}

} // namespace

CAVFile::CAVFile(void* handle, CAVFileEntity* entity) : m_handle(handle), m_entity(entity) {}

CAVFile::~CAVFile()
{
    if (m_handle != nullptr) Close();
}

int CAVFile::Close()
{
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
    GetCoreLog(1)->WriteStrInfoEx(2, "CAVFile::SeekBegin Hand:%X", HandleText(m_handle));
    return m_entity->FESeekBegin(m_handle);
}

int CAVFile::SeekIFrame(int64_t pts)
{
    GetCoreLog(1)->WriteStrInfoEx(2, "CAVFile::SeekIFrame Hand:%X pts:%lld", HandleText(m_handle),
                                  static_cast<long long>(pts));
    return m_entity->FESeekIFrame(m_handle, pts);
}

int CAVFile::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    ClearLengths(frame, infoFrame);
    return m_entity->FEReadFrame(m_handle, frame, infoFrame);
}

int CAVFile::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    ClearLengths(frame, infoFrame);
    return m_entity->FEBackwardIFrame(m_handle, frame, infoFrame);
}

int CAVFile::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    ClearLengths(frame, infoFrame);
    return m_entity->FEForwardIFrame(m_handle, frame, infoFrame);
}

int CAVFile::CheckWaterMark(const uint8_t* data, int length)
{
    return m_entity->CheckWaterMark(data, length) == 0 ? 1 : 0;
}

int CAVFile::HasWaterMarkFlag()
{
    _tagTerminalInfo info{};
    m_entity->FEGetTerminalInfo(m_handle, &info);
    return static_cast<signed char>(info.text[4][10]);
}

int CAVFile::IsMp4File(const char* name)
{
    if (name == nullptr) return 0;
    const size_t length = std::strlen(name);
    return length >= 5 && strcasecmp(name + length - 4, ".mp4") == 0 ? 1 : 0;
}

const char* CAVFile::GetPluginName() const
{
    return m_entity != nullptr ? m_entity->GetDllFileName() : nullptr;
}
