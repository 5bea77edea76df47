#pragma once

// The MP4 output of a conversion over the MP4 writer library: video frames
// as they come (from the first key frame on), AAC sound passed on as it is,
// other sound decoded and encoded as AAC at its own rate, and information
// texts on the GPS text track. Times are milliseconds from each track's
// first pts (1 for 0). Every call takes the lock; the conversion's worker
// writes while the application's thread may close.

#include "AVFileContract.h"
#include "AudioDecoder.h"
#include "AudioEncoder.h"
#include "MutexLock.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class AF_MP4Writer;

class CRecWriterMp4
{
public:
    CRecWriterMp4() = default;
    virtual ~CRecWriterMp4();
    CRecWriterMp4(const CRecWriterMp4&) = delete;
    CRecWriterMp4& operator=(const CRecWriterMp4&) = delete;

    // Makes the writer for `path` (UTF-8). 0, or 1 when the writer cannot
    // be made or the path is empty or does not fit MAX_PATH.
    int Open(const char* path);
    // Creates the file: H.265 when the recording's codec is 3 or 4 and the
    // frames are copied, else H.264; `width` x `height` the pictures' size
    // (0 x 0: from the stream). 0, or 1 when the file cannot be created.
    int SetVideoFormat(const _tagRecFileInfo& info, int reencoded, int width, int height);
    // The sound the source delivers (AudioCodecId, codec parameter).
    void SetAudioFormat(const WAVEFORMATEX& format, int frameBytes, int audioCodec, int codecParam);
    // One frame of type 0 or 1 (video), 2 (sound) or 3 (GPS text) at pts
    // (µs); nothing before the first key frame, nothing without a file. 1
    // when the frame went to the writer, 0 when it was dropped.
    int Write(const uint8_t* data, int length, int type, int64_t pts);
    // Writes out what the sound encoder holds, finishes and closes the
    // file. 0, or 1 when no file was written or finishing failed.
    int Close();

private:
    void WriteAudio(const uint8_t* data, int length, int64_t pts);
    void WriteEncoded();
    static int TimeMs(int64_t pts, int64_t base);

    CMutexLock m_lock;
    // Guarded by m_lock.
    AF_MP4Writer* m_writer = nullptr;
    std::string m_path;
    int m_fileOpen = 0;
    int m_waitForKey = 1;
    int64_t m_videoBase = -1; // -1: not yet
    int64_t m_lastVideoPts = 0;
    int64_t m_audioBase = -1;
    int64_t m_textBase = -1;
    WAVEFORMATEX m_format{};
    int m_audioCodec = AUDIO_CODEC_NONE;
    int m_codecParam = 0;
    int m_aacRate = 0;
    int m_aacChannels = 0;
    CAudioDecoder m_decoder;
    CAudioEncoder m_encoder;
    int64_t m_encodedSamples = 0; // per channel, of the frames written
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_encoded;
};
