#include "RecWriterMp4.h"

#include "AutoLock.h"
#include "MP4Writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPcmBytes = 65536; // G.726 at 2 bits expands 8 times
constexpr int kAdtsHeaderBytes = 7;
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

bool IsAdts(const uint8_t* data, int length)
{
    return length >= kAdtsHeaderBytes && data[0] == 0xFF && (data[1] & 0xF6) == 0xF0;
}

// The AAC rate a header-less stream's codec parameter names, 0 for none.
int RateOfCodecParam(int codecParam)
{
    switch (codecParam) {
    case 1:
    case 7:
        return 44100;
    case 2:
        return 16000;
    case 3:
        return 8000;
    case 4:
        return 24000;
    case 5:
        return 32000;
    case 6:
        return 48000;
    default:
        return 0;
    }
}

} // namespace

CRecWriterMp4::~CRecWriterMp4()
{
    Close();
}

int CRecWriterMp4::Open(const char* path)
{
    CAutoLock lock(&m_lock);
    m_waitForKey = 1;
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= MAX_PATH) return 1;
    if (m_writer == nullptr) m_writer = MP4WriterInit();
    if (m_writer == nullptr) return 1;
    m_path = path;
    m_pcm.assign(kPcmBytes, 0);
    return 0;
}

int CRecWriterMp4::SetVideoFormat(const _tagRecFileInfo& info, int reencoded, int width, int height)
{
    CAutoLock lock(&m_lock);
    if (m_writer == nullptr) return 1;
    const uint8_t videoCodec = info.videoCodec;
    const int codec =
        reencoded == 0 && (videoCodec == VIDEO_CODEC_H265_KIT || videoCodec == VIDEO_CODEC_H265) ? 1 : 0;
    const int fps = info.frameRate != 0 ? info.frameRate : 25;
    m_fileOpen = MP4WriterCreateFile(m_writer, m_path.c_str(), codec, width, height, fps) == 0 ? 1 : 0;
    return m_fileOpen != 0 ? 0 : 1;
}

void CRecWriterMp4::SetAudioFormat(const WAVEFORMATEX& format, int /*frameBytes*/, int audioCodec, int codecParam)
{
    CAutoLock lock(&m_lock);
    m_format = format;
    m_audioCodec = audioCodec;
    m_codecParam = codecParam;
    if (audioCodec == AUDIO_CODEC_NONE) return;
    if (audioCodec != AUDIO_CODEC_AAC && audioCodec != AUDIO_CODEC_LINEAR_PCM)
        m_decoder.Open(audioCodec, codecParam);
    if (audioCodec != AUDIO_CODEC_AAC) {
        const int rate = format.nSamplesPerSec != 0 ? static_cast<int>(format.nSamplesPerSec) : 8000;
        const int channels = std::clamp<int>(format.nChannels, 1, 2);
        m_encoder.Open(AUDIO_CODEC_AAC, rate, channels);
        m_aacRate = rate;
        m_aacChannels = channels;
    }
}

int CRecWriterMp4::TimeMs(int64_t pts, int64_t base)
{
    const int64_t ms = (pts - base) / 1000;
    if (ms <= 0) return 1;
    return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

int CRecWriterMp4::Write(const uint8_t* data, int length, int type, int64_t pts)
{
    CAutoLock lock(&m_lock);
    if (m_writer == nullptr || m_fileOpen == 0 || data == nullptr || length <= 0) return 0;
    if (m_waitForKey != 0) {
        if (type != REC_FRAME_KEY_VIDEO) return 0;
        m_waitForKey = 0;
    }
    switch (type) {
    case REC_FRAME_KEY_VIDEO:
    case REC_FRAME_VIDEO:
        if (m_videoBase < 0) m_videoBase = pts;
        m_lastVideoPts = pts;
        MP4WriterWriteVideo2File(m_writer, data, length, type == REC_FRAME_KEY_VIDEO ? 1 : 0, TimeMs(pts, m_videoBase));
        break;
    case REC_FRAME_AUDIO:
        WriteAudio(data, length, pts != 0 ? pts : m_lastVideoPts);
        break;
    case REC_FRAME_INFO:
        if (m_textBase < 0) m_textBase = pts;
        MP4WriterWriteGps2File(m_writer, reinterpret_cast<const char*>(data), length, TimeMs(pts, m_textBase));
        break;
    default:
        return 0;
    }
    return 1;
}

void CRecWriterMp4::WriteAudio(const uint8_t* data, int length, int64_t pts)
{
    if (m_audioCodec == AUDIO_CODEC_NONE) return;
    if (m_audioBase < 0) m_audioBase = pts;
    if (m_audioCodec == AUDIO_CODEC_AAC) {
        // The track's configuration comes from the stream's own header.
        if (m_aacRate == 0) {
            if (IsAdts(data, length)) {
                const int index = (data[2] >> 2) & 0x0F;
                m_aacRate = index < static_cast<int>(std::size(kAacRates)) ? kAacRates[index] : 0;
                m_aacChannels = ((data[2] & 0x01) << 2) | (data[3] >> 6);
            } else {
                m_aacRate = RateOfCodecParam(m_codecParam);
                if (m_aacRate == 0) m_aacRate = static_cast<int>(m_format.nSamplesPerSec);
                m_aacChannels = m_format.nChannels;
            }
            if (m_aacChannels <= 0) m_aacChannels = 1;
        }
        if (m_aacRate <= 0) return;
        MP4WriterWriteAudio2File(m_writer, data, length, TimeMs(pts, m_audioBase), m_aacRate, m_aacChannels, 16);
        return;
    }
    if (!m_encoder.IsOpen()) return;
    if (m_audioCodec == AUDIO_CODEC_LINEAR_PCM) {
        m_encoder.EncodeSome(data, length - length % 2);
    } else {
        int pcmBytes = 0;
        m_decoder.Decode(data, length, m_pcm.data(), static_cast<int>(m_pcm.size()), &pcmBytes);
        if (pcmBytes <= 0) return;
        m_encoder.EncodeSome(m_pcm.data(), pcmBytes);
    }
    WriteEncoded();
}

void CRecWriterMp4::WriteEncoded()
{
    // Encoded frames follow each other by their sample count, so each has
    // its own time however the source's frames fall.
    const int frameSamples = m_encoder.GetFrameSamples();
    while (m_encoder.NextFrame(m_encoded)) {
        const int64_t ms = m_encodedSamples * 1000 / m_aacRate;
        MP4WriterWriteAudio2File(m_writer, m_encoded.data(), static_cast<int>(m_encoded.size()),
                                 static_cast<int>(std::min<int64_t>(ms + 1, INT32_MAX)), m_aacRate, m_aacChannels, 16);
        m_encodedSamples += frameSamples;
    }
}

int CRecWriterMp4::Close()
{
    CAutoLock lock(&m_lock);
    m_waitForKey = 1;
    int result = 1;
    if (m_writer != nullptr) {
        if (m_fileOpen != 0) {
            m_encoder.Flush();
            WriteEncoded();
            result = MP4WriterSaveFile(m_writer) == 0 ? 0 : 1;
        }
        MP4WriterExit(m_writer);
        m_writer = nullptr;
    }
    m_fileOpen = 0;
    m_pcm.clear();
    return result;
}
