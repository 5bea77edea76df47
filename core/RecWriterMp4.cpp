#include "RecWriterMp4.h"

#include "AutoLock.h"
#include "CoreLog.h"
#include "LogText.h"
#include "MP4Writer.h"
#include "OutputRegister.h"
#include "PtsArithmetic.h"
#include "RegularFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr size_t kPcmBytes = 65536; // G.726 at 2 bits expands 8 times
constexpr int kAdtsHeaderBytes = 7;
constexpr int kAacFrameSamples = 1024;
// AAC passed on is kept this many frames before the file's start: the
// decoder needs the frame before the first one heard.
constexpr int kPrimingFrames = 2;
// The writer's codec of a file without video.
constexpr int kNoVideo = 2;
// A key frame this far behind the latest picture written comes from data
// out of its place (a picture's own reordering reaches a few frames).
constexpr int64_t kBehindUs = 1000000;
// Longer pauses in the sound are a break in the recording's clock rather
// than silence to fill.
constexpr int64_t kMaxSilenceMs = 10 * 60 * 1000;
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
    Discard();
}

int CRecWriterMp4::Open(const char* path)
{
    CAutoLock lock(&m_lock);
    m_waitForKey = 1;
    // Outputs go where recordings can be read from: any path the system takes.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= PATH_MAX) return 1;
    // The name is taken here, never through a link and never over another
    // file; the writer then writes into the temporary file beside it.
    m_reserved = CreateOutputFile(path, O_WRONLY);
    if (!m_reserved.IsOpen()) return 1;
    m_outputPath = path;
    m_identity = IdentityOf(m_reserved.Get());
    if (!m_written.Open(path, 0666)) {
        RemoveFiles();
        return 1;
    }
    if (m_writer == nullptr) m_writer = MP4WriterInit();
    if (m_writer == nullptr) return 1;
    m_path = "/proc/self/fd/" + std::to_string(m_written.Get());
    m_pcm.assign(kPcmBytes, 0);
    return 0;
}

int CRecWriterMp4::SetVideoFormat(const _tagRecFileInfo& info, int reencoded, int width, int height)
{
    CAutoLock lock(&m_lock);
    if (m_writer == nullptr) return 1;
    const uint8_t videoCodec = info.videoCodec;
    m_videoExpected = reencoded != 0 || DeliversPictures(videoCodec);
    const int codec = !m_videoExpected ? kNoVideo
                      : reencoded == 0 && (videoCodec == VIDEO_CODEC_H265_KIT || videoCodec == VIDEO_CODEC_H265) ? 1
                                                                                                               : 0;
    const int fps = info.frameRate != 0 ? info.frameRate : 25;
    m_begin = info.beginPts;
    m_fileOpen = MP4WriterCreateFile(m_writer, m_path.c_str(), codec, width, height, fps) == 0 ? 1 : 0;
    if (m_fileOpen == 0) return 1;
    // Any source may carry information frames, from any moment on.
    MP4WriterWriteGps2File(m_writer, nullptr, 0, 0);
    return 0;
}

void CRecWriterMp4::SetAudioFormat(const WAVEFORMATEX& format, int /*frameBytes*/, int audioCodec, int codecParam)
{
    CAutoLock lock(&m_lock);
    m_format = format;
    m_audioCodec = audioCodec;
    m_codecParam = codecParam;
    if (audioCodec == AUDIO_CODEC_NONE || m_writer == nullptr || m_fileOpen == 0) return;
    if (audioCodec == AUDIO_CODEC_AAC) {
        // The stream's own header tells the track's format.
        MP4WriterWriteAudio2File(m_writer, nullptr, 0, 0, 0, 0, 0);
        return;
    }
    if (audioCodec != AUDIO_CODEC_LINEAR_PCM) m_decoder.Open(audioCodec, codecParam);
    const int rate = format.nSamplesPerSec != 0 ? static_cast<int>(format.nSamplesPerSec) : 8000;
    const int channels = std::clamp<int>(format.nChannels, 1, 2);
    if (m_encoder.Open(AUDIO_CODEC_AAC, rate, channels) == 0) return;
    m_aacRate = rate;
    m_aacChannels = channels;
    // The encoder's first frame is its priming: it ends where the sound fed
    // to it begins.
    m_encodedSamples = -m_encoder.GetDelaySamples();
    MP4WriterWriteAudio2File(m_writer, nullptr, 0, 0, rate, channels, 16);
}

void CRecWriterMp4::SetStart(int64_t pts)
{
    CAutoLock lock(&m_lock);
    if (m_writer != nullptr && m_fileOpen != 0 && !m_start) StartClock(pts);
}

void CRecWriterMp4::SetEnd(int64_t pts)
{
    CAutoLock lock(&m_lock);
    int timeMs = 0;
    if (m_writer != nullptr && m_fileOpen != 0 && m_start && TimeMs(pts, &timeMs))
        MP4WriterSetEnd(m_writer, timeMs);
}

void CRecWriterMp4::StartClock(int64_t pts)
{
    // Never before the recording's begin: what a source shows only from its
    // begin on (a trimmed clip) starts the file there.
    m_start = std::max(pts, m_begin);
    MP4WriterSetStart(m_writer, kStartMs);
    m_aacNextMs = kStartMs;
}

bool CRecWriterMp4::TimeMs(int64_t pts, int* ms) const
{
    int64_t offset = 0;
    if (__builtin_sub_overflow(pts, *m_start, &offset)) return false;
    const int64_t time = offset / 1000 + kStartMs;
    if (time < 1 || time > INT32_MAX) return false;
    *ms = static_cast<int>(time);
    return true;
}

void CRecWriterMp4::Count(Track track, int written)
{
    ++m_offered[track];
    if (written == 0) ++m_taken[track];
}

int CRecWriterMp4::Write(const uint8_t* data, int length, int type, int64_t pts)
{
    CAutoLock lock(&m_lock);
    if (m_writer == nullptr || m_fileOpen == 0 || data == nullptr || length <= 0) return 0;
    const bool picture = type == REC_FRAME_KEY_VIDEO || type == REC_FRAME_VIDEO;
    if (type == REC_FRAME_AUDIO && pts == 0 && m_begin > 0) {
        // Sound without a time of its own (0 lies before the recording) is
        // heard with the last picture.
        if (m_lastVideoPts == 0) return 0;
        pts = m_lastVideoPts;
    }
    // Where no start was set, the clock starts at the first sound or key
    // frame.
    if (!m_start) {
        const bool sound = type == REC_FRAME_AUDIO && m_audioCodec != AUDIO_CODEC_NONE;
        if (type != REC_FRAME_KEY_VIDEO && !sound) return 0;
        StartClock(pts);
    }
    if (picture) {
        if (m_waitForKey != 0) {
            if (type != REC_FRAME_KEY_VIDEO) return 0;
            m_waitForKey = 0;
            m_firstKey = pts;
        }
        // A picture shown before the first key frame (a B picture of an
        // open GOP) refers to pictures the file does not hold.
        if (pts < *m_firstKey) return 0;
        if (type == REC_FRAME_KEY_VIDEO)
            m_behind = m_taken[kVideo] > 0 && pts < PtsShift(m_lastVideoPts, -kBehindUs);
        if (m_behind) {
            if (m_leftOut++ == 0)
                GetCoreLog(1)->WriteStrInfoEx(
                    1, "CRecWriterMp4 pictures read out of their place left out from pts %lld",
                    static_cast<long long>(pts));
            return 0;
        }
    }
    int timeMs = 0;
    if (!TimeMs(pts, &timeMs)) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CRecWriterMp4 frame of type %d at a time the file cannot hold dropped: pts %lld",
                                      type, static_cast<long long>(pts));
        return 0;
    }
    int written = -1;
    switch (type) {
    case REC_FRAME_KEY_VIDEO:
    case REC_FRAME_VIDEO:
        m_lastVideoPts = std::max(m_lastVideoPts, pts);
        written = Checked(
            MP4WriterWriteVideo2File(m_writer, data, length, type == REC_FRAME_KEY_VIDEO ? 1 : 0, timeMs));
        Count(kVideo, written);
        break;
    case REC_FRAME_AUDIO: {
        const int taken = m_taken[kSound];
        WriteAudio(data, length, pts, timeMs);
        return m_taken[kSound] > taken ? 1 : 0;
    }
    case REC_FRAME_INFO:
        // A reading from before the start holds at the start.
        written = Checked(MP4WriterWriteGps2File(m_writer, reinterpret_cast<const char*>(data), length,
                                                 std::max(timeMs, kStartMs)));
        Count(kText, written);
        break;
    default:
        return 0;
    }
    return written == 0 ? 1 : 0;
}

void CRecWriterMp4::WriteAudio(const uint8_t* data, int length, int64_t pts, int timeMs)
{
    if (m_audioCodec == AUDIO_CODEC_NONE) return;
    if (m_audioCodec == AUDIO_CODEC_AAC) {
        PassAac(data, length, timeMs);
        return;
    }
    if (!m_encoder.IsOpen()) {
        Count(kSound, -1);
        return;
    }
    if (m_audioCodec == AUDIO_CODEC_LINEAR_PCM) {
        EncodeSound(data, length - length % 2, pts);
        return;
    }
    int pcmBytes = 0;
    m_decoder.Decode(data, length, m_pcm.data(), static_cast<int>(m_pcm.size()), &pcmBytes);
    if (pcmBytes > 0) {
        EncodeSound(m_pcm.data(), pcmBytes, pts);
    } else {
        ++m_offered[kSound];
    }
}

void CRecWriterMp4::PassAac(const uint8_t* data, int length, int timeMs)
{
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
    if (m_aacRate <= 0) {
        Count(kSound, -1);
        return;
    }
    const int64_t frameMs = AacFrameMs();
    // Before the start only the frames the decoder needs to begin there: the
    // source's priming is not heard.
    if (timeMs < kStartMs - kPrimingFrames * frameMs) return;
    // The first frame only primes the decoder for the second, which it
    // overlaps (FAAD2 gives it no sound): it waits for the second and goes
    // right before it, so that no silence put before a late sound comes
    // between the two.
    if (!m_aacFirstPassed) {
        if (!m_aacFirst) {
            m_aacFirst = HeldAac{std::vector<uint8_t>(data, data + length), timeMs};
            return;
        }
        PassHeldAac(std::max<int64_t>(m_aacFirst->timeMs, timeMs - frameMs));
    }
    PassAacFrame(data, length, timeMs);
}

void CRecWriterMp4::PassHeldAac(int64_t timeMs)
{
    if (!m_aacFirst) return;
    PassAacFrame(m_aacFirst->bytes.data(), static_cast<int>(m_aacFirst->bytes.size()), timeMs);
    m_aacFirst.reset();
    m_aacFirstPassed = true;
}

void CRecWriterMp4::PassAacFrame(const uint8_t* data, int length, int64_t timeMs)
{
    const int64_t frameMs = AacFrameMs();
    const int64_t pause = timeMs - m_aacNextMs;
    if (pause >= frameMs && pause <= kMaxSilenceMs) WriteAacSilence(m_aacNextMs, pause / frameMs, frameMs);
    Count(kSound, Checked(MP4WriterWriteAudio2File(m_writer, data, length, static_cast<int>(timeMs), m_aacRate,
                                                   m_aacChannels, 16)));
    m_aacNextMs = timeMs + frameMs;
}

int64_t CRecWriterMp4::AacFrameMs() const
{
    return std::max<int64_t>(int64_t{kAacFrameSamples} * 1000 / m_aacRate, 1);
}

void CRecWriterMp4::WriteAacSilence(int64_t timeMs, int64_t count, int64_t frameMs)
{
    if (!m_encoder.IsOpen() && m_encoder.Open(AUDIO_CODEC_AAC, m_aacRate, std::min(m_aacChannels, 2)) == 0) return;
    const std::vector<uint8_t> silence(static_cast<size_t>(kAacFrameSamples) * std::min(m_aacChannels, 2) * 2, 0);
    // The encoder gives its frames a frame or two late: feed until enough came.
    for (int64_t written = 0, fed = 0; written < count && fed < count + 4; ++fed) {
        m_encoder.EncodeSome(silence.data(), static_cast<int>(silence.size()));
        while (written < count && m_encoder.NextFrame(m_encoded)) {
            const int64_t at = timeMs + written * frameMs;
            Checked(MP4WriterWriteAudio2File(m_writer, m_encoded.data(), static_cast<int>(m_encoded.size()),
                                             static_cast<int>(std::min<int64_t>(at, INT32_MAX)), m_aacRate,
                                             m_aacChannels, 16));
            ++written;
        }
    }
}

void CRecWriterMp4::EncodeSound(const uint8_t* pcm, int bytes, int64_t pts)
{
    ++m_offered[kSound];
    const int64_t bytesPerSample = int64_t{2} * m_aacChannels;
    int64_t samples = bytes / bytesPerSample;
    // Where it is heard, in samples from the start; what lies before the
    // start is not heard.
    int64_t at = (pts - *m_start) * m_aacRate / 1000000;
    const int64_t before = std::clamp<int64_t>(-at, 0, samples);
    pcm += before * bytesPerSample;
    samples -= before;
    at += before;
    // Silence up to where this sound is heard, so that the track keeps its
    // place against the picture: all of it before the first sound (as where
    // a part starts at a key frame before the first sound packet after it),
    // later a pause of a frame at least, as shorter ones are the source's
    // timing rather than silence.
    const int64_t pause = at - m_fedSamples;
    const int64_t shortest = m_fedSamples == 0 ? 1 : kAacFrameSamples;
    if (pause >= shortest && pause <= kMaxSilenceMs * m_aacRate / 1000) {
        const std::vector<uint8_t> silence(static_cast<size_t>(kAacFrameSamples * bytesPerSample), 0);
        for (int64_t left = pause; left > 0; left -= kAacFrameSamples) {
            const int64_t part = std::min<int64_t>(left, kAacFrameSamples);
            m_encoder.EncodeSome(silence.data(), static_cast<int>(part * bytesPerSample));
            WriteEncoded();
        }
        m_fedSamples += pause;
    }
    if (samples == 0) return;
    m_encoder.EncodeSome(pcm, static_cast<int>(samples * bytesPerSample));
    m_fedSamples += samples;
    WriteEncoded();
}

void CRecWriterMp4::WriteEncoded()
{
    // Encoded frames follow each other by their sample count from the
    // file's start, the first (the encoder's priming) before it.
    const int frameSamples = m_encoder.GetFrameSamples();
    while (m_encoder.NextFrame(m_encoded)) {
        const int64_t ms = kStartMs + m_encodedSamples * 1000 / m_aacRate;
        const int written = Checked(MP4WriterWriteAudio2File(
            m_writer, m_encoded.data(), static_cast<int>(m_encoded.size()),
            static_cast<int>(std::clamp<int64_t>(ms, 1, INT32_MAX)), m_aacRate, m_aacChannels, 16));
        if (written == 0) ++m_taken[kSound];
        m_encodedSamples += frameSamples;
    }
}

int CRecWriterMp4::Checked(int result)
{
    if (result == MP4WRITER_FILE_FAILED) m_writeFailed = true;
    return result;
}

int CRecWriterMp4::PicturesLeftOut()
{
    CAutoLock lock(&m_lock);
    return m_leftOut;
}

bool CRecWriterMp4::WriteFailed()
{
    CAutoLock lock(&m_lock);
    return m_writeFailed;
}

bool CRecWriterMp4::TracksComplete()
{
    CAutoLock lock(&m_lock);
    if (m_videoExpected ? m_taken[kVideo] == 0 : m_taken[kSound] == 0) return false;
    for (size_t track = 0; track < m_offered.size(); ++track) {
        if (m_offered[track] > 0 && m_taken[track] == 0) return false;
    }
    return true;
}

int CRecWriterMp4::Close()
{
    CAutoLock lock(&m_lock);
    m_waitForKey = 1;
    int result = 1;
    if (m_writer != nullptr && m_fileOpen != 0) {
        if (m_audioCodec != AUDIO_CODEC_AAC && m_encoder.IsOpen()) {
            m_encoder.Flush();
            WriteEncoded();
        }
        // A sound of one frame.
        if (m_aacFirst) PassHeldAac(m_aacFirst->timeMs);
        result = MP4WriterSaveFile(m_writer) == 0 ? 0 : 1;
    }
    EndWriter();
    // The whole file takes the reserved name, only while the name is still
    // that reservation. A file that could not be finished (a full disk) is
    // no conversion: nothing cut short stays under its name.
    if (m_reserved.IsOpen()) {
        struct stat atName;
        const bool reserved = lstat(m_outputPath.c_str(), &atName) == 0 && atName.st_dev == m_identity.device &&
                              atName.st_ino == m_identity.inode;
        if (result == 0 && reserved && m_written.Commit()) {
            COutputRegister::Forget(m_identity);
            m_reserved.Close();
        } else {
            result = 1;
            RemoveFiles();
        }
    }
    m_outputPath.clear();
    return result;
}

void CRecWriterMp4::Discard()
{
    CAutoLock lock(&m_lock);
    if (!m_reserved.IsOpen() && m_writer == nullptr) return;
    // The files go first: the writer may still write its index into the
    // temporary file, and on a slow disk that takes time.
    if (m_reserved.IsOpen()) {
        GetCoreLog(1)->WriteStrInfoEx(1, "CRecWriterMp4 output not finished (stopped before its end), removed: %s",
                                      EscapeLogText(m_outputPath).c_str());
        RemoveFiles();
    }
    EndWriter();
    m_outputPath.clear();
}

void CRecWriterMp4::EndWriter()
{
    if (m_writer != nullptr) MP4WriterExit(m_writer);
    m_writer = nullptr;
    m_fileOpen = 0;
    m_pcm.clear();
}

void CRecWriterMp4::RemoveFiles()
{
    m_written.Cancel();
    if (m_reserved.IsOpen()) RemoveOutputFile(m_outputPath.c_str(), m_identity);
    m_reserved.Close();
}
