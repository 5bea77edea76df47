#pragma once

// One opened recording: a plug-in's reader handle and the plug-in that made
// it. Each call passes the handle first and answers the plug-in's result.
// Made only by CAVFileMgr::OpenFile; its holder calls Close and deletes it
// (the destructor closes a handle still open). The plug-in (not owned) must
// outlive it. One thread at a time per object. The damage the plug-in passes
// over while reading is told with the span of the recording it lost
// (CLostSpans).

#include "AVFileContract.h"
#include "LostSpans.h"

class CAVFileEntity;

class CAVFile
{
public:
    CAVFile(void* handle, CAVFileEntity* entity);
    virtual ~CAVFile();
    CAVFile(const CAVFile&) = delete;
    CAVFile& operator=(const CAVFile&) = delete;

    // AVFILE_FECloseFile; the handle is 0 afterwards whatever the answer.
    int Close();
    int GetFileInfo(_tagRecFileInfo* info);
    // From the file information; 0 when it cannot be read.
    int64_t GetBeginPts();
    int GetDurationMs();
    // Null pointers are allowed: the answer then goes to a scratch value.
    int GetWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam);
    int GetTerminalInfo(_tagTerminalInfo* info);
    int GetIOName(_tagIOName* names);
    // The VideoCodecId the plug-in tells; 0 when it tells none.
    int GetVideoDecode();
    int SeekBegin();
    int SeekIFrame(int64_t pts);
    // The reads clear both records' lengths before asking the plug-in, so a
    // record the plug-in leaves alone reads as empty. The second record's
    // type (a request code) is passed as the caller set it. The damage a read
    // passes over is told once the next picture (or the end) shows what it
    // lost; seeks and key-frame steps tell it as it was reported.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame);
    // 1 when the frame bytes carry the watermark tag, else 0.
    int CheckWaterMark(const uint8_t* data, int length);
    // The recording's watermark flag (the eleventh byte of the fifth terminal
    // text, sign-extended); non-zero: its frames carry watermarks.
    int HasWaterMarkFlag();
    // 1 when the name ends with ".mp4" (any case) and has at least 5 characters.
    static int IsMp4File(const char* name);
    // The plug-in's file name ("libmerrow_dax.so"), or null.
    const char* GetPluginName() const;

    void* GetHandle() const { return m_handle; }

private:
    void* m_handle;           // 0 after Close
    CAVFileEntity* m_entity;  // set once; owned by the manager
    CLostSpans m_lost;
};
