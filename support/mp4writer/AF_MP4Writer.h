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

class AF_MP4Writer
{
public:
    AF_MP4Writer() = default;
    // Finishes a file still open.
    virtual ~AF_MP4Writer();
    AF_MP4Writer(const AF_MP4Writer&) = delete;
    AF_MP4Writer& operator=(const AF_MP4Writer&) = delete;

    int CreateFile(const char* path, int codec, int width, int height, int fps);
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
        // Time (caller's milliseconds) of the file's first sample and of each
        // track's; -1 until set.
        int origin = -1;
        std::array<int, 3> base{-1, -1, -1};
        // Where each track's first sample lies in the file (ms from origin).
        std::array<int64_t, 3> start{0, 0, 0};
        // The last VPS, SPS and PPS seen before the video track existed.
        std::array<std::vector<uint8_t>, 3> parameterSets;
    };

    bool VideoExpected() const { return m_codec == 0 || m_codec == 1; }
    VideoKind Kind() const { return m_codec == 1 ? VideoKind::H265 : VideoKind::H264; }
    bool MakeVideoTrack(ByteSpan sampleUnits);
    // The caller's time on the file's clock (ms from the file's start); the
    // first sample of a track places the track.
    int64_t FileTime(TrackKind kind, int timeMs);
    int AddSample(TrackKind kind, std::vector<uint8_t> bytes, int timeMs, int retryStepMs);
    // Hands the pictures whose decode times are settled to the file.
    int WriteSettledPictures();

    int m_codec = 0; // 0 H.264, 1 H.265, other: no video
    int m_width = 1920;
    int m_height = 1080;
    int m_fps = 25;
    std::unique_ptr<OpenFile> m_file; // null while no file is open
};
