/*
 * Tests the AAC path of the audio decoders. Tones from the test kit are encoded either as ADTS
 * streams or as raw frames with their headers stripped, then decoded and checked for length, rate,
 * channels and pitch. The decoder holds back the first frame it sets up from, so each stream
 * yields one frame of samples fewer than it was given. The first decoded frame carries encoder
 * priming, which ExpectAacTone skips. Other tests check that output is cut to the caller's room,
 * and that bad frames yield nothing, log a debug line and leave the stream decodable.
 */
#include "AudioTestSupport.h"
#include "DebugOutput.h"
#include "SoundFrames.h"

#include <algorithm>
#include <string>

using namespace audiotest;

namespace {

// One AAC frame decodes to 1024 samples per channel; the length checks below count in these units.
constexpr int kAacFrameSamples = 1024;
constexpr double kToneHz = 1000;
// Half of the 16-bit full scale.
constexpr double kToneLevel = 0.5 * 32767;

testkit::SoundClip AacTone(int sampleRate, int channels, int frames)
{
    testkit::SoundOptions options;
    options.codec = testkit::SoundCodec::Aac;
    options.sampleRate = sampleRate;
    options.channels = channels;
    return testkit::EncodeSound(options, frames);
}

// The frames without their ADTS headers, as raw AAC.
std::vector<Bytes> Raw(const testkit::SoundClip& clip)
{
    std::vector<Bytes> frames;
    for (const testkit::MediaFrame& frame : clip.frames)
        frames.emplace_back(frame.bytes.begin() + 7, frame.bytes.end());
    return frames;
}

// The tone checked past the first decoded frame, which holds the encoder's
// priming.
void ExpectAacTone(const std::vector<int16_t>& pcm, int sampleRate, int channels)
{
    // Interleaved samples, so stereo skips 2048 values and mono 1024.
    const size_t priming = static_cast<size_t>(kAacFrameSamples * channels);
    ASSERT_GT(pcm.size(), priming);
    ExpectTone(std::span(pcm).subspan(priming), channels, sampleRate, kToneHz, kToneLevel, 0.95);
}

// Collects the debugger lines while it lives.
class DebugLines
{
public:
    DebugLines()
    {
        // Every debug line is copied into lines while this object lives; the destructor clears the
        // sink so later output never reaches a destroyed object.
        SetDebugOutputSink([this](std::string_view text) { lines.emplace_back(text); });
    }
    ~DebugLines() { SetDebugOutputSink({}); }
    std::vector<std::string> lines;
};

} // namespace

TEST(AacDecoder, AdtsToneComesBackAtTheStreamsRateAndChannels)
{
    constexpr int kFrames = 12;
    const std::pair<int, int> cases[] = {{8000, 1},  {8000, 2},  {16000, 1},
                                         {24000, 2}, {44100, 1}, {48000, 2}};
    for (const auto& [rate, channels] : cases) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channel(s)");
        const testkit::SoundClip clip = AacTone(rate, channels, kFrames);
        CAudioDecoder decoder;
        decoder.Open(AUDIO_CODEC_AAC, 1);
        EXPECT_NE(decoder.IsAAC(), 0);
        // FAAD2 holds the first frame back; every later one gives a frame of
        // samples per channel, at the stream's own rate.
        const std::vector<int16_t> pcm = DecodeFrames(decoder, BytesOf(clip.frames));
        // For example, 12 frames in stereo give 11 * 1024 * 2 = 22528 samples.
        EXPECT_EQ(pcm.size(), static_cast<size_t>((kFrames - 1) * kAacFrameSamples * channels));
        ExpectAacTone(pcm, rate, channels);
    }
}

TEST(AacDecoder, HeaderlessStreamTakesItsRateFromTheCodecParameter)
{
    constexpr int kFrames = 10;
    const struct
    {
        int codecParam;
        int rate;
        int channels;
    } cases[] = {{2, 16000, 1}, {2, 16000, 2}, {4, 24000, 1}, {1, 8000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channel(s)");
        // With no ADTS header, the rate comes only from codecParam; in these cases 1 gives 8000
        // Hz, 2 gives 16000 Hz and 4 gives 24000 Hz.
        std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(AUDIO_CODEC_AAC, c.codecParam, 1);
        std::vector<int16_t> pcm;
        for (const Bytes& frame : Raw(AacTone(c.rate, c.channels, kFrames))) {
            const std::vector<int16_t> samples = DecodeOne(*decoder, frame);
            // The first frame is held back and yields nothing, so sizes are checked only once
            // output has started.
            if (!pcm.empty()) {
                EXPECT_EQ(samples.size(), static_cast<size_t>(kAacFrameSamples * c.channels));
            }
            pcm.insert(pcm.end(), samples.begin(), samples.end());
        }
        ExpectAacTone(pcm, c.rate, c.channels);
    }
}

TEST(AacDecoder, OutputIsCutToTheRoomInWholeSampleFrames)
{
    const testkit::SoundClip clip = AacTone(44100, 2, 3);
    std::unique_ptr<CADEC> full = CreateAudioDecoderByCodec(AUDIO_CODEC_AAC, 1, 0);
    std::unique_ptr<CADEC> cut = CreateAudioDecoderByCodec(AUDIO_CODEC_AAC, 1, 0);
    // Both decoders are fed frame 0 first so that frame 1 yields samples, and full's output is the
    // reference for the cut copy.
    DecodeOne(*full, clip.frames[0].bytes);
    DecodeOne(*cut, clip.frames[0].bytes);
    const std::vector<int16_t> expected = DecodeOne(*full, clip.frames[1].bytes);

    constexpr int kRoom = 1001;
    std::vector<uint8_t> out(kRoom + 64, 0xEE);
    auto count = static_cast<uint16_t>(kRoom);
    const Bytes& frame = clip.frames[1].bytes;
    // count goes in as 1001 bytes of room and comes back as a sample count: 1001 bytes hold 250
    // whole stereo frames of 4 bytes, which is 1000 bytes or 500 samples, and the odd byte stays
    // unwritten.
    cut->Decode(frame.data(), static_cast<int>(frame.size()), out.data(), &count);
    ASSERT_EQ(count, 500); // 250 stereo sample frames
    EXPECT_EQ(Samples(out.data(), count), std::vector<int16_t>(expected.begin(), expected.begin() + 500));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(AacDecoder, BadFramesYieldNothingAndTheStreamGoesOn)
{
    constexpr int kFrames = 8;
    const testkit::SoundClip clip = AacTone(16000, 1, kFrames);
    std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(AUDIO_CODEC_AAC, 1, 0);

    // A first frame FAAD2 cannot set up from (an object type it does not
    // decode) is dropped; the next frame is taken as the first.
    Bytes unknownType = clip.frames[0].bytes;
    // Keeps the low six bits of the third header byte and sets its top two bits, the ADTS profile
    // field, to binary 10.
    unknownType[2] = static_cast<uint8_t>((unknownType[2] & 0x3F) | 0x80);
    EXPECT_TRUE(DecodeOne(*decoder, unknownType).empty());
    // After the dropped frame, the genuine first frame is held back just as a first frame normally
    // is.
    EXPECT_TRUE(DecodeOne(*decoder, clip.frames[0].bytes).empty());
    EXPECT_EQ(DecodeOne(*decoder, clip.frames[1].bytes).size(), static_cast<size_t>(kAacFrameSamples));

    DebugLines debug;
    const Bytes& whole = clip.frames[2].bytes;
    // Half a frame, a stub of 5 bytes shorter than the 7-byte header, and 300 bytes of filler.
    const Bytes bad[] = {
        Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2)),
        Bytes(whole.begin(), whole.begin() + 5),
        Bytes(300, 0xA5),
    };
    for (const Bytes& frame : bad)
        EXPECT_TRUE(DecodeOne(*decoder, frame).empty());
    EXPECT_FALSE(debug.lines.empty());
    EXPECT_TRUE(std::all_of(debug.lines.begin(), debug.lines.end(),
                            [](const std::string& line) { return line == "NeAACDecDecode() failed\n"; }));

    // Frame 2 is fed whole again and decodes, so the failures above left the decoder's state
    // usable.
    for (int i = 2; i < kFrames; ++i)
        EXPECT_EQ(DecodeOne(*decoder, clip.frames[static_cast<size_t>(i)].bytes).size(),
                  static_cast<size_t>(kAacFrameSamples));
}
