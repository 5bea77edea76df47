// vorsk_fuzz_seeds <folder>: writes the seed corpus of the frame library's
// fuzz target: short H.264 and H.265 streams, one cut in a frame, one
// behind bytes that are no unit, one of open groups of pictures and, of a
// longer H.264 stream, blocks traded side by side and far apart. Run by
// hand when the kit changes; the seeds are committed.

#include "FuzzSeed.h"
#include "VideoEncoder.h"

#include <algorithm>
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
    // Three groups: a block a third in traded with the next, and one near
    // the head with one near the end.
    testkit::Bytes stream;
    for (const testkit::MediaFrame& frame : testkit::EncodeVideo({.gop = 25}, 75))
        stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
    const auto traded = [&](size_t a, size_t b, size_t count) {
        testkit::Bytes out = stream;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(b), count,
                    out.begin() + static_cast<std::ptrdiff_t>(a));
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(a), count,
                    out.begin() + static_cast<std::ptrdiff_t>(b));
        return out;
    };
    const size_t block = stream.size() / 8;
    pluginfuzz::SaveSeed(folder, "h264-blocks-traded-near", traded(stream.size() / 3, stream.size() / 3 + block, block));
    pluginfuzz::SaveSeed(folder, "h264-blocks-traded-far", traded(stream.size() / 10, stream.size() - block - 7, block));
    return 0;
}
