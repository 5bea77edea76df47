#pragma once

// The MP4 output of a conversion over the MP4 writer library: video frames
// as they come (from the first key frame on), AAC sound passed on as it is
// (its first frame, which only primes the decoder, right before the
// second), other sound decoded and encoded as AAC at its own rate, and
// information texts on the GPS text track. Every track runs on one clock that starts
// where the conversion's output starts (never before the recording's
// begin), so that sound and texts keep their place against the picture,
// whichever starts first: a track that starts later begins later in the
// file, and what comes before the start (pictures a trimmed clip hides, the
// sound decoder's priming), like the pictures after the last one an MP4
// shows that earlier ones refer to, is kept for decoding but not shown, as
// the source did not show it. Encoded sound starts at its source's time: the encoder's priming lies
// before it. Where the sound starts late or pauses, the sound track carries
// silence, so that it plays in time in any player. The tracks the source may
// give are announced to the writer before its header, so that one starting
// late still reaches the file. Every call takes the lock; the conversion's
// worker writes while the application's thread may close.

#include "AVFileContract.h"
#include "AudioDecoder.h"
#include "AudioEncoder.h"
#include "MutexLock.h"
#include "RegularFile.h"
#include "WinTypes.h"

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AF_MP4Writer;

class CRecWriterMp4
{
public:
    CRecWriterMp4() = default;
    // Discards an output that was not closed.
    virtual ~CRecWriterMp4();
    CRecWriterMp4(const CRecWriterMp4&) = delete;
    CRecWriterMp4& operator=(const CRecWriterMp4&) = delete;

    // Reserves `path` (UTF-8) for the output and makes the writer, which
    // writes a temporary file beside it until Close renames that over the
    // reserved name: nothing but a whole file ever stands under the name.
    // The name is created exclusively: a link, or any file there other than
    // a name this process reserved (CreateOutputFile), is refused and left
    // as it is. 0, or 1 when a file or the writer cannot be made or the path
    // is empty or longer than a path may be (PATH_MAX with its end).
    int Open(const char* path);
    // Creates the file: H.265 when the recording's codec is 3 or 4 and the
    // frames are copied, no video when it delivers no pictures
    // (VIDEO_CODEC_NOT_DECODED, VIDEO_CODEC_NONE: a file of its sound
    // alone), else H.264; `width` x `height` the pictures' size (0 x 0:
    // from the stream). The recording's begin pts is
    // the earliest start the file may have. Announces the GPS text track. 0,
    // or 1 when the file cannot be created.
    int SetVideoFormat(const _tagRecFileInfo& info, int reencoded, int width, int height);
    // Where the file starts (pts, µs): it begins there, not before the
    // recording's begin; after SetVideoFormat, before the first Write.
    // Without it the file starts at the first sound or key frame.
    void SetStart(int64_t pts);
    // The last picture shown (pts, µs), after SetStart: pictures shown after
    // it are kept to decode those before it, not shown, as the source's
    // edits did not show them.
    void SetEnd(int64_t pts);
    // The sound the source delivers (AudioCodecId, codec parameter), after
    // SetVideoFormat; announced to the writer unless the source has none.
    void SetAudioFormat(const WAVEFORMATEX& format, int frameBytes, int audioCodec, int codecParam);
    // One frame of type 0 or 1 (video, in decode order at the time it is
    // shown), 2 (sound) or 3 (GPS text) at pts (µs); no picture before the
    // first key frame nor shown before it, no text before the file's clock
    // starts, nothing without a file, and nothing at a time the clock does
    // not reach (logged as damage). A key frame more than a second behind
    // the latest picture written (data read out of its place, which the
    // file cannot show at its time) is left out with the pictures that
    // follow it up to the next key frame, as play's steps pass over
    // pictures behind its clock; counted (PicturesLeftOut). 1 when the
    // writer took the frame (for sound: when it took it into the track), 0
    // when it was dropped or refused.
    int Write(const uint8_t* data, int length, int type, int64_t pts);
    // The pictures left out as read out of their place.
    int PicturesLeftOut();
    // True when the file holds pictures (or is one of sound alone) and
    // every kind of frame offered from the file's start on (picture, sound,
    // text) reached the file, some of it at least: false when a track of the
    // source is missing from the file, or when there was nothing to write.
    bool TracksComplete();
    // Whether a write did not reach the file (a full disk): the file is
    // lost, and Close fails.
    bool WriteFailed();
    // Writes out what the sound encoder holds, finishes and closes the
    // file and puts it under its name. 0, or 1 when no file was written or
    // finishing failed: the files made by Open are then removed.
    int Close();
    // Ends an output that is not whole (its conversion was stopped before
    // its end): the files made by Open are removed at once, and the log says
    // so. Nothing when the output was closed already.
    void Discard();

private:
    // The file's start on the writer's clock: what comes up to this long
    // before it still has a time of its own.
    static constexpr int kStartMs = 60 * 1000;

    enum Track
    {
        kVideo,
        kSound,
        kText
    };

    void StartClock(int64_t pts);
    // `timeMs`: pts on the file's clock.
    void WriteAudio(const uint8_t* data, int length, int64_t pts, int timeMs);
    void PassAac(const uint8_t* data, int length, int timeMs);
    // The first AAC frame, held until the second, at `timeMs`.
    void PassHeldAac(int64_t timeMs);
    void PassAacFrame(const uint8_t* data, int length, int64_t timeMs);
    int64_t AacFrameMs() const;
    void EncodeSound(const uint8_t* pcm, int bytes, int64_t pts);
    void WriteEncoded();
    // `count` frames of AAC silence from `timeMs` on, a frame apart.
    void WriteAacSilence(int64_t timeMs, int64_t count, int64_t frameMs);
    // *ms: milliseconds on the file's clock (the start at kStartMs). False
    // for a time the clock does not reach: more than kStartMs before the
    // start (damage, or long before what the file holds) or beyond it.
    bool TimeMs(int64_t pts, int* ms) const;
    void Count(Track track, int written);
    // The writer's answer to a write, noting a file that failed.
    int Checked(int result);

    // Frees the writer and the buffers.
    void EndWriter();
    // Removes the files Open made.
    void RemoveFiles();

    CMutexLock m_lock;
    // Guarded by m_lock.
    AF_MP4Writer* m_writer = nullptr;
    CFileDescriptor m_reserved;  // the output's name, reserved by Open (empty)
    std::string m_outputPath;    // where Open reserved it
    FileIdentity m_identity;     // of m_reserved
    CReplacementFile m_written;  // what the writer writes, renamed over the name when whole
    std::string m_path;          // through which the writer reaches m_written
    bool m_writeFailed = false;
    int m_fileOpen = 0;
    int m_waitForKey = 1;
    bool m_videoExpected = true;
    int64_t m_begin = INT64_MIN;        // the recording's begin: the earliest start
    std::optional<int64_t> m_start;     // the file's start, once the clock runs
    std::optional<int64_t> m_firstKey;  // the first key frame's pts
    int64_t m_lastVideoPts = 0;         // the latest picture written
    bool m_behind = false;              // the pictures since the last key frame are left out
    int m_leftOut = 0;                  // pictures left out as read out of their place
    WAVEFORMATEX m_format{};
    int m_audioCodec = AUDIO_CODEC_NONE;
    int m_codecParam = 0;
    int m_aacRate = 0;
    int m_aacChannels = 0;
    CAudioDecoder m_decoder;
    CAudioEncoder m_encoder; // sound encoded again, or AAC silence when passed on
    // Frames offered (from the first key frame on) and taken, per track.
    std::array<int, 3> m_offered{};
    std::array<int, 3> m_taken{};
    // Encoded sound: where the next sample fed to the encoder is heard, and
    // where the next encoded frame begins, which the encoder's priming
    // precedes (samples per channel from the file's start).
    int64_t m_fedSamples = 0;
    int64_t m_encodedSamples = 0;
    // Sound passed on: where its next frame would begin (ms on the clock);
    // its first frame until the second comes.
    int64_t m_aacNextMs = 0;
    struct HeldAac
    {
        std::vector<uint8_t> bytes;
        int64_t timeMs = 0;
    };
    std::optional<HeldAac> m_aacFirst;
    bool m_aacFirstPassed = false;
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_encoded;
};
