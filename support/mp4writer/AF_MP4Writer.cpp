#include "AF_MP4Writer.h"

#include "AacConfig.h"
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

int AF_MP4Writer::WriteVideo(ByteSpan data, bool key, int timeMs)
{
    if (!m_file || !VideoExpected()) return 0;
    if (data.empty() || timeMs == 0) return -1;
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
    if (m_file->base[static_cast<size_t>(TrackKind::Video)] == -1 && !key) return 0;
    const int64_t shownMs = FileTime(TrackKind::Video, timeMs);
    if (shownMs < m_file->start[static_cast<size_t>(TrackKind::Video)]) return 0;
    if (!m_file->pictures.Add({.bytes = std::move(sample), .ptsMs = shownMs, .key = key}, 1000 / (m_fps * 2)))
        return -1;
    return WriteSettledPictures();
}

int AF_MP4Writer::WriteSettledPictures()
{
    int result = 0;
    for (CDecodeTimes::Picture& picture : m_file->pictures.TakeSettled()) {
        MuxSample sample{.bytes = std::move(picture.bytes),
                         .dtsMs = picture.dtsMs,
                         .ptsMs = picture.ptsMs,
                         .key = picture.key};
        if (m_file->output.Add(TrackKind::Video, std::move(sample), 0) != 0) result = -1;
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
        const int64_t frameMs = std::max<int64_t>(int64_t{kAacFrameSamples} * 1000 / sampleRate, 1);
        m_file->output.SetAudioFormat(sampleRate, channels, bits, std::move(*config), frameMs);
    }
    if (data.empty()) return 0; // an announcement only
    const ByteSpan frame = data.subspan(std::min(AdtsHeaderLength(data), data.size()));
    if (frame.empty()) return -1;
    return AddSample(TrackKind::Audio, std::vector<uint8_t>(frame.begin(), frame.end()), timeMs,
                     kAudioRetryMs);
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
    return AddSample(TrackKind::Text, std::vector<uint8_t>(data.begin(), data.end()), timeMs, kTextRetryMs);
}

int64_t AF_MP4Writer::FileTime(TrackKind kind, int timeMs)
{
    const size_t slot = static_cast<size_t>(kind);
    int& base = m_file->base[slot];
    if (base == -1) {
        base = timeMs;
        if (m_file->origin == -1) m_file->origin = timeMs;
        // A track that begins after the file's first sample keeps its place
        // against the others (an empty edit before it).
        m_file->start[slot] = std::max<int64_t>(int64_t{timeMs} - m_file->origin, 0);
    }
    return m_file->start[slot] + int64_t{timeMs} - base;
}

int AF_MP4Writer::AddSample(TrackKind kind, std::vector<uint8_t> bytes, int timeMs, int retryStepMs)
{
    const int64_t time = FileTime(kind, timeMs);
    return m_file->output.Add(kind, MuxSample{.bytes = std::move(bytes), .dtsMs = time, .ptsMs = time},
                              retryStepMs);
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
