#include "AF_MP4Writer.h"

#include "AacConfig.h"
#include "MP4Writer.h"
#include "PictureSize.h"
#include "WinTypes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kDefaultFps = 25;
constexpr int kMaxFps = 1000;
constexpr int kDefaultBits = 16;
constexpr int kDefaultChannels = 2;
constexpr int kMaxBits = 32;
constexpr int kAudioRetryMs = 40;
constexpr int kTextRetryMs = 40;
constexpr int64_t kTextNominalMs = 1000;
constexpr int kAacFrameSamples = 1024;
// A larger "parameter set" is garbage; keeping it would only bloat the file.
constexpr size_t kMaxParameterSetBytes = 16 * 1024;

size_t SlotOf(UnitRole role)
{
    return role == UnitRole::Vps ? 0 : role == UnitRole::Sps ? 1 : 2;
}

} // namespace

AF_MP4Writer::~AF_MP4Writer()
{
    // A destructor must not throw; a file that cannot be finished is lost.
    try {
        if (m_file) SaveFile();
    } catch (...) {
    }
}

int AF_MP4Writer::CreateFile(const char* path, int codec, int width, int height, int fps)
{
    if (m_file) SaveFile();
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= MAX_PATH) return -1;
    m_codec = codec;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_fps = fps <= 0 ? kDefaultFps : std::min(fps, kMaxFps);
    auto file = std::make_unique<OpenFile>(VideoExpected(), std::max(1000 / m_fps, 1));
    if (!file->output.Open(path)) return -1;
    m_file = std::move(file);
    return 0;
}

int AF_MP4Writer::SetStart(int timeMs)
{
    if (!m_file || m_file->origin) return -1;
    m_file->origin = timeMs;
    return 0;
}

int AF_MP4Writer::SetEnd(int timeMs)
{
    if (!m_file || m_file->lastShown) return -1;
    m_file->lastShown = timeMs;
    return 0;
}

int AF_MP4Writer::WriteVideo(ByteSpan data, bool key, int timeMs)
{
    if (!m_file || !VideoExpected()) return 0;
    if (data.empty() || timeMs == 0) return -1;
    // Pictures wait in the reordering before they reach the file: one that
    // is held there must not hide that the file is already lost.
    if (m_file->output.Failed()) return MP4WRITER_FILE_FAILED;
    std::vector<uint8_t> sample;
    const bool trackExists = m_file->output.HasTrack(TrackKind::Video);
    for (ByteSpan unit : SplitUnits(data)) {
        const UnitRole role = RoleOfUnit(Kind(), unit);
        if (role == UnitRole::Keep) {
            AppendWithStartCode(sample, unit);
        } else if (role != UnitRole::Drop && !trackExists) {
            const ByteSpan set = TrimTrailingZeros(unit);
            if (!set.empty() && set.size() <= kMaxParameterSetBytes)
                m_file->parameterSets[SlotOf(role)].assign(set.begin(), set.end());
        }
    }
    if (!trackExists && !MakeVideoTrack(sample)) return 0;
    if (sample.empty()) return 0;
    // Nothing is written before the first key frame, nor what is shown
    // before it (pictures that refer to pictures before the file).
    if (!m_file->firstKeyMs && !key) return 0;
    const int64_t shownMs = FileTime(timeMs);
    if (!m_file->firstKeyMs) m_file->firstKeyMs = shownMs;
    if (shownMs < *m_file->firstKeyMs) return 0;
    if (!m_file->pictures.Add({.bytes = std::move(sample), .ptsMs = shownMs, .key = key}, 1000 / (m_fps * 2)))
        return -1;
    return WriteSettledPictures();
}

int AF_MP4Writer::WriteSettledPictures()
{
    int result = 0;
    // Where the video's edit ends: the last picture shown keeps its frame.
    std::optional<int64_t> lastShownMs;
    int64_t endMs = 0;
    if (m_file->lastShown) {
        lastShownMs = FileTime(*m_file->lastShown);
        endMs = *lastShownMs + std::max(1000 / m_fps, 1);
        m_file->output.SetEnd(TrackKind::Video, endMs);
    }
    for (CDecodeTimes::Picture& picture : m_file->pictures.TakeSettled()) {
        if (lastShownMs && picture.ptsMs > *lastShownMs) {
            // Decoded after every picture shown: nothing needs it.
            if (picture.dtsMs > endMs) continue;
            // At the end it is decoded, not shown.
            picture.ptsMs = endMs;
        }
        MuxSample sample{.bytes = std::move(picture.bytes), .dts = picture.dtsMs, .pts = picture.ptsMs, .key = picture.key};
        // A failed file is told as such; a refused picture does not hide it.
        const int added = m_file->output.Add(TrackKind::Video, std::move(sample), 0);
        if (added == MP4WRITER_FILE_FAILED || (added != 0 && result == 0)) result = added;
    }
    return result;
}

bool AF_MP4Writer::MakeVideoTrack(ByteSpan sampleUnits)
{
    auto& sets = m_file->parameterSets;
    const bool h265 = Kind() == VideoKind::H265;
    if ((h265 && sets[0].empty()) || sets[1].empty() || sets[2].empty()) return false;
    std::vector<uint8_t> config;
    for (size_t slot = h265 ? 0 : 1; slot < sets.size(); ++slot)
        AppendWithStartCode(config, sets[slot]);
    std::optional<PictureSize> size;
    if (!h265 && m_width > 0 && m_height > 0) {
        size = PictureSize{m_width, m_height};
    } else {
        // The parser needs a slice besides the parameter sets to tell the size.
        std::vector<uint8_t> probe = config;
        probe.insert(probe.end(), sampleUnits.begin(), sampleUnits.end());
        size = PictureSizeOfStream(Kind(), probe);
    }
    if (!size) return false;
    m_file->output.SetVideoFormat(Kind(), *size, std::move(config), std::max(1000 / m_fps, 1));
    for (auto& set : sets)
        set.clear();
    return true;
}

int AF_MP4Writer::WriteAudio(ByteSpan data, int timeMs, int sampleRate, int channels, int bits)
{
    if (!m_file) return 0;
    if (!m_file->output.HasTrack(TrackKind::Audio)) {
        if (sampleRate <= 0) {
            // Announced without a format: its first frame will tell it.
            if (data.empty()) m_file->output.ExpectTrack(TrackKind::Audio);
            return 0;
        }
        if (channels <= 0) channels = kDefaultChannels;
        if (bits <= 0 || bits > kMaxBits) bits = kDefaultBits;
        auto config = MakeAudioSpecificConfig(sampleRate, channels);
        if (!config) return -1;
        m_file->output.SetAudioFormat(sampleRate, channels, bits, std::move(*config), kAacFrameSamples);
        m_file->audioRate = sampleRate;
    }
    if (data.empty()) return 0; // an announcement only
    const ByteSpan frame = data.subspan(std::min(AdtsHeaderLength(data), data.size()));
    if (frame.empty()) return -1;
    const int64_t at = AudioSample(timeMs, m_file->audioRate);
    const int added = m_file->output.Add(
        TrackKind::Audio, MuxSample{.bytes = std::vector<uint8_t>(frame.begin(), frame.end()), .dts = at, .pts = at},
        int64_t{kAudioRetryMs} * m_file->audioRate / 1000);
    if (added == 0) m_file->nextAudioSample = at + kAacFrameSamples;
    return added;
}

int64_t AF_MP4Writer::AudioSample(int timeMs, int sampleRate)
{
    const int64_t at = FileTime(timeMs) * sampleRate / 1000;
    const std::optional<int64_t> next = m_file->nextAudioSample;
    return next && at > *next - kAacFrameSamples / 2 && at < *next + kAacFrameSamples / 2 ? *next : at;
}

int AF_MP4Writer::WriteText(ByteSpan data, int timeMs)
{
    if (!m_file) return 0;
    if (data.empty()) {
        // Announced: made by its first sample, so that a file whose texts
        // never come has no empty track.
        if (!m_file->output.HasTrack(TrackKind::Text)) m_file->output.ExpectTrack(TrackKind::Text);
        return 0;
    }
    m_file->output.SetTextFormat(kTextNominalMs);
    const int64_t at = FileTime(timeMs);
    return m_file->output.Add(
        TrackKind::Text, MuxSample{.bytes = std::vector<uint8_t>(data.begin(), data.end()), .dts = at, .pts = at},
        kTextRetryMs);
}

int64_t AF_MP4Writer::FileTime(int timeMs)
{
    if (!m_file->origin) m_file->origin = timeMs;
    // Each track keeps its place against the others: one that begins later
    // than the file begins with an empty edit, what comes before the file's
    // start is decoded but not shown.
    return int64_t{timeMs} - *m_file->origin;
}

int AF_MP4Writer::SaveFile()
{
    if (!m_file) return -1;
    m_file->pictures.Finish();
    WriteSettledPictures();
    const bool finished = m_file->output.Finish();
    m_file.reset();
    return finished ? 0 : -1;
}
