#pragma once

// The main program's side of one conversion handle of the core: the
// conversion of recordings into an MP4 file. It asks for a password while a
// recording to convert is locked, and stops and closes the conversion when
// it goes. The conversion's worker reports through the callback its owner
// registers, on the worker's thread.
//
// Thread: the user-interface thread.

#include "AVConvert.h"

class CAVConvertor
{
public:
    CAVConvertor() = default;
    // Stops and closes what is open.
    virtual ~CAVConvertor();
    CAVConvertor(const CAVConvertor&) = delete;
    CAVConvertor& operator=(const CAVConvertor&) = delete;

    // Opens count recordings (files[i] read as channel channels[i]) as one
    // conversion source, merged into one picture with `merge`, the sound of
    // input `audioIndex`; widths[i] and heights[i] receive each picture
    // size. While a recording is locked the user is asked for a password.
    // Answers the core's code: 0 opened, 2 locked and not unlocked, another
    // value on other failures.
    int OpenConvert(const char* plugin, char (*files)[MAX_PATH], int* channels, int count, int merge,
                    int audioIndex, int* widths, int* heights);
    // count recordings of one channel converted one after another; the
    // values go to the core unchanged and no password is asked. The core's
    // code.
    int OpenConvertMerge(const char* plugin, char (*files)[MAX_PATH], int channel, int count, int merge,
                         const char* passwords, int passwordCount);
    // Always true.
    bool SetConvertCallBack(void* user, ConvertCallBack callback);
    // The range in milliseconds from the source's start, the output file
    // (UTF-8, any path the system takes: outputs are not held to the
    // recordings' records; a longer one is refused) and the frame
    // gap limit. True when the core started the worker.
    bool StartConvert(int startMs, int endMs, const char* outputPath, int frameGapMs);
    bool StartConvertW(int startMs, int endMs, const wchar_t* outputPath, int frameGapMs);
    // After the conversion's end: what its output holds of the range asked,
    // and why less (AVPLAY_GetConvertEnd). False before the end.
    bool GetConvertEnd(_tagConvertEnd* end) const;
    // Always true.
    bool StopConvert();
    void CloseConvert();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    CAVConvert* m_handle = nullptr;
};
