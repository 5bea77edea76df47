#pragma once

// One channel of one recording read for a conversion or a GPS-data
// separation, outside any playback clock: positioned, read step by step,
// video decoded (pictures kept, optionally scaled to another size) or
// frames kept as they are, sound and information frames handed to hooks.
// Used by one thread at a time; the hooks run on it.

#include "AVFileContract.h"
#include "VDEC.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CAVFile;
class CAVFileMgr;
struct SwsContext;

// (type, data, length, pts, user): sound (2) and information (3) frames.
using SrcFrameHook = void(__stdcall*)(int type, const uint8_t* data, int length, int64_t pts, void* user);

// The separation's text form of one information frame.
inline constexpr int kInfoTextBlockBytes = 432;
inline constexpr int kInfoTextSentenceBytes = 256;
inline constexpr int kInfoTextSensorEntries = 10;

// Fills the 432-byte block for the information-frame payload of `length`
// bytes at `pts` (µs since 1970, UTC): the "$GPRMC" sentence when the frame
// has a GPS block with a fix and possible coordinates, the G-sensor entries
// whose blocks lie within the frame and have a unit above 0, "text end".
void MakeInfoTextBlock(const uint8_t* data, int length, int64_t pts, uint8_t* block);

class CSrcFile : private CPictureSink
{
public:
    // Frames kept for copying are at most this long; longer ones are skipped.
    static constexpr int kFrameBufferBytes = 1024 * 1024;

    explicit CSrcFile(CAVFileMgr* manager);
    virtual ~CSrcFile();
    CSrcFile(const CSrcFile&) = delete;
    CSrcFile& operator=(const CSrcFile&) = delete;

    // Opens the recording and learns its first picture's size; positioned
    // at its begin. 0, or the plug-in's answer (1 failure, 2 locked). A
    // decoding source decodes on `decodeThreads` frame threads: its decoder
    // holds the pictures back, and each step shows one, so the current pts
    // is that of the picture shown.
    int Open(const char* plugin, const char* file, int channel, int decode, const char* passwords,
             int passwordCount, int decodeThreads = 1);
    void Close();

    // Reads up to and including the next step frame (video, or sound when
    // no frame hook takes it). With videoOnly, sound and information frames
    // that no hook takes are passed over. 1 when a frame was handled.
    int ReadStep(int videoOnly);
    // One video-only step unless this source is more than 200 ms ahead of
    // the reference pts (0: one full step). Answers the end flag.
    int ReadUntil(int64_t referencePts);
    void SeekStart(int ms);
    void AlignTo(int64_t pts);
    void SetEnd(int ms);

    // A null hook removes it. The frame hook counts only for a decoding
    // source or `always`.
    void SetFrameHook(SrcFrameHook hook, void* user, bool always);
    void SetInfoHook(SrcFrameHook hook, void* user);

    // Pictures are scaled to width x height (even) from now on.
    void AttachScaler(int width, int height);
    // Copies the last picture into a cell of width x height (Y line size
    // yStride, U and V line size uvStride); what the picture does not cover
    // stays black.
    void CopyTo(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride, int width, int height) const;
    // The frame kept by the last step; false when it kept none.
    bool GetLastFrame(const uint8_t** data, int* length, int* type, int64_t* pts) const;

    int GetWidth() const { return m_probeWidth; }
    int GetHeight() const { return m_probeHeight; }
    const _tagRecFileInfo& GetFileInfo() const { return m_info; }
    int GetVideoCodec() const { return m_videoCodec; }
    // Whether the player decodes the recording's pictures. A source without
    // pictures steps on its sound.
    bool HasPictures() const { return DeliversPictures(m_videoCodec); }
    // Whether the recording's pictures are of a codec the player does not
    // decode (left out of what the source gives).
    bool PicturesNotDecoded() const { return m_videoCodec == VIDEO_CODEC_NOT_DECODED; }
    // The AudioCodecId of the recording's sound (AUDIO_CODEC_NONE: none).
    int GetAudioCodec() const;
    int GetFrameRate() const { return m_frameRate; }
    int64_t GetBeginPts() const { return m_info.beginPts; }
    int64_t GetEndPts() const { return m_info.endPts; }
    int GetDurationMs() const { return m_info.durationMs; }
    int64_t GetCurrentPts() const { return m_currentPts; }
    // The pts of the picture the reading starts at after the last seek (the
    // key frame at or before its target; where that lies before the
    // recording's begin, as a key frame an edit list does not show, the
    // first picture from the begin on); none without pictures.
    std::optional<int64_t> GetSeekPicturePts() const { return m_seekPicturePts; }
    // A decoding source: whether a picture was shown since the last call
    // (at the current pts); clears it.
    bool TakeNewPicture() { return std::exchange(m_newPicture, false); }
    bool IsEnd() const { return m_end != 0; }
    int GetWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam) const;

private:
    static void OnPicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                          int height, int64_t pts, int reserved, void* user);
    void GetOutputSize(int* width, int* height) override;
    void Scale(const VideoPicture& picture, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height) override;
    void ReadFirstPicture();
    // Handles one delivered record; `stepFrame` is set for a step frame. 1
    // when it was handled.
    int HandleFrame(const _tagFrameInfo& frame, bool videoOnly, bool* stepFrame);
    // A decoding source: shows the oldest picture its decoder holds and
    // takes its pts as the current one; false when none is held.
    bool ShowHeldPicture();
    // A decoding source: after a look at the first picture the reading
    // starts again, so what the decoder holds is forgotten.
    void ForgetDecoded();
    // Hands a frame to a hook; a decoding source holds it back until the
    // pictures before it were shown, as its decoder gives them late.
    void CallHook(SrcFrameHook hook, void* user, int type, const uint8_t* data, int length, int64_t pts);
    // Hands on the frames held back that lie before pts (all: INT64_MAX).
    void ReleaseHooks(int64_t pts);
    // The reading ended (the recording's or the range's end).
    void End();
    int Keep(const _tagFrameInfo& frame);

    CAVFileMgr* const m_manager;
    std::unique_ptr<CAVFile> m_file;
    std::unique_ptr<CVDEC> m_decoder;
    _tagRecFileInfo m_info{};
    int m_videoCodec = 0;
    int m_frameRate = 25;
    int m_decode = 0;
    int m_end = 0;
    int64_t m_currentPts = 0;
    std::optional<int64_t> m_seekPicturePts;
    bool m_newPicture = false;
    int64_t m_endLimit = 0; // 0: none
    int m_key = 0;
    int m_probeWidth = 0;
    int m_probeHeight = 0;

    std::vector<uint8_t> m_frameBuffer; // copying sources only
    int m_frameLength = 0;              // 0: nothing kept
    int m_frameType = 0;
    int64_t m_framePts = 0;

    SrcFrameHook m_frameHook = nullptr;
    void* m_frameUser = nullptr;
    SrcFrameHook m_infoHook = nullptr;
    void* m_infoUser = nullptr;
    std::vector<uint8_t> m_infoBlock;
    struct HeldFrame
    {
        SrcFrameHook hook;
        void* user;
        int type;
        std::vector<uint8_t> data;
        int64_t pts;
    };
    std::deque<HeldFrame> m_heldFrames; // a decoding source's, in reading order

    // The last picture (I420, m_pictureWidth x m_pictureHeight); filled on
    // this source's thread by the decoder's hook.
    std::vector<uint8_t> m_picture;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_scaleWidth = 0; // 0: no scaler
    int m_scaleHeight = 0;
    SwsContext* m_scaler = nullptr;
};
