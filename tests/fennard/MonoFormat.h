#pragma once

// The sound format most recordings declare: 16-bit PCM, one channel, 8 kHz.

#include "WinTypes.h"

inline WAVEFORMATEX Mono8kFormat()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.nAvgBytesPerSec = 16000;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    return format;
}
