#pragma once

// The main program's side of one playback handle of the core: an open
// recording group of up to 16 channels played on one clock. It remembers the
// format plug-in that recognised the recordings and the play state the
// panels show (playing, paused, sound, volume, rate step, frame mode), asks
// for a password while a recording is locked, and turns the core's answers
// into booleans: unless a method says otherwise it does nothing and answers
// false while nothing is open, and answers true when the core answered 0.
//
// Thread: the user-interface thread. The callbacks it registers are called
// on the core's threads (see core/AVPlay.h).

#include "AVPlay.h"

#include <array>

class CAVPlayer
{
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kMaxRateStep = 6;

    CAVPlayer();
    // Stops and closes what is open.
    virtual ~CAVPlayer();
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    // The plug-in's file name (48 bytes, as the core's folder or file check
    // gave it), handed to every later open.
    void SetPluginName(const char* name);
    const char* GetPluginName() const { return m_pluginName.data(); }

    // Closes what is open, then opens count (1..16) channels: files[i] read
    // as sub-channel subChannels[i] (null: 0) and drawn into windows[i]
    // (null: nowhere). While a recording is locked the user is asked for a
    // password. Answers the core's code: 0 opened, 1 failed, 2 locked and
    // not unlocked.
    int OpenFile(const char (*files)[MAX_PATH], const int* subChannels, const HWND* windows, int count,
                 int checkPassword);
    void CloseFile();
    bool IsOpen() const { return m_handle != nullptr; }

    bool Play();
    bool Pause(int pause);
    bool Stop();
    bool IsPlaying() const { return m_playing; }
    bool IsPause() const { return m_paused; }
    bool QuickSeekMode(int on);
    bool SetPlayTime(int ms);
    // Milliseconds from the group start; 0 while closed.
    int GetPlayTime();
    // The group's duration in milliseconds; 0 while closed.
    int GetFileDuration();
    // The record is cleared first; true when the core filled it.
    bool GetFileInfo(_tagRecFileInfo* info);
    bool GetTerminalInfo(_tagTerminalInfo* info);
    bool GetVideoSize(int channel, int* width, int* height);

    // The rate step (-6..6; the core plays 2^n times faster for positive n
    // and 1/(1-n) times for negative n) is kept also while closed, and
    // carries over to the next group.
    bool SetPlayRate(int step);
    int GetPlayRate() const { return m_rateStep; }
    // One step faster or slower; past the end the user is asked whether to
    // go back to normal speed (OK: step 0; Cancel: nothing changes, false).
    bool PlayFast();
    bool PlaySlow();

    // Sound of that channel only; the channel also becomes the main channel
    // of the core's play mode.
    bool PlaySound(int channel);
    bool StopSound();
    // Open, and no sound playing.
    bool IsSoundOff() const { return IsOpen() && !m_soundOn; }
    bool SetVolume(int volume);
    bool SetPlayMode(int mainChannel);

    // Type 0 BMP, 1 JPEG, 2 both (".jpg" and ".bmp" appended to the path;
    // the answer is the BMP's; a path too long for either is refused); any
    // other type captures nothing and answers true.
    bool Capture(int channel, const char* path, int type);
    bool CaptureW(int channel, const wchar_t* path, int type);

    bool PlayFirstFrame();
    // The core's code itself (0 done); 0 while closed.
    int AdjustedWnd();
    void SetMirrorMode(int channel, int mode);
    // The first valid GPS block (44 bytes) among the channel's first 500
    // frames.
    bool ReadFirstGPSInfo(int channel, void* gps);
    // channel -1: every channel. False for a null text.
    bool ShowOSDText(int channel, int line, const char* text, int x, int y, int position, COLORREF colour);
    bool ShowOSDTextW(int channel, int line, const wchar_t* text, int x, int y, int position, COLORREF colour);

    void SetBFrameCallBack(void* user, BFrameCallBack callback);
    void SetEndCallBack(void* user, EndCallBack callback);
    void SetDisplayCallBack(void* user, DisplayCallBack callback);
    bool SetMsgInitDraw(HWND wnd, UINT message);

    // Digital zoom and panning of a channel's picture (positions on a
    // 0..1000 scale of the window, factor in per cent).
    bool SetPlayRect(int channel, const RECT* rect);
    bool SetZoom(int channel, int x, int y, int factor);
    bool SetOffsetStart(int channel, int active, int x, int y);
    bool SetOffsetEnd(int channel, int x, int y);

    // Pauses (unless paused already), then shows one frame (keyStep and
    // queued as the core takes them); the core's code itself, 0 while
    // closed.
    int PlayOneFrame(int keyStep, int queued);
    // 0 forward, 1 backward, 2 forward without the start clamp. While
    // closed answers 1 and keeps the mode; else the core's code.
    int SetFrameMode(int mode);
    int GetFrameMode() const { return m_frameMode; }
    // The core's code; 1 while closed.
    int SetDxva2Mode(int on);

private:
    void ResetPlayState();
    bool StepRate(int delta);

    std::array<char, 48> m_pluginName{};
    CMulPlay* m_handle = nullptr;
    bool m_playing = false;
    bool m_paused = false;
    bool m_soundOn = false;
    int m_volume = 0;
    int m_rateStep = 0;
    int m_soundChannel = -1;
    int m_frameMode = 0;
};
