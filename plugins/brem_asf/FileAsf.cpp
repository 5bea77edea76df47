/*
 * Plays one ASF recording through the reader library's ASF_* calls behind the framework's file
 * interface. OpenFile creates the reader and judges from the header which streams decode. It
 * measures the time span, reports damage and unplayable tracks, and sets the sound format; a
 * refused file keeps no reader. ReadFrame and BackwardIFrame read one frame, report the ranges the
 * reader skipped, and pass the frame to Deliver, which rewrites it into m_buffer as the decoders
 * take it.
 */
#include "FileAsf.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "FileSearchJq.h"
#include "InfoPayload.h"
#include "LogMgr.h"
#include "NalUnits.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "RiffCodecs.h"
#include "SideData.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Starting size of m_buffer; Deliver grows the buffer when a frame needs more.
constexpr size_t kFirstBuffer = 2097152;
// Header channel counts outside 1 to this number fall back to one channel.
constexpr int kMaxSoundChannels = 8;
constexpr int kDefaultSoundRate = 8000;

bool StartsWith(const uint8_t* data, size_t length, std::initializer_list<uint8_t> prefix)
{
    return length >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data);
}

// A video payload as the decoder takes it: one stored with 4-byte lengths
// gets a start code in place of each; one that already has start codes
// stays; any other gets its first four bytes replaced, as the recorders'
// single-unit payloads need.
void ToStartCodes(uint8_t* data, size_t length)
{
    if (StartsWith(data, length, {0, 0, 1}) || StartsWith(data, length, {0, 0, 0, 1})) return;
    std::vector<LengthPrefixedUnit> units;
    // A start code takes exactly the 4 bytes of the length it replaces, so the payload keeps its
    // size and the units keep their offsets.
    if (SplitLengthPrefixed({data, length}, 4, units)) {
        for (const LengthPrefixedUnit& unit : units) std::memcpy(data + unit.offset, kStartCode, 4);
        return;
    }
    std::memcpy(data, kStartCode, 4);
}

} // namespace

// With Use::Measure, OpenFile measures with the main reader instead of creating a second one.
CFileAsf::CFileAsf(Use use) : m_use(use) {}

CFileAsf::~CFileAsf()
{
    CloseFile();
}

// A start time read from the file name wins over the header's start fields.
PartnerStart CFileAsf::StartOf(const char* path, const ASF_FILE_INFO& info)
{
    PartnerStart start;
    if (PartnerStartFromPath(path, ".asf", start)) return start;
    return {info.startYear, info.startMonth, info.startDay, info.startHour, info.startMinute, info.startSecond};
}

// A video stream is playable unless its type is ASF_VIDEO_OTHER. Each stream that cannot be
// decoded adds one reason, video's before sound's, which is the order NothingReason relies on.
CFileAsf::Playable CFileAsf::PlayableOf(const ASF_FILE_INFO& info)
{
    Playable playable;
    if (info.videoStream != 0) {
        playable.video = info.videoType != ASF_VIDEO_OTHER;
        if (!playable.video) playable.notDecoded.push_back(VideoNotDecodedReason(info.videoFourCc));
    }
    if (info.audioStream == 0) return playable;
    // G.726 codes of 2, 3, 4 or 5 bits; the voice engine's mode follows.
    const int g726Param = info.audioBits == 2 ? 2 : info.audioBits == 3 ? 4 : info.audioBits == 4 ? 5 : 1;
    switch (info.audioCodec) {
    case ASF_AUDIO_PCM:
        playable.audioCodec = AUDIO_CODEC_LINEAR_PCM;
        break;
    case ASF_AUDIO_ALAW:
        playable.audioCodec = AUDIO_CODEC_G711_ALAW;
        break;
    case ASF_AUDIO_MULAW:
        playable.audioCodec = AUDIO_CODEC_G711_MULAW;
        break;
    case ASF_AUDIO_G726:
        playable.audioCodec = AUDIO_CODEC_G726;
        playable.codecParam = g726Param;
        break;
    case ASF_AUDIO_G726LE:
        // The voice engine's G.726 of codes from the low bits up.
        playable.audioCodec = AUDIO_CODEC_DAX_VOICE;
        playable.codecParam = g726Param;
        break;
    case ASF_AUDIO_AAC:
        playable.audioCodec = AUDIO_CODEC_AAC;
        break;
    default:
        // Never handed to another codec's decoder: that plays as noise.
        playable.audioCodec = AUDIO_CODEC_NOT_DECODED;
        playable.notDecoded.push_back(SoundNotDecodedReason(info.audioFormatTag));
        break;
    }
    return playable;
}

// One reason or none is returned as it is. Two reasons merge into one NothingDecoded reason that
// carries video's first figure, then sound's, and both details.
ReadReason CFileAsf::Playable::NothingReason() const
{
    if (notDecoded.size() < 2) return notDecoded.empty() ? ReadReason{} : notDecoded.front();
    const ReadReason& video = notDecoded[0];
    const ReadReason& sound = notDecoded[1];
    ReadReason both{ReasonCode::NothingDecoded, {video.Figure(0), sound.Figure(0)}, video.detail};
    both.secondDetail = sound.detail;
    return both;
}

int CFileAsf::DurationMs(const ASF_FILE_INFO& info)
{
    return PartnerDurationMs(info.durationHours, info.durationMinutes, info.durationSeconds,
                             info.durationMilliseconds);
}

// A damaged header is reported without a reason. A cut file is reported with CutShort and
// remainMs, which OpenFile passes as the measured duration.
void CFileAsf::ReportOpenDamage(const char* path, const ASF_FILE_INFO& info, int32_t remainMs)
{
    if (info.headerDamageBytes > 0) ReportDamagedData(path, info.headerDamageAt, info.headerDamageBytes, {});
    if (info.cutAt <= 0) return;
    ReportDamagedData(path, info.cutAt, info.missingBytes, {ReasonCode::CutShort, {remainMs}});
}

// Both optionals stay empty when the seek fails or no frame of a played stream follows. Reading to
// the end leaves the reader there, which matters when it is the main reader.
CFileAsf::LastMedia CFileAsf::LastMediaMs(void* reader, const ASF_FILE_INFO& info, const Playable& playable)
{
    // From the last key frame before the end the file's length tells.
    if (ASF_SeekFrame(reader, 0, DurationMs(info), 0) != 0) return {};
    std::optional<int64_t> picture, sound;
    ASF_FRAME frame{};
    while (ASF_ReadFrame(reader, &frame) == 0) {
        if (playable.video && frame.stream == info.videoStream)
            picture = std::max(picture.value_or(frame.timeMs), frame.timeMs);
        if (playable.Sound() && frame.stream == info.audioStream)
            sound = std::max(sound.value_or(frame.timeMs), frame.timeMs);
        ASF_FreeFrame(&frame);
    }
    return {picture, sound};
}

int CFileAsf::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    if (ASF_CreateReader(&m_reader, path) != 0) return 1;
    ASF_ReadFileInfo(m_reader, &m_info);
    m_playable = PlayableOf(m_info);
    // A reader of its own measures the recording (a reader that is only
    // measured serves itself): its first frame starts the clock, the last
    // picture it holds (the last sound without pictures) ends it.
    void* probe = m_use == Use::Measure ? m_reader : nullptr;
    ASF_FRAME first{};
    // The file counts as unreadable when the second reader cannot be made or no first frame comes;
    // firstMs is then 0 from the zeroed frame.
    const bool readable =
        (probe != nullptr || ASF_CreateReader(&probe, path) == 0) && ASF_ReadFrame(probe, &first) == 0;
    const int64_t firstMs = first.timeMs;
    ASF_FreeFrame(&first);
    LastMedia last;
    if (readable && !m_playable.Nothing()) last = LastMediaMs(probe, m_info, m_playable);
    // Only a second reader is freed here; in Measure use the probe is the main reader and stays
    // open.
    if (probe != nullptr && probe != m_reader) ASF_DestroyReader(probe);
    // A refused file leaves m_reader null, so the reading and seeking calls answer 1.
    if (!readable || m_playable.Nothing()) {
        // Told as the search tells it: not "damaged", but which codecs.
        if (readable) TellRefusal(path, m_playable.NothingReason());
        ASF_DestroyReader(m_reader);
        m_reader = nullptr;
        return 1;
    }
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_damage.Clear();
    m_fileInfo.beginPts = firstMs * 1000;
    const std::optional<int64_t> lastMs = last.pictureMs ? last.pictureMs : last.soundMs;
    // Example: a first frame at 500 ms and a last picture at 60500 ms give a beginPts of 500000
    // and an endPts of 60500000. With no last frame, the end is the first frame plus the header's
    // duration; the max keeps the end from falling before the start.
    m_fileInfo.endPts = std::max(firstMs, lastMs.value_or(firstMs + DurationMs(m_info))) * 1000;
    // Sound that goes on past the last picture is the recording's too.
    m_fileInfo.durationMs = ::DurationMs(m_fileInfo.beginPts,
                                         std::max(m_fileInfo.endPts, last.soundMs.value_or(0) * 1000));
    m_parameterSets.clear();
    const uint8_t* header = nullptr;
    uint32_t headerLength = 0;
    // The header's parameter sets, in start-code form, are what Deliver puts in front of key
    // frames that lack their own. They stay empty when the header has none.
    if (ASF_GetVideoHeader(m_reader, &header, &headerLength) == 0) {
        if (const auto sets = ReadHeaderParameterSets({header, headerLength}, m_info.videoType == ASF_VIDEO_H265))
            AppendWithStartCodes(m_parameterSets, sets->sets);
    }
    CLogMgr::GetInstance()->Write(2, "OpenFile: %s, %d", path, m_info.videoType);
    ReportOpenDamage(path, m_info, m_fileInfo.durationMs);
    for (const ReadReason& reason : m_playable.notDecoded) ReportNotDecoded(path, reason);
    // Streams beside the one of each kind played, which are not.
    if (m_info.otherVideoStreams > 0) ReportNotDecoded(path, {ReasonCode::OtherVideoTracks, {m_info.otherVideoStreams}});
    if (m_info.otherAudioStreams > 0) ReportNotDecoded(path, {ReasonCode::OtherSoundTracks, {m_info.otherAudioStreams}});
    // Sound whose description a damaged header lost: nothing tells its codec.
    if (m_info.untoldStreams > 0 && m_info.audioStream == 0) ReportNotDecoded(path, {ReasonCode::SoundCodecUnknown});

    m_fileInfo.start = ToSystemTime(StartOf(path, m_info));
    int frameRate = 0;
    if (GetFileSearchJq()->GetFileFrameRate(path, &frameRate) != 0) m_fileInfo.frameRate = static_cast<uint8_t>(frameRate);

    // The stream's rate, and its channels where the decoder keeps them (the
    // voice engine's G.726 gives one).
    const int codec = m_playable.audioCodec;
    const bool perSample =
        codec == AUDIO_CODEC_LINEAR_PCM || codec == AUDIO_CODEC_G711_ALAW || codec == AUDIO_CODEC_G711_MULAW;
    // Only PCM and G.711 take the header's channel count, and only from 1 to kMaxSoundChannels;
    // every other codec is set to one channel here.
    const int channels =
        perSample && m_info.audioChannels >= 1 && m_info.audioChannels <= kMaxSoundChannels ? m_info.audioChannels : 1;
    // Example: an audioRate of 0 gives 8000 Hz. The output is declared 16-bit.
    SetWaveFormat(codec, channels, m_info.audioRate > 0 ? m_info.audioRate : kDefaultSoundRate, 16);
    m_codecParam = m_playable.codecParam;
    if (codec == AUDIO_CODEC_AAC) {
        // What the sound decodes to, from the stream's configuration (frames
        // of a stream without one carry their own ADTS headers).
        const uint8_t* config = nullptr;
        uint32_t configLength = 0;
        // Without a configuration, m_aac becomes a default AacTrackFormat and the format set above
        // stays.
        m_aac = ASF_GetAudioHeader(m_reader, &config, &configLength) == 0 && configLength > 0
                    ? ReadAacTrackFormat({config, configLength})
                    : AacTrackFormat{};
        if (configLength > 0) SetWaveFormat(codec, m_aac.channels, m_aac.rate, 16);
        m_codecParam = CodecParamOfAacIndex(m_aac.samplingIndex);
    }
    return 0;
}

// The destructor also runs this; a second call finds no reader and only answers 0.
int CFileAsf::CloseFile()
{
    CAutoLock lock(&m_lock);
    if (m_reader != nullptr) ASF_DestroyReader(m_reader);
    m_reader = nullptr;
    return 0;
}

int CFileAsf::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_reader == nullptr) return 1;
    // Seeks by the video stream's number to time 0; a file without video passes stream 0, as the
    // other seeks do.
    return ASF_SeekFrame(m_reader, m_info.videoStream, 0, 0) == 0 ? 0 : 1;
}

int CFileAsf::GetVideoDecode(int* videoCodec)
{
    CAutoLock lock(&m_lock);
    // Any video type other than H.265 is announced as H.264, including for a file without a video
    // stream. A video stream that PlayableOf refused is announced as not decoded.
    int codec = m_info.videoType == ASF_VIDEO_H265 ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
    if (m_info.videoStream != 0 && !m_playable.video) codec = VIDEO_CODEC_NOT_DECODED;
    CLogMgr::GetInstance()->Write(2, "GetVideoDecode: %d, %d", m_info.videoType, codec);
    if (videoCodec != nullptr) *videoCodec = codec;
    return 0;
}

// Only logs the skipped frame, with its length and time.
void CFileAsf::ReportDamage(const ASF_FRAME& read, const char* what) const
{
    CLogMgr::GetInstance()->Write(2, "%s: skipped a frame of %u bytes at %lld ms (%s)", m_path, read.length,
                                  static_cast<long long>(read.timeMs), what);
}

// Picks the frame's kind by stream number, only for a stream that exists (nonzero) and, for video
// and sound, is playable. The data is copied into m_buffer before ASF_FreeFrame releases it.
void CFileAsf::Deliver(ASF_FRAME& read, _tagFrameInfo* frame)
{
    // Made at the first frame: a search opens files without reading them.
    if (m_buffer.empty()) m_buffer.resize(kFirstBuffer);
    frame->pts = read.timeMs * 1000;
    frame->data = m_buffer.data();
    const size_t length = read.length;
    if (read.stream == m_info.sideDataStream && read.stream != 0) {
        const uint32_t converted = ConvertSideData(read.data, length, m_buffer.data());
        if (converted == 0) {
            ReportDamage(read, "side data shorter than its flags say");
        } else {
            frame->length = converted;
            frame->type = REC_FRAME_INFO;
        }
    } else if (read.stream == m_info.videoStream && read.stream != 0 && m_playable.video) {
        if (length < 4) {
            ReportDamage(read, "video frame too short");
        } else {
            // Room in front for the header's parameter sets, which a key
            // frame without its own needs.
            const size_t room = read.key != 0 ? m_parameterSets.size() : 0;
            if (m_buffer.size() < room + length) m_buffer.resize(room + length);
            uint8_t* payload = m_buffer.data() + room;
            std::memcpy(payload, read.data, length);
            ToStartCodes(payload, length);
            const NalUnitKinds kinds{m_info.videoType == ASF_VIDEO_H265};
            const bool withSets = room > 0 && !kinds.HasParameterSets(SplitAnnexB({payload, length}));
            if (withSets) std::memcpy(m_buffer.data(), m_parameterSets.data(), room);
            frame->data = withSets ? m_buffer.data() : payload;
            frame->length = static_cast<uint32_t>(withSets ? room + length : length);
            frame->type = read.key != 0 ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
        }
    } else if (read.stream == m_info.audioStream && read.stream != 0 && m_playable.Sound()) {
        // AAC frames get an ADTS header built from m_aac. An empty result sends the frame out as
        // stored.
        const std::vector<uint8_t> aac = m_playable.audioCodec == AUDIO_CODEC_AAC
                                             ? WithAdtsHeader({read.data, length}, m_aac)
                                             : std::vector<uint8_t>();
        const uint8_t* bytes = aac.empty() ? read.data : aac.data();
        const size_t size = aac.empty() ? length : aac.size();
        if (m_buffer.size() < size) m_buffer.resize(size);
        frame->data = m_buffer.data();
        std::memcpy(m_buffer.data(), bytes, size);
        frame->length = static_cast<uint32_t>(size);
        frame->reserved = static_cast<uint32_t>(m_info.audioBits);
        frame->type = REC_FRAME_AUDIO;
    }
    ASF_FreeFrame(&read);
}

void CFileAsf::ReportSkipped()
{
    // What of the recording each range cost, from its start.
    const int64_t beginMs = m_fileInfo.beginPts / 1000;
    // Ranges are measured from the recording's first frame and clamped at 0. Example: a beginPts
    // of 500000 gives a beginMs of 500, and a loss from 2500 to 4500 ms becomes {2000, 4000}.
    const auto span = [beginMs](int64_t fromMs, int64_t toMs) {
        return std::vector<int64_t>{std::max<int64_t>(fromMs - beginMs, 0), std::max<int64_t>(toMs - beginMs, 0)};
    };
    ASF_SKIPPED skipped{};
    while (ASF_ReadSkipped(m_reader, &skipped) == 0) {
        // A range that is neither lost nor repeated goes to m_damage with an empty reason.
        ReadReason reason;
        if (skipped.lost != 0) {
            reason = {ReasonCode::RecordingLost, span(skipped.lostFromMs, skipped.lostToMs)};
        } else if (skipped.repeated != 0) {
            reason = {ReasonCode::RecordingRepeated, span(skipped.repeatedFromMs, skipped.repeatedToMs)};
        }
        m_damage.Skipped(m_path, skipped.offset, skipped.bytes, reason);
    }
}

int CFileAsf::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_reader == nullptr) return 1;
    ASF_FRAME read{};
    const int result = ASF_ReadFrame(m_reader, &read);
    // Runs before the result is checked, so ranges skipped on the way to a failed read or to the
    // end are still reported.
    ReportSkipped();
    if (result != 0) return 1;
    Deliver(read, frame);
    return 0;
}

int CFileAsf::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_reader == nullptr) return 1;
    ASF_FRAME read{};
    const int result = ASF_BackwardIFrame(m_reader, &read);
    ReportSkipped();
    if (result != 0) return 1;
    Deliver(read, frame);
    return 0;
}

int CFileAsf::SeekIFrame(int64_t pts, int)
{
    const int64_t beginPts = m_fileInfo.beginPts;
    // pts is in microseconds on the same clock as beginPts, and a pts before the start seeks to 0.
    // Example: a beginPts of 500000 and a pts of 10500000 give 10000 ms.
    const int64_t offsetMs = pts >= beginPts ? (pts - beginPts) / 1000 : 0;
    DebugTrace("CFileAsf[%p]::SeekIFrame nMinSecond:%lld, pts:%lld", static_cast<void*>(this),
               static_cast<long long>(offsetMs), static_cast<long long>(pts));
    CAutoLock lock(&m_lock);
    if (m_reader == nullptr) return 1;
    return ASF_SeekFrame(m_reader, 0, offsetMs, 0) == 0 ? 0 : 1;
}

int CFileAsf::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    return 1;
}
