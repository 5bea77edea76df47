#pragma once

// H.264 and H.265 access units encoded at test time (libx264, libx265), as a
// recorder stores them: Annex-B byte stream with start codes, one access unit
// per frame, no B-frames, a key frame (IDR, with SPS and PPS, and VPS for
// H.265, in front) every `gop` frames starting with the first. The picture is
// a set of colour bars moving 2 pixels to the left per frame, so neighbouring
// frames differ visibly.
//
// Opening an encoder costs (x265 notably); ask for many frames per call or
// keep one VideoEncoder for several files. An encoder is used by one thread
// at a time.
//
// The kit defines __lsan_default_suppressions (x265 leaks a block per open),
// so a test program that links it must not define its own.

#include "MediaFrame.h"

#include <memory>
#include <vector>

namespace testkit {

enum class VideoCodec
{
    H264,
    H265
};

struct VideoOptions
{
    VideoCodec codec = VideoCodec::H264;
    int width = 64;     // even, 16 to 640
    int height = 48;    // even, 16 to 360
    int gop = 10;       // frames from one key frame to the next, at least 1
    int frameRate = 25; // frames per second, 1 to 120; sets the pts step
};

class VideoEncoder
{
public:
    // Throws std::invalid_argument for options out of range and
    // std::runtime_error when the encoder cannot open.
    explicit VideoEncoder(const VideoOptions& options);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The next `count` frames: the picture, the GOP and the pts go on from
    // the frames before (the first frame ever has pts 0).
    std::vector<MediaFrame> Encode(int count);

private:
    struct Encoder;
    std::unique_ptr<Encoder> m_encoder;
};

// `count` frames from a new encoder.
std::vector<MediaFrame> EncodeVideo(const VideoOptions& options, int count);

} // namespace testkit
