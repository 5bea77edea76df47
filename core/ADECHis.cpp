#include "ADECHis.h"

#include "AVFileContract.h"

namespace {

// Codec ids beyond the contract's named ones that recorders use for their
// voice engines.
constexpr int kAdpcmCodec = 1;
constexpr int kAdpcmStreamCodec = 9;

// The G.726 rate of a codec parameter, as the offset of its mode from the
// 16 kbit/s mode: 2 -> 16, 4 -> 24, 5 -> 32, any other -> 40 kbit/s.
int G726RateStep(int codecParam)
{
    switch (codecParam) {
    case 2:
        return 0;
    case 4:
        return 1;
    case 5:
        return 2;
    default:
        return 3;
    }
}

// The engine's mode for a codec, or 0 for a codec it does not take.
int EngineMode(int audioCodec, int codecParam)
{
    switch (audioCodec) {
    case AUDIO_CODEC_G711_ALAW:
        return 1;
    case AUDIO_CODEC_G711_MULAW:
        return 2;
    case kAdpcmCodec:
        return 3;
    case AUDIO_CODEC_G726:
        return 4 + G726RateStep(codecParam);
    case AUDIO_CODEC_DEFAULT:
        return 7;
    case AUDIO_CODEC_DAX_VOICE:
        return 36 + G726RateStep(codecParam);
    case kAdpcmStreamCodec:
        return 35;
    default:
        return 0;
    }
}

} // namespace

CADECHis::~CADECHis()
{
    Close();
}

int CADECHis::Open()
{
    Close();
    const int mode = EngineMode(m_audioCodec, m_codecParam);
    m_state = mode == 0 ? nullptr : StateBlock(mode);
    return m_state != nullptr && HI_VOICE_DecReset(m_state, mode) == 0 ? 1 : 0;
}

int CADECHis::Close()
{
    HI_VOICE_DecFree(m_state);
    return 0;
}

int CADECHis::Decode(const uint8_t* in, int inLength, uint8_t* out, uint16_t* ioCount)
{
    uint16_t samples = *ioCount / 2;
    // The engine refuses a block it has not reset, and a null one.
    const int result = HI_VOICE_DecodeFrame(m_state, in, inLength, out, &samples);
    *ioCount = samples;
    return result == 0 ? 1 : 0;
}

uint8_t* CADECHis::StateBlock(int mode)
{
    switch (mode) {
    case 1:
    case 2:
        return m_g711State.data();
    case 3:
    case 35:
        return m_adpcmState.data();
    default:
        return m_g726State.data();
    }
}
