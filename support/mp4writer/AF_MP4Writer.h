#pragma once

// The writer behind the MP4Writer* exports (MP4Writer.h has the contract):
// it splits the callers' streams, keeps the parameter sets, sets each
// track's time base and hands the samples to the file's tracks. Used by one
// thread at a time.

#include "AnnexB.h"
#include "DecodeTimes.h"
#include "Mp4Output.h"

#include <array>
#include <memory>
#include <optional>

class AF_MP4Writer
{
public:
    AF_MP4Writer() = default;
    // Finishes a file still open.
    virtual ~AF_MP4Writer();
    AF_MP4Writer(const AF_MP4Writer&) = delete;
    AF_MP4Writer& operator=(const AF_MP4Writer&) = delete;

    int CreateFile(const char* path, int codec, int width, int height, int fps);
    int SetStart(int timeMs);
    int SetEnd(int timeMs);
    int WriteVideo(ByteSpan data, bool key, int timeMs);
    int WriteAudio(ByteSpan data, int timeMs, int sampleRate, int channels, int bits);
    int WriteText(ByteSpan data, int timeMs);
    int SaveFile();

private:
    // What lives from MP4WriterCreateFile to MP4WriterSaveFile.
    struct OpenFile
    {
        OpenFile(bool videoExpected, int64_t frameMs) : output(videoExpected), pictures(frameMs) {}

        CMp4Output output;
        // The pictures come in decode order with the times they are shown.
        CDecodeTimes pictures;
        // Where the file starts (caller's milliseconds): set by SetStart, else
        // by the first sample.
        std::optional<int> origin;
        // The last picture shown (caller's milliseconds), set by SetEnd.
        std::optional<int> lastShown;
        // When the first key frame is shown (ms from the file's start).
        std::optional<int64_t> firstKeyMs;
        // Where the next sound frame follows on from the last (samples from
        // the file's start).
        std::optional<int64_t> nextAudioSample;
        int audioRate = 0; // once the audio track exists
        // The last VPS, SPS and PPS seen before the video track existed.
        std::array<std::vector<uint8_t>, 3> parameterSets;
    };

    bool VideoExpected() const { return m_codec == 0 || m_codec == 1; }
    VideoKind Kind() const { return m_codec == 1 ? VideoKind::H265 : VideoKind::H264; }
    bool MakeVideoTrack(ByteSpan sampleUnits);
    // The caller's time on the file's clock (ms from the file's start); the
    // first sample starts the file unless SetStart did.
    int64_t FileTime(int timeMs);
    // Sound frames follow each other without a gap: one within half a frame
    // of where the last one ends is placed there (samples from the file's
    // start).
    int64_t AudioSample(int timeMs, int sampleRate);
    // Hands the pictures whose decode times are settled to the file: those
    // shown after the last picture shown are hidden at the video's end.
    int WriteSettledPictures();

    int m_codec = 0; // 0 H.264, 1 H.265, other: no video
    int m_width = 1920;
    int m_height = 1080;
    int m_fps = 25;
    std::unique_ptr<OpenFile> m_file; // null while no file is open
};
