#pragma once

// Conversion to MP4 and GPS-data separation: the playback core's exports
// and the conversion job behind them.
//
// A conversion job cuts a time range out of one to 16 channels of a
// recording group (or several files of one channel in a row) and writes it
// to one MP4 file: one channel copied as it is, or the channels composed
// into a grid and encoded as H.264 again. Its worker reports through the
// ConvertCallBack: (0, position in ms from the group start) every 20 steps,
// (2, percent) whenever it changes (0..99, then 100 at the end of the data),
// and (1, the furthest position) once when the data ended and the file is finished
// (never after a stop); in its place (3, the furthest position) when the file could
// not be finished, holds no picture, or a track of the source (picture,
// sound, GPS texts) is missing from it. A file that could not be finished
// (a write, the flush or the close failed, as on a full disk; the
// conversion ends at the first failed write) or holds no picture is
// removed: nothing cut short stays under the output's name. The file is
// written under a temporary name beside the output's and takes the
// output's name only when whole; a conversion stopped before its end
// leaves no file (the core's log says so).
//
// After the end (1 or 3), AVPLAY_GetConvertEnd tells how much of the range
// asked the output holds and why it holds less or passes over damage: what
// the source's readers reported while the job opened and read them.
//
// A separation reads one channel to its end and hands every sound frame
// (type 2, as recorded) and every information frame (type 3, as a 432-byte
// text block) to the GPSDataFrameCallBack, then (1, 0) once to the
// GPSDataMsgCallBack when it read to the end (never after a stop).
//
// Results: 0 success; 1 failure, or a handle the core did not hand out or
// has freed; 2 a recording locked by a password (open). Handles are made by
// the opens and freed by the closes (or by AVPLAY_UnInitialize); callbacks
// run on the job's worker thread. A null plug-in name tries every plug-in.
// Password entries are 40 bytes.

#include "ConvertEnd.h"
#include "TalvoreExport.h"
#include "ThreadBase.h"
#include "WinTypes.h"

#include <climits>
#include <cstdint>
#include <memory>

using ConvertCallBack = void(__stdcall*)(int type, int value, void* user);

using GPSDataMsgCallBack = void(__stdcall*)(int type, int value, void* user);
using GPSDataFrameCallBack = void(__stdcall*)(int type, const char* data, int length, int64_t pts, void* user);

class CAVFileMgr;
class CGPSDataSeparation;
class CRecWriterMp4;
class CSrcData;

class CAVConvert
{
public:
    // Callback types.
    static constexpr int kPosition = 0;
    static constexpr int kEnd = 1;
    static constexpr int kProgress = 2;
    static constexpr int kFailed = 3;

    // Over the manager's plug-ins (null: the process's manager).
    explicit CAVConvert(CAVFileMgr* manager = nullptr);
    virtual ~CAVConvert();
    CAVConvert(const CAVConvert&) = delete;
    CAVConvert& operator=(const CAVConvert&) = delete;

    // See AVPLAY_OpenConvert and AVPLAY_OpenConvertMerge.
    int OpenConvert(const char* plugin, const char (*files)[MAX_PATH], const int* channels, int count, int merge,
                    int mainIndex, const char* passwords, int passwordCount, int* widths, int* heights);
    int OpenConvertMerge(const char* plugin, const char (*files)[MAX_PATH], int channel, int count, int merge,
                         const char* passwords, int passwordCount);
    // Before StartConvert.
    void SetCallBack(void* user, ConvertCallBack callBack);
    // See AVPLAY_GetConvertEnd: false before the end.
    bool GetEnd(_tagConvertEnd& end) const { return m_end.Get(end); }
    // Creates the output and starts the worker. 1 when a conversion runs
    // already, nothing is open, or the output cannot be created: it is
    // created exclusively, so a link or another file at the path (other
    // than a name this process reserved, CreateOutputFile) is refused and
    // left unchanged.
    int StartConvert(int startMs, int endMs, const char* outFile, int frameIntervalMs);
    // Stops the worker (waits for it); an output that is not whole yet is
    // removed.
    void StopConvert();
    void CloseConvert();

private:
    static DWORD __stdcall ConvertProcess(void* parameter);
    static void __stdcall OnFrame(int type, const uint8_t* data, int length, int64_t pts, void* user);
    void Run();
    void Report(int type, int value);

    CAVFileMgr* const m_manager;
    // Set before the worker starts; read by it.
    ConvertCallBack m_callBack = nullptr;
    void* m_user = nullptr;
    int m_frameInterval = 0;
    std::unique_ptr<CSrcData> m_source;
    // Made by StartConvert, freed by StopConvert once the worker ended.
    std::unique_ptr<CRecWriterMp4> m_output;
    // The last text written (none: INT64_MIN); the worker's (and
    // StartConvert's, before it).
    int64_t m_lastInfoPts = INT64_MIN;
    int m_startMs = 0;         // the range asked; set before the worker starts
    int m_endMs = 0;
    bool m_sequence = false; // files of one channel one after another; set by the opens
    bool m_mp4 = false;      // one MP4 file; set by the opens
    CConvertEnd m_end;
    CThreadBase m_worker;
};

TALVORE_API int __stdcall AVPLAY_OpenConvert(const char* plugin, char files[][MAX_PATH], int channels[], int count,
                                             int merge, int mainIndex, const char* passwords, int passwordCount,
                                             int* widths, int* heights, CAVConvert** out);
// The open with its lists as ';'-separated texts (at most 16 pieces each):
// plugin "name;n1;n2;n3;n4", files, sub-channels, passwords (read only when
// passwordCount is non-zero). Counts beyond the pieces given are cut to
// them.
TALVORE_API int __stdcall AVPLAY_OpenConvertEx(const char* plugin, const char* files, const char* channels, int count,
                                               int merge, int mainIndex, const char* passwords, int passwordCount,
                                               int* widths, int* heights, CAVConvert** out);
TALVORE_API int __stdcall AVPLAY_OpenConvertMerge(const char* plugin, char files[][MAX_PATH], int channel, int count,
                                                  int merge, const char* passwords, int passwordCount,
                                                  CAVConvert** out);
TALVORE_API int __stdcall AVPLAY_SetConvertCallBack(CAVConvert* handle, void* user, ConvertCallBack callBack);
TALVORE_API int __stdcall AVPLAY_StartConvert(CAVConvert* handle, int startMs, int endMs, const char* outFile,
                                              int frameIntervalMs);
TALVORE_API int __stdcall AVPLAY_StopConvert(CAVConvert* handle);
// After the conversion's end (callback type 1 or 3): what it holds of the
// range asked, and why less (*end filled). 0, or 1 before the end or for a
// handle the core does not hold.
TALVORE_API int __stdcall AVPLAY_GetConvertEnd(CAVConvert* handle, _tagConvertEnd* end);
TALVORE_API int __stdcall AVPLAY_CloseConvert(CAVConvert* handle);

// `password`: one 40-byte entry, or null.
TALVORE_API int __stdcall AVPLAY_OpenGPSDataSeparation(const char* plugin, const char* file, int channel,
                                                       const char* password, CGPSDataSeparation** out);
TALVORE_API int __stdcall AVPLAY_SetGPSDataMsgCallBack(CGPSDataSeparation* handle, void* user,
                                                       GPSDataMsgCallBack callBack);
TALVORE_API int __stdcall AVPLAY_SetGPSDataFrameCallBack(CGPSDataSeparation* handle, void* user,
                                                         GPSDataFrameCallBack callBack);
// 1 when the separation runs already or cannot start.
TALVORE_API int __stdcall AVPLAY_StartSeparation(CGPSDataSeparation* handle);
TALVORE_API int __stdcall AVPLAY_StopSeparation(CGPSDataSeparation* handle);
TALVORE_API int __stdcall AVPLAY_CloseSeparation(CGPSDataSeparation* handle);
