/*
 * Wraps one core playback handle and mirrors the play state the panels read. OpenFile closes any
 * previous handle, opens through the password helper with the stored plug-in name, and keeps the
 * handle only on success. CloseFile and Stop reset the mirrored flags, but the rate step and
 * volume survive them. Most calls answer false or a fixed code while closed and turn the core's 0
 * into true. A rate change past the limit asks the user before going back to normal speed.
 */
#include "AVPlayer.h"

#include "Dialog.h"
#include "LanguageIds.h"
#include "MsgBox.h"
#include "PasswordRetry.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// How many frames ReadFirstGPSInfo asks the core to search.
constexpr int kFirstGpsFrames = 500;

} // namespace

CAVPlayer::CAVPlayer() = default;

CAVPlayer::~CAVPlayer()
{
    Stop();
    CloseFile();
}

void CAVPlayer::SetPluginName(const char* name)
{
    // Zero-filled first and given at most size-1 bytes, so a long name is cut and the array always
    // ends in a NUL; a null name leaves it empty.
    m_pluginName.fill(0);
    if (name != nullptr) std::memcpy(m_pluginName.data(), name, strnlen(name, m_pluginName.size() - 1));
}

int CAVPlayer::OpenFile(const char (*files)[MAX_PATH], const int* subChannels, const HWND* windows, int count,
                        int checkPassword)
{
    CloseFile();
    CMulPlay* opened = nullptr;
    const int result = OpenWithPasswords([&](const char* passwords, int passwordCount) {
        return AVPLAY_OpenFile(m_pluginName.data(), files, subChannels, windows, count, passwords, passwordCount,
                               checkPassword, &opened);
    });
    if (result == 0) m_handle = opened;
    return result;
}

void CAVPlayer::CloseFile()
{
    if (m_handle != nullptr) AVPLAY_CloseFile(m_handle);
    m_handle = nullptr;
    ResetPlayState();
}

// Rate step and volume are left alone here, so the next group plays at the previous speed.
void CAVPlayer::ResetPlayState()
{
    m_playing = false;
    m_soundOn = false;
    m_paused = false;
    m_soundChannel = -1;
    m_frameMode = 0;
}

bool CAVPlayer::Play()
{
    if (!IsOpen()) return false;
    m_playing = true;
    m_paused = false;
    return AVPLAY_Play(m_handle) == 0;
}

bool CAVPlayer::Pause(int pause)
{
    if (!IsOpen()) return false;
    m_paused = pause != 0;
    return AVPLAY_Pause(m_handle, pause) == 0;
}

bool CAVPlayer::Stop()
{
    if (!IsOpen()) return false;
    const bool stopped = AVPLAY_Stop(m_handle) == 0;
    // The flags are reset whatever the core answered.
    ResetPlayState();
    return stopped;
}

bool CAVPlayer::QuickSeekMode(int on)
{
    return IsOpen() && AVPLAY_QuickSeekMode(m_handle, on) == 0;
}

bool CAVPlayer::SetPlayTime(int ms)
{
    return IsOpen() && AVPLAY_SetPlayTime(m_handle, ms) == 0;
}

int CAVPlayer::GetPlayTime()
{
    int ms = 0;
    if (IsOpen()) AVPLAY_GetPlayTime(m_handle, &ms);
    return ms;
}

int CAVPlayer::GetFileDuration()
{
    _tagRecFileInfo info{};
    // GetFileInfo clears the record first, so a closed player or a failed query gives 0.
    return GetFileInfo(&info) ? info.durationMs : 0;
}

bool CAVPlayer::GetFileInfo(_tagRecFileInfo* info)
{
    if (info == nullptr) return false;
    *info = {};
    return IsOpen() && AVPLAY_GetFileInfo(m_handle, info) == 0;
}

bool CAVPlayer::GetTerminalInfo(_tagTerminalInfo* info)
{
    return IsOpen() && info != nullptr && AVPLAY_GetTerminalInfo(m_handle, info) == 0;
}

bool CAVPlayer::GetVideoSize(int channel, int* width, int* height)
{
    return IsOpen() && AVPLAY_GetVideoSize(m_handle, channel, width, height) == 0;
}

bool CAVPlayer::SetPlayRate(int step)
{
    m_rateStep = step;
    return IsOpen() && AVPLAY_SetPlayRate(m_handle, step) == 0;
}

bool CAVPlayer::StepRate(int delta)
{
    int step = m_rateStep + delta;
    // Example: at step 6, PlayFast makes 7, which is past kMaxRateStep; OK plays at step 0, while
    // Cancel answers false and leaves the step at 6.
    if (step > kMaxRateStep || step < -kMaxRateStep) {
        const LangId question = delta > 0 ? LangId::TooFast : LangId::TooSlow;
        if (ShowMessageBox(question, MB_OKCANCEL) != mfcx::kIdOk) return false;
        step = 0;
    }
    // SetPlayRate stores the step before it checks for a handle, so the step is kept even while
    // closed.
    return SetPlayRate(step);
}

bool CAVPlayer::PlayFast()
{
    return StepRate(1);
}

bool CAVPlayer::PlaySlow()
{
    return StepRate(-1);
}

bool CAVPlayer::PlaySound(int channel)
{
    if (!IsOpen()) return false;
    // A new channel first stops the old channel's sound; asking again for the same channel skips
    // that stop.
    if (channel != m_soundChannel) {
        m_soundChannel = channel;
        AVPLAY_StopSound(m_handle);
    }
    const bool playing = AVPLAY_PlaySound(m_handle, channel) == 0;
    // SetPlayMode's answer is ignored; the result is the sound call's.
    SetPlayMode(channel);
    m_soundOn = true;
    return playing;
}

bool CAVPlayer::StopSound()
{
    if (!IsOpen()) return false;
    m_soundOn = false;
    return AVPLAY_StopSound(m_handle) == 0;
}

bool CAVPlayer::SetVolume(int volume)
{
    if (!IsOpen()) return false;
    m_volume = volume;
    return AVPLAY_SetVolume(m_handle, volume) == 0;
}

bool CAVPlayer::SetPlayMode(int mainChannel)
{
    return IsOpen() && AVPLAY_SetPlayMode(m_handle, mainChannel, 0) == 0;
}

bool CAVPlayer::Capture(int channel, const char* path, int type)
{
    // The type is checked before the open check, so an unknown type answers true even while
    // closed.
    if (type < 0 || type > 2) return true;
    if (!IsOpen() || path == nullptr) return false;
    switch (type) {
    case 0:
        return AVPLAY_CaptureBMP(m_handle, channel, path) == 0;
    case 1:
        return AVPLAY_CaptureJPEG(m_handle, channel, path) == 0;
    default: {
        // Both names must fit the core's path buffers: a cut name would
        // write a file of another name.
        const std::string jpeg = std::string(path) + ".jpg";
        const std::string bmp = std::string(path) + ".bmp";
        if (jpeg.size() >= MAX_PATH || bmp.size() >= MAX_PATH) return false;
        AVPLAY_CaptureJPEG(m_handle, channel, jpeg.c_str());
        return AVPLAY_CaptureBMP(m_handle, channel, bmp.c_str()) == 0;
    }
    }
}

bool CAVPlayer::CaptureW(int channel, const wchar_t* path, int type)
{
    if (path == nullptr) return false;
    // Converted to UTF-8 before Capture, so the MAX_PATH checks apply to the UTF-8 bytes.
    return Capture(channel, WideToUtf8(path).c_str(), type);
}

bool CAVPlayer::PlayFirstFrame()
{
    return IsOpen() && AVPLAY_PlayFirstFrame(m_handle) == 0;
}

int CAVPlayer::AdjustedWnd()
{
    return IsOpen() ? AVPLAY_AdjustedWnd(m_handle) : 0;
}

void CAVPlayer::SetMirrorMode(int channel, int mode)
{
    if (IsOpen()) AVPLAY_SetMirrorMode(m_handle, channel, mode);
}

bool CAVPlayer::ReadFirstGPSInfo(int channel, void* gps)
{
    return IsOpen() && AVPLAY_ReadFirstGPSInfo(m_handle, channel, kFirstGpsFrames, gps) == 0;
}

bool CAVPlayer::ShowOSDText(int channel, int line, const char* text, int x, int y, int position, COLORREF colour)
{
    return IsOpen() && text != nullptr && AVPLAY_ShowOSDText(m_handle, channel, line, text, x, y, position, colour) == 0;
}

bool CAVPlayer::ShowOSDTextW(int channel, int line, const wchar_t* text, int x, int y, int position,
                             COLORREF colour)
{
    if (text == nullptr) return false;
    return ShowOSDText(channel, line, WideToUtf8(text).c_str(), x, y, position, colour);
}

void CAVPlayer::SetBFrameCallBack(void* user, BFrameCallBack callback)
{
    // Nothing is registered while closed, so a callback set before OpenFile never reaches the
    // core.
    if (IsOpen()) AVPLAY_SetBFrameCallBack(m_handle, user, callback);
}

void CAVPlayer::SetEndCallBack(void* user, EndCallBack callback)
{
    if (IsOpen()) AVPLAY_SetEndCallBack(m_handle, user, callback);
}

void CAVPlayer::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    if (IsOpen()) AVPLAY_SetDisplayCallBack(m_handle, user, callback);
}

bool CAVPlayer::SetMsgInitDraw(HWND wnd, UINT message)
{
    if (!IsOpen()) return false;
    // The core's answer is not read; true only means a handle was open.
    AVPLAY_SetMsgInitDraw(m_handle, wnd, message);
    return true;
}

bool CAVPlayer::SetPlayRect(int channel, const RECT* rect)
{
    return IsOpen() && AVPLAY_SetPlayRect(m_handle, channel, rect) == 0;
}

bool CAVPlayer::SetZoom(int channel, int x, int y, int factor)
{
    return IsOpen() && AVPLAY_SetZoom(m_handle, channel, x, y, factor) == 0;
}

bool CAVPlayer::SetOffsetStart(int channel, int active, int x, int y)
{
    return IsOpen() && AVPLAY_SetOffsetStart(m_handle, channel, active, x, y) == 0;
}

bool CAVPlayer::SetOffsetEnd(int channel, int x, int y)
{
    return IsOpen() && AVPLAY_SetOffsetEnd(m_handle, channel, x, y) == 0;
}

int CAVPlayer::PlayOneFrame(int keyStep, int queued)
{
    if (!IsOpen()) return 0;
    // Paused already, the channels stand still after the last step: a pause
    // again would let them show the picture due next, and the step the one
    // after it.
    if (!m_paused) Pause(1);
    return AVPLAY_PlayOneFrame(m_handle, keyStep, queued);
}

int CAVPlayer::SetFrameMode(int mode)
{
    // On an open handle the mode is stored before the core answers, so GetFrameMode reports what
    // was asked even if the core refuses it.
    if (!IsOpen()) return 1;
    m_frameMode = mode;
    return AVPLAY_SetFrameMode(m_handle, mode);
}

int CAVPlayer::SetDxva2Mode(int on)
{
    return IsOpen() ? AVPLAY_SetDxva2Mode(m_handle, on) : 1;
}
