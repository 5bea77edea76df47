#pragma once

// One GPS-data separation: a channel of a recording read to its end on a
// worker, its sound frames and information frames (as text blocks) handed
// to the frame callback, the end to the message callback. Opened, started,
// stopped and closed from one controlling thread; the callbacks run on the
// worker.

#include "AVConvert.h"

class CSrcFile;

class CGPSDataSeparation
{
public:
    explicit CGPSDataSeparation(CAVFileMgr* manager = nullptr);
    virtual ~CGPSDataSeparation();
    CGPSDataSeparation(const CGPSDataSeparation&) = delete;
    CGPSDataSeparation& operator=(const CGPSDataSeparation&) = delete;

    // `password`: one 40-byte entry or null. 0 or the plug-in's answer.
    int Open(const char* plugin, const char* file, int channel, const char* password);
    // Set while no worker runs.
    void SetMsgCallBack(void* user, GPSDataMsgCallBack callBack);
    void SetFrameCallBack(void* user, GPSDataFrameCallBack callBack);
    // 1 when running already, nothing is open or the worker cannot start.
    int Start();
    void Stop();

private:
    static DWORD __stdcall SeparationProcess(void* parameter);
    static void __stdcall OnFrame(int type, const uint8_t* data, int length, int64_t pts, void* user);
    void Run();

    CAVFileMgr* const m_manager;
    GPSDataMsgCallBack m_msgCallBack = nullptr;
    void* m_msgUser = nullptr;
    GPSDataFrameCallBack m_frameCallBack = nullptr;
    void* m_frameUser = nullptr;
    std::unique_ptr<CSrcFile> m_source; // used by the worker while it runs
    CThreadBase m_worker;
};
