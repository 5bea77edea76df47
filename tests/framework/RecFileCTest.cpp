// The partner recorders' reader base: its audio format rule.

#include "RecFileC.h"

#include <gtest/gtest.h>

namespace {

// Gives every reading method a fixed answer, so the base class's wave-format code can be tested on
// its own.
class CPlainReader : public CRecFileC
{
public:
    int OpenFile(const char*, int, const char*, int, int) override { return 1; }
    int CloseFile() override { return 0; }
    int SeekBegin() override { return 1; }
    int ReadFrame(_tagFrameInfo*, _tagFrameInfo*) override { return 1; }
    int SeekIFrame(int64_t, int) override { return 1; }
    int BackwardIFrame(_tagFrameInfo*, _tagFrameInfo*) override { return 1; }
    int ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*) override { return 1; }
};

} // namespace

TEST(RecFileC, WaveFormatTakesAnyDepthAndKeepsTheByteRate)
{
    struct Case
    {
        int codec, channels, rate, bits;
        int blockAlign;  // also the answer
        int frameBytes;
    };
    // The cases cover a 12-bit depth, 16-bit stereo at 16000 Hz and codec -1; frame bytes are 1280
    // at 8000 Hz and 8192 at 16000 Hz stereo.
    for (const Case& c : {Case{2, 1, 8000, 12, 1, 1280}, Case{4, 2, 16000, 16, 4, 8192}, Case{-1, 1, 8000, 8, 1, 1280}}) {
        SCOPED_TRACE(c.bits);
        CPlainReader reader;
        EXPECT_EQ(reader.SetWaveFormat(c.codec, c.channels, c.rate, c.bits), c.blockAlign);
        WAVEFORMATEX format{};
        int frameBytes = 0, codec = 0, param = 0;
        reader.CopyWaveFormat(&format, &frameBytes, &codec, &param);
        // The depth is kept exactly as given, 12 included.
        EXPECT_EQ(int{format.wBitsPerSample}, c.bits);
        EXPECT_EQ(int{format.nBlockAlign}, c.blockAlign);
        EXPECT_EQ(int{format.nChannels}, c.channels);
        EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), c.rate);
        // The byte rate stays 16000 whatever the rate, channels or depth.
        EXPECT_EQ(static_cast<int>(format.nAvgBytesPerSec), 16000);
        EXPECT_EQ(frameBytes, c.frameBytes);
        EXPECT_EQ(codec, c.codec);
        // The codec parameter comes back as 1 in every case.
        EXPECT_EQ(param, 1);
    }
}
