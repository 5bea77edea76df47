#pragma once

// Decoding helpers of the audio decoder tests: frames through the decoders'
// own interfaces into sample vectors, and the check that a tone came back.

#include "ADEC.h"
#include "AVFileContract.h"
#include "AudioDecoder.h"
#include "MediaCheck.h"

#include <cstring>
#include <gtest/gtest.h>
#include <span>
#include <vector>

namespace audiotest {

using testkit::Bytes;

// The room of the sound output's decode buffer.
inline constexpr int kOutputRoom = 8192;

inline std::vector<int16_t> Samples(const uint8_t* pcm, size_t count)
{
    std::vector<int16_t> samples(count);
    if (count > 0) std::memcpy(samples.data(), pcm, count * sizeof(int16_t));
    return samples;
}

// The samples one frame decodes to, in `room` bytes.
inline std::vector<int16_t> DecodeOne(CADEC& decoder, const Bytes& frame, int room = kOutputRoom)
{
    std::vector<uint8_t> out(static_cast<size_t>(room));
    auto count = static_cast<uint16_t>(room);
    decoder.Decode(frame.data(), static_cast<int>(frame.size()), out.data(), &count);
    EXPECT_LE(count * 2, room);
    return Samples(out.data(), count);
}

// The samples of all frames through the front, each in kOutputRoom bytes.
inline std::vector<int16_t> DecodeFrames(CAudioDecoder& decoder, std::span<const Bytes> frames)
{
    std::vector<int16_t> pcm;
    std::vector<uint8_t> out(kOutputRoom);
    for (const Bytes& frame : frames) {
        int bytes = -1;
        decoder.Decode(frame.data(), static_cast<int>(frame.size()), out.data(), kOutputRoom, &bytes);
        EXPECT_TRUE(bytes >= 0 && bytes <= kOutputRoom && bytes % 2 == 0) << bytes;
        const std::vector<int16_t> samples = Samples(out.data(), static_cast<size_t>(bytes) / 2);
        pcm.insert(pcm.end(), samples.begin(), samples.end());
    }
    return pcm;
}

inline std::vector<Bytes> BytesOf(std::span<const testkit::MediaFrame> frames)
{
    std::vector<Bytes> bytes;
    for (const testkit::MediaFrame& frame : frames)
        bytes.push_back(frame.bytes);
    return bytes;
}

// Every channel holds the tone of `hz` at `sampleRate` (so a wrong rate or
// speed fails) with at least `share` of its energy, at `level` within 10 %.
inline void ExpectTone(std::span<const int16_t> pcm, int channels, int sampleRate, double hz, double level,
                       double share)
{
    ASSERT_GT(pcm.size(), 0u);
    for (int channel = 0; channel < channels; ++channel) {
        const testkit::ToneFit fit = testkit::FitTone(pcm, channels, channel, sampleRate, hz);
        EXPECT_GE(fit.share, share) << "channel " << channel;
        EXPECT_NEAR(fit.amplitude, level, level * 0.1) << "channel " << channel;
    }
}

} // namespace audiotest
