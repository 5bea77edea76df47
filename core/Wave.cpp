#include "Wave.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The longest silence put before the first sound of a play.
constexpr std::uint64_t kMaxLeadUs = 5000000;

} // namespace

CWave::CWave()
    : m_input(std::make_unique<std::uint8_t[]>(kInputBytes)),
      m_output(std::make_unique<std::uint8_t[]>(kOutputBytes))
{
    AVSHOW_WVOpenWave(&m_handle);
    AVSHOW_WVSetWriteWaveCB(m_handle, this, &CWave::WriteWave);
}

CWave::~CWave()
{
    AVSHOW_WVCloseWave(m_handle);
}

int CWave::SetFormat(const WAVEFORMATEX* format, int frameBytes)
{
    if (format != nullptr) {
        std::lock_guard guard(m_formatLock);
        std::memcpy(&m_format, format, sizeof m_format);
        m_frameBytes = frameBytes;
    }
    return AVSHOW_WVSetWaveFormat(m_handle, format, frameBytes);
}

WAVEFORMATEX CWave::GetFormat() const
{
    std::lock_guard guard(m_formatLock);
    return m_format;
}

bool CWave::FollowDecodedFormat()
{
    const CADEC* decoder = m_decoder.load();
    int rate = 0;
    int channels = 0;
    if (decoder == nullptr || !decoder->GetOutputFormat(&rate, &channels)) return false;
    WAVEFORMATEX format{};
    int frameBytes = 0;
    {
        std::lock_guard guard(m_formatLock);
        if (static_cast<int>(m_format.nSamplesPerSec) == rate && m_format.nChannels == channels) return false;
        format = m_format;
        frameBytes = m_frameBytes;
    }
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    // Kept even where the output refuses it, so that it is asked once.
    SetFormat(&format, frameBytes);
    return true;
}

int CWave::Play()
{
    if (m_clock) m_alignAsked = true;
    return AVSHOW_WVPlayWave(m_handle);
}

int CWave::Stop()
{
    const int result = AVSHOW_WVStopWave(m_handle);
    m_carry = nullptr;
    m_carryBytes = 0;
    m_silenceBytes = 0;
    m_aligning = false;
    return result;
}

int CWave::Pause(int pause)
{
    return AVSHOW_WVPauseWave(m_handle, pause);
}

int CWave::SetVolume(int volume)
{
    return AVSHOW_WVSetVolume(m_handle, volume);
}

int CWave::WriteWave(std::uint8_t* buffer, int length, void* user)
{
    auto* wave = static_cast<CWave*>(user);
    int written = 0;
    while (written < length) {
        const int n = wave->ReadFrame(buffer + written, length - written);
        if (n <= 0) break;
        written += n;
    }
    return written;
}

int CWave::ReadFrame(std::uint8_t* dest, int room)
{
    if (room <= 0) return 0;
    if (m_alignAsked.exchange(false)) {
        // What was carried over lies before the new start.
        m_carry = nullptr;
        m_carryBytes = 0;
        m_silenceBytes = 0;
        m_aligning = true;
    }
    // While the sound is placed, frames the clock has passed are passed
    // over in the same pull.
    while (m_silenceBytes == 0 && m_carryBytes == 0) {
        if (m_queue == nullptr) return 0;
        _tagQueueFrame head{};
        int capacity = kInputBytes;
        while (m_queue->PopSized(&head, reinterpret_cast<char*>(m_input.get()), &capacity) == 0) {
            if (capacity == 0) return 0;
            // Larger than any audio frame: dropped, so it cannot block the queue.
            m_queue->Pop(nullptr, nullptr);
            capacity = kInputBytes;
        }
        m_carry = m_input.get();
        m_carryBytes = m_pcm != 0 ? head.length : Decode(head.length);
        if (m_carryBytes == 0) {
            if (m_aligning) continue;
            return 0;
        }
        // A new format ends this pull: the output takes the sound carried
        // over in the new format from its next pull on.
        const bool newFormat = m_pcm == 0 && FollowDecodedFormat();
        if (!Align(head.pts)) continue;
        if (newFormat) return 0;
    }
    if (m_silenceBytes > 0) {
        const int n = std::min(room, m_silenceBytes);
        std::memset(dest, 0, static_cast<size_t>(n));
        m_silenceBytes -= n;
        return n;
    }
    const int n = std::min(room, m_carryBytes);
    std::memcpy(dest, m_carry, static_cast<size_t>(n));
    m_carry += n;
    m_carryBytes -= n;
    return n;
}

// Decodes the frame in the input buffer into the output buffer and points
// the carry there; answers the PCM bytes.
int CWave::Decode(int frameLength)
{
    CADEC* decoder = m_decoder.load();
    if (decoder == nullptr) {
        if (m_request) m_request(m_input.get(), frameLength);
        return 0;
    }
    // The whole frame is decoded, never more than the buffer holds; what the
    // pull cannot take is carried over to the next.
    std::uint16_t count = std::min(kOutputBytes, int{std::numeric_limits<std::uint16_t>::max()});
    decoder->Decode(m_input.get(), frameLength, m_output.get(), &count);
    m_carry = m_output.get();
    return std::min(int{count} * 2, kOutputBytes);
}

bool CWave::Align(std::int64_t framePts)
{
    if (!m_aligning) return true;
    const std::int64_t clock = m_clock();
    const WAVEFORMATEX format = GetFormat();
    const std::int64_t block = format.nBlockAlign > 0 ? format.nBlockAlign : std::max<int>(format.nChannels, 1) * 2;
    // Whole samples of the sound from one time to a later one, a few
    // seconds at most (a time far off is damage, not a pause).
    const auto bytesOf = [&](std::int64_t from, std::int64_t to) {
        const std::uint64_t us = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
        return static_cast<std::int64_t>(std::min<std::uint64_t>(us, kMaxLeadUs)) *
               static_cast<std::int64_t>(format.nSamplesPerSec) / 1000000 * block;
    };
    if (clock > framePts) {
        const std::int64_t passed = bytesOf(framePts, clock);
        if (passed >= m_carryBytes) {
            m_carryBytes = 0;
            return false;
        }
        m_carry += passed;
        m_carryBytes -= static_cast<int>(passed);
    } else {
        m_silenceBytes = static_cast<int>(bytesOf(clock, framePts));
    }
    m_aligning = false;
    return true;
}
