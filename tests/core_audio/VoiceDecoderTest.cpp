/*
 * Drives the voice-engine decoders through the factories, the CAudioDecoder front and the bare
 * HI_VOICE calls. It covers G.726 tones at four rates in both bit orders, checked sample for
 * sample against the test kit's reference, and IMA ADPCM from FFmpeg's WAV IMA encoder, decoded as
 * blocks and, under codec 9, as a stream whose state runs across frames. Records holding several
 * voice frames are cut at the output room. Corrupt and truncated heads must give no samples and
 * leave the stream usable, and the engine's reset and free steps are run on a bare state buffer.
 */
#include "ADECHis.h"
#include "AudioTestSupport.h"
#include "SoundFrames.h"
#include "VoiceEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>

using namespace audiotest;
using testkit::G726Packing;

namespace {

constexpr double kToneHz = 1000;
// Half of full scale, 16383.5, the level ExpectTone looks for.
constexpr double kToneLevel = 0.5 * 32767;

// Voice frames of each frame's bytes, `perRecord` of them to an audio record.
std::vector<Bytes> VoiceRecords(std::span<const Bytes> payloads, size_t perRecord)
{
    std::vector<Bytes> records;
    for (size_t i = 0; i < payloads.size(); ++i) {
        // A new record every perRecord payloads: five payloads at two per record give records of
        // two, two and one frames.
        if (i % perRecord == 0) records.emplace_back();
        const Bytes frame = testkit::VoiceFrame(payloads[i]);
        records.back().insert(records.back().end(), frame.begin(), frame.end());
    }
    return records;
}

// IMA ADPCM blocks from FFmpeg's WAV IMA encoder (8000 Hz mono): each a
// 4-byte head and codes, (blockBytes - 4) * 2 + 1 samples of the tone.
std::vector<Bytes> EncodeImaBlocks(int blockBytes, int blocks)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 8000;
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&context->ch_layout, 1);
    // Sets the bytes per block; after avcodec_open2 the encoder's frame_size gives the samples per
    // block, 505 for 256 bytes.
    av_opt_set_int(context->priv_data, "block_size", blockBytes, 0);
    std::vector<Bytes> encoded;
    // If the encoder cannot open, nothing is returned and the callers' size assertions fail.
    if (avcodec_open2(context, codec, nullptr) == 0) {
        const size_t perBlock = static_cast<size_t>(context->frame_size);
        const std::vector<int16_t> tone =
            testkit::MakeTone(8000, 1, kToneHz, 0.5, perBlock * static_cast<size_t>(blocks));
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; i < blocks; ++i) {
            // av_frame_unref below resets these fields and frees the buffer, so each pass sets
            // them again and gets a new buffer.
            frame->nb_samples = context->frame_size;
            frame->format = context->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            av_frame_get_buffer(frame, 0);
            std::copy_n(tone.begin() + static_cast<ptrdiff_t>(perBlock * static_cast<size_t>(i)), perBlock,
                        reinterpret_cast<int16_t*>(frame->data[0]));
            avcodec_send_frame(context, frame);
            av_frame_unref(frame);
            // Drains whatever packets are ready after each frame, so none is left behind in the
            // encoder.
            while (avcodec_receive_packet(context, packet) == 0) {
                encoded.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
    }
    avcodec_free_context(&context);
    return encoded;
}

struct G726Case
{
    int audioCodec;
    int codecParam;
    int bitRate;
    G726Packing packing;
};

} // namespace

TEST(VoiceDecoders, G726ToneComesBackAtEveryRateAndBitOrder)
{
    // Codec 2 takes MSB-first packing and codec 3 LSB-first; codecParam 2, 4, 5 and 1 go with 16,
    // 24, 32 and 40 kbit/s here, and codec 0 with 1 is decoded as 40 kbit/s MSB-first.
    const G726Case cases[] = {
        {2, 2, 16000, G726Packing::MsbFirst}, {2, 4, 24000, G726Packing::MsbFirst},
        {2, 5, 32000, G726Packing::MsbFirst}, {2, 1, 40000, G726Packing::MsbFirst},
        {3, 2, 16000, G726Packing::LsbFirst}, {3, 4, 24000, G726Packing::LsbFirst},
        {3, 5, 32000, G726Packing::LsbFirst}, {3, 1, 40000, G726Packing::LsbFirst},
        {0, 1, 40000, G726Packing::MsbFirst}, // the default codec
    };
    for (const G726Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "codec " << c.audioCodec << " at " << c.bitRate);
        testkit::SoundOptions options;
        options.codec = testkit::SoundCodec::G726;
        options.g726BitRate = c.bitRate;
        options.g726Packing = c.packing;
        const testkit::SoundClip clip = testkit::EncodeSound(options, 10);

        CAudioDecoder decoder;
        decoder.Open(c.audioCodec, c.codecParam);
        // Two voice frames to a record, so each Decode call must walk more than one frame.
        const std::vector<int16_t> pcm = DecodeFrames(decoder, VoiceRecords(BytesOf(clip.frames), 2));
        EXPECT_EQ(pcm.size(), clip.pcm.size());
        EXPECT_EQ(pcm, testkit::DecodeSound(options, clip.frames));
        // At 16 kbit/s only 0.8 of the energy is held to the tone, since the codes are coarser.
        ExpectTone(pcm, 1, 8000, kToneHz, kToneLevel, c.bitRate == 16000 ? 0.8 : 0.95);
    }
}

TEST(VoiceDecoders, ImaBlocksDecodeToTheTone)
{
    const std::vector<Bytes> blocks = EncodeImaBlocks(256, 8);
    ASSERT_EQ(blocks.size(), 8u);
    CAudioDecoder decoder;
    decoder.Open(1, 1);
    const std::vector<int16_t> pcm = DecodeFrames(decoder, VoiceRecords(blocks, 1));
    // Each 256-byte block gives (256 - 4) * 2 + 1 = 505 samples.
    EXPECT_EQ(pcm.size(), 8u * 505);
    ExpectTone(pcm, 1, 8000, kToneHz, kToneLevel, 0.95);
}

TEST(VoiceDecoders, ImaStreamCarriesItsStateAcrossFrames)
{
    // One long block starts from the state a reset gives (first sample 0,
    // step index 0), so its codes are also an IMA stream: cut into frames,
    // they must decode as the block does.
    const std::vector<Bytes> block = EncodeImaBlocks(8192, 1);
    ASSERT_EQ(block.size(), 1u);
    // A zero head is the reset state the stream decoder starts from, so block and stream can
    // agree.
    ASSERT_TRUE(std::all_of(block[0].begin(), block[0].begin() + 4, [](uint8_t b) { return b == 0; }));
    std::unique_ptr<CADEC> whole = CreateAudioDecoderByCodec(1, 1, 0);
    // 16377 samples, (8192 - 4) * 2 + 1, need 32754 bytes; 65534 is the largest even room a
    // uint16_t count holds.
    const std::vector<int16_t> expected = DecodeOne(*whole, testkit::VoiceFrame(block[0]), 65534);
    ASSERT_EQ(expected.size(), 16377u);

    std::vector<Bytes> pieces;
    // 80-byte pieces of the codes after the head, 160 samples each; the 8188 code bytes make 102
    // pieces and the last 28 bytes are left out.
    for (size_t at = 4; at + 80 <= block[0].size(); at += 80)
        pieces.emplace_back(block[0].begin() + static_cast<ptrdiff_t>(at),
                            block[0].begin() + static_cast<ptrdiff_t>(at + 80));
    CAudioDecoder decoder;
    // Codec 9 is expected to decode IMA as one stream, each frame carrying on from the state the
    // last one left.
    decoder.Open(9, 1);
    const std::vector<int16_t> pcm = DecodeFrames(decoder, VoiceRecords(pieces, 3));
    ASSERT_EQ(pcm.size(), pieces.size() * 160);
    // The block's first sample comes from its head, so the stream's samples line up from
    // expected[1].
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), expected.begin() + 1));
    ExpectTone(pcm, 1, 8000, kToneHz, kToneLevel, 0.95);
}

TEST(VoiceDecoders, RecordOfVoiceFramesDecodesFrameByFrame)
{
    // 00 01 50 00 and 160 A-law bytes: one voice frame of 164 bytes.
    std::vector<Bytes> payloads;
    for (uint8_t fill : {0xD5, 0x55, 0xAA})
        payloads.emplace_back(160, fill);
    const Bytes record = VoiceRecords(payloads, 3).front();
    // Three frames of a 4-byte head and 160 bytes: 3 * 164 = 492.
    ASSERT_EQ(record.size(), 492u);
    ASSERT_EQ(Bytes(record.begin(), record.begin() + 4), (Bytes{0x00, 0x01, 0x50, 0x00}));

    std::vector<int16_t> expected(160, 8);
    expected.resize(320, -8);
    expected.resize(480, 32256);
    CAudioDecoder decoder;
    decoder.Open(8, 1);
    EXPECT_EQ(DecodeFrames(decoder, {&record, 1}), expected);

    // With room for 700 bytes the third frame is cut, nothing written past.
    std::vector<uint8_t> out(760, 0xEE);
    int bytes = 0;
    decoder.Decode(record.data(), static_cast<int>(record.size()), out.data(), 700, &bytes);
    EXPECT_EQ(bytes, 700);
    EXPECT_EQ(Samples(out.data(), 350), std::vector<int16_t>(expected.begin(), expected.begin() + 350));
    EXPECT_TRUE(std::all_of(out.begin() + 700, out.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST(VoiceDecoders, CorruptAndTruncatedFramesYieldNothing)
{
    auto withTail = [](Bytes head, size_t tail) {
        head.resize(head.size() + tail, 0x11);
        return head;
    };
    struct Bad
    {
        const char* name;
        int audioCodec;
        Bytes frame; // exactly as long as the data, so an over-read shows
    };
    const Bad cases[] = {
        {"head claims more than the frame", 2, withTail({0x00, 0x01, 0x50, 0x00}, 100)},
        {"head claims more, G.711", 8, withTail({0x00, 0x01, 0xFF, 0x00}, 20)},
        {"head cut after the marker", 2, {0x00, 0x01}},
        {"head cut in its length", 8, {0x00, 0x01, 0x50}},
        {"IMA step index out of range", 1, testkit::VoiceFrame(withTail({0x00, 0x00, 89, 0x00}, 80))},
        {"IMA block shorter than its head", 1, testkit::VoiceFrame(Bytes{0x00, 0x00})},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(bad.audioCodec, 5, 0);
        std::vector<uint8_t> out(kOutputRoom);
        uint16_t count = kOutputRoom;
        // Each bad frame must make Decode return 0 and leave the count at 0.
        EXPECT_EQ(decoder->Decode(bad.frame.data(), static_cast<int>(bad.frame.size()), out.data(), &count),
                  0);
        EXPECT_EQ(count, 0);

        CAudioDecoder front;
        front.Open(bad.audioCodec, 5);
        EXPECT_TRUE(DecodeFrames(front, {&bad.frame, 1}).empty());
    }

    // A bad frame leaves the stream's state alone: the next frame decodes.
    std::unique_ptr<CADEC> decoder = CreateAudioDecoderByCodec(8, 1, 0);
    // cases[1] fails on its overlong head; a 4-byte A-law frame after it must still decode to four
    // samples of 8.
    EXPECT_TRUE(DecodeOne(*decoder, cases[1].frame).empty());
    EXPECT_EQ(DecodeOne(*decoder, testkit::VoiceFrame(Bytes(4, 0xD5))), std::vector<int16_t>(4, 8));
}

TEST(VoiceDecoders, EngineDecodesOnlyBlocksItHasReset)
{
    // Zeroed, so the first decode meets a state no reset has set up.
    std::array<uint8_t, kVoiceStateBytesG726> state{};
    const Bytes frame = testkit::VoiceFrame(Bytes(40, 0x5A));
    std::vector<uint8_t> out(kOutputRoom);
    auto decode = [&] {
        uint16_t samples = kOutputRoom / 2;
        const int result = HI_VOICE_DecodeFrame(state.data(), frame.data(), static_cast<int>(frame.size()),
                                                out.data(), &samples);
        // -1 for a failing call, so failure is told apart from zero samples.
        return result == 0 ? static_cast<int>(samples) : -1;
    };
    EXPECT_EQ(decode(), -1);
    // Reset with 8 is refused and leaves the state unable to decode; reset with 4 is accepted.
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), 8), -1);
    EXPECT_EQ(decode(), -1);
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), 4), 0);
    EXPECT_EQ(HI_VOICE_DecReset(state.data(), 39), 0); // releases the first decoder
    EXPECT_EQ(decode(), 64);                           // 40 bytes of 5-bit codes
    HI_VOICE_DecFree(state.data());
    // After HI_VOICE_DecFree the same state decodes nothing again.
    EXPECT_EQ(decode(), -1);

    // A codec the engine has no mode for makes a decoder that decodes nothing.
    CADECHis none(AUDIO_CODEC_NONE, 1);
    // Open reports 0 for a codec with no engine mode, yet Decode is still called and must yield no
    // samples.
    EXPECT_EQ(none.Open(), 0);
    EXPECT_TRUE(DecodeOne(none, frame).empty());
}
