#include "ADECFaad.h"

#include "DebugTrace.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Reads a bit string most significant bit first, never past its end.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t length) : m_data(data), m_bits(length * 8) {}

    // The next `count` bits (at most 16), or -1 when fewer are left.
    int Read(int count)
    {
        if (static_cast<size_t>(count) > m_bits - m_position) return -1;
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_position)
            value = value << 1 | ((m_data[m_position / 8] >> (7 - m_position % 8)) & 1);
        return value;
    }
    bool SkipBytes(int count)
    {
        if (count < 0 || static_cast<size_t>(count) * 8 > m_bits - m_position) return false;
        m_position += static_cast<size_t>(count) * 8;
        return true;
    }
    void AlignToByte() { m_position = std::min((m_position + 7) / 8 * 8, m_bits); }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_position = 0;
};

// Syntactic element ids of an AAC raw data block.
constexpr int kSingleChannelElement = 0;
constexpr int kDataStreamElement = 4;
constexpr int kFillElement = 6;

// The id of the first element of a raw data block that carries sound (past
// data-stream and fill elements, which encoders put in front), or -1 when
// the block ends first.
int FirstSoundElement(const uint8_t* block, size_t length)
{
    BitReader bits(block, length);
    for (;;) {
        const int id = bits.Read(3);
        int count = 0;
        if (id == kDataStreamElement) {
            const int tagged = bits.Read(4);
            const int aligned = bits.Read(1);
            count = bits.Read(8);
            if (count == 255) count += bits.Read(8);
            if (tagged < 0 || aligned < 0 || count < 0) return -1;
            if (aligned != 0) bits.AlignToByte();
        } else if (id == kFillElement) {
            count = bits.Read(4);
            if (count == 15) count += bits.Read(8) - 1;
        } else {
            return id;
        }
        if (!bits.SkipBytes(count)) return -1;
    }
}

// True when the frame holds one channel: its ADTS header says so, or, in raw
// AAC, its first sound element is a single channel element. FAAD2 reports
// such a stream as two equal channels.
bool IsSingleChannel(const uint8_t* frame, size_t length)
{
    constexpr size_t kAdtsHeaderBytes = 7;
    if (length >= kAdtsHeaderBytes && frame[0] == 0xFF && (frame[1] & 0xF6) == 0xF0)
        return ((frame[2] & 1) << 2 | frame[3] >> 6) == 1;
    return FirstSoundElement(frame, length) == kSingleChannelElement;
}

// The sound output's channel order for each count (AVShow.h), as FAAD2
// names the places.
constexpr unsigned char kL = FRONT_CHANNEL_LEFT, kR = FRONT_CHANNEL_RIGHT, kC = FRONT_CHANNEL_CENTER,
                        kLfe = LFE_CHANNEL, kSl = SIDE_CHANNEL_LEFT, kSr = SIDE_CHANNEL_RIGHT,
                        kBl = BACK_CHANNEL_LEFT, kBr = BACK_CHANNEL_RIGHT, kBc = BACK_CHANNEL_CENTER;
constexpr unsigned char kOutputLayouts[9][8] = {
    {},
    {kC},
    {kL, kR},
    {kL, kR, kLfe},
    {kL, kR, kBl, kBr},
    {kL, kR, kLfe, kBl, kBr},
    {kL, kR, kC, kLfe, kSl, kSr},
    {kL, kR, kC, kLfe, kBc, kSl, kSr},
    {kL, kR, kC, kLfe, kBl, kBr, kSl, kSr},
};

// Whether the decoder's channel at `place` is heard in the layout's slot:
// the six-channel layout's surround pair takes side or back channels.
bool HeardIn(unsigned char slot, unsigned char place, size_t layout)
{
    if (slot == place) return true;
    if (layout != 6) return false;
    return (slot == kSl && place == kBl) || (slot == kSr && place == kBr);
}

} // namespace

bool CADECFaad::MapChannels(const unsigned char* places, size_t channels)
{
    // The smallest layout that has a slot for every channel; slots no
    // channel fills stay silent (a 5.0 stream plays as 5.1 without LFE).
    static_assert(std::size(kOutputLayouts) == kMaxMappedChannels + 1);
    for (size_t count = channels; count <= kMaxMappedChannels; ++count) {
        std::fill(std::begin(m_from), std::end(m_from), -1);
        size_t placed = 0;
        for (; placed < channels; ++placed) {
            size_t slot = 0;
            while (slot < count &&
                   (m_from[slot] >= 0 || !HeardIn(kOutputLayouts[count][slot], places[placed], count)))
                ++slot;
            if (slot == count) break;
            m_from[slot] = static_cast<int>(placed);
        }
        if (placed == channels) {
            m_mappedChannels = count;
            return true;
        }
    }
    return false;
}

namespace {

unsigned long HeaderlessSampleRate(int codecParam)
{
    switch (codecParam) {
    case 2:
        return 16000;
    case 4:
        return 24000;
    default:
        return 8000;
    }
}

} // namespace

CADECFaad::~CADECFaad()
{
    Close();
}

int CADECFaad::Open()
{
    Close();
    m_decoder = NeAACDecOpen();
    if (m_decoder == nullptr) return 0;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(m_decoder);
    if (m_headerless) {
        config->defObjectType = MAIN;
        config->defSampleRate = HeaderlessSampleRate(m_codecParam);
    } else {
        config->defObjectType = LC;
    }
    config->outputFormat = FAAD_FMT_16BIT;
    // Up-sampling would double the rate of every stream at 24 kHz or below
    // against the rate the recording reports.
    config->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(m_decoder, config);
    m_initialised = false;
    return 1;
}

int CADECFaad::Close()
{
    if (m_decoder == nullptr) return 0;
    NeAACDecClose(m_decoder);
    m_decoder = nullptr;
    return 1;
}

int CADECFaad::Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount)
{
    const size_t room = *ioCount;
    *ioCount = 0;
    if (m_decoder == nullptr || in == nullptr || out == nullptr || inLength <= 0) return 0;
    // FAAD2 takes the buffers as non-const but only reads them.
    auto* data = const_cast<uint8_t*>(in);
    const auto size = static_cast<unsigned long>(inLength);
    if (!m_initialised) {
        unsigned long sampleRate = 0;
        unsigned char channels = 0;
        if (NeAACDecInit(m_decoder, data, size, &sampleRate, &channels) < 0) {
            // FAAD2 may have set up part of the stream; a second init on the
            // same handle would leak it, so the next frame gets a fresh one.
            Open();
            return 0;
        }
        m_initialised = true;
    }
    NeAACDecFrameInfo info{};
    const auto* pcm = static_cast<const uint8_t*>(NeAACDecDecode(m_decoder, &info, data, size));
    if (pcm == nullptr || info.error != 0) {
        DebugTrace("NeAACDecDecode() failed");
        return 0;
    }
    if (info.samples == 0 || info.channels == 0) return 0;
    // FAAD2's frame: info.samples 16-bit samples, info.channels interleaved
    // in the order of the stream's elements (5.1: centre, left, right, back
    // left, back right, LFE).
    const size_t stride = info.channels;
    size_t channels = stride == 2 && info.ps == 0 && IsSingleChannel(in, size) ? 1 : stride;
    // Beyond stereo each channel goes to its place in the sound output's
    // order; channels of places no layout holds stay in the stream's order.
    const bool mapped = channels > 2 && MapChannels(info.channel_position, channels);
    if (mapped) channels = m_mappedChannels;
    const size_t frameBytes = channels * sizeof(int16_t);
    const size_t frames = std::min(info.samples / stride, room / frameBytes);
    if (mapped) {
        const auto* samples = reinterpret_cast<const int16_t*>(pcm);
        auto* to = reinterpret_cast<int16_t*>(out);
        for (size_t i = 0; i < frames; ++i) {
            for (size_t slot = 0; slot < channels; ++slot)
                to[i * channels + slot] =
                    m_from[slot] >= 0 ? samples[i * stride + static_cast<size_t>(m_from[slot])] : 0;
        }
    } else {
        for (size_t i = 0; i < frames; ++i)
            std::memcpy(out + i * frameBytes, pcm + i * stride * sizeof(int16_t), frameBytes);
    }
    *ioCount = static_cast<uint16_t>(frames * channels);
    m_outputRate = static_cast<int>(info.samplerate);
    m_outputChannels = static_cast<int>(channels);
    return 0;
}

bool CADECFaad::GetOutputFormat(int* rate, int* channels) const
{
    if (m_outputRate <= 0 || m_outputChannels <= 0) return false;
    *rate = m_outputRate;
    *channels = m_outputChannels;
    return true;
}
