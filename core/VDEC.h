#pragma once

// Video decoders: a channel's (or a conversion source's) video packets in,
// one H.264, H.265 or MPEG-4 Visual access unit with start codes per packet;
// planar YUV 4:2:0 pictures out. Each picture is drawn through the channel's
// display (at most one every 16 ms) and can be saved as a BMP or JPEG file.
// The last picture is held by reference when its decoder keeps it valid, and
// copied only when a redraw, a capture, the decoded-picture hook or a sink
// needs the copy; other pictures are copied at once.
//
// Threads: Decode, InitDecoder, CloseDecoder, RedrawPicture and the setters
// run on the channel's (or source's) thread; captures, GetWidth/GetHeight,
// SetDxva2Mode and hook changes may come from any thread. The draw lock
// guards the display, the picture lock the copy, the hook and the sink; only
// RedrawPicture and the drawing of a copied picture hold both, picture lock
// first.

#include "MutexLock.h"
#include "WinTypes.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CDraw;

// A decoded picture as a decoder hands it over: planes of exactly width x
// height luma samples and half that each way (rounded up) of chroma. Nothing
// beyond may be read. Without `keep` the planes are valid during the hand-over
// only; with it they stay valid, unchanged, for as long as `keep` is held.
struct VideoPicture
{
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int yStride = 0;
    int uvStride = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<const void> keep;
};

// A conversion source that wants every picture at another size: it scales
// each picture into the decoder's copy in place of the plain copy.
class CPictureSink
{
public:
    // The size the pictures are scaled to (even, 2..8192 each).
    virtual void GetOutputSize(int* width, int* height) = 0;
    // Scales `picture`, which carries its own size, into planes of
    // width x height (line sizes width and width / 2). Runs on the decoding
    // thread under the decoder's picture lock.
    virtual void Scale(const VideoPicture& picture, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, int width,
                       int height) = 0;

protected:
    ~CPictureSink() = default;
};

// After each decoded picture: the copy's planes (valid during the call only),
// its line sizes (width and width / 2), its size, the picture's pts and 0,
// then the user value. Runs on the decoding thread under the picture lock.
using VideoPictureHook = void (*)(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v,
                                  int uvStride, int width, int height, std::int64_t pts, int reserved, void* user);

class CVDEC
{
public:
    // The largest side a picture is copied or captured at.
    static constexpr int kMaxPictureSide = 8192;
    // Drawing in play is paced to one picture per this many milliseconds.
    static constexpr DWORD kDrawInterval = 16;
    // The `show` of a picture the caller asked for (a step, a seek, a first
    // picture): drawn at once, never passed over by the pacing, as no newer
    // picture follows to take its place.
    static constexpr int kShowNow = 2;

    virtual ~CVDEC();
    CVDEC(const CVDEC&) = delete;
    CVDEC& operator=(const CVDEC&) = delete;

    // Save the last picture: a 24-bit bottom-up BMP, or a baseline JPEG at
    // the encoder's default quality, then the watermark burnt in while it is
    // on. The file is new: never written through a link or over another
    // file (a name this process reserved for the capture is taken). 1
    // written; 0 without a picture or when the file cannot be written.
    virtual int CaptureBMP(const char* path);
    virtual int CaptureJPEG(const char* path);
    // Prepares the codec: 1 ready, 0 not (every Decode then answers 0).
    virtual int InitDecoder(int reserved) = 0;
    // Decodes one packet (frameType 0 key frame, 1 other; packets are dropped
    // until the first key frame) and shows it when `show` is non-zero or it is
    // a key frame. 1 when a picture came out, 0 when none did: dropped,
    // damaged, or not a picture yet.
    virtual int Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show) = 0;
    // Releases the codec; 1.
    virtual int CloseDecoder() { return 1; }
    // The pictures still inside the codec come out (shown or held as any
    // other); the codec then starts afresh at the next key frame. The number
    // of pictures that came out.
    virtual int Drain() { return 0; }
    // Forgets everything decoded and not yet shown (held pictures too); the
    // codec starts afresh at the next key frame.
    virtual void Reset();
    // Before InitDecoder (or between streams: the codec is made again and
    // waits for a key frame): 0 decodes on two slice threads, so that each
    // packet gives its picture at once; n >= 1 on n frame threads, which
    // give each picture up to n - 1 packets late, for callers that hold
    // their pictures and drain the codec where they need one at once.
    virtual void SetDecodeThreads(int threads) { m_decodeThreads = threads; }
    // Presents the last hardware picture again; software pictures use
    // RedrawPicture.
    virtual void Redraw() {}

    // Set before InitDecoder. The display may be null (a conversion source
    // draws nothing); the owner is called on the decoding thread before the
    // display is prepared for a new picture size.
    void SetDraw(CDraw* draw);
    void SetOwner(std::function<void()> postInitDraw);
    // A null hook removes it.
    void SetDecCallBack(void* user, VideoPictureHook hook);
    // Hardware decoding is wished (non-zero) or not; the wish changes only
    // while hardware decoding is not active.
    void SetDxva2Mode(int mode);
    int GetDxva2Mode() const { return m_dxva2Wish.load(); }
    // Non-zero while pictures are decoded in hardware (they are handed on
    // like software pictures).
    int IsDxva2Active() const { return m_dxva2Active.load(); }
    // Sink mode on (non-zero) with the sink, or off. The copy is remade for
    // the sink's size at once when a picture was shown already.
    void SetPictureSink(int on, CPictureSink* sink);
    // Draws the copy again (the channel's repaint when no picture came for a
    // while); nothing without an open display or a copy.
    void RedrawPicture();
    // Frees the display (the channel stops); the next picture opens it again
    // at its size, so no picture is lost to a freed display.
    void CloseDisplay();

    // Held pictures: decoded pictures are kept back in display order (with
    // their own pts and key flag) instead of being shown at once, until the
    // caller shows or drops them. Decoding thread only.
    void HoldPictures(bool on) { m_holding = on; }
    int HeldCount() const { return static_cast<int>(m_ahead.size()); }
    // The pts of the held picture at `index` (0 the oldest) and whether it
    // is a key frame; false when fewer are held.
    bool HeldPts(int index, std::int64_t* pts, bool* key = nullptr) const;
    // Shows the oldest held picture as a decoded picture is shown (drawn when
    // `show` is non-zero or it is a key frame, within the pacing unless
    // `show` is kShowNow; copied, handed to the hook); false when none is
    // held.
    bool ShowHeld(int show);
    void DropHeld() { m_ahead.clear(); }
    void DropOldestHeld()
    {
        if (!m_ahead.empty()) m_ahead.pop_front();
    }
    // Pictures earlier than pts are dropped as they come out (those of
    // packets sent before a step to a later key frame); until Reset.
    void DiscardBefore(std::int64_t pts);
    // Pictures earlier than pts are decoded (those after them may need
    // them) but never shown nor held: they lie before the recording's begin,
    // as an MP4 edit list hides them. Kept across Reset.
    void HideBefore(std::int64_t pts) { m_hideBefore = pts; }
    // Likewise pictures later than pts: they lie after the recording's last
    // picture, as an MP4 edit list's end hides them. Kept across Reset.
    void HideAfter(std::int64_t pts) { m_hideAfter = pts; }

    // The size of the last picture, each side rounded up to a multiple of 4;
    // 0 x 0 before the first picture. Any thread.
    int GetWidth() const { return m_width.load(); }
    int GetHeight() const { return m_height.load(); }

protected:
    CVDEC();

    // The wait-for-key rule: false (drop the packet) until the first key
    // frame comes.
    bool TakePacket(int frameType);
    // Drops packets again until the next key frame (a decoder made anew).
    void WaitForKeyFrame() { m_waitForKey = 1; }
    // Shows, copies and hands one decoded picture to the hook, or holds it.
    void DeliverPicture(bool key, const VideoPicture& picture, std::int64_t pts, int show);

    int m_decodeThreads = 0; // decoding thread only

    std::atomic<int> m_dxva2Wish{0};   // any thread
    std::atomic<int> m_dxva2Active{0}; // written by the decoding thread

private:
    struct AheadPicture
    {
        VideoPicture picture; // kept valid by its `keep`
        bool key = false;
        std::int64_t pts = 0;
    };

    void ShowPicture(bool key, const VideoPicture& picture, std::int64_t pts, int show);
    void PrepareDisplay(int width, int height);
    void OpenDisplay(int width, int height);
    void AllocPicture(int width, int height);
    void CopyPicture(const VideoPicture& picture);
    // Holds the picture by reference, or copies it at once when it is not
    // kept valid or a hook or sink takes every copy (takes the picture lock).
    void HoldPicture(const VideoPicture& picture);
    // Makes the copy from the held picture and lets it go; nothing when the
    // copy is current (picture lock held).
    void TakeCopy();
    void DrawPicture(const VideoPicture& picture, std::int64_t pts);
    void CallHook(std::int64_t pts);
    // Draws the planes (at the picture size) when the display is open; a
    // failed draw closes it. Takes the draw lock.
    void DrawPlanes(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v, int uvStride,
                    int redraw, std::int64_t pts);
    // True when the copy holds the picture at the picture size (picture lock held).
    bool CopyHoldsPicture() const;
    // The copy as 24-bit pixels, blue first, rows top-down at `stride` bytes
    // (picture lock held); empty without a copy or memory.
    std::vector<std::uint8_t> CopyToBgr(int* stride) const;

    CMutexLock m_drawLock;
    CDraw* m_draw = nullptr; // guarded by m_drawLock
    int m_displayOpen = 0;   // guarded by m_drawLock

    // Decoding thread only.
    std::function<void()> m_postInitDraw;
    int m_waitForKey = 1;
    bool m_holding = false;
    std::deque<AheadPicture> m_ahead;
    std::int64_t m_discardBefore = INT64_MIN;
    std::int64_t m_hideBefore = INT64_MIN;
    std::int64_t m_hideAfter = INT64_MAX;
    DWORD m_lastDrawTick = 0;

    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};

    CMutexLock m_pictureLock;
    // Guarded by m_pictureLock: the last picture while the copy does not
    // hold it yet, the copy (one buffer, planes Y, U, V of copyWidth x
    // copyHeight), the hook and the sink.
    VideoPicture m_held;
    std::unique_ptr<std::uint8_t[]> m_copy;
    std::uint8_t* m_copyY = nullptr;
    std::uint8_t* m_copyU = nullptr;
    std::uint8_t* m_copyV = nullptr;
    int m_copyWidth = 0;
    int m_copyHeight = 0;
    VideoPictureHook m_hook = nullptr;
    void* m_hookUser = nullptr;
    int m_sinkOn = 0;
    CPictureSink* m_sink = nullptr;
};

// The frame threads each decoder gets when `channels` channels decode at
// once: the cores this process may run on, shared among the channels, 1 to
// kMaxDecodeThreads, so that a group never starts more threads than cores
// (beyond one per channel).
inline constexpr int kMaxDecodeThreads = 8;
int DecodeThreadsFor(int channels);

// The decoder for a VideoCodecId: 3 the H.265 decoder kit, 4 FFmpeg's H.265,
// 5 MPEG-4 Visual, any other H.264. Not yet initialised.
std::unique_ptr<CVDEC> CreateVideoDecoder(int videoCodec);
