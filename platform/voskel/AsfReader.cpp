#include "AsfReader.h"

#include "LittleEndian.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

// Times beyond this many milliseconds are no recording's; two of them add up
// without overflow, also in microseconds.
constexpr int64_t kLongestMs = INT64_MAX / 4000;

bool IsTag(uint32_t tag, const char* text)
{
    return tag == MKTAG(text[0], text[1], text[2], text[3]);
}

bool IsH265(const AVCodecParameters* p)
{
    const uint32_t tag = p->codec_tag;
    return p->codec_id == AV_CODEC_ID_HEVC || IsTag(tag, "H265") || IsTag(tag, "h265") || IsTag(tag, "HEVC") ||
           IsTag(tag, "hevc") || IsTag(tag, "hvc1") || IsTag(tag, "hev1");
}

bool IsH264(const AVCodecParameters* p)
{
    const uint32_t tag = p->codec_tag;
    return p->codec_id == AV_CODEC_ID_H264 || IsTag(tag, "H264") || IsTag(tag, "h264") || IsTag(tag, "X264") ||
           IsTag(tag, "avc1");
}

int AudioCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE:
        return ASF_AUDIO_PCM;
    case AV_CODEC_ID_PCM_ALAW:
        return ASF_AUDIO_ALAW;
    case AV_CODEC_ID_PCM_MULAW:
        return ASF_AUDIO_MULAW;
    case AV_CODEC_ID_ADPCM_G726:
        return ASF_AUDIO_G726;
    case AV_CODEC_ID_ADPCM_G726LE:
        return ASF_AUDIO_G726LE;
    case AV_CODEC_ID_AAC:
        return ASF_AUDIO_AAC;
    default:
        return ASF_AUDIO_OTHER;
    }
}

// Header objects a demuxer refuses are passed over one by one this often,
// then all that are left at once.
constexpr int kObjectsPaddedOneByOne = 4;

// Frames begun this many bytes before the packet where the reading turns to
// the plan are joined anew where the demuxer had not delivered them.
constexpr int64_t kTurnWindow = 1 << 20;

// The pictures the first group is learnt from, at most.
constexpr size_t kLearnPictures = 64;

// Whether a video stream the demuxer was told of is of a codec it does not
// know (side data is declared so; so is a picture stream whose codec's tag
// was damaged) while none shows pictures.
bool PicturesMayBeUntold(const AVFormatContext* format)
{
    bool unknown = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (IsH264(p) || IsH265(p)) return false;
        unknown = unknown || p->codec_id == AV_CODEC_ID_NONE;
    }
    return unknown;
}

// Whether the first packet the header lays out carries a stream of which
// the demuxer was told nothing (its description was damaged away).
bool CarriesUntoldStream(int fd, const AsfHeader& header, const AVFormatContext* format)
{
    std::vector<uint8_t> bytes(header.packetSize);
    if (!ReadFileExactly(fd, header.firstPacketAt, bytes.data(), bytes.size())) return false;
    const auto packet = ParseAsfPacket(bytes, header.packetSize, [](int) { return true; });
    if (!packet) return false;
    return std::any_of(packet->payloads.begin(), packet->payloads.end(), [&](const AsfPayload& payload) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->id == payload.stream) return false;
        }
        return true;
    });
}

} // namespace

CAsfReader::~CAsfReader()
{
    ClearQueue();
    for (AVPacket*& packet : m_joined) av_packet_free(&packet);
    avformat_close_input(&m_format);
}

void CAsfReader::ClearQueue()
{
    for (Queued& queued : m_queue) av_packet_free(&queued.packet);
    m_queue.clear();
}

std::unique_ptr<CAsfReader> CAsfReader::Open(const char* path)
{
    if (path == nullptr) return nullptr;
    std::unique_ptr<CAsfReader> reader(new CAsfReader);
    off_t size = 0;
    reader->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!reader->m_fd.IsOpen()) return nullptr;
    reader->m_size = size;
    if (!reader->OpenFormat()) return nullptr;
    reader->FindStreams();
    reader->ReadFirstTime();
    reader->FillLength();
    return reader;
}

bool CAsfReader::OpenFormat()
{
    const std::vector<uint8_t> head = ReadAsfHead(m_fd.Get(), m_size, false);
    const bool stored = OpenDemuxer(head);
    if (stored && m_check && m_check->Checking() && !CarriesUntoldStream(m_fd.Get(), m_check->Header(), m_format) &&
        !PicturesMayBeUntold(m_format))
        return true;
    // A header that cannot be read as stored (or only by the demuxer, whose
    // packets then go unchecked, or without the packets' size, or without a
    // stream the packets carry, or with no codec for its pictures) is
    // mended from what the rest of it and the packets tell; where the
    // demuxer still refuses it, the objects it can do without are passed
    // over, one after another.
    std::vector<uint8_t> mended = ReadAsfHead(m_fd.Get(), m_size, true);
    m_headerMend = MendAsfHeader(mended, m_fd.Get(), m_size);
    if (m_headerMend.Mended()) {
        // One at a time at first; each try opens the demuxer over the whole
        // head, so after a few the rest go at once.
        for (int tries = 0;; ++tries) {
            if (OpenDemuxer(mended) && (m_check || !stored)) return true;
            if (!PadOptionalObjects(mended, tries < kObjectsPaddedOneByOne ? 1 : SIZE_MAX)) break;
        }
    }
    m_headerMend = {};
    return stored && OpenDemuxer(head);
}

bool CAsfReader::OpenDemuxer(std::vector<uint8_t> head)
{
    avformat_close_input(&m_format);
    m_check.reset();
    auto header = ReadAsfHeader(head, m_size);
    const int64_t declaredEnd = header ? header->dataEnd : 0;
    if (header) {
        header->dataEnd = GrownDataEnd(m_fd.Get(), m_size, *header);
        // The demuxer reads no packet past the data size the file gives.
        if (header->dataEnd != declaredEnd)
            SetLe64(head.data() + header->headerSize + 16, static_cast<uint64_t>(header->dataEnd - header->headerSize));
        head.resize(static_cast<size_t>(header->firstPacketAt));
    }
    // A packet cut short would come out as frames that lack their ends.
    const bool cut = header && header->dataEnd > m_size;
    m_io = std::make_unique<CDescriptorIo>(m_fd.Get(), cut ? WholePacketsEnd(*header, m_size) : m_size);
    if (m_io->Context() == nullptr) return false;
    if (header) m_io->Overlay(0, std::move(head));
    m_format = avformat_alloc_context();
    if (m_format == nullptr) return false;
    m_format->pb = m_io->Context();
    // Packets as stored: a parser would join and split video frames.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&m_format, "", av_find_input_format("asf"), nullptr) < 0) {
        m_format = nullptr; // freed by the failed open
        return false;
    }
    if (m_format->nb_streams == 0) return false;
    if (header) {
        // The demuxer numbers its streams as the file does; the packets
        // carry a stream whose lost description the mended header leaves out.
        std::bitset<128> numbers = m_headerMend.carried;
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const int id = m_format->streams[i]->id;
            if (id > 0 && id < 128) numbers.set(static_cast<size_t>(id));
        }
        m_check = std::make_unique<CAsfDataCheck>(m_fd.Get(), m_size, *header, [numbers](int stream) {
            return numbers.test(static_cast<size_t>(stream));
        });
    }
    return true;
}

void CAsfReader::FindStreams()
{
    int otherVideo = -1;   // of a codec the demuxer knows but not H.264 or H.265
    int unknownVideo = -1; // of a codec it does not know: side data, as ASF writers declare it
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* p = m_format->streams[i]->codecpar;
        const int index = static_cast<int>(i);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            if ((IsH264(p) || IsH265(p)) && (m_video < 0)) {
                m_video = index;
            } else if (p->codec_id == AV_CODEC_ID_NONE) {
                if (unknownVideo < 0) unknownVideo = index;
            } else if (otherVideo < 0) {
                otherVideo = index;
            }
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (m_audio < 0) m_audio = index;
            else ++m_info.otherAudioStreams;
        } else if (p->codec_type == AVMEDIA_TYPE_DATA && m_sideData < 0) {
            m_sideData = index;
        }
    }
    if (m_sideData < 0) m_sideData = unknownVideo;
    if (m_video >= 0) {
        const AVCodecParameters* p = m_format->streams[m_video]->codecpar;
        m_info.videoType = IsH265(p) ? ASF_VIDEO_H265 : ASF_VIDEO_H264;
        if (p->extradata != nullptr && p->extradata_size > 0)
            m_videoHeader.assign(p->extradata, p->extradata + p->extradata_size);
        m_counts = std::make_unique<CPictureCounts>(m_info.videoType == ASF_VIDEO_H265, m_videoHeader);
    } else if (otherVideo >= 0) {
        m_video = otherVideo;
        m_info.videoType = ASF_VIDEO_OTHER;
    }
    // Picture streams of a codec the demuxer knows, beside the one delivered.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* p = m_format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->codec_id != AV_CODEC_ID_NONE && static_cast<int>(i) != m_video)
            ++m_info.otherVideoStreams;
    }
    if (m_video >= 0) m_info.videoFourCc = m_format->streams[m_video]->codecpar->codec_tag;
    // Streams the first packets carry that the demuxer was told nothing of.
    std::bitset<128> untold = m_headerMend.carried;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const int id = m_format->streams[i]->id;
        if (id > 0 && id < 128) untold.reset(static_cast<size_t>(id));
    }
    m_info.untoldStreams = static_cast<int32_t>(untold.count());
    m_info.videoStream = StreamNumber(m_video);
    m_info.audioStream = StreamNumber(m_audio);
    m_info.sideDataStream = StreamNumber(m_sideData);
    FillAudio();
    FillStart();
}

void CAsfReader::FillAudio()
{
    if (m_audio < 0) return;
    const AVCodecParameters* p = m_format->streams[m_audio]->codecpar;
    m_info.audioCodec = AudioCodec(p->codec_id);
    m_info.audioFormatTag = p->codec_tag;
    if (p->extradata != nullptr && p->extradata_size > 0)
        m_audioHeader.assign(p->extradata, p->extradata + p->extradata_size);
    m_info.audioRate = p->sample_rate;
    m_info.audioBits = p->bits_per_coded_sample;
    m_info.audioChannels = p->ch_layout.nb_channels;
}

void CAsfReader::FillStart()
{
    if (!m_check) return;
    const int64_t created = m_check->Header().createdSeconds;
    const time_t seconds1970 = static_cast<time_t>(created);
    std::tm calendar{};
    if (created >= 0 && gmtime_r(&seconds1970, &calendar) != nullptr && calendar.tm_year >= 100 &&
        calendar.tm_year < 100 + 128) {
        m_info.startYear = static_cast<int8_t>(calendar.tm_year - 100);
        m_info.startMonth = static_cast<int8_t>(calendar.tm_mon + 1);
        m_info.startDay = static_cast<int8_t>(calendar.tm_mday);
        m_info.startHour = static_cast<int8_t>(calendar.tm_hour);
        m_info.startMinute = static_cast<int8_t>(calendar.tm_min);
        m_info.startSecond = static_cast<int8_t>(calendar.tm_sec);
    }
}

void CAsfReader::ReadFirstTime()
{
    if (!Pull()) return;
    m_firstMs = std::clamp<int64_t>(TimeMs(*m_queue.front().packet), 0, kLongestMs);
}

void CAsfReader::FillLength()
{
    // The length runs from the first frame to the end of the last picture
    // the file holds (of the last sound where no picture plays: pictures of
    // another codec are never shown, so only the sound's span is reached):
    // its tail tells where a cut or damaged file really ends. Where the tail
    // cannot be read, the streams' lengths as the header tells them.
    int64_t endMs = 0;
    const bool picturesPlay = m_video >= 0 && m_info.videoType != ASF_VIDEO_OTHER;
    const int measured = picturesPlay || m_audio < 0 ? m_video : m_audio;
    std::optional<CAsfDataCheck::LastObjects> last;
    if (m_check && measured >= 0) last = m_check->LastObjectsOf(m_format->streams[measured]->id);
    if (last) {
        const int64_t step = last->beforeMs ? last->lastMs - *last->beforeMs : 0;
        endMs = std::clamp<int64_t>(last->lastMs - m_check->Header().prerollMs + step, 0, kLongestMs);
    } else {
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVStream* stream = m_format->streams[i];
            if (stream->duration > 0)
                endMs = std::max(endMs, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
        }
    }
    const int64_t ms = std::clamp<int64_t>(endMs - m_firstMs, 0, int64_t{INT32_MAX} * 3600 * 1000);
    const int64_t seconds = ms / 1000;
    m_info.durationHours = static_cast<int32_t>(std::min<int64_t>(seconds / 3600, INT32_MAX));
    m_info.durationMinutes = static_cast<int32_t>(seconds / 60 % 60);
    m_info.durationSeconds = static_cast<int32_t>(seconds % 60);
    m_info.durationMilliseconds = static_cast<int32_t>(ms % 1000);
    m_info.headerDamageAt = m_headerMend.from;
    m_info.headerDamageBytes = m_headerMend.bytes;
    if (m_check && m_check->Cut()) {
        m_info.cutAt = m_size;
        m_info.missingBytes = m_check->Header().dataEnd - m_size;
    }
}

void CAsfReader::FillInfo(ASF_FILE_INFO& info) const
{
    info = m_info;
}

int64_t CAsfReader::TimeMs(const AVPacket& packet) const
{
    const AVStream* stream = m_format->streams[packet.stream_index];
    const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    return time == AV_NOPTS_VALUE ? 0 : av_rescale_q(time, stream->time_base, AVRational{1, 1000});
}

AVPacket* CAsfReader::Demux()
{
    for (;;) {
        if (m_plan) return PlanNext();
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr || av_read_frame(m_format, packet) < 0) {
            av_packet_free(&packet);
            if (!m_check) return nullptr;
            // Damage in the rest of the data: whole packets may lie behind
            // it; a cut inside a packet: frames of it may be there.
            m_check->ReachedEnd();
            if ((m_check->DamageMet() || m_check->PartPacketAtEnd()) && TurnToPlan()) continue;
            return nullptr;
        }
        if (!m_check || packet->pos < 0) return packet;
        const int64_t timeMs = TimeMs(*packet);
        if (!m_check->Checking()) {
            // A time the file cannot hold is damage, not a time.
            if (m_check->TimeFits(timeMs)) return packet;
            av_packet_free(&packet);
            continue;
        }
        const std::optional<int64_t> start = m_check->Reached(packet->pos);
        // A frame of damaged bytes, or whose pieces run on into damage, or
        // after damage the demuxer passed over on its own; a time the file
        // cannot hold, or one that breaks away from the times before it:
        // the whole file is weighed before anything is passed over.
        const bool whole = start && *start == packet->pos && m_check->WholeThrough(*start, avio_tell(m_format->pb));
        if (whole && !m_check->DamageMet() && m_check->TimeFits(timeMs) && !BreaksAway(timeMs)) {
            m_latestMs = std::max(m_latestMs.value_or(timeMs), timeMs);
            if (!m_demuxedFrom) m_demuxedFrom = *start;
            m_demuxed.push_back({*start, packet->stream_index, timeMs});
            while (m_demuxed.front().start < *start - kTurnWindow) m_demuxed.pop_front();
            return packet;
        }
        av_packet_free(&packet);
        if (TurnToPlan()) continue;
    }
}

bool CAsfReader::BreaksAway(int64_t timeMs) const
{
    constexpr int64_t kBreakMs = CReadingPlan::kBreakMicros / 1000;
    return m_latestMs && (timeMs > *m_latestMs + kBreakMs || timeMs < *m_latestMs - kBreakMs);
}

bool CAsfReader::TurnToPlan()
{
    if (m_plan || !m_check || !m_check->Checking()) return false;
    const int keyStream = m_video >= 0 ? m_format->streams[m_video]->id : 0;
    const std::vector<CAsfDataCheck::WholePacket> packets = m_check->WholePackets(keyStream);
    if (packets.empty()) return false;
    std::vector<CReadingPlan::Unit> units;
    units.reserve(packets.size());
    for (const CAsfDataCheck::WholePacket& packet : packets) units.push_back(packet.unit);
    m_plan.emplace(std::move(units), m_check->Header().firstPacketAt, m_check->WholeEnd());
    m_planPackets.clear();
    for (const CReadingPlan::Unit& unit : m_plan->Delivered()) {
        const auto at = std::lower_bound(packets.begin(), packets.end(), unit.offset,
                                         [](const auto& packet, int64_t offset) { return packet.unit.offset < offset; });
        m_planPackets.push_back(*at);
    }
    const auto ms = [](const std::optional<CReadingPlan::Span>& span) {
        return span ? std::optional(std::pair(span->from / 1000, span->to / 1000)) : std::nullopt;
    };
    for (const CReadingPlan::Passed& passed : m_plan->PassedOver())
        m_skipped.push_back({passed.offset, passed.bytes, ms(passed.lost), ms(passed.repeated), passed.passedAt});
    // In the order the reading passes them, so the next to tell is the first.
    std::stable_sort(m_skipped.begin(), m_skipped.end(),
                     [](const Skipped& a, const Skipped& b) { return a.passedAt < b.passedAt; });

    // On from where the demuxer got to, the frames it delivered of the
    // stretch before not again: a frame begun there whose pieces it had not
    // all read yet is joined now.
    m_planNext = 0;
    m_delivered.clear();
    if (m_demuxedFrom) {
        const int64_t latest = m_demuxed.empty() ? *m_demuxedFrom : m_demuxed.back().start;
        const int64_t from = std::max(*m_demuxedFrom, latest - kTurnWindow);
        m_planNext = m_plan->IndexFrom(from).value_or(m_plan->Delivered().size());
        for (const Demuxed& demuxed : m_demuxed) m_delivered.emplace(demuxed.stream, demuxed.timeMs);
    }
    for (Partial& partial : m_partials) partial.open = false;
    m_demuxed.clear();
    m_demuxedFrom.reset();
    return true;
}

AVPacket* CAsfReader::PlanNext()
{
    while (m_joined.empty() && m_planNext < m_plan->Delivered().size()) JoinPieces(m_planNext++);
    if (m_joined.empty()) return nullptr;
    AVPacket* packet = m_joined.front();
    m_joined.pop_front();
    return packet;
}

void CAsfReader::JoinPieces(size_t index)
{
    // Pieces go on only in the packet that followed theirs in the recording.
    if (!m_plan->Continues(index)) {
        for (Partial& partial : m_partials) partial.open = false;
    }
    std::vector<uint8_t> bytes;
    const std::optional<AsfPacketContent> content = m_check->ReadPacket(m_planPackets[index], bytes);
    if (!content) {
        for (Partial& partial : m_partials) partial.open = false;
        return;
    }
    const int64_t prerollMs = m_check->Header().prerollMs;
    for (const AsfPayload& payload : content->payloads) {
        int streamIndex = -1;
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (m_format->streams[i]->id == payload.stream) streamIndex = static_cast<int>(i);
        }
        if (streamIndex < 0) continue;
        Partial& partial = m_partials[static_cast<size_t>(payload.stream)];
        if (payload.offset == 0) {
            partial.open = true;
            partial.number = payload.objectNumber;
            partial.size = payload.objectSize;
            partial.timeMs = payload.presentationMs - prerollMs;
            // Sound frames are each a key frame, as the demuxer marks them.
            partial.key = payload.key || m_format->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
            partial.start = m_plan->Delivered()[index].offset;
            partial.bytes.clear();
        } else if (!partial.open || partial.number != payload.objectNumber || partial.size != payload.objectSize ||
                   partial.bytes.size() != payload.offset) {
            partial.open = false;
            continue;
        }
        partial.bytes.insert(partial.bytes.end(), bytes.begin() + payload.dataAt,
                             bytes.begin() + payload.dataAt + payload.length);
        if (partial.bytes.size() < partial.size) continue;
        partial.open = false;
        if (!m_check->TimeFits(partial.timeMs)) {
            // A time the file cannot hold is damage, not a time: its packets
            // are told (each once, however often the reading passes them).
            const int64_t end = m_plan->Delivered()[index].end;
            const auto before = std::upper_bound(m_skipped.begin(), m_skipped.end(), index,
                                                 [](size_t at, const Skipped& s) { return at < s.passedAt; });
            m_skipped.insert(before, {partial.start, end - partial.start, std::nullopt, std::nullopt, index});
            continue;
        }
        // A second copy of a frame already delivered is not delivered again.
        if (partial.bytes.empty() || !m_delivered.emplace(streamIndex, partial.timeMs).second) continue;
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr || av_new_packet(packet, static_cast<int>(partial.bytes.size())) < 0) {
            av_packet_free(&packet);
            continue;
        }
        std::copy(partial.bytes.begin(), partial.bytes.end(), packet->data);
        packet->stream_index = streamIndex;
        packet->dts = packet->pts =
            av_rescale_q(partial.timeMs, AVRational{1, 1000}, m_format->streams[streamIndex]->time_base);
        packet->pos = partial.start;
        if (partial.key) packet->flags |= AV_PKT_FLAG_KEY;
        m_joined.push_back(packet);
    }
}

size_t CAsfReader::PlanLanding(int64_t timeMs) const
{
    const std::vector<CReadingPlan::Unit>& units = m_plan->Delivered();
    std::optional<size_t> key, before;
    for (size_t k = 0; k < units.size(); ++k) {
        if (m_planPackets[k].keyStartMs && *m_planPackets[k].keyStartMs <= timeMs) key = k;
        if (units[k].time <= timeMs * 1000) before = k;
    }
    return key.value_or(before.value_or(0));
}

bool CAsfReader::Land(int64_t timeMs)
{
    m_latestMs.reset();
    m_demuxed.clear();
    m_demuxedFrom.reset();
    if (m_plan) {
        m_planNext = PlanLanding(timeMs);
        for (Partial& partial : m_partials) partial.open = false;
        for (AVPacket*& packet : m_joined) av_packet_free(&packet);
        m_joined.clear();
        m_delivered.clear();
        return true;
    }
    if (m_check) m_check->Restart();
    const int64_t target = timeMs * (AV_TIME_BASE / 1000);
    return av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0 ||
           av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
}

CAsfReader::Queued CAsfReader::Enqueue(AVPacket* packet)
{
    Queued queued{packet, std::nullopt};
    if (m_counts && packet->stream_index == m_video) queued.poc = m_counts->Poc(packet->data, packet->size);
    return queued;
}

bool CAsfReader::Pull()
{
    AVPacket* packet = Demux();
    if (packet == nullptr) return false;
    m_queue.push_back(Enqueue(packet));
    return true;
}

CPictureOrder::Picture CAsfReader::PictureOf(const Queued& queued) const
{
    return {queued.poc, TimeMs(*queued.packet), (queued.packet->flags & AV_PKT_FLAG_KEY) != 0};
}

void CAsfReader::LearnOrder()
{
    m_orderLearnt = true;
    if (!m_counts) return;
    // The pictures from the first key frame to the next, read ahead.
    std::vector<CPictureOrder::Picture> seen;
    const auto note = [&](const Queued& queued) {
        if (queued.packet->stream_index != m_video) return;
        const CPictureOrder::Picture picture = PictureOf(queued);
        if (!seen.empty() || picture.key) seen.push_back(picture);
    };
    for (const Queued& queued : m_queue) note(queued);
    while (seen.size() < kLearnPictures && (seen.size() < 2 || !seen.back().key) && Pull()) note(m_queue.back());
    int delay = 0;
    const auto key = std::find_if(m_queue.begin(), m_queue.end(), [this](const Queued& q) {
        return q.packet->stream_index == m_video && (q.packet->flags & AV_PKT_FLAG_KEY) != 0;
    });
    const auto outOfOrder = std::adjacent_find(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        return !b.key && a.poc && b.poc && *b.poc < *a.poc;
    });
    // The decoder is asked only for pictures that come out of order.
    if (key != m_queue.end() && outOfOrder != seen.end()) delay = m_counts->DecoderDelay(key->packet->data, key->packet->size);
    m_order.Learn(seen, delay);
}

bool CAsfReader::NextPacket(AVPacket*& packet, int64_t& timeMs)
{
    if (!m_orderLearnt) LearnOrder();
    if (m_queue.empty() && !Pull()) return false;
    const bool picture = m_queue.front().packet->stream_index == m_video;
    if (picture && m_order.Reorders()) {
        const auto pictures = [this] {
            return std::count_if(m_queue.begin() + 1, m_queue.end(),
                                 [this](const Queued& q) { return q.packet->stream_index == m_video; });
        };
        while (static_cast<size_t>(pictures()) < m_order.LookAhead() && Pull()) {
        }
    }
    const Queued head = m_queue.front();
    m_queue.pop_front();
    packet = head.packet;
    timeMs = TimeMs(*packet);
    if (picture && m_order.Reorders()) {
        std::vector<CPictureOrder::Picture> following;
        for (const Queued& queued : m_queue) {
            if (queued.packet->stream_index == m_video) following.push_back(PictureOf(queued));
        }
        timeMs = m_order.Next(PictureOf(head), following);
    }
    return true;
}

int CAsfReader::Read(ASF_FRAME& frame, bool keyOnly)
{
    frame = ASF_FRAME{};
    AVPacket* packet = nullptr;
    int64_t timeMs = 0;
    for (;;) {
        if (!NextPacket(packet, timeMs)) return 1;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!keyOnly || (packet->stream_index == m_video && key)) break;
        av_packet_free(&packet);
    }
    frame.timeMs = timeMs;
    frame.data = packet->data;
    frame.length = static_cast<uint32_t>(packet->size);
    frame.stream = StreamNumber(packet->stream_index);
    frame.key = (packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
    frame.owner = packet;
    return 0;
}

int CAsfReader::Seek(int64_t fromFirstMs)
{
    const int64_t timeMs = m_firstMs + std::clamp<int64_t>(fromFirstMs, 0, kLongestMs);
    for (;;) {
        const bool planned = m_plan.has_value();
        ClearQueue();
        m_order.Restart();
        // The reading lands at or before the time, often a key frame early;
        // the packets from the last key frame at or before it on are kept.
        if (!Land(timeMs)) return 1;
        bool keyFound = false;
        while (Pull()) {
            const AVPacket& packet = *m_queue.back().packet;
            const bool video = packet.stream_index == m_video;
            const int64_t time = TimeMs(packet);
            if (video && (packet.flags & AV_PKT_FLAG_KEY) != 0 && time <= timeMs) {
                // Everything before it goes.
                Queued last = m_queue.back();
                m_queue.pop_back();
                ClearQueue();
                m_queue.push_back(last);
                keyFound = true;
            }
            if ((video && time > timeMs) || m_video < 0) break;
        }
        // The reading turned to the plan meanwhile: the seek again, in it.
        if (m_plan.has_value() != planned) continue;
        if (!keyFound && m_video >= 0) {
            // Into the recording, without a key frame at or before the time:
            // the demuxer may have landed among data out of its place.
            if (!planned && fromFirstMs > 0 && TurnToPlan()) continue;
            // Else the frames from the landing on.
            ClearQueue();
            if (!Land(timeMs)) return 1;
        }
        return 0;
    }
}

std::optional<CAsfReader::Skipped> CAsfReader::TakeSkipped()
{
    // Told as the reading passes it: where it goes on behind it, or at the end.
    if (m_skipped.empty()) return std::nullopt;
    const bool ended = m_plan && m_planNext >= m_plan->Delivered().size() && m_joined.empty();
    if (!ended && m_skipped.front().passedAt >= m_planNext) return std::nullopt;
    const Skipped skipped = m_skipped.front();
    m_skipped.pop_front();
    return skipped;
}
