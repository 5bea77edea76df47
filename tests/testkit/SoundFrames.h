#pragma once

// Sound frames encoded at test time from a generated tone: G.711 A-law and
// µ-law, G.726 at 16/24/32/40 kbit/s in either bit packing, and AAC LC with a
// 7-byte ADTS header in front of every frame.

#include "MediaFrame.h"

#include <cstdint>
#include <span>
#include <vector>

namespace testkit {

enum class SoundCodec
{
    ALaw,
    MuLaw,
    G726,
    Aac
};

// Order of the G.726 codes in a byte: MsbFirst puts the first sample in the
// top bits (FFmpeg's "g726"), LsbFirst in the bottom bits (FFmpeg's
// "g726le", the RFC 3551 packing).
enum class G726Packing
{
    MsbFirst,
    LsbFirst
};

struct SoundOptions
{
    SoundCodec codec = SoundCodec::ALaw;
    int sampleRate = 8000; // G.711 and G.726: 8000 only; AAC: a rate of the ADTS table
    int channels = 1;      // G.711 and G.726: 1 only; AAC: 1 or 2
    double toneHz = 1000;
    double amplitude = 0.5; // of full scale, 0 to 1
    // G.711 and G.726 samples per frame (one byte each for G.711; for G.726
    // samples x bits must fill whole bytes). AAC frames are 1024 samples.
    int samplesPerFrame = 320;
    int g726BitRate = 32000; // 16000, 24000, 32000 or 40000
    G726Packing g726Packing = G726Packing::MsbFirst;
    int aacBitRate = 0; // bits per second for all channels; 0 picks one that suits the rate
};

struct SoundClip
{
    std::vector<MediaFrame> frames; // pts from the first sample of each frame
    // The tone that was encoded, interleaved 16-bit samples.
    std::vector<int16_t> pcm;
    // Samples per channel that a decoder puts in front of the tone (the AAC
    // encoder's priming): decoded sample delay + i matches pcm sample i.
    int delay = 0;
};

// `frameCount` frames of the tone. Throws std::invalid_argument for options
// the codec cannot take and std::runtime_error when the encoder fails.
SoundClip EncodeSound(const SoundOptions& options, int frameCount);

// A sine, interleaved, the same on every channel.
std::vector<int16_t> MakeTone(int sampleRate, int channels, double hz, double amplitude,
                              size_t samplesPerChannel);

// One frame of the voice engine's framing: 00 01, the payload's length in
// 16-bit words (little-endian), the payload. The payload length must be even.
Bytes VoiceFrame(std::span<const uint8_t> payload);

} // namespace testkit
