/*
 * Sets a partner-generation reader's audio format under the reader's lock.
 */
#include "RecFileC.h"

#include "AutoLock.h"

int CRecFileC::SetWaveFormat(int audioCodec, int channels, int samplesPerSec, int bitsPerSample)
{
    CAutoLock lock(&m_lock);
    m_waveFormat.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    m_waveFormat.nChannels = static_cast<WORD>(channels);
    m_waveFormat.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    m_audioCodec = audioCodec;
    // For example 2 channels of 16 bits give 2 × 16 / 8 = 4 bytes.
    m_waveFormat.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    m_frameBytes = audioCodec == AUDIO_CODEC_AAC ? kAacAudioFrameBytes : kDefaultAudioFrameBytes;
    return m_waveFormat.nBlockAlign;
}
