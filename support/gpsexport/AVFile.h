#pragma once

// One channel file opened through a plug-in: the plug-in's handle and the
// plug-in that made it. Every call goes to that plug-in with that handle and
// answers 1 when the plug-in lacks the function. Used by one thread at a
// time (its channel's reader, under the channel's lock).

#include "AVFileContract.h"

class CAVFileEntity;

class CAVFile
{
public:
    // Takes over the handle; the entity must outlive the object.
    CAVFile(void* handle, const CAVFileEntity* entity);
    // Closes the handle through the plug-in.
    virtual ~CAVFile();
    CAVFile(const CAVFile&) = delete;
    CAVFile& operator=(const CAVFile&) = delete;

    int GetFileInfo(_tagRecFileInfo* info);
    int SeekBegin();
    int SeekIFrame(int64_t pts);
    // Clears both records, then reads; the data pointers stay valid until the
    // next call on this file.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame);

private:
    void* m_handle;
    const CAVFileEntity* m_entity;
};
