/*
 * Forwards each call on a plug-in file to the function its entity bound, with the plug-in's
 * handle. Construction and destruction move the manager's open-file count, which keeps FreePlugins
 * from unloading while a file is open.
 */
#include "AVFile.h"

#include "AVFileEntity.h"
#include "AVFileMgr.h"

CAVFile::CAVFile(void* handle, const CAVFileEntity* entity) : m_handle(handle), m_entity(entity)
{
    CAVFileMgr::Instance().FileOpened();
}

CAVFile::~CAVFile()
{
    // The count drops even when the plug-in has no close function, so such a file never blocks
    // unloading.
    if (const auto close = m_entity->Functions().FECloseFile; close != nullptr) close(m_handle);
    CAVFileMgr::Instance().FileClosed();
}

int CAVFile::GetFileInfo(_tagRecFileInfo* info)
{
    const auto call = m_entity->Functions().FEGetFileInfo;
    return call != nullptr ? call(m_handle, info) : 1;
}

int CAVFile::SeekBegin()
{
    const auto call = m_entity->Functions().FESeekBegin;
    return call != nullptr ? call(m_handle) : 1;
}

int CAVFile::SeekIFrame(int64_t pts)
{
    const auto call = m_entity->Functions().FESeekIFrame;
    return call != nullptr ? call(m_handle, pts) : 1;
}

int CAVFile::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    *frame = _tagFrameInfo{};
    *infoFrame = _tagFrameInfo{};
    const auto call = m_entity->Functions().FEReadFrame;
    return call != nullptr ? call(m_handle, frame, infoFrame) : 1;
}
