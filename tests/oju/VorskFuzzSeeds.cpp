// vorsk_fuzz_seeds <folder>: writes the seed corpus of the frame library's
// fuzz target: short H.264 and H.265 streams, one cut in a frame, one
// behind bytes that are no unit and one of open groups of pictures. Run by hand when the kit changes; the
// seeds are committed.

#include "FuzzSeed.h"
#include "VideoEncoder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto codec : {testkit::VideoCodec::H264, testkit::VideoCodec::H265}) {
        testkit::Bytes stream;
        for (const testkit::MediaFrame& frame : testkit::EncodeVideo({.codec = codec, .gop = 2}, 4))
            stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
        const bool h265 = codec == testkit::VideoCodec::H265;
        pluginfuzz::SaveSeed(folder, h265 ? "h265-four-frames" : "h264-four-frames", stream);
        testkit::Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() * 2 / 3));
        pluginfuzz::SaveSeed(folder, h265 ? "h265-cut" : "h264-cut", cut);
        testkit::Bytes behind(100, 0xAB);
        behind.insert(behind.end(), stream.begin(), stream.end());
        pluginfuzz::SaveSeed(folder, h265 ? "h265-after-noise" : "h264-after-noise", behind);
        // Open groups: key frames at recovery points (H.264) or clean random
        // access pictures (H.265), with B-pictures that reach back across them.
        testkit::Bytes open;
        for (const testkit::MediaFrame& frame :
             testkit::EncodeVideo({.codec = codec, .gop = 4, .bFrames = 3, .openGop = true}, 12))
            open.insert(open.end(), frame.bytes.begin(), frame.bytes.end());
        pluginfuzz::SaveSeed(folder, h265 ? "h265-open-groups" : "h264-open-groups", open);
    }
    return 0;
}
