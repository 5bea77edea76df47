/*
 * Checks the four G.711 routes into the decoders against the test kit's reference G.711 decoder:
 * by table (codecs 5 and 6) and through the voice engine (codecs 7 and 8, in voice frames). It
 * decodes all 256 codes one by one, sends a tone through the CAudioDecoder front, and feeds a
 * frame whose samples exceed the output room, which must be cut without writing past it.
 */
#include "AudioTestSupport.h"
#include "SoundFrames.h"

#include <algorithm>
#include <numeric>

using namespace audiotest;

namespace {

// G.711 reaches the decoders two ways: codecs 5 (mu-law) and 6 (A-law) by
// table, codecs 7 (mu-law) and 8 (A-law) through the voice engine, usually in
// voice frames.
struct LawDecoder
{
    const char* name;
    int audioCodec;
    // Picks the reference codec and which spot values are checked.
    bool aLaw;
    // Engine decoders get each payload wrapped by testkit::VoiceFrame; table decoders get the bare
    // codes.
    bool voiceFramed;
};

// FrameLargerThanTheRoomIsCutToIt takes entries 0 and 2 by index as the A-law pair, so a new order
// must keep them there.
constexpr LawDecoder kLawDecoders[] = {
    {"table A-law", 6, true, false},
    {"table mu-law", 5, false, false},
    {"engine A-law", 8, true, true},
    {"engine mu-law", 7, false, true},
};

Bytes Framed(const LawDecoder& law, const Bytes& codes)
{
    return law.voiceFramed ? testkit::VoiceFrame(codes) : codes;
}

} // namespace

TEST(G711Decoders, EveryCodeExpandsOnTheG711Scale)
{
    Bytes codes(256);
    // Codes 0 to 255 in order, so pcm[i] is the expansion of code i.
    std::iota(codes.begin(), codes.end(), uint8_t{0});
    for (const LawDecoder& law : kLawDecoders) {
        SCOPED_TRACE(law.name);
        std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(law.audioCodec, 1, 0);
        ASSERT_TRUE(decoder);
        const std::vector<int16_t> pcm = DecodeOne(*decoder, Framed(law, codes));
        // One sample per code; the voice-frame head adds none.
        ASSERT_EQ(pcm.size(), 256u);

        testkit::SoundOptions options;
        options.codec = law.aLaw ? testkit::SoundCodec::ALaw : testkit::SoundCodec::MuLaw;
        const testkit::MediaFrame all{codes};
        std::vector<int16_t> reference = testkit::DecodeSound(options, {&all, 1});
        ASSERT_EQ(reference.size(), 256u);
        if (law.aLaw) {
            EXPECT_EQ(pcm[0xD5], 8);
            EXPECT_EQ(pcm[0x55], -8);
            EXPECT_EQ(pcm[0xAA], 32256);
        } else {
            // The zero codes keep a sign, where G.711 has 0.
            reference[0x7F] = -2;
            reference[0xFF] = 2;
            EXPECT_EQ(pcm[0x00], -32124);
            EXPECT_EQ(pcm[0x80], 32124);
        }
        EXPECT_EQ(pcm, reference);
    }
}

TEST(G711Decoders, ToneComesBackThroughTheFront)
{
    for (const LawDecoder& law : kLawDecoders) {
        SCOPED_TRACE(law.name);
        testkit::SoundOptions options;
        options.codec = law.aLaw ? testkit::SoundCodec::ALaw : testkit::SoundCodec::MuLaw;
        const testkit::SoundClip clip = testkit::EncodeSound(options, 10);
        std::vector<Bytes> frames;
        for (const testkit::MediaFrame& frame : clip.frames)
            frames.push_back(Framed(law, frame.bytes));

        CAudioDecoder decoder;
        decoder.Open(law.audioCodec, 1);
        EXPECT_EQ(decoder.IsAAC(), 0);
        const std::vector<int16_t> pcm = DecodeFrames(decoder, frames);
        EXPECT_EQ(pcm.size(), clip.pcm.size());
        ExpectTone(pcm, 1, 8000, options.toneHz, options.amplitude * 32767, 0.99);
    }
}

TEST(G711Decoders, FrameLargerThanTheRoomIsCutToIt)
{
    constexpr int kRoom = 8192;
    constexpr size_t kGuard = 64;
    const Bytes codes(6000, 0xD5); // decodes to +8 each
    // The engine also takes G.711 without a voice-frame head.
    const LawDecoder aLawDecoders[] = {
        kLawDecoders[0], kLawDecoders[2], {"engine A-law unframed", 8, true, false}};
    for (const LawDecoder& law : aLawDecoders) {
        SCOPED_TRACE(law.name);
        std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(law.audioCodec, 1, 0);
        const Bytes frame = Framed(law, codes);
        std::vector<uint8_t> out(kRoom + kGuard, 0xEE);
        // Goes in as the room in bytes and comes back as the samples written: 8192 bytes hold 4096
        // samples, far fewer than the 6000 the codes would give.
        uint16_t count = kRoom;
        decoder->Decode(frame.data(), static_cast<int>(frame.size()), out.data(), &count);
        EXPECT_EQ(count, kRoom / 2);
        EXPECT_EQ(Samples(out.data(), count), std::vector<int16_t>(kRoom / 2, 8));
        // The guard bytes, filled with 0xEE, show any write past the room.
        EXPECT_TRUE(std::all_of(out.begin() + kRoom, out.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}
