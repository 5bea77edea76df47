#pragma once

// One channel of a playback group: one recording (or one sub-stream of it)
// read through its format plug-in. The play thread ("chNN play") reads
// frames into a video queue (video and information frames) and an audio
// queue, decodes a few pictures ahead (the decoder holds them, so that the
// delay of frame threads or a slow key frame never makes a picture late),
// shows each picture when its pts is due on the group clock (a channel
// behind the clock shows its pictures late, and catches up at a key frame
// that is due already, without decoding the pictures before it), hands
// information frames to the group when they are due and leaves the sound to
// the sound output, which pulls the audio queue on the display library's
// thread. Between pictures the thread sleeps until the group clock reaches
// the next one's due time, or a control call wakes it. Seeks, first
// pictures, frame steps and information-frame reads run on the caller's
// thread; each shows exactly the picture asked for, draining the decoder
// where a picture must come out at once.
//
// Threads and locks. The player lock serialises the play thread's steps
// with Seek, ShowFirstFrame, StepFrame, PauseSound, the information and GPS
// reads and IsEnd; the play thread never sleeps holding it. While holding it
// the player may take the group's callback lock (information frames), never
// the group lock. The frame queues have locks of their own and are the only
// link between the play thread and the sound pull. Open, Start, Stop, Close
// and the setters run on the group's controlling thread.

#include "ADEC.h"
#include "AVFileContract.h"
#include "Draw.h"
#include "FrameQueue.h"
#include "MutexLock.h"
#include "PlayCallBacks.h"
#include "ThreadBase.h"
#include "Wave.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CAVFile;
class CAVFileMgr;
class CMulPlay;
class CVDEC;

class CPlayer
{
public:
    static constexpr int kInitialBufferBytes = 409600;
    static constexpr int kMaxFrameBytes = 4194304; // larger frames are dropped

    // The group (may be null) and the channel's slot index.
    CPlayer(CMulPlay* owner, int channel);
    // Closes the channel.
    virtual ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Opens `file` through `manager` (the plug-in by name, or every plug-in
    // in turn when null) and makes the decoders. 0, or the open's code (1
    // failed, 2 locked). A player may be opened again.
    int Open(CAVFileMgr& manager, const char* plugin, const char* file, int subChannel, HWND wnd,
             const char* passwords, int passwordCount, int checkPassword);
    // 0 started, or already running (nothing changes); 1 with no recording.
    // The channel rewinds to its first frame.
    int Start();
    // 1 when no thread runs; else stops it, frees the drawing and switches
    // the sound off; 0.
    int Stop();
    // Stops, then closes the recording and deletes the decoders; 0.
    int Close();

    // Shows the key frame for pts; playback goes on from there. 0.
    int Seek(int64_t pts);
    // full: rewinds and shows the first picture (outside play, decoded
    // without frame threads until the next Start); else shows the next key
    // frame. The decoder's result for the last picture tried.
    int ShowFirstFrame(int full);
    // 0 when a picture was shown, 1 when none could be.
    int StepFrame(int keyStep, int keyFrames);
    // Reads on from the current position to the end, handing each
    // information frame to the group; 0.
    int ReadInfoFrames();
    // Up to maxFrames reads from the current position for the first valid
    // GPS block: 0 and its 44 bytes copied to gps, or 1.
    int ReadFirstGPSInfo(int maxFrames, void* gps);
    // Non-zero once the channel read to its end and plays nothing more: its
    // pictures shown, and in forward play of every frame the clock past the
    // sound it read (within the group). A channel that never showed a
    // picture counts no sooner than 3 s after its start, one without a file
    // at once.
    int IsEnd();
    // Whether a file was opened (a group keeps a channel whose file did not
    // open, without one).
    bool IsOpen() const;
    int64_t GetLastShownPts() const { return m_lastShownPts.load(); }
    // Empties both queues and drops the pictures decoded ahead.
    void FlushQueues();
    // The frame threads the video decoder decodes on (the group sets them
    // before Open from the number of its channels; 1 at construction). Set
    // on an open channel, the decoder starts afresh at the next key frame.
    void SetDecodeThreads(int threads);
    // Wakes the play thread to look at the group again (a control call
    // changed the clock, pause, rate or direction). Any thread.
    void Wake();
    // Called by the group's clock thread after each clock step: wakes the
    // play thread when the clock reached the time it waits for.
    void OnClock(int64_t clock, int direction);

    // Sound selection: 1 when already in that state, else 0.
    int SoundOn();
    int SoundOff();
    // Sound plays only at normal speed; back to it, the queued sound is
    // skipped to the clock first.
    void FollowRate();
    void PauseSound(int pause);

    int GetVideoSize(int* width, int* height);
    int GetFileInfo(_tagRecFileInfo* out) const;
    // 0 when the video decoder wrote the picture, 1 when it could not.
    int CaptureBMP(const char* path);
    int CaptureJPEG(const char* path);
    int SetDxva2Mode(int on);
    // A null callback removes it.
    int SetDecCallBack(void* user, DecCallBack cb);
    // The video decoder learned or changed the picture size.
    void PostInitDraw();
    int SetSplitScreenSound(int part);
    // The recording of an open channel (null otherwise); the player owns it.
    CAVFile* GetFile() const { return m_file.get(); }
    // The channel's display and sound output, for the view and volume calls.
    CDraw& GetDraw() { return m_draw; }
    CWave& GetWave() { return m_wave; }

    // The group drops its players from their owner before closing them.
    void ClearOwner() { m_owner = nullptr; }

    // Process-wide: whether the watermark verdict is shown (text line 5).
    static void SetWaterMarkVerdictShown(int shown);

    // Exposed for tests: the queues and the frame buffer.
    CFrameQueue& VideoQueue() { return m_videoQueue; }
    CFrameQueue& AudioQueue() { return m_audioQueue; }
    int GetBufferSize();
    // Queues one frame record as a read delivered it: pictures and
    // information frames into the video queue (growing the frame buffer),
    // audio into the audio queue, cut into voice frames or pieces the sound
    // output holds, or dropped when too big. 1 when something was queued.
    int InputFrame(const _tagFrameInfo& frame);
    // Makes the frame buffer (and the video queue) hold frames of `size`
    // bytes, in three steps up to 4 MiB; 0 for a larger frame.
    int EnsureFrameBuffer(uint32_t size);

private:
    static DWORD __stdcall PlayThreadProc(void* self);
    DWORD Run();
    // One step of the play thread; false when there was nothing to do.
    bool Step();
    // Waits until woken, the clock reaches m_wakeAt, or `ms` pass.
    void WaitForWork(DWORD ms);
    // Forward play behind the clock: when a key frame is due already, the
    // queued pictures before it (read on up to the clock) are dropped
    // undecoded and the decoder starts afresh at it. True when it skipped.
    bool CatchUp();
    // The information frame popped into m_buffer, kept for its time.
    void SetInfoAside(const _tagQueueFrame& head);
    // The next packet of the video queue to the decoder, information frames
    // before it set aside for their time; false when no picture is queued.
    bool DecodeNext();
    // Decodes queued packets (reading on when `readOn`) until a picture is
    // held; where nothing more can be read the decoder is drained. True when
    // one is held.
    bool DecodeUntilHeld(bool readOn);
    // Lets out what the decoder still holds back (once after the last packet).
    void Drain();
    // Shows the oldest held picture after the information frames up to its
    // time; `show` 0 copies it without drawing, CVDEC::kShowNow draws it
    // outside the pacing of play.
    void ShowHeldPicture(int show);
    void HandInfoFrames(bool byClock, int64_t upTo);
    // Whether a picture or information frame of pts is due on the group clock.
    bool CheckTiming(int64_t pts) const;
    // The clock value at which pts becomes due.
    int64_t DueClock(int64_t pts) const;
    void Redraw();
    void CreateDecoders(int videoCodec);
    void CreateAudioDecoder(const uint8_t* frame, int length);
    // The request code of this channel's reads.
    uint32_t PlayRequest() const;
    int ReadOne(_tagFrameInfo* frame, _tagFrameInfo* second, uint32_t request);
    int FillQueues(int count, int keyFirst, int keyOnly);
    int ReadUntil(int keyOnly, int videoOnly);
    void QueueTaken(const _tagFrameInfo& frame, const _tagFrameInfo& second);
    // Queues the key frame before the picture shown (the plug-in's step
    // back, else its seek); 1 when one was queued.
    int StepBackKey();
    int StepBackByIndex(int64_t shown);
    int PushAudio(const char* data, int length, int64_t pts, bool trace);
    bool HasQueued(const int* types, int count);
    // Shows the next picture in order, decoding (and reading on when
    // `readOn`) as far as it takes; 1 when one was shown.
    int ShowFrame(bool readOn);
    // Decodes the queued key frame and shows its picture at once.
    void ShowKeyFrame();
    // The decoder forgets what it holds and starts at the next key frame.
    void ResetDecoder();
    void ShowWaterMarkVerdict(int length);
    void SkipSoundToClock();
    // Notes the time of a sound frame read, for its end.
    void NoteSoundRead(int64_t pts);
    // Where the sound read so far ends: the last frame's time plus the gap
    // from the one before it (frames of a stream last alike).
    int64_t SoundReadEnd() const;
    // Forward play of every frame, with sound read that the clock has not
    // passed within the group.
    bool SoundAhead();
    // With no picture queued or decoded, whether the sound read lies far
    // enough ahead of the clock that reading waits: a channel without
    // pictures would else read its file whole into the audio queue, which
    // drops the oldest sound when full.
    bool SoundReadFarAhead();
    DWORD Now() const;
    static void OnPicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                          int height, int64_t pts, int reserved, void* user);

    CMulPlay* m_owner;   // set at construction; cleared by the group before Close
    const int m_channel; // set once

    CThreadBase m_thread;
    CMutexLock m_lock; // the player lock

    // Made at construction; internally locked.
    CFrameQueue m_videoQueue;
    CFrameQueue m_audioQueue;
    CDraw m_draw;
    CWave m_wave;

    // Set by Open and Close (no thread runs then); used under m_lock.
    std::unique_ptr<CAVFile> m_file;
    std::unique_ptr<CVDEC> m_video;
    // Set by Open, or on the sound thread when the first frame finds none.
    std::unique_ptr<CADEC> m_audio;
    _tagRecFileInfo m_fileInfo{};
    int m_videoCodec = 0;
    int m_audioCodec = 0;
    int m_codecParam = 0;
    int m_mp4Name = 0;
    int64_t m_beginPts = 0;
    int m_splitScreenSound = 0;

    // Guarded by m_lock.
    std::unique_ptr<char[]> m_buffer;
    int m_bufferSize = kInitialBufferBytes;
    int m_shown = 0;   // a picture was shown since Start
    int m_endFlag = 0; // the last read found no further frame
    struct InfoFrame
    {
        int64_t pts;
        std::vector<char> data;
    };
    std::deque<InfoFrame> m_infoAhead; // taken from the video queue, not yet handed on
    int m_decodeThreads = 1;
    int m_aheadPictures = 3; // pictures decoded ahead in play
    bool m_undrained = false;  // packets went to the decoder since it was last drained or reset
    _tagQueueFrame m_lastPacket{}; // the packet last given to the decoder (its bytes in m_buffer)
    int64_t m_sentKeyPts = INT64_MIN; // the key frame last given to the decoder since it was reset
    int64_t m_queuedPts = INT64_MIN;  // the picture last put in the video queue since it was flushed
    int64_t m_soundReadPts = INT64_MIN; // the latest sound frame read since the queues were flushed
    int64_t m_soundFrameUs = 0;         // the gap to the sound frame read before it

    // The play thread's sleep: m_wakeLock guards m_wakeUp; m_wakeAt and
    // m_stopping are read in the wait's test.
    std::mutex m_wakeLock;
    std::condition_variable m_wakeSignal;
    bool m_wakeUp = false;
    std::atomic<bool> m_stopping = false;
    static constexpr int64_t kNoWake = INT64_MIN;
    std::atomic<int64_t> m_wakeAt = kNoWake; // the clock value the thread waits for

    std::atomic<DWORD> m_lastShowTick = 0;
    std::atomic<int64_t> m_lastShownPts = 0;
    std::atomic<int> m_soundOn = 0;

    std::mutex m_decLock; // taken alone, never around a call out
    // Guarded by m_decLock.
    DecCallBack m_decCallBack = nullptr;
    void* m_decUser = nullptr;
};
