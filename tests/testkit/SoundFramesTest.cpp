/*
 * Checks EncodeSound across codecs and options. For each case from SoundCases, it checks the frame
 * count, the PCM length, the microsecond pts and the frame size; for AAC it checks the ADTS header
 * fields instead of the size. It then decodes with DecodeSound and fits the tone past the start-up
 * samples. Further tests check that the two G.726 packings hold the same codes in mirrored
 * positions, that each codec refuses options it cannot take, and that VoiceFrame writes its word
 * count.
 */
#include "SoundFrames.h"
#include "MediaCheck.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace testkit;

namespace {

struct SoundCase
{
    const char* name;
    SoundOptions options;
    // Non-zero also means a frame lasts samplesPerFrame samples; 0 makes the test use AAC's 1024
    // samples per frame.
    size_t frameBytes; // 0: AAC, checked through its ADTS header
};

// One SoundOptions value carries over between cases: the mu-law case keeps the A-law defaults
// apart from the changed fields, and the three AAC cases build on each other (16000 mono still has
// a 1000 Hz tone) until SoundOptions{} resets it.
std::vector<SoundCase> SoundCases()
{
    std::vector<SoundCase> cases;
    SoundOptions o;
    o.codec = SoundCodec::ALaw;
    cases.push_back({"A-law", o, 320});
    o.codec = SoundCodec::MuLaw;
    o.samplesPerFrame = 160;
    o.toneHz = 440;
    cases.push_back({"mu-law", o, 160});
    for (G726Packing packing : {G726Packing::MsbFirst, G726Packing::LsbFirst}) {
        for (int rate : {16000, 24000, 32000, 40000}) {
            o = SoundOptions{};
            o.codec = SoundCodec::G726;
            o.g726BitRate = rate;
            o.g726Packing = packing;
            // The bits per code are rate / 8000, so a frame is 320 × bits / 8 bytes. For example,
            // 24000 gives 3 bits and 320 × 24000 / 8000 / 8 = 120 bytes. The case name leaves out
            // the rate, so the trace line adds g726BitRate.
            cases.push_back({packing == G726Packing::MsbFirst ? "G.726 msb" : "G.726 lsb", o,
                             static_cast<size_t>(320 * rate / 8000 / 8)});
        }
    }
    o = SoundOptions{};
    o.codec = SoundCodec::Aac;
    cases.push_back({"AAC 8000 mono", o, 0});
    o.sampleRate = 16000;
    cases.push_back({"AAC 16000 mono", o, 0});
    o.sampleRate = 44100;
    o.channels = 2;
    o.toneHz = 880;
    cases.push_back({"AAC 44100 stereo", o, 0});
    return cases;
}

// Returns the ADTS sampling-frequency index for the three rates the cases use; any other rate
// gives -1, which can never match a header field.
int AdtsRateIndex(int rate)
{
    return rate == 8000 ? 11 : rate == 16000 ? 8 : rate == 44100 ? 4 : -1;
}

} // namespace

TEST(SoundFrames, FramesDecodeBackToTheTone)
{
    constexpr int kFrames = 12;
    for (const SoundCase& c : SoundCases()) {
        const SoundOptions& o = c.options;
        SCOPED_TRACE(testing::Message() << c.name << " " << o.g726BitRate);
        const SoundClip clip = EncodeSound(o, kFrames);
        ASSERT_EQ(clip.frames.size(), static_cast<size_t>(kFrames));
        // AAC frames always hold 1024 samples per channel, whatever samplesPerFrame says, and pcm
        // holds kFrames whole frames interleaved over the channels.
        const int frameSamples = c.frameBytes ? o.samplesPerFrame : 1024;
        ASSERT_EQ(clip.pcm.size(), static_cast<size_t>(kFrames * frameSamples * o.channels));

        for (size_t i = 0; i < clip.frames.size(); ++i) {
            const MediaFrame& f = clip.frames[i];
            // The pts is the time of the frame's first sample in microseconds. For example, AAC at
            // 44100 Hz, frame 3: 3 × 1024 × 1e6 / 44100 ≈ 69660.
            EXPECT_EQ(f.pts, std::llround(double(i) * frameSamples * 1e6 / o.sampleRate));
            if (c.frameBytes) {
                EXPECT_EQ(f.bytes.size(), c.frameBytes);
                continue;
            }
            ASSERT_GT(f.bytes.size(), 7u);
            // 0xFFF is the ADTS sync word; the low bit of 0xF1 marks "no CRC", which is why the
            // header is 7 bytes.
            EXPECT_EQ(f.bytes[0], 0xFF);
            EXPECT_EQ(f.bytes[1], 0xF1);
            EXPECT_EQ(f.bytes[2] >> 6, 1) << "AAC LC";
            EXPECT_EQ((f.bytes[2] >> 2) & 0x0F, AdtsRateIndex(o.sampleRate));
            // The channel configuration is split across the lowest bit of byte 2 and the top two
            // bits of byte 3.
            EXPECT_EQ(((f.bytes[2] & 1) << 2) | (f.bytes[3] >> 6), o.channels);
            // The 13-bit frame length counts the header too, so it must equal the whole frame when
            // each MediaFrame holds exactly one ADTS frame.
            const size_t length = ((f.bytes[3] & 3u) << 11) | (f.bytes[4] << 3) | (f.bytes[5] >> 5);
            EXPECT_EQ(length, f.bytes.size());
        }

        const std::vector<int16_t> decoded = DecodeSound(o, clip.frames);
        ASSERT_EQ(decoded.size(), clip.pcm.size());
        // Past the AAC priming and the ADPCM's adaptation.
        const size_t skip = static_cast<size_t>(clip.delay + 256) * static_cast<size_t>(o.channels);
        const std::span<const int16_t> tail(decoded.begin() + static_cast<std::ptrdiff_t>(skip),
                                            decoded.end());
        for (int ch = 0; ch < o.channels; ++ch) {
            const ToneFit fit = FitTone(tail, o.channels, ch, o.sampleRate, o.toneHz);
            EXPECT_GT(fit.share, 0.9) << "channel " << ch;
            // The fitted amplitude must be within 20% of amplitude × 32767; at 0.5 that is 16383.5
            // ± 3276.7. The fit at 1.5 times the tone frequency must stay below 0.05.
            EXPECT_NEAR(fit.amplitude, o.amplitude * 32767, o.amplitude * 32767 * 0.2) << "channel " << ch;
            EXPECT_LT(FitTone(tail, o.channels, ch, o.sampleRate, o.toneHz * 1.5).share, 0.05);
        }
    }
}

// Only 2-bit and 4-bit codes divide 8, so no code straddles a byte. Code k of a byte sits at shift
// 8 − bits·(k+1) in MsbFirst and at bits·k in LsbFirst. For 2 bits and k = 0, that is >> 6 against
// >> 0.
TEST(SoundFrames, G726PackingsHoldTheSameCodesInOppositeOrder)
{
    for (int bits : {2, 4}) {
        SCOPED_TRACE(bits);
        SoundOptions o;
        o.codec = SoundCodec::G726;
        o.g726BitRate = bits * 8000;
        const Bytes msb = EncodeSound(o, 1).frames.at(0).bytes;
        o.g726Packing = G726Packing::LsbFirst;
        const Bytes lsb = EncodeSound(o, 1).frames.at(0).bytes;
        ASSERT_EQ(msb.size(), lsb.size());
        const unsigned mask = (1u << bits) - 1;
        for (size_t i = 0; i < msb.size(); ++i) {
            for (int k = 0; k < 8 / bits; ++k) // code k of the byte, in time order
                ASSERT_EQ((msb[i] >> (8 - bits * (k + 1))) & mask, (lsb[i] >> (bits * k)) & mask) << i;
        }
    }
}

// Each bad case breaks one rule. At 24000 bit/s, 161 samples × 3 bits = 483 bits, which is not
// whole bytes. The 4000 Hz tone sits at half the default 8000 Hz rate.
TEST(SoundFrames, RefusesOptionsTheCodecCannotTake)
{
    auto with = [](SoundCodec codec, auto change) {
        SoundOptions o;
        o.codec = codec;
        change(o);
        return o;
    };
    const SoundOptions bad[] = {
        with(SoundCodec::ALaw, [](SoundOptions& o) { o.sampleRate = 16000; }),
        with(SoundCodec::MuLaw, [](SoundOptions& o) { o.channels = 2; }),
        with(SoundCodec::G726, [](SoundOptions& o) { o.g726BitRate = 48000; }),
        with(SoundCodec::G726, [](SoundOptions& o) { o.g726BitRate = 24000, o.samplesPerFrame = 161; }),
        with(SoundCodec::Aac, [](SoundOptions& o) { o.sampleRate = 12345; }),
        with(SoundCodec::Aac, [](SoundOptions& o) { o.channels = 3; }),
        with(SoundCodec::Aac, [](SoundOptions& o) { o.toneHz = 4000; }),
    };
    for (const SoundOptions& o : bad)
        EXPECT_THROW(EncodeSound(o, 2), std::invalid_argument);
}

TEST(SoundFrames, VoiceFrameHeadCountsWords)
{
    // 160 payload bytes are 80 16-bit words, which is 0x50 little-endian after the 00 01 lead; the
    // frame is 4 + 160 bytes. A 3-byte payload is odd and throws.
    const Bytes payload(160, 0xD5);
    const Bytes frame = VoiceFrame(payload);
    ASSERT_EQ(frame.size(), 164u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x00, 0x01, 0x50, 0x00}));
    EXPECT_EQ(frame.back(), 0xD5);
    EXPECT_THROW(VoiceFrame(Bytes(3)), std::invalid_argument);
}
