#include "FileMp4.h"

#include "AacTrackFormat.h"
#include "AutoLock.h"
#include "FileSearchmp4.h"
#include "InfoPayload.h"
#include "NalUnits.h"
#include "ReadProblemReport.h"
#include "RecSearch.h"
#include "TextSample.h"
#include "WinTime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>

namespace {

using Track = CMp4Source::Track;

// Seconds from 1904 to 1970.
constexpr uint64_t kMp4EpochTo1970 = 2082844800;
// The MPEG-4 Visual start codes that begin the stream's headers (visual
// object sequence, visual object, video object, video object layer).
constexpr uint8_t kVisualObjectSequence = 0xB0;
constexpr uint8_t kVisualObject = 0xB5;
constexpr uint8_t kLastVideoObjectLayer = 0x2F;

// Whether an MPEG-4 Visual sample begins with the stream's headers.
bool BeginsWithMpeg4Headers(const std::vector<uint8_t>& sample)
{
    if (sample.size() < 4 || sample[0] != 0 || sample[1] != 0 || sample[2] != 1) return false;
    return sample[3] == kVisualObjectSequence || sample[3] == kVisualObject ||
           sample[3] <= kLastVideoObjectLayer;
}

// An access unit delimiter, which stands before an access unit's other units.
bool IsDelimiter(const NalUnitKinds& kinds, std::span<const uint8_t> unit)
{
    return kinds.Type(unit) == (kinds.h265 ? 35 : 9);
}

SYSTEMTIME LocalTimeOf(int64_t seconds1970)
{
    const time_t seconds = static_cast<time_t>(seconds1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    return SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1), 0,
                      static_cast<WORD>(local.tm_mday), static_cast<WORD>(local.tm_hour),
                      static_cast<WORD>(local.tm_min), static_cast<WORD>(local.tm_sec), 0};
}

} // namespace

CFileMp4::CFileMp4()
{
    m_waveFormat.nSamplesPerSec = 16000;
    m_waveFormat.nAvgBytesPerSec = 32000;
    m_frameBytes = kAacAudioFrameBytes;
    m_audioCodec = AUDIO_CODEC_AAC;
    m_codecParam = 0;
}

CFileMp4::~CFileMp4()
{
    CloseFile();
}

int CFileMp4::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    m_source.reset();
    if (path == nullptr) return 1;
    // A path the reader's buffer cannot hold is refused, never cut.
    if (std::strlen(path) >= sizeof m_path) {
        ReportUnreadable(path, ENAMETOOLONG);
        return 1;
    }
    ReadReason refusal;
    m_source = CMp4Source::Open(path, &refusal);
    if (!m_source) {
        if (!refusal.Empty()) TellRefusal(path, refusal);
        return 1;
    }
    std::strcpy(m_path, path);
    m_damage.Clear();

    const CMp4Source::TrackInfo& sound = m_source->Info(CMp4Source::kSound);
    if (sound.present) {
        // What the sound decodes to: the player's sound output plays it so.
        const AacTrackFormat aac = ReadAacTrackFormat(sound.configuration);
        SetWaveFormat(AUDIO_CODEC_AAC, aac.channels, aac.rate, 16);
        m_codecParam = CodecParamOfAacIndex(aac.samplingIndex);
        // The ADTS headers tell the track's own rate and channels.
        m_aacIndex = aac.samplingIndex;
        m_aacChannels = aac.channelConfiguration;
    } else {
        m_audioCodec = AUDIO_CODEC_NONE;
    }

    int64_t longestMs = 0;
    for (Track track : {CMp4Source::kVideo, CMp4Source::kSound}) {
        const CMp4Source::TrackInfo& info = m_source->Info(track);
        if (info.present) longestMs = std::max(longestMs, m_source->ToMs(track, info.duration));
    }
    m_fileInfo.durationMs = static_cast<int32_t>(std::clamp<int64_t>(longestMs, 0, INT32_MAX));
    m_fileInfo.beginPts = 0;
    // The last picture's time where the edits show one: a picture after it
    // is only decoded for those before it (the core shows none of them).
    const std::optional<int64_t> lastPicture = m_source->Info(CMp4Source::kVideo).lastShown;
    m_fileInfo.endPts = lastPicture ? m_source->ToUs(CMp4Source::kVideo, *lastPicture)
                                    : int64_t{m_fileInfo.durationMs} * 1000;

    // The start: from the name, else the movie's creation time, else today.
    const uint64_t created = m_source->CreationTime();
    if (!ParseNameTime(path, &m_fileInfo.start)) {
        if (created > kMp4EpochTo1970) {
            m_fileInfo.start = LocalTimeOf(static_cast<int64_t>(std::min<uint64_t>(created - kMp4EpochTo1970, INT64_MAX)));
        } else {
            GetLocalTime(&m_fileInfo.start);
            m_fileInfo.start.wHour = m_fileInfo.start.wMinute = m_fileInfo.start.wSecond = 0;
            m_fileInfo.start.wMilliseconds = 0;
        }
    }

    m_parameterSets.clear();
    m_lengthSize = 4;
    const CMp4Source::TrackInfo& video = m_source->Info(CMp4Source::kVideo);
    if (video.present && video.frameRate > 0)
        m_fileInfo.frameRate = static_cast<uint8_t>(std::clamp(std::lround(video.frameRate), 1L, 255L));
    // A file of sound alone says so: the conversion then makes a file of
    // its sound, waiting for no pictures.
    if (!video.present) m_fileInfo.videoCodec = VIDEO_CODEC_NONE;
    if (video.present) {
        switch (video.codec) {
        case CMp4Source::Codec::Mpeg4:
            m_fileInfo.videoCodec = VIDEO_CODEC_MPEG4;
            // Its headers go in front of key frames that lack them.
            m_parameterSets = video.configuration;
            break;
        default: {
            const bool h265 = video.codec == CMp4Source::Codec::H265;
            m_fileInfo.videoCodec = h265 ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
            if (const auto sets = ReadHeaderParameterSets(video.configuration, h265)) {
                m_lengthSize = sets->lengthSize;
                AppendWithStartCodes(m_parameterSets, sets->sets);
            }
            break;
        }
        }
    }
    TakeUndecodedTracks();
    Rewind();
    return 0;
}

void CFileMp4::Rewind()
{
    m_steppedBackTo.reset();
    for (Track track : {CMp4Source::kVideo, CMp4Source::kSound, CMp4Source::kText}) {
        m_tracks[track].next = 0;
        m_tracks[track].pending = false;
    }
}

void CFileMp4::TakeUndecodedTracks()
{
    if (!m_source->UndecodedVideo().empty()) {
        m_fileInfo.videoCodec = VIDEO_CODEC_NOT_DECODED;
        ReportNotDecoded(m_path, {ReasonCode::VideoNotDecoded, {}, m_source->UndecodedVideo()});
    }
    if (!m_source->UndecodedSound().empty()) {
        m_audioCodec = AUDIO_CODEC_NOT_DECODED;
        ReportNotDecoded(m_path, {ReasonCode::SoundNotDecoded, {}, m_source->UndecodedSound()});
    }
    // One sound track plays; the others are named, never dropped unsaid.
    if (m_source->OtherSoundTracks() > 0)
        ReportNotDecoded(m_path, {ReasonCode::OtherSoundTracks, {m_source->OtherSoundTracks()}});
}

int CFileMp4::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_source.reset();
    return 0;
}

int CFileMp4::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_source) Rewind();
    return 0;
}

bool CFileMp4::MakeVideo(TrackState& state, bool sync)
{
    std::vector<LengthPrefixedUnit> split;
    if (!SplitLengthPrefixed(state.sample, m_lengthSize, split)) return false;
    NalUnitList units;
    for (const LengthPrefixedUnit& unit : split) {
        if (!unit.unit.empty()) units.push_back(unit.unit);
    }
    if (units.empty()) return false;
    const NalUnitKinds kinds{m_source->Info(CMp4Source::kVideo).codec == CMp4Source::Codec::H265};
    auto first = [&](auto&& wanted) -> std::optional<size_t> {
        for (size_t i = 0; i < units.size(); ++i) {
            if (wanted(units[i])) return i;
        }
        return std::nullopt;
    };
    state.frame.clear();
    if (sync && kinds.HasParameterSets(units)) {
        AppendWithStartCodes(state.frame, units, 0);
        state.type = REC_FRAME_KEY_VIDEO;
        return true;
    }
    if (const auto key = sync ? first([&](auto u) { return kinds.IsKey(u); }) : std::nullopt) {
        state.frame = m_parameterSets;
        AppendWithStartCodes(state.frame, units, *key);
        state.type = REC_FRAME_KEY_VIDEO;
        return true;
    }
    if (const auto sps = first([&](auto u) { return kinds.IsSps(u); })) {
        AppendWithStartCodes(state.frame, units, *sps);
        state.type = REC_FRAME_KEY_VIDEO;
        return true;
    }
    // A sync sample without an IDR picture is a recovery point (an open
    // group of pictures begins there): decoding may begin at it, with its
    // recovery point message.
    if (sync) {
        state.frame = m_parameterSets;
        AppendWithStartCodes(state.frame, units, first([&](auto u) { return !IsDelimiter(kinds, u); }).value_or(0));
        state.type = REC_FRAME_KEY_VIDEO;
        return true;
    }
    AppendWithStartCodes(state.frame, units, first([&](auto u) { return kinds.IsPlainSlice(u); }).value_or(0));
    state.type = REC_FRAME_VIDEO;
    return true;
}

void CFileMp4::MakeMpeg4Video(TrackState& state, bool sync) const
{
    state.type = sync ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
    state.frame.clear();
    // A key frame starts with the headers, so that decoding can begin at it.
    if (sync && !BeginsWithMpeg4Headers(state.sample)) state.frame = m_parameterSets;
    state.frame.insert(state.frame.end(), state.sample.begin(), state.sample.end());
}

void CFileMp4::MakeSound(TrackState& state) const
{
    state.type = REC_FRAME_AUDIO;
    state.frame = WithAdtsHeader(state.sample, {.samplingIndex = m_aacIndex, .channelConfiguration = m_aacChannels});
}

bool CFileMp4::Load(Track track, uint32_t position)
{
    TrackState& state = m_tracks[track];
    CMp4Source::Sample sample;
    if (!m_source->SampleAt(track, position, sample)) return false;
    bool made = false;
    if (m_source->Read(sample, state.sample)) {
        switch (track) {
        case CMp4Source::kVideo:
            if (m_source->Info(track).codec == CMp4Source::Codec::Mpeg4) {
                MakeMpeg4Video(state, sample.sync);
                made = !state.sample.empty();
            } else {
                made = MakeVideo(state, sample.sync);
            }
            break;
        case CMp4Source::kSound:
            MakeSound(state);
            made = true;
            break;
        default: {
            state.frame.resize(CInfoPayload::kMaxSize);
            const uint32_t length = ParseTextSample(state.sample.data(), state.sample.size(), state.frame.data());
            // A sample without a reading (a gap in the track) gives no frame.
            if (length == 0) return false;
            state.frame.resize(length);
            state.type = REC_FRAME_INFO;
            made = true;
            break;
        }
        }
    }
    if (!made) {
        if (sample.offset != CMp4Source::kLost) m_damage.Skipped(m_path, sample.offset, sample.size);
        return false;
    }
    state.decodeUs = m_source->ToUs(track, sample.time);
    state.shownUs = m_source->ToUs(track, sample.shown);
    state.fromUs = m_source->ToUs(track, sample.visible ? sample.shown : sample.editAt);
    return true;
}

void CFileMp4::Fill(Track track)
{
    TrackState& state = m_tracks[track];
    if (!m_source->Info(track).present) return;
    while (!state.pending && state.next < m_source->Info(track).positions) {
        const uint32_t position = state.next++;
        state.pending = Load(track, position);
    }
}

void CFileMp4::Deliver(TrackState& state, _tagFrameInfo* frame)
{
    frame->pts = state.shownUs;
    frame->data = state.frame.data();
    frame->length = static_cast<uint32_t>(state.frame.size());
    frame->type = state.type;
    state.pending = false;
}

int CFileMp4::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_source) return 1;
    for (Track track : {CMp4Source::kVideo, CMp4Source::kSound, CMp4Source::kText}) Fill(track);
    TrackState& video = m_tracks[CMp4Source::kVideo];
    TrackState& sound = m_tracks[CMp4Source::kSound];
    TrackState& text = m_tracks[CMp4Source::kText];
    if (video.pending) {
        if (text.pending && text.decodeUs <= video.decodeUs) {
            Deliver(text, frame);
        } else if (sound.pending && sound.decodeUs < video.decodeUs) {
            Deliver(sound, frame);
        } else {
            // Read on past another key frame, a step back may take the one
            // stepped back to last again.
            if (video.type == REC_FRAME_KEY_VIDEO && m_steppedBackTo != video.next - 1) m_steppedBackTo.reset();
            Deliver(video, frame);
        }
        return 0;
    }
    if (!sound.pending) return 1;
    Deliver(sound, frame);
    return 0;
}

void CFileMp4::AlignToTime(int64_t us)
{
    for (Track track : {CMp4Source::kSound, CMp4Source::kText}) {
        TrackState& state = m_tracks[track];
        const CMp4Source::TrackInfo& info = m_source->Info(track);
        if (!info.present) continue;
        // Nothing before the start is played; after its end, nothing is left.
        const int64_t time = m_source->FromUs(track, std::max<int64_t>(us, 0));
        state.next = time < info.duration ? m_source->SampleToReadAt(track, time) : info.positions;
        state.pending = false;
    }
}

int CFileMp4::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_source) return 1;
    int64_t us = pts;
    if (m_source->Info(CMp4Source::kVideo).present) {
        // The last track time whose microseconds (rounded down, as delivered)
        // do not pass the target: a key frame shown at 2,999,000.4 us is not
        // at or before 2,998,999 us.
        const int64_t last = m_source->FromUs(CMp4Source::kVideo, pts + 1) - 1;
        const auto key = m_source->KeyShownAt(last);
        CMp4Source::Sample sample;
        if (!key || !m_source->SampleAt(CMp4Source::kVideo, *key, sample)) return 1;
        m_tracks[CMp4Source::kVideo].next = *key;
        m_tracks[CMp4Source::kVideo].pending = false;
        // Sound and text from the key frame on (a key frame an edit does not
        // show: from the edit's start), as after a key step back.
        us = m_source->ToUs(CMp4Source::kVideo, sample.visible ? sample.shown : sample.editAt);
    }
    m_steppedBackTo.reset();
    AlignToTime(us);
    return 0;
}

int CFileMp4::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    for (;;) {
        if (ReadFrame(frame, infoFrame) != 0) {
            frame->length = 0;
            infoFrame->length = 0;
            return 1;
        }
        if (frame->type == REC_FRAME_KEY_VIDEO) return 0;
    }
}

int CFileMp4::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    TrackState& video = m_tracks[CMp4Source::kVideo];
    if (!m_source || video.next < 2) return 1;
    // Back from the sample before the one read last.
    for (uint32_t position = video.next - 1; position-- > 0;) {
        // A key frame an edit needs and does not show stands for the edit's
        // start: a step back from there goes on to the one before it.
        if (position == m_steppedBackTo || !Load(CMp4Source::kVideo, position) || video.type != REC_FRAME_KEY_VIDEO)
            continue;
        if (video.shownUs < video.fromUs) {
            m_steppedBackTo = position;
        } else {
            m_steppedBackTo.reset();
        }
        video.next = position + 1;
        video.pending = true;
        Deliver(video, frame);
        AlignToTime(video.fromUs);
        return 0;
    }
    frame->length = 0;
    infoFrame->length = 0;
    return 1;
}
