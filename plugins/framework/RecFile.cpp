/*
 * Holds the state every format's reader shares and copies it out under the reader's lock.
 * Construction sets 8 kHz mono 16-bit PCM and 25 frames per second until a format's OpenFile fills
 * in the real values. SetWaveFormat derives the block size and byte rate from its arguments. Each
 * Copy getter skips a null out-pointer, so a caller asks only for the parts it needs.
 */
#include "RecFile.h"

#include "AutoLock.h"

CRecFile::CRecFile()
{
    SetDefaultWaveFormat();
    m_fileInfo.frameRate = 25;
}

CRecFile::~CRecFile() = default;

void CRecFile::SetDefaultWaveFormat()
{
    m_waveFormat = WAVEFORMATEX{};
    m_waveFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_waveFormat.nChannels = 1;
    // nAvgBytesPerSec is 8000 samples x 2-byte blocks = 16000, and nBlockAlign is 1 channel x 16
    // bits / 8 = 2.
    m_waveFormat.nSamplesPerSec = 8000;
    m_waveFormat.nAvgBytesPerSec = 16000;
    m_waveFormat.nBlockAlign = 2;
    m_waveFormat.wBitsPerSample = 16;
}

int CRecFile::SetWaveFormat(int audioCodec, int channels, int samplesPerSec, int bitsPerSample)
{
    CAutoLock lock(&m_lock);
    m_waveFormat.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    m_waveFormat.nChannels = static_cast<WORD>(channels);
    m_audioCodec = audioCodec;
    m_waveFormat.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    // For example, two channels of 16 bits give a 4-byte block, and at 44100 Hz that is 176400
    // bytes per second.
    m_waveFormat.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    m_waveFormat.nAvgBytesPerSec = m_waveFormat.nSamplesPerSec * m_waveFormat.nBlockAlign;
    m_frameBytes = audioCodec == AUDIO_CODEC_AAC ? kAacAudioFrameBytes : kDefaultAudioFrameBytes;
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        SetDefaultWaveFormat();
        return 1;
    }
    return 0;
}

int CRecFile::GetVideoDecode(int* videoCodec)
{
    CAutoLock lock(&m_lock);
    if (videoCodec != nullptr) *videoCodec = m_fileInfo.videoCodec;
    return 0;
}

int CRecFile::CopyWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam)
{
    CAutoLock lock(&m_lock);
    if (format != nullptr) *format = m_waveFormat;
    if (frameBytes != nullptr) *frameBytes = m_frameBytes;
    if (audioCodec != nullptr) *audioCodec = m_audioCodec;
    if (codecParam != nullptr) *codecParam = m_codecParam;
    return 0;
}

int CRecFile::CopyFileInfo(_tagRecFileInfo* info)
{
    CAutoLock lock(&m_lock);
    if (info != nullptr) *info = m_fileInfo;
    return 0;
}

int CRecFile::CopyTerminalInfo(_tagTerminalInfo* info)
{
    CAutoLock lock(&m_lock);
    if (info != nullptr) *info = m_terminalInfo;
    return m_terminalValid != 0 ? 0 : 1;
}

int CRecFile::CopyIOName(_tagIOName* names)
{
    CAutoLock lock(&m_lock);
    if (names != nullptr) *names = m_ioName;
    return m_ioValid != 0 ? 0 : 1;
}
