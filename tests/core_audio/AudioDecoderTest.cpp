#include "ADECFaad.h"
#include "ADECG711.h"
#include "ADECHis.h"
#include "AudioTestSupport.h"
#include "SoundFrames.h"

using namespace audiotest;

namespace {

enum class Kind
{
    None,
    Faad,
    G711,
    VoiceEngine
};

Kind KindOf(const CADEC* decoder)
{
    if (decoder == nullptr) return Kind::None;
    if (dynamic_cast<const CADECFaad*>(decoder) != nullptr) return Kind::Faad;
    if (dynamic_cast<const CADECG711*>(decoder) != nullptr) return Kind::G711;
    if (dynamic_cast<const CADECHis*>(decoder) != nullptr) return Kind::VoiceEngine;
    return Kind::None;
}

} // namespace

// Sound of an id the core does not know is never handed to a decoder of
// another codec.
TEST(AudioDecoderFactories, ByCodecPicksTheDecoder)
{
    const std::pair<int, Kind> cases[] = {
        {AUDIO_CODEC_AAC, Kind::Faad},
        {5, Kind::G711},
        {6, Kind::G711},
        {-2, Kind::None},
        {AUDIO_CODEC_LINEAR_PCM, Kind::None},
        {AUDIO_CODEC_DEFAULT, Kind::VoiceEngine},
        {1, Kind::VoiceEngine},
        {AUDIO_CODEC_G726, Kind::VoiceEngine},
        {AUDIO_CODEC_G711_ALAW, Kind::VoiceEngine},
        {9, Kind::VoiceEngine},
        {10, Kind::None},
        {AUDIO_CODEC_NOT_DECODED, Kind::None},
        {AUDIO_CODEC_NONE, Kind::None},
    };
    for (const auto& [codec, kind] : cases)
        EXPECT_EQ(KindOf(CreateAudioDecoderByCodec(codec, 1, 0).get()), kind) << "codec " << codec;
}

TEST(AudioDecoderFactories, FromFramePicksByTheVoiceFrameLength)
{
    // The probe is a voice frame of `payload` zero bytes, so its third byte
    // gives the length payload + 4; the samples it decodes to tell the mode.
    const struct
    {
        int audioCodec;
        size_t payload;
        Kind kind;
        size_t samples;
    } cases[] = {
        {0, 84, Kind::VoiceEngine, 161},  // L 88: IMA blocks
        {0, 164, Kind::VoiceEngine, 321}, // L 168: IMA blocks
        {0, 100, Kind::VoiceEngine, 160}, // L 104: G.726 40 kbit/s
        {0, 200, Kind::VoiceEngine, 320}, // L 204: G.726 40 kbit/s
        {0, 40, Kind::Faad, 0},           // other L: AAC
        {1, 40, Kind::VoiceEngine, 73},   // IMA blocks
        {2, 100, Kind::VoiceEngine, 160}, // L 104: G.726 40 kbit/s
        {2, 40, Kind::VoiceEngine, 160},  // G.726 16 kbit/s
        {3, 40, Kind::VoiceEngine, 80},   // G.726 32 kbit/s, RFC 3551 order
        {4, 40, Kind::Faad, 0},           // AAC
        {5, 40, Kind::None, 0},           // no decoder from a frame
        {9, 40, Kind::None, 0},           // no decoder from a frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "codec " << c.audioCodec << ", payload " << c.payload);
        const Bytes frame = testkit::VoiceFrame(Bytes(c.payload, 0));
        std::unique_ptr<CADEC> decoder =
            CreateAudioDecoderFromFrame(c.audioCodec, frame.data(), static_cast<int>(frame.size()), 0);
        ASSERT_EQ(KindOf(decoder.get()), c.kind);
        if (decoder) {
            EXPECT_EQ(DecodeOne(*decoder, frame).size(), c.samples);
        }
    }

    // A frame too short to hold the length byte gives no length.
    const uint8_t shortFrame[] = {0x00, 0x01};
    EXPECT_EQ(KindOf(CreateAudioDecoderFromFrame(0, shortFrame, 2, 0).get()), Kind::Faad);
    std::unique_ptr<CADEC> g726 = CreateAudioDecoderFromFrame(2, shortFrame, 2, 0);
    EXPECT_EQ(DecodeOne(*g726, testkit::VoiceFrame(Bytes(40, 0))).size(), 160u);
}

TEST(AudioDecoderFront, KeepsItsFirstDecoderAndYieldsNothingWithout)
{
    const Bytes frame(160, 0xD5);
    CAudioDecoder none;
    EXPECT_TRUE(DecodeFrames(none, {&frame, 1}).empty());
    none.Open(-2, 1);
    EXPECT_EQ(none.IsAAC(), 0);
    EXPECT_TRUE(DecodeFrames(none, {&frame, 1}).empty());

    CAudioDecoder aLaw;
    aLaw.Open(6, 1);
    aLaw.Open(AUDIO_CODEC_AAC, 1);
    EXPECT_EQ(aLaw.IsAAC(), 0);
    EXPECT_EQ(DecodeFrames(aLaw, {&frame, 1}), std::vector<int16_t>(160, 8));
}
