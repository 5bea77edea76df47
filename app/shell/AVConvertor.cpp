/*
 * Wraps one core conversion handle, kept in m_handle, which is null while nothing is open. Each
 * open closes the previous handle first. OpenConvert goes through the password helper and stores
 * the handle only when the core answers 0, while OpenConvertMerge passes its passwords straight
 * through and lets the core write m_handle. The destructor stops the conversion before closing it.
 */
#include "AVConvertor.h"

#include "PasswordRetry.h"
#include "UnicodeText.h"

#include <climits>
#include <cstring>
#include <string>

CAVConvertor::~CAVConvertor()
{
    StopConvert();
    CloseConvert();
}

int CAVConvertor::OpenConvert(const char* plugin, char (*files)[MAX_PATH], int* channels, int count, int merge,
                              int audioIndex, int* widths, int* heights)
{
    CloseConvert();
    CAVConvert* opened = nullptr;
    // OpenWithPasswords calls this lambda with the passwords it holds; the handle lands in a local
    // and moves to m_handle only on result 0, so a failed open leaves the wrapper closed.
    const int result = OpenWithPasswords([&](const char* passwords, int passwordCount) {
        return AVPLAY_OpenConvert(plugin, files, channels, count, merge, audioIndex, passwords, passwordCount,
                                  widths, heights, &opened);
    });
    if (result == 0) m_handle = opened;
    return result;
}

int CAVConvertor::OpenConvertMerge(const char* plugin, char (*files)[MAX_PATH], int channel, int count, int merge,
                                   const char* passwords, int passwordCount)
{
    CloseConvert();
    return AVPLAY_OpenConvertMerge(plugin, files, channel, count, merge, passwords, passwordCount, &m_handle);
}

bool CAVConvertor::SetConvertCallBack(void* user, ConvertCallBack callback)
{
    if (IsOpen()) AVPLAY_SetConvertCallBack(m_handle, user, callback);
    return true;
}

bool CAVConvertor::StartConvert(int startMs, int endMs, const char* outputPath, int frameGapMs)
{
    // A path of PATH_MAX bytes or more is refused here, before the core sees it.
    if (!IsOpen() || outputPath == nullptr || std::strlen(outputPath) >= PATH_MAX) return false;
    return AVPLAY_StartConvert(m_handle, startMs, endMs, outputPath, frameGapMs) == 0;
}

bool CAVConvertor::StartConvertW(int startMs, int endMs, const wchar_t* outputPath, int frameGapMs)
{
    if (outputPath == nullptr) return false;
    // Converted to UTF-8 first, so the length limit in StartConvert applies to the UTF-8 bytes,
    // not to the wide characters.
    return StartConvert(startMs, endMs, WideToUtf8(outputPath).c_str(), frameGapMs);
}

bool CAVConvertor::GetConvertEnd(_tagConvertEnd* end) const
{
    return IsOpen() && AVPLAY_GetConvertEnd(m_handle, end) == 0;
}

bool CAVConvertor::StopConvert()
{
    if (IsOpen()) AVPLAY_StopConvert(m_handle);
    return true;
}

void CAVConvertor::CloseConvert()
{
    if (IsOpen()) AVPLAY_CloseConvert(m_handle);
    m_handle = nullptr;
}
